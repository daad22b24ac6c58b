// The shared lookups: control extra data, command codes, value equality,
// tray regions of the printer picture, tray labels and picture positions.
#include "ui64/shell/ui_lookups.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/stg/context.h"
#include "common/stg/typed_access.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/support/ui_event_lines.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/dialogs/dlg_cover_module.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_picture_positions.h"

namespace {

// The tag is the first word of the extra array, and a match returns the array from that word on,
// tag included. 11 stands in the array too, but at index 1, so asking for it finds nothing.
TEST(UiLookups, ControlExtraOnlyWhenTheTagMatches) {
  const uint16_t extra[] = {7, 11, 12};
  StgControlDef with{};
  with.extra = extra;
  StgControlDef without{};
  EXPECT_EQ(UiGetControlExtra(&with, 7), extra);
  EXPECT_EQ(UiGetControlExtra(&with, 11), nullptr);
  // Tag 0 is asked for on purpose: a control without extra data must give null even for the tag
  // that a zeroed record might seem to carry.
  EXPECT_EQ(UiGetControlExtra(&without, 0), nullptr);
  EXPECT_EQ(UiGetControlExtra(nullptr, 7), nullptr);
}

TEST(UiLookups, CommandNotifyCodeIsTheHighWordOfWParam) {
  struct Case {
    WPARAM wparam = 0;
    uint32_t code = 0;
  };
  // The code is bits 16 to 31. 0x00010456 gives 1, and 0x1234000000050006 is first cut to
  // 0x00050006, which gives 5.
  const Case cases[] = {
      {.wparam = 0x00010456, .code = 1},
      {.wparam = 0xffff0001, .code = 0xffff},
      // Only the low 32 bits count: a 64-bit wParam's upper half is not the code.
      {.wparam = static_cast<WPARAM>(0x1234000000050006ull), .code = 5},
      {.wparam = 0x0000ffff, .code = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wparam);
    // No case expects 0x7777, so a result taken from the second argument would fail in every row.
    EXPECT_EQ(UiGetCommandNotifyCode(c.wparam, 0x7777), c.code);
  }
}

TEST(UiLookups, ValuesEqualIgnoresItsFirstArgument) {
  EXPECT_EQ(UiValuesEqual(0, 5, 5), 1);
  EXPECT_EQ(UiValuesEqual(99, 5, 5), 1);
  EXPECT_EQ(UiValuesEqual(0, 5, 6), 0);
  // The two values agree in their low 32 bits and differ only in bit 32, so a comparison narrowed
  // to 32 bits would wrongly answer 1.
  EXPECT_EQ(UiValuesEqual(0, 0x100000005ull, 5), 0);
}

TEST(UiLookups, TrayLabelTableKeepsItsOrderAndIndexes) {
  struct Case {
    size_t index = 0;
    uint16_t control = 0;
    uint16_t tray = 0;
  };
  // The indexes are pinned because the order of the rows matters to a search that takes the first
  // match. Trays may repeat, as 29 does for controls 2809 and 2811; index 58 holds the zero row.
  const Case cases[] = {
      {.index = 0, .control = 2410, .tray = 0},   {.index = 3, .control = 2411, .tray = 28},
      {.index = 16, .control = 2538, .tray = 3},  {.index = 35, .control = 2809, .tray = 29},
      {.index = 57, .control = 2811, .tray = 29}, {.index = 58, .control = 0, .tray = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(kUiTrayLabelTable[c.index].control_id, c.control);
    EXPECT_EQ(kUiTrayLabelTable[c.index].tray_index, c.tray);
  }
  // The control id is the search key, so it may stand in the table only once. insert() reports
  // false in its second member for an id already seen, and the index is printed then.
  std::set<uint16_t> ids;
  for (size_t i = 0; i < kUiTrayLabelCount; ++i)
    EXPECT_TRUE(ids.insert(kUiTrayLabelTable[i].control_id).second) << i;
  ASSERT_NE(UiFindTrayLabel(2787), nullptr);
  EXPECT_EQ(UiFindTrayLabel(2787)->tray_index, 25);
  EXPECT_EQ(UiFindTrayLabel(2411)->tray_index, 28);
  EXPECT_EQ(UiFindTrayLabel(2007), nullptr);
  // Row 58 carries control id 0, so a search that ran on into it would return a row here instead
  // of null.
  EXPECT_EQ(UiFindTrayLabel(0), nullptr);
}

TEST(UiLookups, PicturePositionsHoldTheTellingRows) {
  struct Case {
    uint16_t id = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint32_t flags = 0;
    int16_t width = 0;
    int16_t height = 0;
  };
  // Fields left out of a case are expected to be 0: the 0x50 rows have no offset, and the rows
  // with an offset have no flags.
  const Case cases[] = {
      {.id = 6001, .flags = 0x50, .width = 108, .height = 91},
      {.id = 6004, .flags = 0x50, .width = 108, .height = 91},
      {.id = 6006, .flags = 0x50, .width = 108, .height = 91},
      {.id = 6801, .x = 99, .y = 25, .width = 13, .height = 13},
      {.id = 6803, .x = 34, .y = 55, .width = 13, .height = 13},
      {.id = 6821, .x = 130, .y = 71, .width = 15, .height = 15},
      {.id = 7685, .x = 71, .y = 80, .width = 55, .height = 20},
      {.id = 7688, .x = 160, .y = 68, .width = 11, .height = 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const UiPicturePosition* row = UiFindPicturePosition(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->x, c.x);
    EXPECT_EQ(row->y, c.y);
    EXPECT_EQ(row->flags, c.flags);
    EXPECT_EQ(row->width, c.width);
    EXPECT_EQ(row->height, c.height);
    EXPECT_EQ(row->further_id, 0);
    EXPECT_EQ(row->kind, 0);
    EXPECT_EQ(row->value, 0u);
  }
  // Id 0 belongs to the end row and must not be found. 6000 lies just below the lowest id, while
  // 8400 lies inside the range 6001-8504 and is simply not in use.
  EXPECT_EQ(UiFindPicturePosition(0), nullptr);
  EXPECT_EQ(UiFindPicturePosition(6000), nullptr);
  EXPECT_EQ(UiFindPicturePosition(8400), nullptr);
  // The array has one row more than the count says, so reading at the index of the count is valid
  // and gives picture id 0.
  EXPECT_EQ(kUiPicturePositions[kUiPicturePositionCount].picture_id, 0);
}

// The whole table: 1140 rows, 970 placed at their offset, 166 centred and
// 4 base pictures, 18 with an offset, each id once inside 6001-8504, the
// further id, kind, reserved word and value 0 throughout.
TEST(UiLookups, PicturePositionsAreTheWholeTable) {
  ASSERT_EQ(kUiPicturePositionCount, 1140u);
  std::map<uint32_t, size_t> by_flags;
  std::set<uint16_t> ids;
  size_t offsets = 0;
  for (size_t i = 0; i < kUiPicturePositionCount; ++i) {
    const UiPicturePosition& row = kUiPicturePositions[i];
    SCOPED_TRACE(row.picture_id);
    // Counting by value lets the map comparison below catch a flags value outside the three
    // expected ones as well as a wrong count. The expected counts add up to the table: 970 + 166 +
    // 4 = 1140.
    ++by_flags[row.flags];
    EXPECT_TRUE(ids.insert(row.picture_id).second) << "given twice";
    EXPECT_GE(row.picture_id, 6001);
    EXPECT_LE(row.picture_id, 8504);
    EXPECT_GT(row.width, 0);
    EXPECT_GT(row.height, 0);
    EXPECT_EQ(row.further_id, 0);
    EXPECT_EQ(row.kind, 0);
    EXPECT_EQ(row.reserved, 0);
    EXPECT_EQ(row.value, 0u);
    // A row counts once when either coordinate differs from 0, so a picture moved along one axis
    // only is included.
    if (row.x != 0 || row.y != 0) ++offsets;
  }
  EXPECT_EQ(by_flags, (std::map<uint32_t, size_t>{{0, 970}, {0x50, 166}, {2, 4}}));
  EXPECT_EQ(offsets, 18u);
  // Every page picture of the previews is a centred whole-page picture.
  for (const uint16_t id : {6001, 6002, 6023, 6046, 7379, 7380}) {
    SCOPED_TRACE(id);
    const UiPicturePosition* row = UiFindPicturePosition(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->flags, 0x50u);
  }
}

// Tray regions over a table of our own: conditions, shifts, mirrored rows.
class UiTrayRegions : public ui_testing::UiPrinterTest {
 protected:
  // The base fixture runs first because the context is made from its printer. Both condition
  // settings start at 0, so a test that sets neither still has a known state.
  void SetUp() override {
    ui_testing::UiPrinterTest::SetUp();
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_TRUE(StgSetValue(ctx_, kA, 0));
    ASSERT_TRUE(StgSetValue(ctx_, kB, 0));
  }
  void TearDown() override {
    // The context goes before the printer it was made from. It is null when the set-up stopped
    // early, and TearDown runs even then.
    if (ctx_ != nullptr) UiDestroyContext(ctx_, 5);
    ui_testing::UiPrinterTest::TearDown();
  }
  static constexpr uint16_t kA = 10018;
  static constexpr uint16_t kB = 10090;
  StgContext* ctx_ = nullptr;
};

TEST_F(UiTrayRegions, FirstApplicableRowHoldingThePointWins) {
  // While B is 1 the row using this list moves by 100 across and 10 down: {40, 0, 50, 10} becomes
  // {140, 10, 150, 20}. The zero entry ends the list.
  static const UiHitOffset kShift[] = {{kB, 100, 10}, {0, 0, 0}};
  // The first two rows overlap so that order and conditions decide between them. With A at 1, (15,
  // 15) lies in both and 501 wins; (20, 15) is on the right edge of 501, which is outside, and
  // falls through to 502.
  const UiTrayHitRegion table[] = {
      {kUiTrayRegionKind, {10, 10, 20, 20}, kA, 501, 0, 0, nullptr},  // only while A is 1
      {kUiTrayRegionKind, {10, 10, 30, 30}, 0, 502, kB, 0, nullptr},  // only while B is 0
      {kUiTrayRegionKind, {-5, 0, -15, 10}, 0, 503, 0, 0, nullptr},   // mirrored
      {kUiTrayRegionKind, {40, 0, 50, 10}, 0, 504, 0, 0, kShift},     // moves while B is 1
      {kUiTrayRegionKind, {60, 10, 60, 20}, 0, 505, 0, 0, nullptr},   // empty
      {kUiTrayRegionKind, {80, 20, 70, 10}, 0, 506, 0, 0, nullptr},   // inverted
      {kUiTrayRegionKind, {0, 0, 200, 200}, 0, 0, 0, 0, nullptr},     // end row
  };
  struct Case {
    const char* name = "";
    uint64_t a = 0;
    uint64_t b = 0;
    POINT point{};
    uint16_t option = 0;  // 0: none
    RECT rect{};
  };
  // For the mirrored row the bounds still work by number: x must be at least -15 and below -5, so
  // the field called right is the inside edge. The end row spans (190, 190), which shows that its
  // option id of 0 stops the search before its rectangle is tried.
  const Case cases[] = {
      {.name = "A off skips its row", .point = {15, 15}, .option = 502, .rect = {10, 10, 30, 30}},
      {.name = "A on", .a = 1, .point = {15, 15}, .option = 501, .rect = {10, 10, 20, 20}},
      {.name = "right edge is outside",
       .a = 1,
       .point = {20, 15},
       .option = 502,
       .rect = {10, 10, 30, 30}},
      {.name = "left and top edges inside",
       .point = {10, 10},
       .option = 502,
       .rect = {10, 10, 30, 30}},
      {.name = "bottom edge outside", .point = {15, 30}},
      {.name = "B off its value", .b = 1, .point = {15, 15}},
      {.name = "mirrored row takes negative x",
       .point = {-10, 5},
       .option = 503,
       .rect = {-5, 0, -15, 10}},
      {.name = "mirrored row: right bound inside",
       .point = {-15, 5},
       .option = 503,
       .rect = {-5, 0, -15, 10}},
      {.name = "mirrored row: left bound outside", .point = {-5, 5}},
      {.name = "unshifted", .point = {45, 5}, .option = 504, .rect = {40, 0, 50, 10}},
      {.name = "shift moves the row away", .b = 1, .point = {45, 5}},
      {.name = "shifted", .b = 1, .point = {145, 15}, .option = 504, .rect = {140, 10, 150, 20}},
      {.name = "empty row", .point = {60, 15}},
      {.name = "inverted row", .point = {75, 15}},
      {.name = "the end row is never matched", .point = {190, 190}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings are written on every pass because the cases share one context; a value left by
    // the case before would switch rows on or off or move them.
    ASSERT_TRUE(StgSetValue(ctx_, kA, c.a));
    ASSERT_TRUE(StgSetValue(ctx_, kB, c.b));
    // -1 is a left edge that no expected rectangle has, so finding it unchanged after a miss shows
    // that the rectangle is written only for a match.
    RECT out{-1, -1, -1, -1};
    const UiTrayHitRegion* row = UiFindTrayHitRegion(ctx_, &out, c.point, table);
    if (c.option == 0) {
      EXPECT_EQ(row, nullptr);
      EXPECT_EQ(out.left, -1);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->option_id, c.option);
      // The caller gets the rectangle after the shift, but with its sides as the table gives them:
      // the mirrored row comes back as -5 to -15, not put in rising order.
      EXPECT_EQ(out.left, c.rect.left);
      EXPECT_EQ(out.top, c.rect.top);
      EXPECT_EQ(out.right, c.rect.right);
      EXPECT_EQ(out.bottom, c.rect.bottom);
    }
  }
  // A null table finds nothing, and the rectangle is optional. The last case left A and B at 0, so
  // (15, 15) lies in the row of option 502.
  EXPECT_EQ(UiFindTrayHitRegion(ctx_, nullptr, POINT{15, 15}, nullptr), nullptr);
  EXPECT_NE(UiFindTrayHitRegion(ctx_, nullptr, POINT{15, 15}, table), nullptr);
}

TEST_F(UiTrayRegions, ShippedTablesAnswerTheirRegions) {
  // Input trays: 13114 while 10018 reads 0, 13113 only while it reads 1.
  RECT out{};
  const UiTrayHitRegion* input = DlgGetInputTrayHitRegions(0);
  const UiTrayHitRegion* row = UiFindTrayHitRegion(ctx_, &out, POINT{123, 61}, input);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->option_id, 13114);
  EXPECT_EQ(UiFindTrayHitRegion(ctx_, &out, POINT{165, 80}, input), nullptr);
  // The same two points are asked again after the switch, so each row's condition is seen both
  // holding and failing.
  ASSERT_TRUE(StgSetValue(ctx_, kA, 1));
  EXPECT_EQ(UiFindTrayHitRegion(ctx_, &out, POINT{123, 61}, input), nullptr);
  row = UiFindTrayHitRegion(ctx_, &out, POINT{165, 80}, input);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->option_id, 13113);
  // The output table is its end row alone.
  EXPECT_EQ(UiFindTrayHitRegion(ctx_, &out, POINT{0, 0}, DlgGetOutputTrayHitRegions(0)), nullptr);
}

}  // namespace

namespace {

// The labels over the printer's context: the painter answers 1 for the
// label it paints (a control without window paints nothing but is taken).
class UiTrayLabels : public UiTrayRegions {};

TEST_F(UiTrayLabels, EraseAndPaintReachThePainterOfAShownLabel) {
  StgControlDef controls[4]{};
  controls[0].control_id = 9999;  // shown, not a tray label
  controls[1].control_id = 2412;  // tray 1, hidden
  controls[1].state = kStgControlHidden;
  controls[2].control_id = 2413;  // tray 2
  controls[3].control_id = 2787;  // tray 25, after 2413 in the table
  StgDialogDef page{};
  page.id = 1002;
  page.controls = controls;
  page.control_count = 4;
  // This page shares the controls array and only stops earlier: a count of 2 leaves the control
  // that is no tray label and the hidden label, so nothing can be painted.
  StgDialogDef hidden_only = page;
  hidden_only.control_count = 2;

  struct Case {
    const char* name = "";
    const StgDialogDef* page = nullptr;
    const StgControlDef* control = nullptr;
    UINT message = 0;
    bool painted = false;
  };
  // Without a control, the erase message searches the page for a shown label, and the paint
  // message does nothing. With a control, it must be in the label table and not hidden; the
  // message then no longer decides.
  const Case cases[] = {
      {.name = "erase takes the first shown label in table order",
       .page = &page,
       .message = WM_ERASEBKGND,
       .painted = true},
      {.name = "erase with no shown label", .page = &hidden_only, .message = WM_ERASEBKGND},
      {.name = "erase without a page", .message = WM_ERASEBKGND},
      {.name = "paint without a control", .page = &page, .message = WM_PAINT},
      {.name = "a hidden control", .page = &page, .control = &controls[1], .message = WM_PAINT},
      {.name = "a control not in the table",
       .page = &page,
       .control = &controls[0],
       .message = WM_PAINT},
      {.name = "a given control keeps its message",
       .page = &page,
       .control = &controls[3],
       .message = WM_ERASEBKGND,
       .painted = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UiPaintFirstTrayLabel(ctx_, c.page, c.control, c.message), c.painted ? 1 : 0);
  }
}

class UiControlHelp : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    ui_testing::UiPrinterTest::SetUp();
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    // DWLP_USER lies in the window's extra bytes, so the class has to reserve the dialog's share;
    // without it the context pointer set on the page window could not be stored.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = u"TavoHelpPage";
    RegisterClassW(&wc);
  }
  void TearDown() override {
    // The windows go first: a class cannot be unregistered while windows of it exist, and the page
    // window holds a pointer to the context destroyed below.
    platform::user::DestroyThreadWindows();
    UnregisterClassW(u"TavoHelpPage", nullptr);
    if (ctx_ != nullptr) UiDestroyContext(ctx_, 5);
    ui_testing::UiPrinterTest::TearDown();
  }
  StgContext* ctx_ = nullptr;
};

TEST_F(UiControlHelp, AsksForTheControlsTopicAndSkipsHiddenControls) {
  // A page of the context with a group box and another control.
  auto* page = const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, 1001));
  ASSERT_NE(page, nullptr);
  StgControlDef* group = nullptr;
  StgControlDef* plain = nullptr;
  // Takes the first group box, type 0x04, and the first control of another type, so that help is
  // shown to work for both.
  for (size_t i = 0; i < page->control_count; ++i) {
    auto* c = const_cast<StgControlDef*>(&page->controls[i]);
    if (c->type == 0x04 && group == nullptr) group = c;
    if (c->type != 0x04 && plain == nullptr) plain = c;
  }
  ASSERT_NE(group, nullptr);
  ASSERT_NE(plain, nullptr);
  HWND page_window = CreateWindowExW(0, u"TavoHelpPage", u"", WS_POPUP, 0, 0, 100, 100, nullptr,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(page_window, nullptr);
  // UiShowControlHelp is given only windows and a message. The pointer stored here leads from the
  // page window to the context, and the window fields set below tie the handles to their page and
  // control records.
  SetWindowLongPtrW(page_window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx_));
  page->window = page_window;
  HWND group_window = CreateWindowExW(0, u"TavoHelpPage", u"", WS_CHILD, 0, 0, 10, 10, page_window,
                                      nullptr, nullptr, nullptr);
  HWND plain_window = CreateWindowExW(0, u"TavoHelpPage", u"", WS_CHILD, 0, 0, 10, 10, page_window,
                                      nullptr, nullptr, nullptr);
  group->window = group_window;
  plain->window = plain_window;
  // Two different topics, so each recorded line tells which control was asked about.
  group->help_id = 4141;
  plain->help_id = 4242;
  const std::string file = platform::user::Quoted(InstGetHelpFilePath(ctx_));
  // Two quote marks alone would mean an empty path, and the expected lines below would then say
  // nothing about the help file.
  ASSERT_NE(file, "\"\"");

  ui_testing::ScopedEventLines help;
  UiShowControlHelp(page_window, plain_window, WM_HELP);
  UiShowControlHelp(page_window, group_window, WM_CONTEXTMENU);
  // This call and the ones after it must add no line: no page, no control, the page given as its
  // own control, and a control that was answered above but is now hidden.
  UiShowControlHelp(nullptr, plain_window, WM_HELP);
  UiShowControlHelp(page_window, nullptr, WM_HELP);
  UiShowControlHelp(page_window, page_window, WM_HELP);  // not a control of the page
  plain->state = kStgControlHidden;
  UiShowControlHelp(page_window, plain_window, WM_HELP);
  // Comparing the whole list checks the order and also that the six calls left two lines. The
  // message picks the kind of request: WM_HELP gives wm_help and WM_CONTEXTMENU gives contextmenu.
  EXPECT_EQ(help.lines, (std::vector<std::string>{"help " + file + " wm_help 4242",
                                                  "help " + file + " contextmenu 4141"}));
  // The records belong to the context, which outlives the windows in TearDown, so the handles are
  // cleared before they go stale.
  page->window = nullptr;
  group->window = nullptr;
  plain->window = nullptr;
}

TEST_F(UiControlHelp, HelpFileIsTheLanguageLibraryWithHlpWithoutPrinterData) {
  const std::u16string path = InstGetHelpFilePath(ctx_);
  // Guards the next line: for a path shorter than four characters, size() - 4 would wrap round and
  // substr would throw.
  ASSERT_GT(path.size(), 4u);
  EXPECT_EQ(path.substr(path.size() - 4), u".hlp");
  // rfind with position 0 can match only at the start, so this asks whether the path begins with
  // the driver directory.
  EXPECT_EQ(path.rfind(EnvGetDriverDirectory(ctx_), 0), 0u);
  EXPECT_EQ(std::u16string(InstGetHelpFilePath(nullptr)), u"");
}

}  // namespace
