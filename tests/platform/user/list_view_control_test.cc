// The SysListView32 class in its report view: columns, items and their
// sub-item texts, the selection with its notes, and owner drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/platform/user/control_fixture.h"

namespace {

using tavo_test::ControlTest;
using tavo_test::g_drawn;
using tavo_test::g_notify_answer;
using Notes = std::vector<std::string>;

// Single selection is what makes a newly selected row take the mark from the old one in the tests
// below.
constexpr DWORD kReport = LVS_REPORT | LVS_SINGLESEL;

// Wraps the list-view messages, whose structures need a mask or a sub-item set before the control
// looks at the other fields.
class ListViewTest : public ControlTest {
 protected:
  static LRESULT AddColumn(HWND view, WPARAM at, const char16_t* title, int width) {
    LVCOLUMNW column{};
    // Only fields named in the mask count, so a width or title set without its bit would be
    // ignored.
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<LPWSTR>(title);
    column.cx = width;
    return SendMessageW(view, LVM_INSERTCOLUMNW, at, reinterpret_cast<LPARAM>(&column));
  }
  static LRESULT AddItem(HWND view, int at, const char16_t* text, LPARAM param, UINT state = 0) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.iItem = at;
    item.pszText = const_cast<LPWSTR>(text);
    item.lParam = param;
    item.state = state;
    // Names the state bits that the state field may set. With the default state of 0 the item
    // starts neither selected nor focused.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    return SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  // The buffer starts zeroed and the answer is not checked, so a missing item and an empty text
  // both read as "".
  static std::string Text(HWND view, int item, int column) {
    WCHAR buf[32] = {};
    LVITEMW lv{};
    lv.iSubItem = column;
    lv.pszText = buf;
    lv.cchTextMax = 32;
    SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
    return Utf16ToUtf8(buf);
  }
  static std::string Title(HWND view, int column) {
    WCHAR buf[32] = {};
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = buf;
    c.cchTextMax = 32;
    // Unlike Text, this checks the answer, so a missing column can be told from one with an empty
    // title.
    if (!SendMessageW(view, LVM_GETCOLUMNW, static_cast<WPARAM>(column),
                      reinterpret_cast<LPARAM>(&c)))
      return "<none>";
    return Utf16ToUtf8(buf);
  }
  static int Selected(HWND view) {
    // Starting at -1 makes the search include item 0. The answer is -1 when no row is selected.
    return static_cast<int>(
        SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  static BOOL SetState(HWND view, int item, UINT state, UINT mask) {
    LVITEMW lv{};
    // Only bits that are also in the mask change. The answer tells whether the item exists, not
    // whether the change went through.
    lv.state = state;
    lv.stateMask = mask;
    return static_cast<BOOL>(SendMessageW(view, LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                                          reinterpret_cast<LPARAM>(&lv)));
  }
  static RECT Row(HWND view, int item) {
    // The left field is an input here: it carries the code for the wanted part of the row and is
    // overwritten by the answer.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(view, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
    return r;
  }
};

// Columns and items: insertion places them (an index past the end adds at
// the end), sub-item texts sit in their column, deleting shifts the rest,
// and indexes outside the items fail.
TEST_F(ListViewTest, ColumnsItemsAndSubItemTexts) {
  HWND view = Make(u"SysListView32", kReport, 0, 0, 200, 100, u"", 7);
  EXPECT_EQ(AddColumn(view, 0, u"Tray", 50), 0);
  // With one column present, index 9 is cut down to 1 instead of failing.
  EXPECT_EQ(AddColumn(view, 9, u"Media", 60), 1);
  // Goes between the two, which moves "Media" and its width from column 1 to 2.
  EXPECT_EQ(AddColumn(view, 1, u"Paper", 40), 1);
  EXPECT_EQ(Title(view, 0), "Tray");
  EXPECT_EQ(Title(view, 1), "Paper");
  EXPECT_EQ(Title(view, 2), "Media");
  EXPECT_EQ(Title(view, 3), "<none>");
  EXPECT_EQ(SendMessageW(view, LVM_GETCOLUMNWIDTH, 2, 0), 60);
  EXPECT_TRUE(SendMessageW(view, LVM_SETCOLUMNWIDTH, 2, 30));
  EXPECT_EQ(SendMessageW(view, LVM_GETCOLUMNWIDTH, 2, 0), 30);
  EXPECT_EQ(SendMessageW(view, LVM_GETCOLUMNWIDTH, 5, 0), 0);

  EXPECT_EQ(AddItem(view, 0, u"B", 20), 0);
  // Inserting at 0 again pushes "B" to index 1, so adding "C" past the end gives A, B, C.
  EXPECT_EQ(AddItem(view, 0, u"A", 10), 0);
  EXPECT_EQ(AddItem(view, 99, u"C", 30), 2);
  EXPECT_EQ(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0), 3);
  LVITEMW sub{};
  sub.iSubItem = 2;
  sub.pszText = const_cast<LPWSTR>(u"Plain");
  // The item comes from the message argument and the column from iSubItem, so the same structure
  // can be sent again for another item.
  EXPECT_TRUE(SendMessageW(view, LVM_SETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&sub)));
  // Three items end at index 2, so 3 is the first that must be refused.
  EXPECT_FALSE(SendMessageW(view, LVM_SETITEMTEXTW, 3, reinterpret_cast<LPARAM>(&sub)));
  struct Case {
    int item = 0;
    int column = 0;
    const char* text = "";
  };
  // Besides the set texts, this checks that "Plain" reached neither the column beside it nor the
  // row above.
  const Case cases[] = {{0, 0, "A"}, {1, 0, "B"}, {2, 0, "C"}, {1, 2, "Plain"},
                        {1, 1, ""},  {0, 2, ""},  {5, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + "/" + std::to_string(c.column));
    EXPECT_EQ(Text(view, c.item, c.column), c.text);
  }
  LVITEMW param{};
  param.mask = LVIF_PARAM;
  // This message takes the item from the structure and not from the message argument.
  param.iItem = 1;
  ASSERT_TRUE(SendMessageW(view, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&param)));
  EXPECT_EQ(param.lParam, 20);
  param.iItem = 3;
  EXPECT_FALSE(SendMessageW(view, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&param)));

  EXPECT_TRUE(SendMessageW(view, LVM_DELETEITEM, 0, 0));
  // "B" moved up from 1 to 0 and took its sub-item text along.
  EXPECT_EQ(Text(view, 0, 2), "Plain");
  EXPECT_FALSE(SendMessageW(view, LVM_DELETEITEM, 2, 0));
  EXPECT_TRUE(SendMessageW(view, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(Title(view, 0), "Tray") << "the columns stay";
}

// A click selects its row (one at a time with LVS_SINGLESEL) and tells
// the parent: the old row loses the mark first, then the new one gets it,
// each asked first; NM_CLICK follows. A parent that refuses keeps the row
// as it was. Inserting a selected item tells nothing.
TEST_F(ListViewTest, SelectionTellsChangingThenChanged) {
  HWND view = Make(u"SysListView32", kReport, 0, 0, 200, 100, u"", 6);
  AddColumn(view, 0, u"Tray", 200);
  AddItem(view, 0, u"One", 10, LVIS_SELECTED);
  AddItem(view, 1, u"Two", 20);
  EXPECT_EQ(Take(), Notes{});
  EXPECT_EQ(Selected(view), 0);
  const RECT two = Row(view, 1);
  EXPECT_GT(two.top, Row(view, 0).top);
  EXPECT_GT(Row(view, 0).top, 0) << "the header stands above the rows";
  ClickAt(view, 5, (two.top + two.bottom) / 2);
  EXPECT_EQ(Selected(view), 1);
  EXPECT_EQ(SendMessageW(view, LVM_GETITEMSTATE, 0, LVIS_SELECTED), 0);
  // The first pair of notes belongs to row 0 losing the mark, the second to row 1 gaining it.
  EXPECT_EQ(Take(), (Notes{"6 LVN_ITEMCHANGING", "6 LVN_ITEMCHANGED", "6 LVN_ITEMCHANGING",
                           "6 LVN_ITEMCHANGED", "6 NM_CLICK"}));
  Key(view, VK_UP);
  EXPECT_EQ(Selected(view), 0);
  Take();
  // The parent's answer to the notes. A nonzero one to LVN_ITEMCHANGING forbids that change.
  g_notify_answer = 1;
  // Still answers TRUE although nothing changed, so a caller has to read the selection back to
  // learn of a refusal.
  EXPECT_TRUE(SetState(view, 1, LVIS_SELECTED, LVIS_SELECTED));
  EXPECT_EQ(Selected(view), 0) << "the parent refused both changes";
  g_notify_answer = 0;
  EXPECT_EQ(SetState(view, 1, LVIS_SELECTED, LVIS_SELECTED), TRUE);
  EXPECT_EQ(Selected(view), 1);
  // The search begins behind the given item, so the selected row 1 does not find itself.
  EXPECT_EQ(SendMessageW(view, LVM_GETNEXTITEM, 1, LVNI_SELECTED), -1);
  Take();
  EXPECT_TRUE(SetState(view, 1, LVIS_SELECTED, LVIS_SELECTED));
  EXPECT_EQ(Take(), Notes{}) << "no change, no note";
  EXPECT_FALSE(SetState(view, 7, LVIS_SELECTED, LVIS_SELECTED));
  // A click that hits no row leaves the selection where it was.
  ClickAt(view, 5, 95);  // below the rows
  EXPECT_EQ(Selected(view), 1);
}

// An owner-drawn view has each row drawn by its parent as a list-view
// item: the row's rectangle below the header, its data and its state.
TEST_F(ListViewTest, OwnerDrawnRowsAreTheParents) {
  HWND view = Make(u"SysListView32", kReport | LVS_OWNERDRAWFIXED, 0, 0, 200, 100, u"", 8);
  AddColumn(view, 0, u"Tray", 100);
  AddItem(view, 0, u"One", 10);
  AddItem(view, 1, u"Two", 20, LVIS_SELECTED);
  g_drawn.clear();
  InvalidateRect(view, nullptr, TRUE);
  Pump();
  // One request for each row and none for the header, which the view keeps to itself.
  ASSERT_EQ(g_drawn.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& d = g_drawn[static_cast<size_t>(i)];
    EXPECT_EQ(d.type, ODT_LISTVIEW);
    EXPECT_EQ(d.id, 8u);
    EXPECT_EQ(d.item, static_cast<UINT>(i));
    EXPECT_EQ(d.action, ODA_DRAWENTIRE);
    EXPECT_EQ(d.data, static_cast<ULONG_PTR>(10 * (i + 1)));
    EXPECT_EQ((d.state & ODS_SELECTED) != 0, i == 1);
    const RECT row = Row(view, i);
    // The owner must get the same top and bottom that LVM_GETITEMRECT reports, or its drawing and
    // the rows hit by clicks would drift apart.
    EXPECT_EQ(d.rect.top, row.top);
    EXPECT_EQ(d.rect.bottom, row.bottom);
  }
}

}  // namespace
