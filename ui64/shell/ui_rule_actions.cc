/*
 * Acts on the rule records of the description: picks the message whose condition holds, carries
 * out the answer given to it, and evaluates lock programs. An answer runs its case list first and
 * moves the focus second, while the page to open travels back as the return value for the caller
 * to act on. Each record is loaded as an optional copy, so one that cannot be loaded ends the call
 * with 0.
 */
#include "ui64/shell/ui_rule_actions.h"

#include "common/dsc/evaluator.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"
#include "ui64/shell/ui_image_walk.h"

const DscAlertEntry* UiFindRuleMessage(const DscAlertEntry* list, StgContext* ctx) {
  return static_cast<const DscAlertEntry*>(UiWalkList<DscAlertEntry>(
      ctx, DscRefAddress(list), "message list", [&](const DscAlertEntry& entry, const void*) {
        // An entry without a program counts as not matching, so the walk goes on to the next
        // message.
        const DscProgramOp* program = DscRefProgram(entry.judge_ref);
        return program != nullptr && DscEvalProgram(program, ctx) != 0;
      }));
}

uint16_t UiApplyRuleAnswer(const DscNode* /*node*/, const DscAlertEntry* message, uint32_t answer,
                           StgContext* ctx) {
  return UiRunRuleAnswer(message, answer, ctx);
}

uint16_t UiRunRuleAnswer(const DscAlertEntry* message, uint32_t answer, StgContext* ctx) {
  const std::optional<DscAlertEntry> entry = UiLoadRecord<DscAlertEntry>(ctx, message);
  if (!entry) return 0;
  // The first word of an answer is the message-box result it stands for.
  std::optional<DscAlertActionEntry> chosen;
  // The entry is kept by value for use after the walk. Returning true ends the walk, so of two
  // entries with the same key the first wins.
  UiWalkList<DscAlertActionEntry>(ctx, DscRefAddress(entry->alert_action_ref), "answer list",
                                  [&](const DscAlertActionEntry& a, const void*) {
                                    if (a.member_key != answer) return false;
                                    chosen = a;
                                    return true;
                                  });
  if (!chosen) return 0;
  // The actions run before the focus moves, and their page id is returned even when the answer's
  // own page has no window or lacks the control.
  const uint16_t page_to_open = UiApplyConstraintActions(
      static_cast<const DscTransactEntry*>(DscRefAddress(chosen->transact_ref)), ctx);
  const StgDialogDef* page = StgFindDialog(&ctx->tables, chosen->dialog_id);
  if (page != nullptr && page->window != nullptr) {
    if (HWND control = GetDlgItem(page->window, chosen->control_id)) SetFocus(control);
  }
  return page_to_open;
}

uint16_t UiApplyConstraintActions(const DscTransactEntry* cases, StgContext* ctx) {
  // The shared walker runs this module's post-change step for 1018 through
  // the module's operations table.
  if (cases == nullptr || !UiInImage(ctx, cases, sizeof(DscTransactEntry))) return 0;
  return DscRunTransactList(cases, ctx);
}

int32_t UiEvalNodeLock(const DscNode* node, uint32_t option, StgContext* ctx) {
  const std::optional<DscNode> n = UiLoadRecord<DscNode>(ctx, node);
  if (!n) return 0;
  return UiEvalLockProgram(static_cast<const DscRule*>(DscRefAddress(n->rule)), option, ctx);
}

int32_t UiEvalLockProgram(const DscRule* rule, uint32_t option, StgContext* ctx) {
  const std::optional<DscRule> r = UiLoadRecord<DscRule>(ctx, rule);
  if (!r) return 0;
  // Both branches hand back the program's raw value, so callers should test for nonzero rather
  // than for 1.
  if (option == 0) {
    const DscProgramOp* program = DscRefProgram(r->third_ref);
    return program != nullptr ? DscEvalProgram(program, ctx) : 0;
  }
  const std::optional<DscItemEntry> entry = UiFindOptionEntry(ctx, *r, option);
  const DscProgramOp* program = entry ? DscRefProgram(entry->third_ref) : nullptr;
  return program != nullptr ? DscEvalProgram(program, ctx) : 0;
}
