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

// Runs the common property sheet UI over `callback` with `lparam`; its
// answer, and the sheet's result in *result. No host yet: -1, *result
// untouched.
LONG UiCallCommonPropertySheet(HWND owner, void* callback, LPARAM lparam, LONG* result);

// The module's message boxes: resource string `message_id`, the printer's
// name as caption, owned by `owner` or the active window. The warning with
// OK and Cancel (MB_ICONWARNING | MB_OKCANCEL) and the caller's style with
// its extra style; the box's answer (IDCANCEL when the user cancels).
int UiShowWarningMessageEx(StgContext* ctx, HWND owner, uint32_t message_id);
int UiShowMessageStyled(StgContext* ctx, HWND owner, uint32_t message_id, uint16_t style,
                        uint16_t extra_style);

// Opens page `page_id` as a sub-dialog (mode 4), a nested sheet or a file
// dialog. No opener yet: 0 (the page is not in the table), the state
// block's accepted flag set from the call record (0 without one).
int UiOpenSubUi(StgContext* ctx, uint16_t mode, uint16_t page_id, HWND owner);
#endif  // UI64_ENTRY_UI_PENDING_H_
