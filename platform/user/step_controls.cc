// The steps at edit, list, combo, scroll bar, trackbar, tab and tree
// controls (step_engine.h), each made of the input a user would give.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/user/clipboard.h"
#include "platform/user/control_input.h"
#include "platform/user/control_types.h"
#include "platform/user/list_rows.h"
#include "platform/user/scroll_bar.h"
#include "platform/user/step_engine.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"
#include "platform/user/window_report.h"

namespace platform::user {
namespace {

// Marks an entry of pending_ that carries no window message, only a change of key state: in the
// places where the other entries have wparam and lparam, it has 1 for down or 0 for up, and then
// the virtual key.
constexpr UINT kKeyStateOnly = 0;

bool IsClass(HWND w, const char* cls) {
  return SameName(Utf8ToUtf16(ClassNameOf(w)), Utf8ToUtf16(cls));
}

DWORD StyleOf(HWND w) { return static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)); }

// The centre of a rectangle.
POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The tree's items in order, depth first.
void TreeItems(HWND tree, HTREEITEM first, std::vector<HTREEITEM>* out) {
  // Siblings are walked by the loop and children by recursion, so a parent comes before its
  // children and these before its next sibling: roots A and D, with B and C under A, give A, B, C,
  // D. Collapsed branches are entered too. The place in this order is the number a select step by
  // order counts with, from 0.
  for (HTREEITEM it = first; it != nullptr;
       it = reinterpret_cast<HTREEITEM>(
           SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(it)))) {
    out->push_back(it);
    TreeItems(tree,
              reinterpret_cast<HTREEITEM>(
                  SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(it))),
              out);
  }
}

// Whether an item read as `text` with `data`, `order`th in its control, is
// the one a select step names.
bool ItemIs(const Step& step, const WCHAR* text, LPARAM data, int order) {
  // Text is compared whole and with case, as UTF-8. A word other than "text" and "data" means the
  // order, which counts from 0.
  if (step.word == "text") return Utf16ToUtf8(text) == step.text;
  if (step.word == "data") return data == step.number;
  return order == step.number;
}

// Asks for the text and the data in one query, so ItemIs can test either. An item that cannot be
// read counts as no match, and the search goes on to the next.
bool TreeItemIs(HWND tree, HTREEITEM item, const Step& step, int order) {
  WCHAR text[kMaxLineBytes + 1] = {};
  TVITEMW tv{};
  tv.mask = TVIF_TEXT | TVIF_PARAM;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = static_cast<int>(std::size(text));
  return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) &&
         ItemIs(step, text, tv.lParam, order);
}

// The list view's counterpart of TreeItemIs; here the row index itself serves as the order.
bool ListViewItemIs(HWND view, int index, const Step& step) {
  WCHAR text[kMaxLineBytes + 1] = {};
  LVITEMW lv{};
  lv.mask = LVIF_TEXT | LVIF_PARAM;
  lv.iItem = index;
  lv.pszText = text;
  lv.cchTextMax = static_cast<int>(std::size(text));
  return SendMessageW(view, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv)) &&
         ItemIs(step, text, lv.lParam, index);
}

// What a select step names, for its messages.
std::string Wanted(const Step& step) {
  // The wording follows the same three cases as ItemIs: item "Open", item with data 42, or item
  // #3, the last counted from 0.
  if (step.word == "text") return "item \"" + step.text + "\"";
  return std::string(step.word == "data" ? "item with data " : "item #") +
         std::to_string(step.number);
}

}  // namespace

// Reports the failure itself, so a caller only has to return false. `what` completes the message
// "control ... is no ...".
bool StepEngine::ControlOfKind(const Step& step, HWND control,
                               std::initializer_list<const char*> classes, const char* what) {
  for (const char* cls : classes)
    if (IsClass(control, cls)) return true;
  Fail(step.line,
       std::string(StepName(step.kind)) + ": control " + step.control + " is no " + what);
  return false;
}

// Wraps the point in a bare Step, since QueueClick takes its place from one. The point is in the
// control's client coordinates and may lie below its client area: StepSelectCombo uses that to
// reach the dropped list.
void StepEngine::QueueClickAt(HWND control, POINT client) {
  Step at;
  at.has_point = true;
  at.x = client.x;
  at.y = client.y;
  QueueClick(control, at, false, false);
}

// Queues a whole left-button drag between two client points, which are kept as screen points. One
// move is enough for a scroll bar, because OnMouseMove works out the position from where the mouse
// is and not from how far it went.
void StepEngine::QueueDrag(HWND control, POINT from, POINT to) {
  POINT a = from, b = to;
  ClientToScreen(control, &a);
  ClientToScreen(control, &b);
  // Each key state entry stands before its button message, so the button already reads as down
  // when WM_LBUTTONDOWN is handled and as up when WM_LBUTTONUP is. The move lies between them,
  // while the button is held.
  pending_.push_back({kKeyStateOnly, false, nullptr, a, 1, VK_LBUTTON});
  pending_.push_back({WM_LBUTTONDOWN, false, control, a, MK_LBUTTON, 0});
  pending_.push_back({WM_MOUSEMOVE, false, control, b, MK_LBUTTON, 0});
  pending_.push_back({kKeyStateOnly, false, nullptr, b, 0, VK_LBUTTON});
  pending_.push_back({WM_LBUTTONUP, false, control, b, 0, 0});
}

bool StepEngine::StepType(const Step& step) {
  HWND w = FindControl(step, step.control, true);
  if (w == nullptr) return false;
  // The two low style bits hold the combo's type. A CBS_DROPDOWNLIST combo has no edit field to
  // type in, so it goes on to the EDIT check below and is refused there.
  const bool combo_edit = IsClass(w, "COMBOBOX") && (StyleOf(w) & 3) != CBS_DROPDOWNLIST;
  if (!combo_edit && !ControlOfKind(step, w, {"EDIT"}, "edit")) return false;
  SetFocus(w);
  // Focus set on a combo box is expected to land on the edit inside it, so the target is read
  // back: it must be an EDIT and either the control itself or a child of it.
  HWND edit = GetFocus();
  if (edit == nullptr || !IsClass(edit, "EDIT") || (edit != w && !IsChild(w, edit))) {
    Fail(step.line, "type: control " + step.control + " does not take the focus");
    return false;
  }
  // The caret after the text, as a click past its end puts it.
  const int end = GetWindowTextLengthW(edit);
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
  for (char16_t c : Utf8ToUtf16(step.text)) {
    // Enter, Backspace and Tab are queued as key presses by virtual key; the rest goes as WM_CHAR
    // without a named window.
    if (c == u'\n') {
      QueueKey(VK_RETURN, false, false);
    } else if (c == u'\b') {
      QueueKey(VK_BACK, false, false);
    } else if (c == u'\t') {
      QueueKey(VK_TAB, false, false);
    } else {
      // One message per UTF-16 unit, so a character beyond U+FFFF takes two: U+1F600 goes as
      // 0xD83D and then 0xDE00.
      pending_.push_back({WM_CHAR, true, nullptr, {}, static_cast<WPARAM>(c), 0});
    }
  }
  // The step counts as done once its input is queued; what the control makes of it is not checked
  // here.
  ++next_;
  // The result of PostNextInput is dropped on purpose by the `|| true`: a step that got this far
  // has succeeded. The other steps end the same way.
  return PostNextInput() || true;
}

// Finds the item's index by text, data or order and leaves the click to the method for the kind of
// control. For a combo box it runs twice for one step, and the index is looked up afresh each
// time, so the item must still be there once the list has dropped.
bool StepEngine::StepSelect(const Step& step) {
  HWND w = FindControl(step, step.control, true);
  if (w == nullptr) {
    // Without this, a later combo select would begin in its second half and expect a list that was
    // never dropped.
    selecting_ = false;
    return false;
  }
  if (!ControlOfKind(step, w, {"LISTBOX", "COMBOBOX", "SysTreeView32", "SysListView32"},
                     "list, combo box, tree or list view"))
    return false;
  if (IsClass(w, "SysTreeView32")) return StepSelectTree(step, w);
  if (IsClass(w, "SysListView32")) return StepSelectListView(step, w);
  const bool combo = IsClass(w, "COMBOBOX");
  const int count = static_cast<int>(SendMessageW(w, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  int index = -1;
  if (step.word == "text") {
    const std::u16string text = Utf8ToUtf16(step.text);
    // A start of -1 searches from the first item, so of several equal texts the first is taken.
    index = static_cast<int>(SendMessageW(w, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
                                          static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(text.c_str())));
    // A prefix match is not the item asked for.
    if (index >= 0) {
      const LRESULT n = SendMessageW(w, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, index, 0);
      if (n != static_cast<LRESULT>(text.size())) index = -1;
    }
    // An owner-drawn list's or combo's item also by the text its line
    // prints: as drawn.
    const DWORD owner_drawn = combo ? CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE
                                    : LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE;
    // Tried only after the search by stored text has failed, and only for owner-drawn styles,
    // where the text seen may differ from the string the control holds.
    if (index < 0 && (StyleOf(w) & owner_drawn) != 0)
      for (int i = 0; i < count && index < 0; ++i)
        if (DrawnItemText(w, i) == text) index = i;
  } else if (step.word == "data") {
    // Of several items with the same data the first wins.
    for (int i = 0; i < count && index < 0; ++i)
      if (SendMessageW(w, combo ? CB_GETITEMDATA : LB_GETITEMDATA, static_cast<WPARAM>(i), 0) ==
          step.number)
        index = i;
  } else if (step.number < count) {
    // A negative number also gets here and is refused by the index check below.
    index = static_cast<int>(step.number);
  }
  if (index < 0) {
    selecting_ = false;
    Fail(step.line, "select: control " + step.control + " has no " + Wanted(step));
    return false;
  }
  return combo ? StepSelectCombo(step, w, index) : StepSelectList(step, w, index);
}

bool StepEngine::StepSelectList(const Step& step, HWND list, int index) {
  RECT client, item;
  GetClientRect(list, &client);
  // The rectangle is relative to the list's client area and changes with scrolling, which is why
  // it is read again after LB_SETTOPINDEX.
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  // An item out of view is scrolled to first, as the user would.
  if (item.top < 0 || item.bottom > client.bottom) {
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  // Also catches a list without height, where even a top row at 0 is not above the bottom edge.
  if (item.top >= client.bottom) {
    Fail(step.line, "select: control " + step.control + " shows no item");
    return false;
  }
  QueueClickAt(list, Centre(item));
  ++next_;
  return PostNextInput() || true;
}

// Works in two passes. The first clicks the field, sets selecting_ and leaves next_ alone, so the
// same step is met again; the second finds the list dropped, clicks the item and moves on.
bool StepEngine::StepSelectCombo(const Step& step, HWND combo, int index) {
  if (!selecting_) {
    // Drop the list with a click on the field (a drop-down combo's button).
    RECT r;
    GetClientRect(combo, &r);
    const bool list = (StyleOf(combo) & 3) == CBS_DROPDOWNLIST;
    QueueClickAt(combo, POINT{list ? r.right / 2 : r.right - 4, r.bottom / 2});
    selecting_ = true;
    return PostNextInput() || true;
  }
  // Cleared before the checks, so that a failure in this pass does not leave the next combo select
  // half begun.
  selecting_ = false;
  if (!SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) {
    Fail(step.line, "select: combo box " + step.control + " did not drop its list");
    return false;
  }
  RECT field, dropped;
  GetWindowRect(combo, &field);
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  const int item_height = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  const int field_height = field.bottom - field.top;
  // Only the part of the dropped rectangle below the field holds rows.
  const int list_height = dropped.bottom - field.bottom;
  int top = static_cast<int>(SendMessageW(combo, CB_GETTOPINDEX, 0, 0));
  if (item_height <= 0 || list_height < item_height) {
    Fail(step.line, "select: combo box " + step.control + " has no room for its list");
    return false;
  }
  // Scrolls when the row is above the first shown or does not fit whole. With rows of 16 in a list
  // 64 high and top 2, index 5 ends at 4 * 16 = 64 and stays; index 6 would need 80 and scrolls.
  if (index < top || (index - top + 1) * item_height > list_height) {
    SendMessageW(combo, CB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    // Read back because the list stops scrolling at its end: with 10 items and 4 rows shown,
    // asking for top 8 gives 6, and the item is then the third row.
    top = static_cast<int>(SendMessageW(combo, CB_GETTOPINDEX, 0, 0));
  }
  // Measured from the top of the combo, past the field to the middle of the row: a field of 24,
  // rows of 16, index 5 and top 2 give 24 + 48 + 8 = 80.
  const int y = field_height + (index - top) * item_height + item_height / 2;
  QueueClickAt(combo, POINT{(field.right - field.left) / 2, y});
  ++next_;
  return PostNextInput() || true;
}

// Searches all items, shown or not, then expands each ancestor of the one found, from its parent
// up to the root. The item itself is not expanded.
bool StepEngine::StepSelectTree(const Step& step, HWND tree) {
  std::vector<HTREEITEM> all;
  TreeItems(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)),
            &all);
  HTREEITEM found = nullptr;
  for (size_t i = 0; i < all.size() && found == nullptr; ++i)
    if (TreeItemIs(tree, all[i], step, static_cast<int>(i))) found = all[i];
  if (found == nullptr) {
    Fail(step.line, "select: control " + step.control + " has no " + Wanted(step));
    return false;
  }
  // The user opens the parents to reach the item.
  for (auto p = reinterpret_cast<HTREEITEM>(
           SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(found)));
       p != nullptr; p = reinterpret_cast<HTREEITEM>(SendMessageW(
                         tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(p))))
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(p));
  // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle it fills, hence
  // the copy. It is asked after the expanding, which moves the rows, and fails for an item that is
  // not visible.
  RECT item{}, client;
  std::memcpy(&item, &found, sizeof found);
  GetClientRect(tree, &client);
  if (!SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&item)) ||
      item.bottom > client.bottom) {
    Fail(step.line, "select: control " + step.control + " does not show " + Wanted(step));
    return false;
  }
  QueueClickAt(tree, Centre(item));
  ++next_;
  return PostNextInput() || true;
}

// Unlike the list box, the view is not scrolled: an item that is not wholly between the top and
// bottom of the client area fails the step.
bool StepEngine::StepSelectListView(const Step& step, HWND view) {
  const int count = static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0));
  int found = -1;
  for (int i = 0; i < count && found < 0; ++i)
    if (ListViewItemIs(view, i, step)) found = i;
  if (found < 0) {
    Fail(step.line, "select: control " + step.control + " has no " + Wanted(step));
    return false;
  }
  // LVM_GETITEMRECT reads from `left` which part of the item is wanted; the zero set here is
  // LVIR_BOUNDS, the whole item.
  RECT item{}, client;
  GetClientRect(view, &client);
  if (!SendMessageW(view, LVM_GETITEMRECT, static_cast<WPARAM>(found),
                    reinterpret_cast<LPARAM>(&item)) ||
      item.top < 0 || item.bottom > client.bottom) {
    Fail(step.line, "select: control " + step.control + " does not show " + Wanted(step));
    return false;
  }
  QueueClickAt(view, Centre(item));
  ++next_;
  return PostNextInput() || true;
}

// Picks the input by the kind of scrolling: keys for the ends, a thumb drag for "to", and a click
// on an arrow or in the track for the rest.
bool StepEngine::StepScroll(const Step& step) {
  HWND w = FindControl(step, step.control, true);
  if (w == nullptr) return false;
  if (!ControlOfKind(step, w, {"SCROLLBAR", "msctls_trackbar32", "LISTBOX"},
                     "scroll bar, trackbar or list"))
    return false;
  if (IsClass(w, "LISTBOX")) return StepScrollList(step, w);
  const bool track = IsClass(w, "msctls_trackbar32");
  auto point = [&](ScrollPart part, POINT* p) {
    return track ? TrackbarPoint(w, part, p) : ScrollBarPoint(w, part, p);
  };
  POINT p;
  const std::string& how = step.word;
  // Home and End serve both kinds of control. A trackbar has no arrow buttons, so its line steps
  // go by key as well, while a scroll bar's are clicked.
  if (how == "top" || how == "bottom" || (track && (how == "lineup" || how == "linedown"))) {
    SetFocus(w);
    if (GetFocus() != w) {
      Fail(step.line, "scroll: control " + step.control + " does not take the focus");
      return false;
    }
    const int vk = how == "top"      ? VK_HOME
                   : how == "bottom" ? VK_END
                   : how == "lineup" ? VK_UP
                                     : VK_DOWN;
    QueueKey(vk, false, false);
  } else if (how == "to") {
    // For a scroll bar both points are thumb middles, so the offset taken at the press cancels
    // out: with a thumb 20 long, pressed 10 in, a release at 66 reads as a thumb starting at 56,
    // the start chosen for the position.
    POINT from, to;
    const bool ok = point(ScrollPart::kThumb, &from) &&
                    (track ? TrackbarThumbPoint(w, static_cast<int>(step.number), &to)
                           : ScrollBarThumbPoint(w, static_cast<int>(step.number), &to));
    // A scroll bar refuses a position outside its range, a thumb with no room to move, and a
    // position that no pixel of the track stands for.
    if (!ok) {
      Fail(step.line, "scroll: control " + step.control + " cannot take position " +
                          std::to_string(step.number));
      return false;
    }
    QueueDrag(w, from, to);
  } else {
    const ScrollPart part = how == "lineup"     ? ScrollPart::kLineUp
                            : how == "linedown" ? ScrollPart::kLineDown
                            : how == "pageup"   ? ScrollPart::kPageUp
                                                : ScrollPart::kPageDown;
    // There is no place to click for a page step when the thumb already touches that end of the
    // track.
    if (!point(part, &p)) {
      Fail(step.line, "scroll: control " + step.control + " has no room to " + how);
      return false;
    }
    QueueClickAt(w, p);
  }
  ++next_;
  return PostNextInput() || true;
}

// A list scrolls by its own scroll bar: its arrows and track as a bar's,
// its thumb dragged to the top item asked, or to either end.
bool StepEngine::StepScrollList(const Step& step, HWND list) {
  const HWND bar = ListScrollBar(list);
  if (bar == nullptr || !IsWindowEnabled(bar)) {
    Fail(step.line, "scroll: list " + step.control + " shows all its items (no scroll bar)");
    return false;
  }
  const std::string& how = step.word;
  if (how == "lineup" || how == "linedown" || how == "pageup" || how == "pagedown") {
    const ScrollPart part = how == "lineup"     ? ScrollPart::kLineUp
                            : how == "linedown" ? ScrollPart::kLineDown
                            : how == "pageup"   ? ScrollPart::kPageUp
                                                : ScrollPart::kPageDown;
    POINT p;
    if (!ScrollBarPoint(bar, part, &p)) {
      Fail(step.line, "scroll: list " + step.control + " has no room to " + how);
      return false;
    }
    QueueClickAt(bar, p);
  } else {
    // Only the range and page are asked for; they are enough to work out the last top item.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &info);
    // The same limit as MaxPos in the scroll bar: 20 items (0..19) with a page of 5 can have at
    // most item 15 on top. A page of 0 counts as 1, which makes the limit nMax.
    const int last = info.nMax - static_cast<int>(std::max<UINT>(info.nPage, 1)) + 1;
    // The ends are reached by dragging too, since Home and End in a list box move the selection
    // and not just the view.
    const int to = how == "top"      ? info.nMin
                   : how == "bottom" ? last
                                     : static_cast<int>(step.number);
    POINT from, at;
    // The limits are checked before any point is asked for; the bar may still refuse when its
    // thumb cannot move or no pixel stands for the item.
    if (to < info.nMin || to > last || !ScrollBarPoint(bar, ScrollPart::kThumb, &from) ||
        !ScrollBarThumbPoint(bar, to, &at)) {
      Fail(step.line, "scroll: list " + step.control + " cannot show item " + std::to_string(to) +
                          " at its top");
      return false;
    }
    QueueDrag(bar, from, at);
  }
  ++next_;
  return PostNextInput() || true;
}

bool StepEngine::StepTab(const Step& step) {
  HWND w = FindControl(step, step.control, true);
  if (w == nullptr) return false;
  if (!ControlOfKind(step, w, {"SysTabControl32"}, "tab control")) return false;
  RECT r;
  // Fails for a number that is no tab's index; tabs count from 0.
  if (!SendMessageW(w, TCM_GETITEMRECT, static_cast<WPARAM>(step.number),
                    reinterpret_cast<LPARAM>(&r))) {
    Fail(step.line, "tab: control " + step.control + " has no tab " + std::to_string(step.number));
    return false;
  }
  // A click and not TCM_SETCURSEL, which changes the tab without sending the parent TCN_SELCHANGE.
  QueueClickAt(w, Centre(r));
  ++next_;
  return PostNextInput() || true;
}

// Sets the clipboard directly, with no input to queue or post, so the step is complete on return.
// When it fails, next_ stays where it is.
bool StepEngine::StepClipboard(const Step& step) {
  if (!PutClipboardText(Utf8ToUtf16(step.text))) {
    Fail(step.line, "clipboard: the clipboard is held open");
    return false;
  }
  ++next_;
  return true;
}

}  // namespace platform::user
