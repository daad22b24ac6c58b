// The control-type table: one row of handler slots and a window procedure
// per control-type code, searched in row order; the label table of the
// owner-drawn buttons; the control of a page under a screen point.
//
// Thread safety: the tables are static; the label word lives in the
// context's state block (the page's thread).
#ifndef UI64_SHELL_UI_CONTROL_TYPES_H_
#define UI64_SHELL_UI_CONTROL_TYPES_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/item_table.h"
#include "ui64/shell/ui_control_dispatch.h"

struct StgContext;

inline constexpr size_t kUiControlTypeCount = 34;

// The rows of the control-type table, in their order; `count` receives 34.
const UiControlType* UiGetControlTypeRows(size_t* count);

// One row of the button label table: 0xFFFF shows no label text.
struct UiButtonLabel {
  uint16_t control_id = 0;
  uint16_t string_id = 0;
};
inline constexpr uint16_t kUiNoButtonLabel = 0xFFFF;
inline constexpr size_t kUiButtonLabelCount = 24;
// The table, ended by a row with control id 0 (`count` rows before it).
const UiButtonLabel* UiGetButtonLabelTable(size_t* count);
// Stores the label string id of the control's row in the state block's
// label word (0 when the control has no row). Nothing without a state block.
void UiSetButtonLabelId(StgContext* ctx, const StgControlDef* control);
// Sets the label word back to 0.
void UiClearButtonLabelId(StgContext* ctx);

// The control of `page`, walked from the last to the first, that has a
// window, is not hidden and whose window rectangle holds the screen point
// (left and top inclusive, right and bottom exclusive). Null when none or
// without a page.
StgControlDef* UiFindControlAtPoint(StgDialogDef* page, int x, int y);

#endif  // UI64_SHELL_UI_CONTROL_TYPES_H_
