/*
 * Checks palettes made by EngCreatePalette: how pixel values turn into 24-bit colours and back,
 * which definitions are refused, and what a handle does once deleted. The conversion tests go
 * through the fixture's Make, which creates a palette, copies its description out with
 * QueryPalette and deletes it, so they work on a PaletteInfo and hold no handle. The refusal and
 * stale handle tests call the engine directly, because there the handle and the last error are the
 * result.
 */
#include "platform/gdi/palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/last_error.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::GreyRamp;
using platform::gdi::NearestColorIndex;
using platform::gdi::PaletteInfo;
using platform::gdi::QueryPalette;
using tavo_test::EngineTest;

class Palette : public EngineTest {
 protected:
  // The returned info is used after its palette is deleted, so it must not depend on the handle.
  // Failures are EXPECTs because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  PaletteInfo Make(ULONG mode, std::vector<ULONG> colors = {}, FLONG r = 0, FLONG g = 0,
                   FLONG b = 0) {
    HPALETTE h = EngCreatePalette(mode, static_cast<ULONG>(colors.size()),
                                  colors.empty() ? nullptr : colors.data(), r, g, b);
    EXPECT_NE(h, nullptr);
    PaletteInfo info;
    EXPECT_TRUE(QueryPalette(h, &info));
    EXPECT_TRUE(EngDeletePalette(h));
    return info;
  }
};

TEST_F(Palette, SixteenBitFieldsReadAndWriteEveryValue) {
  struct Row {
    const char* name;
    FLONG r, g, b;
    ULONG pixel;
    ULONG color;
  };
  // A 5-bit channel v reads as (v * 255 + 15) / 31, a 6-bit one as
  // (v * 255 + 31) / 63: 16 of 31 is 0x84, 32 of 63 is 0x82.
  const Row rows[] = {
      {"5-5-5 white", 0x7C00, 0x03E0, 0x001F, 0x7FFF, 0xFFFFFF},
      {"5-5-5 red", 0x7C00, 0x03E0, 0x001F, 0x7C00, 0xFF0000},
      {"5-5-5 green", 0x7C00, 0x03E0, 0x001F, 0x03E0, 0x00FF00},
      {"5-5-5 blue", 0x7C00, 0x03E0, 0x001F, 0x001F, 0x0000FF},
      {"5-5-5 middle grey", 0x7C00, 0x03E0, 0x001F, 0x4210, 0x848484},
      {"5-5-5 top bit ignored", 0x7C00, 0x03E0, 0x001F, 0x8000, 0x000000},
      {"5-6-5 red", 0xF800, 0x07E0, 0x001F, 0xF800, 0xFF0000},
      {"5-6-5 green", 0xF800, 0x07E0, 0x001F, 0x07E0, 0x00FF00},
      {"5-6-5 middle", 0xF800, 0x07E0, 0x001F, 0x8410, 0x848284},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PaletteInfo p = Make(PAL_BITFIELDS, {}, row.r, row.g, row.b);
    EXPECT_EQ(p.Color(row.pixel), row.color);
  }
  // Every value of both layouts survives colour and back.
  PaletteInfo p555 = Make(PAL_BITFIELDS, {}, 0x7C00, 0x03E0, 0x001F);
  PaletteInfo p565 = Make(PAL_BITFIELDS, {}, 0xF800, 0x07E0, 0x001F);
  // Stops at 0x7FFF because no 5-5-5 mask covers bit 15: 0x8000 reads as black, so it could not
  // come back as itself.
  for (ULONG v = 0; v <= 0x7FFF; ++v) ASSERT_EQ(p555.Pixel(p555.Color(v)), v) << v;
  for (ULONG v = 0; v <= 0xFFFF; ++v) ASSERT_EQ(p565.Pixel(p565.Color(v)), v) << v;
  EXPECT_EQ(p565.Pixel(0xFFFFFF), 0xFFFFu);
  EXPECT_EQ(p555.Pixel(0x848484), 0x4210u);
}

TEST_F(Palette, RgbAndBgrDifferInWhichByteIsRed) {
  PaletteInfo rgb = Make(PAL_RGB);
  PaletteInfo bgr = Make(PAL_BGR);
  EXPECT_EQ(rgb.Color(0x0000FF), 0xFF0000u);
  EXPECT_EQ(bgr.Color(0x0000FF), 0x0000FFu);
  // PAL_RGB keeps red in the lowest byte, so red 0x12 moves to the bottom and blue 0x56 to the
  // top.
  EXPECT_EQ(rgb.Pixel(0x123456), 0x563412u);
  EXPECT_EQ(bgr.Pixel(0x123456), 0x123456u);
  EXPECT_EQ(bgr.Color(0xFF123456), 0x123456u) << "the fourth byte is no colour";
}

TEST_F(Palette, IndexedColorsAndNearestIndex) {
  PaletteInfo p = Make(PAL_INDEXED, {0xFF000000, 0xFFFFFF, 0xFF0000});
  ASSERT_EQ(p.colors.size(), 3u);
  EXPECT_EQ(p.colors[0], 0u) << "only the low 24 bits are a colour";
  EXPECT_EQ(p.Color(2), 0xFF0000u);
  EXPECT_EQ(p.Color(7), 0u) << "past the colours reads as the first";
  EXPECT_EQ(p.Pixel(0xF01010), 2u);
  // Grey 0x80 is 128 from black and 127 from white.
  EXPECT_EQ(p.Pixel(0x808080), 1u);
  // The mirror case: 127 from black and 128 from white.
  EXPECT_EQ(p.Pixel(0x7F7F7F), 0u);
  // Equally near: the lower index.
  EXPECT_EQ(NearestColorIndex({0x000000, 0x000002}, 0x000001), 0u);
  // With no colours the answer is still 0, so an index of 0 does not prove that an entry exists.
  EXPECT_EQ(NearestColorIndex({}, 0x123456), 0u);
}

TEST_F(Palette, GreyRamps) {
  EXPECT_EQ(GreyRamp(2), (std::vector<ULONG>{0x000000, 0xFFFFFF}));
  std::vector<ULONG> g16 = GreyRamp(16);
  // Sixteen levels are 255 / 15 = 17 apart, which is 0x11 in each channel.
  EXPECT_EQ(g16[1], 0x111111u);
  EXPECT_EQ(g16[15], 0xFFFFFFu);
  std::vector<ULONG> g256 = GreyRamp(256);
  for (ULONG i = 0; i < 256; ++i) ASSERT_EQ(g256[i], i * 0x010101u);
}

TEST_F(Palette, BadDefinitionsAreRefused) {
  // Larger than any count below, so the row with 257 is backed by real memory and is refused for
  // its count alone.
  ULONG colors[300] = {};
  struct Row {
    const char* name;
    ULONG mode;
    ULONG count;
    ULONG* colors;
    FLONG r, g, b;
  };
  // Each mask row breaks one rule only: 0x7C01 has a gap but shares no bit with the others, while
  // 0xFF00 and 0x0FF0 are unbroken but share 0x0F00.
  const Row rows[] = {
      {"no mode", 0, 0, nullptr, 0, 0, 0},
      {"CMYK", 0x10, 0, nullptr, 0, 0, 0},
      {"two modes", PAL_RGB | PAL_BGR, 0, nullptr, 0, 0, 0},
      {"indexed without colours", PAL_INDEXED, 4, nullptr, 0, 0, 0},
      {"indexed with none", PAL_INDEXED, 0, colors, 0, 0, 0},
      {"indexed with 257", PAL_INDEXED, 257, colors, 0, 0, 0},
      {"a zero mask", PAL_BITFIELDS, 0, nullptr, 0x7C00, 0, 0x1F},
      {"a mask with a gap", PAL_BITFIELDS, 0, nullptr, 0x7C01, 0x03E0, 0x001C},
      {"overlapping masks", PAL_BITFIELDS, 0, nullptr, 0xFF00, 0x0FF0, 0x000F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row so that an error left by the row before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(EngCreatePalette(row.mode, row.count, row.colors, row.r, row.g, row.b), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  HPALETTE full = EngCreatePalette(PAL_INDEXED, 256, colors, 0, 0, 0);
  EXPECT_NE(full, nullptr) << "256 colours are the most an indexed palette takes";
  EngDeletePalette(full);
}

TEST_F(Palette, DeletedHandlesAreStale) {
  // Counts are compared with this starting value, so palettes that are already alive do not
  // matter.
  size_t live = platform::gdi::test::LivePaletteCount();
  HPALETTE h = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  EXPECT_EQ(platform::gdi::test::LivePaletteCount(), live + 1);
  EXPECT_TRUE(EngDeletePalette(h));
  EXPECT_EQ(platform::gdi::test::LivePaletteCount(), live);
  // Created after the delete so that it may take the freed place; the old handle must still not
  // reach it.
  HPALETTE reuse = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  SetLastError(0);
  EXPECT_FALSE(EngDeletePalette(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  PaletteInfo info;
  EXPECT_FALSE(QueryPalette(h, &info));
  // The refused delete must have left the new palette intact, with its own mode.
  ASSERT_TRUE(QueryPalette(reuse, &info));
  EXPECT_EQ(info.mode, PAL_RGB);
  EXPECT_TRUE(EngDeletePalette(reuse));
}

}  // namespace
