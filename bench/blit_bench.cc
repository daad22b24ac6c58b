// The software blitter over an A4 600-dpi band (4960 x 512 pixels): the
// copies, conversions, pattern fill and stretches the graphics module asks
// of the engine. Bytes processed are the source's pixels (the target's for
// the pattern fill); the counter `ratio` is the call's time over a plain
// memcpy of as many bytes in the same run (both in thread CPU time). Before timing, each benchmark
// draws once with the fast paths and once with the generic evaluator and
// stops with an error when the two differ.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/gdi/blit.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/stretch.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"

namespace {

namespace gdi = platform::gdi;

// Nanoseconds of this thread's CPU time: on a shared machine the wall clock
// counts other programs' turns too.
double ThreadNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

constexpr LONG kBandW = 4960;
constexpr LONG kBandH = 512;

class Bitmap {
 public:
  Bitmap(LONG cx, LONG cy, ULONG format) {
    bitmap_ = EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr);
    if (bitmap_ != nullptr) so_ = EngLockSurface(reinterpret_cast<HSURF>(bitmap_));
  }
  ~Bitmap() {
    if (so_ != nullptr) EngUnlockSurface(so_);
    if (bitmap_ != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
  }
  SURFOBJ* so() const { return so_; }
  HSURF handle() const { return reinterpret_cast<HSURF>(bitmap_); }
  // Pixels of a smooth picture with some noise, as a scanned page has.
  void Picture() {
    ULONG bpp = gdi::FormatBitsPerPixel(so_->iBitmapFormat);
    uint32_t noise = 1;
    for (LONG y = 0; y < so_->sizlBitmap.cy; ++y) {
      for (LONG x = 0; x < so_->sizlBitmap.cx; ++x) {
        noise = noise * 1664525u + 1013904223u;
        ULONG v = ((x * 255 / so_->sizlBitmap.cx) << 16) | ((y * 255 / so_->sizlBitmap.cy) << 8) |
                  ((x + y) & 0xFF) | ((noise >> 28) & 0x3);
        gdi::WritePixel(so_, x, y, bpp == 32 ? v : v & ((1u << bpp) - 1));
      }
    }
  }
  std::vector<BYTE> Bits() const {
    const BYTE* p = static_cast<const BYTE*>(so_->pvBits);
    return std::vector<BYTE>(p, p + so_->cjBits);
  }
  void Clear() { std::memset(so_->pvBits, 0, so_->cjBits); }

 private:
  HBITMAP bitmap_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

// Nanoseconds of the fastest of a few memcpy runs of bytes.
double MemcpyNs(size_t bytes) {
  std::vector<BYTE> a(bytes, 1), b(bytes);
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    double t0 = ThreadNs();
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    best = std::min(best, ThreadNs() - t0);
  }
  return best;
}

// Checks the fast result against the generic one, then times draw.
void Run(benchmark::State& state, Bitmap* dst, size_t source_bytes,
         const std::function<BOOL()>& draw) {
  dst->Clear();
  if (!draw()) return state.SkipWithError("the call failed");
  std::vector<BYTE> fast = dst->Bits();
  dst->Clear();
  gdi::test::SetBlitFastPaths(false);
  BOOL ok = draw();
  gdi::test::SetBlitFastPaths(true);
  if (!ok || dst->Bits() != fast) {
    return state.SkipWithError("the fast path differs from the generic evaluator");
  }
  double memcpy_ns = MemcpyNs(source_bytes);
  double total_ns = 0;
  for (auto _ : state) {
    double t0 = ThreadNs();
    benchmark::DoNotOptimize(draw());
    total_ns += ThreadNs() - t0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source_bytes));
  state.counters["ratio"] = total_ns / static_cast<double>(state.iterations()) / memcpy_ns;
}

void BM_EngBitBlt_SrcCopy24(benchmark::State& state) {
  Bitmap src(kBandW, kBandH, BMF_24BPP), dst(kBandW, kBandH, BMF_24BPP);
  src.Picture();
  RECTL r{0, 0, kBandW, kBandH};
  POINTL pt{0, 0};
  Run(state, &dst, src.so()->cjBits, [&] {
    return EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &r, &pt, nullptr, nullptr,
                     nullptr, 0xCCCC);
  });
}
BENCHMARK(BM_EngBitBlt_SrcCopy24)->Unit(benchmark::kMillisecond);

void BM_EngBitBlt_Pal8To24(benchmark::State& state) {
  Bitmap src(kBandW, kBandH, BMF_8BPP), dst(kBandW, kBandH, BMF_24BPP);
  src.Picture();
  std::vector<ULONG> colors(256);
  for (ULONG i = 0; i < 256; ++i) colors[i] = (i * 0x010203u) & 0xFFFFFF;
  HPALETTE pal = EngCreatePalette(PAL_INDEXED, 256, colors.data(), 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  XLATEOBJ* xo = gdi::CreateXlate(pal, bgr);
  RECTL r{0, 0, kBandW, kBandH};
  POINTL pt{0, 0};
  Run(state, &dst, src.so()->cjBits, [&] {
    return EngBitBlt(dst.so(), src.so(), nullptr, nullptr, xo, &r, &pt, nullptr, nullptr, nullptr,
                     0xCCCC);
  });
  gdi::DeleteXlate(xo);
  EngDeletePalette(pal);
  EngDeletePalette(bgr);
}
BENCHMARK(BM_EngBitBlt_Pal8To24)->Unit(benchmark::kMillisecond);

void BM_EngBitBlt_24To1(benchmark::State& state) {
  Bitmap src(kBandW, kBandH, BMF_24BPP), dst(kBandW, kBandH, BMF_1BPP);
  src.Picture();
  ULONG bw[] = {0x000000, 0xFFFFFF};
  HPALETTE mono = EngCreatePalette(PAL_INDEXED, 2, bw, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  XLATEOBJ* xo = gdi::CreateXlate(bgr, mono);
  RECTL r{0, 0, kBandW, kBandH};
  POINTL pt{0, 0};
  Run(state, &dst, src.so()->cjBits, [&] {
    return EngBitBlt(dst.so(), src.so(), nullptr, nullptr, xo, &r, &pt, nullptr, nullptr, nullptr,
                     0xCCCC);
  });
  gdi::DeleteXlate(xo);
  EngDeletePalette(mono);
  EngDeletePalette(bgr);
}
BENCHMARK(BM_EngBitBlt_24To1)->Unit(benchmark::kMillisecond);

void BM_EngBitBlt_PatInvert(benchmark::State& state) {
  Bitmap dst(kBandW, kBandH, BMF_24BPP), pattern(8, 8, BMF_24BPP);
  pattern.Picture();
  gdi::BrushSpec spec;
  spec.pattern = pattern.handle();
  BRUSHOBJ* brush = gdi::CreateBrush(spec);
  RECTL r{0, 0, kBandW, kBandH};
  Run(state, &dst, dst.so()->cjBits, [&] {
    return EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush,
                     nullptr, 0x5A5A);
  });
  gdi::DeleteBrush(brush);
}
BENCHMARK(BM_EngBitBlt_PatInvert)->Unit(benchmark::kMillisecond);

void StretchBench(benchmark::State& state, LONG src_w, LONG src_h, LONG dst_w, LONG dst_h) {
  Bitmap src(src_w, src_h, BMF_24BPP), dst(dst_w, dst_h, BMF_24BPP);
  src.Picture();
  RECTL d{0, 0, dst_w, dst_h}, s{0, 0, src_w, src_h};
  Run(state, &dst, src.so()->cjBits, [&] {
    return EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s,
                         nullptr, COLORONCOLOR);
  });
}

void BM_EngStretchBlt_Double(benchmark::State& state) {
  StretchBench(state, kBandW / 2, kBandH / 2, kBandW, kBandH);
}
BENCHMARK(BM_EngStretchBlt_Double)->Unit(benchmark::kMillisecond);

void BM_EngStretchBlt_Half(benchmark::State& state) {
  StretchBench(state, kBandW, kBandH, kBandW / 2, kBandH / 2);
}
BENCHMARK(BM_EngStretchBlt_Half)->Unit(benchmark::kMillisecond);

// A whole A4 600-dpi picture onto a printable area of 4764 x 6737, as the
// graphics module stretches a page image into its temporary. Arg 0: the
// bands the engine picks (a thread each); 1: one band, on the caller's
// thread. Wall time: the bands run on threads of their own.
void BM_EngStretchBlt_Page(benchmark::State& state) {
  constexpr LONG kPageW = 4960, kPageH = 7016, kAreaW = 4764, kAreaH = 6737;
  Bitmap src(kPageW, kPageH, BMF_24BPP), dst(kAreaW, kAreaH, BMF_24BPP);
  if (src.so() == nullptr || dst.so() == nullptr) return state.SkipWithError("no bitmaps");
  // Noise-free rows are enough for a copy that never looks at the values.
  for (LONG y = 0; y < kPageH; ++y)
    std::memset(static_cast<BYTE*>(src.so()->pvScan0) + y * src.so()->lDelta, y & 0xFF,
                static_cast<size_t>(src.so()->lDelta));
  RECTL d{0, 0, kAreaW, kAreaH}, s{0, 0, kPageW, kPageH};
  auto draw = [&] {
    return EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s,
                         nullptr, COLORONCOLOR);
  };
  gdi::test::SetStretchBands(1);
  const BOOL one_ok = draw();
  const std::vector<BYTE> one = dst.Bits();
  gdi::test::SetStretchBands(static_cast<unsigned>(state.range(0)));
  dst.Clear();
  if (!one_ok || !draw() || dst.Bits() != one) {
    gdi::test::SetStretchBands(0);
    return state.SkipWithError("the bands differ from one band");
  }
  for (auto _ : state) benchmark::DoNotOptimize(draw());
  gdi::test::SetStretchBands(0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * src.so()->cjBits);
}
BENCHMARK(BM_EngStretchBlt_Page)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
