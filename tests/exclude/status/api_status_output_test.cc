// The output, finishing-option and colour status codes through the
// dispatcher, each record in a guarded buffer of its documented size.
#include "exclude/status/api_status_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/env/ini_paths.h"
#include "common/env/ini_text.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/status/api_status_colour.h"
#include "exclude/status/api_status_stores.h"
#include "tests/exclude/status/api_status_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"

namespace api_testing {
namespace {

class OutputStatusTest : public StatusTest {
 protected:
  int32_t Set(uint32_t code, const std::vector<uint32_t>& fields, uint32_t switch_field = 0) {
    Record record(code, 1);
    for (size_t i = 0; i < fields.size(); ++i) record.U32(4 + 4 * i, fields[i]);
    record.U32(28, switch_field);
    const int32_t result =
        ApiSetStatus(handle_, static_cast<int32_t>(code), record.data(), nullptr, 1);
    EXPECT_TRUE(record.GuardsIntact());
    return result;
  }
  Record Get(uint32_t code, int32_t expected = 32) {
    Record record(code, 1);
    EXPECT_EQ(ApiGetStatus(handle_, static_cast<int32_t>(code), record.data(), 1), expected);
    EXPECT_TRUE(record.GuardsIntact());
    return record;
  }
  int32_t SetI16(uint32_t code, const std::vector<int16_t>& values) {
    Record record(code, 1);
    std::memcpy(record.bytes.data() + 8, values.data(), 2 * values.size());
    const int32_t result =
        ApiSetStatus(handle_, static_cast<int32_t>(code), record.data(), nullptr, 1);
    EXPECT_TRUE(record.GuardsIntact());
    return result;
  }
  static int16_t I16(const Record& r, size_t at) {
    int16_t v;
    std::memcpy(&v, r.bytes.data() + at, 2);
    return v;
  }
  int16_t ValueI16(uint32_t id) const { return static_cast<int16_t>(Value(id)); }
};

// Single values: set, check and get where the description offers the
// setting; refused where it cannot (settings without a description key).
TEST_F(OutputStatusTest, SingleValues) {
  struct Row {
    const char* name;
    uint32_t code, setting, value;
    int32_t result;
  };
  const Row rows[] = {
      {"EMF spool", 48, kStgIdExtOutputEMFSpool, 1, -1},  // no node on this printer
      {"adjust object", 257, kStgIdAdjustObject, 2, 0},
      {"adjust object out of range", 257, kStgIdAdjustObject, 3, -1},
      {"A4 fit has no key", 45, kStgIdExtOutput2A4Fit, 1, -1},
      {"eco colour is not offered", 263, kStgIdQualityFuncEcoColor, 1, -1},
  };
  AllowColour();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint64_t before = Value(r.setting);
    EXPECT_EQ(Set(r.code, {r.value}), r.result);
    EXPECT_EQ(Value(r.setting), r.result == 0 ? r.value : before);
  }
  EXPECT_EQ(Get(257).U32(4), 2u);
  // 263 is outside the built-in set: refused before its handlers.
  Record record(263, 1);
  EXPECT_EQ(ApiGetStatus(handle_, 263, record.data(), 1), -1);
  EXPECT_EQ(LastError(), 2);
  // The reduced-font code only reads.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnFuncReduceFont, 1));
  EXPECT_EQ(Get(75).U32(4), 1u);
}

// Capability gates fail both set and get (the get with last error 100).
TEST_F(OutputStatusTest, CapabilityAndFlagGates) {
  for (uint32_t code : {52u, 53u, 57u, 73u}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Set(code, {1}), -1);
    Record record(code, 1);
    EXPECT_EQ(ApiGetStatus(handle_, static_cast<int32_t>(code), record.data(), 1), -1);
    EXPECT_EQ(LastError(), 100);
    EXPECT_TRUE(record.GuardsIntact());
  }
}

// Toner save is offered in neither of its dialogs on this printer: the
// set is refused before anything is written; the get reads both settings.
TEST_F(OutputStatusTest, TonerSaveNeedsItsDialog) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTonerSave, 2));
  EXPECT_EQ(Set(264, {3}, 1), -1);
  EXPECT_EQ(Value(kStgIdTonerSave), 2u);
  EXPECT_EQ(Value(kStgIdFuncSelectTonerSave), 0u);
  const Record toner = Get(264);
  EXPECT_EQ(toner.U32(4), 2u);
  EXPECT_EQ(toner.U32(28), 0u);
}

// Code 73 with flag 512: 0 and 1 only, without the description's check.
TEST_F(OutputStatusTest, PageSeparationNeedsFlag512) {
  ApiDisable(handle_);
  WriteModelIni("16", "512");
  UseHandle("Office");
  EXPECT_EQ(Set(73, {2}), -1);
  EXPECT_EQ(Set(73, {1}), 0) << LastError();
  EXPECT_EQ(Value(kStgIdFunc2SelectPageSeparation), 1u);
  EXPECT_EQ(Get(73).U32(4), 1u);
  EXPECT_EQ(Set(73, {0}), 0);
  EXPECT_EQ(Value(kStgIdFunc2SelectPageSeparation), 0u);
}

TEST_F(OutputStatusTest, IndexRotation) {
  struct Row {
    const char* name;
    uint32_t media, state;
    int32_t result, error;
    uint64_t rotation, shift;
  };
  const Row rows[] = {
      {"state 1", 272, 1, 0, 0, 1, 0},     {"state 2", 272, 2, 0, 0, 1, 1},
      {"state 0", 272, 0, 0, 0, 0, 0},     {"state 3", 272, 3, -1, 7, 0, 0},
      {"plain paper", 1, 1, -1, 15, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmMediaType, r.media));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdExtOutputIndexRotation, 0));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdExtOutputShiftPrint, 0));
    EXPECT_EQ(Set(62, {r.state}), r.result);
    if (r.result != 0) {
      EXPECT_EQ(LastError(), r.error);
    }
    EXPECT_EQ(Value(kStgIdExtOutputIndexRotation), r.rotation);
    EXPECT_EQ(Value(kStgIdExtOutputShiftPrint), r.shift);
    if (r.result == 0) {
      EXPECT_EQ(Get(62).U32(4), r.state);
    }
  }
}

// The switch codes: a switch field of 0 turns the feature off without
// looking at the rest of the record.
TEST_F(OutputStatusTest, SwitchOffWritesOnlyTheSwitch) {
  // Fold is not offered on this printer (no finisher): the dispatcher
  // refuses the code, so its handler is run on its own here.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectFold, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmFoldType, 2));
  EXPECT_EQ(Set(51, {99}, 0), -1);
  EXPECT_EQ(LastError(), 2);
  Record off(51, 1);
  off.U32(4, 99);
  EXPECT_EQ(ApiSetFold(ctx_, 51, off.data(), nullptr, 1), 1);
  EXPECT_EQ(Value(kStgIdFuncSelectFold), 0u);
  EXPECT_EQ(Value(kStgIdTdmFoldType), 2u);
  const Record fold = Get(51);
  EXPECT_EQ(fold.U32(4), 2u);
  EXPECT_EQ(fold.U32(28), 0u);
  // The fold type carries no description key: turning fold on is refused.
  Record on(51, 1);
  on.U32(4, 1);
  on.U32(28, 1);
  EXPECT_EQ(ApiSetFold(ctx_, 51, on.data(), nullptr, 1), -1);
  EXPECT_EQ(Value(kStgIdFuncSelectFold), 0u);

  ASSERT_TRUE(StgSetValue(ctx_, kStgIdExtOutput2OrientationManualTray, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdOrientationManualTray, 2));
  EXPECT_EQ(Set(58, {0, 77}), 0) << LastError();
  EXPECT_EQ(Value(kStgIdExtOutput2OrientationManualTray), 0u);
  EXPECT_EQ(Value(kStgIdOrientationManualTray), 2u);
  EXPECT_EQ(Set(58, {1, 1}), -1);
}

TEST_F(OutputStatusTest, MarginGroup) {
  // Without the margin function's node the group is refused.
  UseDescription(
      stg_testing::DropBlock(stg_testing::DemoDescriptionText(), "TVX_IDC_EDIT_CONTROL2"));
  EXPECT_EQ(Set(69, {1}), -1);
  EXPECT_EQ(Value(kStgIdFuncSelectMarginOverlap), 0u);
  UseDescription(stg_testing::DemoDescriptionText());
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, 0));
  EXPECT_EQ(Set(69, {1}), 0) << LastError();
  EXPECT_EQ(Value(kStgIdFuncSelectMarginOverlap), 1u);
  EXPECT_EQ(Value(kStgIdFuncSelectMargin), 1u);
  EXPECT_EQ(Get(69).U32(4), 1u);

  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, 0));
  EXPECT_EQ(Set(70, {1, 1}), 0) << LastError();
  EXPECT_EQ(Value(kStgIdFuncSelectCrops), 1u);
  EXPECT_EQ(Value(kStgIdFuncSelectCropsFirst), 1u);
  EXPECT_EQ(Value(kStgIdFuncSelectMargin), 1u);
  // Crops off: the first-page value is not read or written.
  EXPECT_EQ(Set(70, {0, 5}), 0) << LastError();
  EXPECT_EQ(Value(kStgIdFuncSelectCropsFirst), 1u);
  const Record crops = Get(70);
  EXPECT_EQ(crops.U32(4), 0u);
  EXPECT_EQ(crops.U32(8), 1u);

  // Edge corner off leaves the margin function as it was.
  for (uint64_t margin : {0u, 1u}) {
    SCOPED_TRACE(margin);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, margin));
    EXPECT_EQ(Set(68, {3}, 0), 0) << LastError();
    EXPECT_EQ(Value(kStgIdFunc2SelectEdgeCorner), 0u);
    EXPECT_EQ(Value(kStgIdFuncSelectMargin), margin);
  }

  // Creep margins read as 0 while the margin function is off.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCreepMarginInside, StgUnitsToDots(1, 50, 1200)));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, 0));
  EXPECT_EQ(Get(71).U32(4), 0u);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, 1));
  EXPECT_EQ(Get(71).U32(4), 50u);
}

// Per-object colour: the object's copy while the per-object mode is on,
// the main setting otherwise; the get shows both.
TEST_F(OutputStatusTest, PerObjectColour) {
  AllowColour();
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdBrightness, 5));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdAdjustMode, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdAdjustObject, 0));
  EXPECT_EQ(SetI16(40, {-20}), 0) << LastError();
  EXPECT_EQ(ValueI16(kStgIdBrightness), 5);
  EXPECT_EQ(ValueI16(kStgIdBrightnessText), -20);
  Record get = Get(40);
  EXPECT_EQ(I16(get, 8), 5);
  EXPECT_EQ(I16(get, 10), -20);

  ASSERT_TRUE(StgSetValue(ctx_, kStgIdAdjustMode, 0));
  EXPECT_EQ(SetI16(41, {30}), 0) << LastError();
  EXPECT_EQ(ValueI16(kStgIdContrast), 30);
  EXPECT_EQ(SetI16(41, {51}), -1);  // outside -50..50
  EXPECT_EQ(ValueI16(kStgIdContrast), 30);
}

// The demo does not describe saturation or balance, and intent and matching
// mode are refused while matching is off or no profile is listed (the
// presence gate, the matching condition or the value check's "no node");
// the gets still read the main values and the copies.
TEST_F(OutputStatusTest, ColourSettingsTheDemoDoesNotDescribeAreRefused) {
  AllowColour();
  for (uint32_t code : {42u, 267u, 269u}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(SetI16(code, {20}), -1);
  }
  EXPECT_EQ(SetI16(43, {1, 2, 3}), -1);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdColorBalanceG, 7));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdColorBalanceGLine, static_cast<uint64_t>(-3)));
  const Record balance = Get(43);
  EXPECT_EQ(I16(balance, 10), 7);
  EXPECT_EQ(I16(balance, 22), -3);
}

// Where a description describes them, saturation, colour balance and the
// colour mode take what their nodes allow.
TEST_F(OutputStatusTest, ColourSettingsOnADescriptionThatDescribesThem) {
  std::string lines;
  const std::pair<const char*, const char*> nodes[] = {
      {"TVX_IDC_USER_QUALITY_SCROLLBAR_COLORBALANCER", "0 0 -50 50 1"},  // saturation
      {"TVX_IDC_USER_PQC_CONTROL2", "0 0 -50 50 1"},                     // balance R
      {"TVX_IDC_USER_PQC_CONTROL6", "0 0 -50 50 1"},                     // balance G
      {"TVX_IDC_USER_PQC_CONTROL10", "0 0 -50 50 1"},                    // balance B
      {"TVX_IDC_PRINTTYPE_CONTROL3", "0 0 0 3 1"},                       // colour mode
  };
  for (const auto& [name, range] : nodes)
    lines += std::string("*OpenUI *") + name + ": Numeric\n*NumericValue: 0 \"" + range +
             "\"\n*CloseUI: *" + name + "\n";
  UseVariant(lines);
  AllowColour();
  struct Case {
    const char* name;
    uint32_t code;
    std::vector<int16_t> values;
    int32_t result;
    uint32_t setting;  // the setting the first value lands in
  };
  const Case cases[] = {
      {"saturation 20", 42, {20}, 0, kStgIdSaturation},
      {"saturation 60: outside the node", 42, {60}, -1, kStgIdSaturation},
      {"balance with blue outside the node", 43, {1, 2, 51}, -1, kStgIdColorBalanceR},
      {"balance", 43, {1, 2, 3}, 0, kStgIdColorBalanceR},
      {"colour mode 2", 39, {2}, 0, kStgIdColorMode},
      {"colour mode 4: outside the node", 39, {4}, -1, kStgIdColorMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, c.setting, 0));
    EXPECT_EQ(SetI16(c.code, c.values), c.result) << LastError();
    EXPECT_EQ(ValueI16(c.setting), c.result == 0 ? c.values[0] : 0);
  }
  EXPECT_EQ(ValueI16(kStgIdColorBalanceB), 3);
  const Record balance = Get(43);
  EXPECT_EQ(I16(balance, 8), 1);
  EXPECT_EQ(I16(balance, 12), 3);
}

// The colour-matching mode on a description that describes it: capability
// 281 opens the gate with the first profile; the mode must name a listed
// profile (200 + n) while matching is off.
TEST_F(OutputStatusTest, MatchingModeNamesAListedProfileWhileMatchingIsOff) {
  UseVariant(
      "*OpenUI *TVX_IDC_USER_QUALITY_CHOICE_ICMMODE: Numeric\n*NumericValue: 0 \"0 0 0 255 "
      "1\"\n*CloseUI: *TVX_IDC_USER_QUALITY_CHOICE_ICMMODE\n");
  AllowColour();
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdColorMatching, 0));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdColorMatchingMode, 1));
  EXPECT_EQ(SetI16(269, {200}), -1) << "no profile: capability 281 answers 0";
  WCHAR section[64];
  ASSERT_TRUE(StgFormatCmmSection(ctx_, section, 64, 0));
  ASSERT_TRUE(
      EnvIniWriteString(section, u"tdmColorMatchingMode", u"Vivid", EnvGetPrivateIniPath(ctx_)));
  ASSERT_TRUE(StgSetColorMatchingCount(ctx_, 1));
  struct Case {
    const char* name;
    uint64_t matching;
    int16_t mode;
    int32_t result;
  };
  const Case cases[] = {
      {"past the one profile", 0, 201, -1},
      {"while matching is on", 1, 200, -1},
      {"the profile", 0, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdColorMatching, c.matching));
    EXPECT_EQ(SetI16(269, {c.mode}), c.result) << LastError();
    EXPECT_EQ(ValueI16(kStgIdColorMatchingMode), c.result == 0 ? c.mode : 1);
  }
  EXPECT_EQ(I16(Get(269), 8), 200);
}

// The store writes of codes 57 and 76-78 (the preview setting's own store
// and the action word) wait for the commit: a set that is rolled back
// leaves the stores as they were, a committed one reaches them.
TEST_F(OutputStatusTest, StoreWritesOfPreviewAndActionsFollowTheCommit) {
  LPCWSTR ini = EnvGetPrivateIniPath(ctx_);
  LPCWSTR section = EnvGetPrinterSectionName(ctx_);
  auto stored = [&](const char16_t* key) { return EnvIniReadInt(section, key, -1, ini); };
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPreviewPrint, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdActionPause, 1));
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    ApiOpenStoreQueue(ctx_);
    ApiStoreSetting(ctx_, kStgIdPreviewPrint);
    ApiWriteActionSetting(ctx_, StgFindEntry(&ctx_->tables, kStgIdActionPause));
    EXPECT_EQ(ApiQueuedStoreWrites(ctx_), 2u);
    EXPECT_EQ(stored(u"PreviewPrint"), -1);
    if (commit) {
      EXPECT_TRUE(ApiCommitStoreQueue(ctx_, nullptr));
    } else {
      ApiDropStoreQueue(ctx_);
    }
    EXPECT_EQ(stored(u"PreviewPrint"), commit ? 1 : -1);
    EXPECT_EQ(stored(u"tdmAction") != -1, commit);
  }
  // Through the dispatcher the settings cannot be described, so every set
  // of these codes is refused and stores nothing.
  ApiDisable(handle_);
  WriteModelIni("16");
  UseHandle("Office");
  for (uint32_t code : {76u, 77u, 78u}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Set(code, {0}), -1);
  }
}

}  // namespace
}  // namespace api_testing
