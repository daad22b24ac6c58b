// `tavo machine facts`, `tavo machine run` and `tavo machine log`: the
// machine's facts, programs started as setup starts them, and the journals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

// Drives the tool against a demo machine kept as host files under root_, checking the facts it
// stores, the programs it starts and the journals it prints. The OnRoot commands of a test are
// linked by what lies under root_: a fact set by one is read by the next, and a run leaves a
// journal line for a later log command to print. Tests therefore set facts, scripts or journal
// files first and read them back last. Scripts go in c/Tools, which the commands name as C:\Tools.
class TavoMachineRun : public TavoDemoMachine {
 protected:
  void SetUp() override {
    TavoDemoMachine::SetUp();
    std::filesystem::create_directories(root_ + "/c/Tools");
  }
  // Takes a host path relative to root_, so "c/Tools/x.sh" here is 'C:\Tools\x.sh' in a command.
  // Mode 0755 lets the host execute the file through its #! line. A failed ASSERT returns from
  // this helper only; the calling test carries on.
  void Script(const std::string& rel, const std::string& text) {
    WriteFile(root_ + "/" + rel, text);
    ASSERT_EQ(chmod((root_ + "/" + rel).c_str(), 0755), 0);
  }
};

TEST_F(TavoMachineRun, FactsAreListedNamedAndStored) {
  ToolRun all = OnRoot("machine facts");
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(ValueOf(all.out, "ProgramWaitMs"), "600000");
  EXPECT_EQ(ValueOf(all.out, "KnownFolderFails"), "0");
  EXPECT_EQ(ValueOf(all.out, "LocalAppDataLow"), "C:\\Users\\user\\AppData\\LocalLow");

  // Stored first, then printed: only the named ones.
  ToolRun set = OnRoot("machine facts UserName=ann LocalTime=20250101120000 LocalAppDataLow");
  ASSERT_EQ(set.code, 0) << set.err;
  // LocalAppDataLow was given without a value, yet it shows ann: it follows the UserName stored by
  // the same command. Comparing all lines also proves that no other fact is printed.
  EXPECT_EQ(Lines(set.out),
            (std::vector<std::string>{"UserName=ann", "LocalTime=20250101120000",
                                      "LocalAppDataLow=C:\\Users\\ann\\AppData\\LocalLow"}));
  EXPECT_EQ(ValueOf(OnRoot("machine facts UserName").out, "UserName"), "ann");
  EXPECT_NE(tavo_test::ReadWholeFile(root_ + "/machine.conf").find("LocalTime=20250101120000\n"),
            std::string::npos);
}

TEST_F(TavoMachineRun, AProgramRunsHiddenInItsFolderAndIsJournalled) {
  // The relative out.txt lands in whatever folder the program was started in. Brackets show where
  // each argument begins and ends, and ${HOME-nohome} gives "nohome" only when HOME is unset, not
  // when it is empty.
  Script("c/Tools/report.sh",
         "#!/bin/sh\npwd -P > out.txt\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> out.txt\n"
         "printf '%s' \"${HOME-nohome}\" >> out.txt\nexit 4\n");
  // Fixes the clock so that the journal line can be compared whole: 20250102030405 is printed as
  // 2025-01-02 03:04:05.
  ASSERT_EQ(OnRoot("machine facts LocalTime=20250102030405").code, 0);
  ToolRun r =
      OnRoot("machine run --cwd 'C:\\Tools' -- 'C:\\Tools\\report.sh' -x 'two words' 'a\"b'");
  // The program's own status, 4, goes to the output; the command still exits 0 because the program
  // ran to its end.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "exit 4\n");
  const std::string out = tavo_test::ReadWholeFile(root_ + "/c/Tools/out.txt");
  EXPECT_NE(out.find("/c/Tools\n[-x][two words][a\"b]nohome"), std::string::npos) << out;

  ToolRun log = OnRoot("machine log processes");
  ASSERT_EQ(log.code, 0) << log.err;
  EXPECT_EQ(log.out, "2025-01-02 03:04:05\tC:\\Tools\\report.sh\tC:\\Tools\thide\texit 4\n");
}

TEST_F(TavoMachineRun, ATimedOutProgramIsLeftRunningAndSaidSo) {
  // Its output closed, so that this test's reader does not wait for it.
  Script("c/Tools/sleeper.sh", "#!/bin/sh\nexec sleep 3 >/dev/null 2>&1\n");
  // The limit of 100 ms passes long before the 3 second sleep ends.
  ToolRun r = OnRoot("machine run --timeout 100 'C:\\Tools\\sleeper.sh'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "timeout\n");
  EXPECT_NE(r.err.find("still running"), std::string::npos) << r.err;
  // The clock was not set here, so the match starts after the time, program and folder.
  EXPECT_NE(OnRoot("machine log processes").out.find("\thide\ttimeout\n"), std::string::npos);
}

TEST_F(TavoMachineRun, TheDebugJournalPrintsAsWritten) {
  // A clean install logs no failure: the demo package names no help file,
  // which is no failed step; a second printer finds the System directory's
  // install file in place and current.
  ASSERT_EQ(OnRoot("printer add Office").code, 0);
  const std::string journal = OnRoot("machine log debug").out;
  EXPECT_EQ(journal.find("failed"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("not installed"), std::string::npos) << journal;
  std::filesystem::remove(root_ + "/debug.log");
  EXPECT_EQ(OnRoot("machine log debug").out, "");  // nothing written yet
  WriteFile(root_ + "/debug.log", "2025-01-02 03:04:05.000 7 step failed\n");
  ToolRun r = OnRoot("machine log debug");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "2025-01-02 03:04:05.000 7 step failed\n");
}

// The model INI's install file ("%sysdir%\TAVOINFO.TXT") names the System
// directory's file with one "\" (not "System32\\TAVOINFO.TXT").
TEST_F(TavoMachineRun, TheJournalNamesAnInstallFileThatCouldNotBeCopied) {
  // remove() returns false for a file that was not there, so this also proves the driver folder
  // held the file.
  ASSERT_TRUE(
      std::filesystem::remove(root_ + "/c/Windows/System32/spool/drivers/x64/3/TAVOINFO.TXT"));
  // The printer is still added with status 0; only the journal tells of the file.
  ASSERT_EQ(OnRoot("printer add Office").code, 0);
  const std::string journal = OnRoot("machine log debug").out;
  EXPECT_NE(journal.find("'C:\\Windows\\System32\\TAVOINFO.TXT' not installed (error 2)"),
            std::string::npos)
      << journal;
}

TEST_F(TavoMachineRun, RefusalsAndUsageErrors) {
  // Present but no program, so running it gives error 193 where the absent none.sh gives error 2.
  WriteFile(root_ + "/c/Tools/notes.txt", "text\n");
  struct Case {
    const char* name;
    std::string args;
    std::string expect;
    // 2 is for an unknown or missing word or a malformed time-out, 1 for a fact value, path or
    // program that is refused.
    int code;
  } cases[] = {
      {"unknown fact", "machine facts NoSuchFact", "unknown fact 'NoSuchFact'", 2},
      {"number fact with text", "machine facts ProgramWaitMs=soon",
       "ProgramWaitMs takes a whole number", 1},
      // Checked before anything is stored: UserName stays as it was.
      {"line break in a value", "machine facts UserName=eve 'ComputerName=a\nb'",
       "ComputerName cannot hold a line break", 1},
      {"run without a program", "machine run", "missing PROGRAM", 2},
      {"unknown option", "machine run --wait 5 'C:\\Tools\\x'", "unknown option --wait", 2},
      {"time-out not a number", "machine run --timeout soon 'C:\\Tools\\x'",
       "is not a number of milliseconds", 2},
      {"not a drive path", "machine run tools/x.sh", "is not a drive path of the machine", 1},
      {"folder not a drive path", "machine run --cwd /tmp 'C:\\Tools\\x'",
       "is not a drive path of the machine", 1},
      {"missing program", "machine run 'C:\\Tools\\none.sh'",
       "cannot start 'C:\\Tools\\none.sh': error 2 (file not found)", 1},
      {"not a host program", "machine run 'C:\\Tools\\notes.txt'",
       "cannot start 'C:\\Tools\\notes.txt': error 193 (not a program or module this machine can "
       "load)",
       1},
      {"unknown journal", "machine log spooler", "'spooler' is not a journal", 2},
      {"missing journal word", "machine log", "missing debug|processes", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(OnRoot(c.args), c.expect, c.code);
  }
  // UserName=eve came before the bad ComputerName in one command, so storing facts one by one
  // would show eve here.
  EXPECT_EQ(ValueOf(OnRoot("machine facts UserName").out, "UserName"), "user");
}

}  // namespace
}  // namespace tavo_cli_test
