// Row 5 of the feature module table, installable options and the tray
// configuration: the option table against the settings and resources,
// installing and removing every option (the memory options' removal, the
// one-step feeders rebuilding the trays), the required-option rule, the
// greyed items, the refused values, the tray pair mapping with the trays
// marked installed, and the options page from its template through the
// page engine's walk.
#include "ui64/dialogs/dlg_option_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/system/module.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/ui64/dialogs/dlg_fixture.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/dialogs/dlg_option_table.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

class DlgOptionModule : public dlg_testing::DlgRowTest {
 protected:
  StgDialogDef* Page() { return DlgRowTest::Page(kDlgOptionPage); }
  StgControlDef* Control(uint16_t id) { return DlgRowTest::Control(kDlgOptionPage, id); }
  uint64_t Get(uint32_t id) { return StgGetValue(ctx_, id); }
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx_, id, value)) << id; }
  const DlgOptionRow& Row(uint32_t key) {
    const DlgOptionRow* row = DlgFindOptionRow(key, ctx_);
    EXPECT_NE(row, nullptr) << key;
    static const DlgOptionRow kNone{};
    return row != nullptr ? *row : kNone;
  }
  HWND OpenPage() {
    ctx_->dialog_id = kDlgOptionPage;
    HWND page = CreateDialogParamW(ctx_->resource_library, MAKEINTRESOURCEW(kDlgOptionPage),
                                   nullptr, UiPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
    MSG msg{};
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
      DispatchMessageW(&msg);
    return page;
  }
  // Selects the check-list item of `option`; false when it is not listed.
  static bool SelectItem(HWND list, uint32_t option) {
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      if (static_cast<uint32_t>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) !=
          option)
        continue;
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return true;
    }
    return false;
  }
};

// --- The table ------------------------------------------------------------------------

// Every setting the table names is a printer-wide setting of the item
// table, every value fits it, every option has a name; the keys are unique
// and the one-step feeders and the large feeder are the tray rows.
TEST_F(DlgOptionModule, OptionTableMatchesTheSettingsAndTheResources) {
  size_t count = 0;
  const DlgOptionRow* rows = DlgGetOptionTable(&count);
  ASSERT_EQ(count, kDlgOptionRowCount);
  EXPECT_EQ(rows[count].key, 0) << "the end row";
  std::set<uint32_t> keys, tray_rows;
  auto check = [&](uint32_t setting, uint64_t value) {
    SCOPED_TRACE("setting " + std::to_string(setting));
    const StgItemRow* row = StgFindEntry(&ctx_->tables, setting);
    ASSERT_NE(row, nullptr);
    EXPECT_GE(setting, 10001u) << "printer-wide";
    // The value survives a write and a read.
    ASSERT_TRUE(StgSetValue(ctx_, setting, value));
    EXPECT_EQ(StgGetValue(ctx_, setting), value);
  };
  for (size_t i = 0; i < count; ++i) {
    const DlgOptionRow& row = rows[i];
    SCOPED_TRACE(row.key);
    EXPECT_TRUE(keys.insert(row.key).second);
    check(row.setting_a, row.value_a);
    if (row.setting_b != 0) check(row.setting_b, row.value_b);
    for (const DlgOptionWrite* w = row.install; w != nullptr && w->setting != 0; ++w)
      check(w->setting, w->value);
    for (const DlgOptionWrite* w = row.uninstall; w != nullptr && w->setting != 0; ++w)
      check(w->setting, w->value);
    EXPECT_EQ(row.fixing, nullptr);
    EXPECT_EQ(row.required, nullptr);
    EXPECT_EQ(row.repaint_flag, 1u);
    if (row.tray_flag != 0) tray_rows.insert(row.key);
    WCHAR name[128] = {};
    EnvLoadString(ctx_, row.key, name, 128, TRUE);
    EXPECT_NE(name[0], 0) << "a name string";
    EXPECT_EQ(DlgFindOptionRow(row.key, ctx_), &row);
  }
  EXPECT_EQ(tray_rows, (std::set<uint32_t>{143, 144, 13111}));
  EXPECT_EQ(DlgFindOptionRow(0, ctx_), nullptr);
  EXPECT_EQ(DlgFindOptionRow(285, ctx_), nullptr);
}

// --- Installing and removing ----------------------------------------------------------

// Each row: from removed to installed writes A, B and the install list;
// back writes 1 - A (when not negative) and the uninstall list. The flags
// are the row's.
TEST_F(DlgOptionModule, EveryOptionInstallsAndRemoves) {
  size_t count = 0;
  const DlgOptionRow* rows = DlgGetOptionTable(&count);
  for (size_t i = 0; i < count; ++i) {
    const DlgOptionRow& row = rows[i];
    SCOPED_TRACE(row.key);
    // Removed: A off its value.
    Set(row.setting_a, row.value_a == 1 ? 0 : 1);
    if (row.setting_b != 0) Set(row.setting_b, 0);
    ASSERT_FALSE(DlgIsOptionInstalled(ctx_, row));
    const int flags = DlgToggleOption(ctx_, row);
    EXPECT_EQ(flags, (row.tray_flag ? kDlgOptionTrays : 0) | kDlgOptionRepaint);
    EXPECT_TRUE(DlgIsOptionInstalled(ctx_, row));
    for (const DlgOptionWrite* w = row.install; w != nullptr && w->setting != 0; ++w)
      EXPECT_EQ(Get(w->setting), w->value) << w->setting;
    // And removed again.
    EXPECT_EQ(DlgToggleOption(ctx_, row), flags);
    std::map<uint32_t, uint64_t> want;
    if (row.value_a <= 1) want[row.setting_a] = 1 - row.value_a;
    for (const DlgOptionWrite* w = row.uninstall; w != nullptr && w->setting != 0; ++w)
      want[w->setting] = w->value;
    for (const auto& [setting, value] : want) EXPECT_EQ(Get(setting), value) << setting;
    // Every memory removal lands on 605, which is option 350 itself.
    EXPECT_EQ(DlgIsOptionInstalled(ctx_, row), row.key == 350);
  }
}

// The cases the options name: the bins exclude each other; removing any
// large memory, 352 and 358 included, leaves memory type 1 and 605.
TEST_F(DlgOptionModule, OptionsThatChangeOthers) {
  struct Case {
    const char* name = "";
    uint32_t option = 0;
    std::map<uint32_t, uint64_t> before{};
    std::map<uint32_t, uint64_t> after{};
  };
  const Case cases[] = {
      {"148 clears the upper bin and output 14",
       148,
       {{10057, 0}, {10056, 1}, {10060, 1}},
       {{10057, 1}, {10056, 0}, {10060, 0}}},
      {"147 clears the mailbox", 147, {{10056, 0}, {10057, 1}}, {{10056, 1}, {10057, 0}}},
      {"13112 clears output 10107", 13112, {{10109, 0}, {10107, 1}}, {{10109, 1}, {10107, 0}}},
      {"removing 354", 354, {{10012, 607}, {10013, 0}}, {{10013, 1}, {10012, 605}}},
      {"removing 360", 360, {{10012, 611}, {10013, 0}}, {{10013, 1}, {10012, 605}}},
      {"removing 350", 350, {{10012, 605}, {10013, 0}}, {{10013, 1}, {10012, 605}}},
      {"removing 352", 352, {{10013, 196}, {10012, 606}}, {{10013, 1}, {10012, 605}}},
      {"removing 358", 358, {{10013, 196}, {10012, 610}}, {{10013, 1}, {10012, 605}}},
      {"installing 165", 165, {{10013, 196}, {10012, 606}}, {{10013, 1}, {10012, 32}}},
      {"removing 164", 164, {{10013, 0}, {10012, 32}}, {{10013, 1}, {10012, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [setting, value] : c.before) Set(setting, value);
    DlgToggleOption(ctx_, Row(c.option));
    for (const auto& [setting, value] : c.after) EXPECT_EQ(Get(setting), value) << setting;
  }
}

// Values are checked before they are written: the known values of a
// setting refuse others, a negative value and an unknown setting are never
// written.
TEST_F(DlgOptionModule, RefusedValuesAreNotWritten) {
  const uint32_t paper = kDlgTrayPaper + 1;
  Set(paper, 9);
  struct Case {
    const char* name = "";
    uint32_t setting = 0;
    int64_t value = 0;
    bool written = false;
  };
  const Case cases[] = {
      {"a paper of the list", paper, 1, true},
      {"a paper the list does not hold", paper, 7777, false},
      {"negative", kStgIdPrinterMemory, -195, false},
      {"no such setting", 1999, 1, false},
      {"a setting without known values", kStgIdPrinterMemory, 605, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = c.setting == 1999 ? 0 : Get(c.setting);
    EXPECT_EQ(DlgWriteOptionSetting(ctx_, c.setting, c.value), c.written);
    if (c.setting != 1999) {
      EXPECT_EQ(Get(c.setting), c.written ? static_cast<uint64_t>(c.value) : before);
    }
  }
  ASSERT_NE(StgFindKnownValues(paper), nullptr);
}

// One of the required options is installed for a row that has none: the
// first, or the second when the first is the one just changed or has no
// row. Nothing for a removed row or a satisfied one.
TEST_F(DlgOptionModule, RequiredOptionsAreEnforced) {
  constexpr uint16_t kNeeds[] = {11, 12, 0};
  constexpr uint16_t kNeedsMissing[] = {99, 12, 0};
  const DlgOptionRow rows[] = {
      {.key = 10, .setting_a = 10014, .value_a = 1, .required = kNeeds, .tray_flag = 1},
      {.key = 11, .setting_a = 10070, .value_a = 1},
      {.key = 12, .setting_a = 10109, .value_a = 1},
      {.key = 13, .setting_a = 10018, .value_a = 1, .required = kNeedsMissing, .repaint_flag = 1},
      {},
  };
  struct Case {
    const char* name = "";
    std::map<uint32_t, uint64_t> before{};
    int changed = -1;  // row index, -1 none
    int flags = 0;
    std::map<uint32_t, uint64_t> after{};
  };
  const Case cases[] = {
      {"none installed: the first",
       {{10014, 1}, {10070, 0}, {10109, 0}, {10018, 0}},
       -1,
       1,
       {{10070, 1}, {10109, 0}}},
      {"the first just changed: the second",
       {{10014, 1}, {10070, 0}, {10109, 0}, {10018, 0}},
       1,
       1,
       {{10070, 0}, {10109, 1}}},
      {"one installed",
       {{10014, 1}, {10070, 0}, {10109, 1}, {10018, 0}},
       -1,
       0,
       {{10070, 0}, {10109, 1}}},
      {"the row removed",
       {{10014, 0}, {10070, 0}, {10109, 0}, {10018, 0}},
       -1,
       0,
       {{10070, 0}, {10109, 0}}},
      {"the first has no row: the second",
       {{10014, 0}, {10070, 0}, {10109, 0}, {10018, 1}},
       -1,
       2,
       {{10070, 0}, {10109, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [setting, value] : c.before) Set(setting, value);
    EXPECT_EQ(DlgEnforceRequiredOptionsIn(ctx_, rows, c.changed >= 0 ? &rows[c.changed] : nullptr),
              c.flags);
    for (const auto& [setting, value] : c.after) EXPECT_EQ(Get(setting), value) << setting;
  }
  // The model's table has no required lists: nothing to enforce.
  Set(10023, 1);
  Set(10110, 1);
  EXPECT_EQ(DlgEnforceRequiredOptions(ctx_, nullptr), 0);
}

TEST_F(DlgOptionModule, ItemsAreGreyedByTheListTheRowOrTheRemoteOutput) {
  StgControlDef list{};
  struct Case {
    const char* name = "";
    uint32_t option = 0;
    uint64_t remote = 0;
    bool list_greyed = false;
    bool greyed = false;
  };
  const Case cases[] = {
      {"285 without remote output", 285, 0, false, true},
      {"288 without remote output", 288, 0, false, true},
      {"285 with remote output", 285, 1, false, false},
      {"289 is no remote item", 289, 0, false, false},
      {"284 is no remote item", 284, 0, false, false},
      {"a row", 146, 0, false, false},
      {"a row in a greyed list", 146, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdOutputOptionTypeRemote, c.remote);
    list.state = c.list_greyed ? kStgControlGreyed : 0;
    EXPECT_EQ(DlgIsOptionItemGreyed(ctx_, &list, c.option), c.greyed);
  }
}

// --- Trays ------------------------------------------------------------------------------

TEST_F(DlgOptionModule, TrayOptionsMapThroughThePairTable) {
  struct Case {
    uint32_t option = 0;
    int index = 0;
  };
  const Case cases[] = {
      {2, 0},
      {3, 1},
      {5, 2},
      {7, 25},
      {8, 28},
      {13624, 1},
      // No pair entry, or an index past the 32 trays.
      {9999, -1},
      {0, -1},
      {13551, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(DlgTrayIndex(c.option), c.index);
    EXPECT_EQ(DlgFindTrayPairRow(c.option)->code == 0, c.option == 0 || c.option == 9999);
  }
}

// Listed trays are marked installed, refused ones not listed and marked
// not installed; the list stops at option 0; a tray option without a pair
// entry changes no tray (tray 0 above all), and marks that hold already
// are not written again.
TEST_F(DlgOptionModule, TraysAreListedAndMarkedAsTheDescriptionAllows) {
  for (uint32_t t = 0; t < 4; ++t) Set(kDlgTrayInstalled + t, t == 1 ? 1 : 0);
  Set(kDlgTrayInstalled + 25, 1);
  const StgItemRow* tray0 = StgFindEntry(&ctx_->tables, kDlgTrayInstalled);
  const StgItemRow* tray25 = StgFindEntry(&ctx_->tables, kDlgTrayInstalled + 25);
  const_cast<StgItemRow*>(tray25)->state &= ~uint64_t{3};
  const std::vector<uint32_t> listed = DlgMarkTrays(
      ctx_, {2, 3, 9999, 5, 7, 0, 6}, [](uint32_t option) { return option == 2 || option == 3; });
  EXPECT_EQ(listed, (std::vector<uint32_t>{9999, 5, 7}));
  EXPECT_EQ(Get(kDlgTrayInstalled + 0), 0u) << "tray 0 stays refused";
  EXPECT_EQ(Get(kDlgTrayInstalled + 1), 0u);
  EXPECT_EQ(Get(kDlgTrayInstalled + 2), 1u);
  EXPECT_EQ(Get(kDlgTrayInstalled + 3), 0u) << "option 6 stands after the end";
  EXPECT_EQ(Get(kDlgTrayInstalled + 25), 1u);
  EXPECT_EQ(tray25->state & 3, 0u) << "a mark that holds is not written";
  EXPECT_NE(tray0, nullptr);
}

// --- The page through the walk ----------------------------------------------------------

TEST_F(DlgOptionModule, EveryControlOfThePageExistsAndTheRowOwnsIt) {
  EXPECT_EQ(DlgFindPageModule(kDlgOptionPage), static_cast<int>(kStgGroupOptions));
  EXPECT_EQ(DlgGetModuleTable()[kStgGroupOptions].control_event, DlgOptionModuleControl);
  HWND page = CreateDialogParamW(
      ctx_->resource_library, MAKEINTRESOURCEW(kDlgOptionPage), nullptr,
      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(page, nullptr);
  for (uint16_t id :
       {kDlgOptionCheckList, kDlgOptionTrayList, kDlgOptionPaperSize, kDlgOptionMedia,
        kDlgOptionPortrait, kDlgOptionLandscape, kDlgOptionTrayLock, kDlgOptionDefault}) {
    SCOPED_TRACE(id);
    EXPECT_NE(Control(id), nullptr);
    EXPECT_NE(GetDlgItem(page, id), nullptr);
  }
  DestroyWindow(page);
}

// The check list from the template: a click on an item installs or
// removes its option through the walk; a greyed list or a greyed item
// changes nothing.
TEST_F(DlgOptionModule, CheckListTogglesThroughTheWalk) {
  HWND page = OpenPage();
  ASSERT_NE(page, nullptr);
  StgControlDef* list = Control(kDlgOptionCheckList);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->window, nullptr);
  EXPECT_GE(SendMessageW(list->window, LB_GETCOUNT, 0, 0),
            static_cast<LRESULT>(kDlgOptionRowCount));
  ASSERT_TRUE(SelectItem(list->window, 146));
  Set(10014, 0);
  struct Case {
    const char* name = "";
    UINT message = WM_LBUTTONUP;
    WPARAM wparam = 0;
    bool list_greyed = false;
    uint64_t after = 0;
  };
  const Case cases[] = {
      {"a click installs", WM_LBUTTONUP, 0, false, 1},
      {"the space bar removes", WM_CHAR, u' ', false, 0},
      {"another key does nothing", WM_CHAR, u'x', false, 0},
      {"a greyed list does nothing", WM_LBUTTONUP, 0, true, 0},
      {"a click installs again", WM_LBUTTONUP, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list->state = c.list_greyed ? kStgControlGreyed : 0;
    EXPECT_EQ(UiModuleControlEvent(ctx_, Page(), list, c.message, c.wparam, 0), 0);
    EXPECT_EQ(Get(10014), c.after);
  }
  list->state = 0;
  // The list's own window hands its keys to the row: the space bar removes.
  SendMessageW(list->window, WM_CHAR, u' ', 0);
  EXPECT_EQ(Get(10014), 0u);
  DestroyWindow(page);
}

// The tray details write the selected tray's settings only; the paper
// combo's items are option codes (A4 3008, Letter 3000) and the tray keeps
// their stored values (9, 1), which load back as the combo's choice.
TEST_F(DlgOptionModule, TrayDetailsWriteTheSelectedTrayOnly) {
  HWND page = OpenPage();
  ASSERT_NE(page, nullptr);
  DlgSelectTray(ctx_, 3);  // tray 1
  for (uint32_t t = 0; t < 3; ++t) {
    Set(kDlgTrayPaper + t, 9);
    Set(kDlgTrayOrientation + t, 0);
    Set(kDlgTrayLock + t, 0);
  }
  StgControlDef* paper = Control(kDlgOptionPaperSize);
  ASSERT_NE(paper, nullptr);
  ASSERT_NE(paper->window, nullptr);
  SendMessageW(paper->window, CB_RESETCONTENT, 0, 0);
  for (const auto& [text, code] : {std::pair{u"A4", 3008}, std::pair{u"Letter", 3000}}) {
    const LRESULT at = SendMessageW(paper->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(paper->window, CB_SETITEMDATA, static_cast<WPARAM>(at), code);
  }
  SendMessageW(paper->window, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(), paper, WM_COMMAND,
                                 Command(kDlgOptionPaperSize, CBN_SELCHANGE), 0),
            1);
  EXPECT_EQ(Get(kDlgTrayPaper + 1), 1u);
  EXPECT_EQ(Get(kDlgTrayPaper + 0), 9u);
  EXPECT_EQ(Get(kDlgTrayPaper + 2), 9u);
  SendMessageW(paper->window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  DlgLoadTrayDetails(ctx_, Page());
  EXPECT_EQ(SendMessageW(paper->window, CB_GETCURSEL, 0, 0), 1) << "Letter loads back";
  struct Case {
    uint16_t control = 0;
    bool check = false;
    uint32_t setting = 0;
    uint64_t value = 0;
  };
  const Case cases[] = {
      {kDlgOptionLandscape, false, kDlgTrayOrientation, 1},
      {kDlgOptionPortrait, false, kDlgTrayOrientation, 0},
      {kDlgOptionTrayLock, true, kDlgTrayLock, 1},
      {kDlgOptionTrayLock, false, kDlgTrayLock, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    StgControlDef* control = Control(c.control);
    ASSERT_NE(control, nullptr);
    // As a click leaves them: the radio chosen, the box as ticked.
    if (c.control == kDlgOptionTrayLock) {
      SendMessageW(control->window, BM_SETCHECK, c.check ? BST_CHECKED : BST_UNCHECKED, 0);
    } else {
      for (uint16_t radio : {kDlgOptionPortrait, kDlgOptionLandscape})
        SendMessageW(Control(radio)->window, BM_SETCHECK,
                     radio == c.control ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    EXPECT_EQ(
        UiModuleControlEvent(ctx_, Page(), control, WM_COMMAND, Command(c.control, BN_CLICKED), 0),
        1);
    EXPECT_EQ(Get(c.setting + 1), c.value);
    EXPECT_EQ(Get(c.setting + 0), 0u);
    EXPECT_EQ(Get(c.setting + 2), 0u);
  }
  // A selected option without a tray writes nothing.
  DlgSelectTray(ctx_, 9999);
  SendMessageW(paper->window, CB_SETCURSEL, 0, 0);
  Set(kDlgTrayPaper + 0, 1);
  UiModuleControlEvent(ctx_, Page(), paper, WM_COMMAND, Command(kDlgOptionPaperSize, CBN_SELCHANGE),
                       0);
  EXPECT_EQ(Get(kDlgTrayPaper + 0), 1u);
  EXPECT_EQ(Get(kDlgTrayPaper + 1), 1u);
  DestroyWindow(page);
}

// The tray list is a report view titled with strings 6001-6004 in four
// columns of equal width, filled from the description with the selected
// tray marked. A feeder toggled from the check list rebuilds it and keeps
// its four columns; an option without the tray flag leaves it as it is.
TEST_F(DlgOptionModule, TrayListViewShowsItsColumnsAndRebuildsForFeeders) {
  HWND page = OpenPage();
  ASSERT_NE(page, nullptr);
  HWND trays = GetDlgItem(page, kDlgOptionTrayList);
  ASSERT_NE(trays, nullptr);
  // Four columns of one width: a quarter of the view as it stood when filled.
  auto titles = [&] {
    std::vector<std::u16string> out;
    for (WPARAM n = 0;; ++n) {
      WCHAR text[64] = {};
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.pszText = text;
      column.cchTextMax = 64;
      if (!SendMessageW(trays, LVM_GETCOLUMNW, n, reinterpret_cast<LPARAM>(&column))) break;
      EXPECT_GT(column.cx, 0) << n;
      EXPECT_EQ(column.cx, SendMessageW(trays, LVM_GETCOLUMNWIDTH, 0, 0)) << n;
      out.emplace_back(text);
    }
    return out;
  };
  std::vector<std::u16string> want;
  for (uint32_t n = 0; n < kDlgTrayColumns; ++n) {
    WCHAR text[64] = {};
    EnvLoadString(ctx_, kDlgTrayColumnTitles + n, text, 64, TRUE);
    EXPECT_NE(text[0], 0) << "string " << kDlgTrayColumnTitles + n;
    want.emplace_back(text);
  }
  EXPECT_EQ(titles(), want);
  // The selected row is the selected tray.
  const LRESULT selected =
      SendMessageW(trays, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
  if (selected >= 0) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = static_cast<int>(selected);
    ASSERT_TRUE(SendMessageW(trays, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(static_cast<uint32_t>(item.lParam), DlgGetSelectedTray(ctx_));
  }
  StgControlDef* list = Control(kDlgOptionCheckList);
  struct Case {
    uint32_t option = 0;
    bool rebuilt = false;
  };
  for (const Case& c : {Case{146, false}, Case{143, true}, Case{13111, true}, Case{147, false}}) {
    SCOPED_TRACE(c.option);
    // A marker row the rebuild would not put back.
    LVITEMW marker{};
    marker.mask = LVIF_PARAM;
    marker.iItem = 0;
    marker.lParam = 4242;
    ASSERT_EQ(SendMessageW(trays, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&marker)), 0);
    ASSERT_TRUE(SelectItem(list->window, c.option));
    EXPECT_EQ(UiModuleControlEvent(ctx_, Page(), list, WM_LBUTTONUP, 0, 0), 0);
    bool found = false;
    for (LRESULT i = 0; i < SendMessageW(trays, LVM_GETITEMCOUNT, 0, 0); ++i) {
      LVITEMW item{};
      item.mask = LVIF_PARAM;
      item.iItem = static_cast<int>(i);
      SendMessageW(trays, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      found = found || item.lParam == 4242;
    }
    EXPECT_EQ(found, !c.rebuilt);
    EXPECT_EQ(titles(), want);
    SendMessageW(trays, LVM_DELETEALLITEMS, 0, 0);
  }
  DestroyWindow(page);
}

// Clicking a tray's row in the list view makes it the selected tray and
// loads its orientation and lock into the detail controls (through the
// view's LVN_ITEMCHANGED and the page's walk); clicking it again changes
// nothing.
TEST_F(DlgOptionModule, ChoosingATrayLoadsItsDetails) {
  HWND page = OpenPage();
  ASSERT_NE(page, nullptr);
  StgControlDef* trays = Control(kDlgOptionTrayList);
  ASSERT_NE(trays->window, nullptr);
  SendMessageW(trays->window, LVM_DELETEALLITEMS, 0, 0);
  for (uint32_t option : {3u, 5u}) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = 9;
    item.lParam = static_cast<LPARAM>(option);
    SendMessageW(trays->window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  Set(kDlgTrayOrientation + 1, 0);
  Set(kDlgTrayLock + 1, 0);
  Set(kDlgTrayOrientation + 2, 1);
  Set(kDlgTrayLock + 2, 1);
  struct Case {
    int row = 0;
    uint32_t selected = 0;
    bool landscape = false;
  };
  for (const Case& c : {Case{1, 5, true}, Case{0, 3, false}, Case{0, 3, false}}) {
    SCOPED_TRACE(c.row);
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(SendMessageW(trays->window, LVM_GETITEMRECT, static_cast<WPARAM>(c.row),
                             reinterpret_cast<LPARAM>(&r)));
    SendMessageW(trays->window, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2));
    SendMessageW(trays->window, WM_LBUTTONUP, 0, MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2));
    EXPECT_EQ(DlgGetSelectedTray(ctx_), c.selected);
    EXPECT_EQ(SendDlgItemMessageW(page, kDlgOptionLandscape, BM_GETCHECK, 0, 0) == BST_CHECKED,
              c.landscape);
    EXPECT_EQ(SendDlgItemMessageW(page, kDlgOptionPortrait, BM_GETCHECK, 0, 0) == BST_CHECKED,
              !c.landscape);
    EXPECT_EQ(SendDlgItemMessageW(page, kDlgOptionTrayLock, BM_GETCHECK, 0, 0) == BST_CHECKED,
              c.landscape);
  }
  // A change that only takes the mark away, or another view's note, moves
  // nothing.
  NMLISTVIEW lost{};
  lost.hdr = {trays->window, kDlgOptionTrayList, LVN_ITEMCHANGED};
  lost.uOldState = LVIS_SELECTED;
  lost.lParam = 5;
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(), trays, WM_NOTIFY, kDlgOptionTrayList,
                                 reinterpret_cast<LPARAM>(&lost)),
            1);
  NMLISTVIEW other = lost;
  other.hdr.idFrom = kDlgOptionCheckList;
  other.uNewState = LVIS_SELECTED;
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(), trays, WM_NOTIFY, kDlgOptionCheckList,
                                 reinterpret_cast<LPARAM>(&other)),
            0);
  EXPECT_EQ(DlgGetSelectedTray(ctx_), 3u);
  DestroyWindow(page);
}

}  // namespace
