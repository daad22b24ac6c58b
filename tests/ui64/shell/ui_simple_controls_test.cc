// The simple control types over the rules printer: static texts formatted
// with the setting's value, check boxes and radio buttons in step with
// their settings, the two-part button's text and the linked steps of an
// auto-repeat button.
#include "ui64/shell/ui_simple_controls.h"

#include <gtest/gtest.h>

#include <array>

#include "common/dsc/queries.h"
#include "tests/ui64/shell/ui_controls_fixture.h"

namespace {

using ui_testing::kHdd;
using ui_testing::kLct1;

constexpr uint32_t kCopies = 12;  // numeric 1..999
constexpr uint32_t kDuplex = 16;  // the radio list
constexpr uint32_t kPlain = 98;   // numbers without a value list

// The tests call the control handlers directly instead of sending messages, so each answer and
// each changed value comes from the one handler under test. Add puts a control on the page and,
// when a setting id is given, ties it to that setting.
class UiSimpleControls : public ui_testing::UiControlsTest {};

// Each option of the setting has its code as string id. The handler picks the last option that has
// a string, but fills %d with the setting's current value: with 5702 set, the string of 5703 gives
// "C 5702", not "C 5703".
TEST_F(UiSimpleControls, StaticTextShowsTheLastEnabledOptionWithText) {
  // The radio list's options: one-sided, top binding, left binding.
  struct Case {
    const char* name = "";
    std::map<uint32_t, std::u16string> strings{};
    // False clears the control's item after Add, so there is no value to read and the number falls
    // back to 0.
    bool bound_item = true;
    std::u16string shown{};
  };
  // In the last row %s has no matching argument and leaves nothing between the brackets, %u takes
  // 5702 and %% becomes one percent sign.
  const Case cases[] = {
      {.name = "the last one wins",
       .strings = {{5701, u"A %d"}, {5702, u"B %d"}, {5703, u"C %d"}},
       .shown = u"C 5702"},
      {.name = "an empty last text is skipped",
       .strings = {{5701, u"A %d"}, {5702, u"B %d"}},
       .shown = u"B 5702"},
      {.name = "no item: formatted with 0",
       .strings = {{5701, u"A %d"}},
       .bound_item = false,
       .shown = u"A 0"},
      {.name = "no texts: unchanged", .shown = u"before"},
      // Only the conversions matching the one number are filled in.
      {.name = "a text item takes nothing",
       .strings = {{5703, u"[%s] %u %%"}},
       .shown = u"[] 5702 %"},
  };
  // Set once for all rows. The middle option is chosen so that the number shown differs from the
  // ids of the first and last strings, which tells the picked string from the formatted value.
  ASSERT_TRUE(StgSetOptionCode(ctx_, kDuplex, 5702));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<uint32_t, std::u16string> strings = c.strings;
    strings[9999] = u"x";  // a library is never empty
    UseStrings(strings);
    StgControlDef* text =
        Add({.key = 425, .control_id = 2101, .type = 0x01}, u"STATIC", 0, {0, 0, 80, 20}, kDuplex);
    ASSERT_NE(text, nullptr);
    if (!c.bound_item) text->bound_item = nullptr;
    // A marker text: the row without strings expects to find it untouched, the other rows expect
    // it replaced.
    SetWindowTextW(text->window, u"before");
    UiRefreshStaticText(ctx_, page_, text);
    EXPECT_EQ(Text(text->window), c.shown);
    // The page is emptied for the next row, which adds a control with the same id 2101; otherwise
    // two windows would answer to that id.
    DestroyWindow(text->window);
    page_->control_count = 0;
  }
  // A control without node keeps its text.
  StgControlDef* bare = Add({.control_id = 2102, .type = 0x01}, u"STATIC", 0, {0, 0, 80, 20});
  SetWindowTextW(bare->window, u"mine");
  EXPECT_EQ(UiRefreshStaticText(ctx_, page_, bare), 0);
  EXPECT_EQ(Text(bare->window), u"mine");
}

// "Last" follows the order of the option list, not the size of the codes: the booklet has the
// lowest code, 6327, and still wins over 6328 and 6329 while it is enabled.
TEST_F(UiSimpleControls, StaticTextSkipsADisabledOption) {
  // The duplex type's booklet is disabled without a duplex unit.
  constexpr uint32_t kDuplexType = 94;
  // All three options have a text in both rows, so only the disabled state of the booklet can move
  // the result on to "Short".
  UseStrings({{6329, u"Long"}, {6328, u"Short"}, {6327, u"Booklet"}});
  struct Case {
    const char* unit = "";
    std::u16string shown{};
  };
  const Case cases[] = {
      {.unit = "TDMSOURCEOPTIONTYPEDUPLEX_ON", .shown = u"Booklet"},
      {.unit = "TDMSOURCEOPTIONTYPEDUPLEX_OFF", .shown = u"Short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    Set(ui_testing::kDuplexUnit, c.unit);
    StgControlDef* text =
        Add({.control_id = 2101, .type = 0x01}, u"STATIC", 0, {0, 0, 80, 20}, kDuplexType);
    ASSERT_NE(text, nullptr);
    UiRefreshStaticText(ctx_, page_, text);
    EXPECT_EQ(Text(text->window), c.shown);
    DestroyWindow(text->window);
    page_->control_count = 0;
  }
}

// The handler compares the state the box shows with the setting and writes only when they are
// opposite 0 and 1. Checked over 0 writes 1 and answers 1; checked over 1 writes nothing and
// answers 0.
TEST_F(UiSimpleControls, CheckBoxCommandsOnlyChangeADifferentState) {
  // A setting of plain numbers (no value list) holds the box's 0 and 1.
  StgControlDef* box = Add({.key = 689, .control_id = 2101, .type = 0x16}, u"BUTTON",
                           BS_AUTOCHECKBOX, {0, 0, 80, 20}, kPlain);
  ASSERT_NE(box, nullptr);
  struct Case {
    const char* name = "";
    uint64_t value = 0;
    // The state the box is in when the command arrives. An automatic check box toggles itself
    // before it sends BN_CLICKED, so the handler sees the new state and not the old one.
    UINT shown = 0;
    int answer = 0;
    uint64_t after = 0;
  };
  const Case cases[] = {
      {.name = "checked over 0", .value = 0, .shown = BST_CHECKED, .answer = 1, .after = 1},
      {.name = "unchecked over 1", .value = 1, .shown = BST_UNCHECKED, .answer = 1, .after = 0},
      {.name = "checked over 1", .value = 1, .shown = BST_CHECKED, .answer = 0, .after = 1},
      {.name = "unchecked over 0", .value = 0, .shown = BST_UNCHECKED, .answer = 0, .after = 0},
      // Neither 0 nor 1: the box never decides.
      {.name = "checked over 2", .value = 2, .shown = BST_CHECKED, .answer = 0, .after = 2},
      {.name = "unchecked over 2", .value = 2, .shown = BST_UNCHECKED, .answer = 0, .after = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are set up again for each row, since a command that answers 1 has changed the
    // setting.
    ASSERT_TRUE(StgSetOptionCode(ctx_, kPlain, c.value));
    CheckDlgButton(page_window_, box->control_id, c.shown);
    // The layout of WM_COMMAND's wparam: the control id in the low word, the notification in the
    // high word.
    EXPECT_EQ(UiOnCheckBoxCommand(ctx_, page_, box, MAKELONG(2101, BN_CLICKED), 0), c.answer);
    EXPECT_EQ(Value(kPlain), c.after);
  }
  // The refresh shows the value; the next-value slot negates it.
  ASSERT_TRUE(StgSetOptionCode(ctx_, kPlain, 1));
  // The last row set the box to unchecked, so the check mark expected here has to come from the
  // refresh.
  UiRefreshCheckBox(ctx_, page_, box);
  EXPECT_EQ(IsDlgButtonChecked(page_window_, box->control_id), BST_CHECKED);
  // Called twice to cover both directions: 1 becomes 0, then 0 becomes 1, and each change answers
  // 1.
  EXPECT_EQ(UiToggleCheckValue(ctx_, page_, box, WM_LBUTTONUP, 0, 0), 1);
  EXPECT_EQ(Value(kPlain), 0u);
  EXPECT_EQ(UiToggleCheckValue(ctx_, page_, box, WM_LBUTTONUP, 0, 0), 1);
  EXPECT_EQ(Value(kPlain), 1u);
}

// A radio button carries no separate value: its control id is the option code it selects. Refresh
// checks the button whose id equals the setting, and the command writes the id into the setting.
TEST_F(UiSimpleControls, RadioButtonsStandForTheirControlIds) {
  // Control ids are 16 bits wide, so an option code must fit into them; a larger one would be cut
  // off by the cast and no longer match the setting.
  const auto simplex = static_cast<uint16_t>(Code("TDMDUPLEX_SIMPLEX"));
  const auto vertical = static_cast<uint16_t>(Code("TDMDUPLEX_VERTICAL"));
  StgControlDef* first = Add({.key = 425, .control_id = simplex, .type = 0x29}, u"BUTTON",
                             BS_AUTORADIOBUTTON, {0, 0, 80, 20}, kDuplex);
  StgControlDef* second = Add({.key = 425, .control_id = vertical, .type = 0x29}, u"BUTTON",
                              BS_AUTORADIOBUTTON, {0, 20, 80, 40}, kDuplex);
  // A button whose id is no option of the setting.
  StgControlDef* stray = Add({.key = 425, .control_id = 2999, .type = 0x29}, u"BUTTON",
                             BS_AUTORADIOBUTTON, {0, 40, 80, 60}, kDuplex);
  ASSERT_NE(stray, nullptr);
  ASSERT_TRUE(StgSetOptionCode(ctx_, kDuplex, simplex));
  // Each button is refreshed on its own, so each one has to compare its id with the setting; the
  // stray id 2999 matches nothing and stays unchecked.
  for (StgControlDef* c : {first, second, stray}) UiRefreshRadioButton(ctx_, page_, c);
  EXPECT_EQ(IsDlgButtonChecked(page_window_, simplex), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(page_window_, vertical), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(page_window_, 2999), BST_UNCHECKED);

  struct Case {
    const char* name = "";
    StgControlDef* button = nullptr;
    UINT shown = 0;
    int answer = 0;
    uint64_t after = 0;
  };
  // The rows build on each other, as the setting is not reset between them: the first two leave
  // simplex in place and only the third moves it to vertical. Keep this order.
  const Case cases[] = {
      {.name = "checked, already the value",
       .button = first,
       .shown = BST_CHECKED,
       .after = simplex},
      {.name = "unchecked, not the value",
       .button = second,
       .shown = BST_UNCHECKED,
       .after = simplex},
      {.name = "checked, another value",
       .button = second,
       .shown = BST_CHECKED,
       .answer = 1,
       .after = vertical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CheckDlgButton changes this one button and does not clear the others of the group, so the
    // handler has to judge by the button it is given.
    CheckDlgButton(page_window_, c.button->control_id, c.shown);
    EXPECT_EQ(UiOnRadioCommand(ctx_, page_, c.button, 0, 0), c.answer);
    EXPECT_EQ(Value(kDuplex), c.after);
  }
  // The third row left vertical in the setting, so getting simplex back shows that the call wrote
  // the first button's id.
  EXPECT_EQ(UiSelectRadioValue(ctx_, page_, first, WM_LBUTTONUP, 0, 0), 1);
  EXPECT_EQ(Value(kDuplex), simplex);
}

// The extra words start with a tag and the ids of the two strings; the init joins the strings with
// a space into the window text.
TEST_F(UiSimpleControls, TwoPartButtonJoinsItsStrings) {
  UseStrings({{501, u"Upper"}, {502, u"Lower"}});
  const std::array<uint16_t, 6> extra{kUiTwoPartTag, 501, 502, 0, 1, 0};
  StgControlDef* button = Add({.control_id = 2101, .type = 0x18, .extra = extra.data()}, u"BUTTON",
                              BS_OWNERDRAW, {0, 0, 120, 40});
  EXPECT_EQ(UiInitTwoPartButton(ctx_, page_, button), 1);
  EXPECT_EQ(Text(button->window), u"Upper Lower");
  // Another tag: nothing.
  const std::array<uint16_t, 6> other{4, 501, 502, 0, 0, 0};
  // Only the pointer is stored in the control, so the array has to outlive the calls that read it.
  // The string ids are still valid here, so the surviving text shows that the tag decides.
  button->extra = other.data();
  SetWindowTextW(button->window, u"same");
  EXPECT_EQ(UiInitTwoPartButton(ctx_, page_, button), 0);
  EXPECT_EQ(Text(button->window), u"same");
}

TEST_F(UiSimpleControls, OwnerDrawnButtonsMeasureTheirWindowAndSkipFocusLessActions) {
  StgControlDef* button =
      Add({.control_id = 2101, .type = 0x15}, u"BUTTON", BS_OWNERDRAW, {0, 0, 70, 24});
  MEASUREITEMSTRUCT measure{};
  measure.CtlType = ODT_BUTTON;
  measure.CtlID = 2101;
  // The structure starts zeroed, so 70 and 24 can only be the size of the button's window, taken
  // from the rectangle given to Add.
  EXPECT_EQ(
      UiDrawButton(ctx_, page_, button, WM_MEASUREITEM, 2101, reinterpret_cast<LPARAM>(&measure)),
      1);
  EXPECT_EQ(measure.itemWidth, 70u);
  EXPECT_EQ(measure.itemHeight, 24u);
  // Another control's item is not this button's.
  measure.CtlID = 2102;
  EXPECT_EQ(
      UiDrawButton(ctx_, page_, button, WM_MEASUREITEM, 2102, reinterpret_cast<LPARAM>(&measure)),
      0);
  // No drawing action: handled without drawing, the label word untouched.
  block_->button_label_id = 5;
  // itemAction stays 0, which means no ODA_ bit is set, and there is no device context either. The
  // handler must still answer 1 for its own button.
  DRAWITEMSTRUCT draw{};
  draw.CtlType = ODT_BUTTON;
  draw.CtlID = 2101;
  draw.hwndItem = button->window;
  EXPECT_EQ(UiDrawButton(ctx_, page_, button, WM_DRAWITEM, 2101, reinterpret_cast<LPARAM>(&draw)),
            1);
  EXPECT_EQ(block_->button_label_id, 5);
}

// The button's extra words are a tag, a row count and then pairs of a control id and a signed
// step. Each step is added to the linked setting and the sum is limited to its range: 998 + 10
// gives 999, 3 - 10 gives 1.
TEST_F(UiSimpleControls, LinkedStepsAreClampedToTheValueBlock) {
  // Copies run 1..999; the two edits of the button's rows.
  StgControlDef* copies =
      Add({.control_id = 2101, .type = 0x3F}, u"EDIT", 0, {0, 0, 60, 20}, kCopies);
  ASSERT_NE(copies, nullptr);
  struct Case {
    const char* name = "";
    uint64_t start = 0;
    int16_t step = 0;
    uint64_t after = 0;
  };
  const Case cases[] = {
      {.name = "one up", .start = 1, .step = 1, .after = 2},
      {.name = "one down", .start = 5, .step = -1, .after = 4},
      {.name = "past the maximum", .start = 998, .step = 10, .after = 999},
      {.name = "past the minimum", .start = 3, .step = -10, .after = 1},
      // A step of the largest size does not wrap around.
      {.name = "a huge step", .start = 999, .step = 32767, .after = 999},
      {.name = "a huge step down", .start = 1, .step = -32768, .after = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The step keeps its bit pattern in an unsigned word, so -1 is stored as 0xFFFF and must be
    // read back as signed. The second row names 2999, a control this test does not add, and must
    // not disturb the first.
    const std::array<uint16_t, 6> extra{kUiRepeatTag, 2, 2101, static_cast<uint16_t>(c.step),
                                        2999,         1};
    // The button itself is not on the page and has no window: the step needs only its extra words
    // and finds the edit 2101 through the page.
    StgControlDef button{.control_id = 2102, .type = 0x15, .extra = extra.data()};
    ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, c.start));
    EXPECT_EQ(UiStepLinkedValues(ctx_, page_, &button), 1);
    EXPECT_EQ(Value(kCopies), c.after);
  }
  // No rows, a negative row count, or another tag: nothing moves.
  ASSERT_TRUE(StgSetOptionCode(ctx_, kCopies, 7));
  // 0xFFFF is -1 when read as signed; taken as 65535 rows it would run far past the four words.
  for (const std::array<uint16_t, 4>& extra :
       {std::array<uint16_t, 4>{kUiRepeatTag, 0, 2101, 1},
        std::array<uint16_t, 4>{kUiRepeatTag, 0xFFFF, 2101, 1},
        std::array<uint16_t, 4>{3, 1, 2101, 1}}) {
    StgControlDef button{.control_id = 2102, .type = 0x15, .extra = extra.data()};
    EXPECT_EQ(UiStepLinkedValues(ctx_, page_, &button), 1);
  }
  // One check after the loop is enough: every step is +1, so wrong moves could not cancel out and
  // would leave more than 7.
  EXPECT_EQ(Value(kCopies), 7u);
  EXPECT_EQ(UiStepLinkedValues(ctx_, page_, nullptr), 0);
}

TEST_F(UiSimpleControls, AMinimumAboveTheMaximumWins) {
  // A description whose copies run from 50 to 10: the maximum applies
  // first, the minimum last.
  std::string text = stg_testing::DemoDescriptionText();
  const std::string from = "*NumericValue: 0 \"0 1 1 999 1 1 1\"";
  const size_t at = text.find(from);
  // Without a match, replace would be called with npos and throw.
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(), "*NumericValue: 0 \"0 20 50 10 1 1 1\"");
  HANDLE printer = stg_testing::InstallPrinter(
      {.name = u"Inverted", .data_file = u"INVERTED.DSC", .data_text = text});
  ASSERT_NE(printer, nullptr);
  StgContext* other = UiCreateSettingsContext(printer, printer, 0, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  StgControlDef* copies =
      Add({.control_id = 2101, .type = 0x3F}, u"EDIT", 0, {0, 0, 60, 20}, kCopies);
  ASSERT_NE(copies, nullptr);
  // The limits come from the control's bindings, so both are pointed at the second context, whose
  // copies have the inverted range. They must not be used once that context is destroyed.
  copies->bound_item = StgFindEntry(&other->tables, kCopies);
  copies->bound_node = DscFindNode(kCopies, other);
  const std::array<uint16_t, 4> extra{kUiRepeatTag, 1, 2101, 1};
  StgControlDef button{.control_id = 2102, .type = 0x15, .extra = extra.data()};
  // From 5 the step gives 6, which the maximum 10 leaves alone and the minimum raises to 50; from
  // 20 it gives 21, cut to 10 and then raised to 50; 70 goes the same way. The opposite order
  // would end at 10.
  for (uint64_t start : {5u, 20u, 70u}) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(StgSetOptionCode(other, kCopies, start));
    UiStepLinkedValues(other, page_, &button);
    EXPECT_EQ(StgGetOptionCode(other, kCopies), 50u);
  }
  // The context was created from this printer handle, so it is destroyed before the handle is
  // closed.
  UiDestroyContext(other, kStgReleaseFreeNow);
  ClosePrinter(printer);
}

}  // namespace
