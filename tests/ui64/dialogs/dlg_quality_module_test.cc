// Row 2's print-quality part: the binding table against the page table,
// the rebinding commands 100-110 by family, adjust mode, ICM type and
// object, the user-set commands 310, 311 and 325, the user-quality and
// density dialogs' initialisation and refocus, the user button's slot
// range, and the print-quality page's owner-drawn user-set list.
#include "ui64/dialogs/dlg_quality_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/devmode/devmode_merge.h"
#include "common/env/preset_list.h"
#include "common/env/quality_sets.h"
#include "common/stg/group_handlers.h"
#include "common/stg/snapshots.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/user/scroll_bar.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/dialogs/dlg_quality_fixture.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/dialogs/dlg_neighbours.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

using dlg_testing::N;
using dlg_testing::U;

constexpr uint32_t kFamilyCommands[kDlgFamilyCount] = {107, 101, 102, 103};
// Brightness in every family.
constexpr uint32_t kBrightness[kDlgFamilyCount] = {138, 970, 971, 972};

class DlgQualityModule : public dlg_testing::QualityRowTest {
 protected:
  void SetUp() override {
    QualityRowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_GE(UiBindPageTable(ctx_, nullptr), 0);
  }
  uint64_t Get(uint32_t id) { return StgGetValue(ctx_, id); }
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx_, id, v)); }
  uint64_t BoundId(uint16_t page, uint16_t control) {
    const StgControlDef* c = Control(page, control);
    return c != nullptr && c->bound_item != nullptr ? c->bound_item->id : 0;
  }
  static bool Marked(const StgItemRow* row) {
    return row != nullptr && (row->state & kStgChangeStateMask) == 1;
  }
  void ClearMarks() { UiClearChangeMarks(ctx_); }
  // A combo of a page's choice with one item selected, as the page shows it.
  HWND GiveCombo(uint16_t page, uint16_t id) {
    HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 80, 60,
                                 nullptr, nullptr, nullptr, nullptr);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    Control(page, id)->window = combo;
    return combo;
  }
  // What the settings core makes of option code -1 for `id`.
  uint64_t ClearedCode(uint32_t id) {
    const uint64_t before = StgGetValue(ctx_, id);
    StgSetOptionCode(ctx_, id, static_cast<uint64_t>(-1));
    const uint64_t code = StgGetOptionCode(ctx_, id);
    StgSetValue(ctx_, id, before);
    return code;
  }
  // `count` quality sets, set n with brightness 10 * (n + 1) and name "Set n".
  void MakeQualitySets(int count) {
    for (int n = 0; n < count; ++n) {
      const std::u16string path = data_ + u"\\q" + U(std::to_string(n)) + u".ksq";
      ASSERT_TRUE(
          EnvAddQualityListEntry(ctx_, path.c_str(), (u"Set " + U(std::to_string(n))).c_str()));
      Set(138, 10 * (n + 1));
      // The module's save stores the set's name from the settings too.
      SetText(kStgIdUserSetName, u"Set " + U(std::to_string(n)));
      ASSERT_TRUE(EnvSaveQualitySlot(ctx_, n));
    }
    ASSERT_EQ(EnvGetQualityCount(ctx_), static_cast<uint32_t>(count));
    Set(138, 0);
  }
  HWND GiveUserList(int items) {
    HWND list = CreateWindowExW(0, u"LISTBOX", u"", WS_POPUP | LBS_NOTIFY, 0, 0, 140, 100, nullptr,
                                nullptr, nullptr, nullptr);
    for (int i = 0; i < items; ++i) {
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
      SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), 135 + i);
    }
    Control(kDlgPrintQualityPage, kDlgUserList)->window = list;
    return list;
  }
};

// --- The row and the table ----------------------------------------------------------

TEST(DlgQualityRow, RowTwoPutsItsEntriesBeforeTheLibrarys) {
  const StgGroupHandler& row = DlgGetModuleTable()[kStgGroupColorMatching];
  EXPECT_EQ(row.command, DlgQualityModuleCommand);
  EXPECT_EQ(row.control_event, DlgQualityModuleControl);
  EXPECT_EQ(row.notify, StgColorModuleEvent);
}

// The data file against the Part's rows and the page table.
TEST_F(DlgQualityModule, TheBindingTableAgreesWithThePagesAndItself) {
  size_t count = 0;
  const DlgQualityBinding* rows = DlgGetQualityBindings(&count);
  ASSERT_EQ(count, 20u);
  std::map<std::pair<uint16_t, uint16_t>, const DlgQualityBinding*> by_control;
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(std::to_string(rows[i].page) + "/" + std::to_string(rows[i].control));
    EXPECT_NE(Control(rows[i].page, rows[i].control), nullptr);
    // The balance page is shared: the row owns some of its controls.
    if (rows[i].page != kDlgUserBalancePage) {
      EXPECT_EQ(DlgFindPageModule(rows[i].page), static_cast<int>(kStgGroupColorMatching));
    }
    by_control[{rows[i].page, rows[i].control}] = &rows[i];
    for (uint32_t id : rows[i].settings) {
      if (id != 0) {
        EXPECT_NE(StgFindEntry(&ctx_->tables, id), nullptr) << id;
      }
    }
  }
  EXPECT_EQ(by_control.size(), count);
  // A few rows as given.
  struct Given {
    uint16_t page = 0, control = 0;
    std::vector<uint32_t> settings{};
  };
  const Given given[] = {
      {.page = 1021, .control = 2258, .settings = {137, 967, 968, 969}},
      {.page = 1021, .control = 2820, .settings = {163, 1043, 1059, 1075}},
      {.page = 1038, .control = 2277, .settings = {143, 985, 986, 987}},
      {.page = 1038, .control = 2249, .settings = {0, 0, 0, 0}},
      {.page = 4010, .control = 2574, .settings = {132, 958, 959, 960}},
  };
  for (const Given& g : given) {
    SCOPED_TRACE(g.control);
    const DlgQualityBinding* row = by_control[{g.page, g.control}];
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(std::begin(row->settings), std::end(row->settings)),
              g.settings);
  }
  // Each edit shows what its scroll bar shows.
  const std::pair<uint16_t, uint16_t> pairs[] = {{2263, 2264}, {2266, 2267}, {2269, 2270},
                                                 {2272, 2273}, {2274, 2275}, {2276, 2277}};
  std::vector<uint16_t> bars;
  for (const auto& [edit, bar] : pairs) {
    SCOPED_TRACE(edit);
    const DlgQualityBinding* e = by_control[{1038, edit}];
    const DlgQualityBinding* b = by_control[{1038, bar}];
    ASSERT_NE(e, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(std::equal(std::begin(e->settings), std::end(e->settings), b->settings));
    bars.push_back(bar);
  }
  // The sample words: the page table's first three, then the six scroll
  // bars' settings of the family, brightness to blue balance.
  const StgControlDef* sample = Control(kDlgUserBalancePage, kDlgSampleControl);
  ASSERT_NE(sample, nullptr);
  ASSERT_NE(sample->extra, nullptr);
  for (int f = 0; f < kDlgFamilyCount; ++f) {
    SCOPED_TRACE(f);
    const uint16_t* words = DlgGetSampleWords(static_cast<DlgFamily>(f));
    ASSERT_NE(words, nullptr);
    EXPECT_TRUE(std::equal(words, words + 3, sample->extra));
    for (size_t i = 0; i < bars.size(); ++i) {
      const DlgQualityBinding* bar = by_control[{1038, bars[i]}];
      EXPECT_EQ(words[3 + i], bar->settings[f]);
    }
  }
  EXPECT_EQ(DlgGetSampleWords(static_cast<DlgFamily>(kDlgFamilyCount)), nullptr);
}

// --- Rebinding -----------------------------------------------------------------------

// 101-103 and 107 rebind every control of the table and nothing else;
// 104-106 and 108 also clear the mode choice and bind the intent.
TEST_F(DlgQualityModule, RebindingPointsEveryControlAtItsFamily) {
  size_t count = 0;
  const DlgQualityBinding* rows = DlgGetQualityBindings(&count);
  HWND mode = GiveCombo(kDlgUserQualityPage, kDlgModeChoice);
  const uint64_t cleared = ClearedCode(kDlgModeChoiceSetting);
  ASSERT_NE(cleared, 0u);
  struct Case {
    uint16_t code = 0;
    int family = 0;
    bool with_intent = false;
  };
  const Case cases[] = {
      {.code = 101, .family = kDlgFamilyText},
      {.code = 102, .family = kDlgFamilyLine},
      {.code = 103, .family = kDlgFamilyImage},
      {.code = 107, .family = kDlgFamilyGeneral},
      {.code = 104, .family = 1, .with_intent = true},
      {.code = 105, .family = 2, .with_intent = true},
      {.code = 106, .family = 3, .with_intent = true},
      {.code = 108, .family = 0, .with_intent = true},
  };
  // Per object with ICM type 1: the intent follows the object (image).
  Set(kStgIdAdjustMode, 1);
  Set(kStgIdICMType, 1);
  Set(kStgIdAdjustObject, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ClearMarks();
    StgSetOptionCode(ctx_, kDlgModeChoiceSetting, 0);
    SendMessageW(mode, CB_SETCURSEL, 0, 0);
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, c.code));
    for (size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(rows[i].control);
      const StgControlDef* control = Control(rows[i].page, rows[i].control);
      if (rows[i].settings[0] == 0) {
        EXPECT_EQ(control->extra, DlgGetSampleWords(static_cast<DlgFamily>(c.family)));
        continue;
      }
      const uint32_t want = c.with_intent && rows[i].control == kDlgIntentChoice
                                ? kStgIdICMIntentImage
                                : rows[i].settings[c.family];
      EXPECT_EQ(control->bound_item->id, want);
      // The row is the context's own, marked for the next refresh.
      EXPECT_EQ(control->bound_item, StgFindEntry(&ctx_->tables, want));
      EXPECT_TRUE(Marked(control->bound_item));
    }
    EXPECT_EQ(StgGetOptionCode(ctx_, kDlgModeChoiceSetting), c.with_intent ? cleared : 0u);
    EXPECT_EQ(SendMessageW(mode, CB_GETCURSEL, 0, 0), c.with_intent ? CB_ERR : 0);
  }
  // A family's settings other than the table's are not marked.
  ClearMarks();
  StgOfferGroupCommand(ctx_, 101);
  EXPECT_FALSE(Marked(StgFindEntry(&ctx_->tables, kStgIdAdjustMode)));
}

// 110: the intent choice by adjust mode, ICM type and object; 109 by object.
TEST_F(DlgQualityModule, TheIntentFollowsTypeAndObjectWhilePerObject) {
  struct Case {
    uint64_t mode = 0, type = 0, object = 0;
    uint32_t intent = 0;  // 0: left as the text family bound it
  };
  const Case cases[] = {
      {.mode = 0, .type = 0, .object = 0, .intent = 0},
      {.mode = 0, .type = 1, .object = 2, .intent = 0},
      {.mode = 1, .type = 0, .object = 2, .intent = kStgIdTdmICMIntent},
      {.mode = 1, .type = 1, .object = 0, .intent = kStgIdICMIntentText},
      {.mode = 1, .type = 2, .object = 1, .intent = kStgIdICMIntentLine},
      {.mode = 1, .type = 1, .object = 2, .intent = kStgIdICMIntentImage},
      {.mode = 1, .type = 1, .object = 3, .intent = 0},
      {.mode = 1, .type = 3, .object = 2, .intent = 0},
      {.mode = 2, .type = 2, .object = 1, .intent = kStgIdICMIntentLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.type) + " " +
                 std::to_string(c.object));
    StgOfferGroupCommand(ctx_, 101);  // the text family
    ClearMarks();
    Set(kStgIdAdjustMode, c.mode);
    Set(kStgIdICMType, c.type);
    Set(kStgIdAdjustObject, c.object);
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, 110));
    const uint32_t want = c.intent != 0 ? c.intent : kStgIdICMIntentText;
    for (uint16_t page : {kDlgUserQualityPage, kDlgColorMatchingPage}) {
      EXPECT_EQ(BoundId(page, kDlgIntentChoice), want);
    }
    EXPECT_EQ(Marked(StgFindEntry(&ctx_->tables, want)), c.intent != 0);
    // Nothing else moves.
    EXPECT_EQ(BoundId(kDlgUserBalancePage, 2264), 970u);
  }
  // 109: the family of the object in force (none for another object).
  struct ObjectCase {
    uint64_t object = 0;
    uint64_t brightness = 0;
  };
  const ObjectCase objects[] = {{.object = 0, .brightness = 970},
                                {.object = 1, .brightness = 971},
                                {.object = 2, .brightness = 972},
                                {.object = 3, .brightness = 138}};
  Set(kStgIdAdjustMode, 1);
  Set(kStgIdICMType, 0);
  for (const ObjectCase& c : objects) {
    SCOPED_TRACE(c.object);
    StgOfferGroupCommand(ctx_, 107);
    Set(kStgIdAdjustObject, c.object);
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, 109));
    EXPECT_EQ(BoundId(kDlgUserBalancePage, 2264), c.brightness);
    EXPECT_EQ(BoundId(kDlgUserQualityPage, kDlgIntentChoice), kStgIdTdmICMIntent);
  }
}

// The user-quality dialog's initialisation by mode and object.
TEST_F(DlgQualityModule, TheUserQualityDialogBindsItsFamilyWhenItOpens) {
  struct Case {
    uint64_t mode = 0, object = 0;
    uint64_t dithering = 0;  // 0: nothing bound
  };
  const Case cases[] = {
      {.mode = 0, .object = 2, .dithering = 137}, {.mode = 1, .object = 0, .dithering = 967},
      {.mode = 1, .object = 1, .dithering = 968}, {.mode = 1, .object = 2, .dithering = 969},
      {.mode = 1, .object = 3, .dithering = 0},   {.mode = 2, .object = 0, .dithering = 0},
  };
  StgDialogDef* page = Page(kDlgUserQualityPage);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.object));
    Control(kDlgUserQualityPage, 2258)->bound_item = nullptr;
    Set(kStgIdAdjustMode, c.mode);
    Set(kStgIdAdjustObject, c.object);
    EXPECT_EQ(UiModuleControlEvent(ctx_, page, nullptr, WM_INITDIALOG, 0, 0), 0);
    EXPECT_EQ(BoundId(kDlgUserQualityPage, 2258), c.dithering);
  }
}

TEST_F(DlgQualityModule, RefocusAndTheDensityDialogsInitialisation) {
  for (const auto& [page_id, edit] :
       {std::pair<uint16_t, int>{kDlgUserQualityPage, kDlgUserNameEdit},
        {kDlgSaveUserPage, kDlgSaveUserNameEdit}}) {
    SCOPED_TRACE(page_id);
    HWND window = OpenTemplate(page_id);
    ASSERT_NE(window, nullptr);
    StgDialogDef* page = Page(page_id);
    page->window = window;
    // The page engine sends it with the control whose change a message
    // refused, or with none: the name field takes the focus either way,
    // and row 2 answers it.
    StgControlDef* other = nullptr;
    for (size_t i = 0; i < page->control_count && other == nullptr; ++i)
      if (page->controls[i].control_id != edit)
        other = const_cast<StgControlDef*>(&page->controls[i]);
    ASSERT_NE(other, nullptr);
    for (StgControlDef* control : {other, static_cast<StgControlDef*>(nullptr)}) {
      SCOPED_TRACE(control != nullptr ? "with a control" : "without");
      SetFocus(nullptr);
      EXPECT_EQ(DlgQualityModuleControl(ctx_, page, control, kDlgMessageRefocusPage, 0, 0,
                                        nullptr),
                1);
      EXPECT_EQ(GetFocus(), GetDlgItem(window, edit));
      SetFocus(nullptr);
      UiRunControlHooks(ctx_, page, control, kUiMsgRuleMessageShown, 0, 0);
      EXPECT_EQ(GetFocus(), GetDlgItem(window, edit));
    }
    page->window = nullptr;
    DestroyWindow(window);
  }
  // The density dialog clears its type choice when it opens.
  const uint64_t cleared = ClearedCode(kStgIdWdmTonerSaveDensityType);
  HWND combo = GiveCombo(kDlgDensityPage, kDlgDensityTypeChoice);
  StgSetOptionCode(ctx_, kStgIdWdmTonerSaveDensityType, 0);
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgDensityPage), nullptr, WM_INITDIALOG, 0, 0), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdWdmTonerSaveDensityType), cleared);
  // The library's density answers come through the row: 58 reverses the
  // three scroll bars.
  for (uint16_t id : {3032, 3035, 3038}) {
    SCOPED_TRACE(id);
    StgControlFlagEvent flag{Control(kDlgDensityPage, id), 0};
    StgBroadcastGroupEvent(ctx_, kStgEventControlFlag, &flag);
    EXPECT_NE(flag.flag, 0u);
  }
}

// --- User sets -------------------------------------------------------------------------

TEST_F(DlgQualityModule, UserSetCommandsActOnlyForTheirValues) {
  MakeQualitySets(4);
  HWND list = GiveUserList(4);
  struct Case {
    uint64_t use = 0;
    uint64_t macro = 0;
    int selected = -1;        // the list after 310
    uint64_t brightness = 5;  // after 310 (5: not applied)
    bool stored = false;      // 325 stored brightness 77 into the set
  };
  const Case cases[] = {
      {.use = 1, .macro = 32, .selected = 0, .brightness = 10, .stored = true},
      {.use = 1, .macro = 35, .selected = 3, .brightness = 40, .stored = true},
      {.use = 0, .macro = 34, .selected = 2, .brightness = 5, .stored = false},
      {.use = 1, .macro = 31, .selected = -1, .brightness = 5, .stored = false},
      {.use = 1, .macro = 40, .selected = -1, .brightness = 5, .stored = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.use) + " " + std::to_string(c.macro));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Set(138, 5);
    Set(kStgIdUseUserMacro, c.use);
    Set(kStgIdUserPrintMacro, c.macro);
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, 310));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), c.selected);
    EXPECT_EQ(Get(138), c.brightness);
    // 325: the current settings into the set.
    Set(138, 77);
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, 325));
    const int set = static_cast<int>(c.macro) - 32;
    if (set >= 0 && set < 4) {
      Set(138, 0);
      ASSERT_TRUE(EnvApplyQualitySlot(ctx_, set));
      EXPECT_EQ(Get(138), c.stored ? 77u : 10u * (set + 1));
      if (c.stored) {  // put the set back
        Set(138, 10 * (set + 1));
        ASSERT_TRUE(EnvSaveQualitySlot(ctx_, set));
      }
    }
  }
  // 311: the name of the set in use, only while one is in use.
  for (uint64_t use : {0, 1}) {
    SCOPED_TRACE(use);
    Set(kStgIdUseUserMacro, use);
    Set(kStgIdUserPrintMacro, 33);
    SetText(kStgIdUserSetName, u"kept");
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, 311));
    if (use == 0) {
      EXPECT_EQ(Text(kStgIdUserSetName), u"kept");
    } else {
      EXPECT_NE(Text(kStgIdUserSetName), u"kept");
    }
  }
}

TEST_F(DlgQualityModule, TheUserButtonStoresOnlySlotsOfItsRange) {
  MakeQualitySets(8);
  HWND list = GiveUserList(8);
  struct Case {
    int64_t slot = 0;
    int set = -1;  // stored and selected; -1 nothing
  };
  const Case cases[] = {
      {.slot = 6136, .set = -1}, {.slot = 6137, .set = 0},  {.slot = 6140, .set = 3},
      {.slot = 6144, .set = 7},  {.slot = 6145, .set = -1}, {.slot = 6002, .set = -1},
      {.slot = -1, .set = -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Set(kStgIdUserPrintMacro, 39);
    Set(138, 99);
    const std::string before = ui_testing::FileBytes(ini_).value_or("");
    EXPECT_EQ(DlgStoreChosenUserSet(ctx_, c.slot), c.set >= 0 ? TRUE : FALSE);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), c.set);
    if (c.set < 0) {
      EXPECT_EQ(Get(kStgIdUserPrintMacro), 39u);
      continue;
    }
    // The list's option is the set's: stored value 32 + set.
    EXPECT_EQ(Get(kStgIdUserPrintMacro), 32u + static_cast<uint64_t>(c.set));
    Set(138, 0);
    ASSERT_TRUE(EnvApplyQualitySlot(ctx_, c.set));
    EXPECT_EQ(Get(138), 99u);
  }
  // Without a selection the button does nothing.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  Set(138, 55);
  StgControlDef* button = Control(kDlgPrintQualityPage, kDlgUserButton);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(
      UiModuleControlEvent(ctx_, Page(kDlgPrintQualityPage), button, WM_COMMAND, kDlgUserButton, 0),
      1);
  EXPECT_EQ(Get(138), 55u);
}

// The print-quality page from its template: the user box on a real change
// applies the selected set, the list's selection change applies its set
// and takes its option, both through the page engine's walk.
TEST_F(DlgQualityModule, TheUserBoxAndListReachTheRowInTheWalk) {
  MakeQualitySets(3);
  Set(kStgIdUseUserMacro, 0);
  Set(kStgIdUserPrintMacro, 33);
  HWND page = OpenPage(kDlgPrintQualityPage);
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, kDlgUserList);
  HWND box = GetDlgItem(page, kDlgUserCheck);
  // The list holds one entry a set, the set in the settings selected.
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, i, 0), 135 + i);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  auto click = [&](int id, WORD code) {
    SendMessageW(page, WM_COMMAND, MAKELONG(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    Pump();
  };
  Set(138, 5);
  // Checked: set 1 applied, the box's setting stored.
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  click(kDlgUserCheck, BN_CLICKED);
  EXPECT_EQ(Get(138), 20u);
  EXPECT_EQ(Get(kStgIdUseUserMacro), 1u);
  // The list's selection change applies the set and takes its option.
  SendMessageW(list, LB_SETCURSEL, 2, 0);
  click(kDlgUserList, LBN_SELCHANGE);
  EXPECT_EQ(Get(138), 30u);
  EXPECT_EQ(Get(kStgIdUserPrintMacro), 34u);
  // Without a selection nothing happens.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  Set(138, 6);
  click(kDlgUserList, LBN_SELCHANGE);
  EXPECT_EQ(Get(138), 6u);
  // Unchecked: nothing applied (the demo's quality radios open nothing).
  SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
  click(kDlgUserCheck, BN_CLICKED);
  EXPECT_EQ(Get(kStgIdUseUserMacro), 0u);
  EXPECT_EQ(Get(138), 6u);
  // Measuring, routed without a page, doubles the height.
  MEASUREITEMSTRUCT measure{};
  measure.CtlID = kDlgUserList;
  measure.itemHeight = 13;
  EXPECT_EQ(UiModuleControlEvent(ctx_, nullptr, Control(kDlgPrintQualityPage, kDlgUserList),
                                 WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)),
            1);
  EXPECT_EQ(measure.itemHeight, 26u);
  // The same box state as stored is not the row's: the walk goes on.
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgPrintQualityPage),
                                 Control(kDlgPrintQualityPage, kDlgUserCheck), WM_COMMAND,
                                 kDlgUserCheck, 0),
            0);
  DestroyWindow(page);
}

// The colour-balance page holds no handler of the row: its scroll bars,
// edits and sample are the row's through their bindings. Opened after the
// user-quality page (the nested sheet's order), it shows and writes the
// family that page bound; the mode radio of the user-quality page rebinds
// it to the general family through its post-change command.
TEST_F(DlgQualityModule, TheBalancePageShowsAndWritesTheBoundFamily) {
  struct Member {
    uint16_t bar = 0, edit = 0;
    uint32_t settings[kDlgFamilyCount] = {};
  };
  const Member members[] = {
      {.bar = 2264, .edit = 2263, .settings = {138, 970, 971, 972}},
      {.bar = 2267, .edit = 2266, .settings = {139, 973, 974, 975}},
      {.bar = 2277, .edit = 2276, .settings = {143, 985, 986, 987}},
  };
  // A different value in every family, so a wrong binding shows.
  for (const Member& m : members)
    for (int f = 0; f < kDlgFamilyCount; ++f) Set(m.settings[f], 10 + 5 * f);
  Set(kStgIdAdjustMode, 1);
  Set(kStgIdAdjustObject, 2);  // images
  HWND quality = OpenPage(kDlgUserQualityPage);
  ASSERT_NE(quality, nullptr);
  HWND balance = OpenPage(kDlgUserBalancePage);
  ASSERT_NE(balance, nullptr);
  auto text = [&](uint16_t id) {
    WCHAR buffer[32] = {};
    GetWindowTextW(GetDlgItem(balance, id), buffer, 32);
    return N(buffer);
  };
  // The page shows `family`: its sample words, settings and values.
  auto expect_family = [&](DlgFamily family) {
    SCOPED_TRACE(family);
    EXPECT_EQ(Control(kDlgUserBalancePage, kDlgSampleControl)->extra, DlgGetSampleWords(family));
    const int value = 10 + 5 * family;
    for (const Member& m : members) {
      SCOPED_TRACE(m.bar);
      EXPECT_EQ(BoundId(kDlgUserBalancePage, m.bar), m.settings[family]);
      EXPECT_EQ(GetScrollPos(GetDlgItem(balance, m.bar), SB_CTL), value);
      EXPECT_EQ(text(m.edit), std::to_string(value));
    }
  };
  expect_family(kDlgFamilyImage);
  // A bar's event reaches the row, which leaves it to the control type;
  // the step lands in the image member only.
  StgControlDef* bar = Control(kDlgUserBalancePage, 2264);
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgUserBalancePage), bar, WM_HSCROLL, SB_LINERIGHT,
                                 reinterpret_cast<LPARAM>(bar->window)),
            0);
  SendMessageW(balance, WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(bar->window));
  Pump();
  EXPECT_GT(Get(972), 25u);
  EXPECT_EQ(Get(138), 10u);
  EXPECT_EQ(Get(970), 15u);
  EXPECT_EQ(Get(971), 20u);
  // The "all objects" radio on the user-quality page: the general family.
  HWND all = GetDlgItem(quality, 2633);
  ASSERT_NE(all, nullptr);
  SendMessageW(all, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(quality, WM_COMMAND, MAKELONG(2633, BN_CLICKED), reinterpret_cast<LPARAM>(all));
  Pump();
  UiRefreshPage(ctx_, Page(kDlgUserBalancePage), 0);
  expect_family(kDlgFamilyGeneral);
  DestroyWindow(balance);
  DestroyWindow(quality);
}

// --- The owner-drawn list ------------------------------------------------------------

TEST_F(DlgQualityModule, TheUserSetListDrawsBitmapNameAndFocus) {
  ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
  MakeQualitySets(3);
  StgControlDef* list = Control(kDlgPrintQualityPage, kDlgUserList);
  ASSERT_NE(list, nullptr);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 30);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The list's font, as its window's DC has it.
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  // What the name should look like, drawn directly.
  HDC reference = CreateCompatibleDC(screen);
  HBITMAP reference_bitmap = CreateCompatibleBitmap(screen, 200, 30);
  HGDIOBJ reference_old = SelectObject(reference, reference_bitmap);
  HGDIOBJ reference_font = SelectObject(reference, GetStockObject(DEFAULT_GUI_FONT));
  struct Case {
    const char* name = "";
    UINT action = ODA_DRAWENTIRE;
    UINT state = 0;
    bool greyed = false;
    UINT item = 0;
    std::string layer;  // the bitmap drawn, or none
    int background = COLOR_WINDOW;
    int text = COLOR_MENUTEXT;  // the name's colour
  };
  const Case cases[] = {
      {.name = "normal", .item = 1, .layer = "id=6138", .background = COLOR_WINDOW},
      {.name = "selected",
       .action = ODA_SELECT,
       .state = ODS_SELECTED,
       .item = 2,
       .layer = "id=6139",
       .background = COLOR_HIGHLIGHT,
       .text = COLOR_HIGHLIGHTTEXT},
      {.name = "greyed",
       .greyed = true,
       .item = 0,
       .layer = "id=6152",
       .background = COLOR_BTNFACE,
       .text = COLOR_GRAYTEXT},
      {.name = "greyed and selected",
       .state = ODS_SELECTED,
       .greyed = true,
       .item = 2,
       .layer = "id=6154",
       .background = COLOR_BTNFACE,
       .text = COLOR_GRAYTEXT},
      {.name = "focus only", .action = ODA_FOCUS, .item = 1, .layer = "", .background = -1},
  };
  const std::vector<BYTE> settings(ctx_->block->bytes, ctx_->block->bytes + kStgSettingsBlockSize);
  const uint32_t depth = StgGetChangeDepth(ctx_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT all{0, 0, 200, 30};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    list->state = c.greyed ? kStgControlGreyed : 0;
    DRAWITEMSTRUCT draw{};
    draw.CtlID = kDlgUserList;
    draw.itemID = c.item;
    draw.itemAction = c.action;
    draw.itemState = c.state;
    draw.hDC = dc;
    draw.rcItem = {0, 0, 200, 30};
    draw.itemData = 135 + c.item;
    ui_testing::ScopedCallRecorder recorder;
    EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgPrintQualityPage), list, WM_DRAWITEM,
                                   kDlgUserList, reinterpret_cast<LPARAM>(&draw)),
              1);
    const std::vector<std::string> layers = recorder.Only({"UiDrawPictureLayer"});
    if (c.layer.empty()) {
      EXPECT_TRUE(layers.empty());
    } else {
      ASSERT_EQ(layers.size(), 1u);
      EXPECT_NE(layers[0].find(c.layer + " "), std::string::npos) << layers[0];
    }
    if (c.background >= 0) {
      EXPECT_EQ(GetPixel(dc, 199, 1), GetSysColor(c.background));
      // The set's name beside the bitmap square (item height + 10), as the
      // same font draws it centred there in the state's colour.
      const std::u16string name = u"Set " + U(std::to_string(c.item));
      HBRUSH back = CreateSolidBrush(GetSysColor(c.background));
      FillRect(reference, &all, back);
      DeleteObject(back);
      SetTextColor(reference, GetSysColor(c.text));
      SetBkMode(reference, TRANSPARENT);
      SIZE extent{};
      GetTextExtentPoint32W(reference, name.c_str(), static_cast<int>(name.size()), &extent);
      RECT box{42, 0, 200, 30};
      ExtTextOutW(reference, box.left, (30 - extent.cy) / 2, ETO_CLIPPED, &box, name.c_str(),
                  static_cast<UINT>(name.size()), nullptr);
      int differing = 0, inked = 0;
      for (int y = 0; y < 30; ++y) {
        for (int x = box.left; x < 200; ++x) {
          differing += GetPixel(dc, x, y) != GetPixel(reference, x, y);
          inked += GetPixel(dc, x, y) == GetSysColor(c.text);
        }
      }
      EXPECT_EQ(differing, 0);
      EXPECT_GT(inked, 10);
    } else {
      // The focus rectangle alone: the inside stays as it was.
      EXPECT_EQ(GetPixel(dc, 100, 15), RGB(0, 0, 0));
      int edge = 0;
      for (int x = 0; x < 200; ++x) edge += GetPixel(dc, x, 0) != RGB(0, 0, 0);
      EXPECT_GT(edge, 0);
    }
    // The name is read under a change that is rolled back.
    EXPECT_EQ(std::vector<BYTE>(ctx_->block->bytes, ctx_->block->bytes + kStgSettingsBlockSize),
              settings);
    EXPECT_EQ(StgGetChangeDepth(ctx_), depth);
  }
  SelectObject(reference, reference_font);
  SelectObject(reference, reference_old);
  DeleteObject(reference_bitmap);
  DeleteDC(reference);
  SelectObject(dc, old_font);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

// --- The pages -------------------------------------------------------------------------

TEST_F(DlgQualityModule, EveryControlOfTheQualityPagesIsOnItsPage) {
  struct Case {
    uint16_t page = 0;
    std::vector<uint16_t> controls{};
  };
  const Case cases[] = {
      {.page = kDlgPrintQualityPage,
       .controls = {kDlgUserCheck, kDlgUserList, kDlgUserButton, 2126, 2127, 2128}},
      {.page = kDlgUserQualityPage,
       .controls = {2258, 2256, 2260, 2574, 2820, kDlgUserNameEdit, kDlgModeChoice}},
      {.page = kDlgUserBalancePage,
       .controls = {2264, 2267, 2270, 2273, 2275, 2277, 2263, 2266, 2269, 2272, 2274, 2276, 2249}},
      {.page = kDlgSaveUserPage, .controls = {kDlgSaveUserNameEdit, kDlgSaveTypeChoice, IDOK}},
      {.page = kDlgDensityPage, .controls = {kDlgDensityTypeChoice, 3032, 3035, 3038, 3039}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(DlgFindPageModule(c.page) == static_cast<int>(kStgGroupColorMatching),
              c.page != kDlgUserBalancePage);
    ExpectControlsOnPage(c.page, c.controls);
  }
  // The user box and list carry the user macro settings.
  EXPECT_EQ(BoundId(kDlgPrintQualityPage, kDlgUserCheck), kStgIdUseUserMacro);
  EXPECT_EQ(BoundId(kDlgPrintQualityPage, kDlgUserList), kStgIdUserPrintMacro);
  // A set's option (135 + n, the list's item data) names the string that
  // holds the set's key in the quality list.
  for (int n = 0; n < kDlgUserSetCount; ++n) {
    SCOPED_TRACE(n);
    WCHAR key[32] = {};
    ASSERT_TRUE(EnvFormatQualityKey(key, std::size(key), n));
    EXPECT_EQ(String(static_cast<uint32_t>(135 + n)), std::u16string(key));
  }
}

}  // namespace
