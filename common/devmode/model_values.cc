/*
 * Works out which values of a setting can be offered at the moment, and returns them as numbers or
 * as names. A setting ID leads to a row of the command table, and each entry of that row is judged
 * either by its condition chain or by applying it on trial and rolling back, then by the N-up
 * lock. The number list has a shortcut in which an active lock narrows it to the locked value.
 * List calls report the needed size even when the buffer is too small, so a caller can ask for the
 * size first and fetch afterwards.
 */
#include "common/devmode/model_values.h"

#include <cstring>
#include <initializer_list>
#include <limits>

#include "common/devmode/derived_settings.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

// Joins a term to the next one with "and". A term without this bit ends an alternative: flags of 0
// mean another alternative of the same group follows, other flags mean the group ends there.
constexpr uint32_t kJoinNextFlag = 2;
constexpr int kFixedCountFeature = 23;
constexpr uint32_t kLastTrialOwnSettingId = kStgIdBidiFunc;
// The trial remembers the value's own pair and the dependencies of row and
// value; the command table keeps within this.
constexpr size_t kMaxTrialPairs = 20;

// Installed-option IDs and the devmode support bits they stand for.
struct RemapWindow {
  uint16_t first;
  uint16_t target;
};
// The closing entry with first = 0 stops the search in StgRemapConditionId, so new windows go
// before it.
constexpr RemapWindow kRemapWindows[] = {
    // Source options -> input-option support bits.
    {kStgIdSourceOptionTypeDuplex, kStgIdInOptionSupportDuplex},
    // Output-option types -> output-option support, words 1 to 4.
    {kStgIdOutputOptionTypeSimple, kStgIdOutOptionSupportSimple},
    {kStgIdOutputOption2TypeFin3000NA2, kStgIdOutOption2SupportFin3000NA2},
    {kStgIdOutputOption3TypeFoldingUnit, kStgIdOutOption3SupportFoldingUnit},
    {kStgIdOutputOption4Type0, kStgIdOutOption4Support0},
    {0, 0},
};
constexpr uint32_t kRemapWindowSize = 32;

// Each entry ties a listed setting to the bit that says it is locked and the setting that holds
// the locked value. The entry with setting 0 never takes effect in StgCollectSettingValues,
// because StgFindCommandRow finds no row for ID 0 and the function returns before reading this
// table.
constexpr StgValueListOverride kOverrides[] = {
    // Tray, media, N-up kind locks.
    {kStgIdDefaultSource, kStgIdLock000InfoBitTray, kStgIdLock001Info, 0},
    {kStgIdTdmMediaType, kStgIdLock000InfoBitMedia, kStgIdLock002Info, 0},
    {kStgIdNUPPOSTKind, kStgIdLock000InfoBitNupKind, kStgIdLock003Info, 0},
    // All N-up kinds: no list of its own.
    {0, kStgIdLock000InfoBitNupKindAll, kStgIdLock004Info, 0},
    // Duplex, print-type, resolution and colour locks.
    {kStgIdFuncSelectDuplex, kStgIdLock000InfoBitDuplex, kStgIdLock005Info, 0},
    {kStgIdLockPrnMethod, kStgIdLock000InfoBitPrintType, kStgIdLock006Info, 0},
    {kStgIdLockDstResolutionBoth, kStgIdLock000InfoBitResolution, kStgIdLock007Info, 0},
    {kStgIdColor, kStgIdLock001InfoBitColor, kStgIdLock008Info, 0},
};
static_assert(sizeof(kOverrides) / sizeof(kOverrides[0]) == 8);

// How a chain names its settings: the ID to read, or false when the term is
// not part of the chain at all.
using TermMapper = bool (*)(uint32_t id, uint32_t* mapped);

// Keeps the low 16 bits of the term's ID and never drops a term, unlike RemappedId.
bool PlainId(uint32_t id, uint32_t* mapped) {
  *mapped = id & 0xffff;
  return true;
}

// A term whose ID lies outside the remap windows is left out of the chain, as though it had not
// been written; it counts neither as met nor as failed.
bool RemappedId(uint32_t id, uint32_t* mapped) {
  *mapped = StgRemapConditionId(id);
  return *mapped != 0;
}

// Moves to the first term at or after this one that the mapper keeps, or null at the end. A
// dropped term's flags go with it.
const StgConditionTerm* Visible(const StgConditionTerm* term, TermMapper map) {
  uint32_t unused = 0;
  while (term != nullptr && !map(term->setting_id, &unused)) term = term->next;
  return term;
}

// Evaluates groups joined by "and", each made of alternatives joined by "or", each made of terms
// joined by "and". Terms A, B, C, D with flags 2, 0, 1, 1 read as ((A and B) or C) and D. If A
// holds and B fails, C is tried; if C holds, the walk moves on to D. A chain that is null, or has
// no term left after mapping, gives 1.
int EvalChain(const StgContext* ctx, const StgConditionTerm* first, TermMapper map) {
  int result = 1;
  const StgConditionTerm* term = Visible(first, map);
  while (term != nullptr) {
    uint32_t id = 0;
    map(term->setting_id, &id);
    const bool match = static_cast<uint32_t>(StgGetValue(ctx, id)) == term->value;
    if (match) {
      result = 1;
      if ((term->flags & kJoinNextFlag) != 0) {
        term = Visible(term->next, map);
        continue;
      }
      // The alternative holds: its group holds; go past the group's end.
      const StgConditionTerm* end = term;
      // Steps over the remaining alternatives unread, up to the term whose flags are set without
      // the join bit. A chain that ends before such a term is complete, and therefore holds.
      while (end != nullptr && (end->flags == 0 || (end->flags & kJoinNextFlag) != 0))
        end = Visible(end->next, map);
      if (end == nullptr) return 1;
      term = Visible(end->next, map);
    } else {
      result = 0;
      // Skip the rest of this alternative.
      const StgConditionTerm* last = term;
      // The failed term may sit in the middle of an alternative. Its joined successors must be
      // skipped, or the tail of a failed alternative would be tested as if it were one of its own.
      while ((last->flags & kJoinNextFlag) != 0) {
        last = Visible(last->next, map);
        if (last == nullptr) return 0;
      }
      if (last->flags != 0) return 0;  // the group's last alternative failed
      term = Visible(last->next, map);
    }
  }
  return result;
}

uint64_t RowCount(const StgContext* ctx, const ApiCommandTable* table) {
  if (table == nullptr || table->rows == nullptr) return 0;
  uint64_t count = table->count;
  // The fixed count never reaches past the rows the table really has.
  if (StgTestFeatureBit(kFixedCountFeature)) {
    // The fixed count can only shorten the table: with 100 rows, a fixed count of 80 gives 80 and
    // one of 120 gives 100.
    const uint64_t fixed = ApiGetFixedCommandCount(ctx);
    if (fixed < count) count = fixed;
  }
  return count;
}

uint64_t EntryCount(const ApiCommandDef* row) {
  if (row == nullptr || row->values.entries == nullptr) return 0;
  uint64_t count = row->values.count;
  if (StgTestFeatureBit(kFixedCountFeature)) {
    const uint64_t fixed = ApiGetValueListCount(row->values.entries);
    if (fixed < count) count = fixed;
  }
  return count;
}

// Working memory for one item per entry; null when it cannot be had.
void* AllocPerEntry(uint64_t count, size_t item_size) {
  // Keeps the multiplication below from wrapping to a small block that the callers would then
  // overrun. The item size must not be 0.
  if (count > std::numeric_limits<size_t>::max() / item_size) return nullptr;
  return StgAllocZero(static_cast<size_t>(count) * item_size);
}

struct TrialPair {
  uint32_t id;
  uint32_t value;
};

// Stops at one past the limit, so a list of 50 terms reports 21. That is enough for TryByApplying
// to refuse it without walking the rest.
size_t ListLength(const StgConditionTerm* term) {
  size_t n = 0;
  for (; term != nullptr && n <= kMaxTrialPairs; term = term->next) ++n;
  return n;
}

// Only number settings can be tried: a pointer slot is not restored by a
// rollback, and a text setting would take the value as a text's address.
bool IsTrialSetting(const StgContext* ctx, uint32_t id) {
  if (StgIsPointerSetting(id)) return false;
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  if (row == nullptr) return false;
  const uint32_t code = StgTypeCode(row->type);
  return (code >= 1 && code <= 6) || StgIsBitCode(code);
}

bool AllTrialSettings(const StgContext* ctx, const StgConditionTerm* term) {
  for (; term != nullptr; term = term->next)
    if (!IsTrialSetting(ctx, term->setting_id)) return false;
  return true;
}

// Applies the value and its dependencies inside a change that is always
// rolled back, and answers whether every applied setting kept its value.
// The change marks and the modified flag, which a rollback clears, are put
// back as they were: a query leaves no trace.
int TryByApplying(StgContext* ctx, const ApiCommandDef* row, const ApiCommandValue* entry) {
  if (ctx == nullptr || ctx->ws == nullptr) return 0;
  const bool set_own =
      (entry->flags & kApiValueKeepsOwnSetting) == 0 && row->setting_id <= kLastTrialOwnSettingId;
  const size_t pair_count =
      (set_own ? 1 : 0) + ListLength(row->dependencies) + ListLength(entry->dependencies);
  // Guards the fixed pairs array, and has to come before AllTrialSettings, which walks the lists
  // without a limit of its own. An entry with too many pairs is refused rather than tried in part.
  if (pair_count > kMaxTrialPairs) return 0;
  if ((set_own && !IsTrialSetting(ctx, static_cast<uint32_t>(row->setting_id))) ||
      !AllTrialSettings(ctx, row->dependencies) || !AllTrialSettings(ctx, entry->dependencies))
    return 0;

  StgItemSnapshot* marks = StgSaveItemTable(ctx);
  if (marks == nullptr) return 0;
  const BOOL modified = ctx->ws->modified;
  const uint32_t depth = StgGetChangeDepth(ctx);
  StgBeginChange(ctx);
  // The trial needs a change level of its own to roll back. If the depth did not grow by exactly
  // one, nothing may be written, so the marks go back and the value counts as not offered.
  if (StgGetChangeDepth(ctx) != depth + 1) {
    StgRestoreItemTable(ctx, marks);
    return 0;
  }

  TrialPair pairs[kMaxTrialPairs];
  size_t n = 0;
  if (set_own) {
    const auto id = static_cast<uint32_t>(row->setting_id);
    StgSetValue(ctx, id, entry->value);
    pairs[n++] = {id, static_cast<uint32_t>(entry->value)};
  }
  // The order is own value, row dependencies, entry dependencies, and a later write to the same
  // setting replaces an earlier one. If two pairs name one setting with different values, the
  // check below cannot match both, and the value is not offered.
  for (const StgConditionTerm* list : {row->dependencies, entry->dependencies}) {
    for (const StgConditionTerm* term = list; term != nullptr; term = term->next) {
      StgSetValue(ctx, term->setting_id, term->value);
      pairs[n++] = {term->setting_id, term->value};
    }
  }
  // Runs once all pairs are written, so the constraints see the complete combination. A constraint
  // that rejects it shows up as a setting that no longer holds its pair's value.
  StgReapplyConstraints(ctx);
  int offered = 1;
  for (size_t i = n; i-- > 0;) {
    if (static_cast<uint32_t>(StgGetValue(ctx, pairs[i].id)) != pairs[i].value) {
      offered = 0;
      break;
    }
  }

  // The values have to be read before this point, since the rollback takes them away. The marks
  // and the modified flag follow after it, because it would clear them again.
  StgEndChange(ctx, 1);
  StgRestoreItemTable(ctx, marks);
  ctx->ws->modified = modified;
  return offered;
}

}  // namespace

uint32_t StgRemapConditionId(uint32_t id) {
  // Keeps the offset within the window: an ID 5 above a window's first becomes its target plus 5,
  // while one 32 above is outside it. The answer 0 means no window fits.
  for (const RemapWindow* w = kRemapWindows; w->first != 0; ++w)
    if (id >= w->first && id - w->first < kRemapWindowSize) return w->target + (id - w->first);
  return 0;
}

int StgEvalConditionChain(const StgContext* ctx, const StgConditionTerm* first) {
  return EvalChain(ctx, first, PlainId);
}

int StgEvalRemappedConditionChain(const StgContext* ctx, const StgConditionTerm* first) {
  return EvalChain(ctx, first, RemappedId);
}

const ApiCommandDef* StgFindCommandRow(const StgContext* ctx, uint32_t id, uint64_t mask) {
  const ApiCommandTable* table = ApiGetCommandTable(ctx);
  const uint64_t count = RowCount(ctx, table);
  const ApiCommandDef* row = nullptr;
  for (uint64_t i = 0; i < count; ++i) {
    // The first row with the ID decides. The mask is tested after the search, so a later row with
    // the same ID is not considered when the first one has the wrong mask.
    if (table->rows[i].setting_id != 0 && table->rows[i].setting_id == id) {
      row = &table->rows[i];
      break;
    }
  }
  if (row == nullptr || (row->mask & mask) == 0) return nullptr;
  // Only printer-option rows have their row condition tested, and with remapped IDs; for other
  // rows it plays no part in the lookup.
  if ((row->mask & kApiMaskPrinterOption) != 0 && row->condition != nullptr &&
      !StgEvalRemappedConditionChain(ctx, row->condition))
    return nullptr;
  return row;
}

int StgIsNupValueUnlocked(const StgContext* ctx, const ApiCommandDef* row,
                          const ApiCommandValue* entry) {
  if (row == nullptr || entry == nullptr) return 1;
  if (!StgAnyAdminLock(ctx) || row->setting_id != kStgIdTdmNUPType || !StgIsNupKindLocked(ctx))
    return 1;
  // While a kind is locked, the value 0 is refused before the lock on all kinds is looked at, so
  // that lock does not bring it back.
  if (entry->value == 0) return 0;
  if (StgIsNupKindAllLocked(ctx)) return 1;
  if (entry->dependencies == nullptr) return 1;
  // The entry's first dependency is taken as its N-up kind, and must equal the locked kind. The
  // order of an entry's dependencies therefore matters here.
  return static_cast<uint32_t>(StgGetValue(ctx, kStgIdLock003Info)) == entry->dependencies->value
             ? 1
             : 0;
}

int StgIsCommandValueOffered(StgContext* ctx, const ApiCommandDef* row,
                             const ApiCommandValue* entry) {
  if (row == nullptr || entry == nullptr) return 0;
  // The row's flag selects one of two tests. On the trial path the entry's condition chain is not
  // read, and the context is changed for a moment, which is why it is not const.
  const int offered = (row->flags & kApiRowTryByApplying) != 0
                          ? TryByApplying(ctx, row, entry)
                          : StgEvalConditionChain(ctx, entry->condition);
  return offered != 0 && StgIsNupValueUnlocked(ctx, row, entry) != 0 ? 1 : 0;
}

int StgCollectSettingValues(StgContext* ctx, uint32_t id, DWORD capacity, DWORD* buffer,
                            DWORD* out_count, int /*reserved*/) {
  if (out_count != nullptr) *out_count = 0;
  const ApiCommandDef* row = StgFindCommandRow(ctx, id, kApiMaskCommand);
  const uint64_t count = EntryCount(row);
  // An unknown setting and a row without entries both answer OK with a count of 0, so a caller
  // cannot tell them apart by the result.
  if (count == 0) return kStgListOk;
  if (count > std::numeric_limits<DWORD>::max()) return kStgListNoMemory;
  auto* values = static_cast<DWORD*>(AllocPerEntry(count, sizeof(DWORD)));
  if (values == nullptr) return kStgListNoMemory;

  const ApiCommandValue* entries = row->values.entries;
  DWORD n = 0;
  // A lock pins the list to the locked value when the row offers it.
  for (const StgValueListOverride& o : kOverrides) {
    if (o.setting_id != id || StgGetValue(ctx, o.lock_bit_id) == 0) continue;
    const uint64_t locked = StgGetValue(ctx, o.locked_value_id);
    for (uint64_t i = 0; i < count; ++i) {
      // The locked value is taken without asking StgIsCommandValueOffered. With entries 1, 2 and
      // 4, a lock on 4 gives just 4; a lock on 9 matches nothing, and the list falls back to the
      // offered values below.
      if (entries[i].value == locked) {
        values[n++] = static_cast<DWORD>(locked);
        break;
      }
    }
    if (n != 0) break;
  }
  if (n == 0) {
    for (uint64_t i = 0; i < count; ++i)
      if (StgIsCommandValueOffered(ctx, row, &entries[i]))
        values[n++] = static_cast<DWORD>(entries[i].value);
  }

  int result = kStgListOk;
  if (n != 0) {
    // The count is set before the capacity test. With three values and room for two, the caller
    // gets a count of 3, the too-small result and an untouched buffer.
    if (out_count != nullptr) *out_count = n;
    if (buffer != nullptr && capacity >= n)
      std::memcpy(buffer, values, n * sizeof(DWORD));
    else
      result = kStgListTooSmall;
  }
  StgFreeMem(values);
  return result;
}

int StgListSettingValues(StgContext* ctx, uint32_t id, DWORD capacity, DWORD* buffer,
                         DWORD* out_count) {
  return StgCollectSettingValues(ctx, id, capacity, buffer, out_count, 0);
}

int StgListSettingValueNames(StgContext* ctx, uint32_t id, DWORD capacity, char* buffer,
                             DWORD* out_size) {
  if (out_size != nullptr) *out_size = 0;
  const ApiCommandDef* row = StgFindCommandRow(ctx, id, kApiMaskCommand | kApiMaskPrinterOption);
  const uint64_t count = EntryCount(row);
  if (count == 0) return kStgListOk;
  // Each entry is judged once; the names are copied from that verdict.
  auto* offered = static_cast<BYTE*>(AllocPerEntry(count, 1));
  if (offered == nullptr) return kStgListNoMemory;

  const ApiCommandValue* entries = row->values.entries;
  uint64_t total = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (!StgIsCommandValueOffered(ctx, row, &entries[i])) continue;
    offered[i] = 1;
    // One extra byte per name for its terminator; an entry with a null name still takes a place,
    // as an empty string.
    total += (entries[i].name != nullptr ? std::strlen(entries[i].name) : 0) + 1;
  }

  int result = kStgListOk;
  // The comparison includes the maximum itself, because one more byte is added below and the sum
  // must still fit a DWORD.
  if (total >= std::numeric_limits<DWORD>::max()) {
    result = kStgListNoMemory;
  } else if (total != 0) {
    // The extra byte is the empty string that closes the list: "A4" and "B5" take 3 bytes each, so
    // the size is 7.
    const auto size = static_cast<DWORD>(total + 1);
    if (out_size != nullptr) *out_size = size;
    if (buffer != nullptr && capacity >= size) {
      char* out = buffer;
      for (uint64_t i = 0; i < count; ++i) {
        // Must follow the same verdicts as the sizing pass. Judging the entries anew could produce
        // more names than the buffer was measured for.
        if (!offered[i]) continue;
        const size_t length = entries[i].name != nullptr ? std::strlen(entries[i].name) : 0;
        if (length != 0) std::memcpy(out, entries[i].name, length);
        out[length] = 0;
        out += length + 1;
      }
      *out = 0;
    } else {
      result = kStgListTooSmall;
    }
  }
  StgFreeMem(offered);
  return result;
}

// The table is static and stays owned here; its length comes from StgGetValueListOverrideCount, as
// it has no closing entry.
const StgValueListOverride* StgGetValueListOverrides() { return kOverrides; }

size_t StgGetValueListOverrideCount() { return sizeof(kOverrides) / sizeof(kOverrides[0]); }

// 119 `tdmSortType` offers a choice only with something besides 0.
int StgHasModelListValues(StgContext* ctx) {
  // Two places are enough, since two or more values already settle the answer; a longer list comes
  // back as too small, with its count.
  DWORD values[2] = {};
  DWORD count = 0;
  const int result = StgListSettingValues(ctx, kStgIdSortType, 2, values, &count);
  if (result == kStgListTooSmall) return count > 1 ? 1 : 0;
  if (result != kStgListOk || count == 0) return 0;
  // A lone 0 gives 0, a lone 5 gives 1, and 0 together with 1 gives 1.
  return count > 1 || values[0] != 0 ? 1 : 0;
}
