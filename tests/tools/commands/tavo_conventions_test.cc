// The conventions every `tavo` subcommand keeps: help for each command and
// its output, exit status 0 success, 1 failure or refusal, 2 usage error,
// one error line on standard error, nothing written by a refused command,
// and a machine root that only `machine init` creates.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

using namespace tavo_cli_test;  // NOLINT: the test helpers

namespace {

// Every subcommand; a new one must join this list (the help test checks).
const std::vector<std::string> kCommands = {
    "machine init",
    "machine facts",
    "machine run",
    "machine log",
    "machine leftovers",
    "files attrib",
    "files acl",
    "setup show",
    "printer list",
    "items",
    "tables",
    "desc parse",
    "desc compile",
    "desc check",
    "options",
    "values",
    "paths",
    "caps",
    "sizes list",
    "sizes add",
    "sizes remove",
    "sizes range",
    "devmode new",
    "devmode check",
    "devmode dump",
    "settings show",
    "settings set",
    "settings command",
    "settings merge",
    "settings save",
    "settings restore",
    "settings inspect",
    "finish sources",
    "finish rules",
    "finish positions",
    "image",
    "render",
    "jobcontrol load",
    "jobcontrol store",
    "jobcontrol read",
    "bidi query",
    "bidi show",
    "bidi trays",
    "plugins list",
    "plugins check",
    "plugins assign",
    "plugins unassign",
    "dump",
    "printer show",
    "printer set",
    "printer data",
    "printer fonts",
    "driver add",
    "driver list",
    "printer add",
    "printer connect",
    "printer disconnect",
    "printer remove",
    "printer rename",
    "printer default-devmode",
    "printer convert",
    "printer docprops",
    "printer query-job",
    "printer docevent",
    "printer event",
    "driver upgrade",
    "stamps list",
    "stamps add",
    "stamps remove",
    "presets list",
    "presets install",
    "presets save",
    "presets apply",
    "presets delete",
    "presets locks",
    "quality list",
    "quality save",
    "quality apply",
    "quality delete",
    "cmm list",
    "cmm add",
    "cmm delete",
    "chapters list",
    "chapters add",
    "chapters delete",
    "chapters clear",
    "api level",
    "api caps",
    "api devmode",
    "api status",
    "api fields",
    "devinfo",
    "print",
    "jobtext",
    "pjl",
    "pjl ini",
    "pjl devmode",
    "ui",
    "ui filedialog",
    "ui flags",
    "ui merge",
    "ui tables",
    "ui fonts",
    "ui pages",
    "ui page",
    "ui template",
    "ui help",
    "ui picture",
    "ui bitmap",
    "ui change",
    "ui dialog",
    "ui sheet",
};

// The text of the general help is parsed into a list of command lines, and that list is held
// against kCommands in both directions. Then each command's own help is fetched by both of its
// spellings and checked for the same fixed parts, so a new subcommand has to fill in its usage,
// output, options and exit status sections to pass.
TEST_F(TavoCli, HelpNamesEveryCommandAndExplainsItsOutput) {
  // One run of the general help serves the whole test: its text is parsed here, printed with
  // failures, and compared again at the end with what --help prints.
  ToolRun all = Tavo("help");
  // This is an ASSERT because everything below reads all.out. After a failed run the later checks
  // would only add noise to the real error.
  ASSERT_EQ(all.code, 0) << all.err;
  // The command lines of the general help: indented, up to the blank line.
  std::vector<std::string> listed;
  // This turns true at the heading line, so indented lines above "commands:" are not taken for
  // commands.
  bool in_commands = false;
  // A command line is told by its third character. In "  caps ..." index 2 holds the "c", so the
  // line counts, while a summary carried over to a deeper indented line has a space there and is
  // passed over. The size test comes before line[2] so that a very short line is not indexed past
  // its end.
  for (const std::string& line : Lines(all.out)) {
    if (line == "commands:") {
      // The heading itself is not collected, since collecting starts with the line after it.
      in_commands = true;
    } else if (in_commands && line.empty()) {
      // The first blank line after the heading ends the list. Later sections of the help may be
      // indented in the same way and must not be counted.
      break;
    } else if (in_commands && line.size() > 2 && line[2] != ' ') {
      // The whole line is kept, indent included, because the search below matches on the two
      // leading spaces as well.
      listed.push_back(line);  // a long usage puts its summary on the next line
    }
  }
  // The count and the search below work as a pair. A command that the help lists but kCommands
  // lacks makes the counts differ, and one that kCommands has but the help lacks fails its search.
  // It stops the test, since with unequal lists the checks for each command would be misleading.
  ASSERT_EQ(listed.size(), kCommands.size()) << all.out;
  for (const std::string& path : kCommands) {
    // The trace adds the command's path to each failure in this pass, which is needed because all
    // the commands share the same expectations.
    SCOPED_TRACE(path);
    bool found = false;
    // rfind with position 0 can match only at the start of the line, so this is a "starts with"
    // test. The space after the path matters: without it "ui page" would also be satisfied by the
    // line of "ui pages".
    for (const std::string& line : listed) found = found || line.rfind("  " + path + " ", 0) == 0;
    EXPECT_TRUE(found);
    // Both spellings are run, "help caps" and "caps --help" for instance, and their standard
    // output must be identical. That is why the checks of the text further down look at help.out
    // alone.
    ToolRun help = TavoInProcess("help " + path);
    ToolRun flag = TavoInProcess(path + " --help");
    EXPECT_EQ(help.code, 0) << help.err;
    EXPECT_EQ(flag.code, 0) << flag.err;
    EXPECT_EQ(help.out, flag.out);
    // Asking for help is a success and not a usage error, so the text belongs on standard output
    // and standard error stays empty.
    EXPECT_TRUE(help.err.empty()) << help.err;
    // The usage has to open the text, with the full path in it. The first line is also what the
    // option check below takes apart.
    EXPECT_EQ(help.out.rfind("usage: tavo " + path, 0), 0u) << help.out;
    // The pattern wants the heading on a line of its own and an indented line right after it, so a
    // heading with nothing under it fails too. Only the position is kept, to tell found from not
    // found.
    const size_t output = help.out.find("\noutput:\n  ");
    EXPECT_NE(output, std::string::npos) << help.out;
    // The sentence is matched word for word, so all commands describe the three exit codes alike.
    // A change of its wording has to be made here and in the table of conventions at the top.
    EXPECT_NE(help.out.find("exit status: 0 success, 1 failure or refusal, 2 usage error"),
              std::string::npos);
    // Every option of the usage line is explained under options.
    const std::string usage = Lines(help.out)[0];
    // Each match is a space followed by a dash, so the option's text starts at at + 1. Searching
    // again from at + 1 moves past the current match, and the loop ends when find gives npos.
    for (size_t at = usage.find(" -"); at != std::string::npos; at = usage.find(" -", at + 1)) {
      // The name runs up to the next space or closing bracket: " -o FILE" gives "-o", and "
      // --all]" would give "--all". For an option that ends the line find_first_of gives npos; the
      // length computed from it is then huge, and substr cuts it to what is left of the line.
      const std::string option = usage.substr(at + 1, usage.find_first_of(" ]", at + 1) - at - 1);
      // The newline and the two spaces tie the match to the start of an indented line. The mention
      // in the usage line itself therefore does not count as an explanation.
      EXPECT_NE(help.out.find("\n  " + option), std::string::npos) << option;
    }
  }
  // The general help is also what --help gives, and what it says of codes.
  EXPECT_EQ(Tavo("--help").out, all.out);
  EXPECT_NE(all.out.find("0 success, 1 failure or refusal, 2 usage error"), std::string::npos);
}

// Group names without a subcommand, mistyped words and the forms of help run through one table. A
// row describes either a refusal or a success, and its err field decides which: with err set the
// run goes to ExpectRefused, otherwise out must appear in standard output.
TEST_F(TavoCli, GroupsNameTheirSubcommands) {
  struct Case {
    // These are the words after the tool's name, written as on a command line. An empty string is
    // a bare call, which prints the usage and succeeds, while "--root /nonexistent" gives an
    // option but no command and is a usage error.
    const char* args;
    // The code is checked for both kinds of row. Here each refusal is a 2, since nothing gets as
    // far as running a command.
    int code;
    // This is a piece of the expected output and not all of it. It is looked at only when err is
    // empty, so text put here in a refusal row would go unchecked.
    const char* out;  // "": none
    const char* err;  // "": none
  } cases[] = {
      {"printer", 2, "", "tavo printer needs a subcommand: list"},
      {"desc", 2, "", "tavo desc needs a subcommand: parse, compile, check"},
      {"desc frob", 2, "", "'frob' is not a subcommand of tavo desc (parse, compile, check)"},
      {"settings frob --printer x", 2, "", "(show, set, command, merge, save, restore, inspect)"},
      {"frobnicate", 2, "", "unknown command 'frobnicate'"},
      // A mistyped command or option names the one meant.
      {"prnter list", 2, "", "unknown command 'prnter' (did you mean printer?) (see tavo help)"},
      {"desc compil", 2, "", "'compil' is not a subcommand of tavo desc (did you mean compile?)"},
      {"settings show --printr x", 2, "", "unknown option --printr (did you mean --printer?)"},
      {"", 0, "usage: tavo [--root DIR]", ""},
      {"--root /nonexistent", 2, "", "missing command"},
      {"-V", 0, "tavo ", ""},
      {"help nosuch", 2, "", "unknown command 'nosuch'"},
      {"help desc", 0, "desc parse FILE", ""},
      // The ui group has a command of its own; its help lists the group.
      {"help ui", 0, "\nsubcommands:\n  ui flags", ""},
      {"desc --help", 0, "desc compile", ""},
  };
  for (const auto& c : cases) {
    // The arguments label the row in a failure message, since the rows share one set of
    // expectations.
    SCOPED_TRACE(c.args);
    ToolRun r = TavoInProcess(c.args);
    // On a wrong code the message carries standard error, which is where the tool gives its
    // reason.
    EXPECT_EQ(r.code, c.code) << r.err;
    // The first character of an empty literal is its terminating zero, so this asks whether the
    // row names an error text.
    if (c.err[0] != 0) {
      ExpectRefused(r, c.err, c.code);
    } else {
      // A successful row must also leave standard error empty, so a warning beside the right
      // output fails.
      EXPECT_TRUE(r.err.empty()) << r.err;
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
  }
}

// A missing or mistyped machine root is an error, for every command that
// works on one, and no folder appears: only machine init creates a root.
TEST_F(TavoCli, AMissingMachineRootIsAnErrorAndNothingIsCreated) {
  // This folder stands for the second way a root can be wrong: the path exists but nothing has
  // been set up in it. The tool has to give the same error as for a path that does not exist, and
  // must not fill the folder in.
  const std::string empty = Scratch("empty");
  std::filesystem::create_directory(empty);
  // The list mixes commands that only report with two that take an output file. For those two the
  // snapshot shows that the root is checked before x.dm is written.
  const std::vector<std::string> on_root = {
      "printer list",
      "paths",
      "paths --printer 'TAVO Demo'",
      "caps --printer 'TAVO Demo' bins",
      "desc check --printer 'TAVO Demo'",
      "options --printer 'TAVO Demo'",
      "values --printer 'TAVO Demo' dmDuplex",
      "devmode new --printer 'TAVO Demo' -o '" + Scratch("x.dm") + "'",
      "settings show --printer 'TAVO Demo'",
      "settings set --printer 'TAVO Demo' -o '" + Scratch("x.dm") + "' dmCopies=2",
  };
  // root_ has not been created in this test, so the loop covers a path that is missing and a
  // folder that is there but empty.
  for (const std::string& root : {root_, empty}) {
    for (const std::string& args : on_root) {
      SCOPED_TRACE(root + ": " + args);
      // The snapshot is taken anew for each command, so a stray file is blamed on the command that
      // made it and not on a later one.
      const auto before = Snapshot(Scratch(""));
      // The same command is tried with the root given both ways, first by --root and then by the
      // TAVO_ROOT variable. A bad root must be refused with status 1 whichever way it came.
      ExpectRefused(TavoInProcess("--root '" + root + "' " + args),
                    "no machine root at '" + root + "'", 1);
      // The second argument of TavoInProcess carries the environment setting for the run. Nothing
      // is given on the line here, so the root can come only from the variable.
      ExpectRefused(TavoInProcess(args, "TAVO_ROOT='" + root + "'"), "no machine root at", 1);
      // One comparison covers both runs above, since neither of them may leave anything behind.
      EXPECT_EQ(Snapshot(Scratch("")), before);
    }
  }
  // The two folders are looked at directly as well, after all the commands: the missing one is
  // still missing and the empty one still has nothing in it.
  EXPECT_FALSE(std::filesystem::exists(root_));
  EXPECT_TRUE(std::filesystem::is_empty(empty));
  // Without any root the commands say how to get one.
  ExpectRefused(Tavo("printer list"), "no machine root: give --root DIR or set TAVO_ROOT", 1);
  // A command that needs no root leaves a missing one alone.
  ToolRun tables = Tavo("tables", "TAVO_ROOT='" + root_ + "'");
  // The root in TAVO_ROOT is as wrong as before, yet the command succeeds, because a variable may
  // be set for other commands. The loop below shows the other half of the rule, where the same
  // root given by --root is an error.
  EXPECT_EQ(tables.code, 0) << tables.err;
  EXPECT_FALSE(std::filesystem::exists(root_));
  // A root given on the line is one the user asked for: a mistyped one is
  // named even by a command that could do without it.
  for (const std::string args : {"tables", "render page.txt -o page.png"}) {
    // The test makes no page.txt, yet the error expected from render names the root. The root
    // given on the line is therefore checked before the input is opened.
    SCOPED_TRACE(args);
    ExpectRefused(TavoInProcess("--root '" + root_ + "' " + args),
                  "no machine root at '" + root_ + "'", 1);
  }
  EXPECT_FALSE(std::filesystem::exists(root_));
}

// Every subcommand with a missing, a bad and an unknown argument: one line
// on standard error with the documented exit status, nothing on standard
// output, and no file written or changed.
// A root on a read-only file system (a bind mount made read-only in a
// mount namespace of the test's own) is named as such by every command on
// a root, not by the first read or lock it stops.
TEST_F(TavoDemoMachine, AReadOnlyRootIsNamedAsSuch) {
  // The helper returns the exit code and the whole of standard error. The tool runs as a child
  // behind a shell, because the mount has to be made in a namespace of its own before the tool
  // starts. A read-only mount is used since it stops even root, which permission bits would not.
  const auto on_read_only = [&](const std::string& args) {
    // The file has to lie outside root_: the shell opens it for the redirection after the root has
    // become read-only.
    const std::string err = Scratch("err");
    // unshare -rm maps the user to root in a new user namespace and gives it its own mount table.
    // Binding root_ onto itself turns it into a mount point, so the remount makes just that folder
    // read-only. The && chain stops at a failed mount, and exec puts the tool in the shell's place
    // so that its status comes through. The arguments stand inside double quotes, so they may hold
    // single quotes but no double ones.
    const std::string cmd = "unshare -rm sh -c \"mount --bind '" + root_ + "' '" + root_ +
                            "' && mount -o remount,bind,ro '" + root_ + "' && exec '" + TAVO_TOOL +
                            "' --root '" + root_ + "' " + args + " 2>'" + err + "'\" >/dev/null";
    const int status = std::system(cmd.c_str());
    // std::system gives a wait status and not an exit code, so it has to be unpacked. A child that
    // did not exit by itself is reported as -1, which no expectation below accepts.
    return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, tavo_test::ReadWholeFile(err)};
  };
  // Many containers forbid new namespaces to plain users. The probe asks for the same two that the
  // helper needs, and does so before its first use, so that such a host skips the test and does
  // not fail it.
  if (std::system("unshare -rm true 2>/dev/null") != 0)
    GTEST_SKIP() << "no user and mount namespaces here";
  for (const std::string args : {"printer list", "settings show --printer 'TAVO Demo' dmCopies"}) {
    // Both commands only read, and both are refused all the same: with the whole root read-only
    // not even a reader can take its lock.
    SCOPED_TRACE(args);
    const auto [code, err] = on_read_only(args);
    EXPECT_EQ(code, 1);
    // The text is compared as a whole with its newline, so a second line, such as the error of the
    // read or lock that failed, would not pass.
    EXPECT_EQ(err, "tavo: the machine root at '" + root_ +
                       "' is on a read-only file system: tavo writes its locks and journals "
                       "there\n");
  }
}

// The spooler's folder of the root made read-only (a bind mount of it in a
// mount namespace of the test's own): the commands that only read printers
// still read them; each change is refused naming the folder, and the
// driver hears of no removal that cannot be made. Without its lock file
// even a reader cannot lock the folder: it says why.
TEST_F(TavoDemoMachine, AReadOnlySpoolerFolderIsNamedAndStillRead) {
  // The same probe as in the test above, made here before anything is set up.
  if (std::system("unshare -rm true 2>/dev/null") != 0)
    GTEST_SKIP() << "no user and mount namespaces here";
  const std::string spool = root_ + "/spooler";
  // The readers in the first table succeed because the lock file is already there: a read-only
  // folder still lets them open it, but would not let them create it. If the fixture stopped
  // leaving one behind, the first table would fail for the wrong reason.
  ASSERT_TRUE(std::filesystem::exists(spool + "/.lock"));
  // Both files are shared by all the runs, and each redirection empties them first. They lie
  // outside the spooler folder because the shell opens them after the remount.
  const std::string out_file = Scratch("out");
  const std::string err_file = Scratch("err");
  // Unlike the helper in the test above, this one makes only the spooler folder read-only and
  // leaves the rest of the root writable. It also keeps standard output, where the calls to the
  // driver are seen.
  const auto on_read_only = [&](const std::string& args) {
    // The folder is bound onto itself and remounted read-only inside the namespace alone. Outside
    // it stays writable, which the test relies on when it deletes the lock file between the two
    // tables.
    const std::string cmd = "unshare -rm sh -c \"mount --bind '" + spool + "' '" + spool +
                            "' && mount -o remount,bind,ro '" + spool + "' && exec '" + TAVO_TOOL +
                            "' --root '" + root_ + "' " + args + " >'" + out_file + "' 2>'" +
                            err_file + "'\"";
    const int status = std::system(cmd.c_str());
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, tavo_test::ReadWholeFile(out_file),
                   tavo_test::ReadWholeFile(err_file)};
  };
  // This is a real input page, so that print gets past reading its input and fails only where the
  // job is to be started in the spooler folder.
  const std::string page = std::string(TAVO_TEST_DATA_DIR) + "/pages/small.tpd";
  // Each refusal ends in this same reason, whatever was being attempted, so the rows add only
  // their own beginning.
  const std::string read_only = "the spooler folder '" + spool + "' is read-only";
  struct Case {
    // The arguments follow --root, which the helper puts in, and may hold single quotes but no
    // double ones.
    std::string args;
    int code;
    // This is the whole of standard error with its newline, compared for equality. It is empty for
    // the commands that succeed.
    std::string err;
    std::string out = "";  // of a refused change: the driver's calls
  };
  // The first five rows are readers that must still work, and the other six are changes that must
  // be refused. Removing a printer is expected to print nothing, so the driver has not been called
  // by then. The upgrade is carried out by the driver itself, so its one call shows, with result
  // 0. In the path of the data file the printer 'TAVO Demo' appears in lower case with its space
  // written as %20.
  const Case with_lock[] = {
      {"printer list", 0, ""},
      {"printer show --printer 'TAVO Demo' tdmPrnMethod", 0, ""},
      {"settings show --printer 'TAVO Demo' dmCopies", 0, ""},
      {"caps --printer 'TAVO Demo' bins", 0, ""},
      {"machine leftovers", 0, ""},
      {"print --printer 'TAVO Demo' -o '" + Scratch("job.tavo") + "' '" + page + "'", 1,
       "tavo: cannot start a job in " + spool + "/jobs: " + read_only + "\n"},
      {"printer set --printer 'TAVO Demo' tdmSourceOptionTypeLCT1=1", 1,
       "tavo: cannot write the printer data of 'TAVO Demo' in " + spool +
           "/printers/tavo%20demo/data.txt: " + read_only + "\n"},
      {"printer add Office", 1, "tavo: cannot add printer 'Office': " + read_only + "\n"},
      {"printer rename --printer 'TAVO Demo' Sales", 1,
       "tavo: cannot rename printer 'TAVO Demo': " + read_only + "\n"},
      {"printer remove --printer 'TAVO Demo'", 1,
       "tavo: cannot remove printer 'TAVO Demo': " + read_only + "\n"},
      {"driver upgrade --printer 'TAVO Demo'", 1,
       "tavo: the driver did not upgrade 'TAVO Demo': " + read_only + "\n",
       "call DrvUpgradePrinter 'TAVO Demo' result 0\n"},
  };
  for (const Case& c : with_lock) {
    SCOPED_TRACE(c.args);
    const ToolRun r = on_read_only(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    // Output is compared for refused changes only. What the readers print is not the matter of
    // this test, and their rows leave out empty.
    if (c.code != 0) {
      EXPECT_EQ(r.out, c.out);
    }
  }
  // The file is deleted from outside the namespaces, where the folder is still writable. It must
  // succeed, since the second table holds only without the lock file, and remove returns false if
  // there was nothing to delete.
  ASSERT_TRUE(std::filesystem::remove(spool + "/.lock"));
  // The first three commands passed in the table above and fail now only because the lock file is
  // gone and cannot be made again. The print row gives the same error both times, since it cannot
  // write its job in either case.
  const Case without_lock[] = {
      {"printer list", 1, "tavo: cannot list printers: " + read_only + "\n"},
      {"machine leftovers", 1, "tavo: cannot look for the spooler's jobs: " + read_only + "\n"},
      {"settings show --printer 'TAVO Demo' dmCopies", 1,
       "tavo: cannot build the settings of 'TAVO Demo': " + read_only + "\n"},
      {"print --printer 'TAVO Demo' -o '" + Scratch("job.tavo") + "' '" + page + "'", 1,
       "tavo: cannot start a job in " + spool + "/jobs: " + read_only + "\n"},
  };
  for (const Case& c : without_lock) {
    // Each of these argument strings is also in the first table, so the label has to say which of
    // the two runs failed.
    SCOPED_TRACE(c.args + " without the lock file");
    const ToolRun r = on_read_only(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
  }
}

// A disk that fills while the package is copied: the file and the reason
// are named, and a second init once there is room makes the machine.
TEST_F(TavoDemoMachine, MachineInitOnAFullDiskSaysSo) {
  // The folder does not exist yet. Both calls of machine init use this same path, so the second
  // one meets whatever the failed first one left there.
  const std::string dir = Scratch("full");
  // From here on copies fail with ENOSPC, the error of a full disk. The switch is thrown in the
  // test's own process, and so init is run in that process too.
  platform::test::FailKernelCopies(ENOSPC);
  const ToolRun full = TavoInProcess("machine init '" + dir + "'");
  // The failure is switched off before any expectation is checked, so that it cannot reach the
  // second init or a later test.
  platform::test::FailKernelCopies(0);
  EXPECT_EQ(full.code, 1);
  // Only the beginning and the reason are fixed. The file named between them depends on which copy
  // comes first, and the test does not tie itself to that.
  EXPECT_EQ(full.err.rfind("tavo: cannot copy ", 0), 0u) << full.err;
  EXPECT_NE(full.err.find(": the disk is full\n"), std::string::npos) << full.err;
  // There is room again, so the same command must now succeed, without the user having to clear
  // the folder by hand first.
  const ToolRun again = TavoInProcess("machine init '" + dir + "'");
  EXPECT_EQ(again.code, 0) << again.err;
}

// One table drives the whole test. Each row is a command line with the status and error it must
// give, and the loop adds that the scratch folder is unchanged after it. Since a refused command
// changes nothing, all rows can share one machine and do not depend on their order.
TEST_F(TavoDemoMachine, EveryCommandRefusesMissingBadAndUnknownArguments) {
  const std::string good = Scratch("good.dm");
  ASSERT_EQ(OnRoot("devmode new --printer 'TAVO Demo' -o '" + good + "'").code, 0);
  // The description is copied into the scratch folder so that the snapshots cover it: a command
  // that changed its input or wrote a file beside it would be caught.
  const std::string dsc = Scratch("demo.dsc");
  std::filesystem::copy_file(TAVO_DEMO_DSC, dsc);
  // The leading space lets this be added straight after any word. The file is not created
  // beforehand, so a command that writes it before finding the fault shows up in the snapshot.
  const std::string out = " -o '" + Scratch("out.dm") + "'";
  // The path is quoted but has no spaces around it, so the rows put in their own. It is never
  // created. Rows that join it to an unknown option expect status 2, which shows that the words
  // are checked before the file is opened.
  const std::string missing_dm = "'" + Scratch("missing.dm") + "'";
  // The trailing space lets the next word follow directly, as in demo + "extra".
  const std::string demo = "--printer 'TAVO Demo' ";
  struct Case {
    // The text is also what the coverage check reads, so a row counts for a command only when it
    // starts with the command's name. Rows that begin with --user or --admin count for none.
    std::string args;
    // A word that cannot be parsed is a usage error, 2, while a well-formed one that cannot be
    // carried out is a failure, 1. With settings command, CODE x gives 2 and CODE 65536 gives 1,
    // one past the top of its range 0-65535.
    int code;
    // This is a piece of the error line, as short as "cannot read" where the rest is a path. A
    // longer piece pins the wording down where the hint in it matters, as in "did you mean
    // dmPaperSize?".
    std::string expect;
  };
  // Several values sit just past a limit. The long name for sizes add has 33 bytes against 32
  // allowed, SLOT 10 follows the last slot 9, and 2147483648 is one more than a signed 32-bit
  // number holds. Entries are counted from 0, so "stamps remove 2" with a count of 2 is the first
  // number past the end. Keep such rows at the edge when a limit moves.
  const std::vector<Case> cases = {
      {"machine init", 2, "missing DIR (usage: tavo machine init DIR [--package DIR])"},
      {"machine init '" + Scratch("new") + "' --package '" + Scratch("nope") + "'", 1,
       "driver package not found"},
      {"machine init '" + Scratch("new") + "' --json", 2, "unknown option --json"},
      {"machine init '" + dsc + "'", 1,
       "cannot make the machine root at '" + dsc +
           "': it is a file, and a machine root is a folder"},
      {"machine init '" + dsc + "/root'", 1,
       "cannot make the machine root at '" + dsc + "/root': '" + dsc +
           "' is a file, and a machine root is a folder"},
      {"machine facts NoSuchFact", 2, "unknown fact 'NoSuchFact'"},
      {"machine facts ProgramWaitMs=soon", 1, "ProgramWaitMs takes a whole number"},
      {"machine facts --json", 2, "unknown option --json"},
      {"machine run", 2, "missing PROGRAM [ARG ...]"},
      {"machine run tools/x.sh", 1, "is not a drive path of the machine"},
      {"machine run --json 'C:\\x.sh'", 2, "unknown option --json"},
      {"machine log", 2, "missing debug|processes"},
      {"machine log spooler", 2, "'spooler' is not a journal"},
      {"machine log debug --json", 2, "unknown option --json"},
      {"machine leftovers extra", 2, "unexpected word 'extra'"},
      {"machine leftovers --json", 2, "unknown option --json"},
      {"files attrib", 2, "missing PATH"},
      {"files attrib 'C:\\Nope' +h", 1, "'C:\\Nope': file not found"},
      {"files attrib 'C:\\Windows' --json", 2, "unknown option --json"},
      {"files acl", 2, "missing PATH"},
      {"files acl 'C:\\Windows' --owner S-1-x", 1, "'S-1-x' is not a SID"},
      {"files acl 'C:\\Windows' --json", 2, "unknown option --json"},
      {"setup show", 2, "missing --printer NAME"},
      {"setup show --printer Nope", 1, "no printer named 'Nope'"},
      {"setup show " + demo + "extra", 2, "unexpected word 'extra'"},
      {"setup show --printer", 2, "option --printer needs a value"},
      {"printer list extra", 2, "unexpected word 'extra'"},
      {"printer list --json", 2, "unknown option --json"},
      {"items --id 7x", 2, "bad --id '7x': not a number"},
      {"items --id 65000", 1, "no setting with ID 65000"},
      {"items --id", 2, "option --id needs a value"},
      {"items --json", 2, "unknown option --json"},
      {"tables extra", 2, "unexpected word 'extra'"},
      {"tables --json", 2, "unknown option --json"},
      {"desc parse", 2, "missing FILE"},
      {"desc parse " + missing_dm, 1, "cannot read"},
      {"desc parse '" + dsc + "' --json", 2, "unknown option --json"},
      {"desc compile", 2, "missing FILE"},
      {"desc compile '" + dsc + "' -o ''", 2, "-o needs a file name"},
      {"desc compile " + missing_dm, 1, "cannot read"},
      {"desc compile '" + dsc + "' --force=yes", 2, "option --force takes no value"},
      {"desc compile '" + dsc + "' --json", 2, "unknown option --json"},
      {"desc check dmDuplex", 2, "missing --printer NAME"},
      {"desc check --printer Nope", 1, "no printer named 'Nope'"},
      {"desc check " + demo + "--set dmDuplex", 2, "bad --set 'dmDuplex': expected member=value"},
      {"desc check " + demo + "nosuch", 1, "unknown setting 'nosuch'"},
      {"desc check " + demo + "--json", 2, "unknown option --json"},
      {"options dmDuplex", 2, "missing --printer NAME"},
      {"options --printer Nope", 1, "no printer named 'Nope'"},
      {"options " + demo + "dmPapersize", 1,
       "unknown setting 'dmPapersize' (did you mean dmPaperSize?)"},
      {"options " + demo + "--set dmDuplex=two", 1, "bad value 'two' for dmDuplex"},
      {"options " + demo + "--json", 2, "unknown option --json"},
      {"values", 2, "missing MEMBER"},
      {"values nosuch", 1, "unknown setting 'nosuch'"},
      {"values --printer Nope dmDuplex", 1, "no printer named 'Nope'"},
      {"values " + demo + "dmDeviceName", 1, "dmDeviceName is not described"},
      {"values dmDuplex --json", 2, "unknown option --json"},
      {"paths extra", 2, "unexpected word 'extra'"},
      {"paths --printer Nope", 1, "no printer named 'Nope'"},
      {"paths --json", 2, "unknown option --json"},
      {"caps " + demo, 2, "missing WHAT"},
      {"caps " + demo + "trays", 2, "unknown capability 'trays'"},
      {"caps --printer Nope bins", 1, "no printer named 'Nope'"},
      {"caps " + demo + "bins --json", 2, "unknown option --json"},
      {"sizes list", 2, "missing --printer NAME"},
      {"sizes list --printer Nope", 1, "no printer named 'Nope'"},
      {"sizes add " + demo + "4 --name A --width 2100", 2, "missing --length MM10"},
      {"sizes add " + demo + "10 --name A --width 2100 --length 2970", 1,
       "SLOT 10 is out of range (0-9)"},
      {"sizes add " + demo + "4 --name A --width 21cm --length 2970", 2, "bad --width '21cm'"},
      {"sizes add " + demo + "4 --name A --width 2100 --length 2970 --tray x", 2,
       "bad --tray 'x': not a number"},
      {"sizes add " + demo +
           "4 --name 123456789012345678901234567890123 --width 2100 --length "
           "2970",
       2, "at most 32 bytes"},
      {"sizes add " + demo + "4 --name A --width 50 --length 2970", 1,
       "width 50 is outside the printer's custom range"},
      {"sizes add --printer Nope 4 --name A --width 2100 --length 2970", 1,
       "no printer named 'Nope'"},
      {"sizes remove " + demo, 2, "missing SLOT"},
      {"sizes remove " + demo + "x", 2, "bad SLOT 'x': not a number"},
      {"sizes remove " + demo + "1 --json", 2, "unknown option --json"},
      {"sizes range " + demo + "--tray 4", 2, "missing --orientation O"},
      {"sizes range " + demo + "--tray x --orientation 1", 2, "bad --tray 'x'"},
      {"sizes range " + demo + "--tray 5 --orientation 1", 1,
       "no custom-size range for tray 5 orientation 1"},
      {"sizes range --printer Nope --tray 4 --orientation 1", 1, "no printer named 'Nope'"},
      {"sizes range " + demo + "--tray 4 --orientation 1 x", 2, "unexpected word 'x'"},
      {"devmode new " + demo, 2, "missing -o FILE"},
      {"devmode new --printer Nope" + out, 1, "no printer named 'Nope'"},
      {"devmode new " + demo + "-o '" + Scratch("no/such/x.dm") + "'", 1, "cannot write"},
      {"devmode new " + demo + out + " --json", 2, "unknown option --json"},
      {"devmode check", 2, "missing FILE"},
      {"devmode check " + missing_dm, 1, "cannot read"},
      {"devmode check '" + good + "' --json", 2, "unknown option --json"},
      {"devmode dump", 2, "missing FILE"},
      {"devmode dump " + missing_dm, 1, "cannot read"},
      {"devmode dump '" + good + "' extra", 2, "unexpected word 'extra'"},
      {"devmode dump '" + good + "' --json", 2, "unknown option --json"},
      {"dump", 2, "missing JOB"},
      {"dump " + missing_dm, 1, "cannot read"},
      {"dump " + missing_dm + " --page -1", 1, "--page -1 is out of range"},
      {"dump " + missing_dm + " --json", 2, "unknown option --json"},
      {"dump " + missing_dm + " --settings --summary", 2, "not with --summary or --page"},
      {"dump " + missing_dm + " --printer Nope", 2, "--printer is for reading --settings"},
      {"dump " + missing_dm + " --settings --printer", 2, "option --printer needs a value"},
      {"settings show", 2, "missing --printer NAME"},
      {"settings show --printer Nope", 1, "no printer named 'Nope'"},
      {"settings show " + demo + "--devmode " + missing_dm, 1, "cannot read"},
      {"settings show " + demo + "--json", 2, "unknown option --json"},
      {"settings set " + demo + out, 2, "missing member=value"},
      {"settings set " + demo + "dmCopies=2", 2, "missing -o OUT"},
      {"settings set " + demo + out + " dmCopies", 2, "bad word 'dmCopies': expected member=value"},
      {"settings set " + demo + out + " dmCopies=two", 1, "bad value 'two' for dmCopies"},
      {"settings set --printer Nope" + out + " dmCopies=2", 1, "no printer named 'Nope'"},
      {"settings set " + demo + out + " dmCopies=2 --json", 2, "unknown option --json"},
      {"settings command " + demo, 2, "missing CODE"},
      {"settings command " + demo + "x", 2, "bad CODE 'x': not a number (0-65535)"},
      {"settings command " + demo + "65536", 1, "CODE 65536 is out of range (0-65535)"},
      {"settings command " + demo + "--set dmCopies 312", 2, "bad --set 'dmCopies'"},
      {"settings command " + demo + "--set dmCopies=two 312", 1, "bad value 'two' for dmCopies"},
      {"settings command --printer Nope 312", 1, "no printer named 'Nope'"},
      {"settings command " + demo + "312 --json", 2, "unknown option --json"},
      {"settings merge " + demo + out, 2, "missing --devmode IN"},
      {"settings merge " + demo + out + " --devmode " + missing_dm, 1, "cannot read"},
      {"settings merge --printer Nope --devmode '" + good + "'" + out, 1,
       "no printer named 'Nope'"},
      {"settings merge " + demo + out + " --devmode '" + good + "' --json", 2,
       "unknown option --json"},
      {"settings save " + demo, 2, "missing PATH"},
      {"settings save " + demo + "'" + Scratch("x.ksd") + "'", 2, "is not a drive path"},
      {"settings save " + demo + "--preset --quality 'C:\\_tavo\\x.ksd'", 2,
       "--preset and --quality exclude each other"},
      {"settings save --printer Nope 'C:\\_tavo\\x.ksd'", 1, "no printer named 'Nope'"},
      {"settings save " + demo + "'C:\\_tavo\\x.ksd' --json", 2, "unknown option --json"},
      {"settings restore " + demo + out, 2, "missing PATH"},
      {"settings restore " + demo + "'C:\\_tavo\\none.ksd'", 2, "missing -o OUT"},
      {"settings restore " + demo + out + " 'C:\\_tavo\\none.ksd'", 1,
       "'C:\\_tavo\\none.ksd': no such settings file"},
      {"settings restore --printer Nope" + out + " 'C:\\_tavo\\x.ksd'", 1,
       "no printer named 'Nope'"},
      {"settings inspect", 2, "missing PATH"},
      {"settings inspect " + missing_dm, 1, "no such settings file"},
      {"settings inspect '" + good + "'", 1, "is damaged: line 1: NUL byte"},
      {"settings inspect '" + good + "' --json", 2, "unknown option --json"},
      {"finish sources", 2, "missing --printer NAME"},
      {"finish sources --printer Nope", 1, "no printer named 'Nope'"},
      {"finish sources " + demo + "--set dmDuplex=two", 1, "bad value 'two' for dmDuplex"},
      {"finish rules " + demo + "--json", 2, "unknown option --json"},
      {"finish rules " + demo + "999", 1, "ID 999 is out of range"},
      {"finish positions", 2, "missing --printer NAME"},
      {"finish positions --printer Nope", 1, "no printer named 'Nope'"},
      {"finish positions " + demo + "--model 300", 1, "--model 300 is out of range"},
      {"finish positions " + demo + "734", 2, "bad word '734'"},
      {"finish positions " + demo + "--json", 2, "unknown option --json"},
      {"image" + out, 2, "missing IN.png"},
      {"image " + missing_dm + out, 1, "cannot read"},
      {"image " + missing_dm + out + " --json", 2, "unknown option --json"},
      {"image " + missing_dm + out + " --bpp 3", 2, "bad --bpp: 3"},
      {"image " + missing_dm + out + " --size 4", 2, "bad --size: 4"},
      {"image " + missing_dm + out + " --mirror q", 2, "bad --mirror: q"},
      {"image " + missing_dm + out + " --rop 12345", 2, "bad --rop: 12345"},
      {"image " + missing_dm + out + " --rop AACC", 1, "needs a mask"},
      {"image " + missing_dm + out + " --pattern FFFFFF", 2, "--pattern needs --rop"},
      {"render" + out, 2, "missing FILE"},
      {"render " + missing_dm + out, 1, "cannot read"},
      {"render " + missing_dm + out + " --paper-mm 210", 2, "option --paper-mm needs two values"},
      {"render " + missing_dm + out + " --json", 2, "unknown option --json"},
      {"jobcontrol load", 2, "missing --printer NAME"},
      {"jobcontrol load --printer Nope", 1, "no printer named 'Nope'"},
      {"jobcontrol load " + demo + "--mask 1g", 2, "bad --mask '1g'"},
      {"jobcontrol load " + demo + "--json", 2, "unknown option --json"},
      {"jobcontrol store --printer Nope", 1, "no printer named 'Nope'"},
      {"jobcontrol store " + demo + "--mask 10000", 1, "--mask 10000 is out of range"},
      {"jobcontrol store " + demo + "tdmOwnerName", 2, "expected member=value"},
      {"jobcontrol store " + demo + "--erase=1", 2, "option --erase takes no value"},
      {"jobcontrol read " + demo, 2, "missing ITEM"},
      {"jobcontrol read " + demo + "-1", 2, "bad item: -1"},
      {"jobcontrol read " + demo + "1x", 2, "bad item: 1x"},
      {"jobcontrol read --printer Nope 2", 1, "no printer named 'Nope'"},
      {"jobcontrol read " + demo + "2 3", 2, "unexpected word '3'"},
      {"bidi query", 2, "missing --printer NAME"},
      {"bidi query --printer Nope", 1, "no printer named 'Nope'"},
      {"bidi query " + demo + "extra", 2, "unexpected word 'extra'"},
      {"bidi query " + demo + "--partial=1", 2, "takes no value"},
      {"bidi show", 2, "missing --printer NAME"},
      {"bidi show --printer Nope", 1, "no printer named 'Nope'"},
      {"bidi show " + demo + "--partial", 2, "unknown option --partial"},
      {"plugins list --kind", 2, "needs a value"},
      {"plugins list --kind Printer", 2, "unknown kind: Printer"},
      {"plugins list extra", 2, "unexpected word 'extra'"},
      {"plugins check", 2, "missing --printer NAME"},
      {"plugins check --printer Nope", 1, "no printer named 'Nope'"},
      {"plugins check " + demo + "--json", 2, "unknown option --json"},
      {"plugins assign " + demo, 2, "ID"},
      {"plugins unassign --printer Nope x", 1, "no printer named 'Nope'"},
      {"printer show", 2, "missing --printer NAME"},
      {"printer show --printer Nope", 1, "no printer named 'Nope'"},
      {"printer show " + demo + "dmCopies", 2, "dmCopies is not kept by the store"},
      {"printer set " + demo, 2, "missing member=value"},
      {"printer set " + demo + "dmCopies=2", 2, "dmCopies is not kept by the store"},
      {"printer set " + demo + "tdmLogging", 2, "bad word 'tdmLogging': expected member=value"},
      {"printer set --printer Nope tdmLogging=1", 1, "no printer named 'Nope'"},
      {"printer data " + demo + "extra", 2, "unexpected word 'extra'"},
      {"printer data --printer Nope", 1, "no printer named 'Nope'"},
      {"printer fonts", 2, "missing --printer NAME"},
      {"printer fonts --printer Nope", 1, "no printer named 'Nope'"},
      {"printer fonts " + demo + "extra", 2, "unexpected word 'extra'"},
      {"printer fonts " + demo + "--json", 2, "unknown option --json"},
      {"stamps list", 2, "missing --printer NAME"},
      {"stamps list --printer Nope", 1, "no printer named 'Nope'"},
      {"stamps list " + demo + "extra", 2, "unexpected word 'extra'"},
      {"stamps add " + demo, 2, "missing member=value"},
      {"stamps add " + demo + "dmCopies=2", 2, "dmCopies is not a stamp setting"},
      {"stamps add " + demo + "tdmWmKind", 2, "bad word 'tdmWmKind': expected member=value"},
      {"stamps add " + demo + "--number 257 tdmWmKind=1", 1, "--number 257 is out of range"},
      {"stamps add --printer Nope tdmWmKind=1", 1, "no printer named 'Nope'"},
      {"stamps remove " + demo, 2, "missing N"},
      {"stamps remove " + demo + "x", 2, "bad N 'x': not a number"},
      {"stamps remove " + demo + "2", 1, "no stamp 2 (count 2)"},
      {"stamps remove --printer Nope 0", 1, "no printer named 'Nope'"},
      {"presets list", 2, "missing --printer NAME"},
      {"presets list --printer Nope", 1, "no printer named 'Nope'"},
      {"presets list " + demo + "extra", 2, "unexpected word 'extra'"},
      {"presets install " + demo + "extra", 2, "unexpected word 'extra'"},
      {"presets save " + demo + "'C:\\_tavo\\p.ksd'", 2, "missing --name TEXT"},
      {"presets save " + demo + "--name P p.ksd", 2, "'p.ksd' is not a drive path"},
      {"presets save " + demo + "--name P 'C:\\Temp\\p.ksd'", 1, "'C:\\Temp\\p.ksd' is refused"},
      {"presets save " + demo + "--name P 'C:\\_tavo\\..\\p.ksd'", 1, "is refused"},
      {"presets apply " + demo + "0", 2, "missing -o OUT"},
      // Past the list's count or past its capacity: the count.
      {"presets apply " + demo + "-o x.dm 99", 1, "no preset 99 (count 2)"},
      {"presets apply " + demo + "-o x.dm 2", 1, "no preset 2 (count 2)"},
      {"presets delete " + demo, 2, "missing N"},
      {"presets delete " + demo + "x", 2, "bad entry number: x"},
      {"presets delete " + demo + "3", 1, "no preset 3 (count 2)"},
      {"presets locks", 2, "missing --printer NAME"},
      {"presets locks --printer Nope", 1, "no printer named 'Nope'"},
      {"presets locks " + demo + "extra", 2, "unexpected word 'extra'"},
      {"quality list --printer Nope", 1, "no printer named 'Nope'"},
      {"quality save " + demo + "--name Q 'C:\\Temp\\q.ksq'", 1, "is refused"},
      {"quality save " + demo + "--name Q --comment c 'C:\\_tavo\\q.ksq'", 2,
       "unknown option --comment"},
      {"quality apply " + demo + "-o x.dm 8", 1, "no quality set 8 (count 2)"},
      // Setup lists the model bundle's two quality sets.
      {"quality apply " + demo + "-o x.dm 5", 1, "no quality set 5 (count 2)"},
      {"quality delete " + demo + "5", 1, "no quality set 5 (count 2)"},

      {"cmm list", 2, "missing --printer NAME"},
      {"cmm list --printer Nope", 1, "no printer named 'Nope'"},
      {"cmm list " + demo + "extra", 2, "unexpected word 'extra'"},
      {"cmm add " + demo + "--name A", 2, "missing --file PATH"},
      {"cmm add " + demo + "--file x", 2, "missing --name TEXT"},
      {"cmm add " + demo + "--name 'A name far too long for its setting!' --file x", 1,
       "--name does not fit its setting"},
      {"cmm add " + demo + "--name \"$(printf 'a\\tb')\" --file x", 1,
       "--name holds a control character"},
      {"cmm add --printer Nope --name A --file x", 1, "no printer named 'Nope'"},
      {"cmm add " + demo + "--name A --file 'C:\\none.kcm'", 1, "no file 'C:\\none.kcm'"},
      {"cmm delete " + demo, 2, "missing N"},
      {"cmm delete " + demo + "x", 2, "bad N 'x': not a number"},
      {"cmm delete " + demo + "0", 1, "no entry 0 (count 0)"},
      {"cmm delete --printer Nope 0", 1, "no printer named 'Nope'"},
      {"chapters list", 2, "missing --printer NAME"},
      {"chapters list --printer Nope", 1, "no printer named 'Nope'"},
      {"chapters add " + demo, 2, "missing LIST"},
      {"chapters add " + demo + "3 --tray x", 2, "bad --tray 'x'"},
      {"chapters add " + demo + "3 --print 300", 1, "--print 300 is out of range (0-255)"},
      {"chapters add " + demo + "3 --kind 9", 1, "--kind 9 is out of range (0-3)"},
      {"chapters add --printer Nope 3", 1, "no printer named 'Nope'"},
      {"chapters delete " + demo + "x", 2, "bad N 'x': not a number"},
      {"chapters delete " + demo + "0", 1, "no chapter 0 (count 0)"},
      {"chapters delete --printer Nope 0", 1, "no printer named 'Nope'"},
      {"chapters clear " + demo + "extra", 2, "unexpected word 'extra'"},
      {"chapters clear --printer Nope", 1, "no printer named 'Nope'"},
      {"api level", 2, "missing --printer NAME"},
      {"api level --printer Nope", 1, "no printer named 'Nope'"},
      {"api level " + demo + "--level x", 2, "bad --level 'x': not a number"},
      {"api level " + demo + "extra", 2, "unexpected word 'extra'"},
      {"api level " + demo + "--json", 2, "unknown option --json"},
      {"api caps", 2, "missing --printer NAME"},
      {"api caps --printer Nope", 1, "no printer named 'Nope'"},
      {"api caps " + demo + "no-such-name", 2, "no capability 'no-such-name'"},
      {"api caps " + demo + "200", 2, "no capability '200'"},
      {"api caps " + demo + "--level x 1", 2, "bad --level 'x': not a number"},
      {"api devmode " + demo, 2, "missing -o OUT"},
      {"api devmode --printer Nope" + out, 1, "no printer named 'Nope'"},
      {"api devmode " + demo + "--flags x" + out, 2, "bad --flags 'x': not a number"},
      {"api devmode " + demo + "--flags 0x1g" + out, 2, "bad --flags '0x1g': not a number"},
      {"api devmode " + demo + "--flags 0x100000000" + out, 1,
       "--flags 0x100000000 is out of range"},
      {"api devmode " + demo + "--merge " + missing_dm + out, 1, "cannot read"},
      {"api devmode " + demo + "extra" + out, 2, "unexpected word 'extra'"},
      {"api status " + demo, 2, "missing OP..."},
      {"api status " + demo + "list 9", 2, "expected get, set, save-quality or restore-quality"},
      {"api status " + demo + "get x", 2, "get needs CODE or CODE.V"},
      {"api status " + demo + "get 9.7", 2, "get needs CODE or CODE.V"},
      {"api status " + demo + "set 9", 2, "set 9 needs FIELD=VALUE"},
      {"api status " + demo + "set 9 dmCopies", 2, "expected FIELD=VALUE: dmCopies"},
      {"api status " + demo + "--set-mode x get 9", 2, "bad --set-mode 'x': not a number"},
      {"api status " + demo + "--set-mode 2147483648 get 9", 1,
       "--set-mode 2147483648 is out of range"},
      {"api status " + demo + "--set-mode 4294967295 get 9", 1,
       "--set-mode 4294967295 is out of range"},
      {"api level " + demo + "--level 2147483648", 1, "--level 2147483648 is out of range"},
      {"pjl devmode " + demo + "--mode 4294967295" + out, 1, "--mode 4294967295 is out of range"},
      {"api status --printer Nope get 9", 1, "no printer named 'Nope'"},
      {"api status " + demo + "get 9 nofield=1", 1, "code 9 has no field 'nofield'"},
      {"api status " + demo + "set 9 dmCopies=lots", 1, "not a value of dmCopies: lots"},
      {"api status " + demo + "get 200", 1, "no record layout for get 200"},
      {"api fields", 2, "missing CODE[.V]"},
      {"api fields x", 2, "expected CODE or CODE.V: x"},
      {"api fields 200", 1, "no record layout for code 200"},
      {"pjl " + demo, 2, "missing OP NAME..."},
      {"pjl " + demo + "option TRAY value", 2, "each operation takes one name"},
      {"pjl " + demo + "list TRAY", 2, "unknown operation 'list'"},
      {"pjl --printer Nope option TRAY", 1, "no printer named 'Nope'"},
      {"pjl ini --printer Nope", 1, "no printer named 'Nope'"},
      {"pjl ini " + demo + "extra", 2, "unexpected word 'extra'"},
      {"pjl devmode " + demo, 2, "missing -o FILE"},
      {"pjl devmode " + demo + "--mode x" + out, 2, "bad --mode 'x': not a number"},
      {"pjl devmode " + demo + "--mode 2" + out, 1, "the module answered -1 for mode 2"},
      {"bidi trays " + demo, 2, "missing -o OUT"},
      {"bidi trays --printer Nope" + out, 1, "no printer named 'Nope'"},
      {"bidi trays " + demo + "--devmode " + missing_dm + out, 1, "cannot read"},
      {"bidi trays " + demo + "extra" + out, 2, "unexpected word 'extra'"},
      {"devinfo", 2, "missing --printer NAME"},
      {"devinfo --printer Nope", 1, "no printer named 'Nope'"},
      {"devinfo " + demo + "extra", 2, "unexpected word 'extra'"},
      {"devinfo " + demo + "--devmode " + missing_dm, 1, "cannot read"},
      {"print " + demo + out, 2, "missing INPUT..."},
      {"print " + demo + missing_dm, 2, "missing -o JOB"},
      {"print " + demo + out + " " + missing_dm, 1, "cannot read"},
      {"print " + demo + "--devmode " + missing_dm + out + " " + missing_dm, 1, "cannot read"},
      {"jobtext", 2, "missing --printer NAME"},
      {"jobtext --printer Nope", 1, "no printer named 'Nope'"},
      {"jobtext " + demo + "PageMiddle", 2, "unknown group 'PageMiddle'"},
      {"jobtext " + demo + "--devmode " + missing_dm, 1, "cannot read"},
      {"driver add", 2, "missing --package DIR"},
      {"driver add --package '" + Scratch("nopkg") + "'", 1, "no driver package at"},
      {"driver add --package '" + Scratch("") + "'", 1, "has no driver.ini"},
      {"driver list extra", 2, "unexpected word 'extra'"},
      {"printer add", 2, "missing NAME"},
      {"printer add Office --driver Nope", 1,
       "cannot add printer 'Office': no driver named 'Nope'"},
      {"printer add 'TAVO Demo'", 1, "a printer of that name exists"},
      {"printer add Office --devmode " + missing_dm, 1, "cannot read"},
      {"--user bob --admin 0 printer add Office", 1, "cannot add printer 'Office': access denied"},
      {"--admin 2 printer add Office", 2, "--admin takes 0 or 1"},
      {"printer connect", 2, "missing \\\\SERVER\\PRINTER"},
      {"printer connect '\\\\srv\\Nope'", 1, "no shared printer of that name"},
      {"printer disconnect", 2, "missing --printer NAME"},
      {"printer disconnect --printer '\\\\srv\\Nope'", 1, "no connection named"},
      {"printer remove", 2, "missing --printer NAME"},
      {"printer remove --printer Nope", 1, "no printer named 'Nope'"},
      {"--user bob --admin 0 printer remove " + demo, 1,
       "cannot remove printer 'TAVO Demo': access denied"},
      {"printer rename " + demo, 2, "missing NEWNAME"},
      {"printer rename --printer Nope New", 1, "no printer named 'Nope'"},
      {"printer rename " + demo + "'a\\b'", 1, "'a\\b' is not a printer name"},
      {"printer default-devmode " + demo, 2, "missing -o OUT"},
      {"printer default-devmode --printer Nope" + out, 1, "no printer named 'Nope'"},
      {"printer convert " + demo + out, 2, "missing --devmode IN"},
      {"printer convert " + demo + "--devmode " + missing_dm + out, 1, "cannot read"},
      {"printer docprops --printer Nope", 1, "no printer named 'Nope'"},
      {"printer docprops " + demo + "--devmode " + missing_dm, 1, "cannot read"},
      {"printer query-job --printer Nope", 1, "no printer named 'Nope'"},
      {"printer query-job " + demo + "--351", 2, "unknown option --351"},
      {"printer docevent --printer Nope startdoc", 1, "no printer named 'Nope'"},
      {"printer docevent " + demo + "startdocs", 2, "unknown event 'startdocs'"},
      {"printer docevent " + demo, 2, "missing EVENT"},
      {"printer event --printer Nope initialize", 1, "no printer named 'Nope'"},
      {"printer event " + demo + "initialise", 2, "unknown event 'initialise'"},
      {"driver upgrade", 2, "missing --printer NAME"},
      {"driver upgrade " + demo + "--level one", 2, "bad level 'one': not a number"},
      {"ui extra", 2, "unexpected word 'extra'"},
      {"ui flags", 2, "missing --printer NAME"},
      {"ui flags --printer Nope", 1, "no printer named 'Nope'"},
      {"ui flags " + demo + "--entry nope", 2, "unknown entry 'nope'"},
      {"ui flags " + demo + "extra", 2, "unexpected word 'extra'"},
      {"ui merge --devmode x.dm", 2, "missing --printer NAME"},
      {"ui merge " + demo, 2, "missing --devmode IN"},
      {"ui merge " + demo + "--devmode " + missing_dm, 1, "cannot read"},
      {"ui merge " + demo + "--devmode " + missing_dm + " --entry nope", 2, "unknown entry 'nope'"},
      {"ui flags " + demo + "--devmode " + missing_dm, 1, "cannot read"},
      {"ui tables extra", 2, "unexpected word 'extra'"},
      {"ui fonts", 2, "missing --printer NAME"},
      {"ui fonts --printer Nope", 1, "no printer named 'Nope'"},
      {"ui fonts " + demo + "--devmode " + missing_dm, 1, "cannot read"},
      {"ui template " + missing_dm, 2, "missing RES ID"},
      {"ui template " + missing_dm + " 0", 2, "ID must be a dialog id from 1 to 65535"},
      {"ui template " + missing_dm + " 5", 1, "cannot read"},
      {"ui filedialog open", 2, "missing --script FILE"},
      {"ui filedialog open --script " + missing_dm, 1, "cannot read"},
      {"ui filedialog open --script " + missing_dm + " --frob", 2, "unknown option --frob"},
      {"ui template --printer Nope 1002", 1, "no printer named 'Nope'"},
      {"ui pages extra", 2, "unexpected word 'extra'"},
      {"ui page", 2, "missing ID"},
      {"ui page 1000", 1, "no page 1000"},
      {"ui help 1001 2001", 2, "missing --printer NAME"},
      {"ui help " + demo + "1001", 2, "missing PAGE CONTROL"},
      {"ui help " + demo + "1001 4444", 1, "page 1001 has no control 4444"},
      {"ui picture " + demo + "-o x.png", 2,
       "give at least one --layer, or --preview or --control"},
      {"ui picture " + demo + "--layer 6001:zz -o x.png", 1, "no size: give --size WxH"},
      {"ui bitmap", 2, "missing WINPATH"},
      {"ui bitmap C:\\\\none.bmp", 1, "none.bmp: not a bitmap file"},
      {"ui change dmCopies=2", 2, "missing --printer NAME"},
      {"ui change " + demo, 2, "missing member=value"},
      {"ui change " + demo + "dmNothing=1", 1, "dmNothing"},
      {"ui dialog 4004", 2, "missing --printer NAME"},
      {"ui dialog " + demo + "1000", 1, "no page 1000"},
      {"ui sheet", 2, "missing --printer NAME"},
      {"ui sheet --printer Nope", 1, "no printer named 'Nope'"},
      {"ui sheet " + demo + "--devmode " + missing_dm, 1, "cannot read"},
      {"ui sheet " + demo + "--script " + missing_dm, 1, "cannot read"},
  };
  // Most commands have several rows, and a set counts each of them once.
  std::set<std::string> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // The picture is taken before each row, so a change is reported with the command that made it.
    const auto before = Snapshot(Scratch(""));
    // The command runs in this process unless the shell has a part in it.
    const bool shell = c.args.find("$(") != std::string::npos;
    // A row with "$(" needs a real shell to expand it: the name given to cmm add there gets its
    // tab character from printf. Run in this process, the text would reach the command unexpanded.
    ExpectRefused(shell ? OnRoot(c.args) : OnRootInProcess(c.args), c.expect, c.code);
    // This is the check that a refused command wrote nothing, and it holds for usage errors and
    // failures alike.
    EXPECT_EQ(Snapshot(Scratch("")), before);
    // A row counts for a command when it is exactly the name or starts with the name and a space,
    // so "ui pages extra" does not count for "ui page". It does count for "ui" as well as for "ui
    // pages". Only names from kCommands enter the set, so equal sizes at the end mean that no
    // command was left out.
    for (const std::string& path : kCommands)
      if (c.args.rfind(path + " ", 0) == 0 || c.args == path) covered.insert(path);
  }
  // Every command is in the table.
  EXPECT_EQ(covered.size(), kCommands.size());
}

}  // namespace
