/*
 * Draws a string's glyphs, with an optional opaque rectangle behind them and extra rectangles
 * after them, on a bitmap directly or on a device surface through DrawThroughDevice. TextOut first
 * has MakePlan check the arguments and gather clip, patterns, glyphs and rectangles into a Plan in
 * surface coordinates, so bad arguments fail before a pixel changes. DrawPlan then paints from the
 * Plan alone, moving coordinates to the target bitmap. The glyphs are merged into one 1 bpp mask,
 * so overlapping glyphs are painted as a single shape.
 */
#include "platform/gdi/text_draw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/blit_core.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/device_fallback.h"
#include "platform/gdi/device_record.h"
#include "platform/gdi/driver_entry.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/object_table.h"
#include "platform/gdi/pixel_rows.h"
#include "platform/gdi/rop.h"
#include "platform/gdi/string_object.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {
namespace {

// The ROP3 that leaves the target as it is.
constexpr ULONG kRopKeep = 0xAA;

bool Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// An empty rectangle is ignored rather than merged; otherwise joining {0, 0, 0, 0} with {10, 10,
// 20, 20} would stretch the result to the origin.
RECTL Union(const RECTL& a, const RECTL& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return RECTL{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

// Subtracts the offset, turning surface coordinates into those of a bitmap that starts at (dx,
// dy): left 100 with dx 96 becomes 4.
RECTL Shifted(const RECTL& r, LONG dx, LONG dy) {
  return RECTL{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}

// ORs a glyph row into a mask row: source pixel i lands on pixel x0 + i;
// pixels outside 0 .. width - 1 are dropped.
void OrRow(BYTE* dst, LONG width, const BYTE* src, LONG src_width, int64_t x0) {
  const int64_t from = std::max<int64_t>(0, -x0);
  const int64_t to = std::min<int64_t>(src_width, int64_t{width} - x0);
  if (from >= to) return;
  const int64_t dst_bytes = (int64_t{width} + 7) / 8;
  // Starts at the source byte that holds pixel from, so the first and last bytes may carry pixels
  // outside from .. to - 1, which the two masks clear. With x0 = -3, from is 3 and the first byte
  // keeps only 0x1F.
  for (int64_t i = from & ~int64_t{7}; i < to; i += 8) {
    unsigned b = src[i >> 3];
    if (i < from) b &= 0xFFu >> (from - i);
    if (i + 8 > to) b &= (0xFFu << (i + 8 - to)) & 0xFF;
    if (b == 0) continue;
    const int64_t d = x0 + i;  // the pixel of the byte's high bit
    // Rounds down for negative d, where plain division would round towards zero: d = -3 gives byte
    // -1 and off 5, so the remaining five pixels reach dst[0] through the shift left by 3.
    const int64_t byte = d >= 0 ? d / 8 : -((7 - d) / 8);
    const int off = static_cast<int>(d - byte * 8);
    // Bits that would land outside the row were masked off above.
    if (byte >= 0) dst[byte] |= static_cast<BYTE>(b >> off);
    // A source byte that straddles two mask bytes spills its low bits into the next one. At the
    // row's end there is no next byte, and the spilled bits are already zero.
    if (off != 0 && byte + 1 < dst_bytes) dst[byte + 1] |= static_cast<BYTE>(b << (8 - off));
  }
}

// Holds a pointer to the glyph's bits, not a copy, so they must stay valid until drawing ends. The
// position is 64-bit because adding two LONGs can overflow a LONG.
struct GlyphInk {
  const GLYPHBITS* bits;
  int64_t left, top;  // on the surface
};

// Everything a call draws, checked and gathered before anything is drawn.
struct Plan {
  std::vector<RECTL> clip;  // on the surface
  // The union of the clip rectangles. It only limits what is gathered; drawing still intersects
  // with each rectangle of clip, as there may be gaps between them.
  RECTL clip_bounds{};
  RECTL opaque{};  // empty: none
  EnginePattern opaque_pattern;
  EnginePattern fore_pattern;  // empty when the operation reads no brush
  BYTE rop3 = 0;
  POINTL brush_org{};
  std::vector<GlyphInk> glyphs;
  RECTL ink{};  // the glyphs' ink within the clip's bounds
  std::vector<RECTL> extra;
};

bool GatherGlyphs(FONTOBJ* pfo, const StringLayout& layout, Plan* plan) {
  int64_t box[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (ULONG i = 0; i < layout.count; ++i) {
    const GLYPHPOS& g = layout.glyphs[i];
    HGLYPH hg = g.hg;
    PVOID out = nullptr;
    if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &out) != 1) return false;
    const GLYPHBITS* gb = static_cast<const GLYPHDATA*>(out)->gdf.pgb;
    // A glyph without pixels, such as a blank, must not widen the box.
    if (gb->sizlBitmap.cx <= 0 || gb->sizlBitmap.cy <= 0) continue;
    GlyphInk ink{gb, int64_t{g.ptl.x} + gb->ptlOrigin.x, int64_t{g.ptl.y} + gb->ptlOrigin.y};
    box[0] = std::min(box[0], ink.left);
    box[1] = std::min(box[1], ink.top);
    box[2] = std::max(box[2], ink.left + gb->sizlBitmap.cx);
    box[3] = std::max(box[3], ink.top + gb->sizlBitmap.cy);
    plan->glyphs.push_back(ink);
  }
  // Without glyphs the box still holds its INT64 start values, which must not be narrowed to LONG;
  // ink stays empty.
  if (plan->glyphs.empty()) return true;
  const RECTL& c = plan->clip_bounds;
  plan->ink = RECTL{static_cast<LONG>(std::max<int64_t>(box[0], c.left)),
                    static_cast<LONG>(std::max<int64_t>(box[1], c.top)),
                    static_cast<LONG>(std::min<int64_t>(box[2], c.right)),
                    static_cast<LONG>(std::min<int64_t>(box[3], c.bottom))};
  if (IsEmpty(plan->ink)) plan->ink = RECTL{};
  return true;
}

// The glyphs' mask over plan.ink: bit set where a glyph has ink.
SURFOBJ* BuildMask(const Plan& plan, TempBitmap* bitmap) {
  const RECTL& area = plan.ink;
  const LONG width = area.right - area.left, height = area.bottom - area.top;
  SURFOBJ* mask = bitmap->Make(width, height, BMF_1BPP);
  if (mask == nullptr) return nullptr;
  for (LONG y = 0; y < height; ++y) {
    // Glyph rows are ORed in, so any bit left set here would show up as ink.
    std::memset(static_cast<BYTE*>(mask->pvScan0) + static_cast<ptrdiff_t>(y) * mask->lDelta, 0,
                static_cast<size_t>((width + 7) / 8));
  }
  for (const GlyphInk& g : plan.glyphs) {
    const GLYPHBITS* gb = g.bits;
    // Glyph rows are packed to whole bytes, without the 32-bit rounding of bitmap rows: 9 pixels
    // take 2 bytes.
    const size_t stride = (static_cast<size_t>(gb->sizlBitmap.cx) + 7) / 8;
    // Skips the glyph's rows above and below the mask: with the glyph's top at -2 and the area's
    // at 0, row 2 is the first one used. OrRow does the same for columns.
    const int64_t first = std::max<int64_t>(0, area.top - g.top);
    const int64_t last = std::min<int64_t>(gb->sizlBitmap.cy, int64_t{area.bottom} - g.top);
    for (int64_t row = first; row < last; ++row) {
      BYTE* dst = static_cast<BYTE*>(mask->pvScan0) +
                  static_cast<ptrdiff_t>(g.top + row - area.top) * mask->lDelta;
      OrRow(dst, width, gb->aj + row * stride, gb->sizlBitmap.cx, g.left - area.left);
    }
  }
  return mask;
}

// The common case written straight from the mask: a solid colour copied
// (COPYPEN) onto a target of whole bytes a pixel; only the mask's set bits
// are visited, a zero byte skipped at once. False when the case does not
// apply (the blitter then draws).
bool TryWriteSolid(const Plan& plan, const SURFOBJ* mask, SURFOBJ* target, LONG dx, LONG dy) {
  const ULONG bpp = FormatBitsPerPixel(target->iBitmapFormat);
  // A pixel below 8 bpp shares its byte with neighbours, and a pattern of several values depends
  // on the brush origin; both are left to BitBlt.
  if (!test::BlitFastPaths() || plan.rop3 != kRopPatCopy || bpp < 8 ||
      plan.fore_pattern.values.size() != 1) {
    return false;
  }
  const size_t pixel_bytes = bpp / 8;
  BYTE color[4];
  for (size_t b = 0; b < pixel_bytes; ++b) {
    // Lowest byte first, the order of pixels in memory: 0x00112233 at 24 bpp is written as 33, 22,
    // 11.
    color[b] = static_cast<BYTE>(plan.fore_pattern.values[0] >> (8 * b));
  }
  for (const RECTL& c : plan.clip) {
    RECTL part = IntersectRect(plan.ink, c);
    if (IsEmpty(part)) continue;
    for (LONG y = part.top; y < part.bottom; ++y) {
      const BYTE* m = static_cast<const BYTE*>(mask->pvScan0) +
                      static_cast<ptrdiff_t>(y - plan.ink.top) * mask->lDelta;
      BYTE* row =
          static_cast<BYTE*>(target->pvScan0) + static_cast<ptrdiff_t>(y - dy) * target->lDelta;
      // x counts from the mask's left edge; adding ink.left and taking off dx gives the target's
      // column.
      const LONG from = part.left - plan.ink.left, to = part.right - plan.ink.left;
      for (LONG x = from; x < to;) {
        const BYTE bits = m[x >> 3];
        if (bits == 0) {
          // Moves to the first pixel of the next mask byte: x = 10 becomes 16.
          x = (x | 7) + 1;
          continue;
        }
        if (bits & (0x80 >> (x & 7))) {
          BYTE* p = row + static_cast<size_t>(x + plan.ink.left - dx) * pixel_bytes;
          for (size_t b = 0; b < pixel_bytes; ++b) p[b] = color[b];
        }
        ++x;
      }
    }
  }
  return true;
}

// Draws the plan on a bitmap whose pixel (0, 0) is the surface's (dx, dy).
bool DrawPlan(const Plan& plan, SURFOBJ* target, LONG dx, LONG dy) {
  // The brush origin moves with the bitmap, so a pattern keeps its alignment to the surface
  // wherever the bitmap starts.
  const POINTL org{plan.brush_org.x - dx, plan.brush_org.y - dy};
  const EnginePattern* fore = plan.fore_pattern.values.empty() ? nullptr : &plan.fore_pattern;
  auto fill = [&](const RECTL& rect, const EnginePattern* pattern, ULONG rop3) {
    for (const RECTL& c : plan.clip) {
      RECTL r = Shifted(IntersectRect(rect, c), dx, dy);
      if (IsEmpty(r)) continue;
      // Both halves of the ROP4 are the same, so the result does not depend on a mask and none is
      // passed.
      if (!BitBlt(target, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, pattern, &org,
                  rop3 | (rop3 << 8))) {
        return false;
      }
    }
    return true;
  };
  // Must come before the glyphs, which it would otherwise cover.
  if (!IsEmpty(plan.opaque) && !fill(plan.opaque, &plan.opaque_pattern, kRopPatCopy)) return false;
  if (!IsEmpty(plan.ink)) {
    TempBitmap bitmap;
    SURFOBJ* mask = BuildMask(plan, &bitmap);
    if (mask == nullptr) return false;
    // The low byte applies where the mask is set, the high byte where it is clear. COPYPEN gives
    // 0xAAF0: brush on the ink, target kept around it.
    const ULONG rop4 = plan.rop3 | (kRopKeep << 8);
    if (!TryWriteSolid(plan, mask, target, dx, dy)) {
      for (const RECTL& c : plan.clip) {
        RECTL part = IntersectRect(plan.ink, c);
        if (IsEmpty(part)) continue;
        // The mask starts at ink's corner, so each clipped part begins at its offset from there.
        POINTL at{part.left - plan.ink.left, part.top - plan.ink.top};
        RECTL r = Shifted(part, dx, dy);
        if (!BitBlt(target, nullptr, mask, nullptr, nullptr, &r, nullptr, &at, fore, &org, rop4)) {
          return false;
        }
      }
    }
  }
  for (const RECTL& e : plan.extra) {
    if (!fill(e, fore, plan.rop3)) return false;
  }
  return true;
}

bool MakePlan(SURFOBJ* so, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* extra, RECTL* opaque,
              BRUSHOBJ* fore, BRUSHOBJ* opaque_brush, POINTL* org, MIX mix, Plan* plan) {
  StringLayout layout;
  FontLayout font;
  if (FindAddress(ObjectKind::kSurface, so) == nullptr || !QueryString(pstro, &layout) ||
      !QueryFontLayout(pfo, &font) || layout.font != pfo || fore == nullptr ||
      (opaque != nullptr && opaque_brush == nullptr)) {
    return Refuse();
  }
  const ULONG fore_rop = mix & 0xFF, back_rop = (mix >> 8) & 0xFF;
  // The foreground operation is required, while a background of 0 is accepted. The background is
  // only range-checked: pixels between the ink are left alone whatever it says.
  if (fore_rop < R2_BLACK || fore_rop > R2_WHITE || back_rop > R2_WHITE) return Refuse();
  plan->rop3 = Rop2ToRop3(fore_rop);
  if (org != nullptr) plan->brush_org = *org;
  const RECTL whole{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
  if (!ClipRectsWithin(pco, whole, &plan->clip)) return Refuse();
  for (const RECTL& r : plan->clip) plan->clip_bounds = Union(plan->clip_bounds, r);
  if (!RealizeForRop(fore, plan->rop3 | (plan->rop3 << 8), &plan->fore_pattern)) return false;
  if (opaque != nullptr) {
    plan->opaque = IntersectRect(Ordered(*opaque), plan->clip_bounds);
    if (IsEmpty(plan->opaque)) plan->opaque = RECTL{};
    if (!RealizeForRop(opaque_brush, 0xF0F0, &plan->opaque_pattern)) return false;
  }
  // The list has no count and ends at the first rectangle of zero width or height, so the caller
  // must supply one. Reversed edges do not end it; such a rectangle goes through Ordered.
  for (const RECTL* e = extra; e != nullptr && e->left != e->right && e->top != e->bottom; ++e) {
    RECTL r = IntersectRect(Ordered(*e), plan->clip_bounds);
    if (!IsEmpty(r)) plan->extra.push_back(r);
  }
  return GatherGlyphs(pfo, layout, plan);
}

bool TextOut(SURFOBJ* so, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* extra, RECTL* opaque,
             BRUSHOBJ* fore, BRUSHOBJ* opaque_brush, POINTL* org, MIX mix) {
  Plan plan;
  if (!MakePlan(so, pstro, pfo, pco, extra, opaque, fore, opaque_brush, org, mix, &plan)) {
    return false;
  }
  if (so->iType != STYPE_DEVICE && so->pvBits != nullptr) {
    // A bitmap the blitter could not draw on is refused before anything is drawn.
    return IsBlittable(so) ? DrawPlan(plan, so, 0, 0) : Refuse();
  }
  // One rectangle around everything to be drawn, so the device is involved once for the whole call
  // and not once per glyph or rectangle.
  RECTL bounds = Union(plan.opaque, plan.ink);
  for (const RECTL& e : plan.extra) bounds = Union(bounds, e);
  if (IsEmpty(bounds)) {
    // Nothing to draw still needs a device that could have drawn it.
    DeviceRecord* device = FindDevice(so->hdev);
    if (device == nullptr || device->Function(INDEX_DrvCopyBits) == nullptr) return Refuse();
    return true;
  }
  return DrawThroughDevice(
      so, "EngTextOut", bounds,
      [&](SURFOBJ* bitmap, LONG dx, LONG dy) { return DrawPlan(plan, bitmap, dx, dy); },
      kWholeBounds);
}

}  // namespace

// Expands a two-operand operation (1 to 16) into one that ignores the source. R2_COPYPEN, 13, has
// table 1100, so the bits with P = 1 are set: 0xF0. R2_XORPEN, 7, has table 0110 and gives 0x5A.
// MakePlan checks the range first, since 0 would wrap round to the table of 16.
BYTE Rop2ToRop3(ULONG rop2) {
  // Truth table bit (P * 2 + D) of the raster operation becomes bit
  // (P * 4 + S * 2 + D) of the ROP3 for both source values.
  const ULONG table = (rop2 - 1) & 0xF;
  BYTE rop3 = 0;
  for (int p = 0; p < 2; ++p) {
    for (int s = 0; s < 2; ++s) {
      for (int d = 0; d < 2; ++d) {
        if ((table >> (p * 2 + d)) & 1) rop3 |= static_cast<BYTE>(1u << (p * 4 + s * 2 + d));
      }
    }
  }
  return rop3;
}

}  // namespace platform::gdi

BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                MIX mix) {
  // The plan's vectors may throw when memory runs out; the exception is turned into an error code
  // here so that it does not reach the caller.
  try {
    return platform::gdi::TextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                                  pptlOrg, mix)
               ? TRUE
               : FALSE;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
