#include "ui64/shell/ui_picture_window.h"

#include <atomic>

#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/window_paint.h"
#include "platform/user/message_box.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

// Every icon is a STATIC, so one procedure serves them all; kept at the
// first subclassing.
std::atomic<WNDPROC> g_static_proc{nullptr};

// The icon that took the focus last on this thread; its next paint draws
// the focus frame. Per thread: pages of two threads never share it.
thread_local HWND t_focused_icon = nullptr;

constexpr size_t kTextChars = 1025;

LRESULT GoOn(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const WNDPROC proc = g_static_proc.load(std::memory_order_acquire);
  if (proc == nullptr || proc == UiPictureWndProc)
    return DefWindowProcW(window, message, wparam, lparam);
  return CallWindowProcW(proc, window, message, wparam, lparam);
}

StgContext* ContextOf(HWND icon) {
  HWND page = GetParent(icon);
  return page != nullptr ? reinterpret_cast<StgContext*>(GetWindowLongPtrW(page, DWLP_USER))
                         : nullptr;
}

const StgControlDef* RecordOf(HWND icon) {
  return reinterpret_cast<const StgControlDef*>(GetWindowLongPtrW(icon, GWLP_USERDATA));
}

// A cursor the module could not load would hide the pointer: the system's
// hand stands in.
HCURSOR Hand(const UiStateBlock* state) {
  if (state != nullptr && state->hand_cursor != nullptr) return state->hand_cursor;
  return LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND));
}

HCURSOR PressedHand(const UiStateBlock* state) {
  if (state != nullptr && state->pressed_hand_cursor != nullptr) return state->pressed_hand_cursor;
  return Hand(state);
}

void InvalidateInPage(HWND icon) {
  HWND page = GetParent(icon);
  RECT r{};
  if (page == nullptr || !GetWindowRect(icon, &r)) return;
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  MapWindowPoints(nullptr, page, corners, 2);
  const RECT in_page{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  InvalidateRect(page, &in_page, TRUE);
}

LRESULT Paint(HWND icon, UINT message, WPARAM wparam, LPARAM lparam) {
  StgContext* ctx = ContextOf(icon);
  const StgControlDef* record = RecordOf(icon);
  const StgDialogDef* page =
      ctx != nullptr ? StgFindDialog(&ctx->tables, static_cast<uint32_t>(ctx->dialog_id)) : nullptr;
  if (page == nullptr || record == nullptr) return GoOn(icon, message, wparam, lparam);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(icon, &ps);
  UiPlacePictureLayer(ctx, page, record, icon, nullptr, kUiInfoIconPicture, kUiLayerOver, FALSE);
  if (t_focused_icon == icon && GetFocus() == icon) {
    RECT client{};
    GetClientRect(icon, &client);
    if (dc != nullptr) DrawFocusRect(dc, &client);
    t_focused_icon = nullptr;
  }
  EndPaint(icon, &ps);
  return 0;
}

// Over the icon the hand shows and the icon takes the mouse, so that it
// hears the pointer leave.
LRESULT HitTest(HWND icon, UINT message, WPARAM wparam, LPARAM lparam) {
  StgContext* ctx = ContextOf(icon);
  RECT r{};
  const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  if (ctx == nullptr || !GetWindowRect(icon, &r) || !PtInRect(&r, p))
    return GoOn(icon, message, wparam, lparam);
  UiStateBlock* state = UiGetStateBlock(ctx);
  const HCURSOR hand = Hand(state);
  if (GetCursor() != hand) {
    const HCURSOR previous = SetCursor(hand);
    if (state != nullptr) state->saved_cursor = previous;
    SetCapture(icon);
  }
  return HTCLIENT;
}

// The lock message when a lock keeps the control, else its information
// text, captioned with the printer's name.
void ShowMessage(HWND icon) {
  StgContext* ctx = ContextOf(icon);
  const StgControlDef* record = RecordOf(icon);
  if (ctx == nullptr || record == nullptr) return;
  const bool locked = (record->flag_word & 1) != 0 || UiIsControlLocked(ctx, record) != 0;
  const uint16_t id = locked ? record->lock_message_id : record->info_id;
  WCHAR text[kTextChars] = {};
  if (id != 0) EnvLoadString(ctx, id, text, kTextChars, FALSE);
  // Nothing to say: no empty box.
  if (text[0] == 0) return;
  MessageBoxW(record->window, text, EnvGetPrinterName(ctx), MB_ICONINFORMATION);
}

}  // namespace

LRESULT CALLBACK UiPictureWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCPAINT:
      return 0;
    case WM_SETFOCUS:
      t_focused_icon = window;
      InvalidateInPage(window);
      break;
    case WM_KILLFOCUS:
      InvalidateInPage(window);
      break;
    case WM_PAINT:
      return Paint(window, message, wparam, lparam);
    case WM_NCHITTEST:
      return HitTest(window, message, wparam, lparam);
    case WM_MOUSEMOVE: {
      RECT client{};
      GetClientRect(window, &client);
      const int x = GET_X_LPARAM(lparam);
      const int y = GET_Y_LPARAM(lparam);
      if (x >= 0 && y >= 0 && x < client.right && y < client.bottom) return 1;
      if (GetCapture() == window) ReleaseCapture();
      break;
    }
    case WM_LBUTTONDOWN: {
      const UiStateBlock* state = UiGetStateBlock(ContextOf(window));
      if (GetCursor() == Hand(state)) SetCursor(PressedHand(state));
      break;
    }
    case WM_KEYUP:
      if (wparam != static_cast<WPARAM>(VK_SPACE)) break;
      [[fallthrough]];
    case WM_LBUTTONUP: {
      const UiStateBlock* state = UiGetStateBlock(ContextOf(window));
      if (GetCursor() == PressedHand(state)) SetCursor(Hand(state));
      ShowMessage(window);
      break;
    }
    case WM_NCDESTROY:
      // A handle the system may hand out again must not inherit the frame.
      if (t_focused_icon == window) t_focused_icon = nullptr;
      break;
  }
  return GoOn(window, message, wparam, lparam);
}

BOOL UiSubclassInfoIcon(HWND icon) {
  if (icon == nullptr || !IsWindow(icon)) return FALSE;
  const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(icon, GWLP_WNDPROC));
  if (current == nullptr) return FALSE;
  if (current == UiPictureWndProc) return TRUE;
  WNDPROC expected = nullptr;
  g_static_proc.compare_exchange_strong(expected, current, std::memory_order_acq_rel);
  SetWindowLongPtrW(icon, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(UiPictureWndProc));
  return TRUE;
}

HWND UiFocusedInfoIcon() { return t_focused_icon; }
