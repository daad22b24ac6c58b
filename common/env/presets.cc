// Presets: apply by key or number, and the slot cache.
#include "common/env/presets.h"

#include <cstring>

#include "common/env/directories.h"
#include "common/env/preset_list.h"
#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"

namespace {

// The rows a slot holds: preset marks (0xc) or stamp marks (0xc0).
constexpr uint64_t kSlotMarks = 0xc | 0xc0;
constexpr uint32_t kFirstStampKind = 1;
constexpr uint32_t kLastStampKind = 3;

bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

// A row the slot may hold now: marked, not secret, not a pointer, with a
// member in the block.
bool InSlot(const StgContext* ctx, const StgItemRow* row) {
  // Capture and apply both use this test, so a row that has lost its mark since the capture is not
  // written back.
  return row != nullptr && (row->state & kSlotMarks) != 0 &&
         (row->state & kStgCategorySecret) == 0 &&
         !StgIsPointerSetting(static_cast<uint32_t>(row->id)) && StgTypeSize(row->type) > 0 &&
         StgMemberAddress(ctx, row) != nullptr;
}

EnvPresetSlotEntry* Entries(EnvPresetSlot* slot) {
  return reinterpret_cast<EnvPresetSlotEntry*>(slot + 1);
}
BYTE* Data(EnvPresetSlot* slot) {
  // The data starts behind id_capacity entries, not behind count, so its place does not move when
  // a slot is reused for fewer rows. With capacity 10 it starts at byte 16 + 10 * 8 = 96, even if
  // only 6 entries are used.
  return reinterpret_cast<BYTE*>(Entries(slot) + slot->id_capacity);
}

uint64_t LittleEndian(const BYTE* bytes, uint32_t size) {
  uint64_t value = 0;
  // Goes from the highest byte down: the bytes 34 12 (hex) give 0x12, then 0x1234. Of more than 8
  // bytes only the first 8 count.
  for (uint32_t i = size > 8 ? 8 : size; i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

// Writes one stored member back, as the apply rule says.
void ApplyMember(StgContext* ctx, const StgItemRow* row, const BYTE* stored, uint32_t size) {
  const uint32_t code = StgTypeCode(row->type);
  if (StgIsBitCode(code)) {
    // Code 26 means bit 10, found in byte 1 at position 2. The slot holds the whole member, but
    // only this bit is written, because other settings may share the member.
    const uint32_t bit = code - 16;
    if (bit / 8 >= size) return;
    StgWriteMember(ctx, row, (stored[bit / 8] >> (bit % 8)) & 1);
  } else if (code >= 1 && code <= 6 && size <= 8) {
    StgWriteMember(ctx, row, LittleEndian(stored, size));
  } else {
    // This copy bypasses StgWriteMember, so the steps after it do the change marking by hand.
    // StgNoteRowState is called while the row still has its old state.
    std::memcpy(StgMemberAddress(ctx, row), stored, size);
    StgNoteRowState(row);
    const_cast<StgItemRow*>(row)->state = (row->state & ~kStgChangeStateMask) | 1;
    ctx->ws->modified = TRUE;
  }
}

int ApplySlot(StgContext* ctx, int n) {
  auto* slot = static_cast<EnvPresetSlot*>(ctx->ws->preset_slots[n]);
  if (slot == nullptr) return 0;
  const EnvPresetSlotEntry* entries = Entries(slot);
  const BYTE* data = Data(slot);
  size_t offset = 0;
  for (uint32_t i = 0; i < slot->count; ++i) {
    const EnvPresetSlotEntry& e = entries[i];
    const BYTE* stored = data + offset;
    // Advanced before any test, since a skipped entry's bytes still lie in the data. With sizes 4,
    // 2 and 8 the third member is at offset 6 whether or not the second is applied.
    offset += e.size;
    const StgItemRow* row = StgFindEntry(&ctx->tables, e.id);
    // Only what the slot holds and the table marks now, at the same size.
    if (!InSlot(ctx, row) || StgTypeSize(row->type) != e.size) continue;
    ApplyMember(ctx, row, stored, e.size);
  }
  return 1;
}

int CaptureSlot(StgContext* ctx, int n) {
  uint32_t count = 0;
  size_t bytes = 0;
  const StgTableHeader<StgItemRow>& items = ctx->tables.items;
  // The first pass measures and the second copies. Both must use the same test, or the copy could
  // run past the space measured here.
  for (size_t i = 0; i < items.count; ++i) {
    if (!InSlot(ctx, &items.rows[i])) continue;
    ++count;
    bytes += StgTypeSize(items.rows[i].type);
  }
  auto* slot = static_cast<EnvPresetSlot*>(ctx->ws->preset_slots[n]);
  if (slot != nullptr && (slot->id_capacity < count || slot->data_capacity < bytes)) {
    StgFreeMem(slot);
    slot = nullptr;
    // Cleared at once, so that a failed allocation below leaves an empty slot and not a pointer to
    // freed memory.
    ctx->ws->preset_slots[n] = nullptr;
  }
  if (slot == nullptr) {
    slot = static_cast<EnvPresetSlot*>(
        StgAllocZero(sizeof(EnvPresetSlot) + count * sizeof(EnvPresetSlotEntry) + bytes));
    if (slot == nullptr) return 0;
    // Must be set before Data is called: with a capacity of 0 the data would start on top of the
    // entries.
    slot->id_capacity = count;
    slot->data_capacity = static_cast<uint32_t>(bytes);
    ctx->ws->preset_slots[n] = slot;
  }
  EnvPresetSlotEntry* entries = Entries(slot);
  BYTE* data = Data(slot);
  uint32_t k = 0;
  size_t offset = 0;
  for (size_t i = 0; i < items.count; ++i) {
    const StgItemRow* row = &items.rows[i];
    if (!InSlot(ctx, row)) continue;
    const uint32_t size = StgTypeSize(row->type);
    entries[k++] = {static_cast<uint32_t>(row->id), size};
    std::memcpy(data + offset, StgMemberAddress(ctx, row), size);
    offset += size;
  }
  // A reused slot may hold old entries behind k; ApplySlot stops at count and does not read them.
  slot->count = k;
  slot->data_bytes = static_cast<uint32_t>(offset);
  return 1;
}

}  // namespace

void EnvFixPresetStampSelection(StgContext* ctx) {
  const auto id = static_cast<uint32_t>(StgGetValue(ctx, kStgIdWmID));
  if (StgGetValue(ctx, kStgIdFuncSelectWaterMark) != 0 && id < EnvGetStampCount(ctx)) {
    const uint64_t kind = StgGetValue(ctx, kStgIdWmKind);
    // A stamp of another kind keeps its selection but nothing is loaded for it.
    if (kind >= kFirstStampKind && kind <= kLastStampKind) EnvLoadStamp(ctx, id);
    return;
  }
  StgSetValue(ctx, kStgIdFuncSelectWaterMark, 0);
  StgSetValue(ctx, kStgIdWmID, 0);
}

BOOL EnvApplyPreset(StgContext* ctx, LPCWSTR key) {
  if (!Usable(ctx) || key == nullptr) return FALSE;
  WCHAR path[kEnvPathChars];
  StgSetTransferResult(ctx, kEnvTransferDone);
  if (!EnvReadListFilePath(ctx, key, path, kEnvPathChars)) {
    WCHAR first[kEnvListKeyChars];
    EnvFormatPresetKey(first, kEnvListKeyChars, 0, kEnvPresetKeyPath);
    // The result can be ignored: on failure path has been set to empty.
    EnvReadListFilePath(ctx, first, path, kEnvPathChars);
  }
  // A refused path reaches the engine empty, which takes nothing.
  const BOOL restored = EnvRestoreSettingsFromFile(ctx->printer, path, kEnvPresetRestoreFlags, ctx);
  // Saved here and put back at the end, so the caller sees the result of the restore whatever the
  // stamp load, the capture or the broadcast do to it.
  const uint32_t result = StgGetTransferResult(ctx);
  // Has to come before the capture, so that the slot keeps the corrected stamp selection and a
  // later switch does not bring back the uncorrected one.
  EnvFixPresetStampSelection(ctx);
  EnvPresetSlotCache(ctx, key, kEnvSlotCapture);
  StgBroadcastGroupEvent(ctx, kStgEventManyChanged, nullptr);
  StgSetTransferResult(ctx, result);
  return restored && result == kEnvTransferDone;
}

BOOL EnvApplyPresetSlot(StgContext* ctx, int n) {
  if (n < 0 || n >= static_cast<int>(kEnvPresetLimit)) return FALSE;
  WCHAR key[kEnvListKeyChars];
  if (!EnvFormatPresetKey(key, kEnvListKeyChars, n, kEnvPresetKeyPath)) return FALSE;
  return EnvApplyPreset(ctx, key);
}

int EnvPresetSlotCache(StgContext* ctx, LPCWSTR key, int operation) {
  if (ctx == nullptr || ctx->ws == nullptr) return 0;
  switch (operation) {
    case kEnvSlotForget:
    case kEnvSlotFree:
      // The operation number is passed on unchanged, so kEnvSlotForget and kEnvSlotFree must stay
      // equal to the core's types 0 and 3. key is not read here and may be null.
      StgPresetSlotCache(ctx, operation);
      return 1;
    case kEnvSlotApply:
    case kEnvSlotCapture: {
      // A null key, a key with a suffix or a number above 15 gives -1, so n is a valid slot index
      // from here on.
      const int n = EnvParsePresetKey(key);
      if (n < 0 || ctx->block == nullptr) return 0;
      return operation == kEnvSlotApply ? ApplySlot(ctx, n) : CaptureSlot(ctx, n);
    }
    default:
      return 0;
  }
}
