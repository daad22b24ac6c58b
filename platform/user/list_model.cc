/*
 * Keeps the items of a list together with the index of the selected item and of the first one
 * shown. Additions pass through Make, which reads the raw value as text or data, and then
 * InsertAt; a sorted list lets SortedPlace choose the position in between. Configure has to run
 * before items are added, because its flags decide how a value is read, and before MeasureFixed,
 * which tests them. Measuring, comparing and deleting can run the parent's code, so positions and
 * the control are checked again after such calls.
 */
#include "platform/user/list_model.h"

#include <algorithm>
#include <cstring>

#include "platform/base/wstr.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace platform::user {

void ListModel::Configure(HWND control, UINT type, bool sorted, bool owner_fixed,
                          bool owner_variable, bool has_strings) {
  control_ = control;
  type_ = type;
  sorted_ = sorted;
  // Variable height wins when both owner-drawn styles are given, so the two flags are never set
  // together.
  owner_fixed_ = owner_fixed && !owner_variable;
  owner_variable_ = owner_variable;
  has_strings_ = has_strings;
}

void ListModel::MeasureFixed() {
  if (owner_fixed_) item_height_ = MeasureItem(control_, type_, 0, 0, kLineHeight);
}

ListModel::Item ListModel::Make(LPARAM value) const {
  Item item;
  if (IsString()) {
    const auto* text = reinterpret_cast<LPCWSTR>(value);
    if (text != nullptr) item.text = text;
  } else {
    item.data = static_cast<ULONG_PTR>(value);
  }
  return item;
}

// Where a sorted list puts an item: after every item that sorts before it
// or equal to it.
int ListModel::SortedPlace(const Item& item, bool* alive) {
  *alive = true;
  // A linear scan that stops at the first item sorting after the new one: adding "b" to a, b, b, c
  // gives 3. The count is read again on each pass because the owner can change the list while it
  // compares.
  int at = 0;
  for (; at < count(); ++at) {
    int order;
    if (IsString()) {
      order = WStrICmp(reinterpret_cast<LPCWSTR>(items_[static_cast<size_t>(at)].text.c_str()),
                       reinterpret_cast<LPCWSTR>(item.text.c_str()));
    } else {
      WindowRecord* w = LookupAny(control_);
      // With nobody to ask, the scan ends and the item goes where the scan stands.
      if (w == nullptr || w->parent == nullptr) break;
      // The new item has no index yet, so its itemID is -1 and the owner has to compare by data.
      COMPAREITEMSTRUCT c{type_,
                          static_cast<UINT>(w->id),
                          control_,
                          static_cast<UINT>(at),
                          items_[static_cast<size_t>(at)].data,
                          static_cast<UINT>(-1),
                          item.data,
                          0};
      order = static_cast<int>(SendMessageW(w->parent, WM_COMPAREITEM, static_cast<WPARAM>(w->id),
                                            reinterpret_cast<LPARAM>(&c)));
      if (!Alive(control_)) {
        *alive = false;
        return -1;
      }
    }
    if (order > 0) break;
  }
  return at;
}

void ListModel::InsertAt(int index, Item item) {
  items_.insert(items_.begin() + index, std::move(item));
  // A selection at or after the new item moves with its own item: with sel_ 2, an insert at 2
  // makes it 3. The value -1 is below every valid index and stays.
  if (sel_ >= index) ++sel_;
  if (owner_variable_) {
    Item& added = items_[static_cast<size_t>(index)];
    // A provisional height, so that the item already has a usable one if the parent queries the
    // list while measuring. The result is stored through a fresh lookup, since a change to the
    // vector would leave this reference dangling.
    added.height = kLineHeight;
    const UINT h = MeasureItem(control_, type_, static_cast<UINT>(index), added.data, kLineHeight);
    // The parent may have changed the list while it measured.
    if (Alive(control_) && Valid(index)) items_[static_cast<size_t>(index)].height = h;
  }
}

LRESULT ListModel::Add(LPARAM value) {
  Item item = Make(value);
  int at = count();
  if (sorted_) {
    bool alive;
    at = SortedPlace(item, &alive);
    if (!alive) return LB_ERR;
    at = std::min(at, count());  // the owner may have deleted items while comparing
  }
  InsertAt(at, std::move(item));
  return at;
}

LRESULT ListModel::Insert(int index, LPARAM value) {
  // The position -1 appends. Sorting is not applied here, even in a sorted list.
  if (index == -1) index = count();
  if (index < 0 || index > count()) return LB_ERR;
  InsertAt(index, Make(value));
  return index;
}

LRESULT ListModel::Delete(int index) {
  if (!Valid(index)) return LB_ERR;
  // Copied out because the item is erased before the parent is told, and the message still needs
  // its data.
  const Item gone = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  if (sel_ == index) {
    sel_ = -1;
  } else if (sel_ > index) {
    --sel_;
  }
  if (top_ > 0 && top_ >= count()) top_ = std::max(count() - 1, 0);
  // Taken before the message, so the answer is the count this deletion left, whatever the parent
  // does to the list in its handler.
  const int left = count();
  if (gone.data != 0 || owner_drawn())
    DeleteItem(control_, type_, static_cast<UINT>(index), gone.data);
  return left;
}

void ListModel::Reset() {
  std::vector<Item> gone;
  // Emptying the store first means the parent sees an empty list during the messages, and nothing
  // it adds then disturbs this loop.
  gone.swap(items_);
  sel_ = -1;
  top_ = 0;
  for (size_t i = 0; i < gone.size(); ++i) {
    if (gone[i].data == 0 && !owner_drawn()) continue;
    DeleteItem(control_, type_, static_cast<UINT>(i), gone[i].data);
    if (!Alive(control_)) return;
  }
}

LRESULT ListModel::GetText(int index, LPWSTR out) const {
  // The caller's buffer must hold the text and its terminator, one unit more than GetTextLength
  // gives for a text.
  if (!Valid(index) || out == nullptr) return LB_ERR;
  const Item& it = item(index);
  if (!IsString()) {
    // A list without texts hands out the item's data in the buffer.
    std::memcpy(out, &it.data, sizeof it.data);
    return sizeof it.data;
  }
  std::memcpy(out, it.text.data(), it.text.size() * sizeof(WCHAR));
  out[it.text.size()] = 0;
  return static_cast<LRESULT>(it.text.size());
}

LRESULT ListModel::GetTextLength(int index) const {
  if (!Valid(index)) return LB_ERR;
  return IsString() ? static_cast<LRESULT>(item(index).text.size()) : sizeof(DWORD);
}

LRESULT ListModel::GetData(int index) const {
  return Valid(index) ? static_cast<LRESULT>(item(index).data) : LB_ERR;
}

LRESULT ListModel::SetData(int index, ULONG_PTR data) {
  if (!Valid(index)) return LB_ERR;
  items_[static_cast<size_t>(index)].data = data;
  return LB_OKAY;
}

LRESULT ListModel::Find(int start, LPARAM value, bool exact) const {
  const int n = count();
  if (n == 0) return LB_ERR;
  // The search begins after `start` and wraps, so `start` itself is tried last: with 4 items and
  // start 2 the order is 3, 0, 1, 2. A start outside the list begins at item 0.
  const int first = start < 0 || start >= n ? 0 : start + 1;
  const std::u16string_view want =
      IsString() && value != 0 ? std::u16string_view(reinterpret_cast<LPCWSTR>(value)) : u"";
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    const Item& it = item(i);
    if (!IsString()) {
      if (it.data == static_cast<ULONG_PTR>(value)) return i;
      continue;
    }
    const std::u16string_view have =
        exact ? std::u16string_view(it.text) : std::u16string_view(it.text).substr(0, want.size());
    if (WStrIEqual(have, want)) return i;
  }
  return LB_ERR;
}

LRESULT ListModel::SetSelection(int index, int height) {
  if (index == -1) {
    sel_ = -1;
    return LB_ERR;
  }
  if (!Valid(index)) return LB_ERR;
  sel_ = index;
  ScrollIntoView(index, height);
  return index;
}

LRESULT ListModel::SetTop(int index) {
  // Index 0 is accepted even when the list is empty.
  if (index < 0 || (index >= count() && index != 0)) return LB_ERR;
  top_ = index;
  return LB_OKAY;
}

LRESULT ListModel::ItemHeight(int index) const {
  if (owner_variable_) return Valid(index) ? item(index).height : LB_ERR;
  return item_height_;
}

LRESULT ListModel::SetItemHeight(int index, LPARAM height) {
  // Zero is refused because VisibleCount divides by the fixed height.
  if (height <= 0 || height > 255) return LB_ERR;
  if (owner_variable_) {
    if (!Valid(index)) return LB_ERR;
    items_[static_cast<size_t>(index)].height = static_cast<UINT>(height);
  } else {
    item_height_ = static_cast<UINT>(height);
  }
  return LB_OKAY;
}

bool ListModel::ItemRect(int index, int width, RECT* out) const {
  if (!Valid(index)) return false;
  // Offsets count from the top item, so items scrolled off above get negative ones: with top 3 and
  // height 20, item 1 starts at -40.
  int y = 0;
  if (owner_variable_) {
    for (int i = top_; i < index; ++i) y += static_cast<int>(item(i).height);
    for (int i = index; i < top_; ++i) y -= static_cast<int>(item(i).height);
  } else {
    y = (index - top_) * static_cast<int>(item_height_);
  }
  *out = {0, y, width, y + static_cast<int>(ItemHeight(index))};
  return true;
}

int ListModel::ItemAt(int y) const {
  if (y < 0) return -1;
  int at = 0;
  for (int i = top_; i < count(); ++i) {
    at += static_cast<int>(ItemHeight(i));
    // A row's lower edge belongs to the next row: with rows of 20, y 19 is the top item and y 20
    // the one after.
    if (y < at) return i;
  }
  return -1;
}

int ListModel::VisibleCount(int height) const {
  // Only whole rows count: a height of 50 with rows of 20 gives 2.
  if (!owner_variable_) return std::max(height / static_cast<int>(item_height_), 1);
  int n = 0;
  for (int i = top_, at = 0; i < count(); ++i, ++n) {
    at += static_cast<int>(item(i).height);
    if (at > height) break;
  }
  return std::max(n, 1);
}

void ListModel::ScrollIntoView(int index, int height) {
  if (!Valid(index)) return;
  if (index < top_) {
    top_ = index;
    return;
  }
  while (index >= top_ + VisibleCount(height) && top_ < index) ++top_;
}

// Adds heights from the last item upwards until one no longer fits. Ten rows of 20 in a height of
// 50 stop at 8, leaving items 8 and 9 shown. If even the last item is too tall, the final clamp
// still makes it the top.
int ListModel::MaxTop(int height) const {
  int top = count();
  for (int used = 0; top > 0; --top) {
    used += static_cast<int>(ItemHeight(top - 1));
    if (used > height) break;
  }
  return std::min(top, std::max(count() - 1, 0));
}

}  // namespace platform::user
