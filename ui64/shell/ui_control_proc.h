// The window procedure installed on most bound controls: hit-testing over
// pictures (the hand cursor, tray clicks on the printer picture, preview
// clicks that step a linked setting), hover tips, arrow-key steps of
// numeric edits, character and length filters of edits, painting of
// pictures and sliders, background erasing, and the auto-repeat of step
// buttons. Everything else goes to the control's saved procedure.
//
// Thread safety: the page's thread. The auto-repeat is a nested message
// loop on that thread.
#ifndef UI64_SHELL_UI_CONTROL_PROC_H_
#define UI64_SHELL_UI_CONTROL_PROC_H_

#include <cstdint>

#include "common/stg/item_table.h"
#include "platform/user/user_types.h"

struct StgContext;

// Posted to a control: wParam 0 stops the auto-repeat, else starts it and
// names the message that started it.
inline constexpr UINT kUiMsgAutoRepeat = 0x8002;
// The repeat timer on the button and its period; steps start after three
// ticks.
inline constexpr UINT_PTR kUiRepeatTimerId = 2;
inline constexpr UINT kUiRepeatPeriodMs = 100;
inline constexpr int kUiRepeatDelayTicks = 3;
// Group event 55: a numeric edit stepped by an arrow key ({control, value}).
inline constexpr uint32_t kUiEventNumericStep = 55;
struct UiNumericStepEvent {
  const StgControlDef* control = nullptr;
  int32_t value = 0;
};

LRESULT CALLBACK UiControlWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// 1 for '0'-'9', backspace and the display language's decimal separator
// (',' for the decimal-comma languages, else '.'). The whole UTF-16 unit is
// compared, so a character whose low byte looks like a digit is refused.
int UiIsNumericInputChar(const StgContext* ctx, WCHAR character);

// 1 when `control` is an auto-repeat button (type 0x15 with extra tag 5).
bool UiIsRepeatButton(const StgControlDef* control);

#endif  // UI64_SHELL_UI_CONTROL_PROC_H_
