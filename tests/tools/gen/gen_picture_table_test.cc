// The generator of the picture position table: the shipped picture list
// builds, and damaged lines stop the build with the line at fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/dib_check.h"
#include "platform/system/resource_file.h"
#include "tests/tools/gen/generator_run.h"

namespace {

class GenPictureTable : public tavo_test::GeneratorRun {
 protected:
  void SetUp() override { CopyData(TAVO_RES_DATA_DIR); }
  Path Data() const { return dir_ / "data" / "pictures.txt"; }
  Path Output() const { return dir_ / "out.cc"; }
  int Run() { return RunOnFile(TAVO_GEN_PICTURE_TABLE, Data(), Output()); }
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
    const Path out = dir_ / (std::string(c.module) + ".res");
    const std::string cmd = "'" + std::string(TAVO_GEN_PICTURE_TABLE) + "' --bitmaps " + c.module +
                            " '" + Data().string() + "' '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string bytes = tavo_test::ReadWholeFile(out);
    std::string why;
    auto file =
        platform::res::ResourceFile::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), &why);
    ASSERT_TRUE(file.has_value()) << why;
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

// The cursors and icons go to their module as masked images: the corner
// transparent under the mask, the frame drawn.
TEST_F(GenPictureTable, CursorsAndIconsAreMaskedImagesOfTheirModule) {
  const Path out = dir_ / "resource.res";
  const std::string cmd = "'" + std::string(TAVO_GEN_PICTURE_TABLE) + "' --bitmaps resource '" +
                          Data().string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string bytes = tavo_test::ReadWholeFile(out);
  std::string why;
  auto file =
      platform::res::ResourceFile::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), &why);
  ASSERT_TRUE(file.has_value()) << why;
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
    EXPECT_EQ(payload[icon.mask_offset + icon.mask.stride] & 0x40, 0) << "frame opaque";
  }
  EXPECT_EQ(file->FindExact(1, 6001, 0), nullptr);
  EXPECT_EQ(file->FindExact(3, 8000, 0), nullptr);
}

}  // namespace
