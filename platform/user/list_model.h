// Internal to the user room: the one item store of the LISTBOX class and of
// a combo box's list. Items with texts (or, owner-drawn without
// HASSTRINGS, only their data), item data, heights, the selection and the
// top item; adding, sorting, finding and deleting with the answers of the
// LB_ messages (the combo box maps its CB_ ones here).
//
// Owner drawing: a fixed-height list asks its parent WM_MEASUREITEM once,
// when it is made; a variable one per item as it is added. A sorted list
// without texts asks WM_COMPAREITEM; deleting an item with data (or from an
// owner-drawn list) tells WM_DELETEITEM. Those messages go to `control`'s
// parent, and the parent may destroy the control meanwhile: every member
// that sends returns with the store unchanged from then on (the caller
// keeps the store alive through the control's shared state).
#ifndef PLATFORM_USER_LIST_MODEL_H_
#define PLATFORM_USER_LIST_MODEL_H_

#include <string>
#include <vector>

#include "platform/user/control_common.h"

namespace platform::user {

class ListModel {
 public:
  struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
    UINT height = 0;  // variable owner-drawn lists only
  };

  // How the list keeps its items, from its class's styles; `type` is
  // ODT_LISTBOX or ODT_COMBOBOX.
  void Configure(HWND control, UINT type, bool sorted, bool owner_fixed, bool owner_variable,
                 bool has_strings);
  // The fixed list's WM_MEASUREITEM, once.
  void MeasureFixed();

  int count() const { return static_cast<int>(items_.size()); }
  bool Valid(int index) const { return index >= 0 && index < count(); }
  const Item& item(int index) const { return items_[static_cast<size_t>(index)]; }
  // Items are texts (not owner-drawn, or owner-drawn with HASSTRINGS).
  bool has_strings() const { return IsString(); }
  bool owner_drawn() const { return owner_fixed_ || owner_variable_; }
  int selection() const { return sel_; }
  int top() const { return top_; }

  // LB_ADDSTRING / LB_INSERTSTRING: `value` is a text pointer, or the item
  // data for a list without texts. The index, LB_ERR or LB_ERRSPACE.
  LRESULT Add(LPARAM value);
  LRESULT Insert(int index, LPARAM value);
  // The count left, or LB_ERR.
  LRESULT Delete(int index);
  void Reset();
  LRESULT GetText(int index, LPWSTR out) const;
  LRESULT GetTextLength(int index) const;
  LRESULT GetData(int index) const;
  LRESULT SetData(int index, ULONG_PTR data);
  // LB_FINDSTRING (a prefix) or LB_FINDSTRINGEXACT, without case, from the
  // item after `start` round to it; a list without texts compares data.
  LRESULT Find(int start, LPARAM value, bool exact) const;
  // LB_SETCURSEL: -1 clears (and answers LB_ERR as Windows does); an index
  // outside gives LB_ERR and changes nothing. Brings the item into view
  // in a view `height` high.
  LRESULT SetSelection(int index, int height);
  LRESULT SetTop(int index);
  LRESULT ItemHeight(int index) const;
  LRESULT SetItemHeight(int index, LPARAM height);
  // The item's rectangle in a view `width` wide (LB_GETITEMRECT); false for
  // an index outside.
  bool ItemRect(int index, int width, RECT* out) const;
  // The item at client height `y` of the view, or -1.
  int ItemAt(int y) const;
  // Items that fit in a view `height` high (at least one).
  int VisibleCount(int height) const;
  // Makes `index` visible in a view `height` high.
  void ScrollIntoView(int index, int height);
  // The largest top item that still fills a view `height` high: the last
  // item at its bottom (0 when every item fits).
  int MaxTop(int height) const;

 private:
  bool IsString() const { return has_strings_ || !owner_drawn(); }
  Item Make(LPARAM value) const;
  int SortedPlace(const Item& item, bool* alive);
  void InsertAt(int index, Item item);

  HWND control_ = nullptr;
  UINT type_ = ODT_LISTBOX;
  bool sorted_ = false, owner_fixed_ = false, owner_variable_ = false, has_strings_ = true;
  std::vector<Item> items_;
  UINT item_height_ = kLineHeight;
  int sel_ = -1;
  int top_ = 0;
};

}  // namespace platform::user

#endif  // PLATFORM_USER_LIST_MODEL_H_
