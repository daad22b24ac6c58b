#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/files/refused_folder.h"
#include "platform/spool/spooler.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kDemo[] = "--printer 'TAVO Demo' ";

TEST_F(TavoDemoMachine, PrinterSetStoresWhatANewContextLoads) {
  ToolRun set = OnRoot(std::string("printer set ") + kDemo + "tdmTray1Paper=9 tdmLogging=70000");
  ASSERT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(Lines(set.out), (std::vector<std::string>{"tdmTray1Paper 0 9", "tdmLogging 0 70000"}));
  ToolRun show = OnRoot(std::string("printer show ") + kDemo);
  ASSERT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(ValueOf(show.out, "tdmTray1Paper"), "9");
  EXPECT_EQ(ValueOf(show.out, "tdmLogging"), "70000");
  // Unchanged values are not stored again, so nothing is reported.
  ToolRun again = OnRoot(std::string("printer set ") + kDemo + "tdmTray1Paper=9");
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, "");

  ToolRun data = OnRoot(std::string("printer data ") + kDemo);
  ASSERT_EQ(data.code, 0) << data.err;
  EXPECT_EQ(LinesStartingWith(data.out, "Logging "),
            (std::vector<std::string>{"Logging REG_DWORD 4 70000"}));
  EXPECT_EQ(LinesStartingWith(data.out, "Tray1Paper "),
            (std::vector<std::string>{"Tray1Paper REG_BINARY 2 0900"}));
  // Sorted by name.
  std::vector<std::string> names;
  for (const auto& w : Words(data.out)) names.push_back(w[0]);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(TavoDemoMachine, PrinterSetRefusesWithoutWritingAnything) {
  struct Case {
    const char* name;
    std::string words;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {"outside the list", "tdmTray1Paper=70000", "refused tdmTray1Paper=70000 "},
      {"negative", "tdmTray1Paper=-1", "refused tdmTray1Paper=-1 "},
      {"too wide for the member", "tdmPrnFuncTakeOver=2", "refused tdmPrnFuncTakeOver=2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = OnRoot(std::string("printer set ") + kDemo + "tdmLogging=5 " + c.words);
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(Lines(r.out)[0].rfind(c.refused, 0), 0u) << r.out;
    ToolRun show = OnRoot(std::string("printer show ") + kDemo + "tdmLogging");
    EXPECT_EQ(show.out, "tdmLogging=0\n");
  }
}

// The INI-kept members of the extension area are written by the store's
// pass over that area, which also saves the chapter settings and list: the
// list on disk stays as it was, and so does every other stored member.
TEST_F(TavoDemoMachine, PrinterSetOfAnExtensionMemberKeepsTheChapterList) {
  const std::string chapters = std::string("chapters list ") + kDemo;
  ASSERT_EQ(OnRoot(std::string("chapters add ") + kDemo + "3,7-9").code, 0);
  const ToolRun listed = OnRoot(chapters);
  ASSERT_EQ(listed.code, 0) << listed.err;
  ASSERT_EQ(Lines(listed.out).size(), 3u) << listed.out;
  struct Case {
    const char* word;
    const char* line;
  };
  const Case cases[] = {
      {"'wdmOvlPath=C:\\ovl'", "wdmOvlPath \"\" \"C:\\ovl\""},
      {"wdmImageFormJob=1", "wdmImageFormJob 0 1"},
      {"wdmImageFormNumber=2", "wdmImageFormNumber 0 2"},
      {"wdmImageFormName=Form", "wdmImageFormName \"\" \"Form\""},
      {"wdmImageFormOrient=1", "wdmImageFormOrient 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string member = std::string(c.line).substr(0, std::string(c.line).find(' '));
    const ToolRun before = OnRoot(std::string("printer show ") + kDemo);
    const ToolRun set = OnRoot(std::string("printer set ") + kDemo + c.word);
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(Lines(set.out), (std::vector<std::string>{c.line}));
    EXPECT_EQ(OnRoot(chapters).out, listed.out);
    // Every other stored member shows what it showed before.
    const ToolRun after = OnRoot(std::string("printer show ") + kDemo);
    std::vector<std::string> others_before, others_after;
    for (const std::string& line : Lines(before.out))
      if (line.rfind(member + "=", 0) != 0) others_before.push_back(line);
    for (const std::string& line : Lines(after.out))
      if (line.rfind(member + "=", 0) != 0) others_after.push_back(line);
    EXPECT_EQ(others_after, others_before);
    EXPECT_NE(after.out, before.out);
  }
}

// A machine whose disk takes no writes (full or read-only): the command
// fails naming the store, its file and the disk's answer, and nothing is
// stored; with the disk writable again the same command stores the values.
TEST_F(TavoDemoMachine, PrinterSetOnADiskThatTakesNoWritesStoresNothing) {
  const std::string words =
      std::string("printer set ") + kDemo + "tdmLock000InfoBitTray=1 tdmLogging=5";
  struct Case {
    const char* name;
    std::string set;
    std::string error;
    std::string show;
    std::string shown;
  };
  const Case cases[] = {
      {"printer data", "tdmLock000InfoBitTray=1 tdmLogging=5",
       "tavo: cannot write the printer data of 'TAVO Demo' in " + root_ +
           "/spooler/printers/tavo%20demo/data.txt: the disk is full\n",
       "tdmLock000InfoBitTray tdmLogging", "tdmLock000InfoBitTray=0\ntdmLogging=0\n"},
      {"the private INI", "tdmPrnMethod=1",
       "tavo: cannot write C:\\_tavo\\ZO3VE170.ini: the disk is full\n", "tdmPrnMethod",
       "tdmPrnMethod=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::test::RefuseWritesUnder(root_, ERROR_DISK_FULL);
    ToolRun refused = OnRootInProcess(std::string("printer set ") + kDemo + c.set);
    platform::test::RefuseWritesUnder("", 0);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, c.error);
    EXPECT_EQ(OnRoot(std::string("printer show ") + kDemo + c.show).out, c.shown);
  }

  ToolRun stored = OnRoot(words);
  ASSERT_EQ(stored.code, 0) << stored.err;
  EXPECT_EQ(Lines(stored.out),
            (std::vector<std::string>{"tdmLock000InfoBitTray 0 1", "tdmLogging 0 5"}));
}

// The printer data is written first, then the private INI, whose folder
// is full: the printer data is put back. Each printer-data write of the
// command refused in turn (one at a time): a refusal while writing fails
// the command with nothing stored; a refused put-back names its value, and
// only that value keeps what was written. The refusals run past the
// command's last write, where everything is put back again.
TEST_F(TavoDemoMachine, PrinterSetNamesAValueItCouldNotPutBack) {
  const std::string words = std::string("printer set ") + kDemo + "tdmLogging=5 wdmImageFormJob=1";
  const std::string ini_refused =
      "cannot write C:\\_tavo\\ZO3VE170.ini: " + platform::ErrorText(ERROR_DISK_FULL);
  const std::string tail = " could not be put back and keeps the values written before";
  bool logging_named = false;
  bool all_put_back = false;
  for (size_t n = 1; n < 32 && !all_put_back; ++n) {
    SCOPED_TRACE(n);
    platform::test::RefuseWritesUnder(root_ + "/c/_tavo", ERROR_DISK_FULL);
    platform::test::FailPrinterDataWriteAt(n);
    const ToolRun run = OnRootInProcess(words);
    platform::test::FailPrinterDataWriteAt(0);
    platform::test::RefuseWritesUnder("", 0);
    ASSERT_EQ(run.code, 1) << run.err;
    const std::string logging =
        ValueOf(OnRoot(std::string("printer show ") + kDemo + "tdmLogging").out, "tdmLogging");
    if (run.err.find("cannot write the printer data of 'TAVO Demo' in ") != std::string::npos) {
      EXPECT_EQ(logging, "0");
      continue;
    }
    ASSERT_EQ(run.err.rfind("tavo: " + ini_refused, 0), 0u) << run.err;
    const std::string rest = run.err.substr(6 + ini_refused.size());
    if (rest == "\n") {
      all_put_back = true;
      EXPECT_EQ(logging, "0");
      continue;
    }
    // One place, named as the undo names it.
    ASSERT_EQ(rest.rfind("; printer data ", 0), 0u) << rest;
    ASSERT_EQ(rest.substr(rest.size() - tail.size() - 1), tail + "\n") << rest;
    const std::string value = rest.substr(15, rest.size() - tail.size() - 16);
    EXPECT_EQ(logging, value == "Logging" ? "5" : "0") << value;
    logging_named = logging_named || value == "Logging";
    ASSERT_EQ(OnRoot(std::string("printer set ") + kDemo + "tdmLogging=0").code, 0);
  }
  EXPECT_TRUE(logging_named);
  EXPECT_TRUE(all_put_back);
  const ToolRun show = OnRoot(std::string("printer show ") + kDemo + "wdmImageFormJob");
  EXPECT_EQ(show.out, "wdmImageFormJob=0\n");
}

// The printer's setup and the first load seed the font tables from the
// description; what printer data holds is what the command shows.
TEST_F(TavoDemoMachine, PrinterFontsShowsTheTablesTheFirstLoadSeeded) {
  ToolRun fonts = OnRoot(std::string("printer fonts ") + kDemo);
  ASSERT_EQ(fonts.code, 0) << fonts.err;
  EXPECT_EQ(Lines(fonts.out), (std::vector<std::string>{
                                  "device\t1\tCourier",
                                  "device\t2\tLetter Gothic",
                                  "device\t3\tPrestige Elite",
                                  "device\t4\tLine Printer",
                                  "option\t101\tBarcode Cartridge",
                                  "subst\tArial\tHelvetica",
                                  "subst\tTimes New Roman\tTimes",
                                  "subst\tCourier New\tCourier",
                                  // The printer's setup wrote the default table.
                                  "default-subst\tArial\tHelvetica",
                                  "default-subst\tTimes New Roman\tTimes",
                                  "default-subst\tCourier New\tCourier",
                              }));
  ToolRun data = OnRoot(std::string("printer data ") + kDemo);
  EXPECT_EQ(LinesStartingWith(data.out, "FontTableNum "),
            (std::vector<std::string>{"FontTableNum REG_BINARY 2 0300"}));
  EXPECT_EQ(LinesStartingWith(data.out, "DeviceFont ").size(), 1u);
}

// A stored table whose data cannot be read: the rest is shown, the table
// named on standard error, exit 1.
TEST_F(TavoDemoMachine, PrinterFontsNamesATableThatCannotBeRead) {
  ASSERT_EQ(OnRoot(std::string("printer fonts ") + kDemo).code, 0);
  std::string data_file;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
    if (entry.path().filename() == "data.txt") data_file = entry.path().string();
  ASSERT_FALSE(data_file.empty());
  std::string text = tavo_test::ReadWholeFile(data_file);
  const size_t at = text.find("\tDevFontTable2\t");
  ASSERT_NE(at, std::string::npos);
  const size_t start = text.rfind('\n', at) + 1;
  text.erase(start, text.find('\n', at) + 1 - start);
  WriteFile(data_file, text);

  ToolRun fonts = OnRoot(std::string("printer fonts ") + kDemo);
  EXPECT_EQ(fonts.code, 1);
  EXPECT_EQ(LinesStartingWith(fonts.out, "device\t").size(), 4u);
  EXPECT_TRUE(LinesStartingWith(fonts.out, "subst\t").empty()) << fonts.out;
  EXPECT_EQ(fonts.err,
            "tavo: the printer data of 'TAVO Demo' holds font tables that cannot be read: "
            "substitution table\n");
}

}  // namespace
}  // namespace tavo_cli_test
