/*
 * Runs the common property-sheet host over a caller's callback and fills a sheet with pages built
 * from the context's page table. The two halves meet in the context's state block: the sheet
 * callback and handle must be stored there before UiCreatePropertyPages runs, since every page is
 * handed to the host through them. Each page record carries the context as a bare pointer, so the
 * context has to stay valid for as long as the pages do.
 */
#include "ui64/shell/ui_sheet_host.h"

#include "common/devmode/state_lookups.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/base/last_error.h"
#include "platform/system/module.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/shell/ui_commit.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_page_engine.h"

namespace {

// The second argument of CPSFUNC_ADD_HPROPSHEETPAGE: the host reads none.
constexpr LPARAM kAddPageUnused = 0;

}  // namespace

LONG UiCallCommonPropertySheet(HWND owner, PFNPROPSHEETUI callback, LPARAM lparam, LONG* result) {
  if (callback == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  HMODULE host = platform::LoadBuiltinModule(kUiSheetHostModule);
  if (host == nullptr) {
    UiNoteCall("UiCallCommonPropertySheet no host -> -1");
    return -1;
  }
  using HostFn = LONG (*)(HWND, PFNPROPSHEETUI, LPARAM, DWORD*);
  auto run = reinterpret_cast<HostFn>(GetProcAddress(host, kUiSheetHostExport));
  LONG answer = -1;
  if (run != nullptr) {
    // A local receives the sheet's result, so the host gets a valid pointer even when the caller
    // passes null. Without the export, *result is left untouched.
    DWORD sheet_result = 0;
    answer = run(owner, callback, lparam, &sheet_result);
    if (result != nullptr) *result = static_cast<LONG>(sheet_result);
  }
  // Freed only once the host has returned, because its code runs during the call; the path without
  // an export comes through here too.
  FreeLibrary(host);
  UiNoteCall("UiCallCommonPropertySheet -> %d", answer);
  return answer;
}

UINT CALLBACK UiPageCallbackUnused(HWND, UINT, PROPSHEETPAGEW*) { return 1; }

PROPSHEETPAGEW UiBuildPageRecord(StgContext* ctx, const StgDialogDef& page) {
  PROPSHEETPAGEW record{};
  record.dwSize = sizeof(PROPSHEETPAGEW);
  record.dwFlags = PSP_HASHELP;
  record.hInstance = EnvLoadResourceModule(ctx);
  // The template id is looked up in the module given as hInstance, so the two fields belong
  // together.
  record.pszTemplate = MAKEINTRESOURCEW(page.id);
  record.pfnDlgProc = UiPropSheetPageProc;
  record.lParam = reinterpret_cast<LPARAM>(ctx);
  record.pfnCallback = reinterpret_cast<void*>(&UiPageCallbackUnused);
  return record;
}

int UiCreatePropertyPages(StgContext* ctx, uint32_t kind_mask) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr || block->sheet_callback == nullptr || block->sheet_handle == nullptr)
    return 0;
  block->accepted = 0;
  auto add = reinterpret_cast<UiComPropSheetFn>(block->sheet_callback);
  int added = 0;
  const StgTableHeader<StgDialogDef>& pages = ctx->tables.dialogs;
  for (uint16_t i = 0; i < pages.count; ++i) {
    const StgDialogDef& page = pages.rows[i];
    // One shared bit is enough: mask 0x1 takes a page with flags 0x3 but passes over one with 0x2.
    if ((page.flags & kind_mask) == 0 || StgIsNodeDisabled(ctx, page.key) != 0) continue;
    const PROPSHEETPAGEW record = UiBuildPageRecord(ctx, page);
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&record);
    // A page that cannot be made is left out; one the host refuses would
    // belong to no sheet and is destroyed here.
    if (handle == nullptr) continue;
    if (add(block->sheet_handle, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(handle),
            kAddPageUnused) != 0) {
      ++added;
    } else {
      DestroyPropertySheetPage(handle);
    }
  }
  UiNoteCall("UiCreatePropertyPages mask=0x%x -> %d", kind_mask, added);
  return added;
}
