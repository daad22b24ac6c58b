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
// moves keep in step); items are as wide as the view left of it. Without
// items past the view the bar hides, or, under LBS_DISABLENOSCROLL, stays
// disabled.
//
// Painting asks the parent WM_CTLCOLORLISTBOX first; an owner-drawn list
// is erased and framed, then has each visible item drawn (WM_DRAWITEM,
// ODA_DRAWENTIRE) and its frame drawn again over their edges; a changed
// selection the two items concerned (ODA_SELECT) and a change of focus the
// caret item (ODA_FOCUS). Destroying the list deletes its items as
// LB_RESETCONTENT does.
#include <algorithm>

#include "platform/user/control_common.h"
#include "platform/user/list_model.h"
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

int ClientHeight(HWND list) {
  RECT r{};
  GetClientRect(list, &r);
  return r.bottom;
}

// The width the border takes on each side of the list.
int BorderWidth(const WindowRecord* w) {
  if (w->ex_style & WS_EX_CLIENTEDGE) return 2;
  return (w->style & WS_BORDER) ? 1 : 0;
}

// The width of the view: the client area less a shown scroll bar.
int ViewWidth(HWND list, const ListState* s) {
  RECT r{};
  GetClientRect(list, &r);
  if (s->bar == nullptr || !(GetWindowLongW(s->bar, GWL_STYLE) & WS_VISIBLE)) return r.right;
  RECT bar{};
  GetWindowRect(s->bar, &bar);
  MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&bar), 2);
  return std::max<int>(bar.left, 0);
}

// Places the bar along the right edge inside the border, shows or hides it
// as the items need, and sets its range, page and position from the items;
// a top item past the last full view is moved back.
void SyncBar(HWND list, ListState* s) {
  WindowRecord* w = LookupAny(list);
  if (w == nullptr) return;
  ListModel& m = s->model;
  const int height = ClientHeight(list);
  const int max_top = m.MaxTop(height);
  if (m.top() > max_top) {
    m.SetTop(max_top);
    InvalidateRect(list, nullptr, TRUE);
  }
  if (s->bar == nullptr) return;
  const int inset = BorderWidth(w);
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
  const int height = ClientHeight(list);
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
  if (!s->model.ItemRect(index, ViewWidth(list, s), &item)) return;
  DrawItem(list, ODT_LISTBOX, static_cast<UINT>(index), action, ItemState(s, index), item,
           s->model.item(index).data);
}

void Paint(HWND list, std::shared_ptr<ControlState> keep) {
  auto* s = static_cast<ListState*>(keep.get());
  CtlColor(list, WM_CTLCOLORLISTBOX);
  if (!s->model.owner_drawn()) return;
  const int height = ClientHeight(list);
  const int last = std::min(s->model.count(), s->model.top() + s->model.VisibleCount(height));
  for (int i = s->model.top(); i < last && Alive(list); ++i) DrawOne(list, s, i, ODA_DRAWENTIRE);
}

// Selects `index` and redraws what changed; true when the selection moved.
bool Select(HWND list, std::shared_ptr<ControlState> keep, int index) {
  auto* s = static_cast<ListState*>(keep.get());
  const int old = s->model.selection();
  if (index == old) return false;
  s->model.SetSelection(index, ClientHeight(list));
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

LRESULT ItemFromPoint(ListState* s, LPARAM lparam, int height) {
  const int y = GET_Y_LPARAM(lparam);
  int index = s->model.ItemAt(y);
  const bool outside = index < 0 || y >= height;
  if (index < 0) index = std::max(s->model.count() - 1, 0);
  return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(index), outside ? 1 : 0));
}

}  // namespace

namespace {

LRESULT ListMessage(HWND list, WindowRecord* w, ListState* s, std::shared_ptr<ControlState> keep,
                    UINT message, WPARAM wparam, LPARAM lparam) {
  ListModel& m = s->model;
  const auto index = static_cast<int>(wparam);
  switch (message) {
    case WM_CREATE:
      m.Configure(list, ODT_LISTBOX, (w->style & LBS_SORT) != 0,
                  (w->style & LBS_OWNERDRAWFIXED) != 0, (w->style & LBS_OWNERDRAWVARIABLE) != 0,
                  (w->style & LBS_HASSTRINGS) != 0);
      m.MeasureFixed();
      if (!Alive(list)) return 0;
      if (LookupAny(list)->style & WS_VSCROLL)
        s->bar = CreateWindowExW(0, u"SCROLLBAR", u"", WS_CHILD | SBS_VERT, 0, 0, 0, 0, list,
                                 nullptr, LookupAny(list)->instance, nullptr);
      return 0;
    case WM_DESTROY:
      m.Reset();
      s->bar = nullptr;
      return 0;
    case WM_VSCROLL:
      if (s->bar != nullptr && reinterpret_cast<HWND>(lparam) == s->bar) OnScroll(list, s, wparam);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
      if (!m.owner_drawn()) {
        Paint(list, keep);
        if (!Alive(list)) return 0;
        break;
      }
      // The background first (the paint's erase), then the items over it,
      // then the frame over their edges: items drawn before the erase
      // would be wiped by it.
      DefWindowProcW(list, WM_PAINT, wparam, lparam);
      if (!Alive(list)) return 0;
      Paint(list, keep);
      const PaintProvider* provider = CurrentPaintProvider();
      if (!Alive(list) || provider == nullptr) return 0;
      if (HDC dc = provider->get_dc(list, false)) {
        DefWindowProcW(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), 0);
        provider->release_dc(list, dc);
      }
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focused = message == WM_SETFOCUS;
      if (m.owner_drawn() && m.count() > 0) DrawOne(list, s, std::max(m.selection(), 0), ODA_FOCUS);
      if (Alive(list)) NotifyCommand(list, s->focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(list);
      if (!Alive(list)) return 0;
      const int at = m.ItemAt(GET_Y_LPARAM(lparam));
      if (at < 0) return 0;
      UserPick(list, keep, at);
      if (message == WM_LBUTTONDBLCLK && Alive(list) && (LookupAny(list)->style & LBS_NOTIFY))
        NotifyCommand(list, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      const int to = KeyTarget(s, static_cast<int>(wparam), ClientHeight(list));
      if (to == -2) break;
      if (to >= 0) UserPick(list, keep, to);
      return 0;
    }
    case WM_CHAR: {
      const char16_t c[2] = {static_cast<char16_t>(wparam), 0};
      if (c[0] < 0x20 || !m.has_strings()) return 0;
      const LRESULT at = m.Find(m.selection(), reinterpret_cast<LPARAM>(c), false);
      if (at >= 0) UserPick(list, keep, static_cast<int>(at));
      return 0;
    }
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      const LRESULT at = message == LB_ADDSTRING ? m.Add(lparam) : m.Insert(index, lparam);
      if (at >= 0 && Alive(list)) InvalidateRect(list, nullptr, TRUE);
      return at;
    }
    case LB_DELETESTRING: {
      const LRESULT left = m.Delete(index);
      if (left >= 0 && Alive(list)) InvalidateRect(list, nullptr, TRUE);
      return left;
    }
    case LB_RESETCONTENT:
      m.Reset();
      if (Alive(list)) InvalidateRect(list, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT:
      return m.count();
    case LB_SETCURSEL: {
      if (index != -1 && !m.Valid(index)) return LB_ERR;
      Select(list, keep, index);
      return index == -1 ? LB_ERR : index;
    }
    case LB_GETCURSEL:
      return m.selection();
    case LB_GETSEL:
      return m.Valid(index) ? (index == m.selection() ? 1 : 0) : LB_ERR;
    case LB_SELECTSTRING: {
      const LRESULT at = m.Find(index, lparam, false);
      if (at >= 0) Select(list, keep, static_cast<int>(at));
      return at;
    }
    case LB_GETTEXT:
      return m.GetText(index, reinterpret_cast<LPWSTR>(lparam));
    case LB_GETTEXTLEN:
      return m.GetTextLength(index);
    case LB_GETITEMDATA:
      return m.GetData(index);
    case LB_SETITEMDATA:
      return m.SetData(index, static_cast<ULONG_PTR>(lparam));
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return m.Find(index, lparam, message == LB_FINDSTRINGEXACT);
    case LB_GETTOPINDEX:
      return m.top();
    case LB_SETTOPINDEX: {
      // As far as the last item at the bottom of the view.
      const LRESULT r = index >= 0 && index < m.count()
                            ? m.SetTop(std::min(index, m.MaxTop(ClientHeight(list))))
                            : m.SetTop(index);
      if (r == LB_OKAY) InvalidateRect(list, nullptr, TRUE);
      return r;
    }
    case LB_GETCARETINDEX:
      return std::max(m.selection(), 0);
    case LB_GETITEMHEIGHT:
      return m.ItemHeight(index);
    case LB_SETITEMHEIGHT:
      return m.SetItemHeight(index, static_cast<LPARAM>(LOWORD(static_cast<uintptr_t>(lparam))));
    case LB_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lparam);
      if (out == nullptr || !m.ItemRect(index, ViewWidth(list, s), out)) return LB_ERR;
      return 1;
    }
    case LB_ITEMFROMPOINT:
      return ItemFromPoint(s, lparam, ClientHeight(list));
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wparam);
      if (lparam) InvalidateRect(list, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
  }
  return DefWindowProcW(list, message, wparam, lparam);
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* w = Lookup(list);
  if (w == nullptr) return 0;
  ListState* s = ControlStateOf<ListState>(w);
  std::shared_ptr<ControlState> keep = w->control;  // alive through the parent's answers
  const LRESULT result = ListMessage(list, w, s, keep, message, wparam, lparam);
  // Whatever moved the items, the view or the top item, the bar follows.
  if (message != WM_DESTROY && message != WM_NCDESTROY && message != WM_PAINT && Alive(list))
    SyncBar(list, s);
  return result;
}

}  // namespace platform::user
