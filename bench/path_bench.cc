// The engine's own path drawing over an A4 600-dpi band (4960 x 512 pixels,
// 24 bpp), as banding mode asks of it: a large filled ellipse (four
// Béziers), and a wave of twenty Béziers stroked 24 pixels wide with round
// joins and caps, and cosmetic. Items processed are the pixels the band
// holds.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/gdi/brush.h"
#include "platform/gdi/path.h"
#include "platform/gdi/path_draw.h"
#include "platform/gdi/surface.h"

namespace {

namespace gdi = platform::gdi;

constexpr LONG kBandW = 4960;
constexpr LONG kBandH = 512;
// Control-arm length, as a share of the radius, with which one cubic Bézier closely follows a
// quarter circle.
constexpr double kK = 0.5522847498;

// Converts pixels to the engine's 28.4 fixed point, 16 units to a pixel, rounding to the nearest
// unit: 2.5 becomes 40.
POINTFIX Fx(double x, double y) {
  return POINTFIX{static_cast<FIX>(std::lround(x * 16)), static_cast<FIX>(std::lround(y * 16))};
}

// The band, a solid brush and the path of a benchmark, freed at the end.
class Band {
 public:
  Band() {
    bitmap_ = EngCreateBitmap(SIZEL{kBandW, kBandH}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    so_ = EngLockSurface(reinterpret_cast<HSURF>(bitmap_));
    gdi::BrushSpec spec;
    spec.solid_color = 0x336699;
    brush_ = gdi::CreateBrush(spec);
    path_ = gdi::CreatePath();
  }
  // The surface is unlocked before it is deleted, and deleted through bitmap_, because so_ may not
  // be used after the unlock.
  ~Band() {
    EngDeletePath(path_);
    gdi::DeleteBrush(brush_);
    EngUnlockSurface(so_);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
  }
  SURFOBJ* so() const { return so_; }
  BRUSHOBJ* brush() const { return brush_; }
  PATHOBJ* path() const { return path_; }

 private:
  HBITMAP bitmap_;
  SURFOBJ* so_;
  BRUSHOBJ* brush_;
  PATHOBJ* path_;
};

// Starts at the rightmost point and joins four quarter arcs end to end; the arms scale with each
// radius, so rx 2400 gives kx of about 1325.
void Ellipse(PATHOBJ* po, double cx, double cy, double rx, double ry) {
  double kx = rx * kK, ky = ry * kK;
  gdi::PathMoveTo(po, Fx(cx + rx, cy));
  gdi::PathBezierTo(po, Fx(cx + rx, cy + ky), Fx(cx + kx, cy + ry), Fx(cx, cy + ry));
  gdi::PathBezierTo(po, Fx(cx - kx, cy + ry), Fx(cx - rx, cy + ky), Fx(cx - rx, cy));
  gdi::PathBezierTo(po, Fx(cx - rx, cy - ky), Fx(cx - kx, cy - ry), Fx(cx, cy - ry));
  gdi::PathBezierTo(po, Fx(cx + kx, cy - ry), Fx(cx + rx, cy - ky), Fx(cx + rx, cy));
  gdi::PathCloseFigure(po);
}

// Each curve ends on y 256 at the next one's start, from x 50 to 50 + 20 * 240 = 4850. The last
// arm of one and the first of the next both run (80, -200), so the joints are smooth. The control
// points lie 200 pixels off the middle, but the curve itself strays only about 58.
void Wave(PATHOBJ* po) {
  gdi::PathMoveTo(po, Fx(50, 256));
  for (int i = 0; i < 20; ++i) {
    double x = 50 + i * 240;
    gdi::PathBezierTo(po, Fx(x + 80, 56), Fx(x + 160, 456), Fx(x + 240, 256));
  }
}

void BM_FillEllipse(benchmark::State& state) {
  Band band;
  // Centred at (2480, 256), it spans x 80 to 4880 and y 6 to 506, so it stays inside the band and
  // needs no clip.
  Ellipse(band.path(), kBandW / 2.0, kBandH / 2.0, 2400, 250);
  for (auto _ : state) {
    if (!EngFillPath(band.so(), band.path(), nullptr, band.brush(), nullptr, R2_COPYPEN, 0)) {
      state.SkipWithError("EngFillPath failed");
    }
  }
  // Counts the whole band, not just the pixels covered, so the rates of the three cases compare
  // directly.
  state.SetItemsProcessed(state.iterations() * kBandW * kBandH);
}
BENCHMARK(BM_FillEllipse)->Unit(benchmark::kMillisecond);

void BM_StrokeWaveGeometric(benchmark::State& state) {
  Band band;
  Wave(band.path());
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.iJoin = JOIN_ROUND;
  la.iEndCap = ENDCAP_ROUND;
  // The width is a union: a geometric line reads the float member e, a cosmetic one the integer l.
  la.elWidth.e = 24;
  la.eMiterLimit = 10;
  for (auto _ : state) {
    if (!EngStrokePath(band.so(), band.path(), nullptr, nullptr, band.brush(), nullptr, &la,
                       R2_COPYPEN)) {
      state.SkipWithError("EngStrokePath failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kBandW * kBandH);
}
BENCHMARK(BM_StrokeWaveGeometric)->Unit(benchmark::kMillisecond);

void BM_StrokeWaveCosmetic(benchmark::State& state) {
  Band band;
  Wave(band.path());
  // All zero leaves LA_GEOMETRIC clear and no style array, which asks for a solid cosmetic line.
  LINEATTRS la{};
  for (auto _ : state) {
    if (!EngStrokePath(band.so(), band.path(), nullptr, nullptr, band.brush(), nullptr, &la,
                       R2_COPYPEN)) {
      state.SkipWithError("EngStrokePath failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kBandW * kBandH);
}
BENCHMARK(BM_StrokeWaveCosmetic)->Unit(benchmark::kMillisecond);

}  // namespace
