/*
 * Draws strings on a device set for text as glyph bitmaps and reads the page's records back,
 * holding each record against the engine's own bitmaps and positions. Fonts and strings come from
 * the fixture, which frees them after the test, so they may be drawn again on a later page. A case
 * draws, ends and reads its page with Records, then calls NewPage, which empties the glyph hash
 * and the output, before it draws again. The last test plays a whole two-page job through the
 * driver's page entries instead.
 */
#include "gr64/text/gr_glyph_download.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/format/job_stream_format.h"
#include "gr64/stream/gr_glyph_cache.h"
#include "gr64/text/gr_text_math.h"
#include "platform/base/memory.h"
#include "platform/files/machine.h"
#include "platform/gdi/page_description.h"
#include "platform/gdi/page_player.h"
#include "tests/gr64/gr_device_stream_fixture.h"
#include "tests/gr64/text/gr_text_fixture.h"

namespace {

using gr_test::FontRequest;
using gr_test::Record;
using gr_test::StringOptions;

// The text fixture on a device set for text as glyph bitmaps.
class GlyphDownloadTest : public gr_test::TextTest {
 protected:
  // The flag is set after the base has made the device and begun a page, but before a test draws
  // its first text.
  void SetUp() override {
    TextTest::SetUp();
    pdev_->text_bitmap = 1;
  }
  void TearDown() override {
    // Puts back code page 1252 after the test that sets 932. Done here rather than in that test,
    // it also happens when a fatal assertion ends the test early.
    platform::test::OverrideFact("AnsiCodePage", u"1252");
    TextTest::TearDown();
  }
  // The engine's own bitmap of the k-th glyph of a string.
  static const GLYPHBITS* EngineBits(FONTOBJ* font, STROBJ* str, size_t k) {
    HGLYPH hg = str->pgp[k].hg;
    GLYPHDATA* gd = nullptr;
    // With FO_GLYPHBITS the engine hands back a pointer to its glyph data instead of filling a
    // buffer, so the call takes the address of a null pointer. A count other than 1 gives null.
    if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) != 1)
      return nullptr;
    return gd->gdf.pgb;
  }
  // Copies the bitmap's rows, one bit a pixel and each padded to a whole byte. A glyph 9 wide and
  // 10 high has (9 + 7) / 8 = 2 bytes a row, 20 in all.
  static std::vector<uint8_t> Rows(const GLYPHBITS* gb) {
    const size_t n = (static_cast<size_t>(gb->sizlBitmap.cx) + 7) / 8 * gb->sizlBitmap.cy;
    return {gb->aj, gb->aj + n};
  }
  // Where the k-th glyph's bitmap lands: its position plus its origin.
  static POINTL Corner(FONTOBJ* font, STROBJ* str, size_t k) {
    const GLYPHBITS* gb = EngineBits(font, str, k);
    return {str->pgp[k].ptl.x + gb->ptlOrigin.x, str->pgp[k].ptl.y + gb->ptlOrigin.y};
  }
  // Walks the chain of every hash bucket, so the glyphs of all fonts are counted together.
  size_t CachedGlyphs() const {
    size_t n = 0;
    for (const GrGlyphNode* b : pdev_->glyph_hash)
      for (; b != nullptr; b = b->next) ++n;
    return n;
  }
  // Changes only the face name the driver reads; the glyphs still come from the requested family.
  static platform::gdi::FontOverrides Eudc() {
    platform::gdi::FontOverrides o;
    o.face = u"EUDC";
    return o;
  }
  static std::vector<int64_t> Codes(const std::vector<Record>& records) {
    std::vector<int64_t> out;
    for (const Record& r : records) out.push_back(*r.Field("code"));
    return out;
  }
};

// "Hello" and "Help" share three letters, so nine characters need only five downloads. Both calls
// must use the same font object and page for the second to find what the first sent.
TEST_F(GlyphDownloadTest, ARunDownloadsEachGlyphOnceAPage) {
  FONTOBJ* font = Font({.family = "DejaVu Sans", .em_pixels = 50});
  STROBJ* hello = String(font, u"Hello", {100, 200});
  STROBJ* help = String(font, u"Help", {100, 300});
  ASSERT_TRUE(Text(hello, font));
  ASSERT_TRUE(Text(help, font));
  auto all = Records();
  ASSERT_EQ(Only(all, kGrOpDeviceFont).size(), 1u) << "one device font a page and font";
  EXPECT_EQ(Only(all, kGrOpDeviceFont)[0].face, "DejaVu Sans");
  EXPECT_EQ(Only(all, kGrOpFont).size(), 0u);
  const auto downloads = Only(all, kGrOpGlyphDownload);
  // Each glyph once: the second l and the second call's H, e, l are found.
  EXPECT_EQ(Codes(downloads), (std::vector<int64_t>{'H', 'e', 'l', 'o', 'p'}));
  const size_t engine_index[] = {0, 1, 2, 4};  // H e l o in "Hello"
  // Only the four glyphs of "Hello" are compared; the fifth download, the p, belongs to the other
  // string.
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(static_cast<char>(*downloads[i].Field("code")));
    EXPECT_EQ(downloads[i].Field("flags"), kGrGlyphByCode);
    const GLYPHBITS* gb = EngineBits(font, hello, engine_index[i]);
    EXPECT_EQ(downloads[i].Field("width"), gb->sizlBitmap.cx);
    EXPECT_EQ(downloads[i].Field("height"), gb->sizlBitmap.cy);
    EXPECT_EQ(job_reader::GlyphBitmap(downloads[i]), Rows(gb)) << "decodes to the engine's bits";
  }
  // The l, a bar, codes shorter than its raw rows.
  EXPECT_EQ(downloads[2].Field("format"), kGrGlyphRunLength);
  // Raw rows take at least one byte each, so fewer data bytes than rows proves that the coding
  // saved space.
  EXPECT_LT(*downloads[2].Field("data"), *downloads[2].Field("height"));

  const auto runs = Only(all, kGrOpGlyphRun);
  ASSERT_EQ(runs.size(), 2u);
  const Record& run = runs[0];
  EXPECT_EQ(run.Field("flags"), kGrGlyphByCode);
  EXPECT_EQ(run.Field("count"), 5);
  EXPECT_EQ(run.Field("left"), hello->rclBkGround.left);
  EXPECT_EQ(run.Field("bottom"), hello->rclBkGround.bottom);
  EXPECT_EQ(run.Field("x"), Corner(font, hello, 0).x);
  EXPECT_EQ(run.Field("y"), Corner(font, hello, 0).y);
  // A run holds three values a glyph: x step, y step and character code. Five glyphs make 15
  // values, with glyph k starting at index 3 * k.
  ASSERT_EQ(run.values.size(), 15u);
  for (size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // The run's own x and y already give the first glyph's corner, so its step is zero. Later
    // steps go from bitmap corner to bitmap corner, not from pen position to pen position, and so
    // include the difference of the two origins.
    const POINTL step = k == 0 ? POINTL{0, 0}
                               : POINTL{Corner(font, hello, k).x - Corner(font, hello, k - 1).x,
                                        Corner(font, hello, k).y - Corner(font, hello, k - 1).y};
    EXPECT_EQ(run.values[3 * k], step.x);
    EXPECT_EQ(run.values[3 * k + 1], step.y);
    EXPECT_EQ(run.values[3 * k + 2], hello->pwszOrg[k]);
  }
  EXPECT_EQ(runs[1].Field("count"), 4);

  // The next page has a new generation: every glyph goes again.
  const int16_t generation = pdev_->download_generation;
  NewPage();
  // The cast lets the expected value wrap as the 16-bit counter does: after 32767 comes -32768.
  EXPECT_EQ(pdev_->download_generation, static_cast<int16_t>(generation + 1));
  ASSERT_TRUE(Text(hello, font));
  all = Records();
  EXPECT_EQ(Only(all, kGrOpDeviceFont).size(), 1u);
  EXPECT_EQ(Codes(Only(all, kGrOpGlyphDownload)), (std::vector<int64_t>{'H', 'e', 'l', 'o'}));
}

// The space keeps its place in the run, so "a b" still gives three entries and nine values, but it
// has no bitmap and so no download.
TEST_F(GlyphDownloadTest, AGlyphWithoutInkIsAStepOfNothingInARun) {
  FONTOBJ* font = Font({.family = "DejaVu Sans", .em_pixels = 40});
  STROBJ* str = String(font, u"a b", {100, 200});
  ASSERT_TRUE(Text(str, font));
  const auto all = Records();
  EXPECT_EQ(Codes(Only(all, kGrOpGlyphDownload)), (std::vector<int64_t>{'a', 'b'}));
  const auto runs = Only(all, kGrOpGlyphRun);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].values.size(), 9u);
  EXPECT_EQ(runs[0].values[3], 0);
  EXPECT_EQ(runs[0].values[4], 0);
  EXPECT_EQ(runs[0].values[5], u' ');
  // The b steps from the a: the space left no corner of its own.
  EXPECT_EQ(runs[0].values[6], Corner(font, str, 2).x - Corner(font, str, 0).x);
  EXPECT_EQ(runs[0].values[7], Corner(font, str, 2).y - Corner(font, str, 0).y);
}

TEST_F(GlyphDownloadTest, AFixedPitchRunStepsByItsIncrementEitherWay) {
  FONTOBJ* mono = Font({.family = "DejaVu Sans Mono", .em_pixels = 40});
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "forward");
    NewPage();
    STROBJ* str = String(mono, u"abc", {300, 200}, {.reversed = reversed});
    // Makes sure the engine treats the string as fixed pitch. With a zero increment the steps
    // below would say nothing about that case.
    ASSERT_NE(str->ulCharInc, 0u);
    ASSERT_TRUE(Text(str, mono));
    const auto runs = Only(Records(), kGrOpGlyphRun);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].values.size(), 9u);
    for (size_t k = 1; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(runs[0].values[3 * k], Corner(mono, str, k).x - Corner(mono, str, k - 1).x);
      EXPECT_EQ(runs[0].values[3 * k + 1], Corner(mono, str, k).y - Corner(mono, str, k - 1).y);
    }
    // Values 3 and 4 are the second glyph's step; a reversed string must move left, so its x step
    // is negative.
    EXPECT_EQ(runs[0].values[3] < 0, reversed);
  }
}

TEST_F(GlyphDownloadTest, PositionedForms) {
  // "aab": the second a is found (a reference) in the cached form; the b
  // after it carries its bitmap and so claims no reference.
  const uint8_t ref = kGrGlyphByCode | kGrGlyphReference;
  // Every case draws the same three letters. The opcode is the one record form expected, flags
  // holds one entry a glyph, and cached_after counts the nodes left in the hash: two for the a and
  // b of a cached form, none for an uncached one.
  struct Case {
    const char* name;
    FontRequest font;
    StringOptions options;
    uint8_t opcode;
    uint8_t flags[3];
    size_t cached_after;
  } cases[] = {
      {"rotated",
       {.family = "DejaVu Sans", .em_pixels = 40, .xform = {0, -1.0f, 1.0f, 0, 0, 0}},
       {},
       kGrOpGlyphBitmapCached,
       {kGrGlyphByCode, ref, kGrGlyphByCode},
       2},
      {"vertical",
       {.family = "DejaVu Sans", .em_pixels = 40},
       {.vertical = true},
       kGrOpGlyphBitmapCached,
       {kGrGlyphByCode, ref, kGrGlyphByCode},
       2},
      {"end-user-character font",
       WithOverrides({.family = "DejaVu Sans", .em_pixels = 40}, Eudc()),
       {},
       kGrOpGlyphBitmapUncached,
       {kGrGlyphByCode, kGrGlyphByCode, kGrGlyphByCode},
       0},
      {"mirrored",
       {.family = "DejaVu Sans", .em_pixels = 40, .xform = {-1.0f, 0, 0, 1.0f, 0, 0}},
       {},
       kGrOpGlyphBitmapUncached,
       {kGrGlyphByCode, kGrGlyphByCode, kGrGlyphByCode},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty hash, or an a cached earlier could upset the count at the end of
    // the loop.
    NewPage();
    FONTOBJ* font = Font(c.font);
    ASSERT_NE(font, nullptr);
    STROBJ* str = String(font, u"aab", {400, 400}, c.options);
    ASSERT_TRUE(Text(str, font));
    const auto all = Records();
    // Text in these forms goes one record a glyph, so neither a run nor a separate download may
    // appear.
    EXPECT_EQ(Only(all, kGrOpGlyphRun).size(), 0u);
    EXPECT_EQ(Only(all, kGrOpGlyphDownload).size(), 0u);
    const auto glyphs = Only(all, c.opcode);
    ASSERT_EQ(glyphs.size(), 3u);
    XFORML m{};
    XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &m);
    // The cell corner lies one ascender from the glyph position, turned by the escapement. Sine
    // and cosine are scaled by 16384, hence the shift by 14. At 90 degrees an ascender of 37 gives
    // 37 * 16384 >> 14 = 37, so cell-x is 37 less and cell-y stays; at 0 degrees it is the other
    // way round.
    const int16_t escapement = GrEscapement(m.eM11, m.eM12);
    const int32_t ascender = Sizes(font).ascender;
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const Record& g = glyphs[k];
      EXPECT_EQ(g.Field("flags"), c.flags[k]);
      EXPECT_EQ(g.Field("code"), str->pwszOrg[k]);
      const GLYPHBITS* gb = EngineBits(font, str, k);
      EXPECT_EQ(g.Field("left"), Corner(font, str, k).x);
      EXPECT_EQ(g.Field("bitmap-top"), Corner(font, str, k).y);
      EXPECT_EQ(g.Field("right"), Corner(font, str, k).x + gb->sizlBitmap.cx);
      EXPECT_EQ(g.Field("width"), gb->sizlBitmap.cx);
      EXPECT_EQ(g.Field("cell-x"),
                str->pgp[k].ptl.x - ((int64_t{ascender} * GrSin14(escapement)) >> 14));
      EXPECT_EQ(g.Field("cell-y"),
                str->pgp[k].ptl.y - ((int64_t{ascender} * GrCos14(escapement)) >> 14));
      // A reference still states position and size, checked above for every glyph; only its bitmap
      // data is left out.
      if (c.flags[k] & kGrGlyphReference) {
        EXPECT_EQ(g.Field("data"), 0);
      } else {
        EXPECT_EQ(job_reader::GlyphBitmap(g), Rows(gb)) << "decodes to the engine's bits";
      }
    }
    // Counted before the next NewPage, which would empty the hash.
    EXPECT_EQ(CachedGlyphs(), c.cached_after);
  }
}

TEST_F(GlyphDownloadTest, GlyphIndicesGoAsBitmapsByIndex) {
  FONTOBJ* font = Font({.family = "DejaVu Sans", .em_pixels = 40});
  // These values are glyph indices, not characters. The first comes back as the third, so three
  // run entries need two downloads, and the code field of each record holds the index.
  STROBJ* str = String(font, u"\x0024\x0025\x0024", {50, 100}, {.glyph_indices = true});
  ASSERT_TRUE(Text(str, font));
  const auto all = Records();
  const auto fonts = Only(all, kGrOpDeviceFont);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_TRUE(*fonts[0].Field("flags") & kGrFontGlyphIndices);
  const auto downloads = Only(all, kGrOpGlyphDownload);
  EXPECT_EQ(Codes(downloads), (std::vector<int64_t>{0x24, 0x25}));
  for (const Record& d : downloads) EXPECT_EQ(d.Field("flags"), kGrGlyphByIndex);
  const auto runs = Only(all, kGrOpGlyphRun);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Field("flags"), kGrGlyphByIndex);
  EXPECT_EQ(Outlines(all), 0u);
}

TEST_F(GlyphDownloadTest, GenericJapaneseFacesArePrinterDrawn) {
  // In each matching case only one of the two names is generic, which shows that family and face
  // are each enough alone, with or without the leading @. The last case shows that the whole name
  // must match, not just its beginning.
  struct Case {
    const char* name;
    std::u16string family;
    std::u16string face;
    bool printer_drawn;
  } cases[] = {
      {"Mincho family", u"\u660E\u671D", u"Other", true},
      {"Gothic face", u"Other", u"\uFF7A\uFF9E\uFF7C\uFF6F\uFF78", true},
      {"vertical Mincho face", u"Other", u"@\u660E\u671D", true},
      {"vertical Gothic family", u"@\uFF7A\uFF9E\uFF7C\uFF6F\uFF78", u"Other", true},
      {"Mincho with more after it", u"\u660E\u671DX", u"Other", false},
  };
  platform::test::OverrideFact("AnsiCodePage", u"932");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewPage();
    FontRequest request{.family = "DejaVu Sans", .em_pixels = 40};
    request.overrides.family = c.family;
    request.overrides.face = c.face;
    FONTOBJ* font = Font(request);
    ASSERT_TRUE(Text(String(font, u"ab", {50, 100}), font));
    const auto all = Records();
    // A font goes one way or the other: as a font record with a text run, or as a device font with
    // a glyph run. Checking all four counts catches text sent both ways or not at all.
    EXPECT_EQ(Only(all, kGrOpFont).size(), c.printer_drawn ? 1u : 0u);
    EXPECT_EQ(Only(all, kGrOpTextRun).size(), c.printer_drawn ? 1u : 0u);
    EXPECT_EQ(Only(all, kGrOpDeviceFont).size(), c.printer_drawn ? 0u : 1u);
    EXPECT_EQ(Only(all, kGrOpGlyphRun).size(), c.printer_drawn ? 0u : 1u);
  }
}

TEST_F(GlyphDownloadTest, ShortMemoryEmptiesTheCache) {
  FONTOBJ* font = Font({.family = "DejaVu Sans", .em_pixels = 40});
  // A run whose first download buffer cannot be had goes uncached.
  ASSERT_TRUE(Text(String(font, u"x", {50, 100}), font));
  ASSERT_EQ(CachedGlyphs(), 1u);
  int16_t generation = pdev_->download_generation;
  GrFontDesc desc{};
  STROBJ* str = String(font, u"ab", {50, 200});
  XFORML m{};
  XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &m);
  // This and the next call are made directly, not through Text, so that the failure can be armed
  // between them. The desc passed here goes on to the glyph call.
  ASSERT_TRUE(GrDrawDeviceText(pdev_, str, font, *FONTOBJ_pifi(font), m, Sizes(font), &desc));
  // Armed last, so that making the string and the device font cannot use up the failure.
  platform::test::FailNthAllocation(1);
  ASSERT_TRUE(GrDrawCachedGlyphRun(pdev_, font, str, Sizes(font), desc));
  platform::test::ResetMemoryFaults();
  EXPECT_EQ(pdev_->download_generation, static_cast<int16_t>(generation + 1));
  // The x is gone, and the a and b sent uncached left no nodes behind.
  EXPECT_EQ(CachedGlyphs(), 0u);
  auto all = Records();
  EXPECT_EQ(Only(all, kGrOpGlyphRun).size(), 1u) << "only the first call's";
  EXPECT_EQ(Codes(Only(all, kGrOpGlyphBitmapUncached)), (std::vector<int64_t>{'a', 'b'}));

  // A positioned glyph whose buffer cannot be had empties the cache and is
  // sent on the second try; the a sent before is new again after it.
  NewPage();
  FONTOBJ* rotated =
      Font({.family = "DejaVu Sans", .em_pixels = 40, .xform = {0, -1.0f, 1.0f, 0, 0, 0}});
  ASSERT_TRUE(Text(String(rotated, u"a", {400, 100}), rotated));
  generation = pdev_->download_generation;
  // The b comes first, so the failure strikes before the cached a is looked up. Emptying the cache
  // then forces the a to carry its bitmap again: one record from the first string and two from
  // this one make three.
  str = String(rotated, u"ba", {400, 400});
  XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(rotated), &m);
  ASSERT_TRUE(
      GrDrawDeviceText(pdev_, str, rotated, *FONTOBJ_pifi(rotated), m, Sizes(rotated), &desc));
  platform::test::FailNthAllocation(1);
  ASSERT_TRUE(GrDrawGlyphBitmaps(pdev_, rotated, str, Sizes(rotated), 1, desc));
  platform::test::ResetMemoryFaults();
  EXPECT_EQ(pdev_->download_generation, static_cast<int16_t>(generation + 1));
  all = Records();
  const auto glyphs = Only(all, kGrOpGlyphBitmapCached);
  ASSERT_EQ(glyphs.size(), 3u);
  for (const Record& g : glyphs) EXPECT_GT(*g.Field("data"), 0) << "every one with its bitmap";
  // The nodes are the b and the a sent after the emptying; the first a's node went with it.
  EXPECT_EQ(CachedGlyphs(), 2u);
}

TEST_F(GlyphDownloadTest, AStepPastSixteenBitsGoesPositioned) {
  // Two dots about 38000 pixels apart: the run's 16-bit step cannot say it.
  FONTOBJ* font = Font({.family = "DejaVu Sans", .em_pixels = 10000});
  STROBJ* str = String(font, u".          .", {100, 12000});
  // The ten spaces between take no step of their own, so the whole distance falls on the second
  // dot.
  const int64_t apart = Corner(font, str, 11).x - Corner(font, str, 0).x;
  ASSERT_GT(apart, INT16_MAX);
  ASSERT_TRUE(Text(str, font));
  const auto all = Records();
  EXPECT_EQ(Only(all, kGrOpGlyphRun).size(), 0u);
  // The dot's download is already in the stream when the run proves impossible. It stays there,
  // and both positioned records refer to it.
  EXPECT_EQ(Codes(Only(all, kGrOpGlyphDownload)), (std::vector<int64_t>{'.'}));
  const auto glyphs = Only(all, kGrOpGlyphBitmapCached);
  ASSERT_EQ(glyphs.size(), 2u) << "both dots, already downloaded, by reference";
  EXPECT_EQ(glyphs[1].Field("left"), Corner(font, str, 11).x);
  for (const Record& g : glyphs) EXPECT_EQ(g.Field("data"), 0);
}

// Pages played through the driver's page and text entries on a real device
// set for text as bitmaps.
class GlyphDownloadPages : public gr_test::DeviceStreamTest {
 protected:
  void SetUp() override {
    DeviceStreamTest::SetUp();
    // The index is reset before the fonts are copied, so that nothing an earlier test left in it
    // is used for this machine.
    platform::gdi::test::ResetFontIndex();
    ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
    pdev_->text_bitmap = 1;
  }
  void TearDown() override {
    platform::gdi::test::ResetFontIndex();
    DeviceStreamTest::TearDown();
  }
  // Every page between DrvStartPage and DrvSendPage, as a print job plays it.
  void PlayAll(const std::string& text) {
    platform::gdi::PageDescription doc;
    std::string error;
    ASSERT_TRUE(platform::gdi::ParsePageDescription(text, "t.tpd", &doc, &error)) << error;
    const GDIINFO& gdi = device_->gdiinfo();
    // The last value is pixels a point, at 72 points an inch. Dividing by 72.0 keeps the fraction:
    // 600 dots an inch give 8.33, not 8.
    const platform::gdi::PageTarget target{device_->surface(), device_->devinfo().hpalDefault,
                                           gdi.ulLogPixelsX / 72.0};
    for (size_t i = 0; i < doc.pages.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(DrvStartPage(surface_));
      ASSERT_TRUE(platform::gdi::PlayPage(doc, i, "t.tpd", target, nullptr, &error)) << error;
      ASSERT_TRUE(DrvSendPage(surface_));
    }
  }
};

TEST_F(GlyphDownloadPages, EachPageSendsItsGlyphsOnce) {
  // On the first page "abcabc" brings three downloads and "cab" none, though each string is a run
  // of its own. The second page uses the first font again, to show that nothing carries over.
  PlayAll(
      "font \"DejaVu Sans\" 10\n"
      "text 60 100 \"abcabc\"\n"
      "text 60 120 \"cab\"\n"
      "font \"DejaVu Sans\" 10 angle 90\n"
      "text 300 400 \"aa\"\n"
      "page\n"
      "font \"DejaVu Sans\" 10\n"
      "text 60 100 \"ab\"\n");
  // Reads both pages from the bytes of the whole job. Count and Find number the pages from 1.
  const job_reader::Job job = job_reader::ReadJob(fake_.bytes);
  ASSERT_TRUE(job.ok()) << job.stop->offset << ": " << job.stop->reason;
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(job.Count(1, kGrOpFont), 0u);
  EXPECT_EQ(job.Count(1, kGrOpDeviceFont), 2u) << "one a font";
  std::vector<int64_t> codes;
  for (const Record* r : job.Find(1, kGrOpGlyphDownload)) codes.push_back(*r->Field("code"));
  EXPECT_EQ(codes, (std::vector<int64_t>{'a', 'b', 'c'}));
  EXPECT_EQ(job.Count(1, kGrOpGlyphRun), 2u);
  // The turned font is another font: its a goes with its bitmap, then by
  // reference.
  const auto turned = job.Find(1, kGrOpGlyphBitmapCached);
  ASSERT_EQ(turned.size(), 2u);
  EXPECT_GT(*turned[0]->Field("data"), 0);
  EXPECT_EQ(*turned[1]->Field("data"), 0);
  EXPECT_EQ(*turned[1]->Field("flags"), kGrGlyphByCode | kGrGlyphReference);
  // The page end emptied the cache: the next page sends its glyphs again.
  EXPECT_EQ(job.Count(2, kGrOpDeviceFont), 1u);
  EXPECT_EQ(job.Count(2, kGrOpGlyphDownload), 2u);
}

}  // namespace
