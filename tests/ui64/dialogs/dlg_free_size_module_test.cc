// Row 3 of the feature module table, custom paper sizes: its commands
// (binding the entry dialog, sides in order, trays, the slot stored), the
// ranges by page, tray, orientation and unit (a pair the range table does
// not list limited by the model), the unit dialog keeping the
// description's base value, the saved-size page's events through the page
// engine's walk, and the library's inch events reached through the row.
#include "ui64/dialogs/dlg_free_size_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/group_answers.h"
#include "common/devmode/group_rows.h"
#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/ui64/dialogs/dlg_fixture.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/ui_paper.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

std::string N(std::u16string_view s) { return Utf16ToUtf8(std::u16string(s)); }

class DlgFreeSizeModule : public dlg_testing::DlgRowTest {
 protected:
  uint64_t Get(uint32_t id) { return StgGetValue(ctx_, id); }
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx_, id, value)) << id; }
  int Event(uint16_t page, uint16_t control, UINT message, WPARAM wparam, LPARAM lparam = 0) {
    return UiModuleControlEvent(ctx_, Page(page), control != 0 ? Control(page, control) : nullptr,
                                message, wparam, lparam);
  }
  const EnvFreeSizeSlot& Slot(int n) const { return ctx_->ws->free_sizes[n]; }
  // Puts slot n's record together: name, width, length, tray, orientation.
  void SetSlot(int n, const char* name, int32_t width, int32_t length, int16_t tray,
               int16_t orientation) {
    EnvFreeSizeSlot& slot = ctx_->ws->free_sizes[n];
    std::snprintf(slot.name, sizeof slot.name, "%s", name);
    std::snprintf(slot.user_name, sizeof slot.user_name, "%s", name);
    slot.width = width;
    slot.length = length;
    slot.tray = tray;
    slot.orientation = orientation;
  }
  // The inch entry of the paper size: a user-defined size shown in inches.
  void InchEntry(bool on) {
    Set(kStgIdPaperSize, 256);
    Set(kStgIdInputFreeSizeType, on ? 1 : 0);
    Set(kStgIdTdmDspUnit, on ? 1 : 0);
  }
};

// --- The row ------------------------------------------------------------------------

TEST(DlgFreeSizeModuleRow, RowThreePutsItsEntriesBeforeTheLibrarys) {
  const StgGroupHandler& row = DlgGetModuleTable()[kStgGroupCustomSize];
  EXPECT_EQ(row.command, DlgFreeSizeModuleCommand);
  EXPECT_EQ(row.control_event, DlgFreeSizeModuleControl);
  EXPECT_EQ(row.notify, DlgFreeSizeModuleNotify);
  EXPECT_EQ(row.data_size, 0u);
}

TEST_F(DlgFreeSizeModule, EveryControlTheRowNamesIsOnItsPage) {
  struct Case {
    uint16_t page = 0;
    std::vector<uint16_t> controls{};
  };
  const Case cases[] = {
      {.page = kDlgUnitPage, .controls = {IDOK}},
      {.page = kDlgFreeSizePage,
       .controls = {kDlgFreeSizeSlotList, kDlgFreeSizeNameEdit, kDlgFreeSizeLengthMm,
                    kDlgFreeSizeLengthInch, kDlgFreeSizeLengthMisc, kDlgFreeSizeWidthMm,
                    kDlgFreeSizeWidthInch, kDlgFreeSizeWidthMisc, 2221, 2225, 2393, 2395, 2399,
                    2401, kDlgFreeSizeTrayChoice, kDlgFreeSizeDefaultButton}},
      {.page = kDlgFreeSizeInputPage,
       .controls = {2682, 2683, 2684, 2685, 2686, 2687, 2689, 2690, 2691, 2692, 2693, 2694,
                    kDlgFreeInputTray, 2701, 2702, 3073, 3074, kDlgFreeInputDefault}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(DlgFindPageModule(c.page), static_cast<int>(kStgGroupCustomSize));
    ExpectControlsOnPage(c.page, c.controls);
  }
}

// --- Commands ---------------------------------------------------------------------------

// 200 and 201 bind every control of the entry dialog to the paper or the
// print size; other codes pass on to the library's row.
TEST_F(DlgFreeSizeModule, CommandsBindTheEntryDialogToThePaperOrThePrintSize) {
  struct Case {
    uint16_t code = 0;
    uint32_t length = 0, width = 0, tray = 0, orientation = 0, orientation2 = 0;
  };
  const Case cases[] = {
      {kDlgCommandBindPaperSize, kStgIdPaperFreeSizeLength, kStgIdPaperFreeSizeWidth,
       kStgIdPaperFreeSizeTray, kStgIdPaperFreeSizeOrient, kStgIdPaperFreeSizeOrient2},
      {kDlgCommandBindPrintSize, kStgIdPrintFreeSizeLength, kStgIdPrintFreeSizeWidth,
       kStgIdPrintFreeSizeTray, kStgIdPrintFreeSizeOrient, kStgIdPrintFreeSizeOrient2},
      // Back again: the second binding replaces the first.
      {kDlgCommandBindPaperSize, kStgIdPaperFreeSizeLength, kStgIdPaperFreeSizeWidth,
       kStgIdPaperFreeSizeTray, kStgIdPaperFreeSizeOrient, kStgIdPaperFreeSizeOrient2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, c.code));
    const std::pair<uint16_t, uint32_t> want[] = {
        {2682, c.length},       {2683, c.length},       {2684, c.length},
        {2685, c.length},       {2686, c.length},       {2687, c.length},
        {2689, c.width},        {2690, c.width},        {2691, c.width},
        {2692, c.width},        {2693, c.width},        {2694, c.width},
        {2697, c.tray},         {2701, c.orientation},  {2702, c.orientation},
        {3073, c.orientation2}, {3074, c.orientation2},
    };
    for (const auto& [control, setting] : want) {
      SCOPED_TRACE(control);
      const StgControlDef* record = Control(kDlgFreeSizeInputPage, control);
      ASSERT_NE(record, nullptr);
      ASSERT_NE(record->bound_item, nullptr);
      EXPECT_EQ(record->bound_item->id, setting);
      EXPECT_EQ(record->bound_item, StgFindEntry(&ctx_->tables, setting)) << "the context's row";
    }
  }
  EXPECT_FALSE(StgOfferGroupCommand(ctx_, 206));
  EXPECT_FALSE(StgOfferGroupCommand(ctx_, 199));
}

// 202: each pair with the length below the width is swapped, the edited
// slot stored; the inch pair only while the inch entry is in use.
TEST_F(DlgFreeSizeModule, CommandOrderSidesSwapsEveryPairWhoseLengthIsBelowItsWidth) {
  struct Case {
    const char* name = "";
    uint64_t length = 0, width = 0;
    bool inch_entry = false;
    uint64_t inch_length = 0, inch_width = 0;
    bool swapped = false, inch_swapped = false;
  };
  const Case cases[] = {
      {.name = "length below width", .length = 5000, .width = 9000, .swapped = true},
      {.name = "equal", .length = 7000, .width = 7000},
      {.name = "already in order", .length = 9000, .width = 5000},
      {.name = "inch pair in inch entry",
       .length = 9000,
       .width = 5000,
       .inch_entry = true,
       .inch_length = 400,
       .inch_width = 800,
       .inch_swapped = true},
      {.name = "inch pair equal",
       .length = 9000,
       .width = 5000,
       .inch_entry = true,
       .inch_length = 500,
       .inch_width = 500},
      {.name = "inch pair outside the inch entry",
       .length = 5000,
       .width = 9000,
       .inch_entry = false,
       .inch_length = 400,
       .inch_width = 800,
       .swapped = true},
  };
  constexpr std::pair<uint32_t, uint32_t> kPairs[] = {
      {kStgIdFreeSizeLength, kStgIdFreeSizeWidth},
      {kStgIdPaperFreeSizeLength, kStgIdPaperFreeSizeWidth},
      {kStgIdPrintFreeSizeLength, kStgIdPrintFreeSizeWidth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DlgShowFreeSizeSlot(ctx_, 4);
    for (const auto& [length, width] : kPairs) {
      Set(length, c.length);
      Set(width, c.width);
    }
    InchEntry(c.inch_entry);
    Set(kStgIdPaperINCHLength, c.inch_length);
    Set(kStgIdPaperINCHWidth, c.inch_width);
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, kDlgCommandOrderSides));
    for (const auto& [length, width] : kPairs) {
      SCOPED_TRACE(length);
      EXPECT_EQ(Get(length), c.swapped ? c.width : c.length);
      EXPECT_EQ(Get(width), c.swapped ? c.length : c.width);
    }
    EXPECT_EQ(Get(kStgIdPaperINCHLength), c.inch_swapped ? c.inch_width : c.inch_length);
    EXPECT_EQ(Get(kStgIdPaperINCHWidth), c.inch_swapped ? c.inch_length : c.inch_width);
    // The slot shown holds the ordered edit sides.
    EXPECT_EQ(Slot(4).length, static_cast<int32_t>(Get(kStgIdFreeSizeLength)));
    EXPECT_EQ(Slot(4).width, static_cast<int32_t>(Get(kStgIdFreeSizeWidth)));
  }
}

// 203 and 204 put the tray recorded for the custom size into the default
// source; 205 stores the edit settings into the slot shown.
TEST_F(DlgFreeSizeModule, CommandsCheckTheTrayAndStoreTheSlot) {
  struct Case {
    uint16_t code = 0;
    uint32_t setting = 0;
  };
  for (const Case& c : {Case{kDlgCommandPaperTray, kStgIdPaperSize},
                        Case{kDlgCommandOutputPaperTray, kStgIdOutPaperSize}}) {
    SCOPED_TRACE(c.code);
    Set(kStgIdPaperSize, 9);
    Set(kStgIdOutPaperSize, 9);
    Set(c.setting, 386);  // slot 2
    Set(kStgIdDefaultSource, 1);
    const int want = UiApplyTrayDefault(ctx_, 386, 0);
    ASSERT_NE(want, 1) << "the recorded tray differs from the one set";
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, c.code));
    EXPECT_EQ(Get(kStgIdDefaultSource), static_cast<uint64_t>(want));
  }
  SetSlot(2, "Envelope", 5000, 9000, 11, 2);
  DlgShowFreeSizeSlot(ctx_, 7);
  Set(kStgIdFreeSizeWidth, 4444);
  Set(kStgIdFreeSizeLength, 6666);
  Set(kStgIdFreeSizeTray, 11);
  EXPECT_TRUE(StgOfferGroupCommand(ctx_, kDlgCommandStoreSlot));
  EXPECT_EQ(Slot(7).width, 4444);
  EXPECT_EQ(Slot(7).length, 6666);
  EXPECT_EQ(Slot(7).tray, 11);
  EXPECT_EQ(Slot(2).width, 5000) << "other slots untouched";
}

// --- Ranges ---------------------------------------------------------------------------

// The range by page, tray, orientation and unit; the numbers are the
// default range table's rows brought inwards to whole display units. A
// pair without a row is limited by the model's limits, not left open.
TEST_F(DlgFreeSizeModule, RangesFollowPageTrayOrientationAndUnit) {
  int32_t model_length[2] = {}, model_width[2] = {};
  struct Case {
    const char* name = "";
    uint16_t page = 0;
    uint64_t input_type = 1;
    uint16_t control = 0;
    int16_t tray = 0, orientation = 0;
    uint64_t unit = 0;
    int found = 1;
    int32_t minimum = 0, maximum = 0;  // display units
    bool model = false;                // the model's limits
  };
  const Case cases[] = {
      {"1017 length mm, tray 4 portrait", kDlgFreeSizePage, 1, kDlgFreeSizeLengthMm, 4, 1, 0, 1,
       1480, 4320},
      {"1017 width mm spin", kDlgFreeSizePage, 1, 2225, 4, 1, 0, 1, 700, 2970},
      {"1017 length inch, tray 4 portrait", kDlgFreeSizePage, 1, kDlgFreeSizeLengthInch, 4, 1, 1, 1,
       583, 1700},
      {"1017 width inch, tray 4 landscape", kDlgFreeSizePage, 1, kDlgFreeSizeWidthInch, 4, 2, 1, 1,
       583, 1169},
      {"1017 length mm, tray 11 portrait", kDlgFreeSizePage, 1, kDlgFreeSizeLengthMisc, 11, 1, 0, 1,
       1820, 4320},
      {"1041 paper size length", kDlgFreeSizeInputPage, 1, 2682, 11, 2, 0, 1, 1820, 2970},
      {"1041 print size width spin", kDlgFreeSizeInputPage, 0, 2694, 4, 1, 0, 1, 700, 2970},
      {"no row: the model's length limits", kDlgFreeSizePage, 1, kDlgFreeSizeLengthMm, 7, 1, 0, 1,
       0, 0, true},
      {"no row: the model's width limits in inches", kDlgFreeSizeInputPage, 1, 2689, 4, 3, 1, 1, 0,
       0, true},
      {"not a size control", kDlgFreeSizePage, 1, kDlgFreeSizeNameEdit, 4, 1, 0, 0},
      {"a size control of another page", 1002, 1, kDlgFreeSizeLengthMm, 4, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdTdmDspUnit, c.unit);
    Set(kStgIdInputFreeSizeType, c.input_type);
    const bool paper = c.input_type == 1;
    for (uint32_t id :
         {kStgIdFreeSizeTray, paper ? kStgIdPaperFreeSizeTray : kStgIdPrintFreeSizeTray})
      Set(id, static_cast<uint64_t>(c.tray));
    for (uint32_t id :
         {kStgIdFreeSizeOrient, paper ? kStgIdPaperFreeSizeOrient : kStgIdPrintFreeSizeOrient})
      Set(id, static_cast<uint64_t>(c.orientation));
    ASSERT_EQ(StgGetFreeSizeLimits(ctx_, kStgIdFreeSizeLength, &model_length[0], &model_length[1]),
              1);
    ASSERT_EQ(StgGetFreeSizeLimits(ctx_, kStgIdFreeSizeWidth, &model_width[0], &model_width[1]), 1);
    ctx_->dialog_id = c.page;
    StgControlDef probe{};
    probe.control_id = c.control;
    int32_t lo = -1, hi = -1;
    ASSERT_EQ(DlgGetFreeSizeRangeInUnits(ctx_, &probe, &lo, &hi), c.found);
    if (c.found == 0) {
      EXPECT_EQ(lo, -1);
      EXPECT_EQ(hi, -1);
      continue;
    }
    const bool length = StgFreeSizeControlKind(c.control) == 1;
    const int32_t want_lo = c.model ? (length ? model_length[0] : model_width[0]) : c.minimum;
    const int32_t want_hi = c.model ? (length ? model_length[1] : model_width[1]) : c.maximum;
    EXPECT_EQ(lo, want_lo);
    EXPECT_EQ(hi, want_hi);
    EXPECT_LT(lo, hi);
    // In dots: whole display units; the shell's order gives the same.
    int32_t dots_lo = 0, dots_hi = 0, max_first = 0, min_second = 0;
    ASSERT_EQ(DlgGetFreeSizeRange(ctx_, &probe, &dots_lo, &dots_hi), 1);
    EXPECT_EQ(StgGetLengthInDisplayUnits(ctx_, 0, dots_lo), lo);
    EXPECT_EQ(StgGetLengthInDisplayUnits(ctx_, 0, dots_hi), hi);
    ASSERT_EQ(DlgGetFreeSizeRangeMaxMin(ctx_, &probe, &max_first, &min_second), 1);
    EXPECT_EQ(max_first, dots_hi);
    EXPECT_EQ(min_second, dots_lo);
    // The page given by the caller, whatever the context shows.
    ctx_->dialog_id = 1002;
    int32_t on_lo = 0, on_hi = 0;
    EXPECT_EQ(DlgGetFreeSizeRangeOnPage(ctx_, c.page, &probe, &on_lo, &on_hi), 1);
    EXPECT_EQ(on_lo, dots_lo);
    EXPECT_EQ(on_hi, dots_hi);
    EXPECT_EQ(ctx_->dialog_id, 1002u) << "the context's page is put back";
    // Spin initialisation (event 46) reaches the same range through the walk.
    ctx_->dialog_id = c.page;
    StgSizeFieldEvent spin{&probe, 0, 0, 0};
    StgBroadcastGroupEvent(ctx_, kStgEventSizeRange, &spin);
    EXPECT_EQ(spin.valid, 1u);
    EXPECT_EQ(spin.value, dots_hi);
    EXPECT_EQ(spin.minimum, dots_lo);
  }
}

// --- The unit dialog --------------------------------------------------------------------

// Millimetres to inches and back: a side at the description's base value
// comes back exactly; any other side goes through 0.1 mm and 0.01 inch and
// is limited to the range. Nothing happens while the unit is unchanged or
// for a size that is not user-defined.
TEST_F(DlgFreeSizeModule, UnitDialogKeepsTheBaseValueExactThroughInchesAndBack) {
  // The print size's description nodes give the shown edits their base
  // values (its numeric statements' current values).
  ASSERT_TRUE(StgOfferGroupCommand(ctx_, kDlgCommandBindPrintSize));
  const StgControlDef* length_item = StgFindFreeSizeRangeItem(ctx_, kDlgFreeSizeInputPage, 1);
  ASSERT_NE(length_item, nullptr);
  ASSERT_NE(length_item->bound_node, nullptr);
  int32_t base_length = 0;
  for (int32_t v = 1; v < 60000 && base_length == 0; ++v)
    if (DlgIsFreeSizeBaseValue(ctx_, v, 1)) base_length = v;
  ASSERT_EQ(base_length, 14031) << "the demo's print-size length: A4 in dots";
  EXPECT_EQ(DlgIsFreeSizeBaseValue(ctx_, 9921, 0), 1);
  EXPECT_EQ(DlgIsFreeSizeBaseValue(ctx_, 9922, 0), 0);
  struct Case {
    const char* name = "";
    uint64_t paper = 256;
    uint64_t input_type = 1;
    uint64_t length = 0, width = 0;
    uint64_t length_back = 0, width_back = 0;  // after inches and back
  };
  const Case cases[] = {
      {"both at the base value", 256, 1, 14031, 9921, 14031, 9921},
      {"length at the base value", 256, 1, 14031, 5000, 14031, 4992},
      {"neither", 256, 1, 10000, 5000, 9996, 4992},
      {"not a user-defined size", 9, 1, 10000, 5000, 10000, 5000},
      {"the print size being edited", 256, 0, 10000, 5000, 10000, 5000},
  };
  ctx_->dialog_id = kDlgUnitPage;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdPaperSize, c.paper);
    Set(kStgIdInputFreeSizeType, c.input_type);
    Set(kStgIdPaperFreeSizeTray, 4);
    Set(kStgIdPaperFreeSizeOrient, 1);
    Set(kStgIdPaperFreeSizeLength, c.length);
    Set(kStgIdPaperFreeSizeWidth, c.width);
    Set(kStgIdTdmDspUnit, 0);
    Set(kStgIdWdmDspUnit, 0);
    Set(kStgIdPaperINCHLength, 1);
    // OK with the unit unchanged: nothing.
    EXPECT_EQ(Event(kDlgUnitPage, 0, WM_COMMAND, IDOK), 0);
    EXPECT_EQ(Get(kStgIdPaperINCHLength), 1u);
    // To inches.
    Set(kStgIdTdmDspUnit, 1);
    EXPECT_EQ(Event(kDlgUnitPage, 0, WM_COMMAND, IDOK), 0) << "the engine closes the dialog";
    EXPECT_EQ(Get(kStgIdWdmDspUnit), 1u);
    const bool converts = c.paper == 256 && c.input_type == 1;
    if (converts) {
      EXPECT_EQ(Get(kStgIdPaperINCHLength),
                static_cast<uint64_t>(
                    c.length == 14031 ? StgGetLengthInDisplayUnits(ctx_, 0, 14031)
                                     : EnvMmToInch(StgDotsToUnits(kStgUnitMm10, 10000, 1200))));
    } else {
      EXPECT_EQ(Get(kStgIdPaperINCHLength), 1u);
    }
    // And back.
    Set(kStgIdTdmDspUnit, 0);
    EXPECT_EQ(Event(kDlgUnitPage, 0, WM_COMMAND, IDOK), 0);
    EXPECT_EQ(Get(kStgIdWdmDspUnit), 0u);
    EXPECT_EQ(Get(kStgIdPaperFreeSizeLength), c.length_back);
    EXPECT_EQ(Get(kStgIdPaperFreeSizeWidth), c.width_back);
  }
}

// A side far outside the range comes back clamped to it.
TEST_F(DlgFreeSizeModule, UnitDialogClampsASideOutsideTheRange) {
  Set(kStgIdPaperSize, 256);
  Set(kStgIdInputFreeSizeType, 1);
  Set(kStgIdPaperFreeSizeTray, 4);
  Set(kStgIdPaperFreeSizeOrient, 1);
  Set(kStgIdPaperFreeSizeLength, 40000);
  Set(kStgIdPaperFreeSizeWidth, 100);
  Set(kStgIdWdmDspUnit, 0);
  Set(kStgIdTdmDspUnit, 1);
  EXPECT_EQ(Event(kDlgUnitPage, 0, WM_COMMAND, IDOK), 0);
  EXPECT_EQ(Get(kStgIdPaperINCHLength), 1700u);
  EXPECT_EQ(Get(kStgIdPaperINCHWidth), 276u);
  Set(kStgIdPaperINCHLength, 9999);
  Set(kStgIdTdmDspUnit, 0);
  EXPECT_EQ(Event(kDlgUnitPage, 0, WM_COMMAND, IDOK), 0);
  ctx_->dialog_id = kDlgFreeSizeInputPage;
  int32_t lo = 0, hi = 0;
  ASSERT_EQ(DlgGetFreeSizeRange(ctx_, Control(kDlgFreeSizeInputPage, 2682), &lo, &hi), 1);
  EXPECT_EQ(Get(kStgIdPaperFreeSizeLength), static_cast<uint64_t>(hi));
}

// --- Page 1017 through the walk ---------------------------------------------------------

// Each control the page gives the row answers as specified, and the slot
// shown takes the edit settings.
TEST_F(DlgFreeSizeModule, SavedSizePageEventsReachTheRow) {
  struct Case {
    const char* name = "";
    uint16_t control = 0;
    UINT message = WM_COMMAND;
    uint16_t code = 0;
    int answer = 0;
    bool stores = false;
  };
  const Case cases[] = {
      {"name edit changed", kDlgFreeSizeNameEdit, WM_COMMAND, EN_CHANGE, 1, true},
      {"length edit left", kDlgFreeSizeLengthMm, WM_COMMAND, EN_KILLFOCUS, 1, true},
      {"inch width changed", kDlgFreeSizeWidthInch, WM_COMMAND, EN_CHANGE, 1, true},
      {"misc length changed", kDlgFreeSizeLengthMisc, WM_COMMAND, EN_CHANGE, 1, true},
      {"edit focus taken", kDlgFreeSizeWidthMm, WM_COMMAND, EN_SETFOCUS, 0, false},
      {"spin", 2393, WM_VSCROLL, SB_LINEUP, 1, true},
      {"spin", 2221, WM_VSCROLL, SB_LINEDOWN, 1, true},
      {"tray choice: stored, then the control type's turn", kDlgFreeSizeTrayChoice, WM_COMMAND,
       CBN_SELCHANGE, 0, true},
      {"list leaves focus", kDlgFreeSizeSlotList, WM_COMMAND, LBN_KILLFOCUS, 1, false},
      {"list takes focus", kDlgFreeSizeSlotList, WM_COMMAND, LBN_SETFOCUS, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DlgShowFreeSizeSlot(ctx_, 3);
    SetSlot(3, "old", 1, 2, 4, 1);
    Set(kStgIdFreeSizeWidth, 5555);
    Set(kStgIdFreeSizeLength, 7777);
    const WPARAM wparam =
        c.message == WM_COMMAND ? Command(c.control, c.code) : static_cast<WPARAM>(c.code);
    ctx_->dialog_id = kDlgFreeSizePage;
    EXPECT_EQ(Event(kDlgFreeSizePage, c.control, c.message, wparam), c.answer);
    EXPECT_EQ(Slot(3).width, c.stores ? 5555 : 1);
    EXPECT_EQ(Slot(3).length, c.stores ? 7777 : 2);
  }
  // Another page's control of the same id is not the row's.
  StgDialogDef other{.id = 1002};
  EXPECT_EQ(UiModuleControlEvent(ctx_, &other, Control(kDlgFreeSizePage, kDlgFreeSizeNameEdit),
                                 WM_COMMAND, Command(kDlgFreeSizeNameEdit, EN_CHANGE), 0),
            0);
}

// The default button puts the driver's defaults into every slot and shows
// slot 0.
TEST_F(DlgFreeSizeModule, DefaultButtonResetsEverySlot) {
  for (int n = 0; n < 10; ++n) SetSlot(n, "mine", 1000 + n, 2000 + n, 11, 2);
  DlgShowFreeSizeSlot(ctx_, 6);
  EXPECT_EQ(Event(kDlgFreeSizePage, kDlgFreeSizeDefaultButton, WM_COMMAND,
                  Command(kDlgFreeSizeDefaultButton, BN_CLICKED)),
            1);
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Slot(n).width, 9921);
    EXPECT_EQ(Slot(n).length, 14031);
    EXPECT_EQ(Slot(n).tray, 4);
    EXPECT_EQ(Slot(n).orientation, 1);
    WCHAR name[64] = {};
    EnvLoadString(ctx_, kDlgFreeSizeFirstName + static_cast<uint32_t>(n), name, 64, FALSE);
    EXPECT_EQ(std::string(Slot(n).name), N(name));
  }
  EXPECT_EQ(DlgGetShownFreeSizeSlot(ctx_), 0);
  EXPECT_EQ(Get(kStgIdFreeSizeWidth), 9921u);
  EXPECT_EQ(Get(kStgIdFreeSizeLength), 14031u);
}

// The page from its template: the list holds the ten names with their item
// data and shows slot 0; a name typed for the slot shown is stored before
// another slot is shown.
TEST_F(DlgFreeSizeModule, SlotListShowsTheTenSlotsAndKeepsANameTypedBeforeTheSwitch) {
  // The ten sizes in the private INI, where the page loads them from.
  WCHAR data[kEnvPathChars] = {};
  ASSERT_NE(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(std::u16string(data) + u"\\x")));
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(u"C:\\Users\\x")));
  for (int n = 0; n < 10; ++n) {
    Set(kStgIdFreeSizeWidth, 3000 + static_cast<uint64_t>(n));
    Set(kStgIdFreeSizeLength, 6000 + static_cast<uint64_t>(n));
    Set(kStgIdFreeSizeTray, 4);
    Set(kStgIdFreeSizeOrient, 1);
    ASSERT_TRUE(EnvSaveFreeSizeSlot(ctx_, n));
  }
  ctx_->dialog_id = kDlgFreeSizePage;
  HWND page = CreateDialogParamW(ctx_->resource_library, MAKEINTRESOURCEW(kDlgFreeSizePage),
                                 nullptr, UiPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
  ASSERT_NE(page, nullptr);
  HWND list = GetDlgItem(page, kDlgFreeSizeSlotList);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 10);
  for (int n = 0; n < 10; ++n)
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(n), 0), 109 + n);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Get(kStgIdFreeSizeWidth), 3000u);
  // The edits store into the edit settings.
  for (const auto& [control, setting] : {std::pair{kDlgFreeSizeNameEdit, kStgIdFreeSizeName},
                                         std::pair{kDlgFreeSizeLengthInch, kStgIdFreeSizeLength},
                                         std::pair{kDlgFreeSizeWidthMisc, kStgIdFreeSizeWidth},
                                         std::pair{kDlgFreeSizeTrayChoice, kStgIdFreeSizeTray}}) {
    SCOPED_TRACE(control);
    ASSERT_NE(Control(kDlgFreeSizePage, control)->bound_item, nullptr);
    EXPECT_EQ(Control(kDlgFreeSizePage, control)->bound_item->id, setting);
  }
  // The user's name for slot 0, then slot 5 chosen.
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdFreeSizeName), u"Poster"),
            nullptr);
  SendMessageW(list, LB_SETCURSEL, 5, 0);
  SendMessageW(page, WM_COMMAND, Command(kDlgFreeSizeSlotList, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(std::string(Slot(0).user_name), "Poster");
  EXPECT_EQ(DlgGetShownFreeSizeSlot(ctx_), 5);
  EXPECT_EQ(Get(kStgIdFreeSizeWidth), 3005u);
  EXPECT_EQ(Get(kStgIdFreeSizeLength), 6005u);
  // A list that already holds ten items is not refilled.
  SendMessageW(list, LB_SETITEMDATA, 0, 999);
  EXPECT_EQ(Event(kDlgFreeSizePage, kDlgFreeSizeSlotList, WM_INITDIALOG, 0), 1);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 0, 0), 999);
  EXPECT_EQ(DlgGetShownFreeSizeSlot(ctx_), 0);
  DestroyWindow(page);
}

// --- Page 1041 and the inch events ------------------------------------------------------

// Tray, orientation and default recompute the inch entry only while it is
// in use; the edits and spins are the control type's.
TEST_F(DlgFreeSizeModule, EntryDialogRecomputesTheInchSizeInTheInchEntryOnly) {
  ASSERT_TRUE(StgOfferGroupCommand(ctx_, kDlgCommandBindPaperSize));
  ctx_->dialog_id = kDlgFreeSizeInputPage;
  struct Case {
    uint16_t control = 0;
    bool inch_entry = false;
    int answer = 0;
  };
  const Case cases[] = {
      {kDlgFreeInputTray, true, 1},
      {2701, true, 1},
      {2702, true, 1},
      {kDlgFreeInputDefault, true, 1},
      {kDlgFreeInputTray, false, 0},
      {2702, false, 0},
      {2682, true, 0},
      {3073, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.control) + (c.inch_entry ? " inch" : " mm"));
    InchEntry(c.inch_entry);
    Set(kStgIdPaperFreeSizeLength, 12000);
    Set(kStgIdPaperFreeSizeWidth, 8400);
    Set(kStgIdPaperINCHLength, 1);
    Set(kStgIdPaperINCHWidth, 1);
    EXPECT_EQ(Event(kDlgFreeSizeInputPage, c.control, WM_COMMAND, Command(c.control, BN_CLICKED)),
              c.answer);
    if (c.answer == 1) {
      EXPECT_EQ(Get(kStgIdPaperINCHLength), 1000u);
      EXPECT_EQ(Get(kStgIdPaperINCHWidth), 700u);
    } else {
      EXPECT_EQ(Get(kStgIdPaperINCHLength), 1u);
    }
  }
}

// Events 38-43, 51 and 55 in the inch entry go on to the library's row
// through row 3: the edits work on the inch sides.
TEST_F(DlgFreeSizeModule, InchEventsReachTheLibrarysRowThroughTheRow) {
  InchEntry(true);
  ctx_->dialog_id = kDlgFreeSizeInputPage;
  StgControlDef length{};
  length.control_id = 2683;
  StgControlDef width_spin{};
  width_spin.control_id = 2693;
  struct Case {
    const char* name = "";
    uint32_t event = 0;
    const StgControlDef* control = nullptr;
    int32_t value = 0;
    int32_t want_value = 0;  // the record's value afterwards
    uint64_t want_length = 0, want_width = 0;
  };
  const Case cases[] = {
      {"38 reads the inch length", kStgEventSizeFieldRead, &length, 0, 850, 850, 600},
      {"40 shows it", kStgEventSizeFieldShow, &length, 0, 850, 850, 600},
      {"39 writes it", kStgEventSizeFieldWrite, &length, 910, 910, 910, 600},
      {"41 takes dots", kStgEventSizeFieldDots, &length, 12000, 12000, 1000, 600},
      {"55 takes dots late", kStgEventSizeFieldDotsLate, &length, 6000, 6000, 500, 600},
      {"43 the spin writes the width", kStgEventSizeSpinWrite, &width_spin, 640, 640, 850, 640},
      {"51 marks a size edit", kStgEventSizeOwnValue, &length, 0, 1, 850, 600},
      {"51 leaves a spin", kStgEventSizeOwnValue, &width_spin, 0, 0, 850, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdPaperINCHLength, 850);
    Set(kStgIdPaperINCHWidth, 600);
    StgSizeFieldEvent record{c.control, c.value, 0, 0};
    StgBroadcastGroupEvent(ctx_, c.event, &record);
    EXPECT_EQ(record.value, c.want_value);
    EXPECT_EQ(Get(kStgIdPaperINCHLength), c.want_length);
    EXPECT_EQ(Get(kStgIdPaperINCHWidth), c.want_width);
  }
}

// Events 44 and 45 (a public devmode's sides in and out) and 47 (a
// dependent dialog of page 1017) reach the library's row through row 3's
// entry: the devmode sides move only in the inch entry, the slots are
// applied only for 1017 once the capabilities are filled.
TEST_F(DlgFreeSizeModule, DevmodeAndDialogEventsReachTheLibrarysRowThroughTheRow) {
  const StgGroupHandler& row = DlgGetModuleTable()[kStgGroupCustomSize];
  ASSERT_NE(row.notify, nullptr);
  struct DevmodeCase {
    const char* name = "";
    uint32_t event = 0;
    bool inch = false;
    uint64_t want_inch_length = 0, want_inch_width = 0;
    int16_t want_dm_length = 0, want_dm_width = 0;
    uint32_t want_keep = 0;
  };
  const DevmodeCase devmode_cases[] = {
      {"44 takes the devmode's sides", kStgEventMergePaper, true, 1100, 850, 2794, 2159, 0},
      {"44 outside the inch entry", kStgEventMergePaper, false, 1400, 700, 2794, 2159, 0},
      {"45 gives the inch sides", kStgEventCustomPaperDims, true, 1400, 700, 3556, 1778, 1},
      {"45 outside the inch entry", kStgEventCustomPaperDims, false, 1400, 700, 2794, 2159, 0},
  };
  for (const DevmodeCase& c : devmode_cases) {
    SCOPED_TRACE(c.name);
    InchEntry(c.inch);
    Set(kStgIdPaperINCHLength, 1400);
    Set(kStgIdPaperINCHWidth, 700);
    DEVMODEW dm{};
    dm.dmPaperLength = 2794;
    dm.dmPaperWidth = 2159;
    uint32_t keep = 0;
    if (c.event == kStgEventMergePaper) {
      StgMergePaperRecord merge{&dm, 0};
      EXPECT_EQ(row.notify(ctx_, c.event, &merge, nullptr), 1);
    } else {
      StgCustomPaperDimsEvent dims{&dm, 0};
      EXPECT_EQ(row.notify(ctx_, c.event, &dims, nullptr), 1);
      keep = dims.keep_devmode_dims;
    }
    EXPECT_EQ(Get(kStgIdPaperINCHLength), c.want_inch_length);
    EXPECT_EQ(Get(kStgIdPaperINCHWidth), c.want_inch_width);
    EXPECT_EQ(dm.dmPaperLength, c.want_dm_length);
    EXPECT_EQ(dm.dmPaperWidth, c.want_dm_width);
    EXPECT_EQ(keep, c.want_keep);
  }

  const uint32_t slot_width = EnvFreeSizeSlotTable[2].width;
  struct DialogCase {
    const char* name = "";
    uint16_t dialog = 0;
    uint32_t capability_count = 0;
    uint64_t want_width = 0;
  };
  const DialogCase dialog_cases[] = {
      {"1017 before the capabilities", kDlgFreeSizePage, 0, 1234},
      {"1017 after the capabilities", kDlgFreeSizePage, 5, 4800},
      {"the entry dialog", kDlgFreeSizeInputPage, 5, 1234},
  };
  for (const DialogCase& c : dialog_cases) {
    SCOPED_TRACE(c.name);
    ctx_->ws->free_sizes[2].width = 4800;
    Set(slot_width, 1234);
    ctx_->ws->capability_count = c.capability_count;
    StgSizeDialogEvent event{Page(c.dialog), nullptr};
    EXPECT_EQ(row.notify(ctx_, kStgEventSizeDialog, &event, nullptr), 1);
    EXPECT_EQ(Get(slot_width), c.want_width);
  }
  ctx_->ws->capability_count = 0;
}

// Opened without command 200 or 201, the entry dialog edits the size the
// input type names.
TEST_F(DlgFreeSizeModule, EntryDialogOpenedAloneBindsTheSizeTheInputTypeNames) {
  Set(kStgIdInputFreeSizeType, 0);
  ctx_->dialog_id = kDlgFreeSizeInputPage;
  HWND page = CreateDialogParamW(ctx_->resource_library, MAKEINTRESOURCEW(kDlgFreeSizeInputPage),
                                 nullptr, UiPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
  ASSERT_NE(page, nullptr);
  for (const auto& [control, setting] :
       {std::pair<uint16_t, uint32_t>{2682, kStgIdPrintFreeSizeLength},
        std::pair<uint16_t, uint32_t>{2690, kStgIdPrintFreeSizeWidth},
        std::pair<uint16_t, uint32_t>{kDlgFreeInputTray, kStgIdPrintFreeSizeTray}}) {
    SCOPED_TRACE(control);
    ASSERT_NE(Control(kDlgFreeSizeInputPage, control)->bound_item, nullptr);
    EXPECT_EQ(Control(kDlgFreeSizeInputPage, control)->bound_item->id, setting);
  }
  DestroyWindow(page);
}

}  // namespace
