// The msctls_trackbar32 class (TBS_HORZ, TBS_VERT): range 0..100, page 20,
// line 1 until set. Unlike a scroll bar it moves itself and then tells its
// parent WM_HSCROLL (WM_VSCROLL when TBS_VERT) with the TB_ code and itself:
// the arrows by a line (TB_LINEUP/TB_LINEDOWN), Page Up/Down and clicks on
// the channel by a page, Home/End to the ends (TB_TOP/TB_BOTTOM), each
// followed by TB_ENDTRACK as the key or button comes up; a dragged thumb
// tells TB_THUMBTRACK as it moves and TB_THUMBPOSITION, TB_ENDTRACK as it is
// let go. The position is in the high word for the thumb codes.
//
// Geometry: the channel runs kMargin pixels in from each end; the thumb,
// kThumb pixels long, is centred on its position's point.
#include <algorithm>

#include "platform/user/control_common.h"
#include "platform/user/control_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {

// The margin is more than half the thumb (8 against 5), so the thumb stays on the bar at both
// ends: at the minimum its centre is pixel 8 and it covers pixels 3 to 13.
constexpr int kMargin = 8;
constexpr int kThumb = 11;

// Move, TBM_SETPOS and SetRange each clamp, which keeps min <= pos <= max; PointOf relies on it.
struct TrackState : ControlState {
  int min = 0, max = 100;
  int pos = 0;
  int page = 20, line = 1;
  BarPress press;
};

TrackState* S(WindowRecord* w) { return ControlStateOf<TrackState>(w); }
bool Vertical(const WindowRecord* w) { return (w->style & TBS_VERT) != 0; }
int Length(const WindowRecord* w) {
  return Vertical(w) ? w->rect.bottom - w->rect.top : w->rect.right - w->rect.left;
}

// Adding range before dividing by twice the range rounds to the nearest pixel. On a bar 66 pixels
// long with range 0..100, span is 50 and position 25 gives 8 + (2500 + 100) / 200 = 21. The 64-bit
// product leaves room for wide ranges.
int PointOf(const WindowRecord* w, const TrackState* s, int pos) {
  const int span = std::max(Length(w) - 2 * kMargin, 0);
  // SetRange allows max == min, which would divide by zero below; the thumb then rests at the
  // start of the channel.
  if (s->max <= s->min) return kMargin;
  const int64_t range = int64_t{s->max} - s->min;
  return kMargin + static_cast<int>((2 * int64_t{span} * (pos - s->min) + range) / (2 * range));
}

// The inverse of PointOf, also rounded to nearest: on that 66-pixel bar, pixel 20 is 12 into the
// channel and (100 * 12 + 25) / 50 gives position 24. Clamping the offset makes a drag past either
// end stop at min or max.
int PosAt(const WindowRecord* w, const TrackState* s, int at) {
  // At least 1 because span is the divisor here, unlike in PointOf.
  const int span = std::max(Length(w) - 2 * kMargin, 1);
  const int64_t off = std::clamp(at - kMargin, 0, span);
  return static_cast<int>(s->min + ((int64_t{s->max} - s->min) * off + span / 2) / span);
}

void Tell(HWND bar, WORD code, int pos) {
  const bool thumb = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
  if (WindowRecord* w = LookupAny(bar)) TellScroll(bar, Vertical(w), code, thumb ? pos : 0);
}

// Moves to `pos` and tells the parent `code`.
void Move(HWND bar, TrackState* s, int pos, WORD code) {
  pos = std::clamp(pos, s->min, s->max);
  if (pos != s->pos) {
    s->pos = pos;
    InvalidateRect(bar, nullptr, FALSE);
  }
  // Told even when clamping left the position alone, so Home at the minimum still sends TB_TOP.
  // The new position is stored first, so a parent that asks TBM_GETPOS while handling the code
  // reads it.
  Tell(bar, code, s->pos);
}

bool OnKey(HWND bar, TrackState* s, int key) {
  switch (key) {
    case VK_UP:
    case VK_LEFT:
      Move(bar, s, s->pos - s->line, TB_LINEUP);
      return true;
    case VK_DOWN:
    case VK_RIGHT:
      Move(bar, s, s->pos + s->line, TB_LINEDOWN);
      return true;
    case VK_PRIOR:
      Move(bar, s, s->pos - s->page, TB_PAGEUP);
      return true;
    case VK_NEXT:
      Move(bar, s, s->pos + s->page, TB_PAGEDOWN);
      return true;
    case VK_HOME:
      Move(bar, s, s->min, TB_TOP);
      return true;
    case VK_END:
      Move(bar, s, s->max, TB_BOTTOM);
      return true;
  }
  // False hands the key on to DefWindowProcW.
  return false;
}

void OnButtonDown(HWND bar, WindowRecord* w, TrackState* s, LPARAM lparam) {
  const int at = Vertical(w) ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam);
  const int thumb = PointOf(w, s, s->pos);
  SetCapture(bar);
  // Set after SetCapture, since WM_CAPTURECHANGED resets the whole press.
  s->press.button_down = true;
  // With the centre at pixel 58 the thumb is pixels 53 to 63; pixel 52 pages up and pixel 64 pages
  // down.
  if (at < thumb - kThumb / 2) {
    Move(bar, s, s->pos - s->page, TB_PAGEUP);
  } else if (at > thumb + kThumb / 2) {
    Move(bar, s, s->pos + s->page, TB_PAGEDOWN);
  } else {
    s->press.tracking = true;
  }
}

void SetRange(HWND bar, TrackState* s, int min, int max, bool redraw) {
  // The bounds must be settled before pos is clamped to them. A position moved by the new range is
  // not reported to the parent.
  s->min = min;
  s->max = std::max(max, min);
  s->pos = std::clamp(s->pos, s->min, s->max);
  if (redraw) InvalidateRect(bar, nullptr, FALSE);
}

}  // namespace

LRESULT CALLBACK TrackbarProc(HWND bar, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* w = Lookup(bar);
  if (w == nullptr) return 0;
  TrackState* s = S(w);
  // Telling the parent can run code that destroys the window; this reference keeps s valid until
  // the handler returns.
  std::shared_ptr<ControlState> keep = w->control;
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(bar);
      if (!Alive(bar)) return 0;
      OnButtonDown(bar, w, s, lparam);
      return 0;
    case WM_MOUSEMOVE:
      if (s->press.tracking) {
        const int pos = PosAt(w, s, Vertical(w) ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam));
        // Only a changed position is told here, as Move itself would send TB_THUMBTRACK for every
        // mouse message.
        if (pos != s->pos) Move(bar, s, pos, TB_THUMBTRACK);
      }
      return 0;
    case WM_LBUTTONUP:
      ReleaseBar(bar, Vertical(w), &s->press, s->pos);
      return 0;
    case WM_CAPTURECHANGED:
      s->press = BarPress{};
      return 0;
    case WM_KEYDOWN:
      if (OnKey(bar, s, static_cast<int>(wparam))) return 0;
      break;
    case WM_KEYUP:
      // Shift and Control are modifiers, so letting go of them ends no tracking.
      if (static_cast<int>(wparam) == VK_SHIFT || static_cast<int>(wparam) == VK_CONTROL) break;
      Tell(bar, TB_ENDTRACK, 0);
      return 0;
    case TBM_GETPOS:
      return s->pos;
    case TBM_SETPOS:
      // Bypasses Move on purpose of effect: a position set by message is clamped but the parent is
      // told nothing.
      s->pos = std::clamp(static_cast<int>(lparam), s->min, s->max);
      if (wparam) InvalidateRect(bar, nullptr, FALSE);
      return 0;
    case TBM_GETRANGEMIN:
      return s->min;
    case TBM_GETRANGEMAX:
      return s->max;
    case TBM_SETRANGE:
      // Both ends travel in one lparam as signed 16-bit words, so a low word of 0xFFF6 means a
      // minimum of -10.
      SetRange(bar, s, static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lparam))),
               static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lparam))), wparam != 0);
      return 0;
    case TBM_SETRANGEMIN:
      // A minimum above the maximum carries the maximum along: 150 set on 0..100 gives 150..150.
      SetRange(bar, s, static_cast<int>(lparam), std::max(s->max, static_cast<int>(lparam)),
               wparam != 0);
      return 0;
    case TBM_SETRANGEMAX:
      // The mirror case: a maximum of -5 set on 0..100 pulls the minimum down to give -5..-5.
      SetRange(bar, s, std::min(s->min, static_cast<int>(lparam)), static_cast<int>(lparam),
               wparam != 0);
      return 0;
    case TBM_SETPAGESIZE: {
      const int old = s->page;
      s->page = static_cast<int>(lparam);
      return old;
    }
    case TBM_GETPAGESIZE:
      return s->page;
    case TBM_SETLINESIZE: {
      const int old = s->line;
      s->line = static_cast<int>(lparam);
      return old;
    }
    case TBM_GETLINESIZE:
      return s->line;
  }
  return DefWindowProcW(bar, message, wparam, lparam);
}

bool TrackbarPoint(HWND bar, ScrollPart part, POINT* out) {
  WindowRecord* w = LookupAny(bar);
  // The class is checked before S, which treats the control's state as a TrackState.
  if (w == nullptr || ClassNameOf(bar) != "msctls_trackbar32") return false;
  const TrackState* s = S(w);
  const int thumb = PointOf(w, s, s->pos);
  int at = 0;
  switch (part) {
    case ScrollPart::kPageUp:
      // One pixel outside the thumb, the nearest point that OnButtonDown takes as a page click.
      at = thumb - kThumb / 2 - 1;
      if (at < 0) return false;
      break;
    case ScrollPart::kPageDown:
      at = thumb + kThumb / 2 + 1;
      // A bar too short has no such point: at 14 pixels the thumb's centre is 8 and this gives 14,
      // just off the end.
      if (at >= Length(w)) return false;
      break;
    case ScrollPart::kThumb:
      at = thumb;
      break;
    default:
      return false;
  }
  *out = AlongBar(bar, Vertical(w), at);
  return true;
}

bool TrackbarThumbPoint(HWND bar, int pos, POINT* out) {
  WindowRecord* w = LookupAny(bar);
  if (w == nullptr || ClassNameOf(bar) != "msctls_trackbar32") return false;
  const TrackState* s = S(w);
  // Gives the point for a position the thumb need not be at, and moves nothing; PointOf needs pos
  // within the range.
  if (pos < s->min || pos > s->max) return false;
  const int at = PointOf(w, s, pos);
  *out = AlongBar(bar, Vertical(w), at);
  return true;
}

}  // namespace platform::user
