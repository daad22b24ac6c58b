/*
 * Keeps the live settings block recoverable while changes nest. StgBeginChange copies the block
 * and the live pending word into level 0 of the ring, pushing older levels down; StgEndChange
 * restores from level 0 or drops it, then moves the rest back up. StgReplaceFontTable records in
 * level 0 the table it displaces, and the end of the change decides which table is freed. The live
 * pending word sits in the same array as the saved ones, one past the last level.
 */
#include "common/stg/snapshots.h"

#include <cstring>

#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/no_trace.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"

namespace {

// Bits 28-31: clearing one also removes it from the saved words, so a later rollback cannot bring
// it back.
constexpr uint32_t kStickyPendingBits = 0xf0000000u;

// All buffers must exist, not just the one for the next level, because begin and end rotate every
// buffer through the ring.
bool HasRing(const StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr) return false;
  for (const StgSettingsBlock* b : ctx->ws->ring.blocks)
    if (b == nullptr) return false;
  return true;
}

int16_t LiveFontCount(const StgSettingsBlock* b) {
  int16_t n = 0;
  std::memcpy(&n, b->bytes + kStgFontCountOffset[kStgSlotFontTable], sizeof(n));
  return n;
}

void SetLiveFontCount(StgSettingsBlock* b, int16_t n) {
  std::memcpy(b->bytes + kStgFontCountOffset[kStgSlotFontTable], &n, sizeof(n));
}

// A null table can match as well: cancel_saved, not the pointer, tells whether a level holds
// something.
bool IsSavedForCancel(const StgSnapshotRing& ring, const void* table) {
  for (size_t i = 0; i < kStgSnapshotDepth; ++i)
    if (ring.cancel_saved[i] && ring.cancel_font_table[i] == table) return true;
  return false;
}

void ClearCancelLevel(StgSnapshotRing& ring, size_t i) {
  ring.cancel_font_table[i] = nullptr;
  ring.cancel_font_count[i] = 0;
  ring.cancel_saved[i] = 0;
}

// Drops the newest level: the others move up one place.
void PopRing(StgSnapshotRing& ring) {
  StgSettingsBlock* newest = ring.blocks[0];
  for (size_t i = 0; i + 1 < kStgSnapshotDepth; ++i) {
    ring.blocks[i] = ring.blocks[i + 1];
    ring.words[i] = ring.words[i + 1];
    ring.cancel_font_table[i] = ring.cancel_font_table[i + 1];
    ring.cancel_font_count[i] = ring.cancel_font_count[i + 1];
    ring.cancel_saved[i] = ring.cancel_saved[i + 1];
  }
  ring.blocks[kStgSnapshotDepth - 1] = newest;
  ClearCancelLevel(ring, kStgSnapshotDepth - 1);
  --ring.depth;
}

}  // namespace

int StgBeginChange(StgContext* ctx) {
  if (!HasRing(ctx) || ctx->ws->ring.depth >= kStgSnapshotDepth) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return -1;
  }
  StgSnapshotRing& ring = ctx->ws->ring;
  // Shift by rotating the buffers: the oldest buffer becomes the newest.
  StgSettingsBlock* reused = ring.blocks[kStgSnapshotDepth - 1];
  // Runs from the oldest place down so that no level is overwritten before it is copied. With the
  // depth below kStgSnapshotDepth the last place holds no open change, so nothing needed is lost.
  for (size_t i = kStgSnapshotDepth - 1; i > 0; --i) {
    ring.blocks[i] = ring.blocks[i - 1];
    ring.words[i] = ring.words[i - 1];
    ring.cancel_font_table[i] = ring.cancel_font_table[i - 1];
    ring.cancel_font_count[i] = ring.cancel_font_count[i - 1];
    ring.cancel_saved[i] = ring.cancel_saved[i - 1];
  }
  ring.blocks[0] = reused;
  // Level 0 still holds the cancel entry just copied to level 1; left there, two levels would
  // claim one table.
  ClearCancelLevel(ring, 0);
  StgCopyBlockKeepPointers(ring.blocks[0], ctx->block);
  ring.words[0] = ring.words[kStgSnapshotDepth];
  ++ring.depth;
  // Sent after the depth is raised, so a handler that asks StgGetChangeDepth already counts this
  // change.
  return static_cast<int>(StgBroadcastGroupEvent(ctx, kStgEventBeginChange, nullptr));
}

BOOL StgEndChange(StgContext* ctx, int rollback) {
  if (!HasRing(ctx) || ctx->ws->ring.depth == 0) {
    // Nothing to restore from: the live block stays as it is.
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  StgWorkspace* ws = ctx->ws;
  StgSnapshotRing& ring = ws->ring;
  void* live = StgGetBlockPointer(ctx->block, kStgSlotFontTable);
  if (rollback) {
    // The pointer slots stay as they are, so their counts must stay with
    // them: a count taken back from the snapshot would describe another
    // table than the one the slot points at.
    int16_t counts[kStgPointerSlotCount];
    for (size_t slot = 0; slot < kStgPointerSlotCount; ++slot)
      std::memcpy(&counts[slot], ctx->block->bytes + kStgFontCountOffset[slot], sizeof(int16_t));
    if (ring.cancel_saved[0]) {
      // The table installed during the change goes, unless an outer change
      // keeps it for its own cancel; the saved one is back.
      if (live != ring.cancel_font_table[0] && !IsSavedForCancel(ring, live))
        StgFreeFontTable(live);
      StgSetBlockPointer(ctx->block, kStgSlotFontTable, ring.cancel_font_table[0]);
      // A 3-entry table replaced by one of 5 entries leaves 5 in counts; the saved 3 takes its
      // place so that it matches the pointer just restored.
      counts[kStgSlotFontTable] = ring.cancel_font_count[0];
      ClearCancelLevel(ring, 0);
    }
    StgCopyBlockKeepPointers(ctx->block, ring.blocks[0]);
    for (size_t slot = 0; slot < kStgPointerSlotCount; ++slot)
      std::memcpy(ctx->block->bytes + kStgFontCountOffset[slot], &counts[slot], sizeof(int16_t));
    ring.words[kStgSnapshotDepth] = ring.words[0];
    ws->modified = FALSE;
    auto* rows = const_cast<StgItemRow*>(ctx->tables.items.rows);
    for (size_t i = 0; rows != nullptr && i < ctx->tables.items.count; ++i) {
      // Must come before the marks are cleared, since an enclosing StgNoTrace scope stores the
      // word as it stands at this call.
      StgNoteRowState(&rows[i]);
      rows[i].state &= ~kStgChangeStateMask;
    }
    // Block, pending word and marks are already back, while the level is popped only afterwards,
    // so handlers still see this change counted in the depth.
    StgBroadcastGroupEvent(ctx, kStgEventRollback, nullptr);
  } else if (ring.cancel_saved[0]) {
    // The change keeps its new table. The replaced one is still needed when
    // an outer change that has not saved a table of its own may roll back.
    if (ring.depth > 1 && !ring.cancel_saved[1]) {
      // Example: an inner change replaced table A by B and the outer one replaced nothing. A moves
      // to the outer level, so a later outer rollback can free B and put A back.
      ring.cancel_font_table[1] = ring.cancel_font_table[0];
      ring.cancel_font_count[1] = ring.cancel_font_count[0];
      ring.cancel_saved[1] = 1;
    } else if (ring.cancel_font_table[0] != live) {
      StgFreeFontTable(ring.cancel_font_table[0]);
    }
    ClearCancelLevel(ring, 0);
  }
  PopRing(ring);
  // The popped copy stays allocated for the next change: its passwords and
  // keys do not.
  StgWipeSecretMembers(ctx, ring.blocks[kStgSnapshotDepth - 1]);
  return TRUE;
}

uint32_t StgGetChangeDepth(const StgContext* ctx) {
  return ctx != nullptr && ctx->ws != nullptr ? ctx->ws->ring.depth : 0;
}

BOOL StgReplaceFontTable(StgContext* ctx, void* table, int16_t count) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr) return FALSE;
  StgSnapshotRing& ring = ctx->ws->ring;
  void* old = StgGetBlockPointer(ctx->block, kStgSlotFontTable);
  // Installing the table that is already live must neither save nor free it; just the pointer and
  // count are written again.
  if (old != table) {
    // The first replacement moves the old table into the level. A second one in the same change
    // finds cancel_saved set and frees the table in between, unless a level still holds it.
    if (ring.depth > 0 && !ring.cancel_saved[0]) {
      ring.cancel_font_table[0] = old;
      ring.cancel_font_count[0] = LiveFontCount(ctx->block);
      ring.cancel_saved[0] = 1;
    } else if (!IsSavedForCancel(ring, old)) {
      StgFreeFontTable(old);
    }
  }
  StgSetBlockPointer(ctx->block, kStgSlotFontTable, table);
  SetLiveFontCount(ctx->block, table != nullptr ? count : 0);
  return TRUE;
}

uint32_t StgAddPendingFlags(StgContext* ctx, uint32_t bits) {
  if (ctx == nullptr || ctx->ws == nullptr) return 0;
  uint32_t& word = ctx->ws->ring.words[kStgSnapshotDepth];
  if (bits == 0) {
    word = 0;
  } else {
    // The low half holds one code, replaced rather than combined.
    if (bits & 0xffff) word &= ~0xffffu;
    // Example: word 0x10000003 with bits 0x00020005 first drops to 0x10000000 and ends as
    // 0x10020005.
    word |= bits;
  }
  return word;
}

uint32_t StgGetPendingFlags(const StgContext* ctx) {
  return ctx != nullptr && ctx->ws != nullptr ? ctx->ws->ring.words[kStgSnapshotDepth] : 0;
}

void StgClearPendingFlags(StgContext* ctx, uint32_t bits) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  StgSnapshotRing& ring = ctx->ws->ring;
  ring.words[kStgSnapshotDepth] &= ~bits;
  const uint32_t sticky = bits & kStickyPendingBits;
  if (sticky != 0)
    for (size_t i = 0; i < kStgSnapshotDepth; ++i) ring.words[i] &= ~sticky;
}

StgItemSnapshot* StgSaveItemTable(const StgContext* ctx) {
  if (ctx == nullptr || ctx->tables.items.rows == nullptr || ctx->tables.items.count == 0)
    return nullptr;
  auto* snapshot = StgAllocZeroT<StgItemSnapshot>();
  if (snapshot == nullptr) return nullptr;
  const size_t count = ctx->tables.items.count;
  snapshot->rows = static_cast<StgItemRow*>(StgAllocZero(sizeof(StgItemRow) * count));
  if (snapshot->rows == nullptr) {
    StgFreeMem(snapshot);
    return nullptr;
  }
  std::memcpy(snapshot->rows, ctx->tables.items.rows, sizeof(StgItemRow) * count);
  snapshot->count = static_cast<uint16_t>(count);
  return snapshot;
}

// A snapshot that does not fit the table is freed all the same, so the caller must not use it
// again.
void StgRestoreItemTable(StgContext* ctx, StgItemSnapshot* snapshot) {
  if (snapshot == nullptr) return;
  if (ctx != nullptr && snapshot->rows != nullptr && snapshot->count != 0 &&
      snapshot->count == ctx->tables.items.count && ctx->tables.items.rows != nullptr) {
    // Only rows whose state word the copy will alter are announced, and before the copy, while
    // they still hold the old word.
    for (size_t i = 0; i < snapshot->count; ++i)
      if (ctx->tables.items.rows[i].state != snapshot->rows[i].state)
        StgNoteRowState(&ctx->tables.items.rows[i]);
    std::memcpy(const_cast<StgItemRow*>(ctx->tables.items.rows), snapshot->rows,
                sizeof(StgItemRow) * snapshot->count);
  }
  StgFreeMem(snapshot->rows);
  StgFreeMem(snapshot);
}

void StgSetTransferResult(StgContext* ctx, uint32_t code) {
  if (ctx != nullptr && ctx->ws != nullptr) ctx->ws->transfer_result = code;
}

uint32_t StgGetTransferResult(const StgContext* ctx) {
  return ctx != nullptr && ctx->ws != nullptr ? ctx->ws->transfer_result : 0;
}

int StgTestWorkspaceFlags(const StgContext* ctx, uint32_t mask) {
  if (ctx == nullptr || ctx->ws == nullptr) return 0;
  // One shared bit is enough, and a mask of 0 gives 0.
  return (ctx->ws->model_flags & mask) != 0 ? 1 : 0;
}
