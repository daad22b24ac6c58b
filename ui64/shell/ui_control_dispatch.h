// Binding and dispatch between the page engine and the control-type table:
// a control's type code selects a row of handler slots; these functions
// look the row up, subclass a control's window once, and route its
// initialisation, refresh, commands and other messages, offering the page
// modules' hook chain the first word where the engine does.
//
// Thread safety: the thread that owns the page windows. Nothing is kept
// across the handlers' calls, which may re-enter the page procedure.
#ifndef UI64_SHELL_UI_CONTROL_DISPATCH_H_
#define UI64_SHELL_UI_CONTROL_DISPATCH_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/item_table.h"
#include "platform/user/user_types.h"

struct StgContext;

// The handler slots of a control type, in row order. Any slot may be null.
using UiNextValueSlot = int (*)(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                                UINT message, WPARAM wparam, LPARAM lparam);
using UiControlSlot = int (*)(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
using UiCommandSlot = int (*)(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                              WPARAM wparam, LPARAM lparam);
using UiMessageSlot = int (*)(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                              UINT message, WPARAM wparam, LPARAM lparam);

struct UiControlType {
  uint16_t type = 0;
  UiNextValueSlot next_value = nullptr;
  UiControlSlot init = nullptr;
  UiControlSlot refresh = nullptr;
  UiCommandSlot command = nullptr;
  UiMessageSlot message = nullptr;
  WNDPROC window_proc = nullptr;  // replaces the control's own procedure
};

// Type codes the dispatch itself knows.
inline constexpr uint16_t kUiTypeSlider = 0x54;
// The preset icon list, which never takes a right click.
inline constexpr uint16_t kUiPresetIconList = 2001;

// The first row of the control-type table with that code, or null.
const UiControlType* UiFindControlType(uint16_t type);

// Offers WM_INITDIALOG to the hook chain (1 ends it with 1); else subclasses
// the window once (the saved procedure marks it) and runs the init slot.
// 0 for an unknown type or an empty slot.
int UiInitControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// Offers WM_PAINT to the hook chain; unanswered, runs the refresh slot.
int UiRefreshControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// The command or message slot's answer; 0 without a row or slot. No hook
// chain. A slider never gets WM_LBUTTONDOWN here.
int UiDispatchControlCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                             WPARAM wparam, LPARAM lparam);
int UiDispatchControlMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                             UINT message, WPARAM wparam, LPARAM lparam);
// A page's WM_COMMAND for one control: the hook chain, else the command
// slot when the command is the control's. Handled: WM_PAINT is posted to
// the page and 1 returned.
int UiOnPageCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                    LPARAM lparam);
// Any other message for one control: nothing for a hidden control or a
// right click on the preset icon list; the hook chain, else the message
// slot. Handled: WM_PAINT is posted to the page (not for owner drawing and
// the two colour messages) and 1 returned.
int UiOnPageControlMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam);
// Selects the first combo item whose data is `data` and dispatches its
// CBN_SELCHANGE: the command slot's answer. No control: 0; no item: the
// item count, nothing selected or dispatched.
LRESULT UiSelectComboItemByData(StgContext* ctx, StgDialogDef* page, uint32_t control_id,
                                LPARAM data);
// Writes the bound setting's next option that is neither id 0 nor disabled,
// wrapping to the list's start (the current one may be rewritten). 1 when a
// value was written.
int UiStepToNextValue(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                      WPARAM wparam, LPARAM lparam);

namespace ui_test {
// Test-only: the control-type rows in place of the module's table (null
// restores it). `rows` must outlive their use.
void SetControlTypeRows(const UiControlType* rows, size_t count);
}  // namespace ui_test

#endif  // UI64_SHELL_UI_CONTROL_DISPATCH_H_
