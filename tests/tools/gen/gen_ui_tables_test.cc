// The generator of the user-interface module's tables: the shipped data
// builds, and damaged data stops the build with the line at fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/whole_file.h"
#include "tests/tools/gen/generator_run.h"

namespace {

// Feeds the generator one file through RunOnFile, not the data folder that RunGenerator passes.
// The output lies beside data/ in the temporary folder, so it goes with that folder at the end.
class GenUiTables : public tavo_test::GeneratorRun {
 protected:
  void SetUp() override { CopyData(TAVO_UI_DATA_DIR); }
  Path Data() const { return dir_ / "data" / "module_tables.txt"; }
  Path Output() const { return dir_ / "out.cc"; }
  int Run() { return RunOnFile(TAVO_GEN_UI_TABLES, Data(), Output()); }
};

TEST_F(GenUiTables, ShippedDataGivesEveryTableItsEndRow) {
  ASSERT_EQ(Run(), 0) << err_;
  const std::string out = tavo_test::ReadWholeFile(Output());
  // The row counts are pinned as the generator prints them, so adding or dropping a row in the
  // shipped tables means changing the number here too.
  EXPECT_NE(out.find("static_assert(kUiCommonRowCount == 35);"), std::string::npos);
  EXPECT_NE(out.find("static_assert(kUiNoteRowCount == 17);"), std::string::npos);
  EXPECT_NE(out.find("    {-1, -1, -1},\n};"), std::string::npos);
  EXPECT_NE(out.find("static_assert(kUiTrayLabelCount == 58);"), std::string::npos);
  EXPECT_NE(out.find("    {2811, 29},\n    {0, 0},\n};"), std::string::npos);
  // The empty output-tray table is its end row alone.
  EXPECT_NE(out.find("kUiOutputTrayRegions[kUiOutputTrayRegionCount + 1] = {\n"
                     "    {kUiTrayRegionKind, {0, 0, 0, 0}, 0, 0, 0, 0, nullptr},\n};"),
            std::string::npos);
}

TEST_F(GenUiTables, DamagedLinesStopTheBuildNamingTheLine) {
  struct Case {
    const char* name = "";
    // A trailing blank in the prefix ends the number: "146 " takes the line of 146 but not one
    // that starts with 1460.
    const char* match = "";  // the first line starting with this is replaced
    const char* to = "";
    const char* message = "";
  };
  // 40000 would fit an unsigned 16-bit field, so its refusal shows a lower limit there; the tray
  // label is tried at 65536, the first value past 65535. The region is empty because its first and
  // third numbers are both 123.
  const Case cases[] = {
      {.name = "unknown table",
       .match = "table nup",
       .to = "table n-up",
       .message = "unknown table 'n-up'"},
      {.name = "table twice",
       .match = "table nup",
       .to = "table common",
       .message = "table common given twice"},
      {.name = "code past 16 bits",
       .match = "10049 ",
       .to = "10049 -1 40000",
       .message = "bad number '40000'"},
      {.name = "missing field", .match = "10050 ", .to = "10050 -1", .message = "expected"},
      {.name = "note without its first condition",
       .match = "146 ",
       .to = "146 - - - - 0 1",
       .message = "a note needs its first condition"},
      {.name = "bad value pair",
       .match = "147 ",
       .to = "147 10056=1 - 10057 - 0 1",
       .message = "expected SETTING:VALUE"},
      {.name = "empty region",
       .match = "123 ",
       .to = "123 61 123 78 - 13114 10018=0",
       .message = "an empty region"},
      {.name = "tray label past 16 bits",
       .match = "2410 ",
       .to = "2410 65536",
       .message = "bad number '65536'"},
      {.name = "tray label without its tray",
       .match = "2412 ",
       .to = "2412",
       .message = "expected CONTROL TRAY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CopyData makes a new folder and overwrites dir_, while TearDown removes only the last one.
    // Removing the old folder first avoids leaving one behind per case, and the new copy drops the
    // previous case's damage.
    std::filesystem::remove_all(dir_);
    CopyData(TAVO_UI_DATA_DIR);
    const std::string match = c.match;
    const int line = ReplaceDataLines(
        "module_tables.txt", [&](const std::string& l) { return l.rfind(match, 0) == 0; }, c.to,
        true);
    // 0 means that no line of the shipped data starts with the prefix, so nothing was damaged and
    // the run would prove nothing.
    ASSERT_GT(line, 0);
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(err_.find("module_tables.txt:" + std::to_string(line) + ": " + c.message),
              std::string::npos)
        << err_;
  }
}

}  // namespace
