/*
 * Pins down how setting values are converted, limited and looked up: lengths against printer dots,
 * paper choices and the scale that follows from them, locks, charset and language codes. Functions
 * that need no context are called straight from case tables. The others run on a hand-built
 * context, where a test writes numbered settings, calls a function and reads its result or the
 * settings it changed. Calls that go out to other layers land in recording functions or in a
 * handler row made by the test.
 */
#include "common/stg/units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/sys_services.h"
#include "common/stg/group_handlers.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/upper_floor.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/core_floor.h"
#include "tests/support/demo_printer.h"
#include "tests/support/hand_context.h"
#include "tests/support/test_root.h"

namespace {

std::string U8(LPCWSTR s) { return Utf16ToUtf8(s != nullptr ? s : u""); }

// Dots are length times resolution, over 254 for tenths of a millimetre or over 100 for hundredths
// of an inch, cut down to an even number. 2100 * 1200 / 254 is 9921.3 and becomes 9920; an unknown
// kind or a zero input gives 0.
TEST(Units, ConversionsKeepEvenDotsThatNeverExceedTheLength) {
  const struct {
    const char* name;
    uint32_t kind, length, resolution, dots;
  } cases[] = {
      {"210.0 mm: 9921 is odd", kStgUnitMm10, 2100, 1200, 9920},
      {"8.50 inch at 600 dpi", kStgUnitInch100, 850, 600, 5100},
      {"8.50 inch at 1200 dpi", kStgUnitInch100, 850, 1200, 10200},
      {"both kind bits count as mm", kStgUnitMm10 | kStgUnitInch100, 2100, 1200, 9920},
      {"unknown kind", 4, 2100, 1200, 0},
      {"no length", kStgUnitMm10, 0, 1200, 0},
      {"no resolution", kStgUnitMm10, 2100, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StgUnitsToDots(c.kind, c.length, c.resolution), c.dots);
  }
  // The way back has to round, since 9920 * 254 / 1200 is 2099.7 and must show as 2100 again.
  EXPECT_EQ(StgDotsToUnits(kStgUnitMm10, 9920, 1200), 2100u);
  EXPECT_EQ(StgDotsToUnits(kStgUnitInch100, 5100, 600), 850u);
  EXPECT_EQ(StgDotsToUnits(4, 9920, 1200), 0u);
  EXPECT_EQ(StgDotsToUnits(kStgUnitMm10, 9920, 0), 0u);

  // Every length survives the way there and back, through an even count
  // that converts back to no more than the length.
  for (uint32_t kind : {kStgUnitMm10, kStgUnitInch100}) {
    // At 1200 dpi a tenth of a millimetre is about 4.7 dots and the cut to an even count loses
    // less than 2, so rounding to the nearest unit can recover the length. A hundredth of an inch
    // is exactly 12 dots. At 600 dpi the millimetre margin would be gone.
    for (uint32_t length = 0; length <= 6000; ++length) {
      const uint32_t dots = StgUnitsToDots(kind, length, 1200);
      ASSERT_EQ(dots % 2, 0u) << kind << " " << length;
      ASSERT_EQ(StgDotsToUnits(kind, dots, 1200), length) << kind << " " << length;
    }
  }
}

TEST(Units, MulDivAndScaleRatioDoNotOverflow) {
  // The second argument divides and the third multiplies: 9920 * 600 / 1200 is 4960. A zero
  // divisor gives 0.
  EXPECT_EQ(StgMulDiv(7, 0, 5), 0u);
  EXPECT_EQ(StgMulDiv(7, 5, 0), 0u);
  EXPECT_EQ(StgMulDiv(9920, 1200, 600), 4960u);
  // c * (a mod b) passes 32 bits here; the quotient itself fits.
  EXPECT_EQ(StgMulDiv(3000000000u, 3500000000u, 3500000000u), 3000000000u);
  EXPECT_EQ(StgMulDiv(4000000000u, 7u, 5u), 2857142857u);
  // A quotient beyond 32 bits saturates instead of wrapping.
  EXPECT_EQ(StgMulDiv(4000000000u, 1u, 2u), UINT32_MAX);

  // Unlike in StgMulDiv, the second argument multiplies and the third divides. A zero divisor
  // gives -1, 9920 * 100 / 14030 = 70.7 is cut to 70, and a result too large for 32 bits stays at
  // INT32_MAX.
  EXPECT_EQ(StgScaleRatio(5, 100, 0), -1);
  EXPECT_EQ(StgScaleRatio(9920, 100, 14030), 70);
  EXPECT_EQ(StgScaleRatio(-50, 100, 200), -25);
  EXPECT_EQ(StgScaleRatio(INT32_MAX, 100, 1), INT32_MAX);
}

// A hand context with the built-in model, on a printer when a test needs one.
class UnitsContext : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = StgGetBuiltinModelInfo();
    // The context only points at the model, so the model has to live in the fixture as long as the
    // context is used.
    hand_.ctx()->model = &model_;
  }
  // An installed floor belongs to no single context, so it has to be taken out here or the next
  // test would run with it.
  void TearDown() override {
    StgInstallUpperFloor(nullptr);
    env_test::ResetSystemCaches();
  }
  StgContext* ctx() { return hand_.ctx(); }
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx(), id, v)) << id; }
  void AddPrinter() {
    printer_ = stg_testing::InstallPrinter();
    ASSERT_NE(printer_, nullptr);
    ctx()->printer = ctx()->printer2 = printer_;
    ctx()->ws->driver_name[0] = 0;  // forget a name cached before the printer
  }
  ~UnitsContext() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  tavo_test::TestRoot root_;
  stg_testing::HandContext hand_;
  StgModelInfo model_{};
  HANDLE printer_ = nullptr;
};

TEST_F(UnitsContext, DisplayLengthsFollowTheDisplayUnit) {
  // Setting 171 selects the display unit, 0 for millimetres and 1 for inches. With ID 0 the number
  // passed in is converted, and a negative one gives 0.
  Set(171, 0);
  EXPECT_EQ(StgIsMetricDisplay(ctx()), 1);
  EXPECT_EQ(StgGetLengthInDisplayUnits(ctx(), 0, 9920), 2100);
  EXPECT_EQ(StgGetLengthInDisplayUnits(ctx(), 0, -1), 0);
  EXPECT_EQ(StgSetLengthFromDisplayUnits(ctx(), 0, -5), 0);
  // With a setting ID the dots are stored and read back as its option code.
  EXPECT_EQ(StgSetLengthFromDisplayUnits(ctx(), 340, 2100), 9920);
  EXPECT_EQ(StgGetOptionCode(ctx(), 340), 9920u);
  // With a setting ID the last argument does not count: 0 is passed, and the stored 9920 dots come
  // back as 2100.
  EXPECT_EQ(StgGetLengthInDisplayUnits(ctx(), 340, 0), 2100);

  Set(171, 1);
  EXPECT_EQ(StgIsMetricDisplay(ctx()), 0);
  EXPECT_EQ(StgGetLengthInDisplayUnits(ctx(), 0, 10200), 850);
  EXPECT_EQ(StgSetLengthFromDisplayUnits(ctx(), 340, 1100), 13200);
  EXPECT_EQ(StgGetOptionCode(ctx(), 340), 13200u);
}

// The minimum is rounded up and the maximum down, so that each limit converts to dots within the
// model's range. In inches the width limits become 276, which is 3312 dots, and 1169, which is
// 14028.
TEST_F(UnitsContext, FreeSizeLimitsAreRoundedInwards) {
  const struct {
    const char* name;
    uint64_t unit;
    uint32_t id;
    int32_t minimum, maximum;
  } cases[] = {
      // 69.9 mm would lie below 3306 dots; 297.0 mm is exactly 14030 dots.
      {"width in mm", 0, kStgIdFreeSizeWidth, 700, 2970},
      {"length in mm", 0, kStgIdFreeSizeLength, 1480, 4320},
      // 2.75 inch is 3300 dots, 11.70 inch 14040: both outside.
      {"width in inches", 1, kStgIdFreeSizeWidth, 276, 1169},
      {"length in inches", 1, kStgIdFreeSizeLength, 583, 1700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Set(171, c.unit);
    int32_t lo = -1, hi = -1;
    ASSERT_EQ(StgGetFreeSizeLimits(ctx(), c.id, &lo, &hi), 1);
    EXPECT_EQ(lo, c.minimum);
    EXPECT_EQ(hi, c.maximum);
    const uint32_t kind = StgDisplayUnitKind(ctx());
    const bool width = c.id == kStgIdFreeSizeWidth;
    EXPECT_GE(StgUnitsToDots(kind, lo, 1200),
              width ? model_.custom_min_width : model_.custom_min_length);
    EXPECT_LE(StgUnitsToDots(kind, hi, 1200),
              width ? model_.custom_max_width : model_.custom_max_length);
  }
  // An ID that is no free-size setting gives 0 without touching the minimum, which the -1 start
  // value makes visible.
  int32_t lo = -1, hi = -1;
  EXPECT_EQ(StgGetFreeSizeLimits(ctx(), 918, &lo, &hi), 0);
  EXPECT_EQ(lo, -1);
}

// The control's own range, which depends on the dialog, comes before the node's range carried in
// StgSizeControl. Control 2224 is given a node range of 1000 to 2000 dots, far from its own, so
// the two sources cannot be mistaken for each other.
TEST_F(UnitsContext, NodeSizeLimitsPreferTheControlRange) {
  Set(171, 0);
  // The custom-size dialog edits a size for tray 4 upright: its width range
  // is 3306-14032 dots, 70.0 to 297.0 mm.
  ctx()->dialog_id = 1017;
  Set(918, 4);
  Set(919, 1);
  int32_t lo = -1, hi = -1;
  // The control's range is taken in whole display units.
  StgSizeControl width{2224, TRUE, 1000, 2000};
  ASSERT_EQ(StgGetNodeSizeLimits(ctx(), &width, &lo, &hi), 1);
  EXPECT_EQ(lo, 700);
  EXPECT_EQ(hi, 2970);
  // Without one, the node's range is rounded inwards.
  StgSizeControl other{2000, TRUE, 3306, 14030};
  ASSERT_EQ(StgGetNodeSizeLimits(ctx(), &other, &lo, &hi), 1);
  EXPECT_EQ(lo, 700);
  EXPECT_EQ(hi, 2970);
  lo = hi = -1;
  StgSizeControl none{2000, FALSE, 0, 0};
  EXPECT_EQ(StgGetNodeSizeLimits(ctx(), &none, &lo, &hi), 0);
  EXPECT_EQ(lo, -1);
  // Outside the custom-size dialogs the control asks its node.
  ctx()->dialog_id = 1002;
  ASSERT_EQ(StgGetNodeSizeLimits(ctx(), &width, &lo, &hi), 1);
  // 1000 dots are 211.7 units and round up to 212; 2000 dots are 423.3 units and round down to
  // 423.
  EXPECT_EQ(lo, 212);
  EXPECT_EQ(hi, 423);
}

// The region counts as inch when settings 242 and 172 are both 1, and setting 365 then flips the
// answer: 1, 1, 1 gives 0 and 0, 0, 1 gives 1.
TEST_F(UnitsContext, InchRegionNeedsDriverTypeAndLocaleAndCanBeInverted) {
  const struct {
    uint64_t driver_type, locale, hidden16;
    int inch;
  } cases[] = {
      {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 1}, {1, 1, 1, 0}, {0, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.driver_type << c.locale << c.hidden16);
    Set(242, c.driver_type);
    Set(172, c.locale);
    Set(365, c.hidden16);
    EXPECT_EQ(StgIsInchRegion(ctx()), c.inch);
  }
}

// The handler passes this on through the event's argument, while its return value only tells
// whether it answered. 1 leads to the small paper and 0 to the large one.
DWORD g_regional_answer = 1;
int AnswerRegional(StgContext*, uint32_t event, void* arg, void*) {
  if (event != kStgEventRegionalPaper) return 0;
  *static_cast<DWORD*>(arg) = g_regional_answer;
  return 1;
}

TEST_F(UnitsContext, RegionalPaperIsTheSmallSizeUnlessAHandlerSaysOtherwise) {
  // No handler at all: A4 or Letter, not the large sizes.
  EXPECT_EQ(StgGetRegionalPaperSize(ctx()), kStgPaperA4);
  Set(242, 1);
  Set(172, 1);
  EXPECT_EQ(StgGetRegionalPaperSize(ctx()), kStgPaperLetter);

  StgGroupHandler rows[1] = {{0, nullptr, nullptr, nullptr, AnswerRegional}};
  // The context borrows this local array, so the pointer and the count are cleared again before
  // the array goes out of scope.
  ctx()->ws->handler_rows = rows;
  ctx()->ws->handler_count = 1;
  g_regional_answer = 0;
  EXPECT_EQ(StgGetRegionalPaperSize(ctx()), kStgPaperTabloid);
  Set(172, 0);
  EXPECT_EQ(StgGetRegionalPaperSize(ctx()), kStgPaperA3);
  g_regional_answer = 1;
  EXPECT_EQ(StgGetRegionalPaperSize(ctx()), kStgPaperA4);
  ctx()->ws->handler_rows = nullptr;
  ctx()->ws->handler_count = 0;
}

// Output code 1024 takes the source paper, here 12. Codes 1025 and 1028 come out as A4 in this
// context, and 9 and 1029 pass through unchanged.
TEST_F(UnitsContext, EffectiveOutputSizeAndTheInertFitRule) {
  Set(8, 12);  // B4
  // Every condition of the fit rule holds but the (empty) regional list.
  Set(348, 0x8);
  Set(383, 1);
  const struct {
    uint64_t out;
    uint32_t effective;
  } cases[] = {{1024, 12}, {1025, kStgPaperA4}, {1028, kStgPaperA4}, {9, 9}, {1029, 1029}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    Set(46, c.out);
    // The other conditions are met, so the empty list alone keeps this at 0.
    EXPECT_EQ(StgIsA4FitOutputNeeded(ctx()), 0);
    EXPECT_EQ(StgGetEffectiveOutputSize(ctx()), c.effective);
  }
  for (uint32_t code : {1u, 8u, 9u, 12u, 1027u})
    EXPECT_EQ(StgIsRegionalPaperListed(ctx(), code), 0);
}

// The floor takes plain function pointers, which cannot carry test state, so the recorders write
// to globals and the test clears them before use.
std::vector<std::pair<uint32_t, int>> g_applied;
std::vector<uint32_t> g_loaded_slots;
void RecordPaper(StgContext*, uint32_t code, int output) { g_applied.emplace_back(code, output); }
void RecordSlot(StgContext*, uint32_t n) { g_loaded_slots.push_back(n); }

TEST_F(UnitsContext, PaperChangeAppliesPapersScaleAndCustomSlots) {
  StgUpperFloor floor = tavo_test::CoreFloor();
  floor.apply_paper = RecordPaper;
  floor.load_free_size_slot = RecordSlot;
  ASSERT_TRUE(StgInstallUpperFloor(&floor));
  g_applied.clear();
  g_loaded_slots.clear();

  // A regional output paper fits the page: the smaller of the two ratios.
  Set(8, 8);
  Set(46, 1025);
  ASSERT_TRUE(StgSetOptionCode(ctx(), 41, 14030));  // source width
  ASSERT_TRUE(StgSetOptionCode(ctx(), 40, 19842));  // source length
  ASSERT_TRUE(StgSetOptionCode(ctx(), 48, 9920));   // output width
  ASSERT_TRUE(StgSetOptionCode(ctx(), 47, 14030));  // output length
  // Kind 1 applies the source paper, then the output paper, and sets the scale in 89 and 90. The
  // width ratio is 9920 * 100 / 14030 = 70.7 and the length ratio 14030 * 100 / 19842 = 70.7, both
  // cut to 70.
  StgApplyPaperChange(ctx(), 1);
  EXPECT_EQ(g_applied, (std::vector<std::pair<uint32_t, int>>{{8, 0}, {kStgPaperA4, 1}}));
  EXPECT_EQ(StgGetOptionCode(ctx(), 89), 70u);
  EXPECT_EQ(StgGetOptionCode(ctx(), 90), 70u);

  // The same paper without scaling shows at 100 %.
  Set(46, 1024);
  // The stored sizes still give a ratio of 70, so 100 shows that code 1024 does not use them.
  StgApplyPaperChange(ctx(), 1);
  EXPECT_EQ(StgGetOptionCode(ctx(), 89), 100u);
  EXPECT_EQ(StgGetOptionCode(ctx(), 90), 100u);
  // Scaling on with another scale type keeps the user's scale.
  Set(55, 1);
  Set(87, 1);
  ASSERT_TRUE(StgSetOptionCode(ctx(), 89, 50));
  StgApplyPaperChange(ctx(), 1);
  EXPECT_EQ(StgGetOptionCode(ctx(), 89), 50u);
  // Fit to paper on an ordinary output paper takes the ratio too; without
  // a source size there is none, and the scale stays.
  Set(46, kStgPaperA4);
  Set(87, 2);
  StgApplyPaperChange(ctx(), 1);
  EXPECT_EQ(StgGetOptionCode(ctx(), 89), 70u);
  ASSERT_TRUE(StgSetOptionCode(ctx(), 41, 0));
  StgApplyPaperChange(ctx(), 1);
  EXPECT_EQ(StgGetOptionCode(ctx(), 89), 70u);
  EXPECT_EQ(StgGetOptionCode(ctx(), 90), 70u);
  // The source width is restored so that setting 55 alone can be what stops the ratio; a scale of
  // 55 is one that no ratio here yields.
  ASSERT_TRUE(StgSetOptionCode(ctx(), 41, 14030));
  Set(55, 0);
  ASSERT_TRUE(StgSetOptionCode(ctx(), 89, 55));
  StgApplyPaperChange(ctx(), 1);
  EXPECT_EQ(StgGetOptionCode(ctx(), 89), 55u) << "scaling off on an ordinary paper";

  // Kinds 3 and 4 load the custom slot of dmPaperSize or the output paper.
  Set(8, 386);
  Set(46, 393);
  StgApplyPaperChange(ctx(), 3);
  StgApplyPaperChange(ctx(), 4);
  // Paper 9 is no slot code, so kind 3 now loads nothing. Kind 2 loads nothing either, although
  // setting 46 still holds one.
  Set(8, 9);
  StgApplyPaperChange(ctx(), 3);
  StgApplyPaperChange(ctx(), 2);
  EXPECT_EQ(g_loaded_slots, (std::vector<uint32_t>{2, 9}));
}

// The charset code follows the system's ANSI code page; 437 has no code of its own and gives 0.
TEST_F(UnitsContext, CharsetCodeOfTheAnsiCodePage) {
  const struct {
    const char16_t* code_page;
    uint32_t code;
  } cases[] = {{u"1252", 2}, {u"932", 1}, {u"1250", 3}, {u"1251", 5}, {u"949", 13}, {u"437", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.code_page));
    platform::test::OverrideFact("AnsiCodePage", c.code_page);
    EXPECT_EQ(StgGetAnsiCharsetCode(), c.code);
  }
  platform::test::OverrideFact("AnsiCodePage", u"932");
  // Argument 2 writes the code to setting 614 and leaves 613 at 0; argument 3 writes it to 613.
  StgSetAuthCharsets(ctx(), 2);
  EXPECT_EQ(StgGetValue(ctx(), 613), 0u);
  EXPECT_EQ(StgGetValue(ctx(), 614), 1u);
  StgSetAuthCharsets(ctx(), 3);
  EXPECT_EQ(StgGetValue(ctx(), 613), 1u);
  EXPECT_TRUE(StgSetCharsetSetting(ctx(), 686));
  EXPECT_EQ(StgGetValue(ctx(), 686), 1u);
}

// One bit is set at a time and all nine getters are read, so a getter tied to a neighbour's ID
// fails both for its own bit and for the neighbour's. The bit is cleared after each round to keep
// the next one separate.
TEST_F(UnitsContext, EachLockGetterReadsItsOwnBit) {
  using Getter = int (*)(const StgContext*);
  const struct {
    uint32_t id;
    Getter get;
  } cases[] = {
      {10418, StgIsDefaultLocked},   {10419, StgIsTrayLocked},       {10420, StgIsMediaLocked},
      {10421, StgIsNupKindLocked},   {10422, StgIsNupKindAllLocked}, {10423, StgIsDuplexLocked},
      {10424, StgIsPrintTypeLocked}, {10425, StgIsResolutionLocked}, {10426, StgIsColorLocked},
  };
  EXPECT_EQ(StgAnyAdminLock(ctx()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Set(c.id, 1);
    for (const auto& other : cases)
      EXPECT_EQ(other.get(ctx()), other.id == c.id ? 1 : 0) << other.id;
    EXPECT_EQ(StgAnyAdminLock(ctx()), 1);
    Set(c.id, 0);
  }
  // The further colour bits count for the any-lock test only.
  Set(10433, 1);
  EXPECT_EQ(StgAnyAdminLock(ctx()), 1);
  EXPECT_EQ(StgIsColorLocked(ctx()), 0);
}

// Kind 1 refuses the quote and the colon, which kind 2 accepts. Backspace, 8, passes in both kinds
// although 31 is refused; the characters beyond ASCII and the kinds 0 and 3 are refused too.
TEST(Units, AllowedTextCharacters) {
  const struct {
    uint32_t c;
    int kind, allowed;
  } cases[] = {
      {'a', 1, 1}, {' ', 1, 1},    {'~', 1, 1},    {8, 1, 1},   {'"', 1, 0},
      {':', 1, 0}, {31, 1, 0},     {127, 1, 0},    {':', 2, 1}, {'"', 2, 1},
      {8, 2, 1},   {0x00E9, 2, 0}, {0x3042, 1, 0}, {'a', 0, 0}, {'a', 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c << " kind " << c.kind);
    EXPECT_EQ(StgIsAllowedTextChar(c.c, c.kind), c.allowed);
  }
}

TEST(Units, SettingControlMapNamesOneControlPerSetting) {
  ASSERT_EQ(StgGetSettingControlMapCount(), 11u);
  const StgSettingControl* map = StgGetSettingControlMap();
  for (size_t i = 0; i < StgGetSettingControlMapCount(); ++i) {
    SCOPED_TRACE(map[i].setting_id);
    // Comparing addresses also rules out a setting listed twice, since the lookup could return
    // just one of the two rows.
    EXPECT_EQ(StgFindSettingControl(map[i].setting_id), &map[i]);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(map[j].control_id, map[i].control_id);
  }
  const StgSettingControl* out = StgFindSettingControl(46);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->dialog_id, 1002);
  EXPECT_EQ(out->control_id, 2053);
  EXPECT_EQ(StgFindSettingControl(47), nullptr);
}

TEST(Units, LanguageTableAndLookups) {
  const StgLanguageRow* rows = StgGetLanguageTable();
  size_t n = 0;
  // The row with the end key closes the table and is not counted. Looking up each row by code and
  // by key fails if two rows share either one with different partners.
  for (; rows[n].key != kStgLanguageEnd; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(StgLanguageIdFromCode(rows[n].code), rows[n].key);
    EXPECT_EQ(U8(StgLanguageCodeFromId(rows[n].key)), U8(rows[n].code));
    EXPECT_EQ(StgIsKnownLanguage(rows[n].key), 1);
  }
  EXPECT_EQ(n, kStgLanguageCount);

  const struct {
    const char16_t* file;
    uint32_t key;
    const char* code;
  } cases[] = {
      {u"TVHLPGM.CHM", 4, "gm"},   {u"C:\\Help\\tvhlpgm.chm", 4, "gm"},
      {u"TVHLPJP.HLP", 0, "jp"},   {u"TVHLPRU.HLP", 15, "ru"},
      {u"TVHLPXX.CHM", 1, "us"},   {u"GM", 1, "us"},  // no extension
      {u"G.CHM", 1, "us"},                            // one letter before it
      {u"C:\\GM\\X.CHM", 1, "us"},                    // letters of a folder do not count
      {nullptr, 1, "us"},
  };
  // The language comes from the two letters before the extension, in upper or lower case:
  // TVHLPGM.CHM gives GM and so key 4. A name that yields no known code, or a null one, falls back
  // to key 1, us.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(StgLanguageIdFromFileName(c.file), c.key);
    EXPECT_EQ(U8(StgLanguageCodeFromFileName(c.file)), c.code);
  }
  EXPECT_EQ(StgLanguageIdFromCode(u"zz"), 1u);
  EXPECT_EQ(StgLanguageIdFromCode(u"gmx"), 1u);
  EXPECT_EQ(U8(StgLanguageCodeFromId(19)), "us");

  // The return value is the Windows primary language and sub receives the sublanguage. An unknown
  // key gives 0, and the second argument may be null then.
  uint16_t sub = 0xffff;
  EXPECT_EQ(StgFindLanguageRow(16, &sub), 0x04u);  // Chinese, simplified
  EXPECT_EQ(sub, 0x02);
  EXPECT_EQ(StgFindLanguageRow(0, &sub), 0x11u);  // Japanese
  EXPECT_EQ(sub, 0);
  EXPECT_EQ(StgFindLanguageRow(99, nullptr), 0u);
  EXPECT_EQ(StgIsKnownLanguage(19), 0);
}

// The key is read from setting 169, and 40, which has no row, gives us. Membership in the list is
// a separate matter: of the keys tried, it holds for 2, 4, 14 and 15.
TEST_F(UnitsContext, LanguageOfTheContext) {
  const struct {
    uint64_t key;
    int comma;
    const char* code;
  } cases[] = {{0, 0, "jp"},  {1, 0, "us"},  {2, 1, "cz"},  {4, 1, "gm"}, {14, 1, "sw"},
               {15, 1, "ru"}, {16, 0, "cs"}, {18, 0, "kr"}, {40, 0, "us"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Set(169, c.key);
    EXPECT_EQ(StgIsLanguageInList(ctx()), c.comma);
    EXPECT_EQ(U8(StgGetLanguageCode(ctx())), c.code);
  }
}

}  // namespace
