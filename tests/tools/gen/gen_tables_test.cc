// The table generator as the build runs it: the header of setting IDs it
// writes, and its refusal of data that would give two settings one name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/gen/generator_run.h"

namespace {

namespace fs = std::filesystem;
using tavo_test::ReadWholeFile;

class GenTables : public tavo_test::GeneratorRun {
 protected:
  void SetUp() override { CopyData(TAVO_STG_DATA_DIR); }

  fs::path Ids() const { return dir_ / "setting_ids.h"; }

  int Run() { return RunGenerator(TAVO_GEN_TABLES, {dir_ / "table.cc", Ids()}); }

  // Replaces the member_names.txt lines starting with `from` by `to`;
  // returns the line number of the last.
  int EditMember(const std::string& from, const std::string& to) {
    return ReplaceDataLines(
        "member_names.txt", [&](const std::string& line) { return line.rfind(from, 0) == 0; }, to,
        false);
  }
};

TEST_F(GenTables, NamesTheSettingsByMember) {
  ASSERT_EQ(Run(), 0) << err_;
  const std::string ids = ReadWholeFile(Ids());
  for (const char* line : {
           " kStgIdPaperSize = 8;",
           " kStgIdCustomFunc31 = 1493;",
           " kStgIdLockDstResolutionBoth = 10434;",
           // A state setting, named by its identifier.
           " kStgIdFolvane = 704;",
           // dmMediaType and tdmMediaType keep their families ...
           " kStgIdDmMediaType = 29;",
           " kStgIdTdmMediaType = 54;",
       }) {
    EXPECT_NE(ids.find(line), std::string::npos) << line;
  }
  // ... and the bare name names neither.
  EXPECT_EQ(ids.find("kStgIdMediaType "), std::string::npos);
  // Unnamed rows without an identifier get no constant.
  EXPECT_EQ(ids.find(" = 723;"), std::string::npos);
}

TEST_F(GenTables, RefusesNamesItCannotKeepApart) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    size_t reported;  // the edit whose line the error names
    std::string message;
  };
  const Case kCases[] = {
      {"a member without a family",
       {{"12 dmCopies", "12 Copies"}},
       0,
       "member name 'Copies' has no dm, tdm or wdm family"},
      // tdmCopyX and wdmCopyX keep their families; the first then meets
      // dmTdmCopyX.
      {"a name still shared behind the families",
       {{"11 dmScale", "11 dmTdmCopyX"},
        {"12 dmCopies", "12 tdmCopyX"},
        {"13 dmDefaultSource", "13 wdmCopyX"}},
       1,
       "kStgIdTdmCopyX would name both dmTdmCopyX and tdmCopyX"},
      {"names that differ only in case",
       {{"11 dmScale", "11 dmCOPIES"}, {"12 dmCopies", "12 dmCopies"}},
       1,
       "kStgIdDmCopies would name both dmCOPIES and dmCopies"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<int> lines;
    for (const auto& [from, to] : c.edits) lines.push_back(EditMember(from, to));
    ASSERT_NE(lines[c.reported], 0);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(err_, (dir_ / "data" / "member_names.txt").string() + ":" +
                        std::to_string(lines[c.reported]) + ": " + c.message + "\n");
    EXPECT_FALSE(fs::exists(Ids()));
  }
}

// The build sees no change, and rebuilds nothing, when the names stay.
TEST_F(GenTables, AnUnchangedHeaderIsLeftAlone) {
  ASSERT_EQ(Run(), 0) << err_;
  struct stat first {};
  ASSERT_EQ(stat(Ids().c_str(), &first), 0);
  ASSERT_EQ(Run(), 0) << err_;
  struct stat second {};
  ASSERT_EQ(stat(Ids().c_str(), &second), 0);
  EXPECT_EQ(second.st_ino, first.st_ino);

  EditMember("12 dmCopies", "12 dmCopyCount");
  ASSERT_EQ(Run(), 0) << err_;
  struct stat third {};
  ASSERT_EQ(stat(Ids().c_str(), &third), 0);
  EXPECT_NE(third.st_ino, first.st_ino);
  EXPECT_NE(ReadWholeFile(Ids()).find(" kStgIdCopyCount = 12;"), std::string::npos);
}

// A damaged row of the page table stops the build with its line.
TEST_F(GenTables, RefusesADamagedPageTableRow) {
  struct Case {
    const char* name;
    std::string row;
    std::string message;
  };
  const Case kCases[] = {
      {"a bound item of another key", "ctl 387 2001 0x32 10101 - - 2039 1 12 - -",
       "key 387 binds setting 37, not 12"},
      {"a bound item that is no setting", "ctl 387 2001 0x32 10101 - - 2039 1 1556 - -",
       "no setting 1556"},
      {"a run-time attribute bit", "ctl 387 2001 0x32 10101 - - 2039 1 37 0x10000 -",
       "only attribute bit 31 comes from the table"},
      {"a missing column", "ctl 387 2001 0x32 10101 - - 2039 1 37 -",
       "expected 'ctl KEY ID TYPE HELP TIP INFO LINKED POST ITEM ATTR EXTRA'"},
      {"a type wider than a byte", "ctl 387 2001 0x132 10101 - - 2039 1 37 - -",
       "bad number '0x132'"},
      {"an extra word out of range", "ctl 387 2001 0x32 10101 - - 2039 1 37 - 8:70000",
       "bad number '70000'"},
      {"a summary list short of its count", "ctl 387 2001 0x32 10101 - - 2039 1 37 - 4:2,1001,0,13",
       "a summary list's row count does not match its rows"},
      {"a size row ending the table early", "size 0 16 16", "control id 0 ends the size table"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const bool size_row = c.row.rfind("size", 0) == 0;
    const int line = ReplaceDataLines(
        "dialogs.txt",
        [&](const std::string& l) {
          return l.rfind(size_row ? "size 2001 " : "ctl 387 2001 ", 0) == 0;
        },
        c.row, true);
    ASSERT_NE(line, 0);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(err_, (dir_ / "data" / "dialogs.txt").string() + ":" + std::to_string(line) + ": " +
                        c.message + "\n");
  }
}

}  // namespace
