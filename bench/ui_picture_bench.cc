// Picture layers as a page paints them: a 108 x 91 picture of three
// layers (an opaque base, a transparent 8-bit mark, an opaque 24-bit
// mark) composed in memory and copied out, and the colour adjustment of
// one colour with every value off neutral.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "tests/support/demo_machine.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_picture_positions.h"

namespace {

// Builds a packed bitmap in memory: the info header, a palette for 8 bits per pixel, then the
// rows. There is no file header, because a bitmap resource is stored without one.
std::vector<uint8_t> Dib(int w, int h, int bpp) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bpp);
  std::vector<uint8_t> out(sizeof(header));
  std::memcpy(out.data(), &header, sizeof(header));
  // With biClrUsed left at 0, an 8-bit bitmap must carry all 256 palette entries. A 24-bit one has
  // none, and its rows follow the header directly. Entries are stored blue, green, red, reserved,
  // so entry 0 with 0x33, 0, 0xCC reads as the COLORREF 0x3300CC.
  if (bpp == 8) {
    for (int i = 0; i < 256; ++i) {
      // Entry 0 is the key colour 0x3300CC.
      const uint8_t q[4] = {static_cast<uint8_t>(i == 0 ? 0x33 : i), 0,
                            static_cast<uint8_t>(i == 0 ? 0xCC : 255 - i), 0};
      out.insert(out.end(), q, q + 4);
    }
  }
  // Rows are padded to a multiple of four bytes. A 13-pixel row at 8 bits takes (104 + 31) / 32 =
  // 4 words, or 16 bytes; a 55-pixel row at 24 bits holds 165 bytes and takes 168.
  const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  for (int y = 0; y < h; ++y)
    for (size_t x = 0; x < stride; ++x) out.push_back(static_cast<uint8_t>((x + y) % 7));
  return out;
}

StgContext* PictureContext() {
  static StgContext* ctx = []() -> StgContext* {
    std::string root;
    HANDLE printer = tavo_support::InstallDemoMachine("tavo-bench-picture", u"Office", &root);
    if (printer == nullptr ||
        !UiDllEntry(reinterpret_cast<HINSTANCE>(0x7a00), DLL_PROCESS_ATTACH, nullptr))
      return nullptr;
    StgContext* made = UiCreateSettingsContext(printer, printer, 0, kStgModeUi, nullptr, nullptr);
    // Both benchmarks write through the pointer from UiGetStateBlock without a check, so the block
    // must exist before the context is handed out.
    if (made == nullptr || UiEnsureStateBlock(made) == nullptr) return nullptr;
    platform::res::ResourceWriter writer;
    // Resource type 2 is RT_BITMAP. The three ids are the ones the layers are drawn from below.
    if (!writer.Add(2, 6001, 0, Dib(108, 91, 8)) || !writer.Add(2, 6002, 0, Dib(13, 13, 8)) ||
        !writer.Add(2, 6003, 0, Dib(55, 20, 24)))
      return nullptr;
    auto bytes = writer.Build();
    if (!bytes) return nullptr;
    if (made->resource_library != nullptr) FreeLibrary(made->resource_library);
    made->resource_library = platform::LoadResourceLibraryFromBytes(std::move(*bytes));
    return made->resource_library != nullptr ? made : nullptr;
  }();
  return ctx;
}

void BM_ThreeLayerPicture(benchmark::State& state) {
  StgContext* ctx = PictureContext();
  if (ctx == nullptr) return state.SkipWithError("no context");
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(108, 91, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  UiStateBlock* block = UiGetStateBlock(ctx);
  block->paint_dc = dc;
  const RECT rect{0, 0, 108, 91};
  for (auto _ : state) {
    // The layers go between begin and end, with the base first so that the marks land on top of
    // it. The point 54, 45 is the middle of the 108 x 91 area, as the centred flag asks.
    UiBeginPicture(ctx);
    UiDrawPictureLayer(ctx, nullptr, nullptr, dc, &rect, 54, 45, MAKEINTRESOURCEW(6001),
                       kUiLayerCentred | kUiLayerOpaque, FALSE);
    UiDrawPictureLayer(ctx, nullptr, nullptr, dc, &rect, 99, 25, MAKEINTRESOURCEW(6002), 0, FALSE);
    UiDrawPictureLayer(ctx, nullptr, nullptr, dc, &rect, 71, 80, MAKEINTRESOURCEW(6003),
                       kUiLayerOpaque, FALSE);
    UiEndPicture(ctx, nullptr, &rect);
  }
  // The context outlives this benchmark, so it must not keep a device context about to be deleted.
  // The bitmap is also deselected first, since GDI does not delete one that is still selected.
  block->paint_dc = nullptr;
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
}
BENCHMARK(BM_ThreeLayerPicture)->Unit(benchmark::kMicrosecond);

// Every pixel of the 108 x 91 picture's colours through the adjustment.
void BM_AdjustPictureColour(benchmark::State& state) {
  StgContext* ctx = PictureContext();
  if (ctx == nullptr) return state.SkipWithError("no context");
  UiStateBlock* block = UiGetStateBlock(ctx);
  const DWORD values[6] = {60, 45, 70, 55, 50, 40};
  // These values go into the state block that both benchmarks share, so the end of this function
  // sets them back to neutral for a picture drawn later.
  std::memcpy(block->adjust, values, sizeof(values));
  for (auto _ : state) {
    COLORREF sum = 0;
    // The product wraps in unsigned arithmetic and keeps its low 24 bits. The factor is odd, so
    // the 9828 indices give 9828 different colours. Folding the results into one value keeps the
    // calls from being optimised away.
    for (int i = 0; i < 108 * 91; ++i)
      sum ^= UiAdjustPictureColour(ctx, static_cast<COLORREF>(i * 2654435761u) & 0xffffff, FALSE);
    benchmark::DoNotOptimize(sum);
  }
  for (DWORD& v : block->adjust) v = kUiAdjustNeutral;
}
BENCHMARK(BM_AdjustPictureColour)->Unit(benchmark::kMicrosecond);

}  // namespace
