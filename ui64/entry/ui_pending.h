// Calls of the module into units of the user-interface group that are not
// built yet. Each answers what its unit answers when it has nothing to do,
// and notes the call in the call record (call_record.h); a unit that is
// built replaces its function here by the real one.
#ifndef UI64_ENTRY_UI_PENDING_H_
#define UI64_ENTRY_UI_PENDING_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgDialogDef;
struct StgControlDef;
struct StgMessageDef;
struct DscNode;
struct UiControlType;

// The step after a change of kind `kind` (a rule action on wdmBuiltInFunc,
// 1018, included): nothing yet.
void UiRunPostChangeAction(StgContext* ctx, int32_t kind);

// --- The page engine's calls into the units after it ---------------------

// The rows of the control-type table: none yet (null, *count 0).
const UiControlType* UiGetControlTypeRows(size_t* count);
// The control of `page` under the screen point: none yet.
StgControlDef* UiFindControlAtPoint(StgDialogDef* page, int x, int y);
// Prepares the hover tip of `control`; a null control removes the tip.
// Nothing to remove yet.
void UiShowControlTip(StgContext* ctx, StgControlDef* control, HWND window, int x, int y);
// Paints the tip window when there is one: none yet.
void UiPaintHoverTip(StgContext* ctx);
// The rule check of a control's value (`write` 1 writes `value` first):
// 1 when the change was refused and rolled back. Nothing refuses yet: 0.
int UiOnControlValueChanged(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                            uint64_t value, int write);
// Shows a rule message: its box's answer, 0 when nothing was shown (yet).
int UiShowRuleMessage(StgContext* ctx, const StgMessageDef* entry, HWND window);
// The dependent dialog of a node after a change: none opened (0).
int UiOpenDependentDialog(StgContext* ctx, StgDialogDef* page, const DscNode* node, int kind);
// Opens a page as a sub-dialog (mode 4) or nested sheet: nothing opened
// yet (0, as for a page that is not in the table).
int UiOpenSubUi(StgContext* ctx, uint16_t mode, uint16_t page_id, HWND owner);
// Clears the conflict-dialog guard: no guard yet.
void UiClearConflictDialogGuard(StgContext* ctx, UINT message, WPARAM wparam, LPARAM lparam,
                                int force);
// Message boxes from resource strings with the printer name as caption:
// the button pressed, 0 when nothing was shown (nothing is, yet).
int UiShowWarningMessage(StgContext* ctx, HWND owner, uint32_t message_id);
int UiShowWarningMessageBase(StgContext* ctx, HWND owner, uint32_t message_id,
                             uint16_t extra_style);
// The system's text for a Windows error code: always 1.
int UiShowSystemErrorMessage(StgContext* ctx, DWORD code, HWND owner);
// The file checks of the settings-file dialogs: not readable (0); every
// page is not a file dialog (1); no extension matches (0).
BOOL UiIsFileReadable(LPCWSTR path);
BOOL UiIsNotFileDialogPage(const StgDialogDef* page);
BOOL UiFileNameHasPageExtension(const StgDialogDef* page, LPCWSTR tail);
// The module's message boxes: resource string `message_id`, the printer's
// name as caption, owned by `owner` or the active window. The warning with
// OK and Cancel (MB_ICONWARNING | MB_OKCANCEL) and the caller's style with
// its extra style; the box's answer (IDCANCEL when the user cancels).
int UiShowWarningMessageEx(StgContext* ctx, HWND owner, uint32_t message_id);
int UiShowMessageStyled(StgContext* ctx, HWND owner, uint32_t message_id, uint16_t style,
                        uint16_t extra_style);

#endif  // UI64_ENTRY_UI_PENDING_H_
