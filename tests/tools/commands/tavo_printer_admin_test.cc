// `tavo driver add|list` and the printer administration subcommands: the
// lines of the driver's calls as the recording driver answers them, the
// last line of each command, and driver packages as outside input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/files/machine.h"
#include "platform/win32.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"
#include "tools/core/printer_session.h"

namespace tavo_cli_test {
namespace {

// The package folder is a build-time path, and tests pass it straight to `driver add`. A test that
// needs a damaged package copies it to scratch first, so this one is never edited in place.
const std::string kRecordingPackage = TAVO_RECORDING_DRIVER_DIR;
constexpr char kDriverDir[] = "/c/Windows/System32/spool/drivers/x64/3";

class TavoPrinterAdmin : public TavoDemoMachine {
 protected:
  // Replaces the whole answer file, so an empty text drops the answers an earlier step had set.
  void Ini(const std::string& text) { WriteFile(root_ + kDriverDir + "/recordui.ini", text); }
};

// The steps share one machine and build on each other, so they cannot be reordered or run alone.
// For example, the second `driver add` upgrades 'Office' and 'Spare2' only because both were
// added, and Spare renamed, before it.
TEST_F(TavoPrinterAdmin, EachCommandPrintsTheDriversCallsThenItsLine) {
  const std::string dm = "'" + Scratch("office.dm") + "'";
  const std::string dm2 = "'" + Scratch("converted.dm") + "'";
  // A default devmode takes two driver calls: this one answers result 0 with the size needed,
  // 1236, and the next one fills a buffer of that size with result 1.
  const std::string probe = "call DrvConvertDevMode CDM_DRIVER_DEFAULT result 0 size 1236";
  const std::string fill = "call DrvConvertDevMode CDM_DRIVER_DEFAULT result 1 size 1236";
  struct Step {
    // The members with default initialisers may be left out of a step: it then runs with an empty
    // recordui.ini and expects exit code 0 and nothing on stderr.
    std::string args;
    std::string ini{};  // recordui.ini for this step
    int code = 0;
    std::vector<std::string> out;
    std::string err{};  // "" none
  };
  // The devmode files are handed along the list: `default-devmode` writes office.dm, `convert`
  // reads it and writes converted.dm, and `docprops` reads and overwrites converted.dm.
  const Step steps[] = {
      {.args = "driver add --package '" + kRecordingPackage + "'",
       .out = {"call DrvDriverEvent INITIALIZE result 1",
               "installed Recording Driver version 1.0.0.1"}},
      {.args = "printer add Office --driver 'Recording Driver' --share OfficeShare",
       .out = {probe, fill, "call DrvPrinterEvent INITIALIZE result 1", "added Office"}},
      {.args = "printer add Spare --driver 'Recording Driver'",
       .ini = "[recordui]\nResult.DrvPrinterEvent.INITIALIZE=0\n",
       .code = 1,
       .out = {probe, fill, "call DrvPrinterEvent INITIALIZE result 0", "added Spare"},
       .err = "tavo: the driver's INITIALIZE event for 'Spare' failed; the printer is kept"},
      {.args = "printer connect '\\\\srv\\OfficeShare'",
       .out = {"call DrvPrinterEvent ADD_CONNECTION result 1", "connected \\\\srv\\OfficeShare"}},
      {.args = "printer disconnect --printer '\\\\srv\\OfficeShare'",
       .out = {"call DrvPrinterEvent DELETE_CONNECTION result 1",
               "disconnected \\\\srv\\OfficeShare"}},
      {.args = "printer rename --printer Spare Spare2", .out = {"renamed Spare Spare2"}},
      {.args = "printer default-devmode --printer Office -o " + dm,
       .out = {probe, fill, "size 1236"}},
      {.args = "printer convert --printer Office --devmode " + dm + " -o " + dm2,
       .out = {probe, fill, "call DrvConvertDevMode CDM_CONVERT result 1 size 1236", "size 1236"}},
      {.args = "printer docprops --printer Office --devmode " + dm2 + " -o " + dm2,
       .out = {"call DrvDocumentProperties 0 result 1236",
               "call DrvDocumentProperties DM_IN_BUFFER|DM_OUT_BUFFER result 1", "result 1"}},
      {.args = "printer query-job --printer Office",
       .ini = "[recordui]\nResult.DevQueryPrintEx=0\nReason=Tray 3 is empty\n",
       .out = {"call DevQueryPrintEx 'Office' result 0", "result 0", "reason Tray 3 is empty"}},
      // The same package again is an upgrade of both printers, each stored
      // devmode converted.
      {.args = "driver add --package '" + kRecordingPackage + "'",
       .out = {"call DrvDriverEvent INITIALIZE result 1",
               "call DrvUpgradePrinter 'Office' result 1", probe, fill,
               "call DrvConvertDevMode CDM_CONVERT result 1 size 1236",
               "call DrvUpgradePrinter 'Spare2' result 1", probe, fill,
               "call DrvConvertDevMode CDM_CONVERT result 1 size 1236",
               "upgraded Recording Driver version 1.0.0.1 printers 2"}},
      {.args = "printer remove --printer Office",
       .out = {"call DrvPrinterEvent DELETE result 1", "removed Office"}},
  };
  // Output is compared as a whole list of lines, so an extra, missing or reordered driver call
  // fails the step. The EXPECTs let the later steps run even then.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.args);
    // Written before every step, even when empty: otherwise the INITIALIZE failure set for Spare
    // would still be in force for the steps after it.
    Ini(s.ini);
    ToolRun r = OnRoot(s.args);
    EXPECT_EQ(r.code, s.code) << r.err;
    EXPECT_EQ(Lines(r.out), s.out);
    EXPECT_EQ(Lines(r.err),
              s.err.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.err});
  }
  // Each upgrade kept the files before it.
  EXPECT_TRUE(std::filesystem::exists(root_ + kDriverDir + "/Old/1/RECORDUI.DLL"));
  // Two adds make one upgrade: the first had nothing to keep, the second put the old files in
  // Old/1, so a second folder would mean an extra upgrade.
  EXPECT_FALSE(std::filesystem::exists(root_ + kDriverDir + "/Old/2"));
  ToolRun list = OnRoot("printer list");
  EXPECT_EQ(Lines(list.out), (std::vector<std::string>{"Spare2", "TAVO Demo"}));
  ToolRun drivers = OnRoot("driver list");
  ASSERT_EQ(drivers.code, 0) << drivers.err;
  EXPECT_EQ(Lines(drivers.out),
            (std::vector<std::string>{
                "Recording Driver\t1.0.0.1\tC:\\Windows\\System32\\spool\\drivers\\x64\\3\\"
                "RECORDUI.DLL\t1",
                "TAVO Demo Driver\t0.1.0.0\tC:\\Windows\\System32\\spool\\drivers\\x64\\3\\"
                "TAVOUI.DLL\t1"}));
}

TEST_F(TavoPrinterAdmin, TheCallerOfARunLeavesTheFactsAlone) {
  // Taken before any run, so the later comparisons show that neither the refused nor the allowed
  // caller changed the stored facts.
  const std::string conf = tavo_test::ReadWholeFile(root_ + "/machine.conf");
  ToolRun facts = OnRoot("--user bob --admin 0 machine facts UserName IsAdmin UserProfile");
  ASSERT_EQ(facts.code, 0) << facts.err;
  // The facts are the machine's; the caller's profile follows the caller.
  EXPECT_EQ(Lines(facts.out),
            (std::vector<std::string>{"UserName=user", "IsAdmin=1", "UserProfile=C:\\Users\\bob"}));
  // The stored facts still say IsAdmin=1 here, so this refusal can only come from the `--admin 0`
  // of the run itself.
  ExpectRefused(OnRoot("--user bob --admin 0 driver add --package '" + kRecordingPackage + "'"),
                "cannot install driver 'Recording Driver': access denied", 1);
  EXPECT_EQ(tavo_test::ReadWholeFile(root_ + "/machine.conf"), conf);
  // Only the demo driver is listed; the refused install added no entry.
  EXPECT_EQ(Lines(OnRoot("driver list").out).size(), 1u);
  // An administrator other than the machine's user may.
  ToolRun admin = OnRoot("--user carol --admin 1 driver add --package '" + kRecordingPackage + "'");
  EXPECT_EQ(admin.code, 0) << admin.err;
  EXPECT_EQ(tavo_test::ReadWholeFile(root_ + "/machine.conf"), conf);
}

// A setup that could not write the printer's lists is not reported as an
// added printer that is ready: its failed steps and exit 1; the printer's
// next use does the setup again and then it has its presets.
TEST_F(TavoPrinterAdmin, ASetupLeftUndoneIsReportedAndDoneAtTheNextUse) {
  // The private INI of every printer cannot be written.
  const std::string ini = root_ + "/c/_tavo/ZO3VE170.ini";
  const std::string kept = tavo_test::ReadWholeFile(ini);
  std::filesystem::remove(ini);
  // A folder standing at the file's path makes every attempt to open it for writing fail, even
  // when the test runs as root, which permission bits would not ensure.
  std::filesystem::create_directory(ini);
  ToolRun add = OnRoot("printer add Office");
  EXPECT_EQ(add.code, 1) << add.err;
  const std::vector<std::string> out = Lines(add.out);
  EXPECT_NE(std::find(out.begin(), out.end(), "added Office"), out.end()) << add.out;
  // Each failed step once, however often the add ran the setup.
  EXPECT_EQ(std::count(out.begin(), out.end(),
                       "setup-failed 'model bundle lists' failed: file not found (error 2)"),
            1)
      << add.out;
  // A set drops duplicates, so equal sizes mean that no line at all was printed twice, not just
  // the one counted above.
  EXPECT_EQ(std::set<std::string>(out.begin(), out.end()).size(), out.size()) << add.out;
  EXPECT_EQ(Lines(add.err), std::vector<std::string>{
                                "tavo: the driver's setup of 'Office' is left undone; the printer "
                                "is kept and its next use does it again"});
  // The contents go back before the next use, so that the setup can succeed this time. The folder
  // has to go first, as it occupies the file's path.
  std::filesystem::remove(ini);
  WriteFile(ini, kept);
  // Still 0 after the file is back: listing presets does not run the setup, so the presets found
  // later come from the `docprops` run.
  EXPECT_EQ(Lines(OnRoot("presets list --printer Office").out),
            std::vector<std::string>{"count 0"});
  // Its next use (here the document properties) does the setup first.
  ToolRun use = OnRoot("printer docprops --printer Office");
  EXPECT_EQ(use.code, 0) << use.err;
  const std::vector<std::string> presets = Lines(OnRoot("presets list --printer Office").out);
  ASSERT_FALSE(presets.empty());
  EXPECT_NE(presets.front(), "count 0");
}

// Two removals of one printer race: each opened it, the first removed it,
// and the second's handle now answers ERROR_INVALID_HANDLE. The loser says
// the printer is gone, not the handle's error.
TEST_F(TavoPrinterAdmin, TheLoserOfARemoveRaceSaysThePrinterIsGone) {
  // The spooler calls below run inside the test process, not in the tool, so the root must be set
  // before the first of them.
  platform::SetMachineRoot(root_);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE first = nullptr, second = nullptr;
  std::u16string name = u"TAVO Demo";
  ASSERT_TRUE(OpenPrinterW(name.data(), &first, &all));
  // Both handles are opened before either removal; that is what makes the race repeatable without
  // threads.
  ASSERT_TRUE(OpenPrinterW(name.data(), &second, &all));
  // The error code alone is not enough: while the printer is still installed, the same
  // ERROR_INVALID_HANDLE gives no "gone" message.
  EXPECT_EQ(tavo_cli::PrinterGone("TAVO Demo", ERROR_INVALID_HANDLE), "") << "still installed";
  ASSERT_TRUE(DeletePrinter(first));
  EXPECT_FALSE(DeletePrinter(second));
  // Read at once, since any later call may overwrite the thread's last error.
  const DWORD lost = GetLastError();
  EXPECT_EQ(tavo_cli::PrinterGone("TAVO Demo", lost),
            "printer 'TAVO Demo' is gone: another command removed it meanwhile");
  // Another refusal is the call's own.
  EXPECT_EQ(tavo_cli::PrinterGone("TAVO Demo", ERROR_ACCESS_DENIED), "");
  ClosePrinter(first);
  ClosePrinter(second);
}

TEST_F(TavoPrinterAdmin, ABadPackageInstallsNothing) {
  struct Case {
    const char* name;
    std::string ini{};  // "" : the package's own
    std::vector<std::string> remove{};
    std::string expect;
  };
  // A complete [Driver] section ending in a newline. A case appends one bad line to it, so that
  // line is the only reason for the refusal.
  const std::string good =
      "[Driver]\nName=Bad Driver\nDriverFile=RECORDUI.DLL\nConfigFile=RECORDUI.DLL\n"
      "DataFile=RECORD.DSC\nVersion=2.0\n";
  // Each case breaks one rule and expects the message that names it. The list case, for example,
  // gives 9000 characters where 8190 are the limit.
  const Case cases[] = {
      {.name = "a file outside the package",
       .ini = good + "DependentFiles=..\\..\\etc\\passwd\n",
       .expect = "'..\\..\\etc\\passwd' is not a file name of the package"},
      {.name = "a path in the name",
       .ini = good + "HelpFile=C:\\x.hlp\n",
       .expect = "'C:\\x.hlp' is not a file name of the package"},
      {.name = "a file that is missing",
       .ini = good + "DependentFiles=GONE.DLL\n",
       .expect = "the driver package lacks GONE.DLL"},
      {.name = "no data file",
       .ini = "[Driver]\nName=Bad\nDriverFile=A\nConfigFile=A\nVersion=1\n",
       .expect = "[Driver] has no DataFile"},
      {.name = "a version that is not one",
       .ini = "[Driver]\nName=Bad\nDriverFile=RECORDUI.DLL\nConfigFile=RECORDUI.DLL\n"
              "DataFile=RECORD.DSC\nVersion=two\n",
       .expect = "Version 'two' is not digits and dots"},
      {.name = "a list longer than its reader",
       .ini = good + "DependentFiles=" + std::string(9000, 'A') + "\n",
       .expect = "DependentFiles is longer than 8190 characters"},
      {.name = "no driver.ini", .remove = {"driver.ini"}, .expect = "has no driver.ini"},
  };
  const std::string before = OnRoot("driver list").out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pkg = Scratch("pkg");
    // Each case starts from a fresh copy; otherwise the driver.ini or the removals of the case
    // before would carry over.
    std::filesystem::remove_all(pkg);
    std::filesystem::copy(kRecordingPackage, pkg);
    if (!c.ini.empty()) WriteFile(pkg + "/driver.ini", c.ini);
    for (const std::string& f : c.remove) std::filesystem::remove(pkg + "/" + f);
    ExpectRefused(OnRoot("driver add --package '" + pkg + "'"), c.expect, 1);
    EXPECT_EQ(OnRoot("driver list").out, before);
    // The staged copy is gone.
    if (std::filesystem::exists(root_ + "/c/Windows/Temp")) {
      // is_empty throws for a path that does not exist, hence the check around it.
      EXPECT_TRUE(std::filesystem::is_empty(root_ + "/c/Windows/Temp"));
    }
  }
}

// The spooler's printer folders made read-only (a bind mount in a mount
// namespace of the test's own) while the rest of the spooler takes
// writes: the removal cannot be made, so the command fails naming the
// reason and the printer stays whole, listed and usable.
TEST_F(TavoDemoMachine, ARemovalTheHostRefusesFailsAndKeepsThePrinter) {
  // Tries the namespaces with a harmless command first, because some hosts forbid them to ordinary
  // users.
  if (std::system("unshare -rm true 2>/dev/null") != 0)
    GTEST_SKIP() << "no user and mount namespaces here";
  const std::string printers = root_ + "/spooler/printers";
  const std::string out_file = Scratch("out");
  const std::string err_file = Scratch("err");
  const std::string list = OnRoot("printer list").out;
  const std::map<std::string, std::string> before = Snapshot(root_ + "/spooler");
  // Binding the folder onto itself makes it a mount of its own, which can then turn read-only
  // alone. `exec` makes the tool's exit status the shell's, and the mount ends with the namespace.
  const std::string cmd = "unshare -rm sh -c \"mount --bind '" + printers + "' '" + printers +
                          "' && mount -o remount,bind,ro '" + printers + "' && exec '" + TAVO_TOOL +
                          "' --root '" + root_ + "' printer remove --printer 'TAVO Demo' >'" +
                          out_file + "' 2>'" + err_file + "'\"";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(tavo_test::ReadWholeFile(err_file),
            "tavo: cannot remove printer 'TAVO Demo': the folder is write protected\n");
  // Compares the whole spooler, including the parts that stayed writable, so a removal half done
  // before the refusal would show.
  EXPECT_EQ(Snapshot(root_ + "/spooler"), before);
  EXPECT_EQ(OnRoot("printer list").out, list);
  EXPECT_EQ(OnRoot("printer show --printer 'TAVO Demo' tdmPrnMethod").code, 0);
}

// Checks one direction only: every file in the folder must be named, while a named file that is
// absent is not looked for.
TEST(TavoDriverPackage, TheDemoPackageNamesEveryFileItHolds) {
  const std::string pkg = TAVO_DRIVER_PACKAGE_DIR;
  std::string ini = tavo_test::ReadWholeFile(pkg + "/driver.ini");
  ASSERT_FALSE(ini.empty());
  std::set<std::string> named;
  std::istringstream in(ini);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    // The first test also skips empty lines, so line[0] is read only when there is a character.
    if (eq == std::string::npos || line[0] == ';') continue;
    std::stringstream values(line.substr(eq + 1));
    // The values of all keys go into one set, split at commas: `X=A.DLL,B.DLL` adds A.DLL and
    // B.DLL. Nothing is trimmed, so spaces and letter case must match the file name exactly.
    for (std::string v; std::getline(values, v, ',');)
      if (!v.empty()) named.insert(v);
  }
  for (const auto& entry : std::filesystem::directory_iterator(pkg)) {
    const std::string name = entry.path().filename().string();
    if (name == "driver.ini") continue;
    EXPECT_TRUE(named.count(name)) << name << " is in the package but not in its driver.ini";
  }
}

}  // namespace
}  // namespace tavo_cli_test
