// The seam between the window system and the drawing layer: the drawing
// layer (platform/gdi) installs one table when it is loaded; without it
// windows validate their paint and draw nothing, and GetDC(NULL) gives a
// context that is only a key (desktop_dc.h).
//
// Update regions are kept here as the smallest rectangle holding every
// invalidated part of a window (client coordinates), with the erase flag.
//
// Thread safety: the table is set once, before any window is made; the
// calls run on the thread of the window they name.
#ifndef PLATFORM_USER_PAINT_PROVIDER_H_
#define PLATFORM_USER_PAINT_PROVIDER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user/user_types.h"

namespace platform::user {

struct PaintProvider {
  // A device context of a window (null: the desktop), of its client area or
  // of the whole window; null with the last error set.
  HDC (*get_dc)(HWND window, bool whole_window);
  // 1 when the context was a window's or the desktop's and is now released.
  int (*release_dc)(HWND window, HDC dc);
  // True for a live device context of the drawing layer.
  bool (*is_dc)(HDC dc);
  // Default processing of the painting messages (WM_PAINT, WM_NCPAINT,
  // WM_ERASEBKGND, WM_CTLCOLOR*, WM_PRINTCLIENT): true with *result when
  // the layer handled it. Built-in classes paint themselves here.
  bool (*default_paint)(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  // A window is going away: its surface and contexts go with it.
  void (*window_destroyed)(HWND window);
  // The font of a dialog template's face at a size in points, made once and
  // kept for the process.
  HFONT (*dialog_font)(std::u16string_view face, int points);
  // An icon from an icon resource's payload (checked; null when refused).
  HICON (*icon_from_resource)(const void* data, size_t size);
  // A context of a part a window shows outside its rectangle (a combo's
  // dropped list), `area` in its client coordinates: the context's (0, 0)
  // is the area's top left, and it draws only there and inside the
  // top-level window's client area; null with the last error set.
  HDC (*get_popup_dc)(HWND window, const RECT& area);
  // Selects a font into a context of the layer; the one it replaced.
  void* (*select_font)(HDC dc, HFONT font);
  // A context to learn what is drawn for a window without showing it: a
  // memory context as large as the window's client area that keeps the
  // texts drawn on it; null with the last error set. end_text_capture
  // hands back those texts in order and deletes the context.
  HDC (*begin_text_capture)(HWND window);
  std::vector<std::u16string> (*end_text_capture)(HDC dc);
};

// Installs the table (null removes it).
void SetPaintProvider(const PaintProvider* provider);
const PaintProvider* CurrentPaintProvider();

// A window's update rectangle and erase flag; false when it has none.
bool UpdateState(HWND window, RECT* rect, bool* erase);
// Ends a window's update region (BeginPaint's validation) and its erase
// flag.
void ClearUpdate(HWND window);
// Clears only the erase flag (the background was erased).
void ClearErase(HWND window);

}  // namespace platform::user

#endif  // PLATFORM_USER_PAINT_PROVIDER_H_
