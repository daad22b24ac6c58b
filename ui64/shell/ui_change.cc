/*
 * Carries out what follows when a setting on a page changes: the value is stored, the rules of its
 * node are checked, and the change is kept or taken back. UiOnControlValueChanged is the main
 * path; without a conflict it goes on to the node's dependent page, with one it shows the rule's
 * message and acts on the answer. Numeric edits get their message later, through a posted key that
 * UiShowDeferredRuleMessage resolves. A preset switched along the way is applied last. The guard
 * in the state block is set before a dependent page opens and keeps the same node from opening it
 * again.
 */
#include "ui64/shell/ui_change.h"

#include <string>

#include "common/devmode/group_rows.h"
#include "common/dsc/queries.h"
#include "common/env/preset_list.h"
#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/system/debug_output.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_hover_tip.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_rule_actions.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {

constexpr size_t kCaptionChars = 260;

// The node's rule message list, or null.
const DscAlertEntry* MessageList(const StgContext* ctx, const DscNode* node) {
  // Follows node, rule and list reference one by one, each record loaded through UiLoadRecord, and
  // gives up with null at the first that does not load. The list itself is not read here; that is
  // left to the caller.
  const std::optional<DscNode> n = UiLoadRecord<DscNode>(ctx, node);
  if (!n) return nullptr;
  const std::optional<DscRule> rule = UiLoadRecord<DscRule>(ctx, DscRefAddress(n->rule));
  if (!rule) return nullptr;
  return static_cast<const DscAlertEntry*>(DscRefAddress(rule->alert_ref));
}

// The firing message of a node in conflict, or null (no conflict, no rule,
// no list or no message whose condition holds).
const DscAlertEntry* ConflictMessage(StgContext* ctx, const DscNode* node) {
  if (node == nullptr || DscFirstNodeAlert(node, ctx) == 0) return nullptr;
  const DscAlertEntry* list = MessageList(ctx, node);
  return list != nullptr ? UiFindRuleMessage(list, ctx) : nullptr;
}

// The preset chosen when a change switched it: applied, stored, and shown
// in the page's preset list. Only an index of an existing preset is
// applied; "none" clears the list's selection.
void PresetStep(StgContext* ctx, StgDialogDef* page, uint64_t before) {
  // `before` is the preset code from before the checks and follow-ups; when they left it alone
  // there is nothing to do.
  const uint64_t now = StgGetOptionCode(ctx, kStgIdPresetNo);
  if (now == before) return;
  const auto n = static_cast<uint16_t>(now - kUiPresetCodeBase);
  // The code is compared with the base first, because below it the subtraction above has wrapped
  // and `n` means nothing.
  const bool applies = now >= kUiPresetCodeBase && n < EnvGetPresetCount(ctx);
  if (applies) {
    InstApplyPresetByIndex(ctx, n);
    // Written again after the apply, so the chosen preset stays current whatever the applied
    // settings left in this item.
    StgSetOptionCode(ctx, kStgIdPresetNo, n + kUiPresetCodeBase);
  }
  // Applying does not depend on the page; only the list display needs its window.
  if (page == nullptr || page->window == nullptr) return;
  HWND list = GetDlgItem(page->window, kUiPresetListId);
  if (list == nullptr) return;
  // An index of -1 clears the selection. LB_SETCURSEL sends the parent no selection notice, so
  // this does not start another change.
  SendMessageW(list, LB_SETCURSEL, applies ? n : static_cast<WPARAM>(-1), 0);
  UiRefreshPage(ctx, page, 1);
}

void SetGuard(StgContext* ctx, const DscNode* node) {
  if (UiStateBlock* block = UiEnsureStateBlock(ctx)) {
    // The node is kept only as an address to compare with, which is how UiOpenDependentDialog
    // recognises it.
    block->conflict_guard = 1;
    block->conflict_node = node;
  }
}

// Opens the dependent page under the guard; a cancelled one refreshes the
// calling page.
void OpenGuarded(StgContext* ctx, StgDialogDef* page, const DscNode* node, uint16_t page_id) {
  // Must come before the open: the page is modal, so changes made in it arrive while UiOpenSubUi
  // is still running.
  SetGuard(ctx, node);
  if (UiOpenSubUi(ctx, kUiOpenModal, page_id, page->window) == IDCANCEL)
    UiRefreshPage(ctx, page, 1);
}

// A change stands after OK in an OK/Cancel box, or after a box that merely informs. An OK-only box
// with another icon announces a refusal, so its OK does not keep the value.
bool ChangeStands(const DscAlertEntry& entry, int answer) {
  return (entry.buttons == MB_OKCANCEL && answer == IDOK) ||
         (entry.buttons == MB_OK && entry.icon == MB_ICONINFORMATION);
}

}  // namespace

// Answers 1 only when the change was refused, 0 in all other cases, null arguments included. With
// `write` 1 the value is stored here and can be taken back; otherwise `value` is ignored and the
// current setting is checked as it is.
int UiOnControlValueChanged(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                            uint64_t value, int write) {
  if (page == nullptr || ctx == nullptr || control == nullptr) return 0;
  UiShowControlTip(ctx, nullptr, page->window, 0, 0);
  uint64_t old_value = 0;
  if (write == 1) {
    // Read before the write, as it is the only copy to go back to after a refusal.
    old_value = UiGetControlValue(ctx, control);
    UiSetControlValue(ctx, control, value);
  }
  const DscNode* node = control->bound_node;
  if (node == nullptr) return 0;
  // Read after the write, so a control that sets the preset code itself does not count as a
  // switch; only what the steps below change does.
  const uint64_t preset = StgGetOptionCode(ctx, kStgIdPresetNo);

  // A check while applying must leave the items' change marks alone.
  const UiStateBlock* block = UiGetStateBlock(ctx);
  StgItemSnapshot* items =
      block != nullptr && block->in_apply != 0 ? StgSaveItemTable(ctx) : nullptr;
  const uint16_t conflict = DscFirstNodeAlert(node, ctx);
  if (items != nullptr) StgRestoreItemTable(ctx, items);

  if (conflict == 0) {
    // Comes before the preset step, since the node's actions and the dependent page may switch the
    // preset.
    UiOpenDependentDialog(ctx, page, node, control->post_change);
    PresetStep(ctx, page, preset);
    return 0;
  }
  const DscAlertEntry* list = MessageList(ctx, node);
  const DscAlertEntry* message = list != nullptr ? UiFindRuleMessage(list, ctx) : nullptr;
  const std::optional<DscAlertEntry> entry = UiLoadRecord<DscAlertEntry>(ctx, message);
  // A conflict without a message that applies leaves the new value in place. `entry` is a copy, so
  // its buttons, icon and key can still be read after the box has closed.
  if (!entry) return 0;

  // A numeric edit does not wait for its box and is judged as if OK had been pressed: an OK/Cancel
  // message lets the value stand, an OK-only warning takes it back at once.
  int answer = IDOK;
  if (control->type == kUiTypeNumericEdit) {
    // Shown once the edit is done; the page looks the entry up by its key
    // then, so a message list freed meanwhile is never read.
    PostMessageW(page->window, kUiMsgRuleMessage, control->control_id,
                 static_cast<LPARAM>(entry->message_key));
  } else {
    answer = UiShowRuleMessage(ctx, message, page->window);
  }
  if (ChangeStands(*entry, answer)) {
    UiApplyRuleAnswer(node, message, static_cast<uint32_t>(answer), ctx);
    PresetStep(ctx, page, preset);
    return 0;
  }
  // The old value returns before the answer is applied, so the rule's actions, the refusal event
  // and the hooks all see the restored setting.
  if (write == 1) UiSetControlValue(ctx, control, old_value);
  UiApplyRuleAnswer(node, message, static_cast<uint32_t>(answer), ctx);
  StgBroadcastGroupEvent(ctx, kUiEventChangeRefused, nullptr);
  PresetStep(ctx, page, preset);
  UiRunControlHooks(ctx, page, control, kUiMsgRuleMessageShown, entry->message_key, 0);
  return 1;
}

int UiCommitControlValue(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                         uint64_t value) {
  return UiOnControlValueChanged(ctx, page, control, value, 1);
}

int UiHandleSettingConflict(StgContext* ctx, StgDialogDef* page, const DscNode* node) {
  if (ctx == nullptr || page == nullptr) return 0;
  const DscAlertEntry* message = ConflictMessage(ctx, node);
  if (message == nullptr) return 0;
  const int answer = UiShowRuleMessage(ctx, message, page->window);
  // The result is the page the answer asks for, 0 for none. It is opened under the guard, and the
  // caller gets the button pressed, not the outcome of that page.
  const uint16_t open = UiApplyRuleAnswer(node, message, static_cast<uint32_t>(answer), ctx);
  if (open != 0) OpenGuarded(ctx, page, node, open);
  return answer;
}

int UiOpenDependentDialog(StgContext* ctx, StgDialogDef* page, const DscNode* node, int32_t kind) {
  if (ctx == nullptr || node == nullptr) return 0;
  // Stops only the node whose page is already being opened; a change of another node goes on as
  // usual.
  if (const UiStateBlock* block = UiGetStateBlock(ctx);
      block != nullptr && block->conflict_guard != 0 && block->conflict_node == node)
    return 0;
  // The custom-size row reads the control of the node on the page.
  const std::optional<DscNode> n = UiLoadRecord<DscNode>(ctx, node);
  // Lives on the stack, so handlers may use it only during the broadcast. Its control is null
  // without a page or when the node does not load.
  StgSizeDialogEvent event{
      page, page != nullptr && n ? StgFindControlByKey(&ctx->tables, page, n->key) : nullptr};
  StgBroadcastGroupEvent(ctx, kUiEventDependentDialog, &event);
  const uint16_t follow = DscApplyNodeActions(node, ctx);
  UiRunPostChangeAction(ctx, kind);
  // By now the event, the node's actions and the post-change action have run; without a page only
  // the opening is left out.
  if (follow == 0 || page == nullptr) return 0;
  OpenGuarded(ctx, page, node, follow);
  return 1;
}

int UiShowRuleMessage(StgContext* ctx, const DscAlertEntry* entry, HWND window) {
  const std::optional<DscAlertEntry> e = UiLoadRecord<DscAlertEntry>(ctx, entry);
  if (!e) return 0;
  const StgMessageDef* row = StgFindMessageByKey(&ctx->tables, e->message_key);
  // Answers 0 without a box, as MessageBoxW does when it fails. ChangeStands does not take 0 for
  // OK, so an OK/Cancel rule then refuses the change.
  if (row == nullptr) {
    const std::string line = "rule message " + std::to_string(e->message_key) + " has no row\n";
    // Widened character by character, which is correct only while the line is plain ASCII.
    OutputDebugStringW(std::u16string(line.begin(), line.end()).c_str());
    return 0;
  }
  // The table's caption ids are all 0: the printer name.
  WCHAR caption[kCaptionChars] = {};
  WStrCopy(caption, kCaptionChars, EnvGetPrinterName(ctx));
  WCHAR own_text[kStgScratchChars] = {};
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  // The local buffer stands in when there is no state block. Either one must hold kStgScratchChars
  // characters, as the last of them is set to NUL below.
  LPWSTR text = block != nullptr ? block->text_buffer : own_text;
  EnvLoadString(ctx, row->string_id, text, kStgScratchChars, FALSE);
  text[kStgScratchChars - 1] = 0;
  // Posted, so the page gets it from the message loop of the box while the box is up.
  if (window != nullptr) PostMessageW(window, WM_PAINT, 0, 0);
  return MessageBoxW(window, text, caption, static_cast<UINT>(e->buttons | e->icon));
}

const DscAlertEntry* UiFindRuleMessageByKey(StgContext* ctx, const DscNode* node, uint32_t key) {
  if (ctx == nullptr || node == nullptr) return nullptr;
  // Matches on the key alone and does not ask whether the message's condition still holds, unlike
  // UiFindRuleMessage. The result points into the list and is not a copy.
  const void* message = UiWalkList<DscAlertEntry>(
      ctx, MessageList(ctx, node), "message list",
      [&](const DscAlertEntry& entry, const void*) { return entry.message_key == key; });
  return static_cast<const DscAlertEntry*>(message);
}

int UiShowDeferredRuleMessage(StgContext* ctx, StgDialogDef* page, uint32_t control_id,
                              uint32_t key) {
  if (ctx == nullptr || page == nullptr) return 0;
  const StgControlDef* control = StgFindControlById(&ctx->tables, page, control_id);
  if (control == nullptr) return 0;
  // Looked up afresh from the control's node, since only the key travelled in the posted message.
  // A message no longer found shows nothing. The answer is only returned: whether the value stands
  // was settled when the message was posted.
  const DscAlertEntry* message = UiFindRuleMessageByKey(ctx, control->bound_node, key);
  if (message == nullptr) return 0;
  return UiShowRuleMessage(ctx, message, page->window);
}
