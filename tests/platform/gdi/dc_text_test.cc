// Text through contexts: metrics and widths against FreeType's own numbers
// for DejaVu Sans, DrawTextW's layouts, rotated text, and a root without
// fonts.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <string>

#include "platform/base/last_error.h"
#include "tests/platform/gdi/dc_fixture.h"

namespace tavo_test {
namespace {

// FreeType's view of DejaVu Sans at an em in pixels, as the engine renders
// it (monochrome hinting).
class Reference {
 public:
  // Failures are reported with EXPECT because gtest's ASSERT macros return from the function,
  // which a constructor does not allow.
  explicit Reference(int em) : em_(em) {
    EXPECT_EQ(0, FT_Init_FreeType(&lib_));
    EXPECT_EQ(0, FT_New_Face(lib_, TAVO_FONT_SOURCE_DIR "/DejaVuSans.ttf", 0, &face_));
    EXPECT_EQ(0, FT_Set_Pixel_Sizes(face_, em, em));
  }
  ~Reference() {
    // The face belongs to the library and has to be released before it.
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  // Turns font units into pixels, rounding to the nearest: in a face of 2048 units to the em, 1024
  // units at an em of 16 give 8. The double keeps the product from being cut before the division.
  LONG Scale(double units) const { return std::lround(units * em_ / face_->units_per_EM); }
  // Uses the Windows ascent of the OS/2 table. The table pointer belongs to the face and is not
  // freed here.
  LONG Ascent() const {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    return Scale(os2->usWinAscent);
  }
  // The Windows descent is stored as a positive distance below the baseline, so ascent and descent
  // simply add up to the height.
  LONG Descent() const {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    return Scale(os2->usWinDescent);
  }
  LONG AveWidth() const {
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    return Scale(os2->xAvgCharWidth);
  }
  // Advance, ink left and ink width of a character, in pixels.
  void Glyph(char16_t c, long* advance26, int* left, int* width) const {
    // Loading gives the hinted advance in 26.6 fixed point, 64 to the pixel. The outline is kept
    // without a bitmap, so that the rendering below decides the ink box.
    EXPECT_EQ(0, FT_Load_Char(face_, c, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP));
    *advance26 = face_->glyph->advance.x;
    // Ink left and width exist only after this: they describe the bitmap just rendered and are
    // overwritten by the next character loaded.
    EXPECT_EQ(0, FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_MONO));
    *left = face_->glyph->bitmap_left;
    *width = static_cast<int>(face_->glyph->bitmap.width);
  }
  // Adds the advances in 64ths of a pixel and rounds once at the end. Three advances of 7.25
  // pixels make 3 * 464 = 1392, and (1392 + 32) >> 6 = 22, where rounding them one by one would
  // give 21. Kerning is not counted.
  LONG Width(std::u16string_view text) const {
    long sum = 0;
    for (char16_t c : text) {
      long a;
      int l, w;
      Glyph(c, &a, &l, &w);
      sum += a;
    }
    return static_cast<LONG>((sum + 32) >> 6);
  }

 private:
  int em_;
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

class DcText : public DcTest {
 protected:
  // Gives a white context with the dialog font selected. A negative lf_height is the em in pixels,
  // a positive one the height of the cell; escapement is in tenths of a degree, counterclockwise.
  HDC TextDc(int width, int height, LONG lf_height, LONG escapement = 0) {
    HDC dc = MemoryDc(width, height);
    LOGFONTW lf{};
    lf.lfHeight = lf_height;
    lf.lfEscapement = escapement;
    std::u16string_view face = u"MS Shell Dlg";
    // The view is copied without its terminator; the zeroed structure supplies it.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    SelectObject(dc, Keep(CreateFontIndirectW(&lf)));
    PatBlt(dc, 0, 0, width, height, WHITENESS);
    return dc;
  }
  // The box of every non-white pixel; empty when none.
  static RECT Ink(HDC dc, int width, int height) {
    // Starts turned inside out, so the first ink pixel sets all four edges. Without ink left stays
    // greater than right. Right and bottom are one past the last ink pixel.
    RECT box{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
};

TEST_F(DcText, MetricsWidthsAndAbcAreFreeTypes) {
  for (int em : {11, 16, 23}) {
    SCOPED_TRACE("em " + std::to_string(em));
    Reference ref(em);
    // The minus sign asks for an em of that many pixels, the size the reference uses.
    HDC dc = TextDc(4, 4, -em);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(ref.Ascent(), tm.tmAscent);
    EXPECT_EQ(ref.Descent(), tm.tmDescent);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    // Internal leading is the part of the cell beyond the em.
    EXPECT_EQ(tm.tmHeight - em, tm.tmInternalLeading);
    EXPECT_EQ(ref.AveWidth(), tm.tmAveCharWidth);
    for (std::u16string_view text : {u"Paper size", u"W", u"Two-sided colour: 2.5 mm"}) {
      SIZE size{};
      ASSERT_TRUE(GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size));
      EXPECT_EQ(ref.Width(text), size.cx);
      EXPECT_EQ(tm.tmHeight, size.cy);
    }
    ABC abc[3];
    ASSERT_TRUE(GetCharABCWidthsW(dc, u'A', u'C', abc));
    // A is the space before the ink, B the ink and C the rest, so the three add up to the rounded
    // advance: an advance of 11 with left 1 and width 8 leaves 2. C may be negative when ink
    // overhangs.
    for (int i = 0; i < 3; ++i) {
      long advance;
      int left, width;
      ref.Glyph(static_cast<char16_t>(u'A' + i), &advance, &left, &width);
      EXPECT_EQ(left, abc[i].abcA);
      EXPECT_EQ(static_cast<UINT>(width), abc[i].abcB);
      EXPECT_EQ(std::lround(advance / 64.0) - left - width, abc[i].abcC);
    }
  }
}

TEST_F(DcText, CellHeightAndFaceSubstitution) {
  // Positive, unlike in the other tests: the em has to be found from the wanted cell height.
  HDC dc = TextDc(4, 4, 20);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  // A positive height is the cell: within a pixel of rounding.
  EXPECT_NEAR(20, tm.tmHeight, 1);
  WCHAR face[LF_FACESIZE];
  ASSERT_GT(GetTextFaceW(dc, LF_FACESIZE, face), 0);
  // The face reported is the one really used, not the "MS Shell Dlg" that was asked for.
  EXPECT_EQ(std::u16string(u"DejaVu Sans"), std::u16string(face));
  // Known Windows names go to the family of the same kind, fixed pitch or serif. An installed
  // family is kept, and an unknown name ends at DejaVu Sans.
  struct Case {
    const char16_t* asked;
    const char* family;
  } cases[] = {{u"Courier New", "DejaVu Sans Mono"},
               {u"Times New Roman", "DejaVu Serif"},
               {u"DejaVu Sans Mono", "DejaVu Sans Mono"},
               {u"No Such Face", "DejaVu Sans"}};
  for (const Case& c : cases) {
    LOGFONTW lf{};
    std::u16string_view a(c.asked);
    std::copy(a.begin(), a.end(), lf.lfFaceName);
    EXPECT_EQ(c.family, platform::gdi::ResolveFamily(lf));
  }
}

TEST_F(DcText, DrawTextLayouts) {
  HDC dc = TextDc(300, 120, -11);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  // Measures on the same context and font, so the expected widths follow the font. An ampersand
  // counts as an ordinary character here.
  auto width = [&](std::u16string_view s) {
    SIZE size{};
    GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size);
    return size.cx;
  };
  const LONG two_words = width(u"Paper source");
  // The width wanted is that of the widest line. "\r\n" counts as one break, so that text has
  // three lines. A single & is dropped and a doubled one leaves one. A word too long for its line
  // is neither split nor cut, and widens the rectangle past 5. Tab stops stand 8 average widths
  // apart, so "b" starts at the first one.
  struct Case {
    const char* name;
    std::u16string text;
    LONG rect_width;
    UINT format;
    LONG want_width;  // of the rectangle DT_CALCRECT gives
    LONG want_lines;
  } cases[] = {
      {"single line", u"Paper source", 300, DT_SINGLELINE, two_words, 1},
      {"prefix", u"&Paper source", 300, DT_SINGLELINE, two_words, 1},
      {"doubled ampersand", u"A&&B", 300, DT_SINGLELINE, width(u"A&B"), 1},
      {"no prefix", u"&Paper", 300, DT_SINGLELINE | DT_NOPREFIX, width(u"&Paper"), 1},
      {"line breaks", u"Paper\r\nsource\nTray", 300, 0, width(u"source"), 3},
      {"word break", u"Paper source", width(u"Paper") + 2, DT_WORDBREAK, width(u"source"), 2},
      {"word longer than the line", u"Paper", 5, DT_WORDBREAK, width(u"Paper"), 1},
      {"tabs", u"a\tb", 300, DT_SINGLELINE | DT_EXPANDTABS, tm.tmAveCharWidth * 8 + width(u"b"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rectangle starts away from zero, so that a result measured from the origin instead of
    // from its corner would fail.
    RECT r{10, 5, 10 + c.rect_width, 100};
    // Length -1 means that the text runs to its terminator.
    const int height = DrawTextW(dc, c.text.c_str(), -1, &r, c.format | DT_CALCRECT);
    EXPECT_EQ(tm.tmHeight * c.want_lines, height);
    EXPECT_EQ(10 + c.want_width, r.right);
    EXPECT_EQ(5 + tm.tmHeight * c.want_lines, r.bottom);
  }
}

TEST_F(DcText, DrawTextAlignsEllipsizesAndUnderlines) {
  const int w = 200, h = 40;
  HDC dc = TextDc(w, h, -11);
  SIZE size{};
  GetTextExtentPoint32W(dc, u"Tray", 4, &size);
  // The rectangle runs from 20 to 180, 160 wide. With a text 24 wide, centring gives 20 + 136 / 2
  // = 88 to 112.
  struct Case {
    const char* name;
    UINT format;
    LONG want_left_min, want_right_max;
  } cases[] = {
      {"left", DT_LEFT, 20, 20 + size.cx},
      {"right", DT_RIGHT, 180 - size.cx, 180},
      {"centre", DT_CENTER, 20 + (160 - size.cx) / 2, 20 + (160 - size.cx) / 2 + size.cx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    RECT r{20, 5, 180, 35};
    ASSERT_GT(DrawTextW(dc, u"Tray", -1, &r, c.format | DT_SINGLELINE), 0);
    const RECT ink = Ink(dc, w, h);
    // Limits, not equalities: the ink may be narrower than the extent, which includes the space
    // around the glyphs.
    EXPECT_GE(ink.left, c.want_left_min);
    EXPECT_LE(ink.right, c.want_right_max);
    EXPECT_LE(ink.right - ink.left, size.cx);
  }
  // A line too long for its rectangle ends in "..." inside it.
  PatBlt(dc, 0, 0, w, h, WHITENESS);
  RECT narrow{0, 0, 60, 20};
  // DT_NOCLIP takes the clip away, so staying within 60 pixels must come from shortening the text.
  ASSERT_GT(DrawTextW(dc, u"Two-sided colour printing", -1, &narrow,
                      DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP),
            0);
  EXPECT_LE(Ink(dc, w, h).right, 60);
  // The prefix mark is a line under the character, in the text's colour;
  // DT_HIDEPREFIX leaves it out.
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  for (UINT hide : {0u, DT_HIDEPREFIX}) {
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    RECT r{0, 0, 200, 40};
    DrawTextW(dc, u"&Tray", -1, &r, DT_SINGLELINE | hide);
    // The text starts at the top, so row tmAscent + 1 lies just below the baseline, where a T has
    // no ink. Black there can only be the prefix mark.
    EXPECT_EQ(hide == 0, GetPixel(dc, 2, tm.tmAscent + 1) == RGB(0, 0, 0));
  }
}

TEST_F(DcText, TurnedTextRisesFromItsReferencePoint) {
  const int w = 80, h = 80;
  HDC level = TextDc(w, h, -16);
  // 900 tenths of a degree are a quarter turn.
  HDC turned = TextDc(w, h, -16, 900);
  // With TA_BASELINE the point given to TextOutW lies on the baseline, which makes it the point
  // the text turns about.
  SetTextAlign(level, TA_BASELINE);
  SetTextAlign(turned, TA_BASELINE);
  SetBkMode(level, TRANSPARENT);
  SetBkMode(turned, TRANSPARENT);
  // Capitals without descenders: all ink lies on one side of the baseline.
  ASSERT_TRUE(TextOutW(level, 10, 70, u"TILE", 4));
  ASSERT_TRUE(TextOutW(turned, 40, 70, u"TILE", 4));
  const RECT a = Ink(level, w, h), b = Ink(turned, w, h);
  // A quarter turn counterclockwise: the level text's width becomes the
  // turned text's height, running up from the reference point.
  // (FreeType hints turned glyphs apart, so a pixel or two may differ.)
  EXPECT_NEAR(a.right - a.left, b.bottom - b.top, 2);
  EXPECT_NEAR(a.bottom - a.top, b.right - b.left, 2);
  EXPECT_GT(b.bottom - b.top, b.right - b.left);
  // The baseline now runs up column 40 from row 70. Ink's edges are one past the last pixel, hence
  // 71 and 41.
  EXPECT_LE(b.bottom, 71);
  EXPECT_LE(b.right, 41);
}

TEST_F(DcText, OpaqueModeFillsTheTextBox) {
  HDC dc = TextDc(60, 30, -11);
  SetBkColor(dc, RGB(0, 200, 0));
  SetBkMode(dc, OPAQUE);
  ASSERT_TRUE(TextOutW(dc, 2, 2, u"ii", 2));
  // A pixel near the top left corner of the text box, above the ink of the letters, so it shows
  // the background colour.
  EXPECT_EQ(RGB(0, 200, 0), GetPixel(dc, 2, 3));
  PatBlt(dc, 0, 0, 60, 30, WHITENESS);
  SetBkMode(dc, TRANSPARENT);
  ASSERT_TRUE(TextOutW(dc, 2, 2, u"ii", 2));
  // The same pixel stays white, because transparent mode leaves what lies behind the glyphs.
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 2, 3));
}

// Text between BeginPath and EndPath draws nothing and adds its glyphs'
// outlines to the path: stroked, the edges of a stem are ink and its
// middle stays paper; filled, the middle is ink as with plain text.
TEST_F(DcText, TextInAPathBecomesItsOutline) {
  // The row crosses the upright part of a letter this large, so one scan along it is enough.
  constexpr int kSize = 200, kRow = 100;
  HDC dc = TextDc(kSize, kSize, -160);
  SetBkMode(dc, TRANSPARENT);
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  // The stem of the I as plain text draws it: its first run of ink.
  ASSERT_TRUE(TextOutW(dc, 40, 10, u"I", 1));
  int left = -1, right = -1;
  // Skips the paper before the stem and stops at the first paper after it. left stays -1 until ink
  // is found, and right is the last ink pixel, inclusive.
  for (int x = 0; x < kSize; ++x) {
    if (GetPixel(dc, x, kRow) != black) {
      if (left >= 0) break;
      continue;
    }
    if (left < 0) left = x;
    right = x;
  }
  ASSERT_GE(left, 0);
  ASSERT_GE(right - left, 8) << "a stem wide enough to have a middle";
  const int middle = (left + right) / 2;

  PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
  ASSERT_TRUE(BeginPath(dc));
  ASSERT_TRUE(TextOutW(dc, 40, 10, u"I", 1));
  ASSERT_TRUE(EndPath(dc));
  // Checked after EndPath, before anything is stroked: building the path must leave the paper
  // white.
  for (int x = 0; x < kSize; ++x) ASSERT_EQ(white, GetPixel(dc, x, kRow)) << x;
  ASSERT_TRUE(StrokePath(dc));
  // A stroked edge may fall a pixel beside the end of the filled run, so the neighbours count too.
  auto ink_near = [&](int x) {
    for (int d = -1; d <= 1; ++d)
      if (GetPixel(dc, x + d, kRow) == black) return true;
    return false;
  };
  EXPECT_TRUE(ink_near(left));
  EXPECT_TRUE(ink_near(right));
  EXPECT_EQ(white, GetPixel(dc, middle, kRow));

  PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
  // Built a second time because StrokePath uses the path up.
  ASSERT_TRUE(BeginPath(dc));
  ASSERT_TRUE(TextOutW(dc, 40, 10, u"I", 1));
  ASSERT_TRUE(EndPath(dc));
  // FillPath paints with the selected brush, not with the text colour, and the default white one
  // would not show on white.
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(FillPath(dc));
  EXPECT_EQ(black, GetPixel(dc, middle, kRow));
}

class DcTextWithoutFonts : public DcText {
 protected:
  // Set in the constructor, which gtest runs before SetUp.
  DcTextWithoutFonts() { with_fonts_ = false; }
};

TEST_F(DcTextWithoutFonts, TextFailsAndDrawsNothing) {
  // A plain context, not TextDc, so no font has been created or selected when the calls fail.
  HDC dc = MemoryDc(20, 20);
  PatBlt(dc, 0, 0, 20, 20, WHITENESS);
  EXPECT_FALSE(TextOutW(dc, 0, 0, u"x", 1));
  SIZE size{};
  EXPECT_FALSE(GetTextExtentPoint32W(dc, u"x", 1, &size));
  RECT r{0, 0, 20, 20};
  // DrawTextW returns the text's height, so 0 is its failure.
  EXPECT_EQ(0, DrawTextW(dc, u"x", 1, &r, 0));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 5, 5));
}

}  // namespace
}  // namespace tavo_test
