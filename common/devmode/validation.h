// Validation and repair of setting values: the one place a value is checked
// against the compiled printer description.
//
// Validation results (int):
//   0 refused;
//   1 accepted;
//   2 the setting has no entry or its description key is 0 (check
//     operations only);
//   3 no usable description node: none, or a raw kind word of exactly
//     0x2000 (check operations only);
//   4 the value is an option a constraint rule disables;
//   5 the value is an option a constraint rule grays (counts as accepted).
//
// Node kinds are masked kinds (DscGetNodeKind): 1, 2, 0x101, 0x201 choice
// lists; 4 Boolean; 8 numeric range (signed minimum and maximum); any other
// kind, and a setting without a node, accepts every value.
//
// Writes: the N-up rule of the validator (tdmNUPType, 92) may write
// tdmNUPPOSTKind (91) and tdmNUPType; the repair operations write the
// refused setting. Writes go through the typed access (typed_access.h) and
// leave their change marks. StgIsValueAllowed and StgIsFieldValueAllowed
// only ask: they leave values, change marks, the modified flag and the
// pending word as they found them.
//
// Import flags read from the work record: 0x80000 keeps a value refused
// only because a constraint disables it; 0x40000000 clamps tdmScaleH and
// tdmScaleV into their range instead of resetting them.
//
// Thread safety: a context is used by one thread at a time; the repair
// table is static and read-only.
#ifndef COMMON_DEVMODE_VALIDATION_H_
#define COMMON_DEVMODE_VALIDATION_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"

struct DscNode;

inline constexpr int kStgValueRefused = 0;
inline constexpr int kStgValueAccepted = 1;
inline constexpr int kStgValueNoKey = 2;
inline constexpr int kStgValueNoNode = 3;
inline constexpr int kStgValueDisabled = 4;
inline constexpr int kStgValueGrayed = 5;

inline constexpr uint32_t kStgImportKeepDisabled = 0x80000;
inline constexpr uint32_t kStgImportClampScale = 0x40000000;

// --- Validators --------------------------------------------------------------

// The full validator: 0, 1, 4 or 5. `entry` is the setting's run-time row
// (null: no value list); `node` its description node (null: accepted). May
// write 91 and 92 (the N-up rule).
int StgValidateNodeValue(const StgItemRow* entry, uint32_t id, uint64_t value, StgContext* ctx,
                         const DscNode* node);
// Looks the node up (DscFindNode) and calls StgValidateNodeValue.
int StgValidateValue(const StgItemRow* entry, uint32_t id, uint64_t value, StgContext* ctx);
// Without per-setting rules and without the disabled/grayed distinction
// (a disabled option is refused, a grayed one accepted): 0 or 1. Writes
// nothing.
int StgValidateBasic(const StgItemRow* entry, uint32_t id, uint64_t value, StgContext* ctx);

// --- Checks ----------------------------------------------------------------

// 2 or 3 as above; otherwise validates and, when refused, repairs the
// setting in the live block (tdmPresetNo by its own rule, a disabled value
// kept under import flag 0x80000, the scale settings clamped under
// 0x40000000, else the description default) and answers 1.
int StgCheckAndRepairValue(uint32_t id, uint64_t value, StgContext* ctx);
// 2 or 3 as above; else 1 when the validator answers 1 or 5, 0 otherwise.
// Leaves no trace.
int StgIsValueAllowed(uint32_t id, uint64_t value, StgContext* ctx);
// 2 or 3 as above; else 1 when StgValidateBasic accepts, 0 otherwise.
int StgIsFieldValueAllowed(uint32_t id, uint64_t value, StgContext* ctx);
// 2 or 3 as above; 1 when StgValidateBasic accepts; otherwise, for a
// setting with a value list and a raw kind with bit 0 or 1, whether the
// list offers the value (nothing repaired); otherwise the setting is reset
// to the description default (tdmPresetNo by its own rule) and the answer
// is 1.
int StgCheckAndRepairFieldValue(uint32_t id, uint64_t value, StgContext* ctx);

// The repair step under import flag 0x40000000: tdmScaleH and tdmScaleV of
// a numeric node are clamped to its minimum or maximum (as option code);
// anything else gets the description default.
void StgClampOrResetValue(StgContext* ctx, const StgItemRow* entry, uint32_t id, uint64_t value);

// N-up kind of a tdmNUPType value: 1 and 2 -> 1; 3 -> 1 (count 2); 33, 34,
// 37, 38 -> 2; 65, 66, 69, 70 -> 3; 97, 98, 101, 102 -> 4; 129, 130 -> 11;
// 161-164 -> 10; 32769-32771 -> 9; else 0. `count` (when given) receives 2
// for the value 3, else 1.
uint32_t StgDecodeNupType(uint64_t value, uint32_t* count = nullptr);

// --- Public-field checks ------------------------------------------------------
// Used by the devmode merge: the description first; when it has nothing to
// say about the field (2 or 3), a fixed test. 1 allowed, 0 refused. The
// first seven take the value as a signed 16-bit number, the others as 32-bit.

int StgIsDefaultSourceAllowed(uint64_t value, StgContext* ctx);  // 13: 1-15 or known
int StgIsOrientationAllowed(uint64_t value, StgContext* ctx);    // 7: may reset 7; 1 or 2
int StgIsPaperSizeAllowed(uint64_t value, StgContext* ctx);      // 8: no fallback
int StgIsPrintQualityAllowed(uint64_t value, StgContext* ctx);   // 14: known
int StgIsColorAllowed(uint64_t value, StgContext* ctx);          // 15: 1 or 2
int StgIsDuplexAllowed(uint64_t value, StgContext* ctx);         // 16: 1-3
int StgIsTTOptionAllowed(uint64_t value, StgContext* ctx);       // 18: 1-4
int StgIsICMMethodAllowed(uint64_t value, StgContext* ctx);      // 27: 1-4 or known
int StgIsICMIntentAllowed(uint64_t value, StgContext* ctx);      // 28: 1-2 or known
int StgIsMediaTypeAllowed(uint64_t value, StgContext* ctx);      // 29: 1-3 or known
int StgIsDitherTypeAllowed(uint64_t value, StgContext* ctx);     // 30: 1-4, 10 or known
int StgIsFormNameAllowed(LPCWSTR name, StgContext* ctx);         // 20: always 1

// The fixed tests.
int StgIsKnownSourceCode(int32_t value);      // a known value of dmDefaultSource
int StgIsKnownQualityValue(int32_t value);    // a known value of dmPrintQuality
int StgIsStandardQualityCode(int32_t value);  // -4 to -1
int StgIsCodeOneOrTwo(int32_t value);
int StgIsKnownDuplexCode(int32_t value);    // 1-3
int StgIsKnownTTOptionCode(int32_t value);  // 1-4

// --- Repair table ------------------------------------------------------------
// One row per setting 35.. by position (ID - 35): 600 rows, then a zero
// row. Only settings that the loaded description does not describe reach
// their row (the repair pass runs it when the check answers 2, no key, or 3,
// no usable node); a null handler keeps the stored value.

// Returns 1 when it kept the stored value, 0 when it wrote one. `mode` 1 is
// the fill with built-in defaults, 2 the end of a devmode merge.
using StgRepairHandler = int (*)(uint32_t id, uint64_t stored, const StgItemRow* entry,
                                 uint32_t row_default, int mode, StgContext* ctx);
struct StgRepairRow {
  uint32_t id;
  StgRepairHandler handler;
  uint32_t row_default;
};
inline constexpr size_t kStgRepairRowCount = 600;
inline constexpr uint32_t kStgRepairFirstId = kStgIdMachineID;

// The table (kStgRepairRowCount rows and the zero row).
const StgRepairRow* StgGetRepairTable();
// The row at position id - 35, or null outside the table.
const StgRepairRow* StgFindRepairRow(uint32_t id);
// Runs the row of `id` on `stored`: -1 when there is no row or no handler,
// else the handler's answer.
int StgRunRepairRow(StgContext* ctx, uint32_t id, uint64_t stored, int mode);

#endif  // COMMON_DEVMODE_VALIDATION_H_
