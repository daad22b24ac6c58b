// Running the `tavo` command as its users do: a process with arguments,
// lines on standard output, error lines on standard error and an exit code;
// and machine roots to run it on.
#ifndef TESTS_TOOLS_COMMANDS_TAVO_RUN_H_
#define TESTS_TOOLS_COMMANDS_TAVO_RUN_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace tavo_cli_test {

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Runs tavo with the given argument text (shell-quoted by the caller) and
// TAVO_ROOT unset unless `env` sets it ("TAVO_ROOT='...'"): the tests'
// build of it (tavo_test_tool), which skips the syncs of the roots the
// tests throw away.
ToolRun Tavo(const std::string& args, const std::string& env = "");
// The same command line run in this process through the command's main
// entry, its standard output and error caught in files: for tests about
// what the command prints and returns, where starting a process each time
// costs far more than the command. Quoting as the shell's: '...', "..." and
// a backslash; `env` may only set TAVO_ROOT.
ToolRun TavoInProcess(const std::string& args, const std::string& env = "");

std::vector<std::string> Lines(const std::string& text);
// "name N" lines as a map; lines of another shape are left out.
std::map<std::string, long> Counts(const std::string& text);
// The lines of `text` that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);
// The whitespace-separated words of each line.
std::vector<std::vector<std::string>> Words(const std::string& text);
// The value of `member` in name=value lines, or "(none)".
std::string ValueOf(const std::string& lines, const std::string& member);

// Replaces a whole host file with bytes.
void WriteFile(const std::string& path, const std::string& bytes);
// Every file under a folder with its size and modification time; the
// named-mutex lock files of a machine root (locks/) are left out.
std::map<std::string, std::string> Snapshot(const std::string& folder);

// Exactly one line on standard error holding `expect`, nothing on standard
// output, and a failing exit: `code` when given, else any non-zero one.
void ExpectRefused(const ToolRun& r, const std::string& expect, int code = -1);

// A temporary folder with a machine root path in it (not created).
class TavoCli : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A path in the test's temporary folder, beside the machine root.
  std::string Scratch(const std::string& name) const;
  ToolRun OnRoot(const std::string& args) const;
  // The same through TavoInProcess.
  ToolRun OnRootInProcess(const std::string& args) const;
  // Makes the machine root as `machine init` does, from one made once a
  // process (the demo printer's install is most of a test's time).
  void CopyDemoMachine() const;

  std::string root_;
};

// A machine root with the demo printer installed.
class TavoDemoMachine : public TavoCli {
 protected:
  void SetUp() override;
  // Lists colour profiles on "TAVO Demo" by `cmm add`, each naming one
  // profile file of the root.
  void AddColourProfiles(std::initializer_list<const char*> names) const;
};

}  // namespace tavo_cli_test

#endif  // TESTS_TOOLS_COMMANDS_TAVO_RUN_H_
