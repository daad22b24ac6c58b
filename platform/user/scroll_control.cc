// The SCROLLBAR class (SBS_HORZ, SBS_VERT). Its range starts empty (0..0).
//
// The bar waits for its parent: an arrow click tells SB_LINEUP/SB_LINEDOWN,
// a click in the track SB_PAGEUP/SB_PAGEDOWN, the keys (with the focus)
// the line and page codes and SB_TOP/SB_BOTTOM, each followed by
// SB_ENDSCROLL when the button or key comes up; the position stays until
// the parent sets it. Only a dragged thumb moves by itself: each move
// tells SB_THUMBTRACK with the tracked position, the release
// SB_THUMBPOSITION and SB_ENDSCROLL, and the thumb goes back to the
// position until the parent sets one. WM_HSCROLL (horizontal bars) or
// WM_VSCROLL carries MAKELONG(code, position) and the bar; the position in
// 16 bits, the whole one through SIF_TRACKPOS.
//
// Geometry along the bar: two arrows as long as the bar is thick (at most
// half its length each), the thumb in the track between them, long as the
// page is to the range (at least kMinThumb), or as an arrow without a page.
#include <algorithm>
#include <climits>

#include "platform/base/last_error.h"
#include "platform/user/control_common.h"
#include "platform/user/control_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/scroll_bar.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {

constexpr int kMinThumb = 8;

struct ScrollState : ControlState {
  int min = 0, max = 0;
  UINT page = 0;
  int pos = 0;
  BarPress press;
  int track_pos = 0;
  int grab = 0;  // where along the thumb it was taken
  UINT arrows = ESB_ENABLE_BOTH;
};

ScrollState* S(WindowRecord* w) { return ControlStateOf<ScrollState>(w); }
bool Vertical(const WindowRecord* w) { return (w->style & SBS_VERT) != 0; }

int MaxPos(const ScrollState* s) {
  const int64_t top = static_cast<int64_t>(s->max) - std::max<int64_t>(s->page, 1) + 1;
  return static_cast<int>(std::max<int64_t>(top, s->min));
}

void Clamp(ScrollState* s) {
  const uint64_t size = static_cast<uint64_t>(static_cast<int64_t>(s->max) - s->min + 1);
  if (s->page > size) s->page = static_cast<UINT>(size);
  s->pos = std::clamp(s->pos, s->min, MaxPos(s));
}

struct Layout {
  int length, arrow, track_start, track_length, thumb, thumb_at;
};

Layout Lay(WindowRecord* w, const ScrollState* s, int pos) {
  const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  Layout l{};
  l.length = Vertical(w) ? height : width;
  const int thick = Vertical(w) ? width : height;
  l.arrow = std::min(thick, l.length / 2);
  l.track_start = l.arrow;
  l.track_length = std::max(l.length - 2 * l.arrow, 0);
  const int64_t size = static_cast<int64_t>(s->max) - s->min + 1;
  l.thumb = s->page > 0 ? static_cast<int>(l.track_length * static_cast<int64_t>(s->page) / size)
                        : l.arrow;
  l.thumb = std::min(std::max(l.thumb, kMinThumb), l.track_length);
  const int64_t span = static_cast<int64_t>(MaxPos(s)) - s->min;
  const int room = l.track_length - l.thumb;
  // Rounded both ways, so every position has its own point while the track
  // has a pixel for each.
  l.thumb_at =
      l.track_start +
      (span > 0 ? static_cast<int>((2 * int64_t{room} * (pos - s->min) + span) / (2 * span)) : 0);
  return l;
}

// The position a thumb whose start is at `at` along the bar stands for.
int PosAt(const Layout& l, const ScrollState* s, int at) {
  const int room = l.track_length - l.thumb;
  if (room <= 0) return s->min;
  const int64_t span = static_cast<int64_t>(MaxPos(s)) - s->min;
  const int64_t off = std::clamp(at - l.track_start, 0, room);
  return static_cast<int>(s->min + (span * off + room / 2) / room);
}

void Tell(HWND bar, WORD code, int pos) {
  if (WindowRecord* w = LookupAny(bar)) TellScroll(bar, Vertical(w), code, pos);
}

void OnButtonDown(HWND bar, WindowRecord* w, ScrollState* s, LPARAM lparam) {
  const int at = Vertical(w) ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam);
  const Layout l = Lay(w, s, s->pos);
  SetCapture(bar);
  s->press.button_down = true;
  if (at < l.arrow) {
    if (!(s->arrows & ESB_DISABLE_LTUP)) Tell(bar, SB_LINEUP, 0);
  } else if (at >= l.length - l.arrow) {
    if (!(s->arrows & ESB_DISABLE_RTDN)) Tell(bar, SB_LINEDOWN, 0);
  } else if (at < l.thumb_at) {
    Tell(bar, SB_PAGEUP, 0);
  } else if (at >= l.thumb_at + l.thumb) {
    Tell(bar, SB_PAGEDOWN, 0);
  } else {
    s->press.tracking = true;
    s->track_pos = s->pos;
    s->grab = at - l.thumb_at;
  }
}

void OnMouseMove(HWND bar, WindowRecord* w, ScrollState* s, LPARAM lparam) {
  if (!s->press.tracking) return;
  const int at = Vertical(w) ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam);
  const int pos = PosAt(Lay(w, s, s->pos), s, at - s->grab);
  if (pos == s->track_pos) return;
  s->track_pos = pos;
  InvalidateRect(bar, nullptr, FALSE);
  Tell(bar, SB_THUMBTRACK, pos);
}

bool OnKey(HWND bar, ScrollState* s, int key) {
  WORD code;
  switch (key) {
    case VK_UP:
    case VK_LEFT:
      code = SB_LINEUP;
      break;
    case VK_DOWN:
    case VK_RIGHT:
      code = SB_LINEDOWN;
      break;
    case VK_PRIOR:
      code = SB_PAGEUP;
      break;
    case VK_NEXT:
      code = SB_PAGEDOWN;
      break;
    case VK_HOME:
      code = SB_TOP;
      break;
    case VK_END:
      code = SB_BOTTOM;
      break;
    default:
      return false;
  }
  if ((code == SB_LINEUP && (s->arrows & ESB_DISABLE_LTUP)) ||
      (code == SB_LINEDOWN && (s->arrows & ESB_DISABLE_RTDN)))
    return true;
  Tell(bar, code, 0);
  return true;
}

// SBM_SETRANGE and the range part of SBM_SETSCROLLINFO; false for a range
// wider than Windows keeps.
bool SetRange(ScrollState* s, int min, int max) {
  if (max < min) max = min;
  if (static_cast<int64_t>(max) - min > INT_MAX) return false;
  s->min = min;
  s->max = max;
  return true;
}

LRESULT SetInfo(HWND bar, ScrollState* s, const SCROLLINFO* info, BOOL redraw) {
  if (info == nullptr || info->cbSize != sizeof(SCROLLINFO) ||
      (info->fMask & ~(SIF_ALL | SIF_DISABLENOSCROLL))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return s->pos;
  }
  if ((info->fMask & SIF_RANGE) && !SetRange(s, info->nMin, info->nMax)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return s->pos;
  }
  if (info->fMask & SIF_PAGE) s->page = info->nPage;
  if (info->fMask & SIF_POS) s->pos = info->nPos;
  Clamp(s);
  if (redraw) InvalidateRect(bar, nullptr, FALSE);
  return s->pos;
}

BOOL GetInfo(const ScrollState* s, SCROLLINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(SCROLLINFO) || !(info->fMask & SIF_ALL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s->page;
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->press.tracking ? s->track_pos : s->pos;
  return TRUE;
}

// The scroll bar control a bar call addresses; null (and the last error)
// for a window's own bars or a window of another class.
HWND ControlBar(HWND window, int bar) {
  if (Lookup(window) == nullptr) return nullptr;
  if (bar != SB_CTL) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (ClassNameOf(window) != "SCROLLBAR") {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return window;
}

}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND bar, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowRecord* w = Lookup(bar);
  if (w == nullptr) return 0;
  ScrollState* s = S(w);
  std::shared_ptr<ControlState> keep = w->control;
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT:
      CtlColor(bar, WM_CTLCOLORSCROLLBAR);
      if (!Alive(bar)) return 0;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (w->style & WS_TABSTOP) {
        SetFocus(bar);
        if (!Alive(bar)) return 0;
      }
      OnButtonDown(bar, w, s, lparam);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(bar, w, s, lparam);
      return 0;
    case WM_LBUTTONUP:
      ReleaseBar(bar, Vertical(w), &s->press, s->track_pos);
      return 0;
    case WM_CAPTURECHANGED:
      s->press = BarPress{};
      return 0;
    case WM_KEYDOWN:
      if (OnKey(bar, s, static_cast<int>(wparam))) return 0;
      break;
    case WM_KEYUP:
      if (static_cast<int>(wparam) == VK_SHIFT || static_cast<int>(wparam) == VK_CONTROL) break;
      Tell(bar, SB_ENDSCROLL, 0);
      return 0;
    case SBM_SETPOS: {
      const int old = s->pos;
      s->pos = static_cast<int>(wparam);
      Clamp(s);
      if (lparam) InvalidateRect(bar, nullptr, FALSE);
      return old;
    }
    case SBM_GETPOS:
      return s->pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int old = s->pos;
      if (!SetRange(s, static_cast<int>(wparam), static_cast<int>(lparam))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      Clamp(s);
      if (message == SBM_SETRANGEREDRAW) InvalidateRect(bar, nullptr, FALSE);
      return s->pos != old ? old : 0;
    }
    case SBM_GETRANGE:
      if (auto* p = reinterpret_cast<int*>(wparam)) *p = s->min;
      if (auto* p = reinterpret_cast<int*>(lparam)) *p = s->max;
      return 0;
    case SBM_SETSCROLLINFO:
      return SetInfo(bar, s, reinterpret_cast<const SCROLLINFO*>(lparam),
                     static_cast<BOOL>(wparam));
    case SBM_GETSCROLLINFO:
      return GetInfo(s, reinterpret_cast<SCROLLINFO*>(lparam));
    case SBM_ENABLE_ARROWS: {
      const UINT want = static_cast<UINT>(wparam) & ESB_DISABLE_BOTH;
      if (want == s->arrows) return FALSE;
      s->arrows = want;
      InvalidateRect(bar, nullptr, FALSE);
      return TRUE;
    }
  }
  return DefWindowProcW(bar, message, wparam, lparam);
}

bool ScrollBarPoint(HWND bar, ScrollPart part, POINT* out) {
  WindowRecord* w = LookupAny(bar);
  if (w == nullptr || ClassNameOf(bar) != "SCROLLBAR") return false;
  const ScrollState* s = S(w);
  const Layout l = Lay(w, s, s->pos);
  int at = 0;
  switch (part) {
    case ScrollPart::kLineUp:
      at = l.arrow / 2;
      break;
    case ScrollPart::kLineDown:
      at = l.length - 1 - l.arrow / 2;
      break;
    case ScrollPart::kPageUp:
      if (l.thumb_at <= l.track_start) return false;
      at = (l.track_start + l.thumb_at) / 2;
      break;
    case ScrollPart::kPageDown:
      if (l.thumb_at + l.thumb >= l.track_start + l.track_length) return false;
      at = (l.thumb_at + l.thumb + l.track_start + l.track_length) / 2;
      break;
    case ScrollPart::kThumb:
      if (l.track_length <= l.thumb) return false;
      at = l.thumb_at + l.thumb / 2;
      break;
  }
  *out = AlongBar(bar, Vertical(w), at);
  return true;
}

bool ScrollBarThumbPoint(HWND bar, int pos, POINT* out) {
  WindowRecord* w = LookupAny(bar);
  if (w == nullptr || ClassNameOf(bar) != "SCROLLBAR") return false;
  const ScrollState* s = S(w);
  if (pos < s->min || pos > MaxPos(s)) return false;
  const Layout l = Lay(w, s, pos);
  if (l.track_length <= l.thumb) return false;
  // A track with fewer pixels than positions cannot show every position:
  // take the start nearest the drawn one that a drag reads back as `pos`,
  // and none when no pixel stands for it (a drag would land beside it).
  const int room = l.track_length - l.thumb;
  int start = -1;
  for (int d = 0; d <= room && start < 0; ++d) {
    for (const int at : {l.thumb_at - d, l.thumb_at + d}) {
      if (at < l.track_start || at > l.track_start + room) continue;
      if (PosAt(l, s, at) == pos) {
        start = at;
        break;
      }
    }
  }
  if (start < 0) return false;
  *out = AlongBar(bar, Vertical(w), start + l.thumb / 2);
  return true;
}

}  // namespace platform::user

using platform::user::ControlBar;

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw) {
  HWND h = ControlBar(window, bar);
  if (h == nullptr) return 0;
  return static_cast<int>(SendMessageW(h, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw),
                                       reinterpret_cast<LPARAM>(info)));
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info) {
  HWND h = ControlBar(window, bar);
  if (h == nullptr) return FALSE;
  return static_cast<BOOL>(SendMessageW(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
  HWND h = ControlBar(window, bar);
  if (h == nullptr) return 0;
  return static_cast<int>(
      SendMessageW(h, SBM_SETPOS, static_cast<WPARAM>(pos), static_cast<LPARAM>(redraw)));
}

int GetScrollPos(HWND window, int bar) {
  HWND h = ControlBar(window, bar);
  if (h == nullptr) return 0;
  return static_cast<int>(SendMessageW(h, SBM_GETPOS, 0, 0));
}

BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw) {
  HWND h = ControlBar(window, bar);
  if (h == nullptr) return FALSE;
  if (static_cast<int64_t>(max) - min > INT_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SendMessageW(h, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(min),
               static_cast<LPARAM>(max));
  return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* min, int* max) {
  HWND h = ControlBar(window, bar);
  if (h == nullptr || min == nullptr || max == nullptr) return FALSE;
  SendMessageW(h, SBM_GETRANGE, reinterpret_cast<WPARAM>(min), reinterpret_cast<LPARAM>(max));
  return TRUE;
}

BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows) {
  HWND h = ControlBar(window, static_cast<int>(bar));
  if (h == nullptr) return FALSE;
  return static_cast<BOOL>(SendMessageW(h, SBM_ENABLE_ARROWS, arrows, 0));
}
