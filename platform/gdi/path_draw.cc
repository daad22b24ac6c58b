/*
 * Draws filled and stroked paths on surfaces, and turns a geometric stroke into an outline path.
 * The exported drawing calls pack their arguments into a Job, with the line attributes checked on
 * the way, and hand it to Draw, which checks the surface, path and clip. A surface with bits is
 * painted directly; another is painted through temporary bitmaps, where the same DrawOnBitmap runs
 * with shifted coordinates. WidenPath shares the attribute checks and the outline step, but stores
 * the polygons in a new path instead of painting them.
 */
#include "platform/gdi/path_draw.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "platform/base/last_error.h"
#include "platform/gdi/blit_core.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/device_fallback.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/device_record.h"
#include "platform/gdi/driver_entry.h"
#include "platform/gdi/flatten.h"
#include "platform/gdi/object_table.h"
#include "platform/gdi/path.h"
#include "platform/gdi/scan_convert.h"
#include "platform/gdi/span_paint.h"
#include "platform/gdi/stroker.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xform.h"

namespace platform::gdi {
namespace {

RECTL Intersect(const RECTL& a, const RECTL& b) {
  RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
  // Disjoint inputs give an inverted result, such as left 6 and right 4, which is replaced by one
  // plain empty rectangle.
  if (r.left >= r.right || r.top >= r.bottom) r = RECTL{0, 0, 0, 0};
  return r;
}

bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// What one drawing call needs, parsed and checked before anything is drawn.
struct Stroke {
  // Tells which member below holds the stroke: pen when true, cosmetic_dashes when false.
  bool geometric = false;
  GeometricPen pen;
  DashPattern cosmetic_dashes;
};

struct Job {
  const char* call = "";
  SURFOBJ* so = nullptr;
  const std::vector<PathFigure>* figures = nullptr;
  RECTL clip{};  // the clip's bounds on the surface
  // The painters clip to these; scan conversion is limited only by the bounds above.
  std::vector<RECTL> clip_rects;
  POINTL brush_origin{};
  MIX mix = 0;
  // Fill (with fill_brush) then stroke (with stroke_brush), each optional.
  const BRUSHOBJ* fill_brush = nullptr;
  bool winding = false;
  const BRUSHOBJ* stroke_brush = nullptr;
  Stroke stroke;
};

bool Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Checks the line attributes and copies them into *out. It sets no error itself, so callers answer
// a false with Fail. A cosmetic line returns early: its transform, width, joins and caps are not
// looked at.
bool ReadStroke(XFORMOBJ* pxo, const LINEATTRS* la, Stroke* out) {
  if (la == nullptr || la->cstyle > kMaxStyleEntries || (la->cstyle > 0 && !la->pstyle)) {
    return false;
  }
  out->geometric = (la->fl & LA_GEOMETRIC) != 0;
  DashPattern dashes;
  dashes.start_gap = (la->fl & LA_STARTGAP) != 0;
  for (ULONG i = 0; i < la->cstyle; ++i) {
    // The two members share storage, so the pen's kind decides which one is meaningful; the other
    // would read the same bits as a different number.
    dashes.lengths.push_back(out->geometric ? la->pstyle[i].e : la->pstyle[i].l);
  }
  if (!out->geometric) {
    dashes.offset = la->elStyleState.l;
    out->cosmetic_dashes = std::move(dashes);
    return true;
  }
  XFORML m;
  if (XFORMOBJ_iGetXform(pxo, &m) == DDI_ERROR) return false;
  // Checked here so that a stroke and fill is refused before it fills.
  double det = double{m.eM11} * m.eM22 - double{m.eM12} * m.eM21;
  // A matrix of 2, 1, 4, 2 has determinant 2 * 2 - 1 * 4 = 0 and is refused. The finite test is
  // needed as well, because a NaN compares false against the threshold.
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
  if (la->iJoin > JOIN_MITER || la->iEndCap > ENDCAP_BUTT) return false;
  GeometricPen& pen = out->pen;
  pen.width = la->elWidth.e;
  pen.join = la->iJoin;
  pen.cap = la->iEndCap;
  pen.miter_limit = la->eMiterLimit;
  pen.m11 = m.eM11;
  pen.m12 = m.eM12;
  pen.m21 = m.eM21;
  pen.m22 = m.eM22;
  dashes.offset = la->elStyleState.e;
  pen.dashes = std::move(dashes);
  return std::isfinite(pen.width) && pen.width > 0;
}

// The clip on a surface of the given size: its bounds and its rectangles
// (which never overlap); false for a complex clip the engine did not make.
bool ClipRects(CLIPOBJ* pco, SIZEL size, RECTL* bounds, std::vector<RECTL>* rects) {
  if (!ClipRectsWithin(pco, RECTL{0, 0, size.cx, size.cy}, rects)) return false;
  *bounds = RECTL{0, 0, 0, 0};
  // Empty bounds mean that nothing has been merged yet. Taking the first rectangle as it is keeps
  // (0, 0) out of the union: {10, 10, 20, 20} must not become {0, 0, 20, 20}.
  for (const RECTL& r : *rects) {
    *bounds = Empty(*bounds)
                  ? r
                  : RECTL{std::min(bounds->left, r.left), std::min(bounds->top, r.top),
                          std::max(bounds->right, r.right), std::max(bounds->bottom, r.bottom)};
  }
  return true;
}

// The device pixels the drawing can touch.
RECTL DrawingBounds(const Job& job, PATHOBJ* ppo) {
  RECTFX fx;
  PATHOBJ_vGetBounds(ppo, &fx);
  // Margin in pixels on every side; fills and cosmetic lines use just this one.
  double grow = 1;
  if (job.stroke_brush && job.stroke.geometric) {
    const GeometricPen& pen = job.stroke.pen;
    // The root of the summed squares is never less than the matrix's greatest stretch, so the
    // margin errs on the large side (1.41 for the identity).
    double scale =
        std::sqrt(pen.m11 * pen.m11 + pen.m12 * pen.m12 + pen.m21 * pen.m21 + pen.m22 * pen.m22);
    // In half widths: a square cap's corner lies about 1.41 from the line's end, which 1.5 covers,
    // while a miter tip may reach the miter limit. Width 10, limit 4 and the identity grow the
    // bounds by 1 + 5 * 1.41 * 4, about 29 pixels.
    double reach = pen.join == JOIN_MITER ? std::max(1.5, double{pen.miter_limit}) : 1.5;
    grow += pen.width / 2 * scale * reach;
  }
  // Casting a double beyond LONG's range is undefined, and a wide pen could get there; 1e9 fits in
  // 32 bits.
  auto clamp = [](double v) { return static_cast<LONG>(std::clamp(v, -1e9, 1e9)); };
  // Path bounds are in sixteenths of a pixel and round outward: xLeft 40 is 2.5, less a margin of
  // 1 is 1.5, which gives 1.
  return RECTL{clamp(std::floor(fx.xLeft / 16.0 - grow)), clamp(std::floor(fx.yTop / 16.0 - grow)),
               clamp(std::ceil(fx.xRight / 16.0 + grow)),
               clamp(std::ceil(fx.yBottom / 16.0 + grow))};
}

// Draws the job on a bitmap whose pixel (0, 0) is the drawing's (dx, dy).
bool DrawOnBitmap(const Job& job, SURFOBJ* bitmap, LONG dx, LONG dy) {
  std::vector<FlatFigure> flat = FlattenFigures(*job.figures);
  for (FlatFigure& f : flat) {
    for (PointD& p : f.points) p = PointD{p.x - dx, p.y - dy};
  }
  // Only what lies on the bitmap: a band of a device surface is a part of
  // the drawing.
  const RECTL on_bitmap{0, 0, bitmap->sizlBitmap.cx, bitmap->sizlBitmap.cy};
  RECTL clip = Intersect(
      RECTL{job.clip.left - dx, job.clip.top - dy, job.clip.right - dx, job.clip.bottom - dy},
      on_bitmap);
  std::vector<RECTL> rects;
  for (const RECTL& r : job.clip_rects) {
    const RECTL part =
        Intersect(RECTL{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy}, on_bitmap);
    if (!Empty(part)) rects.push_back(part);
  }
  // Moved with the points, so that a pattern keeps its place on the surface from one band to the
  // next.
  POINTL origin{job.brush_origin.x - dx, job.brush_origin.y - dy};

  // Everything that can fail comes before the first pixel: a stroke that
  // cannot be drawn leaves no fill behind (the fill and the stroke, or
  // neither).
  std::optional<SpanPainter> fill_painter, stroke_painter;
  if (job.fill_brush) {
    fill_painter.emplace(bitmap, job.fill_brush, origin, job.mix, rects);
    if (!fill_painter->ok()) return Fail();
  }
  if (job.stroke_brush) {
    stroke_painter.emplace(bitmap, job.stroke_brush, origin, job.mix, rects);
    if (!stroke_painter->ok()) return Fail();
  }
  std::vector<Span> fill_spans, stroke_spans;
  std::vector<POINTL> stroke_pixels;
  if (fill_painter) {
    std::vector<Polyline> polygons;
    // Copied rather than moved, because the stroke below still reads these figures.
    for (const FlatFigure& f : flat) polygons.push_back(f.points);
    ScanConvert(polygons, job.winding, clip, &fill_spans);
  }
  if (stroke_painter) {
    if (!job.stroke.geometric) {
      CosmeticPixels(flat, job.stroke.cosmetic_dashes, clip, &stroke_pixels);
    } else {
      std::vector<Polyline> polygons;
      if (!GeometricOutline(flat, job.stroke.pen, &polygons)) return Fail();
      // The winding rule whatever the job's fill mode: where two pieces of the same direction
      // overlap, the alternate rule would leave a hole.
      ScanConvert(polygons, true, clip, &stroke_spans);
    }
  }
  // The stroke is painted last so that it lies over the fill. The lists of an absent painter stay
  // empty, so its optional is never dereferenced.
  for (const Span& s : fill_spans) fill_painter->PaintSpan(s.y, s.x0, s.x1);
  for (const POINTL& p : stroke_pixels) stroke_painter->PaintPixel(p.x, p.y);
  for (const Span& s : stroke_spans) stroke_painter->PaintSpan(s.y, s.x0, s.x1);
  return true;
}

// A device surface: read the bounds into a bitmap, draw there, hand back.
bool DrawThroughDevice(const Job& job, PATHOBJ* ppo) {
  RECTL bounds = Intersect(DrawingBounds(job, ppo), job.clip);
  if (Empty(bounds)) {
    // Nothing to draw still needs a device that could have drawn it.
    DeviceRecord* device = FindDevice(job.so->hdev);
    if (device == nullptr || device->Function(INDEX_DrvCopyBits) == nullptr) return Fail();
    return true;
  }
  // Qualified, because ordinary lookup would stop at this function in the unnamed namespace and
  // miss the one declared in platform::gdi.
  return platform::gdi::DrawThroughDevice(
      job.so, job.call, bounds,
      [&](SURFOBJ* bitmap, LONG dx, LONG dy) { return DrawOnBitmap(job, bitmap, dx, dy); },
      kMaxFallbackBandBytes);
}

// Common end of the three drawing calls: completes the job with figures, brush origin and clip,
// then picks the direct or the device route.
bool Draw(Job& job, PATHOBJ* ppo, CLIPOBJ* pco, POINTL* brush_origin) {
  // The pointer is looked up before anything is read through it, so an unknown surface is refused
  // without being dereferenced.
  if (FindAddress(ObjectKind::kSurface, job.so) == nullptr) return Fail();
  job.figures = PathFigures(ppo);
  if (job.figures == nullptr) return Fail();
  if (brush_origin) job.brush_origin = *brush_origin;
  try {
    if (!ClipRects(pco, job.so->sizlBitmap, &job.clip, &job.clip_rects)) return Fail();
    if (job.so->iType == STYPE_DEVICE || job.so->pvBits == nullptr) {
      return DrawThroughDevice(job, ppo);
    }
    // Tested after the device branch, since a device surface with an empty clip must still pass
    // the DrvCopyBits check there.
    if (Empty(job.clip)) return true;
    return DrawOnBitmap(job, job.so, 0, 0);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

}  // namespace

PATHOBJ* WidenPath(PATHOBJ* ppo, XFORMOBJ* pxo, const LINEATTRS* plineattrs) {
  const std::vector<PathFigure>* figures = PathFigures(ppo);
  Stroke stroke;
  if (figures == nullptr || !ReadStroke(pxo, plineattrs, &stroke) || !stroke.geometric) {
    Fail();
    return nullptr;
  }
  // Declared outside the try block so that the handler can delete a partly built path.
  PATHOBJ* out = nullptr;
  try {
    std::vector<Polyline> polygons;
    if (!GeometricOutline(FlattenFigures(*figures), stroke.pen, &polygons)) {
      Fail();
      return nullptr;
    }
    out = CreatePath();
    if (out == nullptr) return nullptr;
    // Kept inside 28.4 whatever pen a caller hands in.
    auto fix = [](const PointD& p) {
      // Rounds to the nearest sixteenth: 2.53 becomes 40.48, then 40, which is 2.5. The clamp
      // keeps the result within a 32-bit FIX.
      return POINTFIX{static_cast<FIX>(std::lround(std::clamp(p.x * 16, -2e9, 2e9))),
                      static_cast<FIX>(std::lround(std::clamp(p.y * 16, -2e9, 2e9)))};
    };
    for (const Polyline& polygon : polygons) {
      // Fewer than three points enclose no area.
      if (polygon.size() < 3) continue;
      bool ok = PathMoveTo(out, fix(polygon[0]));
      for (size_t i = 1; ok && i < polygon.size(); ++i) ok = PathLineTo(out, fix(polygon[i]));
      if (!ok || !PathCloseFigure(out)) {
        EngDeletePath(out);
        return nullptr;
      }
    }
    return out;
  } catch (const std::bad_alloc&) {
    if (out != nullptr) EngDeletePath(out);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

}  // namespace platform::gdi

using platform::gdi::Job;

BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                 MIX mix, FLONG flOptions) {
  Job job;
  job.call = "EngFillPath";
  job.so = pso;
  job.mix = mix;
  job.fill_brush = pbo;
  // Without the winding bit, zero flags included, the alternate rule applies.
  job.winding = (flOptions & FP_WINDINGMODE) != 0;
  if (pbo == nullptr) return platform::gdi::Fail();
  return platform::gdi::Draw(job, ppo, pco, pptlBrushOrg) ? TRUE : FALSE;
}

BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  Job job;
  job.call = "EngStrokePath";
  job.so = pso;
  job.mix = mix;
  job.stroke_brush = pbo;
  // Both checks come before Draw, so a refused pen or a missing brush leaves the surface
  // untouched.
  if (pbo == nullptr || !platform::gdi::ReadStroke(pxo, plineattrs, &job.stroke)) {
    return platform::gdi::Fail();
  }
  return platform::gdi::Draw(job, ppo, pco, pptlBrushOrg) ? TRUE : FALSE;
}

BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                          POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
  Job job;
  job.call = "EngStrokeAndFillPath";
  job.so = pso;
  job.mix = mixFill;
  job.fill_brush = pboFill;
  job.winding = (flOptions & FP_WINDINGMODE) != 0;
  job.stroke_brush = pboStroke;
  // Both brushes are required here; a null one is an error, not a request to skip that half.
  if (pboFill == nullptr || pboStroke == nullptr ||
      !platform::gdi::ReadStroke(pxo, plineattrs, &job.stroke)) {
    return platform::gdi::Fail();
  }
  return platform::gdi::Draw(job, ppo, pco, pptlBrushOrg) ? TRUE : FALSE;
}
