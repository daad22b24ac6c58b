// Stretching blits on engine bitmaps: EngStretchBlt and EngStretchBltROP.
//
// The source rectangle (prclSrc) is scaled onto the target rectangle
// (prclDest), right and bottom exclusive. A rectangle whose left is right
// of its right (or top below its bottom) is reversed: the image is
// mirrored on that axis (reversing both rectangles cancels out). Each
// target pixel takes the source pixel under its centre: source column
// left + floor((2j + 1) * source width / (2 * target width)) for the j-th
// column of the (unmirrored) target, rows alike. When the source is
// larger than the target on an axis, the modes differ on that axis:
//   COLORONCOLOR  the pixel under the centre; the rest are dropped;
//   BLACKONWHITE  the AND of the source values the pixel covers (keeps
//                 black on a bitmap whose 0 is black);
//   WHITEONBLACK  their OR (keeps white);
//   HALFTONE      onto a 1 bpp target: the colour under the centre (through
//                 the translation's source palette, or the source format's
//                 plain colours without one) is dithered with an 8 x 8
//                 ordered (Bayer) matrix aligned on pptlHTOrg (null: 0, 0):
//                 a pixel is the target's white where the colour's
//                 luminance (0.299 R + 0.587 G + 0.114 B, 0-255) exceeds
//                 the cell's threshold (2k + 1) * 255 / 128 for cell rank
//                 k of 0-63, else its black. This is our approximation;
//                 it does not reproduce any system's halftoning, and the
//                 colour adjustment is not applied. Onto other formats
//                 HALFTONE is COLORONCOLOR.
// The mask (1 bpp, as large as the source) is sampled like the source from
// pptlMask, which matches the source rectangle's top left.
//
// Source rectangles are clamped to the bitmap: a target pixel whose source
// (or mask) pixel lies outside its bitmap is left alone, so nothing
// outside any bitmap is read or written. An empty rectangle draws nothing
// and succeeds.
//
// A plain copy (ROP4 0xCCCC, no mask) through no clip or one rectangle,
// from bits that are not the target's, is scaled straight into the target;
// every other call is scaled into a temporary bitmap first, and fails with
// ERROR_NOT_ENOUGH_MEMORY when that cannot be made.
//
// EngStretchBlt draws with ROP4 0xCCCC, or with a mask 0xAACC: the source
// lands where the mask is 1 and the target stays where it is 0.
// EngStretchBltROP takes any ROP4 (rop.h) and a brush for the codes that
// read a pattern; the pattern is aligned on the target's origin.
//
// Refused with FALSE and ERROR_INVALID_PARAMETER (nothing drawn): as for
// EngBitBlt (blit.h), and an unknown mode or a missing rectangle.
//
// A large same-format copy (8 MiB of target or more) is split into bands of
// rows, each gathered by a thread of its own within the call; the result is
// the same whatever the split.
//
// A streamed source (streamed_bitmap.h) is read a span of rows at a time,
// top to bottom; mirrored top to bottom, it is made whole first. Rows that
// cannot be made fail the call with ERROR_READ_FAULT.
//
// Thread safety: as for surfaces.
#ifndef PLATFORM_GDI_STRETCH_H_
#define PLATFORM_GDI_STRETCH_H_

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/path_types.h"
#include "platform/gdi/rop.h"
#include "platform/gdi/surface_types.h"

// Stretch modes besides COLORONCOLOR and HALFTONE (engine_types.h).
inline constexpr ULONG BLACKONWHITE = 1;
inline constexpr ULONG WHITEONBLACK = 2;

extern "C" {
TAVO_GDI_API BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
TAVO_GDI_API BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                   CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                   POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                   POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
}

namespace platform::gdi {

// The threshold rank (0-63) of the halftone cell at (x, y) from its origin.
TAVO_GDI_API int HalftoneRank(LONG x, LONG y);

namespace test {
// The number of bands every same-format copy is split into (at most one a
// row); 0, the default: by its size and the machine's cores.
TAVO_GDI_API void SetStretchBands(unsigned bands);
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_STRETCH_H_
