/*
 * Checks the engine's font lookup, metrics, transforms, glyph bitmaps and outlines, mostly against
 * FreeType opened directly on the same font files. The fixture fills a machine root with the
 * DejaVu fonts; a test realizes a request into a FONTOBJ, puts it through the FONTOBJ_ and
 * PATHOBJ_ calls and compares the answers with a reference face or with another realization. The
 * font index and the per-device font numbers outlive a single test, so the fixture resets them,
 * and a test that changes the Fonts folder must reset the index before looking anything up. Small
 * helpers turn packed bitmaps and enumerated paths into numbers that can be compared.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/path.h"
#include "platform/gdi/xform.h"
#include "tests/support/test_root.h"
#include "tests/support/whole_file.h"

namespace {

using platform::gdi::FindFontFace;
using platform::gdi::FontRequest;
using platform::gdi::MachineFonts;
using platform::gdi::RealizeFont;

// Used both as the source of the copy in SetUp and by Reference, so the engine and FreeType read
// the same font data.
const std::string kDejaVu = TAVO_FONT_SOURCE_DIR;
const std::string kFontsRel = "c/Windows/Fonts/";

// No device stands behind the handle; the tests pass it only to tell one device's fonts from
// another's.
HDEV Device(uintptr_t n) { return reinterpret_cast<HDEV>(n); }

// A machine root whose Fonts folder holds the DejaVu fonts.
class FontTest : public ::testing::Test {
 protected:
  // The index is dropped first, so one built for an earlier test's root is not reused. A failed
  // assertion here skips the test body, but TearDown still runs.
  void SetUp() override {
    platform::gdi::test::ResetFontIndex();
    // An empty string means success; otherwise the returned text appears in the failure message.
    ASSERT_EQ("", platform::gdi::CopyFontsToMachine(kDejaVu));
    ASSERT_EQ(0, FT_Init_FreeType(&lib_));
  }
  void TearDown() override {
    // Each successful Realize is paired with one DeleteFont, even when two requests were equal.
    // The live count is compared only after that, so anything above zero is a font the fixture did
    // not know of.
    for (FONTOBJ* f : fonts_) EXPECT_TRUE(platform::gdi::DeleteFont(f));
    EXPECT_EQ(0u, platform::gdi::test::LiveFontCount());
    // The tests reuse the same two handle values, so numbers kept for them would otherwise carry
    // over into the next test.
    for (HDEV d : {Device(1), Device(2)}) platform::gdi::ForgetDeviceFonts(d);
    // Closing the library also closes faces still open on it, such as one left behind when an
    // assertion ended a test before its FT_Done_Face.
    FT_Done_FreeType(lib_);
    platform::gdi::test::ResetFontIndex();
  }
  // Records a failure but still returns null, so callers assert on the result before using it.
  // Tests that expect a refusal call RealizeFont directly, because null counts as a failure here.
  FONTOBJ* Realize(const FontRequest& r, HDEV dev = Device(1)) {
    std::string error;
    FONTOBJ* f = RealizeFont(dev, r, &error);
    EXPECT_NE(nullptr, f) << error;
    if (f != nullptr) fonts_.push_back(f);
    return f;
  }
  // FreeType's own face of a DejaVu file at em pixels, as reference.
  FT_Face Reference(const std::string& file, ULONG em) {
    FT_Face face = nullptr;
    EXPECT_EQ(0, FT_New_Face(lib_, (kDejaVu + "/" + file).c_str(), 0, &face));
    if (face != nullptr) {
      // The size matches a FontRequest of the same em with no transform; for a transformed font
      // the face is good only for glyph indices and unscaled data. The caller releases the face
      // with FT_Done_Face.
      EXPECT_EQ(0, FT_Set_Pixel_Sizes(face, em, em));
    }
    return face;
  }

  tavo_test::TestRoot root_;
  FT_Library lib_ = nullptr;
  std::vector<FONTOBJ*> fonts_;
};

// Only the file name is compared, since the folder depends on the test's root. A family without a
// bold face must yield its regular file rather than nothing, which leaves the bolding to
// realization.
TEST_F(FontTest, FolderFindsFamiliesAndStyles) {
  struct Case {
    const char* name;
    const char* family;
    bool bold, italic;
    const char* file;  // nullptr: not found
  } cases[] = {
      {"regular, not extra-light", "DejaVu Sans", false, false, "DejaVuSans.ttf"},
      {"case-insensitive", "dejavu SANS", false, false, "DejaVuSans.ttf"},
      {"bold", "DejaVu Sans", true, false, "DejaVuSans-Bold.ttf"},
      {"italic is oblique", "DejaVu Sans", false, true, "DejaVuSans-Oblique.ttf"},
      {"bold italic serif", "DejaVu Serif", true, true, "DejaVuSerif-BoldItalic.ttf"},
      {"mono", "DejaVu Sans Mono", false, false, "DejaVuSansMono.ttf"},
      {"no bold face: regular to simulate", "DejaVu Math TeX Gyre", true, false,
       "DejaVuMathTeXGyre.ttf"},
      {"unknown family", "Arial", false, false, nullptr},
      {"prefix is not the family", "DejaVu", false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto face = FindFontFace(c.family, c.bold, c.italic);
    if (c.file == nullptr) {
      EXPECT_FALSE(face.has_value());
      continue;
    }
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(c.file, std::filesystem::path(face->host_path).filename().string());
  }
  // Intact fonts leave no notes; the next test relies on this when it expects exactly one note per
  // damaged file.
  EXPECT_TRUE(MachineFonts()->notes.empty());
}

TEST_F(FontTest, DamagedFilesAreSkippedAndNamed) {
  root_.WriteHostFile(kFontsRel + "Broken.ttf", std::string(300, '\x5a'));
  root_.WriteHostFile(kFontsRel + "Empty.ttf", "");
  // Unlike the other two, this file starts out genuine: the 12-byte header and three 16-byte table
  // records take 60 of its 64 bytes, so the damage shows only when the rest is read.
  root_.WriteHostFile(kFontsRel + "Cut.ttf",
                      tavo_test::ReadWholeFile(kDejaVu + "/DejaVuSans.ttf").substr(0, 64));
  // Forces a new scan; an index built before the three files were written would not mention them.
  platform::gdi::test::ResetFontIndex();
  auto index = MachineFonts();
  ASSERT_EQ(3u, index->notes.size());
  for (const char* name : {"Broken.ttf", "Cut.ttf", "Empty.ttf"}) {
    SCOPED_TRACE(name);
    bool named = false;
    // The name may stand anywhere in any note, so neither the wording nor the order of the notes
    // is fixed by this test.
    for (const std::string& note : index->notes) named |= note.find(name) != std::string::npos;
    EXPECT_TRUE(named);
    for (const auto& face : index->faces) EXPECT_EQ(std::string::npos, face.host_path.find(name));
  }
  // The good fonts stay usable.
  EXPECT_TRUE(FindFontFace("DejaVu Sans", false, false).has_value());
  EXPECT_NE(nullptr, Realize({"DejaVu Sans", false, false, 20}));
}

TEST_F(FontTest, NoFontsFolderIsAnEmptyIndex) {
  // SetUp has already copied the fonts, so the whole folder is removed and the index reset to make
  // the next lookup see the missing folder.
  std::filesystem::remove_all(root_.Host("c/Windows/Fonts"));
  platform::gdi::test::ResetFontIndex();
  EXPECT_TRUE(MachineFonts()->faces.empty());
  std::string error;
  EXPECT_EQ(nullptr, RealizeFont(Device(1), {"DejaVu Sans", false, false, 20}, &error));
  EXPECT_EQ("no font \"DejaVu Sans\"", error);
}

TEST_F(FontTest, RealizeRefusesBadRequests) {
  struct Case {
    const char* name;
    // A transform lists eM11, eM12, eM21, eM22, eDx, eDy. The singular one has the determinant 1*1
    // - 1*1 = 0, so it would flatten glyphs to a line. The oversized em is just one past the
    // limit.
    FontRequest request;
  } cases[] = {
      {"em 0", {"DejaVu Sans", false, false, 0}},
      {"em too big", {"DejaVu Sans", false, false, platform::gdi::kMaxEmPixels + 1}},
      {"singular transform", {"DejaVu Sans", false, false, 20, {1, 1, 1, 1, 0, 0}}},
      {"not a number", {"DejaVu Sans", false, false, 20, {NAN, 0, 0, 1, 0, 0}}},
      {"unknown family", {"Nope", false, false, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(nullptr, RealizeFont(Device(1), c.request, &error));
    EXPECT_FALSE(error.empty());
  }
  // A zeroed FONTOBJ that RealizeFont did not make: each call must recognise that it is not one of
  // the engine's fonts and answer null or FALSE.
  FONTOBJ stranger{};
  EXPECT_EQ(nullptr, FONTOBJ_pifi(&stranger));
  EXPECT_EQ(nullptr, FONTOBJ_pxoGetXform(&stranger));
  EXPECT_FALSE(platform::gdi::DeleteFont(&stranger));
}

// Reads a zero-terminated UTF-16 name at a byte offset from the start of the IFIMETRICS. The
// offset must lie behind the fixed part and inside cjThis, as the names share the record's block.
std::u16string NameAt(const IFIMETRICS* ifi, PTRDIFF offset) {
  EXPECT_GE(offset, static_cast<PTRDIFF>(sizeof(IFIMETRICS)));
  EXPECT_LT(offset, static_cast<PTRDIFF>(ifi->cjThis));
  std::u16string out;
  const auto* base = reinterpret_cast<const BYTE*>(ifi) + offset;
  for (size_t i = 0;; ++i) {
    char16_t c;
    // Copied bytewise, so the name need not be aligned for char16_t.
    std::memcpy(&c, base + 2 * i, 2);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

TEST_F(FontTest, MetricsAreTheFacesNumbers) {
  struct Case {
    const char* family;
    bool bold;
    const char* file;
    const char16_t* face_name;
    BYTE pitch_and_family;
  } cases[] = {
      {"DejaVu Sans", false, "DejaVuSans.ttf", u"DejaVu Sans", 0x22},
      {"DejaVu Sans", true, "DejaVuSans-Bold.ttf", u"DejaVu Sans Bold", 0x22},
      {"DejaVu Sans Mono", false, "DejaVuSansMono.ttf", u"DejaVu Sans Mono", 0x31},
      {"DejaVu Serif", false, "DejaVuSerif.ttf", u"DejaVu Serif", 0x12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FONTOBJ* fo = Realize({c.family, c.bold, false, 32});
    ASSERT_NE(nullptr, fo);
    FT_Face ref = Reference(c.file, 32);
    ASSERT_NE(nullptr, ref);
    // The table belongs to the face, so ref is released only after the last comparison in the
    // loop.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ref, FT_SFNT_OS2));
    ASSERT_NE(nullptr, os2);
    const IFIMETRICS* ifi = FONTOBJ_pifi(fo);
    ASSERT_NE(nullptr, ifi);
    EXPECT_EQ(ifi->cjThis % 8, 0u);
    // Widening char by char is enough because the family names are plain ASCII.
    EXPECT_EQ(std::u16string(c.family, c.family + std::strlen(c.family)),
              NameAt(ifi, ifi->dpwszFamilyName));
    EXPECT_EQ(std::u16string(c.face_name), NameAt(ifi, ifi->dpwszFaceName));
    EXPECT_EQ(std::string(ref->style_name).size(), NameAt(ifi, ifi->dpwszStyleName).size());
    EXPECT_EQ(ref->units_per_EM, ifi->fwdUnitsPerEm);
    EXPECT_EQ(os2->usWinAscent, ifi->fwdWinAscender);
    EXPECT_EQ(os2->usWinDescent, ifi->fwdWinDescender);
    EXPECT_EQ(os2->fsType, ifi->fsType);
    EXPECT_EQ(os2->usWeightClass, ifi->usWinWeight);
    // The line above would pass for whatever weight the file holds; the fixed 700 or 400 also
    // proves that the right file was picked for the bold flag.
    EXPECT_EQ(c.bold ? 700 : 400, ifi->usWinWeight);
    // The OS/2 table has a default character only from version 2 on; for older tables 0 is
    // expected.
    EXPECT_EQ(os2->version >= 2 ? os2->usDefaultChar : 0, ifi->wcDefaultChar);
    EXPECT_EQ(0, ifi->jWinCharSet);  // the DejaVu faces cover code page 1252
    EXPECT_EQ(c.pitch_and_family, ifi->jWinPitchAndFamily);
    EXPECT_EQ(ref->bbox.yMax, ifi->rclFontBox.top);
    EXPECT_EQ(ref->underline_position, ifi->fwdUnderscorePosition);
    EXPECT_EQ(FO_TYPE_TRUETYPE, fo->flFontType);
    EXPECT_NE(0u, fo->iFace);
    FT_Done_Face(ref);
  }
}

TEST_F(FontTest, XformMapsFontUnitsToPixels) {
  // An em of 2048 pixels over 2048 units gives a scale of 1, so the matrix comes back as
  // requested. The offsets 7 and 9 are there to show that translation is dropped: eDx is expected
  // to be 0.
  FONTOBJ* fo = Realize({"DejaVu Sans", false, false, 2048, {0, -1, 1, 0, 7, 9}});
  ASSERT_NE(nullptr, fo);
  XFORML m{};
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(fo);
  ASSERT_NE(nullptr, pxo);
  EXPECT_EQ(GX_GENERAL, XFORMOBJ_iGetXform(pxo, &m));
  // DejaVu Sans has 2048 units to the em: one unit is one pixel, turned.
  EXPECT_FLOAT_EQ(0.0f, m.eM11);
  EXPECT_FLOAT_EQ(-1.0f, m.eM12);
  EXPECT_FLOAT_EQ(1.0f, m.eM21);
  EXPECT_FLOAT_EQ(0.0f, m.eM22);
  EXPECT_FLOAT_EQ(0.0f, m.eDx);
  FONTOBJ* half = Realize({"DejaVu Sans", false, false, 1024});
  ASSERT_NE(nullptr, half);
  // 1024 pixels over 2048 units is 0.5 on both axes. With nothing off the diagonal the answer is
  // GX_SCALE instead of GX_GENERAL.
  EXPECT_EQ(GX_SCALE, XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(half), &m));
  EXPECT_FLOAT_EQ(0.5f, m.eM11);
  EXPECT_FLOAT_EQ(0.5f, m.eM22);
}

// The number follows from the device and the request, not from the FONTOBJ: two realizations of
// one request share it, while a change of size, transform, face or simulation gives a new one.
TEST_F(FontTest, UniqKeptPerDeviceAndRenewed) {
  const FontRequest base{"DejaVu Sans", false, false, 40};
  FONTOBJ* a = Realize(base);
  FONTOBJ* same = Realize(base);
  ASSERT_TRUE(a && same);
  EXPECT_NE(0u, a->iUniq);
  EXPECT_EQ(a->iUniq, same->iUniq);
  EXPECT_EQ(a->iFace, same->iFace);
  struct Case {
    const char* name;
    FontRequest request;
  } others[] = {
      {"size", {"DejaVu Sans", false, false, 41}},
      {"transform", {"DejaVu Sans", false, false, 40, {-1, 0, 0, 1, 0, 0}}},
      {"face", {"DejaVu Sans", true, false, 40}},
      {"simulation", {"DejaVu Math TeX Gyre", false, true, 40}},
  };
  // Every number so far is kept, so each new font is compared with all earlier ones and not just
  // with the first.
  std::vector<ULONG> seen{a->iUniq};
  for (const Case& c : others) {
    SCOPED_TRACE(c.name);
    FONTOBJ* f = Realize(c.request);
    ASSERT_NE(nullptr, f);
    for (ULONG u : seen) EXPECT_NE(u, f->iUniq);
    seen.push_back(f->iUniq);
  }
  // Another device numbers its own fonts; the first keeps its number
  // until it goes away.
  FONTOBJ* other_device = Realize(base, Device(2));
  ASSERT_NE(nullptr, other_device);
  EXPECT_NE(a->iUniq, other_device->iUniq);
  EXPECT_EQ(a->iUniq, Realize(base)->iUniq);
  // The fonts realized before stay alive until TearDown, so a->iUniq can still be read and
  // compared with the renewed number. Device 2 must keep its numbering.
  platform::gdi::ForgetDeviceFonts(Device(1));
  FONTOBJ* renewed = Realize(base);
  ASSERT_NE(nullptr, renewed);
  EXPECT_NE(a->iUniq, renewed->iUniq);
  EXPECT_EQ(other_device->iUniq, Realize(base, Device(2))->iUniq);
}

// Returns null unless exactly one glyph was delivered. The result belongs to the font and is not
// freed by the caller; it must not be used once the font is deleted.
const GLYPHDATA* Glyph(FONTOBJ* fo, HGLYPH hg) {
  PVOID out = nullptr;
  if (FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &hg, &out) != 1) return nullptr;
  return static_cast<const GLYPHDATA*>(out);
}

// The set pixels of a GLYPHBITS.
int InkOf(const GLYPHBITS* gb) {
  // Rows are packed into whole bytes, so a width of 9 takes 2 bytes. Counting whole bytes gives
  // the right ink only because the padding bits past the width are zero.
  const size_t stride = (gb->sizlBitmap.cx + 7) / 8;
  int ink = 0;
  for (size_t i = 0; i < stride * gb->sizlBitmap.cy; ++i) ink += __builtin_popcount(gb->aj[i]);
  return ink;
}

// The leftmost pixel is the highest bit: x = 10 reads byte 1 of the row with the mask 0x80 >> 2 =
// 0x20. Nothing is range checked, so x and y must lie inside the bitmap.
bool Bit(const GLYPHBITS* gb, LONG x, LONG y) {
  const size_t stride = (gb->sizlBitmap.cx + 7) / 8;
  return (gb->aj[y * stride + x / 8] & (0x80 >> (x % 8))) != 0;
}

// The mean x of the top half's ink less that of the bottom half's.
double Lean(const GLYPHBITS* gb) {
  double sum[2] = {0, 0};
  int count[2] = {0, 0};
  for (LONG y = 0; y < gb->sizlBitmap.cy; ++y) {
    // With an odd height the middle row counts as bottom: of 5 rows, 0 and 1 are top and 2 to 4
    // are bottom.
    const int half = y < gb->sizlBitmap.cy / 2 ? 0 : 1;
    for (LONG x = 0; x < gb->sizlBitmap.cx; ++x) {
      if (Bit(gb, x, y)) {
        sum[half] += x;
        ++count[half];
      }
    }
  }
  // A half without ink has no mean, so the answer is 0 instead of a division by zero. Otherwise a
  // top mean of 12 over a bottom mean of 8 gives 4, a lean to the right.
  if (count[0] == 0 || count[1] == 0) return 0;
  return sum[0] / count[0] - sum[1] / count[1];
}

TEST_F(FontTest, GlyphBitsAreFreeTypesMonochromeBitmaps) {
  for (ULONG em : {13u, 24u, 57u}) {
    FONTOBJ* fo = Realize({"DejaVu Sans", false, false, em});
    ASSERT_NE(nullptr, fo);
    FT_Face ref = Reference("DejaVuSans.ttf", em);
    ASSERT_NE(nullptr, ref);
    for (char ch : std::string("AgW.%")) {
      SCOPED_TRACE(std::string(1, ch) + " at " + std::to_string(em));
      const HGLYPH hg = FT_Get_Char_Index(ref, static_cast<unsigned char>(ch));
      ASSERT_EQ(0,
                FT_Load_Glyph(ref, hg, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP));
      // This refers to the face's single glyph slot, which the next FT_Load_Glyph on ref
      // overwrites, so the comparisons must finish within this pass.
      const FT_Bitmap& bm = ref->glyph->bitmap;
      ASSERT_EQ(FT_PIXEL_MODE_MONO, bm.pixel_mode);
      const GLYPHDATA* gd = Glyph(fo, hg);
      ASSERT_NE(nullptr, gd);
      EXPECT_EQ(hg, gd->hg);
      const GLYPHBITS* gb = gd->gdf.pgb;
      EXPECT_EQ(ref->glyph->bitmap_left, gb->ptlOrigin.x);
      // FreeType measures the top upwards from the baseline, the engine downwards: a bitmap_top of
      // 18 becomes an origin of -18.
      EXPECT_EQ(-ref->glyph->bitmap_top, gb->ptlOrigin.y);
      ASSERT_EQ(static_cast<LONG>(bm.width), gb->sizlBitmap.cx);
      ASSERT_EQ(static_cast<LONG>(bm.rows), gb->sizlBitmap.cy);
      // The engine's rows are tightly packed, while FreeType's pitch may be wider, so rows are
      // compared one by one, each side stepping by its own length.
      const size_t stride = (bm.width + 7) / 8;
      for (unsigned y = 0; y < bm.rows; ++y) {
        // Bits past the width are FreeType's padding, zero on both sides.
        EXPECT_EQ(0, std::memcmp(bm.buffer + y * bm.pitch, gb->aj + y * stride, stride))
            << "row " << y;
      }
      // FreeType's advance is in 1/64 pixel and fxD in 1/16: 13 pixels are 832 there and 208 here.
      EXPECT_EQ(ref->glyph->advance.x / 4, gd->fxD);
      EXPECT_EQ(gb->ptlOrigin.y, gd->rclInk.top);
      EXPECT_EQ(gb->ptlOrigin.y + gb->sizlBitmap.cy, gd->rclInk.bottom);
      // The second request is served from the font's cache.
      EXPECT_EQ(gd, Glyph(fo, hg));
    }
    FT_Done_Face(ref);
  }
}

TEST_F(FontTest, GlyphRequestsOutsideTheFaceAreRefused) {
  FONTOBJ* fo = Realize({"DejaVu Sans", false, false, 20});
  ASSERT_NE(nullptr, fo);
  FT_Face ref = Reference("DejaVuSans.ttf", 20);
  ASSERT_NE(nullptr, ref);
  // Glyph indices run from 0 to num_glyphs - 1, so the count itself is the first index outside the
  // face.
  HGLYPH past = static_cast<HGLYPH>(ref->num_glyphs);
  const HGLYPH space_index = FT_Get_Char_Index(ref, ' ');
  FT_Done_Face(ref);
  // An index inside the face, so those cases can fail only on their mode or count. With a count of
  // 2 the pointer still leads to a single glyph, so the refusal must come before a second one is
  // read.
  HGLYPH one = 36;
  PVOID out = nullptr;
  struct Case {
    const char* name;
    ULONG mode, count;
    HGLYPH* hg;
    DWORD error;
  } cases[] = {
      {"glyph index past the face", FO_GLYPHBITS, 1, &past, ERROR_INVALID_PARAMETER},
      {"two glyphs at once", FO_GLYPHBITS, 2, &one, ERROR_INVALID_PARAMETER},
      {"no glyph", FO_GLYPHBITS, 1, nullptr, ERROR_INVALID_PARAMETER},
      {"unknown mode", 7, 1, &one, ERROR_INVALID_PARAMETER},
      {"outline past the face", FO_PATHOBJ, 1, &past, ERROR_INVALID_PARAMETER},
      {"two outlines at once", FO_PATHOBJ, 2, &one, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so an error code left by the previous case cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(0u, FONTOBJ_cGetGlyphs(fo, c.mode, c.count, c.hg, &out));
    EXPECT_EQ(c.error, GetLastError());
  }
  // A glyph without ink (the space) has an empty bitmap and an advance.
  const GLYPHDATA* space = Glyph(fo, space_index);
  ASSERT_NE(nullptr, space);
  EXPECT_EQ(0, InkOf(space->gdf.pgb));
  EXPECT_GT(space->fxD, 0);
}

TEST_F(FontTest, SimulationsAndTransformsChangeTheBits) {
  // The math face has one style only, so both are simulated.
  FONTOBJ* plain = Realize({"DejaVu Math TeX Gyre", false, false, 40});
  FONTOBJ* bold = Realize({"DejaVu Math TeX Gyre", true, false, 40});
  FONTOBJ* italic = Realize({"DejaVu Math TeX Gyre", false, true, 40});
  FONTOBJ* turned = Realize({"DejaVu Math TeX Gyre", false, false, 40, {0, -1, 1, 0, 0, 0}});
  ASSERT_TRUE(plain && bold && italic && turned);
  EXPECT_EQ(FO_TYPE_TRUETYPE, plain->flFontType);
  EXPECT_EQ(FO_TYPE_TRUETYPE | FO_SIM_BOLD, bold->flFontType);
  EXPECT_EQ(FO_TYPE_TRUETYPE | FO_SIM_ITALIC, italic->flFontType);
  // A real bold face is not simulated.
  EXPECT_EQ(FO_TYPE_TRUETYPE, Realize({"DejaVu Sans", true, false, 40})->flFontType);

  FT_Face ref = Reference("DejaVuMathTeXGyre.ttf", 40);
  ASSERT_NE(nullptr, ref);
  const HGLYPH l = FT_Get_Char_Index(ref, 'l');
  FT_Done_Face(ref);
  const GLYPHBITS* p = Glyph(plain, l)->gdf.pgb;
  const GLYPHBITS* b = Glyph(bold, l)->gdf.pgb;
  const GLYPHBITS* i = Glyph(italic, l)->gdf.pgb;
  const GLYPHBITS* t = Glyph(turned, l)->gdf.pgb;
  // At least a quarter more ink is demanded, so that a few stray pixels do not pass as bold: 100
  // pixels in the plain glyph need more than 125 here.
  EXPECT_GT(InkOf(b), InkOf(p) * 5 / 4);
  // Slanted: the top half's ink lies further right of the bottom half's.
  EXPECT_GT(Lean(i), Lean(p) + 3.0);
  // A slant shifts rows sideways only, so the height must not change.
  EXPECT_EQ(p->sizlBitmap.cy, i->sizlBitmap.cy);
  // Turned a quarter: the tall 'l' lies along x.
  EXPECT_EQ(p->sizlBitmap.cx, t->sizlBitmap.cy);
  EXPECT_EQ(p->sizlBitmap.cy, t->sizlBitmap.cx);
  // The turned outline meets the pixel grid differently, so the ink may differ by a tenth: 20
  // pixels for a glyph of 200.
  EXPECT_LE(std::abs(InkOf(p) - InkOf(t)), InkOf(p) / 10);
}

// A path's figures as enumerated: each its segments from the start point.
struct Segment {
  bool curve = false;
  POINTFIX p[4] = {};  // from, then the end (lines) or the three points (curves)
};
struct Figure {
  std::vector<Segment> segments;
  // Only this flag tells of the closing; the line back to the start point is not added to the
  // segments.
  bool closed = false;
};

// Restarts the path's enumeration and reads it record by record. A figure may span several records
// and only its first carries the start point, so the current point is kept in at from one record
// to the next.
std::vector<Figure> Enumerate(PATHOBJ* ppo) {
  std::vector<Figure> out;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd{};
  POINTFIX at{};
  BOOL more = TRUE;
  while (more) {
    // A FALSE answer means that no record follows, not that this one is empty, so its points are
    // still taken before the loop ends. A path without points shows up as a count of 0.
    more = PATHOBJ_bEnum(ppo, &pd);
    if (pd.count == 0) break;
    ULONG i = 0;
    if (pd.flags & PD_BEGINSUBPATH) {
      out.emplace_back();
      at = pd.pptfx[i++];
    }
    if (out.empty()) break;
    const bool curve = (pd.flags & PD_BEZIERS) != 0;
    // Curves take three points and lines one; a remainder too short for a segment is left. A
    // Bézier record of 7 points that begins a figure gives the start point and two curves.
    while (i + (curve ? 3 : 1) <= pd.count) {
      Segment seg;
      seg.curve = curve;
      seg.p[0] = at;
      for (int k = 1; k <= (curve ? 3 : 1); ++k) seg.p[k] = pd.pptfx[i++];
      at = seg.p[curve ? 3 : 1];
      out.back().segments.push_back(seg);
    }
    if (pd.flags & PD_ENDSUBPATH) out.back().closed = (pd.flags & PD_CLOSEFIGURE) != 0;
  }
  return out;
}

const GLYPHDATA* Outline(FONTOBJ* fo, HGLYPH hg) {
  PVOID out = nullptr;
  if (FONTOBJ_cGetGlyphs(fo, FO_PATHOBJ, 1, &hg, &out) != 1) return nullptr;
  return static_cast<const GLYPHDATA*>(out);
}

TEST_F(FontTest, OutlineOfOHasTwoClosedCurvedFigures) {
  const ULONG em = 200;
  FONTOBJ* fo = Realize({"DejaVu Sans", false, false, em});
  ASSERT_NE(nullptr, fo);
  FT_Face ref = Reference("DejaVuSans.ttf", em);
  ASSERT_NE(nullptr, ref);
  const HGLYPH o = FT_Get_Char_Index(ref, 'O');
  // Hinting would move the outline's points, and the bounds below must agree within 2/16 of a
  // pixel.
  ASSERT_EQ(0, FT_Load_Glyph(ref, o, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING));
  FT_BBox exact;
  // The box of the curve itself; the box around the control points could be larger.
  ASSERT_EQ(0, FT_Outline_Get_BBox(&ref->glyph->outline, &exact));
  const GLYPHDATA* gd = Outline(fo, o);
  ASSERT_NE(nullptr, gd);
  EXPECT_EQ(o, gd->hg);
  PATHOBJ* ppo = gd->gdf.ppo;
  ASSERT_NE(nullptr, ppo);
  EXPECT_NE(0u, ppo->fl & PO_BEZIERS);
  std::vector<Figure> figures = Enumerate(ppo);
  ASSERT_EQ(2u, figures.size());
  for (const Figure& f : figures) {
    EXPECT_TRUE(f.closed);
    size_t curves = 0;
    for (const Segment& seg : f.segments) curves += seg.curve;
    EXPECT_GT(curves, 0u);
  }
  // Bounds in 28.4, y down: FreeType's exact box (26.6, y up) within the
  // rounding of the raised control points.
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  EXPECT_NEAR(exact.xMin / 4.0, b.xLeft, 2);
  EXPECT_NEAR(exact.xMax / 4.0, b.xRight, 2);
  EXPECT_NEAR(-exact.yMax / 4.0, b.yTop, 2);
  EXPECT_NEAR(-exact.yMin / 4.0, b.yBottom, 2);
  EXPECT_LT(b.yTop, 0);  // above the baseline
  // The glyph's bits cover the same box.
  const GLYPHBITS* gb = Glyph(fo, o)->gdf.pgb;
  // Dividing by 16 turns 28.4 into pixels. The two-pixel tolerance is wider than above because the
  // bitmap is hinted and rounded to whole pixels.
  EXPECT_NEAR(b.xLeft / 16.0, gb->ptlOrigin.x, 2);
  EXPECT_NEAR(b.yTop / 16.0, gb->ptlOrigin.y, 2);
  EXPECT_NEAR(b.yBottom / 16.0, gb->ptlOrigin.y + gb->sizlBitmap.cy, 2);
  // Every Bézier is a quadratic raised to a cubic: both of its control
  // points name the same quadratic control point.
  for (const Figure& f : figures) {
    for (const Segment& seg : f.segments) {
      if (!seg.curve) continue;
      const POINTFIX p0 = seg.p[0], c1 = seg.p[1], c2 = seg.p[2], p3 = seg.p[3];
      // Raising puts each cubic control point two thirds of the way from its end point to the
      // quadratic one, so a factor of 1.5 leads back to it. For ends 0 and 90 with the control at
      // 30, c1 is 20 and c2 is 50: 0 + 1.5 * 20 and 90 - 1.5 * 40 both give 30.
      EXPECT_NEAR(p0.x + 1.5 * (c1.x - p0.x), p3.x + 1.5 * (c2.x - p3.x), 3);
      EXPECT_NEAR(p0.y + 1.5 * (c1.y - p0.y), p3.y + 1.5 * (c2.y - p3.y), 3);
    }
  }
  // Cached: the same outline again; a space has none.
  EXPECT_EQ(gd, Outline(fo, o));
  const GLYPHDATA* space = Outline(fo, FT_Get_Char_Index(ref, ' '));
  ASSERT_NE(nullptr, space);
  // A glyph without ink still gets a path object, just one without curves, so null is left to mean
  // a refusal.
  EXPECT_EQ(0u, space->gdf.ppo->cCurves);
  EXPECT_TRUE(Enumerate(space->gdf.ppo).empty());
  FT_Done_Face(ref);
}

TEST_F(FontTest, OutlinesFollowTheTransformAndBold) {
  FONTOBJ* plain = Realize({"DejaVu Math TeX Gyre", false, false, 100});
  FONTOBJ* turned = Realize({"DejaVu Math TeX Gyre", false, false, 100, {0, -1, 1, 0, 0, 0}});
  FONTOBJ* bold = Realize({"DejaVu Math TeX Gyre", true, false, 100});
  ASSERT_TRUE(plain && turned && bold);
  FT_Face ref = Reference("DejaVuMathTeXGyre.ttf", 100);
  ASSERT_NE(nullptr, ref);
  const HGLYPH l = FT_Get_Char_Index(ref, 'l');
  FT_Done_Face(ref);
  RECTFX p, t, b;
  PATHOBJ_vGetBounds(Outline(plain, l)->gdf.ppo, &p);
  PATHOBJ_vGetBounds(Outline(turned, l)->gdf.ppo, &t);
  PATHOBJ_vGetBounds(Outline(bold, l)->gdf.ppo, &b);
  // Turned a quarter (the baseline runs up, the glyphs' tops point left):
  // the tall 'l' lies along x, left of the origin.
  EXPECT_NEAR(p.yBottom - p.yTop, t.xRight - t.xLeft, 2);
  EXPECT_NEAR(p.xRight - p.xLeft, t.yBottom - t.yTop, 2);
  // With y down this transform takes (x, y) to (y, -x): (3, -70) lands on (-70, -3). The old top
  // edge thus becomes the left edge, and the old left edge, negated, the bottom.
  EXPECT_NEAR(p.yTop, t.xLeft, 2);
  EXPECT_NEAR(-p.xLeft, t.yBottom, 2);
  // Bold widens the outline along x.
  EXPECT_GT(b.xRight - b.xLeft, p.xRight - p.xLeft + 16 * 2);
}

TEST_F(FontTest, OverridesAreSeenByPifiAndGlyphsStay) {
  FontRequest plain{"DejaVu Sans", false, false, 30};
  // Copied from the plain request, so the overrides are the only difference between the two fonts.
  FontRequest eudc = plain;
  eudc.overrides.family = u"EUDC";
  eudc.overrides.face = u"\u660e\u671d";  // a Japanese face name
  eudc.overrides.fs_type = FM_READONLY_EMBED;
  eudc.overrides.charset = 128;
  eudc.overrides.pitch_and_family = 0x31;
  eudc.overrides.weight = 900;
  FONTOBJ* a = Realize(plain);
  FONTOBJ* b = Realize(eudc);
  ASSERT_TRUE(a && b);
  const IFIMETRICS* ia = FONTOBJ_pifi(a);
  const IFIMETRICS* ib = FONTOBJ_pifi(b);
  EXPECT_EQ(u"EUDC", NameAt(ib, ib->dpwszFamilyName));
  EXPECT_EQ(u"\u660e\u671d", NameAt(ib, ib->dpwszFaceName));
  EXPECT_EQ(FM_READONLY_EMBED, ib->fsType);
  EXPECT_EQ(128, ib->jWinCharSet);
  EXPECT_EQ(0x31, ib->jWinPitchAndFamily);
  EXPECT_EQ(900, ib->usWinWeight);
  // The rest is the face's.
  EXPECT_EQ(ia->fwdUnitsPerEm, ib->fwdUnitsPerEm);
  EXPECT_EQ(ia->fwdWinAscender, ib->fwdWinAscender);
  EXPECT_EQ(ia->wcDefaultChar, ib->wcDefaultChar);
  EXPECT_EQ(NameAt(ia, ia->dpwszStyleName), NameAt(ib, ib->dpwszStyleName));
  // Another font for the driver's records, the same glyphs.
  EXPECT_NE(a->iUniq, b->iUniq);
  // Overrides count as part of the request: the same set finds its number again, and a different
  // set gets its own.
  EXPECT_EQ(b->iUniq, Realize(eudc)->iUniq);
  FontRequest digits = plain;
  digits.overrides.family = u"0123";
  FONTOBJ* d = Realize(digits);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(u"0123", NameAt(FONTOBJ_pifi(d), FONTOBJ_pifi(d)->dpwszFamilyName));
  EXPECT_NE(b->iUniq, d->iUniq);
  for (HGLYPH hg : {36u, 68u, 72u}) {
    SCOPED_TRACE(hg);
    const GLYPHBITS* ga = Glyph(a, hg)->gdf.pgb;
    const GLYPHBITS* gb = Glyph(b, hg)->gdf.pgb;
    ASSERT_EQ(ga->sizlBitmap.cx, gb->sizlBitmap.cx);
    ASSERT_EQ(ga->sizlBitmap.cy, gb->sizlBitmap.cy);
    EXPECT_EQ(ga->ptlOrigin.x, gb->ptlOrigin.x);
    EXPECT_EQ(ga->ptlOrigin.y, gb->ptlOrigin.y);
    // Both sizes were asserted equal before, so this byte count is valid for either bitmap.
    const size_t bytes = (ga->sizlBitmap.cx + 7) / 8 * ga->sizlBitmap.cy;
    EXPECT_EQ(0, std::memcmp(ga->aj, gb->aj, bytes));
    EXPECT_EQ(Glyph(a, hg)->fxD, Glyph(b, hg)->fxD);
  }
}

TEST_F(FontTest, GlyphBitmapsPastTheLimitAreRefused) {
  // An em of 10000 pixels blown up 50 times would need gigabytes a glyph:
  // refused before FreeType allocates it; its outline is still there.
  FONTOBJ* huge = Realize({"DejaVu Sans", false, false, 10000, {50, 0, 0, 50, 0, 0}});
  FONTOBJ* big = Realize({"DejaVu Sans", false, false, 10000});
  ASSERT_TRUE(huge && big);
  // The reference size does not matter here, since a glyph index is the same at every size.
  FT_Face ref = Reference("DejaVuSans.ttf", 20);
  ASSERT_NE(nullptr, ref);
  HGLYPH w = FT_Get_Char_Index(ref, 'W');
  FT_Done_Face(ref);
  PVOID out = nullptr;
  SetLastError(0);
  // The em becomes 10000 * 50 = 500000 pixels; a square of that size at one bit a pixel takes
  // about 31 GB.
  EXPECT_EQ(0u, FONTOBJ_cGetGlyphs(huge, FO_GLYPHBITS, 1, &w, &out));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_NE(nullptr, Outline(huge, w));
  // The largest em without a transform renders.
  const GLYPHDATA* gd = Glyph(big, w);
  ASSERT_NE(nullptr, gd);
  // The W is wider than half of the 10000-pixel em, which shows that the bitmap was rendered at
  // full size.
  EXPECT_GT(gd->gdf.pgb->sizlBitmap.cx, 5000);
}

}  // namespace
