// Window surfaces and painting: the drawing layer's side of the window
// system (installed into it as its paint provider when this library is
// loaded).
//
// Each top-level or pop-up window has a 32-bit surface (8-bit on a palette
// display) of its size plus its frame: windows with a caption, a border or
// a dialog frame get a frame of SM_CXDLGFRAME pixels round them, and those
// with a caption a caption bar of SM_CYCAPTION pixels above their client
// area, drawn at WM_NCPAINT. (The window system has no non-client area:
// a window's rectangle is its client area, so the frame lies outside it.)
// Children draw into their rectangle of their top-level window's surface,
// clipped to their parents' client areas, to the siblings above them with
// WS_CLIPSIBLINGS and without their own children with WS_CLIPCHILDREN.
//
// BeginPaint hands out a context clipped to the update rectangle, sends
// WM_ERASEBKGND when the region asks for it, and validates the region,
// except while an ancestor that does not clip its children is between its
// own BeginPaint and EndPaint: its background will cover the window, which
// is painted again after it; EndPaint releases the context. Default processing paints the built-in
// classes in the classic look (classic_look.h).
//
// Thread safety: a window is painted on its own thread.
#ifndef PLATFORM_GDI_WINDOW_PAINT_H_
#define PLATFORM_GDI_WINDOW_PAINT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi_export.h"
#include "platform/gdi/gdi_types.h"

TAVO_GDI_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
TAVO_GDI_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// The whole window's context: frame and caption included.
TAVO_GDI_API HDC GetWindowDC(HWND window);
TAVO_GDI_API BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);
TAVO_GDI_API BOOL ValidateRgn(HWND window, HRGN region);
// The update region (its bounding rectangle) into an existing region.
TAVO_GDI_API int GetUpdateRgn(HWND window, HRGN region, BOOL erase);

namespace platform::gdi {

// Installs the paint provider into the window system (done when the
// library loads; calling it again does nothing).
TAVO_GDI_API void InstallPaintProvider();

// Paints a top-level window and everything in it now and encodes its
// surface (frame included) as PNG. False with a one-line reason: not a
// window, or no fonts in the machine root.
TAVO_GDI_API bool WindowPicture(HWND window, std::vector<uint8_t>* png, std::string* error);

// The surface of a top-level window (null when it has none yet) and where
// its client area starts on it.
TAVO_GDI_API HSURF WindowSurface(HWND top, HPALETTE* palette, POINT* client_origin);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_WINDOW_PAINT_H_
