// The data folder and its access rights, the tree delete, the file
// policies and the paths of setup.
#include "ui64/setup/inst_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/stg/context.h"
#include "platform/base/wstr.h"
#include "platform/base/handle.h"
#include "platform/files/file.h"
#include "platform/files/file_records.h"
#include "platform/store/ini.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

using ui_testing::ScopedCallRecorder;
using ui_testing::UiPrinterTest;
using InstFolders = UiPrinterTest;

// Checks the setup folder functions against a drive C: that maps to a host directory, so a test
// can act through Win32 calls and look at the result through the host's file system, or the other
// way round. The helpers turn access entries into comparable text, read write times, test for a
// path and write small files. The tests share the fixture's printer_ and root_, and each builds
// the folders and files it needs before it calls the function under test. Table-driven tests
// restore their starting state at the top of each pass, so their cases don't lean on one another.
std::vector<std::string> Entries(const std::u16string& path, bool is_folder) {
  std::vector<std::string> out;
  for (const platform::AceRecord& ace : platform::EffectiveSecurity(path, is_folder).dacl) {
    char line[96];
    // The two low flag bits say whether files and sub-folders below inherit the entry: both set
    // gives "oi+ci", none gives "-", just one gives "one". An entry with flags 3 and mask 0x1301bf
    // for S-1-1-0 reads "S-1-1-0 0x1301bf oi+ci". The size argument makes a longer line come out
    // cut, not written past the buffer.
    std::snprintf(line, sizeof line, "%s 0x%x %s%s", ace.sid.c_str(), ace.mask,
                  (ace.flags & 3) == 3   ? "oi+ci"
                  : (ace.flags & 3) == 0 ? "-"
                                         : "one",
                  (ace.flags & INHERITED_ACE) != 0 ? " inherited" : "");
    out.emplace_back(line);
  }
  return out;
}

// A file's last-write time in the 100-ns units the file calls keep (one
// unit apart after the rounding of the conversion).
long long Ticks(const std::string& host_path) {
  // The count starts at the file clock's own epoch, so a value means something only when compared
  // with another one from here. The division drops the rest: 1299 ns gives 12.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::filesystem::last_write_time(host_path).time_since_epoch())
             .count() /
         100;
}

// Files and folders both count, hidden ones too, since only a failed attribute query means "not
// there".
bool Exists(const std::u16string& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// CREATE_ALWAYS empties a file that exists, so `text` becomes the whole content, without a
// terminator. The function returns void because ASSERT_NE needs that; a failed assertion leaves
// only this helper, and the calling test runs on.
void Touch(const std::u16string& path, const char* text = "x") {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  CloseHandle(h);
}

TEST_F(InstFolders, DataFolderIsMadeHiddenOwnedByAdministratorsAndOpenToUsers) {
  // The order of `own` matters, because the vectors are compared element by element. All four
  // entries must be set on the folder itself, which is why none carries "inherited".
  const std::u16string folder = u"C:\\_tavo";
  const std::vector<std::string> own = {"S-1-1-0 0x1301bf oi+ci", "S-1-5-32-545 0x1301bf oi+ci",
                                        "S-1-5-32-544 0x1f01ff oi+ci", "S-1-5-18 0x1f01ff oi+ci"};
  // Made, then again over the existing folder (attributes and rights set
  // again).
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(InstEnsureDataFolders(printer_));
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(platform::EffectiveSecurity(folder, true).owner, platform::kSidAdministrators);
    EXPECT_EQ(Entries(folder, true), own);
    // Takes the hidden attribute away again. Without this the second run would pass the attribute
    // check even if the call did nothing for an existing folder.
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // Made later, a file inherits the folder's entries.
  Touch(folder + u"\\later.ini");
  // Masks and order match the folder's, but the inheritance flags are gone, because a file has
  // nothing below it to pass them on to. The "inherited" mark tells these from entries written on
  // the file directly.
  const std::vector<std::string> inherited = {
      "S-1-1-0 0x1301bf - inherited", "S-1-5-32-545 0x1301bf - inherited",
      "S-1-5-32-544 0x1f01ff - inherited", "S-1-5-18 0x1f01ff - inherited"};
  EXPECT_EQ(Entries(folder + u"\\later.ini", false), inherited);
}

TEST_F(InstFolders, SecuringTakesTheFilesButNotTheSubFolders) {
  const std::u16string folder = u"C:\\_tavo";
  // CreateDirectoryW returns FALSE for a folder that is already there, so the second test accepts
  // that case. The sub-folder below has to be new.
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || Exists(folder));
  ASSERT_TRUE(CreateDirectoryW((folder + u"\\sub").c_str(), nullptr));
  Touch(folder + u"\\top.ini");
  Touch(folder + u"\\sub\\inner.ini");
  // The inner file's own record: owner Users, one entry.
  platform::FileRecord own;
  own.owner = platform::kSidUsers;
  own.has_dacl = true;
  // Owner, mask and entry count all differ from what securing writes, so an overwrite of this
  // record would show in at least one of the checks below.
  own.dacl = {{.deny = false, .mask = 0x1200a9, .sid = platform::kSidUsers, .flags = 0}};
  DWORD error = 0;
  // The callback replaces the whole record instead of editing fields, so nothing the file got at
  // its creation is left in it.
  ASSERT_TRUE(platform::UpdateRecord(
      folder + u"\\sub\\inner.ini", [&](platform::FileRecord& r) { r = own; }, &error))
      << error;
  ASSERT_TRUE(InstSecureDataFolderByPrinter(printer_));
  EXPECT_EQ(platform::EffectiveSecurity(folder + u"\\top.ini", false).owner,
            platform::kSidAdministrators);
  // "oi+ci" without "inherited" shows that the entry was written on the file itself. An entry
  // merely passed down from the folder would read "- inherited", as in the test above.
  EXPECT_EQ(Entries(folder + u"\\top.ini", false).front(), "S-1-1-0 0x1301bf oi+ci");
  EXPECT_EQ(platform::EffectiveSecurity(folder + u"\\sub\\inner.ini", false).owner,
            platform::kSidUsers);
  // The comparison covers the whole list, so an inherited entry added beside the file's own one
  // would fail it too.
  EXPECT_EQ(Entries(folder + u"\\sub\\inner.ini", false),
            std::vector<std::string>{"S-1-5-32-545 0x1200a9 -"});
}

TEST_F(InstFolders, TreeDeleteRemovesALinkButNotWhatItPointsAt) {
  const std::u16string folder = u"C:\\_tavo";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || Exists(folder));
  ASSERT_TRUE(CreateDirectoryW((folder + u"\\deep").c_str(), nullptr));
  Touch(folder + u"\\deep\\a.ini");
  Touch(folder + u"\\b.ini");
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Keep", nullptr));
  Touch(u"C:\\Keep\\precious.txt");
  // The target comes first and the link second. The link sits inside the tree to be deleted while
  // its target lies outside, so a delete that walked through it would take precious.txt along.
  std::filesystem::create_directory_symlink(root_.Host("c/Keep"), root_.Host("c/_tavo/link"));
  EXPECT_TRUE(InstDeleteTree(folder.c_str()));
  EXPECT_FALSE(Exists(folder + u"\\deep"));
  EXPECT_FALSE(Exists(folder + u"\\b.ini"));
  // is_symlink looks at the link itself and does not follow it, so this stays a test of the link
  // whatever happened to the target.
  EXPECT_FALSE(std::filesystem::is_symlink(root_.Host("c/_tavo/link")));
  EXPECT_TRUE(Exists(u"C:\\Keep\\precious.txt"));
  EXPECT_FALSE(InstDeleteTree(u"C:\\NoSuchFolder"));
}

// The cases pin what the modes do with a target that exists. Mode 1 leaves it alone and still
// returns TRUE; mode 2 replaces an older one, but returns FALSE and keeps the text when both times
// are equal. A missing target was tried with mode 1, a missing source with mode 2.
TEST_F(InstFolders, CopyModes) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Copy", nullptr));
  struct Case {
    const char* name = "";
    const char16_t* target = u"";
    const char16_t* source = u"";
    int mode = 0;
    bool target_exists = false;
    bool same_time = false;
    BOOL result = FALSE;
    const char* target_text = "";  // "" : target missing afterwards
  };
  // The "same path" case differs only in upper and lower case and must count as the same file:
  // TRUE, with nothing copied. Its empty target_text speaks of t.ini, which that case never names.
  const Case cases[] = {
      {"relative target", u"Copy\\t.ini", u"C:\\Copy\\s.ini", 1, false, false, FALSE, ""},
      {"same path", u"C:\\COPY\\s.ini", u"C:\\Copy\\s.ini", 2, false, false, TRUE, ""},
      {"mode 1, missing target", u"C:\\Copy\\t.ini", u"C:\\Copy\\s.ini", 1, false, false, TRUE,
       "new"},
      {"mode 1, existing target", u"C:\\Copy\\t.ini", u"C:\\Copy\\s.ini", 1, true, false, TRUE,
       "old"},
      {"mode 2, older target", u"C:\\Copy\\t.ini", u"C:\\Copy\\s.ini", 2, true, false, TRUE, "new"},
      {"mode 2, same time", u"C:\\Copy\\t.ini", u"C:\\Copy\\s.ini", 2, true, true, FALSE, "old"},
      {"missing source", u"C:\\Copy\\t.ini", u"C:\\Copy\\none.ini", 2, false, false, FALSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(u"C:\\Copy\\t.ini");
    Touch(u"C:\\Copy\\s.ini", "new");
    if (c.target_exists) {
      Touch(u"C:\\Copy\\t.ini", "old");
      // The target's time is derived from the source's and not from the clock, since two files
      // written one after the other need not get the same time. One case gets the identical time,
      // the other exactly one hour less.
      const auto when = std::filesystem::last_write_time(root_.Host("c/Copy/s.ini"));
      std::filesystem::last_write_time(root_.Host("c/Copy/t.ini"),
                                       c.same_time ? when : when - std::chrono::hours(1));
    }
    EXPECT_EQ(InstCopyFileIfNeeded(c.target, c.source, c.mode), c.result);
    if (c.target_text[0] == 0) {
      EXPECT_FALSE(Exists(u"C:\\Copy\\t.ini"));
    } else {
      EXPECT_EQ(root_.ReadHostFile("c/Copy/t.ini"), c.target_text);
    }
  }
}

TEST_F(InstFolders, IniWriteKeepsTheFileTime) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Ini", nullptr));
  struct Case {
    const char* name = "";
    bool exists = false;
    int mode = 0;
  };
  const Case cases[] = {
      {"existing, mode 0", true, 0}, {"existing, mode 1", true, 1}, {"missing, mode 1", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(u"C:\\Ini\\a.ini");
    long long before = 0;
    if (c.exists) {
      Touch(u"C:\\Ini\\a.ini", "[S]\nold=1\n");
      // Five hours back is far from the present, so a write that let the file take the current
      // time could not pass the check below.
      std::filesystem::last_write_time(
          root_.Host("c/Ini/a.ini"),
          std::filesystem::last_write_time(root_.Host("c/Ini/a.ini")) - std::chrono::hours(5));
      before = Ticks(root_.Host("c/Ini/a.ini"));
    }
    ASSERT_TRUE(InstWriteIniKeepTime(u"S", u"Key", u"7", u"C:\\Ini\\a.ini", c.mode));
    EXPECT_TRUE(InstIniKeyIsSet(u"C:\\Ini\\a.ini", u"S", u"Key"));
    if (c.exists) {
      // One unit of difference is allowed for the rounding in Ticks. A file that was missing has
      // no earlier time, so the check is skipped for it.
      EXPECT_LE(std::llabs(Ticks(root_.Host("c/Ini/a.ini")) - before), 1);
    }
    // Deleting the key keeps the time too.
    const long long now = Ticks(root_.Host("c/Ini/a.ini"));
    // A null value deletes the key, as with the plain profile call. The time kept here is the one
    // read just before, so this also covers the file that the first write made.
    ASSERT_TRUE(InstWriteIniKeepTime(u"S", u"Key", nullptr, u"C:\\Ini\\a.ini", c.mode));
    EXPECT_FALSE(InstIniKeyIsSet(u"C:\\Ini\\a.ini", u"S", u"Key"));
    EXPECT_LE(std::llabs(Ticks(root_.Host("c/Ini/a.ini")) - now), 1);
  }
  struct KeyCase {
    const char16_t* value = u"";
    BOOL set = FALSE;
  };
  // A key that is present can still count as not set: the values 0 and 32767 do, 2 and -1 don't.
  for (const KeyCase& k : {KeyCase{u"0", FALSE}, KeyCase{u"32767", FALSE}, KeyCase{u"2", TRUE},
                           KeyCase{u"-1", TRUE}}) {
    SCOPED_TRACE(Utf16ToUtf8(k.value));
    WritePrivateProfileStringW(u"S", u"K", k.value, u"C:\\Ini\\a.ini");
    EXPECT_EQ(InstIniKeyIsSet(u"C:\\Ini\\a.ini", u"S", u"K"), k.set);
  }
  // K still holds -1 from the last case, which counts as set, so the FALSE here comes from the
  // null section alone.
  EXPECT_FALSE(InstIniKeyIsSet(u"C:\\Ini\\a.ini", nullptr, u"K"));
}

TEST_F(InstFolders, ImageLibraryPathNeedsEightCharacters) {
  struct Case {
    const char* library = "";
    const char16_t* expected = nullptr;  // behind the driver directory
  };
  // The replaced characters count from the end of the name. In ABCDEFGH.DLL the eighth from the
  // end, E, becomes C, F stays, and GH becomes XX, which gives ABCDCFXX.DLL; TAVORES.DLL turns
  // into TAVCRXX.DLL the same way. AB.DLL has six characters and A.D three, so there is no eighth
  // one and the result is null.
  const Case cases[] = {
      {"ABCDEFGH.DLL", u"ABCDCFXX.DLL"},
      {"TAVORES.DLL", u"TAVCRXX.DLL"},
      {"AB.DLL", nullptr},
      {"A.D", nullptr},
  };
  const std::string demo = stg_testing::DemoDescriptionText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    std::string text = demo;
    const std::string from = "*UIResDLLName: \"TAVORES.DLL\"";
    const size_t at = text.find(from);
    // Without this a changed demo text would send npos into replace, which throws instead of
    // naming the cause.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), std::string("*UIResDLLName: \"") + c.library + "\"");
    const std::u16string name = u"Img" + Utf8ToUtf16(c.library);
    DscPurgeImageCache();
    HANDLE printer = stg_testing::InstallPrinter({.name = name.c_str(), .data_text = text});
    ASSERT_NE(printer, nullptr);
    StgContext* ctx = UiCreateContext(printer, printer, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    LPCWSTR path = InstGetImageDllPath(ctx);
    if (c.expected == nullptr) {
      EXPECT_EQ(path, nullptr);
    } else {
      ASSERT_NE(path, nullptr);
      // The path is copied and compared while the context still exists; the context goes before
      // the printer handle it was made on.
      const std::u16string got(path);
      const std::u16string want = std::u16string(EnvGetDriverDirectory(ctx)) + c.expected;
      EXPECT_EQ(Utf16ToUtf8(got), Utf16ToUtf8(want));
    }
    UiDestroyContext(ctx, kStgReleaseFreeNow);
    ClosePrinter(printer);
  }
}

TEST_F(InstFolders, NamesAndPaths) {
  WCHAR name[64] = {};
  InstGetDriverNameByPrinter(printer_, name, 64);
  EXPECT_EQ(std::u16string(name), u"TAVO Demo");
  InstGetPrinterNameForSection(printer_, name, 64);
  EXPECT_EQ(std::u16string(name), u"Office");
  // Four characters hold "old" and its terminator, while "Office" would need seven.
  WCHAR tiny[4] = u"old";
  InstGetPrinterNameForSection(printer_, tiny, 4);
  EXPECT_EQ(std::u16string(tiny), u"old");  // too small: left as it was
  WCHAR folder[kEnvPathChars] = {};
  EXPECT_TRUE(InstGetDefaultDataFolder(folder, kEnvPathChars));
  EXPECT_EQ(std::u16string(folder), u"C:\\_tavo");
  WCHAR ini[kEnvPathChars] = {};
  InstGetSetupIniPath(printer_, ini, kEnvPathChars);
  EXPECT_NE(std::u16string(ini).find(u"\\KV3FE172.ini"), std::u16string::npos);
  EXPECT_EQ(std::u16string(InstGetBatchInstallDoneKey()), u"BatchInstallDone");
  // The low-integrity folder: found, too long for a small buffer, failing.
  WCHAR low[kEnvPathChars] = u"unchanged";
  EXPECT_TRUE(InstGetLocalLowFolder(low, kEnvPathChars));
  EXPECT_NE(std::u16string(low).find(u"LocalLow"), std::u16string::npos);
  WCHAR short_buffer[8] = u"keep";
  EXPECT_FALSE(InstGetLocalLowFolder(short_buffer, 8));
  EXPECT_EQ(std::u16string(short_buffer), u"keep");
  // The fact is set last because it makes the folder lookup fail from here on. Only the return
  // value is checked, as `low` still holds the path found above.
  SetFact("KnownFolderFails", u"1");
  EXPECT_FALSE(InstGetLocalLowFolder(low, kEnvPathChars));
}

TEST_F(InstFolders, ConnectionSectionNamesFromVistaOn) {
  // Copies the view into a string first, because a view need not end in a terminator and the size
  // passed counts one. "SRV" is stored as (3 + 1) * 2 = 8 bytes.
  auto put = [&](const char16_t* value, std::u16string_view text) {
    const std::u16string t(text);
    ASSERT_EQ(SetPrinterDataExW(printer_, u"DsSpooler", value, REG_SZ,
                                reinterpret_cast<const BYTE*>(t.c_str()),
                                static_cast<DWORD>((t.size() + 1) * 2)),
              ERROR_SUCCESS);
  };
  put(u"shortServerName", u"SRV");
  put(u"printerName", u"Office Queue");
  struct Case {
    const char16_t* name = u"";
    const char16_t* os_major = u"10";
    const char16_t* section = u"";
  };
  // From major version 6 on, a name that starts with two backslashes gives way to one built from
  // the two DsSpooler values, "SRV" and "Office Queue". Version 5 keeps the name as it is. The
  // local "Office" stays too, although the same values are there to be read.
  const Case cases[] = {
      {u"\\\\srv.example\\Office", u"10", u"\\\\SRV\\Office Queue"},
      {u"\\\\srv.example\\Office", u"6", u"\\\\SRV\\Office Queue"},
      {u"\\\\srv.example\\Office", u"5", u"\\\\srv.example\\Office"},
      {u"Office", u"10", u"Office"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(std::u16string(c.name) + u" on " + c.os_major));
    SetFact("OsMajor", c.os_major);
    PRINTER_INFO_2W info2 = {};
    info2.pPrinterName = const_cast<LPWSTR>(c.name);
    // The preset text makes a call that writes nothing fail the comparison.
    WCHAR section[kEnvPathChars] = u"unset";
    InstGetPrinterSectionName(printer_, section, kEnvPathChars, &info2);
    EXPECT_EQ(Utf16ToUtf8(section), Utf16ToUtf8(c.section));
  }
}

}  // namespace
