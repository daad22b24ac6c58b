/*
 * Sets fixed texts on two pages while they open. The hook lets through only a page's own
 * WM_INITDIALOG, takes the page id from the dialog template of the window, and looks the controls
 * up in the context's tables before it writes to their windows. It changes window texts, not
 * settings.
 */
#include "ui64/core/ui_page_hook.h"

#include "common/dsc/queries.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"
#include "ui64/core/ui_control_queries.h"

namespace {

// Strings are loaded into 1,025 characters.
constexpr size_t kTextChars = 1025;

void SetControlText(StgContext* ctx, HWND page, int control_id, uint32_t string_id) {
  WCHAR text[kTextChars] = {};
  EnvLoadString(ctx, string_id, text, kTextChars, FALSE);
  SetWindowTextW(GetDlgItem(page, control_id), text);
}

// The description node a control of the page table is bound to, or null.
const DscNode* NodeOf(StgContext* ctx, const StgControlDef* control) {
  // The control's key leads to a setting id, and that id to the node; an id of 0 counts as not
  // bound.
  const StgIdentName* ident = StgFindIdentByKey(control->key);
  if (ident == nullptr || ident->setting_id == 0) return nullptr;
  return DscFindNode(ident->setting_id, ctx);
}

}  // namespace

int UiPageInitPreHook(StgContext* ctx, HWND page, const StgControlDef* control, UINT message,
                      WPARAM /*wparam*/, LPARAM /*lparam*/) {
  // A non-null control means the message concerns one control, so only the page-level call goes
  // on.
  if (ctx == nullptr || page == nullptr || control != nullptr || message != WM_INITDIALOG) return 0;
  const auto page_id = static_cast<uint32_t>(platform::user::DialogTemplateId(page));
  const StgDialogDef* def = StgFindDialog(&ctx->tables, page_id);
  if (def == nullptr) return 0;
  if (page_id == kUiPageEdit) {
    const StgControlDef* gate = StgFindControlById(&ctx->tables, def, kUiEditGateControl);
    // Control 2407 only decides here; the text itself goes to control 2088.
    if (gate != nullptr && UiQueryControlHidden(ctx, NodeOf(ctx, gate), kUiEditGateControl) == 0)
      SetControlText(ctx, page, kUiEditTextControl, kUiEditTextString);
  } else if (page_id == kUiPageDialogOption) {
    // With the setting at 1, control 2173 gets string 13724 and control 2175 gets 13725; at 0 they
    // trade places.
    const bool feed = StgGetValue(ctx, kStgIdMachineTypeFeed) != 0;
    if (StgFindControlById(&ctx->tables, def, kUiOptionFeedFirst) != nullptr)
      SetControlText(ctx, page, kUiOptionFeedFirst,
                     feed ? kUiFeedFirstString : kUiFeedSecondString);
    if (StgFindControlById(&ctx->tables, def, kUiOptionFeedSecond) != nullptr)
      SetControlText(ctx, page, kUiOptionFeedSecond,
                     feed ? kUiFeedSecondString : kUiFeedFirstString);
  }
  return 0;
}
