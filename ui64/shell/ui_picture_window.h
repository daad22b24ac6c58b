// The information icons the page refresh puts beside disabled or locked
// controls: small STATIC children of a page whose user data is the control
// record they belong to. Over an icon the pointer turns into the hand (the
// icon takes the mouse until it leaves); a click, or Space while it has the
// focus, shows the control's lock message or its information text.
//
// Thread safety: an icon lives on its page's thread; the icon that last
// took the focus is remembered per thread.
#ifndef UI64_SHELL_UI_PICTURE_WINDOW_H_
#define UI64_SHELL_UI_PICTURE_WINDOW_H_

#include "platform/user/user_types.h"

// The bitmap an information icon shows.
inline constexpr uint32_t kUiInfoIconPicture = 7006;

// The window procedure of the information icons. The context is the page's
// dialog user data (the icon's parent), the record the icon's user data;
// without them the icon behaves as the STATIC it is.
LRESULT CALLBACK UiPictureWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Subclasses an icon with UiPictureWndProc; the STATIC procedure it
// replaces is kept once for every icon. FALSE for a null or stale window.
BOOL UiSubclassInfoIcon(HWND icon);

// The icon this thread remembers as focused and not yet painted so, or
// null.
HWND UiFocusedInfoIcon();

#endif  // UI64_SHELL_UI_PICTURE_WINDOW_H_
