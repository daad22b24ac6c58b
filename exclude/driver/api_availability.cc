/*
 * Joins two sources to say what is on offer: the description nodes, which carry the constraint
 * rules, and the dialog tables, which say where a control is shown. A setting id is resolved to a
 * node, either through the setting's own control or directly, and the disable and gray rules are
 * then asked about that node or its key. Nothing is cached here: each call looks everything up
 * again through the context it is given.
 */
#include "exclude/driver/api_availability.h"

#include "common/devmode/state_lookups.h"
#include "common/dsc/capabilities.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

// Dialog flags under which a setting's own control counts.
constexpr uint32_t kDialogOnSheet = 0x1;
constexpr uint32_t kDialogNested = 0x20;
// A described setting of this kind is not a choice a tool can make.
constexpr uint16_t kKindNotDescribed = 0x2000;
// Tested on the unmasked kind in ApiFindOptionKeyByValue, since the mask used there for the list
// test removes this bit.
constexpr uint16_t kKindAnyValue = 0x8000;

// The dialog travels with the node because ApiFindItemNode must check the dialog's flags and rule
// before it may use the node. The node can be null while the dialog is set.
struct ControlBinding {
  const StgDialogDef* dialog;
  const DscNode* node;
};

// The setting's own control: its dialog and the node bound to the control's
// key; both null when the setting, dialog or control is missing.
ControlBinding LookUpControl(uint32_t setting_id, const StgContext* ctx) {
  const StgSettingControl* row = StgFindSettingControl(setting_id);
  if (ctx == nullptr || row == nullptr || row->dialog_id == 0 || row->control_id == 0) return {};
  const StgDialogDef* dialog = StgFindDialog(&ctx->tables, row->dialog_id);
  if (dialog == nullptr) return {};
  const StgControlDef* control = StgFindControlById(&ctx->tables, dialog, row->control_id);
  if (control == nullptr) return {};
  return {dialog, DscLookupItemNode(control->key, ctx)};
}

uint16_t KindOf(const DscNode* node) { return DscLoad<DscNode>(node).kind; }
uint16_t KeyOf(const DscNode* node) { return DscLoad<DscNode>(node).key; }

// The node's key on a control of `dialog` (null: of any dialog), and the
// setting as a whole not disabled.
int Offered(StgContext* ctx, uint32_t setting_id, const StgDialogDef* dialog) {
  // Starts from the setting's plain node, not from its own control's node as ApiIsItemSelectable
  // does, so the two can answer differently for one setting.
  const DscNode* node = DscFindNode(setting_id, ctx);
  if (node == nullptr) return 0;
  if (StgFindControlByKey(&ctx->tables, dialog, KeyOf(node)) == nullptr) return 0;
  // Option 0 asks about the whole setting. Graying is not tested, so a grayed setting still counts
  // as offered.
  return DscIsOptionDisabled(node, 0, ctx) == 0 ? 1 : 0;
}

}  // namespace

const DscNode* ApiFindItemNode(uint32_t setting_id, StgContext* ctx) {
  if (ctx == nullptr) return nullptr;
  const ControlBinding bound = LookUpControl(setting_id, ctx);
  // One of the two flags is enough: dialog flags 0x20 pass, flags 0x2 do not and fall through to
  // the plain node.
  if (bound.dialog != nullptr && bound.node != nullptr &&
      (bound.dialog->flags & (kDialogOnSheet | kDialogNested)) != 0 &&
      StgIsNodeDisabled(ctx, bound.dialog->key) == 0)
    return bound.node;
  return DscFindNode(setting_id, ctx);
}

const DscNode* ApiBindItemControlNode(uint32_t setting_id, StgContext* ctx) {
  return LookUpControl(setting_id, ctx).node;
}

int ApiIsItemSelectable(StgContext* ctx, uint32_t setting_id, uint32_t option, uint32_t flags) {
  if (ctx == nullptr || DscIsSettingDescribed(ctx, 0, setting_id) == 0) return 0;
  const DscNode* own = DscFindNode(setting_id, ctx);
  // The kind is compared whole, so only exactly 0x2000 is turned away, not a kind that merely
  // contains that bit.
  if (own == nullptr || KindOf(own) == kKindNotDescribed) return 0;
  const DscNode* node = ApiFindItemNode(setting_id, ctx);
  if (node == nullptr) return 0;
  // Flags of 0 skip both rules, so finding the node is then enough for a 1.
  if ((flags & kApiTestDisabled) != 0 && DscIsOptionDisabled(node, option, ctx) != 0) return 0;
  if ((flags & kApiTestGrayed) != 0 && DscIsOptionGrayed(node, option, ctx) != 0) return 0;
  return 1;
}

int ApiIsSettingOffered(StgContext* ctx, uint32_t setting_id) {
  if (ctx == nullptr) return 0;
  return Offered(ctx, setting_id, nullptr);
}

int ApiIsSettingOfferedInDialog(StgContext* ctx, uint32_t setting_id, uint32_t dialog_id) {
  if (ctx == nullptr) return 0;
  const StgDialogDef* dialog = StgFindDialog(&ctx->tables, dialog_id);
  // An unknown dialog must stop here: passed on as null, it would make Offered search every
  // dialog.
  if (dialog == nullptr) return 0;
  return Offered(ctx, setting_id, dialog);
}

int ApiIsDialogControlEnabled(StgContext* ctx, uint32_t dialog_id, uint32_t control_id,
                              uint32_t flags) {
  if (ctx == nullptr) return 0;
  const StgDialogDef* dialog = StgFindDialog(&ctx->tables, dialog_id);
  const StgControlDef* control =
      dialog != nullptr ? StgFindControlById(&ctx->tables, dialog, control_id) : nullptr;
  const uint32_t key = control != nullptr ? control->key : 0;
  if (key == 0) return 0;
  // A missing rule answers -1: it counts as disabled and as grayed.
  if ((flags & kApiTestDisabled) != 0 && DscEvalRuleDisable(key, 0, ctx) != 0) return 0;
  if ((flags & kApiTestGrayed) != 0 && DscEvalRuleGray(key, 0, ctx) != 0) return 0;
  return 1;
}

uint32_t ApiFindOptionKeyByValue(StgContext* ctx, uint32_t setting_id, uint32_t value) {
  // The control's node only gates the answer; the options are read from the plain node below.
  if (ctx == nullptr || ApiFindItemNode(setting_id, ctx) == nullptr) return 0;
  const DscNode* node = DscFindNode(setting_id, ctx);
  if (node == nullptr) return 0;
  const DscNode n = DscLoad<DscNode>(node);
  const uint16_t kind = n.kind & kDscKindMask & 0xff;
  const bool list = kind == kDscKindPickOne || kind == kDscKindPickMany;
  if (!list || n.options == nullptr) return (n.kind & kKindAnyValue) != 0 ? kApiAnyValueKey : 0;
  for (const DscOption* o = static_cast<const DscOption*>(n.options); o != nullptr;
       o = StgNextListOption(node, o)) {
    const auto code = static_cast<uint16_t>(DscLoad<DscOption>(o).value);
    const StgSymbol* symbol = StgFindSymbolByValue(setting_id, code);
    // One option without a usable symbol ends the whole search, even if a later option would
    // match.
    if (symbol == nullptr || symbol->flag == 0) return 0;
    // The match is on the symbol's option_index, the answer is the option's code: if code 5 has
    // option_index 2, asking for 2 returns 5.
    if (symbol->option_index == value) return code;
  }
  return 0;
}

int ApiIsTerminalServerSession(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && StgGetValue(ctx, kStgIdTSE) != 0 ? 1 : 0;
}

int ApiIsRestrictedSession(const StgContext* ctx) {
  // The session test comes first, so its null checks also cover this second read.
  return ApiIsTerminalServerSession(ctx) != 0 && StgGetValue(ctx, kStgIdAdmin) == 0 ? 1 : 0;
}
