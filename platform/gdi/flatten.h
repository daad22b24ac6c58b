// Flattening: a path's figures as polylines in device pixels, Béziers
// replaced by chords.
//
// Coordinates leave 28.4 fixed point for doubles (x / 16). A cubic Bézier
// becomes n chords of equal parameter steps, n from the second differences
// of its control points (M, the larger of |p0 - 2p1 + p2| and
// |p1 - 2p2 + p3|): n = ceil(sqrt(0.75 M / kFlattenTolerance)), at least 1
// and at most kMaxChordsPerCurve. That bound keeps every chord within
// kFlattenTolerance pixels of the curve (for any curve of 28.4 coordinates
// the cap is never reached below a quarter pixel).
//
// Thread safety: pure functions.
#ifndef PLATFORM_GDI_FLATTEN_H_
#define PLATFORM_GDI_FLATTEN_H_

#include <vector>

#include "platform/gdi/engine_types.h"
#include "platform/gdi/path.h"

namespace platform::gdi {

// Device pixels the flattened outline may stray from the true curve.
inline constexpr double kFlattenTolerance = 0.25;
inline constexpr int kMaxChordsPerCurve = 1 << 16;

struct PointD {
  double x = 0;
  double y = 0;
};
using Polyline = std::vector<PointD>;

struct FlatFigure {
  Polyline points;  // the start, then the end of each chord
  bool closed = false;
};

// The chords of one cubic (the end points of each, p0 excluded).
void FlattenCubic(PointD p0, PointD p1, PointD p2, PointD p3, Polyline* out);
std::vector<FlatFigure> FlattenFigures(const std::vector<PathFigure>& figures);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_FLATTEN_H_
