// The layout and finishing status codes (scale, N-up, duplex, shift, sort,
// staple, punch, paper rotation) through the dispatcher, each record in a
// guarded buffer of its documented size.
#include "exclude/status/api_status_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/status/api_status_watermark.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/exclude/status/api_status_fixture.h"
#include "tests/support/demo_printer.h"

namespace api_testing {
namespace {

constexpr uint32_t kScale = 11;
constexpr uint32_t kCover = 12;
constexpr uint32_t kSlipSheet = 13;
constexpr uint32_t kNup = 14;
constexpr uint32_t kDuplex = 15;
constexpr uint32_t kWatermarkSelect = 17;
constexpr uint32_t kShift = 18;
constexpr uint32_t kSort = 19;
constexpr uint32_t kStaple = 20;
constexpr uint32_t kPunch = 21;
constexpr uint32_t kRotation = 28;
constexpr size_t kDevmodePartBytes = 1236;

uint32_t Dots(uint32_t tenths) { return StgUnitsToDots(1, tenths, 1200); }

class LayoutStatusTest : public StatusTest {
 protected:
  // A set of `code` with fields at 4, 8, 12, 16 and the switch at 28.
  int32_t Set(uint32_t code, uint32_t version, const std::vector<uint32_t>& fields,
              uint32_t switch_field) {
    Record record(code, version);
    for (size_t i = 0; i < fields.size(); ++i) record.U32(4 + 4 * i, fields[i]);
    record.U32(28, switch_field);
    const int32_t result =
        ApiSetStatus(handle_, static_cast<int32_t>(code), record.data(), nullptr, 1);
    EXPECT_TRUE(record.GuardsIntact());
    return result;
  }
  Record Get(uint32_t code, uint32_t version, int32_t expected = 32) {
    Record record(code, version);
    EXPECT_EQ(ApiGetStatus(handle_, static_cast<int32_t>(code), record.data(), version), expected);
    EXPECT_TRUE(record.GuardsIntact());
    return record;
  }
  std::vector<uint8_t> DevmodePart() const {
    return std::vector<uint8_t>(ctx_->block->bytes, ctx_->block->bytes + kDevmodePartBytes);
  }
};

// Duplex type 2 with margins 50 and 60 (0.1 mm): the margin function comes
// on and the margins are kept as 1200-dpi dots; a get gives them back while
// the margin function is on, and 0 once it is off.
TEST_F(LayoutStatusTest, DuplexWithMargins) {
  ASSERT_EQ(Set(kDuplex, 1, {2, 50, 60}, 1), 0) << LastError();
  EXPECT_EQ(Value(kStgIdFuncSelectDuplex), 1u);
  EXPECT_EQ(Value(kStgIdTdmDuplexType), 2u);
  EXPECT_EQ(Value(kStgIdFuncSelectMargin), 1u);
  EXPECT_EQ(Value(kStgIdMarginOdd), Dots(50));
  EXPECT_EQ(Value(kStgIdMarginEven), Dots(60));
  Record on = Get(kDuplex, 1);
  EXPECT_EQ(on.U32(4), 2u);
  EXPECT_EQ(on.U32(8), 50u);
  EXPECT_EQ(on.U32(12), 60u);
  EXPECT_EQ(on.U32(28), 1u);

  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, 0));
  Record off = Get(kDuplex, 1);
  EXPECT_EQ(off.U32(8), 0u);
  EXPECT_EQ(off.U32(12), 0u);
}

// A margin the settings refuse fails the whole set: nothing is written.
TEST_F(LayoutStatusTest, DuplexRefusedMarginWritesNothing) {
  const std::vector<uint8_t> before = DevmodePart();
  EXPECT_EQ(Set(kDuplex, 1, {2, 50, 0xFFFFFF}, 1), -1);
  EXPECT_EQ(LastError(), 7);
  EXPECT_EQ(DevmodePart(), before);
}

// Code 18 turns the margin function on whatever the record's switch field
// says; the shifts come back in 0.1 mm.
TEST_F(LayoutStatusTest, ShiftAlwaysTurnsTheMarginFunctionOn) {
  for (uint32_t field : {0u, 1u}) {
    SCOPED_TRACE(field);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, 0));
    ASSERT_EQ(Set(kShift, 1, {1, 30, 40}, field), 0) << LastError();
    EXPECT_EQ(Value(kStgIdFuncSelectMargin), 1u);
    EXPECT_EQ(Value(kStgIdShiftMarginX), Dots(30));
    Record r = Get(kShift, 1);
    EXPECT_EQ(r.U32(4), 1u);
    EXPECT_EQ(r.U32(8), 30u);
    EXPECT_EQ(r.U32(12), 40u);
  }
}

// A switch field of 0 turns the feature off at once: values the settings
// would refuse are not even looked at.
TEST_F(LayoutStatusTest, SwitchFieldZeroTurnsTheFeatureOffUnchecked) {
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t version;
    uint32_t switch_id;
  };
  const Case cases[] = {
      {"scale", kScale, 1, kStgIdFuncSelectScale},
      {"scale, version 2", kScale, 2, kStgIdFuncSelectScale},
      {"n-up", kNup, 1, kStgIdFuncSelectNup},
      {"n-up, version 2", kNup, 2, kStgIdFuncSelectNup},
      {"duplex", kDuplex, 1, kStgIdFuncSelectDuplex},
      {"sort", kSort, 1, kStgIdFuncSelectSort},
      {"sort, version 2", kSort, 2, kStgIdFuncSelectSort},
      {"staple", kStaple, 1, kStgIdFuncSelectStaple},
      {"punch", kPunch, 1, kStgIdFuncSelectPunch},
      {"watermark", kWatermarkSelect, 1, kStgIdFuncSelectWaterMark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx_, c.switch_id, 1);
    const uint32_t garbage = 0xFFFFFF;
    EXPECT_EQ(Set(c.code, c.version, {garbage, garbage, garbage, garbage}, 0), 0) << LastError();
    EXPECT_EQ(Value(c.switch_id), 0u);
    Record r = Get(c.code, c.version);
    EXPECT_EQ(r.U32(28), 0u);
    EXPECT_NE(r.U32(4), garbage);
  }
}

// The N-up kind follows the type (the demo's kind node offers kinds 1-4, 10
// and 11); kinds 10 and 11 only from level 15.
TEST_F(LayoutStatusTest, NupTypeSetsItsKind) {
  ASSERT_EQ(Set(kNup, 1, {33}, 1), 0) << LastError();
  EXPECT_EQ(Value(kStgIdTdmNUPType), 33u);
  EXPECT_EQ(Value(kStgIdNUPPOSTKind), 2u);
  EXPECT_EQ(Value(kStgIdFuncSelectNup), 1u);
  Record r = Get(kNup, 1);
  EXPECT_EQ(r.U32(4), 33u);
  EXPECT_EQ(r.U32(28), 1u);
}

TEST_F(LayoutStatusTest, NupKind11OnlyFromLevel15) {
  for (int32_t level : {14, 15}) {
    SCOPED_TRACE(level);
    InitLevel(level);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmNUPType, 1));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdNUPPOSTKind, 1));
    const int32_t result = Set(kNup, 1, {129}, 1);
    EXPECT_EQ(result, level >= 15 ? 0 : -1) << LastError();
    EXPECT_EQ(Value(kStgIdNUPPOSTKind), level >= 15 ? 11u : 1u);
  }
}

// The kind a type sets is the one its validation decodes: 164 is a
// repeated type (kind 10, from level 15), 32769 a poster type (kind 9) and
// 32772 has no kind, so the kind stays. A variant offers those types and
// kind 9 besides the demo's.
TEST_F(LayoutStatusTest, NupKindsFollowTheTypesValidation) {
  std::string text = stg_testing::DemoDescriptionText();
  const std::string last_type =
      "*TVX_IDC_INIT_CONTROL7 TDMNUPTYPE_161: \"2 pages per sheet, repeated\"\n";
  const size_t at = text.find(last_type);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + last_type.size(),
              "*TVX_IDC_INIT_CONTROL7 TDMNUPTYPE_164: \"4 pages per sheet, repeated\"\n"
              "*TVX_IDC_INIT_CONTROL7 TDMNUPTYPE_32769: \"Poster\"\n"
              "*TVX_IDC_INIT_CONTROL7 TDMNUPTYPE_32772: \"Poster, fourth layout\"\n");
  const std::string kinds = "TDMNUPPOSTKIND_4 TDMNUPPOSTKIND_10";
  const size_t list = text.find(kinds);
  ASSERT_NE(list, std::string::npos);
  text.replace(list, kinds.size(), "TDMNUPPOSTKIND_4 TDMNUPPOSTKIND_9 TDMNUPPOSTKIND_10");
  UseDescription(text);
  struct Case {
    uint32_t type;
    int32_t level;
    int32_t result;
    uint64_t kind;
  };
  const Case cases[] = {
      {.type = 164, .level = 15, .result = 0, .kind = 10},
      {.type = 164, .level = 14, .result = -1, .kind = 1},
      {.type = 32769, .level = 16, .result = 0, .kind = 9},
      {.type = 32772, .level = 16, .result = 0, .kind = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at level " + std::to_string(c.level));
    InitLevel(c.level);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmNUPType, 1));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdNUPPOSTKind, 1));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectNup, 0));
    EXPECT_EQ(Set(kNup, 1, {c.type}, 1), c.result) << LastError();
    EXPECT_EQ(Value(kStgIdNUPPOSTKind), c.kind);
    EXPECT_EQ(Value(kStgIdTdmNUPType), c.result == 0 ? c.type : 1u);
  }
}

// Versions: a version-2 record needs its level; a get beyond it answers
// last error 6.
TEST_F(LayoutStatusTest, RecordVersionsNeedTheirLevel) {
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t version;
    int32_t level;
    bool usable;
  };
  const Case cases[] = {
      {"scale v2 at 13", kScale, 2, 13, false},      {"scale v2 at 14", kScale, 2, 14, true},
      {"n-up v2 at 9", kNup, 2, 9, false},           {"n-up v2 at 10", kNup, 2, 10, true},
      {"sort v2 at 9", kSort, 2, 9, false},          {"rotation v3 at 13", kRotation, 3, 13, false},
      {"rotation v3 at 14", kRotation, 3, 14, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitLevel(c.level);
    Record r(c.code, c.version);
    const int32_t got = ApiGetStatus(handle_, static_cast<int32_t>(c.code), r.data(), c.version);
    EXPECT_EQ(got, c.usable ? 32 : -1);
    if (!c.usable) {
      EXPECT_EQ(LastError(), 6);
    }
    EXPECT_TRUE(r.GuardsIntact());
  }
}

// A trial enable turns the switch on only on trial: the devmode part is
// byte-identical afterwards whatever the answer.
TEST_F(LayoutStatusTest, TrialEnableLeavesTheDevmodePartAsItWas) {
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t switch_id;
    uint32_t setting;
    uint32_t value;
  };
  const Case cases[] = {
      {"duplex type 2", kDuplex, kStgIdFuncSelectDuplex, kStgIdTdmDuplexType, 2},
      {"n-up type 33", kNup, kStgIdFuncSelectNup, kStgIdTdmNUPType, 33},
      {"duplex type refused", kDuplex, kStgIdFuncSelectDuplex, kStgIdTdmDuplexType, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, c.switch_id, 0));
    const std::vector<uint8_t> before = DevmodePart();
    ApiTrialEnable(ctx_, c.code, c.switch_id, c.setting, c.value);
    EXPECT_EQ(DevmodePart(), before);
  }
  // A switch already on answers 1 without a trial.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectDuplex, 1));
  EXPECT_EQ(ApiTrialEnable(ctx_, kDuplex, kStgIdFuncSelectDuplex, kStgIdTdmDuplexType, 0xFFFF), 1);
}

// Sort: the demo's sort type takes 0-6; a type out of range fails the set
// and leaves type and switch as they were.
TEST_F(LayoutStatusTest, SortTypeWithinTheDescribedRange) {
  ASSERT_EQ(Set(kSort, 1, {4}, 1), 0) << LastError();
  EXPECT_EQ(Value(kStgIdSortType), 4u);
  EXPECT_EQ(Value(kStgIdFuncSelectSort), 1u);
  Record r = Get(kSort, 1);
  EXPECT_EQ(r.U32(4), 4u);
  EXPECT_EQ(r.U32(28), 1u);

  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectSort, 0));
  EXPECT_EQ(Set(kSort, 1, {7}, 1), -1);
  EXPECT_EQ(LastError(), 7);
  EXPECT_EQ(Value(kStgIdSortType), 4u);
  EXPECT_EQ(Value(kStgIdFuncSelectSort), 0u);
}

// Staple and punch on the demo's finisher: a position the description
// offers on this portrait sheet is taken with the switch; one it disables
// (the sheet's other edge, a punch the finisher lacks) fails the trial and
// writes nothing.
TEST_F(LayoutStatusTest, StapleAndPunchOnTheDemoFinisher) {
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t type;
    int32_t result;
    uint32_t setting;
    uint32_t switch_id;
  };
  const Case cases[] = {
      {"staple A", kStaple, 'A', 0, kStgIdTdmStapleType, kStgIdFuncSelectStaple},
      {"staple 1", kStaple, '1', 0, kStgIdTdmStapleType, kStgIdFuncSelectStaple},
      {"staple B: the other edge", kStaple, 'B', -1, kStgIdTdmStapleType, kStgIdFuncSelectStaple},
      {"punch 1", kPunch, 1, 0, kStgIdTdmPunchType, kStgIdFuncSelectPunch},
      {"punch 17 without the NA punch", kPunch, 17, -1, kStgIdTdmPunchType, kStgIdFuncSelectPunch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, c.switch_id, 0));
    ASSERT_TRUE(StgSetValue(ctx_, c.setting, 0));
    EXPECT_EQ(Set(c.code, 1, {c.type}, 1), c.result) << LastError();
    EXPECT_EQ(Value(c.setting), c.result == 0 ? c.type : 0u);
    EXPECT_EQ(Value(c.switch_id), c.result == 0 ? 1u : 0u);
    if (c.result != 0) continue;
    Record r = Get(c.code, 1);
    EXPECT_EQ(r.U32(4), c.type);
    EXPECT_EQ(r.U32(28), 1u);
  }
}

// Staple and punch: the type through a trial, then the switch; a refused
// type writes nothing.
TEST_F(LayoutStatusTest, StapleAndPunch) {
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t setting;
    uint32_t switch_id;
  };
  const Case cases[] = {
      {"staple", kStaple, kStgIdTdmStapleType, kStgIdFuncSelectStaple},
      {"punch", kPunch, kStgIdTdmPunchType, kStgIdFuncSelectPunch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t type = Value(c.setting);
    EXPECT_EQ(Set(c.code, 1, {0xFFFFFF}, 1), -1);
    EXPECT_EQ(Value(c.setting), type);
    EXPECT_EQ(Value(c.switch_id), 0u);
    Record r = Get(c.code, 1);
    EXPECT_EQ(r.U32(4), static_cast<uint32_t>(type));
  }
}

// Paper rotation: version 1 writes the rotation; a get writes its version
// and leaves what its version lacks untouched. The rotation mode has no
// description key, so a version-2 set that names a mode is refused and
// writes nothing.
TEST_F(LayoutStatusTest, RotationVersions) {
  InitLevel(14);
  ASSERT_EQ(Set(kRotation, 1, {1}, 0), 0) << LastError();
  EXPECT_EQ(Value(kStgIdExtOutputPaperRotation), 1u);
  Record v1 = Get(kRotation, 1);
  EXPECT_EQ(v1.U32(0), 1u);
  EXPECT_EQ(v1.U32(4), 1u);
  Record v2 = Get(kRotation, 2);
  EXPECT_EQ(v2.U32(0), 2u);
  EXPECT_EQ(v2.U32(4), 1u);

  EXPECT_EQ(Set(kRotation, 2, {0, 2}, 0), -1);
  EXPECT_EQ(Value(kStgIdExtOutputPaperRotation), 1u);
  EXPECT_EQ(Set(kRotation, 1, {7}, 0), -1);
  EXPECT_EQ(Value(kStgIdExtOutputPaperRotation), 1u);
}

// Code 17: a stored stamp's number n is kept as n - 1; a number that is
// not stored is refused. Stamp 256 (which the enable step creates) cannot
// be kept: tdmWmID is a signed byte, and a truncated 0 would select stamp
// 1 instead, so the set fails and the selection stays as it was.
TEST_F(LayoutStatusTest, WatermarkSelection) {
  ASSERT_TRUE(ApiHasStoredStamp(ctx_, 256));
  EXPECT_FALSE(ApiHasStoredStamp(ctx_, 2));
  ASSERT_TRUE(EnvStoreStamp(ctx_, 2));
  EXPECT_TRUE(ApiHasStoredStamp(ctx_, 2));
  struct Case {
    const char* name;
    uint32_t number;
    int32_t result;
    uint64_t stored;  // tdmWmID after the set
  };
  const Case cases[] = {
      {"stored stamp 3", 3, 0, 2},
      {"not stored", 9, -1, 2},
      {"stamp 256 does not fit tdmWmID", 256, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Set(kWatermarkSelect, 1, {c.number}, 1), c.result) << LastError();
    EXPECT_EQ(Value(kStgIdWmID), c.stored);
    Record r = Get(kWatermarkSelect, 1);
    EXPECT_EQ(r.U32(4), static_cast<uint32_t>(c.stored) + 1);
    EXPECT_EQ(r.U32(28), 1u);
  }
  // Off without looking at the number.
  EXPECT_EQ(Set(kWatermarkSelect, 1, {12345}, 0), 0);
  EXPECT_EQ(Value(kStgIdFuncSelectWaterMark), 0u);
}

// Covers (12) and slip sheets (13): a type within its range and a tray the
// tray combo offers are written with the switch; any other value writes
// nothing. A slip sheet's type must also be an option that can be chosen:
// the demo's slip-sheet type is a number range without options, so it is
// refused.
TEST_F(LayoutStatusTest, CoversAndSlipSheets) {
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t type;
    uint32_t tray;
    int32_t result;
  };
  const Case cases[] = {
      {"cover", kCover, 2, 2, 0},
      {"cover type out of range", kCover, 9, 2, -1},
      {"cover tray out of range", kCover, 1, 99, -1},
      {"cover tray the combo does not offer (source 5)", kCover, 1, 5, -1},
      {"slip-sheet type without an option", kSlipSheet, 1, 3, -1},
      {"slip-sheet tray out of range", kSlipSheet, 1, 99, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Record before = Get(c.code, 1);
    EXPECT_EQ(Set(c.code, 1, {c.type, c.tray}, 1), c.result) << LastError();
    const Record after = Get(c.code, 1);
    EXPECT_EQ(after.U32(4), c.result == 0 ? c.type : before.U32(4));
    EXPECT_EQ(after.U32(8), c.result == 0 ? c.tray : before.U32(8));
    EXPECT_EQ(after.U32(28), c.result == 0 ? 1u : before.U32(28));
  }
}

// A watermark's file: a bitmap with a 40-byte info header (not a 12-byte
// one) or an existing ".kpo" file in any case, each by an absolute path.
TEST_F(LayoutStatusTest, UsableWatermarkFiles) {
  auto put = [](const char16_t* path, const std::string& bytes) {
    const auto host = platform::MapPath(path);
    ASSERT_TRUE(host);
    ASSERT_TRUE(platform::WriteFileAtomic(*host, bytes));
  };
  auto bitmap = [](uint8_t header_size) {
    std::string bytes(64, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    bytes[14] = static_cast<char>(header_size);
    return bytes;
  };
  put(u"C:\\_tavo\\info40.bmp", bitmap(40));
  put(u"C:\\_tavo\\core12.bmp", bitmap(12));
  put(u"C:\\_tavo\\short.bmp", std::string("BM\0\0"));
  put(u"C:\\_tavo\\form.KPO", "options");
  put(u"C:\\_tavo\\form.txt", "options");
  struct Case {
    const char* name;
    uint32_t kind;
    const char* path;
    int expected;
  };
  const Case cases[] = {
      {"40-byte header", 2, "C:\\_tavo\\info40.bmp", 1},
      {"12-byte header", 2, "C:\\_tavo\\core12.bmp", 0},
      {"file shorter than the header", 2, "C:\\_tavo\\short.bmp", 0},
      {"relative bitmap", 2, "_tavo\\info40.bmp", 0},
      {"missing bitmap", 2, "C:\\_tavo\\none.bmp", 0},
      {".KPO in capitals", 3, "C:\\_tavo\\form.KPO", 1},
      {"other extension", 3, "C:\\_tavo\\form.txt", 0},
      {"missing option file", 3, "C:\\_tavo\\none.kpo", 0},
      {"relative option file", 3, "form.KPO", 0},
      {"text kind", 1, "C:\\_tavo\\form.KPO", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApiIsUsableFile(ctx_, c.kind, c.path), c.expected);
  }
}

}  // namespace
}  // namespace api_testing
