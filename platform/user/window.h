// The window core: classes, windows, their tree, rectangles, state, focus
// and capture, and the metrics of the (headless) screen.
//
// Windows are kept in a process-wide table; a window belongs to the thread
// that made it, and a call from another thread on it fails with the last
// error ERROR_ACCESS_DENIED (its messages, state and tree are that thread's).
// A stale or made-up HWND fails with ERROR_INVALID_WINDOW_HANDLE. Nothing is
// drawn: without a paint provider a window validates its paint.
//
// Creation runs WM_NCCREATE, WM_CREATE (a result of 0 or -1 destroys the
// window and CreateWindowExW returns null), then WM_SHOWWINDOW when the
// window is made visible. Destruction hides the window, moves focus and
// capture away, sends WM_DESTROY to the window and then to its children
// (parent first), and WM_NCDESTROY children first, the window last; its
// owned windows are destroyed before it.
//
// Machine facts (machine.h) read by the metrics:
//   ScreenWidth   1024   SM_CXSCREEN
//   ScreenHeight  768    SM_CYSCREEN
//   Taskbar       none   or "EDGE SIZE" (EDGE left|top|right|bottom, SIZE in
//                        pixels): a top-level window of class "Shell_TrayWnd"
//                        along that edge, found by FindWindowW
#ifndef PLATFORM_USER_WINDOW_H_
#define PLATFORM_USER_WINDOW_H_

#include <string>

#include "platform/user/user_types.h"

inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_RESOURCE_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
inline constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;

ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR name, WNDCLASSW* out);
// The class name of a window, cut to `count` characters with its terminator.
int GetClassNameW(HWND window, LPWSTR out, int count);

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu_or_id, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);

BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR out, int count);
int GetWindowTextLengthW(HWND window);

HWND GetParent(HWND window);
HWND GetAncestor(HWND window, UINT flags);
HWND GetWindow(HWND window, UINT relation);
BOOL IsChild(HWND parent, HWND window);
HWND GetDesktopWindow();
int GetDlgCtrlID(HWND window);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam);
// A top-level window by class and title, both without case (either may be
// null for any).
HWND FindWindowW(LPCWSTR class_name, LPCWSTR title);

BOOL GetWindowRect(HWND window, RECT* out);
BOOL GetClientRect(HWND window, RECT* out);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL PtInRect(const RECT* rect, POINT point);
// The deepest visible, enabled-or-not child of the desktop under a screen
// point; null when none.
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT client_point);

BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL UpdateWindow(HWND window);
BOOL GetUpdateRect(HWND window, RECT* out, BOOL erase);
// RDW_INVALIDATE (with RDW_ERASE), RDW_VALIDATE, RDW_FRAME (WM_NCPAINT at
// once), RDW_UPDATENOW (the window painted now, with RDW_ALLCHILDREN its
// children after it). The region argument is not read: the rectangle (or
// the whole window) is used.
BOOL RedrawWindow(HWND window, const RECT* rect, void* region, UINT flags);

HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

int GetSystemMetrics(int index);
// Cursors: the standard ones by IDC_ value with a null module; a module's own
// is its RT_CURSOR resource, a packed DIB with its mask as an icon's, loaded
// and shared as icons are (below); nothing draws a cursor.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
// Icons likewise: the standard IDI_ ones are keys that draw nothing. A
// module's icon is its RT_ICON resource, made by the drawing layer once per
// module file and name and shared for the process, as Windows shares
// loaded icons (null with the last error: ERROR_RESOURCE_NAME_NOT_FOUND
// for a missing one, ERROR_INVALID_PARAMETER for a refused payload,
// ERROR_RESOURCE_TYPE_NOT_FOUND without the drawing layer).
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* out);
BOOL SetCursorPos(int x, int y);
// Key state as the script's input left it: high bit while down.
SHORT GetKeyState(int key);
SHORT GetAsyncKeyState(int key);

namespace platform::user {
// Windows alive in this process (for leak checks in tests).
size_t LiveWindowCount();
// The window's class name in UTF-8 ("" for a stale window).
std::string ClassNameOf(HWND window);
// Destroys every window of this thread (a test's or a run's end).
void DestroyThreadWindows();
// Whether a window shows on screen: it and every parent are visible, and
// some of its rectangle lies inside each parent's client area (a window
// laid out with no size, or outside its dialog, shows nothing). The window
// lines call such a window shown, the painter paints no other, and a
// script's step may aim only at one.
bool IsWindowDrawn(HWND window);
// Where a window's client area lies in its top-level window's client
// coordinates (`origin`, its top-left corner there), and the part of it
// inside each parent's client area (`shown`, empty when none is); either
// may be null. False for a stale window.
bool ClientAreaInTop(HWND window, POINT* origin, RECT* shown);
}  // namespace platform::user

#endif  // PLATFORM_USER_WINDOW_H_
