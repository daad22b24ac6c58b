/*
 * Turns a path's fixed-point figures into polylines: FlattenFigures walks the points of each
 * figure and hands every Bézier triple to FlattenCubic, which appends its chord ends to the same
 * list that supplied the curve's start.
 */
#include "platform/gdi/flatten.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {
namespace {

PointD ToPixels(POINTFIX p) { return PointD{p.x / 16.0, p.y / 16.0}; }

double SecondDifference(PointD a, PointD b, PointD c) {
  return std::hypot(a.x - 2 * b.x + c.x, a.y - 2 * b.y + c.y);
}

}  // namespace

void FlattenCubic(PointD p0, PointD p1, PointD p2, PointD p3, Polyline* out) {
  double m = std::max(SecondDifference(p0, p1, p2), SecondDifference(p1, p2, p3));
  // A second difference of 12 pixels gives sqrt(0.75 * 12 / 0.25) = 6 chords; evenly spaced points
  // on a straight line give 0, raised to 1.
  double want = std::ceil(std::sqrt(0.75 * m / kFlattenTolerance));
  int n = static_cast<int>(std::clamp(want, 1.0, double{kMaxChordsPerCurve}));
  for (int i = 1; i < n; ++i) {
    double t = static_cast<double>(i) / n;
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out->push_back(PointD{a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                          a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  out->push_back(p3);  // exactly the curve's end, whatever rounding did
}

std::vector<FlatFigure> FlattenFigures(const std::vector<PathFigure>& figures) {
  std::vector<FlatFigure> flat;
  flat.reserve(figures.size());
  for (const PathFigure& f : figures) {
    FlatFigure out;
    out.closed = f.closed;
    // A figure must hold at least its start point.
    out.points.push_back(ToPixels(f.points[0]));
    for (size_t i = 1; i < f.points.size();) {
      if (f.bezier[i] && i + 2 < f.points.size()) {
        // The start is passed by value, so growing the same vector cannot invalidate it.
        FlattenCubic(out.points.back(), ToPixels(f.points[i]), ToPixels(f.points[i + 1]),
                     ToPixels(f.points[i + 2]), &out.points);
        i += 3;
      } else {
        out.points.push_back(ToPixels(f.points[i]));
        ++i;
      }
    }
    flat.push_back(std::move(out));
  }
  return flat;
}

}  // namespace platform::gdi
