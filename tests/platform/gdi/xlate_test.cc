/*
 * Checks pixel translation between palettes: a test builds a source and a destination palette,
 * makes an XLATEOBJ from the pair with CreateXlate, inspects its flags and table, and pushes
 * single pixels through XLATEOBJ_iXlate. The flags tell which route a pair takes: unchanged, by
 * table, to the nearer of two colors, or pixel by pixel through the color. Palettes made by the
 * fixture's helpers live until TearDown, while a test deletes its translations itself with
 * DeleteXlate.
 */
#include "platform/gdi/xlate.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/last_error.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::CreateXlate;
using platform::gdi::DeleteXlate;
using platform::gdi::SetXlateHostIcm;
using tavo_test::EngineTest;

class Xlate : public EngineTest {
 protected:
  // The palettes go before the base fixture is torn down, since EngDeletePalette belongs to the
  // engine that fixture stands for.
  void TearDown() override {
    for (HPALETTE h : palettes_) EngDeletePalette(h);
    EngineTest::TearDown();
  }
  HPALETTE Indexed(std::vector<ULONG> colors) {
    return Keep(
        EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(colors.size()), colors.data(), 0, 0, 0));
  }
  HPALETTE Direct(ULONG mode) { return Keep(EngCreatePalette(mode, 0, nullptr, 0, 0, 0)); }
  HPALETTE Fields(FLONG r, FLONG g, FLONG b) {
    return Keep(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, r, g, b));
  }
  // A null handle only records a failure here and is still returned, so the test goes on and its
  // own checks on the translation decide.
  HPALETTE Keep(HPALETTE h) {
    EXPECT_NE(h, nullptr);
    palettes_.push_back(h);
    return h;
  }

 private:
  std::vector<HPALETTE> palettes_;
};

TEST_F(Xlate, SamePalettesTranslateTrivially) {
  HPALETTE a = Indexed({0x000000, 0xFF0000});
  HPALETTE twin = Indexed({0x000000, 0xFF0000});
  // The twin is a separate palette with equal colors, so a trivial translation must come from
  // comparing contents and not just handles.
  for (HPALETTE dst : {a, twin}) {
    XLATEOBJ* xo = CreateXlate(a, dst);
    ASSERT_NE(xo, nullptr);
    EXPECT_EQ(xo->flXlate, XO_TRIVIAL);
    EXPECT_EQ(xo->pulXlate, nullptr);
    EXPECT_EQ(XLATEOBJ_iXlate(xo, 1), 1u);
    // Index 77 lies far past the two colors: a trivial translation hands the pixel back without a
    // range check.
    EXPECT_EQ(XLATEOBJ_iXlate(xo, 77), 77u);
    EXPECT_TRUE(DeleteXlate(xo));
  }
}

TEST_F(Xlate, IndexedSourcesTranslateByTable) {
  HPALETTE src = Indexed({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
  XLATEOBJ* to_bgr = CreateXlate(src, Direct(PAL_BGR));
  XLATEOBJ* to_rgb = CreateXlate(src, Direct(PAL_RGB));
  ASSERT_NE(to_bgr, nullptr);
  ASSERT_NE(to_rgb, nullptr);
  EXPECT_EQ(to_bgr->flXlate, XO_TABLE);
  EXPECT_EQ(to_bgr->iSrcType, PAL_INDEXED);
  EXPECT_EQ(to_bgr->iDstType, PAL_BGR);
  ASSERT_EQ(to_bgr->cEntries, 4u);
  EXPECT_EQ(std::vector<ULONG>(to_bgr->pulXlate, to_bgr->pulXlate + 4),
            (std::vector<ULONG>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
  // Palette colors are written 0xRRGGBB, which is also the BGR pixel, so that table is a plain
  // copy. An RGB pixel has red in the low byte: 0xFF0000 becomes 0x0000FF.
  EXPECT_EQ(std::vector<ULONG>(to_rgb->pulXlate, to_rgb->pulXlate + 4),
            (std::vector<ULONG>{0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}));
  EXPECT_EQ(XLATEOBJ_iXlate(to_rgb, 2), 0xFF0000u);
  EXPECT_EQ(XLATEOBJ_iXlate(to_rgb, 9), 0x0000FFu) << "past the table: index 0";
  DeleteXlate(to_bgr);
  DeleteXlate(to_rgb);
}

TEST_F(Xlate, MonochromeTakesTheNearerOfTwoColors) {
  struct Row {
    const char* name;
    std::vector<ULONG> mono;
    ULONG color;
    ULONG index;
  };
  // The middle rows pin the switching point. From 0x7F7F7F each channel is 127 from black and 128
  // from white; from 0x808080 it is the reverse. Pure red differs from black in one channel but
  // from white in two.
  const Row rows[] = {
      {"dark to black", {0x000000, 0xFFFFFF}, 0x202020, 0},
      {"light to white", {0x000000, 0xFFFFFF}, 0xE0E0E0, 1},
      {"0x80 is nearer white", {0x000000, 0xFFFFFF}, 0x808080, 1},
      {"0x7F is nearer black", {0x000000, 0xFFFFFF}, 0x7F7F7F, 0},
      {"white first", {0xFFFFFF, 0x000000}, 0x202020, 1},
      {"saturated red nearer black than white", {0x000000, 0xFFFFFF}, 0xFF0000, 0},
  };
  HPALETTE bgr = Direct(PAL_BGR);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    XLATEOBJ* xo = CreateXlate(bgr, Indexed(row.mono));
    ASSERT_NE(xo, nullptr);
    EXPECT_EQ(xo->flXlate, XO_TO_MONO);
    EXPECT_EQ(XLATEOBJ_iXlate(xo, row.color), row.index);
    DeleteXlate(xo);
  }
  // From an indexed source the choice is a table.
  XLATEOBJ* xo =
      CreateXlate(Indexed({0xFFFFFF, 0x101010, 0xC0C0C0}), Indexed({0x000000, 0xFFFFFF}));
  ASSERT_NE(xo, nullptr);
  EXPECT_EQ(xo->flXlate, XO_TO_MONO | XO_TABLE);
  ASSERT_EQ(xo->cEntries, 3u);
  // Each source color is matched once, when the table is built: white gives 1, 0x101010 gives 0
  // and 0xC0C0C0 gives 1.
  EXPECT_EQ(std::vector<ULONG>(xo->pulXlate, xo->pulXlate + 3), (std::vector<ULONG>{1, 0, 1}));
  DeleteXlate(xo);
}

TEST_F(Xlate, OtherPairsGoThroughTheColor) {
  XLATEOBJ* from565 = CreateXlate(Fields(0xF800, 0x07E0, 0x001F), Direct(PAL_BGR));
  ASSERT_NE(from565, nullptr);
  EXPECT_EQ(from565->flXlate, 0u);
  EXPECT_EQ(from565->pulXlate, nullptr);
  EXPECT_EQ(XLATEOBJ_iXlate(from565, 0xF800), 0xFF0000u);
  EXPECT_EQ(XLATEOBJ_iXlate(from565, 0x001F), 0x0000FFu);
  XLATEOBJ* to555 = CreateXlate(Direct(PAL_BGR), Fields(0x7C00, 0x03E0, 0x001F));
  EXPECT_EQ(XLATEOBJ_iXlate(to555, 0xFF0000), 0x7C00u);
  // Each channel keeps its top five bits: 0x84 >> 3 is 16, and 16 << 10 | 16 << 5 | 16 is 0x4210.
  EXPECT_EQ(XLATEOBJ_iXlate(to555, 0x848484), 0x4210u);
  XLATEOBJ* to_indexed = CreateXlate(Direct(PAL_RGB), Indexed({0x000000, 0xFFFFFF, 0x0000FF}));
  // No entry equals this blue of 0xF0; entry 2, blue 0xFF, is just 15 away and wins.
  EXPECT_EQ(XLATEOBJ_iXlate(to_indexed, 0xF00000), 2u) << "RGB pixel 0xF00000 is blue";
  DeleteXlate(from565);
  DeleteXlate(to555);
  DeleteXlate(to_indexed);
}

TEST_F(Xlate, HostIcmIsTheCallersMark) {
  XLATEOBJ* xo = CreateXlate(Indexed({0, 0xFFFFFF, 0x00FF00}), Direct(PAL_BGR));
  ASSERT_NE(xo, nullptr);
  EXPECT_EQ(xo->flXlate & XO_HOST_ICM, 0u);
  EXPECT_TRUE(SetXlateHostIcm(xo, true));
  EXPECT_EQ(xo->flXlate, XO_TABLE | XO_HOST_ICM);
  EXPECT_TRUE(SetXlateHostIcm(xo, false));
  EXPECT_EQ(xo->flXlate, XO_TABLE);
  DeleteXlate(xo);
}

TEST_F(Xlate, ATranslationOutlivesItsPalettes) {
  HPALETTE src = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  HPALETTE dst = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  XLATEOBJ* xo = CreateXlate(src, dst);
  EngDeletePalette(src);
  EngDeletePalette(dst);
  // Both handles are dead by now, so the translation must hold what it needs from the palettes
  // itself.
  EXPECT_EQ(XLATEOBJ_iXlate(xo, 0x0000FF), 0xFF0000u);
  DeleteXlate(xo);
}

TEST_F(Xlate, BadTranslationsAreRefused) {
  HPALETTE gone = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  EngDeletePalette(gone);
  SetLastError(0);
  EXPECT_EQ(CreateXlate(gone, Direct(PAL_BGR)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 0x123456), 0x123456u) << "no translation changes nothing";
  XLATEOBJ forged{};
  forged.flXlate = XO_TRIVIAL;
  SetLastError(0);
  // A translation that CreateXlate did not make is refused although its flags look valid. The
  // answer is 0 and not the pixel, unlike the null case above.
  EXPECT_EQ(XLATEOBJ_iXlate(&forged, 5), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetXlateHostIcm(&forged, true));
  XLATEOBJ* xo = CreateXlate(Direct(PAL_RGB), Direct(PAL_BGR));
  EXPECT_TRUE(DeleteXlate(xo));
  // The second delete passes a stale pointer, which must be recognized without counting as a live
  // translation.
  EXPECT_FALSE(DeleteXlate(xo));
}

}  // namespace
