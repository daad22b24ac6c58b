/*
 * Plays a parsed script into the thread's message loops, acting as both input source and event
 * sink. Each idle call first posts one message left in the pending queue; only when that is empty
 * does it go on with an unfinished step or take the one at next_. Steps turn into queued mouse and
 * key input, except those that act directly or store answers and menu choices for a later box or
 * menu. The first failure is kept, and OnIdle refuses to go on after it. Finish belongs after the
 * loops have ended, when steps or answers left over count as failures.
 */
#include "platform/user/step_engine.h"

#include <algorithm>
#include <cctype>

#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/system/sysinfo.h"
#include "platform/user/dialog.h"
#include "platform/user/file_dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"

namespace platform::user {
namespace {

// Input entries that only move a key's state carry this message.
constexpr UINT kKeyStateOnly = 0;

// The button type is a number in the low style bits, not a set of flags, so it is masked out and
// compared whole. A group box is 7 and holds every bit of BS_CHECKBOX, 2, so a bit test would take
// it for a check box.
bool IsCheckable(HWND w) {
  if (ClassNameOf(w) != "BUTTON") return false;
  const DWORD type = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Looks at the style only, since those bits mean something else in another class. The caller must
// have passed the window through IsCheckable first, as StepCheck does.
bool IsRadio(HWND w) {
  const DWORD type = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Gives the character a key types, or 0 when QueueKey is to post no WM_CHAR, as for arrows and
// function keys. Shift changes letters only: VK 'A' gives 97 without it and 65 with it, while a
// digit stays the same digit.
int CharOf(int vk, bool shift, bool ctrl) {
  // Ctrl with a letter types its control character (Ctrl+C is 3).
  if (ctrl) return vk >= 'A' && vk <= 'Z' ? vk - 'A' + 1 : 0;
  switch (vk) {
    case VK_RETURN:
      return '\r';
    case VK_ESCAPE:
      return 0x1B;
    case VK_TAB:
      return '\t';
    case VK_SPACE:
      return ' ';
    case VK_BACK:
      return 8;
  }
  if (vk >= 'A' && vk <= 'Z') return shift ? vk : vk - 'A' + 'a';
  if (vk >= '0' && vk <= '9') return vk;
  return 0;
}

}  // namespace

StepEngine::StepEngine(Script script, Options options)
    : script_(std::move(script)), options_(std::move(options)) {
  // Has to be read before PinTick, which would make the answer true in any case. The destructor
  // uses it to leave alone a pin that was there before this engine.
  tick_was_pinned_ = FixedTick().has_value();
  if (!tick_was_pinned_) PinTick(GetTickCount());
  // The previous source and sink are kept and put back by the destructor, so engines that nest on
  // one thread must end in reverse order of their start.
  old_source_ = SetInputSource(this);
  old_sink_ = SetEventSink(this);
}

StepEngine::~StepEngine() {
  SetInputSource(old_source_);
  SetEventSink(old_sink_);
  if (!tick_was_pinned_) UnpinTick();
  // A script may end with a key or button still held, for example after a mouse down step with no
  // up. Clearing the table keeps that state from reaching whatever runs next on the thread.
  std::fill(std::begin(Thread().keys), std::end(Thread().keys), 0);
}

void StepEngine::Fail(int line, const std::string& reason) {
  if (error_.empty()) error_ = script_.file + ":" + std::to_string(line) + ": " + reason;
}

void StepEngine::Event(const std::string& line) {
  if (options_.out) options_.out(line);
}

std::string StepEngine::NameOf(int id) const {
  return options_.name_of ? options_.name_of(id) : "-";
}

void StepEngine::BusyLoop() {
  const int line = next_ > 0 ? script_.steps[next_ - 1].line : 1;
  Fail(line, "the dialog is not idle after " + std::to_string(kMaxBusyMessages) + " messages");
}

HWND StepEngine::Dialog() const {
  // Asked afresh for every step and never stored, because the messages of one step may open or
  // close dialogs before the next one.
  const std::vector<HWND> modal = ModalDialogs();
  if (!modal.empty()) return modal.back();
  return GetActiveWindow();
}

// Finds a control by number or by identifier name, and fails the step itself when it returns null,
// so callers just return false. With usable set, a hidden or disabled control is refused too;
// `show` passes false so that it can print those.
HWND StepEngine::FindControl(const Step& step, const std::string& c, bool usable) {
  HWND dialog = Dialog();
  if (dialog == nullptr) {
    Fail(step.line, std::string(StepName(step.kind)) + ": no dialog is open");
    return nullptr;
  }
  // On a sheet the controls are the current page's, then the frame's.
  std::vector<HWND> places{dialog};
  if (SheetOf(dialog) == dialog) {
    // The page goes in front of the frame, so an id that both use means the page's control. The
    // error texts below then name the page's template as well, since they use places.front().
    if (HWND page = SheetCurrentPage(dialog)) places.insert(places.begin(), page);
  }
  HWND w = nullptr;
  for (HWND place : places) {
    int id = -1;
    // A leading digit makes the text an id that is the same in every place. A name is resolved
    // against each place's own template, so one name may stand for different ids on the page and
    // on the frame; a place that does not know it is passed over.
    if (!c.empty() && std::isdigit(static_cast<unsigned char>(c[0]))) {
      id = std::stoi(c);
    } else if (auto known =
                   options_.resolve ? options_.resolve(DialogTemplateId(place), c) : std::nullopt) {
      id = *known;
    } else {
      continue;
    }
    w = GetDlgItem(place, id);
    if (w != nullptr) break;
  }
  const std::string where = " in dialog " + std::to_string(DialogTemplateId(places.front()));
  if (w == nullptr) {
    const bool number = !c.empty() && std::isdigit(static_cast<unsigned char>(c[0]));
    // Tells two mistakes apart for the message: a number, or a name some place knows, whose
    // control is absent from the window, and a name that no place knows at all.
    bool named = number;
    for (HWND place : places)
      named = named || (options_.resolve && options_.resolve(DialogTemplateId(place), c));
    Fail(step.line, named ? "no control " + c + where : "no control is named " + c);
  } else if (usable && !IsWindowDrawn(w)) {
    Fail(step.line, "control " + c + " is hidden" + where);
    w = nullptr;
  } else if (usable && !IsWindowEnabled(w)) {
    Fail(step.line, "control " + c + " is disabled" + where);
    w = nullptr;
  }
  return w;
}

bool StepEngine::StepPage(const Step& step) {
  HWND sheet = Dialog();
  if (sheet == nullptr || SheetOf(sheet) != sheet) {
    Fail(step.line, "page: no property sheet is open");
    return false;
  }
  // Quoted text is always a caption, even one such as "12"; only an unquoted word that starts with
  // a digit is taken as a template id.
  const bool number = !step.has_text && !step.control.empty() &&
                      std::isdigit(static_cast<unsigned char>(step.control[0]));
  const std::vector<HWND> pages = SheetPages(sheet);
  int index = -1;
  // The loop stops at the first match, so of two pages with the same caption the earlier one is
  // chosen. Ids are compared as text, so "0101" does not find page 101, and a page with id 0 can
  // be reached by caption only.
  for (int i = 0; i < static_cast<int>(pages.size()) && index < 0; ++i) {
    const int id = SheetPageTemplateId(sheet, i);
    if (step.has_text) {
      if (Utf16ToUtf8(SheetPageTitle(sheet, i)) == step.text) index = i;
    } else if (number) {
      if (id != 0 && std::to_string(id) == step.control) index = i;
    } else if (id != 0 && options_.name_of && options_.name_of(id) == step.control) {
      index = i;
    }
  }
  const std::string what = step.has_text ? Quoted(Utf8ToUtf16(step.text)) : step.control;
  if (index < 0) {
    Fail(step.line, "page: the sheet has no page " + what);
    return false;
  }
  HWND tab = GetDlgItem(sheet, kSheetTabId);
  RECT r;
  // The tab's rectangle is filled in by the last test, so r may be read only once all of them have
  // passed. It is in the tab control's client coordinates, which is what QueueClickAt takes.
  if (tab == nullptr || !IsWindowVisible(tab) || !IsWindowEnabled(tab) ||
      !SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&r))) {
    Fail(step.line, "page: the tab of page " + what + " cannot be clicked");
    return false;
  }
  QueueClickAt(tab, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  ++next_;
  // The result is true even if nothing could be posted: the step is already counted as taken, and
  // the next idle goes on from there.
  return PostNextInput() || true;
}

bool StepEngine::StepFile(const Step& step) {
  HWND dialog = Dialog();
  if (dialog == nullptr || !IsFileDialog(dialog)) {
    Fail(step.line, "file: no file dialog is open");
    return false;
  }
  if (step.has_number) {
    HWND types = GetDlgItem(dialog, kFileTypeCombo);
    const LRESULT count = types == nullptr ? 0 : SendMessageW(types, CB_GETCOUNT, 0, 0);
    // Types count from 1 in the script and from 0 in the combo, so type 2 selects index 1. Without
    // a type combo the count is 0 and every number is refused.
    if (step.number < 1 || step.number > count) {
      Fail(step.line, "file: the dialog has no type " + std::to_string(step.number));
      return false;
    }
    // As the user picks it: the dialog (and its hook) hears of the change.
    SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(step.number - 1), 0);
    SendMessageW(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(kFileTypeCombo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(types));
    // The dialog's handler runs inside that send and may close the dialog or open another over it.
    // The step then ends here, without typing the name into a window that is gone or no longer the
    // innermost.
    if (Failed() || !IsWindow(dialog) || Dialog() != dialog) {
      ++next_;
      return !Failed();
    }
  }
  HWND box = GetDlgItem(dialog, kFileNameEdit);
  HWND ok = GetDlgItem(dialog, IDOK);
  if (box == nullptr || ok == nullptr || !IsWindowVisible(ok) || !IsWindowEnabled(ok)) {
    Fail(step.line, "file: the dialog's name box or OK button cannot be used");
    return false;
  }
  const std::u16string name = Utf8ToUtf16(step.text);
  SetWindowTextW(box, name.c_str());
  // An empty Step carries no point, so the click lands on the centre of the button.
  QueueClick(ok, Step{}, false, false);
  ++next_;
  return PostNextInput() || true;
}

// Queues a click as key-state entries and messages in turn, so the button's state is already right
// when its message is posted. A double click is down, up, double-click, up, the order in which
// Windows delivers it.
void StepEngine::QueueClick(HWND control, const Step& step, bool right, bool dbl) {
  RECT r;
  GetWindowRect(control, &r);
  // A point in the step counts from the control's top left corner; otherwise the middle is used.
  // Edges at 10 and 85 give x = 95 / 2 = 47.
  POINT pt = step.has_point ? POINT{r.left + step.x, r.top + step.y}
                            : POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  const WPARAM button = right ? MK_RBUTTON : MK_LBUTTON;
  const UINT down = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
  const UINT up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
  const UINT twice = right ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
  const int vk = right ? VK_RBUTTON : VK_LBUTTON;
  pending_.push_back({kKeyStateOnly, false, nullptr, pt, 1, vk});
  pending_.push_back({down, false, control, pt, button, 0});
  pending_.push_back({kKeyStateOnly, false, nullptr, pt, 0, vk});
  pending_.push_back({up, false, control, pt, 0, 0});
  if (dbl) {
    pending_.push_back({kKeyStateOnly, false, nullptr, pt, 1, vk});
    pending_.push_back({twice, false, control, pt, button, 0});
    pending_.push_back({kKeyStateOnly, false, nullptr, pt, 0, vk});
    pending_.push_back({up, false, control, pt, 0, 0});
  }
}

// Modifiers go down first and come up last, around the key itself. Ctrl+C thus queues Ctrl down, C
// down, WM_KEYDOWN 67, WM_CHAR 3, C up, WM_KEYUP 67 and Ctrl up.
void StepEngine::QueueKey(int vk, bool ctrl, bool shift) {
  if (ctrl) pending_.push_back({kKeyStateOnly, true, nullptr, {}, 1, VK_CONTROL});
  if (shift) pending_.push_back({kKeyStateOnly, true, nullptr, {}, 1, VK_SHIFT});
  pending_.push_back({kKeyStateOnly, true, nullptr, {}, 1, vk});
  pending_.push_back({WM_KEYDOWN, true, nullptr, {}, static_cast<WPARAM>(vk), vk});
  if (const int ch = CharOf(vk, shift, ctrl))
    pending_.push_back({WM_CHAR, true, nullptr, {}, static_cast<WPARAM>(ch), vk});
  pending_.push_back({kKeyStateOnly, true, nullptr, {}, 0, vk});
  pending_.push_back({WM_KEYUP, true, nullptr, {}, static_cast<WPARAM>(vk), vk});
  if (shift) pending_.push_back({kKeyStateOnly, true, nullptr, {}, 0, VK_SHIFT});
  if (ctrl) pending_.push_back({kKeyStateOnly, true, nullptr, {}, 0, VK_CONTROL});
}

// Posts the next queued input; mouse messages go to the capture, else to
// the window under the point (a double click only to a class that wants
// it), as the system routes them when they are taken from the queue.
bool StepEngine::PostNextInput() {
  // State entries are applied on the way to the next message, and the call returns as soon as one
  // message is posted. Entries behind it, such as the release of Ctrl, wait for the next idle, so
  // the modifier is still down while the loop handles the message. False means the queue ran empty
  // with nothing posted.
  ThreadWindows& th = Thread();
  while (!pending_.empty()) {
    Input in = pending_.front();
    pending_.pop_front();
    if (in.message == kKeyStateOnly) {
      th.keys[in.key & 0xFF] = in.wparam ? 0x80 : 0;
      continue;
    }
    if (in.to_focus) {
      // The focus is read when the entry is taken, not when it was queued. If the Tab key's
      // WM_KEYDOWN moves the focus, its WM_KEYUP goes to the newly focused window.
      HWND target = GetFocus() != nullptr ? GetFocus() : Dialog();
      if (target == nullptr) continue;
      PostMessageW(target, in.message, in.wparam, 1);
      return true;
    }
    th.cursor_pos = in.pt;
    // Ctrl and Shift are added from the key table at this moment, so the queued wparam needs to
    // hold the mouse button flags only.
    WPARAM flags = in.wparam;
    if (th.keys[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
    if (th.keys[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
    HWND target = GetCapture() != nullptr ? GetCapture() : WindowFromPoint(in.pt);
    if (target == nullptr) continue;
    UINT message = in.message;
    // A class without CS_DBLCLKS gets a plain second button-down instead, so it sees two ordinary
    // clicks.
    if ((message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK)) {
      WindowRecord* w = LookupAny(target);
      if (w == nullptr || !(w->cls->wc.style & CS_DBLCLKS))
        message = message == WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    }
    POINT client = in.pt;
    ScreenToClient(target, &client);
    PostMessageW(target, message, flags, MAKELPARAM(client.x, client.y));
    return true;
  }
  return false;
}

bool StepEngine::StepCheck(const Step& step) {
  HWND w = FindControl(step, step.control, true);
  if (w == nullptr) return false;
  if (!IsCheckable(w)) {
    Fail(step.line, "control " + step.control + " is no check box or radio button");
    return false;
  }
  const bool on = step.word == "on";
  // Only BST_CHECKED counts as on, so an indeterminate box already satisfies "off".
  const bool is_on = SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
  // This is where the step ends, on the first try or on an idle after a click. The click count
  // must go back to 0 here, or the next check step would start with clicks already used up.
  if (on == is_on) {
    checking_ = false;
    check_clicks_ = 0;
    ++next_;
    return true;
  }
  if (!on && IsRadio(w)) {
    Fail(step.line, "a radio button is turned off by checking another one");
    return false;
  }
  // A three-state box may need two clicks; a click that left the box as it
  // was is refused (by its procedure or its dialog), and clicking again
  // would only ask again.
  const LRESULT state = SendMessageW(w, BM_GETCHECK, 0, 0);
  // An automatic three-state box that is indeterminate and asked to be on goes from 2 to 0 with
  // the first click and from 0 to 1 with the second. Since the state differs after each click, the
  // step goes on; an unchanged state, or a fourth click being needed, fails it.
  if (check_clicks_ == 3 || (check_clicks_ > 0 && state == check_state_)) {
    Fail(step.line, "control " + step.control + " does not turn " + step.word);
    return false;
  }
  check_state_ = state;
  ++check_clicks_;
  // next_ stays where it is, so OnIdle comes back to this same step once the click's messages have
  // been handled.
  checking_ = true;
  QueueClick(w, step, false, false);
  return PostNextInput();
}

bool StepEngine::StepWait(const Step& step) {
  const DWORD now = GetTickCount();
  // The end is fixed on the first call and kept across idles; working it out again from the moved
  // clock would push it away each time. With the tick at 1000, a wait of 500 ends at 1500, and a
  // timer due at 1200 first moves the clock to 1200 only.
  if (!wait_until_) wait_until_ = now + static_cast<DWORD>(step.number);
  DWORD due;
  // Timer by timer: the clock goes to the next due one and the loop hands
  // out its WM_TIMER before the clock moves on.
  if (NextTimerDue(now, *wait_until_, &due) && due != now) {
    PinTick(due);
    return true;
  }
  MSG m;
  // A WM_TIMER that is ready at the current tick is left in the queue for the loop to take. The
  // clock makes its last jump only when none is left.
  if (PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE)) return true;
  PinTick(*wait_until_);
  wait_until_.reset();
  ++next_;
  return true;
}

bool StepEngine::StepMouse(const Step& step) {
  POINT pt;
  HWND control = nullptr;
  // Here a point counts from the client area of the dialog, not from a control. It needs no
  // control under it, so a drag can pass over empty space.
  if (step.has_point) {
    HWND dialog = Dialog();
    if (dialog == nullptr) {
      Fail(step.line, "mouse: no dialog is open");
      return false;
    }
    pt = {step.x, step.y};
    ClientToScreen(dialog, &pt);
  } else {
    control = FindControl(step, step.control, true);
    if (control == nullptr) return false;
    RECT r;
    GetWindowRect(control, &r);
    pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  if (step.ctrl) pending_.push_back({kKeyStateOnly, false, nullptr, pt, 1, VK_CONTROL});
  if (step.shift) pending_.push_back({kKeyStateOnly, false, nullptr, pt, 1, VK_SHIFT});
  if (step.word == "down") {
    // The button's state outlasts the step, since only an up step releases it. A drag is therefore
    // written as down, move and up, with Ctrl and Shift held for each step separately.
    pending_.push_back({kKeyStateOnly, false, nullptr, pt, 1, VK_LBUTTON});
    pending_.push_back({WM_LBUTTONDOWN, false, control, pt, MK_LBUTTON, 0});
  } else if (step.word == "up") {
    pending_.push_back({kKeyStateOnly, false, nullptr, pt, 0, VK_LBUTTON});
    pending_.push_back({WM_LBUTTONUP, false, control, pt, 0, 0});
  } else {
    // OnIdle takes a step only when the pending queue is empty, so the table already shows what
    // earlier mouse steps did to the button.
    const WPARAM held = (Thread().keys[VK_LBUTTON] & 0x80) ? MK_LBUTTON : 0;
    pending_.push_back({WM_MOUSEMOVE, false, control, pt, held, 0});
  }
  if (step.shift) pending_.push_back({kKeyStateOnly, false, nullptr, pt, 0, VK_SHIFT});
  if (step.ctrl) pending_.push_back({kKeyStateOnly, false, nullptr, pt, 0, VK_CONTROL});
  ++next_;
  return PostNextInput() || true;
}

bool StepEngine::TakeStep(const Step& step) {
  switch (step.kind) {
    case StepKind::kClick:
    case StepKind::kDblClick:
    case StepKind::kRClick:
    case StepKind::kRDblClick: {
      HWND w = FindControl(step, step.control, true);
      if (w == nullptr) return false;
      const bool right = step.kind == StepKind::kRClick || step.kind == StepKind::kRDblClick;
      const bool dbl = step.kind == StepKind::kDblClick || step.kind == StepKind::kRDblClick;
      QueueClick(w, step, right, dbl);
      ++next_;
      return PostNextInput() || true;
    }
    case StepKind::kMouse:
      return StepMouse(step);
    case StepKind::kKey:
      QueueKey(KeyCode(step.word), step.ctrl, step.shift);
      ++next_;
      return PostNextInput() || true;
    case StepKind::kCheck:
      return StepCheck(step);
    case StepKind::kWait:
      return StepWait(step);
    case StepKind::kAnswer:
      // Posts nothing and only stores the answer, so an answer may stand in the script before the
      // step that brings up its box.
      answers_.push_back({step.line, AnswerId(step.word), step.word, step.has_text, step.text});
      ++next_;
      return true;
    case StepKind::kPress: {
      static const std::pair<const char*, int> kButtons[] = {
          {"ok", IDOK}, {"cancel", IDCANCEL}, {"apply", 0x3021}, {"help", IDHELP}};
      std::string c = step.control;
      int button = 0;
      for (const auto& [word, id] : kButtons)
        if (c == word) button = id;
      // The word becomes its id in text form, "ok" becoming "1", because FindControl reads text
      // with a leading digit as an id. Any other word goes through unchanged as a control name.
      if (button != 0) c = std::to_string(button);
      HWND w = nullptr;
      // A sheet's own buttons come before any of its page's.
      HWND dialog = Dialog();
      if (button != 0 && dialog != nullptr && SheetOf(dialog) == dialog) {
        w = GetDlgItem(dialog, button);
        // A frame button that is hidden or disabled fails the step at once. Only when the frame
        // has no such button does the search go on to FindControl.
        if (w != nullptr && (!IsWindowVisible(w) || !IsWindowEnabled(w))) {
          Fail(step.line, "press: the sheet's " + step.control + " button is " +
                              (IsWindowVisible(w) ? "disabled" : "hidden"));
          return false;
        }
      }
      if (w == nullptr) w = FindControl(step, c, true);
      if (w == nullptr) return false;
      QueueClick(w, Step{}, false, false);
      ++next_;
      return PostNextInput() || true;
    }
    case StepKind::kShow: {
      HWND dialog = Dialog();
      if (dialog == nullptr) {
        Fail(step.line, "show: no dialog is open");
        return false;
      }
      std::vector<HWND> controls;
      // All names are looked up before anything is printed, so one unknown control fails the step
      // without partial output. With no names the list stays empty, which stands for the dialog
      // itself.
      for (const std::string& c : step.controls) {
        HWND w = FindControl(step, c, false);
        if (w == nullptr) return false;
        controls.push_back(w);
      }
      if (options_.show) options_.show(dialog, controls);
      ++next_;
      return true;
    }
    case StepKind::kType:
      return StepType(step);
    case StepKind::kSelect:
      return StepSelect(step);
    case StepKind::kScroll:
      return StepScroll(step);
    case StepKind::kTab:
      return StepTab(step);
    case StepKind::kClipboard:
      return StepClipboard(step);
    case StepKind::kPng: {
      HWND dialog = Dialog();
      if (dialog == nullptr) {
        Fail(step.line, "png: no dialog is open");
        return false;
      }
      if (!options_.picture) {
        Fail(step.line, "png: this run draws no pictures");
        return false;
      }
      std::string error;
      if (!options_.picture(dialog, step.text, &error)) {
        Fail(step.line, "png: " + error);
        return false;
      }
      ++next_;
      return true;
    }
    case StepKind::kPage:
      return StepPage(step);
    case StepKind::kFile:
      return StepFile(step);
    case StepKind::kMenu:
      menus_.push_back(step);
      ++next_;
      return true;
  }
  return false;
}

bool StepEngine::OnIdle() {
  if (Failed()) return false;
  if (!started_) {
    // Set before the callback runs, so a message loop that goes idle inside start does not call it
    // a second time.
    started_ = true;
    if (options_.start) options_.start();
  }
  // One message per idle lets the loop finish all that follows from it, such as a focus change or
  // a new dialog, before the target of the next is chosen.
  if (PostNextInput()) return true;
  if (checking_ || wait_until_ || selecting_) {
    // A check, wait or select in progress has not moved next_, so this is still the step that set
    // the flag.
    const Step& step = script_.steps[next_];
    if (step.kind == StepKind::kSelect) return StepSelect(step);
    return step.kind == StepKind::kWait ? StepWait(step) : StepCheck(step);
  }
  if (next_ >= script_.steps.size()) {
    const std::vector<HWND> modal = ModalDialogs();
    Fail(std::max(script_.last_line, 1),
         !modal.empty() ? "the script ends while dialog " +
                              std::to_string(DialogTemplateId(modal.back())) + " waits for input"
                        : "the script ends while a message loop waits for input");
    return false;
  }
  const Step& step = script_.steps[next_];
  return TakeStep(step);
}

// Returns the id of the button to press, or -1 after failing the run. A step is pulled from the
// script only when no answer is stored, and then just one.
int StepEngine::AnswerBox(std::u16string_view caption, std::u16string_view text,
                          const std::vector<int>& buttons) {
  const std::string body = Utf16ToUtf8(text);
  // A box is modal and idle: an `answer` step next in the script answers
  // it as one queued before would.
  while (answers_.empty() && next_ < script_.steps.size() &&
         script_.steps[next_].kind == StepKind::kAnswer) {
    const Step& s = script_.steps[next_++];
    answers_.push_back({s.line, AnswerId(s.word), s.word, s.has_text, s.text});
  }
  for (auto it = answers_.begin(); it != answers_.end(); ++it) {
    // An answer whose text does not match stays stored for a later box. With "yes" tied to text A
    // and a plain "no" behind it, a box saying B takes "no" and leaves "yes" in place.
    if (it->has_text && body.find(it->text) == std::string::npos) continue;
    // Copied because erase invalidates the iterator, while the id, line and word are still needed
    // below.
    const Answer a = *it;
    answers_.erase(it);
    if (std::find(buttons.begin(), buttons.end(), a.id) == buttons.end()) {
      Fail(a.line, "answer " + a.word + " is no button of the message box " + Quoted(text));
      return -1;
    }
    return a.id;
  }
  const int line =
      next_ < script_.steps.size() ? script_.steps[next_].line : std::max(script_.last_line, 1);
  Fail(line, "message box " + Quoted(caption) + " " + Quoted(text) + " has no answer");
  return -1;
}

int StepEngine::AnswerMenu(const std::vector<MenuChoice>& items) {
  // Like a message box, a menu is answered by a `menu` step next in the
  // script as by one taken before.
  if (menus_.empty() && next_ < script_.steps.size() &&
      script_.steps[next_].kind == StepKind::kMenu)
    menus_.push_back(script_.steps[next_++]);
  if (menus_.empty()) {
    const int line =
        next_ < script_.steps.size() ? script_.steps[next_].line : std::max(script_.last_line, 1);
    Fail(line, "pop-up menu has no answer");
    return -1;
  }
  // Menus use up their steps strictly in order: the front one is taken whether or not it fits,
  // unlike message box answers, which can be passed over.
  const Step step = menus_.front();
  menus_.pop_front();
  // 0 means that the menu was closed without a choice, as distinct from -1, which follows a
  // failure.
  if (step.word == "cancel") return 0;
  for (const MenuChoice& item : items) {
    const bool named = step.word == "id" ? item.id == static_cast<UINT>(step.number)
                                         : Utf16ToUtf8(item.text) == step.text;
    if (!named) continue;
    if (!item.enabled) {
      Fail(step.line, "menu item " + Quoted(item.text) + " is greyed");
      return -1;
    }
    return static_cast<int>(item.id);
  }
  Fail(step.line, "the menu has no item " +
                      (step.word == "id" ? std::to_string(step.number) : "\"" + step.text + "\""));
  return -1;
}

// An earlier failure keeps its own message. Otherwise untaken steps are reported first, then
// unused answers, then unused menu choices, so only the first of these is named.
bool StepEngine::Finish() {
  if (Failed()) return false;
  if (next_ < script_.steps.size()) {
    Fail(script_.steps[next_].line, std::string("step '") + StepName(script_.steps[next_].kind) +
                                        "' comes after the dialog closed");
    return false;
  }
  if (!answers_.empty()) {
    Fail(answers_.front().line, "answer " + answers_.front().word + " was never asked for");
    return false;
  }
  if (!menus_.empty()) {
    Fail(menus_.front().line, "no pop-up menu came for this menu step");
    return false;
  }
  return true;
}

}  // namespace platform::user
