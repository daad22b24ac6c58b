// The group rows' commands and events, offered through the context's own
// copy of the handler table as the library offers them.
#include "common/devmode/group_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "common/devmode/color_matching_list.h"
#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/env/bidi.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/group_handlers.h"
#include "common/stg/group_rows.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/files/file.h"
#include "tests/support/demo_context.h"

namespace {

// The tests drive the rows in two ways. Command and Event go through the context's table and drop
// the answer, so they show only the effect on settings and records. Where the answer matters a
// test calls the row function itself: 1 means the row took the event, 0 passes it on to the next
// row.
class GroupRows : public stg_testing::DemoContextTest {
 protected:
  // The installed module belongs to the process, not to the context, so one left behind would
  // change the answers in later tests. It goes before the base class takes the context down.
  void TearDown() override {
    StgInstallModuleOps(nullptr);
    DemoContextTest::TearDown();
  }
  // A failed ASSERT in a helper leaves only the helper. The test runs on with the old value, so
  // later mismatches may stem from the failure reported here with the setting's id.
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx_, id, v)) << id; }
  uint64_t Get(uint32_t id) { return StgGetValue(ctx_, id); }
  // The lookup returns a const record. The cast lets tests change states and flags in place, and
  // such a change stays in the context's table until something resets it.
  StgDialogDef* Page(uint32_t id) {
    return const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, id));
  }
  StgControlDef* Control(uint32_t page, uint32_t id) {
    return const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, Page(page), id));
  }
  void Command(uint16_t code) { StgNotifySettingChanged(ctx_, code); }
  void Event(uint32_t event, void* arg) { StgBroadcastGroupEvent(ctx_, event, arg); }
};

// The controls the handlers look for stand where they look.
TEST_F(GroupRows, DialogTableHoldsTheControlsTheRowsName) {
  // The page 1003 list is the union of the two groups EditPageHidesTheControlsThePluginsTakeOver
  // expects to be hidden, seven for the watermark and three for the copy guard. A control added to
  // either group belongs here too.
  const struct {
    uint32_t page;
    std::initializer_list<uint32_t> controls;
  } cases[] = {
      {1003, {2088, 2089, 2090, 2091, 2092, 2406, 2407, 2928, 2929, 2974}},
      {1017,
       {2220, 2221, 2222, 2223, 2224, 2225, 2392, 2393, 2394, 2395, 2396, 2397, 2398, 2399, 2400,
        2401}},
      {1041, {2682, 2683, 2684, 2685, 2686, 2687, 2688, 2689, 2690, 2691, 2692, 2693, 2694}},
      {1009, {2384}},
  };
  for (const auto& c : cases)
    for (uint32_t id : c.controls) EXPECT_NE(Control(c.page, id), nullptr) << c.page << " " << id;
  // The stamp check box is the edit page's stamp choice.
  EXPECT_EQ(Control(1003, 2088)->key, StgFindIdentByName("TVX_IDC_EDIT_CHOICE_STAMP")->key);
  EXPECT_EQ(Control(1009, 2384)->key, StgFindIdentByName("TVX_IDC_TTF_CHOICE_DEVICEFONT")->key);
}

// Command 305 with tdmMPInputMediaType 3 sets the other four to 3.
TEST_F(GroupRows, MediaCommandsSpreadOneInsertMediaToAllFive) {
  // The order is part of the test: media[code - 303] is the setting that command reads as its
  // source. Code 303 goes with the cover and 307 with the reverse cover.
  const uint32_t media[] = {kStgIdCoverMediaType, kStgIdBackCoverMediaType, kStgIdMPInputMediaType,
                            kStgIdChapterMediaType, kStgIdReverseCoverMediaType};
  for (uint16_t code = 303; code <= 307; ++code) {
    SCOPED_TRACE(code);
    // The five start as 10 to 14, all different and none equal to 3, so a 3 read back afterwards
    // can only have come from the command.
    for (size_t i = 0; i < 5; ++i) Set(media[i], 10 + i);
    const size_t source = code - 303;
    Set(media[source], 3);
    Command(code);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Get(media[i]), 3u) << media[i];
  }
  // Other codes pass every row and change nothing.
  for (size_t i = 0; i < 5; ++i) Set(media[i], 10 + i);
  // 302 and 308 are the codes just outside the row's range of 303 to 307, so an off-by-one at
  // either end shows up here.
  EXPECT_EQ(StgChapterMediaCommand(ctx_, 302, nullptr), 0);
  EXPECT_EQ(StgChapterMediaCommand(ctx_, 308, nullptr), 0);
  Command(308);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Get(media[i]), 10 + i);
}

// Two results are checked apart. The return value says whether the row took the event, and
// event.answered whether it decided the availability. On the sheet's own page the row returns 1
// but leaves answered at 0 and the control ungreyed.
TEST_F(GroupRows, DeviceFontListIsGreyedForApplicationsAndTheUserPage) {
  const struct {
    const char* name;
    uint32_t control;
    uint64_t call_source;
    uint16_t page;
    int answer;
    uint32_t answered, greyed;
  } cases[] = {
      {"an application's call", 2384, 0, 1009, 1, 1, 1},
      {"the sheet, user page", 2384, 1, 4004, 1, 1, 1},
      {"the sheet, own page", 2384, 1, 1009, 1, 0, 0},
      {"another control", 2385, 0, 1009, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the id is named, so the other fields start as zero and a greyed state must come from
    // the row.
    StgControlDef control{.control_id = static_cast<uint16_t>(c.control)};
    Set(kStgIdCallSrc, c.call_source);
    StgControlAvailabilityEvent event{&control, &c.page, 0};
    EXPECT_EQ(StgFontSubstNotify(ctx_, kStgEventControlAvailability, &event, nullptr), c.answer);
    EXPECT_EQ(event.answered, c.answered);
    EXPECT_EQ((control.state & kStgControlAvailabilityMask) == kStgControlGreyed, c.greyed == 1);
  }
  // Through the table, on the context's own record.
  StgControlDef* list = Control(1009, 2384);
  ASSERT_NE(list, nullptr);
  // Call source 0 is the application's call, which greys the list even on its own page 1009. Left
  // at 1 by the earlier cases, it would leave this control ungreyed.
  Set(kStgIdCallSrc, 0);
  const uint16_t page = 1009;
  StgControlAvailabilityEvent event{list, &page, 0};
  Event(kStgEventControlAvailability, &event);
  EXPECT_EQ(event.answered, 1u);
  EXPECT_EQ(list->state & kStgControlAvailabilityMask, kStgControlGreyed);
}

TEST_F(GroupRows, SeparationCycleFollowsTheCopies) {
  Set(kStgIdSeparationSheetCycle, 2);
  // Zero copies must not become the cycle: the 2 set before stays. With 5 copies the same command
  // writes 5.
  Set(kStgIdCopies, 0);
  Command(901);
  EXPECT_EQ(Get(kStgIdSeparationSheetCycle), 2u);
  Set(kStgIdCopies, 5);
  Command(901);
  EXPECT_EQ(Get(kStgIdSeparationSheetCycle), 5u);
  EXPECT_EQ(StgPrintTypeCommand(ctx_, 900, nullptr), 0);
}

TEST_F(GroupRows, PrintTypeEventsAndTheGraphicsModule) {
  int state = 41;
  // 99 is a start value that the row must replace. It is set again further down, where it has to
  // survive because the row does not answer.
  StgBidiDeviceQueryEvent query{&state, 99};
  // The row answers with the device query's own result for the record.
  const int expected = EnvBidiQueryDeviceForState(ctx_, &state);
  EXPECT_EQ(StgPrintTypeNotify(ctx_, 17, &query, nullptr), 1);
  EXPECT_EQ(query.value, expected);
  DWORD result = 0;
  EXPECT_EQ(StgPrintTypeNotify(ctx_, 21, &result, nullptr), 1);
  EXPECT_EQ(result, 1u);
  result = 0;
  EXPECT_EQ(StgPrintTypeNotify(ctx_, 54, &result, nullptr), 1);
  EXPECT_EQ(result, 1u);
  // The capability workers' include-all flag, cleared in its own width.
  struct {
    DWORD flag;
    // The guard follows the flag without padding, so clearing eight bytes instead of four would
    // also wipe it.
    DWORD guard;
  } include_all{7, 0xabcdef01};
  EXPECT_EQ(StgPrintTypeNotify(ctx_, 30, &include_all.flag, nullptr), 1);
  EXPECT_EQ(include_all.flag, 0u);
  EXPECT_EQ(include_all.guard, 0xabcdef01u);
  EXPECT_EQ(StgPrintTypeNotify(ctx_, 18, nullptr, nullptr), 0);

  // The graphics module answers neither 17 nor 21, which then pass on.
  StgInstallModuleOps(&kStgGraphicsModuleOps);
  // Both go back to values the row would have changed, since event 21 writes 1 when it is
  // answered. A returned 0 with these values intact shows that the row passed on without touching
  // the record.
  query.value = 99;
  result = 0;
  EXPECT_EQ(StgPrintTypeNotify(ctx_, 17, &query, nullptr), 0);
  EXPECT_EQ(StgPrintTypeNotify(ctx_, 21, &result, nullptr), 0);
  EXPECT_EQ(query.value, 99);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(StgPrintTypeNotify(ctx_, 54, &result, nullptr), 1);
}

// Event 34 puts the kept colour-matching selection back; the restore sends
// event 35, which the same row answers by forgetting it.
TEST_F(GroupRows, KeptColourMatchingSelectionThroughTheTable) {
  Set(kStgIdAdjustMode, 0);
  ctx_->ws->cmm_saved_values[0] = 201;
  ctx_->ws->cmm_saved_flags = 1;
  Set(kStgIdColorMatchingMode, 0);
  // Change 0x10 must neither restore 201 nor forget it. It is sent before 0x20, because a
  // successful restore clears cmm_saved_flags and would leave nothing to test.
  StgCmmChangeRecord other{0x10};
  Event(kStgEventCmmRestore, &other);
  EXPECT_EQ(Get(kStgIdColorMatchingMode), 0u);
  EXPECT_EQ(ctx_->ws->cmm_saved_flags, 1);
  StgCmmChangeRecord page{0x20};
  Event(kStgEventCmmRestore, &page);
  EXPECT_EQ(Get(kStgIdColorMatchingMode), 201u);
  EXPECT_EQ(ctx_->ws->cmm_saved_flags, 0);
}

TEST_F(GroupRows, EditPageHidesTheControlsThePluginsTakeOver) {
  const struct {
    const char* name;
    uint64_t copy_guard, watermark;
    std::initializer_list<uint32_t> hidden;
  } cases[] = {
      {"neither", 0, 0, {}},
      {"copy guard", 1, 0, {2928, 2929, 2974}},
      {"watermark", 0, 1, {2088, 2089, 2090, 2091, 2092, 2406, 2407}},
      {"both", 1, 1, {2928, 2929, 2974, 2088, 2089, 2090, 2091, 2092, 2406, 2407}},
  };
  StgDialogDef* page = Page(1003);
  ASSERT_NE(page, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // States are cleared for each case so that controls hidden by an earlier one are not counted.
    // Otherwise the three from the copy guard case could add to the watermark's seven.
    for (size_t i = 0; i < page->control_count; ++i)
      const_cast<StgControlDef&>(page->controls[i]).state = 0;
    Set(kStgIdFunc2SelectUICtrlCopyGuard, c.copy_guard);
    Set(kStgIdFunc2SelectUICtrlWaterMark, c.watermark);
    StgPageEvent event{page, nullptr};
    Event(kStgEventPageControls, &event);
    size_t hidden = 0;
    for (size_t i = 0; i < page->control_count; ++i)
      if ((page->controls[i].state & kStgControlShownMask) == kStgControlHidden) ++hidden;
    // The count catches a control hidden by mistake and the loop after it a missing one. Together
    // they fix the exact set.
    EXPECT_EQ(hidden, c.hidden.size());
    for (uint32_t id : c.hidden) EXPECT_EQ(Control(1003, id)->state, kStgControlHidden) << id;
  }
  // Another page is left alone.
  Set(kStgIdFunc2SelectUICtrlCopyGuard, 1);
  // The watermark choice is still 1 from the last case, so both choices are on here and the page
  // alone decides that nothing is hidden.
  StgDialogDef* mark = Page(1031);
  StgPageEvent other{mark, nullptr};
  Event(kStgEventPageControls, &other);
  for (size_t i = 0; i < mark->control_count; ++i) EXPECT_EQ(mark->controls[i].state, 0u);
  // Event 67 asks the named control to be set up again and leaves the page
  // and the control's other fields alone (the page's flag is not written
  // through the control, over the control's extra data).
  StgControlDef* changed = Control(1003, page->controls[0].control_id);
  // The bit already set must survive: the row has to add its flag to the word, not replace the
  // word.
  changed->flag_word = 1;
  const uint16_t* extra = changed->extra;
  StgPageEvent refreshed{page, changed};
  page->run_flags = kStgPageModal;
  Event(kStgEventControlChanged, &refreshed);
  EXPECT_EQ(changed->flag_word, 1 | kStgControlInitAgainFlag);
  EXPECT_EQ(changed->extra, extra);
  EXPECT_EQ(page->run_flags, kStgPageModal);
}

// --- Custom paper size ------------------------------------------------------------

class CustomSizeRow : public GroupRows {
 protected:
  void SetUp() override {
    GroupRows::SetUp();
    // A fatal failure in the base SetUp returns only from that function. Without this check the
    // settings below would be written through a context that may not exist.
    if (HasFatalFailure()) return;
    InchEntry(true);
  }
  // The inch entry: the user size shown in inches, entered as paper size.
  void InchEntry(bool on) {
    // The entry depends on the paper size and the display unit together. Switching it off changes
    // both and leaves the input type at 1, so the metric cases differ from the inch cases in these
    // two alone.
    Set(kStgIdPaperSize, on ? 256 : 9);
    Set(kStgIdTdmDspUnit, on ? 1 : 0);
    Set(kStgIdInputFreeSizeType, 1);
  }
  // The event points at the fixture's single field_, which the next call overwrites. Finish with
  // one event before asking for another.
  StgSizeFieldEvent Field(uint32_t control, int32_t value) {
    field_ = {0, static_cast<uint16_t>(control), 0};
    return {&field_, value, 0, 0};
  }
  StgControlDef field_{};
};

TEST_F(CustomSizeRow, FieldEventsInAndOutOfTheInchEntry) {
  // Stored sides are in 0.01 inch, and dots count 1200 to the inch: 12000 dots are 10 inches and
  // are stored as 1000. Events 38 and 40 fill event.value, while the writing events leave it as it
  // came, so it still reads 12000 afterwards.
  const struct {
    const char* name;
    bool inch;
    uint32_t event, control;
    int32_t value;
    uint64_t length_after, width_after;
    int32_t value_after;
  } cases[] = {
      {"38 reads the length", true, 38, 2682, 0, 1100, 850, 1100},
      {"40 reads the width", true, 40, 2691, 0, 1100, 850, 850},
      {"39 writes the length", true, 39, 2683, 1200, 1200, 850, 1200},
      {"39 writes the width through its spin", true, 39, 2693, 900, 1100, 900, 900},
      {"41 writes dots as 0.01 inch", true, 41, 2684, 12000, 1000, 850, 12000},
      {"55 writes dots as 0.01 inch", true, 55, 2690, 6000, 1100, 500, 6000},
      {"43 writes a spin", true, 43, 2686, 777, 777, 850, 777},
      {"43 leaves an edit field", true, 43, 2682, 777, 1100, 850, 777},
      {"another control", true, 39, 2688, 5, 1100, 850, 5},
      {"metric display: nothing", false, 39, 2682, 5, 1100, 850, 5},
      {"metric display: no read", false, 38, 2682, 5, 1100, 850, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InchEntry(true);
    Set(kStgIdPaperINCHLength, 1100);
    Set(kStgIdPaperINCHWidth, 850);
    // The sides are stored with the entry on and the case's own mode is set last, so a metric case
    // meets valid sides of 1100 and 850 and must still leave them and the event alone.
    InchEntry(c.inch);
    StgSizeFieldEvent event = Field(c.control, c.value);
    Event(c.event, &event);
    EXPECT_EQ(Get(kStgIdPaperINCHLength), c.length_after);
    EXPECT_EQ(Get(kStgIdPaperINCHWidth), c.width_after);
    EXPECT_EQ(event.value, c.value_after);
  }
}

TEST_F(CustomSizeRow, RangeAndOwnValueEventsAlwaysAnswer) {
  InchEntry(false);
  ctx_->dialog_id = 1041;
  Set(kStgIdPaperFreeSizeTray, 4);
  Set(kStgIdPaperFreeSizeOrient, 1);
  StgSizeFieldEvent range = Field(2683, 0);
  EXPECT_EQ(StgCustomSizeNotify(ctx_, 46, &range, nullptr), 1);
  EXPECT_EQ(range.valid, 1u);
  // For event 46 the value comes back as the upper end of the range and minimum as the lower. Both
  // are converted to display units before they are compared.
  EXPECT_EQ(StgGetLengthInDisplayUnits(ctx_, 0, range.value), 4320);
  EXPECT_EQ(StgGetLengthInDisplayUnits(ctx_, 0, range.minimum), 1480);
  // 2688 is neither a length nor a width field. The row still takes the event, but it reports no
  // valid range and leaves the -1 in place.
  StgSizeFieldEvent none = Field(2688, -1);
  EXPECT_EQ(StgCustomSizeNotify(ctx_, 46, &none, nullptr), 1);
  EXPECT_EQ(none.valid, 0u);
  EXPECT_EQ(none.value, -1);

  for (uint32_t id : {2220u, 2224u, 2392u, 2394u, 2398u, 2400u, 2682u, 2684u, 2689u, 2691u}) {
    StgSizeFieldEvent own = Field(id, 0);
    EXPECT_EQ(StgCustomSizeNotify(ctx_, 51, &own, nullptr), 1);
    EXPECT_EQ(own.value, 1) << id;
  }
  for (uint32_t id : {2221u, 2685u, 2692u}) {
    StgSizeFieldEvent own = Field(id, 0);
    StgCustomSizeNotify(ctx_, 51, &own, nullptr);
    EXPECT_EQ(own.value, 0) << id;
  }
  // The row answers its own events only: 48-50, 52-54 pass on to later rows.
  for (uint32_t event : {37u, 48u, 50u, 52u, 53u, 54u, 56u})
    EXPECT_EQ(StgCustomSizeNotify(ctx_, event, nullptr, nullptr), 0) << event;
}

TEST_F(CustomSizeRow, UpdateKeepsTheInchEntryInsideTheFieldLimits) {
  ctx_->dialog_id = 1041;
  Set(kStgIdPaperFreeSizeTray, 4);
  Set(kStgIdPaperFreeSizeOrient, 1);
  // 8.5 x 11 inches in dots: the entry follows the sides.
  Set(kStgIdPaperFreeSizeWidth, 10200);
  Set(kStgIdPaperFreeSizeLength, 13200);
  // The 1s match neither result, so both sides must be rewritten. At 12 dots to 0.01 inch, 13200
  // gives 1100 and 10200 gives 850.
  Set(kStgIdPaperINCHLength, 1);
  Set(kStgIdPaperINCHWidth, 1);
  Event(42, nullptr);
  EXPECT_EQ(Get(kStgIdPaperINCHLength), 1100u);
  EXPECT_EQ(Get(kStgIdPaperINCHWidth), 850u);
  // Without a shown length field nothing is written.
  for (uint32_t id : kStgFreeLengthFields) Control(1041, id)->state = kStgControlHidden;
  // 14400 dots would give 1200, so the 1100 that stays proves the update was skipped. Once 2684 is
  // shown again, the same call does write 1200.
  Set(kStgIdPaperFreeSizeLength, 14400);
  StgUpdateInchPaperSize(ctx_);
  EXPECT_EQ(Get(kStgIdPaperINCHLength), 1100u);
  Control(1041, 2684)->state = 0;
  // With the other length fields still hidden, the search must step over them to 2684. The width
  // fields were not hidden, so 2689 is found, and dialog 1002 has no range field at all.
  EXPECT_EQ(StgFindFreeSizeRangeItem(ctx_, 1041, 1), Control(1041, 2684));
  EXPECT_EQ(StgFindFreeSizeRangeItem(ctx_, 1041, 0), Control(1041, 2689));
  EXPECT_EQ(StgFindFreeSizeRangeItem(ctx_, 1002, 0), nullptr);
  StgUpdateInchPaperSize(ctx_);
  EXPECT_EQ(Get(kStgIdPaperINCHLength), 1200u);
}

TEST_F(CustomSizeRow, DevmodeSidesInBothDirections) {
  DEVMODEW dm{};
  // DEVMODE sides are in tenths of a millimetre: 2794 is 279.4 mm, or 11 inches, and is stored as
  // 1100. Back the other way, 1400 is 14 inches, or 355.6 mm, and is written as 3556.
  dm.dmPaperLength = 2794;
  dm.dmPaperWidth = 2159;
  StgMergePaperRecord merge{&dm, 0};
  Event(kStgEventMergePaper, &merge);
  EXPECT_EQ(Get(kStgIdPaperINCHLength), 1100u);
  EXPECT_EQ(Get(kStgIdPaperINCHWidth), 850u);
  Set(kStgIdPaperINCHLength, 1400);
  StgCustomPaperDimsEvent dims{&dm, 0};
  Event(kStgEventCustomPaperDims, &dims);
  EXPECT_EQ(dm.dmPaperLength, 3556);
  EXPECT_EQ(dims.keep_devmode_dims, 1u);
  InchEntry(false);
  dims.keep_devmode_dims = 0;
  Event(kStgEventCustomPaperDims, &dims);
  EXPECT_EQ(dims.keep_devmode_dims, 0u);
}

TEST_F(CustomSizeRow, DialogEventAppliesTheSlotsOnlyAfterTheCapabilities) {
  const StgControlDef* none = nullptr;
  // This is the id of the setting behind slot 2's width, not a width. The event copies the 4800
  // held in the workspace into that setting when the case allows it.
  const uint32_t slot_width = EnvFreeSizeSlotTable[2].width;
  ctx_->ws->free_sizes[2].width = 4800;
  const struct {
    const char* name;
    const StgModuleOps* module;
    uint32_t dialog, capability_count;
    uint64_t width_after;
  } cases[] = {
      {"capabilities not filled", nullptr, 1017, 0, 1234},
      {"capabilities filled", nullptr, 1017, 5, 4800},
      {"another dialog", nullptr, 1002, 5, 1234},
      {"the graphics module", &kStgGraphicsModuleOps, 1017, 5, 1234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StgInstallModuleOps(c.module);
    // The filled case leaves 4800 behind, so the start value is set again each time. The row
    // returns 1 in every case, even when it applies nothing.
    Set(slot_width, 1234);
    ctx_->ws->capability_count = c.capability_count;
    StgSizeDialogEvent event{Page(c.dialog), none};
    EXPECT_EQ(StgCustomSizeNotify(ctx_, 47, &event, nullptr), 1);
    EXPECT_EQ(Get(slot_width), c.width_after);
  }
  StgInstallModuleOps(nullptr);
  // The paper-size choice then loads the stored slot of dmPaperSize (kind
  // 3, code 386 = slot 2) into the edit settings; another control does not.
  std::u16string ini = EnvGetPrivateIniPath(ctx_);
  CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr);
  Set(kStgIdFreeSizeWidth, 5000);
  ASSERT_TRUE(EnvSaveFreeSizeSlot(ctx_, 2));
  Set(kStgIdPaperSize, 386);
  // A zero count keeps the slot step tested above out of the way, so what is seen here comes from
  // loading the stored slot.
  ctx_->ws->capability_count = 0;
  // 2018 comes first and must leave the 1 in place. 2017 then brings back the 5000 saved before
  // the loop.
  for (const auto& [control, width_after] : {std::pair{2018u, 1u}, {2017u, 5000u}}) {
    Set(kStgIdFreeSizeWidth, 1);
    StgSizeDialogEvent choice{Page(1017), Control(1001, control)};
    StgCustomSizeNotify(ctx_, 47, &choice, nullptr);
    EXPECT_EQ(Get(kStgIdFreeSizeWidth), width_after) << control;
  }
}

TEST_F(GroupRows, StampCommandSavesTheSelectedStamp) {
  std::u16string ini = EnvGetPrivateIniPath(ctx_);
  CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr);
  // Stamps are numbered from 0, so with a count of 3 the last valid one is 2 and the case with
  // stamp 3 lies just beyond it.
  ASSERT_TRUE(EnvSetStampCount(ctx_, 3));
  const struct {
    const char* name;
    uint64_t on, stamp;
    bool saved;
  } cases[] = {
      {"off", 0, 1, false},
      {"beyond the count", 1, 3, false},
      {"saved", 1, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvLoadStamp(ctx_, 1);
    const uint64_t kept = Get(117);
    Set(kStgIdFuncSelectWaterMark, c.on);
    Set(kStgIdWmID, c.stamp);
    // The edit has to differ from the stored value, or a save could not be told from no save: a
    // stored 5 becomes 6, anything else becomes 5.
    Set(117, kept == 5 ? 6 : 5);
    const uint64_t edited = Get(117);
    Command(327);
    // Wiping the setting makes sure the value compared below comes from the stored stamp and is
    // not the edit still sitting in the settings.
    Set(117, 0);
    EnvLoadStamp(ctx_, 1);
    EXPECT_EQ(Get(117), c.saved ? edited : kept);
  }
  EXPECT_EQ(StgStampsCommand(ctx_, 326, nullptr), 0);
}

}  // namespace
