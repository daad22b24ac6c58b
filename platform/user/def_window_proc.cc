// What a window does with a message its procedure leaves to the system.
#include <algorithm>
#include <cstring>

#include "platform/user/message_queue.h"
#include "platform/user/paint_provider.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"

using platform::user::Thread;

namespace {

// `count` is in characters and includes the terminator: "hello" with a count of 4 copies "hel",
// writes the zero and returns 3. The zero check must come first, as count - 1 would wrap.
LRESULT CopyText(const std::u16string& text, WPARAM count, LPARAM out) {
  auto* dst = reinterpret_cast<WCHAR*>(out);
  if (dst == nullptr || count == 0) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(count - 1));
  std::memcpy(dst, text.data(), n * sizeof(WCHAR));
  dst[n] = 0;
  return static_cast<LRESULT>(n);
}

}  // namespace

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  platform::user::WindowRecord* w = platform::user::Lookup(window);
  if (w == nullptr) return 0;
  // The drawing layer sees each message before the switch does; one it claims ends here with its
  // result, so the cases below run only for what it declines.
  if (const auto* provider = platform::user::CurrentPaintProvider()) {
    LRESULT painted = 0;
    if (provider->default_paint(window, message, wparam, lparam, &painted)) return painted;
  }
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      // The name may be a small integer resource id instead of a pointer, and reading that as a
      // string would fault.
      if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName))
        w->text = cs->lpszName;
      return TRUE;
    }
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lparam);
      w->text = text == nullptr ? std::u16string() : std::u16string(text);
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXT:
      return CopyText(w->text, wparam, lparam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_PAINT:
      // In Win32 an area left invalid brings WM_PAINT again, so it is cleared even though nothing
      // is drawn.
      platform::user::ClearUpdate(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_SETCURSOR:
      // The parent may claim the cursor first; else the class's one.
      if (w->parent != nullptr && SendMessageW(w->parent, WM_SETCURSOR, wparam, lparam))
        return TRUE;
      if (w->cls->wc.hCursor != nullptr) SetCursor(w->cls->wc.hCursor);
      return FALSE;
    case WM_RBUTTONUP: {
      // The mouse message has client coordinates, while WM_CONTEXTMENU carries screen ones.
      POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ClientToScreen(window, &p);
      SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_KEYDOWN:
      // F1 asks for help on the window that has the focus.
      if (static_cast<int>(wparam) == VK_F1) {
        // Lives on this stack frame, so a WM_HELP handler must not keep the pointer.
        HELPINFO info{
            sizeof(HELPINFO),   HELPINFO_WINDOW, static_cast<int>(w->parent ? w->id : 0), window, 0,
            Thread().cursor_pos};
        SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      }
      return 0;
    // Climbs one parent at a time and stops at a window without WS_CHILD, even if that has a
    // parent.
    case WM_CONTEXTMENU:
    case WM_HELP:
      // Children pass these on to their parent.
      if (w->parent != nullptr && (w->style & WS_CHILD))
        return SendMessageW(w->parent, message, wparam, lparam);
      return 0;
  }
  return 0;
}
