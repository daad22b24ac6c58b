// Paths: the engine's PATHOBJ, built from moves, lines, cubic Béziers and
// closes, and enumerated by the driver in batches of PATHDATA.
//
// A path is a list of figures (subpaths). PathMoveTo starts a figure; a
// figure that got no segment before the next move (or the end) stays in
// the path as a move-only subpath of one point. A line or Bézier without a
// figure is refused; after PathCloseFigure the next segment starts a new
// figure at the closed figure's start point. cCurves counts the lines and
// Béziers (never the subpaths); fl has PO_BEZIERS when a curve is in the
// path. Coordinates are 28.4 fixed point (POINTFIX).
//
// Enumeration (PATHOBJ_vEnumStart, then PATHOBJ_bEnum until it answers
// FALSE): each batch holds points of one figure and one kind (lines, or
// Béziers with PD_BEZIERS, three points a curve). A figure's first batch has
// PD_BEGINSUBPATH and PD_RESETSTYLE and begins with the start point; its
// last has PD_ENDSUBPATH, with PD_CLOSEFIGURE for a closed figure. A batch
// holds at most the batch size in points (test::SetPathBatchPoints): a
// curve run is cut at whole curves while at least one fits, so only a batch
// size below four cuts a curve (which lets a test reach a malformed batch).
// An empty path answers FALSE at once with a batch of no points and no
// flags. The points stay valid until the next PATHOBJ_bEnum, vEnumStart or
// the path is deleted.
//
// A PATHOBJ pointer the engine did not hand out (or already deleted) is
// refused: the builders answer false (ERROR_INVALID_PARAMETER), bEnum
// answers FALSE with an empty batch, vGetBounds gives an empty rectangle.
//
// Thread safety: any thread; one path is used by one thread at a time.
#ifndef PLATFORM_GDI_PATH_H_
#define PLATFORM_GDI_PATH_H_

#include <cstddef>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/path_types.h"

extern "C" {
TAVO_GDI_API void PATHOBJ_vEnumStart(PATHOBJ* ppo);
TAVO_GDI_API BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// The bounds of every point of the path, control points included; all 0
// for an empty path.
TAVO_GDI_API void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);
TAVO_GDI_API void EngDeletePath(PATHOBJ* ppo);
}

namespace platform::gdi {

// The batch size when no test set one.
inline constexpr ULONG kDefaultPathBatchPoints = 128;

// One figure as the engine holds it: points[0] is the start; every later
// point ends a line, or is one of a Bézier's three points (bezier[i] true).
struct PathFigure {
  std::vector<POINTFIX> points;
  std::vector<bool> bezier;  // same length as points; bezier[0] unused
  bool closed = false;
};

// Null with ERROR_NOT_ENOUGH_MEMORY when memory runs out. Free with
// EngDeletePath.
TAVO_GDI_API PATHOBJ* CreatePath();
TAVO_GDI_API bool PathMoveTo(PATHOBJ* ppo, POINTFIX pt);
TAVO_GDI_API bool PathLineTo(PATHOBJ* ppo, POINTFIX pt);
TAVO_GDI_API bool PathBezierTo(PATHOBJ* ppo, POINTFIX p1, POINTFIX p2, POINTFIX p3);
// Closes the current figure; false when there is none.
TAVO_GDI_API bool PathCloseFigure(PATHOBJ* ppo);
// The figures of a live path, or null.
TAVO_GDI_API const std::vector<PathFigure>* PathFigures(const PATHOBJ* ppo);

namespace test {
// Points a batch holds at most (0: the default). Affects every path.
TAVO_GDI_API void SetPathBatchPoints(ULONG points);
TAVO_GDI_API size_t LivePathCount();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_PATH_H_
