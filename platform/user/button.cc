// The BUTTON class: push and default push buttons, check boxes (two and
// three states), radio buttons with their groups, group boxes and
// owner-drawn buttons (which act as push buttons and ask their parent to
// draw them: WM_DRAWITEM ODT_BUTTON, ODA_DRAWENTIRE when painted, ODA_SELECT
// as they are pushed and let go, ODA_FOCUS as the focus comes and goes; the
// DC is the drawing layer's context of the button, null without it).
//
// A click is a left button going down and up inside the button (the button
// takes the capture in between) or Space going down and up while it has the
// focus; BM_CLICK clicks at once. An automatic check box turns on and off,
// an automatic three-state one runs unchecked, checked, indeterminate; an
// automatic radio button checks itself and unchecks the automatic radio
// buttons of its group (its siblings from the nearest WS_GROUP one up to
// the next). Each click tells the parent WM_COMMAND BN_CLICKED.
#include "platform/user/control_common.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"

namespace platform::user {
namespace {

DWORD Type(const WindowRecord* w) { return w->style & BS_TYPEMASK; }

bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

void Notify(HWND button, WORD code) {
  WindowRecord* w = LookupAny(button);
  if (w == nullptr || w->parent == nullptr) return;
  SendMessageW(w->parent, WM_COMMAND, MAKELONG(static_cast<WORD>(w->id), code),
               reinterpret_cast<LPARAM>(button));
}

// The automatic radio buttons of the group `button` is in, itself included.
std::vector<HWND> RadioGroup(HWND button) {
  WindowRecord* w = LookupAny(button);
  std::vector<HWND> out;
  if (w == nullptr || w->parent == nullptr) return out;
  const std::vector<HWND>& sib = LookupAny(w->parent)->children;
  size_t at = 0;
  while (at < sib.size() && sib[at] != button) ++at;
  size_t start = at;
  while (start > 0 && !(LookupAny(sib[start])->style & WS_GROUP)) --start;
  size_t end = at + 1;
  while (end < sib.size() && !(LookupAny(sib[end])->style & WS_GROUP)) ++end;
  for (size_t i = start; i < end; ++i) {
    WindowRecord* r = LookupAny(sib[i]);
    if (SameName(r->cls->name, u"BUTTON") && Type(r) == BS_AUTORADIOBUTTON) out.push_back(sib[i]);
  }
  return out;
}

void SetCheck(HWND button, UINT check) {
  WindowRecord* w = LookupAny(button);
  const DWORD type = Type(w);
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX ||
      type == BS_OWNERDRAW)
    return;
  if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) check = BST_CHECKED;
  const UINT old = w->check & 3;
  w->check = (w->check & ~3u) | (check & 3);
  // A checked radio button is its group's tab stop.
  if (IsRadio(type)) {
    if (check == BST_CHECKED) {
      w->style |= WS_TABSTOP;
    } else {
      w->style &= ~WS_TABSTOP;
    }
  }
  if (old != (check & 3)) InvalidateRect(button, nullptr, FALSE);
}

void Click(HWND button) {
  WindowRecord* w = LookupAny(button);
  if (w == nullptr) return;
  switch (Type(w)) {
    case BS_AUTOCHECKBOX:
      SetCheck(button, (w->check & 3) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      SetCheck(button, ((w->check & 3) + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      for (HWND other : RadioGroup(button))
        if (other != button) SetCheck(other, BST_UNCHECKED);
      SetCheck(button, BST_CHECKED);
      break;
    case BS_GROUPBOX:
      return;
  }
  Notify(button, BN_CLICKED);
}

// An owner-drawn button's look: pushed is selected, as WM_DRAWITEM says it.
void DrawOwned(HWND button, UINT action) {
  WindowRecord* w = LookupAny(button);
  if (w == nullptr || Type(w) != BS_OWNERDRAW) return;
  RECT r{};
  GetClientRect(button, &r);
  UINT state = 0;
  if (w->check & BST_PUSHED) state |= ODS_SELECTED;
  if (w->check & BST_FOCUS) state |= ODS_FOCUS;
  DrawItem(button, ODT_BUTTON, 0, action, state, r, 0);
}

void SetPushed(WindowRecord* w, bool pushed) {
  const UINT old = w->check;
  w->check = pushed ? (w->check | BST_PUSHED) : (w->check & ~BST_PUSHED);
  if (old == w->check) return;
  if (Type(w) == BS_OWNERDRAW) {
    DrawOwned(w->handle, ODA_SELECT);
  } else {
    InvalidateRect(w->handle, nullptr, FALSE);
  }
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* w = Lookup(button);
  if (w == nullptr) return 0;
  const DWORD type = Type(w);
  switch (message) {
    case WM_GETDLGCODE:
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    case WM_NCHITTEST:
      // A group box lets the mouse through to what it surrounds.
      return type == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_LBUTTONDBLCLK:
      if (IsRadio(type) || type == BS_OWNERDRAW || (w->style & BS_NOTIFY)) {
        Notify(button, BN_DBLCLK);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) return 0;
      SetFocus(button);
      if (!IsWindow(button)) return 0;  // its parent took it away on the focus
      SetCapture(button);
      SetPushed(w, true);
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != button) return 0;
      const bool pushed = (w->check & BST_PUSHED) != 0;
      ReleaseCapture();
      SetPushed(w, false);
      RECT client;
      GetClientRect(button, &client);
      if (pushed && PtInRect(&client, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}))
        Click(button);
      return 0;
    }
    case WM_CAPTURECHANGED:
      SetPushed(w, false);
      return 0;
    case WM_KEYDOWN:
      if (static_cast<int>(wparam) != VK_SPACE) break;
      if (type != BS_GROUPBOX) SetPushed(w, true);
      return 0;
    case WM_KEYUP:
      if (static_cast<int>(wparam) != VK_SPACE) break;
      if (w->check & BST_PUSHED) {
        SetPushed(w, false);
        Click(button);
      }
      return 0;
    case WM_SETFOCUS:
      w->check |= BST_FOCUS;
      DrawOwned(button, ODA_FOCUS);
      if (!IsWindow(button)) return 0;
      if (w->style & BS_NOTIFY) Notify(button, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      w->check &= ~BST_FOCUS;
      DrawOwned(button, ODA_FOCUS);
      if (!IsWindow(button)) return 0;
      SetPushed(w, false);
      if (w->style & BS_NOTIFY) Notify(button, BN_KILLFOCUS);
      return 0;
    case BM_CLICK:
      Click(button);
      return 0;
    case BM_GETCHECK:
      return w->check & 3;
    case BM_SETCHECK:
      SetCheck(button, static_cast<UINT>(wparam));
      return 0;
    case BM_GETSTATE:
      return w->check;
    case BM_SETSTATE:
      SetPushed(w, wparam != 0);
      return 0;
    case BM_SETSTYLE:
      w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wparam) & 0xFFFF);
      if (lparam) InvalidateRect(button, nullptr, TRUE);
      return 0;
    case BM_SETIMAGE: {
      const LONG_PTR old = w->image;
      w->image = lparam;
      return old;
    }
    case BM_GETIMAGE:
      return w->image;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wparam);
      if (lparam) InvalidateRect(button, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_PAINT:
      DrawOwned(button, ODA_DRAWENTIRE);
      if (!IsWindow(button)) return 0;
      break;
  }
  return DefWindowProcW(button, message, wparam, lparam);
}

}  // namespace platform::user
