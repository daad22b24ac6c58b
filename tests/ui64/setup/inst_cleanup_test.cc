// The clean-up of "\\CSR|" entries and of a deleted printer's job-code
// values: the cut of INI sections, the printer and shared files each
// clean-up type visits, the marker and the registry walks.
#include "ui64/setup/inst_cleanup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "platform/base/handle.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/store/ini.h"
#include "platform/store/registry.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/setup/inst_folders.h"

namespace {

using ui_testing::FileBytes;
using ui_testing::UiPrinterTest;

// Replaces whatever the path held, because CREATE_ALWAYS truncates; tests rely on this to seed the
// same file again in each round. The folder must exist already, as CreateFileW makes none.
bool WriteBytes(const std::u16string& path, std::string_view bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty input skips the write and leaves `written` at 0, which equals the size, so making an
  // empty file counts as success. A short write is caught by the size comparison at the end.
  const bool ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                             &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// Gives the last write time, or nothing when the file can't be opened or asked. The handle is
// closed before either outcome of GetFileTime is looked at, so neither return leaks it.
std::optional<FILETIME> WriteTime(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  FILETIME time{};
  const BOOL ok = GetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return time;
}

// Moves the last write time far into the past, so that a later rewrite shows as a changed time
// even if it follows at once. OPEN_EXISTING keeps the contents and makes a missing file a failure.
bool SetOldWriteTime(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const FILETIME old{0x12345678u, 0x01D00000u};  // a day in 2015
  const BOOL ok = SetFileTime(file, nullptr, nullptr, &old);
  CloseHandle(file);
  return ok != FALSE;
}

TEST(CsrCut, SectionsHeadedCsrGoOthersStay) {
  // A cut starts at a line whose first non-blank character opens a [\\CSR| header, matched with
  // case, and runs to the next line that starts a section, or to the end of the text. Blanks
  // before a cut header go with it, while the tab before [B] stays. A double-byte lead byte such
  // as 0x81 claims the following bracket as its second half, so no header is seen there. The text
  // with a zero byte is built with an explicit length, since a plain literal would end at the
  // zero.
  const struct Case {
    const char* name = "";
    std::string text;
    std::string kept;
    bool cut = false;
  } cases[] = {
      {.name = "a section before another",
       .text = "a=1\r\n[\\\\CSR|srv\\p1]\r\nk=v\r\n[Office]\r\nx=1\r\n",
       .kept = "a=1\r\n[Office]\r\nx=1\r\n",
       .cut = true},
      {.name = "lower case is another printer",
       .text = "[\\\\csr|srv\\p1]\r\nk=v\r\n",
       .kept = "[\\\\csr|srv\\p1]\r\nk=v\r\n"},
      {.name = "a value holding the prefix is data",
       .text = "[Office]\r\nPath=[\\\\CSR|x\r\nk=2\r\n",
       .kept = "[Office]\r\nPath=[\\\\CSR|x\r\nk=2\r\n"},
      {.name = "a bracket inside a cut value does not end the cut",
       .text = "[\\\\CSR|a]\nv=[x]\n[B]\nb=1\n",
       .kept = "[B]\nb=1\n",
       .cut = true},
      {.name = "blanks before the headers",
       .text = "  [\\\\CSR|a]\nk=1\n\t[B]\n",
       .kept = "\t[B]\n",
       .cut = true},
      {.name = "two in a row and the last up to the end",
       .text = "[A]\n[\\\\CSR|1]\n[\\\\CSR|2]\nk=1\n[C]\n[\\\\CSR|3]\nz=9",
       .kept = "[A]\n[C]\n",
       .cut = true},
      {.name = "a lead byte takes the bracket along",
       .text = "\x81[\\\\CSR|a]\nk=1\n",
       .kept = "\x81[\\\\CSR|a]\nk=1\n"},
      {.name = "a lead byte pair before a cut on the next line",
       .text = "n=\x93\x5b\n[\\\\CSR|a]\nk=1\n",
       .kept = "n=\x93\x5b\n",
       .cut = true},
      {.name = "a lead byte as the last byte", .text = "[A]\nk=\xE0", .kept = "[A]\nk=\xE0"},
      {.name = "a text with a zero byte is left whole",
       .text = std::string("[\\\\CSR|a]\nk=1\n\0tail", 18),
       .kept = std::string("[\\\\CSR|a]\nk=1\n\0tail", 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string kept;
    // The answer says whether anything was cut, and `kept` must be filled in both cases: with
    // nothing to cut it equals the input.
    EXPECT_EQ(InstCutCsrSections(c.text, &kept), c.cut);
    EXPECT_EQ(kept, c.kept);
  }
}

// Gives the tests one printer with known paths for the four INI files the clean-up visits: the
// common and per-user private INIs, the preferences INI in the common folder, and the bundle INI
// in the System directory. It also seeds and reads the job-code keys in both registry hives.
class InstCleanup : public UiPrinterTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because it provides the printer_ handle that the path
    // calls below need.
    UiPrinterTest::SetUp();
    SetFact("OsMajor", u"10");
    ASSERT_TRUE(
        InstGetPrinterPrivateIniPath(printer_, nullptr, kInstIniCommon, common_, common_folder_));
    ASSERT_TRUE(
        InstGetPrinterPrivateIniPath(printer_, nullptr, kInstIniPerUser, user_, user_folder_));
    // The path calls are not relied on to create folders. Without these the seeding of the INI
    // files would fail.
    ASSERT_TRUE(MakeFolders(common_folder_));
    ASSERT_TRUE(MakeFolders(user_folder_));
    // The call returns the path text itself, so a first character of zero would mean that no path
    // was made.
    ASSERT_GT(EnvGetSystemFilePath(bundle_ini_, kEnvPathChars, u"TAVO.ini")[0], 0);
    WCHAR system[kEnvPathChars] = {};
    ASSERT_GT(EnvGetSystemDirectory(system, kEnvPathChars), 0u);
    ASSERT_TRUE(MakeFolders(system));
    preferences_ = std::u16string(common_folder_) + EnvPreferencesIni;
  }
  void TearDown() override {
    // Deletes the keys of both lists whether or not the test made them; the results are ignored
    // because a missing key is normal here.
    for (const auto& [hive, items] :
         {std::pair{HKEY_CURRENT_USER, UserItems()}, std::pair{HKEY_LOCAL_MACHINE, MachineItems()}})
      for (const std::u16string& item : items)
        RegDeleteKeyW(hive, (std::u16string(kInstJobCodeKeyPrefix) + item).c_str());
    UiPrinterTest::TearDown();
  }
  static std::vector<std::u16string> UserItems() {
    return {std::begin(kInstUserJobCodeItems), std::end(kInstUserJobCodeItems)};
  }
  static std::vector<std::u16string> MachineItems() {
    return {std::begin(kInstMachineJobCodeItems), std::end(kInstMachineJobCodeItems)};
  }
  // Each key of `items` holds the values `names` (an item "" is skipped).
  static void SeedKeys(HKEY hive, const std::vector<std::u16string>& items,
                       const std::vector<std::u16string>& names) {
    for (const std::u16string& item : items) {
      // Tests blank an item to leave its key out while the others keep their places in the list.
      if (item.empty()) continue;
      HKEY key = nullptr;
      // A failed assertion leaves only this helper, not the test that called it, so the test would
      // go on with fewer keys.
      ASSERT_EQ(RegCreateKeyExW(hive, (std::u16string(kInstJobCodeKeyPrefix) + item).c_str(), 0,
                                nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      for (const std::u16string& name : names) {
        const DWORD value = 7;
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
      }
      RegCloseKey(key);
    }
  }
  // Lists the value names in the order the registry enumerates them. A key that can't be opened
  // gives an empty list, the same as a key without values.
  static std::vector<std::u16string> ValueNames(HKEY hive, const std::u16string& item) {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(hive, (std::u16string(kInstJobCodeKeyPrefix) + item).c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
      return names;
    WCHAR name[128];
    for (DWORD i = 0;; ++i) {
      // RegEnumValueW overwrites the count with the length of the name it found, so it must be set
      // back to the buffer size for each value.
      DWORD chars = 128;
      if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      names.emplace_back(name);
    }
    RegCloseKey(key);
    return names;
  }

  // The second text is exactly the first with its \\CSR| section cut, so a test can compare a
  // whole file with one or the other.
  static constexpr char kWithCsr[] = "[Office]\r\na=1\r\n[\\\\CSR|srv\\p1]\r\nb=2\r\n";
  static constexpr char kWithoutCsr[] = "[Office]\r\na=1\r\n";

  WCHAR common_[kEnvPathChars] = {};
  WCHAR common_folder_[kEnvPathChars] = {};
  WCHAR user_[kEnvPathChars] = {};
  WCHAR user_folder_[kEnvPathChars] = {};
  WCHAR bundle_ini_[kEnvPathChars] = {};
  std::u16string preferences_;
};

TEST_F(InstCleanup, FileIsRewrittenOnlyWhenSomethingWasCut) {
  const std::u16string plain = std::u16string(common_folder_) + u"plain.ini";
  ASSERT_TRUE(WriteBytes(plain, kWithoutCsr));
  ASSERT_TRUE(SetOldWriteTime(plain));
  const auto before = WriteTime(plain);
  ASSERT_TRUE(before);
  // TRUE also covers a file with nothing to cut. The unchanged write time proves that it was not
  // written again with the same contents.
  EXPECT_TRUE(InstDropCsrSectionsFromFile(plain.c_str()));
  const auto after = WriteTime(plain);
  ASSERT_TRUE(after);
  EXPECT_EQ(CompareFileTime(&*before, &*after), 0);

  // A UTF-16 file holds zeros: left as it is.
  const std::u16string wide_text = u"[\\\\CSR|a]\r\nk=1\r\n";
  // ASCII characters in UTF-16 have a zero as their second byte, so the cut meets the zero-byte
  // rule even though the text holds a \\CSR| header.
  const std::string wide(reinterpret_cast<const char*>(wide_text.data()), wide_text.size() * 2);
  const std::u16string utf16 = std::u16string(common_folder_) + u"wide.ini";
  ASSERT_TRUE(WriteBytes(utf16, wide));
  EXPECT_TRUE(InstDropCsrSectionsFromFile(utf16.c_str()));
  EXPECT_EQ(FileBytes(utf16), wide);

  ASSERT_TRUE(WriteBytes(common_, kWithCsr));
  // Windows refuses a CREATE_ALWAYS open of a hidden file that does not pass the hidden attribute,
  // so the rewrite has to cope with the attribute as well as keep it.
  ASSERT_TRUE(SetFileAttributesW(common_, FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(InstDropCsrSectionsFromFile(common_));
  EXPECT_EQ(FileBytes(common_), kWithoutCsr);
  EXPECT_EQ(GetFileAttributesW(common_) & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW(common_, FILE_ATTRIBUTE_NORMAL);

  const std::u16string missing = std::u16string(common_folder_) + u"missing.ini";
  // A missing file is a failure, unlike a file in which there was nothing to cut.
  EXPECT_FALSE(InstDropCsrSectionsFromFile(missing.c_str()));
}

// A failed rewrite leaves the file whole and says so.
TEST_F(InstCleanup, FailedRewriteLeavesTheFileWhole) {
  ASSERT_TRUE(WriteBytes(common_, kWithCsr));
  platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
  // The answer is kept in a variable so that the write failures can be lifted right after the
  // call, before the file is checked.
  const BOOL answer = InstDropCsrSectionsFromFile(common_);
  platform::test::ClearFileFaults();
  EXPECT_FALSE(answer);
  EXPECT_EQ(FileBytes(common_), kWithCsr);
}

TEST_F(InstCleanup, RestoreFilesAndTheMarker) {
  const std::u16string restore = std::u16string(common_folder_) + u"ZO3V0001.ksr";
  const std::u16string other = std::u16string(common_folder_) + u"KV000001.ksr";
  const struct Case {
    const char* name = "";
    bool restore = false;
    const char16_t* marker_before = nullptr;
    BOOL marker = FALSE;
    // The marker changes only along with a restore file. With one present, TRUE writes "1" and
    // FALSE deletes the key; without one, an existing "1" survives a pass with FALSE.
    const char16_t* marker_after = nullptr;  // null: missing
  } cases[] = {
      {.name = "marker set after a full pass",
       .restore = true,
       .marker = TRUE,
       .marker_after = u"1"},
      {.name = "marker deleted by an event's pass",
       .restore = true,
       .marker_before = u"1",
       .marker = FALSE},
      {.name = "no restore file: marker as it was",
       .marker_before = u"1",
       .marker = FALSE,
       .marker_after = u"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writing the INI anew also removes the marker left by the round before.
    ASSERT_TRUE(WriteBytes(common_, kWithCsr));
    if (c.marker_before != nullptr)
      WritePrivateProfileStringW(kInstCommonSection, kInstCsrDoneKey, c.marker_before, common_);
    DeleteFileW(restore.c_str());
    if (c.restore) {
      ASSERT_TRUE(WriteBytes(restore, kWithCsr));
    }
    ASSERT_TRUE(WriteBytes(other, kWithCsr));
    // The answer is FALSE in all three rows, although sections were cut, so the outcome has to be
    // read from the files.
    EXPECT_FALSE(InstDropCsrSectionsFromPrinterFiles(printer_, nullptr, kInstIniCommon, c.marker));
    WCHAR value[8] = {};
    // The default "-" tells a deleted key from one with an empty value.
    GetPrivateProfileStringW(kInstCommonSection, kInstCsrDoneKey, u"-", value, 8, common_);
    EXPECT_EQ(std::u16string(value), c.marker_after != nullptr ? c.marker_after : u"-");
    if (c.restore) {
      EXPECT_EQ(FileBytes(restore), kWithoutCsr);
    }
    EXPECT_EQ(FileBytes(other), kWithCsr);  // not the private INI's restore file
  }
}

TEST_F(InstCleanup, CorrectionIsAskedOnlyOfAnExistingUnmarkedIni) {
  PRINTER_INFO_2W info2{};
  info2.pPrinterName = const_cast<LPWSTR>(u"Office");
  DeleteFileW(common_);
  // Without an INI there is nothing to correct. Once the file exists without the marker the answer
  // is 2, even for a plain printer name and with no \\CSR| section in the file.
  EXPECT_EQ(InstCheckCsrIniCorrection(printer_, &info2, kInstIniCommon), 0);
  ASSERT_TRUE(WriteBytes(common_, kWithoutCsr));
  EXPECT_EQ(InstCheckCsrIniCorrection(printer_, &info2, kInstIniCommon), 2);
  // The same unmarked INI gives 0 when the printer information is missing.
  EXPECT_EQ(InstCheckCsrIniCorrection(printer_, nullptr, kInstIniCommon), 0);
  WritePrivateProfileStringW(kInstCommonSection, kInstCsrDoneKey, u"1", common_);
  EXPECT_EQ(InstCheckCsrIniCorrection(printer_, &info2, kInstIniCommon), 0);
}

// Which stores each event type cleans.
TEST_F(InstCleanup, EachTypeCleansItsStores) {
  const struct Case {
    // A row names just the stores it expects to be cleaned and the rest default to false. Type 0
    // leaves the per-user INI and the user keys alone, type 1 leaves the preferences and bundle
    // INIs alone, and type 5 touches none of the six.
    DWORD type = 0;
    bool common = false, user = false, preferences = false, bundle = false;
    bool machine = false, users = false;
  } cases[] = {
      {.type = 0, .common = true, .preferences = true, .bundle = true, .machine = true},
      {.type = 1, .common = true, .user = true, .machine = true, .users = true},
      {.type = 2,
       .common = true,
       .user = true,
       .preferences = true,
       .bundle = true,
       .machine = true,
       .users = true},
      {.type = 4,
       .common = true,
       .user = true,
       .preferences = true,
       .bundle = true,
       .machine = true,
       .users = true},
      {.type = 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The files and keys are seeded again for each type; otherwise a store cleaned in an earlier
    // round would pass as cleaned in this one.
    for (const std::u16string& file : {std::u16string(common_), std::u16string(user_), preferences_,
                                       std::u16string(bundle_ini_)})
      ASSERT_TRUE(WriteBytes(file, kWithCsr));
    SeedKeys(HKEY_CURRENT_USER, UserItems(), {u"\\\\CSR|srv\\p1"});
    SeedKeys(HKEY_LOCAL_MACHINE, MachineItems(), {u"\\\\CSR|srv\\p1"});
    EXPECT_FALSE(InstCleanupPrinterData(printer_, nullptr, FALSE, c.type));
    EXPECT_EQ(FileBytes(common_), c.common ? kWithoutCsr : kWithCsr);
    EXPECT_EQ(FileBytes(user_), c.user ? kWithoutCsr : kWithCsr);
    EXPECT_EQ(FileBytes(preferences_), c.preferences ? kWithoutCsr : kWithCsr);
    EXPECT_EQ(FileBytes(bundle_ini_), c.bundle ? kWithoutCsr : kWithCsr);
    // The last key of each list is looked at, so a walk that stopped early would show here. It
    // held a single \\CSR| value and must therefore be empty after a clean-up.
    EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, MachineItems().back()).empty(), c.machine);
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, UserItems().back()).empty(), c.users);
  }
  // The result is reversed from what one may expect: FALSE after the normal passes above, TRUE
  // when there is no printer handle.
  EXPECT_TRUE(InstCleanupPrinterData(nullptr, nullptr, FALSE, 4));
}

// A key missing in the middle ends only its own walk; other printers'
// values stay.
TEST_F(InstCleanup, RegistryWalksPassOverAMissingKey) {
  std::vector<std::u16string> users = UserItems();
  users[0].clear();  // "JCBillingCode" missing
  users[3].clear();  // "JCJobID" missing
  // "Office" sits between two \\CSR| values on purpose. Deleting a value shifts the index of those
  // behind it, so a walk that simply counted on could miss the second. The lower-case name is
  // another printer's and stays.
  SeedKeys(HKEY_CURRENT_USER, users, {u"\\\\CSR|a", u"Office", u"\\\\CSR|b", u"\\\\csr|c"});
  std::vector<std::u16string> machines = MachineItems();
  machines[1].clear();
  SeedKeys(HKEY_LOCAL_MACHINE, machines, {u"\\\\CSR|a", u"Office"});
  InstDeleteUserCsrJobCodeValues();
  InstDeleteMachineCsrJobCodeValues();
  for (const std::u16string& item : users) {
    if (item.empty()) continue;
    SCOPED_TRACE(Utf16ToUtf8(item));
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, item),
              (std::vector<std::u16string>{u"Office", u"\\\\csr|c"}));
  }
  for (const std::u16string& item : machines) {
    if (!item.empty()) {
      EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, item), std::vector<std::u16string>{u"Office"});
    }
  }
}

TEST_F(InstCleanup, JobCodeTypeDeletesOnlyThePrintersValues) {
  // "Office" is the beginning of "Office 3", so a match by prefix in either direction would delete
  // the wrong value or both. The name has to match as a whole.
  SeedKeys(HKEY_CURRENT_USER, UserItems(), {u"Office 3", u"Office"});
  SeedKeys(HKEY_LOCAL_MACHINE, MachineItems(), {u"Office 3", u"Office"});
  PRINTER_INFO_2W info2{};
  info2.pPrinterName = const_cast<LPWSTR>(u"Office 3");
  EXPECT_FALSE(InstCleanupPrinterData(printer_, &info2, FALSE, kInstCleanupJobCodes));
  for (const auto& [hive, items] :
       {std::pair{HKEY_CURRENT_USER, UserItems()}, std::pair{HKEY_LOCAL_MACHINE, MachineItems()}})
    for (const std::u16string& item : items) {
      SCOPED_TRACE(Utf16ToUtf8(item));
      EXPECT_EQ(ValueNames(hive, item), std::vector<std::u16string>{u"Office"});
    }
}

}  // namespace
