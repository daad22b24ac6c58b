// The constraint program evaluator: the stack machine that runs the
// description's postfix programs against a context's live settings, the
// value sources programs read, and the runners that apply the programs of a
// rule record (disabled, judge, grayed, first firing alert, transact list).
//
// Programs and rule records are read from the description image in its
// memory form (pointers). Records of the image are packed without padding
// and may sit at any even address, so every record is read by copy
// (DscLoad, image.h), never through a cast pointer.
//
// The evaluation stack lives in the context's work record: 256 signed 32-bit
// entries and a depth. Every run saves the depth it finds and puts it back on
// every exit, so a program that leaves values behind (for example "A ! B",
// whose "not" consumes one of two values) or ends early never grows the
// stack. A push beyond the last entry, a pop below the depth the run started
// from, a missing stack or a program without its return instruction within
// the largest program size ends the run with 0.
//
// Thread safety: a context, and with it its stack, is used by one thread at a
// time. The hooks are process-wide; install them before contexts are used.
#ifndef COMMON_DSC_EVALUATOR_H_
#define COMMON_DSC_EVALUATOR_H_

#include <cstddef>
#include <cstdint>

#include "common/dsc/desc_records.h"
#include "common/dsc/image.h"
#include "common/dsc/rule_compiler.h"
#include "common/stg/setting_ids.h"
#include "platform/base/win_types.h"

struct StgContext;

// Entries of the evaluation stack.
inline constexpr int kDscEvalStackEntries = 256;

// Operator codes of op 3 (kDscOpOperator).
inline constexpr uint16_t kDscOperatorEqual = 1;
inline constexpr uint16_t kDscOperatorNotEqual = 2;
inline constexpr uint16_t kDscOperatorAnd = 3;
inline constexpr uint16_t kDscOperatorOr = 4;
inline constexpr uint16_t kDscOperatorNot = 5;
inline constexpr uint16_t kDscOperatorGreater = 6;
inline constexpr uint16_t kDscOperatorLess = 7;
inline constexpr uint16_t kDscOperatorGreaterEqual = 8;
inline constexpr uint16_t kDscOperatorLessEqual = 9;

// Setting IDs whose values programs compute rather than read.
inline constexpr uint32_t kDscFirstVirtualId = kStgIdBidiFunc + 1;  // finishing virtual settings
inline constexpr uint32_t kDscLastVirtualId = kStgIdFreeSizeName - 1;
inline constexpr uint32_t kDscFirstListConditionId = kStgIdJudgeHookUcf00;
inline constexpr uint32_t kDscLastListConditionId = kStgIdJudgeHookUcf915;
inline constexpr uint32_t kDscFirstCoreConditionId = kStgIdJudgeHookCore00;
inline constexpr uint32_t kDscLastCoreConditionId = kStgIdJudgeHookCore031;

// The address a reference field of a fixed-up record holds; null for 0 and
// for a reference still in its encoded form (bit 0 set), which no fixed-up
// image holds.
inline const void* DscRefAddress(uint64_t ref) {
  if (ref == 0 || (ref & 1) != 0) return nullptr;
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(ref));
}
template <typename T>
inline const void* DscRefAddress(T* pointer) {
  return DscRefAddress(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
}
inline const DscProgramOp* DscRefProgram(uint64_t ref) {
  return static_cast<const DscProgramOp*>(DscRefAddress(ref));
}

// --- Stack ---------------------------------------------------------------

// Allocates the context's 256 zero-filled entries and sets the depth to 0.
// 0, or -1 (last error set) when the entries cannot be allocated or the
// context has no work record. Evaluation on a context without a stack gives 0.
int DscAllocEvalStack(StgContext* ctx);
// Frees the entries; a context without a stack is ignored.
void DscFreeEvalStack(StgContext* ctx);
// Pushes `value`; FALSE, and nothing written, when the stack is missing or
// full.
BOOL DscEvalPush(StgContext* ctx, int32_t value);
// Pops the value pushed last; 0 with *ok FALSE (when given) when the stack is
// missing or empty.
int32_t DscEvalPop(StgContext* ctx, BOOL* ok = nullptr);

// --- Programs ------------------------------------------------------------

// Runs one program and returns its result: op 1 pushes a setting's value (a
// setting that has no entry in the context's table ends the run with 0), op
// 2 pushes its argument, op 3 applies the operator (comparisons unsigned 32
// bit, results 0 or 1; 10 returns the popped value); other ops and operator
// codes are skipped. The most recent op 1 of a run is remembered, so "S == 1
// || S == 2" reads S once. A null program or context gives 0.
int32_t DscEvalProgram(const DscProgramOp* program, StgContext* ctx);

// Value of a list-condition setting (1260-1419): 1292-1294 through the
// colour-matching hook; 1404 is 1 when dmCopies (12) is below
// tdmSeparationSheetCycle (411), both as signed 16-bit stored values; every
// other ID 0.
int32_t StgEvalListCondition(StgContext* ctx, uint32_t id);
// Value of a core condition setting (1420-1451): 1420 is 1 when tdmFrontFunc
// (348) has bit 0x100, tdmAPIUseFlag (243) is 0, setting 704 has bit 0 clear
// and the low bytes of tdmPreviewPrint (601) and setting 705 are non-zero;
// every other ID 0.
int32_t DscEvalCondition1420(StgContext* ctx, uint32_t id);

// --- Runners over a rule record (memory form) ------------------------------
// Option value 0 asks about the whole setting.

// Non-zero when the option is disabled: the item entry's disable program, or
// 0 without an entry; in custom-media mode a custom-media slot follows the
// media it is based on and a slot beyond wdmCustomMediaDataNum is disabled.
// Null rule: 0.
int32_t DscRuleIsDisabled(const DscRule* rule, uint32_t option, StgContext* ctx);
// The judge result: like the disable program, but 1 when there is nothing
// to judge (null rule, no item entry) and without custom-media substitution.
int32_t DscRuleJudge(const DscRule* rule, uint32_t option, StgContext* ctx);
// Non-zero when the option is grayed; 0 for a null rule or no item entry.
int32_t DscRuleIsGrayed(const DscRule* rule, uint32_t option, StgContext* ctx);
// Message key of the first alert whose program yields non-zero (alerts
// without a program never fire); 0 when none does.
uint16_t DscFirstFiringAlert(const DscAlertEntry* alerts, StgContext* ctx);
// Runs a transact list: each entry whose condition holds (no program: always)
// applies its actions in order; a dialog action ends the run and its dialog
// ID is returned; other actions set their setting through
// StgSetSettingFromStringId. An entry sharing the previous entry's program
// is skipped without evaluation while that program was false. 0 at the end.
// Neither list is walked further than the context's image has records.
uint16_t DscRunTransactList(const DscTransactEntry* entries, StgContext* ctx);

// --- Custom media --------------------------------------------------------

// One row of the custom-media table: slot n (1-16) is offered as option
// value 13707 + n of the media setting and kept in settings 1495 + n (the
// media it is based on), 1511 + n (name) and 1527 + n (character set).
struct StgCustomMediaRow {
  uint16_t slot;
  uint16_t option_value;
  uint16_t base_media_id;  // wdmCustomMedia<n>Quot
  uint16_t name_id;        // wdmCustomMedia<n>Name
  uint16_t charset_id;     // wdmMedia<n>NameCharSet
};
inline constexpr size_t kStgCustomMediaSlots = 16;
// The 16 rows followed by a row of zeros.
const StgCustomMediaRow* StgGetCustomMediaTable();
// The row whose option value matches, or null.
const StgCustomMediaRow* DscFindCustomMediaRow(uint32_t option);
// The disable program of the media a custom slot is based on: the node of
// the rule's key (which a dialog control must show), the option of the value
// name whose stored value is that of `base_media_id`, and that option's item
// entry in the node's own rule. Null when any of these is missing.
const DscProgramOp* DscCustomMediaProgram(StgContext* ctx, const DscRule* rule,
                                          uint32_t base_media_id);

#endif  // COMMON_DSC_EVALUATOR_H_
