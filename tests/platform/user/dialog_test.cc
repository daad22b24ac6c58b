/*
 * Opens dialogs from a compiled text source and checks windows, keyboard and mouse handling,
 * nested modal loops, message boxes and help. Most tests play a script: a step engine is set up
 * first, then DialogBoxParamW blocks while the engine feeds its steps into the loop, and the
 * result and the engine's error are compared afterwards. Two records are kept side by side, g_seen
 * for what the window procedures received and lines_ for what the engine reported. The procedures
 * are plain callbacks, so they share state through globals that SetUp resets before each test.
 */
#include "platform/user/dialog.h"

#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "platform/user/message_box.h"
#include "platform/user/message_names.h"
#include "platform/user/message_queue.h"
#include "platform/user/step_engine.h"
#include "platform/user/window.h"
#include "platform/user/window_report.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using tavo_test::UserTest;

// The order of the CONTROL lines is both the z-order and the tab order, and the tests count on it.
// From control 1, Tab visits 2, 11, 20, 30, 31, 42 and 50; it passes over 32 (disabled) and 33
// (hidden). The hex style of 42 includes WS_TABSTOP, and 34 has no tab stop. WS_GROUP on 11, 20
// and 30 bounds the two radio groups. Dialog 102 can be created only while a class named Probe is
// registered.
constexpr char kSource[] = R"(# The test dialog: buttons, two radio groups, check boxes, statics.
DIALOG 100 200 100 "Test" WS_POPUP|WS_CAPTION|DS_MODALFRAME FONT "Tahoma" 8
CONTROL 1 BUTTON "OK" 10 80 50 14 BS_DEFPUSHBUTTON|WS_TABSTOP
CONTROL 2 BUTTON "Cancel" 70 80 50 14 WS_TABSTOP
CONTROL 10 BUTTON "Box" 5 5 100 60 BS_GROUPBOX
CONTROL 11 BUTTON "A" 10 15 40 10 BS_AUTORADIOBUTTON|WS_GROUP|WS_TABSTOP
CONTROL 12 BUTTON "B" 10 25 40 10 BS_AUTORADIOBUTTON
CONTROL 13 BUTTON "C" 10 35 40 10 BS_AUTORADIOBUTTON
CONTROL 20 BUTTON "X" 60 15 40 10 BS_AUTORADIOBUTTON|WS_GROUP|WS_TABSTOP
CONTROL 21 BUTTON "Y" 60 25 40 10 BS_AUTORADIOBUTTON
CONTROL 30 BUTTON "Check" 110 15 60 10 BS_AUTOCHECKBOX|WS_TABSTOP|WS_GROUP
CONTROL 31 BUTTON "Three" 110 25 60 10 BS_AUTO3STATE|WS_TABSTOP
CONTROL 32 BUTTON "Off" 110 35 60 10 BS_AUTOCHECKBOX|WS_TABSTOP|WS_DISABLED
CONTROL 33 BUTTON "Gone" 110 45 60 10 BS_AUTOCHECKBOX|WS_TABSTOP|NOT WS_VISIBLE
CONTROL 40 STATIC "Label" 110 55 40 8
CONTROL 41 STATIC "Notify" 110 65 40 8 SS_NOTIFY
CONTROL 42 STATIC "" 160 55 20 20 0x5081000E
CONTROL 50 BUTTON "Open" 10 65 40 12 WS_TABSTOP
CONTROL 34 BUTTON "Kept" 160 15 35 10 BS_CHECKBOX
END
DIALOG 102 150 80 "Mouse"
CONTROL 60 Probe "" 10 10 60 30
CONTROL 61 BUTTON "Drawn" 80 10 40 14 BS_OWNERDRAW|WS_TABSTOP
CONTROL 1 BUTTON "OK" 10 50 30 14 BS_DEFPUSHBUTTON|WS_TABSTOP
END
DIALOG 101 100 50 "Inner"
CONTROL 1 BUTTON "OK" 10 30 30 14 BS_DEFPUSHBUTTON|WS_TABSTOP
CONTROL 2 BUTTON "Cancel" 50 30 30 14 WS_TABSTOP
END
)";

// What the dialog procedures saw.
std::vector<std::string> g_seen;
// Kept global because the dialog procedure needs it to open the inner dialog.
HMODULE g_module = nullptr;
// When set, the procedure logs whether this window is enabled at the moment OK or Cancel arrives;
// null leaves that line out.
HWND g_owner = nullptr;

// Serves the outer and the inner dialogs alike, so the commands of both end up in g_seen in the
// order they happened. Control 50 opens a nested dialog, 20 destroys the dialog, 41 asks a
// question, and OK and Cancel end the dialog with their own ID.
INT_PTR CALLBACK Plain(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_INITDIALOG) {
    // wParam is the control that is about to get the focus. Returning TRUE lets the dialog set it
    // there.
    g_seen.push_back("init first=" + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(wp))));
    return TRUE;
  }
  // Only noted: the message then falls through to the FALSE below, so the default handling still
  // takes place.
  if (m == WM_LBUTTONDOWN) g_seen.push_back("dialog mouse down");
  if (m == WM_HELP) {
    const auto* info = reinterpret_cast<const HELPINFO*>(lp);
    g_seen.push_back("help for " + std::to_string(info->iCtrlId));
    return TRUE;
  }
  if (m != WM_COMMAND) return FALSE;
  const int id = LOWORD(wp);
  g_seen.push_back("cmd " + std::to_string(id) + " " + std::to_string(HIWORD(wp)));
  if (id == IDOK || id == IDCANCEL) {
    // This has to come before EndDialog, while the modal loop still holds the owner disabled.
    if (g_owner != nullptr)
      g_seen.push_back(std::string("owner ") + (IsWindowEnabled(g_owner) ? "enabled" : "disabled"));
    EndDialog(dlg, id);
  } else if (id == 50) {
    // Runs a second modal loop inside this command. The call returns, and its result is logged,
    // only when the inner dialog has ended, while the outer one waits in this handler.
    const INT_PTR inner = DialogBoxParamW(g_module, MAKEINTRESOURCEW(101), dlg, Plain, 0);
    g_seen.push_back("inner " + std::to_string(inner));
  } else if (id == 20) {
    DestroyWindow(dlg);  // not EndDialog: the loop must notice
  } else if (id == 41) {
    const int answer = MessageBoxW(dlg, u"Save changes?", u"Test", MB_YESNO | MB_ICONQUESTION);
    g_seen.push_back("box " + std::to_string(answer));
  }
  return TRUE;
}

class DialogTest : public UserTest {
 protected:
  // The globals outlive a test, so each one starts with an empty log, no owner and a freshly
  // loaded module.
  void SetUp() override {
    g_seen.clear();
    g_owner = nullptr;
    g_module = LoadSource(kSource);
  }
  // The result is what DialogBoxParamW returned; the error is empty when the script went through.
  struct Outcome {
    INT_PTR result;
    std::string error;
  };
  // Runs dialog 100 under the script.
  Outcome Run(const std::string& script, HWND owner = nullptr) {
    // The engine must exist before the dialog opens, because the next call does not return until
    // something ends the dialog, and here that is the script.
    platform::user::StepEngine engine(Script(script), Options());
    const INT_PTR r = DialogBoxParamW(g_module, MAKEINTRESOURCEW(100), owner, Plain, 0);
    engine.Finish();
    return {r, engine.error()};
  }
  // Picks the engine's lines that start with the prefix. Searching backwards from position 0 can
  // match only at the start, so the prefix inside a caption does not count.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : lines_)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

// Checks a modeless dialog, where no loop runs and no script is needed: pixel sizes, focus, font,
// default button, and the description of each window.
TEST_F(DialogTest, CreateMakesTheTemplatesWindowsInPixels) {
  HWND dlg = CreateDialogParamW(g_module, MAKEINTRESOURCEW(100), nullptr, Plain, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(g_seen, std::vector<std::string>{"init first=1"});
  RECT r;
  GetClientRect(dlg, &r);
  // 200 x 100 dialog units at base units 6 x 13: 200*6/4 = 300, 100*13/8 = 162.5 -> 163.
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 163);
  HWND ok = GetDlgItem(dlg, IDOK);
  ASSERT_NE(ok, nullptr);
  GetWindowRect(ok, &r);
  POINT origin{0, 0};
  // GetWindowRect answers in screen coordinates, so the dialog's client origin is converted as
  // well and subtracted to get the position inside the dialog.
  ClientToScreen(dlg, &origin);
  EXPECT_EQ(r.left - origin.x, 15);  // 10 * 6 / 4
  EXPECT_EQ(r.top - origin.y, 130);  // 80 * 13 / 8
  EXPECT_EQ(r.bottom - r.top, 23);   // 14 * 13 / 8 = 22.75
  EXPECT_EQ(GetFocus(), ok) << "WM_INITDIALOG said TRUE";
  const LRESULT font = SendMessageW(dlg, WM_GETFONT, 0, 0);
  EXPECT_NE(font, 0);
  EXPECT_EQ(SendMessageW(ok, WM_GETFONT, 0, 0), font);
  // The face is written in lower case here and capitalised in the template. Getting the same
  // handle shows that the lookup ignores case and that equal fonts share one handle.
  EXPECT_EQ(reinterpret_cast<HFONT>(font), platform::user::DialogFont(u"tahoma", 8));
  // The low word is the ID of the BS_DEFPUSHBUTTON control, the high word says that there is one.
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELONG(1, DC_HASDEFID));
  EXPECT_EQ(GetDlgItem(dlg, 99), nullptr);
  // The described dialog: the z-order of the template, states and values.
  ShowWindow(dlg, SW_SHOW);
  // The template has no WS_VISIBLE, so the dialog had to be shown before it is described.
  const std::vector<std::string> lines = platform::user::DescribeDialog(dlg, {}, nullptr);
  // One line for the dialog and one for each of its 17 controls. The indexes below follow the
  // template, so a control added in the middle of the source shifts them.
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0], "dialog 100 - \"Test\"");
  EXPECT_EQ(lines[1], "control 1 button - shown,enabled,focus \"OK\"");
  EXPECT_EQ(lines[3], "control 10 groupbox - shown,enabled \"Box\"");
  EXPECT_EQ(lines[4], "control 11 radio - shown,enabled unchecked \"A\"");
  EXPECT_EQ(lines[11], "control 32 checkbox - shown,disabled unchecked \"Off\"");
  EXPECT_EQ(lines[12], "control 33 checkbox - hidden,enabled unchecked \"Gone\"");
  EXPECT_EQ(lines[15], "control 42 picture - shown,enabled \"\"");
  EXPECT_EQ(lines[17], "control 34 checkbox - shown,enabled unchecked \"Kept\"");
  // The hex style already contains WS_CHILD and WS_VISIBLE, so the defaults add nothing and it
  // arrives unchanged.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(GetDlgItem(dlg, 42), GWL_STYLE)), 0x5081000Eu);
  DestroyWindow(dlg);
}

// A control's facts are what its line prints, each whole: a caption or a
// name with blanks in it stays one value, which re-splitting the line at
// its blanks would cut.
TEST_F(DialogTest, ControlFactsKeepWhatTheLineCannotSplit) {
  HWND dlg = CreateDialogParamW(g_module, MAKEINTRESOURCEW(100), nullptr, Plain, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  // Quotes in the caption must come out escaped, or the end of the value could not be told from a
  // quote inside it.
  SetDlgItemTextW(dlg, 30, u"Print \"both\" sides");
  CheckDlgButton(dlg, 30, BST_CHECKED);
  // Names control 31 with two words and gives "-", the mark for no name, to the others.
  const platform::user::NameFn name_of = [](int, int control) {
    return control == 31 ? std::string("three state") : std::string("-");
  };
  struct Case {
    int id;
    const char* kind;
    const char* name;
    bool shown, enabled, focus;
    const char* value;
  };
  // Shown and enabled are separate facts: 32 is visible but disabled, 33 hidden but enabled.
  const Case cases[] = {
      {1, "button", "-", true, true, true, "\"OK\""},
      {30, "checkbox", "-", true, true, false, "checked \"Print \\\"both\\\" sides\""},
      {31, "checkbox", "three state", true, true, false, "unchecked \"Three\""},
      {32, "checkbox", "-", true, false, false, "unchecked \"Off\""},
      {33, "checkbox", "-", false, true, false, "unchecked \"Gone\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HWND control = GetDlgItem(dlg, c.id);
    const platform::user::ControlFacts facts = platform::user::ControlFactsOf(control, name_of);
    EXPECT_EQ(facts.id, c.id);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_EQ(facts.name, c.name);
    EXPECT_EQ(facts.shown, c.shown);
    EXPECT_EQ(facts.enabled, c.enabled);
    EXPECT_EQ(facts.focus, c.focus);
    EXPECT_EQ(facts.value, c.value);
    // The line built from the facts and the one built straight from the window must agree, so the
    // two ways cannot drift apart.
    EXPECT_EQ(platform::user::ControlLine(facts), platform::user::ControlLine(control, name_of));
  }
  EXPECT_EQ(platform::user::ControlLine(GetDlgItem(dlg, 31), name_of),
            "control 31 checkbox three state shown,enabled unchecked \"Three\"");
  DestroyWindow(dlg);
}

// Covers the helpers that reach a control through its ID: numbers, text, check states and the
// image of a static.
TEST_F(DialogTest, DlgItemHelpersAndImages) {
  HWND dlg = CreateDialogParamW(g_module, MAKEINTRESOURCEW(100), nullptr, Plain, 0);
  ASSERT_NE(dlg, nullptr);
  // The value travels as unsigned; the last argument, TRUE, has it written as "-12" and not as a
  // large positive number.
  EXPECT_TRUE(SetDlgItemInt(dlg, 40, static_cast<UINT>(-12), TRUE));
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(dlg, 40, &ok, TRUE)), -12);
  EXPECT_TRUE(ok);
  // Text that is no number must clear the flag, which is still TRUE from the call before.
  GetDlgItemInt(dlg, 41, &ok, FALSE);  // "Notify"
  EXPECT_FALSE(ok);
  // Room for three characters and the terminator, so "Notify" is cut to "Not" and the count leaves
  // the terminator out.
  WCHAR text[4];
  EXPECT_EQ(GetDlgItemTextW(dlg, 41, text, 4), 3u);  // cut to fit
  EXPECT_EQ(std::u16string(text), u"Not");
  // Checks 12 and clears the others from 11 to 13.
  EXPECT_TRUE(CheckRadioButton(dlg, 11, 13, 12));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 12), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 11), BST_UNCHECKED);
  CheckDlgButton(dlg, 31, BST_INDETERMINATE);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 31), BST_INDETERMINATE);
  // A box with two states takes the indeterminate value as checked, while the three-state box
  // above keeps it.
  CheckDlgButton(dlg, 30, BST_INDETERMINATE);  // two states only
  EXPECT_EQ(IsDlgButtonChecked(dlg, 30), BST_CHECKED);
  HWND picture = GetDlgItem(dlg, 42);
  // Each set returns the image it replaces: 0 at first, then 0x77.
  EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, 0x77), 0);
  EXPECT_EQ(SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, 0x78), 0x77);
  EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0x78);
  EXPECT_EQ(SendMessageW(picture, STM_GETIMAGE, IMAGE_ICON, 0), 0) << "not an icon static";
  DestroyWindow(dlg);
}

TEST_F(DialogTest, AMissingOrDamagedTemplateFails) {
  // The two calls fail differently: the modal one returns -1, which no button gives, and the
  // modeless one null.
  EXPECT_EQ(DialogBoxParamW(g_module, MAKEINTRESOURCEW(555), nullptr, Plain, 0), -1);
  EXPECT_EQ(CreateDialogParamW(g_module, MAKEINTRESOURCEW(555), nullptr, Plain, 0), nullptr);
  // Both dialogs use a class that is not registered. The first fails as a whole; DS_NOFAILCREATE
  // on the second makes it skip that control and keep the rest.
  HMODULE bad = LoadSource(
      "DIALOG 7 50 50 \"Bad\"\nCONTROL 1 NOCLASS \"x\" 0 0 10 10\nEND\n"
      "DIALOG 8 50 50 \"Lenient\" WS_POPUP|DS_NOFAILCREATE\nCONTROL 1 NOCLASS \"x\" 0 0 10 10\n"
      "CONTROL 2 BUTTON \"y\" 0 0 10 10\nEND\n");
  // Counted before the failing call, since the dialog window exists by the time its control cannot
  // be made and must be destroyed again.
  const size_t before = platform::user::LiveWindowCount();
  EXPECT_EQ(DialogBoxParamW(bad, MAKEINTRESOURCEW(7), nullptr, Plain, 0), -1);
  EXPECT_EQ(platform::user::LiveWindowCount(), before) << "no half-made dialog stays";
  HWND lenient = CreateDialogParamW(bad, MAKEINTRESOURCEW(8), nullptr, Plain, 0);
  ASSERT_NE(lenient, nullptr);
  EXPECT_EQ(GetDlgItem(lenient, 1), nullptr);
  EXPECT_NE(GetDlgItem(lenient, 2), nullptr);
}

TEST_F(DialogTest, AModalDialogDisablesItsOwnerWhileItRuns) {
  // Setting the global as well as passing the owner to Run makes the dialog procedure log the
  // owner's state from inside the loop.
  g_owner = CreateWindowExW(0, u"#32770", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                            nullptr, nullptr, nullptr);
  const Outcome o = Run("press ok\n", g_owner);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.result, IDOK);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"init first=1", "cmd 1 0", "owner disabled"}));
  EXPECT_TRUE(IsWindowEnabled(g_owner));
  EXPECT_TRUE(lines_.empty()) << "the outermost dialog is the run's own, no event";
}

TEST_F(DialogTest, NestedModalLoopsEndInOrder) {
  // The steps go to the innermost dialog: "press cancel" ends 101, and only then does "press ok"
  // reach 100.
  Outcome o = Run("click 50\npress cancel\npress ok\n");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.result, IDOK);
  EXPECT_EQ(lines_, (std::vector<std::string>{"opened 101 -", "closed 101 - cancel"}));
  // A script that ends inside both: the inner loop unwinds first, each
  // with its cancel value, and the run names the last line.
  lines_.clear();
  // Run is used twice in this test and does not clear the logs itself.
  g_seen.clear();
  o = Run("click 50\n");
  EXPECT_EQ(o.error, "s.txt:1: the script ends while dialog 101 waits for input");
  EXPECT_EQ(o.result, IDCANCEL);
  EXPECT_EQ(lines_, (std::vector<std::string>{"opened 101 -", "closed 101 - cancel"}));
  // The outer handler goes on after the inner loop was unwound and logs its result, IDCANCEL.
  // Nothing follows it, so the outer dialog was ended without a Cancel command.
  EXPECT_EQ(g_seen.back(), "inner 2");
}

TEST_F(DialogTest, DialogKeys) {
  struct Case {
    const char* name;
    const char* script;
    INT_PTR result;
    // The default lets a case that shows nothing leave the field out.
    std::vector<std::string> shown = {};  // the `show` lines after the dialog line
  };
  // The number of Tab presses follows from the tab order of dialog 100. Six of them go 2, 11, 20,
  // 30, 31, 42. They pass over 20, whose click would destroy the dialog, so Tab must move the
  // focus without clicking. Shift+Tab from control 1 wraps to 50, the last tab stop. Three times
  // Down from 11 goes 12, 13 and back to 11, since the WS_GROUP on 20 closes the group.
  const Case cases[] = {
      {.name = "enter presses the default button", .script = "key enter\n", .result = IDOK},
      {.name = "escape cancels", .script = "key escape\n", .result = IDCANCEL},
      {.name = "enter presses the focused push button",
       .script = "key tab\nkey enter\n",
       .result = IDCANCEL},
      {.name = "tab skips disabled and hidden controls",
       .script = "key tab\nkey tab\nkey tab\nkey tab\nkey tab\nkey tab\nshow 42\nkey escape\n",
       .result = IDCANCEL,
       .shown = {"control 42 picture - shown,enabled,focus \"\""}},
      {.name = "shift tab goes back round",
       .script = "key tab shift\nshow 50\nkey escape\n",
       .result = IDCANCEL,
       .shown = {"control 50 button - shown,enabled,focus \"Open\""}},
      {.name = "enter away from push buttons presses the default",
       .script = "key tab\nkey tab\nkey enter\n",
       .result = IDOK},
      {.name = "arrows move in the group and check radio buttons",
       .script = "key tab\nkey tab\nkey down\nkey down\nkey down\nshow 11 12 13\nkey escape\n",
       .result = IDCANCEL,
       .shown = {"control 11 radio - shown,enabled,focus checked \"A\"",
                 "control 12 radio - shown,enabled unchecked \"B\"",
                 "control 13 radio - shown,enabled unchecked \"C\""}},
      {.name = "space clicks the focused check box",
       .script = "key tab\nkey tab\nkey tab\nkey tab\nkey space\nshow 30\nkey escape\n",
       .result = IDCANCEL,
       .shown = {"control 30 checkbox - shown,enabled,focus checked \"Check\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    const Outcome o = Run(c.script);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.result, c.result);
    std::vector<std::string> shown = Lines("control ");
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(DialogTest, RadioGroupsAndCheckBoxes) {
  // Control 13 clears 12 because they share a group, while 21 in the other group stays checked.
  // Box 30 is turned on and off again, which takes two clicks.
  const Outcome o =
      Run("click 12\nclick 21\ncheck 30 on\ncheck 31 on\ncheck 30 off\ncheck 13 on\n"
          "show 11 12 13 20 21 30 31\npress ok\n");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(Lines("control "),
            (std::vector<std::string>{"control 11 radio - shown,enabled unchecked \"A\"",
                                      "control 12 radio - shown,enabled unchecked \"B\"",
                                      "control 13 radio - shown,enabled,focus checked \"C\"",
                                      "control 20 radio - shown,enabled unchecked \"X\"",
                                      "control 21 radio - shown,enabled checked \"Y\"",
                                      "control 30 checkbox - shown,enabled unchecked \"Check\"",
                                      "control 31 checkbox - shown,enabled checked \"Three\""}));
  // Each click told the dialog once.
  EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), "cmd 30 0"), 2);
  EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), "cmd 12 0"), 1);
}

// A box that a click leaves as it was (its dialog refused the change) is
// clicked once: a second click would ask the dialog again (a rule's
// question came three times for one `check`).
TEST_F(DialogTest, ACheckTheDialogRefusesIsClickedOnce) {
  // Control 34 is a BS_CHECKBOX, which does not change by itself, and the dialog procedure only
  // logs the command, so the box stays unchecked.
  const Outcome o = Run("check 34 on\npress ok\n");
  EXPECT_EQ(o.error, "s.txt:1: control 34 does not turn on");
  EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), "cmd 34 0"), 1);
}

TEST_F(DialogTest, F1AsksTheDialogForHelpOnTheFocusedControl) {
  // Tab moves the focus from OK to Cancel first, so the ID in the help message must be 2 and not
  // the default button's.
  const Outcome o = Run("key tab\nkey f1\npress ok\n");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(g_seen, (std::vector<std::string>{"init first=1", "help for 2", "cmd 1 0"}));
}

TEST_F(DialogTest, ADialogDestroyedUnderItsLoopEndsWithCancel) {
  g_owner = CreateWindowExW(0, u"#32770", u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                            nullptr, nullptr, nullptr);
  // Taken after the owner was made, so the comparison below covers only the dialog and its
  // controls.
  const size_t before = platform::user::LiveWindowCount();
  // Clicking 20 destroys the dialog inside its own command, without EndDialog. There is no result
  // to return, so the loop ends with IDCANCEL, and it still has to enable the owner.
  const Outcome o = Run("click 20\n", g_owner);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.result, IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(g_owner)) << "the owner is given back";
  EXPECT_EQ(platform::user::LiveWindowCount(), before);
  EXPECT_TRUE(platform::user::ModalDialogs().empty());
}

TEST_F(DialogTest, StaticsNotifyOnlyWhenAsked) {
  // A static without SS_NOTIFY lets the mouse through, so the press on 40 arrives at the dialog
  // itself. Control 41 takes the click and sends a command, which opens the message box; its
  // answer was queued one step earlier.
  const Outcome o = Run("click 40\nanswer no\nclick 41\npress ok\n");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(g_seen, (std::vector<std::string>{"init first=1", "dialog mouse down", "cmd 41 0",
                                              "box 7", "cmd 1 0"}));
}

TEST_F(DialogTest, MessageBoxesTakeTheScriptsAnswers) {
  // An answer may follow the click that opens the box or wait ahead of it: "yes" serves the open
  // box, "no" is kept for the second click. Its condition matches part of the text, "Save" in
  // "Save changes?". The logged 6 and 7 are the IDs for yes and no.
  Outcome o = Run("click 41\nanswer yes\nanswer no if \"Save\"\nclick 41\npress ok\n");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(Lines("msgbox"),
            (std::vector<std::string>{"msgbox \"Test\" question,yesno \"Save changes?\" -> yes",
                                      "msgbox \"Test\" question,yesno \"Save changes?\" -> no"}));
  EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), "box 6"), 1);
  EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), "box 7"), 1);
}

TEST_F(DialogTest, EveryFailureNamesItsLineAndNothingHangs) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"click 99\n", "s.txt:1: no control 99 in dialog 100"},
      {"show\nclick 32\n", "s.txt:2: control 32 is disabled in dialog 100"},
      {"check 33 on\n", "s.txt:1: control 33 is hidden in dialog 100"},
      {"click NOPE\n", "s.txt:1: no control is named NOPE"},
      {"click 11\ncheck 11 off\n", "s.txt:2: a radio button is turned off by checking another one"},
      {"check 40 on\n", "s.txt:1: control 40 is no check box or radio button"},
      {"type 40 \"x\"\n", "s.txt:1: type: control 40 is no edit"},
      // A run without the drawing layer's picture writer draws no pictures.
      {"png out.png\n", "s.txt:1: png: this run draws no pictures"},
      {"click 41\n", "s.txt:1: message box \"Test\" \"Save changes?\" has no answer"},
      {"answer ok\nclick 41\npress ok\n",
       "s.txt:1: answer ok is no button of the message box \"Save changes?\""},
      {"press ok\nclick 1\n", "s.txt:2: step 'click' comes after the dialog closed"},
      {"answer yes\npress ok\n", "s.txt:1: answer yes was never asked for"},
      {"# only a comment\n\n", "s.txt:2: the script ends while dialog 100 waits for input"},
      {"press TVX_IDC_TEST_OK\nanswer no\n",
       "s.txt:2: step 'answer' comes after the dialog closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    lines_.clear();
    const Outcome o = Run(c.script);
    EXPECT_EQ(o.error, c.error);
    // -1 would mean the dialog was never created. A failing script must still end a running dialog
    // with an ordinary result and leave no modal loop behind for the next case.
    EXPECT_NE(o.result, -1);
    EXPECT_EQ(platform::user::ModalDialogs().size(), 0u);
  }
}

// Logs mouse messages with their button mask, client point and modifier keys, then passes them on.
LRESULT CALLBACK Probe(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if ((m >= WM_MOUSEMOVE && m <= WM_RBUTTONDBLCLK) || m == WM_CONTEXTMENU) {
    std::string line = platform::user::MessageName(m);
    // For WM_CONTEXTMENU wParam is a window and lParam a screen point, neither of which would be
    // the same on each run or fit the format.
    if (m != WM_CONTEXTMENU) {
      line += " mk=" + std::to_string(wp) + " at " + std::to_string(GET_X_LPARAM(lp)) + "," +
              std::to_string(GET_Y_LPARAM(lp));
    }
    // The high bit of the result means the key is down, which makes the value negative.
    if (GetKeyState(VK_CONTROL) < 0) line += " ctrl";
    if (GetKeyState(VK_SHIFT) < 0) line += " shift";
    g_seen.push_back(line);
  }
  // The default handling is needed: it turns the right button's release into WM_CONTEXTMENU and
  // hands that on to the parent.
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(DialogTest, MouseStepsReachTheWindowUnderThePoint) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Probe;
  wc.lpszClassName = u"Probe";
  // Without this style the second press would arrive as another WM_LBUTTONDOWN and not as a double
  // click.
  wc.style = CS_DBLCLKS;
  // The class has to exist before dialog 102 is created, as its first control uses it.
  ASSERT_NE(RegisterClassW(&wc), 0);
  // Built here and not through Run, which opens dialog 100.
  platform::user::StepEngine engine(
      Script("mouse down 60 ctrl\nmouse move 60 shift\nmouse up 60\ndblclick 60 2 3\n"
             "rclick 60\ndblclick 61\npress ok\n"),
      Options());
  const INT_PTR r = DialogBoxParamW(g_module, MAKEINTRESOURCEW(102), nullptr, Plain, 0);
  EXPECT_TRUE(engine.Finish()) << engine.error();
  EXPECT_EQ(r, IDOK);
  // Only possible now that the dialog is gone, because a class with living windows cannot be
  // unregistered.
  UnregisterClassW(u"Probe", nullptr);
  // The probe is 90 x 49 pixels: its centre is 45,24. Its parent hears of
  // the right click too (WM_CONTEXTMENU goes up). The owner-drawn button
  // clicks on the first press and tells the double click on the second.
  EXPECT_EQ(g_seen, (std::vector<std::string>{
                        "init first=61", "WM_LBUTTONDOWN mk=9 at 45,24 ctrl",
                        "WM_MOUSEMOVE mk=5 at 45,24 shift", "WM_LBUTTONUP mk=0 at 45,24",
                        "WM_LBUTTONDOWN mk=1 at 2,3", "WM_LBUTTONUP mk=0 at 2,3",
                        "WM_LBUTTONDBLCLK mk=1 at 2,3", "WM_LBUTTONUP mk=0 at 2,3",
                        "WM_RBUTTONDOWN mk=2 at 45,24", "WM_RBUTTONUP mk=0 at 45,24",
                        "WM_CONTEXTMENU", "cmd 61 0", "cmd 61 5", "cmd 1 0"}));
}

TEST_F(DialogTest, BeepsAndHelpAreRecorded) {
  // No dialog opens here, so the script is never played; the engine is there to record the calls
  // below.
  platform::user::StepEngine engine(Script("press ok\n"), Options());
  EXPECT_TRUE(MessageBeep(MB_ICONWARNING));
  EXPECT_TRUE(WinHelpW(nullptr, u"C:\\help\\tavo.hlp", HELP_CONTEXT, 1234));
  // Pairs of control ID and help ID, ended by two zeros. The recorded line shows the help ID, 77.
  const DWORD ids[] = {1001, 77, 0, 0};
  EXPECT_TRUE(WinHelpW(nullptr, u"tavo.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids)));
  // A missing file name and an unknown command both fail, and neither leaves a line: the list
  // below holds just the three calls that succeeded.
  EXPECT_FALSE(WinHelpW(nullptr, nullptr, HELP_CONTEXT, 1));
  EXPECT_FALSE(WinHelpW(nullptr, u"x", 0x777, 1));
  EXPECT_EQ(lines_,
            (std::vector<std::string>{"beep", "help \"C:\\\\help\\\\tavo.hlp\" context 1234",
                                      "help \"tavo.hlp\" wm_help 77"}));
}

}  // namespace
