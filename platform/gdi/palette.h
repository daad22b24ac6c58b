// Palettes: how a surface's pixel values stand for colours.
//
// Colours are written 0x00RRGGBB (blue in the low byte), the form of the
// device colours the driver works with. A palette is one of:
//   PAL_INDEXED    1 to 256 colours; a pixel value is an index. Only the low
//                  24 bits of each given colour are kept.
//   PAL_BITFIELDS  three masks, each of contiguous bits, none overlapping;
//                  a channel of w bits is scaled to 8 bits and back with
//                  rounding, so every w-bit value survives a round trip
//                  (16 bpp 5-5-5 is 0x7C00/0x03E0/0x001F, 5-6-5 is
//                  0xF800/0x07E0/0x001F).
//   PAL_RGB        the pixel is 0x00BBGGRR (red in the low byte).
//   PAL_BGR        the pixel is the colour itself, 0x00RRGGBB.
// Any other mode, a missing colour array, a colour count outside 1-256 or a
// bad mask set is refused with ERROR_INVALID_PARAMETER.
//
// A palette handle stays valid until EngDeletePalette; a deleted or foreign
// handle is refused with ERROR_INVALID_HANDLE. Objects made from a palette
// (translations, images) take a copy of its definition.
//
// Thread safety: any thread; one palette is not changed after creation.
#ifndef PLATFORM_GDI_PALETTE_H_
#define PLATFORM_GDI_PALETTE_H_

#include <cstddef>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/surface_types.h"

extern "C" {
TAVO_GDI_API HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                       FLONG flGreen, FLONG flBlue);
TAVO_GDI_API BOOL EngDeletePalette(HPALETTE hpal);
}

namespace platform::gdi {

inline constexpr ULONG kMaxIndexedColors = 256;

// A palette's definition, as the engine holds it.
struct TAVO_GDI_API PaletteInfo {
  ULONG mode = 0;
  std::vector<ULONG> colors;  // PAL_INDEXED only
  FLONG red_mask = 0;         // PAL_BITFIELDS only
  FLONG green_mask = 0;
  FLONG blue_mask = 0;

  // The colour a pixel value stands for. An index past the colours gives
  // the first colour.
  ULONG Color(ULONG pixel) const;
  // The pixel value for a colour: for PAL_INDEXED the index of the nearest
  // colour (the lowest index among equals).
  ULONG Pixel(ULONG color) const;
  bool operator==(const PaletteInfo&) const = default;
};

// Copies the definition of a live palette; false (ERROR_INVALID_HANDLE)
// for a deleted or foreign handle.
TAVO_GDI_API bool QueryPalette(HPALETTE hpal, PaletteInfo* info);

// The index of the colour nearest to color (squared distance over the three
// channels; the lowest index among equals); 0 for an empty list.
TAVO_GDI_API ULONG NearestColorIndex(const std::vector<ULONG>& colors, ULONG color);

// The colours of a grey ramp of count entries (entry i is v * 0x010101 with
// v = i * 255 / (count - 1)).
TAVO_GDI_API std::vector<ULONG> GreyRamp(ULONG count);

namespace test {
// Palettes created and not yet deleted.
TAVO_GDI_API size_t LivePaletteCount();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_PALETTE_H_
