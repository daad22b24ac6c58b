// Scroll bar controls (class SCROLLBAR) through the window's bar calls. Only
// SB_CTL (the window is itself a scroll bar control) is kept; a window's
// own SB_HORZ and SB_VERT bars are not part of the stand-in (the calls fail
// with ERROR_NOT_SUPPORTED).
//
// Clamping as Windows clamps: the page is at most the range's size
// (max - min + 1); the position lies in min .. max - max(page - 1, 0); a
// range whose size exceeds 0x7FFFFFFF is refused (ERROR_INVALID_PARAMETER);
// a maximum below the minimum is taken as the minimum.
#ifndef PLATFORM_USER_SCROLL_BAR_H_
#define PLATFORM_USER_SCROLL_BAR_H_

#include "platform/user/control_types.h"

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info);
int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND window, int bar);
BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND window, int bar, int* min, int* max);
BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows);

#endif  // PLATFORM_USER_SCROLL_BAR_H_
