// Rectangles, showing, enabling, painting flags, focus and capture.
//
// A window has no non-client area here: its client area is the whole
// window, so a dialog's rectangle is its template's size in pixels.
#include <algorithm>

#include "platform/base/last_error.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint_provider.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"

using platform::user::Lookup;
using platform::user::LookupAny;
using platform::user::Thread;
using platform::user::WindowRecord;

namespace {

// The screen position of a window's client origin.
POINT Origin(const WindowRecord* w) {
  POINT p{0, 0};
  // The sum runs through the top-level window's own rectangle, which is in screen coordinates.
  // With a top-level window at (100, 50) and a child at (10, 20) in it, the child's origin is
  // (110, 70).
  for (; w != nullptr; w = w->parent != nullptr ? LookupAny(w->parent) : nullptr) {
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  return p;
}

// Client coordinates start at (0, 0), so only the extent of the stored rectangle matters; its
// position is relative to the parent.
RECT ClientOf(const WindowRecord* w) {
  return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

// Inverted rectangles count as empty too. Clipping two rectangles that don't meet yields one, for
// example left 50 with right 40.
bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Adds a part of the client area (null: all of it) to the update region;
// children that lie under it follow with their parts.
void InvalidatePart(WindowRecord* w, const RECT* part, bool erase) {
  // A hidden window records nothing, and its children are not visited either. ShowWindow
  // invalidates the whole window when it appears, so no painting is lost.
  if (!(w->style & WS_VISIBLE)) return;
  RECT add = ClientOf(w);
  if (part != nullptr) {
    add.left = std::max(add.left, part->left);
    add.top = std::max(add.top, part->top);
    add.right = std::min(add.right, part->right);
    add.bottom = std::min(add.bottom, part->bottom);
  }
  if (EmptyRect(add)) return;
  // The region is a single rectangle, so a second part widens it to the box around both:
  // (0,0,10,10) and (50,50,60,60) become (0,0,60,60). An empty stored rectangle is left out, as
  // its zeros would pull the box to the origin.
  if (w->update && !EmptyRect(w->update_rect)) {
    add.left = std::min(add.left, w->update_rect.left);
    add.top = std::min(add.top, w->update_rect.top);
    add.right = std::max(add.right, w->update_rect.right);
    add.bottom = std::max(add.bottom, w->update_rect.bottom);
  }
  w->update = true;
  w->update_rect = add;
  // An erase request sticks: a later invalidation without erase must not cancel one still waiting.
  w->erase = w->erase || erase;
  for (HWND c : w->children) {
    WindowRecord* r = LookupAny(c);
    if (r == nullptr) continue;
    // The widened box, not just the new part, is moved into the child's client coordinates. For a
    // child at (20, 30), a box of (0,0,100,100) becomes (-20,-30,80,70), and the recursive call
    // clips it to the child's own area.
    const RECT in_child{add.left - r->rect.left, add.top - r->rect.top, add.right - r->rect.left,
                        add.bottom - r->rect.top};
    InvalidatePart(r, &in_child, erase);
  }
}

void Invalidate(WindowRecord* w) { InvalidatePart(w, nullptr, true); }

// The window a rectangle is asked of, from any thread (the taskbar is
// nobody's); null with the last error set.
WindowRecord* RectOf(HWND window, const RECT* out) {
  WindowRecord* w = LookupAny(window);
  if (w == nullptr || out == nullptr) {
    SetLastError(w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return w;
}

// Moves a point by the window's client origin, `sign` times.
BOOL ShiftByOrigin(HWND window, POINT* point, int sign) {
  WindowRecord* w = LookupAny(window);
  // Unlike RectOf, this failure leaves the last error as it was.
  if (w == nullptr || point == nullptr) return FALSE;
  const POINT o = Origin(w);
  point->x += sign * o.x;
  point->y += sign * o.y;
  return TRUE;
}

}  // namespace

// Gives screen coordinates: the origin comes from the whole parent chain, the size from the stored
// rectangle, which for a child is relative to its parent.
BOOL GetWindowRect(HWND window, RECT* out) {
  WindowRecord* w = RectOf(window, out);
  if (w == nullptr) return FALSE;
  const POINT o = Origin(w);
  *out = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* out) {
  WindowRecord* w = RectOf(window, out);
  if (w == nullptr) return FALSE;
  *out = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return FALSE;
  RECT r = w->rect;
  // The right and bottom edges are worked out while the old left and top are still there to give
  // the size. Moving (10,10,110,60) to (30, 20) gives right 30+100=130 and bottom 20+50=70. The
  // sizing step below then starts from the new corner.
  if (!(flags & SWP_NOMOVE)) {
    r.right = x + (r.right - r.left);
    r.bottom = y + (r.bottom - r.top);
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(cx, 0);
    r.bottom = r.top + std::max(cy, 0);
  }
  // Compared before the record is overwritten, so WM_SIZE and WM_MOVE go out just for a real
  // change.
  const bool moved = r.left != w->rect.left || r.top != w->rect.top;
  const bool sized = r.right - r.left != w->rect.right - w->rect.left ||
                     r.bottom - r.top != w->rect.bottom - w->rect.top;
  w->rect = r;
  if (!(flags & SWP_NOZORDER) && w->parent != nullptr) {
    // Index 0 is the top of the z-order. The window is taken out before its new place is looked
    // up, so it can't appear twice: in A, B, C, placing A after C gives B, C, A. An `after` that
    // is not among the siblings puts it at the bottom.
    std::vector<HWND>& sib = LookupAny(w->parent)->children;
    std::erase(sib, window);
    if (after == HWND_BOTTOM) {
      sib.push_back(window);
    } else if (after == HWND_TOP) {
      sib.insert(sib.begin(), window);
    } else {
      auto it = std::find(sib.begin(), sib.end(), after);
      sib.insert(it == sib.end() ? sib.end() : it + 1, window);
    }
  }
  // The messages can run code that destroys the window, so from here on the local `r` and the
  // handle are used, not `w`. The new rectangle is already stored when the handlers run.
  if (sized) SendMessageW(window, WM_SIZE, 0, MAKELPARAM(r.right - r.left, r.bottom - r.top));
  if (moved) SendMessageW(window, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER makes the null `after` irrelevant. Changing the rectangle marks nothing for
  // painting by itself, so the repaint is asked for separately below.
  if (!SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE))
    return FALSE;
  if (repaint) InvalidateRect(window, nullptr, TRUE);
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) { return ShiftByOrigin(window, point, -1); }

BOOL ClientToScreen(HWND window, POINT* point) { return ShiftByOrigin(window, point, 1); }

// A null or desktop handle stands for screen coordinates, origin (0, 0). From an origin of (100,
// 50) to one of (30, 20) the shift is (70, 30), so (5, 5) becomes (75, 35); the result packs 70 in
// the low word and 30 in the high word. An unknown window returns 0 with the points untouched, but
// 0 is also the answer for equal origins.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from != nullptr && from != GetDesktopWindow()) {
    WindowRecord* w = LookupAny(from);
    if (w == nullptr) return 0;
    a = Origin(w);
  }
  if (to != nullptr && to != GetDesktopWindow()) {
    WindowRecord* w = LookupAny(to);
    if (w == nullptr) return 0;
    b = Origin(w);
  }
  const LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL PtInRect(const RECT* rect, POINT p) {
  // The right and bottom edges are outside, so adjoining rectangles never both claim a point and
  // an empty one holds none.
  return rect != nullptr && p.x >= rect->left && p.x < rect->right && p.y >= rect->top &&
         p.y < rect->bottom;
}

HWND ChildWindowFromPoint(HWND parent, POINT p) {
  WindowRecord* w = Lookup(parent);
  if (w == nullptr) return nullptr;
  RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  if (!PtInRect(&client, p)) return nullptr;
  // Looks at direct children from the top of the z-order down. Their rectangles are already in the
  // parent's client coordinates, as `p` is. Hidden and disabled children are found here, which
  // WindowFromPoint does not do.
  for (HWND c : w->children) {
    WindowRecord* r = LookupAny(c);
    if (r != nullptr && PtInRect(&r->rect, p)) return c;
  }
  return parent;
}

HWND WindowFromPoint(POINT p) {
  // The active window's tree first, then the other visible top-level ones.
  platform::user::ThreadWindows& th = Thread();
  HWND top = th.active;
  RECT r;
  if (top == nullptr || !IsWindowVisible(top) || !GetWindowRect(top, &r) || !PtInRect(&r, p))
    return nullptr;
  HWND cur = top;
  // Goes down one level per round into the topmost child that accepts the point, and ends at the
  // window none of whose children does.
  for (;;) {
    WindowRecord* w = LookupAny(cur);
    HWND next = nullptr;
    for (HWND c : w->children) {
      WindowRecord* k = LookupAny(c);
      RECT kr;
      // Hidden and disabled windows are not found; one answering
      // HTTRANSPARENT (a group box, a plain static) lets the point through.
      if (k != nullptr && (k->style & WS_VISIBLE) && !(k->style & WS_DISABLED) &&
          GetWindowRect(c, &kr) && PtInRect(&kr, p) &&
          SendMessageW(c, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) != HTTRANSPARENT) {
        next = c;
        break;
      }
    }
    if (next == nullptr) return cur;
    cur = next;
  }
}

BOOL ShowWindow(HWND window, int command) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return FALSE;
  const BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  const bool show = command != SW_HIDE;
  // No change of state means no message, no repaint and no activation, even for a command that
  // would otherwise activate.
  if (show == static_cast<bool>(was)) return was;
  SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window, and `w` must not be touched then.
  if (!IsWindow(window)) return was;
  if (show) {
    // The style bit has to be set first, because InvalidatePart ignores a hidden window.
    w->style |= WS_VISIBLE;
    Invalidate(w);
    if (w->parent == nullptr && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
      SetActiveWindow(window);
  } else {
    w->style &= ~WS_VISIBLE;
    // A hidden window has nothing to paint, so its pending update is dropped.
    w->update = false;
    w->update_rect = {};
    w->erase = false;
    platform::user::ThreadWindows& th = Thread();
    if (w->parent == nullptr && th.active == window) {
      // Cleared before the owner is activated, so SetActiveWindow sees no old window and sends the
      // hidden one no deactivation message.
      th.active = nullptr;
      if (w->owner != nullptr && IsWindowEnabled(w->owner)) SetActiveWindow(w->owner);
    }
  }
  return was;
}

BOOL IsWindowVisible(HWND window) {
  // True just when the chain of visible windows reaches one without a parent; a parent that can't
  // be looked up makes the answer FALSE.
  for (WindowRecord* w = LookupAny(window); w != nullptr;
       w = w->parent != nullptr ? LookupAny(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (w->parent == nullptr) return TRUE;
  }
  return FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return FALSE;
  const BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // Returns the former disabled state, as the changing path does: TRUE means the window was
  // disabled.
  if (static_cast<bool>(enable) == !was_disabled) return was_disabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    platform::user::ThreadWindows& th = Thread();
    // Focus is given up when it is on the window or anywhere below it, since a disabled parent
    // blocks its children too. The capture is given up just when the window itself holds it.
    if (th.focus == window || (th.focus != nullptr && IsChild(window, th.focus))) SetFocus(nullptr);
    if (th.capture == window) ReleaseCapture();
  }
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  // The messages above may have destroyed the window.
  if (WindowRecord* again = LookupAny(window)) Invalidate(again);
  return was_disabled;
}

BOOL IsWindowEnabled(HWND window) {
  WindowRecord* w = LookupAny(window);
  return w != nullptr && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return FALSE;
  InvalidatePart(w, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return FALSE;
  // The region is kept as one rectangle: a part validated off one of its
  // edges shrinks it, a part that covers it ends it, a hole in it is
  // painted anyway.
  RECT& u = w->update_rect;
  if (rect == nullptr || (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right &&
                          rect->bottom >= u.bottom)) {
    w->update = false;
    w->update_rect = {};
    w->erase = false;
    return TRUE;
  }
  // Cutting an edge off leaves a rectangle only if the part spans the other direction fully. With
  // (0,0,100,80) pending, validating (0,0,100,30) leaves (0,30,100,80), while validating
  // (0,0,50,30) changes nothing.
  const bool spans_x = rect->left <= u.left && rect->right >= u.right;
  const bool spans_y = rect->top <= u.top && rect->bottom >= u.bottom;
  if (spans_x && rect->top <= u.top && rect->bottom > u.top) u.top = rect->bottom;
  if (spans_x && rect->bottom >= u.bottom && rect->top < u.bottom) u.bottom = rect->top;
  if (spans_y && rect->left <= u.left && rect->right > u.left) u.left = rect->right;
  if (spans_y && rect->right >= u.right && rect->left < u.right) u.right = rect->left;
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return FALSE;
  // The update flag is not cleared here. It stays set until ValidateRect, ClearUpdate or hiding
  // the window resets it, so a WM_PAINT handler has to lead to one of these.
  if (w->update) SendMessageW(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* out, BOOL /*erase*/) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return FALSE;
  if (out != nullptr) *out = w->update ? w->update_rect : RECT{0, 0, 0, 0};
  return w->update ? TRUE : FALSE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, void* /*region*/, UINT flags) {
  WindowRecord* w = Lookup(window);
  if (w == nullptr) return FALSE;
  if (flags & RDW_INVALIDATE) InvalidatePart(w, rect, (flags & RDW_ERASE) != 0);
  if (flags & RDW_VALIDATE) ValidateRect(window, rect);
  if (flags & RDW_FRAME) SendMessageW(window, WM_NCPAINT, 1, 0);
  if (flags & RDW_UPDATENOW) {
    // Parents first, then children bottom of the z-order first, so what
    // lies on top is painted last.
    UpdateWindow(window);
    if (!IsWindow(window)) return TRUE;
    if (flags & RDW_ALLCHILDREN) {
      // Works on a copy, because paint handlers may add, remove or reorder children during the
      // loop. Each handle is checked again for the same reason. The invalidate and validate flags
      // are stripped for the children: InvalidatePart has already given them their parts, and a
      // null rectangle would mark them whole.
      const std::vector<HWND> children = w->children;
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (IsWindow(*it) && IsWindowVisible(*it))
          RedrawWindow(*it, nullptr, nullptr, (flags & ~(RDW_INVALIDATE | RDW_VALIDATE)));
      }
    }
  }
  return TRUE;
}

namespace platform::user {

bool UpdateState(HWND window, RECT* rect, bool* erase) {
  WindowRecord* w = LookupAny(window);
  // With no update pending, the outputs are left untouched.
  if (w == nullptr || !w->update) return false;
  if (rect != nullptr) *rect = w->update_rect;
  if (erase != nullptr) *erase = w->erase;
  return true;
}

void ClearUpdate(HWND window) {
  if (WindowRecord* w = LookupAny(window)) {
    w->update = false;
    w->update_rect = {};
    w->erase = false;
  }
}

void ClearErase(HWND window) {
  // Drops just the erase request; the region stays pending for painting.
  if (WindowRecord* w = LookupAny(window)) w->erase = false;
}

bool ClientAreaInTop(HWND window, POINT* origin, RECT* shown) {
  const WindowRecord* w = LookupAny(window);
  if (w == nullptr) return false;
  // Carried up one parent at a time into its client coordinates and cut
  // to its client area; an empty part stays empty on the way.
  RECT r = ClientOf(w);
  POINT at{0, 0};
  // The top-level window's own position is never added, so the results are in its client
  // coordinates, not the screen's. A child at left 80, 50 wide, in a parent 100 wide shows 80 to
  // 100; `at` keeps the uncut origin of 80.
  while (w->parent != nullptr) {
    const WindowRecord* p = LookupAny(w->parent);
    if (p == nullptr) return false;
    at = POINT{at.x + w->rect.left, at.y + w->rect.top};
    r = RECT{r.left + w->rect.left, r.top + w->rect.top, r.right + w->rect.left,
             r.bottom + w->rect.top};
    const RECT client = ClientOf(p);
    r = RECT{std::max(r.left, client.left), std::max(r.top, client.top),
             std::min(r.right, client.right), std::min(r.bottom, client.bottom)};
    w = p;
  }
  if (origin != nullptr) *origin = at;
  if (shown != nullptr) *shown = EmptyRect(r) ? RECT{} : r;
  return true;
}

bool IsWindowDrawn(HWND window) {
  for (const WindowRecord* w = LookupAny(window); w != nullptr;
       w = w->parent != nullptr ? LookupAny(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return false;
  }
  RECT shown{};
  // Stricter than IsWindowVisible: a window whose styles are all visible but which lies wholly
  // outside a parent's client area is not drawn.
  return ClientAreaInTop(window, nullptr, &shown) && !EmptyRect(shown);
}

}  // namespace platform::user

HWND SetFocus(HWND window) {
  platform::user::ThreadWindows& th = Thread();
  const HWND old = th.focus;
  if (window != nullptr) {
    WindowRecord* w = Lookup(window);
    if (w == nullptr) return nullptr;
    // Refusing a disabled window leaves the present focus where it is.
    if (w->style & WS_DISABLED) return nullptr;
    if (window == old) return old;
    const HWND top = GetAncestor(window, GA_ROOT);
    if (th.active != top) SetActiveWindow(top);
    // Activating the top-level window sends messages, whose handlers may destroy this window or
    // already have moved the focus to it; both cases end here.
    if (!IsWindow(window)) return nullptr;
  }
  if (window == th.focus) return old;
  // Stored before the messages, so GetFocus in either handler gives the new window.
  th.focus = window;
  if (old != nullptr && IsWindow(old))
    SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  // If the WM_KILLFOCUS handler moved the focus elsewhere, this window no longer has it and must
  // not be told that it does.
  if (window != nullptr && th.focus == window && IsWindow(window))
    SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return Thread().focus; }

HWND GetActiveWindow() { return Thread().active; }

HWND SetActiveWindow(HWND window) {
  platform::user::ThreadWindows& th = Thread();
  const HWND old = th.active;
  if (window != nullptr && Lookup(window) == nullptr) return nullptr;
  if (window == old) return old;
  // Stored before both messages, so a handler asking GetActiveWindow sees the new window. The old
  // window hears of it first, with 0 for deactivated, then the new one with 1.
  th.active = window;
  if (old != nullptr && IsWindow(old))
    SendMessageW(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(window));
  if (window != nullptr && IsWindow(window))
    SendMessageW(window, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
  return old;
}

HWND SetCapture(HWND window) {
  platform::user::ThreadWindows& th = Thread();
  if (window != nullptr && Lookup(window) == nullptr) return nullptr;
  const HWND old = th.capture;
  th.capture = window;
  // Capturing again with the same window sends nothing, as it loses nothing.
  if (old != nullptr && old != window && IsWindow(old))
    SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL ReleaseCapture() {
  platform::user::ThreadWindows& th = Thread();
  const HWND old = th.capture;
  // Cleared before the message, so a handler that calls ReleaseCapture again finds no holder and
  // the calls don't recurse.
  th.capture = nullptr;
  if (old != nullptr && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return Thread().capture; }
