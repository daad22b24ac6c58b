// The locks row's commands: copying the values under lock into the
// lock-value settings (command 312), and the lock-key commands 10000-11976,
// each of which resets one setting to the printer default while the
// administrator's master lock is set.
//
// The lock-key map is generated from common/stg/data/lock_keys.txt (runs of
// codes naming runs of settings); code 11922 names no setting.
//
// Thread safety: the map is read-only; the command follows its context.
#ifndef COMMON_STG_LOCK_KEYS_H_
#define COMMON_STG_LOCK_KEYS_H_

#include <cstddef>
#include <cstdint>

struct StgContext;

struct StgLockKey {
  int16_t code;  // 0 ends the map
  int16_t setting_id;
};
inline constexpr size_t kStgLockKeyCount = 1976;
// Ascending by code, ended by a zero row.
extern const StgLockKey kStgLockKeys[kStgLockKeyCount + 1];

inline constexpr uint16_t kStgFirstLockKeyCode = 10000;
inline constexpr uint16_t kStgLastLockKeyCode = 11976;
inline constexpr uint16_t kStgCommandCopyLockValues = 312;

// The setting a lock-key code names; 0 for a code outside the map.
uint32_t StgFindLockKeySetting(uint32_t code);

// The locks row's command handler:
//   312: wdmLock001Info-wdmLock003Info, wdmLock006Info-wdmLock008Info (1202-
//        1204, 1207-1209) = dmDefaultSource, tdmMediaType, tdmNUPPOSTKind,
//        tdmPrnMethod, tdmLockDstResolutionBoth, dmColor; answers 1.
//   a code of the map, while tdmLock000InfoBitDefault (10418) is set: the
//        setting it names takes its value in the printer-defaults copy;
//        answers 1. The four pointer-valued settings (10005, 10007, 10009,
//        10011) are never copied: their slots belong to the context.
//   anything else (a map code without the master lock too): 0, nothing
//        changes.
int StgLocksCommand(StgContext* ctx, uint16_t code, void* data, size_t row = 0);

#endif  // COMMON_STG_LOCK_KEYS_H_
