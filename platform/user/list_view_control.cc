// The SysListView32 class in its report view: a header row of column
// titles, then one row per item, kRowHeight high, with the item's text in
// the first column and its sub-item texts in the others. Items are
// addressed by index; an index outside the items fails the message.
//
// An item's state holds LVIS_SELECTED and LVIS_FOCUSED; with
// LVS_SINGLESEL one item at most is selected. A change of state (a click
// on a row, Up/Down with the focus, or LVM_SETITEMSTATE) asks the parent
// LVN_ITEMCHANGING per item, whose non-zero answer keeps that item as it
// was, then tells LVN_ITEMCHANGED; a click then tells NM_CLICK. Inserting
// and deleting items tells nothing.
//
// Painting: an owner-drawn view (LVS_OWNERDRAWFIXED) has each visible row
// drawn by its parent (WM_DRAWITEM, ODT_LISTVIEW, ODA_DRAWENTIRE); the
// header and the rows of a plain view are the drawing layer's.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/control_common.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {

constexpr int kRowHeight = kLineHeight + 3;
constexpr int kHeaderHeight = kLineHeight + 5;

// `texts` may be shorter than the number of columns; TextOf extends it when a later column is
// first asked for.
struct ListViewItem {
  std::vector<std::u16string> texts;  // by column
  LPARAM param = 0;
  UINT state = 0;
};

struct ListViewColumn {
  std::u16string title;
  int width = 0;
  int format = LVCFMT_LEFT;
};

// The state of one view, held by a shared pointer so that handlers can go on using it after the
// parent has destroyed the window. `focused` concerns the window's keyboard focus, while the
// focused item is marked in that item's own state.
struct ListViewState : ControlState {
  std::vector<ListViewColumn> columns;
  std::vector<ListViewItem> items;
  int top = 0;  // the first row shown
  bool focused = false;
};

ListViewState* S(WindowRecord* w) { return ControlStateOf<ListViewState>(w); }

// The index is narrowed to int first, so a -1 that was cast to WPARAM turns negative again and is
// refused.
bool Valid(const ListViewState* s, WPARAM index) {
  return static_cast<int>(index) >= 0 &&
         static_cast<size_t>(static_cast<int>(index)) < s->items.size();
}

// The style is read at each call, so painting, hit testing and scrolling agree on where the rows
// begin; without the report bit they begin at 0.
int HeaderHeight(HWND view) {
  return (GetWindowLongPtrW(view, GWL_STYLE) & LVS_REPORT) != 0 ? kHeaderHeight : 0;
}

RECT RowRect(HWND view, const ListViewState* s, int index) {
  RECT client{};
  GetClientRect(view, &client);
  // Rows are placed relative to `top`: with top 2, item 4 lies two row heights below the header.
  // An item above the top gets a position higher up, outside the row area, and the index is not
  // checked here.
  const int y = HeaderHeight(view) + (index - s->top) * kRowHeight;
  return RECT{0, y, client.right, y + kRowHeight};
}

// Asking for a column past the end adds empty texts up to it, so even a read can enlarge the item,
// which is why GetItem needs a state it can change. Only a negative column gives null; callers
// that pass on a sub-item number reject negative ones before they dereference the result.
std::u16string* TextOf(ListViewItem* item, int column) {
  if (column < 0) return nullptr;
  if (static_cast<size_t>(column) >= item->texts.size())
    item->texts.resize(static_cast<size_t>(column) + 1);
  return &item->texts[static_cast<size_t>(column)];
}

int CopyOut(const std::u16string& text, LPWSTR out, int size) {
  if (out == nullptr || size <= 0) return 0;
  // `size` counts the terminator, so "abcdef" into a buffer of 4 becomes "abc" and the answer is
  // 3.
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.data(), n, out);
  out[n] = 0;
  return static_cast<int>(n);
}

// Moves item `index` to `state` under `mask` through the parent's
// LVN_ITEMCHANGING; true when it changed.
bool ChangeOne(HWND view, ListViewState* s, int index, UINT state, UINT mask) {
  ListViewItem& item = s->items[static_cast<size_t>(index)];
  const UINT old_state = item.state;
  // Only bits in `mask` can change. An item both selected and focused, given state 0 under a mask
  // of LVIS_SELECTED, stays focused.
  const UINT new_state = (old_state & ~mask) | (state & mask);
  // A state that would stay the same sends no notification, so picking the current row again is
  // silent.
  if (new_state == old_state) return false;
  NMLISTVIEW nm{};
  nm.iItem = index;
  nm.uNewState = new_state;
  nm.uOldState = old_state;
  nm.uChanged = LVIF_STATE;
  nm.lParam = item.param;
  // The parent's handler may delete items or destroy the view, so from here on `item` must not be
  // used; the index is checked and looked up afresh. `s` itself stays valid because the callers
  // hold the shared state.
  if (NotifyParent(view, LVN_ITEMCHANGING, &nm.hdr) != 0 || !Alive(view)) return false;
  if (!Valid(s, static_cast<WPARAM>(index))) return false;  // the parent deleted it meanwhile
  s->items[static_cast<size_t>(index)].state = new_state;
  InvalidateRect(view, nullptr, FALSE);
  // The second notification repeats the item, states and parameter, but starts with a blank
  // header.
  NMLISTVIEW done = nm;
  done.hdr = {};
  NotifyParent(view, LVN_ITEMCHANGED, &done.hdr);
  return true;
}

// Sets the state of item `index` (-1: every item). Selecting or focusing
// one item first takes the mark from the others where only one may hold it.
BOOL SetState(HWND view, std::shared_ptr<ControlState> keep, int index, UINT state, UINT mask) {
  auto* s = static_cast<ListViewState*>(keep.get());
  if (index != -1 && !Valid(s, static_cast<WPARAM>(index))) return FALSE;
  // `single` collects the marks being set that only one item may hold: focus in every view,
  // selection only under LVS_SINGLESEL. Marks being cleared are absent from it, since clearing
  // them on many items breaks no rule.
  UINT single = mask & state & LVIS_FOCUSED;
  if ((GetWindowLongPtrW(view, GWL_STYLE) & LVS_SINGLESEL) != 0)
    single |= mask & state & LVIS_SELECTED;
  if (index == -1) {
    for (size_t i = 0; i < s->items.size() && Alive(view); ++i) {
      // For all items at once, the marks only one may hold are dropped from the request. Selecting
      // everything in a single-selection view therefore does nothing, while deselecting everything
      // works.
      const UINT m = mask & ~single;
      if (m != 0) ChangeOne(view, s, static_cast<int>(i), state, m);
    }
    return TRUE;
  }
  if (single != 0) {
    // The other items are asked to give up the mark first: moving a single selection from item 0
    // to item 3 notifies about 0 before 3. Size and window are tested on each pass, because each
    // change can run the parent's code.
    for (size_t i = 0; i < s->items.size() && Alive(view); ++i)
      if (static_cast<int>(i) != index && (s->items[i].state & single) != 0)
        ChangeOne(view, s, static_cast<int>(i), 0, single);
  }
  // The notifications above may have removed the target or the view, so the earlier check no
  // longer counts.
  if (!Alive(view) || !Valid(s, static_cast<WPARAM>(index))) return FALSE;
  ChangeOne(view, s, index, state, mask);
  return TRUE;
}

// Picks a row as the user does: selected and focused, then shown.
void Pick(HWND view, std::shared_ptr<ControlState> keep, int index) {
  auto* s = static_cast<ListViewState*>(keep.get());
  SetState(view, keep, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  if (!Alive(view)) return;
  RECT client{};
  GetClientRect(view, &client);
  // Counts whole rows below the header. The minimum of 1 matters in a very low view: with 0, the
  // scroll below would put the top one past the picked row.
  const int shown = std::max(1, (client.bottom - HeaderHeight(view)) / kRowHeight);
  if (index < s->top) s->top = index;
  // Scrolls just far enough to make the row the last one shown: with 4 rows shown and top 2,
  // picking 9 sets the top to 6, showing 6 to 9.
  if (index >= s->top + shown) s->top = index - shown + 1;
}

// Answers the index used, or -1 for a null item, a sub-item or a negative position. A row has to
// be inserted through its first column; the other texts are set afterwards.
int Insert(ListViewState* s, const LVITEMW* in) {
  if (in == nullptr || in->iSubItem != 0 || in->iItem < 0) return -1;
  ListViewItem item;
  if ((in->mask & LVIF_TEXT) && in->pszText != nullptr) *TextOf(&item, 0) = in->pszText;
  if (in->mask & LVIF_PARAM) item.param = in->lParam;
  if (in->mask & LVIF_STATE)
    item.state = in->state & in->stateMask & (LVIS_SELECTED | LVIS_FOCUSED);
  // A position past the end appends: 10 in a list of 3 items becomes 3.
  const size_t at = std::min(static_cast<size_t>(in->iItem), s->items.size());
  s->items.insert(s->items.begin() + static_cast<ptrdiff_t>(at), std::move(item));
  return static_cast<int>(at);
}

BOOL SetItem(HWND view, std::shared_ptr<ControlState> keep, const LVITEMW* in) {
  auto* s = static_cast<ListViewState*>(keep.get());
  if (in == nullptr || !Valid(s, static_cast<WPARAM>(in->iItem)) || in->iSubItem < 0) return FALSE;
  // This reference is used only before SetState, whose notifications let the parent alter the
  // vector it points into.
  ListViewItem& item = s->items[static_cast<size_t>(in->iItem)];
  if ((in->mask & LVIF_TEXT) && in->pszText != nullptr) *TextOf(&item, in->iSubItem) = in->pszText;
  // Parameter and state belong to the whole row, so they are taken only when the first column is
  // addressed.
  if (in->iSubItem == 0 && (in->mask & LVIF_PARAM)) item.param = in->lParam;
  InvalidateRect(view, nullptr, FALSE);
  // The state comes last, after text and parameter are stored, so the parent already finds the new
  // values when it is notified.
  if (in->iSubItem == 0 && (in->mask & LVIF_STATE))
    return SetState(view, keep, in->iItem, in->state, in->stateMask);
  return TRUE;
}

BOOL GetItem(ListViewState* s, LVITEMW* out) {
  if (out == nullptr || !Valid(s, static_cast<WPARAM>(out->iItem)) || out->iSubItem < 0)
    return FALSE;
  ListViewItem& item = s->items[static_cast<size_t>(out->iItem)];
  // The sub-item selects only which text is copied; parameter and state are the row's whichever
  // column is named.
  if (out->mask & LVIF_TEXT) CopyOut(*TextOf(&item, out->iSubItem), out->pszText, out->cchTextMax);
  if (out->mask & LVIF_PARAM) out->lParam = item.param;
  if (out->mask & LVIF_STATE) out->state = item.state & out->stateMask;
  return TRUE;
}

int NextItem(const ListViewState* s, int start, UINT flags) {
  // Flags other than these two are ignored. An item must have all the requested marks, and with
  // none requested the next item matches, so start 4 answers 5 if it exists.
  const UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED);
  for (int i = std::max(start + 1, 0); static_cast<size_t>(i) < s->items.size(); ++i)
    if ((s->items[static_cast<size_t>(i)].state & want) == want) return i;
  return -1;
}

UINT DrawState(const ListViewState* s, int index) {
  const UINT state = s->items[static_cast<size_t>(index)].state;
  UINT out = (state & LVIS_SELECTED) != 0 ? ODS_SELECTED : 0;
  // The focus mark is drawn only while the view has the keyboard focus, though the item keeps its
  // state meanwhile.
  if (s->focused && (state & LVIS_FOCUSED) != 0) out |= ODS_FOCUS;
  return out;
}

void Paint(HWND view, std::shared_ptr<ControlState> keep) {
  auto* s = static_cast<ListViewState*>(keep.get());
  if ((GetWindowLongPtrW(view, GWL_STYLE) & LVS_OWNERDRAWFIXED) == 0) return;
  RECT client{};
  GetClientRect(view, &client);
  // Each DrawItem call can run parent code that deletes items or the view, so both are tested
  // again before every row.
  for (int i = s->top; Valid(s, static_cast<WPARAM>(i)) && Alive(view); ++i) {
    const RECT row = RowRect(view, s, i);
    // Only a row starting at or below the bottom edge ends the loop, so a partly visible last row
    // is drawn too.
    if (row.top >= client.bottom) break;
    DrawItem(view, ODT_LISTVIEW, static_cast<UINT>(i), ODA_DRAWENTIRE, DrawState(s, i), row,
             static_cast<ULONG_PTR>(s->items[static_cast<size_t>(i)].param));
  }
}

}  // namespace

// Cases that return have dealt with the message completely; those that break, and messages not
// listed, go on to DefWindowProcW.
LRESULT CALLBACK ListViewProc(HWND view, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* w = Lookup(view);
  if (w == nullptr) return 0;
  ListViewState* s = S(w);
  // This copy keeps the state that `s` points to alive if a handler destroys the window. The
  // window record has no such hold, so `w` is not used after a call that can run other code.
  std::shared_ptr<ControlState> keep = w->control;
  switch (message) {
    case WM_GETDLGCODE:
      // Without this answer a dialog would use the arrow keys to move between controls, and
      // WM_KEYDOWN below would not see them.
      return DLGC_WANTARROWS;
    case WM_PAINT:
      Paint(view, keep);
      if (!Alive(view)) return 0;
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focused = message == WM_SETFOCUS;
      InvalidateRect(view, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Changing the focus sends messages to other windows, any of which may destroy this view.
      SetFocus(view);
      if (!Alive(view)) return 0;
      const int y = GET_Y_LPARAM(lparam) - HeaderHeight(view);
      // Clicks on the header must leave before the division: it rounds toward zero, so a y of -1
      // would otherwise count as the top row.
      if (y < 0) return 0;
      const int row = s->top + y / kRowHeight;
      // A click below the last item leaves the selection as it was and sends no NM_CLICK.
      if (!Valid(s, static_cast<WPARAM>(row))) return 0;
      Pick(view, keep, row);
      if (!Alive(view)) return 0;
      NMLISTVIEW nm{};
      nm.iItem = row;
      nm.ptAction = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      NotifyParent(view, NM_CLICK, &nm.hdr);
      return 0;
    }
    case WM_KEYDOWN: {
      const int key = static_cast<int>(wparam);
      if (key != VK_UP && key != VK_DOWN) break;
      if (s->items.empty()) return 0;
      // The step starts from the focused item, or failing that the first selected one. With
      // neither, both keys pick item 0. At either end the index stays put and the same item is
      // picked again, which also scrolls it back into view.
      int at = NextItem(s, -1, LVNI_FOCUSED);
      if (at < 0) at = NextItem(s, -1, LVNI_SELECTED);
      if (at < 0) {
        at = 0;
      } else if (key == VK_UP && at > 0) {
        --at;
      } else if (key == VK_DOWN && static_cast<size_t>(at) + 1 < s->items.size()) {
        ++at;
      }
      Pick(view, keep, at);
      return 0;
    }
    case LVM_INSERTCOLUMNW: {
      const auto* in = reinterpret_cast<const LVCOLUMNW*>(lparam);
      if (in == nullptr) return -1;
      ListViewColumn column;
      if ((in->mask & LVCF_TEXT) && in->pszText != nullptr) column.title = in->pszText;
      if (in->mask & LVCF_WIDTH) column.width = std::max(in->cx, 0);
      if (in->mask & LVCF_FMT) column.format = in->fmt;
      // A position past the end appends the column; -1 does too, being a huge value once unsigned.
      const size_t at = std::min(static_cast<size_t>(wparam), s->columns.size());
      s->columns.insert(s->columns.begin() + static_cast<ptrdiff_t>(at), std::move(column));
      for (ListViewItem& item : s->items)
        if (at < item.texts.size())
          item.texts.insert(item.texts.begin() + static_cast<ptrdiff_t>(at), {});
      InvalidateRect(view, nullptr, FALSE);
      return static_cast<LRESULT>(at);
    }
    case LVM_DELETECOLUMN: {
      if (wparam >= s->columns.size()) return FALSE;
      s->columns.erase(s->columns.begin() + static_cast<ptrdiff_t>(wparam));
      // A row whose texts end before the deleted column has nothing to remove.
      for (ListViewItem& item : s->items)
        if (wparam < item.texts.size())
          item.texts.erase(item.texts.begin() + static_cast<ptrdiff_t>(wparam));
      InvalidateRect(view, nullptr, FALSE);
      return TRUE;
    }
    case LVM_GETCOLUMNW: {
      auto* out = reinterpret_cast<LVCOLUMNW*>(lparam);
      if (out == nullptr || wparam >= s->columns.size()) return FALSE;
      const ListViewColumn& column = s->columns[wparam];
      // The caller's mask selects the fields to fill; the others keep what the caller had in them.
      if (out->mask & LVCF_TEXT) CopyOut(column.title, out->pszText, out->cchTextMax);
      if (out->mask & LVCF_WIDTH) out->cx = column.width;
      if (out->mask & LVCF_FMT) out->fmt = column.format;
      if (out->mask & LVCF_SUBITEM) out->iSubItem = static_cast<int>(wparam);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      // An unknown column answers 0, the same as a column of zero width.
      return wparam < s->columns.size() ? s->columns[wparam].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (wparam >= s->columns.size()) return FALSE;
      // Negative widths are stored as 0, as they are on insertion.
      s->columns[wparam].width = std::max(static_cast<int>(lparam), 0);
      InvalidateRect(view, nullptr, FALSE);
      return TRUE;
    case LVM_INSERTITEMW: {
      const int at = Insert(s, reinterpret_cast<const LVITEMW*>(lparam));
      if (at >= 0) InvalidateRect(view, nullptr, FALSE);
      return at;
    }
    case LVM_DELETEITEM:
      if (!Valid(s, wparam)) return FALSE;
      s->items.erase(s->items.begin() + static_cast<ptrdiff_t>(wparam));
      // Keeps the top on an existing item: with 5 items and top 4, a deletion moves it to 3. An
      // emptied view goes back to 0.
      s->top = std::min(s->top, std::max(static_cast<int>(s->items.size()) - 1, 0));
      InvalidateRect(view, nullptr, FALSE);
      return TRUE;
    case LVM_DELETEALLITEMS:
      s->items.clear();
      s->top = 0;
      InvalidateRect(view, nullptr, FALSE);
      return TRUE;
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(s->items.size());
    case LVM_SETITEMW:
      return SetItem(view, keep, reinterpret_cast<const LVITEMW*>(lparam));
    case LVM_GETITEMW:
      return GetItem(s, reinterpret_cast<LVITEMW*>(lparam));
    case LVM_SETITEMTEXTW: {
      auto* in = reinterpret_cast<LVITEMW*>(lparam);
      if (in == nullptr) return FALSE;
      // Works on a copy so the caller's structure stays untouched. The index comes from wparam,
      // and the mask is cut to text so that the other fields are ignored.
      LVITEMW item = *in;
      item.iItem = static_cast<int>(wparam);
      item.mask = LVIF_TEXT;
      return SetItem(view, keep, &item);
    }
    case LVM_GETITEMTEXTW: {
      auto* out = reinterpret_cast<LVITEMW*>(lparam);
      // The answer 0 stands for a failure as well as for an empty text.
      if (out == nullptr || !Valid(s, wparam) || out->iSubItem < 0) return 0;
      return CopyOut(*TextOf(&s->items[wparam], out->iSubItem), out->pszText, out->cchTextMax);
    }
    case LVM_SETITEMSTATE: {
      const auto* in = reinterpret_cast<const LVITEMW*>(lparam);
      if (in == nullptr) return FALSE;
      // A wparam of -1 becomes the int -1 here, which SetState takes as every item.
      return SetState(view, keep, static_cast<int>(wparam), in->state, in->stateMask);
    }
    case LVM_GETITEMSTATE:
      return Valid(s, wparam)
                 ? static_cast<LRESULT>(s->items[wparam].state & static_cast<UINT>(lparam))
                 : 0;
    case LVM_GETNEXTITEM:
      return NextItem(s, static_cast<int>(wparam), static_cast<UINT>(lparam));
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lparam);
      if (r == nullptr || !Valid(s, wparam)) return FALSE;
      *r = RowRect(view, s, static_cast<int>(wparam));
      return TRUE;
    }
    case WM_SETFONT:
      // The handle is only recorded, in the window record and not in the view's state; this case
      // requests no redraw.
      w->font = reinterpret_cast<HFONT>(wparam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
  }
  return DefWindowProcW(view, message, wparam, lparam);
}

}  // namespace platform::user
