// Tab controls switching groups of a page's controls, and the settings
// tree listing every page with its controls' names and values.
#include "ui64/shell/ui_tree_tab_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/ui64/shell/ui_bound_control_fixture.h"

namespace {

// Three groups: two controls, one, two.
constexpr uint16_t kGroups[] = {
    kUiExtraTabGroups, 3, 5502, 2, 3001, 3002, 5504, 1, 3003, 5505, 2, 3004, 3005};
// The control ids of kGroups in the same order. There each group is an option code that names the
// tab, a count, and that many control ids, as in 5504, 1, 3003.
constexpr uint16_t kGroupIds[] = {3001, 3002, 3003, 3004, 3005};

// Bind sets up control_ as the tab or tree control of a test, while the grouped controls are plain
// child windows of the page, found by id alone.
class UiTreeTabControls : public ui_testing::UiBoundControlTest {
 protected:
  std::string Additions() const override { return {}; }
  void SetUp() override {
    UiBoundControlTest::SetUp();
    // A failed ASSERT in the base only leaves the base's SetUp; without this check the windows
    // below would be created on a page that may not exist.
    if (HasFatalFailure()) return;
    for (const uint16_t id : kGroupIds)
      ASSERT_NE(
          CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, page_window_,
                          reinterpret_cast<HMENU>(uintptr_t{id}), nullptr, nullptr),
          nullptr);
  }
  // IsWindowVisible also asks the parents, so the page window itself has to be visible for any id
  // to be listed.
  std::vector<uint16_t> Shown() {
    std::vector<uint16_t> shown;
    for (const uint16_t id : kGroupIds)
      if (IsWindowVisible(GetDlgItem(page_window_, id))) shown.push_back(id);
    return shown;
  }
  // Besides reading the text, this checks that the tab carries the settings context as its
  // parameter.
  std::u16string TabText(int index) {
    WCHAR text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(control_.window, TCM_GETITEMW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.lParam, reinterpret_cast<LPARAM>(ctx_));
    return text;
  }
  // TCM_SETCURSEL does not send TCN_SELCHANGE, so the notification a click would cause is handed
  // to the handler here. The selection must be set first, because the handler has to find the new
  // tab from the control.
  void SelectTab(int index) {
    SendMessageW(control_.window, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    NMHDR header{control_.window, control_.control_id, TCN_SELCHANGE};
    EXPECT_EQ(UiOnTabMessage(ctx_, &page_, &control_, WM_NOTIFY, control_.control_id,
                             reinterpret_cast<LPARAM>(&header)),
              0);
  }
};

TEST_F(UiTreeTabControls, TabsShowOneGroupAtATime) {
  Bind(kStgIdPrintQuality, 0x68, u"SysTabControl32", 0);
  control_.extra = kGroups;
  // The init does two things: it inserts a tab for each group, and it hides the controls outside
  // the first group, which SetUp had created visible.
  EXPECT_EQ(UiInitTabControl(ctx_, &page_, &control_), 0);
  ASSERT_EQ(SendMessageW(control_.window, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(TabText(0), u"300 dpi");
  EXPECT_EQ(TabText(2), u"1200 dpi");
  EXPECT_EQ(Shown(), (std::vector<uint16_t>{3001, 3002}));

  // A refresh showed everything again; the third tab shows its group only.
  for (const uint16_t id : kGroupIds) ShowWindow(GetDlgItem(page_window_, id), SW_SHOW);
  SelectTab(2);
  EXPECT_EQ(Shown(), (std::vector<uint16_t>{3004, 3005}));
  // This time nothing is shown again beforehand, so the change has to hide 3004 and 3005 and bring
  // back the hidden 3003.
  SelectTab(1);
  EXPECT_EQ(Shown(), (std::vector<uint16_t>{3003}));
  // Another notification changes nothing.
  NMHDR other{control_.window, control_.control_id, TCN_SELCHANGING};
  // The selected tab is now 0 while group 1 is on show; a handler that ignored the notification
  // code would switch to 3001 and 3002.
  SendMessageW(control_.window, TCM_SETCURSEL, 0, 0);
  UiOnTabMessage(ctx_, &page_, &control_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&other));
  EXPECT_EQ(Shown(), (std::vector<uint16_t>{3003}));
}

// The answer is the number of controls in the group, or 0 when the index is out of range or there
// is no extra data. With another tag the answer matches that first word, 4, and is no count.
TEST_F(UiTreeTabControls, ShowTabGroupAnswers) {
  const uint16_t other_tag[] = {4, 1, 0, 0};
  struct Case {
    const char* what = "";
    const uint16_t* extra = nullptr;
    int group = 0;
    int answer = 0;
  };
  const Case cases[] = {
      {.what = "group 0", .extra = kGroups, .group = 0, .answer = 2},
      {.what = "group 1", .extra = kGroups, .group = 1, .answer = 1},
      {.what = "past the last group", .extra = kGroups, .group = 3, .answer = 0},
      {.what = "negative", .extra = kGroups, .group = -1, .answer = 0},
      {.what = "another tag", .extra = other_tag, .group = 0, .answer = 4},
      {.what = "no extra data", .group = 0, .answer = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control_.extra = c.extra;
    EXPECT_EQ(UiShowTabGroup(&page_, &control_, c.group), c.answer);
  }
  // Without groups the init inserts no tab and shows nothing new.
  Bind(kStgIdPrintQuality, 0x68, u"SysTabControl32", 0);
  for (const uint16_t id : kGroupIds) ShowWindow(GetDlgItem(page_window_, id), SW_SHOW);
  // A mixed picture, with 3003 hidden and the others shown, reveals a change in either direction.
  ShowWindow(GetDlgItem(page_window_, 3003), SW_HIDE);
  EXPECT_EQ(UiInitTabControl(ctx_, &page_, &control_), 0);
  EXPECT_EQ(SendMessageW(control_.window, TCM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(Shown(), (std::vector<uint16_t>{3001, 3002, 3004, 3005}));
}

std::u16string TreeText(HWND tree, HTREEITEM item) {
  WCHAR text[256] = {};
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = text;
  it.cchTextMax = 256;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  return text;
}
// `how` is a TVGN_ relation. Null marks the end of a walk, and TVGN_ROOT needs no starting item.
HTREEITEM Next(HWND tree, UINT how, HTREEITEM from) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
}

// Each page becomes a root and each of its controls a child, with the setting's name, a full-width
// colon and the value.
TEST_F(UiTreeTabControls, TheTreeListsPagesControlsAndValues) {
  Bind(kStgIdPrintQuality, 0x69, u"SysTreeView32", 0);
  // The second page's controls: one named, one without a name entry.
  auto& pages = ctx_->tables.dialogs;
  ASSERT_GE(pages.count, 3);
  // The rows belong to the context's tables, so they are changed in place and copies are kept to
  // put back after the fill.
  auto& second = const_cast<StgDialogDef&>(pages.rows[1]);
  auto& third = const_cast<StgDialogDef&>(pages.rows[2]);
  const StgDialogDef saved_second = second;
  const StgDialogDef saved_third = third;
  // The first entry copies the bound control_ and so has a name and a value; the second has
  // neither and is listed as "none".
  const StgControlDef own[] = {control_, {.key = 0, .control_id = 9}};
  second.controls = own;
  second.control_count = 2;
  third.control_count = 0;
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdPrintQuality, Code("TDMPRINTQUALITY_1200")));
  // Items from an earlier fill go.
  UiFillSettingsTree(ctx_, &page_, &control_);
  // The second fill must clear the first, or the count of roots below would be twice the number of
  // pages.
  EXPECT_EQ(UiFillSettingsTree(ctx_, &page_, &control_), 0);
  // Put back before the tree is examined: the ASSERTs below can leave the test early, and
  // second.controls points at the local array.
  second = saved_second;
  third = saved_third;

  HWND tree = control_.window;
  std::vector<std::u16string> roots;
  for (HTREEITEM r = Next(tree, TVGN_ROOT, nullptr); r != nullptr; r = Next(tree, TVGN_NEXT, r))
    roots.push_back(TreeText(tree, r));
  ASSERT_EQ(roots.size(), pages.count);
  EXPECT_EQ(roots[0], u"TVX_IDD_PRESET");

  HTREEITEM second_root = Next(tree, TVGN_NEXT, Next(tree, TVGN_ROOT, nullptr));
  HTREEITEM first_child = Next(tree, TVGN_CHILD, second_root);
  ASSERT_NE(first_child, nullptr);
  // The value is listed as the option's code, 5505 for 1200 dpi, and not as the text a tab shows
  // for it.
  EXPECT_EQ(TreeText(tree, first_child), u"TVX_PrintQuality\uFF1A5505");
  EXPECT_EQ(TreeText(tree, Next(tree, TVGN_NEXT, first_child)), u"none");
  EXPECT_EQ(Next(tree, TVGN_NEXT, Next(tree, TVGN_NEXT, first_child)), nullptr);
  // A page without controls: a root without children.
  EXPECT_EQ(Next(tree, TVGN_CHILD, Next(tree, TVGN_NEXT, second_root)), nullptr);
  // lparam is 0, so there is no notification header, and the handler must answer without reading
  // one.
  EXPECT_EQ(UiOnSettingsTreeMessage(ctx_, &page_, &control_, WM_NOTIFY, 0, 0), 0);
}

}  // namespace
