// The one road of every control change: the value is written into the
// bound setting and checked against the rule of the control's description
// node; a conflict shows the rule's message, whose answer entry repairs
// the settings; a refused change is rolled back. Then the follow-up step
// the control names (paper change, derived update, page-module command),
// the dependent dialog the node's actions name, and the current preset
// kept in step with the preset list.
//
// Thread safety: the page's thread. Message boxes and dependent dialogs run
// message loops, so page messages are handled while a change is on the
// stack; the conflict-dialog guard keeps a node's dialog from opening
// twice.
#ifndef UI64_SHELL_UI_CHANGE_H_
#define UI64_SHELL_UI_CHANGE_H_

#include <cstdint>

#include "common/dsc/desc_records.h"
#include "common/stg/item_table.h"
#include "platform/base/win_types.h"
#include "platform/user/user_types.h"
#include "ui64/core/ui_post_change.h"
#include "ui64/shell/ui_page_engine.h"

struct StgContext;

inline constexpr uint16_t kUiTypeNumericEdit = 0x3F;
// Group events: a refused change (custom paper re-reads its sizes) and a
// dependent dialog about to open (StgSizeDialogEvent).
inline constexpr uint32_t kUiEventChangeRefused = 42;
inline constexpr uint32_t kUiEventDependentDialog = 47;
// The preset setting holds 119 + the preset's index; 118 is none.
inline constexpr uint16_t kUiPresetCodeBase = 119;
inline constexpr uint16_t kUiPresetCodeNone = 118;
inline constexpr uint16_t kUiPresetListId = 2001;

// A change of `control` on `page` to `value` (written first when `write`
// is 1; otherwise only checked). 1 when the rule refused it and it was
// rolled back (the old value written back only when written here); else 0.
// Null page: 0 at once.
int UiOnControlValueChanged(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                            uint64_t value, int write);
// UiOnControlValueChanged with write 1.
int UiCommitControlValue(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                         uint64_t value);

// A change made without a control: the node's rule message, when one
// fires, is shown on the page window and its answer applied; a page the
// answer names opens modally. The box's answer, or 0 without a conflict.
int UiHandleSettingConflict(StgContext* ctx, StgDialogDef* page, const DscNode* node);

// Event 47, the node's actions, the post-change step of `kind`, then the
// dialog the actions name, opened modally under the conflict-dialog guard.
// 1 when a dialog was opened; 0 otherwise, also while the guard holds this
// node.
int UiOpenDependentDialog(StgContext* ctx, StgDialogDef* page, const DscNode* node, int32_t kind);

// The message table row of the entry's key as a box on `window` (caption
// the printer name): its answer; 0, with one debug line, when the key has
// no row.
int UiShowRuleMessage(StgContext* ctx, const DscAlertEntry* entry, HWND window);

// The entry of the node's rule message list with message key `key`, or
// null.
const DscAlertEntry* UiFindRuleMessageByKey(StgContext* ctx, const DscNode* node, uint32_t key);

// The page's step for kUiMsgRuleMessage: the message with key
// `key` of the rule of control `control_id` on `page`, looked up now and
// shown. Its answer; 0 when the control, its rule or the message is gone.
int UiShowDeferredRuleMessage(StgContext* ctx, StgDialogDef* page, uint32_t control_id,
                              uint32_t key);

#endif  // UI64_SHELL_UI_CHANGE_H_
