// The step engine: runs an input script (ui_script.h) against the windows
// of its thread, one step each time a message loop is idle.
//
// A run pins the platform tick at its start (the mechanism behind
// FixedTick); only `wait` moves it, timer by timer, so every WM_TIMER comes
// at its tick and runs repeat. Steps act on the innermost modal dialog (or
// the active window): mouse steps post button messages at the control's
// centre (or X Y in it) to the window under the point, or to the capture;
// `key` posts WM_KEYDOWN, WM_CHAR for keys that type one, and WM_KEYUP to
// the focus, with Ctrl and Shift down meanwhile; `check` clicks a check box
// or radio button until it is as asked; `press` clicks a button; `answer`
// queues the answer of the next message box (whose text holds TEXT, with
// `if`); `menu` the command of the next pop-up menu (menu.h); `show` hands
// the dialog (or the controls named) to the printer.
//
// Fail, never hang: a step at a missing, hidden or disabled control, a
// message box without an answer, a loop busy past kMaxBusyMessages, or a
// script ending while a loop still waits for input fails the run with
// "FILE:LINE: reason"; every loop then ends with its cancel value; so does
// `png` in a run without pictures.
//
// Hosts: on a property sheet the control steps act on the current page
// (then on the frame, whose buttons a page added send their commands to
// the current page), `press ok|cancel|apply|help` on the frame's buttons;
// a nested sheet or dialog opened over a page is the innermost one until
// it closes; and `page P` clicks the tab of the page with that template id,
// identifier name or caption. `file "NAME" [type N]` acts on the open file
// dialog: picks type N (from 1) in its type combo as the user does, puts
// NAME into its name box and clicks OK; a dialog that stays open takes the
// next `file` step.
//
// The control steps act as a user would (step_controls.cc): `type` puts
// the focus on an edit (or a drop-down combo's edit) with the caret after
// its text and posts one WM_CHAR per character (\n is Enter, \b Backspace,
// \t Tab, as keys); `select` clicks the item of a list, drops a combo and
// clicks the item in its list, or clicks a tree's item (its parents
// expanded first); `scroll` clicks a scroll bar's arrows or track, drags
// its thumb to N, or presses Home/End (a trackbar takes the arrow keys for
// lines); `tab` clicks a tab; `clipboard` puts a text on the clipboard. A
// step at a control of another kind, or at an item, tab or position the
// control lacks, fails the run at its line.
#ifndef PLATFORM_USER_STEP_ENGINE_H_
#define PLATFORM_USER_STEP_ENGINE_H_

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/user/message_queue.h"
#include "platform/user/ui_events.h"
#include "platform/user/ui_script.h"

namespace platform::user {

class StepEngine : public InputSource, public EventSink {
 public:
  struct Options {
    // The control id an identifier name stands for in a dialog, nullopt for
    // a name not known there.
    std::function<std::optional<int>(int dialog_id, const std::string& name)> resolve;
    // The identifier name of a dialog id ("-" when none).
    std::function<std::string(int dialog_id)> name_of;
    // Each event line and each line `show` prints.
    std::function<void(const std::string&)> out;
    // Prints a window: the dialog (empty list) or the controls named.
    std::function<void(HWND window, const std::vector<HWND>& controls)> show;
    // Called once, when a loop is first idle, before the first step.
    std::function<void()> start;
    // `png FILE`: writes a picture of the window; false with a reason.
    std::function<bool(HWND window, const std::string& file, std::string* error)> picture;
  };

  // Installs itself as the thread's input source and event sink and pins
  // the tick; the destructor undoes both.
  StepEngine(Script script, Options options);
  ~StepEngine() override;
  StepEngine(const StepEngine&) = delete;
  StepEngine& operator=(const StepEngine&) = delete;

  bool OnIdle() override;
  bool Failed() const override { return !error_.empty(); }
  void BusyLoop() override;
  int AnswerBox(std::u16string_view caption, std::u16string_view text,
                const std::vector<int>& buttons) override;
  int AnswerMenu(const std::vector<MenuChoice>& items) override;
  void Event(const std::string& line) override;
  std::string NameOf(int id) const override;

  // After the loops ended: fails the run for steps never taken and answers
  // never asked for. True when the run succeeded.
  bool Finish();
  // "FILE:LINE: reason", empty while the run is good.
  const std::string& error() const { return error_; }
  // The step the next idle takes, or works on; null once every step was
  // taken.
  const Step* next_step() const {
    return next_ < script_.steps.size() ? &script_.steps[next_] : nullptr;
  }
  // Fails the run at a line (the first failure counts).
  void Fail(int line, const std::string& reason);

 private:
  struct Input {
    UINT message;
    bool to_focus;  // keys: the focus window; mouse: the window under pt
    HWND target;    // a control aimed at by a mouse step (null: by point)
    POINT pt;       // screen point of a mouse message
    WPARAM wparam;
    int key;  // virtual key of a key message
  };
  struct Answer {
    int line;
    int id;
    std::string word;
    bool has_text;
    std::string text;
  };

  bool TakeStep(const Step& step);
  bool PostNextInput();
  HWND Dialog() const;
  HWND FindControl(const Step& step, const std::string& c, bool usable);
  void QueueClick(HWND control, const Step& step, bool right, bool dbl);
  void QueueKey(int vk, bool ctrl, bool shift);
  bool StepCheck(const Step& step);
  bool StepWait(const Step& step);
  bool StepMouse(const Step& step);
  bool StepType(const Step& step);
  bool StepSelect(const Step& step);
  bool StepSelectList(const Step& step, HWND list, int index);
  bool StepSelectCombo(const Step& step, HWND combo, int index);
  bool StepSelectTree(const Step& step, HWND tree);
  bool StepSelectListView(const Step& step, HWND view);
  bool StepScroll(const Step& step);
  bool StepScrollList(const Step& step, HWND list);
  bool StepTab(const Step& step);
  bool StepClipboard(const Step& step);
  bool StepPage(const Step& step);
  bool StepFile(const Step& step);
  void QueueClickAt(HWND control, POINT client);
  void QueueDrag(HWND control, POINT from, POINT to);
  // The control's class when it is one of `classes`; else fails the step.
  bool ControlOfKind(const Step& step, HWND control, std::initializer_list<const char*> classes,
                     const char* what);

  Script script_;
  Options options_;
  size_t next_ = 0;
  std::deque<Input> pending_;
  std::vector<Answer> answers_;
  std::deque<Step> menus_;  // `menu` steps taken before their menu came
  std::optional<DWORD> wait_until_;
  int check_clicks_ = 0;
  LRESULT check_state_ = 0;  // the box's state before the last click
  bool checking_ = false;
  bool selecting_ = false;  // a combo's list was dropped for a `select`
  std::string error_;
  bool tick_was_pinned_ = false;
  bool started_ = false;
  InputSource* old_source_ = nullptr;
  EventSink* old_sink_ = nullptr;
};

}  // namespace platform::user

#endif  // PLATFORM_USER_STEP_ENGINE_H_
