/*
 * Checks that system directories, environment variables and the running program's path come from
 * the machine's facts and not from the host running the tests. Tests change a fact with
 * OverrideFact and read it back through the Windows call, and each starts with a fixture root of
 * its own. The text calls share one size rule: success gives the length without the terminator,
 * while a short buffer is left untouched and gives the size with it. MulDiv depends on no machine
 * state and is tested without the fixture.
 */
#include "platform/system/environment.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/last_error.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"
#include "platform/system/sysinfo.h"
#include "tests/support/test_root.h"

namespace {

using platform::test::OverrideFact;

class Environment : public ::testing::Test {
 protected:
  tavo_test::TestRoot root_;
};

// An empty value and a missing variable both return 0, and only the error tells them apart, so it
// is cleared before the call.
std::u16string Var(const char16_t* name) {
  WCHAR buf[512];
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(name, buf, 512);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return u"<none>";
  return n >= 512 ? u"<too long>" : std::u16string(buf, n);
}

TEST_F(Environment, DirectoriesFollowTheFactsWithTheSizeRule) {
  OverrideFact("WindowsDirectory", u"D:\\Win\\");
  OverrideFact("SystemDirectory", u"D:\\Win\\Sys");
  WCHAR buf[16];
  EXPECT_EQ(GetWindowsDirectoryW(buf, 16), 6u);
  EXPECT_EQ(std::u16string(buf), u"D:\\Win");
  EXPECT_EQ(GetSystemDirectoryW(buf, 16), 10u);
  EXPECT_EQ(std::u16string(buf), u"D:\\Win\\Sys");
  // The shared Windows directory is the machine's one.
  EXPECT_EQ(GetSystemWindowsDirectoryW(buf, 16), 6u);
  EXPECT_EQ(std::u16string(buf), u"D:\\Win");
  // Too small: the size needed with the terminator, buffer untouched.
  buf[0] = u'#';
  // The path has 10 characters and needs 11 with the terminator, so a buffer of 10 is one short.
  EXPECT_EQ(GetSystemDirectoryW(buf, 10), 11u);
  EXPECT_EQ(buf[0], u'#');
  EXPECT_EQ(GetWindowsDirectoryW(nullptr, 0), 7u);
  OverrideFact("WindowsDirectory", u"C:\\");
  EXPECT_EQ(GetWindowsDirectoryW(buf, 16), 3u);
  OverrideFact("WindowsDirectory", u"");
  SetLastError(0);
  EXPECT_EQ(GetWindowsDirectoryW(buf, 16), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Environment, PathStartsFromTheMachineNeverTheHost) {
  EXPECT_EQ(Var(u"PATH"), u"C:\\Windows\\System32;C:\\Windows");
  // The host's own variables are not there.
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(u"HOME", nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

  // The variables have already been read in this test, so they are reset for the new Path fact to
  // be their starting point.
  platform::test::ResetEnvironment();
  OverrideFact("Path", u"E:\\bin;F:\\tools");
  EXPECT_EQ(Var(u"path"), u"E:\\bin;F:\\tools");
}

TEST_F(Environment, SetGetAndRemove) {
  EXPECT_TRUE(SetEnvironmentVariableW(u"Path", u"X:\\a"));
  EXPECT_EQ(Var(u"PATH"), u"X:\\a");
  EXPECT_TRUE(SetEnvironmentVariableW(u"Mine", u""));
  EXPECT_EQ(Var(u"MINE"), u"");
  // The size rule: too small gives the size with the terminator.
  WCHAR small[5] = {u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(GetEnvironmentVariableW(u"PATH", small, 4), 5u);
  EXPECT_EQ(small[0], u'#');
  EXPECT_EQ(GetEnvironmentVariableW(u"PATH", small, 5), 4u);
  EXPECT_EQ(std::u16string(small), u"X:\\a");
  EXPECT_TRUE(SetEnvironmentVariableW(u"MINE", nullptr));
  EXPECT_EQ(Var(u"Mine"), u"<none>");
  // Removing a variable that does not exist counts as success.
  EXPECT_TRUE(SetEnvironmentVariableW(u"Absent", nullptr));

  struct Bad {
    const char16_t* name;
    DWORD error;
  };
  // 32767 characters are one too many. Starting one character later, as the last check does,
  // leaves 32766, which fits.
  std::u16string huge(32767, u'a');
  for (const Bad& b : {Bad{nullptr, ERROR_INVALID_PARAMETER}, Bad{u"", ERROR_INVALID_PARAMETER},
                       Bad{u"A=B", ERROR_INVALID_PARAMETER}}) {
    SetLastError(0);
    EXPECT_FALSE(SetEnvironmentVariableW(b.name, u"v"));
    EXPECT_EQ(GetLastError(), b.error);
  }
  SetLastError(0);
  EXPECT_FALSE(SetEnvironmentVariableW(u"Long", huge.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_TRUE(SetEnvironmentVariableW(u"Long", huge.c_str() + 1));
}

TEST_F(Environment, RunningProgramIsAMachineFact) {
  WCHAR buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  EXPECT_EQ(std::u16string(buf, n), u"C:\\Windows\\System32\\spoolsv.exe");
  OverrideFact("ProgramPath", u"C:\\Windows\\splwow64.exe");
  n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  EXPECT_EQ(std::u16string(buf, n), u"C:\\Windows\\splwow64.exe");
}

TEST(MulDiv, RoundsAndRefuses) {
  struct Case {
    int a, b, c, expected;
  };
  // The product needs 64 bits: the greatest int squared and divided by itself must come back
  // whole. Halves round away from zero, and -1 marks both a zero divisor and a result that does
  // not fit. 2^31 is too large, while -2^31 is exactly INT32_MIN and fits.
  const Case cases[] = {
      {10, 254, 600, 4},  // 4.23
      {3, 1, 2, 2},       // 1.5 away from zero
      {-3, 1, 2, -2},     // -1.5 away from zero
      {3, -1, -2, 2},
      {7, 3, -2, -11},         // -10.5
      {0x40000000, 4, 2, -1},  // 2^31 does not fit
      {-0x40000000, 4, 2, INT32_MIN},
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
      {5, 5, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "*" << c.b << "/" << c.c);
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected);
  }
}

}  // namespace
