/*
 * Exercises the records kept per path beside the host's files: attribute bits, owner and access
 * list. Records go in through the Win32 file calls, UpdateRecord or raw text in the store file
 * under the test root, and come out through the same calls and the platform's own queries. Further
 * tests cover inheritance, the rights that follow from it, store lines that cannot be read and the
 * text form of SIDs. Steps build on paths and records left by earlier ones, so their order within
 * a test matters.
 */
#include "platform/files/file_records.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/support/test_root.h"

namespace {

using platform::AceRecord;
using platform::EffectiveAccess;
using platform::EffectiveSecurity;

constexpr BYTE kOiCi = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// The problems named for one store file (other tests of the run name theirs).
std::vector<std::string> DiagnosticsOf(const std::string& file) {
  std::vector<std::string> out;
  for (const std::string& line : platform::FileRecordDiagnostics())
    if (line.compare(0, file.size(), file) == 0) out.push_back(line);
  return out;
}

class FileRecordsTest : public ::testing::Test {
 protected:
  void MakeFile(const std::u16string& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  // Replaces the access list inside the path's record as a whole, so a second call does not add to
  // the first one's entries. Owner and attributes in the record stay as they were.
  void SetDacl(const std::u16string& path, std::vector<AceRecord> dacl) {
    DWORD error = 0;
    ASSERT_TRUE(platform::UpdateRecord(
        path,
        [&](platform::FileRecord& r) {
          r.has_dacl = true;
          r.dacl = dacl;
        },
        &error))
        << error;
  }
  tavo_test::TestRoot root_;
};

// Each case sets the same bits on a file and its folder, then reads them by path and by search.
// The cases share one file, so they also show that a set replaces earlier bits: after hidden, the
// second case must read without it. The normal case has to stay last, because the check after the
// loop expects no record.
TEST_F(FileRecordsTest, AttributesRoundTripThroughCallsAndSearches) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\data", nullptr));
  MakeFile(u"C:\\data\\a.txt");
  struct Case {
    const char* name;
    DWORD set;
    DWORD file_reads;    // a.txt
    DWORD folder_reads;  // the folder itself
  } cases[] = {
      {.name = "hidden",
       .set = FILE_ATTRIBUTE_HIDDEN,
       .file_reads = FILE_ATTRIBUTE_HIDDEN,
       .folder_reads = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
      {.name = "system and archive",
       .set = FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
       .file_reads = FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
       .folder_reads = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
      // Read-only stays the host's mode bit; the folder ignores it.
      {.name = "read-only and hidden",
       .set = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
       .file_reads = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
       .folder_reads = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
      {.name = "normal clears all",
       .set = FILE_ATTRIBUTE_NORMAL,
       .file_reads = FILE_ATTRIBUTE_NORMAL,
       .folder_reads = FILE_ATTRIBUTE_DIRECTORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetFileAttributesW(u"C:\\data\\a.txt", c.set));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\DATA", c.set));  // any spelling
    EXPECT_EQ(GetFileAttributesW(u"c:\\Data\\A.TXT"), c.file_reads);
    EXPECT_EQ(GetFileAttributesW(u"C:\\data"), c.folder_reads);
    WIN32_FIND_DATAW found;
    // The first result must be a.txt, so the folder may hold nothing else while the cases run;
    // h.txt comes after the loop.
    HANDLE h = FindFirstFileW(u"C:\\data\\*", &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(found.dwFileAttributes, c.file_reads);
    FindClose(h);
    h = FindFirstFileW(u"C:\\dat*", &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(found.dwFileAttributes, c.folder_reads);
    FindClose(h);
  }
  // Nothing recorded leaves no line behind.
  EXPECT_EQ(platform::OwnRecord(u"C:\\data\\a.txt"), std::nullopt);
  // A new file made hidden keeps the bit.
  HANDLE h = CreateFileW(u"C:\\data\\h.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"C:\\data\\h.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

// Runs as one chain: the record set on C:\a\sub is the one later expected at C:\b, and the first
// copy is the file replaced further on. A stale record would show as attribute bits or an access
// list on a path that should have none.
TEST_F(FileRecordsTest, CopyMoveAndDeleteKeepTheStoreInStep) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\a", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\a\\sub", nullptr));
  MakeFile(u"C:\\a\\sub\\f.txt");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\a\\sub\\f.txt", FILE_ATTRIBUTE_HIDDEN));
  SetDacl(u"C:\\a\\sub", {{false, FILE_ALL_ACCESS, platform::kSidEveryone, kOiCi}});

  // A copy takes the attributes, not the security: that comes from its folder.
  ASSERT_TRUE(CopyFileW(u"C:\\a\\sub\\f.txt", u"C:\\a\\copy.txt", FALSE));
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\copy.txt"), FILE_ATTRIBUTE_HIDDEN);
  // The copied hidden bit is what gives the copy a record at all; without it there would be
  // nothing to dereference here.
  EXPECT_FALSE(platform::OwnRecord(u"C:\\a\\copy.txt")->has_dacl);

  // A folder moves with the records under it.
  ASSERT_TRUE(MoveFileExW(u"C:\\a\\sub", u"C:\\b", 0));
  EXPECT_EQ(platform::OwnRecord(u"C:\\a\\sub"), std::nullopt);
  EXPECT_EQ(GetFileAttributesW(u"C:\\b\\f.txt"), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(platform::OwnRecord(u"C:\\b")->has_dacl);

  // A move over a file drops the replaced file's record.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\a\\copy.txt", FILE_ATTRIBUTE_SYSTEM));
  // plain.txt has no attributes of its own, so a normal reading after the move shows that the
  // system bit of the replaced copy.txt is gone.
  MakeFile(u"C:\\a\\plain.txt");
  ASSERT_TRUE(MoveFileExW(u"C:\\a\\plain.txt", u"C:\\a\\copy.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\copy.txt"), FILE_ATTRIBUTE_NORMAL);

  // Deleting a file and removing its folder leave nothing to pass on to a
  // new path of the same name.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\b\\f.txt", FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\b\\f.txt", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(DeleteFileW(u"C:\\b\\f.txt"));
  EXPECT_EQ(platform::OwnRecord(u"C:\\b\\f.txt"), std::nullopt);
  // C:\b still carries the access list that came with the move, so there is a record to drop. The
  // file had to go first, because RemoveDirectoryW refuses a folder with content.
  ASSERT_TRUE(RemoveDirectoryW(u"C:\\b"));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\b", nullptr));
  EXPECT_EQ(platform::OwnRecord(u"C:\\b"), std::nullopt);
  EXPECT_EQ(GetFileAttributesW(u"C:\\b"), FILE_ATTRIBUTE_DIRECTORY);
}

// Puts one entry for alice on C:\top and reads the flags it arrives with, one level down and three
// levels down. On a file that is just INHERITED_ACE. With object inherit, a folder reads
// INHERIT_ONLY_ACE too: the entry grants nothing on the folder but has to travel on through mid
// and deep to reach host.txt.
TEST_F(FileRecordsTest, InheritanceReachesFilesAndFoldersAsItsFlagsSay) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\top", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\top\\mid", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\top\\mid\\deep", nullptr));
  // Made by the host, not through the stand-in: it reads the same.
  root_.WriteHostFile("c/top/mid/deep/host.txt", "x");
  MakeFile(u"C:\\top\\f.txt");
  const std::string alice = platform::UserSid(u"alice");
  struct Case {
    const char* name;
    BYTE flags;
    // The flags the entry reads with, or 0xFF when it does not arrive.
    BYTE on_file;       // C:\top\f.txt
    BYTE on_folder;     // C:\top\mid
    // With no propagation, mid receives the entry stripped of its inheritance bits, so deep and
    // host.txt get nothing.
    BYTE on_deep_file;  // C:\top\mid\deep\host.txt
  } cases[] = {
      {.name = "object inherit",
       .flags = OBJECT_INHERIT_ACE,
       .on_file = INHERITED_ACE,
       .on_folder = OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE | INHERITED_ACE,
       .on_deep_file = INHERITED_ACE},
      {.name = "container inherit",
       .flags = CONTAINER_INHERIT_ACE,
       .on_file = 0xFF,
       .on_folder = CONTAINER_INHERIT_ACE | INHERITED_ACE,
       .on_deep_file = 0xFF},
      {.name = "both, inherit-only on the folder itself",
       .flags = kOiCi | INHERIT_ONLY_ACE,
       .on_file = INHERITED_ACE,
       .on_folder = kOiCi | INHERITED_ACE,
       .on_deep_file = INHERITED_ACE},
      {.name = "no propagation past the first level",
       .flags = kOiCi | NO_PROPAGATE_INHERIT_ACE,
       .on_file = INHERITED_ACE,
       .on_folder = INHERITED_ACE,
       .on_deep_file = 0xFF},
      {.name = "not inheritable",
       .flags = 0,
       .on_file = 0xFF,
       .on_folder = 0xFF,
       .on_deep_file = 0xFF},
  };
  auto flags_of = [&](const std::u16string& path, bool folder) -> BYTE {
    for (const AceRecord& ace : EffectiveSecurity(path, folder).dacl)
      if (ace.sid == alice) return ace.flags;
    // 0xFF cannot collide with a real answer: the five flag bits in play, 0x01 to 0x10, add up to
    // 0x1F.
    return 0xFF;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDacl(u"C:\\top", {{false, FILE_GENERIC_READ, alice, c.flags}});
    EXPECT_EQ(flags_of(u"C:\\top\\f.txt", false), c.on_file);
    EXPECT_EQ(flags_of(u"C:\\top\\mid", true), c.on_folder);
    EXPECT_EQ(flags_of(u"C:\\top\\mid\\deep\\host.txt", false), c.on_deep_file);
  }
  // Without any record the drive root's default reaches everything, and a
  // folder's own DACL stops what is above it.
  SetDacl(u"C:\\top\\mid", {{false, FILE_ALL_ACCESS, alice, 0}});
  // The entry on mid has flags 0 and goes no further, so deep reads an empty list instead of the
  // drive root's default.
  EXPECT_TRUE(EffectiveSecurity(u"C:\\top\\mid\\deep", true).dacl.empty());
  // The test does not create this path, so its answer is the drive root's default. owner_defaulted
  // tells such an owner from a recorded one with the same SID.
  const platform::FileSecurity other = EffectiveSecurity(u"C:\\elsewhere.txt", false);
  EXPECT_EQ(other.owner, platform::kSidAdministrators);
  EXPECT_TRUE(other.owner_defaulted);
  ASSERT_EQ(other.dacl.size(), 3u);
  EXPECT_EQ(other.dacl[2].sid, platform::kSidUsers);
  EXPECT_EQ(other.dacl[2].flags, INHERITED_ACE);
}

// Compares the rights of five identities on a folder with its own list and on a file that inherits
// it. The full mask 0x1F01FF exceeds modify, 0x1301BF, by 0xC0040: WRITE_DAC, WRITE_OWNER and
// FILE_DELETE_CHILD. Modify already holds the right to read the list, so the owner gains just
// WRITE_DAC, 0x40000, which makes 0x1701BF. owen does not own x.ini and gains nothing there.
TEST_F(FileRecordsTest, EffectiveAccessFollowsOwnerGroupsAndDenials) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\_tavo", nullptr));
  MakeFile(u"C:\\_tavo\\x.ini");
  DWORD error = 0;
  ASSERT_TRUE(platform::UpdateRecord(
      u"C:\\_tavo",
      [](platform::FileRecord& r) {
        r.owner = platform::UserSid(u"owen");
        r.has_dacl = true;
        // dora's denial stands ahead of Everyone's grant and takes FILE_WRITE_DATA, 0x2, out of
        // 0x1301BF, which leaves 0x1301BD.
        r.dacl = {
            {true, FILE_WRITE_DATA, platform::UserSid(u"dora"), kOiCi},
            {false, 0x1301BF, platform::kSidEveryone, kOiCi},
            {false, GENERIC_ALL, platform::kSidAdministrators, kOiCi},
        };
      },
      &error));
  struct Case {
    const char* name;
    platform::AccessIdentity who;
    DWORD folder;
    DWORD file;
  } cases[] = {
      // Everyone's modify right reaches every user; the owner adds the
      // rights to read and change the access list.
      {.name = "plain user", .who = {u"bob", false}, .folder = 0x1301BF, .file = 0x1301BF},
      {.name = "owner", .who = {u"owen", false}, .folder = 0x1301BF | WRITE_DAC, .file = 0x1301BF},
      {.name = "denied write first",
       .who = {u"dora", false},
       .folder = 0x1301BF & ~FILE_WRITE_DATA,
       .file = 0x1301BF & ~FILE_WRITE_DATA},
      {.name = "administrator",
       .who = {u"ann", true},
       .folder = FILE_ALL_ACCESS,
       .file = FILE_ALL_ACCESS},
      {.name = "SYSTEM",
       .who = {u"SYSTEM", false},
       .folder = FILE_ALL_ACCESS,
       .file = FILE_ALL_ACCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EffectiveAccess(u"C:\\_tavo", c.who), c.folder);
    EXPECT_EQ(EffectiveAccess(u"C:\\_tavo\\x.ini", c.who), c.file);
  }
  // Users read and run what the drive root's default gives; a null DACL
  // gives everything.
  EXPECT_EQ(EffectiveAccess(u"C:\\plain.txt", {u"bob", false}),
            FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);
  ASSERT_TRUE(platform::UpdateRecord(
      u"C:\\_tavo",
      [](platform::FileRecord& r) {
        // has_dacl stays true from the first update, so x.ini inherits the null list and not the
        // drive root's default.
        r.dacl.clear();
        r.null_dacl = true;
      },
      &error));
  EXPECT_EQ(EffectiveAccess(u"C:\\_tavo\\x.ini", {u"bob", false}), FILE_ALL_ACCESS);
}

TEST_F(FileRecordsTest, DamagedLinesAreKeptAsideAndTheRestRead) {
  root_.WriteHostFile("file_records",
                      "# comment\n"
                      "C:\\a\tattr=h\n"
                      "C:\\b\tattr=q\n"
                      "C:\\c\towner=S-1-x\n"
                      "c:/d\tattr=s\n"
                      "C:\\e\tdacl=allow:0x1:S-1-1-0:zz\n"
                      "C:\\f\tattr=s\tdacl=allow:0x1f01ff:S-1-1-0:oi+ci\n");
  EXPECT_EQ(platform::StoredAttributes(u"C:\\a"), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(platform::StoredAttributes(u"C:\\f"), FILE_ATTRIBUTE_SYSTEM);
  const std::string file = root_.Host("file_records");
  const std::vector<std::string> expected = {
      file + ":3: unknown attribute letter 'q'",
      file + ":4: owner 'S-1-x' is not a SID",
      file + ":5: 'c:/d' is not a normalised Windows path",
      file + ":6: access entry 'allow:0x1:S-1-1-0:zz' cannot be read",
  };
  EXPECT_EQ(DiagnosticsOf(file), expected);
  // The first write keeps the refused lines aside and drops them from the
  // store; the other records stay; the problems are still named once.
  DWORD error = 0;
  ASSERT_TRUE(platform::UpdateRecord(
      u"C:\\g", [](platform::FileRecord& r) { r.attributes = FILE_ATTRIBUTE_ARCHIVE; }, &error));
  EXPECT_EQ(root_.ReadHostFile("file_records.corrupt"),
            "C:\\b\tattr=q\nC:\\c\towner=S-1-x\nc:/d\tattr=s\n"
            "C:\\e\tdacl=allow:0x1:S-1-1-0:zz\n");
  EXPECT_EQ(platform::StoredAttributes(u"C:\\a"), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(platform::OwnRecord(u"C:\\f")->has_dacl);
  // The problems keep the line numbers of the first reading, although the rewritten store no
  // longer holds those lines.
  EXPECT_EQ(DiagnosticsOf(file), expected);
  const std::string store = root_.ReadHostFile("file_records");
  EXPECT_NE(store.find("C:\\g\tattr=a\n"), std::string::npos);
  EXPECT_EQ(store.find("S-1-x"), std::string::npos);
}

// A path without fields reads as the writer leaves it: without a record,
// and as the last word on a path named before.
TEST_F(FileRecordsTest, APathWithoutFieldsHasNoRecordBeforeAndAfterAWrite) {
  // The second line for C:\a has no fields and cancels the hidden bit given by the first.
  root_.WriteHostFile("file_records", "C:\\a\tattr=h\nC:\\a\nC:\\b\n");
  for (const char* when : {"as read", "after a write"}) {
    SCOPED_TRACE(when);
    EXPECT_FALSE(platform::OwnRecord(u"C:\\a").has_value());
    EXPECT_FALSE(platform::OwnRecord(u"C:\\b").has_value());
    EXPECT_EQ(platform::StoredAttributes(u"C:\\a"), 0u);
    DWORD error = 0;
    // XOR toggles the bit, 0 to 0x20 on the first pass and back to 0 on the second, so each update
    // changes the record. The second pass checks the store as the first one's write left it.
    ASSERT_TRUE(platform::UpdateRecord(
        u"C:\\g", [](platform::FileRecord& r) { r.attributes ^= FILE_ATTRIBUTE_ARCHIVE; }, &error));
  }
}

// A change has to fail while the existing records cannot be read, since a fresh store in their
// place would lose them. Reading attributes still works and shows what the host knows, here a
// plain folder.
TEST_F(FileRecordsTest, AStoreThatCannotBeReadIsNeverWrittenOver) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\a", nullptr));
  // A folder in the store's place cannot be read as a file.
  ASSERT_EQ(mkdir(root_.Host("file_records").c_str(), 0755), 0);
  EXPECT_FALSE(SetFileAttributesW(u"C:\\a", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(GetFileAttributesW(u"C:\\a"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(
      DiagnosticsOf(root_.Host("file_records")),
      std::vector<std::string>{root_.Host("file_records") + ": cannot be read: access denied"});
}

// Names match in any case, and SID text passes through unchanged. The bad list covers text that
// stops too early, a revision other than 1, a part that is not a number, a part beyond 32 bits
// (99999999999 against 4294967295) and an unknown name.
TEST(FileRecordsSids, NamesAndUsersHaveStableSids) {
  EXPECT_EQ(platform::SidFromName("everyone"), platform::kSidEveryone);
  EXPECT_EQ(platform::SidFromName("Administrators"), platform::kSidAdministrators);
  EXPECT_EQ(platform::SidFromName("S-1-5-21-1-2-3-1001"), "S-1-5-21-1-2-3-1001");
  for (const char* bad : {"S-1", "S-1-", "S-2-5", "S-1-5-x", "S-1-5-99999999999", "Guests"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(platform::SidFromName(bad), std::nullopt);
  }
  EXPECT_EQ(platform::UserSid(u"Alice"), platform::UserSid(u"ALICE"));
  EXPECT_NE(platform::UserSid(u"alice"), platform::UserSid(u"bob"));
  EXPECT_TRUE(platform::IsSidText(platform::UserSid(u"alice")));
  EXPECT_EQ(platform::UserSid(u"system"), platform::kSidSystem);
}

}  // namespace
