// Setting access of the shell: display texts, the description queries that
// hide, grey and lock controls, changed-setting programs, the control-event
// fan-out, credentials and the fixed switches.
#include "ui64/shell/ui_setting_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dsc/evaluator.h"
#include "common/env/resource_strings.h"
#include "common/stg/group_handlers.h"
#include "common/stg/group_rows.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/system/module.h"
#include "tests/ui64/shell/ui_rules_fixture.h"
#include "ui64/shell/ui_item_attributes.h"
#include "ui64/shell/ui_rule_actions.h"

namespace {

using ui_testing::kDuplexUnit;
using ui_testing::kHdd;
using ui_testing::kLct1;
using ui_testing::kMachineColor;

// Taking a std::u16string lets u16 literals and null-terminated WCHAR buffers convert on the way
// in; a buffer is read only up to its first null.
std::string Utf8(const std::u16string& s) { return Utf16ToUtf8(s); }

// Every number from 0 to 9 is asked so that the neighbours 0 and 2 are covered too. The largest
// 32-bit number checks that an argument far outside that range also answers 0.
TEST(UiFixedSwitches, OnlySwitchOneIsOn) {
  for (uint32_t n = 0; n <= 9; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(UiIsFeatureSwitchOn(n), n == 1 ? 1 : 0);
  }
  EXPECT_EQ(UiIsFeatureSwitchOn(0xffffffffu), 0);
  EXPECT_EQ(UiGetStaticFeatureSwitch(), 0);
}

// Rows are meant to be tried in order, so a code already remapped could match again further down.
// With rows A to B and then B to C, A would end as C, so the pair loop forbids it for the whole
// table and names both rows on failure.
TEST(UiTextRemap, RowsAreAppliedInOrderAndNeverChain) {
  const UiTextRemap* table = UiGetTextRemapTable();
  // A row with code 0 ends the table and is not counted in kUiTextRemapCount, so a real row must
  // not use code 0.
  size_t rows = 0;
  while (table[rows].code != 0) ++rows;
  EXPECT_EQ(rows, kUiTextRemapCount);
  // A row whose target were a later row's code would be remapped twice.
  for (size_t i = 0; i < rows; ++i)
    for (size_t j = i + 1; j < rows; ++j)
      EXPECT_NE(table[i].string_id, table[j].code) << "row " << i << " feeds row " << j;
  struct Case {
    uint32_t code = 0;
    uint32_t shown = 0;
  };
  // Two codes may share a target, as 2669 and 2672 both give 92. 5702 comes back unchanged, and so
  // does 0, although the table's end row carries that code.
  const Case cases[] = {
      {.code = 2284, .shown = 261},   {.code = 2669, .shown = 92},
      {.code = 2672, .shown = 92},    {.code = 2132, .shown = 60405},
      {.code = 2001, .shown = 13376}, {.code = 3171, .shown = 13495},
      {.code = 5702, .shown = 5702},  {.code = 0, .shown = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(UiRemapDisplayCode(c.code), c.shown);
  }
}

// A context starts here without a resource library. Tests that expect worded texts call
// LoadStrings first; those that don't see bare numbers or the fallback text.
class UiSettingAccess : public ui_testing::UiRulesTest {
 protected:
  // The demo strings, as the printer's resource library.
  void LoadStrings() {
    std::filesystem::create_directories(root_.Host("c/drivers"));
    // Without overwrite_existing, copy_file would throw if the library were already in the test
    // root.
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"),
                               std::filesystem::copy_options::overwrite_existing);
    // The library goes into whatever context ctx_ points to at this moment, so a test that swaps
    // in another context has to swap before it calls LoadStrings.
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
  }
  std::string String(uint32_t id) {
    WCHAR text[128] = {};
    EnvLoadString(ctx_, id, text, std::size(text), TRUE);
    return Utf8(text);
  }
  std::string Display(uint32_t id, size_t capacity = 128) {
    // The buffer is filled with '#' so that a missing terminator shows up as stray characters
    // instead of passing by luck. The capacity counts the terminating null: with 6, "0.85 inch"
    // comes back as "0.85 ", five characters and the null.
    std::u16string text(capacity, u'#');
    // This expects success, so settings with nothing to show must be asked through
    // UiValueToDisplayText directly.
    EXPECT_EQ(UiValueToDisplayText(ctx_, id, text.data(), capacity), 1) << id;
    return Utf8(text.c_str());
  }
};

TEST_F(UiSettingAccess, DisplayTextByNodeKind) {
  LoadStrings();
  UiInitItemAttributes(ctx_);                           // tdmMarginOdd is shown in display units
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmDspUnit, 0));  // metric display
  StgSetLengthFromDisplayUnits(ctx_, kStgIdMarginOdd, 215);
  // The round trip is asserted first, so that a wrong text below can't be caused by a length that
  // was stored wrongly. In metric display one unit is a tenth of a millimetre, hence 215 for 21.5
  // mm.
  ASSERT_EQ(StgGetLengthInDisplayUnits(ctx_, kStgIdMarginOdd, 0), 215);
  ASSERT_TRUE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdFormName), u"Floor 3"));
  Set(kStgIdDuplex, "TDMDUPLEX_VERTICAL");
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdCopies, 42));
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdHFFontPoint, 12));
  Set(kStgIdCollate, "TDMCOLLATE_TRUE");
  struct Case {
    const char* what = "";
    uint32_t id = 0;
    std::string text;
  };
  const Case cases[] = {
      {.what = "list", .id = kStgIdDuplex, .text = "Two-sided, top binding"},
      {.what = "on/off", .id = kStgIdCollate, .text = String(370)},
      // Its node's unit is the unit-name string, which names the display
      // unit (with its own blank).
      {.what = "display-unit length", .id = kStgIdMarginOdd, .text = "21.5 mm"},
      {.what = "number with a percent unit", .id = kStgIdScaleH, .text = "100 %"},
      {.what = "number", .id = kStgIdCopies, .text = "42"},
      {.what = "number with its node's unit", .id = kStgIdHFFontPoint, .text = "12 pt"},
      {.what = "text", .id = kStgIdFormName, .text = "Floor 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Display(c.id), c.text);
  }
  // The same length in inches names inches: 215 tenths of a millimetre
  // are 0.846 inches, shown to the hundredth.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmDspUnit, 1));
  // Only the display unit was changed, not the stored length. 21.5 / 25.4 is 0.846 inches or 84.6
  // hundredths, which rounds up to 85; plain truncation would give 84.
  ASSERT_EQ(StgGetLengthInDisplayUnits(ctx_, kStgIdMarginOdd, 0), 85);
  EXPECT_EQ(Display(kStgIdMarginOdd), "0.85 inch");
  // A buffer too small for the unit keeps the number whole.
  EXPECT_EQ(Display(kStgIdMarginOdd, 6), "0.85 ");
  // The on/off case above took its expected text from string 370 itself, so it would also hold if
  // both sides were empty. This pins the actual wording.
  EXPECT_EQ(String(370), "On");
  Set(kStgIdCollate, "TDMCOLLATE_FALSE");
  EXPECT_EQ(Display(kStgIdCollate), "Off") << "both of its option codes are non-zero";
  // No node: a text is the string itself (the versions); anything else
  // has nothing to show.
  ASSERT_EQ(Node(kStgIdSystemVersion), nullptr);
  ASSERT_TRUE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdSystemVersion), u"2.41"));
  EXPECT_EQ(Display(kStgIdSystemVersion), "2.41");
  WCHAR text[16] = u"keep";
  EXPECT_EQ(UiValueToDisplayText(ctx_, kStgIdBuiltInFunc, text, std::size(text)), 0);
  // The duplex setting does have a text, so the 0 comes from the null buffer alone, even though a
  // capacity of 16 is claimed.
  EXPECT_EQ(UiValueToDisplayText(ctx_, kStgIdDuplex, nullptr, 16), 0);
}

// A number is followed by its node's unit string and nothing else: a
// display-unit length whose node names no unit reads as the number alone.
TEST_F(UiSettingAccess, ALengthTakesOnlyTheUnitItsNodeNames) {
  std::string text = stg_testing::DemoDescriptionText();
  // The trailing blank is part of the search text, so that a longer number beginning with 153
  // can't match.
  const std::string named = "*OpenUI *TVX_IDC_INIT_CONTROL31: Numeric\n*NumericValue: 153 ";
  const size_t at = text.find(named);
  // If the demo description is reworded, the test must stop here: a replace at npos would throw.
  ASSERT_NE(at, std::string::npos);
  // Only the odd margin loses its unit. The even margin keeps its own and serves as the
  // comparison, which shows that the missing unit belongs to the node and not to the context.
  text.replace(at, named.size(), "*OpenUI *TVX_IDC_INIT_CONTROL31: Numeric\n*NumericValue: 0 ");
  HANDLE bare =
      stg_testing::InstallPrinter({.name = u"Bare", .data_file = u"BARE.DSC", .data_text = text});
  ASSERT_NE(bare, nullptr);
  StgContext* ctx = UiCreateSettingsContext(bare, bare, 0, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  // The fixture's helpers work on ctx_, so the second context takes its place while they run, and
  // the local ctx keeps the fixture's own.
  std::swap(ctx, ctx_);
  LoadStrings();
  UiInitItemAttributes(ctx_);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmDspUnit, 0));
  StgSetLengthFromDisplayUnits(ctx_, kStgIdMarginOdd, 215);
  StgSetLengthFromDisplayUnits(ctx_, kStgIdMarginEven, 215);
  const std::string odd = Display(kStgIdMarginOdd);
  const std::string even = Display(kStgIdMarginEven);
  // Both texts are already held as strings, so the contexts can change back: the fixture gets its
  // own again and the local ctx is the one to destroy. That happens before its printer handle is
  // closed.
  std::swap(ctx, ctx_);
  UiDestroyContext(ctx, kStgReleaseFreeNow);
  ClosePrinter(bare);
  EXPECT_EQ(odd, "21.5");
  EXPECT_EQ(even, "21.5 mm");
}

TEST_F(UiSettingAccess, StampKindsOfANodeWithoutKind) {
  LoadStrings();
  // The stamp kind's node copies a member without a node: it has no kind.
  ASSERT_NE(Node(kStgIdWmKind), nullptr);
  // The kind is held in the low byte, so the mask keeps other bits of the field from being taken
  // for one.
  ASSERT_EQ(DscLoad<DscNode>(Node(kStgIdWmKind)).kind & 0xff, 0);
  struct Case {
    uint64_t kind = 0;
    std::u16string text;
  };
  // The texts for 1 to 3 are Japanese even with the US library loaded. The first two contain
  // half-width katakana, so these literals must be kept character for character.
  const Case cases[] = {
      {.kind = 1, .text = u"文字ｽﾀﾝﾌﾟ"},
      {.kind = 2, .text = u"ｲﾒｰｼﾞｽﾀﾝﾌﾟ"},
      {.kind = 3, .text = u"合成"},
      {.kind = 4, .text = u"None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, c.kind));
    EXPECT_EQ(Display(kStgIdWmKind), Utf8(c.text));
  }
}

TEST_F(UiSettingAccess, LengthsFollowTheDisplayUnitAndDecimalComma) {
  UiInitItemAttributes(ctx_);
  struct Case {
    uint64_t unit = 0;      // tdmDspUnit: 0 mm, 1 inch
    uint64_t language = 0;  // tdmLanguageID: 2-15 write a decimal comma
    int32_t length = 0;     // in display units
    const char* text = "";
  };
  // A millimetre length carries one decimal and an inch length two, so 215 reads 21.5 and 1234
  // reads 12,34. The value 7 checks the leading zero. Languages 2 and 15 are the two ends of the
  // decimal comma range, and 1 lies just below it.
  const Case cases[] = {
      {.unit = 0, .language = 1, .length = 215, .text = "21.5"},
      {.unit = 0, .language = 2, .length = 215, .text = "21,5"},
      {.unit = 1, .language = 1, .length = 85, .text = "0.85"},
      {.unit = 1, .language = 15, .length = 1234, .text = "12,34"},
      {.unit = 0, .language = 1, .length = 7, .text = "0.7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The unit has to be set before the length, because the length is given in display units: 85
    // means 8.5 mm under one unit and 0.85 inch under the other.
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmDspUnit, c.unit));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdLanguageID, c.language));
    StgSetLengthFromDisplayUnits(ctx_, kStgIdMarginOdd, c.length);
    ASSERT_EQ(StgGetLengthInDisplayUnits(ctx_, kStgIdMarginOdd, 0), c.length);
    // No resource library is loaded in this test, so the number stands without a unit name; with
    // the strings loaded the same 215 reads "21.5 mm".
    EXPECT_EQ(Display(kStgIdMarginOdd), c.text);
  }
}

TEST_F(UiSettingAccess, MissingStringsAndShortBuffers) {
  // Without a resource library no code has a string.
  Set(kStgIdDuplex, "TDMDUPLEX_VERTICAL");
  EXPECT_EQ(Display(kStgIdDuplex),
            std::to_string(Code("TDMDUPLEX_VERTICAL")) + " is not string-ID");
  // The text is cut to the buffer and always terminated.
  UiInitItemAttributes(ctx_);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmDspUnit, 0));
  StgSetLengthFromDisplayUnits(ctx_, kStgIdMarginOdd, 215);
  // Three characters hold "21" and the null, so the cut falls just before the decimal point.
  EXPECT_EQ(Display(kStgIdMarginOdd, 3), "21");
  // 5702 is the option code that begins the fallback text; its four digits and the null fill the
  // buffer exactly. With a capacity of 1 only the null fits.
  EXPECT_EQ(Display(kStgIdDuplex, 5), "5702");
  EXPECT_EQ(Display(kStgIdDuplex, 1), "");
}

TEST_F(UiSettingAccess, HiddenAndGreyQueries) {
  // The duplex choice of page 1003 greys without the duplex unit; its
  // two-sided radio buttons (ids = option codes) hide then.
  const DscNode* duplex_choice = Node(kStgIdFuncSelectDuplex);
  const DscNode* duplex = Node(kStgIdDuplex);
  ASSERT_NE(duplex_choice, nullptr);
  ASSERT_NE(duplex, nullptr);
  const uint32_t vertical = Code("TDMDUPLEX_VERTICAL");
  const uint32_t simplex = Code("TDMDUPLEX_SIMPLEX");
  StgDialogDef page{.id = 1003};
  struct Case {
    const char* unit = "";
    uint32_t control_id = 0;
    int hidden = 0;
    int grey = 0;
  };
  // The two answers concern different controls: hidden is asked for the radio button in
  // control_id, grey for control 2086. That is why the simplex row stays visible and still expects
  // grey.
  const Case cases[] = {
      {.unit = "TDMSOURCEOPTIONTYPEDUPLEX_ON", .control_id = vertical, .hidden = 0, .grey = 0},
      {.unit = "TDMSOURCEOPTIONTYPEDUPLEX_OFF", .control_id = vertical, .hidden = 1, .grey = 1},
      {.unit = "TDMSOURCEOPTIONTYPEDUPLEX_OFF", .control_id = simplex, .hidden = 0, .grey = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.control_id));
    Set(kDuplexUnit, c.unit);
    EXPECT_EQ(UiQueryControlHidden(ctx_, duplex, c.control_id), c.hidden);
    StgControlDef control{.control_id = 2086, .bound_node = duplex_choice};
    // The grey answer is the return value only. A bit set beforehand must still be there
    // afterwards, whether the rule says grey or not.
    control.state = 0x2;
    EXPECT_EQ(UiQueryControlGrey(ctx_, &page, &control), c.grey);
    EXPECT_EQ(control.state, 0x2);
  }
  // 2478 is hidden whenever it has a node; no node, no answer.
  EXPECT_EQ(UiQueryControlHidden(ctx_, duplex_choice, 2478), 1);
  EXPECT_EQ(UiQueryControlHidden(ctx_, nullptr, 2478), 0);
  // Without a node the control's own bits answer.
  StgControlDef loose{.control_id = 2000};
  loose.state = kStgControlGreyed;
  EXPECT_EQ(UiQueryControlGrey(ctx_, &page, &loose), 1);
  loose.state = 0;
  EXPECT_EQ(UiQueryControlGrey(ctx_, &page, &loose), 0);
}

TEST_F(UiSettingAccess, OptionIdsAndTheirConstraintLists) {
  struct Case {
    uint32_t id = 0;
    bool list = false;  // the node's rule has per-option entries
  };
  // dmDuplex has its two-sided entries; HDD has no rule at all.
  for (const Case& c : {Case{.id = kStgIdDuplex, .list = true}, Case{.id = kHdd, .list = false}}) {
    SCOPED_TRACE(c.id);
    const DscNode* node = Node(c.id);
    const void* first = DscLoad<DscNode>(node).options;
    const auto option = DscLoad<DscOption>(first);
    // The pointer starts as 1, which is neither null nor usable, so a null after the call proves
    // that the function wrote it. It must not be followed.
    const DscItemEntry* entries = reinterpret_cast<const DscItemEntry*>(1);
    // Only the low 16 bits of the option's value make up its id.
    EXPECT_EQ(UiGetNodeOptionId(ctx_, node, first, &entries), option.value & 0xffff);
    EXPECT_EQ(entries != nullptr, c.list);
  }
  // A text node's id is its value block's first word; a number node has none.
  const DscNode* text = Node(kStgIdFormName);
  const void* block = DscLoad<DscNode>(text).options;
  // The caller may pass null for the entry list when it wants just the id.
  EXPECT_EQ(UiGetNodeOptionId(ctx_, text, block, nullptr),
            static_cast<uint16_t>(DscLoad<DscStringValue>(block).value));
  const DscNode* number = Node(kStgIdCopies);
  const DscItemEntry* none = reinterpret_cast<const DscItemEntry*>(1);
  // Id 0 is also what "none" looks like here, and the entry pointer must still be cleared rather
  // than left at its starting value.
  EXPECT_EQ(UiGetNodeOptionId(ctx_, number, DscLoad<DscNode>(number).options, &none), 0u);
  EXPECT_EQ(none, nullptr);
}

// A page module that greys control 2086 when asked (event 3).
int GreyingModule(StgContext*, uint32_t event, void* arg, void*) {
  // Returning 0 leaves the question unanswered, so other events and other controls are decided as
  // if this module weren't there.
  if (event != kStgEventControlAvailability) return 0;
  auto* query = static_cast<StgControlAvailabilityEvent*>(arg);
  if (query->control->control_id != 2086) return 0;
  // The answer is written into the control's own state: both bits of 0xc are cleared and 0x4 is
  // set, so 0xe becomes 0x6 and bit 0x2 survives. The answered flag tells the caller to read it.
  query->control->state = static_cast<uint16_t>((query->control->state & ~0xc) | 0x4);
  query->answered = 1;
  return 1;
}

TEST_F(UiSettingAccess, APageModuleAnswersTheGreyQuery) {
  static const StgGroupHandler kRows[] = {StgMakeGroupRow(0, GreyingModule)};
  stg_test::SetGroupHandlerTable(kRows, 1);
  StgContext* ctx = UiCreateSettingsContext(rules_, rules_, 0, kStgModeUi, nullptr, nullptr);
  // The replacement table is needed only while the context is created. The context keeps its own
  // rows, so the module goes on answering for it after the override is dropped.
  stg_test::SetGroupHandlerTable(nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  // With the duplex unit on, the node's own rule doesn't grey these controls, so a grey answer can
  // come only from the module.
  StgSetOptionCode(ctx, kDuplexUnit, Code("TDMSOURCEOPTIONTYPEDUPLEX_ON"));
  auto* unit = const_cast<StgItemRow*>(StgFindEntry(&ctx->tables, kDuplexUnit));
  // Setting the unit may leave it marked as changed, and a changed setting read by the rule calls
  // for a refresh by itself. Clearing the mark leaves the module's answer as the only possible
  // cause below.
  unit->state &= ~kStgChangeStateMask;
  StgDialogDef page{.id = 1003};
  StgControlDef asked{.control_id = 2086, .bound_node = DscFindNode(kStgIdFuncSelectDuplex, ctx)};
  StgControlDef other{.control_id = 2087, .bound_node = DscFindNode(kStgIdFuncSelectDuplex, ctx)};
  // Both controls are bound to the same node and differ only in id, so their different answers
  // come from the module's test for 2086.
  EXPECT_EQ(UiQueryControlGrey(ctx, &page, &asked), 1);
  EXPECT_EQ(asked.state, 0) << "the module's bits are put back";
  EXPECT_EQ(UiQueryControlGrey(ctx, &page, &other), 0);
  // The refresh test sees the module's answer against the bits shown.
  EXPECT_EQ(UiGreyStateNeedsRefresh(ctx, &page, &asked), 1);
  asked.state = kStgControlGreyed;
  EXPECT_EQ(UiGreyStateNeedsRefresh(ctx, &page, &asked), 0);
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(UiSettingAccess, ProgramsUsingChangedSettings) {
  // (HDD != 10) && (colour == on): a constant 10 inside the program.
  const DscProgramOp* program = DscRefProgram(Rule(kMachineColor).gray_ref);
  ASSERT_NE(program, nullptr);
  struct Case {
    uint32_t id = 0;
    uint64_t mark = 0;
    int uses = 0;
  };
  // Only mark 1 counts as changed: the machine colour is read by the program, yet mark 2 gives 0.
  // The last case is changed but not read.
  const Case cases[] = {
      {.id = kHdd, .mark = 1, .uses = 1},
      {.id = kMachineColor, .mark = 1, .uses = 1},
      {.id = kMachineColor, .mark = 2, .uses = 0},
      {.id = kLct1, .mark = 1, .uses = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " marked " + std::to_string(c.mark));
    Mark(c.id, c.mark);
    EXPECT_EQ(UiProgramUsesChangedSetting(ctx_, program), c.uses);
    Mark(c.id, 0);
  }
  EXPECT_EQ(UiProgramUsesChangedSetting(ctx_, nullptr), 0);
  // A program outside the image is never read.
  const DscProgramOp outside[] = {{kDscOpPushSetting, static_cast<uint16_t>(kHdd)},
                                  {kDscOpOperator, 10}};
  // The array does push HDD, so with HDD marked the answer would be 1 if it were read at all.
  Mark(kHdd, 1);
  EXPECT_EQ(UiProgramUsesChangedSetting(ctx_, outside), 0);
  Mark(kHdd, 0);
}

TEST_F(UiSettingAccess, AProgramWithoutReturnStopsAtTheImage) {
  // The last program of the image with its return instruction taken away:
  // the scan ends at the image's end instead of reading on.
  const DscProgramOp* program = DscRefProgram(Rule(kMachineColor).gray_ref);
  ASSERT_NE(program, nullptr);
  auto* op = const_cast<DscProgramOp*>(program);
  size_t n = 0;
  // The return is found by instruction and argument together, since a pushed constant can also
  // carry 10. The loop has no other bound and relies on the program still being complete.
  while (!(DscLoadAt<DscProgramOp>(op, n).op == kDscOpOperator &&
           DscLoadAt<DscProgramOp>(op, n).arg == 10))
    ++n;
  const DscProgramOp saved = DscLoadAt<DscProgramOp>(op, n);
  // The replacement keeps the argument 10 but turns the return into a push, so nothing ends the
  // program any more. The offset is computed in bytes because the pointer is cast to BYTE.
  DscStore(reinterpret_cast<BYTE*>(op) + n * sizeof(DscProgramOp),
           DscProgramOp{kDscOpPushConstant, 10});
  const int before_end = UiProgramUsesChangedSetting(ctx_, program);
  // The patch was made in the image itself, so the saved instruction goes back before the result
  // is checked.
  DscStore(reinterpret_cast<BYTE*>(op) + n * sizeof(DscProgramOp), saved);
  EXPECT_EQ(before_end, 0);
}

TEST_F(UiSettingAccess, RefreshTestsFollowChangedRulePrograms) {
  StgDialogDef page{.id = 1003};
  // The colour node's grey program reads HDD and the machine colour.
  StgControlDef control{.control_id = 3000, .bound_node = Node(kMachineColor)};
  control.state = kStgControlGreyed;
  // The rule's answer agrees with the greyed bit set above, so the first refresh test must be 0.
  // Once HDD is marked, a refresh is asked for although the two still agree: a changed input is
  // enough.
  ASSERT_EQ(UiQueryControlGrey(ctx_, &page, &control), 1);
  EXPECT_EQ(UiGreyStateNeedsRefresh(ctx_, &page, &control), 0);
  Mark(kHdd, 1);
  EXPECT_EQ(UiGreyStateNeedsRefresh(ctx_, &page, &control), 1);
  EXPECT_EQ(UiHiddenStateNeedsRefresh(ctx_, &control), 0) << "no disable program reads it";
  Mark(kHdd, 0);
  // The duplex radio buttons: per-option disable programs read the unit.
  StgControlDef radio{.control_id = Code("TDMDUPLEX_VERTICAL"), .bound_node = Node(kStgIdDuplex)};
  EXPECT_EQ(UiHiddenStateNeedsRefresh(ctx_, &radio), 0);
  Mark(kDuplexUnit, 1);
  EXPECT_EQ(UiHiddenStateNeedsRefresh(ctx_, &radio), 1);
  Mark(kDuplexUnit, 0);
  Set(kDuplexUnit, "TDMSOURCEOPTIONTYPEDUPLEX_OFF");
  // Setting the unit could mark it as changed, which would ask for a refresh on its own. With the
  // marks cleared, the 1 below can come only from the shown button differing from its rule.
  ClearMarks();
  EXPECT_EQ(UiHiddenStateNeedsRefresh(ctx_, &radio), 1) << "shown, but now hidden";
  radio.state = kStgControlHidden;
  EXPECT_EQ(UiHiddenStateNeedsRefresh(ctx_, &radio), 0);
  // No node: nothing to refresh.
  StgControlDef loose{.control_id = 3001};
  // The greyed bit alone must not ask for a refresh: without a node there is no rule to compare it
  // with.
  loose.state = kStgControlGreyed;
  EXPECT_EQ(UiGreyStateNeedsRefresh(ctx_, &page, &loose), 0);
  EXPECT_EQ(UiHiddenStateNeedsRefresh(ctx_, &loose), 0);
}

TEST_F(UiSettingAccess, LockPrograms) {
  const DscNode* lct = Node(kLct1);
  ASSERT_NE(lct, nullptr);
  const auto* rule = static_cast<const DscRule*>(DscLoad<DscNode>(lct).rule);
  const uint32_t lct_on = Code("TDMSOURCEOPTIONTYPELCT1_ON");
  // Option 2 has no entry of its own (the OFF option's id is 0, the
  // node-wide question).
  const uint32_t no_entry = 2;
  // Id 0 asks the node-wide question, so the OFF option can't stand for an option without an
  // entry; this keeps that premise checked.
  ASSERT_EQ(Code("TDMSOURCEOPTIONTYPELCT1_OFF"), 0);
  struct Case {
    const char* unit = "";
    const char* hdd = "";
    int32_t node_wide = 0;
    int32_t option_on = 0;
    int32_t option_none = 0;
  };
  // The node-wide program locks when the duplex unit is off, and the ON option's own program locks
  // when HDD is off. The second row shows that an option's program replaces the node-wide one
  // instead of adding to it: the node is locked, the option isn't.
  const Case cases[] = {
      {.unit = "TDMSOURCEOPTIONTYPEDUPLEX_ON",
       .hdd = "TDMOUTPUTOPTIONTYPEHDD_ON",
       .node_wide = 0,
       .option_on = 0,
       .option_none = 0},
      {.unit = "TDMSOURCEOPTIONTYPEDUPLEX_OFF",
       .hdd = "TDMOUTPUTOPTIONTYPEHDD_ON",
       .node_wide = 1,
       .option_on = 0,
       .option_none = 0},
      {.unit = "TDMSOURCEOPTIONTYPEDUPLEX_ON",
       .hdd = "TDMOUTPUTOPTIONTYPEHDD_OFF",
       .node_wide = 0,
       .option_on = 1,
       .option_none = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + c.hdd);
    Set(kDuplexUnit, c.unit);
    Set(kHdd, c.hdd);
    EXPECT_EQ(UiEvalLockProgram(rule, 0, ctx_), c.node_wide);
    EXPECT_EQ(UiEvalNodeLock(lct, 0, ctx_), c.node_wide);
    EXPECT_EQ(UiEvalLockProgram(rule, lct_on, ctx_), c.option_on);
    EXPECT_EQ(UiEvalLockProgram(rule, no_entry, ctx_), c.option_none) << "no entry";
    // A control locks by its option's program when it has one, else by
    // the node-wide one; only controls with a lock message lock.
    StgControlDef on{.control_id = static_cast<uint16_t>(lct_on), .bound_node = lct};
    on.lock_message_id = 12041;
    StgControlDef off{.control_id = static_cast<uint16_t>(no_entry), .bound_node = lct};
    off.lock_message_id = 12041;
    EXPECT_EQ(UiIsControlLocked(ctx_, &on), c.option_on);
    // This is where the control query differs from the plain program query. In the second case
    // option 2 gives 0 from UiEvalLockProgram, as it has no entry, but the control falls back to
    // the node-wide program and is locked.
    EXPECT_EQ(UiIsControlLocked(ctx_, &off), c.node_wide);
    // In the third case the option's program still answers 1, so the 0 shows that a missing
    // message id alone keeps the control unlocked.
    on.lock_message_id = 0;
    EXPECT_EQ(UiIsControlLocked(ctx_, &on), 0);
  }
  EXPECT_EQ(UiEvalLockProgram(nullptr, 0, ctx_), 0);
  EXPECT_EQ(UiEvalNodeLock(nullptr, 0, ctx_), 0);
  // No lock rules: the control's lock setting decides.
  StgControlDef plain{.control_id = 3002};
  plain.lock_message_id = 12041;
  // This control has no node, so the value of the named setting is the whole answer: 0 leaves it
  // open and 1 locks it.
  plain.lock_setting_id = kStgIdLockInfoLockInfo;
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLockInfoLockInfo, 0));
  EXPECT_EQ(UiIsControlLocked(ctx_, &plain), 0);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLockInfoLockInfo, 1));
  EXPECT_EQ(UiIsControlLocked(ctx_, &plain), 1);
  EXPECT_EQ(UiGetLockInfo(ctx_), 1u);
}

// --- Control events --------------------------------------------------------------

struct HookRun {
  std::vector<int> order;
  // Indexed by table row. A row left at 0 passes the event on, so a case fills in only the rows
  // that should answer.
  int answers[kStgGroupHandlerCount] = {};
  void* data[kStgGroupHandlerCount] = {};
  UINT message = 0;
};
// The handlers are plain functions with no argument for the test, so they record through this
// pointer. It refers to a HookRun on the test's stack and must be set before a hook runs.
HookRun* g_run = nullptr;

// The row number is a template argument, so each table row gets a function of its own that knows
// its place without being told.
template <int Row>
int RecordingHandler(StgContext*, StgDialogDef*, StgControlDef*, UINT message, WPARAM, LPARAM,
                     void* data) {
  g_run->order.push_back(Row);
  g_run->data[Row] = data;
  g_run->message = message;
  return g_run->answers[Row];
}

// Rows whose control-event slots record at rows 2, 4 and 7.
constexpr StgGroupHandler ControlRow(uint64_t size, StgGroupControlFn control) {
  // A size other than 0 gives the row private data in the context; row 4 asks for 8 bytes and is
  // later checked for a non-null pointer.
  StgGroupHandler row = StgMakeGroupRow(size);
  row.control_event = control;
  return row;
}

TEST_F(UiSettingAccess, ControlEventsReachTheModulesInRowOrder) {
  static constexpr StgGroupHandler kRows[kStgGroupHandlerCount] = {
      StgMakeGroupRow(0),
      StgMakeGroupRow(0),
      ControlRow(0, RecordingHandler<2>),
      StgMakeGroupRow(0),
      ControlRow(8, RecordingHandler<4>),
      StgMakeGroupRow(0),
      StgMakeGroupRow(0),
      ControlRow(0, RecordingHandler<7>),
      StgMakeGroupRow(0),
      StgMakeGroupRow(0)};
  stg_test::SetGroupHandlerTable(kRows, kStgGroupHandlerCount);
  StgContext* ctx = UiCreateSettingsContext(rules_, rules_, 0, kStgModeUi, nullptr, nullptr);
  stg_test::SetGroupHandlerTable(nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  struct Case {
    int answer4 = 0;
    int answer7 = 0;
    std::vector<int> order;
    int result = 0;
  };
  // The first non-zero answer ends the chain and becomes the result. When row 4 answers 3, row 7
  // is not asked although it would answer 1. A negative answer counts as well.
  const Case cases[] = {
      {.answer4 = 0, .answer7 = 0, .order = {2, 4, 7}, .result = 0},
      {.answer4 = 3, .answer7 = 1, .order = {2, 4}, .result = 3},
      {.answer4 = 0, .answer7 = -1, .order = {2, 4, 7}, .result = -1},
  };
  StgDialogDef page{.id = 1003};
  StgControlDef control{.control_id = 2086};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    HookRun run;
    run.answers[4] = c.answer4;
    run.answers[7] = c.answer7;
    g_run = &run;
    EXPECT_EQ(UiRunControlHooks(ctx, &page, &control, WM_COMMAND, 2086, 0), c.result);
    EXPECT_EQ(run.order, c.order);
    EXPECT_EQ(run.message, static_cast<UINT>(WM_COMMAND));
    // The covers row holds its private pointer.
    EXPECT_EQ(run.data[4], ctx->ws->handler_rows[4].data);
    EXPECT_NE(run.data[4], nullptr);
    // The same record serves the second call, so the order is emptied first; otherwise it would
    // hold both runs.
    run.order.clear();
    EXPECT_EQ(UiModuleControlEvent(ctx, &page, &control, WM_COMMAND, 2086, 0), c.result);
    EXPECT_EQ(run.order, c.order) << "the alias runs the same chain";
  }
  // A context without its module rows asks nobody.
  HookRun run;
  g_run = &run;
  StgGroupHandler* rows = ctx->ws->handler_rows;
  // The rows are taken away only for this one call and put back straight after it, so that the
  // context is whole again when it is destroyed.
  ctx->ws->handler_rows = nullptr;
  EXPECT_EQ(UiRunControlHooks(ctx, &page, &control, WM_PAINT, 0, 0), 0);
  ctx->ws->handler_rows = rows;
  EXPECT_TRUE(run.order.empty());
  EXPECT_EQ(UiRunControlHooks(nullptr, &page, &control, WM_PAINT, 0, 0), 0);
  // The record is about to go out of scope, so the pointer is cleared before the context is
  // destroyed.
  g_run = nullptr;
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

// --- Credentials and switches ------------------------------------------------------

TEST_F(UiSettingAccess, CredentialMasks) {
  struct Case {
    uint64_t auth = 0;
    uint64_t secure = 0;
    const char16_t* user = u"";
    const char16_t* password = u"";
    const char16_t* key = u"";
    uint32_t wanted = 0;
    uint32_t mask = 0;
  };
  // Bit 1 stands for the user name, 2 for the password and 4 for the network key. A bit is set
  // when it is wanted and its text isn't empty, and the key also needs secure mode. So a name and
  // key without a password give 1 in plain mode and 1 + 4 = 5 in secure mode, while mode 0 gives 0
  // whatever is filled in.
  const Case cases[] = {
      {.auth = 0,
       .secure = 1,
       .user = u"ann",
       .password = u"pw",
       .key = u"k",
       .wanted = 7,
       .mask = 0},
      {.auth = 1,
       .secure = 0,
       .user = u"ann",
       .password = u"",
       .key = u"k",
       .wanted = 7,
       .mask = 1},
      {.auth = 1,
       .secure = 1,
       .user = u"ann",
       .password = u"",
       .key = u"k",
       .wanted = 7,
       .mask = 5},
      {.auth = 1, .secure = 1, .user = u"", .password = u"pw", .key = u"", .wanted = 7, .mask = 2},
      {.auth = 1,
       .secure = 1,
       .user = u"ann",
       .password = u"pw",
       .key = u"k",
       .wanted = 3,
       .mask = 3},
      {.auth = 1,
       .secure = 1,
       .user = u"ann",
       .password = u"pw",
       .key = u"k",
       .wanted = 4,
       .mask = 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "auth " << c.auth << " secure " << c.secure << " wanted " << c.wanted);
    // All five settings are written for each case, empty texts included, so nothing is left over
    // from the case before.
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnFuncAuthenticationMode, c.auth));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnFuncAuthenticationSecureMode, c.secure));
    ASSERT_TRUE(
        StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdAuthenticationUserName), c.user));
    ASSERT_TRUE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdAuthenticationPassword),
                                  c.password));
    ASSERT_TRUE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdAuthenticationNetworkKey),
                                  c.key));
    EXPECT_EQ(UiGetAuthCredentialMask(ctx_, c.wanted), c.mask);
  }
}

TEST_F(UiSettingAccess, UserSizeInMillimetres) {
  struct Case {
    uint64_t unit = 0;
    uint64_t paper = 0;
    int mm = 0;
  };
  // Both conditions are needed: the second case changes only the unit, the third only the paper,
  // and either change turns the answer to 0.
  const Case cases[] = {{.unit = 0, .paper = 256, .mm = 1},
                        {.unit = 1, .paper = 256, .mm = 0},
                        {.unit = 0, .paper = 9, .mm = 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unit << " " << c.paper);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmDspUnit, c.unit));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperSize, c.paper));
    EXPECT_EQ(UiIsUserSizeInMm(ctx_), c.mm);
  }
}

TEST_F(UiSettingAccess, ControlValuesAndTexts) {
  // Control 2086 of page 1003 is bound to the duplex choice (58).
  const StgControlDef* control =
      StgFindControlById(&ctx_->tables, StgFindDialog(&ctx_->tables, 1003), 2086);
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(UiGetControlItem(ctx_, control), StgFindEntry(&ctx_->tables, kStgIdFuncSelectDuplex));
  ASSERT_TRUE(UiSetControlValue(ctx_, control, 1));
  EXPECT_EQ(UiGetControlValue(ctx_, control), 1u);
  // The value is read once more through the setting itself, which shows that the control call
  // stored it there and not just in the control.
  EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdFuncSelectDuplex), 1u);
  // Texts by control id, on any page: the print-type page's document name
  // (setting 206).
  const StgControlDef* text_control =
      StgFindControlByIdentName(&ctx_->tables, nullptr, "TVX_IDC_PRINTTYPE_EDIT_DOCUMENT");
  ASSERT_NE(text_control, nullptr);
  UiSetControlText(ctx_, text_control->control_id, u"Room 12");
  WCHAR text[32] = {};
  EXPECT_EQ(UiGetControlText(ctx_, text_control->control_id, text, std::size(text)), 1);
  EXPECT_EQ(Utf8(text), "Room 12");
  // No control has this id, so the read reports 0, and the write that follows must simply do
  // nothing.
  EXPECT_EQ(UiGetControlText(ctx_, 65000, text, std::size(text)), 0);
  UiSetControlText(ctx_, 65000, u"nowhere");  // no such control: nothing
  // A control without a setting behind it reads as 0 and refuses to be written, so a caller can
  // tell the two apart only by the write's result.
  const StgControlDef unbound{.control_id = 2091};
  EXPECT_EQ(UiGetControlValue(ctx_, &unbound), 0u);
  EXPECT_FALSE(UiSetControlValue(ctx_, &unbound, 1));
}

}  // namespace
