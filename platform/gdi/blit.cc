#include "platform/gdi/blit.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/blit_core.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/pixel_rows.h"
#include "platform/gdi/streamed_bitmap.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {
namespace {

// The box in target coordinates where so's pixels land when pixel org of
// so is drawn at (left, top).
RECTL Footprint(const SURFOBJ* so, LONG left, LONG top, POINTL org) {
  int64_t x0 = int64_t{left} - org.x, y0 = int64_t{top} - org.y;
  auto clamp = [](int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return RECTL{clamp(x0), clamp(y0), clamp(x0 + so->sizlBitmap.cx), clamp(y0 + so->sizlBitmap.cy)};
}

// The addresses a bitmap's rows span, [*lo, *hi).
void Span(const SURFOBJ* so, uintptr_t* lo, uintptr_t* hi) {
  uintptr_t scan0 = reinterpret_cast<uintptr_t>(so->pvScan0);
  intptr_t last = static_cast<intptr_t>(so->sizlBitmap.cy - 1) * so->lDelta;
  uintptr_t row = static_cast<uintptr_t>(so->lDelta < 0 ? -static_cast<intptr_t>(so->lDelta)
                                                        : static_cast<intptr_t>(so->lDelta));
  uintptr_t end = scan0 + static_cast<uintptr_t>(last);
  *lo = std::min(scan0, end);
  *hi = std::max(scan0, end) + row;
}

bool SharesBits(const SURFOBJ* a, const SURFOBJ* b) {
  uintptr_t alo, ahi, blo, bhi;
  Span(a, &alo, &ahi);
  Span(b, &blo, &bhi);
  return alo < bhi && blo < ahi;
}

// A private copy of the pixels an input (source or mask) gives the call,
// for an input that shares bits with the target: the call then reads it as
// it was before.
bool CopyInput(const RECTL& rect, const SURFOBJ** input, POINTL* org, TempBitmap* copy) {
  LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
  SURFOBJ* so = copy->Make(w, h, (*input)->iBitmapFormat);
  if (so == nullptr) return false;
  std::vector<ULONG> row;
  try {
    row.resize(static_cast<size_t>(w));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  for (LONG y = 0; y < h; ++y) {
    ReadRow(*input, org->x, org->y + y, row.size(), row.data());
    WriteRow(so, 0, y, row.size(), row.data());
  }
  *input = so;
  *org = POINTL{0, 0};
  return true;
}

BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

BOOL BitBlt(SURFOBJ* dst, const SURFOBJ* src, const SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
            const RECTL* rect, const POINTL* src_pt, const POINTL* mask_pt,
            const EnginePattern* pattern, const POINTL* brush_pt, ROP4 rop4) {
  if (!IsBlittable(dst) || rect == nullptr) return Refuse();
  BlitCall call;
  call.dst = dst;
  call.clip = clip;
  call.xlate = xlate;
  call.fore = static_cast<BYTE>(rop4);
  call.back = static_cast<BYTE>(rop4 >> 8);
  bool uses_src = RopUsesSource(call.fore) || RopUsesSource(call.back);
  bool uses_pat = RopUsesPattern(call.fore) || RopUsesPattern(call.back);
  bool masked = call.fore != call.back;
  if (uses_src && (!IsBlittable(src) || src_pt == nullptr)) return Refuse();
  if (masked && (!IsBlittable(mask) || mask->iBitmapFormat != BMF_1BPP || mask_pt == nullptr)) {
    return Refuse();
  }
  // A streamed bitmap is made whole before a blit reads or writes it.
  if (!FillStreamedBitmap(dst) || (uses_src && !FillStreamedBitmap(src)) ||
      (masked && !FillStreamedBitmap(mask)))
    return FALSE;
  if (uses_pat) {
    if (pattern == nullptr || pattern->width < 1 || pattern->height < 1) return Refuse();
    call.pattern = pattern;
    if (brush_pt != nullptr) call.brush_org = *brush_pt;
  }
  RECTL given = Ordered(*rect);
  RECTL r = IntersectRect(given, RECTL{0, 0, dst->sizlBitmap.cx, dst->sizlBitmap.cy});
  if (uses_src) r = IntersectRect(r, Footprint(src, given.left, given.top, *src_pt));
  if (masked) r = IntersectRect(r, Footprint(mask, given.left, given.top, *mask_pt));
  if (IsEmpty(r)) {
    // Nothing to draw, but a bad clip or translation is still refused.
    return clip == nullptr || clip->iDComplexity == DC_TRIVIAL ||
                   CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0) != kEnumCountExceeded
               ? TRUE
               : FALSE;
  }
  call.rect = r;
  // The cut moved the top left by (r - given); the source and mask points
  // move with it and, by the cut, land inside their bitmaps.
  auto moved = [&](const POINTL& pt) {
    return POINTL{static_cast<LONG>(int64_t{pt.x} + r.left - given.left),
                  static_cast<LONG>(int64_t{pt.y} + r.top - given.top)};
  };
  if (uses_src) {
    call.src = src;
    call.src_org = moved(*src_pt);
  }
  if (masked) {
    call.mask = mask;
    call.mask_org = moved(*mask_pt);
  }
  TempBitmap src_copy, mask_copy;
  if (uses_src && SharesBits(src, dst) &&
      !CopyInput(call.rect, &call.src, &call.src_org, &src_copy)) {
    return FALSE;
  }
  if (masked && SharesBits(mask, dst) &&
      !CopyInput(call.rect, &call.mask, &call.mask_org, &mask_copy)) {
    return FALSE;
  }
  return RunBlit(call) ? TRUE : FALSE;
}

}  // namespace platform::gdi

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
               ROP4 rop4) {
  platform::gdi::EnginePattern pattern;
  if (!platform::gdi::RealizeForRop(pbo, rop4, &pattern)) return FALSE;
  return platform::gdi::BitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask,
                               pattern.values.empty() ? nullptr : &pattern, pptlBrush, rop4);
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 POINTL* pptlSrc) {
  return platform::gdi::BitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr,
                               nullptr, nullptr, 0xCCCC);
}

BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  platform::gdi::EnginePattern solid;
  solid.width = solid.height = 1;
  solid.values.assign(1, iColor);
  return platform::gdi::BitBlt(pso, nullptr, nullptr, nullptr, nullptr, prcl, nullptr, nullptr,
                               &solid, nullptr, 0xF0F0);
}
