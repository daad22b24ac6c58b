// The STATIC class: texts, icons and bitmaps (kept as handles; nothing is
// drawn without a paint provider). With SS_NOTIFY a static tells its parent
// STN_CLICKED when the left button goes down on it and STN_DBLCLK on a
// double click; without, the mouse goes through it to its parent.
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"

namespace platform::user {
namespace {

void Notify(WindowRecord* w, WORD code) {
  if (w->parent == nullptr || !(w->style & SS_NOTIFY)) return;
  SendMessageW(w->parent, WM_COMMAND, MAKELONG(static_cast<WORD>(w->id), code),
               reinterpret_cast<LPARAM>(w->handle));
}

LRESULT SwapImage(WindowRecord* w, LPARAM image) {
  const LONG_PTR old = w->image;
  w->image = image;
  InvalidateRect(w->handle, nullptr, TRUE);
  return old;
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return 0;
  const DWORD type = w->style & SS_TYPEMASK;
  switch (message) {
    case WM_NCHITTEST:
      return (w->style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      Notify(w, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      Notify(w, STN_DBLCLK);
      return 0;
    case STM_SETICON:
      return type == SS_ICON ? SwapImage(w, static_cast<LPARAM>(wparam)) : 0;
    case STM_GETICON:
      return type == SS_ICON ? w->image : 0;
    case STM_SETIMAGE:
      if ((wparam == IMAGE_BITMAP && type == SS_BITMAP) ||
          (wparam == IMAGE_ICON && type == SS_ICON))
        return SwapImage(w, lparam);
      return 0;
    case STM_GETIMAGE:
      if ((wparam == IMAGE_BITMAP && type == SS_BITMAP) ||
          (wparam == IMAGE_ICON && type == SS_ICON))
        return w->image;
      return 0;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wparam);
      if (lparam) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace platform::user
