// The setting-group handlers: ten rows of feature code that the settings
// library reaches through commands (16-bit codes one group acts on) and
// notifications (event codes with an argument record).
//
// Every context copies the static table at creation (event 1 reaches every
// row) and frees the copy at release (event 2). Both fan-outs offer the call
// to the rows in table order and stop at the first non-zero answer; they
// iterate by index over the context's copy, so a handler may send further
// commands or events to the same context (nested fan-outs). A context
// without a handler vector does nothing on either fan-out.
//
// The user-interface module installs its own ten rows through its
// operations table (StgModuleOps::group_rows); there the control-event slot
// is the page engine's third fan-out (its control events), which the
// library itself never calls.
// Thread safety: per context, one thread at a time.
#ifndef COMMON_STG_GROUP_HANDLERS_H_
#define COMMON_STG_GROUP_HANDLERS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// A command: the code, the row's private data and the row's offset in the
// table.
using StgGroupCommandFn = int (*)(StgContext* ctx, uint16_t code, void* data, size_t row);
// A control event of the page engine: the page, the control (null for a
// message of the page itself), the window message and its parameters, and
// the row's private data (the parameters are the window system's WPARAM
// and LPARAM). 1 answers it (the page engine skips its own handling);
// other non-zero answers end the walk too.
using StgGroupControlFn = int (*)(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                                  UINT message, uintptr_t wparam, intptr_t lparam, void* data);
using StgGroupNotifyFn = int (*)(StgContext* ctx, uint32_t event, void* arg, void* data);

// One row: {private-data size, private data, command, control event,
// notification}. The control-event handler is never called by the library.
struct StgGroupHandler {
  uint64_t data_size;
  void* data;
  StgGroupCommandFn command;
  StgGroupControlFn control_event;
  StgGroupNotifyFn notify;
};

inline constexpr size_t kStgGroupHandlerCount = 10;
// Rows of the table.
enum StgGroupRow : size_t {
  kStgGroupPresets = 0,
  kStgGroupStamps = 1,
  kStgGroupColorMatching = 2,
  kStgGroupCustomSize = 3,
  kStgGroupChapters = 4,  // 8 bytes of private data
  kStgGroupOptions = 5,
  kStgGroupTrueType = 6,
  kStgGroupSummary = 7,
  kStgGroupLocks = 8,
  kStgGroupPrintType = 9,
};

// Events the settings library sends (argument records belong to the sender).
inline constexpr uint32_t kStgEventCreate = 1;
inline constexpr uint32_t kStgEventRelease = 2;
inline constexpr uint32_t kStgEventFontTable = 3;
inline constexpr uint32_t kStgEventStoreWrite = 4;
inline constexpr uint32_t kStgEventStoreRead = 5;
inline constexpr uint32_t kStgEventFileTransfer = 6;
inline constexpr uint32_t kStgEventManyChanged = 11;
inline constexpr uint32_t kStgEventLoadOnce = 12;
inline constexpr uint32_t kStgEventMergeFinished = 13;
inline constexpr uint32_t kStgEventStoreReadEnd = 18;
inline constexpr uint32_t kStgEventStoreWriteEnd = 23;
inline constexpr uint32_t kStgEventFileTransferData = 24;
inline constexpr uint32_t kStgEventBeginChange = 26;
inline constexpr uint32_t kStgEventRollback = 27;

// A row's own code lives with its group's unit; a row whose unit is not built
// answers nothing, which lets every command and event pass on to the next
// row. StgMakeGroupRow makes such a row with the given private data size and
// event answer.
int StgAnswerNoCommand(StgContext* ctx, uint16_t command, void* arg, size_t row);
int StgAnswerNoControlEvent(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                            UINT message, uintptr_t wparam, intptr_t lparam, void* data);
int StgAnswerNoEvent(StgContext* ctx, uint32_t event, void* arg, void* data);
constexpr StgGroupHandler StgMakeGroupRow(uint64_t data_size,
                                          StgGroupNotifyFn notify = StgAnswerNoEvent) {
  return {data_size, nullptr, StgAnswerNoCommand, StgAnswerNoControlEvent, notify};
}

// The static table: the installed module's rows when its operations table
// has them, else the library's; writes its row count (10) to `count` when
// given.
const StgGroupHandler* StgGetGroupHandlerTable(size_t* count);

// The preset slot cache of the context: type 0 forgets the slots (pointers
// only), type 3 frees them. Each slot is one StgAllocZero block; the stores
// (common/env/presets.h) capture and apply them.
void StgPresetSlotCache(StgContext* ctx, int type);

// Creation: clears the chapter array and the preset slot cache, copies the
// table (with zero-filled private data) and broadcasts event 1. FALSE when
// the handler vector could not be allocated (the context has no handlers).
BOOL StgInitGroupHandlers(StgContext* ctx);
// Release: frees the chapter array and the preset slot cache, broadcasts
// event 2 and frees the copy. Safe on a context without handlers.
void StgTermGroupHandlers(StgContext* ctx);

// Offers a command to the rows; returns the row count (no information).
size_t StgNotifySettingChanged(StgContext* ctx, uint16_t code);
// The same fan-out; TRUE when a row answered the command.
BOOL StgOfferGroupCommand(StgContext* ctx, uint16_t code);
// Broadcasts an event; returns the row count (no information).
size_t StgBroadcastGroupEvent(StgContext* ctx, uint32_t event, void* arg);

namespace stg_test {
// Test-only: replaces the static table that new contexts copy (null
// restores the library's table). `rows` must outlive the contexts.
void SetGroupHandlerTable(const StgGroupHandler* rows, size_t count);
}  // namespace stg_test

#endif  // COMMON_STG_GROUP_HANDLERS_H_
