/*
 * Covers the helpers that turn path templates into file paths, walk lists of sync descriptors and
 * fill the fixed-size name buffer. The walk formats each template with the descriptor's file name
 * and hands the result to a callback, which can end it. The path tests set the Windows directory
 * first, because the system drive is taken from it.
 */
#include "common/env/setup_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "tests/support/test_root.h"

namespace {

class SetupServices : public ::testing::Test {
 protected:
  tavo_test::TestRoot root_;
};

TEST_F(SetupServices, SyncPathFormatting) {
  ASSERT_TRUE(platform::SetMachineFact("WindowsDirectory", u"D:\\Win"));
  // Templates follow printf rules: a doubled percent gives one percent and %ws the file name. With
  // D:\Win as the Windows directory, the first case yields D:\_tavo\F.ini; %SystemRoot% is left as
  // text.
  const struct {
    const char* name;
    const char16_t* path_template;
    const char* expected;  // null: refused
  } cases[] = {
      {"system drive", u"%%SystemDrive%%\\_tavo\\%ws", "D:\\_tavo\\F.ini"},
      {"system drive in any case", u"%%SYSTEMDRIVE%%\\%ws", "D:\\F.ini"},
      {"system root stays", u"%%SystemRoot%%\\%ws", "%SystemRoot%\\F.ini"},
      {"drive only at the start", u"x%%SystemDrive%%\\%ws", "x%SystemDrive%\\F.ini"},
      {"another directive", u"%s\\%ws", nullptr},
      {"lone percent at the end", u"a%", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The question mark makes the check for an empty result mean something: a refusal has to
    // overwrite it.
    WCHAR out[kEnvPathChars] = {u'?'};
    EXPECT_EQ(InstFormatSyncPath(c.path_template, u"F.ini", out, kEnvPathChars),
              c.expected != nullptr);
    EXPECT_EQ(Utf16ToUtf8(out), c.expected != nullptr ? c.expected : "");
  }
  // A result past the buffer is refused, and the buffer emptied.
  const std::u16string long_name(300, u'n');
  WCHAR out[kEnvPathChars] = {u'?'};
  EXPECT_FALSE(InstFormatSyncPath(u"%ws", long_name.c_str(), out, kEnvPathChars));
  EXPECT_EQ(out[0], 0);
  // A Windows directory that is no drive path gives no drive.
  ASSERT_TRUE(platform::SetMachineFact("WindowsDirectory", u"\\\\server\\win"));
  EXPECT_FALSE(InstFormatSyncPath(u"%%SystemDrive%%\\%ws", u"F.ini", out, kEnvPathChars));
}

std::vector<std::string> g_paths;
int g_stop_after = 0;
int Record(LPCWSTR path, InstServerSyncRecord* record, StgContext*) {
  g_paths.push_back(Utf16ToUtf8(path) + "|" + Utf16ToUtf8(record->section_name));
  // The count is at least 1 after the push, so a g_stop_after of 0 never matches and the walk runs
  // to its end. Otherwise the call with that number answers 0, which means stop.
  return static_cast<int>(g_paths.size()) != g_stop_after;
}

TEST_F(SetupServices, WalkCallsEachPathUntilACallbackSaysStop) {
  ASSERT_TRUE(platform::SetMachineFact("WindowsDirectory", u"C:\\Windows"));
  const InstSyncDescriptor a = {u"A.ini", {u"%%SystemDrive%%\\%ws", u"%bad", u"X\\%ws"}, Record};
  const InstSyncDescriptor b = {u"B.ini", {u"Y\\%ws", u"Z\\%ws", u"W\\%ws"}, Record};
  // The unusable template %bad and the null entry are skipped without ending the walk, which
  // leaves two paths from the first descriptor and three from the second.
  const InstSyncDescriptor* list[] = {&a, nullptr, &b};
  InstServerSyncRecord record = {};
  WStrCopy(record.section_name, kStgNameChars, u"S");
  g_paths.clear();
  g_stop_after = 0;
  EXPECT_TRUE(InstWalkSyncDescriptors(list, 3, &record, nullptr));
  EXPECT_EQ(g_paths, (std::vector<std::string>{"C:\\A.ini|S", "X\\A.ini|S", "Y\\B.ini|S",
                                               "Z\\B.ini|S", "W\\B.ini|S"}));
  g_paths.clear();
  // The third call is the second descriptor's first path, so stopping there must end the whole
  // walk and make it answer FALSE.
  g_stop_after = 3;
  EXPECT_FALSE(InstWalkSyncDescriptors(list, 3, &record, nullptr));
  EXPECT_EQ(g_paths.size(), 3u);
}

TEST_F(SetupServices, SyncNamesAreBoundedAndTerminated) {
  const struct {
    const char* name;
    size_t chars;
    bool ok;
  } cases[] = {{"empty", 0, true}, {"259", 259, true}, {"260", 260, false}, {"1000", 1000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[kInstSyncNameBytes];
    // With the buffer full of x, the terminator that strlen finds must have been written by the
    // call.
    std::memset(buffer, 'x', sizeof(buffer));
    const std::u16string text(c.chars, u'a');
    EXPECT_EQ(InstSetSyncName(buffer, text.c_str()) != FALSE, c.ok);
    EXPECT_EQ(std::strlen(buffer), c.ok ? c.chars : 0u);
  }
  // Characters that take two bytes each: 130 of them need 260.
  char buffer[kInstSyncNameBytes];
  const std::u16string wide(130, u'\u00e9');
  // Either answer is accepted here; what must hold is that the text ends inside the buffer and
  // that a refusal leaves it empty.
  const bool fits = InstSetSyncName(buffer, wide.c_str()) != FALSE;
  EXPECT_LT(std::strlen(buffer), kInstSyncNameBytes);
  if (!fits) {
    EXPECT_EQ(buffer[0], 0);
  }
}

TEST_F(SetupServices, WaitWindowWithoutAModuleWindowIsNone) {
  EXPECT_EQ(InstShowWaitWindow(nullptr, nullptr), nullptr);
  // Closing gives no result to check; the call only has to return when there is no window.
  InstCloseWaitWindow(nullptr, nullptr);
}

}  // namespace
