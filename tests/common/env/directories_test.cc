/*
 * Checks how folders and file paths are worked out for a printer, and how files are copied from
 * the driver folder. The fixture sets up a printer, a connection to it and a context; each test
 * then changes one source of a path (printer data, registry, machine facts or context fields) and
 * compares the resulting text, returned length or success value. Steps inside a test build on each
 * other, because an override or stored value stays in force for the lines after it. Many checks
 * fill the buffer beforehand, so that a call that empties it can be told from one that leaves it
 * alone. The name helpers at the end work on text alone and need no fixture.
 */
#include "common/env/directories.h"

#include <gtest/gtest.h>

#include <string>

#include "common/env/sys_services.h"
#include "common/stg/typed_access.h"
#include "platform/base/handle.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
#include "tests/support/demo_printer.h"
#include "tests/support/hand_context.h"
#include "tests/support/test_root.h"
#include "tests/support/whole_file.h"

namespace {

// DRIVER_INFO_3W holds non-const string pointers. The cast lets a literal stand there, which holds
// only as long as nothing writes through the pointer.
LPWSTR Mut(const char16_t* s) { return const_cast<LPWSTR>(s); }
std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

// A machine with the demo driver, a local printer "Office", a connection
// to it through "\\PRINTSRV" and a hand-built context on the local printer.
class Directories : public ::testing::Test {
 protected:
  void SetUp() override {
    env_test::ResetSystemCaches();
    stg_testing::DemoPrinterSpec spec;
    // The share name has to match the last part of the path given to ConnectPrinter below.
    spec.share = u"Office";
    local_ = stg_testing::InstallPrinter(spec);
    ASSERT_NE(local_, nullptr);
    connection_ = stg_testing::ConnectPrinter(u"\\\\PRINTSRV\\Office");
    ASSERT_NE(connection_, nullptr);
    model_.private_ini_name = u"ZO3VE170.ini";
    model_.model_ini_name = u"KV3FE172.ini";
    model_.resource_library_name = u"TVUIUS.DLL";
    // The context keeps a pointer to the fixture's own model_, so a test can change model_ later
    // and the context sees it at once.
    hand_.ctx()->model = &model_;
    hand_.ctx()->printer = hand_.ctx()->printer2 = local_;
  }
  void TearDown() override {
    // gtest runs TearDown even when an ASSERT stopped SetUp halfway, so either handle may still be
    // null here.
    if (connection_ != nullptr) ClosePrinter(connection_);
    if (local_ != nullptr) ClosePrinter(local_);
    env_test::ResetSystemCaches();
  }

  // The byte count includes the terminating NUL: an empty text is stored as 2 bytes, "D:\Shared"
  // as 20. A failed ASSERT leaves this helper but not the test that called it.
  void SetClientFolder(const std::u16string& text) {
    ASSERT_EQ(SetPrinterDataW(connection_, kEnvDataFolderClientValue, REG_SZ,
                              reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
  }
  // Writes a value for the whole machine under HKEY_LOCAL_MACHINE, so it acts on the local printer
  // and the connection alike, unlike SetClientFolder, which writes to the connection's printer
  // data.
  void SetRegistryFolder(const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kEnvTavoDrvKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, kEnvDataFolderValue, 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void MakeFolder(const std::u16string& path) {
    auto host = platform::MapPath(path);
    ASSERT_TRUE(host);
    // EnsureParentDirs works on the parents of a path, so a dummy last component makes the wanted
    // folder itself one of them.
    ASSERT_TRUE(platform::EnsureParentDirs(*host + "/x"));
  }
  static void MakeFile(const std::u16string& path, const std::string& bytes = "x") {
    auto host = platform::MapPath(path);
    ASSERT_TRUE(host);
    ASSERT_TRUE(platform::EnsureParentDirs(*host));
    ASSERT_TRUE(platform::WriteFileAtomic(*host, bytes));
  }
  // Sets the last-write time alone; the creation and access times are passed as null and stay. The
  // file must exist already, since it is opened with OPEN_EXISTING.
  static void SetWriteTime(const std::u16string& path, uint64_t ticks) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FILETIME wants the 64-bit count of 100 ns ticks as two halves: the first cast keeps the low
    // 32 bits, the shift brings down the high 32.
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
  }
  // Returns the folder as text and checks on the way that the reported length leaves out the NUL:
  // 8 for "C:\_tavo". EXPECT is used because ASSERT cannot stand in a function that returns a
  // value.
  std::u16string DataDirOf(HANDLE printer) {
    WCHAR buf[kEnvPathChars];
    DWORD n = EnvGetDataDirectoryByPrinter(buf, kEnvPathChars, printer);
    EXPECT_EQ(n, WStrLen(buf));
    return buf;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  tavo_test::TestRoot root_;
  stg_testing::HandContext hand_;
  StgModelInfo model_{};
  HANDLE local_ = nullptr;
  HANDLE connection_ = nullptr;
};

TEST_F(Directories, DataDirectoryFallsBackToTheSystemDriveThenTheRegistry) {
  EXPECT_EQ(U8(DataDirOf(local_)), "C:\\_tavo");
  WCHAR buf[kEnvPathChars];
  EXPECT_EQ(EnvGetDataDirectory(buf, kEnvPathChars, hand_.ctx()), 8u);
  EXPECT_EQ(U8(buf), "C:\\_tavo");

  // Just the drive of the System directory counts: "D:\OS\System32" gives "D:\_tavo", with nothing
  // left of "\OS". The change shows in the very next call.
  platform::test::OverrideFact("SystemDirectory", u"D:\\OS\\System32");
  EXPECT_EQ(U8(DataDirOf(local_)), "D:\\_tavo");

  // The registry value is taken as it stands, also for a connection whose
  // printer data names nothing usable.
  SetRegistryFolder(u"E:\\Shared\\Tavo\\");
  EXPECT_EQ(U8(DataDirOf(local_)), "E:\\Shared\\Tavo\\");
  EXPECT_EQ(U8(DataDirOf(connection_)), "E:\\Shared\\Tavo\\");
}

TEST_F(Directories, ClientFolderOfAConnectionIsCheckedBeforeUse) {
  MakeFolder(u"C:\\Windows\\Temp");
  MakeFolder(u"D:\\Shared");
  // 3 characters for "D:\" plus 209 make 212; with "\_tavo" the result has 218. Both long folders
  // are created below, so that the length alone decides between them and not a missing folder.
  const std::u16string long_ok = u"D:\\" + std::u16string(209, u'a');   // 212 characters
  const std::u16string long_bad = u"D:\\" + std::u16string(210, u'a');  // 213 characters
  MakeFolder(long_ok);
  MakeFolder(long_bad);
  const struct {
    const char* name;
    std::u16string value;
    const char* expected;  // data directory of the connection
  } cases[] = {
      {"system root", u"%SYSTEMROOT%\\Temp", "C:\\Windows\\Temp\\_tavo"},
      {"system root without case", u"%systemroot%\\Temp", "C:\\Windows\\Temp\\_tavo"},
      {"system root, missing folder", u"%SYSTEMROOT%\\Nowhere", "C:\\_tavo"},
      {"user profile, rest ignored", u"%USERPROFILE%\\anything", "C:\\Users\\user\\_tavo"},
      {"literal with final separator", u"D:\\Shared\\", "D:\\Shared\\_tavo"},
      {"literal", u"D:\\Shared", "D:\\Shared\\_tavo"},
      {"212 characters fit the reserve", long_ok, nullptr},
      {"213 characters do not", long_bad, "C:\\_tavo"},
      {"up-level component", u"D:\\Shared\\..\\Windows", "C:\\_tavo"},
      {"up-level behind the macro", u"%SYSTEMROOT%\\..\\Shared", "C:\\_tavo"},
      {"UNC path", u"\\\\evil\\share", "C:\\_tavo"},
      {"relative path", u"Shared", "C:\\_tavo"},
      {"empty", u"", "C:\\_tavo"},
  };
  // Each round overwrites the same printer value, so a result kept from the round before would
  // show up as a mismatch.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetClientFolder(c.value);
    // A null expectation stands for the stored text plus "\_tavo", which spares writing out the
    // 212-character path in the table.
    std::string expected = c.expected != nullptr ? c.expected : U8(c.value) + "\\_tavo";
    EXPECT_EQ(U8(DataDirOf(connection_)), expected);
    // The value means nothing for a printer that is not a connection.
    EXPECT_EQ(U8(DataDirOf(local_)), "C:\\_tavo");
    // The filled buffer shows that a refused value leaves the caller's text untouched, unlike the
    // builders that empty it.
    WCHAR buf[kEnvPathChars] = u"unchanged";
    int resolved = EnvResolveDataFolder(connection_, kEnvDataFolderClientValue, buf, kEnvPathChars);
    // A usable value must answer 1. Comparing with the fallback text is enough to tell the cases
    // apart, because no accepted value in the table leads to "C:\_tavo" itself.
    EXPECT_EQ(resolved == 1, expected != "C:\\_tavo");
    if (resolved != 1) {
      EXPECT_EQ(U8(buf), "unchanged");
    }
  }
}

TEST_F(Directories, ProfileThatCannotBeHadNeverLoops) {
  // The user-profile form asks for the profile, whose fallback is the data
  // directory this value belongs to: it must end, on the system drive.
  SetClientFolder(u"%USERPROFILE%");
  platform::test::OverrideFact("UserProfileFails", u"1");
  EXPECT_EQ(U8(DataDirOf(connection_)), "C:\\_tavo");
  WCHAR buf[kEnvPathChars];
  // "\_tavo" appears twice because the missing profile is replaced by the data directory
  // "C:\_tavo" (8 characters), and the per-user folder then adds its own 6: 14 in all.
  EXPECT_EQ(EnvGetUserDataDirByPrinter(buf, kEnvPathChars, connection_), 14u);
  EXPECT_EQ(U8(buf), "C:\\_tavo\\_tavo");
}

TEST_F(Directories, PerUserFolder) {
  WCHAR buf[kEnvPathChars];
  EXPECT_EQ(EnvGetUserDataDir(buf, kEnvPathChars, hand_.ctx()), 19u);
  EXPECT_EQ(U8(buf), "C:\\Users\\user\\_tavo");
  // The last argument decides what happens without a profile: TRUE makes the call fail and empty
  // the buffer, FALSE accepts the data directory in its place. Both ways are tried after the
  // override below.
  ASSERT_TRUE(EnvGetUserProfileDir(buf, kEnvPathChars, local_, TRUE));
  EXPECT_EQ(U8(buf), "C:\\Users\\user");

  platform::test::OverrideFact("UserProfileFails", u"1");
  EXPECT_FALSE(EnvGetUserProfileDir(buf, kEnvPathChars, local_, TRUE));
  EXPECT_EQ(buf[0], 0);
  EXPECT_TRUE(EnvGetUserProfileDir(buf, kEnvPathChars, local_, FALSE));
  EXPECT_EQ(U8(buf), "C:\\_tavo");
  EXPECT_EQ(EnvGetUserDataDir(buf, kEnvPathChars, hand_.ctx()), 14u);
  EXPECT_EQ(U8(buf), "C:\\_tavo\\_tavo");

  // A private INI already placed keeps its folder, whatever the profile.
  WStrCopy(hand_.ctx()->ws->private_ini_path, kStgPathChars, u"F:\\Old\\Place\\ZO3VE170.ini");
  EXPECT_EQ(EnvGetUserDataDir(buf, kEnvPathChars, hand_.ctx()), 12u);
  EXPECT_EQ(U8(buf), "F:\\Old\\Place");
  // The printer forms do not look at it.
  EXPECT_EQ(EnvGetUserDataDirByPrinter(buf, kEnvPathChars, local_), 14u);

  // Too small a buffer gets nothing.
  EXPECT_EQ(EnvGetUserDataDir(buf, 12, hand_.ctx()), 0u);
  EXPECT_EQ(buf[0], 0);
}

TEST_F(Directories, BuildersEmptyTheBufferRatherThanOverrun) {
  // "C:\_tavo" + "\" + "KV00C170.ini" + NUL = 22 characters.
  WCHAR buf[kEnvPathChars];
  EnvGetDataFilePath(buf, 22, u"KV00C170.ini", hand_.ctx());
  EXPECT_EQ(U8(buf), "C:\\_tavo\\KV00C170.ini");
  WCHAR small[21];
  // The array has one element more than the capacity of 20 passed below. The mark in it must
  // survive, which proves that nothing is written past the stated size.
  small[20] = u'#';
  EnvGetDataFilePath(small, 20, u"KV00C170.ini", hand_.ctx());
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[20], u'#');
  // "C:\_tavo" needs 9 characters with its NUL, so 8 is the largest capacity that must still fail.
  EXPECT_EQ(EnvGetDataDirectory(small, 8, hand_.ctx()), 0u);
  EXPECT_EQ(small[0], 0);

  // A file name may not leave the folder it is joined to. The third entry has a blank after the
  // two dots, and such a component is still refused as an up-level step.
  const struct {
    const char* name;
    const char16_t* file;
  } refused[] = {{"up-level", u"..\\KV00C170.ini"},
                 {"drive", u"D:\\KV00C170.ini"},
                 {"dots and blanks", u"sub\\.. \\x.ini"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    WStrCopy(buf, kEnvPathChars, u"old");
    EnvGetDataFilePath(buf, kEnvPathChars, r.file, hand_.ctx());
    EXPECT_EQ(buf[0], 0);
    WStrCopy(buf, kEnvPathChars, u"old");
    EnvGetSystemFilePath(buf, kEnvPathChars, r.file);
    EXPECT_EQ(buf[0], 0);
  }
  EnvGetWindowsFilePath(buf, kEnvPathChars, u"win.ini");
  EXPECT_EQ(U8(buf), "C:\\Windows\\win.ini");
  // As with the Windows call GetSystemDirectoryW, the two results count differently: too small a
  // buffer gives the size with NUL (20), success the length without it (19).
  EXPECT_EQ(EnvGetSystemDirectory(buf, 5), 20u);  // the size needed
  EXPECT_EQ(EnvGetSystemDirectory(buf, kEnvPathChars), 19u);
}

TEST_F(Directories, DriverDirectoryComesFromTheDriverRecord) {
  const std::string installed = U8(platform::MachineFact("DriverDirectory")) + "\\3\\";
  WCHAR buf[kEnvPathChars];
  EXPECT_EQ(U8(EnvGetDriverDirectoryByPrinter(local_, buf)), installed);
  EXPECT_EQ(U8(EnvGetDriverDirectory(hand_.ctx())), installed);
  EXPECT_EQ(U8(EnvGetDriverDirectoryFile(hand_.ctx(), u"KV00C150.dll")),
            installed + "KV00C150.dll");

  // Driver information passed in wins over the printer's own record. The folder is pDriverPath up
  // to and including its last "\", so the file name TAVOGR.DLL drops out.
  DRIVER_INFO_3W info{};
  info.pDriverPath = Mut(u"E:\\Drivers\\TAVOGR.DLL");
  EXPECT_EQ(U8(EnvGetDriverDirectoryEx(local_, buf, &info)), "E:\\Drivers\\");

  // Without driver information: the configured version-3 folder of this
  // platform; the file-path builder leaves its buffer alone instead.
  platform::test::OverrideFact("DriverDirectory", u"F:\\spool\\x64");
  EXPECT_EQ(U8(EnvGetDriverDirectoryByPrinter(nullptr, buf)), "F:\\spool\\x64\\3\\");
  WStrCopy(buf, kEnvPathChars, u"kept");
  EXPECT_EQ(U8(EnvGetDriverFilePath(buf, kEnvPathChars, u"a.dll", nullptr)), "kept");
  EXPECT_EQ(U8(EnvGetDriverFilePathEx(buf, kEnvPathChars, u"a.dll", nullptr, &info)),
            "E:\\Drivers\\a.dll");
  WStrCopy(buf, kEnvPathChars, u"kept");
  // Two failures, two outcomes: a refused name leaves the old text in place, while the short
  // buffer in the next check is emptied ("E:\Drivers\a.dll" needs 17 characters with its NUL, not
  // 12).
  EXPECT_EQ(U8(EnvGetDriverFilePathEx(buf, kEnvPathChars, u"..\\a.dll", nullptr, &info)), "kept");
  EXPECT_EQ(U8(EnvGetDriverFilePathEx(buf, 12, u"a.dll", nullptr, &info)), "");
}

TEST_F(Directories, LanguageResourcePathFollowsTheLanguageSetting) {
  const std::string folder = U8(platform::MachineFact("DriverDirectory")) + "\\3\\";
  const struct {
    uint64_t language;
    const char* file;
    bool japanese;
  } cases[] = {{0, "TVUIjp.DLL", true}, {4, "TVUIgm.DLL", false}, {99, "TVUIus.DLL", false}};
  // The two letters before ".DLL" in the model's library name are replaced by the language code:
  // "TVUIUS.DLL" becomes "TVUIjp.DLL" for 0. The value 99 gives "us", written in lower case like
  // the others.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(StgSetValue(hand_.ctx(), 169, c.language));
    EXPECT_EQ(U8(EnvGetLanguageResourcePath(hand_.ctx())), folder + c.file);
    EXPECT_EQ(EnvIsJapaneseResource(hand_.ctx()), c.japanese ? TRUE : FALSE);
  }
  // A name the description gives without room for the code gives nothing.
  model_.resource_library_name = u"X.DLL";
  EXPECT_EQ(U8(EnvGetLanguageResourcePath(hand_.ctx())), "");
}

TEST_F(Directories, FileReferencesExpand) {
  DRIVER_INFO_3W info{};
  info.pDriverPath = Mut(u"C:\\Drv\\TAVOGR.DLL");
  // The context now points at a local variable, so the pointer has to be cleared before this test
  // returns; the last line does that.
  hand_.ctx()->ws->supplied_driver = &info;
  // Mode 1 looks in the driver package folder, mode 0 in the Windows and System directories.
  // Leading up-level steps start from the System directory in both modes: from
  // "C:\Windows\System32" one step gives "C:\Windows", two give "C:\", and a third has nowhere to
  // go and is refused. Behind a macro or inside a name, up-level steps are refused in mode 1.
  const struct {
    const char* name;
    int mode;
    const char16_t* ref;
    const char* expected;  // empty: refused (FALSE)
  } cases[] = {
      {"drive path", 1, u"D:\\x\\a.ini", "D:\\x\\a.ini"},
      {"dot", 1, u".\\a.ini", "C:\\Drv\\a.ini"},
      {"bare name", 1, u"a.ini", "C:\\Drv\\a.ini"},
      {"windir in the package", 1, u"%windir%\\a.ini", "C:\\Drv\\a.ini"},
      {"sysdir in the data directory", 1, u"%SYSDIR%\\a.ini", "C:\\_tavo\\a.ini"},
      {"one up", 1, u"..\\a.ini", "C:\\Windows\\a.ini"},
      {"two up", 1, u"..\\..\\a.ini", "C:\\a.ini"},
      {"three up", 1, u"..\\..\\..\\a.ini", ""},
      {"up-level behind a macro", 1, u"%windir%\\..\\..\\a.ini", ""},
      {"up-level inside", 1, u"sub\\..\\..\\a.ini", ""},
      {"drive behind a macro", 1, u"%windir%D:\\a.ini", ""},
      {"windir", 0, u"%windir%\\a.ini", "C:\\Windows\\a.ini"},
      {"sysdir with its own separator", 0, u"%sysdir%\\a.ini", "C:\\Windows\\System32\\a.ini"},
      {"sysdir", 0, u"%sysdir%a.ini", "C:\\Windows\\System32\\a.ini"},
      {"dot, system", 0, u".\\a.ini", "C:\\Windows\\System32\\a.ini"},
      {"bare name, system", 0, u"a.ini", "C:\\Windows\\System32\\a.ini"},
      {"one up, system", 0, u"..\\a.ini", "C:\\Windows\\a.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buf[kEnvPathChars];
    // The expansion works in place, so every case starts from a fresh copy of its reference.
    WStrCopy(buf, kEnvPathChars, c.ref);
    BOOL ok = EnvExpandPathMacros(buf, kEnvPathChars, c.mode, hand_.ctx());
    EXPECT_EQ(U8(buf), c.expected);
    EXPECT_EQ(ok, c.expected[0] != 0 ? TRUE : FALSE);
  }
  // Without driver information (none supplied, no printer to ask) the
  // package forms stay unexpanded.
  hand_.ctx()->ws->supplied_driver = nullptr;
  const HANDLE printer = hand_.ctx()->printer;
  // The handle is set aside, not closed: TearDown still closes it through local_, and it goes back
  // into the context after the loop.
  hand_.ctx()->printer = nullptr;
  for (const char16_t* ref : {u"a.ini", u".\\a.ini", u"%windir%\\a.ini"}) {
    SCOPED_TRACE(U8(ref));
    WCHAR unexpanded[kEnvPathChars];
    WStrCopy(unexpanded, kEnvPathChars, ref);
    // Leaving the text unexpanded still counts as success, so TRUE does not promise a full path.
    EXPECT_TRUE(EnvExpandPathMacros(unexpanded, kEnvPathChars, 1, hand_.ctx()));
    EXPECT_EQ(U8(unexpanded), U8(ref));
  }
  hand_.ctx()->printer = printer;
  hand_.ctx()->ws->supplied_driver = &info;
  // A doubled "\" names the same file.
  MakeFile(u"C:\\Drv\\a.ini");
  EXPECT_TRUE(EnvFileExists(u"C:\\Drv\\\\a.ini"));

  WCHAR buf[kEnvPathChars];
  std::u16string too_long(kEnvPathChars, u'a');
  WCHAR big[kEnvPathChars + 1];
  // The long name and its NUL fill this buffer exactly, which leaves no room for a folder in front
  // of it. The call must fail and empty the text.
  WStrCopy(big, kEnvPathChars + 1, too_long);
  EXPECT_FALSE(EnvExpandPathMacros(big, kEnvPathChars + 1, 1, hand_.ctx()));
  EXPECT_EQ(big[0], 0);
  // A bare name passes with the extension "ini", but not with the four letters of "long" or with
  // no extension.
  for (const auto& [ref, ok] : {std::pair{u"a.ini", true}, {u"a.long", false}, {u"noext", false}}) {
    SCOPED_TRACE(U8(ref));
    WStrCopy(buf, kEnvPathChars, ref);
    EXPECT_EQ(EnvExpandFileReference(buf, kEnvPathChars, hand_.ctx()) != FALSE, ok);
  }
  EXPECT_TRUE(EnvIsFileReferenceAllowed(u"Z:\\anything", hand_.ctx()));
  hand_.ctx()->ws->supplied_driver = nullptr;
}

TEST_F(Directories, RootMacrosAndUpLevelPaths) {
  const struct {
    const char* name;
    const char16_t* text;
    size_t capacity;
    const char* expected;
    bool ok;
  } cases[] = {
      {"drive", u"%SYSTEMDRIVE%\\user.txt", kEnvPathChars, "C:\\\\user.txt", true},
      {"drive without separator", u"%systemdrive%user.txt", kEnvPathChars, "C:\\user.txt", true},
      {"root", u"%SystemRoot%\\user.txt", kEnvPathChars, "C:\\Windows\\\\user.txt", true},
      {"drive path stays", u"D:\\user.txt", kEnvPathChars, "D:\\user.txt", true},
      {"other text stays", u"user.txt", kEnvPathChars, "user.txt", false},
      {"up-level rest", u"%SYSTEMROOT%\\..\\x.txt", kEnvPathChars, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buf[kEnvPathChars];
    WStrCopy(buf, kEnvPathChars, c.text);
    EXPECT_EQ(EnvExpandRootMacros(buf, c.capacity, hand_.ctx()) != FALSE, c.ok);
    EXPECT_EQ(U8(buf), c.expected);
  }
  WCHAR buf[kEnvPathChars];
  EXPECT_EQ(U8(EnvResolveUpLevelPath(buf, kEnvPathChars, u"..\\..\\boot.ini")), "C:\\boot.ini");
  // "C:\boot.ini" has 11 characters, so 12 is the smallest capacity that works and 11 already
  // fails.
  EXPECT_EQ(U8(EnvResolveUpLevelPath(buf, 12, u"..\\..\\boot.ini")), "C:\\boot.ini");
  EXPECT_EQ(U8(EnvResolveUpLevelPath(buf, 11, u"..\\..\\boot.ini")), "");
  EXPECT_EQ(U8(EnvResolveUpLevelPath(buf, kEnvPathChars, u"..\\..\\..\\boot.ini")), "");
}

TEST_F(Directories, FileHelpers) {
  MakeFile(u"C:\\w\\a.txt", "abc");
  MakeFolder(u"C:\\w\\folder");
  EXPECT_TRUE(EnvIsAbsolutePath(u"C:\\w"));
  EXPECT_TRUE(EnvIsAbsolutePath(u"\\\\srv\\share"));
  // A drive letter without "\" after it is relative to that drive's current folder, so it does not
  // count as absolute.
  EXPECT_FALSE(EnvIsAbsolutePath(u"C:w"));
  EXPECT_FALSE(EnvIsAbsolutePath(nullptr));
  EXPECT_TRUE(EnvFileExists(u"c:\\W\\A.TXT"));
  EXPECT_FALSE(EnvFileExists(u"C:\\w\\folder"));
  EXPECT_FALSE(EnvFileExists(u"C:\\w\\missing.txt"));

  // A file another handle holds without read sharing counts as absent.
  HANDLE h = CreateFileW(u"C:\\w\\a.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(EnvFileExists(u"C:\\w\\a.txt"));
  // Deleting a file that cannot be deleted reports it.
  EXPECT_FALSE(EnvDeleteFile(u"C:\\w\\a.txt"));
  CloseHandle(h);
  EXPECT_TRUE(EnvFileExists(u"C:\\w\\a.txt"));

  // The last argument forbids overwriting: with TRUE the first copy succeeds and the second fails
  // because b.txt is there; with FALSE it is replaced.
  EXPECT_TRUE(EnvCopyFile(u"C:\\w\\a.txt", u"C:\\w\\b.txt", TRUE));
  EXPECT_FALSE(EnvCopyFile(u"C:\\w\\a.txt", u"C:\\w\\b.txt", TRUE));
  EXPECT_TRUE(EnvCopyFile(u"C:\\w\\a.txt", u"C:\\w\\b.txt", FALSE));
  EXPECT_TRUE(EnvDeleteFile(u"C:\\w\\b.txt"));
  EXPECT_FALSE(EnvFileExists(u"C:\\w\\b.txt"));
  EXPECT_FALSE(EnvDeleteFile(u"C:\\w\\b.txt"));

  MakeFile(u"C:\\w\\old.txt");
  MakeFile(u"C:\\w\\new.txt");
  // The two times lie 100000000 ticks of 100 ns apart, which is 10 seconds.
  SetWriteTime(u"C:\\w\\old.txt", 130000000000000000ull);
  SetWriteTime(u"C:\\w\\new.txt", 130000000100000000ull);
  // Mode 0 asks whether the times are equal, mode 1 whether the first file is older. Mode 2 is
  // tried with equal times, where the answer is no. A missing file also gives no.
  const struct {
    const char16_t* first;
    const char16_t* second;
    int mode;
    bool expected;
  } times[] = {
      {u"C:\\w\\old.txt", u"C:\\w\\old.txt", 0, true},
      {u"C:\\w\\old.txt", u"C:\\w\\new.txt", 0, false},
      {u"C:\\w\\old.txt", u"C:\\w\\new.txt", 1, true},
      {u"C:\\w\\new.txt", u"C:\\w\\old.txt", 1, false},
      {u"C:\\w\\old.txt", u"C:\\w\\old.txt", 2, false},
      {u"C:\\w\\old.txt", u"C:\\w\\missing.txt", 1, false},
  };
  for (const auto& t : times) {
    SCOPED_TRACE(U8(t.first) + " " + U8(t.second) + " " + std::to_string(t.mode));
    EXPECT_EQ(EnvCompareFileTimes(t.first, t.second, t.mode) != FALSE, t.expected);
  }

  h = CreateFileW(u"C:\\w\\a.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The zeroed array supplies the terminator that the three bytes read from the file lack, so the
  // text comparison below ends after "abc".
  char bytes[8] = {};
  EXPECT_EQ(EnvReadFileBytes(h, bytes, 8), 8);  // fewer read still reports the count
  EXPECT_EQ(std::string(bytes), "abc");
  CloseHandle(h);
  // Reading through the closed handle fails, and -1 sets this apart from a short read, which still
  // reports 8.
  EXPECT_EQ(EnvReadFileBytes(h, bytes, 8), -1);
}

TEST_F(Directories, SyncFromTheDriverDirectory) {
  DRIVER_INFO_3W info{};
  info.pDriverPath = Mut(u"C:\\Drv\\TAVOGR.DLL");
  hand_.ctx()->ws->supplied_driver = &info;
  MakeFile(u"C:\\Drv\\plug.ini", "package");
  // The source gets a fixed time in the middle, so that the target can be made 10 seconds newer
  // further down.
  SetWriteTime(u"C:\\Drv\\plug.ini", 130000000100000000ull);
  StgContext* ctx = hand_.ctx();
  auto target_text = [](const std::u16string& path) {
    auto host = platform::MapPath(path);
    return host ? tavo_test::TryReadWholeFile(*host).value_or("<none>") : "<none>";
  };

  // Copy when missing.
  EXPECT_TRUE(EnvSyncFileFromDriverDir(u"D:\\Data\\plug.ini", nullptr, 1, ctx) == FALSE);
  MakeFolder(u"D:\\Data");
  EXPECT_TRUE(EnvSyncFileFromDriverDir(u"D:\\Data\\plug.ini", nullptr, 1, ctx));
  EXPECT_EQ(target_text(u"D:\\Data\\plug.ini"), "package");
  // With mode 1 a target that is already there counts as success and keeps its content, however it
  // differs from the package.
  MakeFile(u"D:\\Data\\plug.ini", "local");
  EXPECT_TRUE(EnvSyncFileFromDriverDir(u"D:\\Data\\plug.ini", nullptr, 1, ctx));
  EXPECT_EQ(target_text(u"D:\\Data\\plug.ini"), "local");
  EXPECT_FALSE(EnvSyncFileFromDriverDir(u"D:\\Data\\gone.ini", nullptr, 1, ctx));

  // Update: a newer target is kept (0), an older one replaced (1).
  SetWriteTime(u"D:\\Data\\plug.ini", 130000000200000000ull);
  EXPECT_FALSE(EnvSyncFileFromDriverDirEx(u"D:\\Data\\plug.ini", nullptr, 2, ctx, 1));
  EXPECT_EQ(target_text(u"D:\\Data\\plug.ini"), "local");
  // Compare mode 0 copies on any difference.
  EXPECT_TRUE(EnvSyncFileFromDriverDir(u"D:\\Data\\plug.ini", nullptr, 2, ctx));
  EXPECT_EQ(target_text(u"D:\\Data\\plug.ini"), "package");
  // Right after the copy the times no longer differ, so nothing is replaced and the same call now
  // answers FALSE.
  EXPECT_FALSE(EnvSyncFileFromDriverDir(u"D:\\Data\\plug.ini", nullptr, 2, ctx));

  // A bare target goes to the System directory; a source name is checked.
  MakeFolder(u"C:\\Windows\\System32");
  EXPECT_TRUE(EnvSyncFileFromDriverDir(u"sys.ini", u"plug.ini", 1, ctx));
  EXPECT_EQ(target_text(u"C:\\Windows\\System32\\sys.ini"), "package");
  EXPECT_FALSE(EnvSyncSystemFileFromDriverDir(u"x.ini", u"..\\Drv\\plug.ini", 1, ctx));
  EXPECT_FALSE(EnvSyncSystemFileFromDriverDir(u"..\\x.ini", u"plug.ini", 1, ctx));
  // Source and target the same file: nothing to do.
  EXPECT_TRUE(EnvSyncFileFromDriverDir(u"c:\\drv\\PLUG.INI", nullptr, 2, ctx));
  hand_.ctx()->ws->supplied_driver = nullptr;
}

TEST(DirectoryNames, NameHelpers) {
  // The extension starts after the last dot, but the name part ends at the first: "arch.tar.gz"
  // gives "gz" and length 4. Without an extension the returned text is not empty ("noext" itself,
  // or the whole path when it ends in "\"), so a caller must go by the length 0. A short extension
  // here has two or three letters and a non-empty name before it.
  const struct {
    const char16_t* path;
    const char* base;
    const char* extension;
    size_t extension_length;
    size_t name_length;
    bool short_extension;
  } cases[] = {
      {u"C:\\a\\file.kst", "file.kst", "kst", 3, 4, true},
      {u"C:\\a\\arch.tar.gz", "arch.tar.gz", "gz", 2, 4, true},
      {u"C:\\a\\noext", "noext", "noext", 0, 5, false},
      {u"C:\\a\\long.name", "long.name", "name", 4, 4, false},
      {u"C:\\a\\.ini", ".ini", "ini", 3, 0, false},
      {u"C:\\a\\", "", "C:\\a\\", 0, 0, false},
      {u"plain.ini", "plain.ini", "ini", 3, 5, true},
      {u"", "", "", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.path));
    EXPECT_EQ(U8(EnvGetBaseName(c.path)), c.base);
    // A value that no case expects, so an extension call that fails to set the length is noticed.
    size_t length = 99;
    EXPECT_EQ(U8(EnvGetExtension(c.path, &length)), c.extension);
    EXPECT_EQ(length, c.extension_length);
    EnvGetNamePartLength(c.path, &length);
    EXPECT_EQ(length, c.name_length);
    EXPECT_EQ(EnvHasShortExtension(c.path) != FALSE, c.short_extension);
  }
  WCHAR out[16];
  EXPECT_TRUE(EnvReplaceExtension(out, 16, u"C:\\a\\f.kst", u"ksr"));
  EXPECT_EQ(U8(out), "C:\\a\\f.ksr");
  EXPECT_TRUE(EnvReplaceExtension(out, 16, u"C:\\a\\f", u"ksr"));
  EXPECT_EQ(U8(out), "C:\\a\\ksr");  // no ".": the whole base name goes
  EXPECT_FALSE(EnvReplaceExtension(out, 16, u"", u"ksr"));
  EXPECT_FALSE(EnvReplaceExtension(out, 16, nullptr, u"ksr"));
  // "C:\a\f.ksr" has 10 characters and needs 11 with its NUL; the refused call also empties the
  // output.
  EXPECT_FALSE(EnvReplaceExtension(out, 10, u"C:\\a\\f.kst", u"ksr"));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(EnvGetBaseName(nullptr), nullptr);

  // A component made up of two or more dots, with or without a blank after them, is refused
  // between either kind of slash, as is a drive colon. "...x" passes because a letter follows the
  // dots. An empty name and a leading "\" pass as well, so a caller that needs a real file name
  // must check for that itself.
  for (const auto& [name, safe] : {std::pair{u"a.ini", true},
                                   {u"sub\\a.ini", true},
                                   {u"\\a.ini", true},
                                   {u"", true},
                                   {u"..", false},
                                   {u"a\\..\\b", false},
                                   {u"a/../b", false},
                                   {u"a\\... \\b", false},
                                   {u"C:a", false},
                                   {u"...x", true}}) {
    SCOPED_TRACE(U8(name));
    EXPECT_EQ(EnvIsSafeRelativeName(name) != FALSE, safe);
  }
}

}  // namespace
