// Calls of the module into units of the user-interface group that are not
// built yet. Each answers what its unit answers when it has nothing to do,
// and notes the call in the call record (call_record.h); a unit that is
// built replaces its function here by the real one.
#ifndef UI64_ENTRY_UI_PENDING_H_
#define UI64_ENTRY_UI_PENDING_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// The tip string of a combo item with item data `option_id` (0 none): none
// yet.
uint16_t UiGetComboItemTipId(const StgControlDef* control, uint32_t option_id);

// The page engine: brings the page's controls in line with the settings
// (full 1: every setting counts as changed). Nothing yet.
void UiRefreshPage(StgContext* ctx, StgDialogDef* page, int full);
// The dialog procedure of modal sub-dialogs and, through
// UiPropSheetPageProc, of every property page. Until the page engine is
// built a stand-in: it keeps the context (WM_INITDIALOG's lParam) in the
// dialog's user data and records the window on the current page, and ends
// on IDOK or IDCANCEL with the accepted flag set or cleared; PSN_APPLY and
// PSN_RESET set and clear the flag.
INT_PTR CALLBACK UiPageDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The property page's procedure: WM_INITDIALOG makes the page's template
// id the context's current page and hands the context on.
INT_PTR CALLBACK UiPropSheetPageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The settings-file road of the sub-UI opener for a file-dialog page: no
// dialog yet (-1, the accepted flag left as it is).
int UiOpenFileDialogPage(StgContext* ctx, StgDialogDef* page, HWND owner);

// Runs the common property sheet UI over `callback` with `lparam`; its
// answer, and the sheet's result in *result. No host yet: -1, *result
// untouched.
LONG UiCallCommonPropertySheet(HWND owner, void* callback, LPARAM lparam, LONG* result);
#endif  // UI64_ENTRY_UI_PENDING_H_
