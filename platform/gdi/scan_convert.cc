/*
 * Turns polygons into spans with a sweep down the pixel rows. The outlines become edges sorted by
 * their top, and each row keeps a list of the edges crossing its centre line. The crossings,
 * sorted by x, are then walked with a running count that opens and closes spans. Results are
 * appended to the caller's vector, which is never cleared here.
 */
#include "platform/gdi/scan_convert.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {
namespace {

struct Edge {
  double top;     // smaller y
  double bottom;  // larger y
  double x_top;   // x at top
  double slope;   // dx / dy
  int dir;        // +1 downwards, -1 upwards
};

struct Crossing {
  double x;
  int dir;
};

// The first pixel whose centre is at or right of x.
double FirstPixelFrom(double x) { return std::ceil(x - 0.5); }

}  // namespace

void ScanConvert(const std::vector<Polyline>& polygons, bool winding, const RECTL& limit,
                 std::vector<Span>* spans) {
  std::vector<Edge> edges;
  for (const Polyline& poly : polygons) {
    for (size_t i = 0; i < poly.size(); ++i) {
      PointD a = poly[i];
      PointD b = poly[(i + 1) % poly.size()];
      // Horizontal edges cross no centre line and would divide by zero in the slope; infinite or
      // NaN coordinates are dropped too.
      if (a.y == b.y || !std::isfinite(a.x + a.y + b.x + b.y)) continue;
      // The direction is taken before the swap, which would otherwise lose it for the winding
      // count.
      int dir = a.y < b.y ? 1 : -1;
      if (dir < 0) std::swap(a, b);
      edges.push_back(Edge{a.y, b.y, a.x, (b.x - a.x) / (b.y - a.y), dir});
    }
  }
  if (edges.empty() || limit.left >= limit.right || limit.top >= limit.bottom) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.top < r.top; });
  double min_y = edges.front().top;
  double max_y = 0;
  for (const Edge& e : edges) max_y = std::max(max_y, e.bottom);
  LONG first_row = static_cast<LONG>(std::max<double>(limit.top, FirstPixelFrom(min_y)));
  LONG end_row = static_cast<LONG>(std::min<double>(limit.bottom, FirstPixelFrom(max_y)));

  // Points into edges, so that vector must not change during the sweep.
  std::vector<const Edge*> active;
  std::vector<Crossing> crossings;
  size_t next = 0;
  for (LONG y = first_row; y < end_row; ++y) {
    double yc = y + 0.5;
    while (next < edges.size() && edges[next].top <= yc) active.push_back(&edges[next++]);
    std::erase_if(active, [yc](const Edge* e) { return e->bottom <= yc; });
    crossings.clear();
    for (const Edge* e : active) {
      // x is worked out from the edge's top on each row, so rounding errors do not build up.
      if (e->top <= yc) crossings.push_back({e->x_top + (yc - e->top) * e->slope, e->dir});
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
    int count = 0;
    bool inside = false;
    double start = 0;
    for (const Crossing& c : crossings) {
      // For two nested squares drawn the same way, winding counts 1, 2, 1, 0 and gives one span;
      // alternate counts 1, 2, 3, 4 and gives two.
      count += winding ? c.dir : 1;
      bool now = winding ? count != 0 : (count & 1) != 0;
      if (now && !inside) start = c.x;
      if (!now && inside) {
        // Crossings at 2.5 and 5.5 give pixels 2 to 4. Comparing as doubles first means only
        // values inside the limit are cast to LONG.
        double x0 = std::max<double>(limit.left, FirstPixelFrom(start));
        double x1 = std::min<double>(limit.right, FirstPixelFrom(c.x));
        if (x0 < x1) spans->push_back(Span{y, static_cast<LONG>(x0), static_cast<LONG>(x1)});
      }
      inside = now;
    }
  }
}

}  // namespace platform::gdi
