// What a command leaves behind when it cannot finish, and how the machine
// finds it: an output to standard output whose reader went away, jobs whose
// writer is gone, and clean-ups and temporaries in folders that cannot be
// written.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

std::string Page() {
  return (std::filesystem::path(TAVO_DEMO_DSC).parent_path() / "pages" / "demo.tpd").string();
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The shipped tavo run with standard output a pipe whose reader has
// already gone and TMPDIR `tmpdir`: its exit status (minus the signal when
// one ended it) and standard error.
std::pair<int, std::string> RunIntoClosedPipe(std::vector<std::string> args,
                                              const std::string& tmpdir,
                                              const std::string& err_file) {
  args.insert(args.begin(), TAVO_TOOL);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  close(fds[0]);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // As a shell starts a command: SIGPIPE at its default.
    signal(SIGPIPE, SIG_DFL);
    dup2(fds[1], STDOUT_FILENO);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return {code, tavo_test::ReadWholeFile(err_file)};
}

// A reader that goes away (`| head -c 100`) ends the command with one line
// and exit status 1, whether the output went through a temporary (a
// picture, a job) or straight out (a devmode); no temporary and no job is
// left.
TEST_F(TavoDemoMachine, AClosedPipeEndsTheCommandWithOneLineAndLeavesNothing) {
  const std::string tmpdir = Scratch("tmp");
  std::filesystem::create_directories(tmpdir);
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"a rendered page", {"render", Page(), "--dpi", "72", "-o", "-"}},
      {"a job", {"print", "--printer", "TAVO Demo", "-o", "-", Page()}},
      {"a devmode", {"devmode", "new", "--printer", "TAVO Demo", "-o", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--root", root_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto [code, err] = RunIntoClosedPipe(args, tmpdir, Scratch("err"));
    EXPECT_EQ(code, 1) << err;
    EXPECT_EQ(err, "tavo: cannot write to standard output: its reader closed the pipe\n");
    EXPECT_EQ(Names(tmpdir), std::vector<std::string>{});
    EXPECT_EQ(OnRootInProcess("machine leftovers").out, "");
  }
  EXPECT_EQ(Names(root_ + "/spooler/jobs"), std::vector<std::string>{"next_id"});
}

// The files of jobs nobody will take: a job ended but never taken by its
// writer (killed between the two), a spool file without its record and a
// record without its spool file (a removal killed halfway), and the hidden
// folder of a printer's removal that never finished. Listed, removed by
// --purge, and a print afterwards leaves nothing.
TEST_F(TavoDemoMachine, LeftoversListAndPurgeJobsNobodyTakes) {
  const std::string jobs = root_ + "/spooler/jobs";
  ToolRun print =
      OnRootInProcess("print --printer 'TAVO Demo' -o '" + Scratch("a.job") + "' '" + Page() + "'");
  ASSERT_EQ(print.code, 0) << print.err;
  WriteFile(jobs + "/41.job", "# job\nId=41\nPrinterId=1\nStatus=0\nPages=1\n");
  WriteFile(jobs + "/41.spl", std::string(4096, 'J'));
  WriteFile(jobs + "/42.spl", "JJJ");
  WriteFile(jobs + "/43.job", "# job\nId=43\nPrinterId=1\nStatus=0\n");
  const std::string removal = root_ + "/spooler/printers/.del-00000000000000ab";
  std::filesystem::create_directories(removal);
  WriteFile(removal + "/printer.ini", "# printer\n");
  WriteFile(removal + "/job-44.spl", "JJJJ");
  const std::vector<std::string> listed = {"job 41 4096 " + jobs + "/41.spl",
                                           "job 42 3 " + jobs + "/42.spl",
                                           "job 43 0 " + jobs + "/43.job", "removal 14 " + removal};
  ToolRun list = OnRootInProcess("machine leftovers");
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(Lines(list.out), listed);
  ToolRun purge = OnRootInProcess("machine leftovers --purge");
  EXPECT_EQ(purge.code, 0) << purge.err;
  EXPECT_EQ(purge.err, "");
  std::vector<std::string> removed;
  for (const std::string& line : listed) removed.push_back("removed " + line);
  EXPECT_EQ(Lines(purge.out), removed);
  EXPECT_EQ(Names(jobs), std::vector<std::string>{"next_id"});
  EXPECT_FALSE(std::filesystem::exists(removal));
  EXPECT_EQ(OnRootInProcess("machine leftovers").out, "");
}

bool HaveMountNamespaces() { return std::system("unshare -rm true 2>/dev/null") == 0; }

// Runs `command` (a shell line) after `folder` is made read-only by a bind
// mount in a mount namespace of its own; standard output and error caught.
ToolRun WithReadOnlyFolder(const std::string& folder, const std::string& command,
                           const std::string& scratch) {
  const std::string out = scratch + "/ro.out";
  const std::string err = scratch + "/ro.err";
  const std::string cmd = "unshare -rm sh -c \"mount --bind '" + folder + "' '" + folder +
                          "' && mount -o remount,bind,ro '" + folder + "' && " + command + " >'" +
                          out + "' 2>'" + err + "'\"";
  const int status = std::system(cmd.c_str());
  return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, tavo_test::ReadWholeFile(out),
                 tavo_test::ReadWholeFile(err)};
}

// A clean-up that cannot remove a file says so and why (exit status 1),
// never "removed"; the files stay listed.
TEST_F(TavoDemoMachine, APurgeThatCannotRemoveSaysWhy) {
  if (!HaveMountNamespaces()) GTEST_SKIP() << "no user and mount namespaces here";
  const std::string jobs = root_ + "/spooler/jobs";
  std::filesystem::create_directories(jobs);
  WriteFile(jobs + "/42.spl", "JJJ");
  const std::string temporary = jobs + "/.notes.tavo-tmp-ABCDEF";
  WriteFile(temporary, "tmp");
  const std::string tavo = std::string("exec '") + TAVO_TOOL + "' --root '" + root_ + "' ";
  const std::string read_only = "the folder is on a read-only file system";
  ToolRun purge = WithReadOnlyFolder(jobs, tavo + "machine leftovers --purge", Scratch(""));
  EXPECT_EQ(purge.code, 1) << purge.err;
  EXPECT_EQ(Lines(purge.out),
            (std::vector<std::string>{"job 42 3 " + jobs + "/42.spl", "temporary 3 " + temporary}));
  EXPECT_EQ(Lines(purge.err),
            (std::vector<std::string>{
                "tavo: cannot remove job 42 ('" + jobs + "/42.spl'): " + read_only,
                "tavo: cannot remove temporary '" + temporary + "': " + read_only}));
  EXPECT_EQ(Names(jobs), (std::vector<std::string>{".notes.tavo-tmp-ABCDEF", "42.spl"}));

  // A removal's folder whose files the disk will not let go of.
  const std::string removal = root_ + "/spooler/printers/.del-00000000000000ab";
  std::filesystem::create_directories(removal);
  WriteFile(removal + "/printer.ini", "# printer\n");
  std::filesystem::remove(jobs + "/42.spl");
  std::filesystem::remove(temporary);
  purge = WithReadOnlyFolder(removal, tavo + "machine leftovers --purge", Scratch(""));
  EXPECT_EQ(purge.code, 1) << purge.err;
  EXPECT_EQ(purge.out, "removal 10 " + removal + "\n");
  EXPECT_EQ(purge.err, "tavo: cannot remove folder '" + removal +
                           "' of a printer's removal: " + read_only + "\n");
  EXPECT_EQ(Names(removal), std::vector<std::string>{"printer.ini"});
}

// A printers folder that cannot be looked into is named as such, not
// taken for one without left removals.
TEST_F(TavoDemoMachine, AnUnreadablePrintersFolderIsNoFolderWithoutLeftovers) {
  const std::string printers = root_ + "/spooler/printers";
  std::filesystem::rename(printers, printers + ".kept");
  WriteFile(printers, "not a folder\n");
  const ToolRun r = OnRoot("machine leftovers");
  std::filesystem::remove(printers);
  std::filesystem::rename(printers + ".kept", printers);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("tavo: cannot look for the spooler's left printer removals: ", 0), 0u)
      << r.err;
}

// -o - in a TMPDIR that cannot be written names the folder and why.
TEST_F(TavoDemoMachine, AReadOnlyTmpdirIsNamed) {
  if (!HaveMountNamespaces()) GTEST_SKIP() << "no user and mount namespaces here";
  const std::string tmpdir = Scratch("tmp");
  std::filesystem::create_directories(tmpdir);
  ToolRun r = WithReadOnlyFolder(tmpdir,
                                 "TMPDIR='" + tmpdir + "' exec '" + TAVO_TOOL + "' --root '" +
                                     root_ + "' render '" + Page() + "' --dpi 72 -o -",
                                 Scratch(""));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tavo: cannot make a temporary file in '" + tmpdir +
                       "' for standard output: the folder is on a read-only file system (TMPDIR "
                       "names the folder for the temporary)\n");
}

}  // namespace
}  // namespace tavo_cli_test
