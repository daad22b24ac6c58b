/*
 * Runs postfix condition programs on a stack kept in the context and builds the rule answers from
 * their results. The runners copy a rule, item, alert or transact record out of the image, pick
 * the program that applies and pass it to DscEvalProgram, which takes operands from stored
 * settings, computed condition IDs and constants. The stack has to be set up with
 * DscAllocEvalStack first, because without it a program yields 0 whatever it says. A custom media
 * option can also take its answer from the program of the media it is based on. Transact lists are
 * the one path here that changes settings, so their entries run strictly in list order.
 */
#include "common/dsc/evaluator.h"

#include <array>

#include "common/dsc/finish_rules.h"
#include "common/dsc/queries.h"
#include "common/dsc/upper_floor.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"

namespace {

// Setting IDs the value sources and runners read.
constexpr uint32_t kFirstCmmCondition = kStgIdJudgeHookUcf20;
constexpr uint32_t kLastCmmCondition = kStgIdJudgeHookUcf22;

// Custom media: the feature kind is always supported, the build switch and
// the model-list flag decide.
constexpr int kCustomMediaFeatureBit = 12;
constexpr uint32_t kCustomMediaModelFlag = 1;
// Option value of slot 1; the sixteen slots run without a gap up to 13723.
constexpr uint16_t kFirstCustomMediaOption = 13708;

// A program with no return instruction within the largest program the
// compiler accepts is not run past that point.
constexpr size_t kMaxInstructions = kDscMaxProgramBytes / sizeof(DscProgramOp);

// The most records of `bytes` bytes the context's image can hold (the
// largest image's without one that has areas): no walk over linked records
// takes more steps, so a damaged image cannot loop.
size_t WalkLimit(const StgContext* ctx, size_t bytes) {
  // An image no larger than its header counts as absent and gets the largest image's bound. The
  // quotient also counts the header and records of other kinds, so it overestimates the length of
  // a well-formed list and does not cut it short.
  const size_t size = ctx != nullptr && ctx->image != nullptr &&
                              ctx->image->header.total_size > kDscHeaderSize
                          ? ctx->image->header.total_size
                          : kDscMaxImageSize;
  return size / bytes;
}

// The array has one element more than there are slots, and value initialization leaves that last
// row all zero as the end marker.
constexpr std::array<StgCustomMediaRow, kStgCustomMediaSlots + 1> MakeCustomMediaTable() {
  std::array<StgCustomMediaRow, kStgCustomMediaSlots + 1> rows{};
  for (uint16_t n = 1; n <= kStgCustomMediaSlots; ++n) {
    // n starts at 1, so each column is its first ID minus 1 plus n: slot 16 gets 13708 - 1 + 16 =
    // 13723. This relies on the setting IDs of each column being consecutive.
    rows[n - 1] = {n, static_cast<uint16_t>(kFirstCustomMediaOption - 1 + n),
                   static_cast<uint16_t>(kStgIdCustomMedia1Quot - 1 + n),
                   static_cast<uint16_t>(kStgIdCustomMedia1Name - 1 + n),
                   static_cast<uint16_t>(kStgIdMedia1NameCharSet - 1 + n)};
  }
  return rows;
}
constexpr auto kCustomMediaTable = MakeCustomMediaTable();
// Ties the far end of the arithmetic to the named constants, so the build fails if renumbered
// setting IDs move slot 16 away from its computed place.
static_assert(kCustomMediaTable[15].option_value == 13723 &&
              kCustomMediaTable[15].base_media_id == kStgIdCustomMedia16Quot &&
              kCustomMediaTable[15].name_id == kStgIdCustomMedia16Name &&
              kCustomMediaTable[15].charset_id == kStgIdMedia16NameCharSet);
static_assert(kCustomMediaTable[16].slot == 0);

// Characters of a text setting before its terminator, counted inside the
// buffer only.
int32_t TextLength(StgContext* ctx, const StgItemRow* row) {
  // The type's size serves as the capacity in characters, hence the multiplication by
  // sizeof(WCHAR) below. A size of 0 and a failed allocation both count as an empty text.
  const size_t chars = StgTypeSize(row->type);
  if (chars == 0) return 0;
  auto* buffer = static_cast<WCHAR*>(StgAllocZero(chars * sizeof(WCHAR)));
  if (buffer == nullptr) return 0;
  int32_t length = 0;
  // A failed read leaves the length at 0, and a text that fills the buffer without a terminator
  // counts as `chars` long.
  if (StgGetStringValue(ctx, row, buffer, chars) != nullptr) {
    while (static_cast<size_t>(length) < chars && buffer[length] != 0) ++length;
  }
  StgFreeMem(buffer);
  return length;
}

// The value op 1 pushes for a setting that has an entry.
int32_t SettingValue(StgContext* ctx, const StgItemRow* row) {
  const uint32_t id = static_cast<uint32_t>(row->id);
  // The computed ID ranges are tested before the row's type, since an ID in them has to be
  // evaluated and not read as a stored value.
  if (id >= kDscFirstVirtualId && id <= kDscLastVirtualId)
    return DscEvalVirtualSetting(ctx, static_cast<uint16_t>(id));
  if (id >= kDscFirstListConditionId && id <= kDscLastListConditionId)
    return StgEvalListCondition(ctx, id);
  if (id >= kDscFirstCoreConditionId && id <= kDscLastCoreConditionId)
    return DscEvalCondition1420(ctx, id);
  // A text enters a program as its length, so comparing the setting with 0 tests whether the text
  // is empty.
  if (StgIsTextCode(StgTypeCode(row->type))) return TextLength(ctx, row);
  return static_cast<int32_t>(StgReadOptionCode(ctx, row));
}

// The stack of one run: pushes and pops bounded by the stack's end and by the
// depth the run started from.
class RunStack {
 public:
  RunStack(StgWorkspace* ws, int16_t base) : ws_(ws), base_(base) {}
  // Runs on every return path of DscEvalProgram, which is why that function can return from
  // anywhere. A run that started at depth 3 and left two values behind goes from 5 back to 3.
  ~RunStack() { ws_->eval_depth = base_; }
  // A copy would put the depth back a second time when it is destroyed, possibly in the middle of
  // the run.
  RunStack(const RunStack&) = delete;
  RunStack& operator=(const RunStack&) = delete;

  [[nodiscard]] bool Push(int32_t value) {
    // Only the upper end is checked; DscEvalProgram has already brought the depth into range
    // before it creates the object.
    if (ws_->eval_depth >= kDscEvalStackEntries) return false;
    ws_->eval_stack[ws_->eval_depth++] = value;
    return true;
  }
  [[nodiscard]] bool Pop(int32_t* value) {
    // The floor is the starting depth and not 0, so a faulty program cannot consume values that
    // were pushed before it began.
    if (ws_->eval_depth <= base_) return false;
    *value = ws_->eval_stack[--ws_->eval_depth];
    return true;
  }

 private:
  StgWorkspace* ws_;
  int16_t base_;
};

// Applies operator `code` (1-9); false when the stack runs out.
[[nodiscard]] bool ApplyOperator(RunStack& stack, uint16_t code) {
  int32_t right = 0;
  int32_t left = 0;
  // The operand pushed last comes off first, so "A B less" computes A < B.
  if (!stack.Pop(&right)) return false;
  // "Not" takes a single operand and must be finished before the second pop, which would otherwise
  // remove a value belonging to a later operator.
  if (code == kDscOperatorNot) return stack.Push(right == 0 ? 1 : 0);
  if (!stack.Pop(&left)) return false;
  // Comparing as unsigned makes a negative value very large: -1 becomes 4294967295 and is greater
  // than 5.
  const auto l = static_cast<uint32_t>(left);
  const auto r = static_cast<uint32_t>(right);
  bool result = false;
  switch (code) {
    case kDscOperatorEqual:
      result = l == r;
      break;
    case kDscOperatorNotEqual:
      result = l != r;
      break;
    case kDscOperatorAnd:
      // Both operands were computed before the operator is reached, so "and" and "or" do not save
      // the evaluation of either side.
      result = l != 0 && r != 0;
      break;
    case kDscOperatorOr:
      result = l != 0 || r != 0;
      break;
    case kDscOperatorGreater:
      result = l > r;
      break;
    case kDscOperatorLess:
      result = l < r;
      break;
    case kDscOperatorGreaterEqual:
      result = l >= r;
      break;
    case kDscOperatorLessEqual:
      result = l <= r;
      break;
    default:
      break;
  }
  return stack.Push(result ? 1 : 0);
}

// First item entry of a rule with this option value.
const DscItemEntry* FindItem(const DscRule& rule, uint32_t option) {
  for (const void* at = DscRefAddress(rule.item_ref); at != nullptr;) {
    const auto entry = DscLoad<DscItemEntry>(at);
    // Returns the address inside the image, not that of the local copy, which dies with the loop.
    // The record may be unaligned, so callers read it through DscLoad. With duplicate option
    // values the first entry wins.
    if (entry.option_value == option) return static_cast<const DscItemEntry*>(at);
    at = DscRefAddress(entry.next);
  }
  return nullptr;
}

bool CustomMediaMode(const StgContext* ctx) {
  return StgTestFeatureBit(kCustomMediaFeatureBit) &&
         StgTestWorkspaceFlags(ctx, kCustomMediaModelFlag) != 0;
}

// Sets the setting of one action; false when the action opens a dialog.
bool ApplyAction(StgContext* ctx, const DscActionEntry& action) {
  if (action.target_kind == 1) return false;
  const StgModuleOps& ops = StgGetModuleOps();
  // In a user interface module this target stands for a call to the post_change hook, and a
  // missing hook still counts as done. In other module kinds it falls through and is set like an
  // ordinary setting.
  if (action.target == kStgIdBuiltInFunc && ops.kind == StgModuleKind::kUserInterface) {
    if (ops.post_change != nullptr) ops.post_change(ctx, action.value);
    return true;
  }
  // Widening through int64_t keeps the sign, so -1 arrives as 64 one bits and not as 4294967295.
  DscGetUpperFloor().set_setting_from_string_id(
      ctx, action.target, static_cast<uint64_t>(static_cast<int64_t>(action.value)));
  return true;
}

}  // namespace

// --- Stack -------------------------------------------------------------------

int DscAllocEvalStack(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // A repeated call keeps the entries already allocated and does not clear them again.
  if (ctx->ws->eval_stack == nullptr) {
    ctx->ws->eval_stack =
        static_cast<int32_t*>(StgAllocZero(kDscEvalStackEntries * sizeof(int32_t)));
    if (ctx->ws->eval_stack == nullptr) return -1;
  }
  // The depth is reset even when the stack existed, so a call in the middle of a run would drop
  // the values that run has pushed.
  ctx->ws->eval_depth = 0;
  return 0;
}

void DscFreeEvalStack(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  StgFreeMem(ctx->ws->eval_stack);
  // With the pointer cleared, later pushes, pops and runs fail cleanly instead of touching freed
  // memory, and DscAllocEvalStack can allocate again.
  ctx->ws->eval_stack = nullptr;
  ctx->ws->eval_depth = 0;
}

BOOL DscEvalPush(StgContext* ctx, int32_t value) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->eval_stack == nullptr) return FALSE;
  StgWorkspace* ws = ctx->ws;
  if (ws->eval_depth < 0 || ws->eval_depth >= kDscEvalStackEntries) return FALSE;
  ws->eval_stack[ws->eval_depth++] = value;
  return TRUE;
}

int32_t DscEvalPop(StgContext* ctx, BOOL* ok) {
  // Cleared first so that every early return reports failure; the returned 0 alone could also be a
  // genuine value.
  if (ok != nullptr) *ok = FALSE;
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->eval_stack == nullptr) return 0;
  StgWorkspace* ws = ctx->ws;
  // A depth equal to the entry count is valid here, unlike in DscEvalPush: the stack is full and
  // its top is the last entry.
  if (ws->eval_depth <= 0 || ws->eval_depth > kDscEvalStackEntries) return 0;
  if (ok != nullptr) *ok = TRUE;
  return ws->eval_stack[--ws->eval_depth];
}

// --- Programs ------------------------------------------------------------------

int32_t DscEvalProgram(const DscProgramOp* program, StgContext* ctx) {
  if (program == nullptr || ctx == nullptr || ctx->ws == nullptr || ctx->ws->eval_stack == nullptr)
    return 0;
  StgWorkspace* ws = ctx->ws;
  // A depth outside the stack can only come from a corrupted work record.
  if (ws->eval_depth < 0 || ws->eval_depth > kDscEvalStackEntries) ws->eval_depth = 0;
  RunStack stack(ws, ws->eval_depth);

  // The flag is needed because memo_id starts at 0, which an instruction could name. One setting
  // is remembered, so a program reading A, B, A fetches A twice.
  bool memo_valid = false;
  uint16_t memo_id = 0;
  int32_t memo_value = 0;
  // With S = 2, "S == 1 || S == 2" pushes 2 and 1 and gets 0, pushes the remembered 2 and the
  // constant 2 and gets 1, then "or" leaves 1 for the return instruction to pop.
  for (size_t i = 0; i < kMaxInstructions; ++i) {
    const auto ins = DscLoad<DscProgramOp>(program + i);
    if (ins.op == kDscOpPushSetting) {
      int32_t value = 0;
      if (memo_valid && memo_id == ins.arg) {
        value = memo_value;
      } else {
        const StgItemRow* row = StgFindEntry(&ctx->tables, ins.arg);
        // A setting without an entry abandons the whole program, even if the other side of an "or"
        // would have been true.
        if (row == nullptr) return 0;
        value = SettingValue(ctx, row);
        memo_valid = true;
        memo_id = ins.arg;
        memo_value = value;
      }
      if (!stack.Push(value)) return 0;
    } else if (ins.op == kDscOpPushConstant) {
      if (!stack.Push(ins.arg)) return 0;
    } else if (ins.op == kDscOpOperator) {
      if (ins.arg == kDscOperatorReturn) {
        int32_t result = 0;
        return stack.Pop(&result) ? result : 0;
      }
      if (ins.arg >= kDscOperatorEqual && ins.arg <= kDscOperatorLessEqual &&
          !ApplyOperator(stack, ins.arg))
        return 0;
    }
  }
  return 0;
}

int32_t StgEvalListCondition(StgContext* ctx, uint32_t id) {
  if (ctx == nullptr) return 0;
  if (id >= kFirstCmmCondition && id <= kLastCmmCondition)
    return DscGetUpperFloor().cmm_list_condition(ctx, id);
  if (id == kStgIdJudgeHookUcf90) {
    // The 16-bit cast comes before the comparison, so a stored 65535 counts as -1. Copies 2 with
    // cycle 3 gives 1, while equal values give 0.
    const auto copies = static_cast<int16_t>(StgGetValue(ctx, kStgIdCopies));
    const auto cycle = static_cast<int16_t>(StgGetValue(ctx, kStgIdSeparationSheetCycle));
    return copies < cycle ? 1 : 0;
  }
  return 0;
}

int32_t DscEvalCondition1420(StgContext* ctx, uint32_t id) {
  if (ctx == nullptr || id != kDscFirstCoreConditionId) return 0;
  // The masks matter: a kStgIdPreviewPrint value of 0x100 has a zero low byte and makes the
  // condition fail.
  const bool holds = (StgGetValue(ctx, kStgIdFrontFunc) & 0x100) != 0 &&
                     StgGetValue(ctx, kStgIdAPIUseFlag) == 0 &&
                     (StgGetValue(ctx, kStgIdFolvane) & 1) == 0 &&
                     (StgGetValue(ctx, kStgIdPreviewPrint) & 0xff) != 0 &&
                     (StgGetValue(ctx, kStgIdVistrelInstalled) & 0xff) != 0;
  return holds ? 1 : 0;
}

// --- Runners -----------------------------------------------------------------

int32_t DscRuleIsDisabled(const DscRule* rule, uint32_t option, StgContext* ctx) {
  if (rule == nullptr) return 0;
  const auto record = DscLoad<DscRule>(rule);
  if (option == 0) return DscEvalProgram(DscRefProgram(record.disable_ref), ctx);

  const DscItemEntry* item = FindItem(record, option);
  const bool custom_media = CustomMediaMode(ctx);
  if (item != nullptr) {
    const int32_t result =
        DscEvalProgram(DscRefProgram(DscLoad<DscItemEntry>(item).disable_ref), ctx);
    // A non-zero result of the option's own program is final; the base media is consulted only
    // when that program allows the option.
    if (result != 0 || !custom_media) return result;
    const StgCustomMediaRow* row = DscFindCustomMediaRow(option);
    if (row != nullptr && StgGetValue(ctx, kStgIdLock000InfoBitMedia) == 0) {
      // With a count of 3, slot 4 (option 13711) is disabled because 3 < 4, while slot 3 goes on
      // to the base media's program.
      if (static_cast<uint16_t>(StgGetValue(ctx, kStgIdCustomMediaDataNum)) < row->slot) return 1;
      if (const DscProgramOp* program = DscCustomMediaProgram(ctx, rule, row->base_media_id))
        return DscEvalProgram(program, ctx);
    }
    return result;
  }
  if (!custom_media) return 0;
  const StgCustomMediaRow* row = DscFindCustomMediaRow(option);
  if (row == nullptr) return 0;
  if (static_cast<uint16_t>(StgGetValue(ctx, kStgIdCustomMediaDataNum)) < row->slot) return 1;
  if (const DscProgramOp* program = DscCustomMediaProgram(ctx, rule, row->base_media_id))
    return DscEvalProgram(program, ctx);
  return 0;
}

int32_t DscRuleJudge(const DscRule* rule, uint32_t option, StgContext* ctx) {
  if (rule == nullptr) return 1;
  const auto record = DscLoad<DscRule>(rule);
  if (option == 0) return DscEvalProgram(DscRefProgram(record.disable_ref), ctx);
  const DscItemEntry* item = FindItem(record, option);
  // Only a missing entry gives 1. An entry without a program gives 0, since DscEvalProgram answers
  // 0 for a null program.
  if (item == nullptr) return 1;
  return DscEvalProgram(DscRefProgram(DscLoad<DscItemEntry>(item).disable_ref), ctx);
}

int32_t DscRuleIsGrayed(const DscRule* rule, uint32_t option, StgContext* ctx) {
  if (rule == nullptr) return 0;
  const auto record = DscLoad<DscRule>(rule);
  if (option == 0) return DscEvalProgram(DscRefProgram(record.gray_ref), ctx);
  const DscItemEntry* item = FindItem(record, option);
  // Custom media gets no substitution here, so a slot without its own item entry is not grayed.
  if (item == nullptr) return 0;
  return DscEvalProgram(DscRefProgram(DscLoad<DscItemEntry>(item).gray_ref), ctx);
}

uint16_t DscFirstFiringAlert(const DscAlertEntry* alerts, StgContext* ctx) {
  for (const void* at = DscRefAddress(alerts); at != nullptr;) {
    const auto alert = DscLoad<DscAlertEntry>(at);
    const DscProgramOp* program = DscRefProgram(alert.judge_ref);
    // List order is priority: the programs after the first firing alert are not evaluated.
    if (program != nullptr && DscEvalProgram(program, ctx) != 0) return alert.message_key;
    at = DscRefAddress(alert.next);
  }
  return 0;
}

uint16_t DscRunTransactList(const DscTransactEntry* entries, StgContext* ctx) {
  const DscProgramOp* previous = nullptr;
  // Starting at 1 keeps the skip test below from matching before any program has been evaluated.
  int32_t previous_result = 1;
  size_t steps = WalkLimit(ctx, sizeof(DscTransactEntry));
  for (const void* at = DscRefAddress(entries); at != nullptr && steps > 0; --steps) {
    const auto entry = DscLoad<DscTransactEntry>(at);
    // The link is taken before either `continue`, so a skipped entry still moves the walk forward.
    at = DscRefAddress(entry.next);
    const DscProgramOp* program = DscRefProgram(entry.condition_ref);
    int32_t result = 1;
    if (program != nullptr) {
      // Only a true result can have changed what a shared program reads.
      if (program == previous && previous_result == 0) continue;
      result = DscEvalProgram(program, ctx);
    }
    // Entries without a program are recorded too. In the order P (false), none, P, the second P is
    // evaluated again, because the middle entry's actions may have changed what it reads.
    previous = program;
    previous_result = result;
    if (result == 0) continue;
    size_t action_steps = WalkLimit(ctx, sizeof(DscActionEntry));
    for (const void* a = DscRefAddress(entry.actions_ref); a != nullptr && action_steps > 0;
         --action_steps) {
      const auto action = DscLoad<DscActionEntry>(a);
      // Ends the entire run at once: actions already applied stay in force, and the remaining
      // actions and entries are not run.
      if (!ApplyAction(ctx, action)) return action.target;
      a = DscRefAddress(action.next);
    }
  }
  return 0;
}

// --- Custom media ----------------------------------------------------------------

const StgCustomMediaRow* StgGetCustomMediaTable() { return kCustomMediaTable.data(); }

const StgCustomMediaRow* DscFindCustomMediaRow(uint32_t option) {
  for (const StgCustomMediaRow& row : kCustomMediaTable)
    if (row.slot != 0 && row.option_value == option) return &row;
  return nullptr;
}

const DscProgramOp* DscCustomMediaProgram(StgContext* ctx, const DscRule* rule,
                                          uint32_t base_media_id) {
  if (ctx == nullptr || rule == nullptr) return nullptr;
  // The passed rule supplies nothing but this key; the program returned at the end comes from the
  // rule of the node found with it.
  const uint16_t key = DscLoad<DscRule>(rule).number;

  // Only a media setting that a dialog shows takes part.
  const StgTableSet* tables = &ctx->tables;
  if (StgFindControlByKey(tables, nullptr, key) == nullptr) return nullptr;
  const DscNode* node_at = DscFindNodeByKey(key, ctx);
  if (node_at == nullptr) return nullptr;
  const auto node = DscLoad<DscNode>(node_at);
  if (DscRefAddress(node.options) == nullptr) return nullptr;

  // The description's option code of the stored base media.
  const auto stored = static_cast<uint32_t>(StgGetValue(ctx, base_media_id));
  uint16_t code = 0;
  // The second table is searched only if the first has no match. For example, a stored value of 5
  // finds the symbol with option_index 5, and that symbol's value is the code looked up below.
  for (const StgTableHeader<StgSymbol>* table : {&tables->value_names, &tables->resource_names}) {
    for (uint16_t i = 0; i < table->count && code == 0; ++i) {
      const StgSymbol& s = table->rows[i];
      if (s.setting_id == node.setting_id && s.key == node.key && s.option_index == stored) {
        code = s.value;
        // A matching symbol with value 0 ends the search, because 0 also means "not found yet" and
        // the loops would carry on.
        if (code == 0) return nullptr;
      }
    }
    if (code != 0) break;
  }
  if (code == 0) return nullptr;

  const uint8_t list_kind = node.kind & 0xff;
  if (list_kind != kDscKindPickOne && list_kind != kDscKindPickMany) return nullptr;
  for (const void* at = DscRefAddress(node.options); at != nullptr;) {
    const auto option = DscLoad<DscOption>(at);
    // The code must belong to an option the node lists before the node's rule is asked about it.
    if (option.value == code) {
      const DscRule* own_rule = static_cast<const DscRule*>(DscRefAddress(node.rule));
      if (own_rule == nullptr) return nullptr;
      const DscItemEntry* item = FindItem(DscLoad<DscRule>(own_rule), code);
      return item != nullptr ? DscRefProgram(DscLoad<DscItemEntry>(item).disable_ref) : nullptr;
    }
    at = DscRefAddress(option.next);
  }
  return nullptr;
}
