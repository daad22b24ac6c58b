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

// The step after a change of kind `kind` (a rule action on wdmBuiltInFunc,
// 1018, included): nothing yet.
void UiRunPostChangeAction(StgContext* ctx, int32_t kind);

// The dialog procedure of a sheet's pages (lParam of the page record: the
// context). Until the page engine: TRUE on WM_INITDIALOG; PSN_APPLY on
// the sheet's first page marks the sheet accepted and commits
// (UiApplySheetSettings), answering PSNRET_NOERROR; the pages change
// nothing.
INT_PTR CALLBACK UiPropSheetPageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam);
#endif  // UI64_ENTRY_UI_PENDING_H_
