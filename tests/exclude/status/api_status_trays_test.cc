// The tray information, cover, chapter, folding and print-macro status codes
// through the dispatcher, each record in a guarded buffer of its documented
// size.
#include "exclude/status/api_status_trays.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_edit.h"
#include "common/env/ini_paths.h"
#include "common/env/ini_refusals.h"
#include "common/env/preset_list.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_driver.h"
#include "exclude/status/api_status_stores.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/exclude/status/api_status_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"
#include "tests/support/whole_file.h"

namespace api_testing {
namespace {

constexpr uint32_t kTrayInfo = 63;
constexpr uint32_t kBackCover = 64;
constexpr uint32_t kReverseCover = 65;
constexpr uint32_t kChapters = 67;
constexpr uint32_t kFolding = 79;
constexpr uint32_t kMacros = 262;

// 1200-dpi dots as 0.1 mm (the demo user's display unit), rounded up.
uint32_t Tenths(uint32_t dots) { return (dots * 254 + 1199) / 1200; }
// The same as 0.01 inch.
uint32_t Hundredths(uint32_t dots) { return (dots * 100 + 1199) / 1200; }

class TrayStatusTest : public StatusTest {
 protected:
  // A set of `code` with words from byte 4 on (and the switch at 28 when
  // given); the record stays with the test for a look afterwards.
  int32_t Set(uint32_t code, uint32_t version, const std::vector<uint32_t>& words,
              uint32_t switch_field = 0) {
    Record record(code, version);
    for (size_t i = 0; i < words.size(); ++i) record.U32(4 + 4 * i, words[i]);
    if (record.size == 32) record.U32(28, switch_field);
    const int32_t result =
        ApiSetStatus(handle_, static_cast<int32_t>(code), record.data(), nullptr, 1);
    EXPECT_TRUE(record.GuardsIntact());
    return result;
  }
  Record Get(uint32_t code, uint32_t version, const std::vector<uint32_t>& words = {},
             int32_t expected = 32) {
    Record record(code, version);
    for (size_t i = 0; i < words.size(); ++i) record.U32(4 + 4 * i, words[i]);
    EXPECT_EQ(ApiGetStatus(handle_, static_cast<int32_t>(code), record.data(), version), expected);
    EXPECT_TRUE(record.GuardsIntact());
    return record;
  }
  // The chapter limits setup writes into the private INI.
  void WriteChapterLimits() {
    for (const auto& [key, value] :
         {std::pair{u"wdmChapterMax", u"16"}, std::pair{u"wdmChapterTrayMax", u"3"}})
      ASSERT_TRUE(
          EnvIniWriteString(EnvGetListSectionName(ctx_), key, value, EnvGetPrivateIniPath(ctx_)));
  }
  std::vector<uint8_t> DevmodePart() const {
    return std::vector<uint8_t>(ctx_->block->bytes, ctx_->block->bytes + 1236);
  }
};

// --- Tray information -------------------------------------------------------------

// A source capability 2 does not list is refused with last error 7 and the
// record's fields stay as they were.
TEST_F(TrayStatusTest, AnUnlistedTrayIsRefused) {
  Record record(kTrayInfo, 1);
  record.U32(4, 9999);
  record.U32(8, 0x12345678);
  EXPECT_EQ(ApiGetStatus(handle_, kTrayInfo, record.data(), 1), -1);
  EXPECT_EQ(LastError(), 7);
  EXPECT_EQ(record.U32(8), 0x12345678u);
  EXPECT_TRUE(record.GuardsIntact());
  EXPECT_EQ(ApiGetStatus(handle_, kTrayInfo, nullptr, 1), 56);
}

// The bypass tray (source 4) sits at positions 27 and 28; the second counts
// only while the Judge program of option 8 of the paper source answers 0,
// and the demo description has none. Its ranges are the default table's, in
// 0.1 mm.
TEST_F(TrayStatusTest, TheBypassTrayReportsItsPositionAndTheDefaultRanges) {
  for (uint32_t pos : {27u, 28u}) {
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTray1Paper + pos, pos));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTrayOrient0 + pos, pos == 27 ? 1 : 0));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTray1Media + pos, pos + 100));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTrayLock0 + pos, pos == 27 ? 1 : 0));
  }
  Record r = Get(kTrayInfo, 1, {4}, 56);
  EXPECT_EQ(r.U32(0), 1u);
  EXPECT_EQ(r.U32(4), 4u);
  EXPECT_EQ(r.U32(8), 27u);
  EXPECT_EQ(r.U32(12), 1u);
  EXPECT_EQ(r.U32(16), 127u);
  EXPECT_EQ(r.U32(20), 1u);
  const uint32_t kind1[] = {20410, 6992, 14032, 3306};
  const uint32_t kind2[] = {14032, 6992, 14032, 6992};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.U32(24 + 4 * i), Tenths(kind1[i]));
    EXPECT_EQ(r.U32(40 + 4 * i), Tenths(kind2[i]));
  }
}

// A description whose paper-source node has a Judge program for option 8
// that answers 0 at one copy and 1 above: position 28 of the bypass tray
// counts (and, being later, overwrites position 27) only at one copy.
TEST_F(TrayStatusTest, TheSecondBypassPositionFollowsTheJudgeOfOption8) {
  // The item's option token is any name whose option value is 8.
  UseDescription(stg_testing::ReplaceLine(
      stg_testing::DemoDescriptionText(), "*Exclusive: {",
      "*Judge 18=SeveralCopies: TVX_IDC_PRESET_SPIN_COPIES > 1\n"
      "*Item 8=SourceItems: {{TDMLOCKPRNMETHOD_8 SeveralCopies NULL NULL}}\n"
      "*Exclusive: {\n"
      "  {TVX_IDC_PRESET_CONTROL20 NULL NULL SourceItems NULL NULL NULL NULL}"));
  for (uint32_t pos : {27u, 28u}) {
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTray1Paper + pos, pos));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTrayOrient0 + pos, pos == 27 ? 1 : 0));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTray1Media + pos, pos + 100));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTrayLock0 + pos, pos == 27 ? 1 : 0));
  }
  for (const auto& [copies, pos] : {std::pair{1u, 28u}, {2u, 27u}}) {
    SCOPED_TRACE(copies);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, copies));
    Record r = Get(kTrayInfo, 1, {4}, 56);
    EXPECT_EQ(r.U32(8), pos);
    EXPECT_EQ(r.U32(12), pos == 27 ? 1u : 0u);
    EXPECT_EQ(r.U32(16), pos + 100);
    EXPECT_EQ(r.U32(20), pos == 27 ? 1u : 0u);
  }
}

// The large-capacity tray (source 11) is listed once its option is
// installed. It sits at position 25, and its ranges are the default table's
// own rows for source 11, in the user's display unit: 0.1 mm, or 0.01 inch.
TEST_F(TrayStatusTest, TheLargeCapacityTrayReportsItsDefaultRangesInDisplayUnits) {
  Record absent(kTrayInfo, 1);
  absent.U32(4, 11);
  EXPECT_EQ(ApiGetStatus(handle_, kTrayInfo, absent.data(), 1), -1) << "not installed";
  EXPECT_EQ(LastError(), 7);

  ASSERT_TRUE(StgSetValue(ctx_, kStgIdSourceOptionTypeLCT1, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTray1Paper + 25, 9));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTrayOrient0 + 25, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTray1Media + 25, 3));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTrayLock0 + 25, 1));
  const uint32_t kind1[] = {20410, 8598, 14032, 6046};
  const uint32_t kind2[] = {14032, 8598, 14032, 8598};
  struct Unit {
    const char* name;
    uint64_t setting;
    uint32_t (*convert)(uint32_t);
  };
  const Unit kUnits[] = {{"0.1 mm", 0, Tenths}, {"0.01 inch", 1, Hundredths}};
  for (const Unit& u : kUnits) {
    SCOPED_TRACE(u.name);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmDspUnit, u.setting));
    Record r = Get(kTrayInfo, 1, {11}, 56);
    EXPECT_EQ(r.U32(8), 9u);
    EXPECT_EQ(r.U32(12), 1u);
    EXPECT_EQ(r.U32(16), 3u);
    EXPECT_EQ(r.U32(20), 1u);
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(r.U32(24 + 4 * i), u.convert(kind1[i]));
      EXPECT_EQ(r.U32(40 + 4 * i), u.convert(kind2[i]));
    }
  }
}

// --- Covers ---------------------------------------------------------------------------

// A back cover on both sides needs duplex: last error 15, nothing written.
TEST_F(TrayStatusTest, BackCoverOnBothSidesNeedsDuplex) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectDuplex, 0));
  const std::vector<uint8_t> before = DevmodePart();
  EXPECT_EQ(Set(kBackCover, 1, {3, 1}), -1);
  EXPECT_EQ(LastError(), 15);
  EXPECT_EQ(DevmodePart(), before);
  // Off is written at once.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectBack, 1));
  EXPECT_EQ(Set(kBackCover, 1, {0}), 0) << LastError();
  EXPECT_EQ(Value(kStgIdFuncSelectBack), 0u);
  EXPECT_EQ(Get(kBackCover, 1).U32(4), 0u);
}

TEST_F(TrayStatusTest, ReverseCoverTypeAndTray) {
  ASSERT_EQ(Set(kReverseCover, 1, {2, 3}), 0) << LastError();
  EXPECT_EQ(Value(kStgIdFuncSelectReverseCover), 1u);
  EXPECT_EQ(Value(kStgIdReverseCoverType), 2u);
  EXPECT_EQ(Value(kStgIdReverseCoverInputTray), 3u);
  Record r = Get(kReverseCover, 1);
  EXPECT_EQ(r.U32(4), 2u);
  EXPECT_EQ(r.U32(8), 3u);
  // A tray the node refuses fails and leaves the cover as it was.
  const std::vector<uint8_t> before = DevmodePart();
  EXPECT_EQ(Set(kReverseCover, 1, {1, 9}), -1);
  EXPECT_EQ(DevmodePart(), before);
  // A type code 65 does not know is refused before anything is written.
  EXPECT_EQ(Set(kReverseCover, 1, {3, 3}), -1);
  EXPECT_EQ(DevmodePart(), before);
}

// --- Chapters ---------------------------------------------------------------------------

// Chapter record words from byte 4: on, action, count, n, start, kind,
// tray, print, end (version 2).
struct ChapterCase {
  const char* name;
  int32_t level;
  uint32_t version;
  std::vector<uint32_t> words;
  int32_t result;
  uint32_t count_after;
  uint32_t on_after;
};

TEST_F(TrayStatusTest, ChapterActions) {
  WriteChapterLimits();
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectDuplex, 0));
  // Run in order: each case starts where the one before left the list.
  // The demo has no node for tdmFuncSelectChapter, so the re-import at the
  // end of every set puts it back on its default 0 (its repair row): a set
  // that asks for chapters on fails its check and is rolled back, chapters
  // are kept with the switch field 0.
  const ChapterCase kCases[] = {
      {.name = "on without chapters stays off",
       .level = 16,
       .version = 1,
       .words = {1, 0},
       .result = 0,
       .count_after = 0,
       .on_after = 0},
      {.name = "kind 3 below level 15",
       .level = 14,
       .version = 1,
       .words = {0, 1, 0, 0, 5, 3, 1, 0},
       .result = -1,
       .count_after = 0,
       .on_after = 0},
      {.name = "end page before start page",
       .level = 16,
       .version = 2,
       .words = {0, 1, 0, 0, 5, 3, 1, 0, 4},
       .result = -1,
       .count_after = 0,
       .on_after = 0},
      {.name = "start page past the last",
       .level = 16,
       .version = 1,
       .words = {0, 1, 0, 0, 30001, 1},
       .result = -1,
       .count_after = 0,
       .on_after = 0},
      {.name = "both sides without duplex",
       .level = 16,
       .version = 1,
       .words = {0, 1, 0, 0, 5, 0, 1, 2},
       .result = -1,
       .count_after = 0,
       .on_after = 0},
      {.name = "switch field other than 0 or 1",
       .level = 16,
       .version = 1,
       .words = {2, 1, 0, 0, 5, 1},
       .result = -1,
       .count_after = 0,
       .on_after = 0},
      {.name = "add a plain chapter",
       .level = 16,
       .version = 1,
       .words = {0, 1, 0, 0, 5, 1},
       .result = 0,
       .count_after = 1,
       .on_after = 0},
      {.name = "add a range chapter",
       .level = 16,
       .version = 2,
       .words = {0, 1, 0, 0, 9, 3, 2, 0, 12},
       .result = 0,
       .count_after = 2,
       .on_after = 0},
      {.name = "add with chapters on is rolled back",
       .level = 16,
       .version = 1,
       .words = {1, 1, 0, 0, 20, 1},
       .result = -1,
       .count_after = 2,
       .on_after = 0},
      {.name = "delete past the count",
       .level = 16,
       .version = 1,
       .words = {0, 2, 0, 3},
       .result = -1,
       .count_after = 2,
       .on_after = 0},
      {.name = "delete the first",
       .level = 16,
       .version = 1,
       .words = {0, 2, 0, 1},
       .result = 0,
       .count_after = 1,
       .on_after = 0},
      {.name = "delete the last",
       .level = 16,
       .version = 1,
       .words = {0, 2, 0, 1},
       .result = 0,
       .count_after = 0,
       .on_after = 0},
      {.name = "add again",
       .level = 16,
       .version = 1,
       .words = {0, 1, 0, 0, 2, 1},
       .result = 0,
       .count_after = 1,
       .on_after = 0},
      {.name = "unknown action",
       .level = 16,
       .version = 1,
       .words = {0, 7},
       .result = -1,
       .count_after = 1,
       .on_after = 0},
      {.name = "delete all",
       .level = 16,
       .version = 1,
       .words = {0, 3},
       .result = 0,
       .count_after = 0,
       .on_after = 0},
  };
  for (const ChapterCase& c : kCases) {
    SCOPED_TRACE(c.name);
    InitLevel(c.level);
    EXPECT_EQ(Set(kChapters, c.version, c.words), c.result) << LastError();
    InitLevel(16);
    EXPECT_EQ(Value(kStgIdChapterNum), c.count_after);
    EXPECT_EQ(Value(kStgIdFuncSelectChapter), c.on_after);
  }
}

// Where the description describes the chapter switch and the back cover,
// their sets keep what they write: chapters on with a chapter in the list,
// a back cover of type 2 from tray 3. On the demo, which describes neither
// switch, the re-import at the end of the set puts each switch back by its
// repair row, the check finds it off and the set is rolled back (the demo
// does describe the back cover's tray, so only the switch refuses it).
TEST_F(TrayStatusTest, ChaptersOnAndTheBackCoverWhereTheDescriptionDescribesThem) {
  // Appended in place: gcc 12 at -O1 takes a temporary chain for an
  // overflow of the short-string buffer (a false -Wstringop-overflow).
  std::string switches;
  switches.append(
      "*OpenUI *TVX_IDC_COVER_CONTROL12: Numeric\n*NumericValue: 0 \"0 0 0 1 1\"\n"
      "*CloseUI: *TVX_IDC_COVER_CONTROL12\n"
      "*OpenUI *TVX_IDC_COVER_STATIC_TRAY2_NORMAL: Numeric\n*NumericValue: 0 \"0 0 0 1 1\"\n"
      "*CloseUI: *TVX_IDC_COVER_STATIC_TRAY2_NORMAL\n"
      "*OpenUI *TVX_IDC_FREESIZE_CONTROL19: Numeric\n*NumericValue: 0 \"0 0 0 3 1\"\n"
      "*CloseUI: *TVX_IDC_FREESIZE_CONTROL19\n");
  for (const bool described : {true, false}) {
    SCOPED_TRACE(described ? "described" : "not described");
    UseVariant(described ? switches : std::string());
    WriteChapterLimits();
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectDuplex, 0));
    ASSERT_EQ(Set(kChapters, 1, {0, 1, 0, 0, 5, 1}), 0) << LastError();
    EXPECT_EQ(Set(kChapters, 1, {1, 0}), described ? 0 : -1) << LastError();
    EXPECT_EQ(Value(kStgIdFuncSelectChapter), described ? 1u : 0u);
    EXPECT_EQ(Value(kStgIdChapterNum), 1u);

    EXPECT_EQ(Set(kBackCover, 1, {2, 3}), described ? 0 : -1) << LastError();
    EXPECT_EQ(Value(kStgIdFuncSelectBack), described ? 1u : 0u);
    if (!described) continue;
    EXPECT_EQ(Value(kStgIdBackCoverType), 2u);
    EXPECT_EQ(Value(kStgIdBackCoverInputTray), 3u);
    const Record r = Get(kBackCover, 1);
    EXPECT_EQ(r.U32(4), 2u);
    EXPECT_EQ(r.U32(8), 3u);
  }
}

// The cover check holds only while the switch agrees with the record: a
// cover asked for (type field 1-3) needs its switch on, "off" (0) needs it
// off. A switch the repair turned off after the set fails the set even
// though type and tray were kept.
TEST_F(TrayStatusTest, CoverCheckNeedsTheSwitchToAgree) {
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t on;
    uint32_t field;
    int expected;
  };
  const Case cases[] = {
      {"back cover on", kBackCover, 1, 2, 1},
      {"back cover asked for, switch off", kBackCover, 0, 2, -1},
      {"back cover off", kBackCover, 0, 0, 1},
      {"back cover off asked for, switch on", kBackCover, 1, 0, -1},
      {"reverse cover on", kReverseCover, 1, 2, 1},
      {"reverse cover asked for, switch off", kReverseCover, 0, 2, -1},
      {"reverse cover off", kReverseCover, 0, 0, 1},
  };
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdBackCoverType, 2));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdBackCoverInputTray, 3));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdReverseCoverType, 2));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdReverseCoverInputTray, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(
        ctx_, c.code == kBackCover ? kStgIdFuncSelectBack : kStgIdFuncSelectReverseCover, c.on));
    Record record(c.code, 1);
    record.U32(4, c.field);
    record.U32(8, 3);
    record.U32(12, Value(kStgIdExtOutput2ReverseCoverOutside));
    EXPECT_EQ(ApiCheckCovers(ctx_, c.code, record.data(), nullptr, 1), c.expected);
    EXPECT_TRUE(record.GuardsIntact());
  }
}

// A get reads chapter n back through the list; n past the count is
// refused with last error 7, a version-2 record at level 14 with 6.
TEST_F(TrayStatusTest, ChapterGet) {
  WriteChapterLimits();
  ASSERT_EQ(Set(kChapters, 2, {0, 1, 0, 0, 9, 3, 2, 0, 12}), 0) << LastError();
  Record r = Get(kChapters, 2, {0, 0, 0, 1}, 40);
  EXPECT_EQ(r.U32(4), 0u);
  EXPECT_EQ(r.U32(12), 1u);
  EXPECT_EQ(r.U32(20), 9u);
  EXPECT_EQ(r.U32(24), 3u);
  EXPECT_EQ(r.U32(28), 2u);
  EXPECT_EQ(r.U32(36), 12u);
  EXPECT_EQ(Get(kChapters, 1, {}, 36).U32(12), 1u);

  Record past(kChapters, 1);
  past.U32(16, 2);
  EXPECT_EQ(ApiGetStatus(handle_, kChapters, past.data(), 1), -1);
  EXPECT_EQ(LastError(), 7);
  InitLevel(14);
  Record v2(kChapters, 2);
  EXPECT_EQ(ApiGetStatus(handle_, kChapters, v2.data(), 2), -1);
  EXPECT_EQ(LastError(), 6);
  EXPECT_TRUE(past.GuardsIntact());
  EXPECT_TRUE(v2.GuardsIntact());
}

// --- Folding ----------------------------------------------------------------------------

TEST_F(TrayStatusTest, FoldingTypesVariantsAndOff) {
  ASSERT_EQ(Set(kFolding, 1, {6, 2, 3}), 0) << LastError();
  EXPECT_EQ(Value(kStgIdFunc2SelectFolding), 1u);
  EXPECT_EQ(Value(kStgIdFoldingType), 6u);
  EXPECT_EQ(Value(kStgIdFoldingCustomType), 2u);
  EXPECT_EQ(Value(kStgIdFunc2SelectFoldingPunch), 1u);
  EXPECT_EQ(Value(kStgIdFunc2SelectFoldingCorner), 1u);
  Record on = Get(kFolding, 1);
  EXPECT_EQ(on.U32(4), 6u);
  EXPECT_EQ(on.U32(8), 2u);
  EXPECT_EQ(on.U32(12), 3u);

  // A variant the node refuses fails the whole set.
  EXPECT_EQ(Set(kFolding, 1, {5, 9, 0}), -1);
  EXPECT_EQ(Value(kStgIdFoldingType), 6u);

  // 255 turns folding off and writes nothing else.
  EXPECT_EQ(Set(kFolding, 1, {255, 3, 0}), 0) << LastError();
  EXPECT_EQ(Value(kStgIdFunc2SelectFolding), 0u);
  EXPECT_EQ(Value(kStgIdFoldingType), 6u);
  EXPECT_EQ(Value(kStgIdFoldingCustomType), 2u);
  EXPECT_EQ(Value(kStgIdFunc2SelectFoldingPunch), 1u);
  Record off = Get(kFolding, 1);
  EXPECT_EQ(off.U32(4), 255u);
}

// --- Print macros ---------------------------------------------------------------------

// User macro 160 saves the quality settings as the interface's set 128, once
// the set commits.
TEST_F(TrayStatusTest, UserMacro160SavesQualitySet128) {
  WCHAR dir[MAX_PATH];
  ASSERT_GT(EnvGetDataDirectory(dir, MAX_PATH, ctx_), 0u);
  ASSERT_TRUE(EnvAddQualityListEntry(ctx_, (std::u16string(dir) + u"\\user.ksq").c_str(), u"U"));
  ASSERT_TRUE(ApiAddQualityEntry(ctx_));
  WCHAR path[MAX_PATH] = {};
  ctx_->printer = ctx_->printer2 = printer_;
  ASSERT_TRUE(EnvReadListFilePath(ctx_, u"QualityList128", path, MAX_PATH));
  ctx_->printer = ctx_->printer2 = nullptr;
  const std::string file = *platform::MapPath(path);
  std::filesystem::remove(file);

  ASSERT_EQ(Set(kMacros, 1, {0, 0, 160}, 1), 0) << LastError();
  EXPECT_EQ(Value(kStgIdUseUserMacro), 1u);
  EXPECT_EQ(Value(kStgIdUserPrintMacro), 160u);
  EXPECT_TRUE(std::filesystem::exists(file));
  Record r = Get(kMacros, 1);
  EXPECT_EQ(r.U32(12), 160u);
  EXPECT_EQ(r.U32(28), 1u);
}

// A commit that fails at a later store puts every store its earlier writes
// reached back as it was: an INI key that was absent is absent again, the
// quality set's file that did not exist does not exist; a quality set that
// cannot be written fails the commit like any other store.
TEST_F(TrayStatusTest, AFailedCommitLeavesEveryStoreAsItWas) {
  WCHAR dir[MAX_PATH];
  ASSERT_GT(EnvGetDataDirectory(dir, MAX_PATH, ctx_), 0u);
  ASSERT_TRUE(EnvAddQualityListEntry(ctx_, (std::u16string(dir) + u"\\user.ksq").c_str(), u"U"));
  ASSERT_TRUE(ApiAddQualityEntry(ctx_));
  ctx_->printer = ctx_->printer2 = printer_;
  WCHAR path[MAX_PATH] = {};
  ASSERT_TRUE(EnvReadListFilePath(ctx_, u"QualityList128", path, MAX_PATH));
  const std::string file = *platform::MapPath(path);
  std::filesystem::remove(file);
  LPCWSTR ini = EnvGetPrivateIniPath(ctx_);
  LPCWSTR section = EnvGetPrinterSectionName(ctx_);
  auto preview_key = [&] { return EnvIniReadInt(section, u"PreviewPrint", -1, ini); };
  auto user_code_data = [&] {
    DWORD type = 0, needed = 0;
    return GetPrinterDataW(printer_, u"JCUserCode", &type, nullptr, 0, &needed);
  };
  ASSERT_EQ(preview_key(), -1);
  ASSERT_EQ(user_code_data(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPreviewPrint, 1));

  struct Case {
    const char* name;
    void (*fail)();
  } cases[] = {
      {"the last printer-data write refused", [] { platform::test::FailPrinterDataWriteAt(1); }},
      {"a full disk", [] { platform::test::FailNextWrites(-1, ERROR_DISK_FULL); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApiOpenStoreQueue(ctx_);
    ApiStoreSetting(ctx_, kStgIdPreviewPrint);
    ApiStoreQualitySet(ctx_, 128);
    ApiStoreUserCodeData(ctx_);
    c.fail();
    bool rolled_back = false;
    EXPECT_FALSE(ApiCommitStoreQueue(ctx_, [&] { rolled_back = true; }));
    platform::test::ClearFileFaults();
    platform::test::ResetSpoolerFaults();
    EXPECT_TRUE(rolled_back);
    EXPECT_EQ(preview_key(), -1);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(user_code_data(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  // Without a fault the three stores take the writes.
  ApiOpenStoreQueue(ctx_);
  ApiStoreSetting(ctx_, kStgIdPreviewPrint);
  ApiStoreQualitySet(ctx_, 128);
  ApiStoreUserCodeData(ctx_);
  EXPECT_TRUE(ApiCommitStoreQueue(ctx_, nullptr));
  EXPECT_EQ(preview_key(), 1);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(user_code_data(), static_cast<DWORD>(ERROR_MORE_DATA));
  ctx_->printer = ctx_->printer2 = nullptr;
}

// A commit whose INI writes the bound of the private INI refused wrote
// nothing there: it fails, and the file is left as it was, whether the file
// was past the bound already or the writes would have grown it past.
TEST_F(TrayStatusTest, ACommitTheIniBoundRefusedFails) {
  ctx_->printer = ctx_->printer2 = printer_;
  LPCWSTR ini = EnvGetPrivateIniPath(ctx_);
  const std::string file = *platform::MapPath(ini);
  LPCWSTR section = EnvGetPrinterSectionName(ctx_);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPreviewPrint, 1));
  const std::string body = "[" + Utf16ToUtf8(section) + "]\r\nPreviewPrint=0\r\n;";
  struct Case {
    const char* name;
    uint64_t size;
  };
  const Case cases[] = {
      {"a file past the bound", kEnvMaxIniFileBytes + 1},
      {"a write that would grow it past", kEnvMaxIniFileBytes - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = body + std::string(c.size - body.size() - 2, 'x') + "\r\n";
    ASSERT_TRUE(platform::WriteFileAtomic(file, before));
    ApiOpenStoreQueue(ctx_);
    ApiStoreSettingsAll(ctx_);
    bool rolled_back = false;
    EXPECT_FALSE(ApiCommitStoreQueue(ctx_, [&] { rolled_back = true; }));
    EXPECT_TRUE(rolled_back);
    EXPECT_EQ(tavo_test::TryReadWholeFile(file), before);
  }
  EnvTakeIniRefusals();
  ctx_->printer = ctx_->printer2 = nullptr;
}

// Without the user macro the print macro is written; a value its node
// refuses fails the set and leaves the settings as they were.
TEST_F(TrayStatusTest, PrintMacroWithoutTheUserMacro) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdUseUserMacro, 1));
  const std::vector<uint8_t> before = DevmodePart();
  EXPECT_EQ(Set(kMacros, 1, {0, 0, 999}, 1), -1);
  EXPECT_EQ(DevmodePart(), before);
}

}  // namespace
}  // namespace api_testing
