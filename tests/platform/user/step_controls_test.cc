// The script's control steps (type, select, scroll, tab, clipboard) on a
// dialog of every control kind, filled by the template's fixtures, with the
// notifications a user's input brings and the failures of mis-aimed steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/user/clipboard.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_names.h"
#include "platform/user/message_queue.h"
#include "platform/user/step_engine.h"
#include "platform/user/window.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using tavo_test::UserTest;

// Opens a dialog made from a text template, lets a scripted engine act on it as a user would, and
// checks what the controls show and what the dialog was told. Run() adds the closing steps to a
// script and blocks in the modal dialog while Proc writes notifications to the global g_told. The
// engine's `show` step leaves its text in the fixture's lines_. Shown() and Told() then pick out
// one control by its ID. Both lists grow from one run to the next, so a test with several runs
// clears the ones it reads.
constexpr char kSource[] = R"(DIALOG 300 260 200 "Controls" FONT "Tahoma" 8
CONTROL 10 EDIT "abc" 5 5 80 12 WS_TABSTOP|ES_AUTOHSCROLL
CONTROL 11 EDIT "pw" 5 20 80 12 WS_TABSTOP|ES_PASSWORD
CONTROL 20 LISTBOX "" 5 40 80 30 WS_TABSTOP|LBS_NOTIFY
ITEMS "one" "two" "three"
ITEMS "four" "five"
CONTROL 21 COMBOBOX "" 5 75 80 60 WS_TABSTOP|CBS_DROPDOWNLIST
ITEMS "red" "green" "blue"
CONTROL 22 COMBOBOX "" 5 90 80 60 WS_TABSTOP|CBS_DROPDOWN
ITEMS "north" "south"
CONTROL 30 SCROLLBAR "" 100 5 10 80 SBS_VERT
RANGE 0 50
CONTROL 31 msctls_trackbar32 "" 120 5 100 15 WS_TABSTOP
RANGE 0 20
CONTROL 40 SysTabControl32 "" 120 30 120 40
ITEMS "General" "Paper" "Color"
CONTROL 41 SysTreeView32 "" 120 80 120 60
ITEMS "Alpha" "Beta"
CONTROL 50 BUTTON "Push" 120 150 40 14
CONTROL 23 LISTBOX "" 5 140 80 60 WS_VSCROLL|WS_BORDER|LBS_NOTIFY
ITEMS "a" "b" "c" "d" "e" "f" "g" "h" "i" "j"
CONTROL 24 LISTBOX "" 90 100 25 30 WS_VSCROLL|LBS_NOTIFY
ITEMS "x" "y"
CONTROL 1 BUTTON "OK" 200 180 40 14 BS_DEFPUSHBUTTON|WS_TABSTOP
END
)";

// What the dialog was told, as "ID NAME" lines.
std::vector<std::string> g_told;

// Records notifications in the order they arrive. OK and Cancel end the dialog before anything is
// recorded, so the closing button does not appear in g_told.
INT_PTR CALLBACK Proc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_INITDIALOG:
      // TRUE leaves the focus to the dialog manager, which gives it to the first tab stop. That is
      // why control 10 shows `focus` when a script does nothing.
      return TRUE;
    case WM_COMMAND: {
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      // List box and combo box notification codes share the same numbers, so the class of the
      // sending window decides which name a code gets.
      const std::string cls = platform::user::ClassNameOf(reinterpret_cast<HWND>(lp));
      g_told.push_back(std::to_string(LOWORD(wp)) + " " +
                       platform::user::NotificationName(cls, HIWORD(wp)));
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      g_told.push_back(std::to_string(hdr->idFrom) + " " +
                       platform::user::NotifyCodeName(hdr->code));
      // From a dialog procedure TRUE only says that the message was handled. The answer a control
      // sees is a separate message result, which is not set here, so a changing note does not hold
      // the selection back.
      return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      HWND from = reinterpret_cast<HWND>(lp);
      // The high word holds a position for the thumb codes. For the others it is 0, hence lines
      // such as "30 SB_LINEDOWN 0" beside "30 SB_THUMBPOSITION 40".
      g_told.push_back(
          std::to_string(GetDlgCtrlID(from)) + " " +
          platform::user::ScrollCodeName(platform::user::ClassNameOf(from), LOWORD(wp)) + " " +
          std::to_string(HIWORD(wp)));
      // The dialog moves its scroll bar where the user asked.
      if (platform::user::ClassNameOf(from) == "SCROLLBAR" && LOWORD(wp) == SB_THUMBPOSITION)
        SendMessageW(from, SBM_SETPOS, HIWORD(wp), TRUE);
      // A scroll bar only asks, so the dialog adds the one line itself. Page codes are left alone,
      // and a page request therefore reaches g_told without moving the bar.
      if (platform::user::ClassNameOf(from) == "SCROLLBAR" && LOWORD(wp) == SB_LINEDOWN)
        SendMessageW(from, SBM_SETPOS, SendMessageW(from, SBM_GETPOS, 0, 0) + 1, TRUE);
      return TRUE;
    }
  }
  return FALSE;
}

class StepControlsTest : public UserTest {
 protected:
  void SetUp() override {
    // The list is a global and outlives a test, so notes from the test before must go.
    g_told.clear();
    module_ = LoadSource(kSource);
  }
  void TearDown() override {
    UserTest::TearDown();
    // The clipboard does not belong to any window, so its text would stay for the next test after
    // the dialog is gone.
    platform::user::ResetClipboard();
  }
  // Runs the dialog under `script` + "show" + "press ok"; the error.
  std::string Run(const std::string& script) {
    // The engine must live through the modal call, because it plays the script while the dialog
    // runs. The closing steps are added behind the caller's text, so line numbers in errors are
    // those of the caller's script. That text must end with a newline, or `show` would join its
    // last line.
    platform::user::StepEngine engine(Script(script + "show\npress ok\n"), Options());
    DialogBoxParamW(module_, MAKEINTRESOURCEW(300), nullptr, Proc, 0);
    engine.Finish();
    return engine.error();
  }
  // Searches from the end, so with several `show` steps the last one counts. The space that closes
  // the prefix keeps ID 1 from matching "control 10". An empty string means that the control was
  // not shown.
  std::string Shown(int id) const {
    const std::string prefix = "control " + std::to_string(id) + " ";
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    return "";
  }
  // Keeps the order of arrival. The space after the ID keeps 2 from matching notes of 20 to 24.
  std::vector<std::string> Told(int id) const {
    std::vector<std::string> out;
    for (const std::string& t : g_told)
      if (t.rfind(std::to_string(id) + " ", 0) == 0) out.push_back(t);
    return out;
  }
  HMODULE module_ = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(StepControlsTest, FixturesFillTheControlsAndTheLinesShowThem) {
  ASSERT_EQ(Run(""), "");
  EXPECT_EQ(Shown(10), "control 10 edit - shown,enabled,focus \"abc\"");
  EXPECT_EQ(Shown(11), "control 11 edit - shown,enabled <secret>");
  // sel=-1 means that nothing is chosen. The five items come from two ITEMS lines of the template,
  // so the second line adds to the first instead of replacing it.
  EXPECT_EQ(Shown(20), "control 20 listbox - shown,enabled sel=-1 of=5 top=0 rows=3 \"\"");
  // Seven rows of ten with a scroll bar; two rows that fit without one.
  EXPECT_EQ(Shown(23), "control 23 listbox - shown,enabled sel=-1 of=10 top=0 rows=7 scroll \"\"");
  EXPECT_EQ(Shown(24), "control 24 listbox - shown,enabled sel=-1 of=2 top=0 rows=2 \"\"");
  EXPECT_EQ(Shown(21), "control 21 combobox - shown,enabled sel=-1 of=3 \"\"");
  EXPECT_EQ(Shown(30), "control 30 scrollbar - shown,enabled pos=0 range=0..50");
  EXPECT_EQ(Shown(31), "control 31 trackbar - shown,enabled pos=0 range=0..20");
  EXPECT_EQ(Shown(40), "control 40 tab - shown,enabled sel=0 of=3 \"General\"");
  EXPECT_EQ(Shown(41), "control 41 tree - shown,enabled items=2");
}

TEST_F(StepControlsTest, TypeKeysAndClipboardReachTheEdit) {
  // "abc" gets d and e, loses e to the backspace and gets f, which makes "abcdf". Ctrl+C copies
  // that, but the clipboard step then replaces it with "XY". The End key drops the selection made
  // by Ctrl+A; without it the paste would overwrite the whole text instead of following it.
  ASSERT_EQ(Run("type 10 \"de\\bf\"\nkey a ctrl\nkey c ctrl\nclipboard \"XY\"\n"
                "key end\nkey v ctrl\n"),
            "");
  EXPECT_EQ(Shown(10), "control 10 edit - shown,enabled,focus \"abcdfXY\"");
  EXPECT_EQ(platform::user::ClipboardText(), u"XY");
  const Lines told = Told(10);
  // The size is asserted first because the next line indexes from the end of the list.
  ASSERT_GE(told.size(), 2u);
  EXPECT_EQ(told[told.size() - 2], "10 EN_CHANGE");
  EXPECT_EQ(told.back(), "10 EN_KILLFOCUS") << "the closing `press ok` takes the focus";
  // Every change of the text brings one EN_UPDATE and one EN_CHANGE, so the two counts must agree
  // whatever the number of keys.
  EXPECT_EQ(std::count(told.begin(), told.end(), "10 EN_UPDATE"),
            std::count(told.begin(), told.end(), "10 EN_CHANGE"));
  // Into a drop-down combo's edit: the combo speaks for it.
  g_told.clear();
  ASSERT_EQ(Run("type 22 \"x\"\n"), "");
  EXPECT_EQ(Told(22), (Lines{"22 CBN_SETFOCUS", "22 CBN_EDITUPDATE", "22 CBN_EDITCHANGE",
                             "22 CBN_KILLFOCUS"}));
  // The line still says `focus` although CBN_KILLFOCUS was told, because `show` runs before `press
  // ok`.
  EXPECT_EQ(Shown(22), "control 22 combobox - shown,enabled,focus sel=-1 of=2 \"x\"");
}

TEST_F(StepControlsTest, SelectPicksAsTheUserDoesOnEachKind) {
  struct Case {
    const char* script;
    int id;
    // Only part of the line is given, without the flags, since focus differs between kinds. An
    // item number is counted from 0, so #1 is "two" in list 20 and "south" in combo 22. Picking
    // "four" scrolls list 20 as far as it goes: five items less three rows give top=2.
    const char* shown;
    Lines told;
  };
  // The closing `press ok` takes the focus from a list or combo.
  const Case cases[] = {
      {"select 20 \"four\"\n",
       20,
       "sel=3 of=5 top=2 rows=3 \"four\"",
       {"20 LBN_SETFOCUS", "20 LBN_SELCHANGE", "20 LBN_KILLFOCUS"}},
      {"select 20 #1\n",
       20,
       "sel=1 of=5 top=0 rows=3 \"two\"",
       {"20 LBN_SETFOCUS", "20 LBN_SELCHANGE", "20 LBN_KILLFOCUS"}},
      {"select 21 \"blue\"\n",
       21,
       "sel=2 of=3 \"blue\"",
       {"21 CBN_SETFOCUS", "21 CBN_DROPDOWN", "21 CBN_SELCHANGE", "21 CBN_CLOSEUP",
        "21 CBN_SELENDOK", "21 CBN_KILLFOCUS"}},
      {"select 22 #1\n",
       22,
       "sel=1 of=2 \"south\"",
       {"22 CBN_SETFOCUS", "22 CBN_DROPDOWN", "22 CBN_SELCHANGE", "22 CBN_CLOSEUP",
        "22 CBN_SELENDOK", "22 CBN_KILLFOCUS"}},
      {"select 41 \"Beta\"\n", 41, "items=2", {"41 TVN_SELCHANGINGW", "41 TVN_SELCHANGEDW"}},
      {"tab 40 2\n", 40, "sel=2 of=3 \"Color\"", {"40 TCN_SELCHANGING", "40 TCN_SELCHANGE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Each case opens a new dialog but writes to the same two lists. What an earlier case left
    // would mix with this one's notes, or stand in for a line that was not shown.
    g_told.clear();
    lines_.clear();
    ASSERT_EQ(Run(c.script), "");
    const std::string shown = Shown(c.id);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    EXPECT_EQ(Told(c.id), c.told);
  }
}

TEST_F(StepControlsTest, ScrollMovesTheTrackbarButOnlyAsksForTheBar) {
  // The bar goes from 0 to 1 on the line down and to 40 on the thumb position, because Proc stores
  // both. The page up comes last, when there is room above the thumb, and is only told, so the bar
  // stays at 40.
  ASSERT_EQ(Run("scroll 31 pagedown\nscroll 31 linedown\nscroll 31 15\nscroll 30 linedown\n"
                "scroll 30 40\nscroll 30 pageup\n"),
            "");
  EXPECT_EQ(Shown(31), "control 31 trackbar - shown,enabled,focus pos=15 range=0..20");
  // The dialog above moves its bar on a line down and a thumb position only.
  EXPECT_EQ(Shown(30), "control 30 scrollbar - shown,enabled pos=40 range=0..50");
  EXPECT_EQ(Told(30), (Lines{"30 SB_LINEDOWN 0", "30 SB_ENDSCROLL 0", "30 SB_THUMBTRACK 40",
                             "30 SB_THUMBPOSITION 40", "30 SB_ENDSCROLL 0", "30 SB_PAGEUP 0",
                             "30 SB_ENDSCROLL 0"}));
  const Lines track = Told(31);
  // A step on the trackbar tells its code and then the end of tracking, so the first two steps
  // fill entries 0 to 3 and the second code stands at index 2.
  ASSERT_GE(track.size(), 4u);
  EXPECT_EQ(track[0], "31 TB_PAGEDOWN 0");
  EXPECT_EQ(track[2], "31 TB_LINEDOWN 0");
}

// A list holding more items than it shows scrolls by its bar: the arrows,
// the track and the thumb move its top item (the bar keeps in step), and
// a pick out of view scrolls the item in first.
TEST_F(StepControlsTest, AListScrollsByItsBar) {
  struct Case {
    const char* script;
    const char* shown;  // the list's value at the end
  };
  // Ten items in seven rows allow a top item of 10 - 7 = 3 at most. A page down from 0 therefore
  // stops at 3, and a line up from the bottom gives 2. Picking "j", item 9, also ends at top 3,
  // with the item in the last row.
  const Case cases[] = {
      {"scroll 23 linedown\n", "sel=-1 of=10 top=1 rows=7 scroll"},
      {"scroll 23 pagedown\n", "sel=-1 of=10 top=3 rows=7 scroll"},
      {"scroll 23 bottom\nscroll 23 lineup\n", "sel=-1 of=10 top=2 rows=7 scroll"},
      {"scroll 23 bottom\nscroll 23 top\n", "sel=-1 of=10 top=0 rows=7 scroll"},
      {"scroll 23 2\n", "sel=-1 of=10 top=2 rows=7 scroll"},
      {"select 23 \"j\"\n", "sel=9 of=10 top=3 rows=7 scroll \"j\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    lines_.clear();
    ASSERT_EQ(Run(c.script), "");
    const std::string shown = Shown(23);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
  }
  // The bar is the list's own window, drawn inside its border at its right.
  HWND dialog = CreateDialogParamW(module_, MAKEINTRESOURCEW(300), nullptr, Proc, 0);
  ASSERT_NE(dialog, nullptr);
  HWND list = GetDlgItem(dialog, 23);
  HWND bar = GetWindow(list, GW_CHILD);
  ASSERT_NE(bar, nullptr);
  // The dialog itself is not shown yet: the bar's own style says it is.
  const auto bar_shown = [&] { return (GetWindowLongW(bar, GWL_STYLE) & WS_VISIBLE) != 0; };
  EXPECT_TRUE(bar_shown());
  RECT client{}, at{};
  GetClientRect(list, &client);
  GetWindowRect(bar, &at);
  // GetWindowRect answers in screen coordinates. Both corners, two points, are mapped into the
  // list's client area to be compared with its edges.
  MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&at), 2);
  // The border is one pixel drawn inside the client area, so the bar ends one pixel before the
  // right edge and begins one pixel below the top.
  EXPECT_EQ(at.right, client.right - 1);
  EXPECT_EQ(at.top, 1);
  EXPECT_EQ(at.right - at.left, GetSystemMetrics(SM_CXVSCROLL));
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.right, at.left) << "items end where the bar begins";
  // Emptied, the list needs no bar; under LBS_DISABLENOSCROLL it keeps one,
  // greyed.
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  EXPECT_FALSE(bar_shown());
  SetWindowLongW(list, GWL_STYLE, GetWindowLongW(list, GWL_STYLE) | LBS_DISABLENOSCROLL);
  // The single item fits, so there is nothing to scroll; only the style set just before keeps the
  // bar visible, and it is disabled.
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
  EXPECT_TRUE(bar_shown());
  EXPECT_FALSE(IsWindowEnabled(bar));
  DestroyWindow(dialog);
}

TEST_F(StepControlsTest, AMisAimedStepFailsAtItsLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"show\nselect 10 \"x\"\n",
       "s.txt:2: select: control 10 is no list, combo box, tree or list view"},
      {"scroll 50 lineup\n", "s.txt:1: scroll: control 50 is no scroll bar, trackbar or list"},
      {"scroll 24 linedown\n", "s.txt:1: scroll: list 24 shows all its items (no scroll bar)"},
      {"scroll 23 4\n", "s.txt:1: scroll: list 23 cannot show item 4 at its top"},
      {"type 20 \"x\"\n", "s.txt:1: type: control 20 is no edit"},
      {"tab 41 0\n", "s.txt:1: tab: control 41 is no tab control"},
      {"select 20 \"six\"\n", "s.txt:1: select: control 20 has no item \"six\""},
      {"select 21 #3\n", "s.txt:1: select: control 21 has no item #3"},
      {"select 20 =7\n", "s.txt:1: select: control 20 has no item with data 7"},
      {"select 41 \"Gamma\"\n", "s.txt:1: select: control 41 has no item \"Gamma\""},
      {"tab 40 3\n", "s.txt:1: tab: control 40 has no tab 3"},
      {"scroll 31 21\n", "s.txt:1: scroll: control 31 cannot take position 21"},
      {"scroll 30 pageup\n", "s.txt:1: scroll: control 30 has no room to pageup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(Run(c.script), c.error);
  }
}

}  // namespace
