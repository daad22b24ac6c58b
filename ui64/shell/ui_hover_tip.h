// Hover tips: a small yellow pop-up with a control's help text, prepared at
// once as a hidden window and shown when the mouse has rested one second.
// Texts: the control's tip string, the tip or text of the hovered combo
// item, or the comment of the hovered preset icon.
//
// The state lives in the context's state block (tip_window, tip_control_id,
// tip_key, hover_timer, hover_control). Preparing the tip it already has
// (same control id and key) keeps it, so hit-testing on every mouse move
// does not restart the timer.
//
// Thread safety: the page's thread.
#ifndef UI64_SHELL_UI_HOVER_TIP_H_
#define UI64_SHELL_UI_HOVER_TIP_H_

#include <cstdint>

#include "common/stg/item_table.h"
#include "platform/base/win_types.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/user_types.h"

struct StgContext;

// Control-type codes the tips tell apart.
inline constexpr uint16_t kUiTypeCombo = 0x2B;
inline constexpr uint16_t kUiTypeComboList = 0x30;
inline constexpr uint16_t kUiTypeIconList = 0x32;
// The printer picture, whose tips are keyed by their y anchor.
inline constexpr uint16_t kUiPrinterPictureId = 2067;
// The timer on the page that shows a prepared tip.
inline constexpr UINT_PTR kUiHoverTimerId = 1;
inline constexpr UINT kUiHoverDelayMs = 1000;
inline constexpr COLORREF kUiTipColour = 0xD8FFFF;
// Margins kept to the screen's (or taskbar's) edge.
inline constexpr int kUiTipMarginX = 16;
inline constexpr int kUiTipMarginY = 12;

// Removes the current tip and prepares the one of `control` anchored at
// (x, y) in `window`'s client coordinates; `list_index` is a combo item
// (-1: the combo's selection). A null control only removes the tip, except
// that a tip still waiting for its timer stays. Answers the tip key: the
// list index for a combo item, y on the printer picture, else x. Without a
// context nothing is prepared.
int32_t UiPrepareHoverTip(StgContext* ctx, const StgControlDef* control, HWND window, int x, int y,
                          int list_index);
// UiPrepareHoverTip with list index -1; a null control removes the tip.
int32_t UiShowControlTip(StgContext* ctx, const StgControlDef* control, HWND window, int x, int y);
// Paints the tip window, when there is one: light yellow, black text inset
// by 2. Records the run's event `tip "TEXT"`.
void UiPaintHoverTip(StgContext* ctx);
// The height a tip's font is made with: `height` unchanged.
LONG UiAdjustTipFontHeight(HDC dc, LONG height);

// The page's timer step (timer kUiHoverTimerId on `window`): the timer is
// killed and, when the cursor is still over the tip's control (or over a
// dropped list of it), the tip is shown without activation and painted.
// 1 when the tip was shown.
int UiShowPendingTip(StgContext* ctx, HWND window);

#endif  // UI64_SHELL_UI_HOVER_TIP_H_
