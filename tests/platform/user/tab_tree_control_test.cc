// The SysTabControl32 and SysTreeView32 classes: their items, answers and
// the notes of a user's choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/platform/user/control_fixture.h"

namespace {

using tavo_test::ControlTest;
using tavo_test::g_notify_answer;
using Notes = std::vector<std::string>;

// Sends tab and tree messages to real control windows and checks their answers, their item
// rectangles and the notes their parent receives. The static helpers wrap the item structures, so
// a test can work with indexes, handles and plain text. Clicks are aimed with rectangles or rows
// the control itself lays out. The global g_notify_answer is the parent's reply to a note: 1
// refuses a change that is about to happen, so a test sets it back to 0 before it expects a change
// to go through.
class TabTreeTest : public ControlTest {
 protected:
  // Answers the index at which the tab was really placed, which can differ from `at`. The cast
  // drops const only because the structure's text pointer is also used for reading text back.
  static LRESULT InsertTab(HWND tabs, int at, const char16_t* text, LPARAM param) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(text);
    item.lParam = param;
    return SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(at),
                        reinterpret_cast<LPARAM>(&item));
  }
  // `after` is either the handle of a sibling or one of the TVI_ constants that name a place. The
  // result is null when the tree refuses the parent or the sibling.
  static HTREEITEM InsertItem(HWND tree, HTREEITEM parent, HTREEITEM after, const char16_t* text,
                              LPARAM param = 0) {
    TVINSERTSTRUCTW in{};
    in.hParent = parent;
    in.hInsertAfter = after;
    in.item.mask = TVIF_TEXT | TVIF_PARAM;
    in.item.pszText = const_cast<LPWSTR>(text);
    in.item.lParam = param;
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
  }
  static std::string ItemText(HWND tree, HTREEITEM item) {
    WCHAR buf[32] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = buf;
    tv.cchTextMax = 32;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return "<none>";
    return Utf16ToUtf8(buf);
  }
  // For TVGN_ROOT and TVGN_CARET the tree needs no starting item, and callers pass null.
  static HTREEITEM Next(HWND tree, UINT flag, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, flag, reinterpret_cast<LPARAM>(item)));
  }
  static RECT Row(HWND tree, HTREEITEM item) {
    RECT r{};
    // The message takes the item handle in the first bytes of the rectangle that it later fills.
    // When the item is hidden the rectangle is not filled and those bytes still hold the handle,
    // so a test for a hidden row must look at `bottom`, which stays 0.
    std::memcpy(&r, &item, sizeof item);
    SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return r;
  }
};

TEST_F(TabTreeTest, TabsAnswerTheirMessages) {
  HWND tabs = Make(u"SysTabControl32", 0, 0, 0, 300, 200);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(InsertTab(tabs, 0, u"Paper", 11), 0);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0) << "the first tab is selected";
  EXPECT_EQ(InsertTab(tabs, 9, u"Layout", 12), 1) << "past the end appends";
  // The order is now Color, Paper, Layout. Paper was selected at 0 and is still the selected tab
  // at 1, and Layout has moved to 2, where its text and its value 12 are read below.
  EXPECT_EQ(InsertTab(tabs, 0, u"Color", 13), 0);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1) << "the selection moves with its tab";
  EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  WCHAR text[4] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text;
  // The size counts the terminator, so four units hold "Lay" and the zero.
  item.cchTextMax = 4;
  EXPECT_TRUE(SendMessageW(tabs, TCM_GETITEMW, 2, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(std::u16string(text), u"Lay") << "cut to the buffer";
  EXPECT_EQ(item.lParam, 12);
  EXPECT_FALSE(SendMessageW(tabs, TCM_GETITEMW, 3, reinterpret_cast<LPARAM>(&item)));
  // Rectangles side by side; the display area inside the window.
  RECT a, b;
  EXPECT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&a)));
  EXPECT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&b)));
  EXPECT_EQ(a.right, b.left);
  EXPECT_FALSE(SendMessageW(tabs, TCM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&b)));
  RECT display{0, 0, 300, 200};
  // FALSE turns a window rectangle into the display area below the tabs, and TRUE turns a display
  // area back into the window around it. Feeding the first result to the second call must give the
  // starting edges again.
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  EXPECT_GT(display.top, a.bottom);
  SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&display));
  EXPECT_EQ(display.top, 0);
  EXPECT_EQ(display.right, 300);
  // Setting answers the old selection and tells nothing.
  Take();
  EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 2, 0), 1);
  EXPECT_EQ(SendMessageW(tabs, TCM_SETCURSEL, 7, 0), -1);
  EXPECT_EQ(Take(), Notes{});
  EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEITEM, 2, 0));
  // Tab 2 was the selected one, and deleting it leaves no selection instead of passing it to a
  // neighbor. Two tabs remain, so deleting index 2 once more fails.
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), -1);
  EXPECT_FALSE(SendMessageW(tabs, TCM_DELETEITEM, 2, 0));
  EXPECT_TRUE(SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(TabTreeTest, AClickAsksTheParentWhoMayKeepTheTab) {
  HWND tabs = Make(u"SysTabControl32", 0, 0, 0, 300, 200, u"", 5);
  InsertTab(tabs, 0, u"One", 0);
  InsertTab(tabs, 1, u"Two", 0);
  RECT second;
  SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  Take();
  g_notify_answer = 1;  // keep
  ClickAt(tabs, second.left + 2, second.top + 2);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
  // A refused change ends after the question: TCN_SELCHANGE is told only once the selection has
  // really moved.
  EXPECT_EQ(Take(), (Notes{"5 TCN_SELCHANGING"}));
  g_notify_answer = 0;
  ClickAt(tabs, second.left + 2, second.top + 2);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Take(), (Notes{"5 TCN_SELCHANGING", "5 TCN_SELCHANGE"}));
  // The arrow key takes the same way as the click, with the question first and the note of the
  // change after it.
  Key(tabs, VK_LEFT);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Take(), (Notes{"5 TCN_SELCHANGING", "5 TCN_SELCHANGE"}));
}

// A strip too narrow for its tabs in one row: rows, each filled to the
// strip's width, no tab past an edge, and a click on any tab (where it is
// drawn at that moment) selects it and brings its row next to the body.
// A tab is 6 pixels a character plus 12; the strip keeps 2 at each edge.
TEST_F(TabTreeTest, MultilineTabsWrapIntoRowsAndBringTheClickedRowDown) {
  struct Case {
    const char* name;
    int width;
    std::vector<const char16_t*> texts;
    size_t rows;
  };
  // Each sum below is compared with the strip's width less 2 pixels at each edge: 200 gives 196,
  // 80 gives 76 and 428 gives 424. "Preset" has six characters, so it is 6 * 6 + 12 = 48 wide. In
  // the last case 354 + 108 = 462 exceeds 424, which sends the seventh tab to a second row.
  const Case cases[] = {
      // 48 + 42 + 36 = 126 of 196.
      {"all in one row", 200, {u"Preset", u"Basic", u"Edit"}, 1},
      // 48 + 42 + 36 + 90 = 216 > 196: the fourth starts a row.
      {"the last one wraps", 200, {u"Preset", u"Basic", u"Edit", u"Masterprint 2"}, 2},
      // 48 each; two make 96 > 76: a row each.
      {"one a row", 80, {u"Alpha1", u"Beta12", u"Gamma1"}, 3},
      // 48+42+36+90+48+90 = 354 of 424, then 108 alone.
      {"the sheet's seven",
       428,
       {u"Preset", u"Basic", u"Edit", u"Masterprint 2", u"Others", u"Print quality",
        u"Initial settings"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND tabs = Make(u"SysTabControl32", TCS_MULTILINE, 0, 0, c.width, 200, u"", 5);
    for (size_t i = 0; i < c.texts.size(); ++i) InsertTab(tabs, static_cast<int>(i), c.texts[i], 0);
    const int count = static_cast<int>(c.texts.size());
    // Reads the places anew at each call, because a click can move whole rows and make earlier
    // rectangles wrong.
    auto rects = [&] {
      std::vector<RECT> out(c.texts.size());
      for (int i = 0; i < count; ++i)
        EXPECT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(&out[static_cast<size_t>(i)])));
      return out;
    };
    const std::vector<RECT> first = rects();
    // Tabs in one row share their top edge, so the number of different tops is the number of rows.
    std::set<LONG> tops;
    for (const RECT& r : first) tops.insert(r.top);
    EXPECT_EQ(tops.size(), c.rows);
    for (int clicked = count - 1; clicked >= 0; --clicked) {
      SCOPED_TRACE(clicked);
      // The rectangle is fetched just before the click, since the click before it may have put
      // this tab's row elsewhere.
      const RECT at = rects()[static_cast<size_t>(clicked)];
      ClickAt(tabs, (at.left + at.right) / 2, (at.top + at.bottom) / 2);
      EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), clicked);
      const std::vector<RECT> now = rects();
      LONG lowest = 0;
      std::set<LONG> now_tops;
      for (const RECT& r : now) {
        EXPECT_GE(r.left, 2);
        EXPECT_LE(r.right, c.width - 2) << "no tab is cut";
        lowest = std::max(lowest, r.bottom);
        now_tops.insert(r.top);
      }
      // Rows may trade places, but the set of tops stays as it was before the first click, so the
      // strip neither gains a row nor shifts.
      EXPECT_EQ(now_tops, tops) << "the rows turn round in their places";
      EXPECT_EQ(now[static_cast<size_t>(clicked)].bottom, lowest) << "the row next to the body";
      // A row's tabs stand side by side in order; more rows than one fill
      // the strip's width.
      for (int i = 0; i < count; ++i) {
        const RECT& r = now[static_cast<size_t>(i)];
        // A tab starts a row when its top differs from that of the tab before it. This works
        // because a row holds neighboring indexes in order. The same test against the next tab
        // finds the end of a row.
        const bool starts = i == 0 || now[static_cast<size_t>(i - 1)].top != r.top;
        EXPECT_EQ(r.left, starts ? 2 : now[static_cast<size_t>(i - 1)].right);
        const bool ends = i + 1 == count || now[static_cast<size_t>(i + 1)].top != r.top;
        // With several rows the tabs are stretched: "Masterprint 2", 90 wide by its text, fills
        // its row from 2 to 198. A single row keeps its natural width, so its right end is not
        // checked.
        if (ends && c.rows > 1) {
          EXPECT_EQ(r.right, c.width - 2);
        }
      }
      // The display area lies under every row, and back again.
      RECT display{0, 0, c.width, 200};
      SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
      EXPECT_GT(display.top, lowest);
      SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&display));
      EXPECT_EQ(display.top, 0);
      EXPECT_EQ(display.right, c.width);
    }
    DestroyWindow(tabs);
  }
}

// After every change of its tabs, size, style or selection a strip places
// its tabs as a strip made afresh in that state places them.
TEST_F(TabTreeTest, TabRectanglesFollowEveryChangeOfTheStrip) {
  HWND tabs = Make(u"SysTabControl32", TCS_MULTILINE, 0, 0, 200, 120, u"", 5);
  // A copy of the strip's tab texts. A step that changes the tabs must change this list in the
  // same way, since the comparison strip is built from it.
  std::vector<std::u16string> texts;
  // Rectangles are turned into text because RECT has no equality operator, and text makes a
  // mismatch readable in the test's output.
  auto rects = [](HWND strip, size_t n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) {
      RECT r{};
      SendMessageW(strip, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
      out.push_back(std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                    std::to_string(r.right) + "," + std::to_string(r.bottom));
    }
    return out;
  };
  // Builds a second strip with the first one's present style, client size, texts and selection,
  // and answers where its tabs lie. It is placed at y = 130, below the 120-pixel strip under test,
  // and destroyed before returning.
  auto fresh = [&] {
    RECT client{};
    GetClientRect(tabs, &client);
    HWND other = Make(u"SysTabControl32", static_cast<DWORD>(GetWindowLongW(tabs, GWL_STYLE)), 0,
                      130, client.right, client.bottom, u"", 6);
    for (size_t i = 0; i < texts.size(); ++i)
      InsertTab(other, static_cast<int>(i), texts[i].c_str(), 0);
    // The selection is copied after the tabs are in, because inserting the first tab selects it,
    // and the selected tab decides which row stands next to the body.
    SendMessageW(other, TCM_SETCURSEL, SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
    std::vector<std::string> out = rects(other, texts.size());
    DestroyWindow(other);
    return out;
  };
  auto insert = [&](int at, const char16_t* text) {
    InsertTab(tabs, at, text, 0);
    texts.insert(texts.begin() + at, text);
  };
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  // The steps build on one another and must keep their order. Before the resizing the tabs are
  // Edit, Basic settings, Preset and Masterprint 2, with widths 36, 96, 48 and 90. At 200 the last
  // one wraps, as 180 + 90 exceeds 196. At 120 no two neighbors fit in 116, so each has its own
  // row. At 400 all of them, 270 together, fit in one.
  const Step steps[] = {
      {"three tabs",
       [&] {
         // Each text goes in at index 0, so the tabs end up in the reverse of the order written
         // here: Edit, Basic, Preset.
         for (const char16_t* t : {u"Preset", u"Basic", u"Edit"}) insert(0, t);
       }},
      {"one that wraps", [&] { insert(3, u"Masterprint 2"); }},
      {"the last row selected", [&] { SendMessageW(tabs, TCM_SETCURSEL, 3, 0); }},
      {"a text lengthened",
       [&] {
         TCITEMW item{};
         item.mask = TCIF_TEXT;
         item.pszText = const_cast<LPWSTR>(u"Basic settings");
         SendMessageW(tabs, TCM_SETITEMW, 1, reinterpret_cast<LPARAM>(&item));
         texts[1] = u"Basic settings";
       }},
      {"narrower", [&] { MoveWindow(tabs, 0, 0, 120, 120, TRUE); }},
      {"wider", [&] { MoveWindow(tabs, 0, 0, 400, 120, TRUE); }},
      {"back", [&] { MoveWindow(tabs, 0, 0, 200, 120, TRUE); }},
      {"a font", [&] { SendMessageW(tabs, WM_SETFONT, 0, TRUE); }},
      {"one row",
       [&] {
         SetWindowLongW(tabs, GWL_STYLE,
                        GetWindowLongW(tabs, GWL_STYLE) & ~static_cast<LONG>(TCS_MULTILINE));
       }},
      {"rows again",
       [&] {
         SetWindowLongW(tabs, GWL_STYLE,
                        GetWindowLongW(tabs, GWL_STYLE) | static_cast<LONG>(TCS_MULTILINE));
       }},
      {"the first deleted",
       [&] {
         SendMessageW(tabs, TCM_DELETEITEM, 0, 0);
         texts.erase(texts.begin());
       }},
      {"all deleted, one more",
       [&] {
         SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0);
         texts.clear();
         insert(0, u"Only");
       }},
  };
  for (const Step& step : steps) {
    step.act();
    // Compared after every step, so that a placement kept from an earlier state shows up under the
    // name of the step that should have renewed it.
    EXPECT_EQ(rects(tabs, texts.size()), fresh()) << step.name;
  }
  // Fixed numbers back up the comparison, which would also hold if both strips were wrong in the
  // same way. "Only" is 4 * 6 + 12 = 36 wide, so it runs from 2 to 38.
  EXPECT_EQ(rects(tabs, 1), std::vector<std::string>{"2,2,38,23"}) << "the last step's own";
}

TEST_F(TabTreeTest, TreeItemsInsertWalkAndDelete) {
  HWND tree = Make(u"SysTreeView32", 0, 0, 0, 200, 200);
  HTREEITEM paper = InsertItem(tree, TVI_ROOT, TVI_LAST, u"Paper", 1);
  HTREEITEM color = InsertItem(tree, TVI_ROOT, TVI_FIRST, u"Color", 2);
  HTREEITEM size = InsertItem(tree, paper, TVI_LAST, u"Size", 3);
  HTREEITEM kind = InsertItem(tree, paper, TVI_SORT, u"Kind", 4);
  // The tree now reads Color, then Paper with Kind, Source and Size below it. TVI_SORT put Kind
  // before Size by its text, and Source follows Kind because its handle was given, not because of
  // the alphabet.
  HTREEITEM after = InsertItem(tree, paper, kind, u"Source", 5);
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(Next(tree, TVGN_ROOT, nullptr), color);
  EXPECT_EQ(Next(tree, TVGN_NEXT, color), paper);
  EXPECT_EQ(Next(tree, TVGN_PREVIOUS, color), nullptr);
  EXPECT_EQ(Next(tree, TVGN_CHILD, paper), kind) << "sorted before Size";
  EXPECT_EQ(Next(tree, TVGN_NEXT, kind), after);
  EXPECT_EQ(Next(tree, TVGN_NEXT, after), size);
  EXPECT_EQ(Next(tree, TVGN_PARENT, size), paper);
  EXPECT_EQ(ItemText(tree, after), "Source");
  // Handles that are not the tree's fail.
  HTREEITEM bogus = reinterpret_cast<HTREEITEM>(uintptr_t{0x1234});
  EXPECT_EQ(InsertItem(tree, bogus, TVI_LAST, u"x"), nullptr);
  // Color is a real item but stands at the root, so it cannot be the sibling that a new child of
  // Paper follows.
  EXPECT_EQ(InsertItem(tree, paper, color, u"x"), nullptr) << "after an item of another level";
  EXPECT_EQ(ItemText(tree, bogus), "<none>");
  EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(bogus)));
  // Rows: children show once their parent is expanded.
  EXPECT_EQ(Row(tree, paper).top, 16);
  EXPECT_EQ(Row(tree, size).bottom, 0) << "hidden under a closed parent";
  EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(paper)));
  // With Paper open the rows are Color, Paper, Kind, Source and Size. Size is the fifth, so it
  // starts below four rows, at 64.
  EXPECT_EQ(Row(tree, size).top, 5 * 16 - 16);
  // Size has no children, so there is nothing to expand.
  EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(size)));
  // Deleting a parent takes its children; the deleted handle is stale.
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(paper)));
  // Paper and its three children are gone, which leaves Color as the one item out of five.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(ItemText(tree, size), "<none>");
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);
}

TEST_F(TabTreeTest, SelectingTellsChangingThenChangedWithHow) {
  HWND tree = Make(u"SysTreeView32", 0, 0, 0, 200, 200, u"", 6);
  HTREEITEM one = InsertItem(tree, TVI_ROOT, TVI_LAST, u"One", 10);
  HTREEITEM two = InsertItem(tree, TVI_ROOT, TVI_LAST, u"Two", 20);
  Take();
  // y = 19 lies in the second row, 16 to 32, which belongs to Two.
  ClickAt(tree, 5, 16 + 3);
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), two);
  EXPECT_EQ(Take(), (Notes{"6 TVN_SELCHANGINGW", "6 TVN_SELCHANGEDW"}));
  Key(tree, VK_UP);
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), one);
  g_notify_answer = 1;  // keep the old one
  // Selecting by message asks the parent just as a click does, unlike TCM_SETCURSEL on a tab
  // control. The refusal makes the message answer FALSE and leaves One selected.
  EXPECT_FALSE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(two)));
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), one);
  g_notify_answer = 0;
  EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(two)));
  // Five notes from three actions: the Up key gives a pair, the refused message only the question,
  // and the accepted one a pair again.
  EXPECT_EQ(Take(), (Notes{"6 TVN_SELCHANGINGW", "6 TVN_SELCHANGEDW", "6 TVN_SELCHANGINGW",
                           "6 TVN_SELCHANGINGW", "6 TVN_SELCHANGEDW"}));
  TVITEMW tv{};
  tv.mask = TVIF_STATE | TVIF_PARAM;
  tv.hItem = two;
  EXPECT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)));
  EXPECT_EQ(tv.state & TVIS_SELECTED, TVIS_SELECTED);
  EXPECT_EQ(tv.lParam, 20);
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(two));
  // Deleting the selected item leaves the tree without a selection, although One is still there.
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), nullptr);
}

}  // namespace
