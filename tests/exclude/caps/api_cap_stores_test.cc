// The capability answers that list the printer's stores: stamps, presets,
// quality sets and colour profiles, on the demo printer's handle with
// stores written by the test. Every buffer has guard bytes, and the
// settings are byte-compared after the queries that load stores into them.
#include "exclude/caps/api_cap_stores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/caps/api_cap_answers.h"
#include "exclude/caps/api_caps.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "tests/exclude/api_fixture.h"
#include "tests/exclude/caps/api_cap_fixture.h"

namespace api_testing {
namespace {

constexpr size_t kU32 = sizeof(uint32_t);
constexpr size_t kName = 64;

std::vector<std::string> Names(const Asked& a, size_t width = kName) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < a.count; ++i)
    names.push_back(a.buffer.Name(static_cast<size_t>(i), width));
  return names;
}

class Stores : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    WriteModelIni("16", "0");
    handle_ = Enable();
    ASSERT_NE(handle_, 0u);
    const ApiInitInfo info{0, 16};
    ASSERT_EQ(ApiInit(1, &info), 1);
    ctx_ = ApiHandleContext(handle_);
    ASSERT_NE(ctx_, nullptr);
  }
  void SetText(uint32_t id, const std::u16string& text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text.c_str()), nullptr);
  }
  void SaveStamp(uint32_t n, uint64_t kind, uint32_t member, const std::u16string& name) {
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, kind));
    SetText(member, name);
    ASSERT_TRUE(EnvStoreStamp(ctx_, n));
  }
  void PutList(const std::u16string& key, const std::u16string& value) {
    ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), key.c_str(), value.c_str(),
                                  EnvGetPrivateIniPath(ctx_)));
  }
  void AddProfile(int32_t n, const std::u16string& name) {
    WCHAR section[64];
    ASSERT_TRUE(StgFormatCmmSection(ctx_, section, 64, n));
    ASSERT_TRUE(EnvIniWriteString(section, u"tdmColorMatchingMode", name.c_str(),
                                  EnvGetPrivateIniPath(ctx_)));
    ASSERT_TRUE(StgSetColorMatchingCount(ctx_, n + 1));
  }
  std::vector<uint8_t> Block() const {
    const auto* at = reinterpret_cast<const uint8_t*>(ctx_->block);
    return std::vector<uint8_t>(at, at + sizeof(StgSettingsBlock));
  }

  uint32_t handle_ = 0;
  StgContext* ctx_ = nullptr;
};

TEST_F(Stores, StampsAndTheirNames) {
  const std::u16string long_name(80, u'W');
  SaveStamp(0, 1, kStgIdWmCharName, u"DRAFT");
  SaveStamp(1, 2, kStgIdWmImageName, u"logo.bmp");
  SaveStamp(2, 5, kStgIdWmCharName, u"unnamed kind");
  SaveStamp(3, 1, kStgIdWmCharName, long_name);
  const std::vector<uint8_t> before = Block();
  const Asked ids = Ask(handle_, 32, kU32);
  const Asked names = Ask(handle_, 33, kName);
  EXPECT_TRUE(Block() == before) << "the stamps were loaded inside a rolled-back change";
  // 256 first, then each stamp's number plus 1.
  EXPECT_EQ(ids.count, 5);
  EXPECT_EQ(ids.buffer.U32(5), (std::vector<uint32_t>{256, 1, 2, 3, 4}));
  // An empty first name; a text kind takes the text's name, an image kind
  // the image's, another kind none; a long name comes as stored (its
  // member is shorter than the entry).
  ASSERT_EQ(names.count, 5);
  const std::vector<std::string> got = Names(names);
  EXPECT_EQ(got, (std::vector<std::string>{"", "DRAFT", "logo.bmp", "", got[4]}));
  EXPECT_FALSE(got[4].empty());
  EXPECT_EQ(got[4], std::string(got[4].size(), 'W'));
  EXPECT_LT(got[4].size(), kName);
}

TEST_F(Stores, PresetsAndTheirNames) {
  EXPECT_EQ(ApiQueryCapability(handle_, 85, nullptr), 0);
  PutList(u"Count", u"3");
  PutList(u"PresetList0Name", u"Two copies");
  PutList(u"PresetList1Name", std::u16string(100, u'p'));
  // PresetList2Name is missing: an empty name.
  const Asked ids = Ask(handle_, 85, kU32);
  EXPECT_EQ(ids.buffer.U32(3), (std::vector<uint32_t>{1, 2, 3}));
  const Asked names = Ask(handle_, 86, kName);
  EXPECT_EQ(Names(names), (std::vector<std::string>{"Two copies", std::string(63, 'p'), ""}));
  // A count the list does not allow is bounded by the store.
  PutList(u"Count", u"99");
  EXPECT_EQ(ApiQueryCapability(handle_, 85, nullptr), 16);
}

TEST_F(Stores, QualitySetsBeginWithTheInterfaceSet) {
  // The user macro is not offered on the demo printer: only set 128,
  // whose name comes first.
  PutList(u"QualityList128Name", u"Interface set");
  const std::vector<uint8_t> before = Block();
  const Asked ids = Ask(handle_, 271, kU32);
  const Asked names = Ask(handle_, 272, kName);
  EXPECT_TRUE(Block() == before) << "the sets were applied inside a rolled-back change";
  EXPECT_EQ(ids.count, 1);
  EXPECT_EQ(ids.buffer.U32(1), (std::vector<uint32_t>{160}));
  EXPECT_EQ(Names(names), (std::vector<std::string>{"Interface set"}));
  // The name is read within the member's 33 bytes.
  PutList(u"QualityList128Name", std::u16string(40, u'q'));
  const Asked cut = Ask(handle_, 272, kName);
  ASSERT_EQ(cut.count, 1);
  EXPECT_EQ(Names(cut)[0], std::string(Names(cut)[0].size(), 'q'));
  EXPECT_LT(Names(cut)[0].size(), 33u);
}

TEST_F(Stores, ColourProfilesFollowTheMatchingModes) {
  EXPECT_EQ(ApiGetColourProfileCount(ctx_), 0);
  // The demo's own mode, no profile: its user-profile options are never
  // offered by themselves.
  EXPECT_EQ(ApiQueryCapability(handle_, 281, nullptr), 1);
  AddProfile(0, u"Vivid");
  AddProfile(1, u"Soft");
  ASSERT_EQ(ApiGetColourProfileCount(ctx_), 2);
  WCHAR name[64] = {};
  EXPECT_EQ(ApiGetColourProfileName(ctx_, 5, name, 64), 0) << "an index past the list";
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdAdjustMode, 1));
  const std::vector<uint8_t> before = Block();
  // The demo's "no profile" mode, then each profile once, as 200 + n.
  const Asked modes = Ask(handle_, 281, kU32);
  const Asked names = Ask(handle_, 282, kName);
  EXPECT_TRUE(Block() == before) << "adjust mode and the selected profile are put back";
  EXPECT_EQ(modes.count, 3);
  EXPECT_EQ(modes.buffer.U32(3), (std::vector<uint32_t>{0, 200, 201}));
  ASSERT_EQ(names.count, 3);
  const std::vector<std::string> named = Names(names);
  EXPECT_EQ(std::vector<std::string>(named.begin() + 1, named.end()),
            (std::vector<std::string>{"Vivid", "Soft"}));
}

class WatermarkKinds : public ApiPrinterTest {};

TEST_F(WatermarkKinds, KindOf128ByLevelAndFlagWord) {
  struct Case {
    const char* name;
    const char* flags;
    int32_t level;
    std::vector<uint32_t> kinds;
  };
  const Case cases[] = {
      {"level 2, flag 1", "1", 2, {1, 2}},
      {"level 3, flag 1", "1", 3, {1, 2, 128}},
      {"level 16, no flag", "0", 16, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApiResetLevelState();
    WriteModelIni("16", c.flags);
    const uint32_t h = Enable();
    ASSERT_NE(h, 0u);
    const ApiInitInfo info{0, c.level};
    ASSERT_EQ(ApiInit(1, &info), 1);
    const Asked a = Ask(h, 30, kU32);
    EXPECT_EQ(a.count, static_cast<int32_t>(c.kinds.size()));
    EXPECT_EQ(a.buffer.U32(c.kinds.size()), c.kinds);
    ApiDisable(h);
    handles_.clear();
  }
}

}  // namespace
}  // namespace api_testing
