// The path drawing calls: DrvStrokePath, DrvFillPath and
// DrvStrokeAndFillPath send the engine's paths as path records with the
// brush, mix, line-attribute and clip state they need.
//
// Answers: TRUE when drawn; DDI_ERROR for an invalid device state
// (ERROR_INVALID_PARAMETER) or a brush that cannot be set up
// (ERROR_NOT_ENOUGH_MEMORY); FALSE with no error code for every other
// failure (a state record, the clip, the path record, a refused pen or an
// engine fallback that fails). Records written before a failure stay.
//
// Not thread-safe: one device state, one engine thread at a time.
#ifndef GR64_DRAW_GR_PATHS_H_
#define GR64_DRAW_GR_PATHS_H_

#include "gr64/base/gr_pdev.h"
#include "platform/base/win_types.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/path_types.h"
#include "platform/gdi/surface_types.h"

// Paths of more than this many curves go to the engine when the device's
// large-path switch is on.
inline constexpr ULONG kGrLargePathCurves = 5000;

BOOL GrFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brush_origin,
                MIX mix, FLONG options);
// A pattern pen is refused. A geometric pen under a rotation whose width
// the transform cannot give goes to the engine's EngStrokePath.
BOOL GrStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* pen,
                  POINTL* brush_origin, LINEATTRS* line, MIX mix);
// The fill, then (unless it gave 0) the stroke with the fill's mix: 1 when
// both drew, else 0.
int GrFillThenStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* pen,
                         LINEATTRS* line, BRUSHOBJ* fill, POINTL* brush_origin, MIX mix,
                         FLONG options);
// FALSE when the large-path switch is on and the path has more than
// kGrLargePathCurves curves.
BOOL GrPathFitsRecords(const GrPdev* pdev, const PATHOBJ* path);

#endif  // GR64_DRAW_GR_PATHS_H_
