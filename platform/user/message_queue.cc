/*
 * Gives each thread its message queue, timers and message loop calls. Sent messages go straight to
 * the window procedure, while GetMessageW and PeekMessageW both draw from Take, which picks among
 * posted messages, the quit flag, windows that need painting and due timers. WM_PAINT and WM_TIMER
 * are never stored: they are made at the moment of asking from window and timer state. When Take
 * finds nothing, GetMessageW asks the input source for more and tries again, and it ends the loop
 * when there is none. All of the state is per thread.
 */
#include "platform/user/message_queue.h"

#include <algorithm>

#include "platform/base/last_error.h"
#include "platform/system/sysinfo.h"  // GetTickCount
#include "platform/user/paint_provider.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"

namespace {

inline constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;
// As the system's own limit of posted messages a thread may have waiting.
inline constexpr size_t kMaxPosted = 10000;

// Per-thread state kept apart from ThreadWindows, so ResetThreadQueue leaves the source and the
// hook in place.
struct Hooks {
  // Not owned: whoever sets it must keep it alive until it is replaced.
  platform::user::InputSource* source = nullptr;
  platform::user::MessageHook hook;
  bool out_of_input = false;  // the last GetMessageW ended for want of input
};

Hooks& H() {
  thread_local Hooks hooks;
  return hooks;
}

// The signed difference keeps the test right when the 32-bit tick wraps: now 0x00000005 and due
// 0xFFFFFFF0 differ by 21, so the timer is due. It holds while the two are less than 2^31 ms
// apart.
bool Due(DWORD now, DWORD due) { return static_cast<int32_t>(now - due) >= 0; }

// A window filter also lets its descendants through. The message range includes both ends, and 0
// with 0 means no range.
bool Matches(const MSG& m, HWND window, UINT first, UINT last) {
  if (window != nullptr && m.hwnd != window && !IsChild(window, m.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// Time and cursor position are taken here, so a posted message carries those of its posting, not
// of its retrieval.
MSG Make(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG m{};
  m.hwnd = w;
  m.message = message;
  m.wParam = wparam;
  m.lParam = lparam;
  m.time = GetTickCount();
  m.pt = platform::user::Thread().cursor_pos;
  return m;
}

// A visible window of this thread that waits for WM_PAINT, parents first.
HWND NeedsPaint(HWND root) {
  platform::user::WindowRecord* w = platform::user::LookupAny(root);
  // A hidden window ends the search of its whole subtree, since its children cannot be seen
  // either.
  if (w == nullptr || !(w->style & WS_VISIBLE)) return nullptr;
  if (w->update) return root;
  for (HWND c : w->children)
    if (HWND p = NeedsPaint(c)) return p;
  return nullptr;
}

// Takes (or, without `remove`, looks at) the next message in queue order.
bool Take(MSG* msg, HWND window, UINT first, UINT last, bool remove) {
  platform::user::ThreadWindows& th = platform::user::Thread();
  // The oldest message that passes the filter is taken, even from the middle; those passed over
  // keep their places.
  for (auto it = th.posted.begin(); it != th.posted.end(); ++it) {
    if (!Matches(*it, window, first, last)) continue;
    *msg = *it;
    if (remove) th.posted.erase(it);
    return true;
  }
  // The quit flag ignores the window and range filters, so a filtered loop ends too.
  if (th.quit) {
    *msg = Make(nullptr, WM_QUIT, static_cast<WPARAM>(th.quit_code), 0);
    if (remove) th.quit = false;
    return true;
  }
  if ((first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last)) {
    std::vector<HWND> tops;
    if (th.active != nullptr) tops.push_back(th.active);
    if (th.focus != nullptr) tops.push_back(GetAncestor(th.focus, GA_ROOT));
    if (window != nullptr) tops.push_back(GetAncestor(window, GA_ROOT));
    for (HWND top : tops) {
      if (HWND p = NeedsPaint(top);
          p != nullptr && Matches(Make(p, WM_PAINT, 0, 0), window, 0, 0)) {
        *msg = Make(p, WM_PAINT, 0, 0);
        // `remove` has no effect here: the update flag stays set until the message is dispatched,
        // so a loop that takes WM_PAINT without dispatching it is given it again.
        return true;
      }
    }
  }
  if ((first == 0 && last == 0) || (WM_TIMER >= first && WM_TIMER <= last)) {
    const DWORD now = GetTickCount();
    platform::user::Timer* best = nullptr;
    for (platform::user::Timer& t : th.timers) {
      if (!Due(now, t.due)) continue;
      if (window != nullptr && t.window != window) continue;
      // The timer longest overdue goes first; on a tie the one earlier in the list stays.
      if (best == nullptr || static_cast<int32_t>(t.due - best->due) < 0) best = &t;
    }
    if (best != nullptr) {
      *msg = Make(best->window, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc));
      // Re-armed from now, not from the old due time, so missed periods are not made up. With an
      // elapse of 100, a timer due at 1000 but taken at 1350 is next due at 1450. A mere look
      // leaves it due.
      if (remove) best->due = now + best->elapse;
      return true;
    }
  }
  return false;
}

void CallHook(const MSG& m, bool posted) {
  if (H().hook) H().hook(m, posted);
}

}  // namespace

namespace platform::user {

InputSource* SetInputSource(InputSource* source) {
  InputSource* old = H().source;
  H().source = source;
  return old;
}

InputSource* CurrentInputSource() { return H().source; }

void SetMessageHook(MessageHook hook) { H().hook = std::move(hook); }

// Finds the earliest due tick from `now` to `until`, both included. With now 1000, until 1500 and
// timers due at 900, 1200 and 1600, the first counts as 1000, the last is skipped, and *due is
// 1000. *due is written only when a timer qualifies.
bool NextTimerDue(DWORD now, DWORD until, DWORD* due) {
  bool found = false;
  for (const Timer& t : Thread().timers) {
    // A timer already due counts at `now`.
    const DWORD at = Due(now, t.due) ? now : t.due;
    if (static_cast<int32_t>(until - at) < 0) continue;
    if (!found || static_cast<int32_t>(at - *due) < 0) *due = at;
    found = true;
  }
  return found;
}

size_t PostedCount() { return Thread().posted.size(); }

// Also releases all keys and clears the busy count, so the next run does not begin with a key held
// down. Update flags live in the window records and are not touched.
void ResetThreadQueue() {
  ThreadWindows& th = Thread();
  th.posted.clear();
  th.timers.clear();
  th.quit = false;
  th.busy = 0;
  std::fill(std::begin(th.keys), std::end(th.keys), 0);
}

bool LoopMustEnd() {
  InputSource* s = H().source;
  return s != nullptr && s->Failed();
}

// Reads out_of_input right after GetMessageW, which clears the flag at the start of each valid
// call.
bool ModalGetMessage(MSG* msg) {
  const BOOL r = GetMessageW(msg, nullptr, 0, 0);
  if (r > 0) return true;
  // WM_QUIT ends this loop and is posted again for the loop outside it.
  if (r == 0 && !H().out_of_input) PostQuitMessage(static_cast<int>(msg->wParam));
  return false;
}

}  // namespace platform::user

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  platform::user::WindowRecord* w = platform::user::Lookup(window);
  if (w == nullptr) return 0;
  // The hook runs before the procedure, so messages sent from inside the procedure appear after
  // this one in a trace.
  CallHook(Make(window, message, wparam, lparam), false);
  return CallWindowProcW(w->proc, window, message, wparam, lparam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window != nullptr && platform::user::Lookup(window) == nullptr) return FALSE;
  platform::user::ThreadWindows& th = platform::user::Thread();
  if (th.posted.size() >= kMaxPosted) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  th.posted.push_back(Make(window, message, wparam, lparam));
  return TRUE;
}

// Only sets a flag, so messages already posted are still handed out first. A second call before
// WM_QUIT is taken replaces the exit code.
void PostQuitMessage(int exit_code) {
  platform::user::ThreadWindows& th = platform::user::Thread();
  th.quit = true;
  th.quit_code = exit_code;
}

BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last) {
  if (msg == nullptr || (window != nullptr && platform::user::Lookup(window) == nullptr)) {
    if (msg == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  platform::user::ThreadWindows& th = platform::user::Thread();
  Hooks& h = H();
  h.out_of_input = false;
  for (;;) {
    // Tested before taking, so after a failure the waiting messages stay in the queue and the loop
    // ends at once.
    if (h.source != nullptr && h.source->Failed()) break;
    if (Take(msg, window, first, last, true)) {
      if (msg->message == WM_QUIT) return FALSE;
      CallHook(*msg, true);
      // The count belongs to the thread, so nested loops add to the same one. Message 10001
      // without an idle moment trips it, and that message is replaced by the WM_QUIT made below.
      if (++th.busy > platform::user::kMaxBusyMessages) {
        th.busy = 0;
        if (h.source != nullptr) h.source->BusyLoop();
        break;
      }
      return TRUE;
    }
    th.busy = 0;
    // True from OnIdle means something may have changed, so the queue is tried again.
    if (h.source == nullptr || !h.source->OnIdle()) break;
  }
  // No input left: the loop ends as on WM_QUIT, marked so that a modal
  // loop does not post it on.
  h.out_of_input = true;
  *msg = Make(nullptr, WM_QUIT, 0, 0);
  return FALSE;
}

BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // An empty queue returns at once: peeking never asks the input source for a step and does not
  // count as busy.
  if (!Take(msg, window, first, last, (remove & PM_REMOVE) != 0)) return FALSE;
  if ((remove & PM_REMOVE) && msg->message != WM_QUIT) CallHook(*msg, true);
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  // Characters come with their keys from the script; nothing to make here.
  return msg != nullptr && msg->message == WM_KEYDOWN ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  platform::user::WindowRecord* w = platform::user::Lookup(msg->hwnd);
  if (w == nullptr) return 0;
  // Take puts the timer's callback in lParam; when there is one it is called in place of the
  // window procedure.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  // Without a paint provider nothing is drawn: the update region goes now.
  // With one, BeginPaint validates it; a procedure that never calls it
  // loses it after the call, so it is not painted for ever.
  const bool paint = msg->message == WM_PAINT;
  if (paint && platform::user::CurrentPaintProvider() == nullptr) w->update = false;
  const LRESULT result =
      CallWindowProcW(w->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
  // Goes by the handle; w is not used after the call, because the procedure may have destroyed the
  // window.
  if (paint) platform::user::ClearUpdate(msg->hwnd);
  return result;
}

DWORD GetQueueStatus(UINT /*flags*/) {
  MSG m;
  return Take(&m, nullptr, 0, 0, false) ? 1 : 0;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (window != nullptr && platform::user::Lookup(window) == nullptr) return 0;
  platform::user::ThreadWindows& th = platform::user::Thread();
  // As the system does: at least 10 ms, at most about 24.8 days.
  elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
  // A timer without a window gets a fresh id, and the one passed in is ignored.
  if (window == nullptr) id = th.next_timer_id++;
  const DWORD due = GetTickCount() + elapse;
  for (platform::user::Timer& t : th.timers) {
    // Setting an existing timer again replaces it in place and restarts its period.
    if (t.window == window && t.id == id) {
      t = {window, id, elapse, proc, due};
      return window == nullptr ? id : 1;
    }
  }
  th.timers.push_back({window, id, elapse, proc, due});
  // The result is nonzero on success, so id 0 of a window is reported as 1 although it is stored
  // as 0. A window's timer is therefore killed with the id passed in, a windowless one with the id
  // returned.
  return window == nullptr ? id : (id == 0 ? 1 : id);
}

// Window and id must both match. As WM_TIMER is made only on retrieval, a killed timer leaves none
// behind in the queue.
BOOL KillTimer(HWND window, UINT_PTR id) {
  platform::user::ThreadWindows& th = platform::user::Thread();
  auto it = std::find_if(th.timers.begin(), th.timers.end(), [&](const platform::user::Timer& t) {
    return t.window == window && t.id == id;
  });
  if (it == th.timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  th.timers.erase(it);
  return TRUE;
}
