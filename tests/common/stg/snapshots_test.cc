#include "common/stg/snapshots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/stg/context_cache.h"
#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "tests/support/core_floor.h"
#include "tests/support/test_root.h"

namespace {

// Setting 46 `tdmOutPaperSize`: u16 at devmode offset 400.
constexpr size_t kOffset46 = 400;

std::vector<uint32_t> g_events;
int RecordEvent(StgContext*, uint32_t event, void*, void*) {
  g_events.push_back(event);
  return 0;
}
int NoCommand(StgContext*, uint16_t, void*, size_t) { return 0; }
const StgGroupHandler kRecorder[1] = {{0, nullptr, NoCommand, nullptr, RecordEvent}};

class Snapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    StgResetContextCache();
    stg_test::SetGroupHandlerTable(kRecorder, 1);
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(u"Office 1");
    live_at_start_ = platform::test::LiveAllocationCount();
    ctx_ = StgCreateContextFull(nullptr, nullptr, nullptr, 0, 0, 0, &info, nullptr);
    ASSERT_NE(ctx_, nullptr);
    g_events.clear();
  }
  void TearDown() override {
    StgDestroyContext(ctx_, kStgReleaseFreeNow);
    stg_test::SetGroupHandlerTable(nullptr, 0);
    EXPECT_EQ(platform::test::LiveAllocationCount(), live_at_start_);
  }

  // A write as typed access makes it: value, change mark, modified flag.
  void Write46(uint16_t v) {
    std::memcpy(ctx_->block->bytes + kOffset46, &v, 2);
    Row46()->state = (Row46()->state & ~kStgChangeStateMask) | 1;
    ctx_->ws->modified = TRUE;
  }
  uint16_t Read46() const {
    uint16_t v;
    std::memcpy(&v, ctx_->block->bytes + kOffset46, 2);
    return v;
  }
  StgItemRow* Row46() { return const_cast<StgItemRow*>(StgFindEntry(&ctx_->tables, 46)); }
  void* Table(size_t entries) { return StgAllocZero(entries * kStgFontTableEntrySize); }
  void* LiveTable() { return StgGetBlockPointer(ctx_->block, kStgSlotFontTable); }

  tavo_test::TestRoot root_;
  tavo_test::CoreFloorScope floor_;
  StgContext* ctx_ = nullptr;
  size_t live_at_start_ = 0;
};

// The secret members of the item table (passwords, user codes, keys) with
// their places in a settings block.
struct SecretSpan {
  uint64_t id;
  size_t at, size;
};
std::vector<SecretSpan> SecretSpans(const StgContext* ctx) {
  std::vector<SecretSpan> spans;
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow& row = ctx->tables.items.rows[i];
    if ((row.state & kStgCategorySecret) == 0 || StgAreaSize(StgTypeArea(row.type)) == 0) continue;
    spans.push_back(
        {row.id, StgAreaBase(StgTypeArea(row.type)) + row.offset, StgTypeSize(row.type)});
  }
  return spans;
}

bool AllZero(const BYTE* p, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (p[i] != 0) return false;
  return true;
}

// The wipe helper reaches every secret member of the table and nothing else.
TEST_F(Snapshots, TheWipeHelperClearsEverySecretMemberOnly) {
  const std::vector<SecretSpan> spans = SecretSpans(ctx_);
  ASSERT_GE(spans.size(), 4u) << "passwords, user code and key rows";
  StgSettingsBlock* copy = StgAllocZeroT<StgSettingsBlock>();
  ASSERT_NE(copy, nullptr);
  std::memset(copy->bytes, 0xA5, sizeof(copy->bytes));
  StgWipeSecretMembers(ctx_, copy);
  for (const SecretSpan& s : spans) {
    SCOPED_TRACE(s.id);
    EXPECT_TRUE(AllZero(copy->bytes + s.at, s.size));
  }
  EXPECT_EQ(copy->bytes[kOffset46], 0xA5) << "a plain setting is kept";
  // A part copied from an offset: only the members wholly inside it.
  std::vector<BYTE> part(kStgDevmodeSize, 0xA5);
  StgWipeSecretBytes(ctx_, part.data(), part.size(), 0);
  for (const SecretSpan& s : spans) {
    SCOPED_TRACE(s.id);
    if (s.at + s.size <= part.size()) {
      EXPECT_TRUE(AllZero(part.data() + s.at, s.size));
    }
  }
  StgFreeWiped(copy);
}

// A change's copy of the settings keeps no secret once the change ends,
// committed or rolled back, nested or not.
// The wipe clears exactly the bytes asked for, whatever their count; a
// block allocated where a dirty one was freed comes zeroed, small or large.
TEST(SettingsMemory, WipesClearTheirBytesAndNewBlocksComeZeroed) {
  for (const size_t n : {size_t{1}, size_t{15}, size_t{4097}, sizeof(StgSettingsBlock),
                         platform::kLargeBlockBytes - 1, platform::kLargeBlockBytes + 1}) {
    SCOPED_TRACE(n);
    std::vector<BYTE> bytes(n + 2, 0x5A);
    StgWipe(bytes.data() + 1, n);
    EXPECT_EQ(bytes.front(), 0x5A);
    EXPECT_EQ(bytes.back(), 0x5A);
    EXPECT_TRUE(AllZero(bytes.data() + 1, n));
    for (int round = 0; round < 2; ++round) {
      auto* dirty = static_cast<BYTE*>(StgAllocZero(n));
      ASSERT_NE(dirty, nullptr);
      EXPECT_TRUE(AllZero(dirty, n));
      std::memset(dirty, 0x3C, n);
      StgFreeWiped(dirty);
      dirty = static_cast<BYTE*>(StgAllocZero(n));
      ASSERT_NE(dirty, nullptr);
      std::memset(dirty, 0x3C, n);
      StgFreeMem(dirty);
    }
    auto* fresh = static_cast<BYTE*>(StgAllocZero(n));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(AllZero(fresh, n));
    StgFreeMem(fresh);
  }
}

TEST_F(Snapshots, EndedChangesLeaveNoSecretInTheRing) {
  const std::vector<SecretSpan> spans = SecretSpans(ctx_);
  ASSERT_FALSE(spans.empty());
  const auto fill_secrets = [&] {
    for (const SecretSpan& s : spans) std::memset(ctx_->block->bytes + s.at, 0x5A, s.size);
  };
  struct Case {
    const char* name;
    int depth;
    int rollback;
  };
  const Case cases[] = {
      {"commit", 1, 0}, {"rollback", 1, 1}, {"nested commits", 3, 0}, {"nested rollbacks", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill_secrets();
    for (int i = 0; i < c.depth; ++i) ASSERT_GE(StgBeginChange(ctx_), 0);
    for (int i = 0; i < c.depth; ++i) ASSERT_TRUE(StgEndChange(ctx_, c.rollback));
    for (const StgSettingsBlock* b : ctx_->ws->ring.blocks) {
      if (b == nullptr) continue;
      for (const SecretSpan& s : spans) {
        SCOPED_TRACE(s.id);
        EXPECT_TRUE(AllZero(b->bytes + s.at, s.size));
      }
    }
    // The live settings keep their secrets.
    EXPECT_EQ(ctx_->block->bytes[spans[0].at], 0x5A);
  }
}

TEST_F(Snapshots, RollbackRestoresValueMarksAndModifiedFlag) {
  const uint16_t before = Read46();
  EXPECT_GE(StgBeginChange(ctx_), 0);
  Write46(1025);
  StgAddPendingFlags(ctx_, 0x10000);
  ASSERT_TRUE(StgEndChange(ctx_, 1));
  EXPECT_EQ(Read46(), before);
  EXPECT_EQ(Row46()->state & kStgChangeStateMask, 0u);
  EXPECT_FALSE(ctx_->ws->modified);
  EXPECT_EQ(StgGetPendingFlags(ctx_), 0u);
  EXPECT_EQ(g_events, (std::vector<uint32_t>{26, 27}));

  // A commit keeps the write and sends no event 27.
  g_events.clear();
  StgBeginChange(ctx_);
  Write46(1025);
  ASSERT_TRUE(StgEndChange(ctx_, 0));
  EXPECT_EQ(Read46(), 1025);
  EXPECT_TRUE(ctx_->ws->modified);
  EXPECT_EQ(g_events, (std::vector<uint32_t>{26}));
}

TEST_F(Snapshots, NestedChangesUnwindLevelByLevel) {
  // Three levels, each writing its own value; then a table of endings.
  struct Case {
    const char* name;
    int ends[3];  // rollback flags, innermost first
    uint16_t result;
  } cases[] = {
      {"all commit", {0, 0, 0}, 3},
      {"inner rollback", {1, 0, 0}, 2},
      {"inner commit, outer rollback", {0, 0, 1}, 7},
      {"middle rollback drops inner commit", {0, 1, 0}, 1},
      {"all rollback", {1, 1, 1}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write46(7);
    for (uint16_t level = 1; level <= 3; ++level) {
      ASSERT_GE(StgBeginChange(ctx_), 0);
      Write46(level);
    }
    EXPECT_EQ(StgGetChangeDepth(ctx_), 3u);
    // A fourth level is refused and changes nothing.
    EXPECT_EQ(StgBeginChange(ctx_), -1);
    EXPECT_EQ(Read46(), 3);
    for (int end : c.ends) ASSERT_TRUE(StgEndChange(ctx_, end));
    EXPECT_EQ(Read46(), c.result);
    EXPECT_EQ(StgGetChangeDepth(ctx_), 0u);
  }
}

TEST_F(Snapshots, UnmatchedEndIsRefusedAndKeepsTheLiveBlock) {
  Write46(1025);
  std::vector<BYTE> live(ctx_->block->bytes, ctx_->block->bytes + kStgSettingsBlockSize);
  for (int rollback : {1, 0}) {
    SCOPED_TRACE(rollback);
    // Also after a balanced pair: the ring is empty again.
    for (bool balanced_first : {false, true}) {
      if (balanced_first) {
        StgBeginChange(ctx_);
        StgEndChange(ctx_, 0);
      }
      g_events.clear();
      SetLastError(0);
      EXPECT_FALSE(StgEndChange(ctx_, rollback));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
      EXPECT_EQ(std::memcmp(live.data(), ctx_->block->bytes, kStgSettingsBlockSize), 0);
      EXPECT_EQ(std::memcmp(ctx_->block->bytes + kStgDmSignatureOffset, "TAVO", 4), 0);
      EXPECT_TRUE(ctx_->ws->modified);
      EXPECT_TRUE(g_events.empty());
    }
  }
}

TEST_F(Snapshots, PendingWordRules) {
  struct Case {
    uint32_t start;
    uint32_t add;
    uint32_t result;
  } cases[] = {
      {0x20003, 0x10005, 0x30005},        {0x20003, 0, 0},
      {0x20003, 0x10000, 0x30003},        {0x0, 0x4000000, 0x4000000},
      {0x1234, 0x80000000u, 0x80001234u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.add);
    StgAddPendingFlags(ctx_, 0);
    StgAddPendingFlags(ctx_, c.start);
    EXPECT_EQ(StgAddPendingFlags(ctx_, c.add), c.result);
    EXPECT_EQ(StgGetPendingFlags(ctx_), c.result);
  }
}

TEST_F(Snapshots, ClearingStickyBitsReachesTheSavedWords) {
  StgAddPendingFlags(ctx_, 0x10010000);
  StgBeginChange(ctx_);
  StgBeginChange(ctx_);
  StgClearPendingFlags(ctx_, 0x10000);
  EXPECT_EQ(StgGetPendingFlags(ctx_), 0x10000000u);
  EXPECT_EQ(ctx_->ws->ring.words[0], 0x10010000u);  // only the live word
  StgClearPendingFlags(ctx_, 0x10000000);
  EXPECT_EQ(StgGetPendingFlags(ctx_), 0u);
  EXPECT_EQ(ctx_->ws->ring.words[0], 0x10000u);
  EXPECT_EQ(ctx_->ws->ring.words[1], 0x10000u);
  // A rollback brings back the saved word without the cleared sticky bit.
  StgEndChange(ctx_, 1);
  EXPECT_EQ(StgGetPendingFlags(ctx_), 0x10000u);
  StgEndChange(ctx_, 0);
}

TEST_F(Snapshots, FontTableReplacedDuringAChange) {
  for (int rollback : {1, 0}) {
    SCOPED_TRACE(rollback);
    void* old_table = Table(1);
    ASSERT_TRUE(StgReplaceFontTable(ctx_, old_table, 1));
    StgBeginChange(ctx_);
    void* new_table = Table(3);
    ASSERT_TRUE(StgReplaceFontTable(ctx_, new_table, 3));
    ASSERT_TRUE(StgEndChange(ctx_, rollback));
    void* kept = rollback ? old_table : new_table;
    void* freed = rollback ? new_table : old_table;
    EXPECT_EQ(LiveTable(), kept);
    EXPECT_NE(GlobalSize(kept), 0u);
    EXPECT_EQ(GlobalSize(freed), 0u);  // no longer a live block
    // The snapshot copy never carried pointers: the slot is the context's.
    EXPECT_EQ(StgGetBlockPointer(ctx_->ws->ring.blocks[0], kStgSlotFontTable), nullptr);
  }
}

TEST_F(Snapshots, InnerCommitKeepsTheTableAnOuterRollbackNeeds) {
  void* t0 = Table(1);
  StgReplaceFontTable(ctx_, t0, 1);
  StgBeginChange(ctx_);  // outer
  StgBeginChange(ctx_);  // inner
  void* t1 = Table(1);
  StgReplaceFontTable(ctx_, t1, 1);
  void* t2 = Table(1);
  StgReplaceFontTable(ctx_, t2, 1);  // t1 was the change's own: freed now
  EXPECT_EQ(GlobalSize(t1), 0u);
  ASSERT_TRUE(StgEndChange(ctx_, 0));  // inner commit: t0 must survive
  EXPECT_NE(GlobalSize(t0), 0u);
  ASSERT_TRUE(StgEndChange(ctx_, 1));  // outer rollback
  EXPECT_EQ(LiveTable(), t0);
  EXPECT_EQ(GlobalSize(t2), 0u);
  int16_t count;
  std::memcpy(&count, ctx_->block->bytes + kStgFontCountOffset[kStgSlotFontTable], 2);
  EXPECT_EQ(count, 1);
}

TEST_F(Snapshots, InnerRollbackKeepsTheTableAnOuterChangeSaved) {
  void* a = Table(2);
  StgReplaceFontTable(ctx_, a, 2);
  StgBeginChange(ctx_);  // outer: saves a
  void* b = Table(1);
  StgReplaceFontTable(ctx_, b, 1);
  StgBeginChange(ctx_);                // inner: saves b
  StgReplaceFontTable(ctx_, a, 2);     // back to a during the inner change
  ASSERT_TRUE(StgEndChange(ctx_, 1));  // inner rollback: b again, a kept
  EXPECT_EQ(LiveTable(), b);
  EXPECT_NE(GlobalSize(a), 0u);
  ASSERT_TRUE(StgEndChange(ctx_, 1));  // outer rollback: a again
  EXPECT_EQ(LiveTable(), a);
  EXPECT_EQ(GlobalSize(b), 0u);
  int16_t count;
  std::memcpy(&count, ctx_->block->bytes + kStgFontCountOffset[kStgSlotFontTable], 2);
  EXPECT_EQ(count, 2);
}

// A rollback keeps every pointer slot, so it keeps the count that goes with
// it: the snapshot's count would describe another table.
TEST_F(Snapshots, RollbackKeepsEachCountWithItsTable) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdDeviceFontNum, 10));
  StgBeginChange(ctx_);
  void* one = StgAllocZero(68);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdDeviceFont, reinterpret_cast<uint64_t>(one)));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdDeviceFontNum, 1));
  ASSERT_TRUE(StgEndChange(ctx_, 1));
  EXPECT_EQ(StgGetBlockPointer(ctx_->block, kStgSlotDeviceFont), one);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdDeviceFontNum), 1u);
}

TEST_F(Snapshots, OpenChangesAreCleanedUpWhenTheContextIsFreed) {
  StgReplaceFontTable(ctx_, Table(1), 1);
  StgBeginChange(ctx_);
  StgReplaceFontTable(ctx_, Table(2), 2);
  StgBeginChange(ctx_);
  // TearDown frees the context with two changes open and checks for leaks.
  EXPECT_EQ(StgGetChangeDepth(ctx_), 2u);
}

TEST_F(Snapshots, ItemTableSnapshotRestoresRowStates) {
  StgItemSnapshot* snap = StgSaveItemTable(ctx_);
  ASSERT_NE(snap, nullptr);
  EXPECT_EQ(snap->count, ctx_->tables.items.count);
  const uint64_t state = Row46()->state;
  Row46()->state |= 1;
  Row46()->derived_mask = 0x10000;
  StgRestoreItemTable(ctx_, snap);
  EXPECT_EQ(Row46()->state, state);
  EXPECT_EQ(Row46()->derived_mask, 0u);
  StgRestoreItemTable(ctx_, nullptr);  // accepted
}

TEST_F(Snapshots, WorkspaceWords) {
  for (uint32_t code : {0u, 1u, 2u, 3u}) {
    StgSetTransferResult(ctx_, code);
    EXPECT_EQ(StgGetTransferResult(ctx_), code);
  }
  for (uint32_t mask : {0x1u, 0x2u, 0xffffffffu}) EXPECT_EQ(StgTestWorkspaceFlags(ctx_, mask), 0);
}

}  // namespace
