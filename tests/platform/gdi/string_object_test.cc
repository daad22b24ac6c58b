// String objects: glyph handles, positions from FreeType's advances, the
// accelerator flags, the background box and the driver's enumeration.
#include "platform/gdi/string_object.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/gdi/font_fixture.h"

namespace {

using platform::gdi::FontRequest;
using platform::gdi::StringOptions;

// Keeps a FreeType library of its own beside the engine, so the expected glyph indices and
// advances come from a face the test loads itself. Every face from Reference belongs to lib_, and
// the tests give it back with FT_Done_Face.
class StringObject : public tavo_test::WithFonts<tavo_test::EngineTest> {
 protected:
  void SetUp() override {
    WithFonts::SetUp();
    ASSERT_EQ(0, FT_Init_FreeType(&lib_));
  }
  void TearDown() override {
    // Closing the library also frees faces still open under it, such as one left behind when an
    // ASSERT ends a test early.
    FT_Done_FreeType(lib_);
    WithFonts::TearDown();
  }
  // FreeType's own face of a DejaVu file at em pixels, as reference.
  FT_Face Reference(const std::string& file, ULONG em) {
    // Stays null if the file can't be opened, which the callers catch with ASSERT_NE. The checks
    // in here are EXPECTs because gtest's fatal assertions don't compile in a function that
    // returns a value.
    FT_Face face = nullptr;
    // Appended in place: gcc 12 at -O2 misreads a chain of temporaries.
    std::string path = TAVO_FONT_SOURCE_DIR;
    path.append("/").append(file);
    EXPECT_EQ(0, FT_New_Face(lib_, path.c_str(), 0, &face));
    if (face != nullptr) {
      EXPECT_EQ(0, FT_Set_Pixel_Sizes(face, em, em));
    }
    return face;
  }
  FT_Library lib_ = nullptr;
};

// The glyphs' positions as the driver enumerates them.
std::vector<GLYPHPOS> Enumerated(STROBJ* so, std::vector<ULONG>* batches = nullptr) {
  std::vector<GLYPHPOS> out;
  STROBJ_vEnumStart(so);
  BOOL more = TRUE;
  // The call that returns FALSE can still deliver glyphs, so its batch is stored before the loop
  // looks at the result again. STROBJ_bEnum therefore runs at least once, and an empty string
  // records one batch of 0.
  while (more) {
    ULONG c = 0;
    GLYPHPOS* pgp = nullptr;
    more = STROBJ_bEnum(so, &c, &pgp);
    if (batches != nullptr) batches->push_back(c);
    for (ULONG i = 0; i < c; ++i) out.push_back(pgp[i]);
  }
  return out;
}

// Where the pen goes from glyph to glyph.
enum class Walk { kRight, kLeft, kDown, kUp, kSlanted };

TEST_F(StringObject, PositionsFollowTheAdvances) {
  // A step (1, 0) along the baseline becomes (0, -1), and since y grows downward in device space,
  // that is up.
  const XFORML turned{0, -1, 1, 0, 0, 0};  // the baseline points up
  // 0.5235988 radians are 30 degrees, so a step (1, 0) becomes about (0.866, -0.5): right and up.
  const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
  const XFORML slanted{c30, -s30, s30, c30, 0, 0};
  struct Case {
    const char* name;
    const char* family;
    const char* file;
    XFORML xform;
    std::u16string text;
    StringOptions options;
    FLONG flags;
    bool char_inc;  // ulCharInc is the one advance
    Walk walk;
  };
  const XFORML id = platform::gdi::kIdentityXform;
  const Case cases[] = {
      {"proportional",
       "DejaVu Sans",
       "DejaVuSans.ttf",
       id,
       u"Wave.il",
       {},
       SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL,
       false,
       Walk::kRight},
      {"fixed pitch",
       "DejaVu Sans Mono",
       "DejaVuSansMono.ttf",
       id,
       u"Wave.il",
       {},
       SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL,
       true,
       Walk::kRight},
      {"reversed",
       "DejaVu Sans",
       "DejaVuSans.ttf",
       id,
       u"abc",
       {.reversed = true},
       SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL | SO_REVERSED,
       false,
       Walk::kLeft},
      {"fixed pitch reversed",
       "DejaVu Sans Mono",
       "DejaVuSansMono.ttf",
       id,
       u"abc",
       {.reversed = true},
       SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL | SO_REVERSED,
       true,
       Walk::kLeft},
      {"vertical",
       "DejaVu Sans",
       "DejaVuSans.ttf",
       id,
       u"abc",
       {.vertical = true},
       SO_FLAG_DEFAULT_PLACEMENT | SO_VERTICAL,
       false,
       Walk::kDown},
      {"turned a quarter: runs up",
       "DejaVu Sans",
       "DejaVuSans.ttf",
       turned,
       u"abc",
       {},
       SO_FLAG_DEFAULT_PLACEMENT | SO_VERTICAL | SO_REVERSED,
       false,
       Walk::kUp},
      {"rotated 30 degrees: no axis",
       "DejaVu Sans",
       "DejaVuSans.ttf",
       slanted,
       u"abc",
       {},
       SO_FLAG_DEFAULT_PLACEMENT,
       false,
       Walk::kSlanted},
      {"glyph indices",
       "DejaVu Sans",
       "DejaVuSans.ttf",
       id,
       std::u16string{36, 72, 3},
       {.glyph_indices = true},
       SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL | SO_GLYPHINDEX_TEXTOUT,
       false,
       Walk::kRight},
  };
  const ULONG em = 30;
  const POINTL origin{200, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FONTOBJ* fo = Font({c.family, false, false, em, c.xform});
    ASSERT_NE(nullptr, fo);
    STROBJ* so = String(fo, c.text, origin, c.options);
    ASSERT_NE(nullptr, so);
    // The whole flag word is compared, so an accelerator flag too many fails just like a missing
    // one.
    EXPECT_EQ(c.flags, so->flAccel);
    ASSERT_EQ(c.text.size(), so->cGlyphs);
    // Reads up to the first zero unit, so pwszOrg has to be terminated. The glyph index case works
    // too because none of its indices is 0.
    EXPECT_EQ(c.text, std::u16string(so->pwszOrg));
    ASSERT_NE(nullptr, so->pgp);  // one batch holds it all
    FT_Face ref = Reference(c.file, em);
    ASSERT_NE(nullptr, ref);
    // Sum of the advances in pixels, kept as a fraction and rounded only where it is compared, so
    // rounding errors don't add up over the string.
    double pen = 0;
    long first_advance = -1;
    for (size_t k = 0; k < c.text.size(); ++k) {
      SCOPED_TRACE(k);
      const GLYPHPOS& g = so->pgp[k];
      // In a glyph index string the units already are the handles; otherwise FreeType's character
      // map says which glyph a unit stands for.
      const HGLYPH want = c.options.glyph_indices ? c.text[k] : FT_Get_Char_Index(ref, c.text[k]);
      EXPECT_EQ(want, g.hg);
      EXPECT_EQ(nullptr, g.pgdf);
      // The advance depends on the hinting mode, so the load flags matter to the numbers expected
      // below. All loads share the face's one glyph slot, so the advance has to be read before the
      // next load.
      ASSERT_EQ(0, FT_Load_Glyph(ref, want, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP));
      // Hinted advances are whole pixels.
      const double advance = ref->glyph->advance.x / 64.0;
      if (k == 0) first_advance = ref->glyph->advance.x;
      switch (c.walk) {
        case Walk::kRight:
          EXPECT_EQ(origin.x + std::lround(pen), g.ptl.x);
          EXPECT_EQ(origin.y, g.ptl.y);
          pen += advance;
          break;
        // The pen moves before the comparison because a position is the glyph's left end. With
        // advances of 18 and 19 from x = 200, the first two glyphs sit at 182 and 163.
        case Walk::kLeft:
          pen -= advance;
          EXPECT_EQ(origin.x + std::lround(pen), g.ptl.x);
          EXPECT_EQ(origin.y, g.ptl.y);
          break;
        // Steps by the face's line height instead of the glyph's advance, so the distance is the
        // same for wide and narrow glyphs.
        case Walk::kDown:
          EXPECT_EQ(origin.x, g.ptl.x);
          EXPECT_EQ(origin.y + std::lround(pen), g.ptl.y);
          pen += ref->size->metrics.height / 64.0;
          break;
        // The advance now runs along y and is subtracted: from y = 100, a first advance of 18 puts
        // the second glyph at 82.
        case Walk::kUp:
          EXPECT_EQ(origin.x, g.ptl.x);
          EXPECT_EQ(origin.y - std::lround(pen), g.ptl.y);
          pen += advance;
          break;
        case Walk::kSlanted:
          // Up and to the right, each step about the advance long.
          if (k > 0) {
            // Compared with the glyph before it and not with the pen, so this case makes no check
            // for the first glyph. A smaller y is higher up.
            const GLYPHPOS& p = so->pgp[k - 1];
            EXPECT_GT(g.ptl.x, p.ptl.x);
            EXPECT_LT(g.ptl.y, p.ptl.y);
          }
          break;
      }
    }
    // Advances are in 1/64 pixel, so 1152 means 18 pixels. Without one common advance the field
    // has to be 0, which tells a driver to use the positions.
    EXPECT_EQ(c.char_inc ? static_cast<ULONG>(first_advance / 64) : 0u, so->ulCharInc);
    // Without this, a face reporting an advance of 0 would satisfy the comparison above for a
    // fixed pitch font as well.
    if (c.char_inc) {
      EXPECT_GT(so->ulCharInc, 0u);
    }
    // The background box holds every glyph's ink.
    const RECTL& bk = so->rclBkGround;
    for (size_t k = 0; k < c.text.size(); ++k) {
      HGLYPH hg = so->pgp[k].hg;
      PVOID out = nullptr;
      ASSERT_EQ(1u, FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &hg, &out));
      const GLYPHBITS* gb = static_cast<const GLYPHDATA*>(out)->gdf.pgb;
      // A bitmap without width has no ink and so makes no demand on the box.
      if (gb->sizlBitmap.cx == 0) continue;
      const LONG left = so->pgp[k].ptl.x + gb->ptlOrigin.x;
      const LONG top = so->pgp[k].ptl.y + gb->ptlOrigin.y;
      // One pixel of slack is allowed on each side. Ink starting at x = 202 and 10 pixels wide has
      // the exclusive right edge 212, so the box may start at 203 at the latest and must reach at
      // least 211.
      EXPECT_LE(bk.left, left + 1);
      EXPECT_LE(bk.top, top + 1);
      EXPECT_GE(bk.right, left + gb->sizlBitmap.cx - 1);
      EXPECT_GE(bk.bottom, top + gb->sizlBitmap.cy - 1);
    }
    // Enumerated, the same positions.
    std::vector<GLYPHPOS> all = Enumerated(so);
    // Fatal, because the loop below indexes both arrays with the same k.
    ASSERT_EQ(so->cGlyphs, all.size());
    for (size_t k = 0; k < all.size(); ++k) {
      EXPECT_EQ(so->pgp[k].ptl.x, all[k].ptl.x);
      EXPECT_EQ(so->pgp[k].ptl.y, all[k].ptl.y);
    }
    FT_Done_Face(ref);
  }
}

TEST_F(StringObject, BackgroundOfAnUnturnedLine) {
  FONTOBJ* fo = Font({"DejaVu Sans", false, false, 40});
  ASSERT_NE(nullptr, fo);
  FT_Face ref = Reference("DejaVuSans.ttf", 40);
  ASSERT_NE(nullptr, ref);
  STROBJ* so = String(fo, u"Hg", POINTL{10, 50});
  ASSERT_NE(nullptr, so);
  // From the start point over both advances, ascender to descender.
  const GLYPHPOS& last = so->pgp[1];
  // Loads the last glyph, since its advance, and not the end of its ink, fixes the right edge of
  // the box.
  ASSERT_EQ(0, FT_Load_Glyph(ref, last.hg, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP));
  EXPECT_EQ(10, so->rclBkGround.left);
  EXPECT_EQ(last.ptl.x + ref->glyph->advance.x / 64, so->rclBkGround.right);
  // Ascender and descender are in 1/64 pixel and count upward from the baseline, so both are
  // subtracted from y. The descender is negative: -640 is -10 pixels and would give a bottom of 50
  // + 10 = 60.
  EXPECT_EQ(50 - ref->size->metrics.ascender / 64, so->rclBkGround.top);
  EXPECT_EQ(50 - ref->size->metrics.descender / 64, so->rclBkGround.bottom);
  FT_Done_Face(ref);
  // An empty string: no glyphs, nothing to enumerate, an empty box at the
  // start point.
  STROBJ* empty = String(fo, u"", POINTL{7, 9});
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0u, empty->cGlyphs);
  EXPECT_EQ(nullptr, empty->pgp);
  EXPECT_EQ(7, empty->rclBkGround.left);
  EXPECT_EQ(7, empty->rclBkGround.right);
  EXPECT_EQ(9, empty->rclBkGround.bottom);
  std::vector<ULONG> batches;
  EXPECT_TRUE(Enumerated(empty, &batches).empty());
  // The first call already answers FALSE with a count of 0, so a driver's loop sees exactly one
  // empty batch.
  EXPECT_EQ(std::vector<ULONG>{0}, batches);
}

TEST_F(StringObject, BatchesSplitWhereAsked) {
  FONTOBJ* fo = Font({"DejaVu Sans", false, false, 20});
  ASSERT_NE(nullptr, fo);
  const std::u16string text = u"abcdefghij";
  // Made before the batch size is changed, so all its glyphs are in pgp and can serve as reference
  // for the split strings.
  STROBJ* whole = String(fo, text, POINTL{0, 20});
  ASSERT_NE(nullptr, whole);
  ASSERT_NE(nullptr, whole->pgp);
  // The ten glyphs fill batches up to the limit and the last takes the rest: a limit of 4 gives 4,
  // 4, 2. A limit of 5 divides evenly and adds no empty batch. pgp is set only if one batch holds
  // everything, as with 10 and 11.
  struct Case {
    ULONG batch;
    std::vector<ULONG> batches;
    bool pgp;
  } cases[] = {
      {4, {4, 4, 2}, false}, {5, {5, 5}, false}, {1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, false},
      {10, {10}, true},      {11, {10}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    // Has to come before String, so that the new string is made under this limit.
    platform::gdi::test::SetStringBatchGlyphs(c.batch);
    STROBJ* so = String(fo, text, POINTL{0, 20});
    ASSERT_NE(nullptr, so);
    EXPECT_EQ(c.pgp, so->pgp != nullptr);
    std::vector<ULONG> batches;
    std::vector<GLYPHPOS> got = Enumerated(so, &batches);
    EXPECT_EQ(c.batches, batches);
    ASSERT_EQ(text.size(), got.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(whole->pgp[k].hg, got[k].hg);
      EXPECT_EQ(whole->pgp[k].ptl.x, got[k].ptl.x);
    }
    // Past the end: nothing more; a new start enumerates again.
    ULONG count = 99;
    GLYPHPOS* pgp = nullptr;
    // The count goes from 99 to 0, so a caller that looks only at the count stops as well.
    EXPECT_FALSE(STROBJ_bEnum(so, &count, &pgp));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(text.size(), Enumerated(so).size());
  }
}

TEST_F(StringObject, Refusals) {
  FONTOBJ* fo = Font({"DejaVu Sans", false, false, 20});
  ASSERT_NE(nullptr, fo);
  // Zeroed and never handed out by the engine, so it stands for a pointer the engine doesn't know.
  FONTOBJ stranger_font{};
  // Each row breaks one rule. The last start point, 0x7FFFFFF0, still fits a LONG but lies only 15
  // below its maximum.
  struct Case {
    const char* name;
    FONTOBJ* font;
    std::u16string text;
    StringOptions options;
    POINTL origin;
  } cases[] = {
      {"a font the engine did not realize", &stranger_font, u"a", {}, {0, 0}},
      {"a glyph index past the face",
       fo,
       std::u16string(1, char16_t{60000}),
       {.glyph_indices = true},
       {0, 0}},
      {"a text too long",
       fo,
       std::u16string(platform::gdi::kMaxStringGlyphs + 1, u'a'),
       {},
       {0, 0}},
      {"a start beyond the coordinates", fo, u"a", {}, {0x7FFFFFF0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Cleared for every row, so an error left by the row before can't pass for this one.
    SetLastError(0);
    EXPECT_EQ(nullptr, platform::gdi::CreateString(c.font, c.text, c.origin, c.options, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  }
  STROBJ stranger{};
  ULONG count = 5;
  GLYPHPOS* pgp = nullptr;
  // Returns nothing, so the test only shows that a string the engine never made can be passed in;
  // the enumeration after it must answer FALSE and set the count to 0.
  STROBJ_vEnumStart(&stranger);
  EXPECT_FALSE(STROBJ_bEnum(&stranger, &count, &pgp));
  EXPECT_EQ(0u, count);
  EXPECT_FALSE(platform::gdi::DeleteString(&stranger));
  // A surrogate unit is a glyph of its own: the missing glyph.
  STROBJ* so = String(fo, u"\U0001F600", POINTL{0, 0});
  ASSERT_NE(nullptr, so);
  // U+1F600 takes two UTF-16 units, D83D and DE00, and each counts as a glyph. Neither has a
  // character of its own, so both become glyph 0.
  ASSERT_EQ(2u, so->cGlyphs);
  EXPECT_EQ(0u, so->pgp[0].hg);
  EXPECT_EQ(0u, so->pgp[1].hg);
}

}  // namespace
