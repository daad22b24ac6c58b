#include "common/devmode/validation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/devmode/private_devmode.h"
#include "common/dsc/desc_parser.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/paper_geometry.h"
#include "common/dsc/queries.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"
#include "tests/support/hand_context.h"
#include "tests/support/reference_context.h"

namespace {

using stg_testing::HandContext;
using stg_testing::ReferenceContext;

// Settings used here:
// kStgIdDuplex: 2 and 3 disabled without a duplex unit
// kStgIdPrintQuality: 1200 grayed while N-up is on
// kStgIdCollate: Boolean
// kStgIdScaleH: Numeric 25-400, description default 100

// Clears the change marks, the modified flag and the pending word.
void ClearMarks(StgContext* ctx) {
  for (size_t i = 0; i < ctx->tables.items.count; ++i)
    const_cast<StgItemRow&>(ctx->tables.items.rows[i]).state &= ~kStgChangeStateMask;
  ctx->ws->modified = FALSE;
  StgAddPendingFlags(ctx, 0);
}

uint64_t ChangeState(StgContext* ctx, uint32_t id) {
  return StgFindEntry(&ctx->tables, id)->state & kStgChangeStateMask;
}

// --- Against the reference description ----------------------------------------

class ValidationReference : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ref_.Load()); }
  StgContext* ctx() { return ref_.ctx(); }
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx(), id, value)); }
  const StgItemRow* Entry(uint32_t id) { return StgFindEntry(&ctx()->tables, id); }

  ReferenceContext ref_;
};

TEST_F(ValidationReference, AnswersByNodeKindAndConstraint) {
  struct Case {
    const char* name;
    uint32_t id;
    uint64_t value;
    bool duplex_unit;  // TVX_OptionDuplex installed
    bool nup_on;       // tdmNUPType 2-up
    int validate;      // StgValidateValue
    int basic;         // StgValidateBasic
    int allowed;       // StgIsValueAllowed
  };
  const Case cases[] = {
      {"offered option", kStgIdDuplex, 1, true, false, 1, 1, 1},
      {"option the unit allows", kStgIdDuplex, 2, true, false, 1, 1, 1},
      {"option disabled by a constraint", kStgIdDuplex, 2, false, false, 4, 0, 0},
      {"value outside the value list", kStgIdDuplex, 9, true, false, 0, 0, 0},
      {"grayed option", kStgIdPrintQuality, 1200, true, true, 5, 1, 1},
      {"not grayed without N-up", kStgIdPrintQuality, 1200, true, false, 1, 1, 1},
      {"listed value the description lacks", kStgIdPrintQuality, 150, true, false, 0, 0, 0},
      {"numeric minimum", kStgIdScaleH, 25, true, false, 1, 1, 1},
      {"numeric maximum", kStgIdScaleH, 400, true, false, 1, 1, 1},
      {"below the minimum", kStgIdScaleH, 24, true, false, 0, 0, 0},
      {"above the maximum", kStgIdScaleH, 401, true, false, 0, 0, 0},
      {"negative against a positive range", kStgIdScaleH, 0xffffffffu, true, false, 0, 0, 0},
      {"boolean 0", kStgIdCollate, 0, true, false, 1, 1, 1},
      {"boolean 1", kStgIdCollate, 1, true, false, 1, 1, 1},
      {"boolean 2", kStgIdCollate, 2, true, false, 0, 0, 0},
      // Folding needs the finisher, which is not installed.
      {"option disabled by a constraint", kStgIdFuncSelectFold, 1, true, false, 4, 0, 0},
      {"the same option named wider than 16 bits", kStgIdFuncSelectFold, 0x10001, true, false, 4, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ref_.ApplyDefaults();
    Set(kStgIdSourceOptionTypeDuplex, c.duplex_unit ? 1 : 0);
    Set(kStgIdTdmNUPType, c.nup_on ? 2 : 1);
    EXPECT_EQ(StgValidateValue(Entry(c.id), c.id, c.value, ctx()), c.validate);
    EXPECT_EQ(StgValidateBasic(Entry(c.id), c.id, c.value, ctx()), c.basic);
    EXPECT_EQ(StgIsValueAllowed(c.id, c.value, ctx()), c.allowed);
    EXPECT_EQ(StgIsFieldValueAllowed(c.id, c.value, ctx()), c.basic);
  }
}

TEST_F(ValidationReference, UndescribedSettingsAnswerTwoOrThree) {
  struct Case {
    const char* name;
    uint32_t id;
    int answer;
  };
  const Case cases[] = {
      {"description key 0", 231, 2},
      {"no such setting", 9999, 2},
      {"key but no node", kStgIdSrcPaperLengthDot, 3},
      {"no key, though an identifier names it", kStgIdFuncSelectSort, 2},
      {"a repair row's setting with a key but no node", kStgIdColorMode, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = StgGetValue(ctx(), c.id);
    ClearMarks(ctx());
    EXPECT_EQ(StgIsValueAllowed(c.id, 7, ctx()), c.answer);
    EXPECT_EQ(StgIsFieldValueAllowed(c.id, 7, ctx()), c.answer);
    EXPECT_EQ(StgCheckAndRepairFieldValue(c.id, 7, ctx()), c.answer);
    EXPECT_EQ(StgCheckAndRepairValue(c.id, 7, ctx()), c.answer);
    EXPECT_EQ(StgGetValue(ctx(), c.id), before);
    EXPECT_FALSE(ctx()->ws->modified);
  }
  // The validators themselves accept anything of a setting without a node.
  EXPECT_EQ(StgValidateValue(Entry(kStgIdFuncSelectSort), kStgIdFuncSelectSort, 12345, ctx()), 1);
}

TEST_F(ValidationReference, SpecialValuesAcceptedOutsideTheUserInterface) {
  // Both settings are tried against the dmDuplex node, whose options know
  // neither value.
  const DscNode* node = DscFindNode(kStgIdDuplex, ctx());
  ASSERT_NE(node, nullptr);
  struct Case {
    const char* name;
    uint32_t id;
    uint64_t value;
    int settings_module;
    int ui_module;
  };
  const Case cases[] = {
      {"tdmUserPrintMacro 160", 179, 160, 1, 0},
      {"tdmUserPrintMacro 161", 179, 161, 0, 0},
      {"tdmColorMode 255", 134, 255, 1, 0},
      {"tdmColorMode 254", 134, 254, 0, 0},
      {"colour-matching entry 207", 133, 207, 1, 1},
      {"colour-matching entry 215", 963, 215, 1, 1},
      {"not a colour-matching entry", 133, 216, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgInstallModuleOps(nullptr);
    EXPECT_EQ(StgValidateNodeValue(Entry(c.id), c.id, c.value, ctx(), node), c.settings_module);
    StgInstallModuleOps(&kStgUiModuleOps);
    EXPECT_EQ(StgValidateNodeValue(Entry(c.id), c.id, c.value, ctx(), node), c.ui_module);
  }
  StgInstallModuleOps(nullptr);
  // A colour-matching entry is taken even where a constraint would disable.
  Set(kStgIdSourceOptionTypeDuplex, 0);
  EXPECT_EQ(StgValidateNodeValue(Entry(133), 133, 207, ctx(), node), 1);
}

TEST_F(ValidationReference, CheckAndRepairPutsRefusedValuesOnTheDescription) {
  struct Case {
    const char* name;
    uint32_t id;
    uint64_t bad;
    uint32_t import_flags;
    uint64_t want;
  };
  const Case cases[] = {
      {"disabled duplex gets the default", kStgIdDuplex, 2, 0, 1},
      {"disabled duplex kept under 0x80000", kStgIdDuplex, 2, kStgImportKeepDisabled, 2},
      {"refused duplex reset even under 0x80000", kStgIdDuplex, 9, kStgImportKeepDisabled, 1},
      {"quality outside the list", kStgIdPrintQuality, 777, 0, 600},
      {"boolean out of range", kStgIdCollate, 2, 0, 1},
      {"scale below the range", kStgIdScaleH, 10, 0, 100},
      {"scale clamped to the minimum", kStgIdScaleH, 10, kStgImportClampScale, 25},
      {"scale clamped to the maximum", kStgIdScaleH, 500, kStgImportClampScale, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ref_.ApplyDefaults();
    Set(kStgIdSourceOptionTypeDuplex, 0);
    Set(c.id, c.bad);
    ctx()->ws->import_flags = c.import_flags;
    ClearMarks(ctx());
    EXPECT_EQ(StgCheckAndRepairValue(c.id, c.bad, ctx()), 1);
    EXPECT_EQ(StgGetValue(ctx(), c.id), c.want);
    // A repair is visible only through the change marks.
    EXPECT_EQ(ChangeState(ctx(), c.id), c.want != c.bad ? 1u : 0u);
  }
  ctx()->ws->import_flags = 0;
  // An accepted or grayed value is left alone.
  Set(kStgIdTdmNUPType, 2);
  Set(kStgIdPrintQuality, 1200);
  ClearMarks(ctx());
  EXPECT_EQ(StgCheckAndRepairValue(kStgIdPrintQuality, 1200, ctx()), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdPrintQuality), 1200u);
  EXPECT_FALSE(ctx()->ws->modified);
}

TEST_F(ValidationReference, ClampOrResetOnlyClampsTheScaleSettings) {
  // Inside the range the description default is written.
  Set(kStgIdScaleH, 300);
  StgClampOrResetValue(ctx(), Entry(kStgIdScaleH), kStgIdScaleH, 300);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdScaleH), 100u);
  // Any other setting is reset, even a numeric one out of range.
  Set(12, 5000);
  StgClampOrResetValue(ctx(), Entry(12), 12, 5000);
  EXPECT_EQ(StgGetValue(ctx(), 12), 1u);
}

TEST_F(ValidationReference, FieldRepairAnswersForListsAndResetsTheRest) {
  // dmOrientation has a value list and a list node: 3 is refused, not repaired.
  Set(kStgIdOrientation, 2);
  ClearMarks(ctx());
  EXPECT_EQ(StgCheckAndRepairFieldValue(kStgIdOrientation, 3, ctx()), 0);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdOrientation), 2u);
  EXPECT_FALSE(ctx()->ws->modified);
  // A disabled duplex: the list still offers the value, so it stays.
  Set(kStgIdSourceOptionTypeDuplex, 0);
  Set(kStgIdDuplex, 2);
  EXPECT_EQ(StgCheckAndRepairFieldValue(kStgIdDuplex, 2, ctx()), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdDuplex), 2u);
  // A numeric and a Boolean setting are reset.
  Set(kStgIdScaleH, 999);
  EXPECT_EQ(StgCheckAndRepairFieldValue(kStgIdScaleH, 999, ctx()), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdScaleH), 100u);
  Set(kStgIdCollate, 3);
  EXPECT_EQ(StgCheckAndRepairFieldValue(kStgIdCollate, 3, ctx()), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdCollate), 1u);
}

TEST_F(ValidationReference, PublicFieldChecksAskTheDescription) {
  struct Case {
    const char* name;
    int (*check)(uint64_t, StgContext*);
    uint64_t value;
    int want;
  };
  const Case cases[] = {
      {"paper A4", StgIsPaperSizeAllowed, 9, 1},
      {"A6, listed but not described", StgIsPaperSizeAllowed, 70, 0},
      {"orientation landscape", StgIsOrientationAllowed, 2, 1},
      {"orientation 3", StgIsOrientationAllowed, 3, 0},
      {"duplex disabled by the unit", StgIsDuplexAllowed, 2, 0},
      {"quality 1200", StgIsPrintQualityAllowed, 1200, 1},
      {"quality 150 (listed, not described)", StgIsPrintQualityAllowed, 150, 0},
      // The description answers 3 for dmTTOption: the fixed test decides.
      {"TrueType option fallback", StgIsTTOptionAllowed, 4, 1},
  };
  Set(kStgIdSourceOptionTypeDuplex, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.check(c.value, ctx()), c.want);
  }
}

// --- Fixed tests without a description -------------------------------------------

TEST(ValidationFields, FixedTestsDecideWithoutADescription) {
  HandContext hand;
  struct Case {
    const char* name;
    int (*check)(uint64_t, StgContext*);
    uint64_t value;
    int want;
  };
  const Case cases[] = {
      {"source 1", StgIsDefaultSourceAllowed, 1, 1},
      {"source 15", StgIsDefaultSourceAllowed, 15, 1},
      {"source 16", StgIsDefaultSourceAllowed, 16, 0},
      {"source 256 (known)", StgIsDefaultSourceAllowed, 256, 1},
      {"source taken as 16 bits", StgIsDefaultSourceAllowed, 0x10001, 1},
      {"source 0", StgIsDefaultSourceAllowed, 0, 0},
      {"orientation 1", StgIsOrientationAllowed, 1, 1},
      {"orientation 0", StgIsOrientationAllowed, 0, 0},
      {"paper without description", StgIsPaperSizeAllowed, 9, 0},
      {"quality 600 (known)", StgIsPrintQualityAllowed, 600, 1},
      {"quality 601", StgIsPrintQualityAllowed, 601, 0},
      {"quality -4 (no known value)", StgIsPrintQualityAllowed, 0xfffc, 0},
      {"colour 2", StgIsColorAllowed, 2, 1},
      {"colour 3", StgIsColorAllowed, 3, 0},
      {"colour -1", StgIsColorAllowed, 0xffff, 0},
      {"duplex 3", StgIsDuplexAllowed, 3, 1},
      {"duplex 4", StgIsDuplexAllowed, 4, 0},
      {"TrueType 4", StgIsTTOptionAllowed, 4, 1},
      {"TrueType 5", StgIsTTOptionAllowed, 5, 0},
      {"ICM method 4", StgIsICMMethodAllowed, 4, 1},
      {"ICM method 5", StgIsICMMethodAllowed, 5, 0},
      {"ICM method not cut to 16 bits", StgIsICMMethodAllowed, 0x10001, 0},
      {"ICM intent 2", StgIsICMIntentAllowed, 2, 1},
      {"ICM intent 3", StgIsICMIntentAllowed, 3, 0},
      {"media 3", StgIsMediaTypeAllowed, 3, 1},
      {"media 0", StgIsMediaTypeAllowed, 0, 0},
      {"dither 10", StgIsDitherTypeAllowed, 10, 1},
      {"dither 5", StgIsDitherTypeAllowed, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.check(c.value, hand.ctx()), c.want);
  }
  EXPECT_EQ(StgIsFormNameAllowed(u"Anything", hand.ctx()), 1);
  EXPECT_EQ(StgIsStandardQualityCode(-4), 1);
  EXPECT_EQ(StgIsStandardQualityCode(-1), 1);
  EXPECT_EQ(StgIsStandardQualityCode(0), 0);
  EXPECT_EQ(StgIsStandardQualityCode(-5), 0);
}

TEST(ValidationNup, DecodesEveryKind) {
  struct Case {
    uint64_t value;
    uint32_t kind;
    uint32_t count;
  };
  const Case cases[] = {
      {0, 0, 1},     {1, 1, 1},     {2, 1, 1},     {3, 1, 2},           {4, 0, 1},   {33, 2, 1},
      {34, 2, 1},    {35, 0, 1},    {37, 2, 1},    {38, 2, 1},          {65, 3, 1},  {66, 3, 1},
      {69, 3, 1},    {70, 3, 1},    {97, 4, 1},    {98, 4, 1},          {101, 4, 1}, {102, 4, 1},
      {129, 11, 1},  {130, 11, 1},  {161, 10, 1},  {164, 10, 1},        {165, 0, 1}, {32768, 0, 1},
      {32769, 9, 1}, {32771, 9, 1}, {32772, 0, 1}, {0x100000001, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    uint32_t count = 99;
    EXPECT_EQ(StgDecodeNupType(c.value, &count), c.kind);
    EXPECT_EQ(count, c.count);
  }
  EXPECT_EQ(StgDecodeNupType(33), 2u);
}

// --- Per-setting rules, with a description of their own -----------------------------

constexpr char kRulesDescription[] = R"(*FileVersion: "7.70"
*OpenUI *TVX_OptionDuplex: PickOne
*DefaultTVX_OptionDuplex: TDMSOURCEOPTIONTYPEDUPLEX_ON
*TVX_OptionDuplex TDMSOURCEOPTIONTYPEDUPLEX_OFF: "Not installed"
*TVX_OptionDuplex TDMSOURCEOPTIONTYPEDUPLEX_ON: "Installed"
*CloseUI: *TVX_OptionDuplex
*OpenUI *TVX_IDC_BASIC_CHOICE_COVER: PickOne
*DefaultTVX_IDC_BASIC_CHOICE_COVER: TDMFUNCSELECTCOVER_OFF
*TVX_IDC_BASIC_CHOICE_COVER TDMFUNCSELECTCOVER_OFF: "No cover"
*TVX_IDC_BASIC_CHOICE_COVER TDMFUNCSELECTCOVER_ON: "Cover"
*CloseUI: *TVX_IDC_BASIC_CHOICE_COVER
*OpenUI *TVX_IDC_EDIT_CHOICE_DUPLEX: PickOne
*DefaultTVX_IDC_EDIT_CHOICE_DUPLEX: TDMFUNCSELECTDUPLEX_OFF
*TVX_IDC_EDIT_CHOICE_DUPLEX TDMFUNCSELECTDUPLEX_OFF: "One-sided"
*TVX_IDC_EDIT_CHOICE_DUPLEX TDMFUNCSELECTDUPLEX_ON: "Two-sided"
*CloseUI: *TVX_IDC_EDIT_CHOICE_DUPLEX
*OpenUI *TVX_IDC_INIT_CONTROL15: PickOne
*DefaultTVX_IDC_INIT_CONTROL15: TDMDUPLEXTYPE_LONGEDGE
*TVX_IDC_INIT_CONTROL15: IDList{TDMDUPLEXTYPE_LONGEDGE TDMDUPLEXTYPE_SHORTEDGE TDMDUPLEXTYPE_BOOKLET}
*CloseUI: *TVX_IDC_INIT_CONTROL15
*OpenUI *TVX_IDC_MASTERPRINT2_CONTROL2: PickOne
*DefaultTVX_IDC_MASTERPRINT2_CONTROL2: TDMFUNCSELECTNUP_OFF
*TVX_IDC_MASTERPRINT2_CONTROL2 TDMFUNCSELECTNUP_OFF: "No n-up"
*TVX_IDC_MASTERPRINT2_CONTROL2 TDMFUNCSELECTNUP_ON: "N-up"
*CloseUI: *TVX_IDC_MASTERPRINT2_CONTROL2
*OpenUI *TVX_IDC_INIT_CONTROL7: PickOne
*DefaultTVX_IDC_INIT_CONTROL7: TDMNUPTYPE_1
*TVX_IDC_INIT_CONTROL7: IDList{TDMNUPTYPE_1 TDMNUPTYPE_3 TDMNUPTYPE_33 TDMNUPTYPE_65
  TDMNUPTYPE_129 TDMNUPTYPE_130 TDMNUPTYPE_161 TDMNUPTYPE_163}
*CloseUI: *TVX_IDC_INIT_CONTROL7
*OpenUI *TVX_IDC_PRESET_ICONLIST: PickOne
*DefaultTVX_IDC_PRESET_ICONLIST: TDMPRESETNO_1
*TVX_IDC_PRESET_ICONLIST: IDList{TDMPRESETNO_0 TDMPRESETNO_1 TDMPRESETNO_2 TDMPRESETNO_NONE}
*CloseUI: *TVX_IDC_PRESET_ICONLIST
*OpenUI *TVX_WmID: TypeUnknown
*CloseUI: *TVX_WmID
*Judge 1=NoDuplexUnit: TVX_OptionDuplex == TDMSOURCEOPTIONTYPEDUPLEX_OFF
*Judge 2=CoverOn: TVX_IDC_BASIC_CHOICE_COVER == TDMFUNCSELECTCOVER_ON
*Item 1=DuplexTypeItems: {{TDMDUPLEXTYPE_BOOKLET NoDuplexUnit NULL NULL}}
*Item 2=NupItems: {
  {TDMNUPTYPE_1 NoDuplexUnit NULL NULL}
  {TDMNUPTYPE_3 NoDuplexUnit NULL NULL}
  {TDMNUPTYPE_129 NoDuplexUnit NULL NULL}
  {TDMNUPTYPE_130 NoDuplexUnit NULL NULL}
  {TDMNUPTYPE_161 NoDuplexUnit NULL NULL}
  {TDMNUPTYPE_163 NoDuplexUnit NULL NULL}
}
*Exclusive: {
  {TVX_IDC_INIT_CONTROL15 NULL NULL DuplexTypeItems NULL NULL NULL NULL}
  {TVX_IDC_EDIT_CHOICE_DUPLEX CoverOn NULL NULL NULL NULL NULL NULL}
  {TVX_IDC_INIT_CONTROL7 NULL NULL NupItems NULL NULL NULL NULL}
}
)";

// tdmNUPType values of every N-up kind (1, 3: kind 1; 33: 2; 65: 3; 129,
// 130: 11; 161, 163: 10) on their portrait option codes, in both sections,
// so that the landscape cases meet the options the description names.
constexpr StgValuePair kNupPairs[] = {
    {1, 6201, 0},   {3, 6203, 0},   {33, 6204, 0},  {65, 6208, 0}, {129, 6216, 0},
    {130, 6217, 0}, {161, 6218, 0}, {163, 6220, 0}, {0, 0, 0},  // portrait ends
    {1, 6201, 0},   {3, 6203, 0},   {33, 6204, 0},  {65, 6208, 0}, {129, 6216, 0},
    {130, 6217, 0}, {161, 6218, 0}, {163, 6220, 0}, {0, 0, 0},
};

class ValidationRules : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = kRulesDescription;
    DscParseTree* tree = DscParseText(reinterpret_cast<const BYTE*>(text.data()), text.size());
    ASSERT_NE(tree, nullptr);
    size_t size = 0;
    BYTE* bytes = DscBuildImage(*tree, &size);
    DscFreeParseTree(tree);
    ASSERT_NE(bytes, nullptr);
    image_ = DscFixupImage(bytes, size);
    ASSERT_NE(image_, nullptr);
    ASSERT_EQ(DscAllocEvalStack(ctx()), 0);
    ctx()->image = image_;
    for (uint32_t id : {kStgIdSourceOptionTypeDuplex, kStgIdFuncSelectCover, kStgIdFuncSelectDuplex,
                        kStgIdTdmDuplexType, kStgIdFuncSelectNup, kStgIdTdmNUPType, kStgIdPresetNo})
      ASSERT_NE(DscFindNode(id, ctx()), nullptr) << id;
    Set(kStgIdSourceOptionTypeDuplex, 1);
    Set(kStgIdOrientation, 1);
  }
  void TearDown() override {
    DscFreeEvalStack(ctx());
    if (image_ != nullptr) DscFreeImage(image_);
  }
  StgContext* ctx() { return hand_.ctx(); }
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx(), id, value)); }
  const StgItemRow* Entry(uint32_t id) { return StgFindEntry(&ctx()->tables, id); }
  // Gives tdmNUPType a value list holding a value of every N-up kind.
  void UseNupPairs() {
    nup_side_ = *hand_.row(kStgIdTdmNUPType).side;
    nup_side_.values = kNupPairs;
    hand_.row(kStgIdTdmNUPType).side = &nup_side_;
  }

  HandContext hand_;
  DscImage* image_ = nullptr;
  StgItemSide nup_side_ = {};
};

TEST_F(ValidationRules, CompanionSwitchGatesTheDisabledAnswer) {
  struct Case {
    const char* name;
    bool duplex_unit;
    bool duplex_on;  // tdmFuncSelectDuplex
    bool cover_on;   // disables tdmFuncSelectDuplex as a whole
    uint64_t value;  // tdmDuplexType: 3 booklet
    int want;
  };
  const Case cases[] = {
      {"booklet with the unit", true, true, false, 3, 1},
      {"disabled booklet while duplex is off", false, false, false, 3, 1},
      {"disabled booklet once duplex is on", false, true, false, 3, 4},
      {"switch disabled as a whole", false, true, true, 3, 1},
      {"long edge stays allowed", false, true, false, 1, 1},
      {"not an option", false, true, false, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdSourceOptionTypeDuplex, c.duplex_unit ? 1 : 0);
    Set(kStgIdFuncSelectDuplex, c.duplex_on ? 1 : 0);
    Set(kStgIdFuncSelectCover, c.cover_on ? 1 : 0);
    EXPECT_EQ(StgValidateValue(Entry(kStgIdTdmDuplexType), kStgIdTdmDuplexType, c.value, ctx()),
              c.want);
  }
}

TEST_F(ValidationRules, NupRuleFollowsTheKind) {
  UseNupPairs();
  constexpr uint64_t kUntouched = 0;
  struct Case {
    const char* name;
    uint64_t nup_on;
    uint64_t kind;   // stored tdmNUPPOSTKind
    uint64_t value;  // tdmNUPType validated
    bool disabled;   // the options of kinds 1, 10 and 11 disabled
    uint64_t orientation;
    uint64_t want_kind;
    uint64_t want_type;  // stored tdmNUPType afterwards (one byte wide)
  };
  const Case cases[] = {
      {"1 to 2", 1, 1, 33, false, 1, 2, kUntouched},
      {"1 stays 1", 1, 1, 1, false, 1, 1, kUntouched},
      {"1 disabled, portrait", 1, 1, 1, true, 1, 1, 1},
      {"1 disabled, landscape", 1, 1, 3, true, 2, 1, 3},
      {"2 stays 2", 1, 2, 33, false, 1, 2, kUntouched},
      {"2 to 3", 1, 2, 65, false, 1, 3, kUntouched},
      {"3 back to 1, portrait", 1, 3, 1, false, 1, 1, 1},
      {"3 back to 1, landscape", 1, 3, 3, false, 2, 1, 3},
      {"10 disabled, portrait", 1, 10, 161, true, 1, 10, 161},
      {"10 disabled, landscape", 1, 10, 163, true, 2, 10, 163},
      {"10 allowed", 1, 10, 161, false, 1, 10, kUntouched},
      {"11 disabled, landscape", 1, 11, 129, true, 2, 11, 130},
      {"11 to 2", 1, 11, 33, false, 1, 2, kUntouched},
      {"other kinds untouched", 1, 5, 33, false, 1, 5, kUntouched},
      {"N-up off", 0, 1, 33, false, 1, 1, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdFuncSelectNup, c.nup_on);
    Set(kStgIdNUPPOSTKind, c.kind);
    Set(kStgIdSourceOptionTypeDuplex, c.disabled ? 0 : 1);
    Set(kStgIdOrientation, c.orientation);
    Set(kStgIdTdmNUPType, kUntouched);
    EXPECT_EQ(StgValidateValue(Entry(kStgIdTdmNUPType), kStgIdTdmNUPType, c.value, ctx()), 1);
    EXPECT_EQ(StgGetValue(ctx(), kStgIdNUPPOSTKind), c.want_kind);
    // tdmNUPType is a one-byte member here: compare what the write kept.
    EXPECT_EQ(StgGetValue(ctx(), kStgIdTdmNUPType) & 0xff, c.want_type);
  }
}

TEST_F(ValidationRules, QueriesLeaveNoTrace) {
  UseNupPairs();
  Set(kStgIdFuncSelectNup, 1);
  Set(kStgIdNUPPOSTKind, 1);
  Set(kStgIdTdmNUPType, 1);
  ClearMarks(ctx());
  StgAddPendingFlags(ctx(), 0x20000);
  const uint32_t pending = StgGetPendingFlags(ctx());

  // Asking leaves values, marks, the modified flag and the pending word.
  EXPECT_EQ(StgIsValueAllowed(kStgIdTdmNUPType, 33, ctx()), 1);
  EXPECT_EQ(StgIsFieldValueAllowed(kStgIdTdmNUPType, 33, ctx()), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdNUPPOSTKind), 1u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdTdmNUPType), 1u);
  EXPECT_EQ(ChangeState(ctx(), kStgIdNUPPOSTKind), 0u);
  EXPECT_EQ(ChangeState(ctx(), kStgIdTdmNUPType), 0u);
  EXPECT_FALSE(ctx()->ws->modified);
  EXPECT_EQ(StgGetPendingFlags(ctx()), pending);

  // The disabled 1-up in landscape would rewrite tdmNUPType too.
  Set(kStgIdSourceOptionTypeDuplex, 0);
  Set(kStgIdOrientation, 2);
  ClearMarks(ctx());
  EXPECT_EQ(StgIsValueAllowed(kStgIdTdmNUPType, 1, ctx()), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdTdmNUPType), 1u);
  EXPECT_EQ(ChangeState(ctx(), kStgIdTdmNUPType), 0u);
  EXPECT_FALSE(ctx()->ws->modified);

  // The validator itself keeps its write, with the marks of a write.
  Set(kStgIdSourceOptionTypeDuplex, 1);
  Set(kStgIdOrientation, 1);
  ClearMarks(ctx());
  EXPECT_EQ(StgValidateValue(Entry(kStgIdTdmNUPType), kStgIdTdmNUPType, 33, ctx()), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdNUPPOSTKind), 2u);
  EXPECT_EQ(ChangeState(ctx(), kStgIdNUPPOSTKind), 1u);
  EXPECT_TRUE(ctx()->ws->modified);
}

TEST_F(ValidationRules, PresetNumberKeepsSlotsAndTheNoneMark) {
  // Refused values 119-134 count as the slots 0-15 and 118 as "none": those
  // stay as stored; anything else goes to option code 0 (stored 0).
  struct Case {
    const char* name;
    uint64_t value;
    bool kept;
  };
  const Case cases[] = {
      {"an offered preset", 1, true},      {"a slot code", 130, true},
      {"the none code", 118, true},        {"a preset the description lacks", 5, true},
      {"outside every range", 200, false}, {"past the slot codes", 135, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdPresetNo, c.value);
    const uint64_t stored = StgGetValue(ctx(), kStgIdPresetNo);
    EXPECT_EQ(StgCheckAndRepairValue(kStgIdPresetNo, c.value, ctx()), 1);
    EXPECT_EQ(StgGetValue(ctx(), kStgIdPresetNo), c.kept ? stored : 0u);
  }
}

TEST_F(ValidationRules, UnknownTypeNodeCountsAsNoNode) {
  ASSERT_EQ(DscGetNodeKindRaw(kStgIdWmID, ctx()), kDscKindTypeUnknown);
  EXPECT_EQ(StgIsValueAllowed(kStgIdWmID, 5, ctx()), 3);
  EXPECT_EQ(StgCheckAndRepairValue(kStgIdWmID, 5, ctx()), 3);
  EXPECT_EQ(StgIsFieldValueAllowed(kStgIdWmID, 5, ctx()), 3);
  EXPECT_EQ(StgValidateValue(Entry(kStgIdWmID), kStgIdWmID, 5, ctx()), 1);
}

// --- Repair table ------------------------------------------------------------------

TEST(ValidationRepairTable, RowsSitAtTheirPositions) {
  const StgRepairRow* table = StgGetRepairTable();
  for (size_t i = 0; i < kStgRepairRowCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].id, kStgRepairFirstId + i);
    EXPECT_EQ(StgFindRepairRow(table[i].id), &table[i]);
    // Rows past 615 are never used and carry nothing.
    if (table[i].id > 615) {
      EXPECT_EQ(table[i].handler, nullptr);
    }
  }
  EXPECT_EQ(table[kStgRepairRowCount].id, 0u);
  EXPECT_EQ(table[kStgRepairRowCount].handler, nullptr);
  EXPECT_EQ(StgFindRepairRow(34), nullptr);
  EXPECT_EQ(StgFindRepairRow(635), nullptr);
}

// The repair pass reaches a setting with a handler either way: through its
// node when the loaded description describes it (the node decides), through
// its row when it does not (the row decides). One setting of each handler
// kind, each on the reference description with a node added or dropped.
// The back cover's tray is the tray row's only setting: the reference
// describes it with its tray combo, which the variant without nodes drops.
TEST(ValidationRepairTable, TheNodeDecidesWhereThereIsOneAndTheRowWhereNot) {
  const uint64_t builtin_machine = StgGetBuiltinModelInfo().machine_id;
  // Nodes the reference description lacks, and the blocks it has.
  const std::string added =
      "*OpenUI *TVX_IDC_USER_QUALITY_SCROLLBAR_COLORBALANCER: Numeric\n"
      "*NumericValue: 0 \"0 0 -100 100 1\"\n"
      "*CloseUI: *TVX_IDC_USER_QUALITY_SCROLLBAR_COLORBALANCER\n"
      "*OpenUI *TVX_IDC_ADVANCED_CONTROL1: Numeric\n"
      "*NumericValue: 0 \"0 3 0 255 1\"\n"
      "*CloseUI: *TVX_IDC_ADVANCED_CONTROL1\n";
  const std::string with_nodes = stg_testing::DemoDescriptionText() + added;
  std::string without_nodes = stg_testing::DemoDescriptionText();
  for (const char* block : {"TVX_IDC_MARK_CONTROL10", "TVX_IDC_ILLEGALCOPY_PROTECT_CONTROL15",
                            "TVX_IDC_BACKCOVER_CHOICE_TRAY"})
    without_nodes = stg_testing::DropBlock(without_nodes, block);
  struct Case {
    const char* name;
    uint32_t id;
    uint64_t stored;
    uint64_t node_decides;  // the value after a merge's repair pass, node present
    uint64_t row_decides;   // the same, node absent
  };
  const Case cases[] = {
      // Set default: the description offers stapling; the row writes 0.
      {"staple switch on (set default)", kStgIdFuncSelectStaple, 1, 1, 0},
      // Known value: the node resets an unknown position to its default 1,
      // the row to its default 0.
      {"unknown punch position (known value)", kStgIdTdmPunchType, 4, 1, 0},
      {"known punch position (known value)", kStgIdTdmPunchType, 1, 1, 1},
      // Range -50..50: the node's range is wider.
      {"saturation 60 (range)", kStgIdSaturation, 60, 60, 0},
      // Tray: the node offers trays 1-3, the large-capacity and the bypass
      // tray, so source 15 becomes its default tray 1; the row keeps a
      // source code, and writes its default 7 for 99, which is none.
      {"back cover source 15 (tray)", kStgIdBackCoverInputTray, 15, 1, 15},
      {"back cover tray 99 (tray)", kStgIdBackCoverInputTray, 99, 1, 7},
      // Machine ID: the node takes 3; the row writes the model's.
      {"machine ID 3 (machine ID)", kStgIdMachineID, 3, 3, builtin_machine},
  };
  for (const bool node : {true, false}) {
    ReferenceContext ref;
    ASSERT_TRUE(ref.LoadText(node ? with_nodes : without_nodes));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (node ? ", node present" : ", node absent"));
      ASSERT_NE(StgFindEntry(&ref.ctx()->tables, c.id)->key, 0u);
      ASSERT_EQ(DscFindNode(c.id, ref.ctx()) != nullptr, node);
      ASSERT_TRUE(StgSetValue(ref.ctx(), c.id, c.stored));
      StgRepairAllSettings(ref.ctx(), 2);
      EXPECT_EQ(StgGetValue(ref.ctx(), c.id), node ? c.node_decides : c.row_decides);
    }
  }
}

// Every setting with a handler carries a description key, but 231
// (tdmTelNo), the others of the rows the pass reaches without a key.
TEST(ValidationRepairTable, HandlerRowsAndTheirKeys) {
  const StgTableSet* tables = StgGetStaticContext();
  const StgRepairRow* table = StgGetRepairTable();
  std::set<uint32_t> keyed;
  size_t handlers = 0;
  for (size_t i = 0; i < kStgRepairRowCount; ++i) {
    if (table[i].handler == nullptr) continue;
    ++handlers;
    if (StgFindEntry(tables, table[i].id)->key != 0) keyed.insert(table[i].id);
  }
  // The machine ID, 34 set-default, 18 known-value, the tray, 9 range rows
  // and the one that does nothing; 31 of them name a description node.
  EXPECT_EQ(handlers, 64u);
  EXPECT_EQ(keyed, (std::set<uint32_t>{35,  57,  59,  62,  63,  66,  69,  104, 105, 106, 107,
                                       120, 121, 126, 127, 130, 131, 132, 133, 134, 136, 140,
                                       141, 142, 143, 144, 145, 146, 147, 199, 214}));
}

// A default that its member cannot hold would be written cut.
TEST(ValidationRepairTable, EveryDefaultFitsItsMember) {
  const StgTableSet* tables = StgGetStaticContext();
  const StgRepairRow* table = StgGetRepairTable();
  for (size_t i = 0; i < kStgRepairRowCount; ++i) {
    if (table[i].handler == nullptr) continue;
    SCOPED_TRACE(table[i].id);
    const StgItemRow* row = StgFindEntry(tables, table[i].id);
    ASSERT_NE(row, nullptr);
    const uint32_t code = StgTypeCode(row->type);
    const uint64_t v = table[i].row_default;
    // A bit setting takes any non-zero default as set.
    if (code == 1 || code == 4) {
      EXPECT_LE(v, code == 1 ? 127u : 255u);
    } else if (code == 2 || code == 5) {
      EXPECT_LE(v, code == 2 ? 32767u : 65535u);
    }
  }
}

class ValidationRepair : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = StgGetBuiltinModelInfo();
    hand_.ctx()->model = &model_;
  }
  StgContext* ctx() { return hand_.ctx(); }

  HandContext hand_;
  StgModelInfo model_ = {};
};

TEST_F(ValidationRepair, HandlersKeepOrWriteByMode) {
  const uint64_t builtin_machine = StgGetBuiltinModelInfo().machine_id;
  model_.machine_id = builtin_machine + 1;  // the context's model differs
  struct Case {
    const char* name;
    uint32_t id;
    uint64_t stored;
    int mode;
    int want_return;
    uint64_t want;
  };
  const Case cases[] = {
      {"gamma too high in a merge", 399, 12, 2, 0, 5},
      {"gamma in range in a merge", 399, 9, 2, 1, 9},
      {"gamma in range in the fill", 399, 9, 1, 0, 5},
      {"saturation at the bound", 140, 0xffffffce, 2, 1, 0xffffffce},
      {"saturation past the bound", 140, 0xffffffcd, 2, 0, 0},
      {"sheet cycle 0", 411, 0, 2, 0, 1},
      {"sheet cycle 99", 411, 99, 2, 1, 99},
      {"font point rewritten in a merge", 527, 50, 2, 0, 100},
      {"copy-protect density", 513, 0, 1, 0, 3},
      {"plane bit: non-zero default sets it", 145, 0, 2, 0, 1},
      {"TAVO version from the model", 233, 0, 2, 0, 16},
      {"known punch code kept", 120, 17, 2, 1, 17},
      {"unknown punch code", 120, 4, 2, 0, 0},
      {"known punch code in the fill", 120, 17, 1, 0, 0},
      {"known tray kept", 127, 15, 2, 1, 15},
      {"unknown tray", 127, 99, 2, 0, 7},
      {"machine ID of the module kept", 35, builtin_machine, 2, 1, builtin_machine},
      {"other machine ID", 35, 3, 2, 0, builtin_machine + 1},
      {"machine ID in the fill", 35, builtin_machine, 1, 0, builtin_machine + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx(), c.id, c.stored));
    EXPECT_EQ(StgRunRepairRow(ctx(), c.id, StgGetValue(ctx(), c.id), c.mode), c.want_return);
    EXPECT_EQ(StgGetValue(ctx(), c.id), c.want);
  }
  // tdmTelNo is left as it is; rows without a handler do nothing.
  const StgItemRow* tel = StgFindEntry(&ctx()->tables, 231);
  ASSERT_NE(StgSetStringValue(ctx(), tel, u"0123"), nullptr);
  EXPECT_EQ(StgRunRepairRow(ctx(), 231, 0, 1), 1);
  WCHAR text[32] = {};
  StgGetStringValue(ctx(), tel, text, 32);
  EXPECT_EQ(std::u16string(text), u"0123");
  EXPECT_EQ(StgRunRepairRow(ctx(), 36, 0, 1), -1);
}

TEST_F(ValidationRepair, RepairPassRunsTheRowsOfUndescribedSettings) {
  ASSERT_TRUE(StgSetValue(ctx(), 399, 12));  // tdmGammaC, key 0
  ASSERT_TRUE(StgSetValue(ctx(), 401, 9));   // tdmGammaY, key 0
  ASSERT_TRUE(StgSetValue(ctx(), 527, 50));  // tdmCopyProtectFontPoint, key 0
  ASSERT_TRUE(StgSetValue(ctx(), 233, 0));   // tdmTAVOVer, key 0
  ASSERT_TRUE(StgSetValue(ctx(), 127, 99));  // tdmBackCoverInputTray, no node: tray row
  // Known-value rows whose values the table does not list keep the user's
  // choice through a merge, and get their default in the fill.
  ASSERT_TRUE(StgSetValue(ctx(), 404, 3));  // tdmCoverMediaType
  ASSERT_TRUE(StgSetValue(ctx(), 232, 2));  // tdmTelLine
  StgRepairAllSettings(ctx(), 2);
  EXPECT_EQ(StgGetValue(ctx(), 404), 3u);
  EXPECT_EQ(StgGetValue(ctx(), 232), 2u);
  EXPECT_EQ(StgGetValue(ctx(), 399), 5u);
  EXPECT_EQ(StgGetValue(ctx(), 401), 9u);
  EXPECT_EQ(StgGetValue(ctx(), 527), 100u);
  EXPECT_EQ(StgGetValue(ctx(), 233), 16u);
  EXPECT_EQ(StgGetValue(ctx(), 127), 7u);  // 99 is no source code
  StgRepairAllSettings(ctx(), 1);
  EXPECT_EQ(StgGetValue(ctx(), 404), 1u);
  EXPECT_EQ(StgGetValue(ctx(), 232), 1u);
}

}  // namespace
