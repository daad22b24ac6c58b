#include "common/stg/group_handlers.h"

#include <atomic>
#include <cstring>

#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/upper_floor.h"
#include "platform/system/debug_output.h"

namespace {

// The rows of a core without the devmode floor: every group answers nothing.
const StgGroupHandler kNothingRows[kStgGroupHandlerCount] = {
    StgMakeGroupRow(0),  // presets
    StgMakeGroupRow(0),  // stamps and watermarks
    StgMakeGroupRow(0),  // colour-matching profiles
    StgMakeGroupRow(0),  // custom paper size
    StgMakeGroupRow(8),  // covers and chapters
    StgMakeGroupRow(0),  // installable options
    StgMakeGroupRow(0),  // TrueType substitution
    StgMakeGroupRow(0),  // settings summary
    StgMakeGroupRow(0),  // locks
    StgMakeGroupRow(0),  // print type and authentication
};

const StgGroupHandler* Rows() {
  if (const StgGroupHandler* own = StgGetModuleOps().group_rows; own != nullptr) return own;
  const StgUpperFloor* floor = StgGetUpperFloor();
  return floor != nullptr ? floor->group_handler_rows : kNothingRows;
}

struct TableRef {
  const StgGroupHandler* rows;
  size_t count;
};
std::atomic<const StgGroupHandler*> g_test_rows{nullptr};
std::atomic<size_t> g_test_count{0};

TableRef CurrentTable() {
  const StgGroupHandler* rows = g_test_rows.load();
  if (rows != nullptr) return {rows, g_test_count.load()};
  return {Rows(), kStgGroupHandlerCount};
}

}  // namespace

void StgPresetSlotCache(StgContext* ctx, int type) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  // A slot is one allocation (its setting list and bytes together), so the
  // core can forget or free it without knowing its shape.
  for (void*& slot : ctx->ws->preset_slots) {
    if (type == 3) StgFreeMem(slot);
    if (type == 0 || type == 3) slot = nullptr;
  }
}

const StgGroupHandler* StgGetGroupHandlerTable(size_t* count) {
  if (count != nullptr) *count = kStgGroupHandlerCount;
  return Rows();
}

BOOL StgInitGroupHandlers(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  StgWorkspace* ws = ctx->ws;
  ws->chapter_array = nullptr;
  ws->chapter_capacity = 0;
  ws->chapter_limits_loaded = FALSE;
  StgPresetSlotCache(ctx, 0);

  const TableRef table = CurrentTable();
  auto* rows = static_cast<StgGroupHandler*>(StgAllocZero(sizeof(StgGroupHandler) * table.count));
  if (rows == nullptr) {
    // The context is refused; the journal tells why.
    OutputDebugStringW(u"group handlers: no memory for the handler table");
    return FALSE;
  }
  std::memcpy(rows, table.rows, sizeof(StgGroupHandler) * table.count);
  for (size_t i = 0; i < table.count; ++i) {
    // A private block that cannot be had leaves the row's data empty; its
    // handler tests it before use.
    rows[i].data = rows[i].data_size > 0 ? StgAllocZero(rows[i].data_size) : nullptr;
    if (rows[i].data_size > 0 && rows[i].data == nullptr)
      OutputDebugStringW(u"group handlers: no memory for a row's private data");
  }
  ws->handler_rows = rows;
  ws->handler_count = static_cast<uint32_t>(table.count);
  StgBroadcastGroupEvent(ctx, kStgEventCreate, nullptr);
  return TRUE;
}

void StgTermGroupHandlers(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  StgWorkspace* ws = ctx->ws;
  StgFreeChapterArray(ctx);
  StgPresetSlotCache(ctx, 3);
  if (ws->handler_rows == nullptr) return;
  StgBroadcastGroupEvent(ctx, kStgEventRelease, nullptr);
  StgGroupHandler* rows = ws->handler_rows;
  const size_t count = ws->handler_count;
  ws->handler_rows = nullptr;
  ws->handler_count = 0;
  for (size_t i = 0; i < count; ++i) StgFreeMem(rows[i].data);
  StgFreeMem(rows);
}

BOOL StgOfferGroupCommand(StgContext* ctx, uint16_t code) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->handler_rows == nullptr) return FALSE;
  // By index over the context's copy: a handler may send further commands.
  for (size_t i = 0; i < ctx->ws->handler_count; ++i) {
    const StgGroupHandler& row = ctx->ws->handler_rows[i];
    if (row.command != nullptr && row.command(ctx, code, row.data, i) != 0) return TRUE;
  }
  return FALSE;
}

size_t StgNotifySettingChanged(StgContext* ctx, uint16_t code) {
  StgOfferGroupCommand(ctx, code);
  return ctx != nullptr && ctx->ws != nullptr ? ctx->ws->handler_count : 0;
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

int StgAnswerNoCommand(StgContext*, uint16_t, void*, size_t) { return 0; }
int StgAnswerNoControlEvent(StgContext*, StgDialogDef*, StgControlDef*, UINT, uintptr_t, intptr_t,
                            void*) {
  return 0;
}
int StgAnswerNoEvent(StgContext*, uint32_t, void*, void*) { return 0; }
