// The job-identity and preset status codes through the dispatcher, each
// record in a guarded buffer of its documented size.
#include "exclude/status/api_status_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/status/api_status.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/exclude/status/api_status_fixture.h"

namespace api_testing {
namespace {

constexpr uint32_t kIdentity = 50;
constexpr uint32_t kPreset = 56;

class IdentityStatusTest : public StatusTest {
 protected:
  void TearDown() override {
    platform::SetMachineFact("IsAdmin", u"1");
    StatusTest::TearDown();
  }
  int32_t SetIdentity(uint32_t subcode, uint32_t value1, uint32_t value2,
                      const std::string& text2) {
    Record record(kIdentity, 1);
    record.U32(4, subcode);
    record.U32(24, value1);
    record.U32(28, value2);
    record.Text(40, text2);
    const int32_t result = ApiSetStatus(handle_, kIdentity, record.data(), nullptr, 1);
    EXPECT_TRUE(record.GuardsIntact());
    return result;
  }
  Record GetIdentity(uint32_t subcode, uint32_t value1 = 0, uint32_t value2 = 0,
                     int32_t expected = 300) {
    Record record(kIdentity, 1);
    record.U32(4, subcode);
    record.U32(24, value1);
    record.U32(28, value2);
    EXPECT_EQ(ApiGetStatus(handle_, kIdentity, record.data(), 1), expected);
    EXPECT_TRUE(record.GuardsIntact());
    return record;
  }
  std::string UserCode() const { return ApiTextSettingAnsi(ctx_, kStgIdUserCode); }
  void PutList(const std::u16string& key, const std::u16string& value) {
    ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), key.c_str(), value.c_str(),
                                  EnvGetPrivateIniPath(ctx_)));
  }
};

TEST_F(IdentityStatusTest, VersionsOfTheDescriptionAndTheCore) {
  EXPECT_EQ(ApiCoreVersion(), "6.654");
  Record r = GetIdentity(0);
  EXPECT_EQ(r.TextAt(8), "7.70");
  EXPECT_EQ(r.TextAt(40), "6.654");
  EXPECT_EQ(ApiGetStatus(handle_, kIdentity, nullptr, 1), 300);
  // Setting sub-code 0, or one the handlers do not know, changes nothing.
  EXPECT_EQ(SetIdentity(0, 0, 0, ""), 0) << LastError();
  EXPECT_EQ(SetIdentity(100, 0, 0, ""), 0) << LastError();
}

// The user code by level, administrator and text. Below level 13 a set
// succeeds and changes nothing.
TEST_F(IdentityStatusTest, UserCodeRules) {
  struct Case {
    const char* name;
    int32_t level;
    bool admin;
    std::string text;
    int32_t result;
    int32_t last_error;
    std::string stored;
  };
  const Case kCases[] = {
      {"below level 13 nothing happens", 12, true, "1234", 0, -1, ""},
      {"eight digits", 16, true, "12345678", 0, -1, "12345678"},
      {"nine digits", 16, true, "123456789", -1, 7, "12345678"},
      {"a letter among the digits", 16, true, "12a4", -1, 11, "12345678"},
      {"empty", 16, true, "", -1, 7, "12345678"},
      {"not an administrator", 16, false, "4321", -1, 14, "12345678"},
      {"one digit", 16, true, "7", 0, -1, "7"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InitLevel(c.level);
    ASSERT_TRUE(platform::SetMachineFact("IsAdmin", c.admin ? u"1" : u"0"));
    EXPECT_EQ(SetIdentity(246, 0, 0, c.text), c.result);
    if (c.last_error >= 0) {
      EXPECT_EQ(LastError(), c.last_error);
    }
    EXPECT_EQ(UserCode(), c.stored);
  }
  ASSERT_TRUE(platform::SetMachineFact("IsAdmin", u"1"));
  InitLevel(16);
  Record r = GetIdentity(246);
  EXPECT_EQ(r.U32(24), 1u);  // the user-code field is enabled on the demo
  EXPECT_EQ(r.TextAt(40), "7");
}

// Sub-code 247 saves a listed stored stamp as stamp 256 and leaves the
// handle's settings as they were; 256 itself, or a stamp the list does not
// hold, is refused. A get of 247 is never possible from level 12.
TEST_F(IdentityStatusTest, StampForTheJob) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 1));
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdWmChar), u"CONFIDENTIAL"),
            nullptr);
  ASSERT_TRUE(EnvStoreStamp(ctx_, 0));
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdWmChar), u"DRAFT"), nullptr);
  // A set that changes nothing first: every set reads the printer's stored
  // settings before it runs.
  ASSERT_EQ(SetIdentity(0, 0, 0, ""), 0);
  const std::string text = ApiTextSettingAnsi(ctx_, kStgIdWmChar);
  const uint64_t kind = Value(kStgIdWmKind);
  EXPECT_EQ(SetIdentity(247, 256, 0, ""), -1);
  EXPECT_EQ(SetIdentity(247, 5, 0, ""), -1);
  ASSERT_EQ(SetIdentity(247, 1, 0, ""), 0) << LastError();
  EXPECT_EQ(ApiTextSettingAnsi(ctx_, kStgIdWmChar), text);
  EXPECT_EQ(Value(kStgIdWmKind), kind);
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdWmChar), u"DRAFT"), nullptr);
  ASSERT_TRUE(EnvLoadStamp(ctx_, 256));
  EXPECT_EQ(ApiTextSettingAnsi(ctx_, kStgIdWmChar), "CONFIDENTIAL");
  Record r(kIdentity, 1);
  r.U32(4, 247);
  EXPECT_EQ(ApiGetStatus(handle_, kIdentity, r.data(), 1), -1);
  EXPECT_EQ(LastError(), 13);
}

// Sub-codes 248-253 cannot be set from level 12; 248's get checks its two
// values; 249-253 report their setting while it can be chosen.
TEST_F(IdentityStatusTest, SubcodesThatOnlyReport) {
  for (uint32_t subcode = 248; subcode <= 253; ++subcode) {
    SCOPED_TRACE(subcode);
    EXPECT_EQ(SetIdentity(subcode, 1, 1, ""), -1);
    EXPECT_EQ(LastError(), 12);
  }
  InitLevel(11);
  EXPECT_EQ(SetIdentity(248, 1, 1, ""), 0);
  InitLevel(16);
  GetIdentity(248, 0, 0);
  GetIdentity(248, 1, 5);
  GetIdentity(248, 1, 0, -1);
  EXPECT_EQ(LastError(), 7);
  GetIdentity(248, 2, 5, -1);
  // tdmScaleCentering has no node on the demo: reported as 0.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdScaleCentering, 1));
  EXPECT_EQ(GetIdentity(251).U32(24), 0u);
}

// The track ID keeps the first 20 bytes of text 2 where the item table
// gives it a text member; in this table it is a number, so the set fails
// and the get gives an empty text.
TEST_F(IdentityStatusTest, TrackId) {
  // Below level 10 (where no level shows code 50 to a tool) the handler
  // succeeds and writes nothing.
  InitLevel(9);
  Record early(kIdentity, 1);
  early.U32(4, 256);
  early.Text(40, "TRACK");
  EXPECT_EQ(ApiSetJobIdentity(ctx_, kIdentity, early.data(), nullptr, 1), 1);
  InitLevel(16);
  EXPECT_EQ(SetIdentity(256, 0, 0, "TRACK"), -1);
  Record r(kIdentity, 1);
  r.U32(4, 256);
  r.Text(40, "old");
  EXPECT_EQ(ApiGetStatus(handle_, kIdentity, r.data(), 1), 300);
  EXPECT_EQ(r.TextAt(40), "");
  EXPECT_TRUE(r.GuardsIntact());
}

// --- Presets -------------------------------------------------------------------------

TEST_F(IdentityStatusTest, PresetGetByNumberAndLevel) {
  PutList(u"Count", u"2");
  PutList(u"PresetList0Name", u"Two copies");
  PutList(u"PresetList0Comment", u"first\\nsecond");
  PutList(u"PresetList1Name", u"Booklet");
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPresetNo, 1));
  struct Case {
    const char* name;
    int32_t level;
    int32_t number;
    int32_t result;
    std::string preset_name, comment;
  };
  const Case kCases[] = {
      {"first", 16, 1, 824, "Two copies", "first\r\nsecond"},
      {"second", 16, 2, 824, "Booklet", ""},
      {"past the count", 16, 3, -1, "", ""},
      {"negative", 16, -1, -1, "", ""},
      {"current at level 13", 13, 0, -1, "", ""},
      {"current at level 14", 14, 0, 824, "Booklet", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InitLevel(c.level);
    Record r(kPreset, 2);
    r.U32(816, static_cast<uint32_t>(c.number));
    EXPECT_EQ(ApiGetStatus(handle_, kPreset, r.data(), 2), c.result);
    EXPECT_TRUE(r.GuardsIntact());
    if (c.result == -1) {
      EXPECT_EQ(LastError(), 7);
      continue;
    }
    EXPECT_EQ(r.TextAt(264), c.preset_name);
    EXPECT_EQ(r.TextAt(301), c.comment);
  }
}

// A set applies the preset's file, keeps its number in tdmPresetNo and,
// once it commits, writes the printer-wide settings; the current preset
// (number 0) then reads from level 14 with its name, and its comment's line
// breaks as CR LF.
TEST_F(IdentityStatusTest, PresetSetAppliesThePresetAndWritesThePrinterWideSettings) {
  WCHAR dir[MAX_PATH];
  ASSERT_GT(EnvGetDataDirectory(dir, MAX_PATH, ctx_), 0u);
  struct Preset {
    uint64_t copies;
    std::u16string file, name, comment;
  };
  const Preset kPresets[] = {{1, u"\\one.ksd", u"One copy", u""},
                             {3, u"\\three.ksd", u"Three copies", u"first line\\nsecond line"}};
  ctx_->printer = ctx_->printer2 = printer_;
  for (const Preset& p : kPresets) {
    const std::u16string path = dir + p.file;
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, p.copies));
    ASSERT_TRUE(
        EnvSaveSettingsFile(printer_, path.c_str(), kEnvFileDriverSection | kEnvFilePreset, ctx_));
    ASSERT_TRUE(StgAddPresetListEntry(ctx_, path.c_str(), p.name.c_str(), p.comment.c_str()));
  }
  ctx_->printer = ctx_->printer2 = nullptr;
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 1));
  // A printer-wide setting kept in the private INI, changed in the handle
  // only: the set's printer-wide write stores it.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdImageFormNumber, 7));
  auto stored = [this] {
    return EnvIniReadInt(EnvGetListSectionName(ctx_), u"ImageFormNumber", -1,
                         EnvGetPrivateIniPath(ctx_));
  };
  ASSERT_EQ(stored(), -1);

  auto set = [this](int32_t number) {
    Record r(kPreset, 2);
    r.U32(816, static_cast<uint32_t>(number));
    const int32_t result = ApiSetStatus(handle_, kPreset, r.data(), nullptr, 1);
    EXPECT_TRUE(r.GuardsIntact());
    return result;
  };
  EXPECT_EQ(set(3), -1);
  EXPECT_EQ(stored(), -1) << "a refused set writes nothing";
  ASSERT_EQ(set(2), 0) << LastError();
  EXPECT_EQ(Value(kStgIdCopies), 3u);
  EXPECT_EQ(Value(kStgIdPresetNo), 1u);
  EXPECT_EQ(stored(), 7);

  for (const auto& [level, result] : {std::pair{13, -1}, {14, 824}}) {
    SCOPED_TRACE(level);
    InitLevel(level);
    Record r(kPreset, 2);
    EXPECT_EQ(ApiGetStatus(handle_, kPreset, r.data(), 2), result);
    EXPECT_TRUE(r.GuardsIntact());
    if (result == -1) {
      EXPECT_EQ(LastError(), 7);
      continue;
    }
    EXPECT_EQ(r.TextAt(264), "Three copies");
    EXPECT_EQ(r.TextAt(301), "first line\r\nsecond line");
    EXPECT_EQ(r.U32(816), 0u);
  }
}

// A set refuses version 1, number 0 and numbers past the list; with no
// stored preset file behind the slot the apply fails and nothing changes.
TEST_F(IdentityStatusTest, PresetSetRefusals) {
  PutList(u"Count", u"1");
  const uint64_t before = Value(kStgIdPresetNo);
  for (const auto& [version, number] : {std::pair{1u, 1}, {2u, 0}, {2u, 2}, {2u, 1}}) {
    SCOPED_TRACE(number);
    Record r(kPreset, 2);
    r.U32(0, version);
    r.U32(816, static_cast<uint32_t>(number));
    EXPECT_EQ(ApiSetStatus(handle_, kPreset, r.data(), nullptr, 1), -1);
    EXPECT_TRUE(r.GuardsIntact());
    EXPECT_EQ(Value(kStgIdPresetNo), before);
  }
}

}  // namespace
}  // namespace api_testing
