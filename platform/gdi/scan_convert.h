// Scan conversion: closed polygons in device pixels to the spans of pixels
// they cover.
//
// Pixel (x, y) covers [x, x + 1) x [y, y + 1) and is drawn when its centre
// (x + 0.5, y + 0.5) is inside: under the alternate rule when a ray from
// the centre crosses the outline an odd number of times, under the winding
// rule when the outline winds round it a non-zero number of times. Every
// polygon is closed by an edge from its last point to its first. An edge
// counts for the rows whose centre line lies in [top, bottom) of it, and a
// centre exactly on a left edge is inside, on a right edge outside, so
// polygons that share an edge never both draw a pixel.
//
// Spans come sorted by row, then by x, without overlaps; only rows and
// columns inside the limit rectangle are produced.
//
// Thread safety: pure functions.
#ifndef PLATFORM_GDI_SCAN_CONVERT_H_
#define PLATFORM_GDI_SCAN_CONVERT_H_

#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/flatten.h"

namespace platform::gdi {

struct Span {
  LONG y = 0;
  LONG x0 = 0;  // first pixel
  LONG x1 = 0;  // one past the last
  bool operator==(const Span&) const = default;
};

void ScanConvert(const std::vector<Polyline>& polygons, bool winding, const RECTL& limit,
                 std::vector<Span>* spans);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_SCAN_CONVERT_H_
