// Small lookups the page engine, the control-type handlers and the page
// modules share: a control's extra data, a command's notification code,
// value equality, the tray region under a point of the printer picture and
// the tray a label control stands for.
#ifndef UI64_SHELL_UI_LOOKUPS_H_
#define UI64_SHELL_UI_LOOKUPS_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/item_table.h"
#include "platform/user/user_types.h"
#include "ui64/core/ui_module_tables.h"

struct StgContext;

// The control's extra data when its first word equals `tag`; null when the
// control or its extra data is missing or carries another tag.
const uint16_t* UiGetControlExtra(const StgControlDef* control, uint16_t tag);

// The notification code of a WM_COMMAND: the high word of wParam.
uint32_t UiGetCommandNotifyCode(WPARAM wparam, LPARAM lparam);

// 1 when a equals b, else 0; the first argument is not read.
int UiValuesEqual(uintptr_t ignored, uint64_t a, uint64_t b);

// The first row of `table` that applies in `ctx` (its setting A is 0 or
// reads option code 1; its setting B is 0 or reads its value) and whose
// rectangle, moved by the shifts whose setting reads 1, holds `point`
// (relative to the picture's top-left corner). Rectangles are half-open:
// left <= x < right, top <= y < bottom; for a negative x a row matches
// when right <= x < left, so such rows hold mirrored negative bounds and
// an ordinary row never takes a negative x. An empty or inverted rectangle
// is never matched. The moved rectangle goes to `out` when given. Null
// when no row matches or `table` is null.
const UiTrayHitRegion* UiFindTrayHitRegion(const StgContext* ctx, RECT* out, POINT point,
                                           const UiTrayHitRegion* table);

// The row of the tray label table for a label control, or null.
const UiTrayLabel* UiFindTrayLabel(uint32_t control_id);

// Context help (F1 or the context menu) for a control of a page: the help
// file opened with {control id, help id, 0, 0}, HELP_WM_HELP for WM_HELP,
// HELP_CONTEXTMENU otherwise, at the control window (at the page for a
// group box on the context menu). No call for a missing window, context,
// page or control, a hidden control, or a missing help file (one debug
// line then).
void UiShowControlHelp(HWND page_window, HWND control_window, UINT message);

#endif  // UI64_SHELL_UI_LOOKUPS_H_
