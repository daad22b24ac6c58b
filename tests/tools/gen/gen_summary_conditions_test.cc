// The generator of the settings summary's show conditions: the shipped data
// builds every table with its end row, and damaged data stops the build
// with the line at fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/whole_file.h"
#include "tests/tools/gen/generator_run.h"

namespace {

class GenSummaryConditions : public tavo_test::GeneratorRun {
 protected:
  void SetUp() override { CopyData(TAVO_UI_DATA_DIR); }
  Path Data() const { return dir_ / "data" / "summary_conditions.txt"; }
  Path Output() const { return dir_ / "out.cc"; }
  int Run() { return RunOnFile(TAVO_GEN_SUMMARY_CONDITIONS, Data(), Output()); }
};

TEST_F(GenSummaryConditions, ShippedDataGivesEveryTableItsEndRow) {
  ASSERT_EQ(Run(), 0) << err_;
  const std::string out = tavo_test::ReadWholeFile(Output());
  for (const char* text : {
           "static_assert(kDlgShowEqualCount == 19);",
           "static_assert(kDlgShowOccurrenceTwoCount == 17);",
           "static_assert(kDlgShowOneOfCount == 0);",
           // A one-condition occurrence row has no second setting.
           "    {1201, 1, 56, 1, 0, 0},\n",
           "    {1050, 67, 1, 95, 3, 95, 4},\n    {0, 0, 0, 0, 0, 0, 0},\n};",
           // The empty one-of table is its end row alone.
           "kDlgShowOneOf[kDlgShowOneOfCount + 1] = {\n    {0, 0, {-1, -1, -1, -1}},\n};",
       }) {
    EXPECT_NE(out.find(text), std::string::npos) << text;
  }
}

TEST_F(GenSummaryConditions, DamagedLinesStopTheBuildNamingTheLine) {
  struct Case {
    const char* name = "";
    const char* match = "";  // the first line starting with this is replaced
    const char* to = "";
    const char* message = "";
  };
  const Case cases[] = {
      {.name = "unknown table",
       .match = "table both",
       .to = "table all",
       .message = "unknown table 'all'"},
      {.name = "table twice",
       .match = "table both",
       .to = "table equal",
       .message = "table equal given twice"},
      {.name = "missing value",
       .match = "1006 ",
       .to = "1006 87",
       .message = "expected LABEL SETTING VALUE"},
      {.name = "label 0", .match = "1007 ", .to = "0 87 3", .message = "bad number '0'"},
      {.name = "occurrence twice",
       .match = "1021 1 ",
       .to = "1021 0 60 1 117 2",
       .message = "occurrence 0 of label 1021 twice"},
      {.name = "value past 16 bits",
       .match = "1047 ",
       .to = "1047 67 1 95 70000 95 3",
       .message = "bad number '70000'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    CopyData(TAVO_UI_DATA_DIR);
    const std::string match = c.match;
    const int line = ReplaceDataLines(
        "summary_conditions.txt", [&](const std::string& l) { return l.rfind(match, 0) == 0; },
        c.to, true);
    ASSERT_GT(line, 0);
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(err_.find("summary_conditions.txt:" + std::to_string(line) + ": " + c.message),
              std::string::npos)
        << err_;
  }
}

}  // namespace
