// A printer whose description is the demo's with a few rules of its own:
// lock programs, a message with answers and case lists, and a grey program
// holding the constant 10. The UI module is attached; contexts are built as
// the module builds them.
#ifndef TESTS_UI64_SHELL_UI_RULES_FIXTURE_H_
#define TESTS_UI64_SHELL_UI_RULES_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "tests/support/demo_printer.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace ui_testing {

inline constexpr char kRuleAdditions[] = R"(
*% Test additions.
*OpenUI *TVX_StampKind: Identity *TVX_BuiltInFunc
*CloseUI: *TVX_StampKind
*Judge 900=HddOff: TVX_OptionHDD == TDMOUTPUTOPTIONTYPEHDD_OFF
*Judge 901=TenThenColour: (TVX_OptionHDD != 10) && (TVX_MachineColor == TDMMACHINETYPECOLOR_ON)
*Item 900=LctLocks: {{TDMSOURCEOPTIONTYPELCT1_ON NULL NULL HddOff}}
*Action 900=LctOn: {{TVX_OptionLCT1 TDMSOURCEOPTIONTYPELCT1_ON}}
*Action 901=MultiOff: {{TVX_OptionMultiTray TDMSOURCEOPTIONTYPEMULTI_OFF}}
*Action 902=OpenStatus: {{TVX_IDD_DIALOG_STATUS 0}}
*Action 903=BuiltIn: {{TVX_BuiltInFunc 7}}
*Action 904=HddOn: {{TVX_OptionHDD TDMOUTPUTOPTIONTYPEHDD_ON}}
*Transact 900=Cases: {
  {HddOff LctOn}
  {HddOff MultiOff}
  {NULL BuiltIn}
  {NULL OpenStatus}
  {NULL HddOn}
}
*Transact 901=Flip: {
  {HddOff HddOn}
  {HddOff LctOn}
}
*AlertAction 900=Answers: {
  {IDOKBUTTON Cases TVX_IDD_EDIT TVX_IDC_EDIT_CHOICE_DUPLEX}
  {IDCANCELBUTTON Flip TVX_IDD_NOSUCHPAGE TVX_IDC_EDIT_CHOICE_DUPLEX}
}
*Alert 900=LctAlert: {
  {HddOff TVX_DeviceNotExistMessage MB_ICONEXCLAMATION MB_OKCANCEL AlertProperty Answers}
  {TenThenColour TVX_NupOnMessage MB_ICONINFORMATION MB_OK AlertAtOnce NULL}
}
*Exclusive: {
  {TVX_OptionLCT1 NULL NULL LctLocks LctAlert Cases NULL NoDuplexUnit}
  {TVX_MachineColor NULL TenThenColour NULL NULL NULL NULL NULL}
}
)";

// Setting IDs the additions read and write.
inline constexpr uint32_t kLct1 = kStgIdSourceOptionTypeLCT1;
inline constexpr uint32_t kHdd = kStgIdOutputOptionTypeHDD;
inline constexpr uint32_t kMultiTray = kStgIdSourceOptionTypeMulti;
inline constexpr uint32_t kDuplexUnit = kStgIdSourceOptionTypeDuplex;
inline constexpr uint32_t kMachineColor = kStgIdMachineTypeColor;

class UiRulesTest : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    rules_ = stg_testing::InstallPrinter(
        {.name = u"Rules",
         .data_file = u"RULES.DSC",
         .data_text = stg_testing::DemoDescriptionText() + kRuleAdditions});
    ASSERT_NE(rules_, nullptr);
    ctx_ = UiCreateSettingsContext(rules_, rules_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(ctx_->image, nullptr);
    ClearMarks();
  }
  void TearDown() override {
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    if (rules_ != nullptr) ClosePrinter(rules_);
    UiPrinterTest::TearDown();
  }

  // The option code of a value name.
  static uint16_t Code(const char* name) {
    const StgSymbol* s = StgFindSymbolByName(name);
    EXPECT_NE(s, nullptr) << name;
    return s != nullptr ? s->value : 0;
  }
  void Set(uint32_t id, const char* value) {
    ASSERT_TRUE(StgSetOptionCode(ctx_, id, Code(value))) << id << " " << value;
  }
  const DscNode* Node(uint32_t id) { return DscFindNode(id, ctx_); }
  DscRule Rule(uint32_t id) {
    const DscNode* node = Node(id);
    EXPECT_NE(node, nullptr);
    return DscLoad<DscRule>(DscLoad<DscNode>(node).rule);
  }
  // Clears every change mark, as the page engine does once a page is
  // refreshed.
  void ClearMarks() {
    for (size_t i = 0; i < ctx_->tables.items.count; ++i)
      const_cast<StgItemRow&>(ctx_->tables.items.rows[i]).state &= ~kStgChangeStateMask;
  }
  // Marks a setting changed (1) or not (0) as the change tracking does.
  void Mark(uint32_t id, uint64_t mark) {
    auto* row = const_cast<StgItemRow*>(StgFindEntry(&ctx_->tables, id));
    ASSERT_NE(row, nullptr);
    row->state = (row->state & ~kStgChangeStateMask) | mark;
  }

  HANDLE rules_ = nullptr;
  StgContext* ctx_ = nullptr;
};

}  // namespace ui_testing

#endif  // TESTS_UI64_SHELL_UI_RULES_FIXTURE_H_
