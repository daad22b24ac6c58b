#include "ui64/entry/ui_pending.h"

#include "common/stg/item_table.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/entry/ui_call_record.h"
#include "ui64/entry/ui_commit.h"
#include "ui64/entry/ui_context.h"

void UiRunPostChangeAction(StgContext*, int32_t kind) {
  UiNoteCall("UiRunPostChangeAction kind=%d", kind);
}

INT_PTR CALLBACK UiPropSheetPageProc(HWND page, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
    SetWindowLongPtrW(page, DWLP_USER, record != nullptr ? record->lParam : 0);
    return TRUE;
  }
  if (message != WM_NOTIFY || lparam == 0) return FALSE;
  if (reinterpret_cast<const NMHDR*>(lparam)->code != PSN_APPLY) return FALSE;
  HWND sheet = platform::user::SheetOf(page);
  const std::vector<HWND> pages = platform::user::SheetPages(sheet);
  // Every made page hears PSN_APPLY; the first one speaks for the sheet.
  if (!pages.empty() && pages.front() == page) {
    auto* ctx = reinterpret_cast<StgContext*>(GetWindowLongPtrW(page, DWLP_USER));
    if (UiStateBlock* block = UiGetStateBlock(ctx)) {
      block->accepted = 1;
      UiApplySheetSettings(ctx);
    }
  }
  SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
  return TRUE;
}
