// The module's side of the common property-sheet host: running the host
// over a sheet callback, and the pages a sheet adds to it from the
// context's page table.
//
// Thread safety: the sheet's thread; a context belongs to it while the
// sheet runs.
#ifndef UI64_SHELL_UI_SHEET_HOST_H_
#define UI64_SHELL_UI_SHEET_HOST_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/user/compstui.h"
#include "platform/user/prop_sheet.h"

struct StgContext;
struct StgDialogDef;

// The page kinds of the page table's flag word a sheet asks for.
inline constexpr uint32_t kUiPageKindDocument = 0x1;
inline constexpr uint32_t kUiPageKindDevice = 0x2;
// The host module and its export. Only the built-in module answers to
// the name: a file of that name in the System directory never loads.
inline constexpr WCHAR kUiSheetHostModule[] = u"compstui.dll";
inline constexpr char kUiSheetHostExport[] = "CommonPropertySheetUIW";

// Runs the host over `callback` with `lparam`: the host's answer, the
// sheet's result in *result (when given); -1 (last error set) when the
// host module or its export cannot be had, or without a callback. The
// host module is loaded for the call and freed after it.
LONG UiCallCommonPropertySheet(HWND owner, PFNPROPSHEETUI callback, LPARAM lparam, LONG* result);

// The page record of page `page` of the context's table: version-3 size,
// PSP_HASHELP, the printer's resource library, the page id as template,
// the page procedure, the context as lParam, the unused page callback.
PROPSHEETPAGEW UiBuildPageRecord(StgContext* ctx, const StgDialogDef& page);
// Adds the pages of the context's table, in table order, whose kind shares
// a bit with `kind_mask` and whose availability rule does not hold, through
// the sheet callback and handle of the context's state block; clears the
// accepted flag first. A page the host refuses is destroyed. The pages
// added; 0 without a context, state block, callback or sheet handle.
int UiCreatePropertyPages(StgContext* ctx, uint32_t kind_mask);
// The page callback named in the page records; the host never calls it
// (PSP_USECALLBACK is not set). 1.
UINT CALLBACK UiPageCallbackUnused(HWND window, UINT message, PROPSHEETPAGEW* page);

#endif  // UI64_SHELL_UI_SHEET_HOST_H_
