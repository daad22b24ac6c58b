// The player: statements drawn on a small page, the objects each call gets,
// and descriptions it refuses without drawing.
#include "platform/gdi/page_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/clip.h"
#include "tests/platform/gdi/engine_fixture.h"
#include "tests/platform/gdi/font_fixture.h"
#include "tests/support/png_builder.h"

namespace {

using platform::gdi::EngineImage;
using platform::gdi::PageDescription;
using tavo_test::EngineTest;

// Files by name for the player; a name not here cannot be read.
platform::gdi::ResourceReader Files(std::map<std::string, std::string> files) {
  return [files](const std::string& name, std::string* bytes, std::string* why) {
    auto it = files.find(name);
    if (it == files.end()) {
      *why = "cannot read " + name;
      return false;
    }
    *bytes = it->second;
    return true;
  };
}

class PagePlayer : public EngineTest {
 protected:
  // Renders page 1 at 72 dpi (one pixel a point) on a 12 x 8 page; the
  // rows as text: '.' white, 'k' black, 'r' red, 'b' blue, '?' other.
  bool Render(const std::string& text, std::string* rows, std::string* error,
              const platform::gdi::ResourceReader& read = Files({})) {
    PageDescription doc;
    if (!platform::gdi::ParsePageDescription(text, "p.tpd", &doc, error)) return false;
    EngineImage page;
    // 12 x 8 points are 4.2333 x 2.8222 mm.
    if (!platform::gdi::RenderPage(doc, 0, "p.tpd", 72, 12 * 25.4 / 72, 8 * 25.4 / 72, read, &page,
                                   error)) {
      return false;
    }
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(page.bitmap));
    rows->clear();
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x) {
        ULONG v = 0;
        platform::gdi::ReadPixel(so, x, y, &v);
        *rows += v == 0xFFFFFF   ? '.'
                 : v == 0        ? 'k'
                 : v == 0xFF0000 ? 'r'
                 : v == 0x0000FF ? 'b'
                                 : '?';
      }
      *rows += '|';
    }
    EngUnlockSurface(so);
    platform::gdi::DeleteEngineImage(&page);
    return true;
  }
};

TEST_F(PagePlayer, StatementsBecomeDrawingCalls) {
  struct Case {
    const char* name;
    const char* text;
    const char* rows;
  };
  const Case cases[] = {
      {.name = "default pen: a cosmetic black outline only",
       .text = "rect 1 1 4 3\n",
       // The outline runs through the corners (1, 1) to (5, 4): the pixels
       // holding them, each line without its last.
       .rows = "............|.kkkkk......|.k...k......|.k...k......|"
               ".kkkkk......|............|............|............|"},
      {.name = "brush and no pen: a fill",
       .text = "pen none\nbrush solid FF0000\nrect 1 1 4 3\n",
       .rows = "............|.rrrr.......|.rrrr.......|.rrrr.......|"
               "............|............|............|............|"},
      {.name = "fill and stroke in one call: the stroke over the fill",
       .text = "brush solid FF0000\nrect 1 1 4 3\n",
       .rows = "............|.kkkkk......|.krrrk......|.krrrk......|"
               ".kkkkk......|............|............|............|"},
      {.name = "clips narrow each other, clip none ends them",
       .text = "pen none\nbrush solid 0000FF\nclip rect 0 0 6 8\nclip path\nmove 2 0\nlineto 12 0\n"
               "lineto 12 8\nlineto 2 8\nclose\nend\nrect 0 0 12 2\nclip none\nrect 0 6 2 2\n",
       .rows = "..bbbb......|..bbbb......|............|............|"
               "............|............|bb..........|bb..........|"},
      {.name = "fill rectangle with a ROP4 and xor mix",
       .text = "brush solid FF0000\nfillrect 0 0 4 2\nfillrect 2 0 4 2 rop 5A5A\n"
               "pen none\nbrush solid FFFFFF\nmix xorpen\nrect 8 0 4 2\n",
       // Red xor red is black, red xor white cyan.
       .rows = "rrkk??..kkkk|rrkk??..kkkk|............|............|"
               "............|............|............|............|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rows, error;
    ASSERT_TRUE(Render(c.text, &rows, &error)) << error;
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(PagePlayer, ImagesAndPatternsFromFiles) {
  // A 2 x 1 image: red then blue; mirrored it reads blue then red.
  tavo_test::PngSpec spec;
  spec.width = 2;
  spec.height = 1;
  spec.rows = {{0xFF, 0, 0, 0, 0, 0xFF}};
  tavo_test::Bytes png = tavo_test::BuildPng(spec);
  std::string file(png.begin(), png.end());
  std::string rows, error;
  ASSERT_TRUE(
      Render("image 0 0 4 1 a.png\nimage 0 1 4 1 a.png mirror x\n"
             "pen none\nbrush pattern a.png\nrect 0 2 4 1\n",
             &rows, &error, Files({{"a.png", file}})))
      << error;
  EXPECT_EQ(rows.substr(0, 3 * 13), "rrbb........|bbrr........|rbrb........|");
}

// Images the caller decoded are drawn as they are, without the reader, and
// stay the caller's; names it does not know go through the reader.
TEST_F(PagePlayer, ImagesTheCallerDecodedAreDrawnWithoutTheReader) {
  tavo_test::PngSpec spec;
  spec.width = 2;
  spec.height = 1;
  spec.rows = {{0xFF, 0, 0, 0, 0, 0xFF}};  // red, blue
  const tavo_test::Bytes red_blue = tavo_test::BuildPng(spec);
  spec.rows = {{0, 0, 0xFF, 0xFF, 0, 0}};  // blue, red
  const tavo_test::Bytes blue_red = tavo_test::BuildPng(spec);
  EngineImage given;
  std::string error;
  ASSERT_TRUE(platform::gdi::ReadPng(red_blue.data(), red_blue.size(), &given, &error)) << error;
  PageDescription doc;
  ASSERT_TRUE(platform::gdi::ParsePageDescription(
      "image 0 0 4 1 a.png\nimage 0 1 4 1 b.png\npen none\nbrush pattern a.png\nrect 0 2 4 1\n",
      "p.tpd", &doc, &error))
      << error;
  HBITMAP page = EngCreateBitmap(SIZEL{6, 3}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  ASSERT_NE(page, nullptr);
  platform::gdi::PageTarget target{reinterpret_cast<HSURF>(page), bgr, 1.0};
  std::vector<std::string> asked, read;
  const auto reader = [&](const std::string& name, std::string* bytes, std::string* why) {
    read.push_back(name);
    if (name != "b.png") {
      *why = "not for the reader";
      return false;
    }
    bytes->assign(blue_red.begin(), blue_red.end());
    return true;
  };
  const platform::gdi::DecodedImages decoded = [&](const std::string& name) -> const EngineImage* {
    asked.push_back(name);
    return name == "a.png" ? &given : nullptr;
  };
  ASSERT_TRUE(platform::gdi::PlayPage(doc, 0, "p.tpd", target, reader, &error, decoded)) << error;
  EXPECT_EQ(read, std::vector<std::string>{"b.png"});
  EXPECT_EQ(asked, (std::vector<std::string>{"a.png", "b.png"}));
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(page));
  const ULONG want[3][4] = {{0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF},
                            {0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000},
                            {0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF}};
  for (LONG y = 0; y < 3; ++y) {
    for (LONG x = 0; x < 4; ++x) {
      ULONG v = 0;
      platform::gdi::ReadPixel(so, x, y, &v);
      EXPECT_EQ(v, want[y][x]) << x << "," << y;
    }
  }
  EngUnlockSurface(so);
  // The caller's image outlives the play.
  SURFOBJ* still = EngLockSurface(reinterpret_cast<HSURF>(given.bitmap));
  EXPECT_NE(still, nullptr);
  if (still != nullptr) EngUnlockSurface(still);
  platform::gdi::DeleteEngineImage(&given);
  EngDeleteSurface(reinterpret_cast<HSURF>(page));
  EngDeletePalette(bgr);
}

TEST_F(PagePlayer, RefusedPagesDrawNothing) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {.name = "missing file, named at its line",
       .text = "rect 0 0 1 1\nbrush pattern gone.png\n",
       .error = "p.tpd:2: cannot read gone.png"},
      {.name = "not a PNG", .text = "image 0 0 1 1 bad.png\n", .error = "p.tpd:1: bad.png: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rows, error;
    EXPECT_FALSE(Render(c.text, &rows, &error, Files({{"bad.png", "not a png"}})));
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
  }
  // PlayPage on a target checks the files before the first call: the
  // page stays as it was.
  PageDescription doc;
  std::string error;
  ASSERT_TRUE(platform::gdi::ParsePageDescription("rect 0 0 4 4\nimage 0 0 1 1 gone.png\n", "p.tpd",
                                                  &doc, &error));
  HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 4}, 0, BMF_24BPP, 0, nullptr));
  HPALETTE pal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  platform::gdi::PageTarget target{h, pal, 1};
  EXPECT_FALSE(platform::gdi::PlayPage(doc, 0, "p.tpd", target, Files({}), &error));
  EXPECT_EQ(error, "p.tpd:2: cannot read gone.png");
  SURFOBJ* so = EngLockSurface(h);
  ULONG v = 1;
  platform::gdi::ReadPixel(so, 0, 0, &v);
  EXPECT_EQ(v, 0u);
  EngUnlockSurface(so);
  EXPECT_FALSE(platform::gdi::PlayPage(doc, 1, "p.tpd", target, Files({}), &error));
  EXPECT_EQ(error, "p.tpd: no page 2 (the description has 1)");
  EngDeleteSurface(h);
  EngDeletePalette(pal);
  EXPECT_EQ(platform::gdi::test::LiveClipObjCount(), 0u);
}

// A page drawn band by band, in bands of any height, gives the pixels of
// the page drawn whole; rows arrive top-down as RGB, each once.
TEST_F(PagePlayer, BandedRowsMatchTheWholePage) {
  const std::string text =
      "brush solid FF0000\nellipse 1 1 30 17\npen 0000FF 3 dash 4 2\nline 0 19 40 0\n"
      "pen none\nbrush hatch cross 00FF00 FFFFFF\nrect 5 3 20 14\nclip rect 10 0 12 20\n"
      "brush solid 0000FF\nrect 0 8 40 3\n";
  std::string error;
  PageDescription doc;
  ASSERT_TRUE(platform::gdi::ParsePageDescription(text, "p.tpd", &doc, &error)) << error;
  const double w_mm = 40 * 25.4 / 72, h_mm = 20 * 25.4 / 72;
  EngineImage page;
  ASSERT_TRUE(platform::gdi::RenderPage(doc, 0, "p.tpd", 72, w_mm, h_mm, Files({}), &page, &error))
      << error;
  std::vector<uint8_t> whole;
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(page.bitmap));
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
    for (LONG x = 0; x < so->sizlBitmap.cx; ++x) {
      ULONG v = 0;
      platform::gdi::ReadPixel(so, x, y, &v);
      whole.insert(whole.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
  }
  EngUnlockSurface(so);
  platform::gdi::DeleteEngineImage(&page);
  ASSERT_NE(std::count(whole.begin(), whole.end(), 0xFF), std::ptrdiff_t(whole.size()));

  const uint64_t row_bytes = 40 * 3;  // already a multiple of four
  for (uint64_t rows : {1, 3, 7, 20, 1000}) {
    SCOPED_TRACE(rows);
    std::vector<uint8_t> banded;
    SIZEL size{};
    auto begin = [&](SIZEL s, std::string*) {
      size = s;
      return true;
    };
    auto row = [&](const uint8_t* rgb, std::string*) {
      banded.insert(banded.end(), rgb, rgb + 3 * size.cx);
      return true;
    };
    ASSERT_TRUE(platform::gdi::RenderPageRows(doc, 0, "p.tpd", 72, w_mm, h_mm, Files({}),
                                              rows * row_bytes, begin, row, &error))
        << error;
    EXPECT_EQ(size.cx, 40);
    EXPECT_EQ(size.cy, 20);
    EXPECT_EQ(banded, whole);
  }

  // A band that cannot hold one row is refused naming the bound, and a row
  // the caller refuses stops the page with its reason.
  auto begin = [](SIZEL, std::string*) { return true; };
  auto keep = [](const uint8_t*, std::string*) { return true; };
  EXPECT_FALSE(platform::gdi::RenderPageRows(doc, 0, "p.tpd", 72, w_mm, h_mm, Files({}),
                                             row_bytes - 1, begin, keep, &error));
  EXPECT_NE(error.find("a band holds at most 119 bytes"), std::string::npos) << error;
  int seen = 0;
  auto stop = [&](const uint8_t*, std::string* why) {
    if (++seen < 5) return true;
    *why = "disk full";
    return false;
  };
  EXPECT_FALSE(platform::gdi::RenderPageRows(doc, 0, "p.tpd", 72, w_mm, h_mm, Files({}),
                                             3 * row_bytes, begin, stop, &error));
  EXPECT_EQ(error, "disk full");
  EXPECT_EQ(seen, 5);
}

// A page of text: the pixels of a 120 x 40 point page at 72 dpi.
class PagePlayerText : public tavo_test::WithFonts<EngineTest> {
 protected:
  static constexpr LONG kWidth = 120, kHeight = 40;
  bool Render(const std::string& text, std::vector<ULONG>* pixels, std::string* error) {
    PageDescription doc;
    if (!platform::gdi::ParsePageDescription(text, "p.tpd", &doc, error)) return false;
    EngineImage page;
    if (!platform::gdi::RenderPage(doc, 0, "p.tpd", 72, kWidth * 25.4 / 72, kHeight * 25.4 / 72,
                                   Files({}), &page, error)) {
      return false;
    }
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(page.bitmap));
    EXPECT_EQ(kWidth, so->sizlBitmap.cx);
    pixels->clear();
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x) {
        ULONG v = 0;
        platform::gdi::ReadPixel(so, x, y, &v);
        pixels->push_back(v);
      }
    }
    EngUnlockSurface(so);
    platform::gdi::DeleteEngineImage(&page);
    return true;
  }
  // The box of the pixels of one value: left, top, right, bottom (exclusive).
  static std::vector<LONG> BoxOf(const std::vector<ULONG>& pixels, ULONG value) {
    std::vector<LONG> box{kWidth, kHeight, 0, 0};
    for (LONG y = 0; y < kHeight; ++y) {
      for (LONG x = 0; x < kWidth; ++x) {
        if (pixels[y * kWidth + x] != value) continue;
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x + 1);
        box[3] = std::max(box[3], y + 1);
      }
    }
    return box;
  }
};

// A page played onto a bitmap without a device keeps no font numbers after
// it, as a device's end with the device: many pages grow nothing.
TEST_F(PagePlayerText, ABitmapTargetsFontNumbersEndWithThePage) {
  const size_t before = platform::gdi::test::DevicesWithFontNumbers();
  std::vector<ULONG> pixels;
  std::string error;
  for (const char* page : {"font \"DejaVu Sans\" 20\ntext 5 30 \"HH\"\n",
                           "font \"DejaVu Sans\" 11 bold\ntext 5 30 \"x\"\n"}) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(Render(page, &pixels, &error)) << error;
    EXPECT_EQ(platform::gdi::test::DevicesWithFontNumbers(), before);
  }
}

TEST_F(PagePlayerText, TextIsDrawnInItsFontAndColour) {
  std::vector<ULONG> pixels;
  std::string error;
  // 'H' stands on the baseline y = 30 from x = 5: its ink ends on row 29.
  ASSERT_TRUE(Render("font \"DejaVu Sans\" 20\ntext 5 30 \"HH\" color FF0000\n", &pixels, &error))
      << error;
  std::vector<LONG> red = BoxOf(pixels, 0xFF0000);
  EXPECT_EQ(30, red[3]);
  EXPECT_GT(red[0], 5);
  EXPECT_LT(red[0], 9);
  EXPECT_GT(red[3] - red[1], 12);  // a cap height of about 15 pixels
  // The background box in its colour under the glyphs.
  ASSERT_TRUE(Render("font \"DejaVu Sans\" 20\ntext 5 30 \"HH\" opaque 0000FF\n", &pixels, &error))
      << error;
  std::vector<LONG> blue = BoxOf(pixels, 0x0000FF);
  std::vector<LONG> black = BoxOf(pixels, 0x000000);
  EXPECT_LE(blue[0], black[0]);
  EXPECT_GE(blue[2], black[2]);
  EXPECT_LT(blue[1], black[1]);
  EXPECT_GT(blue[3], black[3]);  // down to the descender
  // The mix and the clip in force apply.
  ASSERT_TRUE(
      Render("font \"DejaVu Sans\" 20\nclip rect 0 0 10 40\ntext 5 30 \"HH\"\n", &pixels, &error))
      << error;
  EXPECT_EQ(10, BoxOf(pixels, 0)[2]);
  ASSERT_TRUE(Render("font \"DejaVu Sans\" 20\nmix nop\ntext 5 30 \"HH\"\n", &pixels, &error))
      << error;
  EXPECT_EQ(std::vector<ULONG>(kWidth * kHeight, 0xFFFFFF), pixels);
}

TEST_F(PagePlayerText, OverridesLeaveThePixelsAndAngleTurns) {
  std::vector<ULONG> plain, named, turned;
  std::string error;
  ASSERT_TRUE(Render("font \"DejaVu Serif\" 14 bold\ntext 2 20 \"Text 12\"\n", &plain, &error))
      << error;
  ASSERT_TRUE(
      Render("font \"DejaVu Serif\" 14 bold family \"EUDC\" face \"0123\" "
             "embedding readonly charset 128\ntext 2 20 \"Text 12\"\n",
             &named, &error))
      << error;
  EXPECT_EQ(plain, named);
  // Turned a quarter, the line runs up from its origin.
  ASSERT_TRUE(Render("font \"DejaVu Sans\" 10 angle 90\ntext 20 38 \"Hello\"\n", &turned, &error))
      << error;
  std::vector<LONG> box = BoxOf(turned, 0);
  EXPECT_GT(box[3] - box[1], 2 * (box[2] - box[0]));
  EXPECT_LE(box[3], 38);
  EXPECT_LE(box[2], 20);
}

TEST_F(PagePlayerText, MissingFontsAreRefusedBeforeDrawing) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  } cases[] = {
      {"an unknown family", "rect 0 0 4 4\nfont \"Arial\" 10\ntext 0 9 \"a\"\n",
       "p.tpd:2: no font \"Arial\""},
      {"a glyph index past the face",
       "font \"DejaVu Sans\" 10\nrect 0 0 4 4\ntext 0 9 \"\xEF\xBF\xBF\" glyphindex\n",
       "p.tpd:3: glyph index 65535 outside the font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ULONG> pixels;
    std::string error;
    EXPECT_FALSE(Render(c.text, &pixels, &error));
    EXPECT_EQ(c.error, error.substr(0, std::string(c.error).size()));
  }
  // Without fonts in the folder there are none at all.
  std::filesystem::remove_all(root_.Host("c/Windows/Fonts"));
  platform::gdi::test::ResetFontIndex();
  std::vector<ULONG> pixels;
  std::string error;
  EXPECT_FALSE(Render("font \"DejaVu Sans\" 10\n", &pixels, &error));
  EXPECT_EQ("p.tpd:1: no font \"DejaVu Sans\"", error);
}

}  // namespace
