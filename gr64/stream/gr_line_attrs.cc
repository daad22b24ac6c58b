// Line attributes: width through the transform, the join and cap maps, the
// miter limit, and the style array turned into the printer's 32-bit dash
// mask with its unit and offset.
#include "gr64/stream/gr_line_attrs.h"

#include <cmath>
#include <cstdlib>

#include "gr64/base/gr_pdev.h"
#include "platform/gdi/xform.h"

namespace {

// The largest miter limit the record carries before the x 256.
constexpr float kMaxMiterLimit = 32767.0f;
// The miter limit x 256 of a line without joins of its own (10.0).
constexpr uint32_t kDefaultMiter256 = 2560;
// Bits of the dash mask.
constexpr int64_t kMaskBits = 32;
// The largest dash unit the record's byte holds.
constexpr int64_t kMaxDashUnit = 255;
// A cosmetic style unit is the resolution over this.
constexpr int32_t kCosmeticStyleDivisor = 50;

// A float truncated toward zero, held inside the 32-bit range (the engine's
// values are floats of any size; the conversion of one out of range is
// undefined).
int64_t Trunc(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483648LL;
  return static_cast<int64_t>(v);
}

int16_t JoinCode(ULONG join) {
  switch (join) {
    case JOIN_BEVEL:
      return 1;
    case JOIN_MITER:
      return 2;
    default:
      return 0;
  }
}

int16_t CapCode(ULONG cap) {
  switch (cap) {
    case ENDCAP_SQUARE:
      return 2;
    case ENDCAP_BUTT:
      return 1;
    default:
      return 0;
  }
}

// The pool buffer of dash lengths; freed on every exit.
class Lengths {
 public:
  explicit Lengths(GrPool* pool) : pool_(pool) {}
  ~Lengths() { GrPoolFree(pool_, data_); }
  bool Alloc(uint64_t count) {
    if (count > (SIZE_MAX / sizeof(int64_t))) return false;
    auto* fresh = static_cast<int64_t*>(GrPoolAlloc(pool_, count * sizeof(int64_t)));
    if (fresh == nullptr) return false;
    GrPoolFree(pool_, data_);
    data_ = fresh;
    return true;
  }
  int64_t* get() { return data_; }

 private:
  GrPool* pool_;
  int64_t* data_ = nullptr;
};

int64_t Sum(const int64_t* v, int64_t n) {
  int64_t s = 0;
  for (int64_t i = 0; i < n; ++i) s += v[i];
  return s;
}

// Outcome of the dash step: a mask in `attrs`, a solid line, or a refusal.
enum class Dash { kMask, kSolid, kRefuse };

// Lengths of more than 32 bits altogether are scaled to 32 and the unit
// grows; the rounding shortfall goes to the first entries.
Dash Normalise(int64_t* len, int64_t n, int64_t* sum, bool geometric, GrLineAttrs* attrs) {
  if (*sum <= kMaskBits) {
    attrs->dash_unit = 1;
    return Dash::kMask;
  }
  int64_t unit = *sum / kMaskBits;
  if (unit > kMaxDashUnit) {
    if (geometric) return Dash::kRefuse;
    unit = kMaxDashUnit;
  }
  attrs->dash_unit = static_cast<int16_t>(unit);
  for (int64_t i = 0; i < n; ++i) {
    len[i] = (len[i] * kMaskBits / *sum) & 0xFF;
    if (len[i] == 0) len[i] = 1;
  }
  const int64_t scaled = Sum(len, n);
  if (scaled > kMaskBits) return geometric ? Dash::kRefuse : Dash::kSolid;
  for (int64_t i = 0, shortfall = kMaskBits - scaled; i < n && shortfall > 0; ++i, --shortfall)
    ++len[i];
  len[n - 1] = kMaskBits - (Sum(len, n) - len[n - 1]);
  *sum = kMaskBits;
  return Dash::kMask;
}

// Dashes on even entries, gaps on odd ones, the first dash in the high
// bits; `rest` spreads what does not divide into 32 one bit an entry, and
// what is still left repeats the last bit.
uint32_t BuildMask(const int64_t* len, int64_t n, int64_t r, int64_t rest) {
  uint32_t mask = 0;
  for (int64_t i = 0; i < n; ++i) {
    int64_t bits = len[i] * r + (rest > 0 ? 1 : 0);
    --rest;
    for (; bits > 0; --bits) mask = (i % 2 == 0) ? (mask << 1 | 1) : mask << 1;
  }
  for (; rest > 0; --rest) mask = mask << 1 | (mask & 1);
  return mask;
}

Dash MakeDashes(GrPdev* pdev, const LINEATTRS* line, bool geometric, int32_t scale,
                GrLineAttrs* attrs) {
  int64_t n = line->cstyle;
  if (n < 2) return Dash::kSolid;
  const uint16_t dpi = pdev->resolution != 0 ? pdev->resolution : 600;
  const int64_t style_unit = dpi / kCosmeticStyleDivisor;
  const FLOAT_LONG* style = line->pstyle;
  int64_t start = 0;
  if (line->fl & LA_STARTGAP) {
    start = geometric ? (Trunc(style[0].e) & 0xFF) : (style[0].l & 0xFF);
    ++style;
    if (--n < 2) return Dash::kSolid;
  }
  Lengths buffer(pdev->pool);
  if (!buffer.Alloc(static_cast<uint64_t>(n) + 1)) return geometric ? Dash::kRefuse : Dash::kSolid;
  int64_t* len = buffer.get();
  for (int64_t i = 0; i < n; ++i) {
    len[i] = geometric ? Trunc(style[i].e) : int64_t{style[i].l} * style_unit;
    if (geometric && scale > 0) len[i] = len[i] * scale >> 8;
  }
  int64_t sum = Sum(len, n);
  // No pattern to draw (a negative total cannot be divided into bits).
  if (sum <= 0) return Dash::kSolid;
  attrs->dash_offset = static_cast<int16_t>(start * kMaskBits / sum);
  for (int64_t i = 0; i < n; ++i)
    if (len[i] == 0) len[i] = i + 1 < n ? len[i + 1] : len[i - 1];
  sum = Sum(len, n);
  if (sum <= 0) return Dash::kSolid;
  const Dash normalised = Normalise(len, n, &sum, geometric, attrs);
  if (normalised != Dash::kMask) return normalised;
  int64_t r = kMaskBits / sum;
  int64_t rest = kMaskBits % sum;
  if (r > 1) {
    const int64_t total = n * r;
    Lengths repeated(pdev->pool);
    if (repeated.Alloc(static_cast<uint64_t>(total) + 1)) {
      int64_t* rep = repeated.get();
      for (int64_t i = 0; i < total; ++i) rep[i] = len[i % n] + rest / total;
      for (int64_t i = 0; i < rest % total; ++i) ++rep[i];
      attrs->dash_mask = BuildMask(rep, total, 1, 0);
      return Dash::kMask;
    }
  }
  attrs->dash_mask = BuildMask(len, n, r, rest);
  return Dash::kMask;
}

}  // namespace

int32_t GrXformScale(XFORMOBJ* xform) {
  XFORML m = platform::gdi::kIdentityXform;
  const ULONG kind = XFORMOBJ_iGetXform(xform, &m);
  if (kind == GX_IDENTITY) return -1;
  if (kind == DDI_ERROR) return 0;
  if (kind == GX_SCALE && Trunc(m.eM11 * 8) != Trunc(m.eM22 * 8)) return 0;
  const int64_t mean = (std::llabs(Trunc(m.eM11 * 256)) + std::llabs(Trunc(m.eM22 * 256))) / 2;
  return static_cast<int32_t>(mean > INT32_MAX ? INT32_MAX : mean);
}

BOOL GrLineAttributes(GrPdev* pdev, const LINEATTRS* line, uint32_t pen_color, XFORMOBJ* xform,
                      GrLineAttrs* out, int* geometric_out) {
  GrLineAttrs attrs{};
  attrs.dash_mask = 0xFFFFFFFF;
  const bool geometric = (line->fl & LA_GEOMETRIC) != 0;
  if (geometric_out != nullptr) *geometric_out = geometric ? 1 : 0;
  // No scale is taken for a pen below one pixel: its dashes stay unscaled.
  int32_t scale = 0;
  attrs.width = 1;
  if (geometric) {
    int64_t w = Trunc(line->elWidth.e);
    if (w == 0) w = line->elWidth.l;
    if (w >= 1) {
      scale = GrXformScale(xform);
      if (scale == 0) return FALSE;
      const int64_t scaled = scale == -1 ? w : (w * scale) >> 8;
      attrs.width = static_cast<int16_t>(scaled);
      // A width the field cannot hold as such is still drawn.
      if ((scaled & 0xFFFF) == 0) attrs.width = 1;
    }
    attrs.join = JoinCode(line->iJoin);
    attrs.cap = CapCode(line->iEndCap);
  }
  const bool styled_or_geometric = (line->fl & (LA_GEOMETRIC | LA_STYLED)) != 0;
  if (styled_or_geometric) {
    float limit = line->eMiterLimit;
    if (!(limit < kMaxMiterLimit)) limit = kMaxMiterLimit;
    if (!(limit > 1.0f)) limit = 1.0f;
    attrs.miter_limit = static_cast<uint32_t>(limit * 256);
  } else {
    attrs.miter_limit = kDefaultMiter256;
  }
  attrs.pen_color = pen_color;
  if (styled_or_geometric && line->pstyle != nullptr && line->cstyle != 0) {
    if (attrs.width != 1) return FALSE;
    GrLineAttrs dashed = attrs;
    switch (MakeDashes(pdev, line, geometric, scale, &dashed)) {
      case Dash::kRefuse:
        return FALSE;
      case Dash::kSolid:
        break;
      case Dash::kMask:
        attrs = dashed;
        break;
    }
  }
  *out = attrs;
  return TRUE;
}
