// `tavo ui tables`, `tavo ui fonts` and the --ui builds of the settings
// commands.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

using TavoUiTables = TavoDemoMachine;

// Splitting with getline keeps an empty field between two tabs, so "a\t\tb" gives three fields,
// but a tab that ends the line adds none after it: "a\t" gives one. An empty line gives no fields
// at all. The column counts checked below rest on this.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  return out;
}

TEST(TavoUiTablesRun, PrintsEachTableInOrderWithItsRows) {
  const ToolRun r = Tavo("ui tables");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  struct Table {
    std::string name;
    size_t rows = 0;
    size_t fields = 0;
  };
  // Listed in print order, since the walk below matches tables by position. A table without rows
  // still prints its heading, as "table output-trays 0"; its column count is then never compared.
  const std::vector<Table> expected = {{.name = "common", .rows = 35, .fields = 3},
                                       {.name = "nup", .rows = 5, .fields = 2},
                                       {.name = "notes", .rows = 17, .fields = 7},
                                       {.name = "input-trays", .rows = 2, .fields = 7},
                                       {.name = "output-trays", .rows = 0, .fields = 7}};
  const std::vector<std::string> lines = Lines(r.out);
  // The next unread line, shared by both loops: a heading moves it by one and each row by one, so
  // after a table's rows it stands on the next heading.
  size_t at = 0;
  // One slot for each entry of `expected`; a sixth table needs a larger array, or `rows_of[t]`
  // runs past its end.
  std::vector<std::vector<std::string>> rows_of[5];
  for (size_t t = 0; t < expected.size(); ++t) {
    SCOPED_TRACE(expected[t].name);
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at++], "table " + expected[t].name + " " + std::to_string(expected[t].rows));
    for (size_t i = 0; i < expected[t].rows; ++i, ++at) {
      // An assertion that ends the test, because the next lines index `lines[at]` and short output
      // would be read past its end.
      ASSERT_LT(at, lines.size());
      rows_of[t].push_back(Fields(lines[at]));
      EXPECT_EQ(rows_of[t].back().size(), expected[t].fields) << lines[at];
    }
  }
  // Nothing may follow the last table: 5 headings and 59 rows make 64 lines.
  EXPECT_EQ(at, lines.size());
  // Telling rows: the first and last common rows, the largest N-up kind, a
  // note with two value pairs, a region with its condition.
  EXPECT_EQ(rows_of[0][0], (std::vector<std::string>{"10049", "-1", "5"}));
  // Index 34 is the last of the 35 rows. It exists here, as missing lines would already have ended
  // the test.
  EXPECT_EQ(rows_of[0][34], (std::vector<std::string>{"10103", "-1", "33"}));
  EXPECT_EQ(rows_of[1][4], (std::vector<std::string>{"4", "16"}));
  EXPECT_EQ(rows_of[2][12], (std::vector<std::string>{"354", "10012=607", "-", "-",
                                                      "10013:1,10012:605", "0", "1"}));
  EXPECT_EQ(rows_of[3][1],
            (std::vector<std::string>{"159", "71", "170", "83", "10018", "13113", "-"}));
}

TEST_F(TavoUiTables, FontsAndTheirSubstitutes) {
  const ToolRun r = OnRoot(
      "ui fonts --printer \"TAVO Demo\" --subst Arial --subst arial --subst \"Courier New\"");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "count 5\n"
            "font 0 \"Courier\"\n"
            "font 1 \"Letter Gothic\"\n"
            "font 2 \"Prestige Elite\"\n"
            "font 3 \"Line Printer\"\n"
            "font 4 \"Barcode Cartridge\"\n"
            "subst \"Arial\" \"Helvetica\"\n"
            "subst \"arial\" \"Courier\"\n"  // letter case counts: printer font 0
            "subst \"Courier New\" \"Courier\"\n");
  ExpectRefused(OnRoot("ui fonts --printer Nowhere"), "Nowhere", 1);
}

TEST_F(TavoUiTables, SettingsCommandsBuildUnderTheModulesTable) {
  // Both builds at once are a usage error.
  const std::vector<std::string> both = {
      "settings show --printer \"TAVO Demo\" --ui --graphics",
      "settings merge --printer \"TAVO Demo\" --devmode x.bin -o y.bin --ui --graphics"};
  // The test never writes x.bin, so the clash of options has to be reported ahead of any trouble
  // with that file.
  for (const std::string& command : both) {
    SCOPED_TRACE(command);
    ExpectRefused(OnRoot(command), "--ui and --graphics", 2);
  }
  // The module's table changes no stored default: the same settings.
  const ToolRun plain = OnRoot("settings show --printer \"TAVO Demo\" --raw");
  const ToolRun ui = OnRoot("settings show --printer \"TAVO Demo\" --raw --ui");
  ASSERT_EQ(ui.code, 0) << ui.err;
  EXPECT_EQ(ui.out, plain.out);

  const std::string dm = Scratch("ui.bin");
  const ToolRun set = OnRoot("settings set --raw --printer \"TAVO Demo\" --ui -o \"" + dm +
                             "\" dmOrientation=2 tdmUseUserMacro=1");
  // Stops here on failure, since the merge below reads the file this command writes.
  ASSERT_EQ(set.code, 0) << set.err;
  EXPECT_NE(set.out.find("dmOrientation 1 2"), std::string::npos) << set.out;
  const ToolRun merged = OnRoot("settings merge --printer \"TAVO Demo\" --ui --devmode \"" + dm +
                                "\" -o \"" + Scratch("out.bin") + "\"");
  ASSERT_EQ(merged.code, 0) << merged.err;
  // This takes the orientation from its own --set, not from either file written above.
  const ToolRun check =
      OnRoot("desc check --printer \"TAVO Demo\" --ui --set dmOrientation=2 dmOrientation");
  ASSERT_EQ(check.code, 0) << check.err;
  EXPECT_NE(check.out.find("dmOrientation 2"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace tavo_cli_test
