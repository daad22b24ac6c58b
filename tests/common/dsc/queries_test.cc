/*
 * Checks the queries that find nodes, options and rules in a description image and evaluate them
 * against a context. The Queries fixture builds a small image by hand and prepares condition
 * programs that depend on the copies setting, so a test switches rules on and off by changing that
 * one setting. Lookups are compared by address, which proves which of several matching records was
 * taken. FreeSize extends the fixture for settings with several candidate nodes, where the lookup
 * changes another setting for a moment and has to restore the context completely.
 */
#include "common/dsc/queries.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/dsc/evaluator.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "tests/support/hand_context.h"
#include "tests/support/hand_image.h"

namespace {

using stg_testing::HandContext;
using stg_testing::HandImage;

constexpr uint16_t kPush = kDscOpPushSetting;
constexpr uint16_t kConst = kDscOpPushConstant;
constexpr uint16_t kOp = kDscOpOperator;
// Ends every program in these tests; the value on top of the stack is then the result.
constexpr DscProgramOp kReturn = {kOp, kDscOperatorReturn};

class Queries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DscAllocEvalStack(ctx()), 0);
    ctx()->image = image_.image();
    // Builds one condition per value: program n pushes the copies setting, pushes n, compares the
    // two with operator 1 and returns. copies_is_[2] is thus true while copies is 2. Entry 0 is
    // not filled and stays 0, which means no program.
    for (uint16_t n = 1; n <= 3; ++n)
      copies_is_[n] = image_.Program({{kPush, kStgIdCopies}, {kConst, n}, {kOp, 1}, kReturn});
  }
  void TearDown() override { DscFreeEvalStack(ctx()); }

  StgContext* ctx() { return hand_.ctx(); }
  // Returns the node's address inside the image. Tests keep these pointers while adding more nodes
  // and compare them with the lookup results.
  const DscNode* Node(const HandImage::Node& spec) {
    return HandImage::As<DscNode>(image_.AddNode(spec));
  }
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx(), id, value)); }

  HandContext hand_;
  HandImage image_;
  uint64_t copies_is_[4] = {};
};

// IDs in the slotted ranges are answered from the slot alone, other IDs by walking the node list.
// The first base node of an ID owns the slot, so the second node for 5 is not returned.
TEST_F(Queries, FindNodeBySlotOrListWalk) {
  const DscNode* low = Node({.setting_id = 5, .key = 20, .kind = kDscKindPickOne});
  const DscNode* extended = Node({.setting_id = 10100, .key = 21, .kind = kDscKindPickOne});
  const DscNode* high = Node({.setting_id = 1000, .key = 22, .kind = kDscKindPickOne});
  const DscNode* outside = Node({.setting_id = 1600, .key = 23, .kind = kDscKindPickOne});
  Node({.setting_id = 5, .key = 24, .kind = kDscKindPickOne});  // second base node: not slotted
  // An alternative node does not fill the slot, and an empty slot ends the search: ID 6 yields
  // null although a node for it is in the list.
  Node({.setting_id = 6, .key = 25, .kind = kDscKindPickOne, .alternative = 2});
  struct Case {
    const char* name;
    uint32_t id;
    const DscNode* expected;
  };
  const Case cases[] = {
      {"ID 0", 0, nullptr},
      {"low range", 5, low},
      {"extended range", 10100, extended},
      {"high range", 1000, high},
      {"outside the ranges: list walk", 1600, outside},
      {"outside the ranges, no node", 5000, nullptr},
      {"slot of an alternative node alone stays empty", 6, nullptr},
      {"no node", 7, nullptr},
  };
  for (const Case& c : cases) {
    // Both lookups agree here because none of these nodes has a rule; the FreeSize tests show
    // where they part.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DscFindNodeSlot(c.id, ctx()), c.expected);
    EXPECT_EQ(DscFindNode(c.id, ctx()), c.expected);
  }
  // Without an image each lookup reports nothing found. ID 340 is asked as well because free-size
  // settings take a path of their own, which must also cope with a null image.
  ctx()->image = nullptr;
  EXPECT_EQ(DscFindNode(5, ctx()), nullptr);
  EXPECT_EQ(DscFindNode(340, ctx()), nullptr);
  EXPECT_EQ(DscFindNodeByKey(20, ctx()), nullptr);
  EXPECT_EQ(DscFindRuleByNumber(20, ctx()), nullptr);
  EXPECT_EQ(DscCountNodeOptions(5, ctx()), -1);
}

// The masked kind drops the identity and type-unknown flags and keeps the other bits. The last row
// shows this with 0x4000, which survives as 0x4010, while the raw query returns the kind as
// stored.
TEST_F(Queries, KindsMaskedAndRaw) {
  struct Case {
    uint16_t id;
    uint16_t kind;
    uint16_t masked;
  };
  const Case cases[] = {{1, kDscKindPickOne, 1},
                        {2, kDscKindPickOne | kDscKindIdentity, 1},
                        {3, kDscKindNumeric | kDscKindTypeUnknown, 8},
                        {4, kDscKindPickSlot | kDscKindIdentity | kDscKindTypeUnknown, 0x201},
                        {5, 0x4000 | kDscKindString, 0x4010}};
  for (const Case& c : cases) Node({.setting_id = c.id, .key = c.id, .kind = c.kind});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(DscGetNodeKindRaw(c.id, ctx()), c.kind);
    EXPECT_EQ(DscGetNodeKind(c.id, ctx()), c.masked);
  }
  // A kind of 0 stands for a missing node in both queries.
  EXPECT_EQ(DscGetNodeKind(9, ctx()), 0);
  EXPECT_EQ(DscGetNodeKindRaw(9, ctx()), 0);
}

TEST_F(Queries, CurrentValueByKind) {
  // The first option has a bit above the low 16, so index 0 shows the cut: 0x10005 & 0xffff is 5.
  const uint64_t three = image_.Options({0x10005, 7, 9});
  struct Case {
    const char* name;
    HandImage::Node node;
    int32_t expected;
  };
  // The last number of each node is the current index, read as a signed 16-bit value, so 0xffff is
  // -1. An index outside the list, a PickMany node or a missing list gives 0, which a caller
  // cannot tell from a real value of 0.
  const Case cases[] = {
      {"PickOne at index 0: low 16 bits", {1, 1, kDscKindPickOne, three, 0, 0}, 5},
      {"PickOne at index 2", {2, 2, kDscKindPickOne, three, 0, 2}, 9},
      {"PickOne index beyond the list", {3, 3, kDscKindPickOne, three, 0, 3}, 0},
      {"PickOne negative index", {4, 4, kDscKindPickOne, three, 0, 0xffff}, 0},
      {"PickSlot is single-choice", {5, 5, kDscKindPickSlot, three, 0, 1}, 7},
      {"Identity PickOne", {6, 6, kDscKindPickOne | kDscKindIdentity, three, 0, 1}, 7},
      {"PickMany", {8, 8, kDscKindPickMany, three, 0, 1}, 0},
      {"Boolean: low 32 bits", {9, 9, kDscKindBoolean, image_.Boolean(0x100000001), 0, 0}, 1},
      {"Numeric current value", {10, 10, kDscKindNumeric, image_.Numeric(-7), 0, 0}, -7},
      {"String first field", {11, 11, kDscKindString, image_.String(12), 0, 0}, 12},
      {"list kind without options", {13, 13, kDscKindPickOne, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) Node(c.node);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DscGetNodeCurrentValue(c.node.setting_id, ctx()), c.expected);
    // The same answers must come from the bare image, without a context.
    EXPECT_EQ(DscGetImageNodeValue(c.node.setting_id, image_.image()), c.expected);
  }
  EXPECT_EQ(DscGetNodeCurrentValue(14, ctx()), 0);
  EXPECT_EQ(DscGetImageNodeValue(14, image_.image()), 0);
  EXPECT_EQ(DscGetImageNodeValue(1, nullptr), 0);
}

// Only list kinds have options to count. Boolean, numeric and string nodes point to a single block
// and count 0, as does a list kind without options, while a missing node gives -1.
TEST_F(Queries, OptionsAndCounts) {
  const uint64_t options = image_.Options({1, 2, 3});
  Node({.setting_id = 1, .key = 1, .kind = kDscKindPickOne, .options = options, .current = 2});
  Node({.setting_id = 2, .key = 2, .kind = kDscKindPickMany, .options = image_.Options({4, 5})});
  Node({.setting_id = 3, .key = 3, .kind = kDscKindBoolean, .options = image_.Boolean(1)});
  Node({.setting_id = 4, .key = 4, .kind = kDscKindNumeric, .options = image_.Numeric(3)});
  Node({.setting_id = 5,
        .key = 5,
        .kind = kDscKindString | kDscKindTypeUnknown,
        .options = image_.String(1)});
  Node({.setting_id = 6, .key = 6, .kind = kDscKindPickOne});

  struct Case {
    uint32_t id;
    int count;
  };
  for (const Case& c :
       {Case{1, 3}, Case{2, 2}, Case{3, 0}, Case{4, 0}, Case{5, 0}, Case{6, 0}, Case{7, -1}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(DscCountNodeOptions(c.id, ctx()), c.count);
  }

  // The -5 shows whether the call wrote the index. It is written for the PickOne node and left
  // alone for PickMany, for Boolean and for a missing node.
  int16_t current = -5;
  EXPECT_EQ(DscGetNodeOptions(1, ctx(), &current), HandImage::As<DscOption>(options));
  EXPECT_EQ(current, 2);
  current = -5;
  EXPECT_NE(DscGetNodeOptions(2, ctx(), &current), nullptr);  // PickMany: bit 0 clear
  EXPECT_EQ(current, -5);
  // A pointer that is not null does not mean a list: this node returns its block although its
  // option count is 0.
  EXPECT_NE(DscGetNodeOptions(3, ctx(), &current), nullptr);  // the Boolean block
  EXPECT_EQ(current, -5);
  EXPECT_EQ(DscGetNodeOptions(7, ctx(), &current), nullptr);
  EXPECT_EQ(current, -5);
  EXPECT_EQ(DscGetNodeOptions(1, ctx()), HandImage::As<DscOption>(options));

  EXPECT_EQ(DscCountList(nullptr), 0);
  EXPECT_EQ(DscCountList(HandImage::As<void>(options)), 3);
}

// Keys, rule numbers and item entries may occur twice, and the earlier one has to win. The
// duplicates are added on purpose, and comparing addresses shows which was returned.
TEST_F(Queries, LookupsTakeTheFirstMatchInListOrder) {
  const DscNode* first = Node({.setting_id = 1600, .key = 40, .kind = kDscKindPickOne});
  Node({.setting_id = 1601, .key = 40, .kind = kDscKindPickOne});
  const DscNode* other = Node({.setting_id = 8, .key = 41, .kind = kDscKindPickOne});
  EXPECT_EQ(DscFindNodeByKey(40, ctx()), first);
  EXPECT_EQ(DscLookupItemNode(41, ctx()), other);
  EXPECT_EQ(DscFindNodeByKey(42, ctx()), nullptr);

  // Entry 3 occurs twice and the second one has a condition. The lookup goes by the number alone
  // and returns the first, whose address is that of the list.
  const uint64_t items = image_.Items({{3, 0, 0}, {4, 0, 0}, {3, copies_is_[1], 0}});
  const uint64_t rule_a = image_.AddRule({.number = 40, .items = items});
  image_.AddRule({.number = 40});
  const uint64_t rule_b = image_.AddRule({.number = 41});
  EXPECT_EQ(DscFindRuleByNumber(40, ctx()), HandImage::As<DscRule>(rule_a));
  EXPECT_EQ(DscFindRuleByNumber(41, ctx()), HandImage::As<DscRule>(rule_b));
  EXPECT_EQ(DscFindRuleByNumber(42, ctx()), nullptr);
  EXPECT_EQ(DscFindNodeOption(HandImage::As<DscRule>(rule_a), 3),
            HandImage::As<DscItemEntry>(items));
  EXPECT_EQ(DscFindNodeOption(HandImage::As<DscRule>(rule_a), 5), nullptr);
  EXPECT_EQ(DscFindNodeOption(nullptr, 3), nullptr);

  // This query takes a position in the settings table, not a setting ID, so ID 8 is translated
  // first. kStgItemCount is one past the last position and gives null.
  const int index = StgItemIndex(8);
  EXPECT_EQ(DscGetNodeOfItem(ctx(), static_cast<size_t>(index)), other);
  EXPECT_EQ(DscGetNodeOfItem(ctx(), kStgItemCount), nullptr);
}

TEST_F(Queries, RuleWrappers) {
  const uint64_t alerts = image_.Alerts({{copies_is_[1], 281}, {copies_is_[2], 282}});
  // Three actions under the condition copies = 2. The first sets 411 to 4, the second ends the run
  // and makes 1005 the result, so the third, which would set 411 to 6, is not reached.
  const uint64_t transacts =
      image_.Transacts({{copies_is_[2], image_.Actions({{411, 0, 4}, {1005, 1, 0}, {411, 0, 6}})}});
  // The whole setting is disabled at 1 copy and grayed at 2. Option 7 has conditions of its own:
  // disabled at 2 copies and grayed at 3.
  const uint64_t rule = image_.AddRule({.number = 60,
                                        .disable = copies_is_[1],
                                        .gray = copies_is_[2],
                                        .items = image_.Items({{7, copies_is_[2], copies_is_[3]}}),
                                        .alerts = alerts,
                                        .transacts = transacts});
  const DscNode* ruled = Node({.setting_id = 30, .key = 60, .kind = kDscKindPickOne, .rule = rule});
  const DscNode* free = Node({.setting_id = 31, .key = 61, .kind = kDscKindPickOne});

  struct Case {
    const char* name;
    int16_t copies;
    uint32_t option;
    int32_t disabled, grayed, judge;
  };
  // Option 0 asks about the whole setting, any other number about its own entry. That is why
  // option 7 at 2 copies is disabled but not grayed, although the whole setting is grayed then.
  // The judge gives 0 in the two grayed rows and 1 in the others, including the disabled ones.
  const Case cases[] = {
      {"whole setting disabled", 1, 0, 1, 0, 1}, {"whole setting grayed", 2, 0, 0, 1, 0},
      {"option disabled", 2, 7, 1, 0, 1},        {"option grayed", 3, 7, 0, 1, 0},
      {"option without entry", 3, 8, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdCopies, static_cast<uint16_t>(c.copies));
    EXPECT_EQ(DscIsOptionDisabled(ruled, c.option, ctx()), c.disabled);
    EXPECT_EQ(DscIsOptionGrayed(ruled, c.option, ctx()), c.grayed);
    EXPECT_EQ(DscEvalOptionJudge(30, c.option, ctx()), c.judge);
    EXPECT_EQ(DscEvalRuleDisable(60, c.option, ctx()), c.disabled);
    EXPECT_EQ(DscEvalRuleGray(60, c.option, ctx()), c.grayed);
  }
  // No node, no record, no rule.
  EXPECT_EQ(DscIsOptionDisabled(nullptr, 0, ctx()), 0);
  EXPECT_EQ(DscIsOptionGrayed(nullptr, 0, ctx()), 0);
  EXPECT_EQ(DscIsOptionDisabled(free, 0, ctx()), 0);
  EXPECT_EQ(DscEvalOptionJudge(31, 7, ctx()), -1);
  EXPECT_EQ(DscEvalOptionJudge(32, 7, ctx()), -1);
  EXPECT_EQ(DscEvalRuleDisable(61, 7, ctx()), -1);
  EXPECT_EQ(DscEvalRuleGray(61, 7, ctx()), -1);
  EXPECT_EQ(DscGetNodeRule(30, ctx()), HandImage::As<DscRule>(rule));
  EXPECT_EQ(DscGetNodeRule(31, ctx()), nullptr);

  Set(kStgIdCopies, 2);
  // The first alert whose condition holds is returned: at 2 copies the entry for 281 is passed
  // over and 282 is the answer. At 3 copies no condition holds and the result is 0.
  EXPECT_EQ(DscFirstNodeAlert(ruled, ctx()), 282);
  EXPECT_EQ(DscFirstNodeAlert(free, ctx()), 0);
  EXPECT_EQ(DscFirstNodeAlert(nullptr, ctx()), 0);
  Set(kStgIdCopies, 3);
  EXPECT_EQ(DscFirstNodeAlert(ruled, ctx()), 0);

  EXPECT_EQ(DscApplyNodeActions(ruled, ctx()), 0);  // condition false: nothing set
  EXPECT_EQ(StgGetValue(ctx(), 411), 0u);
  Set(kStgIdCopies, 2);
  // The result is the ID from the action that ended the run. The value 4 in setting 411 shows that
  // the action before it took effect and the one after it did not.
  EXPECT_EQ(DscApplyRuleActions(60, ctx()), 1005);
  EXPECT_EQ(StgGetValue(ctx(), 411), 4u);
  EXPECT_EQ(DscApplyRuleActions(61, ctx()), 0);
  EXPECT_EQ(DscApplyNodeActions(free, ctx()), 0);
  EXPECT_EQ(DscApplyNodeActions(nullptr, ctx()), 0);
}

// --- Free-size alternatives ------------------------------------------------

// Three nodes of tdmPaperFreeSizeWidth: the slotted one is disabled while
// wdmInputFreeSizeType is 1, an alternative node that no rule disables
// (alternatives are never taken), and a second base node disabled unless
// wdmInputFreeSizeType is 1. Picking the last proves the temporary 1.
class FreeSize : public Queries {
 protected:
  void SetUp() override {
    Queries::SetUp();
    // The two conditions are opposites, operator 2 being the negation of operator 1. Whatever the
    // type is, exactly one of the two base nodes is enabled.
    const uint64_t type_is_1 =
        image_.Program({{kPush, kStgIdInputFreeSizeType}, {kConst, 1}, {kOp, 1}, kReturn});
    const uint64_t type_is_not_1 =
        image_.Program({{kPush, kStgIdInputFreeSizeType}, {kConst, 1}, {kOp, 2}, kReturn});
    first_ = Node({.setting_id = 340,
                   .key = 70,
                   .kind = kDscKindNumeric,
                   .rule = image_.AddRule({.number = 70, .disable = type_is_1})});
    Node({.setting_id = 340, .key = 70, .kind = kDscKindNumeric, .alternative = 1});
    second_ = Node({.setting_id = 340,
                    .key = 71,
                    .kind = kDscKindNumeric,
                    .rule = image_.AddRule({.number = 71, .disable = type_is_not_1})});
    // Let a write of 1019 leave a trace in the pending word.
    hand_.row(kStgIdInputFreeSizeType).derived_mask = 0x100000;
  }
  // Holds the slot of setting 340, since it was added first. The second base node can be found
  // only by walking the list.
  const DscNode* first_ = nullptr;
  const DscNode* second_ = nullptr;
};

// No case starts with type 1, so by the stored type the first node would be enabled. Getting the
// second node therefore proves that the rules were evaluated with the type set to 1.
TEST_F(FreeSize, PicksTheAlternativeInForceAndLeavesNoTrace) {
  struct Case {
    const char* name;
    uint64_t type;
    uint64_t state;
    BOOL modified;
    uint32_t pending;
  };
  const Case cases[] = {
      {"clean context", 0, 0, FALSE, 0},
      {"changed context", 2, 1, TRUE, 0x10005},
      {"pending low code kept", 3, 0, FALSE, 0x7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE* member = StgMemberAddress(ctx(), &hand_.row(kStgIdInputFreeSizeType));
    // The value is copied straight into the member, because StgSetValue would leave marks of its
    // own. The state, modified flag and pending word are then planted to match the case.
    std::memcpy(member, &c.type, 4);
    hand_.row(kStgIdInputFreeSizeType).state = c.state;
    ctx()->ws->modified = c.modified;
    // Adding 0 empties the pending word; otherwise the 0x10005 of the second case would still be
    // there in the third.
    StgAddPendingFlags(ctx(), 0);
    if (c.pending != 0) StgAddPendingFlags(ctx(), c.pending);

    // The slot query ignores the rules and gives the first node, while DscFindNode and
    // DscGetNodeRule both follow the choice in force and arrive at rule 71.
    EXPECT_EQ(DscFindNodeSlot(340, ctx()), first_);
    EXPECT_EQ(DscFindNode(340, ctx()), second_);
    EXPECT_EQ(DscGetNodeRule(340, ctx()), DscFindRuleByNumber(71, ctx()));

    // All four have to match what was planted, not merely be clean: the second case expects its
    // existing marks to survive. A write of the type that was not undone would also show as bit
    // 0x100000 in the pending word.
    EXPECT_EQ(StgGetValue(ctx(), kStgIdInputFreeSizeType), c.type);
    EXPECT_EQ(hand_.row(kStgIdInputFreeSizeType).state, c.state);
    EXPECT_EQ(ctx()->ws->modified, c.modified);
    EXPECT_EQ(StgGetPendingFlags(ctx()), c.pending);
  }
}

// With the type at 1 from the start there is nothing to switch, so the lookup has to find the
// second node and leave all the marks clear.
TEST_F(FreeSize, TypeAlreadyOneIsNotWritten) {
  Set(kStgIdInputFreeSizeType, 1);
  hand_.row(kStgIdInputFreeSizeType).state = 0;
  ctx()->ws->modified = FALSE;
  StgAddPendingFlags(ctx(), 0);
  EXPECT_EQ(DscFindNode(340, ctx()), second_);
  EXPECT_EQ(hand_.row(kStgIdInputFreeSizeType).state, 0u);
  EXPECT_FALSE(ctx()->ws->modified);
  EXPECT_EQ(StgGetPendingFlags(ctx()), 0u);
}

// The type has to be put back on the unsuccessful path too. The slot of 341 is filled, so the null
// result comes from the rule and not from a missing node.
TEST_F(FreeSize, NoNodePassesStillRestores) {
  // The only node of tdmPaperFreeSizeLength is always disabled.
  const uint64_t always = image_.Program({{kConst, 1}, kReturn});
  Node({.setting_id = 341,
        .key = 72,
        .kind = kDscKindNumeric,
        .rule = image_.AddRule({.number = 72, .disable = always})});
  Set(kStgIdInputFreeSizeType, 5);
  hand_.row(kStgIdInputFreeSizeType).state = 0;
  ctx()->ws->modified = FALSE;
  StgAddPendingFlags(ctx(), 0);
  EXPECT_EQ(DscFindNode(341, ctx()), nullptr);
  EXPECT_NE(DscFindNodeSlot(341, ctx()), nullptr);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdInputFreeSizeType), 5u);
  EXPECT_EQ(hand_.row(kStgIdInputFreeSizeType).state, 0u);
  EXPECT_FALSE(ctx()->ws->modified);
  EXPECT_EQ(StgGetPendingFlags(ctx()), 0u);
}

// With flags of 0 or kDscNodeNotDisabled a grayed node is still accepted. Only kDscNodeNotGrayed
// passes over it to the next node of the setting, and at 2 copies, when the gray condition is
// false, the first node is taken again.
TEST_F(FreeSize, EnabledNodeFlags) {
  const uint64_t gray_rule = image_.AddRule({.number = 80, .gray = copies_is_[1]});
  const DscNode* grayed =
      Node({.setting_id = 1700, .key = 80, .kind = kDscKindPickOne, .rule = gray_rule});
  const DscNode* plain = Node({.setting_id = 1700, .key = 81, .kind = kDscKindPickOne});
  Set(kStgIdCopies, 1);
  EXPECT_EQ(DscFindEnabledNode(1700, ctx(), 0), grayed);
  EXPECT_EQ(DscFindEnabledNode(1700, ctx(), kDscNodeNotDisabled), grayed);
  EXPECT_EQ(DscFindEnabledNode(1700, ctx(), kDscNodeNotGrayed), plain);
  Set(kStgIdCopies, 2);
  EXPECT_EQ(DscFindEnabledNode(1700, ctx(), kDscNodeNotGrayed), grayed);
  EXPECT_EQ(DscFindEnabledNode(1701, ctx(), kDscNodeNotGrayed), nullptr);
}

}  // namespace
