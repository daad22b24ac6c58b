// The application side of drawing over the engine: what a device context
// costs beside the engine call it becomes, a label's DrawTextW, and the
// full paint of a dialog of forty controls.
//
//   BM_Gdi_BitBlt_Srccopy400x300     BitBlt SRCCOPY 32 -> 32 bpp through two
//                                    memory contexts; counter `ratio` is its
//                                    time over the same EngBitBlt's
//   BM_Gdi_EngBitBlt_Srccopy400x300  the engine call alone, for the ratio
//   BM_Gdi_DrawTextW_Label20         a 20-character label, DejaVu Sans 8 pt
//                                    at 96 dpi, single line, centred
//   BM_Gdi_Paint_Dialog40            forty buttons, check boxes, radio
//                                    buttons and labels painted from an
//                                    invalid window, frame included
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/window_paint.h"
#include "platform/user/window.h"
#include "tests/support/test_root.h"

namespace {

namespace gdi = platform::gdi;

constexpr int kW = 400;
constexpr int kH = 300;

// Two memory contexts with 32-bit bitmaps of 400 x 300.
struct BlitPair {
  HDC src = CreateCompatibleDC(nullptr);
  HDC dst = CreateCompatibleDC(nullptr);
  HBITMAP src_bm = nullptr;
  HBITMAP dst_bm = nullptr;
  BlitPair() {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    src_bm = CreateDIBSection(src, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    dst_bm = CreateDIBSection(dst, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(src, src_bm);
    SelectObject(dst, dst_bm);
    PatBlt(src, 0, 0, kW, kH, WHITENESS);
  }
  ~BlitPair() {
    DeleteDC(src);
    DeleteDC(dst);
    DeleteObject(src_bm);
    DeleteObject(dst_bm);
  }
};

// Seconds a round of the engine call and of BitBlt take, timed the same way
// one after the other.
double RoundSeconds(BlitPair& pair, int rounds, bool engine) {
  SURFOBJ* s = EngLockSurface(gdi::ContextSurface(pair.src, nullptr));
  SURFOBJ* d = EngLockSurface(gdi::ContextSurface(pair.dst, nullptr));
  RECTL r{0, 0, kW, kH};
  POINTL at{0, 0};
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    if (engine) {
      EngBitBlt(d, s, nullptr, nullptr, nullptr, &r, &at, nullptr, nullptr, nullptr, 0xCCCC);
    } else {
      BitBlt(pair.dst, 0, 0, kW, kH, pair.src, 0, 0, SRCCOPY);
    }
  }
  const auto end = std::chrono::steady_clock::now();
  EngUnlockSurface(s);
  EngUnlockSurface(d);
  return std::chrono::duration<double>(end - start).count() / rounds;
}

void BM_Gdi_BitBlt_Srccopy400x300(benchmark::State& state) {
  BlitPair pair;
  for (auto _ : state)
    benchmark::DoNotOptimize(BitBlt(pair.dst, 0, 0, kW, kH, pair.src, 0, 0, SRCCOPY));
  // The best of several batches each: the machine is shared.
  double ours = 1e9, engine = 1e9;
  for (int i = 0; i < 9; ++i) {
    ours = std::min(ours, RoundSeconds(pair, 100, false));
    engine = std::min(engine, RoundSeconds(pair, 100, true));
  }
  state.counters["ratio"] = ours / engine;
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_Gdi_BitBlt_Srccopy400x300)->Unit(benchmark::kMicrosecond);

void BM_Gdi_EngBitBlt_Srccopy400x300(benchmark::State& state) {
  BlitPair pair;
  SURFOBJ* s = EngLockSurface(gdi::ContextSurface(pair.src, nullptr));
  SURFOBJ* d = EngLockSurface(gdi::ContextSurface(pair.dst, nullptr));
  RECTL r{0, 0, kW, kH};
  POINTL at{0, 0};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        EngBitBlt(d, s, nullptr, nullptr, nullptr, &r, &at, nullptr, nullptr, nullptr, 0xCCCC));
  EngUnlockSurface(s);
  EngUnlockSurface(d);
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_Gdi_EngBitBlt_Srccopy400x300)->Unit(benchmark::kMicrosecond);

// A machine root with the fonts for the text and paint cases.
struct FontRoot {
  tavo_test::TestRoot root;
  FontRoot() {
    gdi::test::ResetFontIndex();
    gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR);
    gdi::InstallPaintProvider();
  }
  ~FontRoot() {
    gdi::test::DropFontCache();
    gdi::ForgetDeviceFonts(nullptr);
    gdi::test::ResetFontIndex();
  }
};

void BM_Gdi_DrawTextW_Label20(benchmark::State& state) {
  FontRoot fonts;
  BlitPair pair;
  LOGFONTW lf{};
  lf.lfHeight = -11;
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(pair.dst, font);
  SetBkMode(pair.dst, TRANSPARENT);
  constexpr char16_t kLabel[] = u"Two-sided printing:";  // 19 characters and the colon's space
  RECT r{10, 10, 210, 40};
  for (auto _ : state) {
    RECT box = r;
    benchmark::DoNotOptimize(
        DrawTextW(pair.dst, kLabel, 20, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER));
  }
  SelectObject(pair.dst, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}
BENCHMARK(BM_Gdi_DrawTextW_Label20)->Unit(benchmark::kMicrosecond);

void BM_Gdi_Paint_Dialog40(benchmark::State& state) {
  FontRoot fonts;
  HWND top = CreateWindowExW(0, u"#32770", u"Sample", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 420,
                             320, nullptr, nullptr, nullptr, nullptr);
  static const DWORD kKinds[4] = {BS_PUSHBUTTON, BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, 0};
  for (int i = 0; i < 40; ++i) {
    const int x = 10 + (i % 4) * 100, y = 10 + (i / 4) * 30;
    const bool label = kKinds[i % 4] == 0;
    CreateWindowExW(0, label ? u"STATIC" : u"BUTTON", u"Setting",
                    WS_CHILD | WS_VISIBLE | kKinds[i % 4], x, y, 90, 24, top,
                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(100 + i)), nullptr, nullptr);
  }
  for (auto _ : state) {
    RedrawWindow(top, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  platform::user::DestroyThreadWindows();
}
BENCHMARK(BM_Gdi_Paint_Dialog40)->Unit(benchmark::kMillisecond);

}  // namespace
