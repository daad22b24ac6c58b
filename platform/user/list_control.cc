// The LISTBOX class (single selection): the items of list_model.h shown
// from the top item down, kLineHeight pixels each unless owner-drawn.
//
// The user picks an item with the left button or the arrow, Home, End,
// Page keys and a letter (the next item starting with it); a pick that
// changes the selection tells LBN_SELCHANGE, a double click LBN_DBLCLK
// (both only under LBS_NOTIFY). The LB_ messages that change the selection
// tell nothing. The list tells LBN_SETFOCUS and LBN_KILLFOCUS.
//
// A list with WS_VSCROLL holding more items than its view shows a vertical
// scroll bar along its right edge, inside its border (a SCROLLBAR child of
// its own, as this window system has no non-client area): range the items,
// page the items in view, position the top item. Its arrows, track and thumb
// scroll the list (WM_VSCROLL, which LB_SETTOPINDEX and the selection's
// moves keep in step). Without items past the view the bar hides, or, under
// LBS_DISABLENOSCROLL, stays disabled. The items fill the view inside the
// border and left of the bar (list_rows.h): LB_GETITEMRECT answers where an
// item is painted, and a view's last full item is the last one counted in
// it.
//
// Painting asks the parent WM_CTLCOLORLISTBOX first; an owner-drawn list
// is erased and framed, then has each visible item drawn (WM_DRAWITEM,
// ODA_DRAWENTIRE) and its frame drawn again over their edges; a changed
// selection the two items concerned (ODA_SELECT) and a change of focus the
// caret item (ODA_FOCUS). Destroying the list deletes its items as
// LB_RESETCONTENT does.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>

#include "platform/user/control_common.h"
#include "platform/user/list_model.h"
#include "platform/user/list_rows.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint_provider.h"
#include "platform/user/scroll_bar.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {

struct ListState : ControlState {
  ListModel model;
  bool focused = false;
  HWND bar = nullptr;  // the vertical scroll bar of a WS_VSCROLL list
};

// The height of the view the rows fill (list_rows.h).
int ViewHeight(HWND list) {
  const RECT area = ListRowArea(list);
  return area.bottom - area.top;
}

// An item's rectangle in the list's client area, where it is painted.
bool RowRect(HWND list, const ListState* s, int index, RECT* out) {
  const RECT area = ListRowArea(list);
  if (!s->model.ItemRect(index, area.right - area.left, out)) return false;
  *out = RECT{out->left + area.left, out->top + area.top, out->right + area.left,
              out->bottom + area.top};
  return true;
}

// The item under a client point's height, or -1.
int RowAt(HWND list, const ListState* s, int y) {
  return s->model.ItemAt(y - ListRowArea(list).top);
}

// Places the bar along the right edge inside the border, shows or hides it
// as the items need, and sets its range, page and position from the items;
// a top item past the last full view is moved back.
void SyncBar(HWND list, ListState* s) {
  WindowRecord* w = LookupAny(list);
  if (w == nullptr) return;
  ListModel& m = s->model;
  const int height = ViewHeight(list);
  const int max_top = m.MaxTop(height);
  if (m.top() > max_top) {
    m.SetTop(max_top);
    InvalidateRect(list, nullptr, TRUE);
  }
  if (s->bar == nullptr) return;
  const int inset = ListBorderWidth(list);
  RECT client{};
  GetClientRect(list, &client);
  const int size = GetSystemMetrics(SM_CXVSCROLL);
  const RECT place{std::max<int>(client.right - inset - size, 0), inset,
                   std::max<int>(client.right - inset, 0),
                   std::max<int>(client.bottom - inset, inset)};
  RECT now{};
  GetWindowRect(s->bar, &now);
  MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&now), 2);
  if (now.left != place.left || now.top != place.top || now.right != place.right ||
      now.bottom != place.bottom)
    MoveWindow(s->bar, place.left, place.top, place.right - place.left, place.bottom - place.top,
               TRUE);
  const bool needed = max_top > 0;
  SCROLLINFO want{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  if (needed) {
    want.nMax = m.count() - 1;
    want.nPage = static_cast<UINT>(m.VisibleCount(height));
    want.nPos = m.top();
  }
  SCROLLINFO has{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(s->bar, SB_CTL, &has);
  if (has.nMin != want.nMin || has.nMax != want.nMax || has.nPage != want.nPage ||
      has.nPos != want.nPos)
    SetScrollInfo(s->bar, SB_CTL, &want, TRUE);
  const bool keep = needed || (w->style & LBS_DISABLENOSCROLL);
  EnableWindow(s->bar, needed && !(w->style & WS_DISABLED));
  const bool shown = (GetWindowLongW(s->bar, GWL_STYLE) & WS_VISIBLE) != 0;
  if (keep != shown) {
    ShowWindow(s->bar, keep ? SW_SHOWNA : SW_HIDE);
    InvalidateRect(list, nullptr, TRUE);
  }
}

// WM_VSCROLL from the bar: the list scrolls to the top item the code asks.
void OnScroll(HWND list, ListState* s, WPARAM wparam) {
  ListModel& m = s->model;
  const int height = ViewHeight(list);
  const int page = m.VisibleCount(height);
  int top = m.top();
  switch (LOWORD(wparam)) {
    case SB_LINEUP:
      --top;
      break;
    case SB_LINEDOWN:
      ++top;
      break;
    case SB_PAGEUP:
      top -= page;
      break;
    case SB_PAGEDOWN:
      top += page;
      break;
    case SB_TOP:
      top = 0;
      break;
    case SB_BOTTOM:
      top = m.MaxTop(height);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(s->bar, SB_CTL, &info);
      top = info.nTrackPos;
      break;
    }
    default:
      return;
  }
  top = std::clamp(top, 0, m.MaxTop(height));
  if (top == m.top()) return;
  m.SetTop(top);
  InvalidateRect(list, nullptr, TRUE);
}

UINT ItemState(const ListState* s, int index) {
  UINT state = 0;
  if (index == s->model.selection()) state |= ODS_SELECTED;
  if (s->focused && index == std::max(s->model.selection(), 0)) state |= ODS_FOCUS;
  return state;
}

void DrawOne(HWND list, ListState* s, int index, UINT action) {
  RECT item;
  if (!RowRect(list, s, index, &item)) return;
  DrawItem(list, ODT_LISTBOX, static_cast<UINT>(index), action, ItemState(s, index), item,
           s->model.item(index).data);
}

void Paint(HWND list, std::shared_ptr<ControlState> keep) {
  auto* s = static_cast<ListState*>(keep.get());
  CtlColor(list, WM_CTLCOLORLISTBOX);
  if (!s->model.owner_drawn()) return;
  const int height = ViewHeight(list);
  const int last = std::min(s->model.count(), s->model.top() + s->model.VisibleCount(height));
  for (int i = s->model.top(); i < last && Alive(list); ++i) DrawOne(list, s, i, ODA_DRAWENTIRE);
}

// Selects `index` and redraws what changed; true when the selection moved.
bool Select(HWND list, std::shared_ptr<ControlState> keep, int index) {
  auto* s = static_cast<ListState*>(keep.get());
  const int old = s->model.selection();
  if (index == old) return false;
  s->model.SetSelection(index, ViewHeight(list));
  if (s->model.selection() == old) return false;
  if (!s->model.owner_drawn()) {
    InvalidateRect(list, nullptr, TRUE);
    return true;
  }
  if (old >= 0) DrawOne(list, s, old, ODA_SELECT);
  if (Alive(list) && s->model.selection() >= 0) DrawOne(list, s, s->model.selection(), ODA_SELECT);
  return true;
}

void UserPick(HWND list, std::shared_ptr<ControlState> keep, int index) {
  WindowRecord* w = LookupAny(list);
  if (w == nullptr || (w->style & LBS_NOSEL)) return;
  if (Select(list, keep, index) && (w->style & LBS_NOTIFY)) NotifyCommand(list, LBN_SELCHANGE);
}

int KeyTarget(ListState* s, int key, int height) {
  const int n = s->model.count(), sel = s->model.selection(), page = s->model.VisibleCount(height);
  switch (key) {
    case VK_UP:
    case VK_LEFT:
      return std::max(sel - 1, 0);
    case VK_DOWN:
    case VK_RIGHT:
      return std::min(sel + 1, n - 1);
    case VK_HOME:
      return 0;
    case VK_END:
      return n - 1;
    case VK_PRIOR:
      return std::max(sel - page + 1, 0);
    case VK_NEXT:
      return std::min(std::max(sel, 0) + page - 1, n - 1);
  }
  return -2;
}

// LB_ITEMFROMPOINT: the item at the point's height (the last when none
// is), and in the high word whether the point lies outside the items.
LRESULT ItemFromPoint(HWND list, const ListState* s, LPARAM lparam) {
  const RECT area = ListRowArea(list);
  const int y = GET_Y_LPARAM(lparam);
  int index = RowAt(list, s, y);
  const bool outside = index < 0 || y >= area.bottom;
  if (index < 0) index = std::max(s->model.count() - 1, 0);
  return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(index), outside ? 1 : 0));
}

// One message to the list with what each step of its handling needs. A
// step answers the messages it knows; nullopt leaves the message to the
// default processing.
struct Call {
  HWND list;
  WindowRecord* w;
  ListState* s;
  std::shared_ptr<ControlState> keep;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  int index() const { return static_cast<int>(wparam); }
};
using Answer = std::optional<LRESULT>;

// The store set up from the class's styles (a fixed owner-drawn list asks
// its item height once) and, under WS_VSCROLL, the scroll bar made.
void Create(const Call& c) {
  const DWORD style = c.w->style;
  c.s->model.Configure(c.list, ODT_LISTBOX, (style & LBS_SORT) != 0,
                       (style & LBS_OWNERDRAWFIXED) != 0, (style & LBS_OWNERDRAWVARIABLE) != 0,
                       (style & LBS_HASSTRINGS) != 0);
  c.s->model.MeasureFixed();
  if (!Alive(c.list)) return;
  const WindowRecord* w = LookupAny(c.list);
  if (w->style & WS_VSCROLL)
    c.s->bar = CreateWindowExW(0, u"SCROLLBAR", u"", WS_CHILD | SBS_VERT, 0, 0, 0, 0, c.list,
                               nullptr, w->instance, nullptr);
}

// A plain list asks its parent's colours, then paints by default.
Answer PaintPlain(const Call& c) {
  Paint(c.list, c.keep);
  return Alive(c.list) ? Answer{} : Answer{0};
}

// An owner-drawn list has its background erased first, then its items
// drawn, then its frame drawn over their edges: items drawn before the
// erase would be wiped by it.
Answer PaintOwnerDrawn(const Call& c) {
  DefWindowProcW(c.list, WM_PAINT, c.wparam, c.lparam);
  if (!Alive(c.list)) return 0;
  Paint(c.list, c.keep);
  const PaintProvider* provider = CurrentPaintProvider();
  if (!Alive(c.list) || provider == nullptr) return 0;
  if (HDC dc = provider->get_dc(c.list, false)) {
    DefWindowProcW(c.list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), 0);
    provider->release_dc(c.list, dc);
  }
  return 0;
}

// Focus in or out: an owner-drawn caret item drawn again, the parent told.
void ChangeFocus(const Call& c) {
  ListState* s = c.s;
  s->focused = c.message == WM_SETFOCUS;
  if (s->model.owner_drawn() && s->model.count() > 0)
    DrawOne(c.list, s, std::max(s->model.selection(), 0), ODA_FOCUS);
  if (Alive(c.list)) NotifyCommand(c.list, s->focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
}

// The window's own life: making, painting, focus, font, the bar's scrolls.
Answer WindowMessage(const Call& c) {
  switch (c.message) {
    case WM_CREATE:
      Create(c);
      return 0;
    case WM_DESTROY:
      c.s->model.Reset();
      c.s->bar = nullptr;
      return 0;
    case WM_VSCROLL:
      if (c.s->bar != nullptr && reinterpret_cast<HWND>(c.lparam) == c.s->bar)
        OnScroll(c.list, c.s, c.wparam);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT:
      return c.s->model.owner_drawn() ? PaintOwnerDrawn(c) : PaintPlain(c);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ChangeFocus(c);
      return 0;
    case WM_SETFONT:
      c.w->font = reinterpret_cast<HFONT>(c.wparam);
      if (c.lparam) InvalidateRect(c.list, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(c.w->font);
  }
  return std::nullopt;
}

// The user's click, key or letter picks an item.
Answer UserInput(const Call& c) {
  ListModel& m = c.s->model;
  switch (c.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(c.list);
      if (!Alive(c.list)) return 0;
      const int at = RowAt(c.list, c.s, GET_Y_LPARAM(c.lparam));
      if (at < 0) return 0;
      UserPick(c.list, c.keep, at);
      if (c.message == WM_LBUTTONDBLCLK && Alive(c.list) && (LookupAny(c.list)->style & LBS_NOTIFY))
        NotifyCommand(c.list, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      const int to = KeyTarget(c.s, static_cast<int>(c.wparam), ViewHeight(c.list));
      if (to == -2) return std::nullopt;
      if (to >= 0) UserPick(c.list, c.keep, to);
      return 0;
    }
    case WM_CHAR: {
      const char16_t letter[2] = {static_cast<char16_t>(c.wparam), 0};
      if (letter[0] < 0x20 || !m.has_strings()) return 0;
      const LRESULT at = m.Find(m.selection(), reinterpret_cast<LPARAM>(letter), false);
      if (at >= 0) UserPick(c.list, c.keep, static_cast<int>(at));
      return 0;
    }
  }
  return std::nullopt;
}

// Adding, deleting, reading and finding items.
Answer ItemMessage(const Call& c) {
  ListModel& m = c.s->model;
  const int index = c.index();
  switch (c.message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const LRESULT at = c.message == LB_ADDSTRING ? m.Add(c.lparam) : m.Insert(index, c.lparam);
      if (at >= 0 && Alive(c.list)) InvalidateRect(c.list, nullptr, TRUE);
      return at;
    }
    case LB_DELETESTRING: {
      const LRESULT left = m.Delete(index);
      if (left >= 0 && Alive(c.list)) InvalidateRect(c.list, nullptr, TRUE);
      return left;
    }
    case LB_RESETCONTENT:
      m.Reset();
      if (Alive(c.list)) InvalidateRect(c.list, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT:
      return m.count();
    case LB_GETTEXT:
      return m.GetText(index, reinterpret_cast<LPWSTR>(c.lparam));
    case LB_GETTEXTLEN:
      return m.GetTextLength(index);
    case LB_GETITEMDATA:
      return m.GetData(index);
    case LB_SETITEMDATA:
      return m.SetData(index, static_cast<ULONG_PTR>(c.lparam));
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return m.Find(index, c.lparam, c.message == LB_FINDSTRINGEXACT);
  }
  return std::nullopt;
}

// The selection as the program sets and reads it.
Answer SelectionMessage(const Call& c) {
  ListModel& m = c.s->model;
  const int index = c.index();
  switch (c.message) {
    case LB_SETCURSEL:
      if (index != -1 && !m.Valid(index)) return LB_ERR;
      Select(c.list, c.keep, index);
      return index == -1 ? LB_ERR : index;
    case LB_GETCURSEL:
      return m.selection();
    case LB_GETSEL:
      return m.Valid(index) ? (index == m.selection() ? 1 : 0) : LB_ERR;
    case LB_SELECTSTRING: {
      const LRESULT at = m.Find(index, c.lparam, false);
      if (at >= 0) Select(c.list, c.keep, static_cast<int>(at));
      return at;
    }
    case LB_GETCARETINDEX:
      return std::max(m.selection(), 0);
  }
  return std::nullopt;
}

// The view: its top item, the items' heights and where they lie.
Answer ViewMessage(const Call& c) {
  ListModel& m = c.s->model;
  const int index = c.index();
  switch (c.message) {
    case LB_GETTOPINDEX:
      return m.top();
    case LB_SETTOPINDEX: {
      // As far as the last item at the bottom of the view.
      const LRESULT r = index >= 0 && index < m.count()
                            ? m.SetTop(std::min(index, m.MaxTop(ViewHeight(c.list))))
                            : m.SetTop(index);
      if (r == LB_OKAY) InvalidateRect(c.list, nullptr, TRUE);
      return r;
    }
    case LB_GETITEMHEIGHT:
      return m.ItemHeight(index);
    case LB_SETITEMHEIGHT:
      return m.SetItemHeight(index, static_cast<LPARAM>(LOWORD(static_cast<uintptr_t>(c.lparam))));
    case LB_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(c.lparam);
      return out != nullptr && RowRect(c.list, c.s, index, out) ? 1 : LB_ERR;
    }
    case LB_ITEMFROMPOINT:
      return ItemFromPoint(c.list, c.s, c.lparam);
  }
  return std::nullopt;
}

// Messages after which the items, the view or the top item may have moved,
// so the scroll bar follows; the rest leave it as it is.
bool MovesRows(UINT message) {
  switch (message) {
    case WM_CREATE:
    case WM_SIZE:
    case WM_ENABLE:
    case WM_VSCROLL:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_CHAR:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT:
    case LB_SETCURSEL:
    case LB_SELECTSTRING:
    case LB_SETTOPINDEX:
    case LB_SETITEMHEIGHT:
      return true;
  }
  return false;
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* w = Lookup(list);
  if (w == nullptr) return 0;
  // The state is kept alive through the parent's answers.
  const Call c{list, w, ControlStateOf<ListState>(w), w->control, message, wparam, lparam};
  Answer answer;
  for (Answer (*step)(const Call&) :
       {WindowMessage, UserInput, ItemMessage, SelectionMessage, ViewMessage}) {
    answer = step(c);
    if (answer) break;
  }
  const LRESULT result = answer ? *answer : DefWindowProcW(list, message, wparam, lparam);
  if (MovesRows(message) && Alive(list)) SyncBar(list, c.s);
  return result;
}

}  // namespace platform::user
