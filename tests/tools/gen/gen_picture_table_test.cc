// The generator of the picture position table: the shipped picture list
// builds, and damaged lines stop the build with the line at fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/dib_check.h"
#include "platform/system/resource_file.h"
#include "tests/support/whole_file.h"
#include "tests/tools/gen/generator_run.h"

namespace {

class GenPictureTable : public tavo_test::GeneratorRun {
 protected:
  void SetUp() override { CopyData(TAVO_RES_DATA_DIR); }
  Path Data() const { return dir_ / "data" / "pictures.txt"; }
  Path Output() const { return dir_ / "out.cc"; }
  int Run() { return RunOnFile(TAVO_GEN_PICTURE_TABLE, Data(), Output()); }
  // The resource file the generator makes for `module` ("resource",
  // "image"), kept as DIR/MODULE.res; none when it fails or cannot be read.
  std::optional<platform::res::ResourceFile> Bitmaps(const std::string& module) const {
    const Path out = dir_ / (module + ".res");
    const std::string cmd = "'" + std::string(TAVO_GEN_PICTURE_TABLE) + "' --bitmaps " + module +
                            " '" + Data().string() + "' '" + out.string() + "'";
    if (std::system(cmd.c_str()) != 0) {
      ADD_FAILURE() << "the generator failed: " << cmd;
      return std::nullopt;
    }
    const std::string bytes = tavo_test::ReadWholeFile(out);
    std::string why;
    auto file =
        platform::res::ResourceFile::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), &why);
    if (!file) ADD_FAILURE() << module << ".res: " << why;
    return file;
  }
};

TEST_F(GenPictureTable, ShippedListGivesRowsAndTheEndRow) {
  ASSERT_EQ(Run(), 0) << err_;
  const std::string out = tavo_test::ReadWholeFile(Output());
  EXPECT_NE(out.find("    {6001, 0, 0, 0, 0x50, 108, 91, 0, 0, 0},\n"), std::string::npos);
  EXPECT_NE(out.find("    {7688, 0, 160, 68, 0x0, 11, 15, 0, 0, 0},\n"), std::string::npos);
  EXPECT_NE(out.find("    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},\n};"), std::string::npos);
}

TEST_F(GenPictureTable, DamagedLinesStopTheBuildNamingTheLine) {
  struct Case {
    const char* name = "";
    const char* match = "";  // the first line starting with this is replaced
    const char* to = "";
    const char* message = "";
  };
  const Case cases[] = {
      {.name = "id twice",
       .match = "6002 ",
       .to = "6001 0x50 0 0 108 91 resource 8 no",
       .message = "picture 6001 given twice"},
      {.name = "id below the range",
       .match = "6002 ",
       .to = "6000 0 0 0 1 1 resource 8 no",
       .message = "picture id out of 6001-8504"},
      {.name = "id above the range",
       .match = "6002 ",
       .to = "8505 0 0 0 1 1 image 8 no",
       .message = "bad number '8505'"},
      {.name = "unknown flags",
       .match = "6801 ",
       .to = "6801 4 99 25 13 13 image 8 yes",
       .message = "flags must be 0, 0x50 or 2"},
      {.name = "empty size",
       .match = "6801 ",
       .to = "6801 0 99 25 0 13 image 8 yes",
       .message = "bad number '0'"},
      {.name = "offset past 16 bits",
       .match = "6801 ",
       .to = "6801 0 40000 25 13 13 image 8 yes",
       .message = "bad number '40000'"},
      {.name = "missing field",
       .match = "6801 ",
       .to = "6801 0 99 25 13 image 8 yes",
       .message = "expected ID FLAGS X Y WIDTH HEIGHT MODULE BPP KEY"},
      {.name = "unknown module",
       .match = "6801 ",
       .to = "6801 0 99 25 13 13 screen 8 yes",
       .message = "module must be resource or image"},
      {.name = "unknown depth",
       .match = "6801 ",
       .to = "6801 0 99 25 13 13 image 16 yes",
       .message = "bits a pixel must be 4, 8 or 24"},
      {.name = "unknown key word",
       .match = "6801 ",
       .to = "6801 0 99 25 13 13 image 8 maybe",
       .message = "key must be yes or no"},
      {.name = "key colour of a 24-bit bitmap",
       .match = "6801 ",
       .to = "6801 0 99 25 13 13 image 24 yes",
       .message = "a 24-bit bitmap has no key colour"},
      {.name = "short bitmap line",
       .match = "bitmap 220 ",
       .to = "bitmap 220 9 5 resource 8",
       .message = "expected bitmap ID WIDTH HEIGHT MODULE BPP KEY"},
      {.name = "cursor twice",
       .match = "cursor 8001 ",
       .to = "cursor 8000 32 32 resource 4",
       .message = "cursor 8000 given twice"},
      {.name = "short icon line",
       .match = "icon 6001 ",
       .to = "icon 6001 32 32 resource",
       .message = "expected icon ID WIDTH HEIGHT MODULE BPP"},
      {.name = "icon depth",
       .match = "icon 6001 ",
       .to = "icon 6001 32 32 resource 1",
       .message = "bits a pixel must be 4 or 8"},
      {.name = "bitmap id twice",
       .match = "bitmap 221 ",
       .to = "bitmap 220 9 5 resource 8 yes",
       .message = "picture 220 given twice"},
      {.name = "unknown drawing",
       .match = "draw printer ",
       .to = "draw scanner 6800",
       .message = "unknown drawing scanner"},
      {.name = "pages a sheet cannot hold",
       .match = "draw pages9 ",
       .to = "draw pages3 6208",
       .message = "unknown drawing pages3"},
      {.name = "drawing without a picture",
       .match = "draw printer ",
       .to = "draw printer",
       .message = "expected draw KIND ID..."},
      {.name = "picture drawn twice",
       .match = "draw pages4 ",
       .to = "draw pages4 6204 6201",
       .message = "picture 6201 drawn twice"},
      {.name = "drawing of a picture not in the list",
       .match = "draw pages9 ",
       .to = "draw pages9 6208 8400",
       .message = "draw names picture 8400, not in the list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    CopyData(TAVO_RES_DATA_DIR);
    const std::string match = c.match;
    const int line = ReplaceDataLines(
        "pictures.txt", [&](const std::string& l) { return l.rfind(match, 0) == 0; }, c.to, true);
    ASSERT_GT(line, 0);
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(err_.find("pictures.txt:" + std::to_string(line) + ": " + c.message),
              std::string::npos)
        << err_;
  }
}

TEST_F(GenPictureTable, PlaceholdersGoToTheModuleTheirLineNames) {
  struct Case {
    const char* module = "";
    std::vector<uint32_t> ids{};  // a few of the module's
    std::vector<uint32_t> absent{};
  };
  const Case cases[] = {
      {.module = "resource", .ids = {6001, 6006, 220, 222}, .absent = {6801, 7006}},
      {.module = "image", .ids = {6801, 7688, 7006}, .absent = {6001, 220}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const auto file = Bitmaps(c.module);
    ASSERT_TRUE(file.has_value());
    std::string why;
    for (uint32_t id : c.ids) {
      SCOPED_TRACE(id);
      const platform::res::ResourceEntry* e = file->FindExact(2, id, 0);
      ASSERT_NE(e, nullptr);
      platform::gdi::DibLayout layout;
      uint64_t offset = 0;
      const auto payload = file->Payload(*e);
      EXPECT_TRUE(
          platform::gdi::ParsePackedDib(payload.data(), payload.size(), &layout, &offset, &why))
          << why;
    }
    for (uint32_t id : c.absent) EXPECT_EQ(file->FindExact(2, id, 0), nullptr) << id;
  }
  // 6801 (13 x 13, 8 bits, transparent): the key colour in its corner,
  // the frame one pixel in.
  const std::string bytes = tavo_test::ReadWholeFile(dir_ / "image.res");
  std::string why;
  auto file =
      platform::res::ResourceFile::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), &why);
  ASSERT_TRUE(file.has_value());
  const auto payload = file->Payload(*file->FindExact(2, 6801, 0));
  platform::gdi::DibLayout layout;
  uint64_t offset = 0;
  ASSERT_TRUE(
      platform::gdi::ParsePackedDib(payload.data(), payload.size(), &layout, &offset, &why));
  EXPECT_EQ(layout.width, 13);
  EXPECT_EQ(layout.height, 13);
  EXPECT_EQ(layout.bpp, 8u);
  // Rows run bottom-up: row 0 of the data is the bottom row.
  const uint8_t corner = payload[offset];
  const uint8_t frame = payload[offset + layout.stride + 1];
  const RGBQUAD key = layout.colors[corner];
  EXPECT_EQ(key.rgbRed, 0xCC);
  EXPECT_EQ(key.rgbGreen, 0x00);
  EXPECT_EQ(key.rgbBlue, 0x33);
  EXPECT_EQ(layout.colors[frame].rgbRed, 0);
}

// The draw lines' pictures are line art, each as its kind draws it: the
// N-up choices hold their pages, the duplex choices their bound sheets,
// and a sheet has its grey lines of text, which no framed box with an id
// has.
TEST_F(GenPictureTable, DrawLinesGiveLineArt) {
  const auto file = Bitmaps("resource");
  ASSERT_TRUE(file.has_value());
  std::string why;
  // Each pixel's colour of a 4- or 8-bit picture, bottom-up as stored.
  auto colours = [&](uint32_t id) {
    std::vector<RGBQUAD> out_pixels;
    const platform::res::ResourceEntry* e = file->FindExact(2, id, 0);
    if (e == nullptr) return out_pixels;
    const auto payload = file->Payload(*e);
    platform::gdi::DibLayout layout;
    uint64_t offset = 0;
    if (!platform::gdi::ParsePackedDib(payload.data(), payload.size(), &layout, &offset, &why))
      return out_pixels;
    for (int32_t y = 0; y < layout.height; ++y)
      for (int32_t x = 0; x < layout.width; ++x) {
        const uint64_t row = offset + static_cast<uint64_t>(y) * layout.stride;
        if (layout.bpp == 8) {
          out_pixels.push_back(layout.colors[payload[row + x]]);
        } else {
          const uint8_t b = payload[row + x / 2];
          out_pixels.push_back(layout.colors[x % 2 == 0 ? b >> 4 : b & 0xF]);
        }
      }
    return out_pixels;
  };
  auto count = [](const std::vector<RGBQUAD>& px, uint8_t level) {
    return std::count_if(px.begin(), px.end(), [&](const RGBQUAD& q) {
      return q.rgbRed == level && q.rgbGreen == level && q.rgbBlue == level;
    });
  };
  const auto sheet = colours(6001), two = colours(6201), two_again = colours(6202),
             four = colours(6204), nine = colours(6208);
  ASSERT_FALSE(sheet.empty());
  EXPECT_GT(count(sheet, 0x80), 50);  // lines of text
  EXPECT_GT(count(sheet, 0), 100);    // the sheet's edge
  // One draw line, one drawing: both layouts of two pages a sheet.
  ASSERT_EQ(two.size(), two_again.size());
  EXPECT_EQ(std::memcmp(two.data(), two_again.data(), two.size() * sizeof(RGBQUAD)), 0);
  // More pages' edges.
  EXPECT_GT(count(four, 0), count(two, 0));
  EXPECT_GT(count(nine, 0), count(four, 0));
  EXPECT_EQ(count(colours(6314), 0x80), 0);  // no draw line: the framed box
  // The duplex types' pictures: sheets with their text, each drawn its own
  // way (the long and short edge bound, the booklet opened).
  const std::vector<RGBQUAD> duplex[] = {colours(6329), colours(6328), colours(6327)};
  for (size_t i = 0; i < std::size(duplex); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(duplex[i].size(), 91u * 51u);
    EXPECT_GT(count(duplex[i], 0x80), 20);
    EXPECT_GT(count(duplex[i], 0), 100);
    for (size_t j = 0; j < i; ++j)
      EXPECT_NE(std::memcmp(duplex[i].data(), duplex[j].data(), duplex[i].size() * sizeof(RGBQUAD)),
                0)
          << j;
  }
}

// The cursors and icons go to their module as masked images: the corner
// transparent under the mask, the drawing (a frame, or the line art of
// the picture of the same id) opaque.
TEST_F(GenPictureTable, CursorsAndIconsAreMaskedImagesOfTheirModule) {
  const auto file = Bitmaps("resource");
  ASSERT_TRUE(file.has_value());
  std::string why;
  struct Case {
    uint32_t type = 0;
    uint32_t id = 0;
  };
  for (const Case& c : {Case{1, 8000}, Case{1, 8001}, Case{3, 6001}, Case{3, 6046}}) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.id));
    const platform::res::ResourceEntry* e = file->FindExact(c.type, c.id, 0);
    ASSERT_NE(e, nullptr);
    const auto payload = file->Payload(*e);
    platform::gdi::IconLayout icon;
    ASSERT_TRUE(platform::gdi::ParsePackedIcon(payload.data(), payload.size(), &icon, &why)) << why;
    EXPECT_EQ(icon.image.width, 32);
    EXPECT_EQ(icon.image.height, 32);
    // Bottom-up rows: the first mask byte holds the bottom-left corner.
    EXPECT_NE(payload[icon.mask_offset] & 0x80, 0) << "corner transparent";
    int opaque = 0;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x)
        opaque +=
            (payload[icon.mask_offset + y * icon.mask.stride + x / 8] & (0x80 >> (x % 8))) == 0;
    EXPECT_GT(opaque, 60) << "drawing opaque";
  }
  EXPECT_EQ(file->FindExact(1, 6001, 0), nullptr);
  EXPECT_EQ(file->FindExact(3, 8000, 0), nullptr);
}

}  // namespace
