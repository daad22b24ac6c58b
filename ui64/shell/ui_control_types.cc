/*
 * Holds two constant tables with the functions that read them, and a hit test over the controls of
 * a page. The first table ties a control-type code to its handlers and window procedure; it is
 * handed out whole with its length, so the search is up to the caller. The second maps button ids
 * to label string ids. The id found there is parked in the context's state block, where
 * UiDrawButtonFace picks it up, so it has to be set before the button is painted and stays in
 * force until it is set again or cleared.
 */
#include "ui64/shell/ui_control_types.h"

#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_control_proc.h"
#include "ui64/shell/ui_edit_controls.h"
#include "ui64/shell/ui_list_controls.h"
#include "ui64/shell/ui_scroll_controls.h"
#include "ui64/shell/ui_simple_controls.h"
#include "ui64/shell/ui_tree_tab_controls.h"

namespace {

// Builds a row that has only a refresh handler and a window procedure. The remaining slots keep
// the defaults of UiControlType, as do the slots that the longer rows below leave out.
constexpr UiControlType StaticText(uint16_t type) {
  return {.type = type, .refresh = UiRefreshStaticText, .window_proc = UiControlWndProc};
}

// Searched in this order: 0x17 stands between 0x3F and 0x40.
constexpr UiControlType kRows[] = {
    StaticText(0x01),
    {.type = 0x02,
     .next_value = UiStepToNextValue,
     .refresh = UiRefreshPictureControl,
     .window_proc = UiControlWndProc},
    {.type = 0x03,
     .next_value = UiStepToNextValue,
     .refresh = UiRefreshPictureImage,
     .window_proc = UiControlWndProc},
    StaticText(0x04),
    StaticText(0x05),
    StaticText(0x06),
    {.type = 0x15,
     .init = UiInitLabelButton,
     .refresh = UiRefreshStaticText,
     .command = UiOnButtonCommand,
     .message = UiDrawButton,
     .window_proc = UiButtonWndProc},
    {.type = 0x18,
     .init = UiInitTwoPartButton,
     .refresh = UiRefreshStaticText,
     .command = UiOnButtonCommand,
     .message = UiDrawButton,
     .window_proc = UiButtonWndProc},
    {.type = 0x16,
     .next_value = UiToggleCheckValue,
     .refresh = UiRefreshCheckBox,
     .command = UiOnCheckBoxCommand,
     .window_proc = UiControlWndProc},
    {.type = 0x29,
     .next_value = UiSelectRadioValue,
     .refresh = UiRefreshRadioButton,
     .command = UiOnRadioCommand,
     .window_proc = UiControlWndProc},
    {.type = 0x2A,
     .init = UiFillListBox,
     .refresh = UiSelectListBoxItem,
     .command = UiOnListBoxCommand,
     .window_proc = UiControlWndProc},
    {.type = 0x2B,
     .init = UiFillComboBox,
     .refresh = UiSelectComboBySetting,
     .command = UiOnComboCommand,
     .window_proc = UiControlWndProc},
    StaticText(0x2C),
    StaticText(0x2D),
    StaticText(0x2E),
    {.type = 0x2F,
     .init = UiFillOwnerDrawList,
     .command = UiOnListBoxCommand,
     .message = UiDrawListItem,
     .window_proc = UiControlWndProc},
    {.type = 0x30,
     .init = UiFillComboBox,
     .refresh = UiSelectOwnerDrawCombo,
     .command = UiOnComboCommand,
     .message = UiDrawComboItem,
     .window_proc = UiControlWndProc},
    {.type = 0x31,
     .init = UiFillOwnerDrawList,
     .command = UiOnListBoxCommand,
     .message = UiDrawIconListItem,
     .window_proc = UiControlWndProc},
    {.type = 0x32,
     .init = UiFillFavouritesList,
     .command = UiOnFavouritesCommand,
     .message = UiDrawFavouritesItem,
     .window_proc = UiControlWndProc},
    {.type = 0x3D,
     .init = UiInitEdit,
     .refresh = UiRefreshEdit,
     .command = UiOnEditCommand,
     .window_proc = UiControlWndProc},
    {.type = 0x3E,
     .init = UiInitEdit,
     .refresh = UiRefreshEdit,
     .command = UiOnEditCommand,
     .window_proc = UiControlWndProc},
    {.type = 0x3F,
     .init = UiInitNumericEdit,
     .refresh = UiRefreshNumericEdit,
     .command = UiOnNumericEditCommand,
     .message = UiOnNumericEditMessage,
     .window_proc = UiControlWndProc},
    {.type = 0x17,
     .init = UiInitSpinScrollBar,
     .refresh = UiRefreshSpinScrollBar,
     .message = UiOnSpinScrollMessage,
     .window_proc = UiControlWndProc},
    StaticText(0x40),
    StaticText(0x41),
    {.type = 0x51,
     .init = UiInitSpinScrollBar,
     .refresh = UiRefreshSpinScrollBar,
     .message = UiOnSpinScrollMessage,
     .window_proc = UiControlWndProc},
    {.type = 0x52,
     .init = UiInitSliderScrollBar,
     .refresh = UiRefreshSliderScrollBar,
     .message = UiOnSliderMessage,
     .window_proc = UiControlWndProc},
    StaticText(0x53),
    {.type = 0x54,
     .init = UiInitSliderScrollBar,
     .refresh = UiRefreshReversedSlider,
     .message = UiOnSliderMessage,
     .window_proc = UiControlWndProc},
    {.type = 0x55,
     .init = UiInitTrackbar,
     .refresh = UiRefreshTrackbar,
     .message = UiOnTrackbarScroll,
     .window_proc = UiControlWndProc},
    StaticText(0x65),
    StaticText(0x66),
    {.type = 0x68,
     .init = UiInitTabControl,
     .message = UiOnTabMessage,
     .window_proc = UiControlWndProc},
    {.type = 0x69,
     .init = UiFillSettingsTree,
     .message = UiOnSettingsTreeMessage,
     .window_proc = UiControlWndProc},
};
// UiGetControlTypeRows reports kUiControlTypeCount rather than the array's own size, so a row
// added or removed without changing the constant must stop the build. The table has no end row,
// which leaves the count as the only bound for a walk.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kUiControlTypeCount);

// A row with kUiNoButtonLabel is not the same as a missing row. The painter shows no text for the
// first, but falls back to "..." when the id has no row and the label word is 0. For example, 2037
// gives a blank face, 2003 loads string 13187, and an id not listed here gets the dots.
constexpr UiButtonLabel kLabels[] = {
    {2037, kUiNoButtonLabel},
    {2038, kUiNoButtonLabel},
    {2079, kUiNoButtonLabel},
    {2080, kUiNoButtonLabel},
    {2096, kUiNoButtonLabel},
    {2097, kUiNoButtonLabel},
    {2114, kUiNoButtonLabel},
    {2115, kUiNoButtonLabel},
    {2714, kUiNoButtonLabel},
    {2715, kUiNoButtonLabel},
    {2002, kUiNoButtonLabel},
    {2922, kUiNoButtonLabel},
    {2923, kUiNoButtonLabel},
    {3114, kUiNoButtonLabel},
    {3115, kUiNoButtonLabel},
    {2003, 13187},
    {2140, 13191},
    {2143, 13189},
    {2144, 13190},
    {2502, 13192},
    {2503, 13193},
    {2792, 13194},
    {2802, 13195},
    {2803, 13196},
    {0, 0},
};
// The extra element is the closing {0, 0} row, which the reported count leaves out.
// UiSetButtonLabelId walks until it meets that row and not by count, so it must remain last.
static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kUiButtonLabelCount + 1);

}  // namespace

// The rows are static and stay valid for the whole run. `count` may be null, but the caller then
// has to know the length from kUiControlTypeCount.
const UiControlType* UiGetControlTypeRows(size_t* count) {
  if (count != nullptr) *count = kUiControlTypeCount;
  return kRows;
}

const UiButtonLabel* UiGetButtonLabelTable(size_t* count) {
  if (count != nullptr) *count = kUiButtonLabelCount;
  return kLabels;
}

void UiSetButtonLabelId(StgContext* ctx, const StgControlDef* control) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return;
  // Reset before the search, so that a null control or an id without a row leaves 0 and not the
  // label of the button handled before.
  block->button_label_id = 0;
  if (control == nullptr) return;
  // Control id 0 marks the end, so a control whose own id is 0 can't match a row and keeps the
  // label word at 0.
  for (const UiButtonLabel* row = kLabels; row->control_id != 0; ++row) {
    if (row->control_id != control->control_id) continue;
    block->button_label_id = row->string_id;
    return;
  }
}

// Does nothing when the context has no state block.
void UiClearButtonLabelId(StgContext* ctx) {
  if (UiStateBlock* block = UiGetStateBlock(ctx)) block->button_label_id = 0;
}

// Where controls overlap, the one later in the page's array wins, because the walk runs backwards
// and stops at the first hit. The point must be in screen coordinates, since GetWindowRect reports
// those.
StgControlDef* UiFindControlAtPoint(StgDialogDef* page, int x, int y) {
  if (page == nullptr || page->controls == nullptr) return nullptr;
  // The test comes before the decrement, which keeps the unsigned index from wrapping: a count of
  // 3 visits 2, 1, 0, and a count of 0 visits nothing.
  for (size_t i = page->control_count; i-- > 0;) {
    auto* control = const_cast<StgControlDef*>(&page->controls[i]);
    // Despite the name of the mask, a control with any of its bits set is passed over.
    if (control->window == nullptr || (control->state & kStgControlShownMask) != 0) continue;
    RECT r{};
    // A window whose rectangle can't be read is skipped, and the search goes on with the controls
    // before it.
    if (!GetWindowRect(control->window, &r)) continue;
    // Half-open bounds give a shared edge to one neighbour only: with windows at 10 to 20 and 20
    // to 30, x = 20 belongs to the second.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return control;
  }
  return nullptr;
}
