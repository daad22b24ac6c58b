// Handlers of the simple control types: static texts that show a formatted
// option string, pictures, check boxes and radio buttons over the bound
// setting, the two owner-drawn push buttons, and the linked steps of an
// auto-repeat button.
//
// Thread safety: the page's thread. The only state between calls is the
// state block's label word, which each drawing sets and clears.
#ifndef UI64_SHELL_UI_SIMPLE_CONTROLS_H_
#define UI64_SHELL_UI_SIMPLE_CONTROLS_H_

#include <cstdint>

#include "common/stg/item_table.h"
#include "platform/user/user_types.h"

struct StgContext;

// Extra-data tags read here.
inline constexpr uint16_t kUiRepeatTag = 5;
inline constexpr uint16_t kUiTwoPartTag = 9;

// Each option of the bound node up to an id of 0 that the constraint engine
// leaves enabled and whose string is not empty sets the window text, with
// the current option code (0 without an item) as the one argument: the last
// one wins. A control without node keeps its text. 1 when the text was
// set, else 0.
int UiRefreshStaticText(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// Invalidates the picture without erasing; its window procedure draws it.
int UiRefreshPictureControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// Draws the image of each usable option (only the current one for a pick-one
// node without linked control, then stops). The images drawn.
int UiRefreshPictureImage(StgContext* ctx, StgDialogDef* page, StgControlDef* control);

int UiRefreshCheckBox(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// 1 when the box shows the other state than its 0/1 value and the other
// value was committed; else 0.
int UiOnCheckBoxCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                        LPARAM lparam);
int UiToggleCheckValue(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                       WPARAM wparam, LPARAM lparam);
// A radio button stands for the option code equal to its control id.
int UiRefreshRadioButton(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiOnRadioCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                     LPARAM lparam);
int UiSelectRadioValue(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                       WPARAM wparam, LPARAM lparam);

// The label of the label table (none: the text stays); 1.
int UiInitLabelButton(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// Two-part extra data (tag 9: first string, second string): "FIRST SECOND".
int UiInitTwoPartButton(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// With a node: its conflict, else its follow-up dialog. 1.
int UiOnButtonCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                      LPARAM lparam);
// WM_MEASUREITEM and WM_DRAWITEM of both button types (for this control).
int UiDrawButton(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                 WPARAM wparam, LPARAM lparam);
// 0 for a window without control record, else UiControlWndProc.
LRESULT CALLBACK UiButtonWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The steps of an auto-repeat button (extra tag 5: row count, then rows of
// {control id, step}): each row's control on the page with a node, item and
// value block gets its value plus the step, clamped to the block's maximum
// and then its minimum, stored without constraint check. 1 (0 without a
// button).
int UiStepLinkedValues(StgContext* ctx, StgDialogDef* page, StgControlDef* button);

// The value block of the control's node: false without one.
struct UiValueRange {
  int32_t minimum = 0;
  int32_t maximum = 0;
};
bool UiGetNodeValueRange(const StgContext* ctx, const StgControlDef* control, UiValueRange* range);

#endif  // UI64_SHELL_UI_SIMPLE_CONTROLS_H_
