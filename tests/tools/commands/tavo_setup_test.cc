// `tavo setup show`: what per-printer setup left, read from the stores.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

using TavoSetupShow = TavoDemoMachine;

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

TEST_F(TavoSetupShow, ShowsTheFolderValuesAndKeysSetupLeaves) {
  struct Case {
    const char* name = "";
    std::vector<std::string> before;  // tavo commands run first
    std::string options;
    std::vector<std::string> lines;  // expected among the output
  };
  const Case cases[] = {
      // The spooler's INITIALIZE ran the driver's setup: the folder hidden
      // and secured, the printer's values written.
      {"as the machine was made",
       {},
       "",
       {"data-folder C:\\_tavo", "data-folder-attributes hidden", "data-folder-owner S-1-5-32-544",
        "data-folder-ace allow S-1-5-18 0x1f01ff oi,ci", "printer-data TAVOPrinterName TAVO Demo",
        "printer-data DriverName TAVO Demo Driver", "printer-data KVapability -",
        "printer-data LastFontTableNum 3", "printer-data LockTrayData -",
        "registry SaveDeviceSetup -", "private-ini-file C:\\_tavo\\ZO3VE170.ini",
        "private-ini PackInstallDone -"}},
      {"the folder hidden and given to Users",
       {"files attrib 'C:\\_tavo' +h",
        "files acl 'C:\\_tavo' --owner Users --grant Everyone:0x1301bf:oi,ci"},
       "",
       {"data-folder-attributes hidden", "data-folder-owner S-1-5-32-545",
        "data-folder-ace allow S-1-1-0 0x1301bf oi,ci"}},
      {"the caller's copy",
       {},
       " --user-copy",
       {"private-ini-file C:\\Users\\user\\_tavo\\ZO3VE170.ini", "private-ini DefaultKst -"}},
      {"no display entry, no bidi INI",
       {},
       "",
       {"user-ini TavoInstDone -", "user-ini UserCodeString -", "user-ini MRUUserCode -",
        "bidi-ini BidiExFlag -", "bidi-ini BidiFlag -"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& command : c.before) {
      const ToolRun r = OnRoot(command);
      ASSERT_EQ(r.code, 0) << command << ": " << r.err;
    }
    const ToolRun r = OnRoot("setup show --printer 'TAVO Demo'" + c.options);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(lines, line)) << line << "\n" << r.out;
    // Every line is KEY VALUE; nothing is cut short.
    for (const std::string& line : lines) EXPECT_NE(line.find(' '), std::string::npos) << line;
  }
  // Only the stores were read: a second run prints the same.
  EXPECT_EQ(OnRoot("setup show --printer 'TAVO Demo'").out,
            OnRoot("setup show --printer 'TAVO Demo'").out);
}

// The display entry of the shared preferences INI, the last user code of
// the caller's own copy only, and the bidi INI's flags.
TEST_F(TavoSetupShow, ShowsTheDisplayEntryAndTheBidiIniFlags) {
  auto put = [&](const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root_ + path).parent_path());
    std::ofstream(root_ + path, std::ios::binary) << text;
  };
  put("/c/_tavo/KV00C170.ini",
      "[TAVO Demo]\r\nTavoInstDone=0\r\nDispLang=1\r\nUserCodeString=\r\n"
      "[HALVO UserCode]\r\nMRUUserCode=shared\r\n");
  put("/c/Users/user/_tavo/KV00C170.ini", "[HALVO UserCode]\r\nMRUUserCode=4711\r\n");
  put("/c/_tavo/KV00C171.ini", "[TAVO Demo]\r\nBidiExFlag=1\r\n");
  const ToolRun r = OnRoot("setup show --printer 'TAVO Demo'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  for (const char* line : {"user-ini TavoInstDone 0", "user-ini DispLang 1", "user-ini DefPaper -",
                           "user-ini UserCodeString \"\"", "user-ini MRUUserCode 4711",
                           "bidi-ini BidiExFlag 1", "bidi-ini BidiFlag -"}) {
    EXPECT_TRUE(Has(lines, line)) << line << "\n" << r.out;
  }
}

// The model database: the printer's model key (from the model INI) with
// each value, "-" for one the database lacks and for all while it is
// missing.
TEST_F(TavoSetupShow, ShowsTheModelDatabaseEntryOfThePrintersModel) {
  const std::string db = root_ + "/c/Windows/System32/hlvdb.ini";
  struct Case {
    const char* name = "";
    const char* database = nullptr;  // null: no database
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no database",
       nullptr,
       {"model-db TAVO Demo 5000 LoadDll -", "model-db TAVO Demo 5000 ResDll -",
        "model-db TAVO Demo 5000 Version -"}},
      {"two values",
       "[TAVO Demo 5000]\r\nLoadDll=TAVOGR.DLL\r\nVersion=0.1.0.0\r\n",
       {"model-db TAVO Demo 5000 LoadDll TAVOGR.DLL", "model-db TAVO Demo 5000 ResDll -",
        "model-db TAVO Demo 5000 Version 0.1.0.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(db.c_str());
    if (c.database != nullptr) WriteFile(db, c.database);
    const ToolRun r = OnRoot("setup show --printer 'TAVO Demo'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.out, "model-db "), c.lines);
  }
}

// The settings package lists of the data folder, each with its bundle's
// folder; a list naming no bundle is passed over.
TEST_F(TavoSetupShow, ShowsThePackagesOfTheDataFolder) {
  const ToolRun before = OnRoot("setup show --printer 'TAVO Demo'");
  ASSERT_EQ(before.code, 0) << before.err;
  EXPECT_EQ(LinesStartingWith(before.out, "package "), std::vector<std::string>{});
  EXPECT_TRUE(Has(Lines(before.out), "printer-data PresetRefresh -")) << before.out;
  WriteFile(root_ + "/c/_tavo/office.lst",
            "[ScenarioInstallData]\r\nHALVOTAVODriverFileList=1\r\n"
            "DefaultKst=C:\\_tavo\\tavo\\20261212184000office\\KU9R2IO1.ksb\r\n");
  WriteFile(root_ + "/c/_tavo/empty.lst", "[ScenarioInstallData]\r\n");
  const ToolRun r = OnRoot("setup show --printer 'TAVO Demo'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(r.out, "package "),
            std::vector<std::string>{
                "package C:\\_tavo\\office.lst C:\\_tavo\\tavo\\20261212184000office"});
}

TEST_F(TavoSetupShow, UnknownPrinterIsOneLineAndExitOne) {
  ExpectRefused(OnRoot("setup show --printer Nowhere"), "no printer named 'Nowhere'", 1);
}

}  // namespace
}  // namespace tavo_cli_test
