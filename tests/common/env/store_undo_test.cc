// The undo record of store writes: what it keeps of a profile before a
// write, and the bound every reader of a whole profile keeps.
#include "common/env/store_undo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/env/ini_edit.h"
#include "common/env/ini_paths.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/files/refused_folder.h"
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

// Each write of a key goes through or is refused (the folder full); then
// the folder refuses the put-back too. A key whose every write was refused
// was never changed and is left alone; a file with a key that was written
// cannot be put back and is named, once.
TEST_F(StoreUndoTest, APlaceThatCannotBePutBackIsNamedOnce) {
  struct Write {
    const char16_t* key;
    bool refused;
  };
  struct Case {
    const char* name;
    std::vector<Write> writes;
    bool put_back;
  };
  const Case cases[] = {
      {"two keys written", {{u"Key", false}, {u"Other", false}}, false},
      {"every write refused", {{u"Key", true}, {u"Key", true}}, true},
      {"refused after one went through", {{u"Key", false}, {u"Key", true}}, false},
  };
  const std::string folder = root_.Host("c/_tavo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_.WriteHostFile(kHostFile, "[P]\r\nKey=7\r\n");
    EnvStoreUndo undo;
    std::u16string value = u"8";
    for (const Write& w : c.writes) {
      platform::test::RefuseWritesUnder(w.refused ? folder : "", ERROR_DISK_FULL);
      value += u'8';  // each write a new value
      EXPECT_EQ(EnvIniWriteString(u"P", w.key, value.c_str(), kFile), !w.refused);
    }
    platform::test::RefuseWritesUnder(folder, ERROR_DISK_FULL);
    EXPECT_EQ(undo.Undo(), c.put_back);
    platform::test::RefuseWritesUnder("", 0);
    EXPECT_EQ(undo.not_put_back(),
              c.put_back ? std::vector<std::u16string>{} : std::vector<std::u16string>{kFile});
    EXPECT_EQ(root_.ReadHostFile(kHostFile) == "[P]\r\nKey=7\r\n", c.put_back);
  }
}

}  // namespace
