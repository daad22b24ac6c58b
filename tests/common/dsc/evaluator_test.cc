/*
 * Runs compiled description programs and checks what they decide, from single opcodes up to the
 * rules of a complete description. Hand-built programs, rules and lists live in a HandImage, the
 * settings they read in a HandContext, and each run works on the evaluation stack that belongs to
 * the context and must be allocated first. The fixtures build on one another: Evaluator sets up
 * the stack and a counted setting, Runners adds programs that test the copies setting, and
 * CustomMedia adds a media node driven by those programs. ReferenceConstraints stands apart and
 * works by name on a description compiled in memory.
 */
#include "common/dsc/evaluator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/dsc/upper_floor.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "tests/support/hand_context.h"
#include "tests/support/hand_image.h"
#include "tests/support/reference_context.h"

namespace {

using stg_testing::HandContext;
using stg_testing::HandImage;

constexpr uint16_t kPush = kDscOpPushSetting;
constexpr uint16_t kConst = kDscOpPushConstant;
// The operand of this opcode selects the operator: 1 equal, 2 not equal, 3 and, 4 or, 5 not, 6
// greater, 7 less, 8 greater or equal, 9 less or equal.
constexpr uint16_t kOp = kDscOpOperator;
// Return is an operator too; it ends the program with the value on top of the stack as the result.
constexpr DscProgramOp kReturn = {kOp, kDscOperatorReturn};

// Settings the tests store values in.
// kStgIdCopies: signed 16-bit, no value list
// kStgIdOrientation: value list 1:2026, 2:2027
// kStgIdSeparationSheetCycle: unsigned 8-bit
// kStgIdCustomMedia1Name: 257-byte ANSI text
constexpr uint32_t kNoSetting = 2000;  // no row in the item table

// Counters of the seams and the module step (plain function pointers). The
// colour-matching condition 1292 is the computed setting whose reads are
// counted; its neighbours answer id - 1290.
constexpr uint16_t kCounted = 1292;
int g_counted_calls = 0;
int32_t g_counted_value = 0;
// Holds the kinds in call order, so tests can check both how often the step ran and what it was
// given.
std::vector<int32_t> g_post_change_kinds;

// The answer for a neighbour depends on its id (1293 gives 3), so a test can tell that the id was
// passed on unchanged.
int32_t CmmCondition(StgContext*, uint32_t id) {
  if (id != kCounted) return static_cast<int32_t>(id) - 1290;
  ++g_counted_calls;
  return g_counted_value;
}
void RecordPostChange(StgContext*, int32_t kind) { g_post_change_kinds.push_back(kind); }

class Evaluator : public ::testing::Test {
 protected:
  void SetUp() override {
    // These globals outlive a test, so each one starts by clearing what the last one counted.
    g_counted_calls = 0;
    g_counted_value = 0;
    g_post_change_kinds.clear();
    DscUpperFloor floor{};
    floor.cmm_list_condition = CmmCondition;
    DscInstallUpperFloor(&floor);
    // A fatal failure here keeps the test body from running. Without a stack each program gives 0,
    // and the many rows that expect 0 would pass for the wrong reason.
    ASSERT_EQ(DscAllocEvalStack(ctx()), 0);
    ctx()->image = image_.image();
  }
  void TearDown() override {
    DscFreeEvalStack(ctx());
    // The upper floor, the feature overrides and the module operations are not part of this
    // fixture's context, so they have to be undone by hand or they would leak into the next test.
    DscInstallUpperFloor(nullptr);
    stg_test::ClearFeatureOverrides();
    StgInstallModuleOps(nullptr);
  }

  StgContext* ctx() { return hand_.ctx(); }
  int16_t depth() { return ctx()->ws->eval_depth; }
  const DscProgramOp* Program(const std::vector<DscProgramOp>& ops) {
    // The image hands out a 64-bit reference, the form that rules and lists store; As turns it
    // into a typed pointer for calling the evaluator directly.
    return HandImage::As<DscProgramOp>(image_.Program(ops));
  }
  int32_t Run(const std::vector<DscProgramOp>& ops) { return DscEvalProgram(Program(ops), ctx()); }
  // The ASSERT leaves only this helper, so after a refused value the test is marked as failed but
  // still runs on.
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx(), id, value)); }

  HandContext hand_;
  HandImage image_;
};

// Every opcode and operator, over constants and plain settings. After each
// run the stack is back where it started.
TEST_F(Evaluator, OpcodeTable) {
  Set(kStgIdCopies, 0xffff);  // reads -1, option code 0xffffffff
  Set(kStgIdOrientation, 2);  // option code 2027
  struct Case {
    const char* name;
    std::vector<DscProgramOp> ops;
    int32_t expected;
  };
  // The value pushed first is the left operand: 3, 5, operator 6 asks 3 > 5. And and or are
  // logical, since 2 and 5 share no bit yet give 1. Comparisons are unsigned, so copies of -1
  // counts as 0xffffffff and is greater than 0. Unknown opcodes and operators are stepped over,
  // but an unknown setting or a missing operand ends the whole run with 0.
  const Case cases[] = {
      {"3 > 5", {{kConst, 3}, {kConst, 5}, {kOp, 6}, kReturn}, 0},
      {"5 > 3", {{kConst, 5}, {kConst, 3}, {kOp, 6}, kReturn}, 1},
      {"equal", {{kConst, 4}, {kConst, 4}, {kOp, 1}, kReturn}, 1},
      {"equal false", {{kConst, 4}, {kConst, 5}, {kOp, 1}, kReturn}, 0},
      {"not equal", {{kConst, 4}, {kConst, 5}, {kOp, 2}, kReturn}, 1},
      {"and of 0 and 5", {{kConst, 0}, {kConst, 5}, {kOp, 3}, kReturn}, 0},
      {"and of 2 and 5", {{kConst, 2}, {kConst, 5}, {kOp, 3}, kReturn}, 1},
      {"or of 0 and 5", {{kConst, 0}, {kConst, 5}, {kOp, 4}, kReturn}, 1},
      {"or of 0 and 0", {{kConst, 0}, {kConst, 0}, {kOp, 4}, kReturn}, 0},
      {"not 0", {{kConst, 0}, {kOp, 5}, kReturn}, 1},
      {"not 9", {{kConst, 9}, {kOp, 5}, kReturn}, 0},
      {"less", {{kConst, 3}, {kConst, 5}, {kOp, 7}, kReturn}, 1},
      {"greater or equal, equal", {{kConst, 5}, {kConst, 5}, {kOp, 8}, kReturn}, 1},
      {"greater or equal, less", {{kConst, 4}, {kConst, 5}, {kOp, 8}, kReturn}, 0},
      {"less or equal, equal", {{kConst, 5}, {kConst, 5}, {kOp, 9}, kReturn}, 1},
      {"less or equal, greater", {{kConst, 6}, {kConst, 5}, {kOp, 9}, kReturn}, 0},
      {"constant zero-extended", {{kConst, 0xffff}, kReturn}, 0xffff},
      {"-1 > 0 unsigned", {{kPush, kStgIdCopies}, {kConst, 0}, {kOp, 6}, kReturn}, 1},
      {"-1 < 0 unsigned", {{kPush, kStgIdCopies}, {kConst, 0}, {kOp, 7}, kReturn}, 0},
      {"setting pushes its option code", {{kPush, kStgIdOrientation}, kReturn}, 2027},
      {"operator 11 skipped", {{kConst, 7}, {kOp, 11}, kReturn}, 7},
      {"operator 0 skipped", {{kConst, 7}, {kOp, 0}, kReturn}, 7},
      {"op 0, op 4 and op 9 skipped", {{kConst, 7}, {0, 1}, {4, 4}, {9, 3}, kReturn}, 7},
      {"unknown setting ends with 0", {{kConst, 1}, {kPush, kNoSetting}, {kOp, 1}, kReturn}, 0},
      {"A ! B is !B", {{kConst, 1}, {kConst, 0}, {kOp, 5}, kReturn}, 1},
      {"return with nothing pushed", {kReturn}, 0},
      {"operator short of operands", {{kConst, 1}, {kOp, 1}, kReturn}, 0},
      {"not with nothing pushed", {{kOp, 5}, kReturn}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DscProgramOp* program = HandImage::As<DscProgramOp>(image_.Program(c.ops));
    EXPECT_EQ(DscEvalProgram(program, ctx()), c.expected);
    // This holds for the broken programs as well: whatever they had pushed is removed when the run
    // ends.
    EXPECT_EQ(depth(), 0);
  }
}

TEST_F(Evaluator, NullProgramContextOrStackGiveZero) {
  const DscProgramOp* program = Program({{kConst, 5}, kReturn});
  EXPECT_EQ(DscEvalProgram(nullptr, ctx()), 0);
  EXPECT_EQ(DscEvalProgram(program, nullptr), 0);
  // The program is run without a stack and then with a new one; the 5 at the end shows that the
  // zeros came from the missing piece and not from the program. The new stack is the one TearDown
  // frees.
  DscFreeEvalStack(ctx());
  EXPECT_EQ(DscEvalProgram(program, ctx()), 0);
  ASSERT_EQ(DscAllocEvalStack(ctx()), 0);
  EXPECT_EQ(DscEvalProgram(program, ctx()), 5);
}

// Programs that leave values behind or end early, run far more often than
// the stack has entries, never grow it.
TEST_F(Evaluator, LeftoverValuesDoNotGrowTheStack) {
  // Not turns the 0 on top into 1 and return takes it, which leaves the first constant behind on
  // every run.
  const DscProgramOp* leaves_one = Program({{kConst, 1}, {kConst, 0}, {kOp, 5}, kReturn});
  // The unknown setting stops this run with 1 and 2 still pushed. Together the two programs would
  // strand three values per round, 3000 over the loop.
  const DscProgramOp* ends_early =
      Program({{kConst, 1}, {kConst, 2}, {kPush, kNoSetting}, {kOp, 1}, kReturn});
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(DscEvalProgram(leaves_one, ctx()), 1) << i;
    ASSERT_EQ(DscEvalProgram(ends_early, ctx()), 0) << i;
  }
  EXPECT_EQ(depth(), 0);
}

TEST_F(Evaluator, OverflowIsRefusedNotWrittenPast) {
  // All constants are 3, so a refused push that still returned the top value would show as 3 and
  // not as 0.
  std::vector<DscProgramOp> ops(kDscEvalStackEntries + 40, DscProgramOp{kConst, 3});
  ops.push_back(kReturn);
  const DscProgramOp* program = HandImage::As<DscProgramOp>(image_.Program(ops));
  EXPECT_EQ(DscEvalProgram(program, ctx()), 0);
  EXPECT_EQ(depth(), 0);
  // Exactly full still works.
  std::vector<DscProgramOp> full(kDscEvalStackEntries, DscProgramOp{kConst, 3});
  full.push_back(kReturn);
  program = HandImage::As<DscProgramOp>(image_.Program(full));
  EXPECT_EQ(DscEvalProgram(program, ctx()), 3);
  EXPECT_EQ(depth(), 0);
}

// A run never consumes values that were on the stack before it started (an
// outer evaluation's), and leaves them in place.
TEST_F(Evaluator, RunDoesNotPopBelowItsStart) {
  ASSERT_TRUE(DscEvalPush(ctx(), 41));
  ASSERT_TRUE(DscEvalPush(ctx(), 42));
  // If the operator reached down to the outer 42, the result of 1 == 42 would be 0 as well; it is
  // the depth and the two pops below that prove the values were left alone.
  EXPECT_EQ(Run({{kConst, 1}, {kOp, 1}, kReturn}), 0);
  // A bare return is the sharper case: taking the outer value would give 42.
  EXPECT_EQ(Run({kReturn}), 0);
  EXPECT_EQ(Run({{kConst, 9}, kReturn}), 9);
  ASSERT_EQ(depth(), 2);
  BOOL ok = FALSE;
  EXPECT_EQ(DscEvalPop(ctx(), &ok), 42);
  EXPECT_TRUE(ok);
  EXPECT_EQ(DscEvalPop(ctx(), &ok), 41);
}

TEST_F(Evaluator, PushAndPopAreBounded) {
  for (int i = 0; i < kDscEvalStackEntries; ++i) ASSERT_TRUE(DscEvalPush(ctx(), i)) << i;
  // A refused push changes nothing, so the depth stays at the limit and the values come back in
  // reverse order.
  EXPECT_FALSE(DscEvalPush(ctx(), 999));
  EXPECT_EQ(depth(), kDscEvalStackEntries);
  for (int i = kDscEvalStackEntries - 1; i >= 0; --i) ASSERT_EQ(DscEvalPop(ctx()), i);
  BOOL ok = TRUE;
  // An empty stack pops as 0, just like a stored 0, so only the flag tells them apart. The flag is
  // optional, as the loop above leaves it out.
  EXPECT_EQ(DscEvalPop(ctx(), &ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(depth(), 0);
}

// A program whose return instruction is missing is not followed past the
// largest program the compiler makes (the sanitizer checks the buffer end).
TEST_F(Evaluator, ProgramWithoutReturnStopsAtTheLimit) {
  // Opcode 0 is skipped, so the run walks through the whole block. The vector is exactly the size
  // limit long, and one instruction more would be read from outside it.
  std::vector<DscProgramOp> ops(kDscMaxProgramBytes / sizeof(DscProgramOp), DscProgramOp{0, 0});
  ops[0] = {kConst, 5};
  // The 5 is on the stack when the limit is reached, but a run that never meets its return has no
  // result and gives 0.
  EXPECT_EQ(DscEvalProgram(ops.data(), ctx()), 0);
  EXPECT_EQ(depth(), 0);
}

TEST_F(Evaluator, RecentSettingReadIsRemembered) {
  g_counted_value = 5;
  EXPECT_EQ(Run({{kPush, kCounted}, {kPush, kCounted}, {kOp, 1}, kReturn}), 1);
  // Two pushes but one call: the second push is answered from the memo.
  EXPECT_EQ(g_counted_calls, 1);
  // S == 5 || S == 6: constants and operators between the reads keep it.
  EXPECT_EQ(Run({{kPush, kCounted},
                 {kConst, 5},
                 {kOp, 1},
                 {kPush, kCounted},
                 {kConst, 6},
                 {kOp, 1},
                 {kOp, 4},
                 kReturn}),
            1);
  EXPECT_EQ(g_counted_calls, 2);  // once per run: the memo starts empty
  // Another setting between the reads replaces it.
  EXPECT_EQ(Run({{kPush, kCounted},
                 {kPush, kStgIdCopies},
                 {kOp, 2},
                 {kPush, kCounted},
                 {kOp, 3},
                 kReturn}),
            1);
  // The memo holds a single setting. Copies displaces 1292, so this run computes it twice, and 2 +
  // 2 makes 4.
  EXPECT_EQ(g_counted_calls, 4);
}

TEST_F(Evaluator, ComputedAndTextSources) {
  const StgItemRow* name_row = StgFindEntry(&ctx()->tables, kStgIdCustomMedia1Name);
  ASSERT_NE(name_row, nullptr);
  // The sheet runs landscape: orientation 2, neither N-up nor duplex on.
  Set(kStgIdOrientation, 2);
  struct Case {
    const char* name;
    std::u16string text;
    uint32_t id;
    int32_t expected;
  };
  // A text setting pushes its length. 300 characters are cut to fit the 257-byte member with its
  // terminator, which leaves 256. For 1300 the installed function would answer 10, so the 0 shows
  // that this id is not sent to it.
  const Case cases[] = {
      {"three characters", u"abc", kStgIdCustomMedia1Name, 3},
      {"empty text", u"", kStgIdCustomMedia1Name, 0},
      {"text filling its member is counted inside it", std::u16string(300, u'x'),
       kStgIdCustomMedia1Name, 256},
      {"finishing setting computed from the live settings", u"", 819, 1},
      {"finishing setting that is not computed", u"", kDscFirstVirtualId, 0},
      {"colour-matching condition through the upper floor", u"", 1293, 3},
      {"other list condition", u"", 1300, 0},
      {"other core condition", u"", 1421, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(StgSetStringValue(ctx(), name_row, c.text.c_str()), nullptr);
    EXPECT_EQ(Run({{kPush, static_cast<uint16_t>(c.id)}, kReturn}), c.expected);
  }
  // A member with no terminator at all is still counted inside the member.
  BYTE* member = StgMemberAddress(ctx(), name_row);
  // Every byte of the member is filled, so a count that relied on finding a terminator would run
  // on into whatever follows it in memory.
  std::memset(member, 'y', StgTypeSize(name_row->type));
  EXPECT_LE(Run({{kPush, kStgIdCustomMedia1Name}, kReturn}),
            static_cast<int32_t>(StgTypeSize(name_row->type)));
}

TEST_F(Evaluator, CopiesBelowSeparationCycle) {
  struct Case {
    int16_t copies;
    uint8_t cycle;
    int32_t expected;
  };
  // The condition is copies < cycle with copies taken as signed: -1 is below 2, whereas the same
  // bits read as 65535 would not be. Equal values, 2 and 2 or 0 and 0, do not satisfy it.
  const Case cases[] = {{1, 2, 1}, {2, 2, 0}, {3, 2, 0}, {-1, 2, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.copies) + " copies, cycle " + std::to_string(c.cycle));
    // The cast keeps the value to 16 bits; -1 widened directly to 64 bits would set all of them.
    Set(kStgIdCopies, static_cast<uint16_t>(c.copies));
    Set(kStgIdSeparationSheetCycle, c.cycle);
    EXPECT_EQ(StgEvalListCondition(ctx(), 1404), c.expected);
    // The condition is asked for directly and then through a program, so a fault in the lookup by
    // id shows apart from one in the comparison.
    EXPECT_EQ(Run({{kPush, 1404}, kReturn}), c.expected);
  }
}

TEST_F(Evaluator, CoreCondition1420NeedsEveryTerm) {
  struct Term {
    const char* name;
    uint32_t id;
    uint64_t holds;
    uint64_t fails;
  };
  // Each failing value differs only in the part that counts: 0x1100 and 0x1000 differ in bit
  // 0x100, and 2 and 3 in bit 0. The 4 for setting 705 shows that a low byte other than 1 is
  // accepted too.
  const Term terms[] = {
      {"tdmFrontFunc bit 0x100", 348, 0x1100, 0x1000},
      {"tdmAPIUseFlag 0", 243, 0, 1},
      {"704 bit 0 clear", 704, 2, 3},
      {"tdmPreviewPrint low byte", 601, 1, 0},
      {"705 low byte", 705, 4, 0},
  };
  for (const Term& t : terms) Set(t.id, t.holds);
  EXPECT_EQ(DscEvalCondition1420(ctx(), 1420), 1);
  EXPECT_EQ(Run({{kPush, 1420}, kReturn}), 1);
  // The function answers only for its own id; with every term holding, 1421 still gives 0.
  EXPECT_EQ(DscEvalCondition1420(ctx(), 1421), 0);
  for (const Term& t : terms) {
    SCOPED_TRACE(t.name);
    Set(t.id, t.fails);
    EXPECT_EQ(DscEvalCondition1420(ctx(), 1420), 0);
    // Each term is put back before the next one is broken, so every 0 above has exactly one cause.
    Set(t.id, t.holds);
  }
}

// --- Runners -----------------------------------------------------------------

class Runners : public Evaluator {
 protected:
  void SetUp() override {
    // The base part comes first because it allocates the stack and connects the image that the
    // programs below are run from.
    Evaluator::SetUp();
    // Setting 12 drives the programs: copies == n.
    for (uint16_t n = 1; n <= 4; ++n)
      copies_is_[n] = image_.Program({{kPush, kStgIdCopies}, {kConst, n}, {kOp, 1}, kReturn});
  }
  const DscRule* Rule(const HandImage::Rule& spec) {
    return HandImage::As<DscRule>(image_.AddRule(spec));
  }
  // The index is the number of copies the program tests for. Entry 0 stays 0, the reference that
  // stands for no program.
  uint64_t copies_is_[5] = {};
};

TEST_F(Runners, DisabledJudgeAndGrayed) {
  // Option 10 is listed twice with different programs, so the result shows which entry the search
  // settles on.
  const DscRule* rule = Rule(
      {.number = 50,
       .disable = copies_is_[1],
       .gray = copies_is_[2],
       .items = image_.Items(
           {{10, copies_is_[3], copies_is_[4]}, {11, 0, 0}, {10, copies_is_[1], copies_is_[1]}})});
  struct Case {
    const char* name;
    const DscRule* rule;
    uint32_t option;
    int16_t copies;
    int32_t disabled, judge, grayed;
  };
  // Option 0 asks about the whole setting and uses the rule's own two programs; any other option
  // uses its item entry alone. With copies 1 the rule's disable program is true, yet option 10 is
  // not disabled. DscRuleJudge agrees with the disable result where there is an entry, but gives 1
  // where the option has none or the rule is null, while DscRuleIsDisabled gives 0 there.
  const Case cases[] = {
      {"whole setting, disable program true", rule, 0, 1, 1, 1, 0},
      {"whole setting, gray program true", rule, 0, 2, 0, 0, 1},
      {"item entry, disable true (first entry wins)", rule, 10, 3, 1, 1, 0},
      {"item entry, gray true", rule, 10, 4, 0, 0, 1},
      {"item entry, later duplicate ignored", rule, 10, 1, 0, 0, 0},
      {"item entry without programs", rule, 11, 3, 0, 0, 0},
      {"option without an item entry", rule, 12, 3, 0, 1, 0},
      {"null rule", nullptr, 10, 3, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdCopies, static_cast<uint16_t>(c.copies));
    EXPECT_EQ(DscRuleIsDisabled(c.rule, c.option, ctx()), c.disabled);
    EXPECT_EQ(DscRuleJudge(c.rule, c.option, ctx()), c.judge);
    EXPECT_EQ(DscRuleIsGrayed(c.rule, c.option, ctx()), c.grayed);
  }
}

TEST_F(Runners, FirstFiringAlert) {
  // An entry without a program never fires here, so 301 is passed over. With copies 1 both 302 and
  // 304 are true and the earlier one is reported.
  const auto* alerts = HandImage::As<DscAlertEntry>(
      image_.Alerts({{0, 301}, {copies_is_[1], 302}, {copies_is_[2], 303}, {copies_is_[1], 304}}));
  struct Case {
    int16_t copies;
    uint16_t expected;
  };
  for (const Case& c : {Case{1, 302}, Case{2, 303}, Case{3, 0}}) {
    SCOPED_TRACE(c.copies);
    Set(kStgIdCopies, static_cast<uint16_t>(c.copies));
    EXPECT_EQ(DscFirstFiringAlert(alerts, ctx()), c.expected);
  }
  EXPECT_EQ(DscFirstFiringAlert(nullptr, ctx()), 0);
}

TEST_F(Runners, TransactListAppliesActionsUntilADialog) {
  Set(kStgIdCopies, 1);
  // An action holds a setting or dialog, a flag that marks a dialog, and a value. Copies starts at
  // 1, so the first entry is skipped, the second sets cycle 5 and orientation 2027, and the third
  // sets copies to 3 and then meets dialog 1006. Unlike in an alert list, an entry without a
  // program always applies.
  const auto* list = HandImage::As<DscTransactEntry>(image_.Transacts({
      {copies_is_[2], image_.Actions({{kStgIdSeparationSheetCycle, 0, 9}})},  // false: skipped
      {0, image_.Actions(
              {{kStgIdSeparationSheetCycle, 0, 5}, {kStgIdOrientation, 0, 2027}})},  // always
      {copies_is_[1],
       image_.Actions({{kStgIdCopies, 0, 3}, {1006, 1, 0}, {kStgIdSeparationSheetCycle, 0, 7}})},
      {0, image_.Actions({{kStgIdOrientation, 0, 2026}})},  // after the dialog: not reached
  }));
  // The dialog's id is the result; 0 means that the list ran through without one, which is also
  // the answer for a null list.
  EXPECT_EQ(DscRunTransactList(list, ctx()), 1006);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdSeparationSheetCycle),
            5u);                                         // the dialog action stopped the rest
  EXPECT_EQ(StgGetValue(ctx(), kStgIdOrientation), 2u);  // set as an option code
  // What was set before the dialog stays set: the list stops, but nothing is rolled back.
  EXPECT_EQ(StgGetValue(ctx(), kStgIdCopies), 3u);
  EXPECT_EQ(DscRunTransactList(nullptr, ctx()), 0);
}

// Consecutive entries sharing a program: evaluated again only after a true
// result (which may have changed what it reads).
TEST_F(Runners, SharedProgramIsNotRerunAfterFalse) {
  // All three entries carry the same reference, and sharing is what lets a false result be reused.
  // The program reads only the counted setting, so the counter shows how often it ran.
  const uint64_t virtual_true = image_.Program({{kPush, kCounted}, kReturn});
  const auto* list = HandImage::As<DscTransactEntry>(image_.Transacts({
      {virtual_true, image_.Actions({{kStgIdCopies, 0, 1}})},
      {virtual_true, image_.Actions({{kStgIdCopies, 0, 2}})},
      {virtual_true, image_.Actions({{kStgIdCopies, 0, 3}})},
  }));
  g_counted_value = 0;
  EXPECT_EQ(DscRunTransactList(list, ctx()), 0);
  EXPECT_EQ(g_counted_calls, 1);
  g_counted_value = 1;
  EXPECT_EQ(DscRunTransactList(list, ctx()), 0);
  // One call from the false round plus one for each of the three entries in the true round.
  EXPECT_EQ(g_counted_calls, 4);
  // The actions ran in list order, so the last one decides the value.
  EXPECT_EQ(StgGetValue(ctx(), kStgIdCopies), 3u);
}

// wdmBuiltInFunc actions run the user-interface module's post-change step
// there, and are stored like any other setting elsewhere.
TEST_F(Runners, BuiltInFuncActionByModule) {
  const auto* list = HandImage::As<DscTransactEntry>(
      image_.Transacts({{0, image_.Actions({{1018, 0, 6}, {kStgIdSeparationSheetCycle, 0, 4}})}}));
  // A copy of the user-interface table with one entry replaced; it is static so that it outlives
  // the test body.
  static StgModuleOps ui = kStgUiModuleOps;
  ui.post_change = RecordPostChange;
  StgInstallModuleOps(&ui);
  EXPECT_EQ(DscRunTransactList(list, ctx()), 0);
  // The step receives the action's value, 6, as its kind. The setting itself stays 0, and the list
  // carries on with the action behind it.
  EXPECT_EQ(g_post_change_kinds, std::vector<int32_t>{6});
  EXPECT_EQ(StgGetValue(ctx(), 1018), 0u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdSeparationSheetCycle), 4u);

  StgInstallModuleOps(&kStgGraphicsModuleOps);
  EXPECT_EQ(DscRunTransactList(list, ctx()), 0);
  // The count is still 1, so the recorder was not called again; this time the 6 was stored in the
  // setting.
  EXPECT_EQ(g_post_change_kinds.size(), 1u);
  EXPECT_EQ(StgGetValue(ctx(), 1018), 6u);
}

// --- Custom media ----------------------------------------------------------

TEST(CustomMediaTable, RowsFollowTheSlotFormula) {
  const StgCustomMediaRow* rows = StgGetCustomMediaTable();
  for (uint16_t n = 1; n <= kStgCustomMediaSlots; ++n) {
    SCOPED_TRACE(n);
    // Slots are numbered from 1 and rows from 0. The three runs of ids start at 1496, 1512 and
    // 1528, 16 apart, so a seventeenth slot would run into the next run.
    const StgCustomMediaRow& r = rows[n - 1];
    EXPECT_EQ(r.slot, n);
    EXPECT_EQ(r.option_value, 13707 + n);
    EXPECT_EQ(r.base_media_id, 1495 + n);
    EXPECT_EQ(r.name_id, 1511 + n);
    EXPECT_EQ(r.charset_id, 1527 + n);
    // The address is compared, so the lookup must return the table's own row and not an equal one.
    EXPECT_EQ(DscFindCustomMediaRow(13707 + n), &r);
  }
  // A row with slot 0 follows the last slot and marks the end of the table.
  EXPECT_EQ(rows[kStgCustomMediaSlots].slot, 0);
  EXPECT_EQ(DscFindCustomMediaRow(13707), nullptr);
  EXPECT_EQ(DscFindCustomMediaRow(13724), nullptr);
  EXPECT_EQ(DscFindCustomMediaRow(0), nullptr);
}

// A media setting shown by a dialog, with a value name whose option code the
// description offers: the custom slots follow the media they are based on.
// The value names are the context's own table, so the rows can carry the
// node's key.
class CustomMedia : public Runners {
 protected:
  static constexpr uint16_t kMediaSetting = 1600;
  static constexpr uint16_t kBaseCode = 300;  // option code of the base media
  static constexpr uint32_t kBaseStored = 7;  // its stored value

  void SetUp() override {
    Runners::SetUp();
    const StgTableSet* tables = StgGetStaticContext();
    // Takes the first control key that is not 0 from the static dialogs. Both loops also test
    // key_, so the search stops at the first hit.
    for (uint16_t d = 0; d < tables->dialogs.count && key_ == 0; ++d)
      for (uint16_t c = 0; c < tables->dialogs.rows[d].control_count && key_ == 0; ++c)
        key_ = tables->dialogs.rows[d].controls[c].key;
    ASSERT_NE(key_, 0);
    // The first two rows are decoys. One has the right stored value under another key and would
    // lead to code 301; the other has the right key but code 0. Only the third joins this key,
    // stored value 7 and code 300.
    symbols_ = {
        {kMediaSetting, static_cast<uint16_t>(key_ + 1), 301, 0, 1, 0, "OTHER_KEY", kBaseStored, 0},
        {kMediaSetting, key_, 0, 0, 1, 0, "NO_CODE", kBaseStored + 1, 0},
        {kMediaSetting, key_, kBaseCode, 0, 1, 0, "BASE", kBaseStored, 0},
    };
    // The context refers to the vector's own storage, so an element may be edited in place later,
    // but the vector must not grow.
    ctx()->tables.value_names = {static_cast<uint16_t>(symbols_.size()), symbols_.data()};
    // One rule for the media setting: slot 1 has an item entry that is
    // never disabled, the base media's option is disabled while copies == 4.
    rule_at_ = image_.AddRule(
        {.number = key_, .items = image_.Items({{13708, 0, 0}, {kBaseCode, copies_is_[4], 0}})});
    // The node ties the pieces together: it offers code 300, and its key is one that a dialog
    // shows.
    image_.AddNode({.setting_id = kMediaSetting,
                    .key = key_,
                    .kind = kDscKindPickOne,
                    .options = image_.Options({1, kBaseCode}),
                    .rule = rule_at_});
    Set(1496, kBaseStored);  // slot 1 is based on that media
    Set(1497, kBaseStored);  // and so is slot 2
  }
  // The feature bit and the model flag are switched together, so the mode is either fully on or
  // fully off. TearDown removes the feature override.
  void Mode(bool on) {
    stg_test::OverrideFeatureBit(12, on);
    ctx()->ws->model_flags = on ? 1 : 0;
  }
  const DscRule* rule() { return HandImage::As<DscRule>(rule_at_); }

  uint16_t key_ = 0;
  std::vector<StgSymbol> symbols_;
  uint64_t rule_at_ = 0;
};

TEST_F(CustomMedia, SlotsFollowTheirBaseMedia) {
  // Checked first because a substitute that is not found would let the rows expecting an enabled
  // slot pass without following anything.
  ASSERT_NE(DscCustomMediaProgram(ctx(), rule(), 1496), nullptr);
  struct Case {
    const char* name;
    bool mode;
    uint16_t defined;  // wdmCustomMediaDataNum
    uint8_t locked;    // tdmLock000InfoBitMedia
    int16_t copies;    // 4 disables the base media
    uint32_t option;
    int32_t expected;
  };
  // With the mode on, a slot numbered above the defined count is disabled whatever its media.
  // Within the count it takes the result of the base media's program, which is true at 4 copies,
  // even where the slot has an item entry of its own. The lock and the mode being off both bring
  // back the entry's own result, which is 0 for slot 1.
  const Case cases[] = {
      {"mode off: slot 1's own entry", false, 0, 0, 4, 13708, 0},
      {"mode off: slot 2 without entry", false, 0, 0, 4, 13709, 0},
      {"slot beyond the defined count", true, 0, 0, 1, 13708, 1},
      {"slot follows enabled base media", true, 1, 0, 1, 13708, 0},
      {"slot follows disabled base media", true, 1, 0, 4, 13708, 1},
      {"media lock keeps the entry's result", true, 1, 1, 4, 13708, 0},
      {"slot without entry beyond the count", true, 1, 0, 1, 13709, 1},
      {"slot without entry follows base media", true, 2, 0, 4, 13709, 1},
      {"slot without entry, base media enabled", true, 2, 0, 1, 13709, 0},
      {"other option without entry", true, 2, 0, 4, 99, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mode(c.mode);
    Set(1495, c.defined);
    Set(10420, c.locked);
    Set(kStgIdCopies, static_cast<uint16_t>(c.copies));
    EXPECT_EQ(DscRuleIsDisabled(rule(), c.option, ctx()), c.expected);
  }
}

TEST_F(CustomMedia, SubstituteNeedsShownNodeValueNameAndOption) {
  const DscItemEntry* base_item = DscFindNodeOption(rule(), kBaseCode);
  ASSERT_NE(base_item, nullptr);
  // The expected program is read from the base media's own item entry, so the checks below compare
  // addresses and not merely results.
  const DscProgramOp* base_program = DscRefProgram(DscLoad<DscItemEntry>(base_item).disable_ref);
  ASSERT_NE(base_program, nullptr);
  EXPECT_EQ(DscCustomMediaProgram(ctx(), rule(), 1496), base_program);
  struct Case {
    const char* name;
    uint32_t stored;
  };
  // Stored value 12 matches no row of the value names, while 8 matches the row whose code is 0.
  // Both must end without a substitute.
  const Case cases[] = {
      {"no value name stands for the stored value", kBaseStored + 5},
      {"the value name's code is 0", kBaseStored + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(1496, c.stored);
    EXPECT_EQ(DscCustomMediaProgram(ctx(), rule(), 1496), nullptr);
  }
  // Puts back a base media that resolves, so that each null below has its own cause.
  Set(1496, kBaseStored);
  EXPECT_EQ(DscCustomMediaProgram(ctx(), nullptr, 1496), nullptr);
  // A rule of a key that no dialog shows.
  EXPECT_EQ(DscCustomMediaProgram(ctx(), Rule({.number = 0}), 1496), nullptr);
  // The node does not offer the code.
  symbols_[2].value = kBaseCode + 1;
  EXPECT_EQ(DscCustomMediaProgram(ctx(), rule(), 1496), nullptr);
}

// --- The reference description ---------------------------------------------

// The demo printer's description, compiled in memory, on a context whose
// list settings hold the description's defaults. Members and options are
// named as the description names them.
class ReferenceConstraints : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ref_.Load()); }
  void ApplyDefaults() { ref_.ApplyDefaults(); }

  StgContext* ctx() { return ref_.ctx(); }
  // A name that is not found fails the test with the name in the message and yields 0 instead of a
  // crash. ASSERT cannot be used here because the function returns a value.
  static uint32_t Id(const char* member) {
    const StgIdentName* ident = StgFindIdentByName(member);
    EXPECT_NE(ident, nullptr) << member;
    return ident != nullptr ? ident->setting_id : 0;
  }
  static uint16_t Code(const char* option) {
    const StgSymbol* symbol = StgFindSymbolByName(option);
    EXPECT_NE(symbol, nullptr) << option;
    return symbol != nullptr ? symbol->value : 0;
  }
  static uint16_t MessageKey(const char* name) {
    const StgMessageDef* message = StgFindMessageByName(nullptr, name);
    EXPECT_NE(message, nullptr) << name;
    return message != nullptr ? message->key : 0;
  }
  // Values are set by option code, as the description names them, and not by the number the
  // setting stores. Only the choice is stored; no rule or action is run by this helper.
  void Choose(const char* member, const char* option) {
    EXPECT_TRUE(StgSetOptionCode(ctx(), Id(member), Code(option))) << member;
  }
  uint64_t Chosen(const char* member) { return StgGetOptionCode(ctx(), Id(member)); }
  const DscNode* NodeOf(const char* member) {
    const DscNode* node = DscFindNode(Id(member), ctx());
    EXPECT_NE(node, nullptr) << member;
    return node;
  }

  stg_testing::ReferenceContext ref_;
};

TEST_F(ReferenceConstraints, DisabledAndGrayedOptions) {
  struct Choice {
    const char* member;
    const char* option;
  };
  struct Case {
    const char* name;
    std::vector<Choice> setup;
    const char* member;
    const char* option;  // null: the whole setting
    int32_t disabled;
    int32_t grayed;
  };
  // Rows without an option use the programs of the whole setting, rows with one use that option's
  // entry, and the two can differ: without a finisher folding as a whole is disabled and grayed,
  // but its ON option is only disabled. Several rows come in pairs where one choice changes, so
  // the result can be put down to that choice.
  const Case cases[] = {
      {"no finisher: folding disabled and grayed", {}, "TVX_RADIOLIST_6", nullptr, 1, 1},
      {"finisher: folding neither disabled nor grayed",
       {{"TVX_Option1Step", "TDMSOURCEOPTIONTYPE1STEP_ON"}},
       "TVX_RADIOLIST_6",
       nullptr,
       0,
       0},
      {"duplex unit: two-sided switch usable", {}, "TVX_IDC_EDIT_CHOICE_DUPLEX", nullptr, 0, 0},
      {"no duplex unit: two-sided switch grayed",
       {{"TVX_OptionDuplex", "TDMSOURCEOPTIONTYPEDUPLEX_OFF"}},
       "TVX_IDC_EDIT_CHOICE_DUPLEX",
       nullptr,
       0,
       1},
      {"no finisher: fold disabled", {}, "TVX_RADIOLIST_6", "TDMFUNCSELECTFOLD_ON", 1, 0},
      {"finisher: fold offered",
       {{"TVX_Option1Step", "TDMSOURCEOPTIONTYPE1STEP_ON"}},
       "TVX_RADIOLIST_6",
       "TDMFUNCSELECTFOLD_ON",
       0,
       0},
      {"finisher, A5: fold disabled",
       {{"TVX_Option1Step", "TDMSOURCEOPTIONTYPE1STEP_ON"},
        {"TVX_IDC_PRESET_CHOICE_PAPERSIZE", "TDMPAPERSIZE_A5"}},
       "TVX_RADIOLIST_6",
       "TDMFUNCSELECTFOLD_ON",
       1,
       0},
      // The sheet's direction is the finishing rules' landscape test (819):
      // a landscape page turns the sheet, and so does 2-up on a portrait one.
      {"finisher, landscape sheet: fold disabled",
       {{"TVX_Option1Step", "TDMSOURCEOPTIONTYPE1STEP_ON"},
        {"TVX_IDC_PRESET_CHOICE_ORIENTATION", "TDMORIENTATION_LANDSCAPE"}},
       "TVX_RADIOLIST_6",
       "TDMFUNCSELECTFOLD_ON",
       1,
       0},
      {"finisher, 2-up on a portrait page: fold disabled",
       {{"TVX_Option1Step", "TDMSOURCEOPTIONTYPE1STEP_ON"},
        {"TVX_IDC_MASTERPRINT2_CONTROL2", "TDMFUNCSELECTNUP_ON"},
        {"TVX_IDC_INIT_CONTROL7", "TDMNUPTYPE_2"}},
       "TVX_RADIOLIST_6",
       "TDMFUNCSELECTFOLD_ON",
       1,
       0},
      {"duplex unit: top binding offered", {}, "TVX_RADIOLIST_1", "TDMDUPLEX_VERTICAL", 0, 0},
      {"no duplex unit: top binding disabled",
       {{"TVX_OptionDuplex", "TDMSOURCEOPTIONTYPEDUPLEX_OFF"}},
       "TVX_RADIOLIST_1",
       "TDMDUPLEX_VERTICAL",
       1,
       0},
      {"no duplex unit: left binding disabled",
       {{"TVX_OptionDuplex", "TDMSOURCEOPTIONTYPEDUPLEX_OFF"}},
       "TVX_RADIOLIST_1",
       "TDMDUPLEX_HORIZONTAL",
       1,
       0},
      {"no duplex unit: one-sided has no item",
       {{"TVX_OptionDuplex", "TDMSOURCEOPTIONTYPEDUPLEX_OFF"}},
       "TVX_RADIOLIST_1",
       "TDMDUPLEX_SIMPLEX",
       0,
       0},
      {"bypass tray with transparencies: no duplex",
       {{"TVX_IDC_PRESET_CONTROL20", "TDMDEFAULTSOURCE_MANUAL"},
        {"TVX_IDC_BASIC_CONTROL44", "TDMMEDIATYPE_M5"}},
       "TVX_RADIOLIST_1",
       "TDMDUPLEX_VERTICAL",
       1,
       0},
      {"bypass tray with plain paper: duplex",
       {{"TVX_IDC_PRESET_CONTROL20", "TDMDEFAULTSOURCE_MANUAL"}},
       "TVX_RADIOLIST_1",
       "TDMDUPLEX_VERTICAL",
       0,
       0},
      {"n-up grays 1200 dpi",
       {{"TVX_IDC_INIT_CONTROL7", "TDMNUPTYPE_2"}},
       "TVX_PrintQuality",
       "TDMPRINTQUALITY_1200",
       0,
       1},
      {"n-up leaves 600 dpi",
       {{"TVX_IDC_INIT_CONTROL7", "TDMNUPTYPE_2"}},
       "TVX_PrintQuality",
       "TDMPRINTQUALITY_600",
       0,
       0},
      {"1 up: 1200 dpi offered", {}, "TVX_PrintQuality", "TDMPRINTQUALITY_1200", 0, 0},
      {"monochrome model: colour disabled",
       {{"TVX_MachineColor", "TDMMACHINETYPECOLOR_OFF"}},
       "TVX_IDC_PRESET_CONTROL24",
       "TDMCOLOR_COLOR",
       1,
       0},
      {"colour model: colour offered", {}, "TVX_IDC_PRESET_CONTROL24", "TDMCOLOR_COLOR", 0, 0},
      {"booklet without duplex unit",
       {{"TVX_OptionDuplex", "TDMSOURCEOPTIONTYPEDUPLEX_OFF"}},
       "TVX_IDC_INIT_CONTROL15",
       "TDMDUPLEXTYPE_BOOKLET",
       1,
       0},
      {"booklet with the duplex unit", {}, "TVX_IDC_INIT_CONTROL15", "TDMDUPLEXTYPE_BOOKLET", 0, 0},
      {"member without a rule", {}, "TVX_IDC_EDIT_CHOICE_STAMP", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The defaults are restored for every row, because the choices of the row before are still
    // stored in the shared context.
    ApplyDefaults();
    for (const Choice& choice : c.setup) Choose(choice.member, choice.option);
    const DscNode* node = NodeOf(c.member);
    // 0 stands for the whole setting, so a row without an option asks about the setting itself.
    const uint32_t option = c.option != nullptr ? Code(c.option) : 0;
    EXPECT_EQ(DscIsOptionDisabled(node, option, ctx()), c.disabled);
    EXPECT_EQ(DscIsOptionGrayed(node, option, ctx()), c.grayed);
  }
}

TEST_F(ReferenceConstraints, AlertsFire) {
  // The first two calls are the baseline: with the defaults neither setting has an alert to show.
  EXPECT_EQ(DscFirstNodeAlert(NodeOf("TVX_RADIOLIST_1"), ctx()), 0);
  EXPECT_EQ(DscFirstNodeAlert(NodeOf("TVX_IDC_INIT_CONTROL7"), ctx()), 0);
  Choose("TVX_OptionDuplex", "TDMSOURCEOPTIONTYPEDUPLEX_OFF");
  EXPECT_EQ(DscFirstNodeAlert(NodeOf("TVX_RADIOLIST_1"), ctx()), MessageKey("TVX_DuplexOnMessage"));
  // The duplex unit is still off at this point, but alerts are looked up per node, so the n-up
  // setting reports its own message.
  Choose("TVX_IDC_INIT_CONTROL7", "TDMNUPTYPE_33");
  EXPECT_EQ(DscFirstNodeAlert(NodeOf("TVX_IDC_INIT_CONTROL7"), ctx()),
            MessageKey("TVX_NupOnMessage"));
}

TEST_F(ReferenceConstraints, TransactionsSetSettings) {
  // Nothing applies while the conditions are false.
  EXPECT_EQ(DscApplyNodeActions(NodeOf("TVX_IDC_INIT_CONTROL15"), ctx()), 0);
  EXPECT_EQ(Chosen("TVX_RADIOLIST_1"), Code("TDMDUPLEX_SIMPLEX"));

  Choose("TVX_IDC_INIT_CONTROL15", "TDMDUPLEXTYPE_BOOKLET");
  EXPECT_EQ(DscApplyNodeActions(NodeOf("TVX_IDC_INIT_CONTROL15"), ctx()), 0);
  EXPECT_EQ(Chosen("TVX_RADIOLIST_1"), Code("TDMDUPLEX_VERTICAL"));
  // The action changes the setting it targets and leaves the choice that triggered it.
  EXPECT_EQ(Chosen("TVX_IDC_INIT_CONTROL15"), Code("TDMDUPLEXTYPE_BOOKLET"));

  // A fold the rules refuse is switched off again.
  Choose("TVX_RADIOLIST_6", "TDMFUNCSELECTFOLD_ON");
  // The defaults have no finisher, and that is what makes the rules refuse the fold. Nothing is
  // reset between the steps of this test, so each one starts from what the last left behind.
  EXPECT_EQ(DscApplyNodeActions(NodeOf("TVX_RADIOLIST_6"), ctx()), 0);
  EXPECT_EQ(Chosen("TVX_RADIOLIST_6"), Code("TDMFUNCSELECTFOLD_OFF"));

  Choose("TVX_MachineColor", "TDMMACHINETYPECOLOR_OFF");
  // The same actions can be reached by the setting's key without looking up a node first.
  EXPECT_EQ(DscApplyRuleActions(StgFindIdentByName("TVX_IDC_PRESET_CONTROL24")->key, ctx()), 0);
  EXPECT_EQ(Chosen("TVX_IDC_PRESET_CONTROL24"), Code("TDMCOLOR_MONOCHROME"));

  // "Default" is the description's current value of the target.
  Choose("TVX_PrintQuality", "TDMPRINTQUALITY_1200");
  // 2-up is what conflicts with 1200 dpi, so both choices have to be in place before the actions
  // of the quality setting run.
  Choose("TVX_IDC_INIT_CONTROL7", "TDMNUPTYPE_2");
  EXPECT_EQ(DscApplyNodeActions(NodeOf("TVX_PrintQuality"), ctx()), 0);
  EXPECT_EQ(Chosen("TVX_PrintQuality"), Code("TDMPRINTQUALITY_600"));
}

}  // namespace
