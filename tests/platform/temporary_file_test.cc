// The temporary of a writer that replaces a file whole: named as every
// temporary of ours, so the clean-ups find it; removed when dropped or on
// an interrupt; reached by the create faults and refused folders.
#include "platform/files/temporary_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/files/interrupt_cleanup.h"
#include "platform/files/refused_folder.h"
#include "tests/support/test_root.h"

namespace {

class TemporaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override { root_.WriteHostFile("c/t/list.ini", "old"); }
  void TearDown() override { platform::test::ClearFileFaults(); }

  // The names of the temporaries `machine leftovers` would list in c/t.
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const platform::LeftTemporary& t :
         platform::LeftTemporariesUnder(root_.Host("c/t"), false))
      names.push_back(platform::HostBaseName(t.path));
    return names;
  }
  static bool Fill(LPCWSTR path, const std::string& bytes) {
    HANDLE h =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = h != INVALID_HANDLE_VALUE &&
                    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return CloseHandle(h) && ok;
  }

  tavo_test::TestRoot root_;
};

TEST_F(TemporaryFileTest, ItIsOneOfOursBesideTheFileAndTakesItsPlace) {
  platform::TemporaryFile first(u"C:\\t\\List.ini");
  platform::TemporaryFile second(u"C:\\t\\list.ini");
  ASSERT_NE(first.path(), nullptr) << GetLastError();
  ASSERT_NE(second.path(), nullptr) << GetLastError();
  const std::string name = Utf16ToUtf8(first.path());
  // Named after the file as the host holds it, whatever case was asked.
  EXPECT_EQ(name.rfind("C:\\t\\.list.ini.tavo-tmp-", 0), 0u) << name;
  EXPECT_NE(std::u16string(first.path()), std::u16string(second.path()));
  EXPECT_EQ(Left().size(), 2u);
  for (const std::string& left : Left()) EXPECT_TRUE(platform::IsTemporaryName(left)) << left;

  ASSERT_TRUE(Fill(first.path(), "new"));
  ASSERT_TRUE(first.Replace());
  EXPECT_EQ(first.path(), nullptr);
  EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "new");
  // An interrupt now removes the one still held, not the file the other
  // replaced.
  platform::RemoveInterruptCleanupFiles();
  EXPECT_TRUE(Left().empty());
  EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "new");
}

TEST_F(TemporaryFileTest, DroppedItGoesAndTheFileStays) {
  {
    platform::TemporaryFile temporary(u"C:\\t\\list.ini");
    ASSERT_NE(temporary.path(), nullptr);
    ASSERT_TRUE(Fill(temporary.path(), "new"));
    SetLastError(ERROR_DISK_FULL);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL)) << "kept";
  EXPECT_TRUE(Left().empty());
  EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "old");
}

TEST_F(TemporaryFileTest, OneThatCannotBeMadeSaysWhy) {
  struct Case {
    const char* name;
    const char16_t* file;
    bool refuse_folder = false;
    bool fail_create = false;
    DWORD error;
  };
  const Case cases[] = {
      {.name = "a full disk",
       .file = u"C:\\t\\list.ini",
       .fail_create = true,
       .error = ERROR_DISK_FULL},
      {.name = "a folder that takes no writes",
       .file = u"C:\\t\\list.ini",
       .refuse_folder = true,
       .error = ERROR_ACCESS_DENIED},
      {.name = "a missing folder", .file = u"C:\\none\\list.ini", .error = ERROR_PATH_NOT_FOUND},
      {.name = "no folder at all", .file = u"list.ini", .error = ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fail_create) platform::test::FailNextCreateFiles(1, c.error);
    if (c.refuse_folder) platform::test::RefuseWritesUnder(root_.Host("c/t"), c.error);
    platform::TemporaryFile temporary(c.file);
    const DWORD error = GetLastError();
    platform::test::ClearFileFaults();
    EXPECT_EQ(temporary.path(), nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(temporary.Replace());
    EXPECT_TRUE(Left().empty());
  }
  EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "old");
}

// A file replaced by bytes keeps its attributes; one that cannot be
// replaced stays as it was, with no temporary beside it.
TEST_F(TemporaryFileTest, ReplacedBytesKeepTheAttributesOrChangeNothing) {
  ASSERT_TRUE(SetFileAttributesW(u"C:\\t\\list.ini", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(platform::ReplaceFileBytes(u"C:\\t\\list.ini", "new", 3));
  EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "new");
  EXPECT_EQ(GetFileAttributesW(u"C:\\t\\list.ini") & FILE_ATTRIBUTE_HIDDEN,
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));

  platform::test::FailNextWrites(1, ERROR_DISK_FULL);
  EXPECT_FALSE(platform::ReplaceFileBytes(u"C:\\t\\list.ini", "newer", 5));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "new");
  EXPECT_TRUE(Left().empty());
}

}  // namespace
