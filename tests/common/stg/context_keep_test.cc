#include "common/stg/context_keep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/memory.h"
#include "tests/support/demo_context.h"

namespace {

class ContextKeep : public stg_testing::DemoContextTest {
 protected:
  void TearDown() override {
    StgFreeContextDelta(delta_);
    StgFreeContextKeep(before_);
    StgFreeContextKeep(after_);
    stg_test::ObserveKeptCopyFrees(nullptr);
    DemoContextTest::TearDown();
  }

  std::vector<uint64_t> States() const {
    std::vector<uint64_t> states;
    for (size_t i = 0; i < ctx_->tables.items.count; ++i)
      states.push_back(ctx_->tables.items.rows[i].state);
    return states;
  }

  // A record of another unit hung on the context.
  StgOuterBlocks Outer() { return {{outer_.data(), outer_.size()}}; }

  std::array<BYTE, 64> outer_{};
  StgContextKeep* before_ = nullptr;
  StgContextKeep* after_ = nullptr;
  StgContextDelta* delta_ = nullptr;
};

// Each case changes one thing and undoes it; the keep tells the change
// unless it is a cache of one scope, which says nothing of the state.
TEST_F(ContextKeep, AStateIsTheKeptOneUntilAByteOfItChanges) {
  struct Case {
    const char* name;
    std::function<void()> change, undo;
    bool still_kept;
  };
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  StgItemRow* rows = const_cast<StgItemRow*>(ctx_->tables.items.rows);
  // The baseline's font table, copied to another block as a baseline saved
  // anew copies it.
  void* table = StgGetBlockPointer(ctx_->ws->baseline, kStgSlotFontTable);
  ASSERT_NE(table, nullptr);
  const size_t table_size = GlobalSize(table);
  void* moved = StgAllocZero(table_size);
  ASSERT_NE(moved, nullptr);
  std::memcpy(moved, table, table_size);
  auto move_table = [&](void* to) {
    StgSetBlockPointer(ctx_->ws->baseline, kStgSlotFontTable, to);
  };
  const Case cases[] = {
      {"nothing", [] {}, [] {}, true},
      {"a setting", [&] { StgSetValue(ctx_, kStgIdCopies, copies + 1); },
       [&] { StgSetValue(ctx_, kStgIdCopies, copies); }, false},
      {"the baseline", [&] { ctx_->ws->baseline->bytes[40] ^= 1; },
       [&] { ctx_->ws->baseline->bytes[40] ^= 1; }, false},
      {"a row's change state", [&] { rows[5].state ^= 1; }, [&] { rows[5].state ^= 1; }, false},
      {"the work record", [&] { ctx_->ws->import_flags ^= 1; },
       [&] { ctx_->ws->import_flags ^= 1; }, false},
      {"the outer record", [&] { outer_[63] ^= 1; }, [&] { outer_[63] ^= 1; }, false},
      {"the scope's kept driver directory", [&] { ++ctx_->ws->kept_directory_scope; },
       [&] { --ctx_->ws->kept_directory_scope; }, true},
      {"a font table made again elsewhere", [&] { move_table(moved); }, [&] { move_table(table); },
       true},
      {"a font table made again with other bytes",
       [&] {
         static_cast<BYTE*>(moved)[0] ^= 1;
         move_table(moved);
       },
       [&] {
         move_table(table);
         static_cast<BYTE*>(moved)[0] ^= 1;
       },
       false},
  };
  before_ = StgKeepContextState(ctx_, Outer());
  ASSERT_NE(before_, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(StgContextStateIs(ctx_, before_, Outer()) != FALSE, c.still_kept);
    c.undo();
    EXPECT_NE(StgContextStateIs(ctx_, before_, Outer()), FALSE);
  }
  // Another list of outer blocks is another state.
  std::array<BYTE, 64> other{};
  EXPECT_EQ(StgContextStateIs(ctx_, before_, {{other.data(), other.size()}}), FALSE);
  EXPECT_EQ(StgContextStateIs(ctx_, before_), FALSE);
  StgFreeMem(moved);
}

// The work's changes, written back onto the state it began with, give the
// state it left; the delta of no work is empty.
TEST_F(ContextKeep, ADeltaWritesBackWhatTheWorkChanged) {
  before_ = StgKeepContextState(ctx_, Outer());
  ASSERT_NE(before_, nullptr);
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  StgItemRow* rows = const_cast<StgItemRow*>(ctx_->tables.items.rows);
  StgSetValue(ctx_, kStgIdCopies, copies + 2);
  rows[7].state ^= 2;
  ctx_->ws->import_flags ^= 0x10;
  outer_[3] = 0x5A;
  after_ = StgKeepContextState(ctx_, Outer());
  ASSERT_NE(after_, nullptr);
  delta_ = StgDiffContextState(ctx_, before_, Outer());
  ASSERT_NE(delta_, nullptr);
  EXPECT_FALSE(StgContextDeltaEmpty(delta_));

  ASSERT_NE(StgRestoreContextState(ctx_, before_), FALSE);
  outer_[3] = 0;
  ASSERT_NE(StgContextStateIs(ctx_, before_, Outer()), FALSE);
  EXPECT_NE(StgApplyContextDelta(ctx_, delta_, Outer()), FALSE);
  EXPECT_NE(StgContextStateIs(ctx_, after_, Outer()), FALSE);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), copies + 2);
  EXPECT_EQ(outer_[3], 0x5A);

  StgContextDelta* none = StgDiffContextState(ctx_, after_, Outer());
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(StgContextDeltaEmpty(none));
  StgFreeContextDelta(none);
  // A delta is written only with the outer blocks it was taken with.
  EXPECT_EQ(StgApplyContextDelta(ctx_, delta_), FALSE);
}

// A delta written inside a no-trace scope rewrites row states like any other
// writer: the scope learns of them and puts them back when it ends, while
// the values the delta wrote stay.
TEST_F(ContextKeep, ADeltaWrittenInsideANoTraceScopeLeavesNoRowStateBehind) {
  before_ = StgKeepContextState(ctx_);
  ASSERT_NE(before_, nullptr);
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  StgItemRow* rows = const_cast<StgItemRow*>(ctx_->tables.items.rows);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, copies + 3));  // marks the copies' row
  rows[11].state ^= kStgCategoryStamp;
  delta_ = StgDiffContextState(ctx_, before_);
  ASSERT_NE(delta_, nullptr);
  ASSERT_NE(StgRestoreContextState(ctx_, before_), FALSE);

  const std::vector<uint64_t> states = States();
  {
    StgNoTrace scope(ctx_);
    ASSERT_NE(StgApplyContextDelta(ctx_, delta_), FALSE);
    ASSERT_NE(States(), states) << "the delta carries row states";
  }
  EXPECT_EQ(States(), states);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), copies + 3);
}

// A keep taken again holds the state as it is now, whatever it held.
TEST_F(ContextKeep, ARetakenKeepHoldsTheStateAsItIsNow) {
  before_ = StgKeepContextState(ctx_, Outer());
  ASSERT_NE(before_, nullptr);
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  StgSetValue(ctx_, kStgIdCopies, copies + 3);
  outer_[0] = 7;
  EXPECT_EQ(StgContextStateIs(ctx_, before_, Outer()), FALSE);
  ASSERT_NE(StgRetakeContextState(before_, ctx_, Outer()), FALSE);
  EXPECT_NE(StgContextStateIs(ctx_, before_, Outer()), FALSE);
  // Into a keep of other outer blocks, and without them again.
  std::array<BYTE, 16> other{};
  ASSERT_NE(StgRetakeContextState(before_, ctx_, {{other.data(), other.size()}}), FALSE);
  EXPECT_NE(StgContextStateIs(ctx_, before_, {{other.data(), other.size()}}), FALSE);
  ASSERT_NE(StgRetakeContextState(before_, ctx_), FALSE);
  EXPECT_NE(StgContextStateIs(ctx_, before_), FALSE);
  StgSetValue(ctx_, kStgIdCopies, copies);
  EXPECT_EQ(StgContextStateIs(ctx_, before_), FALSE);
}

// The pointer slots name the context's own tables: a delta neither carries
// a slot the work moved nor writes over the slot the context holds now.
TEST_F(ContextKeep, ADeltaLeavesThePointerSlotsAlone) {
  constexpr size_t kSlot = kStgSlotInstOptionFont;
  ASSERT_EQ(StgGetBlockPointer(ctx_->block, kSlot), nullptr);
  void* table = StgAllocZero(16);
  ASSERT_NE(table, nullptr);

  before_ = StgKeepContextState(ctx_);
  ASSERT_NE(before_, nullptr);
  StgSetBlockPointer(ctx_->block, kSlot, table);
  EXPECT_EQ(StgDiffContextState(ctx_, before_), nullptr) << "a table taken is no delta";
  StgSetBlockPointer(ctx_->block, kSlot, nullptr);

  // A change in the same stretch as the slot: the byte just after the slots.
  BYTE* byte = ctx_->block->bytes + kStgPointerSlotsEnd;
  const BYTE was = *byte;
  *byte = static_cast<BYTE>(was ^ 0xFF);
  delta_ = StgDiffContextState(ctx_, before_);
  ASSERT_NE(delta_, nullptr);
  *byte = was;
  StgSetBlockPointer(ctx_->block, kSlot, table);
  EXPECT_NE(StgApplyContextDelta(ctx_, delta_), FALSE);
  EXPECT_EQ(*byte, static_cast<BYTE>(was ^ 0xFF));
  EXPECT_EQ(StgGetBlockPointer(ctx_->block, kSlot), table);
  StgSetBlockPointer(ctx_->block, kSlot, nullptr);
  StgFreeMem(table);
}

std::vector<std::vector<BYTE>>* g_freed = nullptr;
void Gather(const BYTE* bytes, size_t size) {
  if (g_freed != nullptr) g_freed->emplace_back(bytes, bytes + size);
}

// The member's bytes as the block holds them, without the zero fill.
std::vector<BYTE> MemberBytes(StgContext* ctx, const StgItemRow* row) {
  const BYTE* member = StgMemberAddress(ctx, row);
  std::vector<BYTE> bytes(member, member + StgTypeSize(row->type));
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return bytes;
}

bool Holds(const std::vector<BYTE>& bytes, const std::vector<BYTE>& pattern) {
  return std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end()) != bytes.end();
}

// A kept state and a delta both hold a password: freed, neither leaves it.
TEST_F(ContextKeep, SecretsInKeptCopiesAreWipedWhenFreed) {
  const StgItemRow* row = StgFindEntry(&ctx_->tables, kStgIdJOBPassword);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(StgSetStringValue(ctx_, row, u"Fj3kq8Zp"), nullptr);
  const std::vector<BYTE> kept = MemberBytes(ctx_, row);
  before_ = StgKeepContextState(ctx_);
  ASSERT_NE(before_, nullptr);
  ASSERT_NE(StgSetStringValue(ctx_, row, u"Wq7mR2xv"), nullptr);
  const std::vector<BYTE> changed = MemberBytes(ctx_, row);
  ASSERT_GE(kept.size(), 4u);
  delta_ = StgDiffContextState(ctx_, before_);
  ASSERT_NE(delta_, nullptr);

  std::vector<std::vector<BYTE>> freed;
  g_freed = &freed;
  stg_test::ObserveKeptCopyFrees(Gather);
  StgFreeContextDelta(delta_);
  delta_ = nullptr;
  StgFreeContextKeep(before_);
  before_ = nullptr;
  stg_test::ObserveKeptCopyFrees(nullptr);
  g_freed = nullptr;

  size_t bytes = 0;
  for (const std::vector<BYTE>& copy : freed) {
    bytes += copy.size();
    EXPECT_FALSE(Holds(copy, kept));
    EXPECT_FALSE(Holds(copy, changed));
  }
  // The block, the baseline and the defaults, and the delta's bytes.
  EXPECT_GE(bytes, 3 * sizeof(StgSettingsBlock) + changed.size());
}

}  // namespace
