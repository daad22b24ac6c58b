// `tavo render` as its users run it: a description beside its files, a
// picture written through a temporary, two result lines, and FILE:LINE
// errors that write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

using namespace tavo_cli_test;  // NOLINT: the test helpers

namespace {

const std::string kSmall = std::string(TAVO_TEST_DATA_DIR) + "/pages/small.tpd";
// 24 x 12 pixels: one pixel a point.
const std::string kSmallPaper = " --dpi 72 --paper-mm 8.467 4.233";

TEST_F(TavoCli, RenderMatchesTheStoredPicture) {
  std::string out = Scratch("small.ppm");
  ToolRun r = Tavo("render '" + kSmall + "' -o '" + out + "'" + kSmallPaper);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "pages 2\nsize 24 12\n");
  EXPECT_EQ(tavo_test::ReadWholeFile(out),
            tavo_test::ReadWholeFile(std::string(TAVO_TEST_DATA_DIR) + "/pages/small.ppm"));

  // Page 2 is a green square on white; a PNG comes out for any other name.
  std::string png = Scratch("page2.png");
  r = Tavo("render '" + kSmall + "' -o '" + png + "' --page 2" + kSmallPaper);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(tavo_test::ReadWholeFile(png).substr(1, 3), "PNG");
  // The default page: A4 at 300 dpi.
  r = Tavo("render '" + kSmall + "' -o '" + png + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "pages 2\nsize 2480 3508\n");
}

// The printer's resolution on A4 is drawn in bands: the PNG's header holds
// the page's size in pixels.
TEST_F(TavoCli, RenderTakesA4At1200Dpi) {
  std::string png = Scratch("a4.png");
  ToolRun r = Tavo("render '" + kSmall + "' -o '" + png + "' --dpi 1200");
  ASSERT_EQ(r.code, 0) << r.err;
  const long w = long(210 / 25.4 * 1200 + 0.5), h = long(297 / 25.4 * 1200 + 0.5);
  EXPECT_EQ(r.out, "pages 2\nsize " + std::to_string(w) + " " + std::to_string(h) + "\n");
  const std::string file = tavo_test::ReadWholeFile(png);
  ASSERT_GT(file.size(), 24u);
  EXPECT_EQ(file.substr(12, 4), "IHDR");
  auto be32 = [&](size_t at) {
    return long(uint8_t(file[at])) << 24 | long(uint8_t(file[at + 1])) << 16 |
           long(uint8_t(file[at + 2])) << 8 | long(uint8_t(file[at + 3]));
  };
  EXPECT_EQ(be32(16), w);
  EXPECT_EQ(be32(20), h);
  EXPECT_EQ(file.substr(file.size() - 8, 4), "IEND");
}

TEST_F(TavoCli, RenderRefusesBadDescriptionsAndWritesNothing) {
  std::string desc = Scratch("bad.tpd");
  std::string out = Scratch("out.png");
  struct Case {
    const char* name;
    std::string text;
    std::string args;
    int code;
    std::string error;
    std::string output = "";  // -o, when not out.png
  };
  const Case cases[] = {
      {.name = "bad statement",
       .text = "rect 0 0 1 1\nrect 0 0 x 1\n",
       .args = "",
       .code = 1,
       .error = "tavo: " + desc + ":2: bad number 'x'"},
      {.name = "missing pattern",
       .text = "\nbrush pattern none.png\nrect 0 0 1 1\n",
       .args = "",
       .code = 1,
       .error = "tavo: " + desc + ":2: cannot read"},
      {.name = "not a PNG",
       .text = "image 0 0 1 1 bad.tpd\n",
       .args = "",
       .code = 1,
       .error = "tavo: " + desc + ":1: bad.tpd: "},
      {.name = "page out of range",
       .text = "rect 0 0 1 1\n",
       .args = " --page 2",
       .code = 1,
       .error = "no page 2 (the description has 1)"},
      // Numbers: a word that is none is a usage error, one out of range a
      // failure.
      {.name = "bad dpi",
       .text = "rect 0 0 1 1\n",
       .args = " --dpi 7.5",
       .code = 2,
       .error = "bad --dpi '7.5': not a number"},
      {.name = "dpi too high",
       .text = "rect 0 0 1 1\n",
       .args = " --dpi 2400",
       .code = 1,
       .error = "--dpi 2400 is out of range (1-1200)"},
      {.name = "dpi zero",
       .text = "rect 0 0 1 1\n",
       .args = " --dpi 0",
       .code = 1,
       .error = "--dpi 0 is out of range (1-1200)"},
      {.name = "page zero",
       .text = "rect 0 0 1 1\n",
       .args = " --page 0",
       .code = 1,
       .error = "--page 0 is out of range"},
      {.name = "bad paper",
       .text = "rect 0 0 1 1\n",
       .args = " --paper-mm 210 x",
       .code = 2,
       .error = "bad --paper-mm '210 x': not two lengths"},
      {.name = "paper too wide",
       .text = "rect 0 0 1 1\n",
       .args = " --paper-mm 2001 100",
       .code = 1,
       .error = "--paper-mm 2001 100 is out of range (1-2000 mm a side)"},
      {.name = "empty description",
       .text = "# nothing\ndocument \"Blank\"\n",
       .args = "",
       .code = 1,
       .error = "describes nothing, so nothing was done"},
      {.name = "a PNG given as the description",
       .text = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       .args = "",
       .code = 1,
       .error = "is a PNG picture, not a page description"},
      {.name = "picture of another format",
       .text = "rect 0 0 1 1\n",
       .args = "",
       .code = 1,
       .error = "a picture is PNG (.png) or PPM (.ppm)",
       .output = Scratch("x.jpg")},
      {.name = "output over its description",
       .text = "rect 0 0 1 1\n",
       .args = "",
       .code = 1,
       .error = "it is an input of the command",
       .output = desc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(desc, c.text);
    const std::string target = c.output.empty() ? out : c.output;
    ToolRun r = Tavo("render '" + desc + "' -o '" + target + "'" + c.args);
    ExpectRefused(r, c.error, c.code);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(tavo_test::ReadWholeFile(desc), c.text);
  }
}

// Text takes its fonts from the machine root: drawn with one, refused
// with the statement's line without one or for a family the root lacks.
TEST_F(TavoDemoMachine, RenderDrawsTextWithTheRootsFonts) {
  std::string desc = Scratch("text.tpd");
  std::string out = Scratch("text.ppm");
  WriteFile(desc, "# a greeting\nfont \"DejaVu Sans\" 10\ntext 1 10 \"Hi\"\n");
  ToolRun r = OnRoot("render '" + desc + "' -o '" + out + "'" + kSmallPaper);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "pages 1\nsize 24 12\n");
  // Binary PPM: the header, then 24 x 12 pixels with some ink in them.
  std::string ppm = tavo_test::ReadWholeFile(out);
  const std::string header = "P6\n24 12\n255\n";
  ASSERT_EQ(ppm.substr(0, header.size()), header);
  EXPECT_NE(ppm.find(std::string(3, '\0'), header.size()), std::string::npos);
  std::filesystem::remove(out);

  // Without a root there are no fonts: the line says where they come from.
  ExpectRefused(Tavo("render '" + desc + "' -o '" + out + "'" + kSmallPaper),
                "tavo: " + desc + ":2: no font \"DejaVu Sans\" (no machine root with fonts: give "
                "--root DIR or TAVO_ROOT",
                1);
  EXPECT_FALSE(std::filesystem::exists(out));
  WriteFile(desc, "font \"Nimbus Sans\" 10\ntext 1 10 \"Hi\"\n");
  ExpectRefused(OnRoot("render '" + desc + "' -o '" + out + "'" + kSmallPaper),
                "tavo: " + desc + ":1: no font \"Nimbus Sans\"", 1);
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
