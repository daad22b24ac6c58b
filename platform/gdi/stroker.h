// Stroking: the pixels of cosmetic lines and the outline polygons of
// geometric ones, from flattened figures in device pixels.
//
// Cosmetic lines are one pixel wide: each chord runs from the pixel that
// holds its start to the pixel that holds its end by Bresenham's steps,
// the start pixel drawn and the end pixel not (so the joints of a polyline,
// and the start of a closed figure, are drawn once). Dashes count pixels:
// each pixel a chord draws advances the style by one.
//
// Geometric lines are stroked in world space: the figure is taken back
// through the world-to-device matrix, stroked there with a pen of `width`,
// and the result brought forward again, so a non-uniform or rotated
// transform gives the pen its true elliptic shape. Each chord gives a
// rectangle of the pen's width; joins (between chords, and all round a
// closed figure) and caps (at both ends of an open figure or a dash) add
// their own pieces:
//   JOIN_ROUND / ENDCAP_ROUND  a circle of the pen's radius at the vertex,
//                              as a polygon whose chords stay within
//                              kFlattenTolerance device pixels of it;
//   JOIN_BEVEL                 the triangle across the outer corner;
//   JOIN_MITER                 the outer corner extended to its tip, or a
//                              bevel when the miter length over the width
//                              (1 / sin(half the angle between the chords))
//                              exceeds the miter limit;
//   ENDCAP_SQUARE              the rectangle extended by half the width;
//   ENDCAP_BUTT                nothing past the end.
// All pieces are turned the same way round, so filling them together under
// the winding rule draws their union once. Dashes are measured in world
// units along the figure (the closing chord of a closed figure included);
// each dash is stroked as an open figure with caps. A figure (or dash) of
// no length draws nothing.
//
// Thread safety: pure functions.
#ifndef PLATFORM_GDI_STROKER_H_
#define PLATFORM_GDI_STROKER_H_

#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/flatten.h"
#include "platform/gdi/path_types.h"

namespace platform::gdi {

// More dash pieces than this in one stroke fail it (a tiny dash along a
// long figure would otherwise eat the memory).
inline constexpr size_t kMaxDashPieces = 1u << 20;

struct DashPattern {
  std::vector<double> lengths;  // on, off, on, ...: empty or all 0 is solid
  bool start_gap = false;       // the first length is a gap
  double offset = 0;            // how far into the pattern the figure starts
};

// The pixels of a cosmetic stroke inside the limit, in drawing order. A
// chord reaching far past the limit is first cut a little outside it (its
// pixels inside may then differ from the uncut chord's by one step).
void CosmeticPixels(const std::vector<FlatFigure>& figures, const DashPattern& dashes,
                    const RECTL& limit, std::vector<POINTL>* pixels);

struct GeometricPen {
  double width = 1;  // world units
  ULONG join = JOIN_ROUND;
  ULONG cap = ENDCAP_ROUND;
  double miter_limit = 10;
  // World to device: x' = x m11 + y m21, y' = x m12 + y m22.
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
  DashPattern dashes;
};

// The polygons (device pixels) whose union under the winding rule is the
// stroke; false for a transform that cannot be inverted or too many dash
// pieces.
bool GeometricOutline(const std::vector<FlatFigure>& figures, const GeometricPen& pen,
                      std::vector<Polyline>* polygons);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_STROKER_H_
