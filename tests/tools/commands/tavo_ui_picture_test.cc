// `tavo ui picture` and `tavo ui bitmap`: picture layers of the demo
// printer's modules composed into a PNG, and bitmap files read as the
// module reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/png_image.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

using TavoUiPicture = TavoDemoMachine;

// A bottom-up 24-bit bitmap file of w x h in one colour (blue, green, red).
std::vector<uint8_t> BitmapFile(int32_t w, int32_t h, uint16_t bpp = 24) {
  const uint32_t stride = ((static_cast<uint32_t>(w) * 24 + 31) / 32) * 4;
  const uint32_t bits = stride * static_cast<uint32_t>(h);
  std::vector<uint8_t> f(54 + bits);
  f[0] = 'B';
  f[1] = 'M';
  const uint32_t size = static_cast<uint32_t>(f.size());
  const uint32_t offset = 54;
  const uint32_t header = 40;
  const uint16_t planes = 1;
  std::memcpy(&f[2], &size, 4);
  std::memcpy(&f[10], &offset, 4);
  std::memcpy(&f[14], &header, 4);
  std::memcpy(&f[18], &w, 4);
  std::memcpy(&f[22], &h, 4);
  std::memcpy(&f[26], &planes, 2);
  std::memcpy(&f[28], &bpp, 2);
  for (uint32_t i = 0; i < bits; i += 3) f[54 + i + 1] = 0xff;
  return f;
}

TEST_F(TavoUiPicture, ComposesTheDemoPicturesLayers) {
  const std::string png = Scratch("p.png");
  const ToolRun r =
      OnRoot("ui picture --printer \"TAVO Demo\" --layer 6001 --layer 6801 -o " + png);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "picture 108 91 layers 2\n"
            "layer 6001 module resource\n"
            "layer 6801 module image\n");
  std::ifstream in(png, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  SIZEL size{};
  uint64_t needed = 0;
  std::string error;
  ASSERT_TRUE(platform::gdi::PngBitmapBytes(bytes.data(), bytes.size(), &needed, &size, &error))
      << error;
  EXPECT_EQ(size.cx, 108);
  EXPECT_EQ(size.cy, 91);
}

TEST_F(TavoUiPicture, FileLayersAndRefusals) {
  const std::vector<uint8_t> green = BitmapFile(6, 4);
  std::ofstream(root_ + "/c/green.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(green.data()),
             static_cast<std::streamsize>(green.size()));
  const std::string png = Scratch("f.png");
  const ToolRun r = OnRoot(
      "ui picture --printer \"TAVO Demo\" --layer C:\\\\green.bmp:4 "
      "--layer nothing --size 10x10 --background 102030 -o " +
      png);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "picture 10 10 layers 2\n"
            "layer C:\\green.bmp module file\n"
            "layer nothing module none\n");
  ExpectRefused(OnRoot("ui picture --printer \"TAVO Demo\" --layer 7777 -o " + png),
                "no picture 7777", 1);
  ExpectRefused(OnRoot("ui picture --printer \"TAVO Demo\" --layer 6001 --size 0x3 -o " + png),
                "a size is WxH", 2);

  EXPECT_EQ(OnRoot("ui bitmap C:\\\\green.bmp").out, "bitmap 6 4 24\n");
  std::vector<uint8_t> bad = BitmapFile(6, 4, 3);
  std::ofstream(root_ + "/c/bad.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
  ExpectRefused(OnRoot("ui bitmap C:\\\\bad.bmp"), "C:\\bad.bmp: ", 1);
  std::vector<uint8_t> short_file = BitmapFile(6, 4);
  short_file.resize(60);
  std::ofstream(root_ + "/c/short.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(short_file.data()),
             static_cast<std::streamsize>(short_file.size()));
  ExpectRefused(OnRoot("ui bitmap C:\\\\short.bmp"), "C:\\short.bmp: file ends before its bits", 1);
}

// The preview over the page frame: DRAFT turned 45 degrees lands inside the
// portrait frame centred in the 108 x 91 picture, and black ink reaches the
// picture.
TEST_F(TavoUiPicture, PreviewsAndControlPictures) {
  const std::string png = Scratch("w.png");
  const std::string base = "ui picture --printer \"TAVO Demo\" ";
  const ToolRun r = OnRoot(base +
                           "--preview watermark --set wdmWmChar=DRAFT --set wdmWmAngle=45 "
                           "--set wdmWmFontPoint=144 --set wdmWmDensity=100 -o " +
                           png);
  ASSERT_EQ(r.code, 0) << r.err;
  int x = 0, y = 0, w = 0, h = 0, angle = 0;
  ASSERT_EQ(
      std::sscanf(r.out.c_str(), "picture 108 91\ntext %d %d %d %d %d", &x, &y, &w, &h, &angle), 5)
      << r.out;
  EXPECT_EQ(angle, 45);
  // The portrait frame of 48 x 67 at (29, 10): the text box stays inside.
  EXPECT_GE(x, 29);
  EXPECT_GE(y, 10);
  EXPECT_LE(x + w, 29 + 48);
  EXPECT_LE(y + h, 10 + 67);
  EXPECT_GT(w, 10);
  EXPECT_GT(h, 10);

  // An overlay: its name, else its option file's name, inside the frame;
  // nothing without either.
  const std::string overlay = "--preview overlay --set wdmWmFontPoint=144 --set wdmWmPosi=32 ";
  for (const char* sets : {"--set wdmWmImageName=FORM --set wdmWmImage=C:\\\\f\\\\a.kpo ",
                           "--set wdmWmImage=C:\\\\forms\\\\invoice.kpo "}) {
    SCOPED_TRACE(sets);
    const ToolRun o = OnRoot(base + overlay + sets + "-o " + png);
    ASSERT_EQ(o.code, 0) << o.err;
    ASSERT_EQ(
        std::sscanf(o.out.c_str(), "picture 108 91\ntext %d %d %d %d %d", &x, &y, &w, &h, &angle),
        5)
        << o.out;
    EXPECT_EQ(angle, 0);
    // Bottom right of the frame.
    EXPECT_EQ(x + w, 29 + 48);
    EXPECT_EQ(y + h, 10 + 67);
    EXPECT_GT(w, 10);
  }
  EXPECT_EQ(OnRoot(base + "--preview overlay -o " + png).out, "picture 108 91\n");

  // The copy guard's printed look; a control's picture.
  ASSERT_EQ(OnRoot(base + "--preview copyguard --control 2931 -o " + png).out, "picture 108 91\n");
  EXPECT_EQ(OnRoot(base + "--control 2085 --size 40x30 -o " + png).out, "picture 40 30\n");

  // Pictures follow their settings: the N-up picture of the edit page for
  // one and two pages a sheet, and the copy guard's copied look (its own
  // default control) against its printed look.
  auto picture = [&](const std::string& options) {
    const std::string out = Scratch("p.png");
    const ToolRun run = OnRoot(base + options + " -o " + out);
    EXPECT_EQ(run.code, 0) << options << ": " << run.err;
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string one = picture("--control 2085 --set tdmNUPType=1");
  const std::string two = picture("--control 2085 --set tdmNUPType=2");
  EXPECT_FALSE(one.empty());
  EXPECT_NE(one, two);
  const std::string copied = picture("--preview copyguard");
  const std::string printed = picture("--preview copyguard --control 2931 --page 4017");
  EXPECT_FALSE(copied.empty());
  EXPECT_NE(copied, printed);

  // A watermark image the reader refuses: the picture is still written.
  const std::string image = Scratch("i.png");
  const ToolRun refused = OnRoot(base +
                                 "--preview watermark --set tdmWmKind=2 "
                                 "--set wdmWmImage=C:\\\\missing.bmp -o " +
                                 image);
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("tavo: C:\\missing.bmp: "), std::string::npos) << refused.err;
  EXPECT_TRUE(std::ifstream(image).good());

  ExpectRefused(OnRoot(base + "--preview stamp -o " + png),
                "a preview is watermark, overlay or copyguard", 2);
  ExpectRefused(OnRoot(base + "--control 9999 -o " + png), "no page has control 9999", 1);
  ExpectRefused(OnRoot(base + "--layer 6001 --preview watermark -o " + png),
                "--layer does not go with", 2);
  ExpectRefused(OnRoot(base + "--layer 6001 --page 1001 -o " + png), "--page needs --preview", 2);
}

}  // namespace
}  // namespace tavo_cli_test
