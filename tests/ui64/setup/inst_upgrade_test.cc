// The install stamps, their comparison, the per-user copy's state and the
// roads of the upgrade check on a terminal server and for connections.
#include "ui64/setup/inst_upgrade.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/identity.h"
#include "platform/store/ini.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/entry/ui_docprops.h"
#include "ui64/setup/inst_cleanup.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_printer_data.h"
#include "ui64/entry/ui_printer_event.h"
#include "ui64/entry/ui_document_properties.h"

namespace {

using ui_testing::FileBytes;
using ui_testing::ScopedCallRecorder;
using ui_testing::UiPrinterTest;

// Year, month, day, hour, minute and second in fourteen digits. The clock is pinned to this value,
// so a key that reads kNow was stamped during the test.
constexpr char16_t kNow[] = u"20270101120000";
constexpr char16_t kSection[] = u"Office";

// A missing key reads as "-", which keeps it apart from an empty value and lets the tables use "-"
// for "not written".
std::u16string Key(LPCWSTR file, LPCWSTR key, LPCWSTR section = kSection) {
  WCHAR value[64] = {};
  GetPrivateProfileStringW(section, key, u"-", value, 64, file);
  return value;
}

// Writing a key creates the file when it is missing. The tests use that with the unrelated key
// "Other" to make a copy that exists but has no stamps.
void SetKey(LPCWSTR file, LPCWSTR key, const char16_t* value, LPCWSTR section = kSection) {
  WritePrivateProfileStringW(section, key, value, file);
}

// A terminal server by its suite bit (the probe decides only on newer
// systems) with a pinned clock.
class InstUpgrade : public UiPrinterTest {
 protected:
  // Reading the clock gives kNow until a test changes the fact, and the two INI paths found here
  // are those of the default caller, not of a user set later by an override.
  void SetUp() override {
    UiPrinterTest::SetUp();
    TerminalServer(true);
    SetFact("LocalTime", kNow);
    Locate();
  }
  void TearDown() override {
    // The caller override is not part of the fixture object, so a test that ran as another user
    // has to be undone here, or the next one would inherit that user.
    platform::SetCallerOverride(std::nullopt, std::nullopt);
    UiPrinterTest::TearDown();
  }
  // Sets the system version as well as the suite bit. A test that wants a newer system has to set
  // OsMajor after this call, not before it.
  void TerminalServer(bool on) {
    SetFact("OsMajor", u"5");
    SetFact("OsMinor", u"1");
    SetFact("TerminalServer", on ? u"1" : u"0");
  }
  // Finds the common and the per-user INI of the printer and creates their folders, so that SetKey
  // can write to either. The files themselves are not created.
  void Locate() {
    ASSERT_TRUE(
        InstGetPrinterPrivateIniPath(printer_, nullptr, kInstIniCommon, common_, common_folder_));
    ASSERT_TRUE(
        InstGetPrinterPrivateIniPath(printer_, nullptr, kInstIniPerUser, user_, user_folder_));
    ASSERT_TRUE(MakeFolders(common_folder_));
    ASSERT_TRUE(MakeFolders(user_folder_));
  }
  // The record belongs to the fixture and is replaced on each call, so a pointer from an earlier
  // call is dead after the next one.
  PRINTER_INFO_2W* Info2() {
    info2_.reset(static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer_, 2)));
    return info2_.get();
  }
  // The administrator's mark is kept in the printer data and not in an INI, so deleting the two
  // copies does not reset it.
  void SetAdminChange(DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, kInstAdminChangeValue, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
  }

  // The record is released with StgFreeMem, so the unique_ptr needs this in place of its default
  // delete.
  struct Free {
    void operator()(void* p) const { StgFreeMem(p); }
  };
  std::unique_ptr<PRINTER_INFO_2W, Free> info2_;
  WCHAR common_[kEnvPathChars] = {};
  WCHAR common_folder_[kEnvPathChars] = {};
  WCHAR user_[kEnvPathChars] = {};
  WCHAR user_folder_[kEnvPathChars] = {};
};

// The first fourteen characters must all be digits, and what follows them is ignored.
// "2027010112000" is one digit short; "2027-01-01 12:0" is long enough but has a dash in fifth
// place.
TEST(InstallStamps, OnlyFourteenDigitsCount) {
  EXPECT_EQ(InstParseStamp(u"20270101120000"), u"20270101120000");
  EXPECT_EQ(InstParseStamp(u"20270101120000x9"), u"20270101120000");
  EXPECT_FALSE(InstParseStamp(u"2027010112000"));
  EXPECT_FALSE(InstParseStamp(u"2027-01-01 12:0"));
  EXPECT_FALSE(InstParseStamp(u""));
}

// Variant 0 stamps the common copy, 1 the per-user copy, and 2 the common copy with the time of
// the first setup added. The kind does not choose the copy; it is only recorded as the type.
TEST_F(InstUpgrade, StampsGoToTheCopyOfTheirVariant) {
  const struct Case {
    const char* name = "";
    bool terminal_server = true;
    DWORD kind = 1;
    DWORD variant = 0;
    // Where the stamp has to land. With both copies false, neither file may appear.
    bool common = false, user = false, first = false;
  } cases[] = {
      {.name = "not a terminal server: nothing", .terminal_server = false, .variant = 2},
      {.name = "common copy", .kind = 3, .variant = 0, .common = true},
      {.name = "per-user copy", .kind = 1, .variant = 1, .user = true},
      {.name = "first setup", .kind = 2, .variant = 2, .common = true, .first = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are removed, so the existence of one after the call shows which copy was written.
    DeleteFileW(common_);
    DeleteFileW(user_);
    TerminalServer(c.terminal_server);
    EXPECT_TRUE(InstWriteInstallStamp(printer_, c.kind, c.variant, nullptr, nullptr));
    LPCWSTR written = c.user ? user_ : common_;
    if (!c.common && !c.user) {
      EXPECT_FALSE(EnvFileExists(common_));
      EXPECT_FALSE(EnvFileExists(user_));
      continue;
    }
    // The other copy must not even be created: an empty file would already count as an existing
    // copy in later checks.
    EXPECT_FALSE(EnvFileExists(c.user ? common_ : user_));
    EXPECT_EQ(Key(written, kInstDrvInstTimeKey), kNow);
    EXPECT_EQ(Key(written, kInstDrvInstTypeKey), Utf8ToUtf16(std::to_string(c.kind)));
    EXPECT_EQ(Key(written, kInstDrvInstVersionKey), u"7.70");
    EXPECT_EQ(Key(written, kInstDrvFirstInstTimeKey), c.first ? kNow : u"-");
  }
}

// Stamps taken within one second compare equal: the per-user copy counts
// as current.
TEST_F(InstUpgrade, StampsOfTheSameSecondAreCurrent) {
  // The clock is pinned, so the common first-setup time, the common time and the per-user time are
  // all kNow. Neither comparison may treat an equal stamp as an older one.
  ASSERT_TRUE(InstWriteInstallStamp(printer_, 1, kInstStampFirst, nullptr, nullptr));
  ASSERT_TRUE(InstWriteInstallStamp(printer_, 1, kInstStampPerUser, nullptr, nullptr));
  // 9 is none of the results, so a call that leaves the variable alone fails the test.
  uint16_t result = 9;
  EXPECT_TRUE(InstCompareInstallStamps(printer_, &result, Info2()));
  EXPECT_EQ(result, kInstStampsCurrent);
}

// The first-setup stamp is looked at before the common one. With user 20260101, first 20260601 and
// common 20260601 the copy is behind both, and the answer is 1, not 2.
TEST_F(InstUpgrade, ComparisonOfTheCopies) {
  const struct Case {
    const char* name = "";
    bool user_copy = true;
    const char16_t* user = nullptr;    // per-user DrvInstTime
    const char16_t* first = nullptr;   // common DrvFirstInstTime
    const char16_t* common = nullptr;  // common DrvInstTime
    DWORD admin_change = 0;
    // 0: current. 1: the copy or its stamp is missing, or it is older than the first setup. 2: the
    // common copy is newer. 3: newer, and marked as the administrator's change. A common stamp
    // that cannot be parsed counts as none and so gives 0.
    uint16_t expected = 0;
  } cases[] = {
      {.name = "copy missing", .user_copy = false, .expected = 1},
      {.name = "no stamp in the copy", .first = u"20260101000000", .expected = 1},
      {.name = "a stamp of 13 digits is missing", .user = u"2027010112000", .expected = 1},
      {.name = "older than the first setup",
       .user = u"20260101000000",
       .first = u"20260601000000",
       .common = u"20260601000000",
       .expected = 1},
      {.name = "current",
       .user = u"20260701000000",
       .first = u"20260601000000",
       .common = u"20260601000000",
       .expected = 0},
      {.name = "equal seconds, tails ignored",
       .user = u"20260701000000abc",
       .common = u"20260701000000",
       .expected = 0},
      {.name = "no common stamp", .user = u"20260701000000", .expected = 0},
      {.name = "a common stamp of letters",
       .user = u"20260701000000",
       .common = u"2026070200000x",
       .expected = 0},
      {.name = "newer setup",
       .user = u"20260701000000",
       .common = u"20260702000000",
       .expected = 2},
      {.name = "newer setup by the administrator",
       .user = u"20260701000000",
       .common = u"20260702000000",
       .admin_change = 1,
       .expected = 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(common_);
    DeleteFileW(user_);
    // Set in each case, also to 0, because the value from the case before is still in the printer
    // data.
    SetAdminChange(c.admin_change);
    SetKey(common_, u"Other", u"1");
    // The file exists even when it gets no stamp, so "copy missing" and "no stamp in the copy" are
    // really two different inputs.
    if (c.user_copy) SetKey(user_, u"Other", u"1");
    if (c.user != nullptr) SetKey(user_, kInstDrvInstTimeKey, c.user);
    if (c.first != nullptr) SetKey(common_, kInstDrvFirstInstTimeKey, c.first);
    if (c.common != nullptr) SetKey(common_, kInstDrvInstTimeKey, c.common);
    uint16_t result = 9;
    EXPECT_TRUE(InstCompareInstallStamps(printer_, &result, Info2()));
    EXPECT_EQ(result, c.expected);
  }
}

// The marker is stronger than the list: with both present the answer is 0. A list alone gives 2,
// and a copy with neither gives 3, the same as no copy. Without a printer record the answer is 0
// before the copy matters.
TEST_F(InstUpgrade, StateOfThePerUserCopy) {
  const struct Case {
    const char* name = "";
    bool copy = true;
    const char16_t* marker = nullptr;
    const char16_t* count = nullptr;
    bool info2 = true;
    int expected = 0;
  } cases[] = {
      {.name = "copy missing", .copy = false, .expected = 3},
      {.name = "corrected", .marker = u"1", .count = u"2", .expected = 0},
      {.name = "a list not yet corrected", .count = u"2", .expected = 2},
      {.name = "neither", .expected = 3},
      {.name = "no printer record", .copy = false, .info2 = false, .expected = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(user_);
    if (c.copy) SetKey(user_, u"Other", u"1");
    if (c.marker != nullptr) SetKey(user_, kInstTsIniDoneKey, c.marker);
    if (c.count != nullptr) SetKey(user_, u"Count", c.count);
    EXPECT_EQ(InstCheckTsIniState(printer_, c.info2 ? Info2() : nullptr), c.expected);
  }
}

// The check's roads on a terminal server, after the common copy's state
// and the user's copy.
TEST_F(InstUpgrade, CheckRefreshesTheUsersCopyWhenItIsBehind) {
  // Two roads lead to a refresh here: no copy of the user's own, and a newer setup marked by the
  // administrator. A newer setup without the mark would need KstVersion in both copies, and no
  // case writes it.
  const struct Case {
    const char* name = "";
    bool user_copy = true;
    const char16_t* user_time = nullptr;
    const char16_t* common_time = nullptr;
    DWORD admin_change = 0;
    bool refreshed = false;
  } cases[] = {
      {.name = "first use", .user_copy = false, .refreshed = true},
      {.name = "current", .user_time = u"20260701000000", .common_time = u"20260701000000"},
      {.name = "newer setup, no settings-file versions: kept",
       .user_time = u"20260701000000",
       .common_time = u"20260702000000"},
      {.name = "newer setup by the administrator",
       .user_time = u"20260701000000",
       .common_time = u"20260702000000",
       .admin_change = 1,
       .refreshed = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(common_);
    DeleteFileW(user_);
    SetAdminChange(c.admin_change);
    // Older than the user stamps in the table, so the first-setup check does not decide any of the
    // cases that have a copy.
    SetKey(common_, kInstDrvFirstInstTimeKey, u"20260101000000");
    if (c.common_time != nullptr) SetKey(common_, kInstDrvInstTimeKey, c.common_time);
    if (c.user_copy) {
      // Marks the list as corrected. Without the marker the state of the copy would be 3, and the
      // stamps would not be the only thing the case depends on.
      SetKey(user_, kInstTsIniDoneKey, u"1");
      SetKey(user_, kInstDrvInstTimeKey, c.user_time);
    }
    // The whole file is compared, not just the stamp, so any stray write to a copy that should be
    // kept is noticed. For a missing file the value is not used.
    const auto before = FileBytes(user_);
    EXPECT_TRUE(InstCheckUpgrade(printer_, 1, nullptr, nullptr));
    if (c.refreshed) {
      EXPECT_EQ(Key(user_, kInstDrvInstTimeKey), kNow);
      EXPECT_EQ(Key(user_, kInstDrvInstTypeKey), u"1");
    } else {
      EXPECT_EQ(FileBytes(user_), before);
    }
  }
}

// A refresh that cannot build its context fails the check: the entry
// stops and the user's copy is not stamped.
TEST_F(InstUpgrade, FailedRefreshFailsTheCheck) {
  // The user has no copy yet, so the check has to refresh, and for that it needs a context built
  // from the printer's description file, which is deleted here.
  WCHAR dir[kEnvPathChars] = {};
  EnvGetDriverDirectoryByPrinter(printer_, dir);
  // An empty directory would turn the path below into a bare file name in the current folder.
  ASSERT_NE(dir[0], 0);
  ASSERT_TRUE(DeleteFileW((std::u16string(dir) + u"TAVODEMO.DSC").c_str()));
  // Both caches have to go. A context or a description image still held in memory would let the
  // refresh succeed although the file is gone.
  StgResetContextCache();
  DscPurgeImageCache();
  EXPECT_FALSE(InstCheckUpgrade(printer_, 1, nullptr, nullptr));
  // A stamp here would make the copy look current on the next entry, and the failed refresh would
  // not be tried again.
  EXPECT_EQ(Key(user_, kInstDrvInstTimeKey), u"-");
}

// A list still pointing into the common folder is corrected once.
TEST_F(InstUpgrade, CheckCorrectsAListOnce) {
  // The common and the per-user time are equal, so no refresh is due. Count without the marker is
  // the state "list not yet corrected", which leaves the correction as the only work.
  SetKey(common_, kInstDrvInstTimeKey, u"20260701000000");
  const std::u16string old_file = std::u16string(common_folder_) + u"P1.ksr";
  // The preset file has to exist in the common folder, since the correction copies its contents as
  // well as changing the path.
  SetKey(old_file.c_str(), u"k", u"v");
  SetKey(user_, kInstDrvInstTimeKey, u"20260701000000");
  SetKey(user_, u"Count", u"1");
  SetKey(user_, u"PresetList0", old_file.c_str());
  SetKey(user_, u"PresetList0Name", u"One");
  EXPECT_TRUE(InstCheckUpgrade(printer_, 1, nullptr, nullptr));
  // Only the folder changes: the file keeps its name P1.ksr and moves from the common folder to
  // the user's.
  const std::u16string new_file = std::u16string(user_folder_) + u"P1.ksr";
  EXPECT_EQ(Key(user_, u"PresetList0"), new_file);
  EXPECT_EQ(Key(new_file.c_str(), u"k"), u"v");
  EXPECT_EQ(Key(user_, kInstTsIniDoneKey), u"1");
  const auto after = FileBytes(user_);
  // The marker written by the first run stops the second from touching the list, so the file stays
  // the same byte for byte.
  EXPECT_TRUE(InstCheckUpgrade(printer_, 1, nullptr, nullptr));
  EXPECT_EQ(FileBytes(user_), after);
}

// When either version is missing the refresh still returns TRUE but leaves the copy unstamped, so
// the caller cannot tell from the result that nothing was done. With both present it stamps,
// whether the user's version is older or the same.
TEST_F(InstUpgrade, RefreshOfKindTwoNeedsBothSettingsFileVersions) {
  const struct Case {
    const char* name = "";
    const char16_t* user_version = nullptr;
    const char16_t* common_version = nullptr;
    bool stamped = false;
  } cases[] = {
      {.name = "missing in the user's copy", .common_version = u"322"},
      {.name = "missing in the common copy", .user_version = u"322"},
      {.name = "in place", .user_version = u"321", .common_version = u"322", .stamped = true},
      {.name = "same version", .user_version = u"322", .common_version = u"322", .stamped = true},
      {.name = "older major", .user_version = u"222", .common_version = u"322", .stamped = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(common_);
    DeleteFileW(user_);
    SetKey(user_, u"Other", u"1");
    SetKey(common_, u"Other", u"1");
    // The version is in the section "us", while the stamps are in the printer's own section.
    // Writing it to kSection would look like a missing version.
    if (c.user_version != nullptr) SetKey(user_, u"KstVersion", c.user_version, u"us");
    if (c.common_version != nullptr) SetKey(common_, u"KstVersion", c.common_version, u"us");
    EXPECT_TRUE(InstRefreshConnectionSetup(printer_, 2, Info2(), nullptr));
    EXPECT_EQ(Key(user_, kInstDrvInstTimeKey), c.stamped ? kNow : u"-");
  }
}

// A connection's client folder decides whether its setup is refreshed,
// and its "KstVersion" which road the refresh takes.
class InstClientFolder : public InstUpgrade {
 protected:
  // The connection leads to a printer shared in the same test, so both ends are at hand. The base
  // fixture's printer_ stays as the one that is not a connection.
  void SetUp() override {
    InstUpgrade::SetUp();
    TerminalServer(false);
    // Comes after TerminalServer, which sets the major version to 5.
    SetFact("OsMajor", u"10");
    shared_ = stg_testing::InstallPrinter(
        {.name = u"Shared", .share = u"Shared", .data_text = stg_testing::DemoDescriptionText()});
    ASSERT_NE(shared_, nullptr);
    connection_ = stg_testing::ConnectPrinter(u"\\\\PRINTSRV\\Shared");
    ASSERT_NE(connection_, nullptr);
  }
  void TearDown() override {
    // Either handle may be null when SetUp stopped early. The connection is closed before the
    // printer it leads to.
    if (connection_ != nullptr) ClosePrinter(connection_);
    if (shared_ != nullptr) ClosePrinter(shared_);
    InstUpgrade::TearDown();
  }
  HANDLE shared_ = nullptr;
  HANDLE connection_ = nullptr;
};

// A client folder that cannot be resolved is not an error: the check answers TRUE and must not
// create the connection's INI. A local printer gets the same answer.
TEST_F(InstClientFolder, UnresolvedFolderTouchesNothing) {
  // Info2() reads only printer_, so the connection's record is fetched here and has to be freed by
  // the test.
  auto* info2 = static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(connection_, 2));
  ASSERT_NE(info2, nullptr);
  WCHAR ini[kEnvPathChars] = {};
  ASSERT_TRUE(EnvGetPrivateIniPathForPrinter(ini, FALSE, connection_));
  DeleteFileW(ini);
  EXPECT_TRUE(InstCheckClientFolder(connection_, info2, nullptr));
  EXPECT_FALSE(EnvFileExists(ini));
  EXPECT_TRUE(InstCheckClientFolder(printer_, Info2(), nullptr));  // not a connection
  StgFreeMem(info2);
}

// A connection's driver upgrade on a terminal server only marks the
// common copy; once marked, a new driver version installs the bundle's
// files again and records the version.
TEST_F(InstClientFolder, ConnectionUpgradeOnATerminalServer) {
  // Puts the system version back to 5.1 as well, undoing the newer one that SetUp chose.
  TerminalServer(true);
  WCHAR ini[kEnvPathChars] = {};
  WCHAR section[kEnvSectionChars] = {};
  ASSERT_TRUE(InstGetPrinterPrivateIniPath(connection_, nullptr, kInstIniCommon, ini, nullptr));
  // The connection's section is not assumed to be kSection, so it is looked up and passed to each
  // Key and SetKey call below.
  ASSERT_TRUE(InstGetSectionFor(connection_, nullptr, section, kEnvSectionChars));
  const struct Case {
    const char* name = "";
    const char16_t* batch_done = nullptr;
    const char16_t* installed = nullptr;
    // The mark is 1 at the end of all three cases: the first sets it, the other two keep it.
    const char16_t* batch_after = u"1";
  } cases[] = {
      {.name = "first upgrade: marked"},
      {.name = "marked, older driver: brought up", .batch_done = u"1", .installed = u"7.60"},
      {.name = "marked, current driver", .batch_done = u"1", .installed = u"7.70"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(ini);
    SetKey(ini, u"Other", u"1", section);
    if (c.batch_done != nullptr) SetKey(ini, kInstBatchInstallDoneValue, c.batch_done, section);
    if (c.installed != nullptr) SetKey(ini, kInstDrvInstVersionKey, c.installed, section);
    EXPECT_TRUE(InstCheckUpgrade(connection_, 1, nullptr, nullptr));
    EXPECT_EQ(Key(ini, kInstBatchInstallDoneValue, section), c.batch_after);
    // The version ends at 7.70 whether it was missing, 7.60 or already 7.70 before the check.
    EXPECT_EQ(Key(ini, kInstDrvInstVersionKey, section), u"7.70");
  }
}

TEST_F(InstClientFolder, RefreshRoadsByTheStoredVersion) {
  // Setup carries the private INI over itself.
  const char* kSetupCarryOver = "InstCarryOverPrinterIni version-only=0";
  // The stored KstVersion is compared with 322. 222 differs in the first digit and needs a new
  // setup; 321 differs only in the rest and is brought up in place. At 322 the driver version
  // decides: 7.70 needs nothing, 7.60 a carry-over.
  const struct Case {
    const char* name = "";
    const char16_t* stored = nullptr;
    const char16_t* installed = u"7.70";
    std::vector<std::string> calls{};
    // Whether both versions are written after the work. The road that makes no calls leaves the
    // INI as it was.
    bool marked = true;
  } cases[] = {
      {.name = "missing: a new setup", .calls = {"InstSetupPrinter mode=2", kSetupCarryOver}},
      {.name = "older major: a new setup",
       .stored = u"222",
       .calls = {"InstSetupPrinter mode=2", kSetupCarryOver}},
      {.name = "older minor: in place",
       .stored = u"321",
       .calls = {"InstResaveListFiles", "InstCarryOverPrinterIni version-only=1"}},
      {.name = "same version, same driver: nothing",
       .stored = u"322",
       .calls = {},
       .marked = false},
      {.name = "same version, other driver: carried over",
       .stored = u"322",
       .installed = u"7.60",
       .calls = {"InstCarryOverPrinterIni version-only=1"}},
  };
  // Path and section are handed to the function, so any file will do. The section "S" shows that
  // it uses what it is given and not the printer's name.
  const std::u16string ini = std::u16string(common_folder_) + u"client.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(ini.c_str());
    SetKey(ini.c_str(), kInstDrvInstVersionKey, c.installed, u"S");
    if (c.stored != nullptr) SetKey(ini.c_str(), u"KstVersion", c.stored, u"S");
    // Created inside the loop, so a case is judged by its own calls only.
    ScopedCallRecorder recorder;
    EXPECT_TRUE(InstRefreshClientFolderSetup(printer_, ini.c_str(), u"S", Info2(), nullptr));
    std::vector<std::string> calls;
    // Only the three calls that tell the roads apart are kept, in order. The part from " flags="
    // on is cut off, so the table depends on the mode and not on the flags.
    for (const std::string& call :
         recorder.Only({"InstSetupPrinter", "InstResaveListFiles", "InstCarryOverPrinterIni"}))
      calls.push_back(call.substr(0, call.find(" flags=")));
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(Key(ini.c_str(), u"KstVersion", u"S"),
              c.marked ? u"322" : (c.stored != nullptr ? c.stored : u"-"));
    EXPECT_EQ(Key(ini.c_str(), kInstDrvInstVersionKey, u"S"), c.marked ? u"7.70" : c.installed);
  }
}

// Two users of one printer on a terminal server: the administrator sets
// it up, a plain user's first entry fills the user's own copy, a second
// entry leaves it, and a new setup by the administrator refreshes it on
// the user's next entry.
TEST_F(InstUpgrade, SecondUserFollowsTheAdministratorsSetups) {
  // Caller and clock change together, so a stamp shows not only when a copy was written but also
  // in whose step.
  const auto as = [&](const char16_t* user, bool admin, const char16_t* now) {
    platform::SetCallerOverride(std::u16string(user), admin);
    SetFact("LocalTime", now);
  };
  // Enters as an application does that asks for the default settings: DM_OUT_BUFFER without a
  // prompt shows no dialog, and IDOK means success. The upgrade check runs on the way.
  const auto enter = [&] {
    tavo_test::GuardedBuffer out(kStgDevmodeSize);
    WCHAR name[] = u"Office";
    return UiDocumentProperties(nullptr, printer_, name,
                                reinterpret_cast<DEVMODEW*>(out.bytes.data()), nullptr,
                                DM_OUT_BUFFER);
  };
  as(u"admin", true, u"20270101100000");
  // The administrator's setup stamps the common copy with 10:00, the time that the user's later
  // stamps are measured against.
  ASSERT_TRUE(UiPrinterEvent(u"Office", PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0));
  EXPECT_EQ(Key(common_, kInstDrvInstTimeKey), u"20270101100000");
  // What the model bundle's step leaves in the common copy: its names and
  // a preset list.
  const std::u16string bundle = std::u16string(common_folder_) + u"TAVODEF.KSB";
  const std::u16string preset = std::u16string(common_folder_) + u"P1.ksr";
  SetKey(common_, u"DefaultKst", bundle.c_str());
  SetKey(common_, u"BatchInstKst", bundle.c_str());
  SetKey(common_, u"Count", u"1");
  SetKey(common_, u"PresetList0", preset.c_str());
  SetKey(common_, u"PresetList0Name", u"One");
  // Creates the preset file itself; the list entry alone would leave nothing to copy into the
  // user's folder.
  SetKey(preset.c_str(), u"Setting", u"p1");

  as(u"alice", false, u"20270101110000");
  WCHAR alice[kEnvPathChars] = {};
  // Looked up again under the new caller. user_ was found in SetUp for the default caller, and the
  // next line makes sure that the two differ.
  ASSERT_TRUE(InstGetPrinterPrivateIniPath(printer_, nullptr, kInstIniPerUser, alice, nullptr));
  ASSERT_NE(std::u16string(alice), std::u16string(user_));
  // A user has a profile folder; the per-user folder in it is made by the
  // first entry.
  const std::u16string profile =
      std::u16string(alice).substr(0, std::u16string(alice).rfind(u"\\_tavo"));
  ASSERT_TRUE(MakeFolders(profile));
  // Makes sure that the lookup alone has not created the file, so what is read below comes from
  // the entry.
  EXPECT_FALSE(EnvFileExists(alice));
  EXPECT_EQ(enter(), IDOK);
  // The copy gets the time of the user's entry, 11:00, not the administrator's 10:00. It is
  // therefore newer than the common copy and counts as current.
  EXPECT_EQ(Key(alice, kInstDrvInstTimeKey), u"20270101110000");
  EXPECT_EQ(Key(alice, kInstDrvInstVersionKey), u"7.70");
  WCHAR alice_folder[kEnvPathChars] = {};
  ASSERT_TRUE(
      InstGetPrinterPrivateIniPath(printer_, nullptr, kInstIniPerUser, alice, alice_folder));
  // The entry already points into the user's folder after the first entry: filling the copy moves
  // the list and its preset file along.
  EXPECT_EQ(Key(alice, u"PresetList0"), std::u16string(alice_folder) + u"P1.ksr");
  EXPECT_EQ(Key((std::u16string(alice_folder) + u"P1.ksr").c_str(), u"Setting"), u"p1");

  as(u"alice", false, u"20270101113000");
  EXPECT_EQ(enter(), IDOK);  // the list is found per-user: marked corrected
  EXPECT_EQ(Key(alice, kInstTsIniDoneKey), u"1");
  // Taken after the second entry, because that one still adds the marker. From here on an entry
  // with nothing to do must not change a byte.
  const auto settled = FileBytes(alice);
  as(u"alice", false, u"20270101114000");
  EXPECT_EQ(enter(), IDOK);
  EXPECT_EQ(FileBytes(alice), settled);
  // Still the time of the first entry: neither 11:30 nor 11:40 was written, since an entry that
  // finds the copy current does not stamp it.
  EXPECT_EQ(Key(alice, kInstDrvInstTimeKey), u"20270101110000");

  as(u"admin", true, u"20270101120000");
  // With the mark the newer common stamp, 12:00 against the user's 11:00, compares as 3 and forces
  // the refresh. Without it the result would be 2, which also depends on the settings-file
  // versions.
  SetAdminChange(1);
  ASSERT_TRUE(UiPrinterEvent(u"Office", PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0));
  as(u"alice", false, u"20270101130000");
  EXPECT_EQ(enter(), IDOK);
  // Refreshed by the user's own entry at 13:00, not by the administrator's setup at 12:00.
  EXPECT_EQ(Key(alice, kInstDrvInstTimeKey), u"20270101130000");
  EXPECT_FALSE(EnvFileExists(user_));  // the administrator's own copy was never made
}

}  // namespace
