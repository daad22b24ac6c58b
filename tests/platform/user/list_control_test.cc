// The LISTBOX and COMBOBOX classes: their item messages and answers, the
// notes of a user's choice against the silent programmatic twins, and the
// owner-drawing protocol.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/user/control_common.h"
#include "platform/user/message_queue.h"
#include "platform/user/scroll_bar.h"
#include "platform/user/window.h"
#include "tests/platform/user/control_fixture.h"

namespace {

using tavo_test::ControlTest;
using tavo_test::g_drawn;
using tavo_test::g_measure_height;
using tavo_test::g_measured;
using Notes = std::vector<std::string>;

// The same item messages in their list box and combo box forms.
struct Kind {
  const char16_t* cls;
  // Style bits handed to Make, so both forms start out sorting. The combo form also carries its
  // drop-down type here.
  DWORD sorted;
  // Every field here is a UINT, so the initialisers below must keep exactly this order. A swapped
  // pair would still compile and only show up as an odd answer in a test.
  UINT add, insert, del, reset, count, setsel, getsel, text, textlen, getdata, setdata, find,
      findexact, select;
  // What the class answers on failure. LB_ERR and CB_ERR are both -1, the same value that stands
  // for "no selection".
  LRESULT err;
};
const Kind kList{u"LISTBOX",      LBS_SORT,        LB_ADDSTRING,       LB_INSERTSTRING,
                 LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,        LB_SETCURSEL,
                 LB_GETCURSEL,    LB_GETTEXT,      LB_GETTEXTLEN,      LB_GETITEMDATA,
                 LB_SETITEMDATA,  LB_FINDSTRING,   LB_FINDSTRINGEXACT, LB_SELECTSTRING,
                 LB_ERR};
const Kind kCombo{u"COMBOBOX",
                  CBS_SORT | CBS_DROPDOWNLIST,
                  CB_ADDSTRING,
                  CB_INSERTSTRING,
                  CB_DELETESTRING,
                  CB_RESETCONTENT,
                  CB_GETCOUNT,
                  CB_SETCURSEL,
                  CB_GETCURSEL,
                  CB_GETLBTEXT,
                  CB_GETLBTEXTLEN,
                  CB_GETITEMDATA,
                  CB_SETITEMDATA,
                  CB_FINDSTRING,
                  CB_FINDSTRINGEXACT,
                  CB_SELECTSTRING,
                  CB_ERR};

// Helpers that take a Kind and pick the message from it, so one test body can drive a list box and
// a combo box alike.
class ListTest : public ControlTest {
 protected:
  // Answers with the index the item landed at, which in a sorted control depends on the items
  // already there.
  static LRESULT Add(HWND w, const Kind& k, const char16_t* s) {
    return SendMessageW(w, k.add, 0, reinterpret_cast<LPARAM>(s));
  }
  static std::string ItemText(HWND w, const Kind& k, int i) {
    // The text messages carry no buffer size, so a test item must stay below 64 units including
    // its terminator.
    WCHAR buf[64] = {};
    // Only a negative answer is a failure. An item with empty text answers 0 and must come back as
    // "", not as "<err>".
    if (SendMessageW(w, k.text, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf)) < 0)
      return "<err>";
    return Utf16ToUtf8(buf);
  }
  static std::vector<std::string> Items(HWND w, const Kind& k) {
    std::vector<std::string> out;
    // Reads from index 0 up to the current count, so the result shows the control's own order and
    // not the order of adding.
    for (int i = 0; i < SendMessageW(w, k.count, 0, 0); ++i) out.push_back(ItemText(w, k, i));
    return out;
  }
};

// Runs one script against both classes. Each step builds on the items the earlier ones left, so a
// line moved or added here shifts the indexes expected further down.
TEST_F(ListTest, ItemMessagesAnswerAlikeInListsAndCombos) {
  for (const Kind* k : {&kList, &kCombo}) {
    SCOPED_TRACE(Utf16ToUtf8(k->cls));
    HWND w = Make(k->cls, k->sorted, 10, 10, 100, 100);
    // Sorted without case; equal texts keep their order of arrival.
    EXPECT_EQ(Add(w, *k, u"pear"), 0);
    // "Apple" goes before "pear" although it came later. By plain code units a capital also sorts
    // first, so it is the "fig" and "FIG" pair below that shows case being ignored.
    EXPECT_EQ(Add(w, *k, u"Apple"), 0);
    EXPECT_EQ(Add(w, *k, u"fig"), 1);
    EXPECT_EQ(Add(w, *k, u"FIG"), 2);
    EXPECT_EQ(Items(w, *k), (std::vector<std::string>{"Apple", "fig", "FIG", "pear"}));
    // Inserting does not sort; -1 appends; past the end is refused.
    EXPECT_EQ(SendMessageW(w, k->insert, 1, reinterpret_cast<LPARAM>(u"zz")), 1);
    // The items are now Apple, zz, fig, FIG, pear, and -1 puts "end" behind them at index 5 in
    // spite of the sort style.
    EXPECT_EQ(SendMessageW(w, k->insert, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"end")),
              5);
    // Six items allow insertion at 0 to 6. Index 9 is refused and not cut down to the end, which
    // the count of 6 on the next line confirms.
    EXPECT_EQ(SendMessageW(w, k->insert, 9, reinterpret_cast<LPARAM>(u"x")), k->err);
    EXPECT_EQ(SendMessageW(w, k->count, 0, 0), 6);
    EXPECT_EQ(SendMessageW(w, k->textlen, 1, 0), 2);
    // With six items the last valid index is 5, so 6 is the nearest one that must fail.
    EXPECT_EQ(SendMessageW(w, k->textlen, 6, 0), k->err);
    EXPECT_EQ(ItemText(w, *k, 6), "<err>");
    // Data, finding (prefix and exact, without case, wrapping round).
    EXPECT_EQ(SendMessageW(w, k->setdata, 2, 77), 0);
    EXPECT_EQ(SendMessageW(w, k->getdata, 2, 0), 77);
    EXPECT_EQ(SendMessageW(w, k->getdata, 9, 0), k->err);
    // -1 starts the search at the first item. The prefix "F" passes over Apple and zz and stops at
    // "fig", index 2.
    EXPECT_EQ(SendMessageW(w, k->find, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"F")), 2);
    // The search starts behind the given index: from 3 it tries pear and end, then wraps to Apple
    // and zz and finds "fig" at 2.
    EXPECT_EQ(SendMessageW(w, k->find, 3, reinterpret_cast<LPARAM>(u"f")), 2);
    EXPECT_EQ(
        SendMessageW(w, k->findexact, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"FI")),
        k->err);
    // Starting behind index 2 makes the exact search reach "FIG" at 3 first, although "fig" itself
    // stands at 2.
    EXPECT_EQ(SendMessageW(w, k->findexact, 2, reinterpret_cast<LPARAM>(u"fig")), 3);
    // Selection: silent; deleting before it moves it, deleting it clears it.
    Take();
    EXPECT_EQ(SendMessageW(w, k->getsel, 0, 0), -1);
    EXPECT_EQ(SendMessageW(w, k->setsel, 3, 0), 3);
    // Finds like the prefix search but also selects: "pe" matches pear at 4 and moves the
    // selection there from 3.
    EXPECT_EQ(SendMessageW(w, k->select, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"pe")),
              4);
    EXPECT_EQ(SendMessageW(w, k->getsel, 0, 0), 4);
    // A deletion answers with the number of items left. Removing Apple leaves five, and the
    // selected pear slides from 4 to 3.
    EXPECT_EQ(SendMessageW(w, k->del, 0, 0), 5);
    EXPECT_EQ(SendMessageW(w, k->getsel, 0, 0), 3);
    // Deletes the selected pear. The selection must not pass to "end", which takes over index 3.
    EXPECT_EQ(SendMessageW(w, k->del, 3, 0), 4);
    EXPECT_EQ(SendMessageW(w, k->getsel, 0, 0), -1);
    EXPECT_EQ(SendMessageW(w, k->del, 4, 0), k->err);
    // Selecting -1 means "clear", yet the answer is the error value, so a caller cannot read it as
    // a failure.
    EXPECT_EQ(SendMessageW(w, k->setsel, static_cast<WPARAM>(-1), 0), k->err);
    // Covers everything since the last Take, including two deletions: items whose data is 0 go
    // without a delete note unless the control is owner-drawn.
    EXPECT_EQ(Take(), Notes{});
    SendMessageW(w, k->reset, 0, 0);
    EXPECT_EQ(SendMessageW(w, k->count, 0, 0), 0);
    // The data was set at index 2, but deleting Apple moved "fig" to 1, and the note gives the
    // index at the time of deletion.
    EXPECT_EQ(Take(), (Notes{"delete 1 data 77"}));  // only the item with data
    DestroyWindow(w);
  }
}

// Both classes answer an index past the end with the same error value. Only asking for the
// selection afterwards shows the difference between them.
TEST_F(ListTest, AnIndexOutsideKeepsAListsSelectionButClearsACombos) {
  HWND list = Make(u"LISTBOX", 0, 0, 0, 100, 100);
  // The two controls live side by side under one parent, so the combo gets its own id instead of
  // the default.
  HWND combo = Make(u"COMBOBOX", CBS_DROPDOWNLIST, 0, 120, 100, 100, u"", 101);
  for (const char16_t* s : {u"a", u"b"}) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 5, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 5, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1);
}

// The same user actions run with and without LBS_NOTIFY. The selection must move the same way in
// both passes, and only the notes differ.
TEST_F(ListTest, AListTellsTheUsersChoiceOnlyUnderNotify) {
  for (DWORD notify : {DWORD{0}, LBS_NOTIFY}) {
    SCOPED_TRACE(notify);
    HWND list = Make(u"LISTBOX", notify, 10, 10, 100, 40);  // three rows of 13
    for (const char16_t* s : {u"a", u"b", u"c", u"d", u"e"})
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    Take();
    // Rows are 13 high, so y 14 falls in the second one, which spans 13 to 25.
    ClickAt(list, 5, 14);  // the second row
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    ClickAt(list, 5, 14);  // the same item again: no change
    // A double click on the first row moves the selection from 1 to 0, so it yields a change note
    // and then the double-click note.
    ClickAt(list, 5, 1, true);
    // Selects item 4. Three whole rows fit, so the top item becomes 4 - 3 + 1 = 2.
    Key(list, VK_END);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 2) << "the end is brought into view";
    // Typing picks the next item beginning with that letter, without case. From item 4 the search
    // wraps round to "b" at 1, which lies above the top item 2, so the view scrolls back up.
    PostMessageW(list, WM_CHAR, 'B', 1);
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    // The four selection changes come from the first click, the double click, End and the typed
    // letter. The repeated click adds none. The focus note is sent even without LBS_NOTIFY.
    const Notes told = notify ? Notes{"100 LBN_SETFOCUS", "100 LBN_SELCHANGE", "100 LBN_SELCHANGE",
                                      "100 LBN_DBLCLK",   "100 LBN_SELCHANGE", "100 LBN_SELCHANGE"}
                              : Notes{"100 LBN_SETFOCUS"};
    EXPECT_EQ(Take(), told);
    RECT r{};
    EXPECT_EQ(SendMessageW(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.top, 26);  // picking "b" brought the top to item 1: item 3 two rows down
    EXPECT_EQ(SendMessageW(list, LB_GETITEMRECT, 9, reinterpret_cast<LPARAM>(&r)), LB_ERR);
    DestroyWindow(list);
  }
}

TEST_F(ListTest, AComboTellsDropChangeCloseAndOkInOrder) {
  // The height given at creation is that of the field and its dropped list together. The closed
  // window is cut to the field alone, as the two rectangles below show.
  HWND combo = Make(u"COMBOBOX", CBS_DROPDOWNLIST, 10, 10, 100, 80);
  for (const char16_t* s : {u"red", u"green", u"blue"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  RECT field, dropped;
  GetWindowRect(combo, &field);
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(field.bottom - field.top, 21);  // a line and the field's border
  EXPECT_EQ(dropped.bottom - dropped.top, 80);
  Take();
  ClickAt(combo, 50, 10);
  EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  // Counted from the combo's top: 21 passes the field, 13 the first row, and 5 lands inside the
  // second.
  ClickAt(combo, 50, 21 + 13 + 5);  // the second item of the list
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  // The change is told while the list is still open, and the confirmation comes only after it has
  // closed. An owner that acts on CBN_SELENDOK can rely on the list being gone.
  EXPECT_EQ(Take(), (Notes{"100 CBN_SETFOCUS", "100 CBN_DROPDOWN", "100 CBN_SELCHANGE",
                           "100 CBN_CLOSEUP", "100 CBN_SELENDOK"}));
  // Escape after the arrows goes back to where it was.
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // Moves from green to blue while the list is open, which is told at once as a change.
  Key(combo, VK_DOWN);
  Key(combo, VK_ESCAPE);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  // Going back from 2 to 1 sends no second change note. An owner that followed CBN_SELCHANGE has
  // to read the selection again when it gets CBN_SELENDCANCEL. Opening the list by message is told
  // just like opening it by a click.
  EXPECT_EQ(Take(), (Notes{"100 CBN_DROPDOWN", "100 CBN_SELCHANGE", "100 CBN_CLOSEUP",
                           "100 CBN_SELENDCANCEL"}));
  // A closed list moves with the arrows; the text follows the selection.
  Key(combo, VK_UP);
  // With the list closed an arrow gives a change note only, with neither a close nor a
  // confirmation around it.
  EXPECT_EQ(Take(), (Notes{"100 CBN_SELCHANGE"}));
  WCHAR text[16] = {};
  GetWindowTextW(combo, text, 16);
  EXPECT_EQ(std::u16string(text), u"red");
  // Programmatic: nothing.
  SendMessageW(combo, CB_SETCURSEL, 2, 0);
  // Selects green by prefix. Like CB_SETCURSEL before it, this is the program's own doing and
  // stays silent.
  SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"gr"));
  EXPECT_EQ(Take(), Notes{});
}

// A CBS_DROPDOWN combo holds a real edit window as its child. The parent must still hear only the
// combo, under the combo's id and with CBN codes.
TEST_F(ListTest, ADropDownCombosEditSpeaksThroughTheCombo) {
  HWND combo = Make(u"COMBOBOX", CBS_DROPDOWN, 10, 10, 100, 80);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"alpha"));
  HWND edit = GetWindow(combo, GW_CHILD);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetDlgCtrlID(edit), kComboEditId);
  Take();
  // The combo does not keep the focus but passes it to its edit, and the parent sees a single
  // focus note for the whole move.
  SetFocus(combo);
  EXPECT_EQ(GetFocus(), edit);
  // Posted to the edit and not to the combo, because typed characters go to the window that holds
  // the focus.
  PostMessageW(edit, WM_CHAR, 'x', 1);
  Pump();
  // The id is the combo's 100, not kComboEditId. The update note comes before the change note, in
  // the order an edit control sends its own.
  EXPECT_EQ(Take(), (Notes{"100 CBN_SETFOCUS", "100 CBN_EDITUPDATE", "100 CBN_EDITCHANGE"}));
  // Choosing an item writes the edit without edit notes.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  WCHAR text[16] = {};
  // Asking the combo for its text gives the text of its edit, where "alpha" has replaced the typed
  // "x".
  GetWindowTextW(combo, text, 16);
  EXPECT_EQ(std::u16string(text), u"alpha");
  EXPECT_EQ(Take(), Notes{});
}

TEST_F(ListTest, OwnerDrawnListsMeasureAndDrawTheirItems) {
  struct Case {
    const char* name;
    const char16_t* cls;
    DWORD style;
    UINT type;
    // A fixed height is asked for once, with id 0, and a variable one for each item as it is
    // added. A combo first asks with id -1 for its field and then with 0 for its list rows.
    std::vector<UINT> measured_ids;  // WM_MEASUREITEM's item ids, in order
  };
  const Case cases[] = {
      {"fixed list", u"LISTBOX", LBS_OWNERDRAWFIXED, ODT_LISTBOX, {0}},
      {"variable list", u"LISTBOX", LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, ODT_LISTBOX, {0, 1}},
      {"fixed combo",
       u"COMBOBOX",
       CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
       ODT_COMBOBOX,
       {static_cast<UINT>(-1), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_measured.clear();
    g_drawn.clear();
    // Set before the window is made, because a control with a fixed height may ask for it during
    // creation.
    g_measure_height = 20;
    HWND w = Make(c.cls, c.style, 10, 10, 100, 100, u"", 9);
    const bool combo = c.type == ODT_COMBOBOX;
    // Without texts the item is its data.
    SendMessageW(w, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                 (c.style & LBS_HASSTRINGS) ? reinterpret_cast<LPARAM>(u"one") : 501);
    SendMessageW(w, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                 (c.style & LBS_HASSTRINGS) ? reinterpret_cast<LPARAM>(u"two") : 502);
    std::vector<UINT> ids;
    for (const MEASUREITEMSTRUCT& m : g_measured) {
      EXPECT_EQ(m.CtlType, c.type);
      EXPECT_EQ(m.CtlID, 9u);
      ids.push_back(m.itemID);
    }
    EXPECT_EQ(ids, c.measured_ids);
    // Asked of item 1: the fixed controls answer with their one shared height, the variable list
    // with the height measured for that item.
    EXPECT_EQ(SendMessageW(w, combo ? CB_GETITEMHEIGHT : LB_GETITEMHEIGHT, 1, 0), 20);
    // The combo's list has to be open for its rows to be painted. Closed, only the field would be
    // drawn.
    if (combo) {
      SendMessageW(w, CB_SETCURSEL, 1, 0);
      SendMessageW(w, CB_SHOWDROPDOWN, TRUE, 0);
    } else {
      SendMessageW(w, LB_SETCURSEL, 1, 0);
    }
    // Drops whatever making, filling and selecting have drawn, so the checks below see only the
    // painting that UpdateWindow forces.
    g_drawn.clear();
    tavo_test::g_colors.clear();
    UpdateWindow(w);
    ASSERT_FALSE(g_drawn.empty());
    ASSERT_FALSE(tavo_test::g_colors.empty());
    if (!combo) {
      EXPECT_EQ(tavo_test::g_colors.front(), "WM_CTLCOLORLISTBOX");
    }
    for (const auto& d : g_drawn) {
      EXPECT_TRUE(d.null_dc);
      EXPECT_EQ(d.type, c.type);
      EXPECT_EQ(d.action, static_cast<UINT>(ODA_DRAWENTIRE));
    }
    // The selected list item is drawn selected, with its data and rectangle.
    const auto& second = g_drawn.back();
    EXPECT_EQ(second.item, 1u);
    EXPECT_EQ(second.state & ODS_SELECTED, ODS_SELECTED);
    // Item 1 with rows of 20 spans 20 to 40. For a combo this counts from the top of the dropped
    // list, not from its field.
    EXPECT_EQ(second.rect.top, 20);
    EXPECT_EQ(second.rect.bottom, 40);
    if (!(c.style & LBS_HASSTRINGS)) {
      EXPECT_EQ(second.data, 502u);
    }
    if (combo) {
      // The combo's field is drawn first and is marked by ODS_COMBOBOXEDIT, which lets an owner
      // tell it from the rows.
      EXPECT_EQ(g_drawn.front().state & ODS_COMBOBOXEDIT, ODS_COMBOBOXEDIT);
    }
    if (!combo) {
      // A changed selection redraws the two items concerned at once.
      g_drawn.clear();
      // No UpdateWindow follows, so both requests must come from within this call: first item 1
      // without its mark, then item 0 with it.
      SendMessageW(w, LB_SETCURSEL, 0, 0);
      ASSERT_EQ(g_drawn.size(), 2u);
      EXPECT_EQ(g_drawn[0].item, 1u);
      EXPECT_EQ(g_drawn[0].action, static_cast<UINT>(ODA_SELECT));
      EXPECT_EQ(g_drawn[0].state & ODS_SELECTED, 0u);
      EXPECT_EQ(g_drawn[1].item, 0u);
      EXPECT_EQ(g_drawn[1].state & ODS_SELECTED, ODS_SELECTED);
    }
    DestroyWindow(w);
  }
}

// Without texts the list has nothing of its own to sort by, so each place is found by asking the
// parent to compare the data of two items.
TEST_F(ListTest, ASortedListWithoutTextsAsksItsParentToCompare) {
  HWND list = Make(u"LISTBOX", LBS_OWNERDRAWFIXED | LBS_SORT, 0, 0, 100, 100);
  for (LPARAM v : {30, 10, 20}) SendMessageW(list, LB_ADDSTRING, 0, v);
  // Added as 30, 10, 20, the items read back as 10, 20, 30.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, i, 0), (i + 1) * 10);
  ULONG_PTR data = 0;
  // For items without texts this message writes the item's data into the buffer and answers its
  // size. The buffer must hold a whole ULONG_PTR, which is 8 bytes on a 64-bit build.
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(&data)),
            static_cast<LRESULT>(sizeof data));
  EXPECT_EQ(data, 20u);
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 1, 0), 4);
  // The last argument is a data value here, not a pointer to text, and 30 stands last, at index 2.
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), 30), 2);
  // Owner-drawn: every deleted item is told, with or without data.
  Take();
  // Destroying the window deletes the items too, and the notes run from the first to the last with
  // the indexes the items had in the list.
  DestroyWindow(list);
  EXPECT_EQ(Take(), (Notes{"delete 0 data 10", "delete 1 data 20", "delete 2 data 30"}));
}

// An owner-drawn button sends a draw request for each change of look, with an action that says
// what changed and a state that gives the whole new look.
TEST_F(ListTest, OwnerDrawnButtonsAskToBeDrawnAsTheyChange) {
  HWND b = Make(u"BUTTON", BS_OWNERDRAW, 10, 10, 60, 20, u"", 12);
  g_drawn.clear();
  UpdateWindow(b);
  SetFocus(b);
  // The point 5, 5 lies inside the 60 by 20 button for both press and release. That makes the pair
  // a click and not an abandoned press.
  PostMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Pump();
  struct Want {
    UINT action, state;
  };
  // In order: the first painting, the focus arriving, the press, and the release. The focus bit
  // stays set through press and release.
  const Want want[] = {
      {ODA_DRAWENTIRE, 0},
      {ODA_FOCUS, ODS_FOCUS},
      {ODA_SELECT, ODS_SELECTED | ODS_FOCUS},
      {ODA_SELECT, ODS_FOCUS},
  };
  // Stops the test on a wrong count, since the loop below indexes g_drawn by the length of the
  // wanted list.
  ASSERT_EQ(g_drawn.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_drawn[i].type, ODT_BUTTON);
    EXPECT_EQ(g_drawn[i].id, 12u);
    EXPECT_EQ(g_drawn[i].action, want[i].action);
    EXPECT_EQ(g_drawn[i].state, want[i].state);
    EXPECT_EQ(g_drawn[i].rect.right, 60);
    EXPECT_TRUE(g_drawn[i].null_dc);
  }
  EXPECT_EQ(Take(), (Notes{"12 BN_CLICKED"}));
}

// An owner that empties the list while asked to compare or draw: the list
// goes on with what is left, never past its items.
HWND g_emptied = nullptr;
// Acts once per arming. The global is cleared before the reset is sent, so messages that the reset
// itself causes pass straight to DefWindowProcW.
LRESULT CALLBACK Emptier(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if ((m == WM_COMPAREITEM || m == WM_DRAWITEM) && g_emptied != nullptr) {
    HWND list = g_emptied;
    g_emptied = nullptr;
    const bool combo = platform::user::ClassNameOf(list) == "COMBOBOX";
    SendMessageW(list, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    return 1;
  }
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(ListTest, AnOwnerEmptyingTheListMidMessageIsSurvived) {
  HWND owner = MakeOwner(Emptier);
  HWND list =
      CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_SORT, 0,
                      0, 100, 100, owner, nullptr, nullptr, nullptr);
  // Nothing is armed yet, so the list fills normally and holds three items when the trap is set.
  for (LPARAM v : {5, 6, 7}) SendMessageW(list, LB_ADDSTRING, 0, v);
  g_emptied = list;
  // The first comparison empties the list. The place worked out against three items no longer
  // exists, so the new item has to go in at 0, and it survives because it was not yet part of the
  // list.
  EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, 9), 0) << "alone in the emptied list";
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"",
                               WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 0,
                               100, 100, owner, nullptr, nullptr, nullptr);
  for (LPARAM v : {1, 2, 3}) SendMessageW(combo, CB_ADDSTRING, 0, v);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // Armed only after the list has dropped down, so it is the painting forced by UpdateWindow that
  // loses its items halfway through.
  g_emptied = combo;
  UpdateWindow(combo);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
}

// The scroll bar of a list keeps up with every change of its items, its
// view and its top item, and with the list's enabling; reading the list
// leaves it as it is.
TEST_F(ListTest, AListsScrollBarFollowsItsRowsAndView) {
  const int h = platform::user::kLineHeight;
  HWND list = Make(u"LISTBOX", WS_VSCROLL, 10, 10, 120, 5 * h);
  // The scroll bar is a child window of the list, so it can be examined like any other control.
  HWND bar = GetWindow(list, GW_CHILD);
  ASSERT_NE(bar, nullptr);
  auto state = [&] {
    // Looks at the bar's own style bit. A bar with nothing to scroll is hidden and its numbers are
    // not compared.
    if (!(GetWindowLongW(bar, GWL_STYLE) & WS_VISIBLE)) return std::string("hidden");
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &info);
    return std::string(IsWindowEnabled(bar) ? "enabled" : "disabled") +
           " pos=" + std::to_string(info.nPos) + " page=" + std::to_string(info.nPage) +
           " max=" + std::to_string(info.nMax) +
           " top=" + std::to_string(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  };
  auto add = [&](int n) {
    for (int i = 0; i < n; ++i) Add(list, kList, u"item");
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    const char* bar;
  };
  // The steps run on one list and build on each other, so their order matters. The largest
  // position is the item count less one, and the page is the number of whole rows: ten rows of
  // which five show give max 9, page 5 and a last top item of 9 - 5 + 1 = 5.
  const Step steps[] = {
      {"made empty", [] {}, "hidden"},
      {"items that fit", [&] { add(5); }, "hidden"},
      {"one past the view", [&] { add(1); }, "enabled pos=0 page=5 max=5 top=0"},
      {"more", [&] { add(4); }, "enabled pos=0 page=5 max=9 top=0"},
      {"top set", [&] { SendMessageW(list, LB_SETTOPINDEX, 3, 0); },
       "enabled pos=3 page=5 max=9 top=3"},
      {"read",
       [&] {
         WCHAR text[16];
         for (int i = 0; i < 10; ++i)
           SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
         SendMessageW(list, LB_GETCOUNT, 0, 0);
       },
       "enabled pos=3 page=5 max=9 top=3"},
      {"last selected", [&] { SendMessageW(list, LB_SETCURSEL, 9, 0); },
       "enabled pos=5 page=5 max=9 top=5"},
      {"home key", [&] { SendMessageW(list, WM_KEYDOWN, VK_HOME, 0); },
       "enabled pos=0 page=5 max=9 top=0"},
      {"line down",
       [&] { SendMessageW(list, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar)); },
       "enabled pos=1 page=5 max=9 top=1"},
      {"taller rows", [&] { SendMessageW(list, LB_SETITEMHEIGHT, 0, 2 * h); },
       "enabled pos=1 page=2 max=9 top=1"},
      {"rows back", [&] { SendMessageW(list, LB_SETITEMHEIGHT, 0, h); },
       "enabled pos=1 page=5 max=9 top=1"},
      {"list disabled", [&] { EnableWindow(list, FALSE); }, "disabled pos=1 page=5 max=9 top=1"},
      {"list enabled", [&] { EnableWindow(list, TRUE); }, "enabled pos=1 page=5 max=9 top=1"},
      {"view holds all", [&] { MoveWindow(list, 10, 10, 120, 10 * h, TRUE); }, "hidden"},
      {"view back", [&] { MoveWindow(list, 10, 10, 120, 5 * h, TRUE); },
       "enabled pos=0 page=5 max=9 top=0"},
      {"bottom, then items deleted",
       [&] {
         // Top item 5 is the lowest for ten items. After the deletion nine remain, so the top has
         // to fall to 9 - 5 = 4.
         SendMessageW(list, LB_SETTOPINDEX, 5, 0);
         SendMessageW(list, LB_DELETESTRING, 0, 0);
       },
       "enabled pos=4 page=5 max=8 top=4"},
      {"emptied", [&] { SendMessageW(list, LB_RESETCONTENT, 0, 0); }, "hidden"},
  };
  // The bar is read right after each step, with no messages pumped between, so the list must
  // adjust it within the same call.
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(state(), step.bar) << step.name;
  }
}

}  // namespace
