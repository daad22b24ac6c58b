// Device contexts and the drawing calls of applications, on the engine.
//
// A context draws on an engine bitmap: a memory context on the bitmap
// selected into it (at first a 1 x 1 monochrome one), a window context on
// its top-level window's 32-bit surface (window_paint.h) at the window's
// place, a display context (CreateDCW "DISPLAY") on a screen-sized
// surface of its own. Coordinates are logical units: device pixels from
// the context's origin under MM_TEXT (the default), else through the
// mapping below. Every drawing call becomes one engine call, clipped to
// the context's visible region and clip region through a CLIPOBJ:
//   BitBlt, PatBlt, FillRect, FrameRect, InvertRect, DrawFocusRect,
//   DrawEdge, SetDIBitsToDevice                     EngBitBlt
//   StretchBlt, StretchDIBits, DrawIcon(Ex), a
//   BitBlt whose mapped rectangles differ in size   EngStretchBltROP
//   Rectangle, Ellipse, Polygon, StrokeAndFillPath  EngStrokeAndFillPath
//   Polyline, LineTo, Arc, StrokePath               EngStrokePath
//   FillPath                                        EngFillPath
//   TextOutW, ExtTextOutW, DrawTextW                EngTextOut
// Colours (COLORREF) become the target's pixel values through its palette
// (nearest entry of an indexed one). A monochrome source lands on a colour
// target in the target context's text colour (0 bits) and background
// colour (1 bits), as applications expect.
//
// Handles: a context that is not live fails with ERROR_INVALID_HANDLE.
// Outside input (DIB headers, colour tables and bits) is checked against
// its buffer before any pixel is read (dib_check.h); a refused one fails
// its call with ERROR_INVALID_PARAMETER and draws nothing.
//
// Machine facts (machine.h):
//   DisplayBpp  32   bits a pixel of the display: 32, or 8 for a palette
//                    display (RC_PALETTE, SIZEPALETTE 256, GetNearestColor
//                    from the realized palette)
//
// Thread safety: a context is used by one thread at a time.
#ifndef PLATFORM_GDI_DC_H_
#define PLATFORM_GDI_DC_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi_export.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdi_types.h"

// Contexts.
TAVO_GDI_API HDC CreateCompatibleDC(HDC dc);
TAVO_GDI_API HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const void* devmode);
TAVO_GDI_API BOOL DeleteDC(HDC dc);
TAVO_GDI_API int SaveDC(HDC dc);
TAVO_GDI_API BOOL RestoreDC(HDC dc, int saved);
TAVO_GDI_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
TAVO_GDI_API HGDIOBJ GetCurrentObject(HDC dc, UINT type);
TAVO_GDI_API int GetDeviceCaps(HDC dc, int index);
TAVO_GDI_API HWND WindowFromDC(HDC dc);

// State.
TAVO_GDI_API COLORREF SetTextColor(HDC dc, COLORREF color);
TAVO_GDI_API COLORREF GetTextColor(HDC dc);
TAVO_GDI_API COLORREF SetBkColor(HDC dc, COLORREF color);
TAVO_GDI_API COLORREF GetBkColor(HDC dc);
TAVO_GDI_API int SetBkMode(HDC dc, int mode);
TAVO_GDI_API int GetBkMode(HDC dc);
TAVO_GDI_API int SetROP2(HDC dc, int rop2);
TAVO_GDI_API int GetROP2(HDC dc);
TAVO_GDI_API UINT SetTextAlign(HDC dc, UINT align);
TAVO_GDI_API UINT GetTextAlign(HDC dc);
TAVO_GDI_API int SetStretchBltMode(HDC dc, int mode);
TAVO_GDI_API COLORREF SetDCBrushColor(HDC dc, COLORREF color);
TAVO_GDI_API COLORREF SetDCPenColor(HDC dc, COLORREF color);
TAVO_GDI_API BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
TAVO_GDI_API BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
TAVO_GDI_API BOOL GetCurrentPositionEx(HDC dc, POINT* out);

// Mapping modes: logical coordinates of the drawing calls become device
// pixels through the window and viewport origins and extents. The fixed
// modes count 254 (LOMETRIC), 2540 (HIMETRIC), 100 (LOENGLISH), 1000
// (HIENGLISH) or 1440 (TWIPS) units to the display's 96-pixel inch, y
// upwards; extents change only under MM_ISOTROPIC (scales kept equal by
// shrinking the viewport's larger one) and MM_ANISOTROPIC. Font heights
// and a wide pen's width (more than 1) are logical; thinner pens stay a
// pixel wide. Text measures (extents, metrics, ABC widths) come back in
// logical units. Brush origins, SetDIBitsToDevice's size and clip regions
// (SelectClipRgn) stay in device pixels.
TAVO_GDI_API int SetMapMode(HDC dc, int mode);
TAVO_GDI_API int GetMapMode(HDC dc);
TAVO_GDI_API BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
TAVO_GDI_API BOOL GetWindowOrgEx(HDC dc, POINT* out);
TAVO_GDI_API BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old);
TAVO_GDI_API BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
TAVO_GDI_API BOOL GetViewportOrgEx(HDC dc, POINT* out);
TAVO_GDI_API BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old);
TAVO_GDI_API BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
TAVO_GDI_API BOOL GetWindowExtEx(HDC dc, SIZE* out);
TAVO_GDI_API BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
TAVO_GDI_API BOOL GetViewportExtEx(HDC dc, SIZE* out);
TAVO_GDI_API BOOL LPtoDP(HDC dc, POINT* points, int count);
TAVO_GDI_API BOOL DPtoLP(HDC dc, POINT* points, int count);

// Clipping: the clip region in device coordinates of the context (null:
// none); IntersectClipRect, ExcludeClipRect and GetClipBox speak logical
// units.
TAVO_GDI_API int SelectClipRgn(HDC dc, HRGN region);
TAVO_GDI_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
TAVO_GDI_API int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
TAVO_GDI_API int GetClipBox(HDC dc, RECT* out);

// Palettes.
TAVO_GDI_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
TAVO_GDI_API UINT RealizePalette(HDC dc);
TAVO_GDI_API COLORREF GetNearestColor(HDC dc, COLORREF color);
TAVO_GDI_API COLORREF GetPixel(HDC dc, int x, int y);
TAVO_GDI_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// Bitmaps and DIBs.
TAVO_GDI_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits);
TAVO_GDI_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
TAVO_GDI_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                      HANDLE section, DWORD offset);
TAVO_GDI_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init,
                                    const void* bits, const BITMAPINFO* info, UINT usage);
TAVO_GDI_API int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int src_x,
                                   int src_y, UINT start_scan, UINT scan_lines, const void* bits,
                                   const BITMAPINFO* info, UINT usage);
TAVO_GDI_API int StretchDIBits(HDC dc, int x, int y, int width, int height, int src_x, int src_y,
                               int src_width, int src_height, const void* bits,
                               const BITMAPINFO* info, UINT usage, DWORD rop);
TAVO_GDI_API int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits,
                           BITMAPINFO* info, UINT usage);

// Blits and shapes.
TAVO_GDI_API BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                         DWORD rop);
TAVO_GDI_API BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC src, int src_x,
                             int src_y, int src_width, int src_height, DWORD rop);
TAVO_GDI_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
TAVO_GDI_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
TAVO_GDI_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
TAVO_GDI_API BOOL InvertRect(HDC dc, const RECT* rect);
TAVO_GDI_API BOOL DrawFocusRect(HDC dc, const RECT* rect);
TAVO_GDI_API BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
TAVO_GDI_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
TAVO_GDI_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
TAVO_GDI_API BOOL Arc(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2,
                      int y2);
TAVO_GDI_API BOOL Polygon(HDC dc, const POINT* points, int count);
TAVO_GDI_API BOOL Polyline(HDC dc, const POINT* points, int count);
TAVO_GDI_API BOOL LineTo(HDC dc, int x, int y);
TAVO_GDI_API BOOL BeginPath(HDC dc);
TAVO_GDI_API BOOL EndPath(HDC dc);
TAVO_GDI_API BOOL CloseFigure(HDC dc);
TAVO_GDI_API BOOL AbortPath(HDC dc);
TAVO_GDI_API BOOL FillPath(HDC dc);
TAVO_GDI_API BOOL StrokePath(HDC dc);
TAVO_GDI_API BOOL StrokeAndFillPath(HDC dc);
// Icons (IconFromPackedDib): the AND mask first (SRCAND), then the image
// over it (SRCINVERT); DI_MASK or DI_IMAGE draws one of them, DI_NORMAL
// both. A width or height of 0 takes the icon's own (SM_CXICON with
// DI_DEFAULTSIZE); other sizes stretch. The animation step and the
// flicker-free brush are not used. The standard icons (LoadIconW without a
// module) are keys that draw nothing: drawing one fails with
// ERROR_INVALID_CURSOR_HANDLE, as does a destroyed icon.
TAVO_GDI_API BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step,
                             HBRUSH flicker, UINT flags);
TAVO_GDI_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
TAVO_GDI_API BOOL DestroyIcon(HICON icon);

// Escapes: forwarded to the handler registered for the context; 0 without.
TAVO_GDI_API int ExtEscape(HDC dc, int escape, int in_size, LPCSTR in, int out_size, LPSTR out);

// Rounded a * b / c as Windows rounds it (halves away from zero); -1 when
// c is 0 or the result does not fit.
TAVO_GDI_API int MulDiv(int a, int b, int c);

namespace platform::gdi {

// An escape handler: (escape, input, output buffer) -> result.
using EscapeHandler = std::function<int(int escape, const std::string& in, std::string* out)>;
// Registers (or with null removes) the handler of a context; false for a
// context that is not live.
TAVO_GDI_API bool SetEscapeHandler(HDC dc, EscapeHandler handler);

// The drawing calls made on a context, one line each ("BitBlt 0 0 10 10
// rop=0xcc0020"), while recording is on for it.
TAVO_GDI_API bool RecordDrawing(HDC dc, bool on);
TAVO_GDI_API std::vector<std::string> RecordedDrawing(HDC dc);

// A bitmap made from a packed DIB (a bitmap resource's payload: header,
// masks or colour table, bits), checked as dib_check.h says; null with a
// one-line reason.
TAVO_GDI_API HBITMAP BitmapFromPackedDib(const void* data, size_t size, std::string* why);

// An icon made from an icon resource's payload, checked as dib_check.h's
// ParsePackedIcon says (a copy is kept); null with a one-line reason and
// ERROR_INVALID_PARAMETER. A shared one (a loaded resource's) lives for the
// process: DestroyIcon answers TRUE for it and keeps it.
TAVO_GDI_API HICON IconFromPackedDib(const void* data, size_t size, std::string* why,
                                     bool shared = false);

// The engine surface and palette a context draws on (null when none).
TAVO_GDI_API HSURF ContextSurface(HDC dc, HPALETTE* palette);
// True for a live context.
TAVO_GDI_API bool IsLiveDc(HDC dc);

namespace test {
// Contexts not deleted or released yet (window contexts included).
TAVO_GDI_API size_t LiveContextCount();
// Icons not destroyed yet.
TAVO_GDI_API size_t LiveIconCount();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_DC_H_
