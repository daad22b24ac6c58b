// Realized brushes, made by the engine through the loaded module
// (BRUSHOBJ_pvGetRbrush calls its DrvRealizeBrush), and the brush each
// drawing call sends.
#include "gr64/draw/gr_brush.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gr64/base/gr_ddi.h"
#include "gr64/draw/gr_hatch_table.h"
#include "gr64/draw/gr_temp_surface.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"
#include "tests/gr64/gr_device_stream_fixture.h"

namespace {

using platform::gdi::BrushSpec;
using platform::gdi::PaletteInfo;
using PixelFn = std::function<ULONG(LONG x, LONG y)>;

// Fixture for brushes realized by the engine against the device surface of the base fixture. The
// helpers build the inputs, realize them and read single pixels back out of the realized block;
// each object made through a helper is recorded, so a test may use the raw pointers until it ends
// and must not free them itself.
class GrBrushTest : public gr_test::DeviceStreamTest {
 protected:
  // Brushes go first because they were created from the translations and pattern surfaces deleted
  // after them. The base teardown comes last, since each brush targets the surface of its device.
  void TearDown() override {
    for (BRUSHOBJ* b : brushes_) platform::gdi::DeleteBrush(b);
    for (XLATEOBJ* x : xlates_) platform::gdi::DeleteXlate(x);
    for (HSURF s : patterns_) EngDeleteSurface(s);
    DeviceStreamTest::TearDown();
  }

  // A pattern bitmap whose visual pixel (x, y) is pixel(x, y).
  HSURF Pattern(ULONG format, LONG w, LONG h, bool top_down, const PixelFn& pixel) {
    // With a null bits pointer the engine allocates the pixel memory itself, so only the flag
    // decides whether the rows are stored top-down or bottom-up.
    HBITMAP bitmap = EngCreateBitmap(SIZEL{w, h}, 0, format, top_down ? BMF_TOPDOWN : 0, nullptr);
    EXPECT_NE(bitmap, nullptr);
    auto surface = reinterpret_cast<HSURF>(bitmap);
    SURFOBJ* so = EngLockSurface(surface);
    // Coordinates are visual in both row orders, so one pixel function gives the same picture
    // either way; the bottom-up test depends on this.
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) EXPECT_TRUE(platform::gdi::WritePixel(so, x, y, pixel(x, y)));
    EngUnlockSurface(so);
    patterns_.push_back(surface);
    return surface;
  }
  // Entry i of colors is what pattern index i translates to, so the list must cover each index the
  // pattern uses.
  XLATEOBJ* Indexed(std::vector<ULONG> colors) {
    PaletteInfo src;
    src.mode = PAL_INDEXED;
    src.colors = std::move(colors);
    PaletteInfo dst;
    dst.mode = PAL_BGR;
    XLATEOBJ* x = platform::gdi::CreateXlateFromInfo(src, dst);
    xlates_.push_back(x);
    return x;
  }
  // The spec is taken by value, so setting the target here leaves the caller's copy alone.
  BRUSHOBJ* Brush(BrushSpec spec) {
    spec.target = device_->surface();
    BRUSHOBJ* b = platform::gdi::CreateBrush(spec);
    brushes_.push_back(b);
    return b;
  }
  // Asking for the realized brush is what triggers the realization. The result is null when the
  // realization is refused, so tests assert on it before reading.
  GrRealizedBrush* Realize(BrushSpec spec) {
    return static_cast<GrRealizedBrush*>(BRUSHOBJ_pvGetRbrush(Brush(spec)));
  }
  GrRealizedBrush* RealizePattern(HSURF pattern, XLATEOBJ* xlate = nullptr) {
    BrushSpec spec;
    spec.pattern = pattern;
    spec.xlate = xlate;
    return Realize(spec);
  }
  // One-bit rows are 4 bytes for 32 pixels, leftmost pixel in the high bit. For (10, 1) this reads
  // byte 1 * 4 + 1 = 5 and shifts by 7 - 2 = 5. Both coordinates must lie in 0..31, as nothing
  // checks them.
  static bool Bit(GrRealizedBrush* b, int x, int y) {
    return (GrBrushBits(b)[y * 4 + x / 8] >> (7 - x % 8) & 1) != 0;
  }
  // Colour rows are 32 * 3 = 96 bytes with no padding, low byte first, so the bytes 00 00 FF read
  // as 0xFF0000.
  static uint32_t Color(GrRealizedBrush* b, int x, int y) {
    const BYTE* p = GrBrushBits(b) + y * 96 + x * 3;
    return p[0] | p[1] << 8 | p[2] << 16;
  }
  // Copies header and bits as raw bytes, so that comparing two blocks covers every header field
  // too. Any depth other than 1 is taken as a colour pattern; a solid brush, whose depth is 0,
  // must not be passed.
  static std::vector<BYTE> Block(GrRealizedBrush* b) {
    const size_t bytes = sizeof(GrRealizedBrush) +
                         (b->bits_per_pixel == 1 ? kGrOneBitPatternBytes : kGrColorPatternBytes);
    const auto* p = reinterpret_cast<const BYTE*>(b);
    return {p, p + bytes};
  }

  std::vector<BRUSHOBJ*> brushes_;
  std::vector<XLATEOBJ*> xlates_;
  std::vector<HSURF> patterns_;
};

// 0xAA, 0x55, ...: pixel 1 where x + y is even.
ULONG Checker(LONG x, LONG y) { return (x + y) % 2 == 0 ? 1 : 0; }
// Three colours in an 8 x 8 cell.
ULONG ThreeColors(LONG x, LONG y) {
  // Since 8 is not a multiple of 3, the cell does not continue smoothly into its neighbour: (7, 0)
  // is entry 1 and (8, 0) starts again at entry 0, where an unbroken sequence would give entry 2.
  // A wrong tile period therefore shows.
  static const ULONG colors[] = {0xFF0000, 0x00FF00, 0x0000FF};
  return colors[(x + 2 * y) % 3];
}
// A distinct colour for every pixel of a pattern up to 256 wide.
ULONG Distinct(LONG x, LONG y) { return 0x010000 + static_cast<ULONG>(y) * 256 + x; }

TEST_F(GrBrushTest, OneBitCheckerboardIsDoubledWithItsZeroPixelsSet) {
  GrRealizedBrush* b =
      RealizePattern(Pattern(BMF_1BPP, 8, 8, true, Checker), Indexed({0x000000, 0xFFFFFF}));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, kGrBrushOneBit);
  EXPECT_EQ(b->bits_per_pixel, 1);
  EXPECT_EQ(b->pattern_size, 32);
  EXPECT_EQ(b->first_color, 0x000000u) << "entry 0: the colour of the set bits";
  EXPECT_EQ(b->second_color, 0xFFFFFFu);
  // Row 0 from 0xAA inverted and doubled; rows 2k, 2k+1, 2k+16, 2k+17.
  const BYTE* bits = GrBrushBits(b);
  // 0xAA inverted is 0x55, and doubling each bit of 01010101 gives 00110011 twice, or 0x33 in each
  // byte. The next pattern row, 0x55, gives 0xCC in the same way. Rows 16 to 19 repeat 0 to 3
  // because the doubled pattern is only 16 high.
  for (int row : {0, 1, 16, 17}) EXPECT_EQ(bits[row * 4], 0x33) << row;
  for (int row : {2, 3, 18, 19}) EXPECT_EQ(bits[row * 4 + 3], 0xCC) << row;
  // x % 16 / 2 undoes tiling and doubling: x = 18 becomes 2, then source column 1.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(Bit(b, x, y), Checker(x % 16 / 2, y % 16 / 2) == 0) << x << "," << y;
}

TEST_F(GrBrushTest, CrossHatchHasFourPixelLinesInTheHatchColour) {
  BrushSpec spec;
  spec.hatch = HS_CROSS;
  // Whatever pattern the engine passes with a hatch index, the hatch wins.
  spec.pattern = Pattern(BMF_1BPP, 8, 8, true, Checker);
  // The polarity is the opposite of a plain one-bit pattern: there the set bits take entry 0, here
  // they take entry 1, the hatch lines.
  spec.xlate = Indexed({0xFFFFFF, 0xFF0000});
  GrRealizedBrush* b = Realize(spec);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, kGrBrushOneBit);
  EXPECT_EQ(b->first_color, 0xFF0000u) << "entry 1: the hatch";
  EXPECT_EQ(b->second_color, 0xFFFFFFu);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Each cell pixel becomes 4 x 4. The table has the horizontal line in row 4 and the vertical
      // one in column 4, so both cover 16 to 19.
      const bool line = (y >= 16 && y <= 19) || (x >= 16 && x <= 19);
      ASSERT_EQ(Bit(b, x, y), line) << x << "," << y;
    }
  // A hatch brush made with its two colours alone: the engine translates
  // the cell's indices to them.
  BrushSpec coloured;
  coloured.hatch = HS_HORIZONTAL;
  coloured.hatch_fore = 0x0040C0;
  coloured.hatch_back = 0xFFFFF0;
  GrRealizedBrush* h = Realize(coloured);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->first_color, 0x0040C0u);
  EXPECT_EQ(h->second_color, 0xFFFFF0u);
  // Row 16 is the first row of the line and row 15 the last one above it, which pins the edge.
  EXPECT_TRUE(Bit(h, 0, 16));
  EXPECT_FALSE(Bit(h, 0, 15));
}

// No translation is given, so the two colours come from the pixels themselves. Pixel (0, 0) is red
// and becomes the first colour, marked by set bits; the result is doubled like a true one-bit
// pattern.
TEST_F(GrBrushTest, TwoColourTwentyFourBitPatternBecomesOneBit) {
  const PixelFn red_white = [](LONG x, LONG y) {
    return (x / 2 + y) % 3 == 0 ? 0xFF0000u : 0xFFFFFFu;
  };
  GrRealizedBrush* b = RealizePattern(Pattern(BMF_24BPP, 8, 8, true, red_white));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, kGrBrushOneBit);
  EXPECT_EQ(b->first_color, 0xFF0000u);
  EXPECT_EQ(b->second_color, 0xFFFFFFu);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(Bit(b, x, y), red_white(x % 16 / 2, y % 16 / 2) == 0xFF0000u) << x << "," << y;
}

// A third colour rules out the one-bit form. The colour form is not doubled, so the period is 8
// pixels here and not 16.
TEST_F(GrBrushTest, ThreeColoursTileTheEightByEightPattern) {
  GrRealizedBrush* b = RealizePattern(Pattern(BMF_24BPP, 8, 8, true, ThreeColors));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, kGrBrushColor);
  EXPECT_EQ(b->bits_per_pixel, 24);
  EXPECT_EQ(b->first_color, 0u);
  EXPECT_EQ(b->second_color, 0xFFFFFFu);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(Color(b, x, y), ThreeColors(x % 8, y % 8));
}

TEST_F(GrBrushTest, OtherSizesAreStretchedToTheirSquare) {
  // 3 x 3 becomes 8 x 8 tiled four times: a period of 8, not 3.
  GrRealizedBrush* small = RealizePattern(Pattern(BMF_24BPP, 3, 3, true, Distinct));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->kind, kGrBrushColor);
  std::set<uint32_t> seen;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      ASSERT_EQ(Color(small, x, y), Color(small, x % 8, y % 8));
      seen.insert(Color(small, x, y));
    }
  // Nine is also the upper limit: a stretch that mixed neighbouring pixels would add colours of
  // its own.
  EXPECT_EQ(seen.size(), 9u) << "every source pixel appears";
  EXPECT_EQ(Color(small, 0, 0), Distinct(0, 0));
  EXPECT_EQ(Color(small, 7, 7), Distinct(2, 2));

  // 20 x 20 becomes 32 x 32: column 20 is not the pattern's column 0 again.
  GrRealizedBrush* big = RealizePattern(Pattern(BMF_24BPP, 20, 20, true, Distinct));
  ASSERT_NE(big, nullptr);
  seen.clear();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) seen.insert(Color(big, x, y));
  // All 20 * 20 source pixels must survive the stretch to 32 x 32; plain tiling would also show
  // 400 colours, so the checks below tell the two apart.
  EXPECT_EQ(seen.size(), 400u);
  EXPECT_EQ(Color(big, 0, 0), Distinct(0, 0));
  EXPECT_EQ(Color(big, 31, 31), Distinct(19, 19));
  // Tiling by the real width would put source column 0 at x = 20.
  EXPECT_NE(Color(big, 20, 0), Distinct(0, 0));

  // An 8-bit pattern goes through its translation on the way.
  GrRealizedBrush* indexed =
      RealizePattern(Pattern(BMF_8BPP, 2, 2, true, [](LONG x, LONG y) { return ULONG(x + 2 * y); }),
                     Indexed({0x112233, 0x445566, 0x778899, 0xAABBCC}));
  ASSERT_NE(indexed, nullptr);
  // The indices are 0, 1 in the top row and 2, 3 below. Stretched to 4 x 4, each covers 2 x 2
  // pixels, so column 2 shows entry 1, where unstretched tiling would show entry 0. Pixel (31, 31)
  // falls on (3, 3) of the tile, entry 3.
  EXPECT_EQ(Color(indexed, 0, 0), 0x112233u);
  EXPECT_EQ(Color(indexed, 2, 0), 0x445566u) << "2 x 2 stretched to 4 x 4";
  EXPECT_EQ(Color(indexed, 31, 31), 0xAABBCCu);
}

// Formats the printer takes only as 24-bit pixels are tiled by their own
// size: a pattern smaller than 8 x 8 is never read past its bits.
TEST_F(GrBrushTest, SmallPatternsOfOtherDepthsTileByTheirRealSize) {
  struct Case {
    const char* name;
    ULONG format;
    LONG w, h;
    PixelFn pixel;
    std::function<uint32_t(ULONG)> color;  // pattern value to brush colour
  };
  const std::vector<ULONG> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
  // The pixel values stay within their format: the 4 bpp indices are taken modulo the five palette
  // entries, and the 16 bpp fields reach at most 20 and 28 of 31. Pixel (2, 4) of the 16 bpp case
  // has fields 20, 28 and 31, which scale to 159, 223 and 247, or 0x9FDFF7.
  const Case cases[] = {
      {"4 bpp 3 x 2", BMF_4BPP, 3, 2, [](LONG x, LONG y) { return ULONG(x + 3 * y) % 5; },
       [&](ULONG v) { return palette[v]; }},
      // 5-5-5 scaled by 255 / 32: 31 becomes 247.
      {"16 bpp 3 x 5", BMF_16BPP, 3, 5,
       [](LONG x, LONG y) { return ULONG(x * 10) << 10 | ULONG(y * 7) << 5 | 31; },
       [](ULONG v) {
         return ((v >> 10 & 31) * 255 / 32) << 16 | ((v >> 5 & 31) * 255 / 32) << 8 | 247;
       }},
      {"32 bpp 2 x 3", BMF_32BPP, 2, 3, Distinct, [](ULONG v) { return v; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrRealizedBrush* b = RealizePattern(Pattern(c.format, c.w, c.h, true, c.pixel),
                                        c.format == BMF_4BPP ? Indexed(palette) : nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, kGrBrushColor);
    // 32 is not a multiple of 3 or 5, so the last tile is cut off at the edge: with a width of 3,
    // column 31 shows source column 1.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(Color(b, x, y), c.color(c.pixel(x % c.w, y % c.h))) << x << "," << y;
  }
}

TEST_F(GrBrushTest, BottomUpPatternsRealizeAsTheirTopDownTwins) {
  struct Case {
    const char* name;
    ULONG format;
    LONG w, h;
    PixelFn pixel;
  };
  // Each picture differs from its own vertical mirror, so a realization that ignored the row order
  // could not pass. Indexed cases use values below 4, matching the four-entry translation below.
  const Case cases[] = {
      {"1 bpp 8 x 8", BMF_1BPP, 8, 8, [](LONG x, LONG y) { return ULONG(x < y); }},
      {"1 bpp 3 x 5", BMF_1BPP, 3, 5, [](LONG x, LONG y) { return ULONG(x == y % 3); }},
      {"24 bpp two colours", BMF_24BPP, 8, 8,
       [](LONG x, LONG y) { return x < y ? 0x0000FFu : 0x00FF00u; }},
      {"24 bpp three colours", BMF_24BPP, 8, 8, ThreeColors},
      {"24 bpp 3 x 3 stretched", BMF_24BPP, 3, 3, Distinct},
      {"24 bpp 5 x 7 stretched", BMF_24BPP, 5, 7, Distinct},
      {"8 bpp 5 x 3", BMF_8BPP, 5, 3, [](LONG x, LONG y) { return ULONG(x + y) % 4; }},
      {"4 bpp 8 x 8", BMF_4BPP, 8, 8, [](LONG x, LONG y) { return ULONG(x * y) % 4; }},
      {"16 bpp 2 x 3", BMF_16BPP, 2, 3, [](LONG x, LONG y) { return ULONG(x * 31 + y * 992); }},
      {"32 bpp 8 x 8", BMF_32BPP, 8, 8, Distinct},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XLATEOBJ* xlate = c.format == BMF_1BPP || c.format == BMF_4BPP || c.format == BMF_8BPP
                          ? Indexed({0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00})
                          : nullptr;
    GrRealizedBrush* top = RealizePattern(Pattern(c.format, c.w, c.h, true, c.pixel), xlate);
    GrRealizedBrush* bottom = RealizePattern(Pattern(c.format, c.w, c.h, false, c.pixel), xlate);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    // Whole blocks are compared, so the choice between one-bit and colour and the order of the two
    // colours must agree as well as the pixels.
    EXPECT_EQ(Block(top), Block(bottom));
  }
}

TEST_F(GrBrushTest, RefusalsAndMemory) {
  BrushSpec pattern_less;
  EXPECT_EQ(Realize(pattern_less), nullptr) << "a pattern index without a pattern";
  // No block for the brush.
  const HSURF pattern = Pattern(BMF_1BPP, 8, 8, true, Checker);
  // Switched on only after the pattern exists, since making it needs memory too. The check between
  // the two calls is an EXPECT, so a failure still reaches the line that turns allocation back on.
  platform::test::FailAllAllocations(true);
  EXPECT_EQ(RealizePattern(pattern), nullptr);
  platform::test::FailAllAllocations(false);
  // An overwritten state refuses the realization.
  pdev_->magic_end = 0;
  SetLastError(0);
  // The entry point is called directly here, because going through the engine would show only a
  // null brush and not the return value. The last error is cleared first so that an older one
  // cannot satisfy the check.
  BRUSHOBJ* b = Brush(BrushSpec{.hatch = HS_CROSS});
  EXPECT_FALSE(DrvRealizeBrush(b, surface_, nullptr, nullptr, nullptr, HS_CROSS));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The marker must be restored before the state is used again, by the next call and by the
  // teardown.
  pdev_->magic_end = kGrPdevMagic;
  EXPECT_EQ(DrvDitherColor(reinterpret_cast<DHPDEV>(pdev_), 0, 0x123456, nullptr), DCR_HALFTONE);
}

TEST_F(GrBrushTest, GetBrushFillsTheSolidSlotOrSetsThePatternOrigin) {
  EXPECT_EQ(GrGetBrush(pdev_, surface_, nullptr, nullptr), nullptr);
  BRUSHOBJ* solid = Brush(BrushSpec{.solid_color = 0x336699, .color_type = BR_HOST_ICM});
  GrRealizedBrush* s = GrGetBrush(pdev_, surface_, solid, nullptr);
  // A solid brush needs no pattern bits and is returned in a slot inside the device state, so the
  // next solid brush uses the same place.
  ASSERT_EQ(s, &pdev_->solid_brush);
  EXPECT_EQ(s->kind, kGrBrushSolid);
  EXPECT_EQ(s->first_color, 0x336699u);
  EXPECT_EQ(s->second_color, 0xFFFFFFu);
  EXPECT_EQ(s->bits_per_pixel, 0);
  EXPECT_EQ(s->pattern_size, 0);
  EXPECT_EQ(s->host_icm, 1u);

  BrushSpec hatch;
  hatch.hatch = HS_VERTICAL;
  BRUSHOBJ* h = Brush(hatch);
  // Only the low byte of each coordinate is kept: 300 becomes 44 and -1 becomes 255. As 256 is a
  // multiple of the 32-pixel pattern, the phase is unchanged: 300 and 44 both leave 12.
  const POINTL origin{300, -1};
  GrRealizedBrush* r = GrGetBrush(pdev_, surface_, h, &origin);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->origin_x, 300 & 0xFF);
  EXPECT_EQ(r->origin_y, 0xFF);
  EXPECT_EQ(r->host_icm, 0u);
  // The same brush again without an origin: the values 44 and 255 from the call before must be
  // reset, not kept.
  r = GrGetBrush(pdev_, surface_, h, nullptr);
  EXPECT_EQ(r->origin_x, 0);
  EXPECT_EQ(r->origin_y, 0);
}

TEST(GrBrushHelpers, SurfaceStrides) {
  // Rows round up to whole 4-byte units: 33 one-bit pixels need 5 bytes and take 8, three 24-bit
  // pixels need 9 and take 12. The unknown format 99 gives what 1 bpp would, and a zero width
  // gives 0.
  const struct {
    ULONG format;
    LONG width;
    LONG stride;
  } cases[] = {{BMF_1BPP, 1, 4},   {BMF_1BPP, 33, 8}, {99, 9, 4},         {BMF_4BPP, 9, 8},
               {BMF_8BPP, 5, 8},   {BMF_16BPP, 3, 8}, {BMF_24BPP, 3, 12}, {BMF_24BPP, 32, 96},
               {BMF_32BPP, 3, 12}, {BMF_24BPP, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(GrSurfaceStride(c.format, c.width), c.stride) << c.format << " " << c.width;
}

TEST(GrBrushHelpers, TwoColourPatterns) {
  // 192 bytes are the 8 x 8 pixels of 3 bytes that the function scans.
  std::vector<BYTE> bits(192, 0xFF);
  bits[0] = 0x01;  // first pixel bytes 01 FF FF
  uint32_t colors[2] = {9, 9};
  ASSERT_TRUE(GrTwoColorPattern(bits.data(), BMF_24BPP, colors));
  // The first byte in memory ends up highest in the value, the reverse of how Color() reads a
  // realized brush.
  EXPECT_EQ(colors[0], 0x01FFFFu);
  EXPECT_EQ(colors[1], 0xFFFFFFu);
  std::vector<BYTE> one(192, 0x20);
  ASSERT_TRUE(GrTwoColorPattern(one.data(), BMF_24BPP, colors));
  // The slot still held 0xFFFFFF from the call before, so the function must clear it itself.
  EXPECT_EQ(colors[1], 0u) << "only one colour";
  // This changes the very last byte, so the third colour is found only if the scan reaches the
  // final pixel.
  bits[191] = 0x00;
  EXPECT_FALSE(GrTwoColorPattern(bits.data(), BMF_24BPP, colors)) << "a third colour";
  // The same bytes were accepted as 24 bpp above; the format alone causes the refusal.
  EXPECT_FALSE(GrTwoColorPattern(one.data(), BMF_8BPP, colors));
}

// The generated table: every hatch index once, in order, under its name.
TEST(GrHatchTable, IsConsistent) {
  const struct {
    ULONG index;
    const char* name;
  } names[] = {{HS_HORIZONTAL, "HS_HORIZONTAL"}, {HS_VERTICAL, "HS_VERTICAL"},
               {HS_FDIAGONAL, "HS_FDIAGONAL"},   {HS_BDIAGONAL, "HS_BDIAGONAL"},
               {HS_CROSS, "HS_CROSS"},           {HS_DIAGCROSS, "HS_DIAGCROSS"}};
  // The table is indexed directly by the HS_ value, so these two checks stop the build if the
  // count of names, table entries or engine indices drifts apart.
  static_assert(std::size(names) == kGrHatchCount);
  static_assert(kGrHatchCount == HS_DDI_MAX);
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(kGrHatchTable[n.index].index, n.index);
    EXPECT_STREQ(kGrHatchTable[n.index].name, n.name);
  }
  // The cross is the horizontal and the vertical together; the diagonal
  // cross both diagonals; each diagonal one pixel a row.
  for (size_t r = 0; r < kGrHatchRows; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(kGrHatchTable[HS_CROSS].rows[r],
              kGrHatchTable[HS_HORIZONTAL].rows[r] | kGrHatchTable[HS_VERTICAL].rows[r]);
    EXPECT_EQ(kGrHatchTable[HS_DIAGCROSS].rows[r],
              kGrHatchTable[HS_FDIAGONAL].rows[r] | kGrHatchTable[HS_BDIAGONAL].rows[r]);
    EXPECT_EQ(__builtin_popcount(kGrHatchTable[HS_FDIAGONAL].rows[r]), 1);
  }
  // Rows as the brushes are given.
  EXPECT_EQ(kGrHatchTable[HS_HORIZONTAL].rows[4], 0xFF);
  EXPECT_EQ(kGrHatchTable[HS_VERTICAL].rows[0], 0x08);
  EXPECT_EQ(kGrHatchTable[HS_FDIAGONAL].rows[0], 0x80);
  EXPECT_EQ(kGrHatchTable[HS_BDIAGONAL].rows[0], 0x01);
  EXPECT_EQ(kGrHatchTable[HS_DIAGCROSS].rows[3], 0x18);
}

}  // namespace
