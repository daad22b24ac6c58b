// Install directives of "TAVO.ini": which sections hold them, how each is
// read, checked, applied and consumed (key deleted, file time kept), and
// the folder directives.
#include "ui64/setup/inst_directives.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "platform/store/registry.h"
#include "platform/system/environment.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_user_code.h"

namespace {

using ui_testing::UiPrinterTest;

// Fixture around one UI context on the base fixture's printer. A test writes the printer's section
// with WriteSection, runs one install function on it, then reads the outcome back through Key (the
// file), Text (the context), Debug (the log) and TimeKept (the file time). SetUp runs once per
// test and not per table row, so rows share ctx_ and whatever earlier rows stored; a loop has to
// reset every setting whose starting value it relies on.
class InstDirectives : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    LPCWSTR ini = InstGetSystemBundleIniPath(ctx_);
    ASSERT_NE(ini, nullptr);
    // Copied into a string, so later rows do not depend on how long the returned pointer stays
    // valid.
    ini_ = ini;
    section_ = UiGetPrinterSectionName(nullptr, ctx_);
    WCHAR data[kEnvPathChars] = {};
    ASSERT_NE(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
    // Only the parents of a path are created, so the dummy leaf "x" makes the data directory
    // itself exist.
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(std::u16string(data) + u"\\x")));
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, so the context may still be null
    // here. It goes before the base TearDown because it was created on printer_, which belongs to
    // the base fixture.
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  static std::string Host(const std::u16string& path) { return *platform::MapPath(path); }
  // Replaces the whole file, so nothing from an earlier row survives, neither keys nor markers.
  // Binary mode keeps each "\r\n" as written. A failed assertion leaves only this helper, not the
  // calling test.
  static void Write(const std::u16string& path, const std::string& text) {
    const std::string host = Host(path);
    ASSERT_TRUE(platform::EnsureParentDirs(host));
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // WriteSection sets the file time.
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
  }
  // "TAVO.ini" with the printer's section, its time set an hour back.
  void WriteSection(const std::string& body) {
    Write(ini_, "[" + Utf16ToUtf8(section_) + "]\r\n" + body);
    // Whole seconds: the file time keeps 100 ns steps.
    const auto old = std::chrono::floor<std::chrono::seconds>(
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    std::filesystem::last_write_time(Host(ini_), old);
    // Read back instead of reusing old, so rounding by the file system cannot cause a false
    // mismatch in TimeKept.
    time_ = std::filesystem::last_write_time(Host(ini_));
  }
  // Exact comparison: with the time an hour back, any rewrite that does not restore it shows up as
  // a current time.
  bool TimeKept() const { return std::filesystem::last_write_time(Host(ini_)) == time_; }
  std::string Key(const char16_t* key, const char16_t* missing = u"<none>") const {
    WCHAR value[512] = {};
    GetPrivateProfileStringW(section_.c_str(), key, missing, value, 512, ini_.c_str());
    return Utf16ToUtf8(value);
  }
  // Reads the live setting in ctx_, which says nothing about what reached printer data; tests that
  // care about storage query the printer themselves.
  std::string Text(uint32_t id) const {
    WCHAR text[300] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text, 300);
    return Utf16ToUtf8(text);
  }
  void SetText(uint32_t id, const char16_t* text) {
    StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text);
  }
  std::string Debug() const { return root_.ReadHostFile("debug.log"); }

  StgContext* ctx_ = nullptr;
  std::u16string ini_;
  std::u16string section_;
  std::filesystem::file_time_type time_;
};

TEST_F(InstDirectives, TellsASectionOfDirectivesFromOneWithout) {
  struct Case {
    std::string body;
    BOOL lacks = FALSE;
  };
  // A value of "*" counts as absent. SetUserID, SetOwnerID and DefaultKst count only with a value,
  // whereas an empty SetUserCode, SetAuthenticationMode or TAVODirectoryClient is already a
  // directive, since empty can be an order to clear. The spool keys alone do not make a section
  // one of directives.
  const Case cases[] = {
      {"", TRUE},
      {"SpoolDirectory=C:\\spool\r\nSpoolDirectoryAll=ON\r\n", TRUE},
      {"SetUserCode=*\r\nSetAuthenticationMode=*\r\nTAVODirectory=*\r\n", TRUE},
      {"SetUserID=\r\nSetOwnerID=\r\nDefaultKst=\r\n", TRUE},
      {"DefaultKst=A.KST\r\n", FALSE},
      {"SetUserCode=\r\n", FALSE},
      {"SetUserCode=123\r\n", FALSE},
      {"SetUserID=u1\r\n", FALSE},
      {"SetOwnerID=Ann\r\n", FALSE},
      {"SetAuthenticationMode=\r\n", FALSE},
      {"SetAuthenticationSecureMode=1\r\n", FALSE},
      {"SetAuthenticationNetworkKey=k\r\n", FALSE},
      {"SetAuthenticationUserName=n\r\n", FALSE},
      {"TAVODirectory=C:\\x\r\n", FALSE},
      {"TAVODirectoryClient=\r\n", FALSE},
      // Read whole: an over-long value is still a directive.
      {"SetOwnerID=" + std::string(5000, 'o') + "\r\n", FALSE},
  };
  for (const Case& c : cases) {
    // Cut to 60 characters so the 5000-character owner row does not flood the failure output.
    SCOPED_TRACE(c.body.substr(0, 60));
    WriteSection(c.body);
    EXPECT_EQ(InstSectionLacksDirectives(ini_.c_str(), section_.c_str()), c.lacks);
    // Asks the opposite question, and finds the file and section from the context instead of
    // taking them as arguments.
    EXPECT_EQ(InstBundleHasDirectivesForContext(ctx_), !c.lacks);
  }
  // Without a section name the answer is FALSE, so FALSE alone does not prove that a directive was
  // found; callers need a valid name first.
  EXPECT_FALSE(InstSectionLacksDirectives(ini_.c_str(), nullptr));
  EXPECT_FALSE(InstSectionLacksDirectives(ini_.c_str(), u""));
}

TEST_F(InstDirectives, SystemBundlePathNeedsAFullBuffer) {
  WCHAR system[kEnvPathChars] = {};
  GetSystemDirectoryW(system, kEnvPathChars);
  WCHAR buffer[kEnvPathChars] = {u'x', 0};
  // One character short is refused whatever the real path length, and the buffer must stay
  // untouched: the "x" put there before the call is still there.
  EXPECT_FALSE(InstGetSystemBundleIniPathEx(buffer, kEnvPathChars - 1));
  EXPECT_EQ(Utf16ToUtf8(buffer), "x");
  ASSERT_TRUE(InstGetSystemBundleIniPathEx(buffer, kEnvPathChars));
  EXPECT_EQ(Utf16ToUtf8(buffer), Utf16ToUtf8(system) + "\\TAVO.ini");
  EXPECT_EQ(Utf16ToUtf8(InstGetBundleIniName()), "TAVO.ini");
}

TEST_F(InstDirectives, AppliesTheUserCodeDirective) {
  struct Case {
    const char* name = "";
    const char* body = "";
    const char* code = "";  // tdmUserCode and tdmLogCode after
    uint64_t log_use = 0;
    BYTE jotwell = 0;
    BOOL applied = FALSE;
    DWORD by_directive = 0;
    bool refused = false;
  };
  // Every row starts from code "555" and log use 7. For "1234a67" the code is refused, so both
  // stay, yet applied is TRUE because the directive was present. An empty value is accepted: the
  // code becomes "", log use drops to 0 and by_directive is 1.
  const Case cases[] = {
      {"eight digits", "SetUserCode=12345678\r\n", "12345678", 1, 1, TRUE, 1},
      {"a letter among digits", "SetUserCode=1234a67\r\n", "555", 7, 0, TRUE, 0},
      {"nine digits: refused, not cut", "SetUserCode=123456789\r\n", "555", 7, 0, TRUE, 0, true},
      {"empty clears the code", "SetUserCode=\r\n", "", 0, 0, TRUE, 1},
      {"absent", "SetUserCode=*\r\n", "555", 7, 0, FALSE, 0},
      {"missing", "Other=1\r\n", "555", 7, 0, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSection(c.body);
    SetText(kStgIdUserCode, u"555");
    SetText(kStgIdLogCode, u"555");
    StgSetValue(ctx_, kStgIdLogCodeUse, 7);
    StgSetStateFlag709(ctx_, 1);
    // Neither TRUE nor FALSE, so a call that forgets to write the result fails the comparison.
    BOOL applied = 2;
    // Succeeds for every row, even with no directive or a refused one; only applied tells them
    // apart.
    EXPECT_TRUE(InstApplyBundleUserCode(ini_.c_str(), section_.c_str(), &applied, ctx_));
    EXPECT_EQ(applied, c.applied);
    EXPECT_EQ(Text(kStgIdUserCode), c.code);
    EXPECT_EQ(Text(kStgIdLogCode), c.code);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdLogCodeUse), c.log_use);
    EXPECT_EQ(StgGetStateByte(ctx_, kStgIdJotwell), c.jotwell);
    // The loop never resets this field. The first row leaves 1 and the second expects 0, so the
    // call has to write it on refusal too.
    EXPECT_EQ(UiGetStateBlock(ctx_)->user_code_by_directive, c.by_directive);
    // Refused and "*" values are consumed as well, so a bad directive is not met again on the next
    // run.
    EXPECT_EQ(Key(u"SetUserCode"), "<none>");
    EXPECT_TRUE(TimeKept());
    // Exactly the two refused rows may log one of these messages; a clean row that logs either
    // fails too.
    EXPECT_EQ(Debug().find("SetUserCode of [") != std::string::npos ||
                  Debug().find("longer than 8") != std::string::npos,
              c.refused || std::string(c.name) == "a letter among digits");
    // Drops this row's messages so the next row sees only its own. Removing a file that was never
    // written is not an error.
    std::filesystem::remove(root_.Host("debug.log"));
  }
  // The stored code reached the job-control mirror in printer data.
  WriteSection("SetUserCode=4711\r\n");
  ASSERT_TRUE(InstApplyBundleUserCode(ini_.c_str(), section_.c_str(), nullptr, ctx_));
  BYTE stored[1024] = {};
  DWORD type = 0;
  DWORD size = 0;
  // The last two bytes are held back and stay zero, which ends the text in either reading below
  // even if the value fills the buffer.
  ASSERT_EQ(GetPrinterDataW(printer_, StgGetMemberName(&ctx_->tables, kStgIdUserCode), &type,
                            stored, sizeof(stored) - 2, &size),
            ERROR_SUCCESS);
  // The value may be stored as ANSI or as UTF-16, so both readings are tried. UTF-16 "4711" read
  // as ANSI stops at the first zero byte and gives "4", so the wrong reading cannot match.
  const std::string as_ansi(reinterpret_cast<const char*>(stored));
  const std::string as_wide = Utf16ToUtf8(reinterpret_cast<const char16_t*>(stored));
  EXPECT_TRUE(as_ansi == "4711" || as_wide == "4711") << as_ansi;
}

// The code setting has no printer-data value of its own: what a later
// context reads as the logged user code must agree with the "in use" flag
// the directive left in printer data.
TEST_F(InstDirectives, LaterContextsFindTheDirectivesUserCode) {
  struct Case {
    const char* name = "";
    const char* body = "";
    uint64_t log_use = 0;
    const char* code = nullptr;  // null: not in use, whatever text is left
  };
  // Row order matters because printer data persists between rows: the empty row follows a stored
  // "12345678" and must still report no code in use, and the last row must bring the flag back.
  const Case cases[] = {
      {"eight digits", "SetUserCode=12345678\r\n", 1, "12345678"},
      {"empty: none in use", "SetUserCode=\r\n", 0},
      {"another code", "SetUserCode=4711\r\n", 1, "4711"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSection(c.body);
    ASSERT_TRUE(InstApplyBundleUserCode(ini_.c_str(), section_.c_str(), nullptr, ctx_));
    // A second context on the same printer, opened while ctx_ is alive, sees what was stored and
    // not what ctx_ holds in memory.
    StgContext* later = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(StgGetValue(later, kStgIdLogCodeUse), c.log_use);
    InstReadServerUserCode(later);
    // Checked before and after the read: the flag must already be right when the context is
    // created, and reading the code must not change it.
    EXPECT_EQ(StgGetValue(later, kStgIdLogCodeUse), c.log_use);
    WCHAR code[32] = {};
    StgGetStringValue(later, StgFindEntry(&later->tables, kStgIdLogCode), code, 32);
    if (c.code != nullptr) {
      EXPECT_EQ(Utf16ToUtf8(code), c.code);
    }
    UiDestroyContext(later, kStgReleaseFreeNow);
  }
}

TEST_F(InstDirectives, AppliesTheIdentityDirectives) {
  // The defaults equal the values the loop sets before each call, so a row spells out only what
  // its directive changes, and a refused directive needs just its body and result.
  struct Case {
    const char* name = "";
    std::string body;
    BOOL result = FALSE;
    const char* user_id = "old";
    const char* owner = "Old Owner";
    const char* key = "oldkey";
    const char* auth_user = "olduser";
    uint64_t auth_mode = 0;
    uint64_t secure_mode = 0;
    // The expected bits add up: 0x1 for the mode, 0x2 for the secure mode, 0x4 for the key with
    // 0x8 more when cleared, 0x10 for the user name with 0x20 more when cleared. A key also sets
    // both modes, hence 0x7, or 0xF when it is cleared.
    BYTE bits = 0;
    const char* drv_inst_set = "<none>";
  };
  // The result is TRUE whenever a directive was present, even a refused one. A refused network key
  // still switches both modes to 1 but leaves the old key, no bits and no DrvInstSet. Secure mode
  // 7 likewise turns authentication on without bits or marker. An empty authentication mode is the
  // odd one: it sets bit 0x1 yet writes no marker.
  const Case cases[] = {
      {"nothing", "Other=1\r\n", FALSE},
      {"user id", "SetUserID=abc123\r\n", TRUE, "abc123", "Old Owner", "oldkey", "olduser", 0, 0, 0,
       "1"},
      {"user id with a dash", "SetUserID=ab-1\r\n", TRUE},
      {"user id of nine", "SetUserID=abcdefghi\r\n", TRUE},
      {"owner", "SetOwnerID=New Owner\r\n", TRUE, "old", "New Owner", "oldkey", "olduser", 0, 0, 0,
       "1"},
      {"owner of seventeen", "SetOwnerID=" + std::string(17, 'o') + "\r\n", TRUE},
      {"network key", "SetAuthenticationNetworkKey=k3y\r\n", TRUE, "old", "Old Owner", "k3y",
       "olduser", 1, 1, 0x7, "1"},
      {"network key invalid", "SetAuthenticationNetworkKey=k 3\r\n", TRUE, "old", "Old Owner",
       "oldkey", "olduser", 1, 1, 0, "<none>"},
      {"network key too long", "SetAuthenticationNetworkKey=" + std::string(33, 'k') + "\r\n", TRUE,
       "old", "Old Owner", "oldkey", "olduser", 1, 1, 0, "<none>"},
      {"network key cleared", "SetAuthenticationNetworkKey=\r\n", TRUE, "old", "Old Owner", "",
       "olduser", 1, 1, 0xF, "1"},
      {"secure mode 0", "SetAuthenticationSecureMode=0\r\n", TRUE, "old", "Old Owner", "oldkey",
       "olduser", 1, 0, 0x3, "1"},
      {"secure mode other", "SetAuthenticationSecureMode=7\r\n", TRUE, "old", "Old Owner", "oldkey",
       "olduser", 1, 0, 0, "<none>"},
      {"auth user", "SetAuthenticationUserName=bob\r\n", TRUE, "old", "Old Owner", "oldkey", "bob",
       1, 0, 0x11, "1"},
      {"auth user cleared", "SetAuthenticationUserName=\r\n", TRUE, "old", "Old Owner", "oldkey",
       "", 1, 0, 0x31, "1"},
      {"auth mode 1", "SetAuthenticationMode=1\r\n", TRUE, "old", "Old Owner", "oldkey", "olduser",
       1, 0, 0x1, "1"},
      {"auth mode empty", "SetAuthenticationMode=\r\n", TRUE, "old", "Old Owner", "oldkey",
       "olduser", 0, 0, 0x1, "<none>"},
      // The key forces both modes to 1 and consumes their directives.
      {"key over modes",
       "SetAuthenticationNetworkKey=k\r\nSetAuthenticationMode=0\r\n"
       "SetAuthenticationSecureMode=0\r\n",
       TRUE, "old", "Old Owner", "k", "olduser", 1, 1, 0x7, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSection(c.body);
    // ctx_ carries over from the previous row, so texts and modes are put back here. identity_bits
    // is not: the network key row leaves 0x7 and the next expects 0, so the call must start it
    // afresh.
    SetText(kStgIdUserID, u"old");
    SetText(kStgIdOwnerName, u"Old Owner");
    SetText(kStgIdAuthenticationNetworkKey, u"oldkey");
    SetText(kStgIdAuthenticationUserName, u"olduser");
    StgSetOptionCode(ctx_, kStgIdPrnFuncAuthenticationMode, 0);
    StgSetOptionCode(ctx_, kStgIdPrnFuncAuthenticationSecureMode, 0);
    EXPECT_EQ(InstApplyBundleIdentity(ini_.c_str(), section_.c_str(), ctx_), c.result);
    EXPECT_EQ(Text(kStgIdUserID), c.user_id);
    EXPECT_EQ(Text(kStgIdOwnerName), c.owner);
    EXPECT_EQ(Text(kStgIdAuthenticationNetworkKey), c.key);
    EXPECT_EQ(Text(kStgIdAuthenticationUserName), c.auth_user);
    EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdPrnFuncAuthenticationMode), c.auth_mode);
    EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdPrnFuncAuthenticationSecureMode), c.secure_mode);
    EXPECT_EQ(UiGetStateBlock(ctx_)->identity_bits, c.bits);
    EXPECT_EQ(Key(u"DrvInstSet"), c.drv_inst_set);
    for (const char16_t* key :
         {u"SetUserID", u"SetOwnerID", u"SetAuthenticationNetworkKey",
          u"SetAuthenticationSecureMode", u"SetAuthenticationUserName", u"SetAuthenticationMode"})
      EXPECT_EQ(Key(key), "<none>") << Utf16ToUtf8(key);
    // Rows that gain DrvInstSet are not held to the old file time; rows that only lose keys, or
    // change nothing, are.
    if (std::string(c.drv_inst_set) == "<none>") {
      EXPECT_TRUE(TimeKept());
    }
  }
  // The network key never stays in the file, not even as a blank.
  WriteSection("SetAuthenticationNetworkKey=secret1\r\n");
  InstApplyBundleIdentity(ini_.c_str(), section_.c_str(), ctx_);
  // Searches the raw bytes, because a lookup by key would miss the secret if it were left
  // elsewhere in the file.
  const std::string text = tavo_test::ReadWholeFile(Host(ini_));
  EXPECT_EQ(text.find("secret1"), std::string::npos);
  EXPECT_EQ(text.find("NetworkKey"), std::string::npos);
}

TEST_F(InstDirectives, StoresTheDataFolderWhenItExists) {
  WCHAR windows[kEnvPathChars] = {};
  GetWindowsDirectoryW(windows, kEnvPathChars);
  // The first two characters of the Windows directory are the drive and its colon, what
  // %SystemDrive% should expand to.
  const std::string drive = Utf16ToUtf8(std::u16string(windows, 2));
  const std::string win = Utf16ToUtf8(windows);
  ASSERT_TRUE(platform::EnsureParentDirs(Host(Utf8ToUtf16(drive + "\\corp\\x"))));
  ASSERT_TRUE(platform::EnsureParentDirs(Host(Utf8ToUtf16(win + "\\corp\\x"))));
  // A folder whose name leaves no room below 214 characters.
  const std::string deep = drive + "\\" + std::string(210, 'd');
  ASSERT_TRUE(platform::EnsureParentDirs(Host(Utf8ToUtf16(deep + "\\x"))));
  struct Case {
    const char* name = "";
    std::string value;
    const char* stored = "<none>";
  };
  // Declared before the table because its rows keep only pointers into these strings. The stored
  // folder is the expanded one plus "\_tavo", and a trailing backslash in the directive must not
  // be doubled.
  const std::string corp = drive + "\\corp\\_tavo";
  const std::string in_windows = win + "\\corp\\_tavo";
  // The deep folder exists, so only its length can refuse it: 2 + 1 + 210 = 213 characters, and
  // "\_tavo" brings it to 219. Empty differs from absent: it stores an empty value, while "*"
  // stores nothing.
  const Case cases[] = {
      {"system drive", "%SystemDrive%\\corp", corp.c_str()},
      {"system root, trailing backslash", "%SYSTEMROOT%\\corp\\", in_windows.c_str()},
      {"missing folder", "%SYSTEMDRIVE%\\nowhere"},
      {"214 characters", deep},
      {"empty", "", ""},
      {"absent", "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a refused row would read the folder an earlier row stored and look as if it
    // had been accepted.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEnvTavoDrvKey);
    WriteSection("TAVODirectory=" + c.value + "\r\nTAVODirectoryClient=\\\\srv\\data\r\n");
    ASSERT_TRUE(InstApplySystemFolderDirectives(ctx_));
    WCHAR value[kEnvPathChars] = {};
    // Non-zero means the value exists, even when it is empty; the "empty" row depends on that.
    const bool read = EnvReadDriverRegistry(kInstDataFolderValue, value, sizeof(value)) != 0;
    EXPECT_EQ(read ? Utf16ToUtf8(value) : "<none>", c.stored);
    EXPECT_EQ(Key(u"TAVODirectory"), "<none>");
    EXPECT_EQ(Key(u"TAVODirectoryClient"), "<none>");
    EXPECT_TRUE(TimeKept());
  }
  // The client folder is stored as given, with its terminator.
  BYTE data[64] = {};
  DWORD type = 0;
  DWORD size = 0;
  ASSERT_EQ(GetPrinterDataW(printer_, kInstClientFolderValue, &type, data, sizeof(data), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // 10 characters plus the terminator make 11, or 22 bytes.
  EXPECT_EQ(size, (std::u16string(u"\\\\srv\\data").size() + 1) * sizeof(WCHAR));
}

TEST_F(InstDirectives, StoresTheSpoolFolderForThePrinterOrForAll) {
  WCHAR windows[kEnvPathChars] = {};
  GetWindowsDirectoryW(windows, kEnvPathChars);
  const std::string drive = Utf16ToUtf8(std::u16string(windows, 2));
  ASSERT_TRUE(platform::EnsureParentDirs(Host(Utf8ToUtf16(drive + "\\spool\\x"))));
  const std::string spool = drive + "\\spool";
  struct Case {
    const char* name = "";
    const char* all = "";
    std::string value;
    const char* printer_data = "<none>";
    const char* machine = "<none>";
  };
  // SpoolDirectoryAll picks the target: machine registry when ON, otherwise this printer's data,
  // never both. Nothing is appended to the folder here. An empty value is stored as "" for all
  // printers but leaves no value for a single one.
  const Case cases[] = {
      {"this printer", "", "%SYSTEMDRIVE%\\spool", spool.c_str()},
      {"all printers", "SpoolDirectoryAll=ON\r\n", "%SYSTEMDRIVE%\\spool", "<none>", spool.c_str()},
      {"all printers, empty", "SpoolDirectoryAll=ON\r\n", "", "<none>", ""},
      {"this printer, empty", "", ""},
      {"missing folder", "", drive + "\\nope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEnvTavoDrvKey);
    // Both targets are cleared, since each row also checks that the other one stayed empty.
    DeletePrinterDataW(printer_, kInstSpoolFolderValue);
    WriteSection("SpoolDirectory=" + c.value + "\r\n" + c.all);
    // Returns TRUE and consumes both keys even when the folder does not exist and nothing is
    // stored.
    ASSERT_TRUE(InstApplySpoolDirectory(ini_.c_str(), section_.c_str(), ctx_, kInstRemoveAlways));
    WCHAR data[kEnvPathChars] = {};
    DWORD type = 0;
    DWORD size = 0;
    const bool in_printer =
        GetPrinterDataW(printer_, kInstSpoolFolderValue, &type, reinterpret_cast<BYTE*>(data),
                        sizeof(data), &size) == ERROR_SUCCESS;
    EXPECT_EQ(in_printer ? Utf16ToUtf8(data) : "<none>", c.printer_data);
    if (in_printer) {
      // The size is in bytes and includes the terminator: a drive plus "\spool" is 8 characters,
      // so 18 bytes.
      EXPECT_EQ(size, (WStrLen(data) + 1) * sizeof(WCHAR));
    }
    WCHAR value[kEnvPathChars] = {};
    const bool in_machine = EnvReadDriverRegistry(kInstSpoolFolderValue, value, sizeof(value)) != 0;
    EXPECT_EQ(in_machine ? Utf16ToUtf8(value) : "<none>", c.machine);
    EXPECT_EQ(Key(u"SpoolDirectory"), "<none>");
    EXPECT_EQ(Key(u"SpoolDirectoryAll"), "<none>");
  }
}

// The return value does not tell whether directives were applied: it is FALSE without the file,
// TRUE for a section with none, and FALSE again after directives were applied without a bundle.
// The markers are what show that a batch install ran.
TEST_F(InstDirectives, AppliesASectionAndMarksIt) {
  // No "TAVO.ini": nothing happens.
  DeleteFileW(ini_.c_str());
  EXPECT_FALSE(InstApplyBundleDirectives(ctx_));
  // Looking for directives must not create the file as a side effect.
  EXPECT_FALSE(EnvFileExists(ini_.c_str()));

  // A section without directives is no batch install.
  WriteSection("Other=1\r\n");
  EXPECT_TRUE(InstApplyBundleDirectives(ctx_));
  EXPECT_EQ(Key(u"BatchInstallDone"), "<none>");

  // Directives without a bundle: the markers are written everywhere.
  WriteSection("SetUserCode=1234\r\nSetOwnerID=Ann\r\n");
  EXPECT_FALSE(InstApplyBundleDirectives(ctx_));
  EXPECT_EQ(Key(u"BatchInstallDone"), "1");
  EXPECT_EQ(Key(u"DrvInstSet"), "1");
  EXPECT_EQ(Key(u"SetUserCode"), "<none>");
  EXPECT_EQ(Text(kStgIdUserCode), "1234");
  EXPECT_EQ(Text(kStgIdOwnerName), "Ann");
  EXPECT_EQ(UiGetStateBlock(ctx_)->logging_in_use, 1u);
  DWORD done = 0;
  // In printer data the marker is a DWORD, unlike the text "1" in the two ini files.
  ASSERT_TRUE(EnvGetPrinterDataExact(printer_, &done, sizeof done, u"BatchInstallDone"));
  EXPECT_EQ(done, 1u);
  WCHAR value[8] = {};
  // The private ini file uses the same section name. The empty default makes a missing marker fail
  // the check below.
  GetPrivateProfileStringW(section_.c_str(), u"BatchInstallDone", u"", value, 8,
                           EnvGetPrivateIniPath(ctx_));
  EXPECT_EQ(Utf16ToUtf8(value), "1");
}

}  // namespace
