/*
 * Checks EngStretchBlt and EngStretchBltROP on small bitmaps held in memory. Some tests work out
 * the wanted pixels themselves, by centre sampling, a truth table or a count of white pixels.
 * Others run the engine twice and compare, with the generic path, a separate copy or the other row
 * order as the reference. Where pixels have to stay untouched, the target is filled or scrambled
 * again before the call, so a stray write shows up as a difference. Several tests flip engine-wide
 * test switches between runs, and the fixture puts them back after each test.
 */
#include "platform/gdi/stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/xlate.h"
#include "tests/platform/gdi/bitmap_helper.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::BrushSpec;
using platform::gdi::CreateBrush;
using platform::gdi::CreateXlate;
using platform::gdi::DeleteBrush;
using platform::gdi::DeleteXlate;
using platform::gdi::HalftoneRank;
using tavo_test::EngineTest;
using tavo_test::TestBitmap;
using tavo_test::TruthTable;

class Stretch : public EngineTest {
 protected:
  // A failed ASSERT leaves the test body at once, perhaps with the generic path or a forced band
  // count still set. Restoring both here rather than in the tests keeps one failure from changing
  // what later tests exercise.
  void TearDown() override {
    platform::gdi::test::SetBlitFastPaths(true);
    platform::gdi::test::SetStretchBands(0);
    EngineTest::TearDown();
  }
};

// The source pixel under the centre of target pixel d (ordered index j
// counted in the unmirrored direction), in floating point.
LONG CentreSample(LONG j, LONG dst_len, LONG src_lo, LONG src_len) {
  // The half puts the sample at the middle of the target pixel. With 16 source pixels onto 4, j =
  // 1 gives floor(1.5 * 16 / 4) = 6. src_lo is added after the floor, so a negative start works
  // too: from -3, 15 pixels onto 24, j = 4 gives 2 - 3 = -1, outside the bitmap, and j = 5 gives
  // 0.
  return src_lo + static_cast<LONG>(std::floor((j + 0.5) * src_len / dst_len));
}

// Either rectangle may be reversed, with left > right or top > bottom, and that is how a case asks
// for mirroring: {20, 2, 3, 9} covers columns 3 to 19, drawn from right to left.
struct Geometry {
  const char* name;
  RECTL dst;
  RECTL src;
};

// Every target pixel takes the source pixel under its centre, mirrored by
// reversed rectangles; target pixels whose source lies outside the bitmap
// (a source rectangle beyond it) and pixels outside the rectangle stay.
TEST_F(Stretch, ScalesAndMirrorsByCentreSampling) {
  const LONG kSrcW = 9, kSrcH = 7, kDstW = 24, kDstH = 20;
  // Unequal ratios, odd sizes and rectangles that overhang the bitmaps are mixed on purpose, since
  // rounding and edge cutting go wrong there first. The expected pixels come from the rectangles
  // alone, so a new case needs only a row here.
  const Geometry kCases[] = {
      {"same size", {2, 3, 11, 10}, {0, 0, 9, 7}},
      {"enlarge x3 by x2", {0, 0, 24, 14}, {1, 0, 9, 7}},
      {"shrink to half", {5, 5, 9, 8}, {0, 0, 8, 6}},
      {"shrink by a ninth (runs of source pixels)", {3, 4, 11, 11}, {0, 0, 9, 7}},
      {"seven to five, five to seven", {1, 1, 6, 8}, {2, 0, 9, 5}},
      {"mirror x (target reversed)", {20, 2, 3, 9}, {0, 0, 9, 7}},
      {"mirror y (target reversed)", {0, 19, 9, 1}, {0, 0, 9, 7}},
      {"mirror both", {18, 17, 0, 3}, {0, 0, 9, 7}},
      {"source reversed mirrors", {0, 0, 9, 7}, {9, 0, 0, 7}},
      {"both reversed cancel", {9, 0, 0, 7}, {9, 0, 0, 7}},
      {"source beyond the bitmap", {0, 0, 24, 20}, {-3, -2, 12, 8}},
      {"target beyond the bitmap", {-10, 15, 30, 30}, {0, 0, 9, 7}},
  };
  for (ULONG format : {BMF_1BPP, BMF_8BPP, BMF_24BPP}) {
    TestBitmap src(kSrcW, kSrcH, format), dst(kDstW, kDstH, format);
    src.Scramble(11);
    for (const Geometry& g : kCases) {
      for (ULONG mode : {COLORONCOLOR, HALFTONE}) {
        SCOPED_TRACE(std::string(g.name) + " format " + std::to_string(format) + " mode " +
                     std::to_string(mode));
        if (mode == HALFTONE && format == BMF_1BPP) continue;  // dithered: tested below
        // Both paths are held to the computed pixels, not to each other, so an error they share is
        // still caught.
        for (bool fast : {true, false}) {
          platform::gdi::test::SetBlitFastPaths(fast);
          dst.Fill(0x5A5A5A & dst.Max());
          // The table is const and the call takes plain pointers, so each run works on its own
          // copies.
          RECTL d = g.dst, s = g.src;
          ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &d, &s, nullptr, mode));
          // Reversed rectangles are put in order here, and the direction is kept apart in mx and
          // my. The sampling below then needs only a low edge, a length and a flag for each axis.
          LONG dl = std::min(d.left, d.right), dt = std::min(d.top, d.bottom);
          LONG dw = std::abs(d.right - d.left), dh = std::abs(d.bottom - d.top);
          LONG sl = std::min(s.left, s.right), st = std::min(s.top, s.bottom);
          LONG sw = std::abs(s.right - s.left), sh = std::abs(s.bottom - s.top);
          // Mirroring takes exactly one reversed rectangle. With both reversed, true != true is
          // false and the picture comes out unmirrored.
          bool mx = (d.left > d.right) != (s.left > s.right);
          bool my = (d.top > d.bottom) != (s.top > s.bottom);
          for (LONG y = 0; y < kDstH; ++y) {
            for (LONG x = 0; x < kDstW; ++x) {
              ULONG want = 0x5A5A5A & dst.Max();
              // The offset counts from the rectangle's own edge, even where that lies off the
              // bitmap. For the target from -10 to 30, column 0 has i = 10 and samples floor(10.5
              // * 9 / 40) = 2, not source column 0.
              if (x >= dl && x < dl + dw && y >= dt && y < dt + dh) {
                LONG i = x - dl, k = y - dt;
                // A mirrored axis counts from the far end. In the mirror x case the target is 17
                // wide, so its leftmost pixel has index 16 and takes source column floor(16.5 * 9
                // / 17) = 8, the last one.
                LONG sx = CentreSample(mx ? dw - 1 - i : i, dw, sl, sw);
                LONG sy = CentreSample(my ? dh - 1 - k : k, dh, st, sh);
                // A sample outside the source leaves want at the fill value: such a pixel is
                // skipped, neither clamped to the edge nor painted black.
                if (sx >= 0 && sx < kSrcW && sy >= 0 && sy < kSrcH) want = src.Get(sx, sy);
              }
              ASSERT_EQ(dst.Get(x, y), want) << x << "," << y << (fast ? " fast" : " generic");
            }
          }
        }
      }
    }
  }
}

// Shrinking: BLACKONWHITE keeps a lone black pixel (AND of what a target
// pixel covers), WHITEONBLACK a lone white one (OR), COLORONCOLOR takes
// only the pixel under the centre.
TEST_F(Stretch, ShrinkModesCombineWhatTheyDrop) {
  struct Case {
    const char* name;
    ULONG mode;
    ULONG field;
    ULONG lone;
    ULONG expected;  // of the target pixel covering the lone pixel
  };
  // Each target pixel covers 4 x 4 source pixels, one of them the lone pixel. AND over fifteen 1s
  // and a 0 gives 0, so black survives; over fifteen 0s and a 1 it also gives 0, so a lone white
  // pixel vanishes. The last row pins down that second half.
  const Case kCases[] = {
      {"black on white keeps black", BLACKONWHITE, 1, 0, 0},
      {"white on black keeps white", WHITEONBLACK, 0, 1, 1},
      {"colour on colour drops it", COLORONCOLOR, 1, 0, 1},
      {"black on white loses white", BLACKONWHITE, 0, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestBitmap src(16, 16, BMF_1BPP), dst(4, 4, BMF_1BPP);
    src.Fill(c.field);
    src.Set(4, 8, c.lone);  // covered by target (1, 2), not its centre (6, 10)
    RECTL d{0, 0, 4, 4}, s{0, 0, 16, 16};
    ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d,
                              &s, nullptr, c.mode));
    for (LONG y = 0; y < 4; ++y) {
      for (LONG x = 0; x < 4; ++x) {
        EXPECT_EQ(dst.Get(x, y), (x == 1 && y == 2) ? c.expected : c.field) << x << "," << y;
      }
    }
  }
  // Enlarging, every mode is the plain stretch.
  TestBitmap src(3, 3, BMF_8BPP), a(7, 8, BMF_8BPP), b(7, 8, BMF_8BPP);
  src.Scramble(2);
  // Enlarging leaves no source pixels to combine, so both modes have to match COLORONCOLOR
  // exactly. The sizes 3 to 7 and 3 to 8 are not whole multiples, so the source pixels are
  // repeated unevenly.
  for (ULONG mode : {BLACKONWHITE, WHITEONBLACK}) {
    RECTL d{0, 0, 7, 8}, s{0, 0, 3, 3};
    ASSERT_TRUE(EngStretchBlt(a.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s,
                              nullptr, mode));
    ASSERT_TRUE(EngStretchBlt(b.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s,
                              nullptr, COLORONCOLOR));
    EXPECT_EQ(a.Pixels(), b.Pixels());
  }
}

// HALFTONE onto 1 bpp: a flat grey becomes the share of white its
// luminance earns in every 8 x 8 cell, placed by the ordered matrix from
// the halftone origin.
TEST_F(Stretch, HalftoneDithersOntoMonochrome) {
  ULONG bw[] = {0x000000, 0xFFFFFF};
  HPALETTE mono = EngCreatePalette(PAL_INDEXED, 2, bw, 0, 0, 0);
  HPALETTE rgb = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  XLATEOBJ* xo = CreateXlate(rgb, mono);
  ASSERT_NE(xo, nullptr);
  struct Case {
    const char* name;
    ULONG color;
    int whites;  // of 64: ranks k with luminance * 128 > (2k + 1) * 255
  };
  // For mid grey, 128 * 128 = 16384 exceeds (2k + 1) * 255 up to k = 31 (16065) but not at k = 32
  // (16575), which makes 32 whites. Near white, 254 * 128 = 32512 still passes the last rank's
  // 32385, hence all 64. The 37 for green holds only for a luminance of 146 to 149, so it also
  // checks the weight given to green.
  const Case kCases[] = {
      {"black", 0x000000, 0},         {"white", 0xFFFFFF, 64},      {"mid grey", 0x808080, 32},
      {"quarter grey", 0x404040, 16}, {"pure green", 0x00FF00, 37}, {"near white", 0xFEFEFE, 64},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestBitmap src(2, 2, BMF_24BPP), dst(16, 16, BMF_1BPP), shifted(16, 16, BMF_1BPP);
    src.Fill(c.color);
    RECTL d{0, 0, 16, 16}, s{0, 0, 2, 2};
    POINTL org{0, 0}, moved{3, 5};
    ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, xo, nullptr, &org, &d, &s,
                              nullptr, HALFTONE));
    // Only the origin differs from the call above, so any difference between the two results comes
    // from the placement of the matrix.
    ASSERT_TRUE(EngStretchBlt(shifted.so(), src.so(), nullptr, nullptr, xo, nullptr, &moved, &d, &s,
                              nullptr, HALFTONE));
    int whites = 0;
    for (LONG y = 0; y < 8; ++y) {
      for (LONG x = 0; x < 8; ++x) whites += static_cast<int>(dst.Get(x, y));
    }
    EXPECT_EQ(whites, c.whites);
    for (LONG y = 0; y < 16; ++y) {
      for (LONG x = 0; x < 16; ++x) {
        ASSERT_EQ(dst.Get(x, y), dst.Get(x % 8, y % 8)) << "the cell repeats";
        // The pixel at the moved origin (3, 5) has to equal the unmoved (0, 0). Adding 16 before
        // the subtraction keeps the left side of % from going negative: x = 0 gives 13 % 8 = 5,
        // where -3 % 8 would be -3 in C++.
        ASSERT_EQ(shifted.Get(x, y), dst.Get((x + 16 - 3) % 8, (y + 16 - 5) % 8))
            << "the cell moves with the origin";
      }
    }
  }
  // The matrix holds every rank once.
  std::vector<int> seen(64, 0);
  // If a rank were missing or doubled, some greys would get the wrong share of white, though the
  // few colours above might still come out right.
  for (LONG y = 0; y < 8; ++y) {
    for (LONG x = 0; x < 8; ++x) ++seen[HalftoneRank(x, y)];
  }
  EXPECT_EQ(seen, std::vector<int>(64, 1));
  DeleteXlate(xo);
  EngDeletePalette(mono);
  EngDeletePalette(rgb);
}

// Masks are sampled like the source: EngStretchBlt copies where the mask
// is 1; EngStretchBltROP takes the ROP4 as EngBitBlt does, with a pattern.
TEST_F(Stretch, MasksAndRops) {
  TestBitmap src(4, 4, BMF_8BPP), mask(6, 6, BMF_1BPP), dst(8, 8, BMF_8BPP), pat(2, 2, BMF_8BPP);
  src.Scramble(1);
  mask.Scramble(2);
  pat.Scramble(3);
  BrushSpec spec;
  spec.pattern = pat.handle();
  BRUSHOBJ* brush = CreateBrush(spec);
  struct Case {
    const char* name;
    bool rop_call;
    ROP4 rop4;
  };
  // The low byte of a ROP4 applies where the mask is 1, the high byte where it is 0. 0xAACC thus
  // copies the source (0xCC) under ones and keeps the target (0xAA) under zeros, and 0xCCAA does
  // the reverse. EngStretchBlt takes no ROP, so in its row the value only feeds the expected
  // result.
  const Case kCases[] = {
      {"EngStretchBlt with a mask", false, 0xAACC},
      {"0xCCAA", true, 0xCCAA},
      {"0xAACC", true, 0xAACC},
      {"pattern and source under a mask", true, 0x1BE2},
      {"pattern alone", true, 0xF0F0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dst.Scramble(4);
    // Operations that involve the target need its old pixels, and the call overwrites them, so
    // they are saved first.
    std::vector<ULONG> before = dst.Pixels();
    RECTL d{8, 0, 0, 8}, s{0, 0, 4, 4};  // mirrored in x, doubled
    POINTL mpt{1, 2};
    BOOL ok = c.rop_call
                  ? EngStretchBltROP(dst.so(), src.so(), mask.so(), nullptr, nullptr, nullptr,
                                     nullptr, &d, &s, &mpt, COLORONCOLOR, brush, c.rop4)
                  : EngStretchBlt(dst.so(), src.so(), mask.so(), nullptr, nullptr, nullptr, nullptr,
                                  &d, &s, &mpt, COLORONCOLOR);
    ASSERT_TRUE(ok);
    BYTE fore = static_cast<BYTE>(c.rop4), back = static_cast<BYTE>(c.rop4 >> 8);
    for (LONG y = 0; y < 8; ++y) {
      for (LONG x = 0; x < 8; ++x) {
        // Columns are doubled and mirrored, so x = 0 and 1 take source column 3 and x = 6 and 7
        // take column 0. The mask is read at the same sx and sy, shifted by mpt, and reaches at
        // most (4, 5), inside its 6 x 6.
        LONG sx = (7 - x) / 2, sy = y / 2;
        // Equal bytes make the mask irrelevant, as with 0xF0F0, which gives the pattern
        // everywhere.
        bool m = fore == back || mask.Get(mpt.x + sx, mpt.y + sy) == 1;
        // The pattern repeats from the target's own (0, 0) and is neither scaled nor mirrored with
        // the source, so it is indexed by x and y rather than sx and sy.
        ULONG want = TruthTable(m ? fore : back, pat.Get(x % 2, y % 2), src.Get(sx, sy),
                                before[y * 8 + x], 8);
        ASSERT_EQ(dst.Get(x, y), want) << x << "," << y;
      }
    }
  }
  DeleteBrush(brush);
}

// Stretching converts through the translation like a copy does.
TEST_F(Stretch, TranslatesColours) {
  std::vector<ULONG> ramp = platform::gdi::GreyRamp(256);
  HPALETTE grey = EngCreatePalette(PAL_INDEXED, 256, ramp.data(), 0, 0, 0);
  HPALETTE rgb = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  XLATEOBJ* xo = CreateXlate(grey, rgb);
  TestBitmap src(3, 2, BMF_8BPP), dst(6, 2, BMF_24BPP);
  src.Scramble(5);
  RECTL d{0, 0, 6, 2}, s{0, 0, 3, 2};
  ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, xo, nullptr, nullptr, &d, &s,
                            nullptr, COLORONCOLOR));
  for (LONG y = 0; y < 2; ++y) {
    // The palette is a grey ramp, so index 0x40 has to arrive as 0x404040. Each source column
    // fills two target columns, hence x / 2.
    for (LONG x = 0; x < 6; ++x) EXPECT_EQ(dst.Get(x, y), src.Get(x / 2, y) * 0x010101u);
  }
  DeleteXlate(xo);
  EngDeletePalette(grey);
  EngDeletePalette(rgb);
}

// A clip of several rectangles lets through only its pixels, and a
// bottom-up target takes the same pixels as a top-down one.
TEST_F(Stretch, ClipsAndOrientations) {
  // Two of the rectangles reach past the 16 x 12 target, so the clip has to be cut to the bitmap
  // as well.
  RECTL parts[] = {{0, 0, 5, 3}, {7, 2, 20, 6}, {2, 9, 12, 14}};
  platform::gdi::Region region = platform::gdi::Region::FromRects(parts, 3);
  CLIPOBJ* clip = platform::gdi::CreateClipObj(&region);
  TestBitmap src(5, 4, BMF_24BPP, false);
  src.Scramble(3);
  std::vector<ULONG> results[2];
  for (bool down : {true, false}) {
    // The clipped target has the opposite row order to the whole one, so each pass compares
    // orientations along with the clip.
    TestBitmap whole(16, 12, BMF_24BPP, down), clipped(16, 12, BMF_24BPP, !down);
    whole.Fill(7);
    clipped.Fill(7);
    RECTL d{15, 11, 1, 1}, s{0, 0, 5, 4};
    ASSERT_TRUE(EngStretchBlt(whole.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d,
                              &s, nullptr, COLORONCOLOR));
    ASSERT_TRUE(EngStretchBlt(clipped.so(), src.so(), nullptr, clip, nullptr, nullptr, nullptr, &d,
                              &s, nullptr, COLORONCOLOR));
    for (LONG y = 0; y < 12; ++y) {
      for (LONG x = 0; x < 16; ++x) {
        ASSERT_EQ(clipped.Get(x, y), region.Contains(x, y) ? whole.Get(x, y) : 7u) << x << "," << y;
      }
    }
    // The bool serves as the index: top-down pixels land in results[1], bottom-up ones in
    // results[0].
    results[down] = whole.Pixels();
  }
  EXPECT_EQ(results[0], results[1]);
  platform::gdi::DeleteClipObj(clip);
}

// A plain copy within at most one clip rectangle stretches straight into
// the target, with no scaled temporary (it draws even when no bitmap of the
// target's size can be made); everything else takes the temporary. Both
// give what the generic per-pixel path gives, pixel for pixel.
TEST_F(Stretch, StraightIntoTheTargetEqualsTheGeneralPath) {
  const LONG kSrcW = 13, kSrcH = 11, kDstW = 31, kDstH = 27;
  const Geometry kGeometries[] = {
      {"1:1", {3, 2, 16, 13}, {0, 0, 13, 11}},
      {"enlarged x2", {0, 0, 26, 22}, {0, 0, 13, 11}},
      {"enlarged 13 to 30, 11 to 17", {1, 4, 31, 21}, {0, 0, 13, 11}},
      {"shrunk 13 to 5, 11 to 4", {6, 6, 11, 10}, {0, 0, 13, 11}},
      {"shrunk one way, enlarged the other", {0, 0, 4, 25}, {2, 1, 12, 9}},
      {"mirrored x", {20, 1, 2, 15}, {0, 0, 13, 11}},
      {"mirrored y", {0, 26, 13, 3}, {0, 0, 13, 11}},
      {"mirrored both, shrunk", {9, 8, 1, 1}, {0, 0, 13, 11}},
      {"source reversed", {0, 0, 20, 20}, {13, 11, 0, 0}},
      {"source past the bitmap", {0, 0, 31, 27}, {-4, -3, 16, 14}},
      {"target past every edge", {-9, -7, 40, 35}, {0, 0, 13, 11}},
      {"one pixel", {30, 26, 31, 27}, {5, 5, 6, 6}},
  };
  enum class ClipKind { kNone, kTrivial, kRect, kRectPastTarget, kComplex };
  const ClipKind kClips[] = {ClipKind::kNone, ClipKind::kTrivial, ClipKind::kRect,
                             ClipKind::kRectPastTarget, ClipKind::kComplex};
  // The second rectangle overhangs the 31 x 27 target on the left, right and bottom, so a path
  // that trusted a single clip rectangle unchecked would write outside the bitmap.
  RECTL one{4, 3, 19, 17}, past{-5, 10, 50, 40};
  RECTL parts[] = {{0, 0, 7, 5}, {9, 4, 25, 12}, {3, 15, 14, 26}};
  platform::gdi::Region one_region = platform::gdi::Region::FromRects(&one, 1);
  platform::gdi::Region past_region = platform::gdi::Region::FromRects(&past, 1);
  platform::gdi::Region parts_region = platform::gdi::Region::FromRects(parts, 3);
  CLIPOBJ* trivial = platform::gdi::CreateClipObj(nullptr);
  CLIPOBJ* rect = platform::gdi::CreateClipObj(&one_region);
  CLIPOBJ* rect_past = platform::gdi::CreateClipObj(&past_region);
  CLIPOBJ* complex = platform::gdi::CreateClipObj(&parts_region);
  // The cases below depend on these kinds. If the three rectangles did not make a complex clip,
  // the temporary would go untested.
  ASSERT_EQ(rect->iDComplexity, DC_RECT);
  ASSERT_EQ(complex->iDComplexity, DC_COMPLEX);
  auto clip_of = [&](ClipKind k) -> CLIPOBJ* {
    switch (k) {
      case ClipKind::kNone:
        return nullptr;
      case ClipKind::kTrivial:
        return trivial;
      case ClipKind::kRect:
        return rect;
      case ClipKind::kRectPastTarget:
        return rect_past;
      case ClipKind::kComplex:
        return complex;
    }
    return nullptr;
  };
  // A translation from a scrambled palette onto a PAL_BGR target.
  std::vector<ULONG> colours(256);
  // Multiplying by an odd number keeps the low 24 bits distinct for distinct i, so all 256 colours
  // differ and a wrongly translated index cannot pass by chance. Index 1, for example, becomes
  // 0x3779B1.
  for (ULONG i = 0; i < 256; ++i) colours[i] = (i * 0x9E3779B1u) & 0xFFFFFF;
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 256, colours.data(), 0, 0, 0);
  HPALETTE rgb = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  XLATEOBJ* to_rgb = CreateXlate(indexed, rgb);
  ASSERT_NE(to_rgb, nullptr);

  struct Formats {
    ULONG src, dst;
    XLATEOBJ* xlate;
    ULONG mode;
  };
  const Formats kFormats[] = {
      {BMF_1BPP, BMF_1BPP, nullptr, COLORONCOLOR},   {BMF_4BPP, BMF_4BPP, nullptr, COLORONCOLOR},
      {BMF_8BPP, BMF_8BPP, nullptr, COLORONCOLOR},   {BMF_16BPP, BMF_16BPP, nullptr, COLORONCOLOR},
      {BMF_24BPP, BMF_24BPP, nullptr, COLORONCOLOR}, {BMF_32BPP, BMF_32BPP, nullptr, COLORONCOLOR},
      {BMF_24BPP, BMF_24BPP, nullptr, BLACKONWHITE}, {BMF_8BPP, BMF_8BPP, nullptr, WHITEONBLACK},
      {BMF_24BPP, BMF_1BPP, nullptr, HALFTONE},      {BMF_24BPP, BMF_24BPP, nullptr, HALFTONE},
      {BMF_8BPP, BMF_24BPP, to_rgb, COLORONCOLOR},   {BMF_8BPP, BMF_24BPP, to_rgb, BLACKONWHITE},
      {BMF_8BPP, BMF_32BPP, nullptr, COLORONCOLOR},
  };
  size_t through_temporary = 0;  // complex clips that drew anything
  for (const Formats& f : kFormats) {
    TestBitmap src(kSrcW, kSrcH, f.src);
    src.Scramble(17 + f.src);
    for (bool down : {true, false}) {
      TestBitmap dst(kDstW, kDstH, f.dst, down);
      for (const Geometry& g : kGeometries) {
        for (ClipKind k : kClips) {
          char trace[160];
          std::snprintf(trace, sizeof(trace), "%s, formats %lu to %lu, mode %lu, clip %d, %s%s",
                        g.name, static_cast<unsigned long>(f.src),
                        static_cast<unsigned long>(f.dst), static_cast<unsigned long>(f.mode),
                        static_cast<int>(k), down ? "top-down" : "bottom-up",
                        f.xlate ? ", translated" : "");
          SCOPED_TRACE(trace);
          // A nonzero origin makes a path that ignores it visible in the HALFTONE rows that dither
          // onto 1 bpp.
          POINTL org{3, 5};
          auto run = [&](bool fast) {
            platform::gdi::test::SetBlitFastPaths(fast);
            // Every run starts from the same scrambled target, so pixels that should stay can be
            // compared along with the drawn ones.
            dst.Scramble(5);
            RECTL d = g.dst, s = g.src;
            BOOL ok = EngStretchBlt(dst.so(), src.so(), nullptr, clip_of(k), f.xlate, nullptr, &org,
                                    &d, &s, nullptr, f.mode);
            platform::gdi::test::SetBlitFastPaths(true);
            return ok;
          };
          // The reference is drawn before the limit goes on, so the generic path is free to make
          // whatever bitmaps it needs.
          ASSERT_TRUE(run(false));
          const std::vector<ULONG> want = dst.Pixels();
          // No temporary can be made: only the straight path draws.
          platform::gdi::test::LimitBitmapBits(1);
          const BOOL straight = run(true);
          platform::gdi::test::LimitBitmapBits(0);
          if (k != ClipKind::kComplex) {
            // Success under the limit is the proof that no temporary was needed; equal pixels
            // alone could not show that.
            ASSERT_TRUE(straight);
          } else if (!straight) {
            // A complex clip may fail under the limit, and then it is drawn again with the limit
            // lifted. It may also succeed when nothing is visible: the one pixel case at (30, 26)
            // lies outside all three parts.
            ++through_temporary;
            ASSERT_TRUE(run(true));
          }
          const std::vector<ULONG> got = dst.Pixels();
          // Comparing pixel by pixel lets a failure name the spot: with rows of 31, index 40 is
          // pixel 9,1.
          for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], want[i]) << "pixel " << i % kDstW << "," << i / kDstW;
          }
        }
      }
    }
  }
  // This shows that the limit really stops temporaries. If it had no effect, every straight check
  // above would pass without proving anything.
  EXPECT_GT(through_temporary, 0u);
  DeleteXlate(to_rgb);
  EngDeletePalette(indexed);
  EngDeletePalette(rgb);
  for (CLIPOBJ* c : {trivial, rect, rect_past, complex}) platform::gdi::DeleteClipObj(c);
}

// A copy split into bands of rows (one a thread) gives what the generic
// path gives: a band starts afresh where the rows before it repeat a
// source row, and rows outside the visible part stay.
TEST_F(Stretch, BandsOfRowsEqualTheGeneralPath) {
  const LONG kSrcW = 13, kSrcH = 11, kDstW = 31, kDstH = 40;
  // From 11 rows to 37, most source rows repeat three or four times, so band edges fall inside a
  // run of repeats. In the last case, target rows 0 to 6 and 33 to 39 sample outside the source
  // and have to stay.
  const Geometry kGeometries[] = {
      {"enlarged 11 to 37", {1, 2, 30, 39}, {0, 0, 13, 11}},
      {"shrunk 11 to 4", {0, 0, 9, 4}, {0, 0, 13, 11}},
      {"mirrored y, enlarged", {0, 35, 13, 1}, {0, 0, 13, 11}},
      {"source past the bitmap", {0, 0, 31, 40}, {-4, -3, 16, 14}},
  };
  const ULONG kFormats[] = {BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  for (ULONG format : kFormats) {
    TestBitmap src(kSrcW, kSrcH, format);
    src.Scramble(23 + format);
    for (bool down : {true, false}) {
      TestBitmap dst(kDstW, kDstH, format, down);
      for (const Geometry& g : kGeometries) {
        auto run = [&](bool fast, unsigned bands) {
          platform::gdi::test::SetBlitFastPaths(fast);
          platform::gdi::test::SetStretchBands(bands);
          dst.Scramble(5);
          RECTL d = g.dst, s = g.src;
          // EXPECT is needed here because ASSERT returns no value and would not compile in a
          // lambda that returns pixels.
          EXPECT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &d, &s, nullptr, COLORONCOLOR));
          return dst.Pixels();
        };
        const std::vector<ULONG> want = run(false, 0);
        // 1000 bands is more than any target here has rows, and 7 is more than the shrunk case's
        // 4, so splitting has to cope with fewer rows than bands.
        for (unsigned bands : {2u, 3u, 7u, 1000u}) {
          SCOPED_TRACE(std::string(g.name) + ", format " + std::to_string(format) + ", " +
                       std::to_string(bands) + " bands" + (down ? "" : ", bottom-up"));
          EXPECT_EQ(run(true, bands), want);
        }
      }
    }
  }
}

// A bitmap stretched onto itself reads the source as it was before the
// stretch wrote anything, as from a copy of it.
TEST_F(Stretch, OntoItselfReadsTheSourceAsItWas) {
  // In the first case target row 6 takes source row 2, which is also the first row the stretch
  // writes. Drawing in place from the top would read pixels already replaced.
  const RECTL kCases[][2] = {
      {{2, 2, 22, 18}, {0, 0, 12, 10}},  // enlarged over its own source
      {{0, 0, 6, 5}, {4, 3, 16, 13}},    // shrunk onto the source's corner
      {{15, 13, 3, 1}, {0, 0, 12, 12}},  // mirrored
  };
  for (bool down : {true, false}) {
    for (const auto& c : kCases) {
      // All three are scrambled with the same seed and start out equal, so want, drawn from the
      // separate copy, is what self has to become.
      TestBitmap self(24, 20, BMF_24BPP, down), copy(24, 20, BMF_24BPP, down),
          want(24, 20, BMF_24BPP, down);
      self.Scramble(9);
      copy.Scramble(9);
      want.Scramble(9);
      RECTL d = c[0], s = c[1];
      ASSERT_TRUE(EngStretchBlt(want.so(), copy.so(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                &d, &s, nullptr, COLORONCOLOR));
      d = c[0], s = c[1];
      ASSERT_TRUE(EngStretchBlt(self.so(), self.so(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                &d, &s, nullptr, COLORONCOLOR));
      EXPECT_EQ(self.Pixels(), want.Pixels()) << (down ? "top-down" : "bottom-up");
    }
  }
}

TEST_F(Stretch, RefusesWhatItCannotDraw) {
  TestBitmap src(4, 4, BMF_8BPP), dst(4, 4, BMF_8BPP), mask8(4, 4, BMF_8BPP);
  RECTL r{0, 0, 4, 4};
  POINTL pt{0, 0};
  struct Case {
    const char* name;
    SURFOBJ* src;
    SURFOBJ* mask;
    RECTL* dst_rect;
    RECTL* src_rect;
    ULONG mode;
  };
  // The valid modes run from 1 to 4, so 0 and 5 test just outside both ends. Each row breaks one
  // argument and leaves the rest usable, so the refusal can only come from that one.
  const Case kCases[] = {
      {"mode 0", src.so(), nullptr, &r, &r, 0},
      {"mode 5", src.so(), nullptr, &r, &r, 5},
      {"no target rectangle", src.so(), nullptr, nullptr, &r, COLORONCOLOR},
      {"no source rectangle", src.so(), nullptr, &r, nullptr, COLORONCOLOR},
      {"no source", nullptr, nullptr, &r, &r, COLORONCOLOR},
      {"mask not 1 bpp", src.so(), mask8.so(), &r, &r, COLORONCOLOR},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dst.Fill(9);
    // Clearing the error first ensures that the code read afterwards was set by this call and not
    // left over from the row before.
    SetLastError(0);
    EXPECT_FALSE(EngStretchBlt(dst.so(), c.src, c.mask, nullptr, nullptr, nullptr, nullptr,
                               c.dst_rect, c.src_rect, &pt, c.mode));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    for (ULONG v : dst.Pixels()) ASSERT_EQ(v, 9u);
  }
  // Zero width with valid pointers counts as success, unlike the missing rectangle above, which is
  // an error.
  RECTL empty{2, 2, 2, 3};
  EXPECT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &empty,
                            &r, nullptr, COLORONCOLOR))
      << "an empty rectangle draws nothing";
}

}  // namespace
