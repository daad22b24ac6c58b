// Messages and timers of a thread, on the pinned clock.
//
// SendMessageW calls the window procedure at once; PostMessageW queues. A
// thread's queue hands out, in this order: posted messages (first in, first
// out), then WM_QUIT once PostQuitMessage was called, then WM_PAINT for a
// window with an update region, then WM_TIMER for a timer that is due. So
// WM_PAINT and WM_TIMER come only when nothing is posted, and a timer has at
// most one WM_TIMER pending: its next one is due an elapse after it fired.
//
// Time is the platform tick (GetTickCount). During a run (step_engine.h) the
// tick is pinned at the run's start and moves only with the script's `wait`,
// so timers fire where the script says and runs repeat.
//
// An idle queue is where input comes from: GetMessageW on an idle queue asks
// the thread's input source (the step engine) for its next step. Without a
// source, or once the run has failed, an idle GetMessageW returns 0 as if
// WM_QUIT had come, so no loop waits for ever. A loop that stays busy for
// kMaxBusyMessages messages in a row fails the run the same way.
#ifndef PLATFORM_USER_MESSAGE_QUEUE_H_
#define PLATFORM_USER_MESSAGE_QUEUE_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user/user_types.h"

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
// 1 for a message, 0 for WM_QUIT (or a loop that must end), -1 on a bad
// argument. `window`, `first` and `last` filter as Windows does (0 for all).
BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last);
BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// Posted messages, WM_PAINT and due timers are waiting.
DWORD GetQueueStatus(UINT flags);

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

namespace platform::user {

inline constexpr int kMaxBusyMessages = 10000;

// Where an idle loop gets its input; the step engine is one.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Called by a message loop whose queue is idle. Returns true when it did
  // something (posted input, moved the clock, ended a loop); false when it
  // has nothing more, after which the loop ends.
  virtual bool OnIdle() = 0;
  // The run has failed: every loop ends with its cancel value.
  virtual bool Failed() const = 0;
  // A loop did not get idle within kMaxBusyMessages.
  virtual void BusyLoop() = 0;
  // The answer to a message box (one of `buttons`, IDOK...), or -1 when
  // there is none; the source then fails the run.
  virtual int AnswerBox(std::u16string_view caption, std::u16string_view text,
                        const std::vector<int>& buttons) = 0;
  // The command chosen in a pop-up menu: one of `items`' ids, 0 for a menu
  // dismissed, -1 when there is no answer (the source then fails the run).
  struct MenuChoice {
    UINT id = 0;
    std::u16string text;  // as the user reads it, without '&'
    bool enabled = true;
  };
  virtual int AnswerMenu(const std::vector<MenuChoice>& /*items*/) { return -1; }
};

// The thread's input source (null for none); returns the previous one.
InputSource* SetInputSource(InputSource* source);
InputSource* CurrentInputSource();

// The tick of the next due timer of this thread after `now`, if any; the
// step engine's `wait` moves the clock timer by timer.
bool NextTimerDue(DWORD now, DWORD until, DWORD* due);
// Sees every message sent to a window of this thread (posted false) and
// every one taken from its queue (posted true), dispatched or not. One a thread;
// an empty function removes it.
using MessageHook = std::function<void(const MSG& msg, bool posted)>;
void SetMessageHook(MessageHook hook);

// Posted messages of this thread not yet taken.
size_t PostedCount();
// Drops this thread's queue, timers and quit flag (a run's end).
void ResetThreadQueue();
// True when the loop should stop now: the run failed.
bool LoopMustEnd();
// The next message for a modal loop: as GetMessageW, false when the loop
// must end (no input left, a failed run, or WM_QUIT, which is reposted so
// that the loop outside sees it too).
bool ModalGetMessage(MSG* msg);

}  // namespace platform::user

#endif  // PLATFORM_USER_MESSAGE_QUEUE_H_
