// The engine's own path drawing: EngFillPath, EngStrokePath and
// EngStrokeAndFillPath on surfaces of every bitmap format.
//
// Filling: the path's figures, each closed, Béziers flattened within
// kFlattenTolerance pixels (flatten.h), scan converted under the alternate
// rule or, with FP_WINDINGMODE, the winding rule; a pixel is drawn when its
// centre is inside (scan_convert.h). Stroking: a line without LA_GEOMETRIC
// is cosmetic, one pixel wide; a geometric line has elWidth.e world units,
// the joins, caps and miter limit of the LINEATTRS, and is shaped by the
// transform's matrix (stroker.h). Style arrays (cstyle entries at pstyle,
// LA_STARTGAP for a leading gap) are world units (elStyleState.e into the
// pattern) for geometric lines and pixels (elStyleState.l) for cosmetic
// ones; the style starts again at each figure. Stroke and fill fills with
// the fill brush first and strokes with the stroke brush over it, both
// with the one mix. Pixels get their value from the brush and the mix
// (span_paint.h) inside the clip: none or DC_TRIVIAL is the whole surface,
// DC_RECT its rclBounds, DC_COMPLEX the rectangles its enumeration gives
// (a clip the engine made, clip.h).
//
// A device surface (no bits) is drawn through a temporary bitmap over the
// drawing's bounds (the path's, widened by the pen, within the surface and
// the clip): the engine reads the surface into it with the driver's
// DrvCopyBits, draws, and hands it back with DrvCopyBits. Each of these
// calls is recorded (test::FallbackCalls).
//
// Failures answer FALSE with ERROR_INVALID_PARAMETER: a surface, path,
// brush, transform or clip the engine did not hand out, a mix outside the
// sixteen operations, a complex clip the engine did not make,
// a transform that cannot be inverted for a geometric pen, more than
// kMaxStyleEntries style entries; a device without DrvCopyBits, or a
// DrvCopyBits that fails, also answers FALSE (the surface is then left as
// the driver had it).
//
// Widening (WidenPath): the outline of a geometric stroke as a path of its
// own, the pieces the stroker gives (stroker.h) as closed figures of lines
// in 28.4 device coordinates; filled under the winding rule it covers the
// pixels EngStrokePath draws for the stroke (to within the 1/16 pixel the
// coordinates round to). It is what the engine hands a driver's DrvFillPath
// when the driver declined the stroke. Null with ERROR_INVALID_PARAMETER for
// a cosmetic line, a path or transform the engine did not hand out, or line
// attributes EngStrokePath refuses; ERROR_NOT_ENOUGH_MEMORY when memory runs
// out. A stroke that draws nothing gives an empty path.
//
// Thread safety: one surface is drawn by one thread at a time.
#ifndef PLATFORM_GDI_PATH_DRAW_H_
#define PLATFORM_GDI_PATH_DRAW_H_

#include "platform/base/win_types.h"
#include "platform/gdi/device_fallback.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/path_types.h"
#include "platform/gdi/surface_types.h"

extern "C" {
TAVO_GDI_API BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                              POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
TAVO_GDI_API BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs,
                                MIX mix);
TAVO_GDI_API BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                       BRUSHOBJ* pboStroke, LINEATTRS* plineattrs,
                                       BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                       FLONG flOptions);
}

namespace platform::gdi {

inline constexpr ULONG kMaxStyleEntries = 64;

// The caller deletes the path (EngDeletePath).
TAVO_GDI_API PATHOBJ* WidenPath(PATHOBJ* ppo, XFORMOBJ* pxo, const LINEATTRS* plineattrs);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_PATH_DRAW_H_
