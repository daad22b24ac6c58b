// `tavo ui picture` and `tavo ui bitmap`: picture layers of the demo
// printer's modules composed into a PNG, and bitmap files read as the
// module reads them; a page pictured alone against the same page in its
// sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/png_image.h"
#include "platform/gdi/streamed_bitmap.h"
#include "platform/gdi/surface.h"
#include "tests/support/whole_file.h"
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
  const std::vector<uint8_t> bytes = tavo_test::ReadWholeFileBytes(png);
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
  // two and four pages a sheet, and the copy guard's copied look (its own
  // default control) against its printed look.
  auto picture = [&](const std::string& options) {
    const std::string out = Scratch("p.png");
    const ToolRun run = OnRoot(base + options + " -o " + out);
    EXPECT_EQ(run.code, 0) << options << ": " << run.err;
    return tavo_test::ReadWholeFile(out);
  };
  const std::string two = picture("--control 2085 --set tdmNUPType=1");
  const std::string four = picture("--control 2085 --set tdmNUPType=33");
  EXPECT_FALSE(two.empty());
  EXPECT_NE(two, four);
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

// Where a picture has ink (anything not white): the box round it, empty
// (right <= left) for a white picture; and its black pixels, the lines of
// a drawing on any background.
struct Ink {
  int left = 0, top = 0, right = 0, bottom = 0;
  int pixels = 0;
  int black = 0;
};
Ink InkOf(const std::string& png_file) {
  const std::string bytes = tavo_test::ReadWholeFile(png_file);
  platform::gdi::EngineImage image;
  std::string error;
  Ink ink;
  if (!platform::gdi::ReadPng(bytes.data(), bytes.size(), &image, &error)) return ink;
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(image.bitmap));
  if (so != nullptr && platform::gdi::FillStreamedBitmap(so)) {
    const int w = so->sizlBitmap.cx, h = so->sizlBitmap.cy;
    const auto* bits = static_cast<const uint8_t*>(so->pvBits);
    const int step = so->lDelta < 0 ? -so->lDelta : so->lDelta;
    const int depth = w > 0 ? step / w : 0;  // bytes a pixel, rows unpadded here
    ink = {w, h, 0, 0, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = bits + static_cast<ptrdiff_t>(y) * step + x * depth;
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++ink.black;
        if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) continue;
        ++ink.pixels;
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x + 1);
        ink.bottom = std::max(ink.bottom, y + 1);
      }
  }
  if (so != nullptr) EngUnlockSurface(so);
  platform::gdi::DeleteEngineImage(&image);
  return ink;
}

// The pages a sheet holds as the texts of the N-up types say ("9 pages per
// sheet"), by the lines of a source file: the first group of `row` is a
// type's option code or name, the second its text's number.
std::map<std::string, int> NupTextPages(const char* file, const std::regex& row) {
  std::map<std::string, int> pages;
  std::istringstream in(tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) + file));
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) pages[m[1]] = std::stoi(m[2]);
  }
  return pages;
}

// Every picture has more lines than each picture whose text gives fewer
// pages: the frames of more pages. Black, not all ink: a 4-bit picture
// drawn in its control has the control's grey round it.
void ExpectMoreLinesForMorePages(
    const std::vector<std::pair<std::string, std::pair<int, Ink>>>& all) {
  for (const auto& [a, fewer] : all)
    for (const auto& [b, more] : all)
      if (fewer.first < more.first) {
        EXPECT_LT(fewer.second.black, more.second.black)
            << a << " (" << fewer.first << " pages) against " << b << " (" << more.first << ")";
      }
}

// The pictures a user meets on the pages draw, inside their frame, and
// follow their settings: the preset and the basic page's previews are a
// standing or a lying sheet as the orientation says with the stamp on
// it, the N-up pictures hold the pages their texts give, and the options
// page's printer carries a mark for each installed unit.
TEST_F(TavoUiPicture, PagePicturesDrawAndFollowTheirSettings) {
  const std::string base = "ui picture --printer \"TAVO Demo\" ";
  int n = 0;
  auto picture = [&](const std::string& options) {
    const std::string out = Scratch("p" + std::to_string(n++) + ".png");
    const ToolRun run = OnRoot(base + options + " -o " + out);
    EXPECT_EQ(run.code, 0) << options << ": " << run.err;
    return InkOf(out);
  };
  auto wide = [](const Ink& i) { return i.right - i.left; };
  auto tall = [](const Ink& i) { return i.bottom - i.top; };

  // The preset and the basic page's previews (the basic page's control has
  // a node: without one it would draw an empty box).
  for (const std::string page : {"1001", "1002"}) {
    SCOPED_TRACE(page);
    const std::string preview = "--control 2039 --page " + page;
    const Ink portrait = picture(preview + " --set dmOrientation=1");
    const Ink landscape = picture(preview + " --set dmOrientation=2");
    for (const Ink& sheet : {portrait, landscape}) {
      EXPECT_GT(sheet.pixels, 200);
      // Inside the 108 x 91 picture with a margin: a sheet, not the frame.
      EXPECT_GT(sheet.left, 0);
      EXPECT_GT(sheet.top, 0);
      EXPECT_LT(sheet.right, 108);
      EXPECT_LT(sheet.bottom, 91);
    }
    EXPECT_GT(tall(portrait), wide(portrait));
    EXPECT_GT(wide(landscape), tall(landscape));
    // A text stamp's preview lies on the sheet: more ink, none outside it.
    const Ink stamped =
        picture(preview +
                " --set dmOrientation=1 --set tdmFuncSelectWaterMark=1 --set tdmWmKind=1 "
                "--set wdmWmChar=DRAFT --set wdmWmFontPoint=144 --set wdmWmDensity=100");
    EXPECT_GT(stamped.pixels, portrait.pixels + 20);
    EXPECT_GE(stamped.left, portrait.left);
    EXPECT_GE(stamped.top, portrait.top);
    EXPECT_LE(stamped.right, portrait.right);
    EXPECT_LE(stamped.bottom, portrait.bottom);
  }

  // The N-up types: option code -> value and name (setting 92).
  std::map<std::string, std::pair<std::string, std::string>> types;
  {
    std::istringstream names(tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) +
                                                      "/common/stg/data/value_names.txt"));
    for (std::string line; std::getline(names, line);) {
      std::istringstream w(line);
      std::string setting, code, value, name;
      if (w >> setting >> code >> value >> name && setting == "92") types[code] = {value, name};
    }
  }
  ASSERT_GE(types.size(), 10u);
  // The edit page's N-up list (2085) draws the picture of the type chosen,
  // as the description's text of that type says; the pictures of the
  // types, as the strings of their codes say (two pages for "2 pages per
  // sheet", four and nine for "4" and "9").
  const std::map<std::string, int> offered = NupTextPages(
      "/samples/TAVODEMO.DSC", std::regex(R"re(^\*TVX_IDC_INIT_CONTROL7 (\w+): "([0-9]+) )re"));
  const std::map<std::string, int> texts =
      NupTextPages("/samples/res/strings_us.txt", std::regex(R"re(^STRING ([0-9]+) "([0-9]+) )re"));
  std::vector<std::pair<std::string, std::pair<int, Ink>>> listed, layers;
  for (const auto& [code, type] : types) {
    if (auto o = offered.find(type.second); o != offered.end()) {
      const Ink ink = picture("--control 2085 --set tdmNUPType=" + type.first);
      EXPECT_GT(ink.black, 200) << type.second;
      listed.push_back({type.second, {o->second, ink}});
    }
    if (auto t = texts.find(code); t != texts.end())
      layers.push_back({code, {t->second, picture("--layer " + code)}});
  }
  EXPECT_GE(listed.size(), 7u);
  EXPECT_GE(layers.size(), 8u);
  ExpectMoreLinesForMorePages(listed);
  ExpectMoreLinesForMorePages(layers);

  // The size of the control on its page (60 x 36 dialog units).
  const std::string printer = "--control 2331 --page 1011 --size 90x58 ";
  const Ink bare =
      picture(printer + "--set tdmSourceOptionTypeDuplex=0 --set tdmOutputOption2Type2Step=0");
  const Ink full =
      picture(printer + "--set tdmSourceOptionTypeDuplex=1 --set tdmOutputOption2Type2Step=1");
  EXPECT_GT(bare.pixels, 500);
  EXPECT_GT(full.pixels, bare.pixels);
  EXPECT_GT(wide(bare), tall(bare));
}

// A PNG's pixels as 0xBBGGRR words, row by row; empty when unreadable.
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};
Pixels PixelsOf(const std::string& png_file) {
  const std::string bytes = tavo_test::ReadWholeFile(png_file);
  platform::gdi::EngineImage image;
  std::string error;
  Pixels out;
  if (!platform::gdi::ReadPng(bytes.data(), bytes.size(), &image, &error)) return out;
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(image.bitmap));
  if (so != nullptr && platform::gdi::FillStreamedBitmap(so)) {
    out.w = so->sizlBitmap.cx;
    out.h = so->sizlBitmap.cy;
    const auto* bits = static_cast<const uint8_t*>(so->pvBits);
    const int step = so->lDelta < 0 ? -so->lDelta : so->lDelta;
    const int depth = out.w > 0 ? step / out.w : 0;
    for (int y = 0; y < out.h; ++y)
      for (int x = 0; x < out.w; ++x) {
        const uint8_t* p = bits + static_cast<ptrdiff_t>(y) * step + x * depth;
        out.rgb.push_back(p[0] | p[1] << 8 | p[2] << 16);
      }
  }
  if (so != nullptr) EngUnlockSurface(so);
  platform::gdi::DeleteEngineImage(&image);
  return out;
}

// `ui page --printer` shows a page as its sheet shows it: the same
// bindings and values, and the same picture of the page's body. It once
// bound only the controls the page table gives a setting, and its picture
// skipped the binding by keys a sheet runs: on the Preset page the copies
// box was empty and unbound, the maintenance button had no text and the
// favourites and the preview no pictures.
TEST_F(TavoUiPicture, APageShowsAsItsSheetShowsIt) {
  // The page's body in either picture: inside the tab control's frame.
  constexpr int kBodyLeft = 14, kBodyTop = 62, kBodyRight = 430, kBodyBottom = 410;
  for (const std::string page : {"1001", "1003", "1010", "4030"}) {
    SCOPED_TRACE(page);
    const std::string alone = Scratch("page-" + page + ".png");
    const ToolRun shown =
        OnRoot("ui page " + page + " --printer 'TAVO Demo' --png '" + alone + "'");
    ASSERT_EQ(shown.code, 0) << shown.err;
    // Control id -> its setting and value as `ui page` reports them.
    std::map<std::string, std::pair<std::string, std::string>> live;
    for (const std::vector<std::string>& w : Words(shown.out)) {
      const auto item = std::find(w.begin(), w.end(), "item");
      const auto value = std::find(w.begin(), w.end(), "value");
      if (w.size() < 2 || w[0] != "control" || item + 1 >= w.end() || value + 1 >= w.end())
        continue;
      std::string text = *(value + 1);
      for (auto v = value + 2; v < w.end() && v[-1].back() != '"' && *v != "attr"; ++v)
        text += " " + *v;
      live[w[1]] = {*(item + 1), text};
    }
    ASSERT_FALSE(live.empty()) << shown.out;

    const std::string script = Scratch("page.script"), folder = Scratch("sheet-" + page);
    WriteFile(script, "page " + page + "\npress cancel\n");
    std::filesystem::create_directories(folder);
    const ToolRun sheet =
        OnRoot("ui sheet --printer 'TAVO Demo' --script '" + script + "' --png '" + folder + "'");
    ASSERT_EQ(sheet.code, 0) << sheet.err;
    // Each edit the sheet shows with a value shows its bound setting's
    // value: `ui page` binds it to a setting and reports that value.
    int edits = 0;
    bool in_page = false;
    for (const std::string& line : Lines(sheet.out)) {
      if (line.rfind("page ", 0) == 0) in_page = line.rfind("page " + page + " ", 0) == 0;
      const std::vector<std::string> w = Words(line).at(0);
      // Edits named by their setting (the page table only numbered them);
      // the preset name edits are filled by their page's module.
      if (!in_page || w.size() < 5 || w[0] != "control" || w[2] != "edit" || w[3] == "-" ||
          w[3].rfind("TVX_", 0) == 0)
        continue;
      const size_t quote = line.find('"');
      const std::string text = line.substr(quote);
      if (text == "\"\"") continue;
      ++edits;
      ASSERT_TRUE(live.count(w[1])) << line;
      EXPECT_NE(live[w[1]].first, "-") << line;
      EXPECT_EQ(live[w[1]].second, text) << line;
    }
    if (page == "1001") {
      EXPECT_GE(edits, 1);
    }
    // The page's body pictured alike, the tab strip and the sheet's frame
    // and buttons (of another size) left out.
    const Pixels own = PixelsOf(alone), in_sheet = PixelsOf(folder + "/page-" + page + ".png");
    ASSERT_GT(own.w, kBodyRight);
    ASSERT_GT(own.h, kBodyBottom);
    ASSERT_GT(in_sheet.w, kBodyRight);
    ASSERT_GT(in_sheet.h, kBodyBottom);
    // The sheet's tabs take two rows where the page's own sheet has one:
    // its body lies lower by the row, as much as the sheet is taller.
    const int below = in_sheet.h - own.h;
    ASSERT_GE(below, 0);
    ASSERT_GT(in_sheet.h, kBodyBottom + below);
    int differ = 0, left = kBodyRight, top = kBodyBottom, right = 0, bottom = 0;
    for (int y = kBodyTop; y < kBodyBottom; ++y)
      for (int x = kBodyLeft; x < kBodyRight; ++x) {
        if (own.At(x, y) == in_sheet.At(x, y + below)) continue;
        ++differ;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
    // Only the focus cue may differ: the page alone draws its focused
    // list's dotted rectangle round the selected entry, inside the list's
    // border and left of its scroll bar.
    int off_cue = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const bool outline = y == top || y == bottom - 1 || x == left || x == right - 1;
        if (own.At(x, y) != in_sheet.At(x, y + below) && !outline) ++off_cue;
      }
    EXPECT_EQ(off_cue, 0) << differ << " pixels in " << left << "," << top << " - " << right << ","
                          << bottom;
  }
}

// The print-quality page's owner-drawn list of user sets shows the window
// colour below its two entries while "Use a user quality set" is ticked,
// the face colour while it is not (not the parent's face either way).
TEST_F(TavoUiPicture, TheUserSetListShowsItsColourBelowItsEntries) {
  // Low in the list's left part: below both entries, clear of the frame.
  constexpr int kX = 40, kY = 280;
  for (const bool ticked : {true, false}) {
    SCOPED_TRACE(ticked);
    const std::string name = ticked ? "ticked" : "unticked";
    const std::string script = Scratch(name + ".script"), dir = Scratch(name);
    WriteFile(script, std::string("page 1006\n") + (ticked ? "check 2133 on\n" : "") +
                          "show 2134\npress cancel\n");
    std::filesystem::create_directories(dir);
    const ToolRun r =
        OnRoot("ui sheet --printer 'TAVO Demo' --script '" + script + "' --png '" + dir + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> list = LinesStartingWith(r.out, "control 2134 listbox ");
    ASSERT_FALSE(list.empty()) << r.out;
    EXPECT_NE(list.back().find(ticked ? " shown,enabled " : " shown,disabled "), std::string::npos)
        << list.back();
    const Pixels p = PixelsOf(dir + "/page-1006.png");
    ASSERT_GT(p.w, kX);
    ASSERT_GT(p.h, kY);
    EXPECT_EQ(p.At(kX, kY), ticked ? 0xFFFFFFu : 0xC0C0C0u);
  }
}

// Whether a picture holds a solid black block of w x h pixels anywhere.
bool HasBlackBlock(const Pixels& p, int w, int h) {
  for (int y = 0; y + h <= p.h; ++y)
    for (int x = 0; x + w <= p.w; ++x) {
      bool all = true;
      for (int j = 0; j < h && all; ++j)
        for (int i = 0; i < w && all; ++i) all = p.At(x + i, y + j) == 0;
      if (all) return true;
    }
  return false;
}

// The device sheet's pages are laid out at the document sheet's page size:
// every page of a sheet pictures at one size, both sheets are equally wide,
// and the device sheet is no taller than the document sheet, whose seven
// tabs may take a second row; no page of the device sheet (the options
// page among them) makes it larger.
TEST_F(TavoUiPicture, BothSheetsOpenAtOneSize) {
  std::vector<std::pair<int, int>> sheet_sizes;
  for (const std::string flag : {"", " --device"}) {
    SCOPED_TRACE(flag);
    std::set<std::pair<int, int>> sizes;
    const std::string sheet = "ui sheet --printer 'TAVO Demo'" + flag;
    std::vector<std::string> pages;
    for (const std::vector<std::string>& w : Words(OnRoot(sheet).out))
      if (w.size() > 3 && w[0] == "tab") pages.push_back(w[2]);
    ASSERT_GE(pages.size(), 2u);
    std::string steps;
    for (const std::string& page : pages) steps += "page " + page + "\n";
    const std::string script = Scratch("pages.script"),
                      dir = Scratch(flag.empty() ? "document" : "device");
    WriteFile(script, steps + "press cancel\n");
    std::filesystem::create_directories(dir);
    const ToolRun r = OnRoot(sheet + " --script '" + script + "' --png '" + dir + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& page : pages) {
      const Pixels pixels = PixelsOf(dir + "/page-" + page + ".png");
      ASSERT_GT(pixels.w, 0) << page;
      sizes.insert({pixels.w, pixels.h});
      EXPECT_EQ(sizes.size(), 1u) << page << " pictured at " << pixels.w << " x " << pixels.h;
    }
    sheet_sizes.push_back(*sizes.begin());
  }
  ASSERT_EQ(sheet_sizes.size(), 2u);
  EXPECT_EQ(sheet_sizes[0].first, sheet_sizes[1].first);
  EXPECT_LE(sheet_sizes[1].second, sheet_sizes[0].second);
}

// A static without a text listed as shown draws a picture: one whose node
// gives it none in the demo's description is laid out with no size, and
// the lines call it hidden, as every control that draws nothing (statics
// bound to the N-up, the print area, the margins ... were listed as shown
// on the sheets' pages and in the dialogs, drawing nothing). Two kinds
// draw nothing by design: the margin dialog's module collapses the group
// it does not use to a point of one pixel, which the lines list as it
// leaves it, and the version details' hidden-function spot is an empty
// static that takes Ctrl+Shift and a right double-click.
TEST_F(TavoUiPicture, ShownPictureControlsDrawAPicture) {
  const std::set<std::string> collapsed = {"1024 3182", "1024 3183", "1024 3188", "1024 3189",
                                           "1024 3193", "1024 3194", "1024 3198", "4027 3085"};
  std::vector<std::string> runs;
  for (const std::string flag : {"", " --device"}) {
    const std::string sheet = "ui sheet --printer 'TAVO Demo'" + flag;
    std::string steps;
    for (const std::vector<std::string>& w : Words(OnRootInProcess(sheet).out))
      if (w.size() > 2 && w[0] == "tab") steps += "page " + w[2] + "\n";
    const std::string script = Scratch(flag.empty() ? "document.script" : "device.script");
    WriteFile(script, steps + "press cancel\n");
    runs.push_back(sheet + " --script '" + script + "'");
  }
  for (const std::vector<std::string>& w :
       Words(OnRootInProcess("ui pages --printer 'TAVO Demo'").out))
    if (w.size() == 8 && w[7] == "offered" && (std::stoul(w[3], nullptr, 16) & 0x24) != 0 &&
        (std::stoul(w[3], nullptr, 16) & 0xbf00) == 0)
      runs.push_back("ui dialog --printer 'TAVO Demo' " + w[1]);
  ASSERT_GT(runs.size(), 20u);
  std::vector<std::string> blank;
  int pictures = 0;
  for (const std::string& run : runs) {
    const ToolRun r = OnRootInProcess(run);
    ASSERT_EQ(r.code, 0) << run << ": " << r.err;
    std::string page;
    for (const std::vector<std::string>& w : Words(r.out)) {
      if (w.size() > 1 && (w[0] == "page" || w[0] == "opened")) page = w[1];
      if (w.size() != 6 || w[0] != "control" || w[2] != "static" || w[4].rfind("shown", 0) != 0 ||
          w[5] != "\"\"")
        continue;
      const std::string out = Scratch("c.png");
      const ToolRun p = OnRootInProcess("ui picture --printer 'TAVO Demo' --control " + w[1] +
                                        " --page " + page + " -o '" + out + "'");
      ASSERT_EQ(p.code, 0) << page << " " << w[1] << ": " << p.err;
      ++pictures;
      if (InkOf(out).pixels == 0 && !collapsed.count(page + " " + w[1]))
        blank.push_back(page + " " + w[1]);
    }
  }
  EXPECT_GT(pictures, 0);
  std::string all;
  for (const std::string& b : blank) all += b + "\n";
  EXPECT_TRUE(blank.empty()) << blank.size() << " draw nothing (page, control):\n" << all;
}

// `ui dialog --png` pictures a dialog as the script left it before the
// step that closed it, as the sheets picture their dialogs: the picture is
// the one the script's own `png` step takes just before its last press
// (not the dialog as it first opened, without the typed values).
TEST_F(TavoUiPicture, ADialogIsPicturedAsTheScriptLeftIt) {
  struct Case {
    const char* dialog;
    const char* steps;  // ahead of the picture and the closing press
    const char* press;
  };
  const Case cases[] = {
      {"1017", "select 2364 #3\ntype 2365 \"Poster\"\n", "press ok\n"},
      {"1019", "type 2241 \"U1\"\n", "press cancel\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    const std::string dir = Scratch(std::string("shots-") + c.dialog);
    const std::string first = Scratch("first.png"), left = Scratch("left.png");
    const std::string script = Scratch("dialog.script");
    WriteFile(script, "png " + first + "\n" + c.steps + "png " + left + "\n" + c.press);
    const ToolRun r = OnRoot("ui dialog --printer 'TAVO Demo' --script '" + script + "' --png '" +
                             dir + "' " + c.dialog);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string shot = tavo_test::ReadWholeFile(dir + "/dialog-" + c.dialog + ".png");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot, tavo_test::ReadWholeFile(left));
    EXPECT_NE(shot, tavo_test::ReadWholeFile(first));
  }
}

// The nested sheet of the user quality sets opens as the two main sheets
// do: as wide as they are, each page the same size, and one Help in view,
// the sheet's (it was 714 x 585 with a Help on each page and one on the
// sheet).
TEST_F(TavoUiPicture, TheNestedSheetOpensAsTheMainSheetsDo) {
  const std::string dir = Scratch("main");
  std::filesystem::create_directories(dir);
  const std::string cancel = Scratch("cancel.script");
  WriteFile(cancel, "press cancel\n");
  ASSERT_EQ(
      OnRoot("ui sheet --printer 'TAVO Demo' --script '" + cancel + "' --png '" + dir + "'").code,
      0);
  const Pixels main = PixelsOf(dir + "/page-1001.png");
  ASSERT_GT(main.w, 0);
  const std::string script = Scratch("nested.script");
  std::string steps;
  for (const char* page : {"1021", "1038", "1029"})
    steps += std::string("page ") + page + "\nshow 9\npng " +
             Scratch(std::string("n") + page + ".png") + "\n";
  WriteFile(script, steps + "press cancel\n");
  const ToolRun r = OnRoot("ui dialog --printer 'TAVO Demo' --script '" + script + "' 1021");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* page : {"1021", "1038", "1029"}) {
    SCOPED_TRACE(page);
    const Pixels p = PixelsOf(Scratch(std::string("n") + page + ".png"));
    EXPECT_EQ(p.w, main.w);
    EXPECT_LE(p.h, main.h);
  }
  // Each page's own Help is hidden; the sheet's serves.
  int pages_help = 0;
  for (const std::string& line : LinesStartingWith(r.out, "control 9 button ")) {
    if (line.find("_HELP ") == std::string::npos) continue;  // the sheet's own
    ++pages_help;
    EXPECT_NE(line.find(" hidden,"), std::string::npos) << line;
  }
  EXPECT_GE(pages_help, 2) << r.out;
}

// The maintenance dialog's preset cells show each preset's picture above
// its name, as the Preset page's favourites do, drawn from the preset's
// own settings: the first preset turned to landscape draws another
// dialog, not the names alone, the same either way.

TEST_F(TavoUiPicture, MaintenanceCellsShowTheirPresetsPictures) {
  const std::string script = Scratch("cancel.script");
  WriteFile(script, "press cancel\n");
  auto shot = [&](const std::string& name) {
    const std::string dir = Scratch(name);
    std::filesystem::create_directories(dir);
    const ToolRun r = OnRoot("ui dialog --printer 'TAVO Demo' --script '" + script + "' --png '" +
                             dir + "' 1007");
    EXPECT_EQ(r.code, 0) << r.err;
    return tavo_test::ReadWholeFile(dir + "/dialog-1007.png");
  };
  const std::string portrait = shot("portrait");
  ASSERT_EQ(portrait.substr(1, 3), "PNG");
  // A cell is wider than its picture: beside the picture is the cell's
  // background, not the black of an unfilled work bitmap.
  const Pixels pixels = PixelsOf(Scratch("portrait") + "/dialog-1007.png");
  ASSERT_GT(pixels.w, 0);
  EXPECT_FALSE(HasBlackBlock(pixels, 4, 20));
  const std::string file = root_ + "/c/_tavo/DEFAULT1.ksr";
  std::string preset = tavo_test::ReadWholeFile(file);
  const std::string key = "\ndmOrientation=1";
  const size_t at = preset.find(key);
  ASSERT_NE(at, std::string::npos) << preset;
  preset[at + key.size() - 1] = '2';
  WriteFile(file, preset);
  const std::string landscape = shot("landscape");
  ASSERT_EQ(landscape.substr(1, 3), "PNG");
  EXPECT_NE(portrait, landscape);
}

}  // namespace
}  // namespace tavo_cli_test
