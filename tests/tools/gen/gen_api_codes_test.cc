// The companion interface's code generator as the build runs it: the header
// of status codes and capability IDs by name it writes from the real data,
// and its refusal of names that do not match their rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/whole_file.h"
#include "tests/tools/gen/generator_run.h"

namespace {

namespace fs = std::filesystem;
using tavo_test::ReadWholeFile;

class GenApiCodes : public tavo_test::GeneratorRun {
 protected:
  void SetUp() override { CopyData(TAVO_API_DATA_DIR); }

  fs::path Header() const { return dir_ / "api_codes.h"; }

  int Run() { return RunGenerator(TAVO_GEN_API_CODES, {Header()}); }

  // Replaces the first line of status_names.txt equal to `from` by `to`.
  bool EditName(const std::string& from, const std::string& to) {
    return ReplaceDataLines(
               "status_names.txt", [&](const std::string& line) { return line == from; }, to,
               true) != 0;
  }
};

TEST_F(GenApiCodes, NamesEveryStatusCodeAndCapability) {
  ASSERT_EQ(Run(), 0) << err_;
  const std::string header = ReadWholeFile(Header());
  for (const char* line : {
           " kApiStatusSettingsFile = 1;",
           " kApiStatusIdentity = 50;",
           " kApiStatusFolding = 79;",
           " kApiStatusAdjustObject = 257;",
           " kApiStatusColourMatchingMode = 269;",
           // A capability's short name, its words joined.
           " kApiCapFixed1 = 1;",
           " kApiCapSourceNames = 3;",
           " kApiCapMediaTypeLongNames = 127;",
           " kApiCapMatchingModeNames = 282;",
           // The special ID keeps its hexadecimal form.
           " kApiCapColourMachine = 0x30000;",
       }) {
    EXPECT_NE(header.find(line), std::string::npos) << line;
  }
}

TEST_F(GenApiCodes, RefusesNamesThatDoNotMatchTheRows) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    std::string message;
  };
  const Case kCases[] = {
      {"a row without a name", "269 ColourMatchingMode", "",
       "status code 269 of status_rows.txt has no name"},
      {"a name out of the rows' order", "2 Source", "3 Source",
       ":4: code 3 is not the next row of status_rows.txt"},
      {"a name given twice", "3 MediaType", "3 Source", ":5: name repeated"},
      {"a name that is no identifier", "4 OutputTray", "4 output-tray", ":6: expected: code Name"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(EditName(c.from, c.to));
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(Header()));
  }
}

}  // namespace
