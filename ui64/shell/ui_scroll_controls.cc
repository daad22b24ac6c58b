/*
 * Drives scroll bars and trackbars that stand for a setting. Initialising gives the bar its range,
 * refreshing copies the stored setting into the bar's position, and a scroll message turns the
 * position back into a stored value. Range and position live in the bar's window and are read back
 * from it, so the range must be set before scroll messages are clamped against it. Display-unit
 * spinners convert in both directions, and mirrored sliders store the maximum minus the position.
 * Spinners and trackbars write the setting directly, while sliders commit through the page engine
 * and refresh the page.
 */
#include "ui64/shell/ui_scroll_controls.h"

#include <algorithm>

#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/system/module.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_draw.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_simple_controls.h"

namespace {

// Range of a spinner when neither its node nor a group handler supplies one.
constexpr int32_t kNoNodeSpinMin = -100;
constexpr int32_t kNoNodeSpinMax = 100;
// Upper end for sliders and trackbars whose node gives no range; the lower end is then 0.
constexpr int32_t kSliderDefaultMax = 200;

// Settings that are one bit of a word (type codes 16-47).
constexpr uint32_t kFirstBitType = 16, kLastBitType = 47;

// A null item yields code 0, which lies outside 16 to 47, so it counts as no switch.
bool IsSwitch(const StgItemRow* item) {
  const uint32_t code = item != nullptr ? StgTypeCode(item->type) : 0;
  return code >= kFirstBitType && code <= kLastBitType;
}

using SetWindowThemeFn = HRESULT (*)(HWND, LPCWSTR, LPCWSTR);

// Any bit under the availability mask counts as greyed, whatever the reason behind it.
bool Greyed(const StgControlDef* c) { return (c->state & kStgControlAvailabilityMask) != 0; }

bool DisplayUnits(const StgControlDef* c) { return (c->attributes & kStgControlDisplayUnits) != 0; }

// The node's size limits in display units for a display-unit control.
bool SizeLimits(StgContext* ctx, const StgControlDef* c, int32_t* minimum, int32_t* maximum) {
  UiValueRange range;
  const bool has_range = UiGetNodeValueRange(ctx, c, &range);
  // The limits go into unsigned fields, so negative ones are raised to 0 first: -5 becomes 0
  // instead of 4294967291.
  const StgSizeControl size{.control_id = c->control_id,
                            .has_node_range = has_range ? TRUE : FALSE,
                            .node_minimum = static_cast<uint32_t>(std::max(range.minimum, 0)),
                            .node_maximum = static_cast<uint32_t>(std::max(range.maximum, 0))};
  return StgGetNodeSizeLimits(ctx, &size, minimum, maximum) != 0;
}

// Works in one direction only: it disables a greyed control's window but never enables one again.
// The check of the current state spares a window that is already disabled another call.
void DisableWhenGreyed(const StgControlDef* c) {
  if (Greyed(c) && c->window != nullptr && IsWindowEnabled(c->window))
    EnableWindow(c->window, FALSE);
}

struct BarRange {
  int32_t minimum = 0;
  int32_t maximum = 0;
};
// Asks the window itself, so a range changed by a later refresh is seen at once. The fields stay 0
// and 0 if the bar does not answer.
BarRange RangeOf(HWND bar) {
  INT minimum = 0;
  INT maximum = 0;
  SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&minimum),
               reinterpret_cast<LPARAM>(&maximum));
  return {minimum, maximum};
}

// The dragged thumb's whole position: the message's word holds 16 bits of
// it, the bar's track position all 32 (taken when the two agree).
int32_t TrackPosition(HWND bar, WPARAM wparam) {
  // Position 70000 arrives as the word 4464 (70000 - 65536); if the bar's track position has the
  // same low word, the full 70000 is used. Otherwise the word is read as signed, so 0xFFF6 gives
  // -10, which keeps negative ranges working.
  const WORD word = HIWORD(wparam);
  SCROLLINFO info{};
  info.cbSize = sizeof(SCROLLINFO);
  info.fMask = SIF_TRACKPOS;
  if (SendMessageW(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info)) != 0 &&
      static_cast<WORD>(info.nTrackPos & 0xFFFF) == word)
    return info.nTrackPos;
  return static_cast<int16_t>(word);
}

// The tag-3 steps, which count only with a track bitmap.
struct Steps {
  int32_t line = 0;
  int32_t page = 0;
  uint16_t bitmap = 0;
};
// Word 1 of the extra record is the line step, word 2 the page step and word 3 the track bitmap.
// Without the record, or with bitmap 0, the caller's defaults apply and the bitmap is reported as
// 0, which callers use as the test for a track picture.
Steps StepsOf(const StgControlDef* c, int32_t line, int32_t page) {
  const uint16_t* extra = UiGetControlExtra(c, kUiStepTag);
  if (extra == nullptr || extra[3] == 0) return {line, page, 0};
  return {static_cast<int16_t>(extra[1]), static_cast<int16_t>(extra[2]), extra[3]};
}

// The sheet is the parent of the page's window. PSM_CHANGED tells it that this page has unsaved
// changes, which enables its Apply button.
void SendChanged(const StgDialogDef* page) {
  if (page == nullptr || page->window == nullptr) return;
  SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

// The minus mark of an arrow, and the plus mark's upright.
void DrawMark(HDC dc, const RECT& arrow, bool plus, COLORREF colour, int inset_left,
              int inset_right) {
  // The bar is two pixels thick around the middle. For an arrow of 17 by 17 at the origin with
  // both insets 4, the middle is 8 and the bar spans 4 to 13 across and 7 to 9 down; the upright
  // spans 7 to 9 across and 4 to 13 down.
  const int mid = (arrow.top + arrow.bottom) / 2;
  const RECT bar{arrow.left + inset_left, mid - 1, arrow.right - inset_right, mid + 1};
  UiFillRectSolid(dc, &bar, colour);
  if (!plus) return;
  const int centre = (arrow.left + arrow.right) / 2;
  const RECT upright{centre - 1, arrow.top + 4, centre + 1, arrow.bottom - 4};
  UiFillRectSolid(dc, &upright, colour);
}

// The arrow pop-up over the pressed end arrow of a slider.
HWND ShowArrowPopup(StgContext* ctx, StgDialogDef* page, StgControlDef* c, bool left,
                    bool mirrored) {
  // A pop-up window is placed in screen coordinates, so the bar's window rectangle is used here
  // and not its client rectangle.
  RECT bar{};
  GetWindowRect(c->window, &bar);
  const int arrow = UiGetArrowWidth();
  const int x = left ? bar.left : bar.right - arrow;
  HWND owner = page != nullptr && page->window != nullptr ? page->window : GetParent(c->window);
  HWND popup = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, x, bar.top, arrow, bar.bottom - bar.top,
                               owner, nullptr, EnvLoadResourceModule(ctx), nullptr);
  if (popup == nullptr) return nullptr;
  // Shown without activation, so the keyboard focus stays where it was while the arrow is pressed.
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  const bool plus = left == mirrored;  // the right arrow adds unless mirrored
  HDC dc = GetDC(popup);
  if (dc != nullptr) {
    RECT face{0, 0, arrow, bar.bottom - bar.top};
    UiDrawButtonFace(ctx, page, c, nullptr, dc, &face, 2, TRUE, TRUE);
    DrawMark(dc, face, plus, RGB(0, 0, 0), 4, 4);
    ReleaseDC(popup, dc);
  }
  // The face was drawn straight into the window; validating it drops the pending paint, in which
  // the static control would draw its empty self over the face. The window returned is left for
  // the caller to destroy.
  ValidateRect(popup, nullptr);
  return popup;
}

}  // namespace

// Asks the group handlers on each call and keeps no answer, so a handler may change its mind
// between two calls. Any nonzero answer is reduced to 1.
int UiIsSliderMirrored(StgContext* ctx, const StgControlDef* control) {
  UiSliderMirrorEvent event{.control = control};
  StgBroadcastGroupEvent(ctx, kUiEventSliderMirrored, &event);
  return event.answer != 0 ? 1 : 0;
}

int UiGetArrowWidth() { return GetSystemMetrics(SM_CXHSCROLL); }

int UiSliderThumbLeft(int client_width, int arrow_width, int32_t minimum, int32_t maximum,
                      int32_t position) {
  // The sums run in 64 bits because the difference of two 32-bit limits, and its product with the
  // travel, can exceed 32 bits. An empty range would divide by zero, so the thumb then rests
  // against the left arrow.
  const int64_t span = static_cast<int64_t>(maximum) - minimum;
  if (span == 0) return arrow_width;
  const int64_t track = static_cast<int64_t>(client_width) - 2 * arrow_width;
  // The thumb is as wide as an arrow, so its left edge travels one arrow width less than the
  // track. With width 200, arrow 17 and range 0 to 200, the travel is 149: position 100 gives 17 +
  // 74 = 91, and position 200 gives 166, where the thumb's right edge meets the right arrow at
  // 183.
  const int64_t travel = track - arrow_width;
  return arrow_width + static_cast<int>(travel * (static_cast<int64_t>(position) - minimum) / span);
}

// --- Spinners ------------------------------------------------------------------------

int UiInitSpinScrollBar(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  int32_t minimum = kNoNodeSpinMin;
  int32_t maximum = kNoNodeSpinMax;
  UiValueRange range;
  // The range is settled in rising priority: the fixed default, then the node's range or the size
  // limits in display units, and last a group handler's answer, which replaces both ends.
  if (DisplayUnits(control) && control->bound_node != nullptr) {
    SizeLimits(ctx, control, &minimum, &maximum);
  } else if (UiGetNodeValueRange(ctx, control, &range)) {
    minimum = range.minimum;
    maximum = range.maximum;
  }
  UiSpinRangeEvent event{.control = control};
  StgBroadcastGroupEvent(ctx, kUiEventSpinRange, &event);
  if (event.answered == 1) {
    maximum = event.maximum;
    minimum = event.minimum;
  }
  // The range goes in before the refresh, because a scroll bar confines a new position to the
  // range it holds at that moment.
  SendMessageW(control->window, SBM_SETRANGE, static_cast<WPARAM>(minimum),
               static_cast<LPARAM>(maximum));
  UiRefreshControl(ctx, page, control);
  return 0;
}

int UiRefreshSpinScrollBar(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  int32_t position = static_cast<int32_t>(StgReadOptionCode(ctx, control->bound_item));
  // Size limits can differ from those at initialisation, so they are fetched again before the
  // position is set. The range is sent only when it changed, and the stored length is converted to
  // the same units as the limits.
  if (DisplayUnits(control)) {
    int32_t minimum = 0;
    int32_t maximum = 0;
    if (SizeLimits(ctx, control, &minimum, &maximum)) {
      const BarRange now = RangeOf(control->window);
      if (now.minimum != minimum || now.maximum != maximum)
        SendMessageW(control->window, SBM_SETRANGE, static_cast<WPARAM>(minimum),
                     static_cast<LPARAM>(maximum));
    }
    position = StgGetLengthInDisplayUnits(ctx, 0, position);
  }
  SendMessageW(control->window, SBM_SETPOS, static_cast<WPARAM>(position), TRUE);
  DisableWhenGreyed(control);
  return 1;
}

int UiOnSpinScrollMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                          WPARAM wparam, LPARAM lparam) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  // The bar's handle comes in lparam, so messages from other bars on the page are turned away. A
  // greyed spinner ignores scrolling even if its window is still enabled.
  if (message != WM_VSCROLL || reinterpret_cast<HWND>(lparam) != control->window ||
      control->window == nullptr || Greyed(control))
    return 0;
  const Steps steps = StepsOf(control, 1, 0);
  const int32_t line = 1;
  // Without a track bitmap a page click moves nothing; the line step is 1 in either case.
  const int32_t page_step = steps.bitmap != 0 ? steps.page : 0;
  int64_t position = static_cast<int32_t>(SendMessageW(control->window, SBM_GETPOS, 0, 0));
  switch (LOWORD(wparam)) {
    // Up raises the value, the reverse of an ordinary vertical scroll bar, where up moves towards
    // the minimum.
    case SB_LINEUP:
      position += line;
      break;
    case SB_LINEDOWN:
      position -= line;
      break;
    case SB_PAGEUP:
      position += page_step;
      break;
    case SB_PAGEDOWN:
      position -= page_step;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      position = TrackPosition(control->window, wparam);
      break;
    // Other codes, SB_ENDSCROLL among them, keep the bar's current position, yet still go through
    // the clamp, the write and the change notice below.
    default:
      break;
  }
  const BarRange range = RangeOf(control->window);
  // The upper bound is never taken below the lower one, since std::clamp requires ordered bounds;
  // a reversed range therefore pins the position to its minimum. The 64-bit position keeps a step
  // at the edge of the 32-bit range from overflowing.
  position = std::clamp<int64_t>(position, range.minimum, std::max(range.minimum, range.maximum));
  int32_t value = static_cast<int32_t>(position);
  // The bar moves with the value at once: the SB_ENDSCROLL that follows a
  // drag in the same breath keeps this position, not the one before.
  SendMessageW(control->window, SBM_SETPOS, static_cast<WPARAM>(value), TRUE);
  // Handlers see the value in display units and may replace it in the event; what they leave there
  // is converted and stored. The bar was already moved, so it shows such a replacement only at the
  // next refresh.
  if (DisplayUnits(control)) {
    UiSpinValueEvent event{.control = control, .value = value};
    StgBroadcastGroupEvent(ctx, kUiEventSpinScrolled, &event);
    value = StgSetLengthFromDisplayUnits(ctx, 0, event.value);
  }
  // Written as the spinner always wrote it: no constraint check here; the
  // page's refresh shows the rules' answer.
  StgWriteOptionCode(ctx, control->bound_item, static_cast<uint64_t>(static_cast<int64_t>(value)));
  // Posted rather than sent, so the linked control repaints after this handler has stored the new
  // value.
  if (control->linked_id != 0 && page != nullptr && page->window != nullptr) {
    if (HWND linked = GetDlgItem(page->window, control->linked_id))
      PostMessageW(linked, WM_PAINT, 0, 0);
  }
  SendChanged(page);
  return 1;
}

// --- Sliders -------------------------------------------------------------------------

int UiSwitchOffWindowTheme(HWND window) {
  HMODULE theme = platform::LoadBuiltinModule(u"UxTheme.dll");
  if (theme == nullptr) return 0;
  auto set = reinterpret_cast<SetWindowThemeFn>(GetProcAddress(theme, "SetWindowTheme"));
  if (set != nullptr) set(window, u" ", u" ");
  FreeLibrary(theme);
  return set != nullptr ? 1 : 0;
}

int UiInitSliderScrollBar(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  UiValueRange range{.minimum = 0, .maximum = kSliderDefaultMax};
  // A bar over an off/on switch has its two positions: the default range
  // would offer 199 values the setting cannot hold.
  if (!UiGetNodeValueRange(ctx, control, &range) && IsSwitch(control->bound_item))
    range = UiValueRange{.minimum = 0, .maximum = 1};
  SCROLLINFO info{};
  info.cbSize = sizeof(SCROLLINFO);
  // Only the range is set here; the position stays as it is until a refresh reads the setting.
  info.fMask = SIF_RANGE;
  info.nMin = range.minimum;
  info.nMax = range.maximum;
  SendMessageW(control->window, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&info));
  SendMessageW(control->window, SBM_ENABLE_ARROWS, ESB_ENABLE_BOTH, 0);
  // Reversed sliders are painted by this module, so the themed look of the bar is switched off for
  // them.
  if (control->type == kUiTypeReversedSlider) UiSwitchOffWindowTheme(control->window);
  return 1;
}

int UiRefreshSliderScrollBar(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  SendMessageW(control->window, SBM_SETPOS,
               static_cast<WPARAM>(StgReadOptionCode(ctx, control->bound_item)), TRUE);
  DisableWhenGreyed(control);
  return 1;
}

int UiRefreshReversedSlider(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  const bool mirrored = UiIsSliderMirrored(ctx, control) != 0;
  int64_t position = static_cast<int32_t>(StgReadOptionCode(ctx, control->bound_item));
  // The setting is stored unmirrored and only the bar shows it reversed: in a range of 0 to 200 a
  // stored 30 puts the thumb at 170. The scroll handler applies the same subtraction on the way
  // back.
  if (mirrored) {
    const BarRange range = RangeOf(control->window);
    position = std::clamp<int64_t>(static_cast<int64_t>(range.maximum) - position, range.minimum,
                                   std::max(range.minimum, range.maximum));
  }
  SendMessageW(control->window, SBM_SETPOS, static_cast<WPARAM>(position), TRUE);
  DisableWhenGreyed(control);
  // Painted after the position is set, because the painter reads the position back from the
  // window.
  if (mirrored)
    UiPaintSliderMirrored(ctx, page, control);
  else
    UiPaintSlider(ctx, page, control);
  return 1;
}

int UiOnSliderMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                      WPARAM wparam, LPARAM lparam) {
  if (ctx == nullptr || control == nullptr || control->window == nullptr) return 0;
  if (message == WM_HSCROLL) {
    if (reinterpret_cast<HWND>(lparam) != control->window || Greyed(control) ||
        control->bound_item == nullptr)
      return 0;
    // Unlike a spinner, a slider without a track bitmap still pages, by 10.
    const Steps steps = StepsOf(control, 1, 10);
    int64_t position = static_cast<int32_t>(SendMessageW(control->window, SBM_GETPOS, 0, 0));
    switch (LOWORD(wparam)) {
      case SB_LINELEFT:
        position -= steps.line;
        break;
      case SB_LINERIGHT:
        position += steps.line;
        break;
      case SB_PAGELEFT:
        position -= steps.page;
        break;
      case SB_PAGERIGHT:
        position += steps.page;
        break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        position = TrackPosition(control->window, wparam);
        break;
      case SB_LEFT:  // one unit, not to the end of the range
        position -= 1;
        break;
      case SB_RIGHT:
        position += 1;
        break;
      default:
        break;
    }
    const BarRange range = RangeOf(control->window);
    position = std::clamp<int64_t>(position, range.minimum, std::max(range.minimum, range.maximum));
    // The bar keeps the unmirrored thumb position, and only the value to be stored is turned round
    // afterwards: dragging to 170 in a range of 0 to 200 leaves the thumb there and commits 30.
    SendMessageW(control->window, SBM_SETPOS, static_cast<WPARAM>(position), TRUE);
    if (UiIsSliderMirrored(ctx, control)) position = static_cast<int64_t>(range.maximum) - position;
    // The commit goes first, so that the page refresh shows controls that depend on the new value.
    UiCommitControlValue(ctx, page, control, static_cast<uint64_t>(position));
    UiRefreshPage(ctx, page, 0);
    return 1;
  }
  if (message == WM_CTLCOLORSCROLLBAR) {
    if (reinterpret_cast<HWND>(lparam) != control->window ||
        control->type != kUiTypeReversedSlider || StepsOf(control, 1, 10).bitmap == 0 ||
        page == nullptr || page->window == nullptr)
      return 0;
    SetWindowLongPtrW(page->window, DWLP_MSGRESULT,
                      reinterpret_cast<LONG_PTR>(GetStockObject(NULL_BRUSH)));
    return 1;
  }
  if (message == WM_LBUTTONDOWN && control->type == kUiTypeReversedSlider && page != nullptr) {
    // `page` is the caller's holder: its window field takes the pop-up.
    page->window = nullptr;
    RECT client{};
    GetClientRect(control->window, &client);
    const int x = GET_X_LPARAM(lparam);
    const int arrow = UiGetArrowWidth();
    const bool left = x < arrow;
    // With a client width of 200 and arrows of 17, x from 0 to 16 is the left arrow and 183 or
    // more the right one. The coordinate is signed, as a captured mouse can report positions left
    // of the window.
    const bool right = x >= client.right - arrow;
    if (!left && !right) return 0;
    const bool mirrored = UiIsSliderMirrored(ctx, control) != 0;
    // The caller's page serves as the holder here, so the real page is looked up from the bar's
    // parent window.
    StgDialogDef* active =
        const_cast<StgDialogDef*>(StgFindDialogByWindow(&ctx->tables, GetParent(control->window)));
    page->window = ShowArrowPopup(ctx, active, control, left, mirrored);
    return 0;
  }
  return 0;
}

void UiPaintSliderBar(StgContext* ctx, StgDialogDef* page, StgControlDef* control, BOOL mirrored) {
  if (ctx == nullptr || control == nullptr || control->window == nullptr) return;
  const BarRange range = RangeOf(control->window);
  // A bar with an empty range is left unpainted, and leaving here comes before the device context
  // is taken, so nothing has to be released.
  if (range.maximum == range.minimum) return;
  HDC dc = UiGetPaintDC(ctx, control->window);
  if (dc == nullptr) return;
  RECT client{};
  GetClientRect(control->window, &client);
  const int arrow = UiGetArrowWidth();
  const int32_t position = static_cast<int32_t>(SendMessageW(control->window, SBM_GETPOS, 0, 0));
  const Steps steps = StepsOf(control, 1, 10);
  // The bar's own painting never runs under the program's: without a
  // track picture the track gets the light band of a scroll bar's groove
  // (the dialog's face colour would leave only the arrows and the thumb).
  const RECT groove{arrow, 0, client.right - arrow, client.bottom};
  UiFillRectSolid(dc, &groove, GetSysColor(COLOR_3DLIGHT));
  if (steps.bitmap != 0 && !UiIsPaletteDisplay()) {
    UiBeginPicture(ctx);
    LONG width = 0;
    LONG height = 0;
    // Loaded only to learn the picture's size and deleted at once; the layer below is drawn by its
    // id. If loading fails, the track rectangle has no width or height.
    if (HBITMAP bitmap = UiLoadPictureBitmap(ctx, steps.bitmap)) {
      BITMAP info{};
      if (GetObjectW(bitmap, sizeof(info), &info) != 0) {
        width = info.bmWidth;
        height = info.bmHeight;
      }
      DeleteObject(bitmap);
    }
    const RECT track{arrow, 0, arrow + width, height};
    UiDrawPictureLayer(ctx, dc, &track, steps.bitmap, 2);
    UiEndPicture(ctx, control->window, &track);
  }
  const RECT left{0, 0, arrow, client.bottom};
  const RECT right{client.right - arrow, 0, client.right, client.bottom};
  const COLORREF mark = GetSysColor(COLOR_MENUTEXT);
  for (const RECT* a : {&left, &right}) {
    RECT face = *a;
    UiDrawButtonFace(ctx, page, control, nullptr, dc, &face, 2, FALSE, FALSE);
    // The plus sits on the right arrow and moves to the left one when mirrored, matching the mark
    // that the pressed-arrow pop-up draws.
    const bool plus = (a == &right) != (mirrored != FALSE);
    DrawMark(dc, *a, plus, mark, 3, 4);
  }
  // Drawn last, so the thumb lies over the groove and the track picture. It takes its position as
  // the window holds it, with no further mirroring, and is drawn differently while the bar has the
  // keyboard focus.
  const int thumb_left =
      UiSliderThumbLeft(client.right, arrow, range.minimum, range.maximum, position);
  RECT thumb{thumb_left, 0, thumb_left + arrow, client.bottom};
  const BOOL focus = GetFocus() == control->window;
  UiDrawButtonFace(ctx, page, control, nullptr, dc, &thumb, 2, focus, focus);
  UiReleasePaintDC(ctx, control->window, dc);
}

void UiPaintSlider(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  UiPaintSliderBar(ctx, page, control, FALSE);
}

void UiPaintSliderMirrored(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  UiPaintSliderBar(ctx, page, control, TRUE);
}

// --- Trackbar --------------------------------------------------------------------------

int UiInitTrackbar(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  UiValueRange range{.minimum = 0, .maximum = kSliderDefaultMax};
  UiGetNodeValueRange(ctx, control, &range);
  // Both limits are packed into one 32-bit value, so each has only 16 bits. The range is set
  // without a redraw, since the position message that follows redraws the control.
  SendMessageW(control->window, TBM_SETRANGE, FALSE,
               MAKELONG(static_cast<WORD>(range.minimum), static_cast<WORD>(range.maximum)));
  SendMessageW(control->window, TBM_SETPOS, TRUE,
               static_cast<LPARAM>(StgReadOptionCode(ctx, control->bound_item)));
  return 1;
}

int UiRefreshTrackbar(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  SendMessageW(control->window, TBM_SETPOS, TRUE,
               static_cast<LPARAM>(StgReadOptionCode(ctx, control->bound_item)));
  return 1;
}

int UiOnTrackbarScroll(StgContext* ctx, StgDialogDef*, StgControlDef* control, UINT message, WPARAM,
                       LPARAM lparam) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  if (message != WM_HSCROLL || reinterpret_cast<HWND>(lparam) != control->window ||
      control->window == nullptr)
    return 0;
  // The position is read from the control instead of the message, because only some scroll codes
  // carry it in wparam. It is written directly, without the change notice that a spinner sends to
  // the sheet.
  const LRESULT position = SendMessageW(control->window, TBM_GETPOS, 0, 0);
  StgWriteOptionCode(ctx, control->bound_item, static_cast<uint64_t>(position));
  return 1;
}
