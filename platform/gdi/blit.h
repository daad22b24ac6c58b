// Bit-block transfers on engine bitmaps: EngBitBlt, EngCopyBits and
// EngEraseSurface.
//
// EngBitBlt draws the target rectangle (its corners in any order; right and
// bottom exclusive) with the ROP4 (rop.h): source pixels from pptlSrc on,
// translated to the target's values by pxlo (null: values as they are),
// pattern from the brush (solid, pattern bitmap or hatch, brush.h) aligned
// on pptlBrush (null: 0, 0), mask (1 bpp) from pptlMask on when the ROP4's
// two bytes differ. Every format (1, 4, 8, 16, 24, 32 bpp) may be source
// and target; source and target may be the same bitmap and overlap in any
// direction (the source is read as it was before the call). The clip
// (null or DC_TRIVIAL: none) is read only through CLIPOBJ_cEnumStart and
// CLIPOBJ_bEnum, so any clip the engine hands out works.
//
// Outside the bitmaps nothing is read or written: the target rectangle is
// cut to the target bitmap and to where the source and the mask lie inside
// theirs. Nothing left to draw is success.
//
// Refused with FALSE and ERROR_INVALID_PARAMETER (nothing drawn): a target
// without bits or of an unknown format; a null rectangle; an input the ROP4
// reads that is missing or unusable (source or its point, mask or its point
// or a mask not 1 bpp, brush); a translation or clip the engine did not
// hand out. ERROR_NOT_ENOUGH_MEMORY when the engine's buffers cannot be
// made.
//
// EngCopyBits is EngBitBlt with ROP4 0xCCCC: a copy through the
// translation, which converts between formats. EngEraseSurface fills a
// rectangle with a target pixel value (value bits beyond the format's are
// ignored).
//
// Thread safety: as for surfaces: one target drawn by one thread at a time.
#ifndef PLATFORM_GDI_BLIT_H_
#define PLATFORM_GDI_BLIT_H_

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/path_types.h"
#include "platform/gdi/rop.h"
#include "platform/gdi/surface_types.h"

extern "C" {
TAVO_GDI_API BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                            XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                            BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
TAVO_GDI_API BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                              RECTL* prclDest, POINTL* pptlSrc);
TAVO_GDI_API BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);
}

#endif  // PLATFORM_GDI_BLIT_H_
