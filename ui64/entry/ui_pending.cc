#include "ui64/entry/ui_pending.h"

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/user/dialog.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/entry/ui_call_record.h"
#include "ui64/entry/ui_context.h"

namespace {

StgContext* ContextOf(HWND window) {
  return reinterpret_cast<StgContext*>(GetWindowLongPtrW(window, DWLP_USER));
}

void Decide(HWND window, DWORD accepted) {
  if (UiStateBlock* block = UiEnsureStateBlock(ContextOf(window))) block->accepted = accepted;
}

}  // namespace

LONG UiCallCommonPropertySheet(HWND, void*, LPARAM, LONG*) {
  UiNoteCall("UiCallCommonPropertySheet -> -1");
  return -1;
}

uint16_t UiGetComboItemTipId(const StgControlDef* control, uint32_t option_id) {
  UiNoteCall("UiGetComboItemTipId control=%u option=%u -> 0",
             control != nullptr ? control->control_id : 0u, option_id);
  return 0;
}

void UiRefreshPage(StgContext*, StgDialogDef* page, int full) {
  UiNoteCall("UiRefreshPage page=%u full=%d", page != nullptr ? page->id : 0u, full);
}

INT_PTR CALLBACK UiPageDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* ctx = reinterpret_cast<StgContext*>(lparam);
      SetWindowLongPtrW(window, DWLP_USER, lparam);
      if (ctx != nullptr) {
        if (auto* page = const_cast<StgDialogDef*>(
                StgFindDialog(&ctx->tables, static_cast<uint32_t>(ctx->dialog_id))))
          page->window = window;
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        Decide(window, LOWORD(wparam) == IDOK ? 1 : 0);
        EndDialog(window, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
      if (hdr != nullptr && (hdr->code == PSN_APPLY || hdr->code == PSN_RESET))
        Decide(window, hdr->code == PSN_APPLY ? 1 : 0);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK UiPropSheetPageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    const auto* sheet_page = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
    auto* ctx = sheet_page != nullptr ? reinterpret_cast<StgContext*>(sheet_page->lParam) : nullptr;
    if (ctx != nullptr) ctx->dialog_id = reinterpret_cast<uintptr_t>(sheet_page->pszTemplate);
    lparam = reinterpret_cast<LPARAM>(ctx);
  }
  return UiPageDialogProc(window, message, wparam, lparam);
}

int UiOpenFileDialogPage(StgContext*, StgDialogDef* page, HWND) {
  UiNoteCall("UiOpenFileDialogPage page=%u -> -1", page != nullptr ? page->id : 0u);
  return -1;
}
