#include "platform/gdi/stretch.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/blit_core.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/pixel_rows.h"
#include "platform/gdi/rop.h"
#include "platform/gdi/streamed_bitmap.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"

namespace platform::gdi {
namespace {

// The classic 8 x 8 ordered-dither matrix: each cell's rank among 64.
constexpr BYTE kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// One axis of the mapping from target to source.
struct Axis {
  LONG dst_lo = 0;  // the ordered target rectangle
  LONG dst_len = 0;
  LONG src_lo = 0;  // the ordered source rectangle
  LONG src_len = 0;
  bool mirror = false;
  bool combine = false;  // the mode merges the source pixels a target pixel covers

  LONG Flip(LONG i) const { return mirror ? dst_len - 1 - i : i; }
  // The source pixel under the centre of the i-th target pixel.
  LONG Sample(LONG i) const {
    int64_t j = Flip(i);
    return src_lo + static_cast<LONG>((2 * j + 1) * src_len / (2 * int64_t{dst_len}));
  }
  // The source pixels the i-th target pixel takes: [lo, hi).
  void Cover(LONG i, LONG* lo, LONG* hi) const {
    if (!combine || src_len <= dst_len) {
      *lo = Sample(i);
      *hi = *lo + 1;
      return;
    }
    int64_t j = Flip(i);
    *lo = src_lo + static_cast<LONG>(j * src_len / dst_len);
    *hi = src_lo + static_cast<LONG>((j + 1) * src_len / dst_len);
  }
};

// The target indices [*i0, *i1) inside [bound_lo, bound_hi) whose source
// pixel lies in [0, src_size) and, with a mask, whose mask pixel (mask_off
// + source offset) lies in [0, mask_size). The samples run monotonically,
// so these indices are one run.
void Visible(const Axis& a, LONG bound_lo, LONG bound_hi, LONG src_size, const LONG* mask_off,
             LONG mask_size, LONG* i0, LONG* i1) {
  int64_t from = std::max<int64_t>(0, int64_t{bound_lo} - a.dst_lo);
  int64_t to = std::min<int64_t>(a.dst_len, int64_t{bound_hi} - a.dst_lo);
  *i0 = *i1 = 0;
  bool found = false;
  for (int64_t i = from; i < to; ++i) {
    LONG s = a.Sample(static_cast<LONG>(i));
    bool in = s >= 0 && s < src_size;
    if (mask_off != nullptr) {
      int64_t m = int64_t{*mask_off} + (s - a.src_lo);
      in = in && m >= 0 && m < mask_size;
    }
    if (in) {
      if (!found) *i0 = static_cast<LONG>(i);
      found = true;
      *i1 = static_cast<LONG>(i + 1);
    }
  }
}

Axis MakeAxis(LONG d0, LONG d1, LONG s0, LONG s1, bool combine) {
  Axis a;
  a.dst_lo = std::min(d0, d1);
  a.dst_len = static_cast<LONG>(std::min<int64_t>(std::abs(int64_t{d1} - d0), INT32_MAX));
  a.src_lo = std::min(s0, s1);
  a.src_len = static_cast<LONG>(std::min<int64_t>(std::abs(int64_t{s1} - s0), INT32_MAX));
  a.mirror = (d0 > d1) != (s0 > s1);
  a.combine = combine;
  return a;
}

struct Stretch {
  Axis x, y;
  LONG ix0 = 0, ix1 = 0, iy0 = 0, iy1 = 0;  // visible target indices
  ULONG mode = COLORONCOLOR;
};

// The source's rows: its bits, or the rows a streamed bitmap holds, which
// are made readable a span at a time.
class SourceRows {
 public:
  SourceRows(const SURFOBJ* so, StreamedRows* stream) : so_(so), stream_(stream) {}
  bool streamed() const { return stream_ != nullptr; }
  // Pixels a row.
  LONG width() const { return so_->sizlBitmap.cx; }
  // Rows [lo, hi) readable; false when a streamed bitmap's rows fail.
  bool Hold(LONG lo, LONG hi) { return stream_ == nullptr || stream_->Hold(lo, hi); }
  const BYTE* Row(LONG y) const {
    return stream_ != nullptr
               ? stream_->Row(y)
               : static_cast<const BYTE*>(so_->pvScan0) + static_cast<ptrdiff_t>(y) * so_->lDelta;
  }
  // Row y as a bitmap of that one row, for the pixel readers.
  SURFOBJ View(LONG y) const {
    SURFOBJ view = *so_;
    view.pvScan0 = const_cast<BYTE*>(Row(y));
    view.sizlBitmap.cy = 1;
    return view;
  }

 private:
  const SURFOBJ* so_;
  StreamedRows* stream_;
};

// The source rows target rows [t0, t1) of the visible target take.
void SourceSpan(const Stretch& st, LONG t0, LONG t1, LONG* lo, LONG* hi) {
  LONG a0, a1, b0, b1;
  st.y.Cover(st.iy0 + t0, &a0, &a1);
  st.y.Cover(st.iy0 + t1 - 1, &b0, &b1);
  *lo = std::min(a0, b0);
  *hi = std::max(a1, b1);
}

// Where FillSource writes: the surface, the pixel of the visible target's
// top-left on it, and the translation applied on the way (null: the source
// values as they are).
struct Out {
  SURFOBJ* so = nullptr;
  POINTL at{0, 0};
  XlateRun* xlate = nullptr;
};

// Target pixels [t, t + count) that take source pixels in a row, from the
// source row's byte `from` on: one copy each.
struct CopySpan {
  LONG t;
  LONG count;
  size_t from;
};

// Rows [y0, y1) of the visible target of GatherRows. A row that repeats is
// copied from the one written before it in the same band.
void GatherBand(const Stretch& st, const SourceRows& src, const size_t* offset,
                const std::vector<CopySpan>& spans, LONG w, size_t bytes_pp, const Out& out,
                LONG y0, LONG y1) {
  const size_t row_bytes = static_cast<size_t>(w) * bytes_pp;
  const size_t src_bytes = static_cast<size_t>(src.width()) * bytes_pp;
  const BYTE* last = nullptr;
  LONG last_sy = -1;
  for (LONG ty = y0; ty < y1; ++ty) {
    LONG ylo, yhi;
    st.y.Cover(st.iy0 + ty, &ylo, &yhi);
    BYTE* d = static_cast<BYTE*>(out.so->pvScan0) +
              static_cast<ptrdiff_t>(out.at.y + ty) * out.so->lDelta +
              static_cast<ptrdiff_t>(out.at.x) * bytes_pp;
    if (ylo == last_sy) {
      std::memcpy(d, last, row_bytes);
      last = d;
      continue;
    }
    const BYTE* s = src.Row(ylo);
    if (!spans.empty()) {
      for (const CopySpan& span : spans)
        std::memcpy(d + static_cast<size_t>(span.t) * bytes_pp, s + span.from,
                    static_cast<size_t>(span.count) * bytes_pp);
      last = d;
      last_sy = ylo;
      continue;
    }
    switch (bytes_pp) {
      case 1:
        for (LONG t = 0; t < w; ++t) d[t] = s[offset[t]];
        break;
      case 3: {
        // A pixel moves as four bytes where its source row goes on past it:
        // the fourth byte lands on the next pixel's first, which that pixel
        // writes again. The last pixel, and those at the source row's end,
        // move as three.
        LONG t = 0;
        for (; t + 1 < w; ++t) {
          const BYTE* q = s + offset[t];
          BYTE* o = d + 3 * static_cast<size_t>(t);
          if (offset[t] + 4 <= src_bytes) {
            uint32_t v;
            std::memcpy(&v, q, 4);
            std::memcpy(o, &v, 4);
          } else {
            o[0] = q[0];
            o[1] = q[1];
            o[2] = q[2];
          }
        }
        for (; t < w; ++t) {
          const BYTE* q = s + offset[t];
          BYTE* o = d + 3 * static_cast<size_t>(t);
          o[0] = q[0];
          o[1] = q[1];
          o[2] = q[2];
        }
        break;
      }
      default:
        for (LONG t = 0; t < w; ++t) std::memcpy(d + bytes_pp * t, s + offset[t], bytes_pp);
        break;
    }
    last = d;
    last_sy = ylo;
  }
}

// A gather this large is split into bands of rows, one a thread: a page
// image takes tens of milliseconds on one core. The bands write disjoint
// rows and read only the source, so the result does not depend on the split.
constexpr size_t kBandedGatherBytes = size_t{8} << 20;
constexpr unsigned kMaxGatherThreads = 4;
std::atomic<unsigned> g_forced_bands{0};
// The target rows gathered from one span of a streamed source: the span is
// what the source holds at a time.
constexpr size_t kStreamedRunBytes = size_t{2} << 20;

// The cores this process may run on: taskset and cpusets narrow them, which
// hardware_concurrency does not see, and a thread more than the cores only
// waits its turn.
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Target rows [y0, y1) of GatherRows, split into bands of rows gathered by
// threads of their own when they are many.
void GatherRun(const Stretch& st, const SourceRows& src, const size_t* offset,
               const std::vector<CopySpan>& spans, LONG w, size_t bytes_pp, const Out& out,
               LONG y0, LONG y1) {
  const LONG h = y1 - y0;
  const size_t bytes = static_cast<size_t>(w) * bytes_pp * static_cast<size_t>(h);
  unsigned bands = g_forced_bands.load(std::memory_order_relaxed);
  if (bands == 0 && bytes >= kBandedGatherBytes)
    bands = std::clamp(UsableCores(), 1u, kMaxGatherThreads);
  bands = static_cast<unsigned>(std::clamp<LONG>(static_cast<LONG>(bands), 1, h));
  auto band = [&](unsigned i) {
    GatherBand(st, src, offset, spans, w, bytes_pp, out,
               y0 + static_cast<LONG>(int64_t{h} * i / bands),
               y0 + static_cast<LONG>(int64_t{h} * (i + 1) / bands));
  };
  std::vector<std::thread> helpers;
  std::vector<unsigned> left;  // bands no thread could be started for
  try {
    helpers.reserve(bands);
    left.reserve(bands);
  } catch (const std::bad_alloc&) {
    bands = 1;  // no room to track threads: one band on this one
  }
  for (unsigned i = 1; i < bands; ++i) {
    try {
      helpers.emplace_back(band, i);
    } catch (const std::system_error&) {
      left.push_back(i);
    }
  }
  band(0);
  for (unsigned i : left) band(i);
  for (std::thread& t : helpers) t.join();
}

enum class Gathered { kNo, kDone, kFailed };

// A shrink by a little (a page picture fitted to the printable area) takes
// long runs of neighbouring source pixels, each moved by one copy; when
// the runs are short (an enlargement repeats pixels) the pixels are
// gathered one by one, and no spans are made.
constexpr LONG kMinSpanPixels = 4;

std::vector<CopySpan> CopySpans(const std::vector<size_t>& offset, LONG w, size_t bytes_pp) {
  LONG count = w > 0 ? 1 : 0;
  for (LONG t = 1; t < w; ++t)
    if (offset[t] != offset[t - 1] + bytes_pp) ++count;
  std::vector<CopySpan> spans;
  if (count == 0 || w / count < kMinSpanPixels) return spans;
  try {
    spans.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return spans;  // gathered one by one
  }
  spans.push_back({0, 1, offset[0]});
  for (LONG t = 1; t < w; ++t) {
    if (offset[t] == offset[t - 1] + bytes_pp)
      ++spans.back().count;
    else
      spans.push_back({t, 1, offset[t]});
  }
  return spans;
}

// Whole-byte pixels of the same format and no translation, one source
// pixel a target pixel: the target row is gathered from the source row's
// bytes, and a row that repeats is copied from the one written before. A
// streamed source is gathered a run of rows at a time, each run's source
// rows held while it is gathered.
Gathered GatherRows(const Stretch& st, const SURFOBJ* so, SourceRows& src,
                    const std::vector<LONG>& lo, const Out& out) {
  ULONG bpp = FormatBitsPerPixel(so->iBitmapFormat);
  if (!test::BlitFastPaths() || bpp % 8 != 0 || out.so->iBitmapFormat != so->iBitmapFormat ||
      (out.xlate != nullptr && !out.xlate->identity())) {
    return Gathered::kNo;
  }
  // A mode that merges what a target pixel covers, on an axis that shrinks.
  auto merges = [](const Axis& a) { return a.combine && a.src_len > a.dst_len; };
  if (merges(st.x) || merges(st.y)) return Gathered::kNo;
  const size_t bytes_pp = bpp / 8;
  const LONG w = st.ix1 - st.ix0, h = st.iy1 - st.iy0;
  std::vector<size_t> offset(static_cast<size_t>(w));
  for (LONG t = 0; t < w; ++t) offset[t] = static_cast<size_t>(lo[t]) * bytes_pp;
  const std::vector<CopySpan> spans = CopySpans(offset, w, bytes_pp);
  const size_t row_bytes = std::max<size_t>(static_cast<size_t>(w) * bytes_pp, 1);
  const LONG run = src.streamed() ? static_cast<LONG>(std::clamp<size_t>(
                                        kStreamedRunBytes / row_bytes, 1, static_cast<size_t>(h)))
                                  : h;
  for (LONG y0 = 0; y0 < h; y0 += run) {
    const LONG y1 = std::min(h, y0 + run);
    LONG src_lo, src_hi;
    SourceSpan(st, y0, y1, &src_lo, &src_hi);
    if (!src.Hold(src_lo, src_hi)) return Gathered::kFailed;
    GatherRun(st, src, offset.data(), spans, w, bytes_pp, out, y0, y1);
  }
  return Gathered::kDone;
}

// The scaled source pixels of the visible target, in the source's values
// (COLORONCOLOR, BLACKONWHITE, WHITEONBLACK) or dithered to the target's
// white and black (halftone); translated when out says so.
bool FillSource(const Stretch& st, const SURFOBJ* src, SourceRows& rows, XlateRun* run,
                POINTL ht_org, bool halftone, const Out& out) {
  LONG w = st.ix1 - st.ix0;
  std::vector<LONG> lo(w), hi(w);
  LONG xmin = INT32_MAX, xmax = INT32_MIN;
  for (LONG t = 0; t < w; ++t) {
    st.x.Cover(st.ix0 + t, &lo[t], &hi[t]);
    lo[t] = std::max<LONG>(lo[t], 0);
    hi[t] = std::min<LONG>(hi[t], src->sizlBitmap.cx);
    xmin = std::min(xmin, lo[t]);
    xmax = std::max(xmax, hi[t]);
  }
  if (!halftone) {
    const Gathered gathered = GatherRows(st, src, rows, lo, out);
    if (gathered != Gathered::kNo) return gathered == Gathered::kDone;
  }
  const bool translate = !halftone && out.xlate != nullptr && !out.xlate->identity();
  std::vector<ULONG> row(static_cast<size_t>(xmax - xmin)), acc(w), put(translate ? w : 0);
  bool use_and = st.mode == BLACKONWHITE;
  LONG last_lo = 0, last_hi = 0;
  ULONG white = run->MonoPixel(true), black = run->MonoPixel(false);
  for (LONG ty = 0; ty < st.iy1 - st.iy0; ++ty) {
    LONG ylo, yhi;
    st.y.Cover(st.iy0 + ty, &ylo, &yhi);
    ylo = std::max<LONG>(ylo, 0);
    yhi = std::min<LONG>(yhi, src->sizlBitmap.cy);
    // Enlarging repeats rows: the row made last time is the row again.
    bool again = !halftone && ty > 0 && ylo == last_lo && yhi == last_hi;
    last_lo = ylo;
    last_hi = yhi;
    if (!again && !rows.Hold(ylo, yhi)) return false;
    for (LONG sy = ylo; sy < yhi && !again; ++sy) {
      const SURFOBJ view = rows.View(sy);
      ReadRow(&view, xmin, 0, row.size(), row.data());
      for (LONG t = 0; t < w; ++t) {
        ULONG v = row[lo[t] - xmin];
        for (LONG sx = lo[t] + 1; sx < hi[t]; ++sx) {
          v = use_and ? v & row[sx - xmin] : v | row[sx - xmin];
        }
        if (sy == ylo) {
          acc[t] = v;
        } else {
          acc[t] = use_and ? acc[t] & v : acc[t] | v;
        }
      }
    }
    if (halftone) {
      LONG y = st.y.dst_lo + st.iy0 + ty;
      for (LONG t = 0; t < w; ++t) {
        ULONG c = run->SourceColor(acc[t]);
        ULONG lum = (299 * ((c >> 16) & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * (c & 0xFF)) / 1000;
        LONG x = st.x.dst_lo + st.ix0 + t;
        int rank = HalftoneRank(x - ht_org.x, y - ht_org.y);
        acc[t] = lum * 128 > static_cast<ULONG>(2 * rank + 1) * 255 ? white : black;
      }
    }
    const ULONG* values = acc.data();
    if (translate) {
      // acc stays in source values for the rows that repeat it.
      std::copy(acc.begin(), acc.end(), put.begin());
      out.xlate->Apply(put.data(), put.size());
      values = put.data();
    }
    WriteRow(out.so, out.at.x, out.at.y + ty, acc.size(), values);
  }
  return true;
}

// The mask pixels under the visible target's centres.
void FillMask(const Stretch& st, const SURFOBJ* mask, POINTL mask_pt, SURFOBJ* out) {
  LONG w = st.ix1 - st.ix0;
  std::vector<ULONG> row(w);
  for (LONG ty = 0; ty < st.iy1 - st.iy0; ++ty) {
    LONG my = mask_pt.y + (st.y.Sample(st.iy0 + ty) - st.y.src_lo);
    for (LONG t = 0; t < w; ++t) {
      LONG mx = mask_pt.x + (st.x.Sample(st.ix0 + t) - st.x.src_lo);
      ReadPixel(mask, mx, my, &row[t]);
    }
    WriteRow(out, 0, ty, row.size(), row.data());
  }
}

// The addresses a bitmap's rows take: [*lo, *hi).
void BitsRange(const SURFOBJ* so, uintptr_t* lo, uintptr_t* hi) {
  const auto scan0 = reinterpret_cast<uintptr_t>(so->pvScan0);
  const uintptr_t stride = static_cast<uintptr_t>(std::llabs(so->lDelta));
  const uintptr_t span = stride * static_cast<uintptr_t>(so->sizlBitmap.cy - 1);
  *lo = so->lDelta < 0 ? scan0 - span : scan0;
  *hi = *lo + span + stride;
}

// A plain copy (SRCCOPY, no mask) needs no scaled temporary when the clip
// is at most one rectangle (the visible part lies inside it) and the
// target's bits are not the source's (the temporary reads the source
// whole before anything is written).
bool DrawsDirect(const SURFOBJ* dst, const SURFOBJ* src, const CLIPOBJ* clip, BYTE fore,
                 BYTE back) {
  if (!test::BlitFastPaths() || fore != kRopSrcCopy || back != kRopSrcCopy) return false;
  if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL && clip->iDComplexity != DC_RECT) {
    return false;
  }
  uintptr_t d0, d1, s0, s1;
  BitsRange(dst, &d0, &d1);
  BitsRange(src, &s0, &s1);
  return d1 <= s0 || s1 <= d0;
}

BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

int HalftoneRank(LONG x, LONG y) { return kBayer[y & 7][x & 7]; }

namespace test {
void SetStretchBands(unsigned bands) { g_forced_bands = bands; }
}  // namespace test

BOOL StretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                const POINTL* ht_org, const RECTL* dst_rect, const RECTL* src_rect,
                const POINTL* mask_pt, ULONG mode, const EnginePattern* pattern, ROP4 rop4) {
  BYTE fore = static_cast<BYTE>(rop4), back = static_cast<BYTE>(rop4 >> 8);
  bool uses_src = RopUsesSource(fore) || RopUsesSource(back);
  bool masked = fore != back;
  if (!IsBlittable(dst) || dst_rect == nullptr || mode < BLACKONWHITE || mode > HALFTONE) {
    return Refuse();
  }
  if ((uses_src || masked) && (!IsBlittable(src) || src_rect == nullptr)) return Refuse();
  if (masked && (!IsBlittable(mask) || mask->iBitmapFormat != BMF_1BPP || mask_pt == nullptr)) {
    return Refuse();
  }
  POINTL zero{0, 0};
  if (!uses_src && !masked) {
    // Nothing is scaled: the pattern and the target alone.
    return BitBlt(dst, nullptr, nullptr, clip, nullptr, dst_rect, nullptr, nullptr, pattern, &zero,
                  rop4);
  }
  bool combine = mode == BLACKONWHITE || mode == WHITEONBLACK;
  Stretch st;
  st.mode = mode;
  st.x = MakeAxis(dst_rect->left, dst_rect->right, src_rect->left, src_rect->right, combine);
  st.y = MakeAxis(dst_rect->top, dst_rect->bottom, src_rect->top, src_rect->bottom, combine);
  if (st.x.dst_len == 0 || st.y.dst_len == 0 || st.x.src_len == 0 || st.y.src_len == 0) {
    return TRUE;
  }
  // A streamed source is read a span of rows at a time, top to bottom; a
  // mirrored one, a streamed target or mask are made whole first.
  StreamedRows* stream = uses_src ? StreamedRowsOf(src) : nullptr;
  if (stream != nullptr && st.y.mirror) {
    if (!FillStreamedBitmap(src)) return FALSE;
    stream = nullptr;
  }
  if (!FillStreamedBitmap(dst) || (masked && !FillStreamedBitmap(mask))) return FALSE;
  SourceRows rows(src, stream);
  // A streamed source whose rows fail fails the call.
  auto failed = [] {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  };
  RECTL bounds{0, 0, dst->sizlBitmap.cx, dst->sizlBitmap.cy};
  if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL) {
    bounds = IntersectRect(bounds, Ordered(clip->rclBounds));
  }
  LONG mx = masked ? mask_pt->x : 0, my = masked ? mask_pt->y : 0;
  Visible(st.x, bounds.left, bounds.right, src->sizlBitmap.cx, masked ? &mx : nullptr,
          masked ? mask->sizlBitmap.cx : 0, &st.ix0, &st.ix1);
  Visible(st.y, bounds.top, bounds.bottom, src->sizlBitmap.cy, masked ? &my : nullptr,
          masked ? mask->sizlBitmap.cy : 0, &st.iy0, &st.iy1);
  LONG w = st.ix1 - st.ix0, h = st.iy1 - st.iy0;
  if (w <= 0 || h <= 0) return TRUE;
  bool halftone = mode == HALFTONE && dst->iBitmapFormat == BMF_1BPP;
  XlateRun run;
  if (!run.Init(xlate, src->iBitmapFormat)) return FALSE;
  RECTL visible{st.x.dst_lo + st.ix0, st.y.dst_lo + st.iy0, st.x.dst_lo + st.ix1,
                st.y.dst_lo + st.iy1};
  if (DrawsDirect(dst, src, clip, fore, back)) {
    try {
      return FillSource(st, src, rows, &run, ht_org ? *ht_org : zero, halftone,
                        Out{dst, POINTL{visible.left, visible.top}, halftone ? nullptr : &run})
                 ? TRUE
                 : failed();
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
  }
  TempBitmap scaled, scaled_mask;
  SURFOBJ* temp = nullptr;
  SURFOBJ* temp_mask = nullptr;
  // Both temporaries are written row by row in full below.
  try {
    if (uses_src) {
      temp = scaled.Make(w, h, halftone ? BMF_1BPP : src->iBitmapFormat, true);
      if (temp == nullptr) return FALSE;
      if (!FillSource(st, src, rows, &run, ht_org ? *ht_org : zero, halftone, Out{temp}))
        return failed();
    }
    if (masked) {
      temp_mask = scaled_mask.Make(w, h, BMF_1BPP, true);
      if (temp_mask == nullptr) return FALSE;
      FillMask(st, mask, *mask_pt, temp_mask);
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return BitBlt(dst, temp, temp_mask, clip, halftone ? nullptr : xlate, &visible, &zero, &zero,
                pattern, &zero, rop4);
}

}  // namespace platform::gdi

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                   XLATEOBJ* pxlo, COLORADJUSTMENT* /*pca*/, POINTL* pptlHTOrg, RECTL* prclDest,
                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  return platform::gdi::StretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pptlHTOrg, prclDest,
                                   prclSrc, pptlMask, iMode, nullptr,
                                   psoMask != nullptr ? 0xAACC : 0xCCCC);
}

BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                      XLATEOBJ* pxlo, COLORADJUSTMENT* /*pca*/, POINTL* pptlHTOrg, RECTL* prclDest,
                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  platform::gdi::EnginePattern pattern;
  if (!platform::gdi::RealizeForRop(pbo, rop4, &pattern)) return FALSE;
  return platform::gdi::StretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pptlHTOrg, prclDest,
                                   prclSrc, pptlMask, iMode,
                                   pattern.values.empty() ? nullptr : &pattern, rop4);
}
