/*
 * Checks the lookup of the smallest and largest free paper size, first by tray and orientation
 * directly, then by dialog and control. The tests write settings into a hand-built context, ask
 * for a range in dots and convert it back to display units for comparison. The unit setting has to
 * be written before the lookup, because the range is rounded to whole units of it. A few small
 * yes-or-no queries are covered at the end.
 */
#include "common/stg/free_size_ranges.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "tests/support/hand_context.h"

namespace {

class FreeSizeRanges : public ::testing::Test {
 protected:
  StgContext* ctx() { return hand_.ctx(); }
  // The ASSERT only leaves this helper, so after a failed write the calling test runs on and
  // reports the id along with later mismatches.
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx(), id, v)) << id; }
  // A range in display units (what the dots handed out stand for).
  void Units(int32_t max_dots, int32_t min_dots, int32_t* max, int32_t* min) {
    *max = StgGetLengthInDisplayUnits(ctx(), 0, max_dots);
    *min = StgGetLengthInDisplayUnits(ctx(), 0, min_dots);
  }
  // GoogleTest builds a new fixture for each test, so settings written by one test don't reach the
  // next.
  stg_testing::HandContext hand_;
};

// Expected values: the table's dots brought inwards to whole units, a unit
// being 1200 / 254 dots (0.1 mm) or 12 dots (0.01 inch); e.g. tray 4 upright
// is 6992-20410 dots long, 1479.98-4320.1 tenths of a millimetre: 1480-4320.
TEST_F(FreeSizeRanges, EveryRowInBothUnitsRoundedInwards) {
  const struct {
    const char* name;
    // Orientation 1 is upright and 2 is lying.
    int32_t tray, orientation;
    int metric, length;
    int32_t max, min;
  } cases[] = {
      {"tray 4 lying, metric length", 4, 2, 1, 1, 2970, 1480},
      {"tray 4 lying, metric width", 4, 2, 1, 0, 2970, 1480},
      {"tray 4 lying, inch length", 4, 2, 0, 1, 1169, 583},
      {"tray 4 upright, metric length", 4, 1, 1, 1, 4320, 1480},
      {"tray 4 upright, metric width", 4, 1, 1, 0, 2970, 700},
      {"tray 4 upright, inch length", 4, 1, 0, 1, 1700, 583},
      {"tray 4 upright, inch width", 4, 1, 0, 0, 1169, 276},
      {"tray 11 lying, metric width", 11, 2, 1, 0, 2970, 1820},
      {"tray 11 lying, inch length", 11, 2, 0, 1, 1169, 717},
      {"tray 11 upright, metric width", 11, 1, 1, 0, 2970, 1280},
      {"tray 11 upright, inch length", 11, 1, 0, 1, 1700, 717},
      {"tray 11 upright, inch width", 11, 1, 0, 0, 1169, 504},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Display unit 0 is tenths of a millimetre and 1 is hundredths of an inch. The same minimum of
    // 6992 dots gives 1480 in the first and 583 in the second, since 6992 / 12 = 582.67 goes up.
    Set(kStgIdTdmDspUnit, c.metric ? 0 : 1);
    int32_t max_dots = -1, min_dots = -1;
    ASSERT_EQ(StgGetFreeSizeRange(ctx(), c.tray, c.orientation, &max_dots, &min_dots, c.length), 1);
    int32_t max = 0, min = 0;
    Units(max_dots, min_dots, &max, &min);
    EXPECT_EQ(max, c.max);
    EXPECT_EQ(min, c.min);
    // Whole units: the dots convert back to exactly those units.
    EXPECT_EQ(max_dots, StgSetLengthFromDisplayUnits(ctx(), 0, c.max));
    // For 583 hundredths of an inch this is 583 * 12 = 6996 dots, not the table's raw 6992.
    EXPECT_EQ(min_dots, StgSetLengthFromDisplayUnits(ctx(), 0, c.min));
  }
}

TEST_F(FreeSizeRanges, NoRowLeavesTheOutputsAlone) {
  // Tray 4 and tray 11 do have rows, so {4, 3} and {11, 0} miss on the orientation alone. The
  // first pair names its type so that the braces after it can convert to it.
  for (const auto& [tray, orientation] : {std::pair{4, 3}, {5, 1}, {0, 0}, {11, 0}}) {
    int32_t max = -7, min = -7;
    EXPECT_EQ(StgGetFreeSizeRange(ctx(), tray, orientation, &max, &min, 1), 0);
    EXPECT_EQ(max, -7);
    EXPECT_EQ(min, -7);
  }
  int32_t out = 0;
  // Tray 4 upright has a row, so the 0 here comes from the null maximum pointer.
  EXPECT_EQ(StgGetFreeSizeRange(ctx(), 4, 1, nullptr, &out, 1), 0);
  // Only rows of platform kind 2 or 3 are in force.
  for (const StgFreeSizeRange* r = StgGetFreeSizeRangeTable(); r->kind != 0; ++r)
    EXPECT_TRUE(r->kind == 2 || r->kind == 3);
}

// The dialog shown picks the tray and orientation; the control picks
// length or width.
TEST_F(FreeSizeRanges, ControlRangesFollowTheDialogAndTheControl) {
  Set(kStgIdTdmDspUnit, 0);
  // The three tray and orientation pairs give different ranges, so reading the wrong pair shows
  // up: 4 upright has lengths 1480-4320, 11 lying 1820-2970 and 4 lying 1480-2970.
  Set(kStgIdFreeSizeTray, 4);
  Set(kStgIdFreeSizeOrient, 1);
  Set(kStgIdPaperFreeSizeTray, 11);
  Set(kStgIdPaperFreeSizeOrient, 2);
  Set(kStgIdPrintFreeSizeTray, 4);
  Set(kStgIdPrintFreeSizeOrient, 2);
  const struct {
    const char* name;
    // In dialog 1041, input_type 1 selects the paper-size pair and 0 the print-size pair.
    uint64_t dialog, input_type;
    uint32_t control;
    int found;
    int32_t max, min;
  } cases[] = {
      {"custom-size dialog, length edit", 1017, 0, 2220, 1, 4320, 1480},
      {"custom-size dialog, its spin", 1017, 0, 2221, 1, 4320, 1480},
      {"custom-size dialog, inch length", 1017, 0, 2392, 1, 4320, 1480},
      {"custom-size dialog, misc length", 1017, 0, 2401, 1, 4320, 1480},
      {"custom-size dialog, width edit", 1017, 0, 2224, 1, 2970, 700},
      {"custom-size dialog, misc width", 1017, 0, 2398, 1, 2970, 700},
      {"input dialog, paper size, length", 1041, 1, 2683, 1, 2970, 1820},
      {"input dialog, paper size, width spin", 1041, 1, 2694, 1, 2970, 1820},
      {"input dialog, print size, length", 1041, 0, 2687, 1, 2970, 1480},
      {"not a size field", 1017, 0, 2222, 0, 0, 0},
      {"the tray choice", 1041, 1, 2688, 0, 0, 0},
      {"another dialog", 1002, 0, 2220, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctx()->dialog_id = c.dialog;
    Set(kStgIdInputFreeSizeType, c.input_type);
    int32_t max_dots = -1, min_dots = -1;
    ASSERT_EQ(StgGetControlFreeSizeRange(ctx(), c.control, &max_dots, &min_dots), c.found);
    // A control without a range must leave the output as it was, so there is nothing to convert.
    if (!c.found) {
      EXPECT_EQ(max_dots, -1);
      continue;
    }
    int32_t max = 0, min = 0;
    Units(max_dots, min_dots, &max, &min);
    EXPECT_EQ(max, c.max);
    EXPECT_EQ(min, c.min);
  }
}

TEST_F(FreeSizeRanges, SmallQuestions) {
  // The loop runs past both ends: kinds 0 to 5 are supported, while -1, 6 and 7 are not.
  for (int32_t kind = -1; kind <= 7; ++kind)
    EXPECT_EQ(StgIsFeatureKindSupported(ctx(), kind), kind >= 0 && kind <= 5 ? 1 : 0) << kind;
  EXPECT_EQ(StgIsSpecialTextSetting(524), 1);
  EXPECT_EQ(StgIsSpecialTextSetting(1112), 1);
  // The neighbours of 524 and 1112 show that the match is exact and not a range.
  for (uint32_t id : {0u, 523u, 525u, 1111u, 1113u, 10001u})
    EXPECT_EQ(StgIsSpecialTextSetting(id), 0);
}

}  // namespace
