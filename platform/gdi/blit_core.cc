/*
 * Draws a prepared transfer one clip rectangle at a time. RunBlit collects the clip's parts, sets
 * up the translation and one set of row buffers, then hands each part to DrawRect. That tries a
 * straight row copy first, then a ROP on packed bytes, and otherwise unpacks each row to 32-bit
 * values, combines them and writes them back. The two shortcuts must give the same pixels as the
 * value path, which takes over whenever they decline.
 */
#include "platform/gdi/blit_core.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/pixel_rows.h"
#include "platform/gdi/rop.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"

namespace platform::gdi {
namespace {

// Rectangles enumerated a call of CLIPOBJ_bEnum.
constexpr size_t kEnumBatch = 32;

// The pattern's values for n pixels of row y from x.
void PatternRow(const EnginePattern& pat, POINTL org, LONG x, LONG y, size_t n, ULONG* out) {
  // The subtraction is done in 64 bits so that far-apart coordinates cannot overflow. C++'s %
  // keeps the dividend's sign, so rows above the origin need the correction: with height 8, y -
  // org.y = -3 gives -3, then row 5.
  LONG py = static_cast<LONG>((static_cast<int64_t>(y) - org.y) % pat.height);
  if (py < 0) py += pat.height;
  const ULONG* row = pat.values.data() + static_cast<size_t>(py) * pat.width;
  LONG px = static_cast<LONG>((static_cast<int64_t>(x) - org.x) % pat.width);
  if (px < 0) px += pat.width;
  for (size_t i = 0; i < n; ++i) {
    out[i] = row[px];
    if (++px == pat.width) px = 0;
  }
}

// A straight copy of whole bytes: same format, no translation, no mask.
bool TryCopyRows(const BlitCall& c, const RECTL& r) {
  ULONG bpp = FormatBitsPerPixel(c.dst->iBitmapFormat);
  // Below 8 bpp several pixels share a byte, so a row may start or end inside one. With both codes
  // a source copy, the mask could not change the result.
  if (!test::BlitFastPaths() || c.fore != kRopSrcCopy || c.back != kRopSrcCopy || bpp < 8 ||
      c.src->iBitmapFormat != c.dst->iBitmapFormat) {
    return false;
  }
  size_t bytes_pp = bpp / 8;
  size_t row_bytes = static_cast<size_t>(r.right - r.left) * bytes_pp;
  // A clip part starts inside the call's rectangle, so the source moves by the same offset:
  // rect.left 10, r.left 14 and src_org.x 3 read from column 7.
  LONG sx = c.src_org.x + (r.left - c.rect.left);
  LONG sy = c.src_org.y + (r.top - c.rect.top);
  // Rows go top down with no copy of the source kept. If source and target are one bitmap, the
  // target may not overlap the source from below: moving rows down by 1 would write row 1 and then
  // read it for row 2.
  for (LONG y = r.top; y < r.bottom; ++y, ++sy) {
    // The row number is widened before the multiplication, and lDelta stays signed because it is
    // negative for a bottom-up bitmap.
    BYTE* d = static_cast<BYTE*>(c.dst->pvScan0) + static_cast<ptrdiff_t>(y) * c.dst->lDelta +
              static_cast<ptrdiff_t>(r.left) * bytes_pp;
    const BYTE* s = static_cast<const BYTE*>(c.src->pvScan0) +
                    static_cast<ptrdiff_t>(sy) * c.src->lDelta +
                    static_cast<ptrdiff_t>(sx) * bytes_pp;
    // Within one bitmap the two byte ranges of a row may overlap, which memcpy does not allow.
    std::memmove(d, s, row_bytes);
  }
  return true;
}

// Whole bytes: a target of 8 bits or more a pixel, one ROP3 with a fast
// path, a source (when read) of the target's format without translation.
// A ROP3 is bitwise, so it works on the packed bytes as on the values. The
// pattern's rows are packed once each (up to kPackedPatternRows of them).
constexpr LONG kPackedPatternRows = 64;

// Every refusal comes before the first write, so DrawRect can still draw the whole rectangle by
// values.
bool TryBytes(const BlitCall& c, const RECTL& r, bool identity) {
  ULONG bpp = FormatBitsPerPixel(c.dst->iBitmapFormat);
  bool uses_src = RopUsesSource(c.fore), uses_pat = RopUsesPattern(c.fore);
  if (c.fore != c.back || bpp < 8) return false;
  if (uses_src && (!identity || c.src->iBitmapFormat != c.dst->iBitmapFormat)) return false;
  // An empty run tells whether the code has a fast path at all.
  if (!RopBytes(c.fore, nullptr, nullptr, nullptr, 0)) return false;
  size_t pixel_bytes = bpp / 8;
  size_t n = static_cast<size_t>(r.right - r.left);
  size_t row_bytes = n * pixel_bytes;
  std::vector<BYTE> packed;
  std::vector<uint8_t> ready;
  std::vector<ULONG> values;
  LONG rows = 0;
  if (uses_pat) {
    rows = std::min(c.pattern->height, kPackedPatternRows);
    try {
      // The packed rows, then one for rows past them, packed each time.
      packed.resize(row_bytes * static_cast<size_t>(rows + 1));
      ready.assign(static_cast<size_t>(rows), 0);
      values.resize(n);
    } catch (const std::bad_alloc&) {
      return false;  // the value path needs less
    }
  }
  LONG sx = uses_src ? c.src_org.x + (r.left - c.rect.left) : 0;
  LONG sy = uses_src ? c.src_org.y + (r.top - c.rect.top) : 0;
  for (LONG y = r.top; y < r.bottom; ++y, ++sy) {
    BYTE* d = static_cast<BYTE*>(c.dst->pvScan0) + static_cast<ptrdiff_t>(y) * c.dst->lDelta +
              static_cast<ptrdiff_t>(r.left) * pixel_bytes;
    const BYTE* s = nullptr;
    if (uses_src) {
      s = static_cast<const BYTE*>(c.src->pvScan0) + static_cast<ptrdiff_t>(sy) * c.src->lDelta +
          static_cast<ptrdiff_t>(sx) * pixel_bytes;
    }
    const BYTE* p = nullptr;
    if (uses_pat) {
      LONG py = static_cast<LONG>((int64_t{y} - c.brush_org.y) % c.pattern->height);
      if (py < 0) py += c.pattern->height;
      // Rows from 64 on share the one extra slot at the end: with a pattern 100 high, row 70 uses
      // slot 64.
      BYTE* slot = packed.data() + row_bytes * static_cast<size_t>(std::min(py, rows));
      // A packed row depends only on py, since r.left and n are fixed here, so y and y + height
      // can share it. The shared slot has no ready flag and is refilled each time; testing py
      // first keeps the index inside ready.
      if (py >= rows || !ready[py]) {
        PatternRow(*c.pattern, c.brush_org, r.left, y, n, values.data());
        for (size_t i = 0; i < n; ++i) {
          for (size_t b = 0; b < pixel_bytes; ++b) {
            // The low byte goes first, as pixels lie in memory: 0x112233 at 24 bpp becomes 33 22
            // 11.
            slot[i * pixel_bytes + b] = static_cast<BYTE>(values[i] >> (8 * b));
          }
        }
        if (py < rows) ready[py] = 1;
      }
      p = slot;
    }
    RopBytes(c.fore, p, s, d, row_bytes);
  }
  return true;
}

// Scratch rows of pixel values for target, source, pattern, mask and foreground result, made once
// and reused for every row and clip part.
class RowBuffers {
 public:
  bool Make(size_t n) {
    try {
      for (auto* v : {&d_, &s_, &p_, &m_, &f_}) v->resize(n);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    return true;
  }
  ULONG* d() { return d_.data(); }
  ULONG* s() { return s_.data(); }
  ULONG* p() { return p_.data(); }
  ULONG* m() { return m_.data(); }
  ULONG* f() { return f_.data(); }

 private:
  std::vector<ULONG> d_, s_, p_, m_, f_;
};

void DrawRect(const BlitCall& c, const RECTL& r, XlateRun* xlate, RowBuffers* buf) {
  bool masked = c.fore != c.back;
  bool uses_src = RopUsesSource(c.fore) || RopUsesSource(c.back);
  bool uses_pat = RopUsesPattern(c.fore) || RopUsesPattern(c.back);
  // With a mask the target row is always needed, because either code may keep it: fore 0xCC with
  // back 0xAA leaves the target where the mask is 0.
  bool uses_dst = masked || RopUsesDest(c.fore);
  // The translation is initialized only when a source is read, so uses_src has to be tested before
  // identity().
  if (uses_src && xlate->identity() && TryCopyRows(c, r)) return;
  if (test::BlitFastPaths() && TryBytes(c, r, !uses_src || xlate->identity())) return;
  size_t n = static_cast<size_t>(r.right - r.left);
  LONG dx = r.left - c.rect.left;
  bool direct_copy = test::BlitFastPaths() && !masked && c.fore == kRopSrcCopy;
  for (LONG y = r.top; y < r.bottom; ++y) {
    LONG dy = y - c.rect.top;
    if (uses_dst) ReadRow(c.dst, r.left, y, n, buf->d());
    const ULONG* s = nullptr;
    const ULONG* p = nullptr;
    if (uses_src) {
      // A plain copy reads the source straight into the row it writes.
      ULONG* into = direct_copy ? buf->d() : buf->s();
      ReadRow(c.src, c.src_org.x + dx, c.src_org.y + dy, n, into);
      // Translating before the ROP makes it combine values of the target's format.
      xlate->Apply(into, n);
      s = into;
    }
    if (uses_pat) {
      PatternRow(*c.pattern, c.brush_org, r.left, y, n, buf->p());
      p = buf->p();
    }
    if (!masked) {
      if (!direct_copy) RopRow(c.fore, p, s, buf->d(), n);
    } else {
      ReadRow(c.mask, c.mask_org.x + dx, c.mask_org.y + dy, n, buf->m());
      // Both codes must start from the same target pixels, and RopRow works in place, so the
      // foreground gets its own copy before the background code overwrites the row.
      std::copy(buf->d(), buf->d() + n, buf->f());
      RopRow(c.fore, p, s, buf->f(), n);
      RopRow(c.back, p, s, buf->d(), n);
      const ULONG* m = buf->m();
      for (size_t i = 0; i < n; ++i) {
        if (m[i] & 1) buf->d()[i] = buf->f()[i];
      }
    }
    WriteRow(c.dst, r.left, y, n, buf->d());
  }
}

}  // namespace

TempBitmap::~TempBitmap() {
  if (so_ != nullptr) EngUnlockSurface(so_);
  if (bitmap_ != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
}

// Meant for one call per object, since a second would overwrite the handles. If the lock fails,
// the bitmap stays recorded and the destructor deletes it.
SURFOBJ* TempBitmap::Make(LONG cx, LONG cy, ULONG format, bool zeroed) {
  bitmap_ = EngCreateBitmap(SIZEL{cx, cy}, 0, format,
                            zeroed ? BMF_TOPDOWN : BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
  if (bitmap_ == nullptr) return nullptr;
  so_ = EngLockSurface(reinterpret_cast<HSURF>(bitmap_));
  return so_;
}

RECTL Ordered(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// Disjoint inputs give crossed edges, which IsEmpty detects: 0-5 and 8-10 yield left 8 and right
// 5.
RECTL IntersectRect(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

bool ClipRectsWithin(CLIPOBJ* clip, const RECTL& area, std::vector<RECTL>* out) {
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL || clip->iDComplexity == DC_RECT) {
    const RECTL r = clip != nullptr && clip->iDComplexity == DC_RECT
                        ? IntersectRect(area, Ordered(clip->rclBounds))
                        : area;
    if (!IsEmpty(r)) out->push_back(r);
    return true;
  }
  if (CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0) == kEnumCountExceeded) {
    return false;
  }
  // An ENUMRECTS with room for a full batch; the assertion below guards the cast that relies on
  // the matching layout.
  struct {
    ULONG c;
    RECTL arcl[kEnumBatch];
  } batch;
  static_assert(offsetof(decltype(batch), arcl) == offsetof(ENUMRECTS, arcl));
  BOOL more = TRUE;
  while (more) {
    // The last batch arrives together with FALSE, so its rectangles are still taken before the
    // loop ends.
    more = CLIPOBJ_bEnum(clip, sizeof(batch), reinterpret_cast<ULONG*>(&batch));
    if (batch.c > kEnumBatch) return false;
    for (ULONG i = 0; i < batch.c; ++i) {
      const RECTL part = IntersectRect(area, Ordered(batch.arcl[i]));
      if (!IsEmpty(part)) out->push_back(part);
    }
  }
  return true;
}

bool RunBlit(const BlitCall& call) {
  std::vector<RECTL> rects;
  XlateRun xlate;
  RowBuffers buf;
  try {
    // All parts are gathered before drawing, so a refused clip or a lack of memory leaves the
    // target untouched.
    if (!ClipRectsWithin(call.clip, call.rect, &rects)) return false;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  bool uses_src = RopUsesSource(call.fore) || RopUsesSource(call.back);
  // Done before the test for an empty list, so a bad translation is refused even when the clip
  // hides everything.
  if (uses_src && !xlate.Init(call.xlate, call.src->iBitmapFormat)) return false;
  if (rects.empty()) return true;
  // Sized for the whole rectangle; every clip part was cut to it, so no row can be wider.
  if (!buf.Make(static_cast<size_t>(call.rect.right - call.rect.left))) return false;
  for (const RECTL& r : rects) DrawRect(call, r, &xlate, &buf);
  return true;
}

}  // namespace platform::gdi
