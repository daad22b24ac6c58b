// The image workers: engine bitmaps into image records (0x20).
//
// A bitmap in a format the printer takes (1, 4, 8 or 24 bits a pixel) that
// lands whole and unscaled goes into the record straight from its bits;
// anything else is first drawn by the engine into a temporary surface of
// the device (gr64/draw/gr_temp_surface.h), which is released on every path.
// Masked ROPs (0xAACC, 0xCCAA with a mask) become two images: the inverted
// mask under ROP 0xEE, then the colour image under ROP 0x88.
//
// Every worker answers FALSE when no image record was written (records
// already written, such as a mask image, stay on the page). The caller has
// written the clip, ROP, background-mode and colour records of its call.
//
// Not thread-safe: one device state, one engine thread at a time.
#ifndef GR64_DRAW_GR_BITMAPS_H_
#define GR64_DRAW_GR_BITMAPS_H_

#include <cstddef>
#include <cstdint>

#include "gr64/base/gr_pdev.h"
#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/rop.h"
#include "platform/gdi/surface_types.h"

// Image format code of an engine format (1 bpp 0, 4 bpp 1, 8 bpp 2,
// anything else 4), and the engine format it is sent in.
uint32_t GrImageFormatCode(ULONG format);
ULONG GrImageSendFormat(ULONG format);

// The translation is the format's grey ramp: 2, 16 or 256 entries, entry i
// = v x 0x010101 with v = i x 255 / (count - 1).
bool GrIsGreyRamp(const XLATEOBJ* xlate, ULONG format);

// The palette of a 1, 4 or 8 bpp image into `palette` (3 bytes an entry,
// blue first, 2, 16 or 256 entries by `format`): the low three bytes of
// each translation entry; entries past the translation's cEntries are 0.
// False (nothing written) for other formats or without a table.
bool GrBuildPalette(const XLATEOBJ* xlate, ULONG format, BYTE* palette);

BOOL GrBltImage(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, const POINTL* brush_origin,
                const RECTL* target, const POINTL* source_point, SURFOBJ* mask,
                const POINTL* mask_point, ROP4 rop4);

// Clamps the source rectangle into the bitmap, mirrors through reversed
// rectangles, reduces on the host when the device never enlarges. When no
// temporary surface of the needed size can be made, an 8, 24 or 32 bpp
// source goes through GrStretchFallback, any other is reduced into a
// surface of 1/2, 1/3, 1/4 or 1/5 of its size (the first that can be made).
// An unmasked 24-bit target larger than 8 MiB is stretched a band of rows
// (at most 1 MiB) at a time as the record takes them, never held whole; its
// bytes are the whole target's.
BOOL GrStretchImage(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, COLORADJUSTMENT* adjustment,
                    POINTL* halftone_origin, const RECTL* dest, const RECTL* source_rect,
                    SURFOBJ* mask, POINTL* mask_point, ROP4 rop4);

// Tests and benchmarks: the target bytes past which a stretch is banded and
// the bytes a band holds, both (0: the defaults, 8 MiB and 1 MiB).
void GrTestSetStretchBandBytes(size_t bytes);

BOOL GrCopyBitsToImage(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, const POINTL* source_point,
                       const RECTL* dest);

// A 24 bpp sub-rectangle in one record without a temporary surface; null
// for another format, a rectangle past the bitmap or a failed reservation.
BYTE* GrCopyBitmap24(GrPdev* pdev, SURFOBJ* source, const POINTL* source_point, const RECTL* dest);

// The source rectangle (kept inside the bitmap) of an 8, 24 or 32 bpp
// source as one image record, unscaled, written a row at a time; the
// destination's reversed axes are mirrored on the host. 8 bpp carries the
// palette of `xlate` unless it has no table or `grey` is set; 32 bpp is
// converted a row at a time through the engine and halved (every second row
// and pixel) when it is shrunk in both axes or its 24 bpp pixels would pass
// 10 MiB. Null, nothing left of the record, for another format, an empty
// rectangle or a failed reservation or engine call.
BYTE* GrStretchFallback(GrPdev* pdev, SURFOBJ* source, const RECTL* source_rect, const RECTL* dest,
                        XLATEOBJ* xlate, COLORADJUSTMENT* adjustment, POINTL* halftone_origin,
                        bool grey);

#endif  // GR64_DRAW_GR_BITMAPS_H_
