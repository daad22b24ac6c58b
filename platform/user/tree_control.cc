// The SysTreeView32 class: items under items, each a row kRowHeight high
// when its parents are expanded, in order from the top. An HTREEITEM is
// checked against the tree's own items before use: a stale or made-up one
// fails the message.
//
// Selecting (a click on a row, Up/Down with the focus, or TVM_SELECTITEM)
// asks the parent TVN_SELCHANGINGW, whose non-zero answer keeps the old
// item, then tells TVN_SELCHANGEDW with the old and new items and how
// (TVC_BYMOUSE, TVC_BYKEYBOARD, TVC_UNKNOWN for the message). Deleting the
// selected item leaves none selected and tells nothing.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/user/control_common.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

// An HTREEITEM is a pointer to one of these. The parent and children links own nothing; the item
// lives as long as its entry in TreeState::items.
struct TreeItem {
  std::u16string text;
  LPARAM param = 0;
  TreeItem* parent = nullptr;  // null for a root item
  std::vector<TreeItem*> children;
  bool expanded = false;
};

namespace platform::user {
namespace {

constexpr int kRowHeight = kLineHeight + 3;

// The same items are held in several ways: items owns them, live answers whether a handle is
// valid, and roots with each item's children gives the order. Insert and Delete must keep them all
// in step. selected is null or an item in live.
struct TreeState : ControlState {
  std::vector<std::unique_ptr<TreeItem>> items;  // every item, owned
  std::set<const TreeItem*> live;
  std::vector<TreeItem*> roots;
  TreeItem* selected = nullptr;
  int top = 0;  // the first row shown
};

TreeState* S(WindowRecord* w) { return ControlStateOf<TreeState>(w); }

// Compares the address without reading through it, so a handle to a freed item can be tested. Null
// is never in the set.
bool Known(const TreeState* s, HTREEITEM item) { return s->live.count(item) != 0; }

// Returns the actual list, not a copy: Insert and Delete change the tree through this reference.
std::vector<TreeItem*>& Siblings(TreeState* s, TreeItem* parent) {
  return parent == nullptr ? s->roots : parent->children;
}

// The rows shown: items whose parents are all expanded, in order.
void Rows(const std::vector<TreeItem*>& level, std::vector<TreeItem*>* out) {
  for (TreeItem* it : level) {
    out->push_back(it);
    // A collapsed item is still a row itself; only what lies under it is skipped. Items below keep
    // their own expanded flags, so they reappear as they were once the parent is expanded again.
    if (it->expanded) Rows(it->children, out);
  }
}

// Unlike Rows this ignores the expanded flag, so hidden descendants are included.
void Collect(TreeItem* item, std::vector<TreeItem*>* out) {
  out->push_back(item);
  for (TreeItem* c : item->children) Collect(c, out);
}

HTREEITEM Insert(TreeState* s, const TVINSERTSTRUCTW* in) {
  if (in == nullptr) return nullptr;
  TreeItem* parent = in->hParent == TVI_ROOT || in->hParent == nullptr ? nullptr : in->hParent;
  // Checked before the parent is read, as the handle comes from the caller.
  if (parent != nullptr && !Known(s, parent)) return nullptr;
  // The item stays outside the tree until its place is known, so the early return for a bad
  // hInsertAfter frees it and leaves the tree unchanged.
  auto item = std::make_unique<TreeItem>();
  if ((in->item.mask & TVIF_TEXT) && in->item.pszText != nullptr) item->text = in->item.pszText;
  if (in->item.mask & TVIF_PARAM) item->param = in->item.lParam;
  if ((in->item.mask & TVIF_STATE) && (in->item.stateMask & TVIS_EXPANDED))
    item->expanded = (in->item.state & TVIS_EXPANDED) != 0;
  item->parent = parent;
  std::vector<TreeItem*>& level = Siblings(s, parent);
  // The end of the list is the default, used for TVI_LAST and for a null hInsertAfter.
  size_t at = level.size();
  const HTREEITEM after = in->hInsertAfter;
  if (after == TVI_FIRST) {
    at = 0;
  } else if (after == TVI_SORT) {
    // Stops at the first sibling that sorts after the new text, which presumes the level is
    // already sorted. Passing over equal texts places the new item after them.
    at = 0;
    while (at < level.size() && WStrICmp(reinterpret_cast<LPCWSTR>(level[at]->text.c_str()),
                                         reinterpret_cast<LPCWSTR>(item->text.c_str())) <= 0)
      ++at;
  } else if (after != TVI_LAST && after != nullptr) {
    // The item to insert after must be a sibling under the same parent; a handle from another
    // branch or a stale one is not found here and fails the insert.
    auto it = std::find(level.begin(), level.end(), after);
    if (it == level.end()) return nullptr;
    at = static_cast<size_t>(it - level.begin()) + 1;
  }
  // The plain pointer is taken before the move below empties item.
  TreeItem* raw = item.get();
  level.insert(level.begin() + static_cast<ptrdiff_t>(at), raw);
  s->live.insert(raw);
  s->items.push_back(std::move(item));
  return raw;
}

void Delete(TreeState* s, TreeItem* item) {
  std::vector<TreeItem*> gone;
  // The subtree is gathered while its links are intact. Only the top item needs unlinking from its
  // siblings, because everything under it goes too.
  Collect(item, &gone);
  std::erase(Siblings(s, item->parent), item);
  for (TreeItem* g : gone) {
    // Covers a selected descendant as well as the deleted item itself.
    if (s->selected == g) s->selected = nullptr;
    s->live.erase(g);
  }
  // Frees whatever is no longer in live, so the loop above has to run first. The pointers in gone
  // dangle from here on.
  std::erase_if(s->items,
                [&](const std::unique_ptr<TreeItem>& p) { return !s->live.count(p.get()); });
}

HTREEITEM Next(TreeState* s, UINT flag, HTREEITEM item) {
  // The root and caret requests do not use item, so they come before the check that would reject a
  // null handle.
  if (flag == TVGN_ROOT) return s->roots.empty() ? nullptr : s->roots.front();
  if (flag == TVGN_CARET) return s->selected;
  if (flag == TVGN_CHILD && (item == nullptr || item == TVI_ROOT))
    return s->roots.empty() ? nullptr : s->roots.front();
  if (!Known(s, item)) return nullptr;
  switch (flag) {
    case TVGN_CHILD:
      return item->children.empty() ? nullptr : item->children.front();
    case TVGN_PARENT:
      return item->parent;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      // A known item is always in its own sibling list, so the search cannot end at end() and
      // stepping by one is valid after the boundary tests.
      const std::vector<TreeItem*>& level = Siblings(s, item->parent);
      auto it = std::find(level.begin(), level.end(), item);
      if (flag == TVGN_NEXT) return it + 1 == level.end() ? nullptr : *(it + 1);
      return it == level.begin() ? nullptr : *(it - 1);
    }
  }
  return nullptr;
}

void Describe(const TreeState* s, TreeItem* item, TVITEMW* out) {
  *out = {};
  out->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  out->hItem = item;
  // With no item the record keeps a null handle and zero state, which is how the parent sees
  // "nothing selected".
  if (item == nullptr) return;
  // The state is read at the time of the call: in TVN_SELCHANGINGW the new item is not yet marked
  // TVIS_SELECTED, in TVN_SELCHANGEDW it is.
  out->state = (item == s->selected ? TVIS_SELECTED : 0) | (item->expanded ? TVIS_EXPANDED : 0);
  out->stateMask = TVIS_SELECTED | TVIS_EXPANDED;
  out->lParam = item->param;
}

// Selects `item` (null for none) through the parent's TVN_SELCHANGINGW.
BOOL Select(HWND tree, std::shared_ptr<ControlState> keep, TreeItem* item, UINT how) {
  // keep is a shared reference held by value, so s stays readable even if the parent destroys the
  // tree during a notification.
  auto* s = static_cast<TreeState*>(keep.get());
  // Selecting the current item again succeeds without any notification.
  if (item == s->selected) return TRUE;
  NMTREEVIEWW nm{};
  nm.action = how;
  Describe(s, s->selected, &nm.itemOld);
  Describe(s, item, &nm.itemNew);
  if (NotifyParent(tree, TVN_SELCHANGINGW, &nm.hdr) != 0 || !Alive(tree)) return FALSE;
  if (item != nullptr && !Known(s, item)) return FALSE;  // the parent deleted it meanwhile
  s->selected = item;
  InvalidateRect(tree, nullptr, FALSE);
  // Built afresh because the parent may have deleted the old item while answering; its handle is
  // then reported as null instead of being read.
  NMTREEVIEWW done{};
  done.action = how;
  Describe(s,
           nm.itemOld.hItem != nullptr && Known(s, nm.itemOld.hItem) ? nm.itemOld.hItem : nullptr,
           &done.itemOld);
  Describe(s, item, &done.itemNew);
  NotifyParent(tree, TVN_SELCHANGEDW, &done.hdr);
  return TRUE;
}

BOOL GetItem(const TreeState* s, TVITEMW* item) {
  if (item == nullptr || !Known(s, item->hItem)) return FALSE;
  const TreeItem* it = item->hItem;
  if ((item->mask & TVIF_TEXT) && item->pszText != nullptr && item->cchTextMax > 0) {
    // cchTextMax counts the terminator: a limit of 5 on an 8-unit text copies 4 units and then the
    // zero.
    const size_t n = std::min(it->text.size(), static_cast<size_t>(item->cchTextMax - 1));
    std::copy_n(it->text.data(), n, item->pszText);
    item->pszText[n] = 0;
  }
  if (item->mask & TVIF_PARAM) item->lParam = it->param;
  // A stateMask of zero asks for every state bit kept here.
  if (item->mask & TVIF_STATE)
    item->state = ((it == s->selected ? TVIS_SELECTED : 0) | (it->expanded ? TVIS_EXPANDED : 0)) &
                  (item->stateMask != 0 ? item->stateMask : ~0u);
  // A flag for having children, not their number.
  if (item->mask & TVIF_CHILDREN) item->cChildren = it->children.empty() ? 0 : 1;
  return TRUE;
}

BOOL Expand(HWND tree, TreeState* s, UINT code, HTREEITEM item) {
  if (!Known(s, item)) return FALSE;
  // TVE_TOGGLE is TVE_COLLAPSE and TVE_EXPAND together (1 | 2 = 3), hence the comparison with the
  // full value: 1 collapses, 2 expands and 3 inverts the current state.
  const bool want = (code & TVE_TOGGLE) == TVE_TOGGLE ? !item->expanded : (code & TVE_EXPAND) != 0;
  if ((code & TVE_TOGGLE) == 0) return FALSE;
  // An item without children cannot be changed here, though Insert can store it as expanded from
  // the start.
  if (item->children.empty()) return FALSE;
  item->expanded = want;
  InvalidateRect(tree, nullptr, FALSE);
  return TRUE;
}

}  // namespace

LRESULT CALLBACK TreeViewProc(HWND tree, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* w = Lookup(tree);
  if (w == nullptr) return 0;
  TreeState* s = S(w);
  std::shared_ptr<ControlState> keep = w->control;
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(tree);
      if (!Alive(tree)) return 0;
      // The rows are listed after SetFocus, whose handlers may have altered the tree.
      std::vector<TreeItem*> rows;
      Rows(s->roots, &rows);
      const int row = s->top + GET_Y_LPARAM(lparam) / kRowHeight;
      // A negative y needs its own test: -1 / kRowHeight truncates to 0 and would hit the top row.
      if (GET_Y_LPARAM(lparam) < 0 || row >= static_cast<int>(rows.size())) return 0;
      TreeItem* item = rows[static_cast<size_t>(row)];
      if (message == WM_LBUTTONDBLCLK && !item->children.empty()) Expand(tree, s, TVE_TOGGLE, item);
      Select(tree, keep, item, TVC_BYMOUSE);
      return 0;
    }
    case WM_KEYDOWN: {
      const int key = static_cast<int>(wparam);
      if (key != VK_UP && key != VK_DOWN) break;
      std::vector<TreeItem*> rows;
      Rows(s->roots, &rows);
      if (rows.empty()) return 0;
      // With nothing selected, or the selection hidden under a collapsed parent, either key goes
      // to the first row. At the first or last row the index stays put and Select returns without
      // telling the parent.
      auto it = std::find(rows.begin(), rows.end(), s->selected);
      size_t at = it == rows.end() ? 0 : static_cast<size_t>(it - rows.begin());
      if (it != rows.end()) {
        if (key == VK_UP && at > 0) --at;
        if (key == VK_DOWN && at + 1 < rows.size()) ++at;
      }
      Select(tree, keep, rows[at], TVC_BYKEYBOARD);
      return 0;
    }
    case TVM_INSERTITEMW: {
      HTREEITEM item = Insert(s, reinterpret_cast<const TVINSERTSTRUCTW*>(lparam));
      if (item != nullptr) InvalidateRect(tree, nullptr, FALSE);
      return reinterpret_cast<LRESULT>(item);
    }
    case TVM_DELETEITEM: {
      auto item = reinterpret_cast<HTREEITEM>(lparam);
      // Null and TVI_ROOT both empty the tree. Everything goes at once, so no links have to be
      // undone one by one.
      if (item == TVI_ROOT || item == nullptr) {
        s->roots.clear();
        s->live.clear();
        s->items.clear();
        s->selected = nullptr;
        s->top = 0;
      } else if (Known(s, item)) {
        Delete(s, item);
      } else {
        return FALSE;
      }
      InvalidateRect(tree, nullptr, FALSE);
      return TRUE;
    }
    case TVM_GETCOUNT:
      // Counts hidden items too, as every item is in items.
      return static_cast<LRESULT>(s->items.size());
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(
          Next(s, static_cast<UINT>(wparam), reinterpret_cast<HTREEITEM>(lparam)));
    case TVM_GETITEMW:
      return GetItem(s, reinterpret_cast<TVITEMW*>(lparam));
    case TVM_EXPAND:
      return Expand(tree, s, static_cast<UINT>(wparam), reinterpret_cast<HTREEITEM>(lparam));
    case TVM_SELECTITEM: {
      auto item = reinterpret_cast<HTREEITEM>(lparam);
      if (static_cast<UINT>(wparam) != TVGN_CARET) return FALSE;
      // Null passes, and clears the selection.
      if (item != nullptr && !Known(s, item)) return FALSE;
      return Select(tree, keep, item, TVC_UNKNOWN);
    }
    case TVM_GETITEMRECT: {
      // The item's row, for the item whose handle the rectangle carries.
      auto* r = reinterpret_cast<RECT*>(lparam);
      if (r == nullptr) return FALSE;
      HTREEITEM item;
      // On entry the first bytes of the rectangle hold the handle, not coordinates. Copying the
      // bytes avoids reading a RECT as a pointer, and it must happen before the rectangle is
      // overwritten.
      std::memcpy(&item, r, sizeof item);
      std::vector<TreeItem*> rows;
      Rows(s->roots, &rows);
      auto it = std::find(rows.begin(), rows.end(), item);
      // A valid item under a collapsed parent has no row, so it fails like an unknown one.
      if (!Known(s, item) || it == rows.end()) return FALSE;
      // Measured from the first row shown: row 3 with top at 1 starts at 2 * kRowHeight. A row
      // above top gets a negative y.
      const int y = (static_cast<int>(it - rows.begin()) - s->top) * kRowHeight;
      *r = {0, y, w->rect.right - w->rect.left, y + kRowHeight};
      return TRUE;
    }
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wparam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
  }
  return DefWindowProcW(tree, message, wparam, lparam);
}

}  // namespace platform::user
