// Internal to the user room: what the built-in controls share. Telling the
// parent (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*), the owner-drawing protocol
// (WM_MEASUREITEM, WM_DRAWITEM, WM_DELETEITEM) and the class state kept on
// the window record.
//
// Every call that sends to the parent may destroy the control: callers look
// the window up again afterwards (Alive).
#ifndef PLATFORM_USER_CONTROL_COMMON_H_
#define PLATFORM_USER_CONTROL_COMMON_H_

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/user/control_types.h"
#include "platform/user/window_record.h"

namespace platform::user {

// The class state of a control, made on first use (and made again should a
// procedure of another class be called on the window).
template <typename T>
T* ControlStateOf(WindowRecord* w) {
  auto* s = dynamic_cast<T*>(w->control.get());
  if (s == nullptr) {
    w->control = std::make_shared<T>();
    s = static_cast<T*>(w->control.get());
  }
  return s;
}

// The control is still there (a parent may destroy it while told).
inline bool Alive(HWND control) { return LookupAny(control) != nullptr; }

// WM_COMMAND MAKELONG(id, code) with the control, to its parent.
void NotifyCommand(HWND control, WORD code);
// WM_NOTIFY with `hdr` (its header filled here) to the parent; its answer.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* hdr);
// WM_CTLCOLOR* with a null DC (nothing is drawn yet) to the parent.
LRESULT CtlColor(HWND control, UINT message);

// WM_MEASUREITEM for item `id` (UINT(-1) for a combo's field) with the
// default height; the height the parent answered (at least 1).
UINT MeasureItem(HWND control, UINT type, UINT id, ULONG_PTR data, UINT height);
// WM_DRAWITEM for one item, with a context of the control from the drawing
// layer (null without it), or of the part outside it in `popup` (a combo's
// dropped list, in its client coordinates; the item's rectangle counts
// from that part's top left).
void DrawItem(HWND control, UINT type, UINT id, UINT action, UINT state, const RECT& rect,
              ULONG_PTR data, const RECT* popup = nullptr);
// WM_DELETEITEM for an item with non-zero data (or of an owner-drawn list).
void DeleteItem(HWND control, UINT type, UINT id, ULONG_PTR data);

// Fills a control from a template's fixture: items into a list, combo, tab
// or tree control, a range into a scroll bar or trackbar (what its class
// takes; the compiler refuses the rest).
void ApplyFixture(HWND control, const std::vector<std::u16string>& items,
                  const std::optional<std::pair<int32_t, int32_t>>& range);

// Scroll bars and trackbars alike (their SB_ and TB_ codes share values).
// WM_VSCROLL (vertical) or WM_HSCROLL with MAKELONG(code, pos) and the bar.
void TellScroll(HWND bar, bool vertical, WORD code, int pos);
// A press on a bar: the button held, the thumb dragged.
struct BarPress {
  bool button_down = false;
  bool tracking = false;
};
// The button comes up: the capture goes, a dragged thumb tells
// SB_THUMBPOSITION at `pos`, then SB_ENDSCROLL.
void ReleaseBar(HWND bar, bool vertical, BarPress* press, int pos);
// The client point `at` pixels along a bar, across its middle.
POINT AlongBar(HWND bar, bool vertical, int at);

// The height of a text line with the fixed base units.
inline constexpr int kLineHeight = 13;
// The drop button at a combo's right; its field is drawn left of it.
inline constexpr int kComboButtonWidth = 17;

}  // namespace platform::user

#endif  // PLATFORM_USER_CONTROL_COMMON_H_
