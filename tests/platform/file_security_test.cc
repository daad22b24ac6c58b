/*
 * Checks the Win32 calls that set and read a path's owner and access list. Sid and Descriptor
 * build the input, SetFileSecurityW or a creation call hands it over, and ReadBack turns the bytes
 * that GetFileSecurityW returns into plain values to compare. Other tests cover who owns a new
 * path, descriptors that must be refused, and host symbolic links seen as reparse points. The
 * ownership test changes the caller's identity for the whole platform layer and has to put it
 * back.
 */
#include "platform/system/file_security.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/identity.h"
#include "tests/support/test_root.h"

namespace {

constexpr BYTE kOiCi = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// An owned SID of the well-known kind.
struct Sid {
  // count says how many of a and b belong to the SID: Everyone has one sub-authority, the
  // Administrators and Users groups have two. The object frees the SID, so it must outlive the
  // descriptors that point to it.
  explicit Sid(const SID_IDENTIFIER_AUTHORITY& authority, BYTE count, DWORD a, DWORD b = 0) {
    EXPECT_TRUE(AllocateAndInitializeSid(&authority, count, a, b, 0, 0, 0, 0, 0, 0, &sid));
  }
  ~Sid() { FreeSid(sid); }
  PSID sid = nullptr;
};

// An absolute descriptor with an owner and/or a one-entry DACL, as setup
// builds them.
struct Descriptor {
  // A null owner leaves the owner unset and a null grantee leaves the descriptor without an access
  // list; mask and flags then go unused.
  Descriptor(PSID owner, PSID grantee, DWORD mask, BYTE flags) {
    EXPECT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    if (owner != nullptr) {
      EXPECT_TRUE(SetSecurityDescriptorOwner(&sd, owner, FALSE));
    }
    if (grantee != nullptr) {
      // ACCESS_ALLOWED_ACE already contains the first four bytes of the SID, so this is four more
      // than needed. For Everyone it makes 8 + 12 + 12 = 32 bytes, of which the header and the
      // 20-byte entry fill 28.
      acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(grantee));
      auto* a = reinterpret_cast<ACL*>(acl.data());
      EXPECT_TRUE(InitializeAcl(a, static_cast<DWORD>(acl.size()), ACL_REVISION));
      EXPECT_TRUE(AddAccessAllowedAceEx(a, ACL_REVISION, flags, mask, grantee));
      // The descriptor is absolute: it keeps pointers to the owner and into acl, so acl must not
      // be resized from here on.
      EXPECT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, a, FALSE));
    }
  }
  SECURITY_DESCRIPTOR sd{};
  std::vector<BYTE> acl;
};

// What GetFileSecurityW answers, read back through the getters.
struct Read {
  std::string owner;
  // Tells a descriptor without an access list from one whose list is null or empty; dacl has no
  // entries in these cases.
  BOOL present = FALSE;
  std::vector<platform::AceRecord> dacl;
};

// Asks three times: with no buffer to learn the size, with one byte too few, and with the exact
// size. The 0xEE fill makes a write by the refused call visible. An owner that was not asked for
// comes back as a null pointer and leaves out.owner empty.
Read ReadBack(const std::u16string& path, SECURITY_INFORMATION info) {
  Read out;
  DWORD needed = 0;
  EXPECT_FALSE(GetFileSecurityW(path.c_str(), info, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> bytes(needed, 0xEE);
  DWORD again = 0;
  // One byte short is refused and leaves the buffer alone.
  EXPECT_FALSE(GetFileSecurityW(path.c_str(), info, bytes.data(), needed - 1, &again));
  EXPECT_EQ(bytes[0], 0xEE);
  EXPECT_TRUE(GetFileSecurityW(path.c_str(), info, bytes.data(), needed, &again));
  EXPECT_EQ(again, needed);
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  EXPECT_TRUE(GetSecurityDescriptorOwner(bytes.data(), &owner, &defaulted));
  if (owner != nullptr) out.owner = *platform::SidText(owner);
  PACL dacl = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(bytes.data(), &out.present, &dacl, &defaulted));
  if (dacl != nullptr) {
    const auto* base = reinterpret_cast<const BYTE*>(dacl);
    size_t pos = sizeof(ACL);
    // Each entry is a 4-byte header, a 4-byte mask and then the SID at offset 8. The step is
    // AceSize, because SIDs differ in length: an entry for Everyone takes 8 + 12 = 20 bytes, one
    // for Administrators 8 + 16 = 24. memcpy avoids any demand on the alignment of pos.
    for (WORD i = 0; i < dacl->AceCount; ++i) {
      ACE_HEADER h;
      std::memcpy(&h, base + pos, sizeof(h));
      platform::AceRecord ace;
      ace.deny = h.AceType == ACCESS_DENIED_ACE_TYPE;
      ace.flags = h.AceFlags;
      std::memcpy(&ace.mask, base + pos + 4, 4);
      ace.sid = *platform::SidText(const_cast<BYTE*>(base + pos + 8));
      out.dacl.push_back(ace);
      pos += h.AceSize;
    }
  }
  return out;
}

class FileSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectoryW(u"C:\\_tavo", nullptr)); }
  tavo_test::TestRoot root_;
  Sid everyone_{SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID};
  Sid admins_{SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS};
  Sid users_{SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS};
};

// Each case has a folder of its own, so no record carries over. The read asks for both parts even
// where one was set, which shows that the other keeps its default: Administrators as owner, or the
// three entries inherited from the drive root.
TEST_F(FileSecurityTest, OwnerAndDaclAreRecordedAndReadBack) {
  const platform::AceRecord open = {false, FILE_ALL_ACCESS, platform::kSidEveryone, kOiCi};
  struct Case {
    const char* name;
    const char16_t* folder;
    bool owner;
    bool dacl;
    SECURITY_INFORMATION info;
    std::string owner_reads;
    std::vector<platform::AceRecord> dacl_reads;
  } cases[] = {
      {.name = "owner only",
       .folder = u"C:\\one",
       .owner = true,
       .dacl = false,
       .info = OWNER_SECURITY_INFORMATION,
       .owner_reads = platform::kSidUsers,
       .dacl_reads = {}},
      {.name = "dacl only",
       .folder = u"C:\\two",
       .owner = false,
       .dacl = true,
       .info = DACL_SECURITY_INFORMATION,
       .owner_reads = platform::kSidAdministrators,
       .dacl_reads = {open}},
      {.name = "both",
       .folder = u"C:\\three",
       .owner = true,
       .dacl = true,
       .info = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
       .owner_reads = platform::kSidUsers,
       .dacl_reads = {open}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CreateDirectoryW(c.folder, nullptr));
    Descriptor d(c.owner ? users_.sid : nullptr, c.dacl ? everyone_.sid : nullptr, FILE_ALL_ACCESS,
                 kOiCi);
    ASSERT_TRUE(SetFileSecurityW(c.folder, c.info, &d.sd));
    const Read r = ReadBack(c.folder, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    EXPECT_EQ(r.owner, c.owner_reads);
    EXPECT_TRUE(r.present);
    if (c.dacl) {
      EXPECT_EQ(r.dacl, c.dacl_reads);
    } else {
      EXPECT_EQ(r.dacl.size(), 3u);  // the drive root's, inherited
    }
  }
}

// The host writes later.ini, so the file has no record and its list must come from the folder at
// the time of reading. The folder's entry carries both inheritance bits; on the file they are gone
// and INHERITED_ACE stands in their place.
TEST_F(FileSecurityTest, FilesMadeLaterInheritTheFolderDacl) {
  Descriptor d(admins_.sid, everyone_.sid, FILE_ALL_ACCESS, kOiCi);
  ASSERT_TRUE(SetFileSecurityW(u"C:\\_tavo", OWNER_SECURITY_INFORMATION, &d.sd));
  ASSERT_TRUE(SetFileSecurityW(u"C:\\_tavo", DACL_SECURITY_INFORMATION, &d.sd));
  root_.WriteHostFile("c/_tavo/later.ini", "x");
  const Read r = ReadBack(u"C:\\_tavo\\later.ini", DACL_SECURITY_INFORMATION);
  ASSERT_EQ(r.dacl.size(), 1u);
  EXPECT_EQ(r.dacl[0].sid, platform::kSidEveryone);
  EXPECT_EQ(r.dacl[0].flags, INHERITED_ACE);
  // Only what was asked for is there.
  EXPECT_EQ(r.owner, "");
}

// The single entry read back shows that a list given at creation takes the place of the inherited
// one, which would have three entries. The entry's flags are 0, so it applies to the new path and
// is not passed on.
TEST_F(FileSecurityTest, CreationDescriptorsAreRecorded) {
  Descriptor d(users_.sid, everyone_.sid, FILE_GENERIC_READ, 0);
  SECURITY_ATTRIBUTES sa = {sizeof(sa), &d.sd, FALSE};
  ASSERT_TRUE(CreateDirectoryW(u"C:\\_tavo\\made", &sa));
  HANDLE h = CreateFileW(u"C:\\_tavo\\made.txt", GENERIC_WRITE, 0, &sa, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  for (const char16_t* path : {u"C:\\_tavo\\made", u"C:\\_tavo\\made.txt"}) {
    SCOPED_TRACE(Utf16ToUtf8(path));
    const Read r = ReadBack(path, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    EXPECT_EQ(r.owner, platform::kSidUsers);
    ASSERT_EQ(r.dacl.size(), 1u);
    EXPECT_EQ(r.dacl[0].mask, FILE_GENERIC_READ);
  }
  // Opening an existing file changes nothing.
  Descriptor other(admins_.sid, nullptr, 0, 0);
  // This descriptor names Administrators, so the owner read below would differ from Users if
  // opening had recorded it.
  SECURITY_ATTRIBUTES sa2 = {sizeof(sa2), &other.sd, FALSE};
  h = CreateFileW(u"C:\\_tavo\\made.txt", GENERIC_READ, 0, &sa2, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(ReadBack(u"C:\\_tavo\\made.txt", OWNER_SECURITY_INFORMATION).owner,
            platform::kSidUsers);
}

// New paths belong to the thread's user; a path that was there keeps its
// owner whoever opens or overwrites it.
TEST_F(FileSecurityTest, NewPathsAreOwnedByTheThreadsUser) {
  struct Case {
    const char* name;
    const char16_t* user;
    bool admin;
    bool reverted;  // inside a spooler call, reverted to the spooler's account
    std::string owner;
  } cases[] = {
      {.name = "administrator",
       .user = u"ann",
       .admin = true,
       .reverted = false,
       .owner = platform::kSidAdministrators},
      {.name = "plain user",
       .user = u"bob",
       .admin = false,
       .reverted = false,
       .owner = platform::UserSid(u"bob")},
      {.name = "plain user's driver reverted",
       .user = u"bob",
       .admin = false,
       .reverted = true,
       .owner = platform::kSidSystem},
  };
  // A failed ASSERT leaves the test early, and the destructor then still clears the identity, so
  // later tests do not run as ann or bob.
  struct ResetCaller {
    ~ResetCaller() { platform::SetCallerOverride(std::nullopt, std::nullopt); }
  } reset;
  // Made before the runs: one recorded owner, one host-made.
  Descriptor users_owner(users_.sid, nullptr, 0, 0);
  SECURITY_ATTRIBUTES given = {sizeof(given), &users_owner.sd, FALSE};
  HANDLE h = CreateFileW(u"C:\\_tavo\\kept.txt", GENERIC_WRITE, 0, &given, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  root_.WriteHostFile("c/_tavo/host.txt", "x");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SetCallerOverride(c.user, c.admin);
    const std::u16string folder = u"C:\\_tavo\\dir" + Utf8ToUtf16(std::to_string(n));
    const std::u16string file = u"C:\\_tavo\\new" + Utf8ToUtf16(std::to_string(n)) + u".txt";
    // n goes up here, after the other two names have used it, so one pass shares one number. The
    // next pass needs fresh names because CREATE_NEW fails on a file that exists.
    const std::u16string named = u"C:\\_tavo\\named" + Utf8ToUtf16(std::to_string(n++)) + u".txt";
    {
      platform::ClientCallScope call;
      HANDLE token = nullptr;
      if (c.reverted) {
        // The token from the revert is needed to resume the client's identity, which happens
        // before the call scope closes. In between, new paths belong to SYSTEM and not to bob.
        ASSERT_NE(token = RevertToPrinterSelf(), nullptr);
      }
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
      for (const std::u16string& path : {file, named}) {
        h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, path == named ? &given : nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
      }
      const std::u16string copy = file + u".copy";
      // kept.txt belongs to Users, but the copy is a new path and must belong to whoever makes it.
      ASSERT_TRUE(CopyFileW(u"C:\\_tavo\\kept.txt", copy.c_str(), TRUE));
      // Overwriting or opening what exists changes no owner.
      ASSERT_TRUE(CopyFileW(u"C:\\_tavo\\kept.txt", u"C:\\_tavo\\host.txt", FALSE));
      for (DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING}) {
        for (const char16_t* path : {u"C:\\_tavo\\kept.txt", u"C:\\_tavo\\host.txt"}) {
          h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
          ASSERT_NE(h, INVALID_HANDLE_VALUE);
          CloseHandle(h);
        }
      }
      if (c.reverted) {
        ASSERT_TRUE(ImpersonatePrinterClient(token));
      }
    }
    platform::SetCallerOverride(std::nullopt, std::nullopt);
    for (const std::u16string& path : {folder, file, file + u".copy"}) {
      SCOPED_TRACE(Utf16ToUtf8(path));
      EXPECT_EQ(ReadBack(path, OWNER_SECURITY_INFORMATION).owner, c.owner);
      EXPECT_EQ(platform::EffectiveSecurity(path, path == folder).owner, c.owner);
    }
    // An owner the creator names wins.
    EXPECT_EQ(ReadBack(named, OWNER_SECURITY_INFORMATION).owner, platform::kSidUsers);
    EXPECT_EQ(ReadBack(u"C:\\_tavo\\kept.txt", OWNER_SECURITY_INFORMATION).owner,
              platform::kSidUsers);
    // host.txt has no recorded owner and reads as Administrators by default. The owner alone would
    // not show a wrong record made in ann's pass, since hers is Administrators too;
    // owner_defaulted does.
    const platform::FileSecurity host = platform::EffectiveSecurity(u"C:\\_tavo\\host.txt", false);
    EXPECT_EQ(host.owner, platform::kSidAdministrators);
    EXPECT_TRUE(host.owner_defaulted);
  }
}

// A self-relative descriptor holds its parts in one block behind the header, so it can be
// measured, copied and set without other storage. The test sends one built from an absolute
// descriptor, then one that came from GetFileSecurityW.
TEST_F(FileSecurityTest, SelfRelativeDescriptorsRoundTrip) {
  Descriptor d(admins_.sid, everyone_.sid, 0x1301BF, kOiCi);
  DWORD size = 0;
  EXPECT_FALSE(MakeSelfRelativeSD(&d.sd, nullptr, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Header, the Administrators SID (16) and the ACL as its maker sized it
  // (header 8, the entry's 12 bytes with its first SID word, the SID 12).
  EXPECT_EQ(size, 20u + 16u + 32u);
  std::vector<BYTE> rel(size);
  ASSERT_TRUE(MakeSelfRelativeSD(&d.sd, rel.data(), &size));
  // The self-relative form is taken as it is.
  ASSERT_TRUE(SetFileSecurityW(u"C:\\_tavo", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                               rel.data()));
  const Read r = ReadBack(u"C:\\_tavo", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
  EXPECT_EQ(r.owner, platform::kSidAdministrators);
  ASSERT_EQ(r.dacl.size(), 1u);
  EXPECT_EQ(r.dacl[0].mask, 0x1301BFu);
  // And what GetFileSecurityW gave can be set again unchanged.
  DWORD needed = 0;
  // This call is meant to fail and just fills in needed, so its result is not looked at.
  GetFileSecurityW(u"C:\\_tavo", DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<BYTE> got(needed);
  ASSERT_TRUE(
      GetFileSecurityW(u"C:\\_tavo", DACL_SECURITY_INFORMATION, got.data(), needed, &needed));
  ASSERT_TRUE(SetFileSecurityW(u"C:\\_tavo", DACL_SECURITY_INFORMATION, got.data()));
  EXPECT_EQ(ReadBack(u"C:\\_tavo", DACL_SECURITY_INFORMATION).dacl, r.dacl);
}

TEST_F(FileSecurityTest, BadDescriptorsAndPathsAreRefusedAndChangeNothing) {
  Descriptor good(admins_.sid, everyone_.sid, FILE_ALL_ACCESS, kOiCi);
  ASSERT_TRUE(SetFileSecurityW(u"C:\\_tavo", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                               &good.sd));
  // The valid descriptor set above gives the store some content, so a refused call that wrote,
  // cleared or reordered records would show in the comparison.
  const std::string before = root_.ReadHostFile("file_records");

  Descriptor no_owner(nullptr, everyone_.sid, FILE_ALL_ACCESS, 0);
  Descriptor broken_acl(admins_.sid, everyone_.sid, FILE_ALL_ACCESS, 0);
  // The buffer has 32 bytes, and the header with the first entry takes 28. The 4 bytes left cannot
  // hold a second entry, so a reader that trusts the count would run past the end.
  reinterpret_cast<ACL*>(broken_acl.acl.data())->AceCount = 2;  // one more than it holds
  Descriptor bad_revision(admins_.sid, nullptr, 0, 0);
  bad_revision.sd.Revision = 7;
  struct Case {
    const char* name;
    const char16_t* path;
    SECURITY_INFORMATION info;
    void* sd;
    DWORD error;
  } cases[] = {
      {"no owner to set", u"C:\\_tavo", OWNER_SECURITY_INFORMATION, &no_owner.sd,
       ERROR_INVALID_OWNER},
      {"access list overruns itself", u"C:\\_tavo", DACL_SECURITY_INFORMATION, &broken_acl.sd,
       ERROR_INVALID_ACL},
      {"unknown revision", u"C:\\_tavo", OWNER_SECURITY_INFORMATION, &bad_revision.sd,
       ERROR_INVALID_SECURITY_DESCR},
      {"null descriptor", u"C:\\_tavo", DACL_SECURITY_INFORMATION, nullptr,
       ERROR_INVALID_SECURITY_DESCR},
      {"missing path", u"C:\\nowhere", DACL_SECURITY_INFORMATION, &good.sd, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(SetFileSecurityW(c.path, c.info, c.sd));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(root_.ReadHostFile("file_records"), before);
  }
  ACL acl;
  ASSERT_TRUE(InitializeAcl(&acl, sizeof(acl), ACL_REVISION));
  // The list is a bare 8-byte header with no room for an entry. Expecting ERROR_INVALID_FLAGS
  // therefore also fixes the order of the checks: the unknown flag is reported ahead of the lack
  // of space.
  EXPECT_FALSE(AddAccessAllowedAceEx(&acl, ACL_REVISION, 0x40, FILE_ALL_ACCESS, everyone_.sid));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

// Links are made on the host and then seen through the Win32 calls, which must describe and remove
// the link itself and not what it points to. The kind of target still counts: a link to a folder
// also has the directory bit and goes through RemoveDirectoryW.
TEST(FileReparsePoints, HostLinksReadAsReparsePointsAndGoAsLinks) {
  tavo_test::TestRoot root;
  root.WriteHostFile("c/target/keep.txt", "keep");
  root.WriteHostFile("c/file.txt", "file");
  ASSERT_EQ(symlink(root.Host("c/target").c_str(), root.Host("c/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(root.Host("c/file.txt").c_str(), root.Host("c/filelink").c_str()), 0);
  // c/gone is never made, so there is no target to ask about and the link reads as a file's,
  // without the directory bit.
  ASSERT_EQ(symlink(root.Host("c/gone").c_str(), root.Host("c/dangling").c_str()), 0);
  struct Case {
    const char16_t* path;
    DWORD attributes;
  } cases[] = {
      {u"C:\\dirlink", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT},
      {u"C:\\filelink", FILE_ATTRIBUTE_REPARSE_POINT},
      {u"C:\\dangling", FILE_ATTRIBUTE_REPARSE_POINT},
      {u"C:\\target", FILE_ATTRIBUTE_DIRECTORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    EXPECT_EQ(GetFileAttributesW(c.path), c.attributes);
  }
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(u"C:\\dangl*", &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
  FindClose(h);

  // A link to a folder is a folder's: DeleteFileW refuses it.
  EXPECT_FALSE(DeleteFileW(u"C:\\dirlink"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Removing the links leaves what they pointed at whole.
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\dirlink"));
  EXPECT_TRUE(DeleteFileW(u"C:\\filelink"));
  EXPECT_TRUE(DeleteFileW(u"C:\\dangling"));
  EXPECT_EQ(root.ReadHostFile("c/target/keep.txt"), "keep");
  EXPECT_EQ(root.ReadHostFile("c/file.txt"), "file");
  for (const char* gone : {"c/dirlink", "c/filelink", "c/dangling"}) {
    SCOPED_TRACE(gone);
    struct stat st;
    // lstat looks at the link itself. stat would follow it and fail for the dangling link even if
    // that link were still there.
    EXPECT_NE(lstat(root.Host(gone).c_str(), &st), 0);
  }
}

}  // namespace
