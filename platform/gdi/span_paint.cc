/*
 * Paints single pixels or horizontal runs with a brush and a pair of raster operations. The
 * constructor realizes the brush into a tile of pen values and splits the mix; callers check ok()
 * before painting, as the paint methods do not. Both clip first, then read each pixel, combine it
 * and write it back.
 */
#include "platform/gdi/span_paint.h"

#include <algorithm>

#include "platform/gdi/device_info.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"

namespace platform::gdi {
namespace {

LONG Wrap(LONG v, LONG n) {
  // The remainder keeps the sign of v, so -3 in a period of 8 gives -3 and is moved to 5.
  LONG r = v % n;
  return r < 0 ? r + n : r;
}

}  // namespace

ULONG ApplyRop2(ULONG rop2, ULONG pen, ULONG target) {
  // Codes start at 1, so code 13 gives table 12: the two terms with pen set, which together are
  // the pen itself.
  ULONG table = (rop2 - 1) & 0xF;
  ULONG out = 0;
  if (table & 1) out |= ~pen & ~target;
  if (table & 2) out |= ~pen & target;
  if (table & 4) out |= pen & ~target;
  if (table & 8) out |= pen & target;
  return out;
}

SpanPainter::SpanPainter(SURFOBJ* target, const BRUSHOBJ* brush, POINTL brush_origin, MIX mix,
                         std::vector<RECTL> clip)
    : target_(target),
      origin_(brush_origin),
      fore_(mix & 0xFF),
      back_((mix >> 8) & 0xFF),
      clip_(std::move(clip)) {
  if (back_ == 0) back_ = fore_;
  // The size tests also keep Wrap from dividing by zero.
  ok_ = fore_ >= R2_BLACK && fore_ <= R2_WHITE && back_ >= R2_BLACK && back_ <= R2_WHITE &&
        RealizeForEngine(brush, &pattern_) && pattern_.width > 0 && pattern_.height > 0;
  BrushSpec spec;
  if (ok_ && brush->iSolidColor == kBrushNotSolid && QueryBrush(brush, &spec) &&
      spec.pattern == nullptr && spec.hatch < HS_DDI_MAX) {
    hatch_ = true;
    HatchCell(spec.hatch, hatch_rows_);
  }
}

void SpanPainter::PaintSpan(LONG y, LONG x0, LONG x1) {
  // Every rectangle is visited, so an overlap would apply the operation twice and an XOR would
  // cancel itself.
  for (const RECTL& r : clip_) {
    if (y < r.top || y >= r.bottom) continue;
    LONG from = std::max(x0, r.left), to = std::min(x1, r.right);
    for (LONG x = from; x < to; ++x) Paint(x, y);
  }
}

void SpanPainter::PaintPixel(LONG x, LONG y) {
  for (const RECTL& r : clip_) {
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return Paint(x, y);
  }
}

void SpanPainter::Paint(LONG x, LONG y) {
  LONG px = Wrap(x - origin_.x, pattern_.width), py = Wrap(y - origin_.y, pattern_.height);
  ULONG pen = pattern_.values[static_cast<size_t>(py) * pattern_.width + px];
  ULONG rop = fore_;
  // The leftmost pixel of a hatch row is its high bit; a clear bit lies between the lines.
  if (hatch_ && (hatch_rows_[py & 7] & (0x80 >> (px & 7))) == 0) rop = back_;
  ULONG old = 0;
  if (!ReadPixel(target_, x, y, &old)) return;
  WritePixel(target_, x, y, ApplyRop2(rop, pen, old));
}

}  // namespace platform::gdi
