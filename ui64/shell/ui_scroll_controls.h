// Handlers of the scroll-bar control types: spinners beside a numeric edit
// (0x17, 0x51), sliders (0x52, and 0x54 which may run mirrored and is
// painted here) and the trackbar (0x55). They keep the bound setting and
// the bar's position in step; a spinner of a display-unit control shows
// millimetres or inches while the setting keeps 1200-dpi dots.
//
// Thread safety: the page's thread; no state of their own.
#ifndef UI64_SHELL_UI_SCROLL_CONTROLS_H_
#define UI64_SHELL_UI_SCROLL_CONTROLS_H_

#include <cstdint>

#include "common/stg/item_table.h"
#include "platform/user/user_types.h"

struct StgContext;

inline constexpr uint16_t kUiStepTag = 3;  // line step, page step, track bitmap
inline constexpr uint16_t kUiTypeReversedSlider = 0x54;
// Group events: a spinner scrolled in display units, a spinner's range
// asked for, a slider's direction asked for.
inline constexpr uint32_t kUiEventSpinScrolled = 43;
inline constexpr uint32_t kUiEventSpinRange = 46;
inline constexpr uint32_t kUiEventSliderMirrored = 58;

// Event 43's record: the control and the value in display units.
struct UiSpinValueEvent {
  const StgControlDef* control = nullptr;
  int32_t value = 0;
};
// Event 46's record: a handler sets `answered` to 1 with the range.
struct UiSpinRangeEvent {
  const StgControlDef* control = nullptr;
  int32_t maximum = 0;
  int32_t minimum = 0;
  int32_t answered = 0;
};
// Event 58's record: a handler sets `answer` non-zero for right to left.
struct UiSliderMirrorEvent {
  const StgControlDef* control = nullptr;
  int32_t answer = 0;
};
// 1 when a page module answers event 58 for the control.
int UiIsSliderMirrored(StgContext* ctx, const StgControlDef* control);

int UiInitSpinScrollBar(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiRefreshSpinScrollBar(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// WM_VSCROLL from the control's bar: the new position, clamped, written
// without constraint check (as the control always did), PSM_CHANGED to the
// sheet. 1 when handled.
int UiOnSpinScrollMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                          WPARAM wparam, LPARAM lparam);

int UiInitSliderScrollBar(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiRefreshSliderScrollBar(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiRefreshReversedSlider(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// WM_HSCROLL, WM_CTLCOLORSCROLLBAR and (from UiControlWndProc, `page`
// carrying a window holder in its `window` field) WM_LBUTTONDOWN: the
// arrow pop-up.
int UiOnSliderMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                      WPARAM wparam, LPARAM lparam);
void UiPaintSliderBar(StgContext* ctx, StgDialogDef* page, StgControlDef* control, BOOL mirrored);
void UiPaintSlider(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
void UiPaintSliderMirrored(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// The width of one arrow button and of the thumb.
int UiGetArrowWidth();
// The thumb's left edge in the bar's client area: left arrow width +
// (track width - thumb width) * (position - minimum) / range width, in a
// wide type; the left arrow's width for an empty range.
int UiSliderThumbLeft(int client_width, int arrow_width, int32_t minimum, int32_t maximum,
                      int32_t position);

int UiInitTrackbar(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiRefreshTrackbar(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiOnTrackbarScroll(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                       WPARAM wparam, LPARAM lparam);

// Switches the visual style of a window off through "UxTheme.dll" when that
// library (built in only) has SetWindowTheme. 1 when it was called.
int UiSwitchOffWindowTheme(HWND window);

#endif  // UI64_SHELL_UI_SCROLL_CONTROLS_H_
