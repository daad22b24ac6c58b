// Change snapshots and pending updates.
//
// Every change of settings is bracketed by StgBeginChange and StgEndChange:
// the begin pushes the live block onto a three-deep ring of copies, the end
// either drops the copy (commit) or restores the live block from it
// (rollback). Changes nest at most three deep: a fourth begin is refused, and
// an end without a matching begin is refused without touching the live
// block. A 32-bit pending word collects the derived state the changes made
// stale.
//
// Font tables: the pointer slots are never restored from a byte copy. The
// table a change replaced is kept for cancel: a rollback puts it back and
// frees the one installed during the change, a commit frees the replaced
// one only when no outer change still holds it.
// Thread safety: per context, one thread at a time.
#ifndef COMMON_STG_SNAPSHOTS_H_
#define COMMON_STG_SNAPSHOTS_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/context.h"
#include "common/stg/item_table.h"

// Pushes the live block; returns the answer of group event 26, or -1 when
// refused (no block, no snapshot buffer, or three changes already open;
// last error ERROR_INVALID_FUNCTION).
int StgBeginChange(StgContext* ctx);
// Pops with commit (rollback 0) or rollback (non-zero). FALSE, and nothing
// changed, when no change is open.
BOOL StgEndChange(StgContext* ctx, int rollback);
// The number of open changes.
uint32_t StgGetChangeDepth(const StgContext* ctx);

// Installs `table` (with `count` entries of 128 bytes) as the live font
// table 10005/10004; the context owns it from now on. Inside a change the
// table it replaces is kept for cancel (the first replacement of each change
// only; a table installed during the same change is freed); outside a
// change the replaced table is freed. FALSE when the context has no block.
BOOL StgReplaceFontTable(StgContext* ctx, void* table, int16_t count);

// Pending word: 0 clears it; bits in 0-15 replace the low half; the rest
// are ORed in. Returns the new word.
uint32_t StgAddPendingFlags(StgContext* ctx, uint32_t bits);
uint32_t StgGetPendingFlags(const StgContext* ctx);
// Clears the bits in the live word, and bits 28-31 also in the saved words.
void StgClearPendingFlags(StgContext* ctx, uint32_t bits);

// Item-table snapshot: a copy of the context's run-time rows (side blocks
// shared). Null when memory is short or the context has no rows.
struct StgItemSnapshot {
  uint16_t count;
  StgItemRow* rows;
};
StgItemSnapshot* StgSaveItemTable(const StgContext* ctx);
// Copies the rows back when the snapshot matches the context's table, then
// frees the snapshot; null is accepted.
void StgRestoreItemTable(StgContext* ctx, StgItemSnapshot* snapshot);

// Transfer result of the last settings-file transfer (0 transferred,
// 1 header refused, 2 file unreadable, 3 refused by an administrator lock).
void StgSetTransferResult(StgContext* ctx, uint32_t code);
uint32_t StgGetTransferResult(const StgContext* ctx);

// 1 when this driver's model-list flag word has any bit of `mask`.
int StgTestWorkspaceFlags(const StgContext* ctx, uint32_t mask);

#endif  // COMMON_STG_SNAPSHOTS_H_
