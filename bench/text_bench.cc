// The engine's text drawing as banding mode asks of it: one line of 60
// characters of 10-point DejaVu Sans at 600 dpi (an em of 83 pixels) drawn
// with EngTextOut into an A4 600-dpi band (4960 x 512 pixels, 24 bpp), its
// glyph bits cached in the font as after the first line. A second case
// draws it over its background box. Items processed are the glyphs drawn.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gdi/brush.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/string_object.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text_draw.h"
#include "tests/support/test_root.h"

namespace {

namespace gdi = platform::gdi;

constexpr LONG kBandW = 4960;
constexpr LONG kBandH = 512;
constexpr char16_t kLine[] = u"The quick brown fox jumps over the lazy dog, 0123456789 ABCD";

// A machine root with the fonts, the band, the font and the string.
class TextBand {
 public:
  TextBand() {
    gdi::test::ResetFontIndex();
    gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR);
    bitmap_ = EngCreateBitmap(SIZEL{kBandW, kBandH}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    so_ = EngLockSurface(reinterpret_cast<HSURF>(bitmap_));
    gdi::BrushSpec spec;
    spec.solid_color = 0x000000;
    fore_ = gdi::CreateBrush(spec);
    spec.solid_color = 0xFFF2B0;
    back_ = gdi::CreateBrush(spec);
    font_ = gdi::RealizeFont(nullptr, {"DejaVu Sans", false, false, 83}, nullptr);
    if (font_ != nullptr) str_ = gdi::CreateString(font_, kLine, POINTL{100, 300}, {}, nullptr);
  }
  ~TextBand() {
    if (str_) gdi::DeleteString(str_);
    if (font_) gdi::DeleteFont(font_);
    gdi::DeleteBrush(back_);
    gdi::DeleteBrush(fore_);
    EngUnlockSurface(so_);
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap_));
    gdi::ForgetDeviceFonts(nullptr);
    gdi::test::ResetFontIndex();
  }
  bool ok() const { return str_ != nullptr; }
  bool Draw(bool opaque) {
    RECTL box = str_->rclBkGround;
    return EngTextOut(so_, str_, font_, nullptr, nullptr, opaque ? &box : nullptr, fore_, back_,
                      nullptr, R2_COPYPEN | (R2_COPYPEN << 8)) != FALSE;
  }

 private:
  tavo_test::TestRoot root_;
  HBITMAP bitmap_;
  SURFOBJ* so_;
  BRUSHOBJ* fore_;
  BRUSHOBJ* back_;
  FONTOBJ* font_ = nullptr;
  STROBJ* str_ = nullptr;
};

void BM_TextLine(benchmark::State& state) {
  TextBand band;
  if (!band.ok() || !band.Draw(false)) {
    state.SkipWithError("no font or string");
    return;
  }
  const bool opaque = state.range(0) != 0;
  for (auto _ : state) {
    if (!band.Draw(opaque)) state.SkipWithError("EngTextOut failed");
  }
  state.SetItemsProcessed(state.iterations() * (std::size(kLine) - 1));
}
BENCHMARK(BM_TextLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
