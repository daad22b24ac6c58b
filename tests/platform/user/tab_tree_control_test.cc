// The SysTabControl32 and SysTreeView32 classes: their items, answers and
// the notes of a user's choice.
#include <gtest/gtest.h>

#include <cstring>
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

class TabTreeTest : public ControlTest {
 protected:
  static LRESULT InsertTab(HWND tabs, int at, const char16_t* text, LPARAM param) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(text);
    item.lParam = param;
    return SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(at),
                        reinterpret_cast<LPARAM>(&item));
  }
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
  static HTREEITEM Next(HWND tree, UINT flag, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, flag, reinterpret_cast<LPARAM>(item)));
  }
  static RECT Row(HWND tree, HTREEITEM item) {
    RECT r{};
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
  EXPECT_EQ(InsertTab(tabs, 0, u"Color", 13), 0);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1) << "the selection moves with its tab";
  EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 3);
  WCHAR text[4] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text;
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
  EXPECT_EQ(Take(), (Notes{"5 TCN_SELCHANGING"}));
  g_notify_answer = 0;
  ClickAt(tabs, second.left + 2, second.top + 2);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Take(), (Notes{"5 TCN_SELCHANGING", "5 TCN_SELCHANGE"}));
  Key(tabs, VK_LEFT);
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Take(), (Notes{"5 TCN_SELCHANGING", "5 TCN_SELCHANGE"}));
}

TEST_F(TabTreeTest, TreeItemsInsertWalkAndDelete) {
  HWND tree = Make(u"SysTreeView32", 0, 0, 0, 200, 200);
  HTREEITEM paper = InsertItem(tree, TVI_ROOT, TVI_LAST, u"Paper", 1);
  HTREEITEM color = InsertItem(tree, TVI_ROOT, TVI_FIRST, u"Color", 2);
  HTREEITEM size = InsertItem(tree, paper, TVI_LAST, u"Size", 3);
  HTREEITEM kind = InsertItem(tree, paper, TVI_SORT, u"Kind", 4);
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
  EXPECT_EQ(InsertItem(tree, paper, color, u"x"), nullptr) << "after an item of another level";
  EXPECT_EQ(ItemText(tree, bogus), "<none>");
  EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(bogus)));
  // Rows: children show once their parent is expanded.
  EXPECT_EQ(Row(tree, paper).top, 16);
  EXPECT_EQ(Row(tree, size).bottom, 0) << "hidden under a closed parent";
  EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(paper)));
  EXPECT_EQ(Row(tree, size).top, 5 * 16 - 16);
  EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(size)));
  // Deleting a parent takes its children; the deleted handle is stale.
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(paper)));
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
  ClickAt(tree, 5, 16 + 3);
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), two);
  EXPECT_EQ(Take(), (Notes{"6 TVN_SELCHANGINGW", "6 TVN_SELCHANGEDW"}));
  Key(tree, VK_UP);
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), one);
  g_notify_answer = 1;  // keep the old one
  EXPECT_FALSE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(two)));
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), one);
  g_notify_answer = 0;
  EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(two)));
  EXPECT_EQ(Take(), (Notes{"6 TVN_SELCHANGINGW", "6 TVN_SELCHANGEDW", "6 TVN_SELCHANGINGW",
                           "6 TVN_SELCHANGINGW", "6 TVN_SELCHANGEDW"}));
  TVITEMW tv{};
  tv.mask = TVIF_STATE | TVIF_PARAM;
  tv.hItem = two;
  EXPECT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)));
  EXPECT_EQ(tv.state & TVIS_SELECTED, TVIS_SELECTED);
  EXPECT_EQ(tv.lParam, 20);
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(two));
  EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), nullptr);
}

}  // namespace
