// Availability of settings, options and dialog controls on the reference
// description and its variants; the load-share marks on a hand-made image.
#include "exclude/driver/api_availability.h"

#include <gtest/gtest.h>

#include <string>

#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/dsc/rule_compiler.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_lists.h"
#include "exclude/driver/api_support.h"
#include "tests/support/desc_variant.h"
#include "tests/support/hand_context.h"
#include "tests/support/hand_image.h"
#include "tests/support/reference_context.h"

namespace api_testing {
namespace {

using stg_testing::AddLines;
using stg_testing::DemoDescriptionText;
using stg_testing::DropBlock;
using stg_testing::ReferenceContext;
using stg_testing::ReplaceLine;

// Settings of the reference description.
constexpr uint32_t kPrintQuality = 14;  // no control carries its key
constexpr uint32_t kColour = kStgIdColor;
constexpr uint32_t kFold = 78;  // disabled and grayed while no finisher is installed
constexpr uint32_t kOutputSize = 46;
constexpr uint32_t kPaperSource = kStgIdDefaultSource;
constexpr uint32_t kPresetNo = kStgIdPresetNo;

uint32_t Code(const char* name) {
  const StgSymbol* s = StgFindSymbolByName(name);
  EXPECT_NE(s, nullptr) << name;
  return s != nullptr ? s->value : 0;
}
uint16_t KeyOf(const DscNode* node) { return node != nullptr ? DscLoad<DscNode>(node).key : 0; }

// The reference description, or a variant of its text.
class Availability : public ::testing::Test {
 protected:
  void Load(const std::string& text = DemoDescriptionText()) { ASSERT_TRUE(ref_.LoadText(text)); }
  StgContext* ctx() { return ref_.ctx(); }
  ReferenceContext ref_;
};

TEST_F(Availability, OfferedInSomeDialogAndInOne) {
  Load();
  struct Case {
    const char* name;
    uint32_t setting;
    uint32_t dialog;  // 0: any
    int offered;
  };
  const Case cases[] = {
      {"colour on the preset page", kColour, 0, 1},
      {"colour in its own dialog", kColour, 1001, 1},
      {"colour in another dialog", kColour, 1002, 0},
      {"colour in a dialog that does not exist", kColour, 9999, 0},
      {"no control carries the key", kPrintQuality, 0, 0},
      {"disabled as a whole", kFold, 0, 0},
      {"not described", kStgIdLoadShare, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int got = c.dialog == 0 ? ApiIsSettingOffered(ctx(), c.setting)
                                  : ApiIsSettingOfferedInDialog(ctx(), c.setting, c.dialog);
    EXPECT_EQ(got, c.offered);
  }
}

TEST_F(Availability, SelectableWithEachFlag) {
  // Colour is disabled on a monochrome model; 1200 dpi is grayed while
  // n-up is on. Derived from the description's item rules.
  const std::string text = DemoDescriptionText();
  const std::string mono = ReplaceLine(
      text, "*DefaultTVX_MachineColor:", "*DefaultTVX_MachineColor: TDMMACHINETYPECOLOR_OFF");
  const std::string nup = ReplaceLine(
      text, "*DefaultTVX_IDC_INIT_CONTROL7:", "*DefaultTVX_IDC_INIT_CONTROL7: TDMNUPTYPE_33");
  struct Case {
    const char* name;
    const std::string* text;
    uint32_t setting;
    const char* option;  // null: the setting as a whole
    uint32_t flags;
    int selectable;
  };
  const Case cases[] = {
      {"colour, no test", &text, kColour, "TDMCOLOR_COLOR", 0, 1},
      {"colour, disable test", &text, kColour, "TDMCOLOR_COLOR", kApiTestDisabled, 1},
      {"mono model, disable test", &mono, kColour, "TDMCOLOR_COLOR", kApiTestDisabled, 0},
      {"mono model, gray test only", &mono, kColour, "TDMCOLOR_COLOR", kApiTestGrayed, 1},
      {"1200 dpi, gray test", &text, kPrintQuality, "TDMPRINTQUALITY_1200", kApiTestGrayed, 1},
      {"n-up, gray test", &nup, kPrintQuality, "TDMPRINTQUALITY_1200", kApiTestGrayed, 0},
      {"n-up, disable test only", &nup, kPrintQuality, "TDMPRINTQUALITY_1200", kApiTestDisabled, 1},
      {"fold as a whole", &text, kFold, nullptr, kApiTestDisabled, 0},
      {"fold as a whole, no test", &text, kFold, nullptr, 0, 1},
      {"not described", &text, kStgIdLoadShare, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceContext ref;
    ASSERT_TRUE(ref.LoadText(*c.text));
    const uint32_t option = c.option != nullptr ? Code(c.option) : 0;
    EXPECT_EQ(ApiIsItemSelectable(ref.ctx(), c.setting, option, c.flags), c.selectable);
  }
}

TEST_F(Availability, DialogControlWithAndWithoutARule) {
  Load();
  struct Case {
    const char* name;
    uint32_t dialog, control, flags;
    int enabled;
  };
  const Case cases[] = {
      // Colour's rule neither disables nor grays the setting.
      {"rule, disable test", 1001, 2035, kApiTestDisabled, 1},
      {"rule, gray test", 1001, 2035, kApiTestGrayed, 1},
      // Orientation has no rule: counted as disabled and grayed.
      {"no rule, disable test", 1001, 2019, kApiTestDisabled, 0},
      {"no rule, gray test", 1001, 2019, kApiTestGrayed, 0},
      {"no rule, no test", 1001, 2019, 0, 1},
      // Fold's rule disables and grays it without a finisher.
      {"disabling rule", 1005, 2229, kApiTestDisabled, 0},
      {"graying rule, gray test", 1005, 2229, kApiTestGrayed, 0},
      {"no such control", 1001, 9999, 0, 0},
      {"no such dialog", 9999, 2035, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApiIsDialogControlEnabled(ctx(), c.dialog, c.control, c.flags), c.enabled);
  }
}

TEST_F(Availability, ItemNodesOfTheSettingsWithControlsOfTheirOwn) {
  Load();
  // The output size's own control (dialog 1002, control 2053, the print
  // size) carries the output size's key: its node counts.
  EXPECT_EQ(KeyOf(ApiFindItemNode(kOutputSize, ctx())), 404);
  EXPECT_EQ(KeyOf(ApiBindItemControlNode(kOutputSize, ctx())), 404);
  EXPECT_EQ(ApiIsSettingOfferedInDialog(ctx(), kOutputSize, 1002), 1);
  // The paper size's control (2017) carries a key without a node: the
  // setting's own node counts.
  EXPECT_EQ(KeyOf(ApiFindItemNode(kStgIdPaperSize, ctx())), 400);
  EXPECT_EQ(ApiBindItemControlNode(kStgIdPaperSize, ctx()), nullptr);
  // The paper source's control (2007) is not in dialog 1002: its own node.
  EXPECT_EQ(KeyOf(ApiFindItemNode(kPaperSource, ctx())), 417);
  EXPECT_EQ(ApiBindItemControlNode(kPaperSource, ctx()), nullptr);
  // The preset choice's control carries its own key.
  EXPECT_EQ(KeyOf(ApiBindItemControlNode(kPresetNo, ctx())), 387);
  // A setting without a control of its own, and one without a node.
  EXPECT_EQ(KeyOf(ApiFindItemNode(kColour, ctx())), 421);
  EXPECT_EQ(ApiFindItemNode(kStgIdLoadShare, ctx()), nullptr);
  EXPECT_EQ(ApiBindItemControlNode(kColour, ctx()), nullptr);

  // While its dialog is disabled by the dialog's rule, the setting's own
  // node counts again.
  ReferenceContext off;
  ASSERT_TRUE(off.LoadText(AddLines(DemoDescriptionText(),
                                    "*OpenUI *TVX_IDD_BASIC: Boolean\n"
                                    "*DefaultTVX_IDD_BASIC: True\n"
                                    "*CloseUI: *TVX_IDD_BASIC\n"
                                    "*Exclusive: {{TVX_IDD_BASIC NoFinisher NULL NULL NULL NULL "
                                    "NULL NULL}}\n")));
  EXPECT_EQ(KeyOf(ApiFindItemNode(kOutputSize, off.ctx())), 404);
  EXPECT_EQ(KeyOf(ApiBindItemControlNode(kOutputSize, off.ctx())), 404);
}

TEST_F(Availability, OptionKeyByStoredValue) {
  Load();
  struct Case {
    const char* name;
    uint32_t setting, value, key;
  };
  const Case cases[] = {
      {"preset 1", kPresetNo, 1, Code("TDMPRESETNO_1")},
      {"no preset", kPresetNo, 255, Code("TDMPRESETNO_NONE")},
      {"a preset the description does not list", kPresetNo, 16, 0},
      {"colour", kColour, StgFindSymbolByName("TDMCOLOR_COLOR")->option_index,
       Code("TDMCOLOR_COLOR")},
      // Positions the finishing rules know by their stored codes, the
      // options by codes of their own ('A' is 65, not the option's place).
      {"staple A", kStgIdTdmStapleType, 'A', Code("TDMSTAPLETYPE_A")},
      {"punch position 17", kStgIdTdmPunchType, 17, Code("TDMPUNCHTYPE_17")},
      {"a number, not a list", kStgIdAdjustObject, 1, 0},
      {"no node", kStgIdLoadShare, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApiFindOptionKeyByValue(ctx(), c.setting, c.value), c.key);
  }
  // A node that takes any value answers 0xFFFF0000. No description
  // statement makes that kind: the compiled node is patched.
  auto* node = const_cast<DscNode*>(DscFindNode(kStgIdAdjustObject, ctx()));
  ASSERT_NE(node, nullptr);
  DscNode n = DscLoad<DscNode>(node);
  n.kind |= 0x8000;
  DscStore(node, n);
  EXPECT_EQ(ApiFindOptionKeyByValue(ctx(), kStgIdAdjustObject, 1), kApiAnyValueKey);
}

TEST_F(Availability, ShiftDefaultsOnlyWithoutAShiftRange) {
  // With the margin nodes there is a range: the settings stay.
  Load();
  ASSERT_TRUE(StgSetValue(ctx(), kStgIdShiftDir, 2));
  ASSERT_TRUE(StgSetValue(ctx(), kStgIdShiftMarginX, 50));
  ApiSyncShiftDefaults(ctx());
  EXPECT_EQ(StgGetValue(ctx(), kStgIdShiftDir), 2u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdShiftMarginX), 50u);
  // Without the Y margin there is none: the description's current values
  // (direction 1, margin 0) are written.
  ReferenceContext variant;
  ASSERT_TRUE(variant.LoadText(DropBlock(DemoDescriptionText(), "TVX_IDC_INIT_CONTROL27")));
  ASSERT_TRUE(StgSetValue(variant.ctx(), kStgIdShiftDir, 2));
  ASSERT_TRUE(StgSetValue(variant.ctx(), kStgIdShiftMarginX, 50));
  ApiSyncShiftDefaults(variant.ctx());
  EXPECT_EQ(StgGetValue(variant.ctx(), kStgIdShiftDir), 1u);
  EXPECT_EQ(StgGetValue(variant.ctx(), kStgIdShiftMarginX), 0u);
}

TEST_F(Availability, ColourMapsFollowAdjustModeAndObject) {
  Load();
  struct Case {
    const char* name;
    uint64_t mode, object;
    uint32_t setting, mapped;
  };
  const Case cases[] = {
      {"brightness, object 2", 1, 2, kStgIdBrightness, 972},
      {"brightness, object 0", 1, 0, kStgIdBrightness, 970},
      {"dither, object 1", 1, 1, kStgIdTdmDitherType, 968},
      {"colour revision, object 1", 1, 1, kStgIdQualityFuncColorRevision, 1059},
      {"balance blue, object 2", 1, 2, kStgIdColorBalanceB, 987},
      {"adjust mode 0", 0, 2, kStgIdBrightness, kStgIdBrightness},
      {"object 3", 1, 3, kStgIdBrightness, kStgIdBrightness},
      {"no copies", 1, 2, kStgIdColor, kStgIdColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdAdjustMode, c.mode));
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdAdjustObject, c.object));
    EXPECT_EQ(ApiMapColourSetting(ctx(), c.setting), c.mapped);
  }
  EXPECT_EQ(ApiMapPerObjectSetting(ctx(), kStgIdTdmICMIntent, 0), 958u);
  EXPECT_EQ(ApiMapPerObjectSetting(ctx(), kStgIdTdmICMIntent, -1), kStgIdTdmICMIntent);
  // The user-macro quality: tdmUseUserMacro set and tdmUserPrintMacro 160.
  struct Macro {
    uint64_t use, macro;
    int expected;
  };
  for (const Macro& m : {Macro{1, 160, 1}, Macro{1, 159, 0}, Macro{0, 160, 0}}) {
    SCOPED_TRACE(m.macro);
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdUseUserMacro, m.use));
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdUserPrintMacro, m.macro));
    EXPECT_EQ(ApiIsUserMacroQuality(ctx()), m.expected);
  }
}

TEST_F(Availability, SessionTests) {
  Load();
  struct Case {
    uint64_t tse, admin;
    int terminal, restricted;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 1, 1, 0}, Case{1, 0, 1, 1}, Case{0, 1, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.tse) + std::to_string(c.admin));
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdTSE, c.tse));
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdAdmin, c.admin));
    EXPECT_EQ(ApiIsTerminalServerSession(ctx()), c.terminal);
    EXPECT_EQ(ApiIsRestrictedSession(ctx()), c.restricted);
  }
}

// --- Load-share marks -------------------------------------------------------------
// The reference description cannot name tdmLoadShare (no description key),
// so its modes are judged on a hand-made image.

TEST(LoadShareMarks, ModesTheDescriptionJudges0AreMarkedForGood) {
  ApiResetLevelState();
  stg_testing::HandContext hand;
  StgModelInfo model = StgGetBuiltinModelInfo();
  hand.ctx()->model = &model;
  ASSERT_EQ(DscAllocEvalStack(hand.ctx()), 0);
  // Without a node nothing is marked.
  EXPECT_EQ(ApiMarkLoadShareModes(hand.ctx()), 6);
  for (size_t i = 0; i < kApiLoadShareModeCount; ++i) EXPECT_FALSE(ApiIsLoadShareMarked(i));

  stg_testing::HandImage image;
  const uint64_t allowed =
      image.Program({{kDscOpPushConstant, 0}, {kDscOpOperator, kDscOperatorReturn}});
  const uint64_t refused =
      image.Program({{kDscOpPushConstant, 1}, {kDscOpOperator, kDscOperatorReturn}});
  // Modes 0 (2669) and 2 (2670) are allowed, mode 1 (2672) refused; the
  // other options have no program.
  const uint64_t items = image.Items({{2669, allowed, 0}, {2672, refused, 0}, {2670, allowed, 0}});
  const uint64_t rule = image.AddRule({.number = 1, .items = items});
  image.AddNode({.setting_id = kStgIdLoadShare,
                 .key = 1,
                 .kind = kDscKindPickOne,
                 .options = image.Options({2669, 2670, 2671, 2672, 2673, 2674}),
                 .rule = rule});
  hand.ctx()->image = image.image();
  EXPECT_EQ(ApiMarkLoadShareModes(hand.ctx()), 6);
  const bool expected[kApiLoadShareModeCount] = {true, false, true, false, false, false};
  for (size_t i = 0; i < kApiLoadShareModeCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ApiIsLoadShareMarked(i), expected[i]);
  }
  // Marks are never taken back, whatever a later printer says.
  hand.ctx()->image = nullptr;
  ApiMarkLoadShareModes(hand.ctx());
  EXPECT_TRUE(ApiIsLoadShareMarked(0));
  DscFreeEvalStack(hand.ctx());
  ApiResetLevelState();
  EXPECT_FALSE(ApiIsLoadShareMarked(0));
}

}  // namespace
}  // namespace api_testing
