// Model value lists: which values a setting offers right now, and by which
// names, under the conditions of the companion API's command table.
//
// Each command row names a setting and lists its values; a value may carry a
// condition chain on other settings and a dependency list, and a row with the
// printer-option mask may carry a condition of its own on the installed
// options. Administrator locks that pin a setting to one value override the
// conditions of the value lists.
//
// Condition chains (StgConditionTerm lists, api_command_table.h) read left
// to right: the chain is a sequence of groups that must all hold; a group is
// a sequence of alternatives of which one must hold; an alternative is a run
// of terms that must all hold. A term with flags value 2 is joined to the next
// term; flags 0 ends an alternative; any other flags end the group. A term
// holds when the stored value of its setting equals its value as 32-bit
// unsigned numbers. An empty chain holds.
//
// Thread safety: per context, one thread at a time. The command table must
// stay installed while these run.
#ifndef COMMON_DEVMODE_MODEL_VALUES_H_
#define COMMON_DEVMODE_MODEL_VALUES_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "platform/base/win_types.h"

// Result codes of the list calls.
inline constexpr int kStgListOk = 0;         // copied, or nothing offered (count 0)
inline constexpr int kStgListTooSmall = 1;   // count written; buffer missing or short
inline constexpr int kStgListNoMemory = -1;  // working memory unavailable

// 1 when the chain holds, else 0. Terms name settings by the low 16 bits of
// their ID. A null context reads every setting as 0.
int StgEvalConditionChain(const StgContext* ctx, const StgConditionTerm* first);

// The same walk for chains on installed options: each term's ID is mapped
// through the five 32-ID remapping windows (10014->244, 10046->276,
// 10078->308, 10290->412, 10322->479) and a term outside every window is
// left out of the chain altogether (a chain of such terms is empty: it holds).
int StgEvalRemappedConditionChain(const StgContext* ctx, const StgConditionTerm* first);
// The mapped ID of a term, or 0 when it lies in no window.
uint32_t StgRemapConditionId(uint32_t id);

// The first command row whose non-zero setting ID equals `id`, when its mask
// shares a bit with `mask` and, for a printer-option row (mask bit 2), its
// own condition holds by the remapped evaluator; else null.
const ApiCommandDef* StgFindCommandRow(const StgContext* ctx, uint32_t id, uint64_t mask);

// 1 when `entry` of `row` is offered under the current settings, else 0.
// A row with flags 8 tries the value by applying it and its dependencies,
// re-deriving the dependent settings and checking that every applied
// setting kept its value; the whole trial is rolled back (live block, change
// marks, modified flag, pending word), and a trial that cannot be rolled
// back (three changes open) or needs more than 20 pairs is not offered.
// Other rows: the entry's condition chain. Then StgIsNupValueUnlocked.
int StgIsCommandValueOffered(StgContext* ctx, const ApiCommandDef* row,
                             const ApiCommandValue* entry);

// 0 only under an administrator lock with the N-up kind locked, for the row
// of 92 `tdmNUPType`: for the entry with value 0 (N-up off) always; for
// others unless all N-up kinds are locked or 1204 `wdmLock003Info` equals
// the value of the entry's first dependency (an entry without dependencies
// stays unlocked). 1 otherwise.
int StgIsNupValueUnlocked(const StgContext* ctx, const ApiCommandDef* row,
                          const ApiCommandValue* entry);

// The values that setting `id` offers (its command row with mask 1), in
// table order; a set administrator lock with a matching entry narrows the
// list to the locked value. `*out_count` is set to 0 first, then to the
// number of values when there are any. Returns kStgListOk when copied (the
// buffer holds `capacity` values) or when nothing is offered (no row, no
// values, none offered); kStgListTooSmall with the count when `buffer` is
// null or `capacity` is short (capacity 0 and no buffer is the size query);
// kStgListNoMemory. `out_count` may be null: the results stay the same.
int StgListSettingValues(StgContext* ctx, uint32_t id, DWORD capacity, DWORD* buffer,
                         DWORD* out_count);
// The worker of StgListSettingValues; `reserved` is 0 for every caller and
// changes nothing.
int StgCollectSettingValues(StgContext* ctx, uint32_t id, DWORD capacity, DWORD* buffer,
                            DWORD* out_count, int reserved);

// The 8-bit names of the offered values of the row with mask 3 (commands
// and printer options), each ended by a zero byte, then one more zero byte;
// `*out_size` counts every byte. Locks do not narrow this list. The same
// result codes, with `capacity` in bytes.
int StgListSettingValueNames(StgContext* ctx, uint32_t id, DWORD capacity, char* buffer,
                             DWORD* out_size);

// An administrator lock that pins a setting's value list to one value.
struct StgValueListOverride {
  uint16_t setting_id;       // 0: never asked
  uint16_t lock_bit_id;      // the lock is on while this setting is non-zero
  uint16_t locked_value_id;  // holds the value the list is pinned to
  uint16_t reserved;
};
const StgValueListOverride* StgGetValueListOverrides();
size_t StgGetValueListOverrideCount();  // 8

// True (1) when 119 `tdmSortType` currently offers more than the single
// value 0; 0 when it offers nothing (no command row) or just {0}.
int StgHasModelListValues(StgContext* ctx);

#endif  // COMMON_DEVMODE_MODEL_VALUES_H_
