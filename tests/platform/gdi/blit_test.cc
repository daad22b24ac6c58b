/*
 * Compares engine blits, pixel by pixel, with references the tests work out themselves: a truth
 * table for raster operations, the translation object for colour conversions, or a snapshot of the
 * target taken before the call. The usual path is to scramble the bitmaps with fixed seeds,
 * snapshot the target, draw, then walk the whole target so that stray writes outside the rectangle
 * show too. BothPaths repeats a block with the engine's fast paths on and off, so such a block has
 * to rebuild its target at the start. The fixture owns the palettes and checks that clip objects
 * balance, while brushes, translations and clip objects are released by the test bodies, after the
 * last blit that uses them.
 */
#include "platform/gdi/blit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/xlate.h"
#include "tests/platform/gdi/bitmap_helper.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::BrushSpec;
using platform::gdi::CreateBrush;
using platform::gdi::CreateClipObj;
using platform::gdi::CreateXlate;
using platform::gdi::DeleteBrush;
using platform::gdi::DeleteClipObj;
using platform::gdi::DeleteXlate;
using platform::gdi::Region;
using platform::gdi::RopUsesPattern;
using platform::gdi::RopUsesSource;
using tavo_test::EngineTest;
using tavo_test::TestBitmap;
using tavo_test::TruthTable;

// The remainder of a negative number is negative or zero in C++, so a pixel left of or above the
// brush origin needs the second step. With a = -1 and m = 3 the first remainder is -1, and (-1 +
// 3) % 3 gives 2, the last pattern column. The modulus has to be positive.
LONG Mod(LONG a, LONG m) { return ((a % m) + m) % m; }

// Runs a block with the engine's fast paths on, then off.
template <typename Fn>
void BothPaths(Fn fn) {
  // The block runs twice on whatever it captured, so it must set its target afresh each time;
  // otherwise the second pass would start from the first pass's output. The trace names the path
  // in any failure.
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast paths" : "generic path");
    platform::gdi::test::SetBlitFastPaths(fast);
    fn();
  }
  // The switch outlives the call, so it is put back on for the tests that follow. A failed ASSERT
  // inside the block returns only from the lambda, so this line and the caller's clean-up after
  // BothPaths still run.
  platform::gdi::test::SetBlitFastPaths(true);
}

// Fixture for the blit tests. It keeps palettes alive until a test is over and notices clip
// objects that a test body forgot to delete.
class Blit : public EngineTest {
 protected:
  // Runs after the test body, so translations built on the palettes must already be deleted there.
  // The palettes go before the base fixture's own teardown, and the clip object count has to be
  // back at its starting value by then.
  void TearDown() override {
    for (HPALETTE h : palettes_) EngDeletePalette(h);
    EXPECT_EQ(platform::gdi::test::LiveClipObjCount(), clips_);
    EngineTest::TearDown();
  }
  // Hands ownership of a new palette to the fixture and returns the same handle, so that creation
  // can be wrapped in place. A null handle is reported as a failure but does not stop the test.
  HPALETTE Keep(HPALETTE h) {
    EXPECT_NE(h, nullptr);
    palettes_.push_back(h);
    return h;
  }

 private:
  std::vector<HPALETTE> palettes_;
  // Taken while the fixture is constructed, before the test body, which makes it the baseline for
  // the check in TearDown. GoogleTest builds a new fixture for each test, so the baseline is fresh
  // each time.
  size_t clips_ = platform::gdi::test::LiveClipObjCount();
};

// Every ROP3 code, alone and as the two halves of a masked ROP4, on every
// target format (1, 8 and 24 bpp and the rest), against a
// reference read off the truth table for each pixel: source from a point
// off the origin, a pattern bitmap repeated from a brush origin, a mask,
// and pixels outside the rectangle left alone. Inputs a code does not read
// are not passed.
TEST_F(Blit, EveryRop3CodeFollowsItsTruthTable) {
  // The sizes keep the operands inside their bitmaps, so no cutting takes place here. The
  // rectangle is 9 by 4 pixels: from (1,2) the source covers columns 1 to 9 and rows 2 to 5, and
  // from (3,0) the mask covers columns 3 to 11 and rows 0 to 3. The differing offsets also mean
  // that a mixed-up origin reads the wrong pixels.
  const LONG kW = 13, kH = 6;
  const RECTL rect{2, 1, 11, 5};
  POINTL src_pt{1, 2}, mask_pt{3, 0}, brush_org{1, 2};
  for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
    SCOPED_TRACE("format " + std::to_string(format));
    TestBitmap dst(kW, kH, format), src(kW, kH, format), mask(kW, kH, BMF_1BPP), pat(3, 2, format);
    pat.Scramble(77);
    src.Scramble(5);
    mask.Scramble(9);
    BrushSpec spec;
    spec.pattern = pat.handle();
    BRUSHOBJ* brush = CreateBrush(spec);
    ASSERT_NE(brush, nullptr);
    ULONG bits = dst.bpp();
    BothPaths([&] {
      for (int code = 0; code < 256; ++code) {
        for (bool masked : {false, true}) {
          BYTE fore = static_cast<BYTE>(code);
          // The complement makes the two halves disagree on each bit, so a mask pixel read wrongly
          // cannot go unnoticed. Code 0xCC gives back 0x33 and the ROP4 0x33CC. Without a mask
          // both halves are equal, as in 0xCCCC, and no mask is needed.
          BYTE back = masked ? static_cast<BYTE>(~code) : fore;
          SCOPED_TRACE("fore " + std::to_string(fore) + " back " + std::to_string(back));
          // An operand is passed if either half reads it. Passing null otherwise shows that the
          // engine does not ask for operands the code ignores.
          bool uses_src = RopUsesSource(fore) || RopUsesSource(back);
          bool uses_pat = RopUsesPattern(fore) || RopUsesPattern(back);
          // Each pair of code and masked flag gets its own seed from 0 to 511, and the seed is the
          // same in both passes, so the fast and the generic path start from identical targets.
          dst.Scramble(code * 2 + masked);
          std::vector<ULONG> before = dst.Pixels();
          // The call takes a pointer to a mutable rectangle, so it gets a copy and the constant
          // one stays the reference for the comparison below.
          RECTL r = rect;
          ASSERT_TRUE(EngBitBlt(
              dst.so(), uses_src ? src.so() : nullptr, masked ? mask.so() : nullptr, nullptr,
              nullptr, &r, uses_src ? &src_pt : nullptr, masked ? &mask_pt : nullptr,
              uses_pat ? brush : nullptr, &brush_org, static_cast<ROP4>(back << 8 | fore)));
          for (LONG y = 0; y < kH; ++y) {
            for (LONG x = 0; x < kW; ++x) {
              ULONG d = before[y * kW + x];
              ULONG want = d;
              if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) {
                // Source and mask move with the rectangle, so they are indexed by the distance
                // from its corner. The pattern is tied to target coordinates and the brush origin
                // instead: pixel (2,1) reads source (1,2) but pattern column Mod(1, 3) = 1 and row
                // Mod(-1, 2) = 1.
                LONG dx = x - rect.left, dy = y - rect.top;
                ULONG s = src.Get(src_pt.x + dx, src_pt.y + dy);
                ULONG p = pat.Get(Mod(x - brush_org.x, 3), Mod(y - brush_org.y, 2));
                // Without a mask the foreground code applies to each pixel, which is the same as a
                // mask of ones.
                bool m = !masked || mask.Get(mask_pt.x + dx, mask_pt.y + dy) == 1;
                want = TruthTable(m ? fore : back, p, s, d, bits);
              }
              // The loops cover the whole target, so a pixel outside the rectangle is compared
              // with its value from the snapshot.
              ASSERT_EQ(dst.Get(x, y), want) << "pixel " << x << "," << y;
            }
          }
        }
      }
    });
    DeleteBrush(brush);
  }
}

// The masked ROP4s the graphics module uses: 0xAACC copies where the mask
// is 1, 0xCCAA where it is 0; mask images are made by 0xCCCC (the mask as
// it is) and 0x6666 (exclusive-or onto white: the mask inverted).
TEST_F(Blit, TheGraphicsModulesMaskedRops) {
  const LONG kW = 19, kH = 3;
  TestBitmap src(kW, kH, BMF_24BPP), mask(kW, kH, BMF_1BPP), dst(kW, kH, BMF_24BPP),
      mono(kW, kH, BMF_1BPP);
  src.Scramble(1);
  mask.Scramble(2);
  struct Case {
    const char* name;
    ROP4 rop4;
    bool copy_where_mask;  // the source lands where the mask is this
  };
  // The low byte of a ROP4 applies where the mask is 1 and the high byte where it is 0. In 0xAACC
  // the low byte 0xCC copies the source and the high byte 0xAA keeps the target; 0xCCAA swaps the
  // two.
  for (Case c : {Case{"0xAACC", 0xAACC, true}, Case{"0xCCAA", 0xCCAA, false}}) {
    SCOPED_TRACE(c.name);
    // A known colour is laid down for each case, because half of the operation leaves the target
    // alone and must show this value rather than the previous case's result.
    dst.Fill(0x123456);
    RECTL r{0, 0, kW, kH};
    POINTL origin{0, 0};
    ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), mask.so(), nullptr, nullptr, &r, &origin, &origin,
                          nullptr, nullptr, c.rop4));
    for (LONG y = 0; y < kH; ++y) {
      for (LONG x = 0; x < kW; ++x) {
        bool m = mask.Get(x, y) == 1;
        // The comparison binds tighter than the conditional, so the source is expected when the
        // mask bit equals the flag. For 0xCCAA the flag is false: a mask bit of 1 expects the fill
        // colour and a 0 expects the source.
        EXPECT_EQ(dst.Get(x, y), m == c.copy_where_mask ? src.Get(x, y) : 0x123456u);
      }
    }
  }
  // The flag has another sense in this loop: true means that the result equals the mask, false
  // that it is the inverse.
  for (Case c : {Case{"0xCCCC", 0xCCCC, true}, Case{"0x6666", 0x6666, false}}) {
    SCOPED_TRACE(c.name);
    RECTL r{0, 0, kW, kH};
    POINTL origin{0, 0};
    // The exclusive-or depends on the white start: over a target of 1, a mask bit of 1 gives 0 and
    // a mask bit of 0 gives 1. For 0xCCCC the start value is simply overwritten.
    ASSERT_TRUE(EngEraseSurface(mono.so(), &r, 0xFFFFFF));
    ASSERT_TRUE(EngBitBlt(mono.so(), mask.so(), nullptr, nullptr, nullptr, &r, &origin, nullptr,
                          nullptr, nullptr, c.rop4));
    for (LONG y = 0; y < kH; ++y) {
      for (LONG x = 0; x < kW; ++x) {
        EXPECT_EQ(mono.Get(x, y), c.copy_where_mask ? mask.Get(x, y) : 1 - mask.Get(x, y));
      }
    }
  }
}

// One bitmap format with the arguments for its palette. Indexed formats carry a colour table and
// no channel masks, bitfield formats carry masks and no table, and the BGR formats carry neither.
struct FormatWithPalette {
  const char* name;
  ULONG format;
  ULONG mode;
  std::vector<ULONG> colors;
  FLONG r, g, b;
};

// The list is built on the first call and stays the same afterwards, so an index into it can also
// index a list of palettes made in the same order.
const std::vector<FormatWithPalette>& Formats() {
  static const std::vector<FormatWithPalette> kFormats = {
      {"1bpp black and white", BMF_1BPP, PAL_INDEXED, {0x000000, 0xFFFFFF}, 0, 0, 0},
      {"4bpp colours",
       BMF_4BPP,
       PAL_INDEXED,
       {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF},
       0,
       0,
       0},
      {"8bpp grey ramp", BMF_8BPP, PAL_INDEXED, platform::gdi::GreyRamp(256), 0, 0, 0},
      {"16bpp 5-5-5", BMF_16BPP, PAL_BITFIELDS, {}, 0x7C00, 0x03E0, 0x001F},
      {"16bpp 5-6-5", BMF_16BPP, PAL_BITFIELDS, {}, 0xF800, 0x07E0, 0x001F},
      {"24bpp", BMF_24BPP, PAL_BGR, {}, 0, 0, 0},
      {"32bpp", BMF_32BPP, PAL_BGR, {}, 0, 0, 0},
  };
  return kFormats;
}

// Every source and target format, each with its palette, converted through
// the translation between them: each pixel is what the translation makes
// of the source value (nearest colour for indexed targets, the nearer of
// black and white for the monochrome one).
TEST_F(Blit, EveryFormatPairConvertsThroughTheTranslation) {
  // Runs parallel to Formats(): entry i is the palette of format i, which lets the loops below
  // pick the format and the palette with one index.
  std::vector<HPALETTE> pals;
  for (const FormatWithPalette& f : Formats()) {
    // The shared table is const, so a local copy supplies the mutable pointer for the call.
    // Formats without a table pass a count of 0 and a null pointer.
    std::vector<ULONG> colors = f.colors;
    pals.push_back(Keep(EngCreatePalette(f.mode, static_cast<ULONG>(colors.size()),
                                         colors.empty() ? nullptr : colors.data(), f.r, f.g, f.b)));
  }
  const LONG kW = 11, kH = 4;
  for (size_t i = 0; i < Formats().size(); ++i) {
    for (size_t j = 0; j < Formats().size(); ++j) {
      SCOPED_TRACE(std::string(Formats()[i].name) + " to " + Formats()[j].name);
      TestBitmap src(kW, kH, Formats()[i].format), dst(kW, kH, Formats()[j].format);
      // With seven formats, i * 7 + j is different for each pair, so each conversion gets its own
      // source pixels.
      src.Scramble(static_cast<uint32_t>(i * 7 + j));
      XLATEOBJ* xo = CreateXlate(pals[i], pals[j]);
      ASSERT_NE(xo, nullptr);
      BothPaths([&] {
        dst.Fill(0);
        // The rectangle starts at column 1 while the source starts at column 0, so target column x
        // takes source column x - 1. In the 1 and 4 bpp formats this shift breaks the byte
        // alignment between the two rows. Column 0 lies outside and must keep the 0 it was filled
        // with.
        RECTL r{1, 0, kW, kH};
        POINTL pt{0, 0};
        ASSERT_TRUE(EngCopyBits(dst.so(), src.so(), nullptr, xo, &r, &pt));
        for (LONG y = 0; y < kH; ++y) {
          EXPECT_EQ(dst.Get(0, y), 0u);
          for (LONG x = 1; x < kW; ++x) {
            // The reference asks the translation object pixel by pixel, so this checks that the
            // blit agrees with the object, not that the object picks good colours. The result is
            // masked with dst.Max() before it is compared with the stored pixel.
            ASSERT_EQ(dst.Get(x, y), XLATEOBJ_iXlate(xo, src.Get(x - 1, y)) & dst.Max())
                << x << "," << y;
          }
        }
      });
      DeleteXlate(xo);
    }
  }
}

// Pins the actual choices with fixed colours, which the pairwise test leaves open because it uses
// the translation as its own reference.
TEST_F(Blit, TheMonochromeChoiceIsTheNearerColour) {
  ULONG mono[] = {0x000000, 0xFFFFFF};
  HPALETTE to = Keep(EngCreatePalette(PAL_INDEXED, 2, mono, 0, 0, 0));
  HPALETTE from = Keep(EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0));
  XLATEOBJ* xo = CreateXlate(from, to);
  ASSERT_NE(xo, nullptr);
  EXPECT_TRUE(xo->flXlate & XO_TO_MONO);
  struct Case {
    ULONG color;
    ULONG index;
  };
  // The expected values fit a distance taken over all three channels. 0x7F7F7F is 127 from black
  // and 128 from white in each channel, so it goes to index 0, and 0x808080 is the reverse. Pure
  // red differs from black in one channel and from white in two, so it is black; yellow differs
  // from white in one only, so it is white.
  const Case kCases[] = {{0x000000, 0}, {0xFFFFFF, 1}, {0x7F7F7F, 0}, {0x808080, 1},
                         {0xFF0000, 0}, {0xFFFF00, 1}, {0x00FF00, 0}, {0xC0C0C0, 1}};
  TestBitmap src(8, 1, BMF_24BPP), dst(8, 1, BMF_1BPP);
  for (LONG x = 0; x < 8; ++x) src.Set(x, 0, kCases[x].color);
  RECTL r{0, 0, 8, 1};
  POINTL pt{0, 0};
  ASSERT_TRUE(EngCopyBits(dst.so(), src.so(), nullptr, xo, &r, &pt));
  for (LONG x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(dst.Get(x, 0), kCases[x].index);
  }
  DeleteXlate(xo);
}

// Only the pixels inside the rectangle and the clip change, whether the
// clip is one rectangle, a region of several, empty or trivial.
TEST_F(Blit, ClipsByRectangleAndRegion) {
  const LONG kW = 20, kH = 12;
  // A clip to draw through. With the trivial flag set no region is handed over and the rectangle
  // list is not used.
  struct Case {
    const char* name;
    bool trivial;
    std::vector<RECTL> region;
  };
  // The first and fourth rows both have no rectangles but mean opposite things: a trivial clip
  // lets the whole blit through, and an empty region lets nothing through. The rectangles of the
  // third row overlap each other and run past the target, so the region has to be normalised and
  // cut.
  const Case kCases[] = {
      {"trivial", true, {}},
      {"one rectangle", false, {{3, 2, 9, 7}}},
      {"region of several", false, {{0, 0, 4, 4}, {6, 1, 15, 3}, {2, 5, 18, 11}, {10, 9, 40, 40}}},
      {"empty region", false, {}},
      {"outside the target", false, {{-10, -10, -1, -1}, {30, 30, 40, 40}}},
  };
  for (ULONG format : {BMF_1BPP, BMF_24BPP}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " format " + std::to_string(format));
      // The region serves twice: it makes the clip object, and later its Contains gives the
      // reference for which pixels may change.
      Region region = Region::FromRects(c.region.data(), c.region.size());
      CLIPOBJ* clip = CreateClipObj(c.trivial ? nullptr : &region);
      ASSERT_NE(clip, nullptr);
      TestBitmap dst(kW, kH, format), src(kW, kH, format);
      src.Scramble(3);
      BothPaths([&] {
        dst.Scramble(4);
        std::vector<ULONG> before = dst.Pixels();
        // The blit reads source columns 2 to 17 and rows 0 to 8, which lie inside the bitmap, so
        // only the rectangle and the clip limit it. Target (1,1) takes source (2,0).
        RECTL r{1, 1, 17, 10};
        POINTL pt{2, 0};
        ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), nullptr, clip, nullptr, &r, &pt, nullptr, nullptr,
                              nullptr, 0xCCCC));
        for (LONG y = 0; y < kH; ++y) {
          for (LONG x = 0; x < kW; ++x) {
            bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom &&
                      (c.trivial || region.Contains(x, y));
            ASSERT_EQ(dst.Get(x, y), in ? src.Get(x - 1 + 2, y - 1) : before[y * kW + x])
                << x << "," << y;
          }
        }
      });
      DeleteClipObj(clip);
    }
  }
}

// A blit within one bitmap reads the source as it was, in every direction,
// with and without a clip of several rectangles.
TEST_F(Blit, OverlappingBlitsInEveryDirection) {
  const LONG kW = 21, kH = 13;
  // The union leaves a gap at columns 9 and 10 in rows 0 to 5, and another at columns 0 to 10 in
  // rows 6 and 7. Both gaps cut through the blit rectangle, so a clipped blit has to be done in
  // several pieces that must not disturb each other's source pixels.
  RECTL region_rects[] = {{0, 0, 9, 6}, {11, 0, 21, 13}, {0, 8, 21, 13}};
  Region region = Region::FromRects(region_rects, 3);
  CLIPOBJ* clip = CreateClipObj(&region);
  for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_24BPP}) {
    // Steps through -3, 0 and 3 by -5, 0 and 5: eight directions and the blit onto itself. The
    // shift is the source position minus the target position, so a positive dx moves pixels to the
    // left.
    for (LONG dy = -3; dy <= 3; dy += 3) {
      for (LONG dx = -5; dx <= 5; dx += 5) {
        for (bool clipped : {false, true}) {
          SCOPED_TRACE("format " + std::to_string(format) + " shift " + std::to_string(dx) + "," +
                       std::to_string(dy) + (clipped ? " clipped" : ""));
          // The last argument sets the row order, so the shifts with dy = -3 run on a bitmap
          // stored the other way up from the others.
          TestBitmap bm(kW, kH, format, dy >= 0);
          BothPaths([&] {
            bm.Scramble(static_cast<uint32_t>(dx * 10 + dy));
            std::vector<ULONG> before = bm.Pixels();
            RECTL r{6, 4, 16, 10};
            // At the extreme shifts the source covers columns 1 to 20 and rows 1 to 12, which just
            // fits the 21 by 13 bitmap. Larger shifts would bring in cutting, and the reference
            // below would index outside the snapshot.
            POINTL pt{6 + dx, 4 + dy};
            ASSERT_TRUE(EngBitBlt(bm.so(), bm.so(), nullptr, clipped ? clip : nullptr, nullptr, &r,
                                  &pt, nullptr, nullptr, nullptr, 0xCCCC));
            for (LONG y = 0; y < kH; ++y) {
              for (LONG x = 0; x < kW; ++x) {
                bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom &&
                          (!clipped || region.Contains(x, y));
                // The expected value comes from the snapshot, because the bitmap's own source
                // pixels may be overwritten by now. With a shift of 5,3 target (6,4) must hold the
                // old pixel (11,7).
                ULONG want = in ? before[(y + dy) * kW + x + dx] : before[y * kW + x];
                ASSERT_EQ(bm.Get(x, y), want) << x << "," << y;
              }
            }
          });
        }
      }
    }
  }
  DeleteClipObj(clip);
}

// A 1 bpp target that is also its own mask and source, shifted down: every
// row reads the mask and source rows as they were.
TEST_F(Blit, ATargetThatIsItsOwnMask) {
  TestBitmap bm(12, 9, BMF_1BPP);
  bm.Scramble(4);
  // The blit overwrites its own mask and source, so this snapshot is the only record of what they
  // held.
  std::vector<ULONG> before = bm.Pixels();
  RECTL r{0, 2, 12, 9};
  POINTL up{0, 0};
  // Where the mask (the old row two above) is 1: the inverted source (the
  // same old row); elsewhere the target stays.
  ASSERT_TRUE(EngBitBlt(bm.so(), bm.so(), bm.so(), nullptr, nullptr, &r, &up, &up, nullptr, nullptr,
                        0xAA33));
  for (LONG y = 0; y < 9; ++y) {
    for (LONG x = 0; x < 12; ++x) {
      ULONG old = before[y * 12 + x];
      // Row 4 reads row 2, which the blit writes as well, so a plain pass from the top down would
      // use changed pixels. Where the old pixel two rows up is 1, it is both the mask and the
      // source, and inverting it gives 0. Rows 0 and 1 lie above the rectangle.
      ULONG want = y < 2 ? old : (before[(y - 2) * 12 + x] == 1 ? 0u : old);
      ASSERT_EQ(bm.Get(x, y), want) << x << "," << y;
    }
  }
}

// Top-down and bottom-up bitmaps of the same pixels give the same result.
TEST_F(Blit, TopDownAndBottomUpTwinsAgree) {
  const LONG kW = 17, kH = 7;
  for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
    SCOPED_TRACE("format " + std::to_string(format));
    std::vector<ULONG> results[2];
    // The same seeds are used in both rounds, so the stored row order is the only difference
    // between them. The flag also selects the slot in results.
    for (bool down : {true, false}) {
      // The source runs opposite to the target and the mask, so each call also has to combine rows
      // stored in different orders.
      TestBitmap dst(kW, kH, format, down), src(kW, kH, format, !down),
          mask(kW, kH, BMF_1BPP, down);
      dst.Scramble(1);
      src.Scramble(2);
      mask.Scramble(3);
      BrushSpec spec;
      spec.hatch = HS_DIAGCROSS;
      spec.hatch_fore = 0x5;
      BRUSHOBJ* brush = CreateBrush(spec);
      RECTL r{1, 1, 16, 6};
      POINTL pt{0, 1}, mpt{1, 0}, org{3, 3};
      // The operation reads target, source, pattern and mask together. Where the mask is 1, 0x5A
      // combines the pattern with the target by exclusive-or. Where it is 0, 0xE2 takes the
      // pattern for source bits of 1 and keeps the target for source bits of 0.
      ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), mask.so(), nullptr, nullptr, &r, &pt, &mpt, brush,
                            &org, 0xE25A));
      results[down] = dst.Pixels();
      DeleteBrush(brush);
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

// Pattern brushes: a hatch cell in its two colours from the brush origin,
// a pattern bitmap through its translation.
TEST_F(Blit, PatternAndHatchBrushes) {
  TestBitmap dst(16, 9, BMF_8BPP);
  BYTE cell[8];
  platform::gdi::HatchCell(HS_CROSS, cell);
  BrushSpec hatch;
  hatch.hatch = HS_CROSS;
  hatch.hatch_fore = 0x11;
  hatch.hatch_back = 0x22;
  BRUSHOBJ* hb = CreateBrush(hatch);
  RECTL r{0, 0, 16, 9};
  POINTL org{2, 5};
  ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, hb,
                        &org, 0xF0F0));
  for (LONG y = 0; y < 9; ++y) {
    for (LONG x = 0; x < 16; ++x) {
      // A row byte holds its leftmost pixel in the top bit. With the origin at (2,5), pixel (0,0)
      // falls in cell row Mod(-5, 8) = 3 and column Mod(-2, 8) = 6, so it tests 0x80 >> 6 = 0x02
      // of cell[3].
      bool on = cell[Mod(y - 5, 8)] & (0x80 >> Mod(x - 2, 8));
      ASSERT_EQ(dst.Get(x, y), on ? 0x11u : 0x22u) << x << "," << y;
    }
  }
  DeleteBrush(hb);
  // A 1 bpp pattern through a translation onto an 8 bpp grey ramp.
  ULONG bw[] = {0x000000, 0xFFFFFF};
  HPALETTE from = Keep(EngCreatePalette(PAL_INDEXED, 2, bw, 0, 0, 0));
  std::vector<ULONG> ramp = platform::gdi::GreyRamp(256);
  HPALETTE to = Keep(EngCreatePalette(PAL_INDEXED, 256, ramp.data(), 0, 0, 0));
  XLATEOBJ* xo = CreateXlate(from, to);
  TestBitmap pat(5, 3, BMF_1BPP);
  pat.Scramble(8);
  BrushSpec spec;
  spec.pattern = pat.handle();
  // The brush draws through this translation, so the translation is deleted only after the brush.
  spec.xlate = xo;
  BRUSHOBJ* pb = CreateBrush(spec);
  // A null brush origin counts as (0,0), as the plain remainders in the reference show. The target
  // still holds the hatch values 0x11 and 0x22, so a pixel left undrawn would fail, since only 0
  // and 255 are accepted.
  ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, pb,
                        nullptr, 0xF0F0));
  for (LONG y = 0; y < 9; ++y) {
    for (LONG x = 0; x < 16; ++x) {
      ASSERT_EQ(dst.Get(x, y), pat.Get(x % 5, y % 3) ? 255u : 0u) << x << "," << y;
    }
  }
  DeleteBrush(pb);
  DeleteXlate(xo);
  // A pattern taller than the rows the engine packs ahead, with an origin.
  TestBitmap tall(3, 70, BMF_24BPP), wide(5, 80, BMF_24BPP);
  tall.Scramble(6);
  // The spec is used again, so its translation has to be cleared: the object it points to was
  // deleted just above, and the 24 bpp pattern needs no translation for a 24 bpp target.
  spec.pattern = tall.handle();
  spec.xlate = nullptr;
  BRUSHOBJ* tb = CreateBrush(spec);
  RECTL all{0, 0, 5, 80};
  // The offset makes the pattern wrap vertically twice within 80 rows: rows 0 to 8 take pattern
  // rows 61 to 69, rows 9 to 78 take 0 to 69, and row 79 is back at 0.
  POINTL shift{1, 9};
  BothPaths([&] {
    // The exclusive-or reads the target, so each pass needs fresh pixels and a new snapshot.
    // Drawing again without them would cancel the first pass.
    wide.Scramble(7);
    std::vector<ULONG> before = wide.Pixels();
    ASSERT_TRUE(EngBitBlt(wide.so(), nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, tb,
                          &shift, 0x5A5A));
    for (LONG y = 0; y < 80; ++y) {
      for (LONG x = 0; x < 5; ++x) {
        ASSERT_EQ(wide.Get(x, y), before[y * 5 + x] ^ tall.Get(Mod(x - 1, 3), Mod(y - 9, 70)))
            << x << "," << y;
      }
    }
  });
  DeleteBrush(tb);
}

// Nothing is read or written outside the bitmaps: the rectangle is cut to
// the target and to where the source and mask lie inside theirs.
TEST_F(Blit, RectanglesAreCutToTheBitmaps) {
  TestBitmap src(5, 5, BMF_8BPP), dst(10, 10, BMF_8BPP), mask(6, 6, BMF_1BPP);
  src.Scramble(1);
  mask.Fill(1);
  // One call and its outcome. The drawn rectangle is worked out by hand and gives the pixels left
  // after the cuts by target, source and mask.
  struct Case {
    const char* name;
    RECTL rect;
    POINTL src_pt;
    bool masked;
    RECTL drawn;  // target pixels that change
  };
  // In the first row source columns 0 to 4 land on target columns 2 to 6 and source rows 3 and 4
  // on rows 0 and 1. In the second, target column 0 reads source column 3, so the 5-pixel source
  // ends before column 2. In the masked row mask columns 1 to 5 land on 0 to 4, the same limit as
  // the source. In the last row the source begins just past its bitmap.
  const Case kCases[] = {
      {"source left of and below its bitmap", {0, 0, 10, 10}, {-2, 3}, false, {2, 0, 7, 2}},
      {"target beyond its bitmap", {-3, 8, 4, 20}, {0, 0}, false, {0, 8, 2, 10}},
      {"reversed corners", {7, 9, 3, 4}, {0, 0}, false, {3, 4, 7, 9}},
      {"mask smaller than the source reach", {0, 0, 10, 10}, {0, 0}, true, {0, 0, 5, 5}},
      {"nothing left", {0, 0, 10, 10}, {5, 0}, false, {0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dst.Fill(0xEE);
    RECTL r = c.rect;
    POINTL spt = c.src_pt, mpt{1, 1};
    // Success is expected even when the cuts leave nothing to draw; an empty result is not an
    // error.
    ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), c.masked ? mask.so() : nullptr, nullptr, nullptr, &r,
                          &spt, c.masked ? &mpt : nullptr, nullptr, nullptr,
                          c.masked ? 0xAACC : 0xCCCC));
    // Reversed corners are put in order first, and the source point belongs to the resulting top
    // left corner. For {7,9,3,4} target (3,4) therefore reads source (0,0).
    LONG left = std::min(c.rect.left, c.rect.right), top = std::min(c.rect.top, c.rect.bottom);
    for (LONG y = 0; y < 10; ++y) {
      for (LONG x = 0; x < 10; ++x) {
        bool in = x >= c.drawn.left && x < c.drawn.right && y >= c.drawn.top && y < c.drawn.bottom;
        ASSERT_EQ(dst.Get(x, y), in ? src.Get(x - left + spt.x, y - top + spt.y) : 0xEEu)
            << x << "," << y;
      }
    }
  }
}

// Lists the calls that must fail with ERROR_INVALID_PARAMETER and leave the target as it was. A
// new precondition for the blit belongs in this table.
TEST_F(Blit, RefusesWhatItCannotDraw) {
  TestBitmap dst(8, 8, BMF_24BPP), src(8, 8, BMF_24BPP), mask8(8, 8, BMF_8BPP);
  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{8, 8}, BMF_24BPP);
  SURFOBJ* dev = EngLockSurface(device);
  // The strangers are plain structures that did not come from the engine's create functions, so
  // the engine has to tell them from its own objects. The clip is marked complex and the brush not
  // solid, so that neither can be served from its public fields alone.
  XLATEOBJ stranger_xlate{};
  CLIPOBJ stranger_clip{};
  stranger_clip.iDComplexity = DC_COMPLEX;
  BrushSpec hatchless;  // neither pattern nor hatch
  BRUSHOBJ* empty = CreateBrush(hatchless);
  BRUSHOBJ stranger_brush{};
  stranger_brush.iSolidColor = kBrushNotSolid;
  RECTL r{0, 0, 8, 8};
  POINTL pt{0, 0};
  struct Case {
    const char* name;
    SURFOBJ* dst;
    SURFOBJ* src;
    SURFOBJ* mask;
    CLIPOBJ* clip;
    XLATEOBJ* xlate;
    RECTL* rect;
    POINTL* src_pt;
    BRUSHOBJ* brush;
    ROP4 rop4;
  };
  // Each row breaks one condition and keeps the other arguments usable, so a refusal can be traced
  // to that condition. The operation is picked to fit: 0x6666 reads the source, 0xAACC has unequal
  // halves and so reads the mask, and 0xF0F0 reads only the brush.
  const Case kCases[] = {
      {"no target", nullptr, src.so(), nullptr, nullptr, nullptr, &r, &pt, nullptr, 0xCCCC},
      {"device surface target", dev, src.so(), nullptr, nullptr, nullptr, &r, &pt, nullptr, 0xCCCC},
      {"device surface source", dst.so(), dev, nullptr, nullptr, nullptr, &r, &pt, nullptr, 0xCCCC},
      {"no rectangle", dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, &pt, nullptr,
       0xCCCC},
      {"source needed", dst.so(), nullptr, nullptr, nullptr, nullptr, &r, &pt, nullptr, 0x6666},
      {"source point needed", dst.so(), src.so(), nullptr, nullptr, nullptr, &r, nullptr, nullptr,
       0x8888},
      {"mask needed", dst.so(), src.so(), nullptr, nullptr, nullptr, &r, &pt, nullptr, 0xAACC},
      {"mask not 1 bpp", dst.so(), src.so(), mask8.so(), nullptr, nullptr, &r, &pt, nullptr,
       0xAACC},
      {"brush needed", dst.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, 0xF0F0},
      {"brush without pattern or hatch", dst.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr,
       empty, 0x5A5A},
      {"brush the engine did not make", dst.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr,
       &stranger_brush, 0xF0F0},
      {"translation the engine did not make", dst.so(), src.so(), nullptr, nullptr, &stranger_xlate,
       &r, &pt, nullptr, 0xCCCC},
      {"clip the engine did not make", dst.so(), src.so(), nullptr, &stranger_clip, nullptr, &r,
       &pt, nullptr, 0xCCCC},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dst.Fill(0x010203);
    // A valid mask point goes into each call, so it is never the reason for a refusal.
    POINTL mpt{0, 0};
    // Clears the error first, so that one left by an earlier row cannot satisfy the check below.
    SetLastError(0);
    EXPECT_FALSE(EngBitBlt(c.dst, c.src, c.mask, c.clip, c.xlate, c.rect, c.src_pt, &mpt, c.brush,
                           nullptr, c.rop4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    for (ULONG v : dst.Pixels()) ASSERT_EQ(v, 0x010203u) << "nothing drawn";
  }
  DeleteBrush(empty);
  // The surface is unlocked before it is deleted, after the table's pointers to it have been used
  // for the last time.
  EngUnlockSurface(dev);
  EngDeleteSurface(device);
}

TEST_F(Blit, EraseSurfaceFillsWithAPixelValue) {
  struct Case {
    const char* name;
    ULONG format;
    ULONG color;
    ULONG expected;
  };
  // A colour wider than the pixel keeps its low bits: 0x1234 becomes 0x34 at 8 bpp, and 0xABCDEF
  // becomes 0xCDEF at 16 bpp. No palette takes part.
  const Case kCases[] = {
      {"1bpp white", BMF_1BPP, 0xFFFFFF, 1},        {"1bpp all ones", BMF_1BPP, 0xFFFFFFFF, 1},
      {"4bpp", BMF_4BPP, 0x0000000A, 0xA},          {"8bpp", BMF_8BPP, 0x1234, 0x34},
      {"16bpp", BMF_16BPP, 0xABCDEF, 0xCDEF},       {"24bpp", BMF_24BPP, 0xFFFFFFFF, 0xFFFFFF},
      {"32bpp", BMF_32BPP, 0x80FF00FF, 0x80FF00FF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestBitmap bm(9, 4, c.format, false);
    RECTL r{2, -1, 30, 3};  // beyond the bitmap: cut to it
    ASSERT_TRUE(EngEraseSurface(bm.so(), &r, c.color));
    for (LONG y = 0; y < 4; ++y) {
      for (LONG x = 0; x < 9; ++x) {
        // The rectangle {2,-1,30,3} is cut to columns 2 to 8 and rows 0 to 2. The bitmap is not
        // filled beforehand, so the 0 expected elsewhere relies on a new TestBitmap starting out
        // as zeros.
        ASSERT_EQ(bm.Get(x, y), (x >= 2 && y < 3) ? c.expected : 0u) << x << "," << y;
      }
    }
  }
}

}  // namespace
