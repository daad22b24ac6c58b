// The rule records of the description that the page engine acts on when a
// change breaks a constraint rule: the rule's message, the answer the user
// chose with its conditional actions and the control to refocus, and the
// lock programs that mark a control as locked.
//
// Records are read from the context's image by copy; every walk over their
// links stops at the end of the image (a damaged cache file cannot loop).
//
// Thread safety: a context belongs to one thread at a time.
#ifndef UI64_SHELL_UI_RULE_ACTIONS_H_
#define UI64_SHELL_UI_RULE_ACTIONS_H_

#include <cstdint>

#include "common/dsc/desc_records.h"

struct StgContext;

// The first message of the list whose condition program is true (an entry
// without program never is); null when none.
const DscAlertEntry* UiFindRuleMessage(const DscAlertEntry* list, StgContext* ctx);

// UiRunRuleAnswer; the node is not read.
uint16_t UiApplyRuleAnswer(const DscNode* node, const DscAlertEntry* message, uint32_t answer,
                           StgContext* ctx);
// The answer entry of `message` with value `answer`: its case list is
// applied (UiApplyConstraintActions), then, when its page is one of the
// context's and has a window, the keyboard focus goes to the answer's
// control there. The case list's page to open, or 0 (also for a null
// message or an answer the message does not list).
uint16_t UiRunRuleAnswer(const DscAlertEntry* message, uint32_t answer, StgContext* ctx);

// The case walk: each case whose condition is true (no program: always) or
// that repeats the previous case's program while that was true applies its
// actions in order; an open-page action ends the walk with its page id;
// wdmBuiltInFunc (1018) runs the module's post-change step with the value;
// any other action sets its setting (a text setting to the string with that
// id). 0 when no page is to be opened or for a null list.
uint16_t UiApplyConstraintActions(const DscTransactEntry* cases, StgContext* ctx);

// UiEvalLockProgram on the node's constraint record.
int32_t UiEvalNodeLock(const DscNode* node, uint32_t option, StgContext* ctx);
// Option 0: the node-wide lock program; otherwise the lock program of the
// rule's entry for the option (0 without such an entry). 0 for a null rule
// or a missing program.
int32_t UiEvalLockProgram(const DscRule* rule, uint32_t option, StgContext* ctx);

#endif  // UI64_SHELL_UI_RULE_ACTIONS_H_
