// Status get and set: the dispatcher's failures and version rules, the
// transaction's rollback of the settings and the stores, and what a set
// leaves behind.
#include "exclude/status/api_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/env/ini_paths.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_levels.h"
#include "exclude/status/api_status_stores.h"
#include "exclude/status/api_status_tables.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/exclude/status/api_status_fixture.h"
#include "tests/support/machine_files.h"

namespace api_testing {
namespace {

using tavo_test::HostFile;

constexpr uint32_t kCopies = 9;
constexpr uint32_t kOrderlyOutput = 23;  // grayed without the finisher
constexpr uint32_t kWhitePaper = 24;     // disabled without the finisher
constexpr uint32_t kSecurity = 31;
constexpr uint32_t kProof = 30;
constexpr uint32_t kPlanes = 35;

TEST(StatusVersions, GetAndSetComparisons) {
  struct GetCase {
    uint32_t driver, caller;
    int expected;
  };
  const GetCase gets[] = {{1, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 2, 1}, {1, 2, 2}, {2, 3, 2}};
  for (const GetCase& c : gets) {
    SCOPED_TRACE(std::to_string(c.driver) + " " + std::to_string(c.caller));
    EXPECT_EQ(ApiCompareStatusVersion(c.driver, c.caller), c.expected);
  }
  struct SetCase {
    uint32_t row, record;
    int mode, expected;
  };
  const SetCase sets[] = {{2, 2, 1, 0}, {2, 1, 2, 0}, {2, 0, 2, 0},
                          {2, 3, 1, 1}, {2, 3, 0, 1}, {2, 3, 2, 2}};
  for (const SetCase& c : sets) {
    SCOPED_TRACE(std::to_string(c.record) + " mode " + std::to_string(c.mode));
    EXPECT_EQ(ApiCompareSetVersion(c.row, c.record, c.mode), c.expected);
  }
}

// Each refusal with its last error, from an earlier last error of 77.
TEST_F(StatusTest, FailureTable) {
  struct Case {
    const char* name;
    bool set;
    int32_t code;
    bool record;
    uint32_t version;  // the record's, or the caller's for a get
    int32_t result;
    int32_t last_error;
    bool snapshots;  // a set that got as far as its snapshots clears the bitmap
  };
  const Case cases[] = {
      {"code not supported", true, 263, true, 1, -1, 2, false},
      {"negative code", false, -9, true, 0, -1, 2, false},
      {"code past the tables", false, 300, true, 0, -1, 2, false},
      {"row not enabled", true, 37, true, 1, -1, 2, false},
      {"set without a record", true, 9, false, 1, -1, 5, false},
      {"no set handler", true, 36, true, 1, -1, 100, false},
      {"no get handler", false, 36, true, 0, -1, 77, false},
      {"get with a newer caller", false, 9, true, 2, -1, 6, false},
      {"constraint gate, grayed", true, kOrderlyOutput, true, 1, -1, 7, true},
      {"constraint gate, disabled", true, kWhitePaper, true, 1, -1, 7, true},
      {"presence gate", true, kPlanes, true, 1, -1, 2, true},
      {"colour gate", true, 38, true, 1, -1, 1000, true},
      {"handler refuses the value", true, kCopies, true, 1, -1, 7, true},
      {"a set that passes", true, kCopies, true, 1, 0, 77, true},
      {"a get that passes", false, kCopies, true, 0, 32, 77, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ApiSetLastError(handle_, 77), 1);
    Record record(c.code > 0 ? static_cast<uint32_t>(c.code) : 9, c.set ? c.version : 0);
    // Copies 0 is refused; 2 is taken; planes all on.
    const bool refuse = std::string(c.name) == "handler refuses the value";
    record.U32(4, refuse ? 0 : 2);
    if (c.code == static_cast<int32_t>(kPlanes))
      for (size_t at : {4, 8, 12, 16}) record.U32(at, 1);
    void* data = c.record ? record.data() : nullptr;
    Bitmap bitmap;
    std::fill(bitmap.bytes.begin(), bitmap.bytes.begin() + 64, 0xFF);
    const int32_t result = c.set ? ApiSetStatus(handle_, c.code, data, bitmap.data(), 1)
                                 : ApiGetStatus(handle_, c.code, data, c.version);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(LastError(), c.last_error);
    EXPECT_TRUE(record.GuardsIntact());
    EXPECT_TRUE(bitmap.GuardsIntact());
    // A failure before the snapshots leaves the bitmap alone; after them a
    // failure leaves it zero.
    const size_t set_bits = bitmap.Codes().size();
    if (!c.snapshots) {
      EXPECT_EQ(set_bits, 64u * 8);
    }
    if (c.snapshots && result == -1) {
      EXPECT_EQ(set_bits, 0u);
    }
  }
  // Handle 0 and a handle that is not live: -1, nothing else.
  Record record(kCopies, 1);
  EXPECT_EQ(ApiSetStatus(0, kCopies, record.data(), nullptr, 1), -1);
  EXPECT_EQ(ApiGetStatus(handle_ + 100, kCopies, record.data(), 0), -1);
  EXPECT_EQ(record.U32(4), 0u);
}

TEST_F(StatusTest, ACodeBeyondTheActiveLevelHasNoRow) {
  // The supported bitmap was built for level 16 at enable; level 9 counts
  // high codes only up to 264.
  InitLevel(9);
  Record record(265, 0);
  EXPECT_EQ(ApiGetStatus(handle_, 265, record.data(), 0), -1);
  EXPECT_EQ(LastError(), 100);
}

TEST_F(StatusTest, APrinterThatCannotBeReopenedChangesNothing) {
  const uint64_t copies = Value(kStgIdCopies);
  // Both opens of a set fail; a get opens once.
  platform::test::FailNextSpoolerCalls(2, ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetValue(kCopies, 5), -1);
  EXPECT_EQ(LastError(), 100);
  EXPECT_EQ(Value(kStgIdCopies), copies);
  platform::test::FailNextSpoolerCalls(1, ERROR_ACCESS_DENIED);
  Record record(kCopies, 0);
  EXPECT_EQ(ApiGetStatus(handle_, kCopies, record.data(), 0), -1);
  EXPECT_EQ(LastError(), 100);
}

TEST_F(StatusTest, ASetFallsBackFromAllAccess) {
  // Only the all-access open is refused: the second open serves the set.
  platform::test::FailNextSpoolerCalls(1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetValue(kCopies, 5), 0);
  EXPECT_EQ(Value(kStgIdCopies), 5u);
}

// A get writes the version field and its documented bytes, nothing more.
TEST_F(StatusTest, GetWritesTheVersionFieldAsTheCallerAsks) {
  for (uint32_t version : {0u, 1u}) {
    SCOPED_TRACE(version);
    Record record(kCopies, version);
    std::fill(record.bytes.begin(), record.bytes.begin() + 32, 0xEE);
    EXPECT_EQ(ApiGetStatus(handle_, kCopies, record.data(), version), 32);
    EXPECT_EQ(record.U32(0), 1u);
    EXPECT_EQ(record.U32(4), Value(kStgIdCopies));
    // Bytes 8-31 are reserved: untouched.
    for (size_t i = 8; i < 32; ++i) EXPECT_EQ(record.bytes[i], 0xEE) << i;
    EXPECT_TRUE(record.GuardsIntact());
  }
  // Without a record: the size.
  EXPECT_EQ(ApiGetStatus(handle_, kCopies, nullptr, 0), 32);
  EXPECT_EQ(ApiGetStatus(handle_, 1, nullptr, 0), 824);
}

// Every versioned code reads version 0 alike, at the lowest level that has
// its row and at 16: it needs no level, answers size 0 and fills what a
// version-1 get fills, and the record's version then reads the driver's.
// A version-1 get that fails for another reason than its level fails the
// same with version 0.
TEST_F(StatusTest, VersionZeroGetsFillTheVersionOneFieldsOfEveryCode) {
  for (const ApiStatusRecordSize& sizes : kApiStatusRecordSizes) {
    const uint32_t code = sizes.code;
    int32_t lowest = 1;
    while (ApiCountsOfLevel(lowest).status_low < static_cast<int32_t>(code)) ++lowest;
    for (int32_t level : {lowest, 16}) {
      SCOPED_TRACE("code " + std::to_string(code) + " at level " + std::to_string(level));
      InitLevel(level);
      const uint32_t driver = ApiFindStatusEntry(code)->version;
      const uint32_t v1_bytes = sizes.versions[1].size;
      const int32_t size_one = ApiGetStatus(handle_, static_cast<int32_t>(code), nullptr, 1);
      EXPECT_EQ(ApiGetStatus(handle_, static_cast<int32_t>(code), nullptr, 0),
                size_one == -1 ? -1 : 0);
      // A version-1 record of code 56 has no bytes: the one a get of
      // version 1 writes into gets the room of its version field.
      Record one(code, v1_bytes == 0 ? 2 : 1), zero(code, 0);
      one.U32(0, 1);
      const int32_t by_one = ApiGetStatus(handle_, static_cast<int32_t>(code), one.data(), 1);
      const int32_t one_error = LastError();
      const int32_t by_zero = ApiGetStatus(handle_, static_cast<int32_t>(code), zero.data(), 0);
      EXPECT_TRUE(one.GuardsIntact());
      EXPECT_TRUE(zero.GuardsIntact());
      EXPECT_EQ(zero.U32(0), driver);
      if (by_one == -1 && one_error != 6) {
        EXPECT_EQ(by_zero, -1);
        EXPECT_EQ(LastError(), one_error);
        continue;
      }
      EXPECT_EQ(by_zero, 0) << "last error " << LastError();
      if (by_one != -1) {
        for (size_t i = 4; i < v1_bytes; ++i) EXPECT_EQ(zero.bytes[i], one.bytes[i]) << i;
      }
      // Nothing past the version-1 fields.
      for (size_t i = std::max<size_t>(v1_bytes, 4); i < zero.size; ++i)
        EXPECT_EQ(zero.bytes[i], 0) << i;
    }
  }
  InitLevel(16);
}

TEST_F(StatusTest, ANewerRecordFollowsTheMode) {
  const uint64_t copies = Value(kStgIdCopies);
  Record record(kCopies, 2);
  record.U32(4, 4);
  // Mode 2: the driver's version back, nothing set.
  EXPECT_EQ(ApiSetStatus(handle_, kCopies, record.data(), nullptr, 2), 1);
  EXPECT_EQ(Value(kStgIdCopies), copies);
  // Another mode: set, and the driver's version back.
  EXPECT_EQ(ApiSetStatus(handle_, kCopies, record.data(), nullptr, 1), 1);
  EXPECT_EQ(Value(kStgIdCopies), 4u);
  record.U32(0, 1);
  record.U32(4, 6);
  EXPECT_EQ(ApiSetStatus(handle_, kCopies, record.data(), nullptr, 2), 0);
  EXPECT_EQ(Value(kStgIdCopies), 6u);
}

TEST_F(StatusTest, ASetLeavesThePresetChoice) {
  // The value option code 255 ("no preset") stands for.
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdPresetNo, 255));
  const uint64_t none = Value(kStgIdPresetNo);
  for (uint32_t code : {kCopies, 6u, kSecurity}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPresetNo, 3));
    ASSERT_EQ(SetValue(code, code == 6 ? 2 : 1), 0);
    EXPECT_EQ(Value(kStgIdPresetNo), none);
  }
  // A refused set keeps it.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPresetNo, 3));
  ASSERT_EQ(SetValue(kCopies, 0), -1);
  EXPECT_EQ(Value(kStgIdPresetNo), 3u);
}

// Every file under the machine root by path: its identity, size and times;
// the named mutexes' lock files, which note who holds them, are not stored
// data and are left out.
std::map<std::string, std::string> FilesUnderRoot() {
  std::map<std::string, std::string> files;
  const std::string locks = platform::MachineRoot() + "/locks/";
  for (const auto& e : std::filesystem::recursive_directory_iterator(platform::MachineRoot())) {
    struct stat st;
    if (e.path().string().rfind(locks, 0) == 0) continue;
    if (lstat(e.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    files[e.path().string()] = std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                               std::to_string(st.st_mtim.tv_sec) + "." +
                               std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

// A set of the value a code holds already writes no file: after one set
// has stored what it stores, the same set again leaves every file under
// the machine root as it was.
TEST_F(StatusTest, AnUnchangedSetWritesNoFile) {
  for (const uint32_t copies : {1u, 3u}) {
    SCOPED_TRACE(copies);
    ASSERT_EQ(SetValue(kCopies, copies), 0) << LastError();
    const auto before = FilesUnderRoot();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(SetValue(kCopies, copies), 0) << LastError();
    EXPECT_EQ(FilesUnderRoot(), before);
    Record got(kCopies, 1);
    ASSERT_GE(ApiGetStatus(handle_, static_cast<int32_t>(kCopies), got.data(), 1), 0);
    EXPECT_EQ(got.U32(4), copies);
  }
}

TEST_F(StatusTest, TerminalServerSessionsSetNoJobAction) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTSE, 1));
  EXPECT_EQ(SetValue(kSecurity, 1), -1);
  EXPECT_EQ(LastError(), 1002);
  EXPECT_EQ(Value(kStgIdActionSecurity), 0u);
}

TEST_F(StatusTest, TheColourGateOpensUnderTheUserMacroQuality) {
  EXPECT_EQ(SetValue(38, 1), -1);
  EXPECT_EQ(LastError(), 1000);
  AllowColour();
  EXPECT_EQ(SetValue(38, 1), 0);
  EXPECT_EQ(Value(kStgIdAdjustMode), 1u);
}

// A description whose proof node turns the proof off again: the check of a
// set of code 30 fails after the set wrote the action word.
const char kProofUndone[] =
    "*Judge 230=ProofOn: TVX_IDC_FINISH_CONTROL17 == 1\n"
    "*Action 230=ProofOff: {{TVX_IDC_FINISH_CONTROL17 0}}\n"
    "*Transact 230=UndoProof: {{ProofOn ProofOff}}\n"
    "*Exclusive: {\n"
    "  {TVX_IDC_FINISH_CONTROL17 NULL NULL NULL NULL UndoProof NULL NULL}\n"
    "}\n";

// What a failed set must leave as it was.
struct State {
  std::vector<uint8_t> devmode, area3, chapters;
  std::string ini;
};
State Capture(StgContext* ctx) {
  State s;
  s.devmode.assign(ctx->block->bytes, ctx->block->bytes + 1236);
  const BYTE* area3 = ctx->block->bytes + StgAreaBase(3);
  s.area3.assign(area3, area3 + StgAreaSize(3));
  uint32_t capacity = 0;
  const auto* chapters = reinterpret_cast<const uint8_t*>(StgGetChapterArray(ctx, &capacity));
  if (chapters != nullptr)
    s.chapters.assign(chapters, chapters + (capacity + 1) * sizeof(StgChapterEntry));
  s.ini = HostFile(EnvGetPrivateIniPath(ctx));
  return s;
}
// The settings parts a failed set put back (the private INI is compared by
// the caller: a refused store has no file to compare).
void ExpectSettingsKept(const State& after, const State& before) {
  EXPECT_EQ(after.devmode, before.devmode);
  EXPECT_EQ(after.area3, before.area3);
  EXPECT_EQ(after.chapters, before.chapters);
}

TEST_F(StatusTest, AFailedCheckRollsBackTheSettingsAndTheStores) {
  UseVariant(kProofUndone);
  // Something in the chapter list and the private INI to compare.
  StgChapterEntry* entry = StgGetChapterArray(ctx_, nullptr);
  ASSERT_NE(entry, nullptr);
  entry->page = 7;
  ASSERT_EQ(SetValue(kSecurity, 1), 0);  // a committed set writes its word
  const State before = Capture(ctx_);
  ASSERT_NE(before.ini.find("tdmAction"), std::string::npos);

  Bitmap bitmap;
  EXPECT_EQ(SetValue(kProof, 1, &bitmap), -1);
  EXPECT_EQ(LastError(), 7);
  EXPECT_TRUE(bitmap.Codes().empty());
  const State after = Capture(ctx_);
  ExpectSettingsKept(after, before);
  EXPECT_EQ(after.ini, before.ini);
  EXPECT_EQ(ApiQueuedStoreWrites(ctx_), 0u);
}

// A set whose store refuses the write fails as a failed check does: the
// settings are as before the call, the bitmap is empty, and the same set
// succeeds once the store takes writes again.
TEST_F(StatusTest, AStoreThatRefusesTheWriteFailsTheSet) {
  ASSERT_EQ(SetValue(kCopies, 1), 0) << LastError();
  const auto host = platform::MapPath(EnvGetPrivateIniPath(ctx_));
  ASSERT_TRUE(host);
  const std::string kept = HostFile(EnvGetPrivateIniPath(ctx_));
  ASSERT_NE(kept.find("PrnMethod"), std::string::npos);
  // A folder in the file's place: not even root can write it.
  std::filesystem::remove(*host);
  std::filesystem::create_directories(*host + "/held");
  const State before = Capture(ctx_);

  Bitmap bitmap;
  EXPECT_EQ(SetValue(kCopies, 3, &bitmap), -1);
  EXPECT_EQ(LastError(), 7);
  EXPECT_TRUE(bitmap.Codes().empty());
  const State after = Capture(ctx_);
  ExpectSettingsKept(after, before);
  EXPECT_EQ(Value(kStgIdCopies), 1u);
  EXPECT_EQ(ApiQueuedStoreWrites(ctx_), 0u);

  std::filesystem::remove_all(*host);
  std::ofstream(*host, std::ios::binary) << kept;
  EXPECT_EQ(SetValue(kCopies, 3), 0) << LastError();
  EXPECT_EQ(Value(kStgIdCopies), 3u);
}

// A set reads the printer's stores again: a private INI another process
// changed since the last set is seen, even where what was read before is
// kept (every stamp counts as settled here).
TEST_F(StatusTest, TheNextSetSeesAPrivateIniChangedElsewhere) {
  platform::test::TrustFreshFiles(true);
  ASSERT_EQ(SetValue(kSecurity, 1), 0) << LastError();
  ASSERT_EQ(SetValue(kCopies, 2), 0) << LastError();
  ASSERT_EQ(Value(kStgIdActionSecurity), 1u);
  const auto host = platform::MapPath(EnvGetPrivateIniPath(ctx_));
  ASSERT_TRUE(host);
  std::string text = HostFile(EnvGetPrivateIniPath(ctx_));
  const size_t at = text.find("tdmAction=");
  ASSERT_NE(at, std::string::npos);
  const size_t end = text.find('\r', at);
  // A longer line: a change in place must change the size.
  text.replace(at, end - at, "tdmAction=0000000000");
  std::ofstream(*host, std::ios::binary | std::ios::trunc) << text;
  EXPECT_EQ(SetValue(kCopies, 2), 0) << LastError();
  EXPECT_EQ(Value(kStgIdActionSecurity), 0u);
  platform::test::TrustFreshFiles(false);
}

TEST_F(StatusTest, ACommittedJobActionReachesItsStore) {
  LPCWSTR ini = EnvGetPrivateIniPath(ctx_);
  LPCWSTR section = EnvGetPrinterSectionName(ctx_);
  ASSERT_EQ(SetValue(kSecurity, 1), 0);
  const auto word = EnvIniReadInt(section, u"tdmAction", -1, ini);
  EXPECT_NE(word, -1);
  EXPECT_NE(word, 0);
  // The shared row keeps its own key and type: the write used a copy.
  const StgItemRow* row = StgFindEntry(&ctx_->tables, kStgIdActionSecurity);
  ASSERT_NE(row, nullptr);
  EXPECT_NE(std::u16string_view(row->ini_key == nullptr ? u"" : row->ini_key), u"tdmAction");
  EXPECT_NE(StgTypeCode(row->type), 5u);
}

}  // namespace
}  // namespace api_testing

namespace api_testing {
namespace {

TEST_F(StatusTest, MarginFollowUpAndTheSwitchCheck) {
  // Blocking: codes 14 and 15 while the margin function is on.
  for (uint64_t margin : {0u, 1u}) {
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, margin));
    for (uint32_t code : {14u, 15u, 9u})
      EXPECT_EQ(ApiIsMarginFunctionBlocking(ctx_, code, nullptr), margin == 1 && code != 9 ? 1 : 0)
          << code << " " << margin;
  }
  // Keep or reset: with the margin on the shift stays; off, it is reset.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdShiftMarginY, 120));
  EXPECT_EQ(ApiKeepMarginOrResetShift(ctx_), 1);
  EXPECT_EQ(Value(kStgIdShiftMarginY), 120u);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, 0));
  EXPECT_EQ(ApiKeepMarginOrResetShift(ctx_), 1);
  EXPECT_EQ(Value(kStgIdShiftMarginY), 0u);

  // The switch check: the record's switch field (byte 28) 0, or the switch on.
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t field;
    uint64_t duplex;
    int expected;
  };
  const Case cases[] = {
      {"field 0", 15, 0, 0, 1},
      {"field set, switch off", 15, 1, 0, -1},
      {"field set, switch on", 15, 1, 1, 1},
      {"a code without a switch", 9, 0, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectDuplex, c.duplex));
    Record record(c.code, 1);
    record.U32(28, c.field);
    EXPECT_EQ(ApiStatusSwitchCheck(ctx_, c.code, record.data(), nullptr, 1), c.expected);
  }
}

}  // namespace
}  // namespace api_testing
