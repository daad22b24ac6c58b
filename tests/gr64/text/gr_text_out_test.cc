/*
 * Draws strings through the driver's text entry and checks the records that come out on the page.
 * A test realizes a font with Font, lays out a string with String, sends it with Text, then reads
 * the page back with Records and picks record kinds with Only. NewPage starts the count afresh, so
 * the loops call it before each case. The device fields behind pdev_ and the AnsiCodePage fact
 * steer the route a string takes, and must be set before the Text call they are meant for.
 */
#include "gr64/text/gr_text_out.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format/job_stream_format.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/device/gr_device.h"
#include "gr64/draw/gr_clip.h"
#include "gr64/text/gr_text_math.h"
#include "platform/files/machine.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/string_object.h"
#include "tests/gr64/text/gr_text_fixture.h"

namespace {

using job_reader::Record;
using platform::gdi::FontRequest;
using platform::gdi::StringOptions;

class GrTextOutTest : public gr_test::TextTest {};

TEST_F(GrTextOutTest, ProportionalStringIsOneTextRunOnItsBaseline) {
  FONTOBJ* font = Font({.family = "DejaVu Sans", .em_pixels = 50});
  STROBJ* str = String(font, u"Hello", {100, 200});
  ASSERT_TRUE(Text(str, font));
  const auto all = Records();
  ASSERT_EQ(Only(all, kGrOpFont).size(), 1u);
  const auto runs = Only(all, kGrOpTextRun);
  ASSERT_EQ(runs.size(), 1u);
  const Record& run = runs[0];
  EXPECT_EQ(run.Field("per-char"), 1);
  EXPECT_EQ(run.Field("count"), 5);
  // With per-char 1 the values are one advance for each character followed by the character codes,
  // so five characters give 5 + 5 = 10 values: advances at 0 to 4, codes at 5 to 9.
  ASSERT_EQ(run.values.size(), 10u);
  // Advances are the differences of the engine's positions, the last 0.
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(run.values[k], str->pgp[k + 1].ptl.x - str->pgp[k].ptl.x) << k;
  EXPECT_EQ(run.values[4], 0);
  EXPECT_EQ(run.values[5], u'H');
  EXPECT_EQ(run.values[9], u'o');
  EXPECT_EQ(run.Field("x"), 100);
  const int32_t ascender = Sizes(font).ascender;
  // The record holds the top of the character cell while the string was placed by its baseline: an
  // ascender of 47 would turn the baseline 200 into y 153.
  EXPECT_EQ(run.Field("y"), 200 - ascender);
  EXPECT_EQ(Only(all, kGrOpGlyph).size(), 0u);
}

TEST_F(GrTextOutTest, FontRecordOncePerPageAndFont) {
  FONTOBJ* font = Font({.family = "DejaVu Sans", .em_pixels = 40});
  FONTOBJ* other = Font({.family = "DejaVu Serif", .em_pixels = 40});
  ASSERT_TRUE(Text(String(font, u"one", {10, 100}), font));
  ASSERT_TRUE(Text(String(font, u"two", {10, 200}), font));
  auto fonts = Only(Records(), kGrOpFont);
  ASSERT_EQ(fonts.size(), 1u) << "the second call in the font writes none";
  EXPECT_EQ(fonts[0].face, "DejaVu Sans");

  NewPage();
  ASSERT_TRUE(Text(String(font, u"three", {10, 100}), font));
  ASSERT_TRUE(Text(String(other, u"four", {10, 200}), other));
  // Going back to the first font must write its record again, although the page already holds one:
  // what counts is the font written last, not the set of fonts seen on the page.
  ASSERT_TRUE(Text(String(font, u"five", {10, 300}), font));
  fonts = Only(Records(), kGrOpFont);
  ASSERT_EQ(fonts.size(), 3u) << "a new page and every change of font write it again";
  EXPECT_EQ(fonts[1].face, "DejaVu Serif");
}

TEST_F(GrTextOutTest, FixedPitchStringsHaveOneAdvance) {
  FONTOBJ* mono = Font({.family = "DejaVu Sans Mono", .em_pixels = 40});
  struct Case {
    const char* name;
    bool reversed;
    int sign;
  } cases[] = {{"forward", false, 1}, {"reversed", true, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewPage();
    STROBJ* str = String(mono, u"abcd", {300, 300}, StringOptions{.reversed = c.reversed});
    // A nonzero ulCharInc marks the string as fixed pitch; with 0 the string would carry separate
    // positions and the checks below would not apply.
    ASSERT_NE(str->ulCharInc, 0u);
    ASSERT_TRUE(Text(str, mono));
    const auto runs = Only(Records(), kGrOpTextRun);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Field("per-char"), 0);
    EXPECT_EQ(runs[0].Field("count"), 4);
    // One shared advance comes before the four codes, hence 5 values where a per-char run of four
    // would have 8.
    ASSERT_EQ(runs[0].values.size(), 5u);
    // ulCharInc is unsigned, so it is widened to a signed type before the sign is applied: 24
    // reversed gives -24, not a huge positive number.
    EXPECT_EQ(runs[0].values[0], c.sign * static_cast<int64_t>(str->ulCharInc));
    // In both directions the run is placed by the left top corner of the background rectangle, not
    // by the first glyph's position and the ascender.
    EXPECT_EQ(runs[0].Field("x"), str->rclBkGround.left);
    EXPECT_EQ(runs[0].Field("y"), str->rclBkGround.top);
  }
}

// Each row holds two characters, so the outcome is either two outline records and no text run, or
// one text run and no outlines. Rows with nearly the same name differ in the setting under test,
// which shows that this setting decides the route.
TEST_F(GrTextOutTest, RoutesOfTheFontDescription) {
  struct Case {
    const char* name;
    std::u16string family;
    std::u16string text;
    const char16_t* code_page;
    USHORT fs_type;
    // At 1 this sends the EUDC, end-user word and private-use rows to outlines; the same rows at 0
    // stay text runs.
    uint32_t text_switch;
    // The version does not work in one direction: editable embedding means outlines at 5 but text
    // at 10, while the names with ___ or digits only mean outlines at 10 but text at 5.
    DWORD os_major;
    // When set, the string holds glyph numbers instead of characters, so there are no character
    // codes for a text run to carry.
    bool glyph_indices;
    bool outlines;
  } cases[] = {
      {"plain", u"Plain", u"ab", u"1252", 0, 0, 10, false, false},
      {"read-only embedding", u"Plain", u"ab", u"1252", FM_READONLY_EMBED, 0, 10, false, true},
      {"editable embedding, new OS", u"Plain", u"ab", u"1252", FM_EDITABLE_EMBED, 0, 10, false,
       false},
      {"editable embedding, old OS", u"Plain", u"ab", u"1252", FM_EDITABLE_EMBED, 0, 5, false,
       true},
      {"EUDC read-only, switch off", u"EUDC", u"ab", u"1252", FM_READONLY_EMBED, 0, 10, false,
       false},
      {"EUDC read-only, switch on", u"EUDC", u"ab", u"1252", FM_READONLY_EMBED, 1, 10, false, true},
      {"full-width DFG", u"\uFF24\uFF26\uFF27Gothic", u"ab", u"932", 0, 0, 10, false, true},
      {"end-user word, switch on", u"My\u5916\u5B57", u"ab", u"1252", 0, 1, 10, false, true},
      {"end-user word, switch off", u"My\u5916\u5B57", u"ab", u"1252", 0, 0, 10, false, false},
      {".tmp, new OS", u"x.tmp", u"ab", u"1252", 0, 0, 10, false, true},
      {".TMP, old OS", u"x.TMP", u"ab", u"1252", 0, 0, 5, false, true},
      {"___, new OS", u"a___b", u"ab", u"1252", 0, 0, 10, false, true},
      {"___, old OS", u"a___b", u"ab", u"1252", 0, 0, 5, false, false},
      {"digits only, new OS", u"12345", u"ab", u"1252", 0, 0, 10, false, true},
      {"digits only, old OS", u"12345", u"ab", u"1252", 0, 0, 5, false, false},
      {"private-use character, switch on", u"Plain", u"a\uE001", u"1252", 0, 1, 10, false, true},
      {"private-use character, switch off", u"Plain", u"a\uE001", u"1252", 0, 0, 10, false, false},
      {"glyph indices", u"Plain", u"\x0024\x0025", u"1252", 0, 0, 10, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewPage();
    platform::test::OverrideFact("AnsiCodePage", c.code_page);
    pdev_->text_switch = c.text_switch;
    pdev_->os_version.dwMajorVersion = c.os_major;
    FontRequest request{.family = "DejaVu Sans", .em_pixels = 40};
    // The font behind every row stays DejaVu Sans; just the names and embedding bits it reports
    // are replaced, so a different result cannot come from different glyphs.
    request.overrides.family = c.family;
    request.overrides.face = c.family;
    request.overrides.fs_type = c.fs_type;
    FONTOBJ* font = Font(request);
    ASSERT_NE(font, nullptr);
    STROBJ* str = String(font, c.text, {50, 100}, StringOptions{.glyph_indices = c.glyph_indices});
    ASSERT_TRUE(Text(str, font));
    const auto all = Records();
    // The font record is expected on the outline route too.
    ASSERT_EQ(Only(all, kGrOpFont).size(), 1u);
    EXPECT_EQ(Outlines(all), c.outlines ? 2u : 0u);
    EXPECT_EQ(Only(all, kGrOpTextRun).size(), c.outlines ? 0u : 1u);
  }
  // The override lasts beyond this loop, so the usual code page is put back for whatever runs
  // next.
  platform::test::OverrideFact("AnsiCodePage", u"1252");
}

TEST_F(GrTextOutTest, EudcUnderTheSwitchIsSuffixedAndAlwaysRewritten) {
  pdev_->text_switch = 1;
  FontRequest request{.family = "DejaVu Sans", .em_pixels = 40};
  request.overrides.family = u"EUDC";
  request.overrides.face = u"EUDC";
  request.overrides.fs_type = FM_READONLY_EMBED;
  FONTOBJ* font = Font(request);
  ASSERT_TRUE(Text(String(font, u"a", {50, 100}), font));
  ASSERT_TRUE(Text(String(font, u"b", {50, 200}), font));
  const auto fonts = Only(Records(), kGrOpFont);
  ASSERT_EQ(fonts.size(), 2u) << "a suffixed font record is written at every call";
  char want[32];
  // The suffix is iUniq in lower-case hexadecimal without padding: 26 would give EUDC_1a.
  std::snprintf(want, sizeof(want), "EUDC_%x", static_cast<unsigned>(font->iUniq));
  EXPECT_EQ(fonts[0].face, want);
}

TEST_F(GrTextOutTest, LongNameKeepsRoomForTheSuffix) {
  // 128 double-byte characters fill 256 of the name's 260 bytes; the
  // suffix "_<hex>" must still fit with its terminator.
  platform::test::OverrideFact("AnsiCodePage", u"932");
  pdev_->text_switch = 1;
  FontRequest request{.family = "DejaVu Sans", .em_pixels = 40};
  const std::u16string name(128, u'\u3042');
  request.overrides.family = name;
  request.overrides.face = name;
  FONTOBJ* font = Font(request);
  // This name is neither EUDC nor does it hold the end-user word; the private-use character
  // together with the switch is what calls for the suffix.
  ASSERT_TRUE(Text(String(font, u"\uE000", {50, 100}), font));
  const auto fonts = Only(Records(), kGrOpFont);
  // Put back before the fatal checks below, because a failing ASSERT leaves the test at once and
  // would carry code page 932 into the next one.
  platform::test::OverrideFact("AnsiCodePage", u"1252");
  ASSERT_EQ(fonts.size(), 1u);
  char suffix[16];
  const int n = std::snprintf(suffix, sizeof(suffix), "_%x", static_cast<unsigned>(font->iUniq));
  const std::string& face = fonts[0].face;
  ASSERT_LT(face.size(), kGrFontNameBytes);
  EXPECT_EQ(face.substr(face.size() - n), suffix);
  // Each character of the name takes two bytes, so an odd length would mean a lead byte without
  // its trail byte. For example, a four-byte suffix and the terminator leave 255 of 260 bytes, and
  // the name must then be cut to 254.
  EXPECT_EQ((face.size() - n) % 2, 0u) << "cut between characters";
}

TEST_F(GrTextOutTest, MirroredAndRotatedStrings) {
  // A mirrored transform goes as outlines; a rotated one as single glyphs.
  FONTOBJ* mirrored =
      Font({.family = "DejaVu Sans", .em_pixels = 40, .xform = {-1.0f, 0, 0, 1.0f, 0, 0}});
  ASSERT_TRUE(Text(String(mirrored, u"ab", {400, 100}), mirrored));
  auto all = Records();
  EXPECT_EQ(Outlines(all), 2u);

  NewPage();
  // The matrix takes the text direction (1, 0) to (0, -1), which is up the page as y grows
  // downwards, hence an escapement of 90. The glyph's own up direction (0, -1) becomes (-1, 0), so
  // the ascender is taken off x below and y stays as it is.
  FONTOBJ* rotated =
      Font({.family = "DejaVu Sans", .em_pixels = 40, .xform = {0, -1.0f, 1.0f, 0, 0, 0}});
  STROBJ* str = String(rotated, u"abc", {400, 400});
  ASSERT_TRUE(Text(str, rotated));
  all = Records();
  const auto fonts = Only(all, kGrOpFont);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].Field("escapement"), 90);
  const auto glyphs = Only(all, kGrOpGlyph);
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(Only(all, kGrOpTextRun).size(), 0u);
  // Cell corner: the baseline point moved up the glyph's own up direction.
  const int32_t ascender = Sizes(rotated).ascender;
  EXPECT_EQ(glyphs[1].Field("x"), str->pgp[1].ptl.x - ascender);
  EXPECT_EQ(glyphs[1].Field("y"), str->pgp[1].ptl.y);
  EXPECT_EQ(glyphs[1].Field("code"), u'b');
}

TEST_F(GrTextOutTest, OpaqueAndExtraRectangles) {
  FONTOBJ* font = Font({.family = "DejaVu Sans", .em_pixels = 40});
  // Left equals right, so the rectangle has height but no area.
  RECTL empty_opaque{10, 10, 10, 50};
  ASSERT_TRUE(Text(String(font, u"a", {50, 100}), font, nullptr, &empty_opaque, &black_));
  EXPECT_EQ(Only(Records(), kGrOpRect).size(), 0u) << "an empty opaque rectangle fills nothing";

  NewPage();
  BRUSHOBJ grey{0x808080, nullptr, 0};
  RECTL opaque{10, 10, 300, 60};
  // The list has no count and ends at the first empty rectangle. The one after it is a real
  // rectangle that must not be drawn, so a reader running past the end would show up as a fourth
  // record.
  RECTL extra[] = {{10, 50, 200, 52}, {10, 30, 200, 32}, {0, 0, 0, 0}, {1, 1, 9, 9}};
  ASSERT_TRUE(Text(String(font, u"a", {50, 100}), font, extra, &opaque, &grey));
  const auto all = Records();
  const auto rects = Only(all, kGrOpRect);
  ASSERT_EQ(rects.size(), 3u) << "the opaque one and the extra ones up to the empty one";
  EXPECT_EQ(rects[0].Field("right"), 300);
  EXPECT_EQ(rects[1].Field("top"), 50);
  EXPECT_EQ(rects[2].Field("top"), 30);
  for (const Record& r : rects) EXPECT_EQ(r.length, 40u);
  // The opaque fill comes before the text.
  EXPECT_LT(rects[0].offset, Only(all, kGrOpTextRun)[0].offset);
}

TEST_F(GrTextOutTest, AnswersOfTheEntry) {
  FONTOBJ* font = Font({.family = "DejaVu Sans", .em_pixels = 40});
  STROBJ* str = String(font, u"a", {50, 100});
  EXPECT_FALSE(DrvTextOut(&so_, nullptr, font, nullptr, nullptr, nullptr, &black_, nullptr, nullptr,
                          R2_COPYPEN));
  EXPECT_FALSE(DrvTextOut(&so_, str, nullptr, nullptr, nullptr, nullptr, &black_, nullptr, nullptr,
                          R2_COPYPEN));
  pdev_->skip_drawing = 1;
  EXPECT_TRUE(Text(str, font));
  EXPECT_TRUE(
      DrvTextOut(&so_, str, font, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, R2_COPYPEN))
      << "a skipping device answers TRUE before it looks at the brushes";
  pdev_->skip_drawing = 0;
  // Covers all four calls above, the two refused and the two skipped: not even a font record may
  // be left behind.
  EXPECT_TRUE(Records().empty()) << "nothing written";
}

}  // namespace
