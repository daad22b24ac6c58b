/*
 * Opens a dialog on top of a page inside one settings change and decides afterwards whether that
 * change stays. UiOpenSubUi points the context's dialog_id at the page to open, begins the change
 * and runs a file dialog, a nested sheet or a modal dialog. Once that returns, the state block's
 * accepted flag, not the dialog's end value, selects between keeping and rolling back. The setting
 * groups are told last, when dialog_id names the caller's page again. UiClearConflictDialogGuard
 * resets the conflict guard kept in the same state block.
 */
#include "ui64/shell/ui_sub_ui.h"

#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/devmode/state_lookups.h"
#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/snapshots.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_module_tables.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_page_engine.h"

namespace {

// The const is cast off because RunModal changes run_flags in the table row itself. Null for an id
// that is not in the table.
StgDialogDef* FindPage(StgContext* ctx, uint32_t id) {
  return const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, id));
}

// The nested sheet of every page of `group`; -1 when it cannot be built.
int RunNestedSheet(StgContext* ctx, HINSTANCE library, uint32_t group, uint16_t page_id,
                   HWND owner) {
  std::vector<PROPSHEETPAGEW> pages;
  UINT start = 0;
  for (size_t i = 0; i < ctx->tables.dialogs.count; ++i) {
    auto& page = const_cast<StgDialogDef&>(ctx->tables.dialogs.rows[i]);
    if ((page.flags & group) == 0) continue;
    // A nested page is left out while the node of its key is disabled; with key 0 nothing is asked
    // and the page stays in.
    if ((page.flags & kUiPageNested) != 0 && page.key != 0 && StgIsNodeDisabled(ctx, page.key) != 0)
      continue;
    // A sheet creates a page's window only when the page is first shown, so a handle left from an
    // earlier sheet would pass for a live one until then.
    page.window = nullptr;
    // The start index counts the pages kept, not the table rows: with rows 0 to 3 in the group and
    // row 1 disabled, the page of row 3 starts at 2. If the wanted page was left out, the sheet
    // starts at 0.
    if (page.id == page_id) start = static_cast<UINT>(pages.size());
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof(p);
    p.dwFlags = PSP_HASHELP;
    p.hInstance = library;
    p.pszTemplate = MAKEINTRESOURCEW(page.id);
    p.pfnDlgProc = UiPropSheetPageProc;
    p.lParam = reinterpret_cast<LPARAM>(ctx);
    pages.push_back(p);
  }
  if (pages.empty()) return -1;
  WCHAR caption[kStgScratchChars] = {};
  if (group == kUiPageNested) {
    EnvLoadString(ctx, kUiNestedSheetTitle, caption, kStgScratchChars, TRUE);
  } else if (LPCWSTR name = EnvGetPrinterName(ctx)) {
    size_t i = 0;
    // A longer name is cut to kStgScratchChars - 1 characters, which leaves room for the
    // terminator.
    for (; name[i] != 0 && i + 1 < kStgScratchChars; ++i) caption[i] = name[i];
    caption[i] = 0;
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = kUiNestedSheetFlags | (EnvIsVistaOrLater() ? PSH_NOCONTEXTHELP : 0);
  header.hwndParent = owner;
  header.hInstance = library;
  header.pszCaption = caption;
  header.nPages = static_cast<UINT>(pages.size());
  header.nStartPage = start;
  header.ppsp = pages.data();
  return static_cast<int>(PropertySheetW(&header));
}

int RunModal(StgContext* ctx, HINSTANCE library, StgDialogDef* page, HWND owner) {
  // Set before the call, since the dialog procedure runs inside DialogBoxParamW, which returns
  // only after the dialog has ended.
  page->run_flags |= kStgPageModal;
  const auto result = static_cast<int>(DialogBoxParamW(
      library, MAKEINTRESOURCEW(page->id), owner, UiPageDialogProc, reinterpret_cast<LPARAM>(ctx)));
  page->run_flags &= ~kStgPageModal;
  if (UiStateBlock* block = UiGetStateBlock(ctx);
      block != nullptr && block->first_page_id == page->id)
    block->first_page_id = 0;
  return result;
}

// The outcome to the setting groups: the opened page's flag word.
void TellOutcome(StgContext* ctx, const StgDialogDef* page, bool accepted) {
  // The record and the holder live on this stack frame, so a group handler may use them only
  // during the broadcast.
  StgCmmChangeRecord record{page != nullptr ? page->flags : 0};
  if (!accepted) {
    StgBroadcastGroupEvent(ctx, kUiEventSubUiCancelled, &record);
    return;
  }
  StgCmmChangeHolder holder{&record};
  StgBroadcastGroupEvent(ctx, kUiEventSubUiAccepted, &holder);
}

}  // namespace

int UiOpenSubUi(StgContext* ctx, uint16_t mode, uint16_t page_id, HWND owner) {
  if (ctx == nullptr) return -1;
  auto* library = static_cast<HINSTANCE>(EnvLoadResourceModule(ctx));
  if (library == nullptr) return -1;
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  // The sub-UI's own OK sets the flag; an earlier OK must not count.
  if (block != nullptr) block->accepted = 0;
  const uint64_t saved_page = ctx->dialog_id;
  ctx->dialog_id = page_id;
  if (StgBeginChange(ctx) < 0) {
    // Three changes are open already: nothing is opened, and the caller
    // sees a cancelled sub-UI.
    StgDialogDef* page = FindPage(ctx, page_id);
    ctx->dialog_id = saved_page;
    TellOutcome(ctx, page, false);
    return IDCANCEL;
  }
  StgDialogDef* page = FindPage(ctx, page_id);
  if (page == nullptr) {
    StgEndChange(ctx, 1);
    ctx->dialog_id = saved_page;
    return 0;
  }
  int result = 0;
  if (UiIsFileDialogPage(page)) {
    result = UiOpenFileDialogPage(ctx, page, owner);
  } else if ((mode & kUiOpenSheetMask) != 0 || (page->flags & kUiPageNested) != 0) {
    // The page's own nested bit outranks the mode: mode 0x10 on a page with flag 0x20 opens the
    // 0x20 group, while mode 4 on a page without that flag is modal.
    const uint32_t group = (page->flags & kUiPageNested) != 0 ? kUiPageNested : mode;
    result = RunNestedSheet(ctx, library, group, page_id, owner);
  } else {
    result = RunModal(ctx, library, page, owner);
  }
  // Looked up again through dialog_id, so the event carries the flags of the page named there when
  // the dialog ended.
  StgDialogDef* opened = FindPage(ctx, static_cast<uint32_t>(ctx->dialog_id));
  ctx->dialog_id = saved_page;
  block = UiGetStateBlock(ctx);
  // Even a result of IDOK counts as cancelled when the flag is not set. The change is closed
  // before the broadcast, so the groups already see the restored values.
  if (block == nullptr || block->accepted == 0) {
    StgEndChange(ctx, 1);
    TellOutcome(ctx, opened, false);
    return result;
  }
  StgEndChange(ctx, 0);
  TellOutcome(ctx, opened, true);
  StgDialogDef* caller = FindPage(ctx, static_cast<uint32_t>(saved_page));
  if (owner != nullptr && caller != nullptr) {
    // PSM_CHANGED goes to the sheet, the parent of the caller's page window, and marks that page
    // as changed. The refresh below does not depend on it.
    if (DlgIsNotStatusPage(page_id) != 0 && caller->window != nullptr)
      SendMessageW(GetParent(caller->window), PSM_CHANGED, reinterpret_cast<WPARAM>(caller->window),
                   0);
    UiRefreshPage(ctx, caller, 1);
  }
  return result;
}

void UiClearConflictDialogGuard(StgContext* ctx, UINT message, WPARAM wparam, LPARAM lparam,
                                int force) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return;
  bool clear = force != 0;
  if (message == WM_NOTIFY && lparam != 0) {
    const UINT code = reinterpret_cast<const NMHDR*>(lparam)->code;
    clear = clear || code == PSN_APPLY || code == PSN_RESET;
  }
  if (message == WM_COMMAND) {
    // The low word is the control id; the high word holds the notification code and must not take
    // part in the comparison.
    const WORD id = LOWORD(wparam);
    clear = clear || id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO || id == IDCLOSE;
  }
  if (!clear) return;
  block->conflict_guard = 0;
  block->conflict_node = nullptr;
}
