#include "platform/gdi/span_paint.h"

#include <algorithm>

#include "platform/gdi/device_info.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"

namespace platform::gdi {
namespace {

// Whether pixel (x, y) of an 8 x 8 hatch cell lies on the hatch's lines.
bool OnHatch(ULONG hatch, LONG x, LONG y) {
  x &= 7;
  y &= 7;
  switch (hatch) {
    case HS_HORIZONTAL:
      return y == 4;
    case HS_VERTICAL:
      return x == 4;
    case HS_FDIAGONAL:
      return x == y;
    case HS_BDIAGONAL:
      return x + y == 7;
    case HS_CROSS:
      return x == 4 || y == 4;
    case HS_DIAGCROSS:
      return x == y || x + y == 7;
  }
  return false;
}

LONG Wrap(LONG v, LONG n) {
  LONG r = v % n;
  return r < 0 ? r + n : r;
}

}  // namespace

ULONG ApplyRop2(ULONG rop2, ULONG pen, ULONG target) {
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
  if (fore_ < R2_BLACK || fore_ > R2_WHITE || back_ < R2_BLACK || back_ > R2_WHITE ||
      !QueryBrush(brush, &spec_)) {
    ok_ = false;
    return;
  }
  if (spec_.solid_color == kBrushNotSolid && spec_.hatch >= HS_DDI_MAX) {
    pattern_ = spec_.pattern ? EngLockSurface(spec_.pattern) : nullptr;
    ok_ = pattern_ != nullptr && pattern_->pvBits != nullptr;
  }
}

SpanPainter::~SpanPainter() {
  if (pattern_) EngUnlockSurface(pattern_);
}

void SpanPainter::PaintSpan(LONG y, LONG x0, LONG x1) {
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
  ULONG pen = spec_.solid_color;
  ULONG rop = fore_;
  if (spec_.solid_color == kBrushNotSolid) {
    LONG bx = x - origin_.x, by = y - origin_.y;
    if (spec_.hatch < HS_DDI_MAX) {
      bool line = OnHatch(spec_.hatch, bx, by);
      pen = XLATEOBJ_iXlate(spec_.xlate, line ? 0 : 1);
      if (!line) rop = back_;
    } else {
      ULONG v = 0;
      ReadPixel(pattern_, Wrap(bx, pattern_->sizlBitmap.cx), Wrap(by, pattern_->sizlBitmap.cy), &v);
      pen = spec_.xlate ? XLATEOBJ_iXlate(spec_.xlate, v) : v;
    }
  }
  ULONG old = 0;
  if (!ReadPixel(target_, x, y, &old)) return;
  WritePixel(target_, x, y, ApplyRop2(rop, pen, old));
}

}  // namespace platform::gdi
