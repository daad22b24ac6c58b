// A query's scope leaves no trace: every row state it changed (through typed
// access, a writer that announces its change or a whole item table put
// back), the modified flag and the pending updates are as before it, nested
// scopes each put back their own start, and rows of another context are
// left alone.
#include "common/stg/no_trace.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/stg/context_cache.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "tests/support/core_floor.h"
#include "tests/support/test_root.h"

namespace {

class NoTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    StgResetContextCache();
    ctx_ = Make(u"Office 1");
    other_ = Make(u"Office 2");
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(other_, nullptr);
  }
  void TearDown() override {
    StgDestroyContext(ctx_, kStgReleaseFreeNow);
    StgDestroyContext(other_, kStgReleaseFreeNow);
  }
  static StgContext* Make(const char16_t* name) {
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(name);
    return StgCreateContextFull(nullptr, nullptr, nullptr, 0, 0, 0, &info, nullptr);
  }
  static StgItemRow* Row(StgContext* ctx, uint32_t id) {
    return const_cast<StgItemRow*>(StgFindEntry(&ctx->tables, id));
  }
  static std::vector<uint64_t> States(const StgContext* ctx) {
    std::vector<uint64_t> states;
    for (size_t i = 0; i < ctx->tables.items.count; ++i)
      states.push_back(ctx->tables.items.rows[i].state);
    return states;
  }
  // A writer outside typed access: a category bit set after the announcement.
  static void SetCategory(StgItemRow* row, uint64_t bit) {
    StgNoteRowState(row);
    row->state |= bit;
  }

  tavo_test::TestRoot root_;
  tavo_test::CoreFloorScope floor_;
  StgContext* ctx_ = nullptr;
  StgContext* other_ = nullptr;
};

TEST_F(NoTrace, AScopePutsBackEveryStateItChangedAndKeepsTheValues) {
  // A row marked before the scope stays marked; the flag and word as they were.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 2));
  ctx_->ws->modified = FALSE;
  StgAddPendingFlags(ctx_, 0);
  StgAddPendingFlags(ctx_, 0x40000);
  const std::vector<uint64_t> before = States(ctx_);
  {
    StgNoTrace scope(ctx_);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperSize, 8));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 3));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperSize, 9));  // a row changed twice
    SetCategory(Row(ctx_, kStgIdScaleType), kStgCategoryStamp);
    StgAddPendingFlags(ctx_, 0x80000);
    ASSERT_NE(States(ctx_), before);
  }
  EXPECT_EQ(States(ctx_), before);
  EXPECT_FALSE(ctx_->ws->modified);
  EXPECT_EQ(StgGetPendingFlags(ctx_), 0x40000u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdPaperSize), 9u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), 3u);
}

// Each scope puts back the states it began with: the inner one the outer
// scope's change, the outer one the states before both.
TEST_F(NoTrace, NestedScopesEachPutBackTheirOwnStart) {
  const std::vector<uint64_t> before = States(ctx_);
  {
    StgNoTrace outer(ctx_);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 4));
    const std::vector<uint64_t> inner_start = States(ctx_);
    ASSERT_NE(inner_start, before);
    {
      StgNoTrace inner(ctx_);
      ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 5));
      ASSERT_TRUE(StgSetValue(ctx_, kStgIdScaleType, 1));
      SetCategory(Row(ctx_, kStgIdCopies), kStgCategoryStamp);
    }
    EXPECT_EQ(States(ctx_), inner_start);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperSize, 9));  // after the inner scope
  }
  EXPECT_EQ(States(ctx_), before);
}

// A whole item table put back inside a scope (a failed settings file's
// rollback) is undone by the scope like any other change of the states.
TEST_F(NoTrace, AnItemTablePutBackInsideAScopeIsUndone) {
  StgItemSnapshot* unmarked = StgSaveItemTable(ctx_);
  ASSERT_NE(unmarked, nullptr);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 7));
  const std::vector<uint64_t> before = States(ctx_);
  {
    StgNoTrace scope(ctx_);
    StgRestoreItemTable(ctx_, unmarked);
    ASSERT_EQ(Row(ctx_, kStgIdCopies)->state & kStgChangeStateMask, 0u);
  }
  EXPECT_EQ(States(ctx_), before);
}

TEST_F(NoTrace, RowsOfAnotherContextAreLeftAsChanged) {
  const std::vector<uint64_t> before = States(ctx_);
  {
    StgNoTrace scope(ctx_);
    ASSERT_TRUE(StgSetValue(other_, kStgIdCopies, 6));
    SetCategory(Row(other_, kStgIdScaleType), kStgCategoryStamp);
  }
  EXPECT_EQ(States(ctx_), before);
  EXPECT_EQ(Row(other_, kStgIdCopies)->state & kStgChangeStateMask, 1u);
  EXPECT_NE(Row(other_, kStgIdScaleType)->state & kStgCategoryStamp, 0u);
}

}  // namespace
