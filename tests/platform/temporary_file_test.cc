// The temporary of a writer that replaces a file whole: named as every
// temporary of ours, held against the clean-ups for its whole life however
// often a write replaces its file, removed when dropped (whatever its
// attributes) or on an interrupt; reached by the create faults and refused
// folders. A replace keeps the file's mode and records.
#include "platform/files/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/files/file_records.h"
#include "platform/files/identity.h"
#include "platform/files/interrupt_cleanup.h"
#include "platform/files/machine.h"
#include "platform/files/refused_folder.h"
#include "platform/store/ini.h"
#include "tests/support/test_root.h"

namespace {

class TemporaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override { root_.WriteHostFile("c/t/list.ini", "old"); }
  void TearDown() override {
    platform::test::ClearFileFaults();
    platform::SetCallerOverride(std::nullopt, std::nullopt);
  }

  // The temporaries in c/t as the host holds them.
  std::vector<std::string> OnDisk() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_.Host("c/t")))
      if (platform::IsTemporaryName(entry.path().filename().string()))
        names.push_back(entry.path().filename().string());
    return names;
  }
  // The names of the temporaries `machine leftovers` would list in c/t.
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const platform::LeftTemporary& t :
         platform::LeftTemporariesUnder(root_.Host("c/t"), false))
      names.push_back(platform::HostBaseName(t.path));
    return names;
  }
  // Both clean-ups at their worst: `machine leftovers --purge`, and the one
  // before the next write of list.ini with every temporary an hour old.
  void CleanUp() const {
    for (const std::string& name : OnDisk()) Age(root_.Host("c/t/" + name));
    platform::LeftTemporariesUnder(root_.Host("c/t"), true);
    platform::RemoveLeftTemporaries(root_.Host("c/t/list.ini"));
  }
  static void Age(const std::string& host) {
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0) << host;
  }
  static bool Fill(LPCWSTR path, const std::string& bytes) {
    HANDLE h =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = h != INVALID_HANDLE_VALUE &&
                    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return CloseHandle(h) && ok;
  }
  static mode_t Mode(const std::string& host) {
    struct stat st {};
    EXPECT_EQ(stat(host.c_str(), &st), 0) << host;
    return st.st_mode & 07777;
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
  EXPECT_EQ(OnDisk().size(), 2u);
  // Being filled, neither is a leftover.
  EXPECT_TRUE(Left().empty());

  ASSERT_TRUE(Fill(first.path(), "new"));
  ASSERT_TRUE(first.Replace());
  EXPECT_EQ(first.path(), nullptr);
  EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "new");
  // An interrupt now removes the one still held, not the file the other
  // replaced.
  platform::RemoveInterruptCleanupFiles();
  EXPECT_TRUE(OnDisk().empty());
  EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "new");
}

// Each write into the temporary below puts a new file in its place; the
// file carries an old last-write time (the copy sets it back to the
// file's). Between the writes both clean-ups run, and the temporary keeps
// all that was written. Once its writer is gone, one left is a leftover
// again.
TEST_F(TemporaryFileTest, NoCleanUpTakesItWhileItsWriterFillsIt) {
  Age(root_.Host("c/t/list.ini"));
  platform::TemporaryFile temporary(u"C:\\t\\list.ini");
  ASSERT_NE(temporary.path(), nullptr) << GetLastError();
  const LPCWSTR path = temporary.path();
  const std::string host = *platform::MapPath(path);
  struct Case {
    const char* name;
    std::function<bool()> write;
  };
  const Case cases[] = {
      {"a copy of the file", [&] { return CopyFileW(u"C:\\t\\list.ini", path, FALSE) != FALSE; }},
      {"a whole-file write", [&] { return platform::WriteFileAtomic(host, "[s]\r\nk=1\r\n"); }},
      {"a profile write",
       [&] { return WritePrivateProfileStringW(u"s", u"k", u"2", path) != FALSE; }},
      {"another profile write",
       [&] { return WritePrivateProfileStringW(u"s", u"m", u"3", path) != FALSE; }},
      {"bytes written in place", [&] { return Fill(path, "[s]\r\nk=2\r\nm=3\r\nn=4\r\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.write()) << GetLastError();
    const std::optional<std::string> written = platform::ReadWholeFile(host);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(Left().empty());
    CleanUp();
    EXPECT_EQ(platform::ReadWholeFile(host), written);
    EXPECT_EQ(OnDisk().size(), 1u);
  }
  ASSERT_TRUE(temporary.Replace()) << GetLastError();
  EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "[s]\r\nk=2\r\nm=3\r\nn=4\r\n");

  // Nobody holds this one: listed, and taken by the clean-up.
  root_.WriteHostFile("c/t/.list.ini.tavo-tmp-AAAAAA", "cut");
  EXPECT_EQ(Left(), std::vector<std::string>{".list.ini.tavo-tmp-AAAAAA"});
  CleanUp();
  EXPECT_TRUE(OnDisk().empty());
}

// Dropped or removed, the temporary goes whatever its attributes, and the
// last error stays the caller's.
TEST_F(TemporaryFileTest, DroppedItGoesWhateverItsAttributesAndTheFileStays) {
  root_.WriteHostFile("c/t/ro.ini", "read-only");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\t\\ro.ini", FILE_ATTRIBUTE_READONLY));
  struct Case {
    const char* name;
    std::function<bool(LPCWSTR)> change;
    bool remove_now;
  };
  const Case cases[] = {
      {"as filled", [](LPCWSTR path) { return Fill(path, "new"); }, false},
      {"made read-only",
       [](LPCWSTR path) { return SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY) != FALSE; },
       false},
      {"a copy of a read-only file",
       [](LPCWSTR path) { return CopyFileW(u"C:\\t\\ro.ini", path, FALSE) != FALSE; }, false},
      {"hidden and read-only, removed at once",
       [](LPCWSTR path) {
         return SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN) != FALSE;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      platform::TemporaryFile temporary(u"C:\\t\\list.ini");
      ASSERT_NE(temporary.path(), nullptr);
      ASSERT_TRUE(c.change(temporary.path()));
      SetLastError(ERROR_DISK_FULL);
      if (c.remove_now) {
        temporary.Remove();
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL)) << "kept";
        EXPECT_EQ(temporary.path(), nullptr);
        EXPECT_TRUE(OnDisk().empty());
        SetLastError(ERROR_DISK_FULL);
      }
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL)) << "kept";
    EXPECT_TRUE(OnDisk().empty());
    EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "old");
  }
}

TEST_F(TemporaryFileTest, OneThatCannotBeMadeSaysWhy) {
  root_.WriteHostFile("c/t/ro.ini", "read-only");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\t\\ro.ini", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\t\\sub", nullptr));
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
      // The rename could not replace these: nothing is made for them.
      {.name = "a read-only file", .file = u"C:\\t\\ro.ini", .error = ERROR_ACCESS_DENIED},
      {.name = "a folder", .file = u"C:\\t\\sub", .error = ERROR_ACCESS_DENIED},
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
    EXPECT_TRUE(OnDisk().empty());
  }
  EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "old");
  EXPECT_EQ(root_.ReadHostFile("c/t/ro.ini"), "read-only");
}

// Both replacers keep what setup gave the file: its permission bits, its
// hidden attribute, its owner and its access list, whoever replaces it; a
// file they make new belongs to the user who made it.
TEST_F(TemporaryFileTest, AReplaceKeepsTheFilesModeAndRecords) {
  struct Case {
    const char* name;
    std::function<bool(LPCWSTR file, const std::string& bytes)> replace;
  };
  const Case cases[] = {
      {"a temporary renamed over it",
       [](LPCWSTR file, const std::string& bytes) {
         platform::TemporaryFile temporary(file);
         return temporary.path() != nullptr && Fill(temporary.path(), bytes) &&
                temporary.Replace() != FALSE;
       }},
      {"bytes put in its place",
       [](LPCWSTR file, const std::string& bytes) {
         return platform::ReplaceFileBytes(file, bytes.data(), static_cast<DWORD>(bytes.size())) !=
                FALSE;
       }},
  };
  const std::vector<platform::AceRecord> dacl = {
      {.mask = FILE_ALL_ACCESS, .sid = platform::kSidSystem},
      {.mask = FILE_GENERIC_READ, .sid = platform::kSidUsers}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_.WriteHostFile("c/t/list.ini", "old");
    ASSERT_EQ(chmod(root_.Host("c/t/list.ini").c_str(), 0640), 0);
    DWORD error = 0;
    ASSERT_TRUE(platform::UpdateRecord(
        u"C:\\t\\list.ini",
        [&](platform::FileRecord& r) {
          r.attributes = FILE_ATTRIBUTE_HIDDEN;
          r.owner = platform::kSidSystem;
          r.has_dacl = true;
          r.dacl = dacl;
        },
        &error))
        << error;
    const std::optional<platform::FileRecord> before = platform::OwnRecord(u"C:\\t\\list.ini");
    ASSERT_TRUE(before.has_value());
    platform::SetCallerOverride(u"bob", false);

    ASSERT_TRUE(c.replace(u"C:\\t\\list.ini", "new")) << GetLastError();
    EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "new");
    EXPECT_EQ(Mode(root_.Host("c/t/list.ini")), 0640u);
    const std::optional<platform::FileRecord> after = platform::OwnRecord(u"C:\\t\\list.ini");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->attributes, before->attributes);
    EXPECT_EQ(after->owner, before->owner);
    EXPECT_TRUE(after->has_dacl);
    EXPECT_EQ(after->dacl, before->dacl);

    ASSERT_TRUE(c.replace(u"C:\\t\\made.ini", "made")) << GetLastError();
    EXPECT_EQ(root_.ReadHostFile("c/t/made.ini"), "made");
    EXPECT_EQ(Mode(root_.Host("c/t/made.ini")), 0644u);
    const std::optional<platform::FileRecord> made = platform::OwnRecord(u"C:\\t\\made.ini");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->owner, platform::UserSid(u"bob"));
    EXPECT_FALSE(made->has_dacl);
    ASSERT_TRUE(DeleteFileW(u"C:\\t\\made.ini"));
    platform::SetCallerOverride(std::nullopt, std::nullopt);
    EXPECT_TRUE(OnDisk().empty());
  }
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
  EXPECT_TRUE(OnDisk().empty());

  ASSERT_TRUE(SetFileAttributesW(u"C:\\t\\list.ini", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform::ReplaceFileBytes(u"C:\\t\\list.ini", "newer", 5));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(root_.ReadHostFile("c/t/list.ini"), "new");
  EXPECT_TRUE(OnDisk().empty());
}

}  // namespace
