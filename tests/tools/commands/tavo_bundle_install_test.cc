// Printers set up from the administrator's "TAVO.ini": a section with a
// bundle and identity directives is applied once and consumed, a printer
// without a section takes the model's bundle, and a renamed printer is
// followed on its next entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

using TavoBundleInstall = TavoDemoMachine;

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

TEST_F(TavoBundleInstall, SectionModelBundleAndRename) {
  const std::string ini = root_ + "/c/Windows/System32/TAVO.ini";
  {
    std::ofstream out(ini, std::ios::binary);
    out << "[Sales]\r\nDefaultKst=TAVODEF.KSB\r\nSetOwnerID=Sales Team\r\n"
           "SetAuthenticationNetworkKey=k3y\r\nTAVODirectory=*\r\n";
  }
  for (const char* name : {"Sales", "Floor"}) {
    const ToolRun r = OnRoot(std::string("printer add ") + name);
    ASSERT_EQ(r.code, 0) << name << ": " << r.err;
  }

  // The section's directives were applied and deleted; the markers stay,
  // and the network key never stays in the file.
  const std::string left = tavo_test::ReadWholeFile(ini);
  EXPECT_EQ(left.find("SetOwnerID"), std::string::npos) << left;
  EXPECT_EQ(left.find("k3y"), std::string::npos) << left;
  const std::vector<std::string> sales = Lines(OnRoot("setup show --printer Sales").out);
  for (const char* line : {"bundle-ini DefaultKstName TAVODEF.KSB", "bundle-ini BatchInstallDone 1",
                           "bundle-ini DrvInstSet 1", "printer-data BatchInstallDone 1"})
    EXPECT_TRUE(Has(sales, line)) << line;
  EXPECT_EQ(OnRoot("jobcontrol read --printer Sales 2").out, "item 2 Sales Team\n");

  // No section: nothing applied, no markers; the model's bundle gives the
  // same preset list.
  const std::vector<std::string> floor = Lines(OnRoot("setup show --printer Floor").out);
  for (const char* line :
       {"bundle-ini DefaultKstName -", "bundle-ini BatchInstallDone -", "bundle-ini DrvInstSet -"})
    EXPECT_TRUE(Has(floor, line)) << line;
  const ToolRun presets = OnRoot("presets list --printer Sales");
  ASSERT_EQ(presets.code, 0) << presets.err;
  EXPECT_NE(presets.out.find("Standard"), std::string::npos) << presets.out;
  EXPECT_EQ(OnRoot("presets list --printer Floor").out, presets.out);
  // The bundle's quality files became the quality list, as for any printer.
  const ToolRun qualities = OnRoot("quality list --printer Floor");
  ASSERT_EQ(qualities.code, 0) << qualities.err;
  EXPECT_EQ(LinesStartingWith(qualities.out, "count ").front(), "count 2") << qualities.out;
  for (const char* name : {"\tFine text\t", "\tDraft\t"})
    EXPECT_NE(qualities.out.find(name), std::string::npos) << name << qualities.out;
  EXPECT_EQ(OnRoot("quality list --printer Sales").out, qualities.out);

  // A rename is followed on the next entry: the printer's stored name.
  ASSERT_EQ(OnRoot("printer rename --printer Sales Sales2").code, 0);
  EXPECT_TRUE(
      Has(Lines(OnRoot("setup show --printer Sales2").out), "printer-data TAVOPrinterName Sales"));
  const ToolRun entry = OnRoot("printer docprops --printer Sales2");
  ASSERT_EQ(entry.code, 0) << entry.err;
  const std::vector<std::string> renamed = Lines(OnRoot("setup show --printer Sales2").out);
  EXPECT_TRUE(Has(renamed, "printer-data TAVOPrinterName Sales2"));
  EXPECT_TRUE(Has(renamed, "printer-data DriverName TAVO Demo Driver"));
  EXPECT_EQ(OnRoot("presets list --printer Sales2").out, presets.out);
}

// A terminal server: each user's first entry fills the user's own lists
// from the printer's bundle as setup filled the common ones, the default
// presets judged by the printer's installed options (the duplex unit of
// "Two-sided colour"); a later refresh adds nothing. A connection is set up
// on the first try on a machine as `machine init` makes it: the system
// account, whose printer events set it up, has its profile folder.
TEST_F(TavoBundleInstall, TerminalServerUsersGetTheCommonLists) {
  ASSERT_EQ(OnRoot("machine facts TerminalServer=1").code, 0);
  // Names and comments without the files, which are each user's own.
  const auto names = [&](const std::string& command) {
    const ToolRun list = OnRoot(command);
    EXPECT_EQ(list.code, 0) << list.err;
    std::vector<std::string> out;
    for (const std::string& line : Lines(list.out))
      out.push_back(line.rfind("count ", 0) == 0 ? line : line.substr(0, line.rfind('\t')));
    return out;
  };
  const std::vector<std::string> presets = {"count 2", "0\tStandard\tOne-sided A4, one copy",
                                            "1\tTwo-sided colour\tLong-edge duplex,\\ntwo copies"};
  for (const char* user : {"alice", "bob", "carol"}) {
    SCOPED_TRACE(user);
    // The user's profile, as a logon makes it.
    std::filesystem::create_directories(root_ + "/c/Users/" + user);
    const std::string as = std::string("--user ") + user + " ";
    const ToolRun entry = OnRoot(as + "printer docprops --printer \"TAVO Demo\"");
    ASSERT_EQ(entry.code, 0) << entry.err;
    EXPECT_EQ(names(as + "presets list --printer \"TAVO Demo\""), presets);
    EXPECT_EQ(names(as + "quality list --printer \"TAVO Demo\"").front(), "count 2");
    ASSERT_EQ(OnRoot(as + "presets install --printer \"TAVO Demo\"").code, 0);
    EXPECT_EQ(names(as + "presets list --printer \"TAVO Demo\""), presets);
  }

  ASSERT_EQ(OnRoot("printer add Shared --share DemoShare").code, 0);
  const ToolRun connect = OnRoot("printer connect '\\\\srv\\DemoShare'");
  EXPECT_EQ(connect.code, 0) << connect.err;
}

}  // namespace
}  // namespace tavo_cli_test
