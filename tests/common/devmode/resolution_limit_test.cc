/*
 * Tests the rule that answers with a lower resolution when the source or output paper has too many
 * dots at the current one. The fixture's tests set paper sizes, load share, scaling, poster or
 * lock, then call the rule, which recalculates the dot settings and compares them with a limit. An
 * answer of 0 asks for no change; any other is the dpi to fall back to. Check mode measures like
 * apply mode but leaves no change marks. The last test calls the two measuring functions directly.
 */
#include "common/devmode/resolution_limit.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/devmode/derived_settings.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "tests/support/reference_context.h"

namespace {

using stg_testing::ReferenceContext;

constexpr uint32_t kA4 = 9;
constexpr uint32_t kSourceCode = 384;  // custom slot 0
constexpr uint32_t kOutputCode = 385;  // custom slot 1
constexpr uint32_t kResCode300 = 1, kResCode600 = 3, kResCode1200 = 4, kResCodeNone = 0;

// The reference description at 1200 dpi with custom source and output sizes
// whose dots the cases choose (the custom sizes have no margins), on a model
// that does not limit custom sizes.
class ResolutionLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ref_.Load());
    // ctx_ and dm_ point into ref_, so they are set only after Load() succeeds; writes through dm_
    // change the block the rule reads.
    ctx_ = ref_.ctx();
    dm_ = reinterpret_cast<DEVMODEW*>(ctx_->block->bytes);
    ref_.model().custom_max_width = 400000;
    ref_.model().custom_max_length = 400000;
    ctx_->ws->free_sizes_loaded = TRUE;
    StgSetValue(ctx_, 7, 1);
    StgSetValue(ctx_, kStgIdPaperSize, kSourceCode);
    StgSetValue(ctx_, kStgIdOutPaperSize, kOutputCode);
    StgSetPrintQuality(1200, ctx_);
    Source(9000, 12000);
    Output(9000, 12000);
  }
  void Source(int32_t width, int32_t length) { Slot(0, width, length); }
  void Output(int32_t width, int32_t length) { Slot(1, width, length); }
  // Sizes are in dots at 1200 dpi: 12000 is measured as 12000 there, and 100000 becomes 25000 at
  // 300 dpi.
  void Slot(int n, int32_t width, int32_t length) {
    ctx_->ws->free_sizes[n].width = width;
    ctx_->ws->free_sizes[n].length = length;
  }
  // The rule in apply mode on dmPrintQuality, with the source from the slot.
  uint16_t Apply() {
    // With both bits set the rule would take the source size from the DEVMODE instead of slot 0.
    dm_->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    return DscApplyResolutionPaperLimit(ctx_, 0);
  }

  ReferenceContext ref_;
  StgContext* ctx_ = nullptr;
  DEVMODEW* dm_ = nullptr;
};

// At 600 dpi a side still has 100000 * 600 / 1200 = 50000 dots, more than the 32124 allowed at
// 1200 dpi, yet the answer is 0 because 600 is already the fallback.
TEST_F(ResolutionLimit, AtOrBelow600EveryPaperStays) {
  Source(100000, 100000);
  Output(100000, 100000);
  for (uint32_t dpi : {300u, 600u}) {
    SCOPED_TRACE(dpi);
    StgSetPrintQuality(dpi, ctx_);
    EXPECT_EQ(Apply(), 0);
    // The dependent settings were brought up to date first.
    EXPECT_EQ(StgGetDstResolutionW(ctx_), dpi);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdSrcPaperLengthDot), 100000u * dpi / 1200);
  }
}

TEST_F(ResolutionLimit, LoadShareLimitsOneSide) {
  struct Case {
    const char* name;
    uint32_t load_share, output;
    int32_t source_w, source_l, output_w, output_l;
    uint16_t expected;
  };
  // Share 0 allows 32124 dots on a side and share 16 allows 30708, the limit itself included; one
  // side over is enough for 600. Share 1 measures only the output, so a 40000-dot source passes.
  // With "same as source" the source is measured and the output slot ignored. Share 18 needs the
  // source to fit as well.
  const Case cases[] = {
      {"destination at the limit", 0, kOutputCode, 9000, 12000, 20000, 32124, 0},
      {"destination one over", 0, kOutputCode, 9000, 12000, 20000, 32125, 600},
      {"destination width over", 2, kOutputCode, 9000, 12000, 32125, 20000, 600},
      {"high byte ignored", 0x101, kOutputCode, 9000, 12000, 32125, 20000, 600},
      {"source ignored without same-size", 1, kOutputCode, 40000, 40000, 20000, 20000, 0},
      {"same size: source at the limit", 0, kStgPaperSameAsSource, 32124, 32124, 40000, 40000, 0},
      {"same size: source over", 0, kStgPaperSameAsSource, 20000, 32125, 9000, 9000, 600},
      {"other share: destination at 30708", 16, kOutputCode, 9000, 12000, 30708, 30708, 0},
      {"other share: destination over", 17, kOutputCode, 9000, 12000, 20000, 30709, 600},
      {"other share: source over", 18, kOutputCode, 30709, 12000, 20000, 20000, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx_, 227, c.load_share);
    StgSetValue(ctx_, kStgIdOutPaperSize, c.output);
    Source(c.source_w, c.source_l);
    Output(c.output_w, c.output_l);
    StgSetPrintQuality(1200, ctx_);
    EXPECT_EQ(Apply(), c.expected);
    EXPECT_EQ(StgGetPrintQuality(ctx_), 1200u);  // the caller applies the answer
  }
}

TEST_F(ResolutionLimit, ScaledOrPosterSourceMustFit) {
  struct Case {
    const char* name;
    uint32_t scale_on, scale_type, scale_h, scale_v;
    uint32_t nup_on, post_kind, nup_type;
    int32_t source_w, source_l;
    uint16_t expected;
  };
  // The enlarged source is held against 30708 dots. At 200 percent 16000 becomes 32000 and fails;
  // a vertical 300 turns 10000 into 30000 and fits, but 310 gives 31000. Poster 0x8001 doubles
  // only the 15000 side to 30000, while 0x8002 also turns 20000 into 40000. When scaling is on,
  // the poster factor is left out.
  const Case cases[] = {
      {"no scaling", 0, 0, 100, 100, 0, 0, 0, 16000, 10000, 0},
      {"same scale 200 widens past the limit", 1, 1, 200, 200, 0, 0, 0, 16000, 10000, 600},
      {"fit scale is not measured", 1, 2, 400, 400, 0, 0, 0, 16000, 10000, 0},
      {"own vertical scale fits", 1, 0, 100, 300, 0, 0, 0, 16000, 10000, 0},
      {"own vertical scale too far", 1, 0, 100, 310, 0, 0, 0, 16000, 10000, 600},
      {"not a poster kind", 0, 0, 100, 100, 1, 8, 0x8002, 20000, 15000, 0},
      {"poster 0x8001 doubles the smaller side", 0, 0, 100, 100, 1, 9, 0x8001, 20000, 15000, 0},
      {"poster 0x8002 doubles both sides", 0, 0, 100, 100, 1, 9, 0x8002, 20000, 15000, 600},
      {"an N-up type is no poster", 0, 0, 100, 100, 1, 9, 129, 20000, 15000, 0},
      {"largest poster factor", 0, 0, 100, 100, 1, 9, 0xffff, 20000, 15000, 600},
      {"scaling wins over poster", 1, 1, 100, 100, 1, 9, 0x8002, 20000, 15000, 0},
      {"largest scale", 1, 1, 0xffff, 0, 0, 0, 0, 16000, 10000, 600},
  };
  // Share 16 measures the source too, and the small output fits, so the source alone decides the
  // answers below.
  StgSetValue(ctx_, 227, 16);
  Output(9000, 12000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx_, kStgIdFuncSelectScale, c.scale_on);
    StgSetValue(ctx_, kStgIdScaleType, c.scale_type);
    StgSetValue(ctx_, kStgIdScaleH, c.scale_h);
    StgSetValue(ctx_, kStgIdScaleV, c.scale_v);
    StgSetValue(ctx_, kStgIdFuncSelectNup, c.nup_on);
    StgSetValue(ctx_, kStgIdNUPPOSTKind, c.post_kind);
    StgSetValue(ctx_, kStgIdTdmNUPType, c.nup_type);
    Source(c.source_w, c.source_l);
    StgSetPrintQuality(1200, ctx_);
    EXPECT_EQ(Apply(), c.expected);
  }
}

TEST_F(ResolutionLimit, DevmodeCustomSizeDecidesWhenBothFieldsAreSet) {
  StgSetValue(ctx_, 227, 0);
  StgSetValue(ctx_, kStgIdOutPaperSize, kStgPaperSameAsSource);
  Source(9000, 12000);  // would fit
  dm_->dmPaperWidth = 2100;
  dm_->dmPaperLength = 7000;  // 700 mm: about 33070 dots at 1200 dpi
  dm_->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  EXPECT_EQ(DscApplyResolutionPaperLimit(ctx_, 0), 600);
  EXPECT_GT(StgGetValue(ctx_, kStgIdSrcPaperLengthDot), 32124u);
  // Working on the destination resolution the slot is taken instead.
  StgSetDstResolutionW(1200, ctx_);
  // The second argument 1 selects the destination resolution. The size bits are still set, so
  // 12000 dots shows that the DEVMODE size is not used here.
  EXPECT_EQ(DscApplyResolutionPaperLimit(ctx_, 1), 0);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdSrcPaperLengthDot), 12000u);
}

TEST_F(ResolutionLimit, LockedResolution) {
  // The lock holds a resolution-table code; a code without a row counts as
  // no lock.
  struct Case {
    const char* name;
    uint32_t lock_code;
    int mode;
    uint32_t quality_before;
    uint16_t expected;
    uint32_t quality_after;
  };
  // The locked resolution replaces the print quality before measuring: at 600 dpi the 40000-dot
  // length is 20000 and the answer is 0. Locked at 1200, apply mode answers 600, but the check
  // from 600 answers 0, because the earlier quality was already no higher than the fallback.
  const Case cases[] = {
      {"locked 300 replaces 1200", kResCode300, kDscLimitApply, 1200, 0, 300},
      {"locked 300, check", kResCode300, kDscLimitCheck, 2400, 0, 300},
      {"locked 600 replaces 1200 and fits", kResCode600, kDscLimitApply, 1200, 0, 600},
      {"locked 1200 is still too large", kResCode1200, kDscLimitApply, 1200, 600, 1200},
      {"locked 1200, check from 600", kResCode1200, kDscLimitCheck, 600, 0, 1200},
      {"no row: the working setting is kept", kResCodeNone, kDscLimitApply, 1200, 600, 1200},
  };
  StgSetValue(ctx_, 227, 0);
  StgSetValue(ctx_, kStgIdLock000InfoBitResolution, 1);
  ASSERT_EQ(StgIsResolutionLocked(ctx_), 1);
  Output(9000, 40000);  // too large at 1200 dpi
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx_, kStgIdLockDstResolutionBoth, c.lock_code);
    StgSetPrintQuality(c.quality_before, ctx_);
    dm_->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    EXPECT_EQ(DscResolutionPaperLimit(ctx_, 0, c.mode), c.expected);
    EXPECT_EQ(StgGetPrintQuality(ctx_), c.quality_after);
  }
}

TEST(ResolutionLimitLock, AdjustsTheAnswerForTheLockedResolution) {
  struct Case {
    int32_t limit, old, locked_x;
    int mode;
    int32_t expected;
  };
  // A limit of 0 stays 0. Apply mode gives 0 when the old resolution equals the limit, check mode
  // also when it is below. In the remaining rows the lower of limit and lock is the answer, so 600
  // with a lock of 400 gives 400.
  const Case cases[] = {
      {600, 600, 1200, kDscLimitApply, 0},  // already at the fallback
      {600, 1200, 1200, kDscLimitApply, 600},
      {600, 1200, 400, kDscLimitApply, 400},  // the lock is lower still
      {0, 1200, 600, kDscLimitApply, 0},
      {600, 300, 1200, kDscLimitCheck, 0},  // at or below: fine
      {600, 600, 1200, kDscLimitCheck, 0},
      {600, 2400, 1200, kDscLimitCheck, 600},
      {600, 2400, 300, kDscLimitCheck, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.limit << " " << c.old << " " << c.locked_x << " " << c.mode);
    EXPECT_EQ(DscAdjustLimitForLock(c.limit, c.old, c.locked_x, c.mode), c.expected);
  }
}

TEST_F(ResolutionLimit, CheckLeavesNoMarks) {
  StgSetValue(ctx_, 227, 0);
  Output(9000, 40000);
  StgSetPrintQuality(1200, ctx_);
  // Adding 0 empties the pending word, so that 0x20000 is its only content and the whole word can
  // be compared afterwards.
  StgAddPendingFlags(ctx_, 0);
  StgAddPendingFlags(ctx_, 0x20000);
  // The writes above set this flag and change marks. Both are cleared first, since an old mark
  // would hide one left by the check.
  ctx_->ws->modified = FALSE;
  const StgItemRow* row = StgFindEntry(&ctx_->tables, kStgIdDstPaperLengthDot);
  ASSERT_NE(row, nullptr);
  const_cast<StgItemRow*>(row)->state &= ~kStgChangeStateMask;
  const uint64_t state = row->state;
  dm_->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
  EXPECT_EQ(DscCheckResolutionPaperLimit(ctx_, 0), 600);
  // The measured settings are up to date, but unmarked.
  EXPECT_EQ(StgGetValue(ctx_, kStgIdDstPaperLengthDot), 40000u);
  EXPECT_EQ(row->state, state);
  EXPECT_FALSE(ctx_->ws->modified);
  EXPECT_EQ(StgGetPendingFlags(ctx_), 0x20000u);
  // The apply mode marks what it wrote.
  EXPECT_EQ(DscApplyResolutionPaperLimit(ctx_, 0), 600);
  EXPECT_TRUE(ctx_->ws->modified);
}

// These two functions do not recalculate the dot settings, so the values written here are the ones
// measured.
TEST_F(ResolutionLimit, MeasuresOnTheSettingsAsTheyStand) {
  StgSetValue(ctx_, kStgIdDstPaperWidthDot, 30708);
  StgSetValue(ctx_, kStgIdDstPaperLengthDot, 100);
  EXPECT_EQ(DscFitsOutputPaper(ctx_, 30708), 1);
  EXPECT_EQ(DscFitsOutputPaper(ctx_, 30707), 0);
  StgSetValue(ctx_, kStgIdSrcPaperWidthDot, 15354);
  StgSetValue(ctx_, kStgIdSrcPaperLengthDot, 15355);
  StgSetValue(ctx_, kStgIdFuncSelectNup, 1);
  StgSetValue(ctx_, kStgIdNUPPOSTKind, 9);
  StgSetValue(ctx_, kStgIdTdmNUPType, 0x8002);
  // The poster doubles both sides, and 15355 * 2 = 30710 is over. Kind 8 is no poster, so the same
  // sizes then fit.
  EXPECT_EQ(DscFitsScaledSourcePaper(ctx_, 30708), 0);
  StgSetValue(ctx_, kStgIdNUPPOSTKind, 8);
  EXPECT_EQ(DscFitsScaledSourcePaper(ctx_, 30708), 1);
  StgSetValue(ctx_, kStgIdFuncSelectScale, 1);
  StgSetValue(ctx_, kStgIdScaleType, 0);
  StgSetValue(ctx_, kStgIdScaleH, 200);
  StgSetValue(ctx_, kStgIdScaleV, 100);
  EXPECT_EQ(DscFitsScaledSourcePaper(ctx_, 30708), 1);  // 15354 doubled
  // One more dot of width becomes 30710 at 200 percent; the length keeps its own 100 percent.
  StgSetValue(ctx_, kStgIdSrcPaperWidthDot, 15355);
  EXPECT_EQ(DscFitsScaledSourcePaper(ctx_, 30708), 0);
  // Without a context both calls answer 0, in opposite senses: here the paper does not fit, below
  // no limit applies.
  EXPECT_EQ(DscFitsOutputPaper(nullptr, 30708), 0);
  EXPECT_EQ(DscResolutionPaperLimit(nullptr, 0, 0), 0);
}

}  // namespace
