// What the device tells the engine about itself, on bare device states:
// GDIINFO, DEVINFO, halftone and dither sizes, character sets, the band
// height and hooks of the surface, and the text conversion.
#include "gr64/base/gr_devinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "gr64/base/gr_fonts.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/device/gr_surface.h"
#include "platform/base/memory.h"
#include "platform/files/machine.h"
#include "platform/gdi/palette.h"
#include "tests/support/test_root.h"

namespace {

using platform::test::OverrideFact;

// A bare state of an A4 page at a resolution, its geometry as the settings
// would give it.
class BareState : public ::testing::Test {
 protected:
  void SetUp() override {
    pdev_ = GrNewPdev(nullptr, nullptr);
    ASSERT_NE(pdev_, nullptr);
    // Tests that never call Geometry themselves run at 600 dpi, so expectations such as the 4960 x
    // 7016 page and the 87-row font height depend on this call.
    Geometry(600);
  }
  void TearDown() override {
    // GrFillDevInfo leaves its palette in the state, and the handle has to be read from there
    // before GrFreePdev takes the state away.
    if (pdev_->palette != nullptr) EngDeletePalette(pdev_->palette);
    GrFreePdev(pdev_);
  }
  // Scales the 600 dpi page to another resolution. Each product is formed before its division, so
  // small resolutions keep their precision: at 150 dpi the paper is 1240 x 1754 dots, the
  // printable area 1190 x 1704 and the offsets 25. The mm10 fields are tenths of a millimetre
  // derived from the already scaled dots, so 1190 x 254 / 150 gives 2015, the same as at 600 dpi.
  void Geometry(uint16_t dpi) {
    pdev_->resolution = dpi;
    pdev_->paper_width = 4960u * dpi / 600;
    pdev_->paper_length = 7016u * dpi / 600;
    pdev_->printable_width = static_cast<int32_t>(4760 * dpi / 600);
    pdev_->printable_length = static_cast<int32_t>(6816 * dpi / 600);
    pdev_->printable_width_mm10 = pdev_->printable_width * 254 / dpi;
    pdev_->printable_length_mm10 = pdev_->printable_length * 254 / dpi;
    pdev_->offset_x = 100 * dpi / 600;
    pdev_->offset_y = 100 * dpi / 600;
  }

  tavo_test::TestRoot root_;
  GrPdev* pdev_ = nullptr;
};

// Fields a case leaves out keep these defaults, so an empty Mode means vector output, process 0,
// colour value 1 and no engine halftone.
struct Mode {
  int16_t banding = 0;
  int16_t color_process = 0;
  uint32_t color = 1;
  int16_t halftone = 0;
};

// Writes all four mode fields, so nothing of the previous case's mode survives in the shared
// state. Other fields, such as print_area or default_font, are untouched and must be set by the
// test that needs them.
void Apply(GrPdev* pdev, const Mode& m) {
  pdev->image_print = m.banding;
  pdev->color_process = m.color_process;
  pdev->color = m.color;
  pdev->engine_halftone = m.halftone;
}

TEST_F(BareState, GdiInfoOverResolutionAndColourMode) {
  struct Case {
    const char* name;
    uint16_t dpi;
    Mode mode;
    // Depth is bits times planes: 8 x 3 and 24 x 1 both describe 24-bit colour, and the process
    // decides which form is reported. Process 1 in vector mode with colour 2 is the odd one, with
    // 1 x 1 but 8 colours and 20 palette registers, while banding with the same process and colour
    // reports 8 x 3.
    ULONG bits, planes, colors, palette;
    ULONG pattern, format;
  };
  // Pattern sizes by the smaller resolution; format 0 is 1 bpp, 6 is 24 bpp.
  const Case cases[] = {
      {"150 banding mono", 150, {.banding = 1, .color_process = 1}, 1, 1, 2, 2, 3, 0},
      {"300 banding colour", 300, {.banding = 1, .color = 2}, 8, 3, 0xFFFFFF, 0xFFFFFF, 5, 6},
      {"600 banding process 1 colour 2",
       600,
       {.banding = 1, .color_process = 1, .color = 2},
       8,
       3,
       0xFFFFFF,
       0xFFFFFF,
       7,
       6},
      {"600 vector process 0", 600, {.color = 2}, 8, 3, 0xFFFFFF, 0xFFFFFF, 7, 6},
      {"1200 vector process 1 colour", 1200, {.color_process = 1, .color = 2}, 1, 1, 8, 20, 11, 6},
      {"1200 vector process 1 mono", 1200, {.color_process = 1}, 1, 1, 2, 2, 11, 6},
      {"2400 vector process 1 mono halftone",
       2400,
       {.color_process = 1, .halftone = 1},
       1,
       1,
       2,
       2,
       15,
       0},
      {"600 vector process 2",
       600,
       {.color_process = 2, .color = 2},
       24,
       1,
       0xFFFFFF,
       0xFFFFFF,
       7,
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Geometry(c.dpi);
    Apply(pdev_, c.mode);
    GDIINFO g;
    // The filler pattern makes the zero checks at the end of the loop meaningful: a field the fill
    // skipped would still read 0xEEEEEEEE.
    std::memset(&g, 0xEE, sizeof(g));
    GrFillGdiInfo(pdev_, sizeof(g), reinterpret_cast<ULONG*>(&g));
    EXPECT_EQ(g.cBitsPixel, c.bits);
    EXPECT_EQ(g.cPlanes, c.planes);
    EXPECT_EQ(g.ulNumColors, c.colors);
    EXPECT_EQ(g.ulNumPalReg, c.palette);
    EXPECT_EQ(g.ulHTPatternSize, c.pattern);
    EXPECT_EQ(g.ulHTOutputFormat, c.format);
    EXPECT_EQ(g.ulLogPixelsX, c.dpi);
    EXPECT_EQ(g.ulAspectY, c.dpi);
    // The diagonal is the resolution times 1.414 in integer arithmetic: at 600 dpi, 848400 / 1000
    // gives 848.
    EXPECT_EQ(g.ulAspectXY, c.dpi * 1414u / 1000);
    EXPECT_EQ(g.denStyleStep, static_cast<LONG>(c.dpi / 25));
    EXPECT_EQ(g.ulHorzRes, static_cast<ULONG>(pdev_->printable_width));
    EXPECT_EQ(g.ulVertRes, static_cast<ULONG>(pdev_->printable_length));
    // Geometry does not set the surface size, so these two checks show that filling GDIINFO also
    // writes the printable size into the state as a side effect.
    EXPECT_EQ(pdev_->surface_width, pdev_->printable_width);
    EXPECT_EQ(pdev_->surface_height, pdev_->printable_length);
    // Everything not named is zero.
    EXPECT_EQ(g.flRaster, 0u);
    EXPECT_EQ(g.ulDevicePelsDPI, 0u);
    EXPECT_EQ(g.cxHTPat, 0u);
    EXPECT_EQ(g.ulPhysicalPixelGamma, 0u);
  }
}

TEST_F(BareState, GdiInfoFixedValuesAndPrintAreaMode) {
  GDIINFO g{};
  GrFillGdiInfo(pdev_, sizeof(g), reinterpret_cast<ULONG*>(&g));
  EXPECT_EQ(g.ulVersion, 0x500u);
  EXPECT_EQ(g.ulTechnology, 2u);
  EXPECT_EQ(g.flTextCaps, 0x581Fu);
  EXPECT_EQ(g.xStyleStep, 1);
  EXPECT_EQ(g.yStyleStep, 1);
  // Physical offset and size come from Geometry(600) in SetUp, unlike the constants around them.
  EXPECT_EQ(g.ptlPhysOffset.x, 100);
  EXPECT_EQ(g.ptlPhysOffset.y, 100);
  EXPECT_EQ(g.szlPhysSize.cx, 4960);
  EXPECT_EQ(g.szlPhysSize.cy, 7016);
  EXPECT_EQ(g.ulPrimaryOrder, 4u);
  EXPECT_EQ(g.flHTFlags, 2u);
  EXPECT_EQ(g.ciDevice.Red.x, 6380);
  EXPECT_EQ(g.ciDevice.Blue.y, 932);
  EXPECT_EQ(g.ciDevice.AlignmentWhite.x, 3127);
  EXPECT_EQ(g.ciDevice.GreenGamma, 12500);
  EXPECT_EQ(g.ciDevice.MagentaInCyanDye, 585);
  EXPECT_EQ(g.ciDevice.YellowInCyanDye, 120);
  EXPECT_EQ(g.ciDevice.MagentaInYellowDye, 10000);
  // 4760 dots at 600 dpi: 2015 tenths of a millimetre (4760 x 254 / 600).
  EXPECT_EQ(pdev_->printable_width_mm10, 2015);
  // The field is unsigned, so the cast is needed to see the sign. 2015 tenths of a millimetre
  // times 100 are 201500 micrometres, and the negative value marks that unit.
  EXPECT_EQ(static_cast<LONG>(g.ulHorzSize), -201500) << "micrometres, negative";
  // This value switches the sizes to positive whole millimetres, and the division truncates: 2015
  // / 10 gives 201, and the height's 2885 gives 288.
  pdev_->print_area = 2;
  GrFillGdiInfo(pdev_, sizeof(g), reinterpret_cast<ULONG*>(&g));
  EXPECT_EQ(g.ulHorzSize, 201u) << "millimetres";
  EXPECT_EQ(g.ulVertSize, static_cast<ULONG>(pdev_->printable_length_mm10 / 10));

  // A smaller record gets only its bytes.
  BYTE small[48];
  // The buffer is longer than the 40 bytes announced to the fill, so byte 40 shows whether it
  // wrote too far.
  std::memset(small, 0xEE, sizeof(small));
  GrFillGdiInfo(pdev_, 40, reinterpret_cast<ULONG*>(small));
  // The first two bytes are the low end of ulVersion, 0x500, in little-endian order.
  EXPECT_EQ(small[0], 0x00);
  EXPECT_EQ(small[1], 0x05);
  EXPECT_EQ(small[40], 0xEE);
}

TEST(GrHalftonePatternSize, BySmallerResolution) {
  struct Case {
    ULONG x, y, expected;
  };
  // Pairs with unequal sides show that the smaller one counts: 399 x 600 gives 5, where 600 alone
  // would give 7. The neighbours 400 and 399, and 180 and 179, pin two of the steps exactly, and
  // zero falls into the lowest class instead of failing.
  const Case cases[] = {{2400, 2400, 15}, {1800, 2400, 13}, {1200, 1200, 11}, {900, 1200, 9},
                        {600, 600, 7},    {400, 400, 7},    {399, 600, 5},    {180, 180, 5},
                        {179, 600, 3},    {150, 150, 3},    {0, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "x" << c.y);
    EXPECT_EQ(GrHalftonePatternSize(c.x, c.y), c.expected);
  }
}

TEST_F(BareState, DevInfoCapabilities) {
  struct Case {
    const char* name;
    Mode mode;
    uint32_t emf_spool, force_raw;
    uint8_t matching, icm;
    FLONG expected;
  };
  // Compare the rows bit by bit. EMF spooling takes 0x2000 away from the vector value, and
  // force_raw brings it back. One-bit banding adds 0x800000. The ICM bit 0x2000000 needs colour 2,
  // matching 1 and ICM type 1 together, and the last two rows each break one of these conditions.
  const Case cases[] = {
      {"banding", {.banding = 1, .color = 2}, 0, 0, 0, 0, 0x2430},
      {"banding 1 bpp forces dither", {.banding = 1, .color_process = 1}, 0, 0, 0, 0, 0x802430},
      {"vector", {}, 0, 0, 0, 0, 0x201F},
      {"vector EMF spool", {}, 1, 0, 0, 0, 0x1F},
      {"EMF spool with a ForceRAW filter journals nothing", {}, 1, 1, 0, 0, 0x201F},
      {"ICM on a colour device", {.color = 2}, 0, 0, 1, 1, 0x200201F},
      {"no ICM on a mono device", {.color = 1}, 0, 0, 1, 1, 0x201F},
      {"no ICM without ICM type 1", {.color = 2}, 0, 0, 1, 2, 0x201F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(pdev_, c.mode);
    pdev_->emf_spool = c.emf_spool;
    pdev_->force_raw = c.force_raw;
    pdev_->color_matching = c.matching;
    pdev_->icm_type = c.icm;
    DEVINFO d{};
    ASSERT_TRUE(GrFillDevInfo(pdev_, sizeof(d), &d, 7));
    EXPECT_EQ(d.flGraphicsCaps, c.expected);
    // The engine gets the same handle the state keeps, not a second palette, so it must be deleted
    // just once, which TearDown does.
    EXPECT_EQ(d.hpalDefault, pdev_->palette);
    EXPECT_EQ(d.cFonts, 0u);
  }
  // Each fill replaced the previous palette: one is left.
  EXPECT_NE(pdev_->palette, nullptr);
}

TEST_F(BareState, DevInfoDitherAndPalette) {
  for (ULONG size = 0; size <= 15; ++size) {
    SCOPED_TRACE(size);
    Apply(pdev_, {.banding = 1, .color_process = 1});
    DEVINFO d{};
    ASSERT_TRUE(GrFillDevInfo(pdev_, sizeof(d), &d, size));
    // The integer division rounds down to an even number before 2 is added: sizes 0 and 1 give 2,
    // 7 gives 8 and 15 gives 16.
    const USHORT expected = static_cast<USHORT>(2 + size / 2 * 2);
    EXPECT_EQ(d.cxDither, expected);
    EXPECT_EQ(d.cyDither, expected);
    EXPECT_EQ(d.iDitherFormat, BMF_1BPP);
  }
  // This reads the palette left by the last round of the loop: one-bit output has an indexed
  // palette of black and white, in that order.
  platform::gdi::PaletteInfo info;
  ASSERT_TRUE(platform::gdi::QueryPalette(pdev_->palette, &info));
  EXPECT_EQ(info.mode, PAL_INDEXED);
  EXPECT_EQ(info.colors, (std::vector<ULONG>{0x000000, 0xFFFFFF}));

  // With 24-bit banding there is no dither cell, whatever pattern size is passed, and the palette
  // describes a BGR layout instead of listing entries.
  Apply(pdev_, {.banding = 1, .color = 2});
  DEVINFO d{};
  ASSERT_TRUE(GrFillDevInfo(pdev_, sizeof(d), &d, 7));
  EXPECT_EQ(d.cxDither, 0);
  EXPECT_EQ(d.iDitherFormat, BMF_24BPP);
  ASSERT_TRUE(platform::gdi::QueryPalette(pdev_->palette, &info));
  EXPECT_EQ(info.mode, PAL_BGR);
}

TEST_F(BareState, DevInfoFailsWithoutItsColourArray) {
  Apply(pdev_, {.banding = 1, .color_process = 1});
  // The count is taken after the state is set up, so it covers just what the failing fill
  // allocates and must give back.
  const size_t before = platform::test::LiveAllocationCount();
  platform::test::FailNthAllocation(1);
  DEVINFO d{};
  EXPECT_FALSE(GrFillDevInfo(pdev_, sizeof(d), &d, 7));
  // The fault is lifted before the remaining checks, so that it cannot reach later allocations.
  platform::test::ResetMemoryFaults();
  EXPECT_EQ(pdev_->palette, nullptr);
  EXPECT_EQ(platform::test::LiveAllocationCount(), before);
}

TEST_F(BareState, DefaultFontsUnderTwoCodePages) {
  struct Case {
    const char* name;
    const char16_t* code_page;
    Mode mode;
    uint32_t default_font;
    int16_t language;
    BYTE charset;
    LONG height;
  };
  // 10 points at 600 dpi: (6000 + 300) / 72 = 87 rows.
  const Case cases[] = {
      {"1252 vector", u"1252", {}, 1, 0, 0, 87},
      {"932 vector", u"932", {}, 1, 0, 128, 87},
      {"932 banding: no face", u"932", {.banding = 1}, 1, 0, 128, 0},
      {"switch off", u"1252", {}, 0, 0, 0, 0},
      {"language switch", u"932", {}, 1, 1, 128, 0},
      {"code page not in the table", u"437", {}, 1, 0, 0, 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OverrideFact("AnsiCodePage", c.code_page);
    Apply(pdev_, c.mode);
    pdev_->default_font = c.default_font;
    pdev_->language = c.language;
    DEVINFO d{};
    ASSERT_TRUE(GrFillDevInfo(pdev_, sizeof(d), &d, 7));
    EXPECT_EQ(d.lfDefaultFont.lfCharSet, c.charset);
    // The code page affects the default font alone; the two ANSI fonts stay at character set 0
    // even under 932.
    EXPECT_EQ(d.lfAnsiVarFont.lfCharSet, 0);
    EXPECT_EQ(d.lfAnsiFixFont.lfCharSet, 0);
    for (const LOGFONTW* f : {&d.lfDefaultFont, &d.lfAnsiVarFont, &d.lfAnsiFixFont}) {
      EXPECT_EQ(f->lfHeight, c.height);
      // Half the height, truncated: 87 rows give a width of 43.
      EXPECT_EQ(f->lfWidth, c.height / 2);
      if (c.height == 0) {
        EXPECT_EQ(f->lfFaceName[0], 0);
        EXPECT_EQ(f->lfWeight, 0);
        continue;
      }
      EXPECT_EQ(std::u16string(f->lfFaceName), u"\u660E\u671D");
      EXPECT_EQ(f->lfWeight, 400);
      EXPECT_EQ(f->lfOutPrecision, 1);
      EXPECT_EQ(f->lfClipPrecision, 2);
      EXPECT_EQ(f->lfPitchAndFamily, 0x11);
      EXPECT_EQ(f->lfItalic, 0);
    }
  }
}

TEST(GrCharsetCodePageTable, FourteenRowsOneCodePageEach) {
  // Sets drop duplicates, so sizes equal to the row count prove that neither a code page nor a
  // character set occurs twice, and a lookup by either column is unambiguous.
  std::set<USHORT> pages;
  std::set<BYTE> sets;
  for (const GrCharsetCodePage& row : GrCharsetCodePageTable) {
    pages.insert(row.code_page);
    sets.insert(row.charset);
  }
  EXPECT_EQ(pages.size(), kGrCharsetRows);
  EXPECT_EQ(sets.size(), kGrCharsetRows);
  struct Case {
    USHORT code_page;
    BOOL found;
    BYTE charset;
  };
  const Case cases[] = {{1252, TRUE, 0},   {932, TRUE, 128},  {949, TRUE, 129}, {1361, TRUE, 130},
                        {936, TRUE, 134},  {950, TRUE, 136},  {874, TRUE, 222}, {1250, TRUE, 238},
                        {1251, TRUE, 204}, {1253, TRUE, 161}, {437, FALSE, 0},  {0, FALSE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    // The filler values match no expected row, so a successful lookup must have written both
    // fields. After a failed one the contents are left unchecked.
    GrCharsetCodePage out{0xEE, 0xEEEE};
    EXPECT_EQ(GrCharsetForCodePage(c.code_page, &out), c.found);
    if (c.found) {
      EXPECT_EQ(out.charset, c.charset);
      EXPECT_EQ(out.code_page, c.code_page);
    }
  }
}

TEST(GrBandHeight, BudgetInOneBitRows) {
  struct Case {
    LONG width, height, expected;
  };
  // 4960 pixels: 620 bytes a row, 495 rows fit, 480 + 32.
  const Case cases[] = {{4960, 7016, 512},  {4960, 300, 300}, {4960, 512, 512}, {2400, 10000, 1056},
                        {1, 100000, 76832}, {0, 100, 0},      {100, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(GrBandHeight(c.width, c.height), c.expected);
  }
}

TEST_F(BareState, SurfaceFormatAndHooks) {
  struct Case {
    const char* name;
    Mode mode;
    int16_t no_stretch_rop;
    ULONG format;
    FLONG hooks;
  };
  // Banding keeps hooks 0xB even with no_stretch_rop set; in vector mode that switch removes
  // 0x2000. Vector output is 24-bit even for process 1 in mono, unless the engine does the
  // halftoning, which makes it 1-bit.
  const Case cases[] = {
      {"banding mono", {.banding = 1, .color_process = 1}, 0, BMF_1BPP, 0xB},
      {"banding colour", {.banding = 1, .color = 2}, 1, BMF_24BPP, 0xB},
      {"vector", {.color_process = 1}, 0, BMF_24BPP, 0x24EB},
      {"vector halftone mono", {.color_process = 1, .halftone = 1}, 0, BMF_1BPP, 0x24EB},
      {"vector without stretch-ROP hook", {}, 1, BMF_24BPP, 0x4EB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(pdev_, c.mode);
    pdev_->no_stretch_rop = c.no_stretch_rop;
    EXPECT_EQ(GrSurfaceFormat(pdev_), c.format);
    EXPECT_EQ(GrSurfaceHooks(pdev_), c.hooks);
  }
  // Rows are padded to 4 bytes: 4960 bits are 620 bytes and need no padding, while 5 pixels of 3
  // bytes are 15 and become 16.
  EXPECT_EQ(GrSurfaceStride(BMF_1BPP, 4960), 620);
  EXPECT_EQ(GrSurfaceStride(BMF_24BPP, 5), 16);
}

// --- Text conversion --------------------------------------------------------

class ToMultiByte : public ::testing::Test {
 protected:
  // The capacity must stay below 64, because the check after the conversion reads the byte just
  // behind the result. The source length is passed in bytes, hence the doubling.
  std::string Convert(const std::u16string& text, size_t capacity) {
    char out[64];
    std::memset(out, '#', sizeof(out));
    size_t n =
        GrToMultiByte(out, capacity, reinterpret_cast<const WCHAR*>(text.data()), text.size() * 2);
    EXPECT_LE(n, capacity);
    EXPECT_EQ(out[n], '#') << "nothing written past the result";
    return std::string(out, n);
  }
  tavo_test::TestRoot root_;
};

TEST_F(ToMultiByte, CodePagesAndCapacity) {
  struct Case {
    const char* name;
    const char16_t* code_page;
    std::u16string text;
    size_t capacity;
    std::string expected;
  };
  // Under 932 each of the two characters takes two bytes, so a capacity of 3 yields one whole
  // character and leaves the third byte unused instead of splitting the second.
  const Case cases[] = {
      {"ASCII and the euro sign under 1252", u"1252", u"A\u20AC", 8, "A\x80"},
      {"U+0080 as it is", u"932", u"\u0080", 8, "\x80"},
      {"double-byte under 932", u"932", u"\u660E\u671D", 8, "\x96\xBE\x92\xA9"},
      {"a pair that does not fit stops", u"932", u"\u660E\u671D", 3, "\x96\xBE"},
      {"a single byte at the limit", u"1252", u"AB", 1, "A"},
      {"nothing fits", u"1252", u"A", 0, ""},
      {"empty text", u"1252", u"", 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OverrideFact("AnsiCodePage", c.code_page);
    EXPECT_EQ(Convert(c.text, c.capacity), c.expected);
  }
  // A text longer than 128 units converts whole when the output holds it.
  OverrideFact("AnsiCodePage", u"1252");
  std::u16string long_text(300, u'x');
  // The output has exactly one byte per character, so the full count also shows that no room is
  // reserved for a terminator.
  std::string out(300, '#');
  EXPECT_EQ(GrToMultiByte(out.data(), out.size(), reinterpret_cast<const WCHAR*>(long_text.data()),
                          long_text.size() * 2),
            300u);
  EXPECT_EQ(GrWideLength(u""), 0u);
  EXPECT_EQ(GrWideLength(nullptr), 0u);
  EXPECT_EQ(GrWideLength(u"abc"), 3u);
}

// --- Paths ------------------------------------------------------------------------

TEST(GrPathListHolds, WholeEntriesWithoutCase) {
  struct Case {
    const char16_t* list;
    bool expected;
  };
  const std::u16string dir = u"C:\\Drv\\3";
  // A match has to cover a whole entry between semicolons: a longer last component, a bare parent
  // directory or a prefix before the drive letter does not count, and the empty entry in the
  // middle of a list matches nothing.
  const Case cases[] = {
      {u"C:\\Drv\\3", true},
      {u"c:\\drv\\3", true},
      {u"X;C:\\DRV\\3", true},
      {u"C:\\Drv\\3;X", true},
      {u"C:\\Drv\\3x", false},
      {u"C:\\Drv\\3x;C:\\Drv", false},
      {u"", false},
      {u"X;;Y", false},
      {u"AC:\\Drv\\3", false},
  };
  for (const Case& c : cases) {
    // Narrowing each unit to a char is enough for the trace because the lists are plain ASCII.
    SCOPED_TRACE(std::string(c.list, c.list + std::char_traits<char16_t>::length(c.list)));
    std::u16string list(c.list);
    EXPECT_EQ(GrPathListHolds(list.data(), list.size(), dir.data(), dir.size()), c.expected);
  }
}

TEST(GrWindowsFilePath, FitsOrEmpty) {
  tavo_test::TestRoot root;
  WCHAR buf[32];
  ASSERT_TRUE(GrWindowsFilePath(buf, 32, u"splwow64.exe"));
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\splwow64.exe");
  // 10 + 1 + 12 characters and the terminator: 24 fit, 23 do not (the
  // directory and the name need 2 more).
  EXPECT_TRUE(GrWindowsFilePath(buf, 24, u"splwow64.exe"));
  EXPECT_FALSE(GrWindowsFilePath(buf, 23, u"splwow64.exe"));
  // The preceding call with 24 left a full path in the buffer, so an empty string here proves that
  // the failed call cleared it and no stale or cut path remains.
  EXPECT_EQ(buf[0], 0);
  // With a capacity of 0 there is not even room for the terminator, so the call can only report
  // failure.
  EXPECT_FALSE(GrWindowsFilePath(buf, 0, u"a"));
  EXPECT_FALSE(GrWindowsFilePath(nullptr, 10, u"a"));
  EXPECT_FALSE(GrWindowsFilePath(buf, 32, nullptr));
  OverrideFact("WindowsDirectory", u"");
  EXPECT_FALSE(GrWindowsFilePath(buf, 32, u"a"));
  EXPECT_EQ(buf[0], 0);
}

}  // namespace
