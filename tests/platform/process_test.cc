#include "platform/sync/process.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "tests/support/test_root.h"

namespace {

// Reports where it ran, its arguments and its environment into files of
// its current folder, and ends with the code in its first argument.
constexpr char kReporter[] =
    "#!/bin/sh\n"
    "pwd -P > folder.txt\n"
    "for a in \"$@\"; do printf '[%s]' \"$a\"; done > args.txt\n"
    "printf '%s|%s|%s\\n' \"$TAVO_ROOT\" \"${HOME-unset}\" \"${PATH:+path}\" > env.txt\n"
    "exit \"$1\"\n";

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Script("c/Prog/report.sh", kReporter);
    Script("c/Prog/sleeper.sh", "#!/bin/sh\nexec sleep 30\n");
    root_.WriteHostFile("c/work/.keep", "");
  }
  void Script(const std::string& rel, const std::string& text) {
    root_.WriteHostFile(rel, text);
    ASSERT_EQ(chmod(root_.Host(rel).c_str(), 0755), 0);
  }
  // Starts a program hidden, as setup does; the information is zeroed on
  // failure.
  BOOL Start(const char16_t* application, std::u16string command_line, const char16_t* folder,
             PROCESS_INFORMATION* pi) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    return CreateProcessW(application, command_line.empty() ? nullptr : command_line.data(),
                          nullptr, nullptr, FALSE, 0, nullptr, folder, &si, pi);
  }
  std::vector<std::string> JournalLines() {
    std::vector<std::string> lines;
    std::string text = root_.ReadHostFile("processes.log");
    for (size_t start = 0; start < text.size();) {
      size_t nl = text.find('\n', start);
      lines.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    return lines;
  }
  tavo_test::TestRoot root_;
};

TEST_F(ProcessTest, AProgramRunsInItsFolderWithItsArgumentsAndEndsWithItsCode) {
  const size_t handles = platform::LiveHandleCount();
  PROCESS_INFORMATION pi;
  ASSERT_TRUE(Start(u"C:\\Prog\\report.sh", u"report.sh 7 \"two words\" a\\\"b", u"C:\\work", &pi))
      << GetLastError();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  // The thread handle waits for the same program.
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_EQ(platform::LiveHandleCount(), handles);

  char* real_work = realpath(root_.Host("c/work").c_str(), nullptr);
  char* real_root = realpath(root_.path().c_str(), nullptr);
  EXPECT_EQ(root_.ReadHostFile("c/work/folder.txt"), std::string(real_work) + "\n");
  EXPECT_EQ(root_.ReadHostFile("c/work/args.txt"), "[7][two words][a\"b]");
  // Only the machine root and the host's PATH reach it.
  EXPECT_EQ(root_.ReadHostFile("c/work/env.txt"), std::string(real_root) + "|unset|path\n");
  free(real_work);
  free(real_root);

  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\tC:\\Prog\\report.sh\tC:\\work\thide\texit 7"), std::string::npos)
      << lines[0];
}

TEST_F(ProcessTest, ExitCodesComeThroughAndTheFolderDefaultsToTheSystemDirectory) {
  root_.WriteHostFile("c/Windows/System32/.keep", "");
  for (DWORD want : {0u, 1u, 255u}) {
    SCOPED_TRACE(want);
    PROCESS_INFORMATION pi;
    // Only a command line: its first word is the program.
    const std::u16string line = u"C:\\Prog\\report.sh " + Utf8ToUtf16(std::to_string(want));
    ASSERT_TRUE(Start(nullptr, line, nullptr, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, want);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  EXPECT_TRUE(root_.HostExists("c/Windows/System32/args.txt"));
}

TEST_F(ProcessTest, ABoundedWaitTimesOutAndIsJournalled) {
  PROCESS_INFORMATION pi;
  ASSERT_TRUE(Start(u"C:\\Prog\\sleeper.sh", u"", u"C:\\work", &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 50), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  ASSERT_EQ(kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL), 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 128u + SIGKILL);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\tC:\\Prog\\sleeper.sh\tC:\\work\thide\ttimeout"), std::string::npos)
      << lines[0];
}

TEST_F(ProcessTest, ProgramsThatCannotStartAreRefusedAndJournalled) {
  root_.WriteHostFile("c/Prog/notes.txt", "just text\n");
  Script("c/Prog/data.bin", "MZ\x90\x00");
  root_.WriteHostFile("c/Prog/plain.sh", "#!/bin/sh\nexit 0\n");  // no execute bit
  ASSERT_EQ(symlink("/bin/true", root_.Host("c/Prog/outside").c_str()), 0);
  struct Case {
    const char* name;
    const char16_t* application;
    const char16_t* folder;
    DWORD error;
  } cases[] = {
      {"missing program", u"C:\\Prog\\none.exe", u"C:\\work", ERROR_FILE_NOT_FOUND},
      {"missing folder of the program", u"C:\\Nope\\x.exe", u"C:\\work", ERROR_PATH_NOT_FOUND},
      {"text file", u"C:\\Prog\\notes.txt", u"C:\\work", ERROR_BAD_EXE_FORMAT},
      {"a Windows program", u"C:\\Prog\\data.bin", u"C:\\work", ERROR_BAD_EXE_FORMAT},
      {"script without execute bit", u"C:\\Prog\\plain.sh", u"C:\\work", ERROR_BAD_EXE_FORMAT},
      {"link out of the machine", u"C:\\Prog\\outside", u"C:\\work", ERROR_ACCESS_DENIED},
      {"a folder as program", u"C:\\Prog", u"C:\\work", ERROR_ACCESS_DENIED},
      {"missing current folder", u"C:\\Prog\\report.sh", u"C:\\gone", ERROR_PATH_NOT_FOUND},
      {"a file as current folder", u"C:\\Prog\\report.sh", u"C:\\Prog\\notes.txt", ERROR_DIRECTORY},
  };
  const size_t handles = platform::LiveHandleCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PROCESS_INFORMATION pi = {reinterpret_cast<HANDLE>(1), nullptr, 5, 5};
    EXPECT_FALSE(Start(c.application, u"", c.folder, &pi));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(pi.hProcess, nullptr);
  }
  EXPECT_EQ(platform::LiveHandleCount(), handles);
  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), std::size(cases));
  EXPECT_NE(lines[0].find("\tC:\\Prog\\none.exe\tC:\\work\thide\terror 2"), std::string::npos);
  // A startup record too small to hold the show flag is refused.
  STARTUPINFOW small = {};
  small.cb = 60;
  PROCESS_INFORMATION pi;
  std::u16string line = u"C:\\Prog\\report.sh";
  EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &small, &pi));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(ProcessCommandLine, WordsSplitAsTheSystemSplitsThem) {
  struct Case {
    const char16_t* line;
    std::vector<std::u16string> words;
  } cases[] = {
      {u"", {}},
      {u"  a  b\tc ", {u"a", u"b", u"c"}},
      {u"\"C:\\Program Files\\x.exe\" /s", {u"C:\\Program Files\\x.exe", u"/s"}},
      {u"a\\\\\"b c\"", {u"a\\b c"}},
      {u"a\\\\\\\"b", {u"a\\\"b"}},
      {u"C:\\dir\\ a\\b", {u"C:\\dir\\", u"a\\b"}},
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.line));
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.words);
  }
}

}  // namespace
