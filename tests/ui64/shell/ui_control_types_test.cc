// The control-type table (order, lookups, the slots of the simple types and
// the pending ones of the list, edit and tab types), the button label table
// and the point search.
#include "ui64/shell/ui_control_types.h"

#include <gtest/gtest.h>

#include <iterator>

#include "tests/ui64/shell/ui_controls_fixture.h"
#include "ui64/shell/ui_edit_controls.h"
#include "ui64/shell/ui_list_controls.h"
#include "ui64/shell/ui_tree_tab_controls.h"
#include "ui64/shell/ui_control_proc.h"
#include "ui64/shell/ui_scroll_controls.h"
#include "ui64/shell/ui_simple_controls.h"

namespace {

// Checks the control-type table, the button label table and the point search against values
// written out by hand. The first two tests need no window or context; the later ones take a page,
// a context and a state block from UiControlsTest and put real child windows on the page with Add.
// The cases sit in local arrays, where a row may leave out what stays null or zero. The label
// tests watch block_->button_label_id, the word that the set, clear and init functions leave
// behind.
TEST(UiControlTypes, RowsStandInTheirOrderAndEachCodeFindsItsRow) {
  constexpr uint16_t kOrder[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x15, 0x18, 0x16,
                                 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31,
                                 0x32, 0x3D, 0x3E, 0x3F, 0x17, 0x40, 0x41, 0x51, 0x52,
                                 0x53, 0x54, 0x55, 0x65, 0x66, 0x68, 0x69};
  size_t count = 0;
  const UiControlType* rows = UiGetControlTypeRows(&count);
  // Stops the test on a mismatch, because the loop reads kOrder[i] up to count and a longer table
  // would run past the 34 codes.
  ASSERT_EQ(count, std::size(kOrder));
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].type, kOrder[i]);
    // Comparing addresses shows that the lookup answers with the table's own row. It also rules
    // out a code that stands twice, since one lookup cannot give both rows.
    EXPECT_EQ(UiFindControlType(kOrder[i]), &rows[i]);
    // Every row subclasses; only the button rows with their own procedure.
    const bool button = kOrder[i] == 0x15 || kOrder[i] == 0x18;
    EXPECT_EQ(rows[i].window_proc, button ? UiButtonWndProc : UiControlWndProc);
  }
  // Several of these codes touch known ones: 0x07 follows 0x06, 0x67 lies between 0x66 and 0x68,
  // and 0x6A is one past 0x69. A lookup that tested a range instead of the exact code would fail
  // here.
  for (uint16_t unknown : {0x00, 0x07, 0x14, 0x19, 0x50, 0x56, 0x67, 0x6A, 0xFFFF}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(UiFindControlType(unknown), nullptr);
  }
}

TEST(UiControlTypes, SlotsOfEachKind) {
  // Every slot starts as null and the loop compares all five, so a slot left out of a case checks
  // that the row has none. Type 0x31 names no refresh and must therefore have a null one.
  struct Case {
    uint16_t type = 0;
    UiNextValueSlot next = nullptr;
    UiControlSlot init = nullptr;
    UiControlSlot refresh = nullptr;
    UiCommandSlot command = nullptr;
    UiMessageSlot message = nullptr;
  };
  const Case cases[] = {
      {.type = 0x01, .refresh = UiRefreshStaticText},
      {.type = 0x66, .refresh = UiRefreshStaticText},
      {.type = 0x02, .next = UiStepToNextValue, .refresh = UiRefreshPictureControl},
      {.type = 0x03, .next = UiStepToNextValue, .refresh = UiRefreshPictureImage},
      {.type = 0x15,
       .init = UiInitLabelButton,
       .refresh = UiRefreshStaticText,
       .command = UiOnButtonCommand,
       .message = UiDrawButton},
      {.type = 0x18,
       .init = UiInitTwoPartButton,
       .refresh = UiRefreshStaticText,
       .command = UiOnButtonCommand,
       .message = UiDrawButton},
      {.type = 0x16,
       .next = UiToggleCheckValue,
       .refresh = UiRefreshCheckBox,
       .command = UiOnCheckBoxCommand},
      {.type = 0x29,
       .next = UiSelectRadioValue,
       .refresh = UiRefreshRadioButton,
       .command = UiOnRadioCommand},
      {.type = 0x17,
       .init = UiInitSpinScrollBar,
       .refresh = UiRefreshSpinScrollBar,
       .message = UiOnSpinScrollMessage},
      {.type = 0x51,
       .init = UiInitSpinScrollBar,
       .refresh = UiRefreshSpinScrollBar,
       .message = UiOnSpinScrollMessage},
      {.type = 0x52,
       .init = UiInitSliderScrollBar,
       .refresh = UiRefreshSliderScrollBar,
       .message = UiOnSliderMessage},
      {.type = 0x54,
       .init = UiInitSliderScrollBar,
       .refresh = UiRefreshReversedSlider,
       .message = UiOnSliderMessage},
      {.type = 0x55,
       .init = UiInitTrackbar,
       .refresh = UiRefreshTrackbar,
       .message = UiOnTrackbarScroll},
      {.type = 0x2A,
       .init = UiFillListBox,
       .refresh = UiSelectListBoxItem,
       .command = UiOnListBoxCommand},
      {.type = 0x30,
       .init = UiFillComboBox,
       .refresh = UiSelectOwnerDrawCombo,
       .command = UiOnComboCommand,
       .message = UiDrawComboItem},
      {.type = 0x31,
       .init = UiFillOwnerDrawList,
       .command = UiOnListBoxCommand,
       .message = UiDrawIconListItem},
      {.type = 0x32,
       .init = UiFillFavouritesList,
       .command = UiOnFavouritesCommand,
       .message = UiDrawFavouritesItem},
      {.type = 0x3F,
       .init = UiInitNumericEdit,
       .refresh = UiRefreshNumericEdit,
       .command = UiOnNumericEditCommand,
       .message = UiOnNumericEditMessage},
      {.type = 0x68, .init = UiInitTabControl, .message = UiOnTabMessage},
      {.type = 0x69, .init = UiFillSettingsTree, .message = UiOnSettingsTreeMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const UiControlType* row = UiFindControlType(c.type);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->next_value, c.next);
    EXPECT_EQ(row->init, c.init);
    EXPECT_EQ(row->refresh, c.refresh);
    EXPECT_EQ(row->command, c.command);
    EXPECT_EQ(row->message, c.message);
  }
  // The plain combo's refresh waits for the combo handlers.
  EXPECT_NE(UiFindControlType(0x2B)->refresh, nullptr);
}

class UiButtonLabels : public ui_testing::UiControlsTest {};

TEST_F(UiButtonLabels, TheLabelWordFollowsTheTable) {
  size_t count = 0;
  const UiButtonLabel* table = UiGetButtonLabelTable(&count);
  ASSERT_EQ(count, kUiButtonLabelCount);
  // The count leaves out a closing row with control id 0, so index count is still inside the
  // array. Code that walks the table up to that id needs the row to stay last.
  EXPECT_EQ(table[count].control_id, 0);
  struct Case {
    uint16_t control_id = 0;
    uint16_t word = 0;
  };
  // An id without a row, such as 2001, gives 0, which is not the same as a row that holds
  // kUiNoButtonLabel, as 2002 does. Id 0 must give 0 as well, although it equals the id of the
  // closing row.
  const Case cases[] = {
      {.control_id = 2001, .word = 0},      {.control_id = 2002, .word = kUiNoButtonLabel},
      {.control_id = 3115, .word = 0xFFFF}, {.control_id = 2003, .word = 13187},
      {.control_id = 2140, .word = 13191},  {.control_id = 2803, .word = 13196},
      {.control_id = 0, .word = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control_id);
    // No case expects 77, so a set call that leaves the word untouched fails, even for the ids
    // whose answer is 0.
    block_->button_label_id = 77;
    const StgControlDef control{.control_id = c.control_id};
    UiSetButtonLabelId(ctx_, &control);
    EXPECT_EQ(block_->button_label_id, c.word);
    UiClearButtonLabelId(ctx_);
    EXPECT_EQ(block_->button_label_id, 0);
  }
  // Without a state block nothing happens.
  UiSetButtonLabelId(nullptr, nullptr);
}

TEST_F(UiButtonLabels, InitSetsTheLabelTextOnlyForARow) {
  struct Case {
    uint16_t control_id = 0;
    std::u16string text;
  };
  const Case cases[] = {
      {.control_id = 2001, .text = u"kept"},       // no row
      {.control_id = 2002, .text = u""},           // a row without text
      {.control_id = 2003, .text = u"Change..."},  // the string of the resource library
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control_id);
    StgControlDef* button =
        Add({.control_id = c.control_id, .type = 0x15}, u"BUTTON", 0, {0, 0, 60, 20});
    ASSERT_NE(button, nullptr);
    // Add has already run the control through UiInitControl, so the text is put in place only now
    // and the init function is called directly. What the window holds afterwards comes from that
    // one call.
    SetWindowTextW(button->window, u"kept");
    EXPECT_EQ(UiInitLabelButton(ctx_, page_, button), 1);
    EXPECT_EQ(Text(button->window), c.text);
    EXPECT_EQ(block_->button_label_id, 0);
  }
}

class UiPointSearch : public ui_testing::UiControlsTest {};

TEST_F(UiPointSearch, TheLastShownControlUnderThePointWins) {
  // The page's window stands at (40, 30) of the screen.
  StgControlDef* low = Add({.control_id = 2101, .type = 0x01}, u"STATIC", 0, {0, 0, 100, 50});
  // Rectangles give left, top, right and bottom edges on the page, so low covers x 0 to 99 and
  // high x 50 to 99. On the screen that is x 40 to 139 and x 90 to 139, both with y 30 to 79.
  StgControlDef* high = Add({.control_id = 2102, .type = 0x01}, u"STATIC", 0, {50, 0, 100, 50});
  // Add fills the slots in order and the count only grows, so a non-null high means that low got
  // its slot too.
  ASSERT_NE(high, nullptr);
  struct Case {
    const char* name = "";
    int x = 0;
    int y = 0;
    uint16_t high_state = 0;
    const StgControlDef* found = nullptr;
  };
  // Screen point (95, 40) is page point (55, 10), which lies in both controls, so it shows which
  // one is preferred. Point (140, 40) is page x 100, one past the last column.
  const Case cases[] = {
      {.name = "top-left corner", .x = 40, .y = 30, .found = low},
      {.name = "the later control", .x = 95, .y = 40, .found = high},
      {.name = "the later one hidden", .x = 95, .y = 40, .high_state = 1, .found = low},
      {.name = "greyed is still found", .x = 95, .y = 40, .high_state = 4, .found = high},
      {.name = "right edge excluded", .x = 140, .y = 40, .found = nullptr},
      {.name = "bottom edge excluded", .x = 60, .y = 80, .found = nullptr},
      {.name = "last pixel", .x = 139, .y = 79, .found = high},
      {.name = "outside", .x = 10, .y = 10, .found = nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    high->state = c.high_state;
    EXPECT_EQ(UiFindControlAtPoint(page_, c.x, c.y), c.found);
  }
  high->state = 0;
  EXPECT_EQ(UiFindControlAtPoint(nullptr, 40, 30), nullptr);
  // A control without window is never found.
  HWND w = low->window;
  // Only low covers screen point (40, 30), so with its handle gone there is no other control to
  // answer.
  low->window = nullptr;
  EXPECT_EQ(UiFindControlAtPoint(page_, 40, 30), nullptr);
  low->window = w;
}

}  // namespace
