/*
 * Tests how commands and events are passed along a table of ten group handlers. The fixture swaps
 * in a table of recording rows that append to one global log, and the tests compare that log with
 * the expected order of calls. A row that returns 1 ends the pass, which the tests steer through a
 * global set of answering rows. Contexts are created and freed through the normal calls, so the
 * events of their lifetime appear in the log as well. Teardown compares the allocation count with
 * the one taken at setup.
 */
#include "common/stg/group_handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/snapshots.h"
#include "platform/base/memory.h"
#include "tests/support/core_floor.h"
#include "tests/support/test_root.h"

namespace {

// What the recording rows saw: "row:kind:code".
std::vector<std::string> g_log;
// Rows listed here return 1 from both recorders; the others return 0 and let the call go on to the
// next row.
std::set<size_t> g_answering_rows;
// Row 3 sends command 2 and brackets a change when it gets command 1.
bool g_nest = false;

// The handlers are plain function pointers, so the row number is compiled into each one. That
// gives an independent value to check the passed row against. Row 4 also counts its calls in its
// private data, and row 3 can start nested calls.
template <size_t kRow>
int RecordCommand(StgContext* ctx, uint16_t code, void* data, size_t row) {
  EXPECT_EQ(row, kRow) << "a command handler is told its own row";
  g_log.push_back(std::to_string(kRow) + ":c:" + std::to_string(code));
  if (kRow == 4 && data != nullptr) ++*static_cast<uint64_t*>(data);
  // Only code 1 triggers the nesting. The command 2 sent from here comes back to this row too, and
  // without the code check a nested command 1 would recurse endlessly.
  if (kRow == 3 && g_nest && code == 1) {
    StgNotifySettingChanged(ctx, 2);
    StgBeginChange(ctx);
    StgEndChange(ctx, 1);
  }
  return g_answering_rows.count(kRow) ? 1 : 0;
}

// Events don't carry a row number, so the template parameter is the only source for the log entry.
// A non-null arg is taken as a uint32_t counter, which lets a broadcast count the rows it reached.
template <size_t kRow>
int RecordEvent(StgContext*, uint32_t event, void* arg, void* data) {
  g_log.push_back(std::to_string(kRow) + ":e:" + std::to_string(event));
  if (arg != nullptr) *static_cast<uint32_t*>(arg) += 1;
  // The null check matters when row 4's block could not be allocated, as the row is still called
  // then.
  if (kRow == 4 && data != nullptr) ++*static_cast<uint64_t*>(data);
  return g_answering_rows.count(kRow) ? 1 : 0;
}

template <size_t kRow>
constexpr StgGroupHandler Recorder(uint64_t size) {
  return {size, nullptr, RecordCommand<kRow>, StgAnswerNoControlEvent, RecordEvent<kRow>};
}

// Only row 4 asks for private data, 8 bytes to hold one uint64_t counter.
const StgGroupHandler kRecordingTable[10] = {
    Recorder<0>(0), Recorder<1>(0), Recorder<2>(0), Recorder<3>(0), Recorder<4>(8),
    Recorder<5>(0), Recorder<6>(0), Recorder<7>(0), Recorder<8>(0), Recorder<9>(0),
};

// The log of a pass that no row answers: AllRows("e", 1) runs from "0:e:1" to "9:e:1".
std::vector<std::string> AllRows(const char* kind, int code) {
  std::vector<std::string> out;
  for (int r = 0; r < 10; ++r)
    out.push_back(std::to_string(r) + ":" + kind + ":" + std::to_string(code));
  return out;
}

class GroupHandlers : public ::testing::Test {
 protected:
  // The globals outlive each test, so they are cleared here. The allocation count is read last,
  // before the test creates a context.
  void SetUp() override {
    StgResetContextCache();
    stg_test::SetGroupHandlerTable(kRecordingTable, 10);
    g_log.clear();
    g_answering_rows.clear();
    g_nest = false;
    info_.pPrinterName = const_cast<LPWSTR>(u"Office 1");
    live_at_start_ = platform::test::LiveAllocationCount();
  }
  // The purge has to come before the count, because a context parked in the cache still holds its
  // memory. Passing a null table brings the static one back.
  void TearDown() override {
    StgPurgeContextCache(TRUE);
    stg_test::SetGroupHandlerTable(nullptr, 0);
    EXPECT_EQ(platform::test::LiveAllocationCount(), live_at_start_);
  }
  StgContext* Create() {
    return StgCreateContextFull(nullptr, nullptr, nullptr, 0, 0, 0, &info_, nullptr);
  }

  tavo_test::TestRoot root_;
  tavo_test::CoreFloorScope floor_;
  PRINTER_INFO_2W info_{};
  size_t live_at_start_ = 0;
};

TEST_F(GroupHandlers, StaticTableHasTenRowsThatAnswerNothing) {
  // Undoes the recording table from SetUp. This comes before Create so that the context is built
  // with the static rows.
  stg_test::SetGroupHandlerTable(nullptr, 0);
  size_t count = 0;
  const StgGroupHandler* rows = StgGetGroupHandlerTable(&count);
  ASSERT_EQ(count, kStgGroupHandlerCount);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].data_size, i == kStgGroupChapters ? 8u : 0u);
    EXPECT_EQ(rows[i].data, nullptr);
    ASSERT_NE(rows[i].control_event, nullptr);
    EXPECT_EQ(rows[i].control_event(nullptr, nullptr, nullptr, 0, 0, 0, nullptr), 0);
  }
  // A command no row knows passes through all ten and changes nothing.
  StgContext* ctx = Create();
  ASSERT_NE(ctx, nullptr);
  // A copy of the whole settings block, compared byte by byte after both passes.
  std::vector<BYTE> before(ctx->block->bytes, ctx->block->bytes + kStgSettingsBlockSize);
  // With no row answering, the result is the number of rows the call went through.
  EXPECT_EQ(StgNotifySettingChanged(ctx, 4242), kStgGroupHandlerCount);
  EXPECT_EQ(StgBroadcastGroupEvent(ctx, 99, nullptr), kStgGroupHandlerCount);
  EXPECT_EQ(std::memcmp(before.data(), ctx->block->bytes, kStgSettingsBlockSize), 0);
  EXPECT_FALSE(ctx->ws->modified);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(GroupHandlers, CreationSendsEventOneAndFreeingEventTwoToEveryRow) {
  StgContext* ctx = Create();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(g_log, AllRows("e", 1));
  g_log.clear();
  // Parked in the cache, the context is not freed: no event 2 yet.
  StgReleaseContext(ctx);
  // The context still exists in the cache; the purge below is what frees it and sends event 2.
  EXPECT_TRUE(g_log.empty());
  StgPurgeContextCache(TRUE);
  EXPECT_EQ(g_log, AllRows("e", 2));
}

TEST_F(GroupHandlers, FanOutsStopAtTheFirstRowThatAnswers) {
  struct Case {
    std::set<size_t> answering;
    // The lowest answering row decides: with rows 2 and 4 both answering, row 4 is never offered
    // the call.
    size_t last_row;  // the last row offered the call
  } cases[] = {{{}, 9}, {{0}, 0}, {{4}, 4}, {{4, 2}, 2}, {{9}, 9}};
  StgContext* ctx = Create();
  ASSERT_NE(ctx, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_row);
    g_answering_rows = c.answering;
    g_log.clear();
    StgNotifySettingChanged(ctx, 312);
    std::vector<std::string> want;
    // For last_row 2 this expects "0:c:312", "1:c:312" and "2:c:312", with the answering row
    // itself included.
    for (size_t r = 0; r <= c.last_row; ++r) want.push_back(std::to_string(r) + ":c:312");
    EXPECT_EQ(g_log, want);

    g_log.clear();
    // Each recorder adds one through the pointer, so an answer from row 4 leaves 5 here.
    uint32_t answers = 0;
    StgBroadcastGroupEvent(ctx, 18, &answers);
    EXPECT_EQ(answers, c.last_row + 1);  // every offered row saw the record
    EXPECT_EQ(g_log.size(), c.last_row + 1);
  }
  // The last case leaves row 9 answering, which is cleared before the context is freed.
  g_answering_rows.clear();
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(GroupHandlers, PrivateDataIsZeroedPerContextAndHandedToTheRow) {
  StgContext* a = Create();
  StgContext* b = StgCreateContextFull(nullptr, nullptr, nullptr, 4, 0, 0, &info_, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto* data_a = static_cast<uint64_t*>(a->ws->handler_rows[4].data);
  auto* data_b = static_cast<uint64_t*>(b->ws->handler_rows[4].data);
  ASSERT_NE(data_a, nullptr);
  ASSERT_NE(data_b, nullptr);
  EXPECT_NE(data_a, data_b);
  // The block has exactly the size that row 4 asks for in the table.
  EXPECT_EQ(GlobalSize(data_a), 8u);
  EXPECT_EQ(a->ws->handler_rows[3].data, nullptr);
  // Row 4 counted event 1 in its own data.
  EXPECT_EQ(*data_a, 1u);
  StgNotifySettingChanged(a, 7);
  // The command raised only a's counter, so each context hands its rows its own block.
  EXPECT_EQ(*data_a, 2u);
  EXPECT_EQ(*data_b, 1u);
  StgDestroyContext(a, kStgReleaseFreeNow);
  StgDestroyContext(b, kStgReleaseFreeNow);
}

// Row 3 starts a full command 2 pass and a begin/end pair while command 1 is still under way. The
// nested passes must finish before the outer one resumes at row 4.
TEST_F(GroupHandlers, HandlersMayNestFanOutsAndChanges) {
  StgContext* ctx = Create();
  ASSERT_NE(ctx, nullptr);
  g_nest = true;
  g_log.clear();
  StgNotifySettingChanged(ctx, 1);
  std::vector<std::string> want = {"0:c:1", "1:c:1", "2:c:1", "3:c:1"};
  // Beginning the change broadcasts event 26 and ending it event 27. The log thus holds 4 + 30 + 6
  // = 40 entries.
  for (const auto& v : {AllRows("c", 2), AllRows("e", 26), AllRows("e", 27)})
    want.insert(want.end(), v.begin(), v.end());
  for (int r = 4; r < 10; ++r) want.push_back(std::to_string(r) + ":c:1");
  EXPECT_EQ(g_log, want);
  // The nested begin and end cancel out, so no change is left open.
  EXPECT_EQ(StgGetChangeDepth(ctx), 0u);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(GroupHandlers, ContextWithoutHandlersIgnoresBothFanOuts) {
  StgContext* ctx = Create();
  ASSERT_NE(ctx, nullptr);
  // Drops the rows while the context itself lives on. The passes then return 0, the number of rows
  // reached.
  StgTermGroupHandlers(ctx);
  g_log.clear();
  EXPECT_EQ(StgNotifySettingChanged(ctx, 1), 0u);
  EXPECT_EQ(StgBroadcastGroupEvent(ctx, 1, nullptr), 0u);
  EXPECT_TRUE(g_log.empty());
  StgDestroyContext(ctx, kStgReleaseFreeNow);  // terminating twice is safe
  // Without rows, freeing the context sends no event 2.
  EXPECT_TRUE(g_log.empty());
}

// A handler table or private block that cannot be had is written to the
// journal: the first refuses the context, the second leaves the row's data
// empty.
TEST_F(GroupHandlers, FailedAllocationsAreLogged) {
  StgContext* ctx = Create();
  ASSERT_NE(ctx, nullptr);
  // Removes the rows from the normal creation, so that the calls below allocate the table afresh
  // under a chosen fault.
  StgTermGroupHandlers(ctx);
  // The first allocation in StgInitGroupHandlers is the table itself, so this makes the whole call
  // fail.
  platform::test::FailNthAllocation(1);
  EXPECT_FALSE(StgInitGroupHandlers(ctx));
  EXPECT_EQ(ctx->ws->handler_rows, nullptr);
  EXPECT_NE(root_.ReadHostFile("debug.log").find("no memory for the handler table"),
            std::string::npos);
  // The table, then row 4's block (the only row with private data).
  platform::test::FailNthAllocation(2);
  g_log.clear();
  EXPECT_TRUE(StgInitGroupHandlers(ctx));
  // Switches the faults off before the remaining checks and the freeing of the context.
  platform::test::ResetMemoryFaults();
  ASSERT_NE(ctx->ws->handler_rows, nullptr);
  EXPECT_EQ(ctx->ws->handler_rows[kStgGroupChapters].data, nullptr);
  EXPECT_EQ(g_log, AllRows("e", 1)) << "every row still hears the creation";
  EXPECT_NE(root_.ReadHostFile("debug.log").find("no memory for a row's private data"),
            std::string::npos);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

}  // namespace
