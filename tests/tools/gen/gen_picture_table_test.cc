// The generator of the picture position table: the shipped picture list
// builds, and damaged lines stop the build with the line at fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
       .to = "6001 0x50 0 0 108 91",
       .message = "picture 6001 given twice"},
      {.name = "id below the range",
       .match = "6002 ",
       .to = "6000 0 0 0 1 1",
       .message = "picture id out of 6001-8504"},
      {.name = "id above the range",
       .match = "6002 ",
       .to = "8505 0 0 0 1 1",
       .message = "bad number '8505'"},
      {.name = "unknown flags",
       .match = "6801 ",
       .to = "6801 4 99 25 13 13",
       .message = "flags must be 0, 0x50 or 2"},
      {.name = "empty size",
       .match = "6801 ",
       .to = "6801 0 99 25 0 13",
       .message = "bad number '0'"},
      {.name = "offset past 16 bits",
       .match = "6801 ",
       .to = "6801 0 40000 25 13 13",
       .message = "bad number '40000'"},
      {.name = "missing field",
       .match = "6801 ",
       .to = "6801 0 99 25 13",
       .message = "expected ID FLAGS X Y WIDTH HEIGHT"},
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

}  // namespace
