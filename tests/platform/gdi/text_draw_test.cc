// The engine's text drawing: glyph bits at the string's positions on every
// format, bold darker, clipped text cut, the opaque box, extra rectangles,
// mixes, refusals, and the device-surface fallback.
#include "platform/gdi/text_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/clip.h"
#include "platform/gdi/device_fallback.h"
#include "platform/gdi/rop.h"
#include "tests/platform/gdi/bitmap_helper.h"
#include "tests/platform/gdi/font_fixture.h"

namespace {

using platform::gdi::FontRequest;
using tavo_test::TestBitmap;

// The low byte is the foreground mix, the next one the background mix.
constexpr MIX kCopy = R2_COPYPEN | (R2_COPYPEN << 8);

// Owns a brush for the length of a scope, so it is also deleted when an ASSERT leaves the test
// early. Pass on get() and not the holder, since the destructor deletes the brush.
class Solid {
 public:
  explicit Solid(ULONG color) {
    platform::gdi::BrushSpec spec;
    spec.solid_color = color;
    bo_ = platform::gdi::CreateBrush(spec);
  }
  ~Solid() { platform::gdi::DeleteBrush(bo_); }
  BRUSHOBJ* get() const { return bo_; }

 private:
  BRUSHOBJ* bo_;
};

// Null if the engine doesn't deliver the glyph. The bits remain the engine's, so the callers don't
// free them.
const GLYPHBITS* Bits(FONTOBJ* fo, HGLYPH hg) {
  PVOID out = nullptr;
  if (FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &hg, &out) != 1) return nullptr;
  return static_cast<const GLYPHDATA*>(out)->gdf.pgb;
}

// The pixels the string's glyph bits cover, as a width x height mask.
std::vector<bool> ExpectedInk(FONTOBJ* fo, STROBJ* so, LONG width, LONG height) {
  // One flag per pixel, row by row, so (x, y) is at y * width + x. This is worked out from the
  // glyph bits alone, without the drawing code under test. It reads pgp, so the string must fit in
  // one batch.
  std::vector<bool> ink(static_cast<size_t>(width) * height, false);
  for (ULONG k = 0; k < so->cGlyphs; ++k) {
    const GLYPHBITS* gb = Bits(fo, so->pgp[k].hg);
    // Glyph rows are padded to whole bytes only, not to 32 bits like a surface's: 10 pixels take 2
    // bytes.
    const size_t stride = (gb->sizlBitmap.cx + 7) / 8;
    for (LONG y = 0; y < gb->sizlBitmap.cy; ++y) {
      for (LONG x = 0; x < gb->sizlBitmap.cx; ++x) {
        // The leftmost pixel is the high bit. For x = 10 that is byte 1 with the mask 0x80 >> 2 =
        // 0x20.
        if (!(gb->aj[y * stride + x / 8] & (0x80 >> (x % 8)))) continue;
        // ptlOrigin leads from the glyph's position on the baseline to the top left corner of its
        // bitmap.
        const LONG px = so->pgp[k].ptl.x + gb->ptlOrigin.x + x;
        const LONG py = so->pgp[k].ptl.y + gb->ptlOrigin.y + y;
        // Ink outside the surface is dropped, as the drawing has to do, so a string may hang over
        // the edge.
        if (px >= 0 && px < width && py >= 0 && py < height) ink[py * width + px] = true;
      }
    }
  }
  return ink;
}

size_t CountOf(const TestBitmap& bm, ULONG value) {
  size_t n = 0;
  for (ULONG v : bm.Pixels()) n += v == value;
  return n;
}

class TextDraw : public tavo_test::WithFonts<tavo_test::EngineTest> {};

TEST_F(TextDraw, GlyphsLandAtTheirPositionsOnEveryFormat) {
  FONTOBJ* fo = Font({"DejaVu Sans", false, false, 24});
  ASSERT_NE(nullptr, fo);
  const POINTL baseline{5, 30};
  STROBJ* so = String(fo, u"Hxg j", baseline);
  ASSERT_NE(nullptr, so);
  const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  // The straight writes of a solid colour and the blitter's generic path
  // draw the same pixels.
  struct Restore {
    // The switch is global, so a destructor turns it back on; that also happens when an ASSERT
    // returns from the middle of the loops.
    ~Restore() { platform::gdi::test::SetBlitFastPaths(true); }
  } restore;
  for (bool fast : {true, false})
    for (ULONG format : formats) {
      SCOPED_TRACE(format);
      SCOPED_TRACE(fast ? "fast paths" : "generic");
      platform::gdi::test::SetBlitFastPaths(fast);
      TestBitmap bm(83, 40, format);  // a row past 64 pixels
      bm.Fill(bm.Max());
      // The ink has to differ from the paper. A 1bpp pixel can only be 0 or 1 and the paper takes
      // the higher value, so 0 is left for the ink.
      const ULONG ink_value = format == BMF_1BPP ? 0 : 1;
      Solid fore(ink_value);
      ASSERT_TRUE(EngTextOut(bm.so(), so, fo, nullptr, nullptr, nullptr, fore.get(), nullptr,
                             nullptr, kCopy));
      std::vector<bool> ink = ExpectedInk(fo, so, bm.cx(), bm.cy());
      size_t wrong = 0, inked = 0;
      for (LONG y = 0; y < bm.cy(); ++y) {
        for (LONG x = 0; x < bm.cx(); ++x) {
          const bool want = ink[y * bm.cx() + x];
          inked += want;
          // Counts missing ink and stray ink alike. One total is checked at the end, so a failure
          // doesn't print a line for each of the 83 * 40 = 3320 pixels.
          wrong += (bm.Get(x, y) == ink_value) != want;
        }
      }
      // Guards the comparison itself: an empty mask and an empty drawing would agree as well.
      EXPECT_GT(inked, 100u);
      EXPECT_EQ(0u, wrong);
      // 'H' stands on the baseline: ink in the row above it, none in it.
      const LONG h_left = baseline.x + Bits(fo, so->pgp[0].hg)->ptlOrigin.x;
      // h_left is the first column of the bitmap of 'H', where its left stem stands. Rows count
      // downward, so baseline.y - 1 is the row above the baseline.
      EXPECT_EQ(ink_value, bm.Get(h_left, baseline.y - 1));
      EXPECT_NE(ink_value, bm.Get(h_left, baseline.y));
      // 'g' reaches below it.
      const GLYPHBITS* g = Bits(fo, so->pgp[2].hg);
      // The sum is the first row below the bitmap. It has to be at least 34, so 'g' reaches row 33
      // or lower.
      EXPECT_GT(so->pgp[2].ptl.y + g->ptlOrigin.y + g->sizlBitmap.cy, baseline.y + 3);
    }
}

TEST_F(TextDraw, BoldIsDarkerThanRegular) {
  struct Case {
    const char* name;
    FontRequest regular, bold;
  } cases[] = {
      {"a bold face", {"DejaVu Sans", false, false, 30}, {"DejaVu Sans", true, false, 30}},
      {"simulated bold",
       {"DejaVu Math TeX Gyre", false, false, 30},
       {"DejaVu Math TeX Gyre", true, false, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t ink[2];
    int i = 0;
    // Regular comes first and bold second, so ink[0] and ink[1] hold the counts in that order.
    for (const FontRequest& r : {c.regular, c.bold}) {
      FONTOBJ* fo = Font(r);
      ASSERT_NE(nullptr, fo);
      STROBJ* so = String(fo, u"Hamburgefonts", POINTL{2, 30});
      TestBitmap bm(260, 40, BMF_24BPP);
      bm.Fill(0xFFFFFF);
      Solid black(0);
      ASSERT_TRUE(EngTextOut(bm.so(), so, fo, nullptr, nullptr, nullptr, black.get(), nullptr,
                             nullptr, kCopy));
      ink[i++] = CountOf(bm, 0);
    }
    // Bold needs more than a fifth more ink: if regular has 1000 black pixels, bold must have over
    // 1200. Multiplying before dividing keeps the integer arithmetic from losing the fraction
    // early.
    EXPECT_GT(ink[1], ink[0] * 6 / 5);
  }
}

TEST_F(TextDraw, ClippedTextIsCut) {
  FONTOBJ* fo = Font({"DejaVu Sans", false, false, 28});
  ASSERT_NE(nullptr, fo);
  STROBJ* so = String(fo, u"WWWW", POINTL{2, 30});
  Solid black(0);
  // The same text without a clip is the reference for what must show inside the clipped areas.
  TestBitmap whole(100, 40, BMF_8BPP);
  whole.Fill(0xFF);
  ASSERT_TRUE(EngTextOut(whole.so(), so, fo, nullptr, nullptr, nullptr, black.get(), nullptr,
                         nullptr, kCopy));
  const RECTL left_half{0, 0, 50, 40};
  const RECTL parts[] = {{10, 0, 30, 18}, {40, 20, 70, 40}};
  platform::gdi::Region two = platform::gdi::Region::FromRects(parts, 2);
  CLIPOBJ* complex = platform::gdi::CreateClipObj(&two);
  ASSERT_NE(nullptr, complex);
  // A rectangular clip can be filled in by hand because its bounds say everything. A complex one
  // has to come from CreateClipObj, as the refusals test below shows.
  CLIPOBJ rect{};
  rect.iDComplexity = DC_RECT;
  rect.rclBounds = left_half;
  struct Case {
    const char* name;
    CLIPOBJ* clip;
    std::vector<RECTL> inside;
  } cases[] = {
      {"rectangle", &rect, {left_half}},
      {"two rectangles", complex, {parts[0], parts[1]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBitmap bm(100, 40, BMF_8BPP);
    bm.Fill(0xFF);
    ASSERT_TRUE(EngTextOut(bm.so(), so, fo, c.clip, nullptr, nullptr, black.get(), nullptr, nullptr,
                           kCopy));
    size_t inside_ink = 0;
    for (LONG y = 0; y < 40; ++y) {
      for (LONG x = 0; x < 100; ++x) {
        bool in = false;
        // Right and bottom are exclusive: the left half covers the columns 0 to 49.
        for (const RECTL& r : c.inside) {
          in |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        }
        if (in) {
          // Paper has to match too, so the clip may neither lose ink nor add any.
          EXPECT_EQ(whole.Get(x, y), bm.Get(x, y)) << x << "," << y;
          inside_ink += bm.Get(x, y) == 0;
        } else {
          EXPECT_EQ(0xFFu, bm.Get(x, y)) << x << "," << y;
        }
      }
    }
    // The first check makes sure that some text lies inside the clip, the second that some of it
    // was really cut away.
    EXPECT_GT(inside_ink, 20u);
    EXPECT_LT(inside_ink, CountOf(whole, 0));
  }
  platform::gdi::DeleteClipObj(complex);
}

TEST_F(TextDraw, OpaqueBoxExtraRectanglesAndMixes) {
  FONTOBJ* fo = Font({"DejaVu Sans", false, false, 20});
  ASSERT_NE(nullptr, fo);
  STROBJ* so = String(fo, u"Tx", POINTL{4, 20});
  Solid black(0x000000), red(0xFF0000);
  // The opaque box in red under black glyphs; the underline and a
  // strike-out in black; the rectangle after the empty one is not drawn.
  TestBitmap bm(60, 30, BMF_24BPP);
  bm.Fill(0xFFFFFF);
  RECTL opaque = so->rclBkGround;
  // The list ends at the first empty rectangle, so it must always have one. The fourth entry would
  // paint the columns 40 to 59 black if the engine read past it. The first two are one row high,
  // rows 22 and 14.
  RECTL extra[] = {{4, 22, 30, 23}, {4, 14, 30, 15}, {0, 0, 0, 0}, {40, 0, 60, 30}};
  ASSERT_TRUE(
      EngTextOut(bm.so(), so, fo, nullptr, extra, &opaque, black.get(), red.get(), nullptr, kCopy));
  std::vector<bool> ink = ExpectedInk(fo, so, bm.cx(), bm.cy());
  for (LONG y = 0; y < bm.cy(); ++y) {
    for (LONG x = 0; x < bm.cx(); ++x) {
      const bool in_box =
          x >= opaque.left && x < opaque.right && y >= opaque.top && y < opaque.bottom;
      const bool in_extra = x >= 4 && x < 30 && (y == 22 || y == 14);
      // The conditions are in drawing order from the top: glyphs and extra rectangles cover the
      // box, and the box covers the paper.
      const ULONG want = ink[y * bm.cx() + x] || in_extra ? 0x000000 : in_box ? 0xFF0000 : 0xFFFFFF;
      ASSERT_EQ(want, bm.Get(x, y)) << x << "," << y;
    }
  }
  // xorpen twice gives the picture back; nop changes nothing.
  std::vector<ULONG> before = bm.Pixels();
  Solid white(0xFFFFFF);
  // Xor with white inverts each covered pixel: the red 0xFF0000 turns to 0x00FFFF, and the second
  // pass turns it back.
  const MIX xor_mix = R2_XORPEN | (R2_XORPEN << 8);
  ASSERT_TRUE(EngTextOut(bm.so(), so, fo, nullptr, nullptr, nullptr, white.get(), nullptr, nullptr,
                         xor_mix));
  // Without this, a call that drew nothing would pass the comparison after the second xor.
  EXPECT_NE(before, bm.Pixels());
  ASSERT_TRUE(EngTextOut(bm.so(), so, fo, nullptr, nullptr, nullptr, white.get(), nullptr, nullptr,
                         xor_mix));
  EXPECT_EQ(before, bm.Pixels());
  // Also passes the extra rectangles, so the no-op mix has to hold for them as well as for the
  // glyphs.
  ASSERT_TRUE(EngTextOut(bm.so(), so, fo, nullptr, extra, nullptr, white.get(), nullptr, nullptr,
                         R2_NOP | (R2_NOP << 8)));
  EXPECT_EQ(before, bm.Pixels());
  // A hatch brush as the foreground: its pattern from the brush origin.
  platform::gdi::BrushSpec spec;
  spec.hatch = HS_VERTICAL;
  spec.hatch_fore = 0x0000FF;
  spec.hatch_back = 0x00FF00;
  BRUSHOBJ* hatch = platform::gdi::CreateBrush(spec);
  TestBitmap hb(60, 30, BMF_24BPP);
  hb.Fill(0xFFFFFF);
  // Moves the pattern one pixel to the right. Its lines repeat every 8 pixels, so they fall on x =
  // 1 and x = 9, while x = 2 shows the back colour.
  POINTL org{1, 0};
  RECTL bar[] = {{0, 0, 16, 2}, {0, 0, 0, 0}};
  ASSERT_TRUE(EngTextOut(hb.so(), so, fo, nullptr, bar, nullptr, hatch, nullptr, &org, kCopy));
  EXPECT_EQ(0x0000FFu, hb.Get(1, 0));
  EXPECT_EQ(0x00FF00u, hb.Get(2, 0));
  EXPECT_EQ(0x0000FFu, hb.Get(9, 1));
  platform::gdi::DeleteBrush(hatch);
}

TEST_F(TextDraw, RefusalsDrawNothing) {
  FONTOBJ* fo = Font({"DejaVu Sans", false, false, 20});
  FONTOBJ* other = Font({"DejaVu Serif", false, false, 20});
  ASSERT_TRUE(fo && other);
  STROBJ* so = String(fo, u"abc", POINTL{2, 20});
  TestBitmap bm(40, 30, BMF_8BPP);
  bm.Fill(0xFF);
  Solid black(0);
  RECTL opaque{0, 0, 40, 30};
  // These zeroed objects were never made by the engine, so it has to turn them down instead of
  // working with their fields.
  STROBJ stray_string{};
  FONTOBJ stray_font{};
  SURFOBJ stray_surface{};
  CLIPOBJ bad_clip{};
  // Claims a complex clip, but has no region from the engine behind it.
  bad_clip.iDComplexity = DC_COMPLEX;
  // Each row spoils one argument of a call that would otherwise be accepted, so a refusal can be
  // traced to it. Mixes run from 1 to 16, which makes 0 and 17 the nearest values outside, and the
  // background mix is checked on its own.
  struct Case {
    const char* name;
    SURFOBJ* surface;
    STROBJ* string;
    FONTOBJ* font;
    CLIPOBJ* clip;
    RECTL* opaque;
    BRUSHOBJ* fore;
    MIX mix;
  } cases[] = {
      {"stray surface", &stray_surface, so, fo, nullptr, nullptr, black.get(), kCopy},
      {"stray string", bm.so(), &stray_string, fo, nullptr, nullptr, black.get(), kCopy},
      {"stray font", bm.so(), so, &stray_font, nullptr, nullptr, black.get(), kCopy},
      {"string of another font", bm.so(), so, other, nullptr, nullptr, black.get(), kCopy},
      {"clip not the engine's", bm.so(), so, fo, &bad_clip, nullptr, black.get(), kCopy},
      {"no foreground brush", bm.so(), so, fo, nullptr, nullptr, nullptr, kCopy},
      {"opaque box without its brush", bm.so(), so, fo, nullptr, &opaque, black.get(), kCopy},
      {"mix 0", bm.so(), so, fo, nullptr, nullptr, black.get(), 0},
      {"mix 17", bm.so(), so, fo, nullptr, nullptr, black.get(), 17},
      {"background mix 17", bm.so(), so, fo, nullptr, nullptr, black.get(), R2_COPYPEN | 17 << 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(EngTextOut(c.surface, c.string, c.font, c.clip, nullptr, c.opaque, c.fore, nullptr,
                            nullptr, c.mix));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  }
  // The bitmap was filled with 0xFF and the brush is 0, so a single 0 would mean that a refused
  // call had drawn.
  EXPECT_EQ(0u, CountOf(bm, 0));
  // Text wholly off the surface draws nothing and succeeds.
  STROBJ* far = String(fo, u"abc", POINTL{-500, -500});
  EXPECT_TRUE(EngTextOut(bm.so(), far, fo, nullptr, nullptr, nullptr, black.get(), nullptr, nullptr,
                         kCopy));
  EXPECT_EQ(0u, CountOf(bm, 0));
}

// The brush counts as 0xF0 and the destination as 0xAA, and the mix is applied to these two bytes:
// xor gives 0xF0 ^ 0xAA = 0x5A, and gives 0xA0, or gives 0xFA. It needs no engine, so it is a
// plain TEST.
TEST(TextDrawRop, MixesBecomeBrushRop3s) {
  struct Case {
    ULONG rop2;
    BYTE rop3;
  } cases[] = {
      {R2_BLACK, 0x00},   {R2_NOTCOPYPEN, 0x0F}, {R2_NOT, 0x55},
      {R2_XORPEN, 0x5A},  {R2_MASKPEN, 0xA0},    {R2_NOP, 0xAA},
      {R2_COPYPEN, 0xF0}, {R2_MERGEPEN, 0xFA},   {R2_WHITE, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop2);
    EXPECT_EQ(c.rop3, platform::gdi::Rop2ToRop3(c.rop2));
  }
}

class TextDrawDevice : public tavo_test::WithFonts<tavo_test::FakeDriverTest> {};

TEST_F(TextDrawDevice, DeviceSurfaceDrawsThroughCopyBits) {
  // The driver's configuration has to be in place before the device is enabled, since that is when
  // its surface is made.
  state_->config.device_surface = true;
  state_->config.hooks = platform::gdi::kDeviceSurfaceHooks;
  auto driver = LoadDriver();
  ASSERT_NE(driver, nullptr);
  auto device = platform::gdi::EngineDevice::Enable(*driver, nullptr, nullptr, u"", nullptr);
  ASSERT_NE(device, nullptr);
  // One value per pixel, row by row, all white, so any ink that reaches the device shows.
  state_->device_pixels.assign(size_t{kFakeHorzRes} * kFakeVertRes, 0xFFFFFF);
  SURFOBJ* surface = EngLockSurface(device->surface());
  FONTOBJ* fo = Font({"DejaVu Sans", false, false, 20});
  ASSERT_NE(nullptr, fo);
  STROBJ* so = String(fo, u"Ij", POINTL{10, 30});
  Solid black(0);
  // Forgets calls recorded while the device was set up, so that the count below covers this text
  // only.
  platform::gdi::test::ClearFallbackCalls();
  ASSERT_TRUE(
      EngTextOut(surface, so, fo, nullptr, nullptr, nullptr, black.get(), nullptr, nullptr, kCopy));
  auto calls = platform::gdi::test::FallbackCalls();
  // The surface has no bits the engine could draw on, so the area is first copied from the device,
  // drawn on, and then copied back. The first record is the read, the second the write.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].call, "EngTextOut");
  EXPECT_FALSE(calls[0].to_device);
  EXPECT_TRUE(calls[1].to_device);
  // The bounds are the glyphs' ink.
  const GLYPHBITS* first = Bits(fo, so->pgp[0].hg);
  // The corner comes from 'I' alone, so the test counts on 'j' reaching neither further left nor
  // higher.
  EXPECT_EQ(10 + first->ptlOrigin.x, calls[1].bounds.left);
  EXPECT_EQ(30 + first->ptlOrigin.y, calls[1].bounds.top);
  std::vector<bool> ink = ExpectedInk(fo, so, kFakeHorzRes, kFakeVertRes);
  size_t wrong = 0;
  for (LONG y = 0; y < static_cast<LONG>(kFakeVertRes); ++y) {
    for (LONG x = 0; x < 40; ++x) {
      // The mask is as wide as the device, so both arrays take the same index, although only the
      // first 40 columns are compared.
      const ULONG want = ink[y * kFakeHorzRes + x] ? 0 : 0xFFFFFF;
      wrong += state_->device_pixels[y * kFakeHorzRes + x] != want;
    }
  }
  EXPECT_EQ(0u, wrong);
  // A failing read draws and hands back nothing.
  platform::gdi::test::ClearFallbackCalls();
  // From here on the fake driver's copy fails. Only the read is recorded then: after it fails,
  // nothing may be written back to the device.
  state_->config.copy_bits_ok = FALSE;
  EXPECT_FALSE(
      EngTextOut(surface, so, fo, nullptr, nullptr, nullptr, black.get(), nullptr, nullptr, kCopy));
  EXPECT_EQ(platform::gdi::test::FallbackCalls().size(), 1u);
  EngUnlockSurface(surface);
}

}  // namespace
