/*
 * Runs modal property sheets under short scripts of user actions and checks the notifications
 * pages get, the frame's layout, the headers that are refused and the host that builds a sheet
 * through a callback. Page is the dialog procedure behind the pages: it appends what it sees to
 * g_log and takes its replies from g_answers. PropertySheetW returns only once the sheet is over,
 * so a StepEngine has to exist before the call. Its show hook is the place to look at the sheet's
 * windows, because they are still there when it runs.
 */
#include "platform/user/prop_sheet.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/user/compstui.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/step_engine.h"
#include "platform/user/window.h"
#include "platform/user/window_report.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using tavo_test::UserTest;

// Three pages: a check box (a change marks the page changed) and a button
// that asks the sheet for page 203.
constexpr char kPages[] = R"(DIALOG 201 120 60 "First"
CONTROL 11 BUTTON "Check" 5 5 60 10 BS_AUTOCHECKBOX|WS_TABSTOP
CONTROL 12 BUTTON "Go" 5 20 40 14 WS_TABSTOP
END
DIALOG 202 150 90 "Second"
CONTROL 11 BUTTON "Check" 5 5 60 10 BS_AUTOCHECKBOX|WS_TABSTOP
END
DIALOG 203 100 50 "Third"
CONTROL 11 BUTTON "Check" 5 5 60 10 BS_AUTOCHECKBOX|WS_TABSTOP
END
)";

// Travels as the page's lParam and is compared in WM_INITDIALOG, as evidence that the page was
// handed its own PROPSHEETPAGEW data.
constexpr LPARAM kPageTag = 0x5A5A;
// Must differ from the pages' control ids 11 and 12, because its WM_COMMAND ends up in the same
// procedure.
constexpr uintptr_t kFrameButton = 77;

// What the pages saw, and what they answer: "ID CODE" -> the answer, taken
// once ("ID apply0" is Apply, "ID apply1" OK; the answer "press" posts
// PSM_PRESSBUTTON OK instead).
std::vector<std::string> g_log;
std::map<std::string, std::string> g_answers;

std::string CodeWord(const PSHNOTIFY* n) {
  switch (n->hdr.code) {
    case PSN_SETACTIVE:
      return "setactive";
    case PSN_KILLACTIVE:
      return "killactive";
    case PSN_APPLY:
      // The lParam tells OK (1) from Apply (0), so the two give different log entries and can be
      // answered separately.
      return "apply" + std::to_string(n->lParam);
    case PSN_RESET:
      return "reset";
    case PSN_HELP:
      return "help";
    case PSN_QUERYCANCEL:
      return "querycancel";
  }
  // A code without a word here is logged as its signed number, so an unexpected notification
  // breaks the comparison and shows what it was.
  return std::to_string(static_cast<int>(n->hdr.code));
}

INT_PTR CALLBACK Page(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  const std::string id = std::to_string(platform::user::DialogTemplateId(page));
  switch (message) {
    case WM_INITDIALOG: {
      // For a sheet page, the lParam of WM_INITDIALOG points to a PROPSHEETPAGEW. A wrong size,
      // tag or procedure adds "without its page" to the entry, and a page shown too early adds
      // "visible"; either way the plain "201 init" a test expects no longer matches.
      const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
      const bool copy = psp != nullptr && psp->dwSize == sizeof(PROPSHEETPAGEW) &&
                        psp->lParam == kPageTag && psp->pfnDlgProc == Page;
      g_log.push_back(id + " init" + (copy ? "" : " without its page") +
                      (IsWindowVisible(page) ? " visible" : ""));
      // The third page puts a button of its own on the frame, in a strip
      // it adds under the frame's buttons.
      if (id == "203") {
        // The button becomes a child of the frame, not of the page, so its clicks go to the sheet
        // first. A page learns of them only when the sheet passes the WM_COMMAND on, which is what
        // the "command 77" entries test. SWP_NOMOVE makes the zero position meaningless: just the
        // height changes.
        HWND frame = GetParent(page);
        RECT r{};
        GetWindowRect(frame, &r);
        SetWindowPos(frame, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + 30,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        CreateWindowExW(0, u"BUTTON", u"Extra", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 5,
                        r.bottom - r.top + 2, 60, 24, frame, reinterpret_cast<HMENU>(kFrameButton),
                        nullptr, nullptr);
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const PSHNOTIFY*>(lparam);
      // Only notifications from the sheet itself are logged and answered; those of other windows
      // would disturb the expected sequences.
      if (n->hdr.hwndFrom != GetParent(page)) return FALSE;
      const std::string key = id + " " + CodeWord(n);
      g_log.push_back(key);
      auto it = g_answers.find(key);
      // Without a prepared answer the page returns FALSE, which leaves the message result at 0: it
      // accepts the page change, apply or cancel.
      if (it == g_answers.end()) return FALSE;
      // Copied because the erase destroys the stored string. Erasing before acting makes the
      // answer good for one notification, so a second OK after a refusal goes through.
      const std::string answer = it->second;
      g_answers.erase(it);
      if (answer == "press") {
        SendMessageW(GetParent(page), PSM_PRESSBUTTON, PSBTN_OK, 0);
        return FALSE;
      }
      // A dialog procedure's return value says only whether it handled the message. The answer
      // itself has to be stored in DWLP_MSGRESULT, followed by TRUE, or the sheet would not see
      // it.
      SetWindowLongPtrW(page, DWLP_MSGRESULT, std::stoi(answer));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == kFrameButton)
        g_log.push_back(id + " command " + std::to_string(LOWORD(wparam)));
      // A click on the check box reports the page as changed, which is what turns the sheet's
      // Apply button on.
      if (LOWORD(wparam) == 11 && HIWORD(wparam) == BN_CLICKED)
        SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      if (LOWORD(wparam) == 12 && HIWORD(wparam) == BN_CLICKED) {
        HWND sheet = GetParent(page);
        // The switch happens inside this send: the log holds "201 killactive", "203 init" and "203
        // setactive" before the "setcursel" entry. The window asked for next is therefore already
        // page 203, although page 201 is still handling its click.
        const LRESULT moved = SendMessageW(sheet, PSM_SETCURSELID, 0, 203);
        HWND now = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        g_log.push_back("setcursel " + std::to_string(moved) + " current " +
                        std::to_string(platform::user::DialogTemplateId(now)));
      }
      return FALSE;
  }
  return FALSE;
}

class PropSheetTest : public UserTest {
 protected:
  void SetUp() override {
    g_log.clear();
    g_answers.clear();
    // PageOf names its templates by number, and they are looked up in this module, so it must be
    // loaded before a page is described.
    module_ = LoadSource(kPages);
  }

  PROPSHEETPAGEW PageOf(int id, DWORD flags = 0) {
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof(p);
    p.dwFlags = flags;
    p.hInstance = module_;
    p.pszTemplate = MAKEINTRESOURCEW(static_cast<WORD>(id));
    p.pfnDlgProc = Page;
    p.lParam = kPageTag;
    return p;
  }

  // Runs a sheet of the three pages under `script`; the run's error (if
  // any) lands in error_.
  INT_PTR Run(const std::string& script, UINT start = 0, DWORD flags = 0, DWORD page_flags = 0) {
    pages_ = {PageOf(201, page_flags), PageOf(202, page_flags), PageOf(203, page_flags)};
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof(h);
    h.dwFlags = PSH_PROPSHEETPAGE | flags;
    h.hInstance = module_;
    h.pszCaption = u"Sheet";
    h.nPages = 3;
    h.nStartPage = start;
    h.ppsp = pages_.data();
    platform::user::StepEngine::Options o = Options();
    // Called for a script's "show" step, from inside PropertySheetW. The text is collected in
    // lines_ since the windows cannot be described after the sheet has closed.
    o.show = [this](HWND sheet, const std::vector<HWND>& controls) {
      for (const std::string& l : platform::user::DescribeSheet(sheet, "-", controls, nullptr))
        lines_.push_back(l);
    };
    platform::user::StepEngine engine(Script(script), o);
    const INT_PTR r = PropertySheetW(&h);
    engine.Finish();
    error_ = engine.error();
    return r;
  }

  HMODULE module_ = nullptr;
  // The header points into this vector, so it must stay unchanged until PropertySheetW returns.
  std::vector<PROPSHEETPAGEW> pages_;
  std::string error_;
};

// One table of user actions and the notifications each page gets: pages are
// made when first shown (WM_INITDIALOG with the page's copy, before it is
// visible); a page never shown gets nothing.
TEST_F(PropSheetTest, UserActionsGiveTheNotificationSequence) {
  // The defaults let a row name just what sets it apart; an empty error means the run has to
  // succeed.
  struct Case {
    const char* name = "";
    const char* script = "";
    UINT start = 0;
    std::map<std::string, std::string> answers{};
    std::vector<std::string> log{};
    INT_PTR result = 0;
    const char* error = "";
  };
  // Take the row that answers "202 apply1" with 2. On OK the shown page 201 gets killactive, then
  // 201 and 202 get apply1; 202 refuses, so 201 is set active again and the sheet stays. The
  // answer is used up, so the second OK closes it with 1. With answer 1 instead, it is 202 that
  // becomes active. For a cancel, the shown page alone gets querycancel, and resets follow page
  // order rather than the order of visits: a sheet started on 203 that moved to 201 resets 201
  // first.
  const Case cases[] = {
      {.name = "ok on the start page",
       .script = "press ok\n",
       .log = {"201 init", "201 setactive", "201 killactive", "201 apply1"},
       .result = 1},
      {.name = "another tab, then ok applies every made page in page order",
       .script = "page 203\npage \"Second\"\npress ok\n",
       .log = {"201 init", "201 setactive", "201 killactive", "203 init", "203 setactive",
               "203 killactive", "202 init", "202 setactive", "202 killactive", "201 apply1",
               "202 apply1", "203 apply1"},
       .result = 1},
      {.name = "a refusing kill-active keeps the page",
       .script = "page 202\npress cancel\n",
       .answers = {{"201 killactive", "1"}},
       .log = {"201 init", "201 setactive", "201 killactive", "201 querycancel", "201 reset"},
       .result = 0},
      {.name = "invalid without a page change stops the apply and keeps the page",
       .script = "page 202\npage 201\npress ok\npress ok\n",
       .answers = {{"202 apply1", "2"}},
       .log = {"201 init", "201 setactive", "201 killactive", "202 init", "202 setactive",
               "202 killactive", "201 setactive", "201 killactive", "201 apply1", "202 apply1",
               "201 setactive", "201 killactive", "201 apply1", "202 apply1"},
       .result = 1},
      {.name = "invalid shows the page that said it",
       .script = "page 202\npage 201\npress ok\nshow\npress ok\n",
       .answers = {{"202 apply1", "1"}},
       .log = {"201 init", "201 setactive", "201 killactive", "202 init", "202 setactive",
               "202 killactive", "201 setactive", "201 killactive", "201 apply1", "202 apply1",
               "202 setactive", "202 killactive", "201 apply1", "202 apply1"},
       .result = 1},
      {.name = "query-cancel refusing once, then cancel resets every made page",
       .script = "page 202\npress cancel\npress cancel\n",
       .answers = {{"202 querycancel", "1"}},
       .log = {"201 init", "201 setactive", "201 killactive", "202 init", "202 setactive",
               "202 querycancel", "202 querycancel", "201 reset", "202 reset"},
       .result = 0},
      {.name = "escape cancels",
       .script = "key escape\n",
       .log = {"201 init", "201 setactive", "201 querycancel", "201 reset"},
       .result = 0},
      {.name = "a press posted from inside the apply comes after it",
       .script = "check 11 on\npress apply\n",
       .answers = {{"201 apply0", "press"}},
       .log = {"201 init", "201 setactive", "201 killactive", "201 apply0", "201 killactive",
               "201 apply1"},
       .result = 1},
      // A failed run unwinds the sheet's loop as a cancel, without
      // notifications.
      {.name = "apply is off until a page changes",
       .script = "press apply\n",
       .log = {"201 init", "201 setactive"},
       .result = 0,
       .error = "s.txt:1: press: the sheet's apply button is disabled"},
      {.name = "apply is off again after an apply",
       .script = "check 11 on\npress apply\npress apply\n",
       .log = {"201 init", "201 setactive", "201 killactive", "201 apply0"},
       .result = 0,
       .error = "s.txt:3: press: the sheet's apply button is disabled"},
      {.name = "a start page out of range starts at the first",
       .script = "press ok\n",
       .start = 7,
       .log = {"201 init", "201 setactive", "201 killactive", "201 apply1"},
       .result = 1},
      {.name = "the start page",
       .script = "press ok\n",
       .start = 2,
       .log = {"203 init", "203 setactive", "203 killactive", "203 apply1"},
       .result = 1},
      {.name = "a button a page put on the frame commands the current page",
       .script = "press 77\npage 201\npress 77\npress cancel\n",
       .start = 2,
       .log = {"203 init", "203 setactive", "203 command 77", "203 killactive", "201 init",
               "201 setactive", "201 command 77", "201 querycancel", "201 reset", "203 reset"},
       .result = 0},
      {.name = "a page asks for another by template id",
       .script = "click 12\npress cancel\n",
       .log = {"201 init", "201 setactive", "201 killactive", "203 init", "203 setactive",
               "setcursel 1 current 203", "203 querycancel", "201 reset", "203 reset"},
       .result = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    g_answers = c.answers;
    lines_.clear();
    const INT_PTR r = Run(c.script, c.start);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(g_log, c.log);
    EXPECT_EQ(error_, c.error);
    // Windows or queued messages left by one row, above all a failed one, must not reach the sheet
    // of the next.
    platform::user::DestroyThreadWindows();
    platform::user::ResetThreadQueue();
  }
}

TEST_F(PropSheetTest, FrameLayoutButtonsAndHelp) {
  // Help is shown with PSH_HASHELP and on while the page has PSP_HASHELP;
  // Apply is gone under PSH_NOAPPLYNOW and the buttons close up.
  const INT_PTR r = Run("show 1 2 12321 9\npress help\npress ok\n", 0,
                        PSH_HASHELP | PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP, PSP_HASHELP);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(error_, "");
  // One line for the sheet and one for each id in the script, in the script's order: index 2 is
  // Cancel, 3 is Apply and 4 is Help.
  ASSERT_EQ(lines_.size(), 5u);
  EXPECT_EQ(lines_[0], "sheet - \"Sheet\"");
  EXPECT_EQ(lines_[1], "control 1 button - shown,enabled \"OK\"");
  // The button is hidden and disabled but still exists, so a lookup by its id keeps working.
  EXPECT_EQ(lines_[3], "control 12321 button - hidden,disabled \"&Apply\"");
  EXPECT_EQ(lines_[4], "control 9 button - shown,enabled \"Help\"");
  EXPECT_EQ(g_log, (std::vector<std::string>{"201 init", "201 setactive", "201 help",
                                             "201 killactive", "201 apply1"}));
}

TEST_F(PropSheetTest, FrameHoldsTheLargestPageAndShowsTheCurrentOne) {
  // The hook fills these while the sheet is open; once PropertySheetW has returned there is no
  // window left to measure.
  HWND seen_sheet = nullptr;
  RECT frame{}, page{}, ok{};
  DWORD ex_style = 0;
  std::vector<std::string> shown;
  g_answers.clear();
  pages_ = {PageOf(201), PageOf(202)};
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof(h);
  // PSH_PROPTITLE turns the caption "Printer" into "Printer Properties".
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE;
  h.hInstance = module_;
  h.pszCaption = u"Printer";
  h.nPages = 2;
  h.ppsp = pages_.data();
  platform::user::StepEngine::Options o = Options();
  o.show = [&](HWND sheet, const std::vector<HWND>&) {
    seen_sheet = sheet;
    GetWindowRect(sheet, &frame);
    GetWindowRect(platform::user::SheetCurrentPage(sheet), &page);
    GetWindowRect(GetDlgItem(sheet, IDOK), &ok);
    ex_style = static_cast<DWORD>(GetWindowLongW(sheet, GWL_EXSTYLE));
    shown = platform::user::DescribeSheet(sheet, "-", {}, nullptr);
  };
  platform::user::StepEngine engine(Script("page 202\nshow\npress cancel\n"), o);
  // A cancelled sheet returns 0, while -1 would mean it was never run.
  EXPECT_EQ(PropertySheetW(&h), 0);
  EXPECT_TRUE(engine.Finish()) << engine.error();
  ASSERT_NE(seen_sheet, nullptr);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[0], "sheet - \"Printer Properties\"");
  EXPECT_EQ(shown[1], "page 202 - \"Second\"");
  // Page 202 (150 x 90 dialog units) is the largest.
  EXPECT_EQ(page.right - page.left, platform::user::DluToPixelsX(150));
  EXPECT_EQ(page.bottom - page.top, platform::user::DluToPixelsY(90));
  EXPECT_EQ(ok.right - ok.left, platform::user::kSheetButtonWidth);
  EXPECT_EQ(ok.bottom - ok.top, platform::user::kSheetButtonHeight);
  EXPECT_EQ(frame.bottom - ok.bottom, platform::user::kSheetMargin);
  // A lower bound only, because the tab strip reaches below the page and takes room there too.
  EXPECT_GE(ok.top - page.bottom, platform::user::kSheetMargin);
  // This header leaves out PSH_NOCONTEXTHELP, so the frame has to carry the help style.
  EXPECT_NE(ex_style & WS_EX_CONTEXTHELP, 0u);
}

// Tabs too long for one row make a second one: the sheet grows by that
// row, every tab lies inside the strip and above the page, and the script
// reaches a page by its tab in either row.
TEST_F(PropSheetTest, TabsPastTheStripsWidthMakeAnotherRowOverAWholePage) {
  // One snapshot for each "show" step. All rectangles are in screen coordinates, so they can be
  // compared with one another.
  struct Seen {
    int page_id = 0;
    RECT frame{}, page{}, strip{};
    std::vector<RECT> tabs;
  };
  // Title i goes with template 201 + i, so a call can give one to three titles. The strings are
  // not copied here and must outlive the sheet; literals do.
  auto run = [&](const std::vector<const char16_t*>& titles) {
    std::vector<Seen> seen;
    pages_.clear();
    for (size_t i = 0; i < titles.size(); ++i) {
      // PSP_USETITLE puts pszTitle on the tab in place of the template's caption, and the script
      // then finds the page by that title.
      pages_.push_back(PageOf(201 + static_cast<int>(i), PSP_USETITLE));
      pages_.back().pszTitle = titles[i];
    }
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof(h);
    h.dwFlags = PSH_PROPSHEETPAGE;
    h.hInstance = module_;
    h.pszCaption = u"Sheet";
    h.nPages = static_cast<UINT>(pages_.size());
    h.ppsp = pages_.data();
    platform::user::StepEngine::Options o = Options();
    o.show = [&](HWND sheet, const std::vector<HWND>&) {
      Seen one;
      HWND page = platform::user::SheetCurrentPage(sheet);
      HWND strip = GetDlgItem(sheet, platform::user::kSheetTabId);
      one.page_id = platform::user::DialogTemplateId(page);
      GetWindowRect(sheet, &one.frame);
      GetWindowRect(page, &one.page);
      GetWindowRect(strip, &one.strip);
      const LRESULT count = SendMessageW(strip, TCM_GETITEMCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        RECT r{};
        SendMessageW(strip, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        // The tab's rectangle comes in the strip's client coordinates. Mapping to a null window
        // gives screen coordinates, and the 2 treats the RECT as its two corner points.
        MapWindowPoints(strip, nullptr, reinterpret_cast<POINT*>(&r), 2);
        one.tabs.push_back(r);
      }
      seen.push_back(one);
    };
    // The last page is shown first and the first page second, so the snapshots come as 203, then
    // 201. With two rows, this reaches a tab in each of them.
    platform::user::StepEngine engine(
        Script("page \"" + Utf16ToUtf8(titles.back()) + "\"\nshow\npage \"" +
               Utf16ToUtf8(titles.front()) + "\"\nshow\npress cancel\n"),
        o);
    EXPECT_EQ(PropertySheetW(&h), 0);
    EXPECT_TRUE(engine.Finish()) << engine.error();
    return seen;
  };
  // Page 202, the largest, is 225 pixels wide: a strip of 233 holds 229 of
  // tabs (6 a character plus 12): 96 + 114, then 54 in a row of its own.
  const std::vector<Seen> two_rows = run({u"Paper handling", u"Finishing options", u"Quality"});
  // The baseline for the frame size: 42 + 66 + 54 = 162 pixels of tabs fit into the 229.
  const std::vector<Seen> one_row = run({u"Paper", u"Finishing", u"Quality"});
  ASSERT_EQ(two_rows.size(), 2u);
  ASSERT_EQ(one_row.size(), 2u);
  // The pages shown and their templates' sizes in dialog units.
  const struct { int id, cx, cy; } expected[] = {{203, 100, 50}, {201, 120, 60}};
  for (size_t k = 0; k < two_rows.size(); ++k) {
    const Seen& s = two_rows[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(s.page_id, expected[k].id) << "its tab was clicked";
    // Tabs of one row share their top edge, so the number of distinct tops is the number of rows.
    std::set<LONG> rows;
    for (const RECT& tab : s.tabs) {
      rows.insert(tab.top);
      EXPECT_GE(tab.left, s.strip.left);
      EXPECT_LE(tab.right, s.strip.right) << "no tab is cut";
      EXPECT_LT(tab.bottom, s.page.top) << "no tab over the page";
    }
    EXPECT_EQ(rows.size(), 2u);
    // A page keeps its own template's size: 203 stays 100 x 50 units in a sheet that has room for
    // the 150 x 90 of page 202.
    EXPECT_EQ(s.page.right - s.page.left, platform::user::DluToPixelsX(expected[k].cx));
    EXPECT_EQ(s.page.bottom - s.page.top, platform::user::DluToPixelsY(expected[k].cy))
        << "the page whole";
    // As wide as with one row, taller by the row.
    const Seen& o = one_row[k];
    EXPECT_EQ(s.frame.right - s.frame.left, o.frame.right - o.frame.left);
    // The frame's extra height is exactly one tab's height, so the page area lost nothing to the
    // new row.
    EXPECT_EQ((s.frame.bottom - s.frame.top) - (o.frame.bottom - o.frame.top),
              s.tabs[0].bottom - s.tabs[0].top);
  }
}

TEST_F(PropSheetTest, RefusedHeadersAndHandles) {
  PROPSHEETPAGEW good = PageOf(201);
  // kPages has no template 299, so creating the page has to fail at once, not when it would be
  // shown.
  PROPSHEETPAGEW missing = PageOf(299);
  PROPSHEETPAGEW small = PageOf(201);
  small.dwSize = PROPSHEETPAGEW_V1_SIZE - 4;
  EXPECT_EQ(CreatePropertySheetPageW(&missing), nullptr);
  EXPECT_EQ(CreatePropertySheetPageW(&small), nullptr);
  EXPECT_EQ(CreatePropertySheetPageW(nullptr), nullptr);

  struct Case {
    const char* name = "";
    DWORD size = sizeof(PROPSHEETHEADERW);
    DWORD flags = PSH_PROPSHEETPAGE;
    UINT pages = 1;
    const PROPSHEETPAGEW* psp = nullptr;
  };
  // Each row spoils one thing in an otherwise usable header. Since psp points to a single page,
  // the count of kMaxSheetPages + 1 must be refused before the array is read past its first
  // element.
  const Case cases[] = {
      {.name = "size", .size = 12, .psp = &good},
      {.name = "no pages", .pages = 0, .psp = &good},
      {.name = "too many pages", .pages = platform::user::kMaxSheetPages + 1, .psp = &good},
      {.name = "modeless", .flags = PSH_PROPSHEETPAGE | PSH_MODELESS, .psp = &good},
      {.name = "a page without its template", .psp = &missing},
      {.name = "no page array", .psp = nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PROPSHEETHEADERW h{};
    h.dwSize = c.size;
    h.dwFlags = c.flags;
    h.nPages = c.pages;
    h.ppsp = c.psp;
    EXPECT_EQ(PropertySheetW(&h), -1);
  }
  // No page got even a WM_INITDIALOG: the refusal comes before any page window is made.
  EXPECT_TRUE(g_log.empty());

  // Handles given to a sheet are its own: a dead one fails the sheet and
  // the live ones are destroyed with it.
  HPROPSHEETPAGE live = CreatePropertySheetPageW(&good);
  HPROPSHEETPAGE dead = CreatePropertySheetPageW(&good);
  ASSERT_NE(live, nullptr);
  ASSERT_TRUE(DestroyPropertySheetPage(dead));
  // Destroying a handle twice is answered with FALSE, so a dead handle is recognised.
  EXPECT_FALSE(DestroyPropertySheetPage(dead));
  HPROPSHEETPAGE handles[] = {live, dead};
  // dwFlags stays 0: without PSH_PROPSHEETPAGE the header's union is read as the handle array
  // phpage, not as ppsp.
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof(h);
  h.nPages = 2;
  h.phpage = handles;
  // The live handle comes first in the array and is destroyed although the sheet fails on the
  // second one, so the caller must not free it again.
  EXPECT_EQ(PropertySheetW(&h), -1);
  EXPECT_FALSE(platform::user::IsPropSheetPage(live));
}

// The host: reasons in order, pages through the host's function, the
// header's flags and title, SET_RESULT carried into the callback's Result.
struct HostRun {
  HMODULE module = nullptr;
  // A negative value makes the host give up before it asks for the header or opens a sheet.
  LONG init_answer = 1;
  bool refuse_call = false;
  HPROPSHEETPAGE added = nullptr;
  // The lparam of each DESTROY call: 1 after OK, 0 after a cancel or a failed INIT.
  std::vector<LPARAM> destroy_params;
};
// The route by which a test's settings reach HostCallback, which uses the pointer unchecked. It
// must be set before the host is called and stay valid until that call returns.
HostRun* g_host = nullptr;

// What lparam means depends on the reason: the caller's own value for INIT, a header to fill in, a
// SETRESULT_INFO to read, or the OK flag for DESTROY. Reasons not handled here get -1.
LONG CALLBACK HostCallback(PROPSHEETUI_INFO* info, LPARAM lparam) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      EXPECT_EQ(info->lParamInit, lparam);
      PROPSHEETPAGEW p{};
      p.dwSize = sizeof(p);
      p.dwFlags = PSP_HASHELP;
      p.hInstance = g_host->module;
      p.pszTemplate = MAKEINTRESOURCEW(201);
      p.pfnDlgProc = Page;
      p.lParam = kPageTag;
      g_host->added = CreatePropertySheetPageW(&p);
      // This hands the page to the host, which destroys it in the end, even when INIT goes on to
      // return -1.
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                            reinterpret_cast<LPARAM>(g_host->added), 0);
      // The host refuses function 5 and records that, and the run goes on to show the sheet.
      if (g_host->refuse_call) info->pfnComPropSheet(info->hComPropSheet, 5, 0, 0);
      return g_host->init_answer;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lparam);
      header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      header->pTitle = const_cast<LPWSTR>(u"Printer");
      header->hInst = g_host->module;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      // The last step of a nested call: DESTROY asks for SET_RESULT with CPSUI_OK, the host calls
      // back here, and the 1 stored in Result ends up in the caller's DWORD.
      info->Result = static_cast<ULONG_PTR>(reinterpret_cast<SETRESULT_INFO*>(lparam)->Result);
      return 1;
    case PROPSHEETUI_REASON_DESTROY:
      g_host->destroy_params.push_back(lparam);
      // Done after OK alone, so a cancelled run leaves the caller's result at 0.
      if (lparam == 1) info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
      return 1;
  }
  return -1;
}

TEST_F(PropSheetTest, CommonHostRunsTheCallbackInOrder) {
  using Fn = LONG (*)(HWND, PFNPROPSHEETUI, LPARAM, DWORD*);
  // The host is looked up by name, as a client of the library would do it, so the export is tested
  // too: the W function exists and the A one does not.
  HMODULE host = LoadLibraryW(u"COMPSTUI.DLL");
  ASSERT_NE(host, nullptr);
  auto fn = reinterpret_cast<Fn>(GetProcAddress(host, "CommonPropertySheetUIW"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(GetProcAddress(host, "CommonPropertySheetUIA"), nullptr);

  struct Case {
    const char* name = "";
    const char* script = "";
    LONG init_answer = 1;
    bool refuse_call = false;
    LONG returned = 0;
    DWORD result = 0;
    std::vector<std::string> calls{};
    std::vector<LPARAM> destroy_params{};
  };
  // The recorded lines carry return values, so a callback's line follows the calls made inside it:
  // ADD_HPROPSHEETPAGE stands before INIT, and SET_RESULT before DESTROY. The failing row has an
  // empty script because no sheet opens to take a step.
  const Case cases[] = {
      {.name = "ok carries the result set in destroy",
       .script = "press ok\n",
       .returned = CPSUI_OK,
       .result = 1,
       .calls = {"function ADD_HPROPSHEETPAGE -> 1", "callback INIT -> 1",
                 "callback GET_INFO_HEADER -> 1", "sheet -> 1", "function SET_RESULT -> 1",
                 "callback SET_RESULT -> 1", "callback DESTROY -> 1"},
       .destroy_params = {1}},
      {.name = "cancel",
       .script = "press cancel\n",
       .returned = CPSUI_CANCEL,
       .result = 0,
       .calls = {"function ADD_HPROPSHEETPAGE -> 1", "callback INIT -> 1",
                 "callback GET_INFO_HEADER -> 1", "sheet -> 0", "callback DESTROY -> 1"},
       .destroy_params = {0}},
      {.name = "a failing init shows nothing",
       .init_answer = -1,
       .returned = ERR_CPSUI_GETLASTERROR,
       .result = 0,
       .calls = {"function ADD_HPROPSHEETPAGE -> 1", "callback INIT -> -1",
                 "callback DESTROY -> 1"},
       .destroy_params = {0}},
      {.name = "another function is refused and recorded",
       .script = "press cancel\n",
       .refuse_call = true,
       .returned = CPSUI_CANCEL,
       .result = 0,
       .calls = {"function ADD_HPROPSHEETPAGE -> 1", "function 5 refused", "callback INIT -> 1",
                 "callback GET_INFO_HEADER -> 1", "sheet -> 0", "callback DESTROY -> 1"},
       .destroy_params = {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRun run;
    run.module = module_;
    run.init_answer = c.init_answer;
    run.refuse_call = c.refuse_call;
    g_host = &run;
    g_log.clear();
    // The record is kept outside this test, so lines of the previous row would otherwise stay in
    // it.
    platform::user::ClearCompstuiCalls();
    // No row expects 77, so a host that left the result unwritten would fail even where 0 is
    // expected.
    DWORD result = 77;
    LONG returned;
    {
      platform::user::StepEngine engine(Script(c.script), Options());
      returned = fn(nullptr, HostCallback, 0x1234, &result);
      EXPECT_TRUE(engine.Finish()) << engine.error();
    }
    g_host = nullptr;
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(platform::user::CompstuiCalls(), c.calls);
    EXPECT_EQ(run.destroy_params, c.destroy_params);
    // Every page handle is gone, shown or not.
    EXPECT_FALSE(platform::user::IsPropSheetPage(run.added));
  }
  FreeLibrary(host);
}

}  // namespace
