// The undo record of store writes: what it keeps of a profile before a
// write, and the bound every reader of a whole profile keeps.
#include "common/env/store_undo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/env/ini_edit.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/store/ini.h"
#include "tests/support/test_root.h"

namespace {

constexpr char16_t kFile[] = u"C:\\_tavo\\QUALITY1.ksr";
constexpr char kHostFile[] = "c/_tavo/QUALITY1.ksr";

class StoreUndoTest : public ::testing::Test {
 protected:
  // A profile of exactly `size` bytes with [P] Key=7 at its head.
  void Fill(uint64_t size) {
    const std::string head = "[P]\r\nKey=7\r\n;";
    root_.WriteHostFile(kHostFile, head + std::string(size - head.size() - 2, 'x') + "\r\n");
  }

  tavo_test::TestRoot root_;
};

// A profile past the bound is refused as damaged, as the INI reads refuse
// it: the record neither reads a key of it nor the whole of it into
// memory, fails (it could not put the file back), names the file on the
// debug output and leaves it alone on Undo. One at the bound is kept and
// put back whole.
TEST_F(StoreUndoTest, AProfilePastTheIniBoundIsRefusedAsDamaged) {
  struct Case {
    const char* name;
    uint64_t size;
    bool kept;
  };
  const Case cases[] = {
      {"at the bound", kEnvMaxIniFileBytes, true},
      {"one byte past it", kEnvMaxIniFileBytes + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.size);
    const std::string before = root_.ReadHostFile(kHostFile);
    {
      EnvStoreUndo undo;
      ASSERT_TRUE(undo.active());
      EnvStoreUndoNoteIni(u"P", u"Key", kFile);
      EnvStoreUndoNoteFile(kFile);
      EXPECT_EQ(undo.failed(), !c.kept);
      root_.WriteHostFile(kHostFile, "[P]\r\nKey=8\r\n");
      EXPECT_EQ(undo.Undo(), c.kept);
    }
    EXPECT_EQ(root_.ReadHostFile(kHostFile) == before, c.kept);
    EXPECT_TRUE(platform::LeftTemporariesUnder(root_.Host("c/_tavo"), false).empty());
  }
  const std::string log = root_.ReadHostFile("debug.log");
  EXPECT_NE(log.find("C:\\_tavo\\QUALITY1.ksr: larger than " + std::to_string(kEnvMaxIniFileBytes) +
                     " bytes: refused as damaged"),
            std::string::npos)
      << log;
}

// Stopped, the record notes no more writes; what it noted before still
// goes back.
TEST_F(StoreUndoTest, AfterStopNotingOnlyTheEarlierWritesGoBack) {
  root_.WriteHostFile(kHostFile, "[P]\r\nKey=7\r\nOther=1\r\n");
  EnvStoreUndo undo;
  EnvStoreUndoNoteIni(u"P", u"Key", kFile);
  ASSERT_TRUE(WritePrivateProfileStringW(u"P", u"Key", u"8", kFile));
  undo.StopNoting();
  EnvStoreUndoNoteIni(u"P", u"Other", kFile);
  ASSERT_TRUE(WritePrivateProfileStringW(u"P", u"Other", u"2", kFile));
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, kFile);
  EXPECT_TRUE(undo.Undo());
  WCHAR text[8] = {};
  GetPrivateProfileStringW(u"P", u"Key", u"", text, 8, kFile);
  EXPECT_EQ(std::u16string(text), u"7");
  GetPrivateProfileStringW(u"P", u"Other", u"", text, 8, kFile);
  EXPECT_EQ(std::u16string(text), u"2");
}

}  // namespace
