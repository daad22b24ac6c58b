// The application side's drawing objects: pens, brushes, fonts, bitmaps,
// palettes and regions, their handles, the stock objects and the live
// counts that leak tests read.
//
// A handle is the address of its record; a handle that is not a live
// object of the wanted type is refused (null, 0 or FALSE with
// ERROR_INVALID_HANDLE). Stock objects live for the process: DeleteObject
// answers TRUE and keeps them. An object selected into a device context is
// not deleted: DeleteObject answers FALSE and the object stays usable.
//
// Thread safety: any thread; one object is used by one thread at a time.
#ifndef PLATFORM_GDI_GDI_OBJECTS_H_
#define PLATFORM_GDI_GDI_OBJECTS_H_

#include <cstddef>
#include <vector>

#include "platform/gdi/clip.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/font_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/gdi_types.h"

TAVO_GDI_API HPEN CreatePen(int style, int width, COLORREF color);
TAVO_GDI_API HPEN CreatePenIndirect(const LOGPEN* pen);
TAVO_GDI_API HBRUSH CreateSolidBrush(COLORREF color);
TAVO_GDI_API HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// The bitmap is copied: the brush keeps its own pattern.
TAVO_GDI_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
TAVO_GDI_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
TAVO_GDI_API HFONT CreateFontIndirectW(const LOGFONTW* font);
// 1 to 256 entries; palVersion 0x300.
TAVO_GDI_API HPALETTE CreatePalette(const LOGPALETTE* palette);
TAVO_GDI_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
TAVO_GDI_API HRGN CreateRectRgnIndirect(const RECT* rect);
TAVO_GDI_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
TAVO_GDI_API int GetRgnBox(HRGN region, RECT* out);
TAVO_GDI_API BOOL PtInRegion(HRGN region, int x, int y);
TAVO_GDI_API BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
TAVO_GDI_API int OffsetRgn(HRGN region, int dx, int dy);
TAVO_GDI_API BOOL EqualRgn(HRGN a, HRGN b);

TAVO_GDI_API HGDIOBJ GetStockObject(int index);
// The object's description: LOGPEN, LOGBRUSH, LOGFONTW, BITMAP (or
// DIBSECTION for a DIB section when asked for that size), WORD entry count
// of a palette. With a null buffer the size it needs. 0 for a bad handle or
// a buffer too small for anything.
TAVO_GDI_API int GetObjectW(HGDIOBJ object, int size, LPVOID out);
TAVO_GDI_API DWORD GetObjectType(HGDIOBJ object);
TAVO_GDI_API BOOL DeleteObject(HGDIOBJ object);

TAVO_GDI_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out);

namespace platform::gdi {

// Private to the drawing layer: an object's record.
struct GdiObject {
  DWORD type = 0;  // OBJ_
  bool stock = false;
  int selections = 0;  // device contexts it is selected into
  LOGPEN pen{};
  LOGBRUSH brush{};
  HSURF pattern = nullptr;  // BS_PATTERN: the brush's own copy
  HPALETTE pattern_palette = nullptr;
  LOGFONTW font{};
  // Bitmaps: an engine bitmap and the palette its values are read through.
  HSURF surface = nullptr;
  HPALETTE palette = nullptr;
  ULONG bpp = 0;
  LONG width = 0;
  LONG height = 0;
  bool dib = false;
  std::vector<BYTE> bits;  // a DIB section's bits (bottom-up unless biHeight < 0)
  BITMAPINFOHEADER dib_header{};
  DWORD masks[3] = {};
  ::DcRecord* selected_in = nullptr;
  // Palettes.
  std::vector<PALETTEENTRY> entries;
  // Regions.
  Region region;
};

// The live object of a type (0: any), else null with ERROR_INVALID_HANDLE.
GdiObject* LookupObject(HGDIOBJ handle, DWORD type);
// A new object in the table (null with ERROR_NOT_ENOUGH_MEMORY).
GdiObject* NewObject(DWORD type);
// A new bitmap over a fresh engine bitmap of width x height at bpp (1, 4,
// 8, 16, 24, 32) with its colours (indexed formats), top-down; null when
// the engine refuses it.
GdiObject* NewBitmap(LONG width, LONG height, ULONG bpp, const std::vector<ULONG>& colors);
// The engine colour (0x00RRGGBB) of a COLORREF.
inline ULONG EngineColor(COLORREF c) {
  return (static_cast<ULONG>(GetRValue(c)) << 16) | (static_cast<ULONG>(GetGValue(c)) << 8) |
         GetBValue(c);
}
inline COLORREF ColorRef(ULONG engine) {
  return RGB(static_cast<BYTE>(engine >> 16), static_cast<BYTE>(engine >> 8),
             static_cast<BYTE>(engine));
}
// The pixels of a that are not in b.
Region SubtractRegion(const Region& a, const Region& b);
// The 1 x 1 monochrome bitmap a new memory context holds.
GdiObject* StockBitmap();

namespace test {
// Objects not deleted yet, of one type (OBJ_PEN ... OBJ_REGION), stock
// objects not counted.
TAVO_GDI_API size_t LiveObjectCount(DWORD type);
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_GDI_OBJECTS_H_
