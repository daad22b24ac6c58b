// The finishing rule 835 asks the devmode floor's resolution limit, which
// re-derives resolution and paper settings: a constraint evaluation that
// reads it leaves no change marks behind.
#include <gtest/gtest.h>

#include <vector>

#include "common/devmode/resolution_limit.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/finish_rules.h"
#include "common/dsc/upper_floor.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "tests/support/demo_context.h"
#include "tests/support/hand_image.h"

namespace {

using stg_testing::DemoContextTest;

class FinishLimit : public DemoContextTest {
 protected:
  std::vector<uint64_t> Marks() const {
    std::vector<uint64_t> marks;
    for (size_t i = 0; i < ctx_->tables.items.count; ++i)
      marks.push_back(ctx_->tables.items.rows[i].state & kStgChangeStateMask);
    return marks;
  }
  int32_t Evaluate835() {
    const uint64_t program =
        image_.Program({{kDscOpPushSetting, 835}, {kDscOpOperator, kDscOperatorReturn}});
    return DscEvalProgram(stg_testing::HandImage::As<DscProgramOp>(program), ctx_);
  }
  stg_testing::HandImage image_;
};

TEST_F(FinishLimit, EvaluationLeavesNoChangeMarks) {
  for (uint32_t quality : {600u, 1200u}) {
    SCOPED_TRACE(quality);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrintQuality, quality));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperSize, 8));
    // Start from a context without marks, as after a save.
    for (size_t i = 0; i < ctx_->tables.items.count; ++i)
      const_cast<StgItemRow&>(ctx_->tables.items.rows[i]).state &= ~kStgChangeStateMask;
    ctx_->ws->modified = FALSE;
    const std::vector<uint64_t> before = Marks();
    const uint32_t pending = StgGetPendingFlags(ctx_);
    const int expected = DscCheckResolutionPaperLimit(ctx_, 1) == 0 ? 1 : 0;
    ASSERT_EQ(Marks(), before);
    EXPECT_EQ(Evaluate835(), expected);
    EXPECT_EQ(Marks(), before);
    EXPECT_FALSE(ctx_->ws->modified);
    EXPECT_EQ(StgGetPendingFlags(ctx_), pending);
  }
}

// Without the devmode floor the description floor knows no limit: 835
// reads 1 (the resolution may stay).
TEST_F(FinishLimit, NotInstalledKnowsNoLimit) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrintQuality, 1200u));
  DscInstallUpperFloor(nullptr);
  EXPECT_EQ(DscEvalVirtualSetting(ctx_, 835), 1);
}

}  // namespace
