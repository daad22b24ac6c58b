// The engine's own text drawing: EngTextOut on surfaces of every bitmap
// format.
//
// Order: the opaque rectangle (when given) filled with the opaque brush
// (its pattern copied, whatever the mix); then the glyphs' bits (FO_GLYPHBITS
// of the string's font at the string's positions) drawn in the foreground
// brush with the mix's foreground raster operation (its low byte; the
// pixels between the glyphs' ink are left as they were); then the extra
// rectangles (underline, strike-out), in order until the first empty one
// (left = right or top = bottom), filled with the foreground brush and the
// same operation. Brushes are aligned on pptlOrg (null: 0, 0). Everything
// stays inside the clip: none or DC_TRIVIAL is the whole surface, DC_RECT
// its rclBounds, DC_COMPLEX the rectangles its enumeration gives.
//
// The glyphs of a call are first gathered into one 1-bit mask over their
// ink (rows OR-ed in a byte at a time), which the blitter then draws
// through the clip row by row.
//
// A device surface (no bits) is drawn through a temporary bitmap over the
// drawing's bounds within the clip, as the path drawing does
// (device_fallback.h; recorded as "EngTextOut").
//
// Failures answer FALSE with ERROR_INVALID_PARAMETER, nothing drawn: a
// surface, string, font, brush or clip the engine did not hand out, a
// string laid out in another font, no foreground brush, an opaque
// rectangle without an opaque brush, a mix whose low byte is not one of
// the sixteen operations (its high byte must be 0 or one of them), a
// bitmap the blitter cannot draw on (blit.h); a device surface without
// DrvCopyBits. ERROR_NOT_ENOUGH_MEMORY when memory
// runs out.
//
// Thread safety: one surface is drawn by one thread at a time.
#ifndef PLATFORM_GDI_TEXT_DRAW_H_
#define PLATFORM_GDI_TEXT_DRAW_H_

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/font_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/path_types.h"
#include "platform/gdi/surface_types.h"

extern "C" {
TAVO_GDI_API BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                             RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                             BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
}

namespace platform::gdi {

// The ROP3 of brush and target that a raster operation (R2_ code) is.
TAVO_GDI_API BYTE Rop2ToRop3(ULONG rop2);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_TEXT_DRAW_H_
