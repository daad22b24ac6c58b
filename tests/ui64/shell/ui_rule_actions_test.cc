// Rule messages, answers with their case lists, and walks over a damaged
// image.
#include "ui64/shell/ui_rule_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dsc/evaluator.h"
#include "platform/user/window.h"
#include "tests/ui64/shell/ui_rules_fixture.h"
#include "ui64/core/ui_call_record.h"

namespace {

using ui_testing::kHdd;
using ui_testing::kLct1;
using ui_testing::kMultiTray;

constexpr uint16_t kStatusPage = 1020;   // TVX_IDD_DIALOG_STATUS
constexpr uint32_t kBuiltInFunc = 1018;  // wdmBuiltInFunc

class UiRuleActions : public ui_testing::UiRulesTest {
 protected:
  void SetUp() override {
    UiRulesTest::SetUp();
    UiInstallCallRecord(&calls_);
  }
  void TearDown() override {
    UiInstallCallRecord(nullptr);
    UiRulesTest::TearDown();
  }
  DscRule LctRule() { return Rule(kLct1); }
  const DscAlertEntry* Messages() {
    return static_cast<const DscAlertEntry*>(DscRefAddress(LctRule().alert_ref));
  }
  const DscTransactEntry* Cases() {
    return static_cast<const DscTransactEntry*>(DscRefAddress(LctRule().transact_ref));
  }
  // The three settings the case lists write, as option codes.
  struct State {
    uint64_t lct = 0;
    uint64_t multi = 0;
    uint64_t hdd = 0;
    bool operator==(const State&) const = default;
  };
  State Now() {
    return {StgGetOptionCode(ctx_, kLct1), StgGetOptionCode(ctx_, kMultiTray),
            StgGetOptionCode(ctx_, kHdd)};
  }
  void Start(const char* hdd) {
    Set(kLct1, "TDMSOURCEOPTIONTYPELCT1_OFF");
    Set(ui_testing::kMultiTray, "TDMSOURCEOPTIONTYPEMULTI_ON");
    Set(kHdd, hdd);
    calls_.calls.clear();
  }

  UiCallRecord calls_;
};

TEST_F(UiRuleActions, TheFirstTrueMessageIsShown) {
  const DscAlertEntry* list = Messages();
  ASSERT_NE(list, nullptr);
  const auto first = DscLoad<DscAlertEntry>(list);
  const auto* second = static_cast<const DscAlertEntry*>(DscRefAddress(first.next));
  struct Case {
    const char* hdd = "";
    const char* colour = "";
    const DscAlertEntry* found = nullptr;
  };
  const Case cases[] = {
      {.hdd = "TDMOUTPUTOPTIONTYPEHDD_OFF", .colour = "TDMMACHINETYPECOLOR_ON", .found = list},
      {.hdd = "TDMOUTPUTOPTIONTYPEHDD_ON", .colour = "TDMMACHINETYPECOLOR_ON", .found = second},
      {.hdd = "TDMOUTPUTOPTIONTYPEHDD_ON", .colour = "TDMMACHINETYPECOLOR_OFF", .found = nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hdd) + " " + c.colour);
    Set(kHdd, c.hdd);
    Set(ui_testing::kMachineColor, c.colour);
    EXPECT_EQ(UiFindRuleMessage(list, ctx_), c.found);
  }
  EXPECT_EQ(UiFindRuleMessage(nullptr, ctx_), nullptr);
}

TEST_F(UiRuleActions, TheCaseWalk) {
  const uint64_t lct_on = Code("TDMSOURCEOPTIONTYPELCT1_ON");
  const uint64_t lct_off = Code("TDMSOURCEOPTIONTYPELCT1_OFF");
  const uint64_t multi_on = Code("TDMSOURCEOPTIONTYPEMULTI_ON");
  const uint64_t multi_off = Code("TDMSOURCEOPTIONTYPEMULTI_OFF");
  const uint64_t hdd_on = Code("TDMOUTPUTOPTIONTYPEHDD_ON");
  const uint64_t hdd_off = Code("TDMOUTPUTOPTIONTYPEHDD_OFF");
  // Cases: {HddOff LctOn} {HddOff MultiOff} {- BuiltIn 7} {- open 1020}
  // {- HddOn}.
  struct Case {
    const char* what = "";
    const char* hdd = "";
    State after;
  };
  const Case cases[] = {
      // The same true condition twice: both cases apply; the walk ends at
      // the open-page action, so HDD stays off.
      {.what = "true twice",
       .hdd = "TDMOUTPUTOPTIONTYPEHDD_OFF",
       .after = {lct_on, multi_off, hdd_off}},
      // The same false condition twice: neither applies.
      {.what = "false twice",
       .hdd = "TDMOUTPUTOPTIONTYPEHDD_ON",
       .after = {lct_off, multi_on, hdd_on}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.hdd);
    const uint64_t built_in = StgGetValue(ctx_, kBuiltInFunc);
    EXPECT_EQ(UiApplyConstraintActions(Cases(), ctx_), kStatusPage);
    EXPECT_EQ(Now(), c.after);
    // wdmBuiltInFunc runs the post-change step (command 7 to the page
    // modules) instead of being stored.
    EXPECT_EQ(StgGetValue(ctx_, kBuiltInFunc), built_in);
    EXPECT_NE(built_in, 7u);
  }
  EXPECT_EQ(UiApplyConstraintActions(nullptr, ctx_), 0);
}

TEST_F(UiRuleActions, AnswersApplyTheirCasesAndRefocus) {
  const auto* message = Messages();
  ASSERT_NE(message, nullptr);
  // The answer's page with a window: its control takes the focus.
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"TavoAnswerPage";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND page_window = CreateWindowExW(0, u"TavoAnswerPage", u"", WS_POPUP, 0, 0, 100, 100, nullptr,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(page_window, nullptr);
  const uint16_t choice = 2086;  // TVX_IDC_EDIT_CHOICE_DUPLEX
  HWND control = CreateWindowExW(0, u"TavoAnswerPage", u"", WS_CHILD, 0, 0, 10, 10, page_window,
                                 reinterpret_cast<HMENU>(uintptr_t{choice}), nullptr, nullptr);
  HWND elsewhere = CreateWindowExW(0, u"TavoAnswerPage", u"", WS_CHILD, 0, 0, 10, 10, page_window,
                                   nullptr, nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  auto* edit = const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, 1003));
  ASSERT_NE(edit, nullptr);
  edit->window = page_window;

  // OK: the case list (opens 1020), then the focus to the duplex choice.
  SetFocus(elsewhere);
  Start("TDMOUTPUTOPTIONTYPEHDD_OFF");
  EXPECT_EQ(UiApplyRuleAnswer(nullptr, message, IDOK, ctx_), kStatusPage);
  EXPECT_EQ(StgGetOptionCode(ctx_, kLct1), Code("TDMSOURCEOPTIONTYPELCT1_ON"));
  EXPECT_EQ(GetFocus(), control);

  // Cancel: {HddOff HddOn} {HddOff LctOn}; the second case evaluates its
  // program again after the first changed what it reads. Its page is not
  // the context's: the focus stays.
  SetFocus(elsewhere);
  Start("TDMOUTPUTOPTIONTYPEHDD_OFF");
  EXPECT_EQ(UiRunRuleAnswer(message, IDCANCEL, ctx_), 0);
  EXPECT_EQ(StgGetOptionCode(ctx_, kHdd), Code("TDMOUTPUTOPTIONTYPEHDD_ON"));
  EXPECT_EQ(StgGetOptionCode(ctx_, kLct1), Code("TDMSOURCEOPTIONTYPELCT1_OFF"));
  EXPECT_EQ(GetFocus(), elsewhere);

  // An answer the message does not list, or no message: nothing.
  Start("TDMOUTPUTOPTIONTYPEHDD_OFF");
  EXPECT_EQ(UiRunRuleAnswer(message, IDYES, ctx_), 0);
  EXPECT_EQ(UiRunRuleAnswer(nullptr, IDOK, ctx_), 0);
  EXPECT_EQ(StgGetOptionCode(ctx_, kLct1), Code("TDMSOURCEOPTIONTYPELCT1_OFF"));

  edit->window = nullptr;
  DestroyWindow(page_window);
  UnregisterClassW(u"TavoAnswerPage", nullptr);
}

// A damaged image whose lists loop: every walk ends.
TEST_F(UiRuleActions, LoopingListsEnd) {
  // The message list's second entry made to point back at the first, and
  // the case list's last case at its first.
  const DscAlertEntry* list = Messages();
  const auto first = DscLoad<DscAlertEntry>(list);
  auto* second = const_cast<void*>(DscRefAddress(first.next));
  auto message2 = DscLoad<DscAlertEntry>(second);
  const DscAlertEntry saved_message = message2;
  message2.next = const_cast<DscAlertEntry*>(list);
  DscStore(second, message2);

  std::vector<void*> cases;
  for (const void* at = Cases(); at != nullptr;
       at = DscRefAddress(DscLoad<DscTransactEntry>(at).next))
    cases.push_back(const_cast<void*>(at));
  ASSERT_EQ(cases.size(), 5u);
  // Without the open-page case the walk would come back to the start.
  auto open_case = DscLoad<DscTransactEntry>(cases[2]);
  const DscTransactEntry saved_open = open_case;
  open_case.next = static_cast<DscTransactEntry*>(cases[0]);
  DscStore(cases[2], open_case);

  Set(kHdd, "TDMOUTPUTOPTIONTYPEHDD_ON");
  Set(ui_testing::kMachineColor, "TDMMACHINETYPECOLOR_OFF");
  const DscAlertEntry* found = UiFindRuleMessage(list, ctx_);
  const uint16_t page = UiApplyConstraintActions(Cases(), ctx_);

  DscStore(second, saved_message);
  DscStore(cases[2], saved_open);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(page, 0);
}

}  // namespace
