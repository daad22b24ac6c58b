#include "common/stg/group_handlers.h"

#include <atomic>
#include <cstring>

#include "common/stg/context.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/group_answers.h"
#include "common/stg/memory.h"

namespace {

// The rows' own code lives with each group's unit; a row whose unit is not
// built answers nothing, which lets every command and event pass on to the
// next row.
int AnswerNoCommand(StgContext*, uint16_t, void*) { return 0; }
int AnswerNoDialog(StgContext*, void*, void*) { return 0; }
int AnswerNoEvent(StgContext*, uint32_t, void*, void*) { return 0; }

constexpr StgGroupHandler Row(uint64_t data_size, StgGroupNotifyFn notify = AnswerNoEvent) {
  return {data_size, nullptr, AnswerNoCommand, AnswerNoDialog, notify};
}

const StgGroupHandler kTable[kStgGroupHandlerCount] = {
    Row(0),  // presets
    Row(0),  // stamps and watermarks: command 327
    Row(0),  // colour-matching profiles: commands 111-124; events 15, 16, 36, 56, 58
    Row(0, StgCustomSizeNotify),  // custom paper size: events 38-47, 51, 55
    Row(8),  // covers and chapters: commands 303-307; events 4-6, 8-13, 18, 23, 24
    Row(0),  // installable options
    Row(0),  // TrueType substitution: event 3
    Row(0),  // settings summary
    Row(0),  // locks: command 312, lock keys 10000-11976; events 59, 60
    Row(0, StgAnswerMergeQualityEvent),  // print type and authentication: command 901;
                                         // events 17, 21, 30...
};

struct TableRef {
  const StgGroupHandler* rows;
  size_t count;
};
std::atomic<const StgGroupHandler*> g_test_rows{nullptr};
std::atomic<size_t> g_test_count{0};

TableRef CurrentTable() {
  const StgGroupHandler* rows = g_test_rows.load();
  if (rows != nullptr) return {rows, g_test_count.load()};
  return {kTable, kStgGroupHandlerCount};
}

void PresetSlotCache(StgContext* ctx, int type) {
  const StgContextHooks& h = StgGetContextHooks();
  if (h.preset_slot_cache != nullptr) {
    h.preset_slot_cache(ctx, type);
  } else if (type == 3) {
    for (void*& slot : ctx->ws->preset_slots) {
      StgFreeMem(slot);
      slot = nullptr;
    }
  }
}

}  // namespace

const StgGroupHandler* StgGetGroupHandlerTable(size_t* count) {
  if (count != nullptr) *count = kStgGroupHandlerCount;
  return kTable;
}

BOOL StgInitGroupHandlers(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  StgWorkspace* ws = ctx->ws;
  ws->chapter_array = nullptr;
  ws->chapter_limits_loaded = FALSE;
  PresetSlotCache(ctx, 0);

  const TableRef table = CurrentTable();
  auto* rows = static_cast<StgGroupHandler*>(StgAllocZero(sizeof(StgGroupHandler) * table.count));
  if (rows == nullptr) return FALSE;
  std::memcpy(rows, table.rows, sizeof(StgGroupHandler) * table.count);
  for (size_t i = 0; i < table.count; ++i) {
    // A private block that cannot be had leaves the row's data empty.
    rows[i].data = rows[i].data_size > 0 ? StgAllocZero(rows[i].data_size) : nullptr;
  }
  ws->handler_rows = rows;
  ws->handler_count = static_cast<uint32_t>(table.count);
  StgBroadcastGroupEvent(ctx, kStgEventCreate, nullptr);
  return TRUE;
}

void StgTermGroupHandlers(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  StgWorkspace* ws = ctx->ws;
  if (ws->chapter_array != nullptr) {
    const StgContextHooks& h = StgGetContextHooks();
    if (h.free_chapter_array != nullptr) {
      h.free_chapter_array(ctx);
    } else {
      StgFreeMem(ws->chapter_array);
    }
    ws->chapter_array = nullptr;
  }
  PresetSlotCache(ctx, 3);
  if (ws->handler_rows == nullptr) return;
  StgBroadcastGroupEvent(ctx, kStgEventRelease, nullptr);
  StgGroupHandler* rows = ws->handler_rows;
  const size_t count = ws->handler_count;
  ws->handler_rows = nullptr;
  ws->handler_count = 0;
  for (size_t i = 0; i < count; ++i) StgFreeMem(rows[i].data);
  StgFreeMem(rows);
}

size_t StgNotifySettingChanged(StgContext* ctx, uint16_t code) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->handler_rows == nullptr) return 0;
  // By index over the context's copy: a handler may send further commands.
  for (size_t i = 0; i < ctx->ws->handler_count; ++i) {
    const StgGroupHandler& row = ctx->ws->handler_rows[i];
    if (row.command != nullptr && row.command(ctx, code, row.data) != 0) break;
  }
  return ctx->ws->handler_count;
}

size_t StgBroadcastGroupEvent(StgContext* ctx, uint32_t event, void* arg) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->handler_rows == nullptr) return 0;
  for (size_t i = 0; i < ctx->ws->handler_count; ++i) {
    const StgGroupHandler& row = ctx->ws->handler_rows[i];
    if (row.notify != nullptr && row.notify(ctx, event, arg, row.data) != 0) break;
  }
  return ctx->ws->handler_count;
}

namespace stg_test {

void SetGroupHandlerTable(const StgGroupHandler* rows, size_t count) {
  g_test_count.store(rows != nullptr ? count : 0);
  g_test_rows.store(rows);
}

}  // namespace stg_test
