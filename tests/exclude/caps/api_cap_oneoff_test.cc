// The capability answers that follow no family, on the reference
// description (or a variant) with command tables, settings and marks of the
// tests' own. Answers that set settings for the duration are checked to
// leave the settings block, the change marks and the modified flag as they
// were.
#include "exclude/caps/api_cap_oneoff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/dsc/capabilities.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/caps/api_cap_answers.h"
#include "exclude/driver/api_levels.h"
#include "tests/exclude/caps/api_cap_fixture.h"
#include "tests/support/desc_variant.h"

namespace api_testing {
namespace {

using stg_testing::AddLines;
using stg_testing::DemoDescriptionText;
using stg_testing::ReplaceLine;

constexpr size_t kU32 = sizeof(uint32_t);

// The slip-sheet switch as a choice of the description.
constexpr char kMarkNode[] =
    "*OpenUI *TVX_RADIOLIST_25: PickOne\n"
    "*DefaultTVX_RADIOLIST_25: TDMFUNCSELECTMARK_OFF\n"
    "*TVX_RADIOLIST_25 TDMFUNCSELECTMARK_OFF: \"No slip sheets\"\n"
    "*TVX_RADIOLIST_25 TDMFUNCSELECTMARK_ON: \"Slip sheets\"\n"
    "*CloseUI: *TVX_RADIOLIST_25\n";
// The job password as a text of at most 12 characters.
constexpr char kJobPasswordNode[] =
    "*OpenUI *TVX_IDC_FINISH_CONTROL1: String\n"
    "*StringValue: 12 Numeric|Password\n"
    "*CloseUI: *TVX_IDC_FINISH_CONTROL1\n";

// What a query may not leave behind: the settings block, the rows' change
// states and the modified flag.
class Trace {
 public:
  explicit Trace(StgContext* ctx) : ctx_(ctx), block_(Block(ctx)), states_(States(ctx)) {
    modified_ = ctx->ws != nullptr ? ctx->ws->modified : FALSE;
  }
  void ExpectNone(const char* what) const {
    EXPECT_TRUE(Block(ctx_) == block_) << what << " left the settings block changed";
    EXPECT_TRUE(States(ctx_) == states_) << what << " left change marks";
    if (ctx_->ws != nullptr) {
      EXPECT_EQ(ctx_->ws->modified, modified_) << what;
    }
  }

 private:
  static std::vector<uint8_t> Block(StgContext* ctx) {
    const auto* at = reinterpret_cast<const uint8_t*>(ctx->block);
    return std::vector<uint8_t>(at, at + sizeof(StgSettingsBlock));
  }
  static std::vector<uint64_t> States(StgContext* ctx) {
    std::vector<uint64_t> s;
    for (size_t i = 0; i < ctx->tables.items.count; ++i)
      s.push_back(ctx->tables.items.rows[i].state);
    return s;
  }
  StgContext* ctx_;
  std::vector<uint8_t> block_;
  std::vector<uint64_t> states_;
  BOOL modified_ = FALSE;
};

class OneOff : public Families {};

TEST_F(OneOff, ScaleTypesAndResolutions) {
  // The demo lists scale types 0-3; with only 0 the answer is 0, without a
  // node -1.
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 19, nullptr), 1);
  const Asked resolutions = Ask(ctx(), 54, kU32);
  std::vector<int32_t> expected(static_cast<size_t>(DscListResolutions(ctx(), nullptr, 1)));
  DscListResolutions(ctx(), expected.data(), 1);
  ASSERT_EQ(resolutions.count, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(resolutions.buffer.U32(expected.size()),
            std::vector<uint32_t>(expected.begin(), expected.end()));

  Load(ReplaceLine(DemoDescriptionText(), "*TVX_RADIOLIST_7: IDList",
                   "*TVX_RADIOLIST_7: IDList{TDMSCALETYPE_0}"));
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 19, nullptr), 0);
  Load(stg_testing::DropBlock(DemoDescriptionText(), "TVX_RADIOLIST_7"));
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 19, nullptr), -1);
}

TEST_F(OneOff, CoversAndSlipSheetsFollowSortTypesAndSources) {
  struct Case {
    const char* name;
    uint32_t setting;
    std::vector<uint64_t> offered;
    uint32_t id;
    int32_t answer;
  };
  const Case cases[] = {
      {"sort types {0}", kStgIdSortType, {0}, 22, 0},
      {"sort types {0, 1}", kStgIdSortType, {0, 1}, 22, 1},
      {"sources {7, 1}", kStgIdDefaultSource, {7, 1}, 23, 0},
      {"sources {1, 2, 7}", kStgIdDefaultSource, {1, 2, 7}, 23, 1},
  };
  // The demo has no slip-sheet switch: 23 answers 0 whatever the sources.
  {
    CommandTable sources(kStgIdDefaultSource, {1, 2, 7});
    EXPECT_EQ(ApiAnswerOnContext(ctx(), 23, nullptr), 0);
  }
  Load(AddLines(DemoDescriptionText(), kMarkNode));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandTable table(c.setting, c.offered);
    EXPECT_EQ(ApiAnswerOnContext(ctx(), c.id, nullptr), c.answer);
  }
  // Slip-sheet paper types: 0 without slip sheets. The demo's paper-type
  // node is numeric, so it has no options to list: the count of the
  // fallback, and a fill that fails without writing.
  {
    CommandTable sources(kStgIdDefaultSource, {7, 1});
    EXPECT_EQ(ApiAnswerOnContext(ctx(), 56, nullptr), 0);
  }
  {
    CommandTable sources(kStgIdDefaultSource, {1, 2, 7});
    EXPECT_EQ(ApiAnswerOnContext(ctx(), 56, nullptr), 2);
    Guarded buffer(2 * kU32);
    EXPECT_EQ(ApiAnswerOnContext(ctx(), 56, buffer.data()), -1);
    EXPECT_TRUE(buffer.GuardsIntact());
  }
  // Without a paper-type node: the two entries 1 and 0.
  Load(AddLines(stg_testing::DropBlock(DemoDescriptionText(), "TVX_IDC_FREESIZE_CONTROL3"),
                kMarkNode));
  CommandTable sources(kStgIdDefaultSource, {1, 2, 7});
  const Asked types = Ask(ctx(), 56, kU32);
  EXPECT_EQ(types.count, 2);
  EXPECT_EQ(types.buffer.U32(2), (std::vector<uint32_t>{1, 0}));
}

TEST_F(OneOff, DuplexAnswersByLockAndUnit) {
  struct Case {
    const char* name;
    uint64_t unit, lock;
    int32_t duplex;
    std::vector<uint32_t> on;  // capability 103 with duplex types {1, 2} offered
  };
  const Case cases[] = {
      {"no unit, no lock", 0, 0, 0, {}},
      {"unit", 1, 0, 1, {0, 1, 2}},
      // The administrator's lock forces two-sided printing: no 0 first.
      {"lock without unit", 0, 1, 1, {1, 2}},
      {"unit and lock", 1, 1, 1, {1, 2}},
  };
  CommandTable types(kStgIdTdmDuplexType, {1, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdSourceOptionTypeDuplex, c.unit));
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdLock000InfoBitDuplex, c.lock));
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdFuncSelectDuplex, 0));
    EXPECT_EQ(ApiAnswerOnContext(ctx(), 25, nullptr), c.duplex);
    const Trace trace(ctx());
    const Asked on = Ask(ctx(), 103, kU32);
    trace.ExpectNone("capability 103");
    EXPECT_EQ(on.count, static_cast<int32_t>(c.on.size()));
    EXPECT_EQ(on.buffer.U32(c.on.size()), c.on);
    // 104 lists the description's duplex types after the same leading 0.
    const Asked all = Ask(ctx(), 104, kU32);
    if (c.duplex == 0) {
      EXPECT_EQ(all.count, 0);
    } else {
      ASSERT_GT(all.count, 1);
      EXPECT_EQ(all.buffer.U32(1)[0] == 0, c.lock == 0);
    }
  }
}

TEST_F(OneOff, NupTypesWorkOnACopyThatIsPutBack) {
  CommandTable types(kStgIdTdmNUPType, {1, 2, 3});
  struct Case {
    const char* name;
    uint64_t lock;
    uint32_t id;
    std::vector<uint32_t> first;  // the list's first entries
  };
  const Case cases[] = {
      {"N-up types", 0, 105, {1, 2, 3}},
      {"every kind, no lock", 0, 106, {0}},
      {"every kind under the lock", 1, 106, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdLock000InfoBitNupKind, c.lock));
    const uint64_t kind = StgGetValue(ctx(), kStgIdNUPPOSTKind);
    const Trace trace(ctx());
    const Asked a = Ask(ctx(), c.id, kU32);
    trace.ExpectNone(c.name);
    EXPECT_EQ(StgGetValue(ctx(), kStgIdNUPPOSTKind), kind);
    ASSERT_GE(a.count, static_cast<int32_t>(c.first.size()));
    EXPECT_EQ(a.buffer.U32(c.first.size()), c.first);
  }
}

TEST_F(OneOff, ColourModesPutAdjustModeBack) {
  // No description can name the colour mode, so its list is empty: the
  // answer is 0 and nothing is appended, whatever the flag word says.
  for (uint64_t adjust : {0, 1}) {
    SCOPED_TRACE(adjust);
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdAdjustMode, adjust));
    const Trace trace(ctx());
    EXPECT_EQ(ApiAnswerOnContext(ctx(), 61, nullptr), 0);
    Guarded buffer(0);
    EXPECT_EQ(ApiAnswerOnContext(ctx(), 61, buffer.data()), 0);
    EXPECT_TRUE(buffer.Untouched());
    trace.ExpectNone("capability 61");
    EXPECT_EQ(StgGetValue(ctx(), kStgIdAdjustMode), adjust);
  }
}

TEST_F(OneOff, FoldKindsAndLoadShareModes) {
  struct Case {
    const char* name;
    uint64_t unit;
    std::vector<uint32_t> kinds;
  };
  const Case cases[] = {
      {"no folding unit", 0, {0}},
      {"folding unit", 1, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdOutputOption3TypeFoldingUnit, c.unit));
    // Asked on the routine: its row's condition (the fold switch offered)
    // does not hold on the reference description.
    const Asked a =
        AskThrough([&](void* out) { return ApiCapFoldKinds(ctx(), 75, out); }, 75, kU32);
    EXPECT_EQ(a.count, static_cast<int32_t>(c.kinds.size()));
    EXPECT_EQ(a.buffer.U32(c.kinds.size()), c.kinds);
  }
  // The marked load-share entries' modes, in table order (entries 1, 3, 5:
  // modes 0, 1, 3).
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 93, nullptr), 0);
  for (size_t i : {5, 1, 3}) ApiSetLoadShareMark(i);
  const Asked modes = Ask(ctx(), 93, kU32);
  EXPECT_EQ(modes.count, 3);
  EXPECT_EQ(modes.buffer.U32(3), (std::vector<uint32_t>{0, 1, 3}));
}

TEST_F(OneOff, TextFieldsAndSwitchedValues) {
  // No node: 0. The job password's node gives its length field.
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 83, nullptr), 0);
  // The demo describes authentication with its secure mode (82: 2; 92: the
  // three modes 0-2) and a user name of up to 32 characters (90); the
  // authentication mode itself is off (89). Chapters are not selectable
  // (100): their switch has no node.
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 90, nullptr), 32);
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 82, nullptr), 2);
  ASSERT_TRUE(StgSetValue(ctx(), kStgIdChapterMax, 30));
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 92, nullptr), 3);
  for (uint32_t id : {89u, 100u, 274u}) EXPECT_EQ(ApiAnswerOnContext(ctx(), id, nullptr), 0) << id;
  // Toner-save levels without the dialogs: the current value alone.
  ASSERT_TRUE(StgSetValue(ctx(), kStgIdTonerSave, 2));
  const Asked levels = Ask(ctx(), 275, kU32);
  EXPECT_EQ(levels.count, 1);
  EXPECT_EQ(levels.buffer.U32(1), (std::vector<uint32_t>{2}));
  Load(AddLines(DemoDescriptionText(), kJobPasswordNode));
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 83, nullptr), 12);
}

TEST_F(OneOff, WatermarkKindsByLevelAndFlagWord) {
  // The reference context has no printer, so no flag word: 1 and 2 (the
  // file kind's control has no rule in the description).
  const Asked kinds = Ask(ctx(), 30, kU32);
  EXPECT_EQ(kinds.count, 2);
  EXPECT_EQ(kinds.buffer.U32(2), (std::vector<uint32_t>{1, 2}));
}

}  // namespace
}  // namespace api_testing
