// The control window procedure: numeric characters, the edit filters for
// typed and pasted text, arrow steps of numeric edits, the hit-test answers
// and the auto-repeat loop of a step button driven message by message.
#include "ui64/shell/ui_control_proc.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/stg/units.h"
#include "platform/files/machine.h"
#include "platform/user/clipboard.h"
#include "tests/ui64/shell/ui_controls_fixture.h"
#include "ui64/shell/ui_simple_controls.h"

namespace {

constexpr uint32_t kCopies = 12;       // numeric 1..999, 16-bit
constexpr uint32_t kColourName = 203;  // ANSI text of 9 bytes

// Input for the message loops: one action each time a loop is idle.
class Driver : public platform::user::InputSource {
 public:
  // The previous source is kept and put back by the destructor, so a driver must not outlive one
  // installed after it.
  Driver() { old_ = platform::user::SetInputSource(this); }
  ~Driver() override { platform::user::SetInputSource(old_); }
  // The action leaves the queue before it runs, so a loop entered from within it would continue
  // with the next action and not repeat this one. False means that no input is left.
  bool OnIdle() override {
    if (actions_.empty()) return false;
    std::function<void()> action = std::move(actions_.front());
    actions_.pop_front();
    action();
    return true;
  }
  bool Failed() const override { return false; }
  void BusyLoop() override {}
  int AnswerBox(std::u16string_view, std::u16string_view, const std::vector<int>&) override {
    return -1;
  }
  // Only queues the action. Nothing happens until a message loop goes idle, so a test writes its
  // whole script first and then calls Run.
  void Then(std::function<void()> action) { actions_.push_back(std::move(action)); }
  // Runs the thread's loop until the actions are spent.
  static void Run() {
    MSG msg{};
    // Ends on 0, which stands for WM_QUIT, and on the error value -1 alike. A loop that a control
    // runs inside DispatchMessageW draws its actions from the same queue.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

 private:
  std::deque<std::function<void()>> actions_;
  platform::user::InputSource* old_ = nullptr;
};

class UiControlProc : public ui_testing::UiControlsTest {
 protected:
  // The tick, the clipboard and the code page live outside the fixture and would carry over into
  // the next test; 1252 undoes the 932 of the double-byte cases.
  void TearDown() override {
    platform::test::ClearTick();
    platform::user::ResetClipboard();
    SetFact("AnsiCodePage", u"1252");
    UiControlsTest::TearDown();
  }
};

TEST_F(UiControlProc, NumericCharactersFollowTheDisplayLanguage) {
  struct Case {
    const char* name = "";
    WCHAR ch = 0;
    int point = 0;  // answer under a decimal-point language
    int comma = 0;  // answer under a decimal-comma language
  };
  // Backspace counts as numeric input because it arrives as a character too. The fullwidth one is
  // a digit in Unicode terms and is still refused.
  const Case cases[] = {
      {.name = "zero", .ch = u'0', .point = 1, .comma = 1},
      {.name = "nine", .ch = u'9', .point = 1, .comma = 1},
      {.name = "backspace", .ch = u'\b', .point = 1, .comma = 1},
      {.name = "point", .ch = u'.', .point = 1, .comma = 0},
      {.name = "comma", .ch = u',', .point = 0, .comma = 1},
      {.name = "letter", .ch = u'a', .point = 0, .comma = 0},
      {.name = "minus", .ch = u'-', .point = 0, .comma = 0},
      // The whole unit counts: these low bytes look like '1' and '.'.
      {.name = "U+0131", .ch = 0x0131, .point = 0, .comma = 0},
      {.name = "U+FF2E", .ch = 0xFF2E, .point = 0, .comma = 0},
      {.name = "fullwidth one", .ch = 0xFF11, .point = 0, .comma = 0},
  };
  // The separator follows the language stored in the context, so the setting is written before the
  // characters are tried. Language 1 stands for the point and 3 for the comma; the assertion
  // checks that before the table relies on it.
  for (int language : {1, 3}) {
    ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdLanguageID, language));
    const bool comma = StgIsLanguageInList(ctx_) != 0;
    ASSERT_EQ(comma, language == 3);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (comma ? " comma" : " point"));
      EXPECT_EQ(UiIsNumericInputChar(ctx_, c.ch), comma ? c.comma : c.point);
    }
  }
}

TEST_F(UiControlProc, NumericEditsDropRefusedCharactersAndPastes) {
  StgControlDef* edit = Add({.key = 390, .control_id = 2101, .type = 0x3F}, u"EDIT", ES_AUTOHSCROLL,
                            {0, 0, 80, 20}, kCopies);
  ASSERT_NE(edit, nullptr);
  SetWindowTextW(edit->window, u"12");
  // Puts the caret behind the text. Setting the text leaves it at the start, where a typed 3 would
  // give "312".
  SendMessageW(edit->window, EM_SETSEL, 2, 2);
  record_ = {};
  SendMessageW(edit->window, WM_CHAR, u'x', 0);
  EXPECT_EQ(Text(edit->window), u"12");
  SendMessageW(edit->window, WM_CHAR, u'3', 0);
  EXPECT_EQ(Text(edit->window), u"123");
  struct Case {
    const char* name = "";
    std::u16string clip{};
    std::u16string after{};
  };
  // A paste is taken whole or not at all: "4a" leaves "123" and not "1234". Backspace is accepted
  // when typed but makes a pasted text fail.
  const Case cases[] = {
      {.name = "digits", .clip = u"45", .after = u"12345"},
      {.name = "a refused letter", .clip = u"4a", .after = u"123"},
      {.name = "a backspace inside", .clip = u"4\b", .after = u"123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Text and caret are set again for each case, since an accepted paste changes both.
    SetWindowTextW(edit->window, u"123");
    SendMessageW(edit->window, EM_SETSEL, 3, 3);
    ASSERT_TRUE(platform::user::PutClipboardText(c.clip));
    SendMessageW(edit->window, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(edit->window), c.after);
  }
  // Nothing typed or pasted reached the setting.
  EXPECT_EQ(Value(kCopies), 1u);
}

TEST_F(UiControlProc, TextEditsKeepToTheMemberBytes) {
  // The member holds 9 bytes: 8 of text and the terminator.
  struct Case {
    const char* name = "";
    const char16_t* code_page = u"1252";
    std::u16string text{};
    int selected = 0;  // characters selected at the end
    char16_t typed = 0;
    std::u16string clip{};  // a paste instead of a character
    std::u16string after{};
  };
  // The room is counted in bytes of the code page. Under 932 the kana needs two: 7 + 2 = 9 is
  // refused, 6 + 2 = 8 fits. A paste is cut, not refused: with 5 bytes used, 3 of "abcdef" go in.
  // With 6 used, "a" takes one byte and the single byte left cannot hold the kana, so only "a"
  // arrives. A selection gives its bytes back first, 8 - 1 + 1 = 8.
  const Case cases[] = {
      {.name = "room for one", .text = u"1234567", .typed = u'8', .after = u"12345678"},
      {.name = "full", .text = u"12345678", .typed = u'9', .after = u"12345678"},
      {.name = "full, backspace", .text = u"12345678", .typed = u'\b', .after = u"1234567"},
      {.name = "full, a selection replaced",
       .text = u"12345678",
       .selected = 1,
       .typed = u'x',
       .after = u"1234567x"},
      {.name = "accented is one byte",
       .text = u"1234567",
       .typed = u'\u00e9',
       .after = u"1234567\u00e9"},
      {.name = "double-byte needs two",
       .code_page = u"932",
       .text = u"1234567",
       .typed = u'\u3042',
       .after = u"1234567"},
      {.name = "double-byte fits",
       .code_page = u"932",
       .text = u"123456",
       .typed = u'\u3042',
       .after = u"123456\u3042"},
      {.name = "paste cut to the room", .text = u"12345", .clip = u"abcdef", .after = u"12345abc"},
      {.name = "paste into a full edit", .text = u"12345678", .clip = u"a", .after = u"12345678"},
      {.name = "paste never halves a character",
       .code_page = u"932",
       .text = u"123456",
       .clip = u"a\u3042",
       .after = u"123456a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFact("AnsiCodePage", c.code_page);
    StgControlDef* edit = Add({.key = 1120, .control_id = 2101, .type = 0x3D}, u"EDIT",
                              ES_AUTOHSCROLL, {0, 0, 120, 20}, kColourName);
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit->window, c.text.c_str());
    const auto end = static_cast<WPARAM>(c.text.size());
    // With nothing selected, start and end are equal and this only places the caret at the end;
    // with one character selected in eight it marks 7 to 8.
    SendMessageW(edit->window, EM_SETSEL, end - static_cast<WPARAM>(c.selected), end);
    // An empty clip marks a case that types a character.
    if (!c.clip.empty()) {
      ASSERT_TRUE(platform::user::PutClipboardText(c.clip));
      SendMessageW(edit->window, WM_PASTE, 0, 0);
    } else {
      SendMessageW(edit->window, WM_CHAR, c.typed, 0);
    }
    EXPECT_EQ(Text(edit->window), c.after);
    DestroyWindow(edit->window);
    // Takes the record off the page again, so the next case can add its edit with the same id to
    // an empty page.
    page_->control_count = 0;
  }
}

TEST_F(UiControlProc, ArrowKeysStepANumericEditWithinItsRange) {
  StgControlDef* edit = Add({.key = 390, .control_id = 2101, .type = 0x3F}, u"EDIT", ES_AUTOHSCROLL,
                            {0, 0, 80, 20}, kCopies);
  ASSERT_NE(edit, nullptr);
  struct Case {
    const char* name = "";
    uint64_t start = 0;
    WPARAM key = 0;
    uint64_t after = 0;
    bool painted = true;
  };
  // An arrow moves the value by one. At 999 upwards and at 1 downwards the value stays, and
  // neither a paint nor a step event follows.
  const Case cases[] = {
      {.name = "up", .start = 5, .key = VK_UP, .after = 6},
      {.name = "down", .start = 5, .key = VK_DOWN, .after = 4},
      {.name = "up at the maximum", .start = 999, .key = VK_UP, .after = 999, .painted = false},
      {.name = "down at the minimum", .start = 1, .key = VK_DOWN, .after = 1, .painted = false},
      // A value outside the range comes back to its edge.
      {.name = "up from beyond", .start = 1500, .key = VK_UP, .after = 1500, .painted = false},
      {.name = "down from beyond", .start = 1500, .key = VK_DOWN, .after = 1499},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, c.start));
    // Removes paints that are already waiting, for whatever window, so the count after the key
    // belongs to this step.
    Taken(nullptr, WM_PAINT);
    record_ = {};
    // The answer is 0 whether or not the value moved.
    EXPECT_EQ(SendMessageW(edit->window, WM_KEYDOWN, c.key, 0), 0);
    EXPECT_EQ(Value(kCopies), c.after);
    EXPECT_EQ(Taken(page_window_, WM_PAINT) > 0, c.painted);
    // A step must be reported exactly once, and a refused one not at all, which is why the
    // expectation is the same as for the paint.
    const bool stepped =
        std::count(record_.events.begin(), record_.events.end(), kUiEventNumericStep) == 1;
    EXPECT_EQ(stepped, c.painted);
  }
  // With the no-step attribute the arrows go to the edit itself.
  edit->attributes = 0x200000;
  ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, 5));
  SendMessageW(edit->window, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(Value(kCopies), 5u);
}

TEST_F(UiControlProc, HitTestAnswers) {
  StgControlDef* label = Add({.control_id = 2101, .type = 0x01}, u"STATIC", 0, {0, 0, 60, 20});
  StgControlDef* edit = Add({.control_id = 2102, .type = 0x3F}, u"EDIT", 0, {0, 30, 60, 50});
  StgControlDef* picture = Add({.control_id = 2103, .type = 0x02}, u"STATIC", 0, {100, 0, 160, 60});
  ASSERT_NE(picture, nullptr);
  // The page stands at (40, 30) of the screen.
  struct Case {
    const char* name = "";
    HWND window = nullptr;
    POINT screen{};
    LRESULT answer = 0;
  };
  // The page origin is subtracted to get page coordinates: (50, 40) is (10, 10) in the label,
  // (150, 40) is (110, 10) in the picture and (50, 70) is (10, 40) in the edit.
  const Case cases[] = {
      {.name = "a label takes the mouse",
       .window = label->window,
       .screen = {50, 40},
       .answer = HTCLIENT},
      {.name = "a picture takes the mouse",
       .window = picture->window,
       .screen = {150, 40},
       .answer = HTCLIENT},
      {.name = "an edit is the platform's",
       .window = edit->window,
       .screen = {50, 70},
       .answer = HTCLIENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // WM_NCHITTEST carries screen coordinates. Sending it straight to the window tests that
    // window's own answer, without the platform first searching for the window under the point.
    EXPECT_EQ(SendMessageW(c.window, WM_NCHITTEST, 0, MAKELPARAM(c.screen.x, c.screen.y)),
              c.answer);
  }
  // A later control over the label takes the point: the label's own
  // procedure answers (a static's answer is transparent).
  StgControlDef* over = Add({.control_id = 2104, .type = 0x3F}, u"EDIT", 0, {0, 0, 30, 20});
  ASSERT_NE(over, nullptr);
  // Screen (45, 35) is (5, 5) on the page, under the new edit, which spans x 0 to 30. Screen (80,
  // 35) is (40, 5), still in the label but beside the edit, so the label answers as before.
  EXPECT_NE(SendMessageW(label->window, WM_NCHITTEST, 0, MAKELPARAM(45, 35)), HTCLIENT);
  EXPECT_EQ(SendMessageW(label->window, WM_NCHITTEST, 0, MAKELPARAM(80, 35)), HTCLIENT);
}

// --- Auto-repeat -------------------------------------------------------------------

class UiAutoRepeat : public UiControlProc {
 protected:
  void SetUp() override {
    UiControlProc::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    // Time is frozen here and moves on only through Tick, which makes the repeat count exact.
    platform::test::SetTick(10000);
    edit_ =
        Add({.key = 390, .control_id = 2101, .type = 0x3F}, u"EDIT", 0, {0, 0, 60, 20}, kCopies);
    // The record points into the fixture's steps_, so that array has to live as long as the
    // button.
    button_ = Add({.control_id = 2102, .type = 0x15, .extra = steps_.data()}, u"BUTTON", 0,
                  {0, 30, 60, 50});
    ASSERT_NE(button_, nullptr);
    ASSERT_TRUE(UiIsRepeatButton(button_));
    // Note subtracts this starting value, so the numbers in seen_ are steps made since the press.
    ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, 10));
  }
  // Notes the value now.
  void Note() {
    // The value is read when the action runs, not when the script is written. The subtraction is
    // unsigned, so a value below 10 would show up as a huge number.
    driver_.Then([this] { seen_.push_back(Value(kCopies) - 10); });
  }
  void Tick() {
    // One period per action: the loop gets to handle the timer that has come due before the next
    // action runs.
    driver_.Then([] { platform::test::AdvanceTick(kUiRepeatPeriodMs); });
  }
  void Press() {
    driver_.Then(
        [this] { PostMessageW(button_->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); });
  }
  void Post(UINT message, WPARAM wparam, LPARAM lparam) {
    // The arguments are captured by copy because the action runs after this method has returned.
    driver_.Then([=, this] { PostMessageW(button_->window, message, wparam, lparam); });
  }
  bool TimerLeft() {
    DWORD due = 0;
    // Asks whether a timer falls due within the next 1000 ms of the frozen clock, without
    // advancing it.
    return platform::user::NextTimerDue(GetTickCount(), GetTickCount() + 1000, &due);
  }

 public:
  // 2101 is the id of the numeric edit that the button steps. The members are public because the
  // end actions of a later test reach them through a UiAutoRepeat pointer, which protected access
  // from the derived test class does not allow.
  const std::array<uint16_t, 4> steps_{kUiRepeatTag, 1, 2101, 1};
  StgControlDef* edit_ = nullptr;
  StgControlDef* button_ = nullptr;
  Driver driver_;
  std::vector<uint64_t> seen_;
};

TEST_F(UiAutoRepeat, OneStepAtOnceThenOnePerTickAfterTheDelay) {
  Press();
  Note();
  for (int i = 0; i < 6; ++i) {
    Tick();
    Note();
  }
  // The release is posted before the last tick, so a repeat still running would raise the final
  // value to 5.
  Post(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Tick();
  Note();
  Driver::Run();
  // Ticks 1-3 wait; 4, 5 and 6 step; after the release nothing.
  EXPECT_EQ(seen_, (std::vector<uint64_t>{1, 1, 1, 1, 2, 3, 4, 4}));
  // Besides stopping the steps, the loop has to give back its timer and the mouse capture.
  EXPECT_FALSE(TimerLeft());
  EXPECT_EQ(GetCapture(), nullptr);
}

// The press and the fourth tick make 2. Two ticks with the mouse at (200, 200), outside the 60 by
// 20 button, add nothing. Back on the button, the very next tick steps to 3, so the initial delay
// does not start over.
TEST_F(UiAutoRepeat, TheMouseOffTheButtonPausesIt) {
  Press();
  for (int i = 0; i < 4; ++i) Tick();
  Note();
  Post(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 200));  // off the button
  Tick();
  Tick();
  Note();
  Post(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5));  // back
  Tick();
  Note();
  Post(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Driver::Run();
  EXPECT_EQ(seen_, (std::vector<uint64_t>{2, 2, 3}));
}

// The key press steps once, the fourth tick makes 2, and the fifth makes 3 although the mouse is
// elsewhere. After the second key-down one tick gives 4: a restart would have added a step of its
// own. After the key-up the value stays at 4.
TEST_F(UiAutoRepeat, TheSpaceBarRepeatsWhereverTheMouseIs) {
  Post(WM_KEYDOWN, VK_SPACE, 0);
  for (int i = 0; i < 4; ++i) Tick();
  Post(WM_MOUSEMOVE, 0, MAKELPARAM(200, 200));
  Tick();
  Note();
  // A second key-down (the keyboard's own repeat) does not start again.
  Post(WM_KEYDOWN, VK_SPACE, 0);
  Tick();
  Note();
  Post(WM_KEYUP, VK_SPACE, 0);
  Tick();
  Note();
  Driver::Run();
  EXPECT_EQ(seen_, (std::vector<uint64_t>{3, 4, 4}));
  EXPECT_FALSE(TimerLeft());
}

TEST_F(UiAutoRepeat, EndsOnCancelCaptureLossAndDestruction) {
  struct Case {
    const char* name = "";
    std::function<void(UiAutoRepeat*)> end;
    bool destroyed = false;
  };
  // The destroying case has to stay last, because the cases share one button and none could press
  // it afterwards.
  const Case cases[] = {
      {.name = "cancel mode",
       .end = [](UiAutoRepeat* t) { PostMessageW(t->button_->window, WM_CANCELMODE, 0, 0); }},
      {.name = "capture lost", .end = [](UiAutoRepeat*) { ReleaseCapture(); }},
      {.name = "another's stop message",
       .end = [](UiAutoRepeat* t) { PostMessageW(t->edit_->window, kUiMsgAutoRepeat, 0, 0); }},
      {.name = "destroyed",
       .end = [](UiAutoRepeat* t) { DestroyWindow(t->button_->window); },
       .destroyed = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, 10));
    seen_.clear();
    Press();
    for (int i = 0; i < 4; ++i) Tick();
    Note();
    // The case is captured by reference, which holds because Run spends the script within the same
    // round of the loop.
    driver_.Then([&c, this] { c.end(this); });
    Tick();
    Tick();
    Note();
    Driver::Run();
    const bool own_stop_only = std::string(c.name) == "another's stop message";
    // Only the button's own stop ends it; another control's does not.
    EXPECT_EQ(seen_, (own_stop_only ? std::vector<uint64_t>{2, 4} : std::vector<uint64_t>{2, 2}));
    if (!c.destroyed) {
      // The loop ran out of input for the stop case; release what is left.
      PostMessageW(button_->window, WM_LBUTTONUP, 0, 0);
      Driver::Run();
      EXPECT_FALSE(TimerLeft());
    }
  }
}

// The quit arrives while the button's own loop is running. That loop must end and hand the message
// on, or Run would not see it.
TEST_F(UiAutoRepeat, AQuitMessageEndsTheLoopAndIsKeptForTheOuterOne) {
  Press();
  driver_.Then([] { PostQuitMessage(3); });
  Driver::Run();
  EXPECT_FALSE(TimerLeft());
  // The outer loop saw the quit: the queue holds nothing more.
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  // Only the immediate step of the press was made, 10 + 1, as no tick passed before the quit.
  EXPECT_EQ(Value(kCopies), 11u);
}

}  // namespace
