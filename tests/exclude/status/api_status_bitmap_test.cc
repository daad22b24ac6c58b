// The change bitmap a set fills: which codes count as changed between the
// baseline taken before the set and the settings after it, with the
// constraint state, the switches and the own-code cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_tables.h"
#include "exclude/status/api_status_propagate.h"
#include "tests/exclude/status/api_status_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"

namespace api_testing {
namespace {

class StatusBitmapTest : public StatusTest {
 protected:
  // The baseline and availability as a set takes them before its handler.
  void TakeBaseline() { ApiSetStatusBaseline(ctx_); }
  // The propagation of a set of `code` with a record carrying `value` at
  // byte 4; the codes marked.
  std::vector<uint32_t> Propagate(uint32_t code, uint32_t value = 0) {
    Record record(code, 1);
    record.U32(4, value);
    Bitmap bitmap;
    ApiPropagateStatusChange(ctx_, ApiFindStatusEntry(code), record.data(), bitmap.data());
    EXPECT_TRUE(bitmap.GuardsIntact());
    EXPECT_TRUE(record.GuardsIntact());
    return bitmap.Codes();
  }
  static bool Has(const std::vector<uint32_t>& codes, uint32_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  }
};

TEST_F(StatusBitmapTest, NothingChangedMarksNothing) {
  // A new handle's settings are settled at enable: its first set reports no
  // change of its own (the balance macro among them: no code 262).
  TakeBaseline();
  EXPECT_EQ(Propagate(9, 1), std::vector<uint32_t>{});
  TakeBaseline();
  EXPECT_EQ(Propagate(9, 1), std::vector<uint32_t>{});
}

TEST_F(StatusBitmapTest, ARelatedSettingMarksItsCodes) {
  TakeBaseline();
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 4));
  const auto codes = Propagate(6);
  EXPECT_TRUE(Has(codes, 9));
  EXPECT_FALSE(Has(codes, 6));  // the code just set has only its own cases
}

// A changed user name marks the codes that carry it whatever the rules say.
TEST_F(StatusBitmapTest, ChangedTextMarksAtOnce) {
  TakeBaseline();
  const StgItemRow* row = StgFindEntry(&ctx_->tables, kStgIdUserID);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(StgSetStringValue(ctx_, row, u"someone"), nullptr);
  const auto codes = Propagate(9, 1);
  EXPECT_TRUE(Has(codes, 26));
  EXPECT_TRUE(Has(codes, 10));
}

// Flag 2: the mark's paper type counts only while the mark is on.
TEST_F(StatusBitmapTest, PaperTypeCountsOnlyWithItsSwitchOn) {
  for (uint64_t mark : {0u, 1u}) {
    SCOPED_TRACE(mark);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMark, mark));
    TakeBaseline();
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdMarkPaperType, StgGetValue(ctx_, kStgIdMarkPaperType) + 1));
    EXPECT_EQ(Has(Propagate(9, 1), 13), mark == 1);
  }
}

// A related setting whose node is disabled now does not count; one grayed
// now counts only when it was not grayed before the set.
TEST_F(StatusBitmapTest, DisabledAndGrayedSettingsDoNotCount) {
  // Fold is disabled without a finisher (the demo printer has none).
  TakeBaseline();
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectFold, 1));
  EXPECT_FALSE(Has(Propagate(9, 1), 51));

  // Orderly output is grayed without the finisher, before and after.
  TakeBaseline();
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdExtOutputOrderly, 1));
  EXPECT_FALSE(Has(Propagate(9, 1), 23));

  // With the finisher before the set and without it after: grayed now but
  // not before, so the change counts.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdExtOutputOrderly, 0));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdSourceOptionType1Step, 1));
  TakeBaseline();
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdSourceOptionType1Step, 0));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdExtOutputOrderly, 1));
  EXPECT_TRUE(Has(Propagate(9, 1), 23));
}

// The code just set: duplex whose type the rules replaced (18 stored for a
// requested 17) marks itself; the same type does not.
TEST_F(StatusBitmapTest, DuplexTypeReplacedByTheRules) {
  TakeBaseline();
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmDuplexType, 18));
  if (StgGetValue(ctx_, kStgIdTdmDuplexType) != 18) GTEST_SKIP() << "type 18 not stored";
  // Propagation re-imports the devmode: what it leaves decides.
  const auto replaced = Propagate(15, 17);
  EXPECT_EQ(Has(replaced, 15), StgGetValue(ctx_, kStgIdTdmDuplexType) == 18);
  TakeBaseline();
  const uint32_t stored = static_cast<uint32_t>(StgGetValue(ctx_, kStgIdTdmDuplexType));
  EXPECT_FALSE(Has(Propagate(15, stored), 15));
}

// Code 28 marks itself from level 14 when the rotation mode changed with
// one of the two layouts.
TEST_F(StatusBitmapTest, RotationMarksItselfFromLevel14) {
  for (int32_t level : {13, 14}) {
    SCOPED_TRACE(level);
    InitLevel(level);
    TakeBaseline();
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdRotationMode, StgGetValue(ctx_, kStgIdRotationMode) ^ 1));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdNupLayout, StgGetValue(ctx_, kStgIdNupLayout) ^ 1));
    if (!ApiSettingChanged(ctx_, kStgIdRotationMode) || !ApiSettingChanged(ctx_, kStgIdNupLayout))
      GTEST_SKIP() << "the rotation settings do not take the test values";
    const auto codes = Propagate(28);
    EXPECT_EQ(Has(codes, 28), level >= 14);
  }
}

// Below level 6 the bitmap is 32 bytes: nothing past them is written, even
// for the high codes the table has.
TEST_F(StatusBitmapTest, TheBitmapKeepsToTheLevelsSize) {
  InitLevel(5);
  TakeBaseline();
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 4));
  Record record(6, 1);
  tavo_test::GuardedBuffer bitmap(32);
  ApiPropagateStatusChange(ctx_, ApiFindStatusEntry(6), record.data(), bitmap.bytes.data());
  EXPECT_TRUE(bitmap.GuardsIntact());
  EXPECT_NE(bitmap.bytes[(9 - 1) / 8] & (0x80 >> ((9 - 1) % 8)), 0);
}

// Level 16 counts low codes up to 126, past the table's 79 rows: the loop
// stops at the real rows.
TEST_F(StatusBitmapTest, RowsPastTheTableAreNeverRead) {
  ASSERT_EQ(ApiCountsOfLevel(16).status_low, 126);
  TakeBaseline();
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 4));
  const auto codes = Propagate(6);
  for (uint32_t code : codes) EXPECT_TRUE(code <= 79 || code >= 257) << code;
}

}  // namespace
}  // namespace api_testing

namespace api_testing {
namespace {

// Flag 1: while the cover switch's node is grayed, a change of the cover's
// other settings does not count.
TEST_F(StatusBitmapTest, CoverSettingsDoNotCountWhileTheSwitchIsGrayed) {
  for (bool grayed : {false, true}) {
    SCOPED_TRACE(grayed);
    if (grayed)
      UseDescription(stg_testing::ReplaceLine(
          stg_testing::DemoDescriptionText(), "  {TVX_IDC_BASIC_CHOICE_COVER NULL NULL",
          "  {TVX_IDC_BASIC_CHOICE_COVER NULL NoFinisher NULL CoverAlert NULL NULL NULL}"));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectCover, 1));
    TakeBaseline();
    ASSERT_TRUE(
        StgSetValue(ctx_, kStgIdCoverInputTray, StgGetValue(ctx_, kStgIdCoverInputTray) + 1));
    ASSERT_TRUE(ApiSettingChanged(ctx_, kStgIdCoverInputTray));
    EXPECT_EQ(Has(Propagate(9, 1), 12), !grayed);
  }
}

}  // namespace
}  // namespace api_testing
