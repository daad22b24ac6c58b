/*
 * Tests two groups of lookups on a hand-made context. The first writes INI keys under the
 * printer's name and checks that loading the chapter limits puts them into settings 994 and 995.
 * The second builds a small description image, finds nodes by item key, evaluates a disabling rule
 * and steps through option lists. Both fixtures point the context at objects they own, so a test
 * can change the model or the image in place.
 */
#include "common/devmode/state_lookups.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/dsc/evaluator.h"
#include "common/env/ini_paths.h"
#include "common/env/sys_services.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/support/hand_context.h"
#include "tests/support/hand_image.h"
#include "tests/support/test_root.h"

namespace {

using stg_testing::HandContext;

class ChapterLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    env_test::ResetSystemCaches();
    model_.private_ini_name = kIni;
    h_.ctx()->model = &model_;
    // Brackets in the printer name: the section is found through the same
    // mapping the INI writers use.
    std::memcpy(h_.ctx()->ws->printer_name, u"Office [2]", sizeof(u"Office [2]"));
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(kIni)));
  }
  void TearDown() override {
    // The override goes first and the cached values after it, so that neither reaches the next
    // test.
    platform::test::ClearOverrides();
    env_test::ResetSystemCaches();
  }
  // A null value removes the key, which clears what the case before wrote.
  void Put(LPCWSTR key, LPCWSTR value) {
    ASSERT_TRUE(EnvIniWriteString(u"Office [2]", key, value, kIni));
  }

  static constexpr WCHAR kIni[] = u"C:\\_tavo\\ZO3VE170.ini";
  tavo_test::TestRoot root_;
  HandContext h_;
  StgModelInfo model_{};
};

TEST_F(ChapterLimits, ReadFromThePrintersSectionUnderTheMemberNames) {
  struct Case {
    const char* name;
    LPCWSTR max;  // null: no key
    LPCWSTR tray_max;
    uint64_t expected_max, expected_tray_max;
  };
  const Case cases[] = {
      {"both set", u"12", u"3", 12, 3},
      {"missing keys read 0", nullptr, nullptr, 0, 0},
      {"negative reads 0", u"-5", u"-1", 0, 0},
      {"not a number reads 0", u"many", u"2", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(u"wdmChapterMax", c.max);
    Put(u"wdmChapterTrayMax", c.tray_max);
    // The filler 77 tells a written 0 from a setting left alone: a missing or unusable key has to
    // store 0, and the load still succeeds.
    StgSetValue(h_.ctx(), 994, 77);
    StgSetValue(h_.ctx(), 995, 77);
    EXPECT_TRUE(StgLoadChapterLimits(h_.ctx()));
    EXPECT_EQ(StgGetValue(h_.ctx(), 994), c.expected_max);
    EXPECT_EQ(StgGetValue(h_.ctx(), 995), c.expected_tray_max);
  }
}

TEST_F(ChapterLimits, RunTimeKeyOfTheRowWins) {
  Put(u"wdmChapterMax", u"4");
  Put(u"ChapterMaxKey", u"9");
  // A key name set on the row replaces the member name, so 9 is read although the other key holds
  // 4.
  h_.row(994).ini_key = u"ChapterMaxKey";
  EXPECT_TRUE(StgLoadChapterLimits(h_.ctx()));
  EXPECT_EQ(StgGetValue(h_.ctx(), 994), 9u);
}

TEST_F(ChapterLimits, NoDrivePathGivesZeroAndFalse) {
  Put(u"wdmChapterMax", u"4");
  // Neither the 4 in the file nor this old 77 may remain: without a path the load stores 0 and
  // reports failure.
  StgSetValue(h_.ctx(), 994, 77);
  // A relative name and no data directory: no path at all.
  model_.private_ini_name = EnvPrivateIni;
  platform::test::OverrideFact("SystemDirectory", u"C:");
  ASSERT_EQ(EnvGetPrivateIniPath(h_.ctx())[0], 0);
  EXPECT_FALSE(StgLoadChapterLimits(h_.ctx()));
  EXPECT_EQ(StgGetValue(h_.ctx(), 994), 0u);
  h_.ctx()->block = nullptr;
  EXPECT_FALSE(StgLoadChapterLimits(h_.ctx()));
  EXPECT_FALSE(StgLoadChapterLimits(nullptr));
}

class NodeGlue : public ::testing::Test {
 protected:
  // The evaluation stack has to exist before a rule can run; TearDown frees it again.
  void SetUp() override {
    ASSERT_EQ(DscAllocEvalStack(h_.ctx()), 0);
    h_.ctx()->image = image_.image();
  }
  void TearDown() override { DscFreeEvalStack(h_.ctx()); }

  HandContext h_;
  stg_testing::HandImage image_;
};

TEST_F(NodeGlue, DisabledByKey) {
  // Disabled while copies is 1.
  const uint64_t copies_is_1 = image_.Program({{kDscOpPushSetting, kStgIdCopies},
                                               {kDscOpPushConstant, 1},
                                               {kDscOpOperator, 1},
                                               {kDscOpOperator, kDscOperatorReturn}});
  const uint64_t rule = image_.AddRule({.number = 40, .disable = copies_is_1});
  image_.AddNode({.setting_id = 30, .key = 40, .kind = kDscKindPickOne, .rule = rule});
  image_.AddNode({.setting_id = 31, .key = 41, .kind = kDscKindPickOne});
  // A second node with key 40 is never the one asked.
  image_.AddNode({.setting_id = 32, .key = 40, .kind = kDscKindPickOne});

  struct Case {
    uint32_t key;
    uint64_t copies;
    int expected;
  };
  // A node counts as disabled only while its rule holds. Key 41 has no rule, key 42 has no node
  // and key 0 finds nothing, so these answer 0.
  const Case cases[] = {{40, 1, 1}, {40, 2, 0}, {41, 1, 0}, {42, 1, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.copies);
    ASSERT_TRUE(StgSetValue(h_.ctx(), kStgIdCopies, c.copies));
    EXPECT_EQ(StgIsNodeDisabled(h_.ctx(), c.key), c.expected);
  }
  const DscNode* first = StgFindNodeByItemKey(h_.ctx(), 40);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(DscLoad<DscNode>(first).setting_id, 30);
  EXPECT_EQ(StgFindNodeByItemKey(h_.ctx(), 0), nullptr);
  h_.ctx()->image = nullptr;
  EXPECT_EQ(StgIsNodeDisabled(h_.ctx(), 40), 0);
}

TEST_F(NodeGlue, NextListOptionWalksListKindsOnly) {
  const uint64_t options = image_.Options({5, 6, 7});
  struct Case {
    uint16_t kind;
    bool walks;
  };
  // The identity flag may be combined with a list kind without stopping the walk.
  const Case cases[] = {{kDscKindPickOne, true},  {kDscKindPickMany, true},
                        {kDscKindPickPage, true}, {kDscKindPickSlot, true},
                        {kDscKindFontTbl, true},  {kDscKindPickOne | kDscKindIdentity, true},
                        {kDscKindBoolean, false}, {kDscKindNumeric, false},
                        {kDscKindString, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto* node = stg_testing::HandImage::As<DscNode>(
        image_.AddNode({.setting_id = 1600, .key = 50, .kind = c.kind, .options = options}));
    std::vector<uint64_t> values;
    // The first option is collected before StgNextListOption is asked, so a kind that does not
    // walk still yields 5 and nothing more.
    for (const auto* o = stg_testing::HandImage::As<DscOption>(options); o != nullptr;
         o = StgNextListOption(node, o)) {
      values.push_back(DscLoad<DscOption>(o).value);
      // Ends the loop if the walk runs on past the three options.
      ASSERT_LE(values.size(), 3u);
    }
    EXPECT_EQ(values, c.walks ? std::vector<uint64_t>({5, 6, 7}) : std::vector<uint64_t>({5}));
    EXPECT_EQ(StgNextListOption(node, nullptr), nullptr);
  }
  EXPECT_EQ(StgNextListOption(nullptr, stg_testing::HandImage::As<DscOption>(options)), nullptr);
}

}  // namespace
