/*
 * Checks how the values and value names of a setting are drawn from a command table, using a small
 * hand-made table instead of the driver's. The fixture installs that table globally and gives the
 * context snapshot blocks, which changes need for rolling back. The tests build up from condition
 * chains to row lookup, then to the lists with their buffer sizes and locks, and last to values
 * that are tried by applying them and undoing the change. Many expectations depend on row
 * positions in the table and on settings starting at 0.
 */
#include "common/devmode/model_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/memory.h"
#include "tests/support/hand_context.h"

namespace {

using stg_testing::HandContext;

// A chain built from {flags, id, value} triples, linked in order.
class Chain {
 public:
  // The terms are linked only once they sit in the vector, because each next pointer is an address
  // inside its storage. The condition i + 1 < size() also keeps an empty list from wrapping below
  // zero.
  Chain(std::initializer_list<StgConditionTerm> terms) : terms_(terms) {
    for (size_t i = 0; i + 1 < terms_.size(); ++i) terms_[i].next = &terms_[i + 1];
    if (!terms_.empty()) terms_.back().next = nullptr;
  }
  // A copy would hold its own terms, but their next pointers would still lead into the original's
  // storage.
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  const StgConditionTerm* first() const { return terms_.empty() ? nullptr : &terms_[0]; }

 private:
  std::vector<StgConditionTerm> terms_;
};
// Leaves next null; a term becomes part of a longer chain only when Chain or a loop in a test
// links it.
StgConditionTerm T(uint32_t flags, uint32_t id, uint32_t value) {
  return {nullptr, flags, id, value};
}

// The test command table: rows for 91, 92 and 13, a printer-option row of
// its own condition for 15, a row hidden behind a zero ID, and none for 119.
const Chain kPortrait{T(0, kStgIdOrientation, 1)};
// Chains must be defined above the value tables: first() runs during start-up, in order of
// definition, and needs a vector that is already built.
const Chain kLandscape{T(0, kStgIdOrientation, 2)};
const Chain kMediaTwo{T(0, kStgIdTdmMediaType, 2)};
const Chain kKindOne{T(0, kStgIdNUPPOSTKind, 1)};
const Chain kKindTwo{T(0, kStgIdNUPPOSTKind, 2)};
const Chain kKindFour{T(0, kStgIdNUPPOSTKind, 4)};
// ID 10014 is remapped to setting 244, so tests switch this condition on with Set(244, 1).
const Chain kInputOption{T(0, 10014, 1)};  // input-option support bit 244

// The fourth member lists settings that go with the value, and the fifth is the condition for
// offering it. Here only the fifth is used: 2 needs media type 2 and 4 needs orientation 2.
const ApiCommandValue kKindValues[] = {
    {0, 1, "Z", nullptr, nullptr},
    {0, 2, "N", nullptr, kMediaTwo.first()},
    {0, 4, "Booklet", nullptr, kLandscape.first()},
};
// The N-up kind stands in the fourth member, so it does not act as a condition: all four values
// are listed until a lock on the kind narrows them.
const ApiCommandValue kNupValues[] = {
    {0, 0, "Off", nullptr, nullptr},
    {0, 2, "2in1", kKindOne.first(), nullptr},
    {0, 4, "4in1", kKindTwo.first(), nullptr},
    {0, 6, "Poster", kKindFour.first(), nullptr},
};
const ApiCommandValue kSourceValues[] = {
    {0, 7, "Auto", nullptr, nullptr},
    {0, 1, "Tray1", nullptr, nullptr},
    {0, 4, "Manual", nullptr, kPortrait.first()},
};
// The second name is empty on purpose, to show that it still takes up one zero byte in a name
// list.
const ApiCommandValue kColorValues[] = {
    {0, 1, "Mono", nullptr, nullptr},
    {0, 2, "", nullptr, nullptr},
};
// Tests refer to rows by position, such as &kRows[4] for the colour row, so new rows must not
// shift the existing ones.
const ApiCommandDef kRows[] = {
    {0, 0, kApiMaskCommand, nullptr, {1, kSourceValues}, nullptr},  // ID 0: never found
    {kStgIdNUPPOSTKind, 0, kApiMaskCommand, nullptr, {3, kKindValues}, nullptr},
    {kStgIdTdmNUPType, 0, kApiMaskCommand, nullptr, {4, kNupValues}, nullptr},
    {kStgIdDefaultSource, 0, kApiMaskCommand, nullptr, {3, kSourceValues}, nullptr},
    {kStgIdColor, 0, kApiMaskPrinterOption, nullptr, {2, kColorValues}, kInputOption.first()},
    {kStgIdDefaultSource,
     0,
     kApiMaskPrinterOption,
     nullptr,
     {1, kColorValues},
     nullptr},                                                                 // shadowed
    {kStgIdTdmMediaType, 0, kApiMaskCommand, nullptr, {0, nullptr}, nullptr},  // no values
};
const ApiCommandTable kTable = {sizeof(kRows) / sizeof(kRows[0]), kRows};

class ModelValues : public ::testing::Test {
 protected:
  void SetUp() override {
    // The index is worked out from the element's address. Without these blocks in the context's
    // ring, a change would have nowhere to keep the state it rolls back to.
    for (auto& b : ring_) ctx()->ws->ring.blocks[&b - ring_] = &b;
    ApiSetCommandTable(&kTable);
  }
  // The command table, feature overrides and memory faults are global and outlive the context, so
  // each must be reset or it would leak into the next test. WorkingMemoryFailure relies on this,
  // since it ends with all allocations failing.
  void TearDown() override {
    ApiSetCommandTable(nullptr);
    stg_test::ClearFeatureOverrides();
    platform::test::ResetMemoryFaults();
  }
  StgContext* ctx() { return hand_.ctx(); }
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx(), id, value)) << id; }
  std::vector<DWORD> List(uint32_t id) {
    DWORD values[16] = {};
    DWORD count = 99;
    EXPECT_EQ(StgListSettingValues(ctx(), id, 16, values, &count), kStgListOk);
    return std::vector<DWORD>(values, values + count);
  }

  HandContext hand_;
  // Adds only the alignment. The derived type may be larger than its base, so ring_ must be
  // stepped through as AlignedBlock and not as StgSettingsBlock.
  struct alignas(16) AlignedBlock : StgSettingsBlock {};
  AlignedBlock ring_[kStgSnapshotDepth] = {};
};

// Flag 2 joins a term to the next with "and", flag 0 separates alternatives with "or", and flag 1
// ends a group; all groups must hold. For (A and B, or C) and D with C and D set, the first group
// holds through C and the second through D, giving 1. With A and D set, the first group fails, so
// the result is 0.
TEST_F(ModelValues, ConditionChainGrammar) {
  // A, B, C, D stand for settings 7, 13, 15 and 54 holding 1 (true) or 0.
  struct Case {
    const char* name;
    std::vector<StgConditionTerm> terms;
    std::vector<std::pair<uint32_t, uint64_t>> settings;
    int expected;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}, 1},
      {"A or B, A", {T(0, 7, 1), T(0, 13, 1)}, {{7, 1}}, 1},
      {"A or B, B", {T(0, 7, 1), T(0, 13, 1)}, {{13, 1}}, 1},
      {"A or B, none", {T(0, 7, 1), T(0, 13, 1)}, {}, 0},
      {"A and B, A", {T(2, 7, 1), T(0, 13, 1)}, {{7, 1}}, 0},
      {"A and B, B", {T(2, 7, 1), T(0, 13, 1)}, {{13, 1}}, 0},
      {"A and B, both", {T(2, 7, 1), T(0, 13, 1)}, {{7, 1}, {13, 1}}, 1},
      {"(A and B, or C) and D: C, D",
       {T(2, 7, 1), T(0, 13, 1), T(1, 15, 1), T(0, 54, 1)},
       {{15, 1}, {54, 1}},
       1},
      {"(A and B, or C) and D: C",
       {T(2, 7, 1), T(0, 13, 1), T(1, 15, 1), T(0, 54, 1)},
       {{15, 1}},
       0},
      {"(A and B, or C) and D: A, B, D",
       {T(2, 7, 1), T(0, 13, 1), T(1, 15, 1), T(0, 54, 1)},
       {{7, 1}, {13, 1}, {54, 1}},
       1},
      {"(A and B, or C) and D: A, D",
       {T(2, 7, 1), T(0, 13, 1), T(1, 15, 1), T(0, 54, 1)},
       {{7, 1}, {54, 1}},
       0},
      // A failing group end settles the chain: the later group would hold.
      {"A then (B or C): B", {T(1, 7, 1), T(0, 13, 1), T(0, 15, 1)}, {{13, 1}}, 0},
      {"A then (B or C): A, C", {T(1, 7, 1), T(0, 13, 1), T(0, 15, 1)}, {{7, 1}, {15, 1}}, 1},
      {"flags 3 joins", {T(3, 7, 1), T(0, 13, 1)}, {{13, 1}}, 0},
      {"trailing join, false", {T(2, 7, 1)}, {}, 0},
      {"trailing join, true", {T(2, 7, 1)}, {{7, 1}}, 1},
      {"low 16 bits of the ID", {T(0, 0x10000 + 7, 3)}, {{7, 3}}, 1},
      {"stored -1 is 0xFFFFFFFF",
       {T(0, kStgIdNUPPOSTKind, 0xFFFFFFFF)},
       {{kStgIdNUPPOSTKind, 0xFF}},
       1},
      {"stored -1 is not 0xFF", {T(0, kStgIdNUPPOSTKind, 0xFF)}, {{kStgIdNUPPOSTKind, 0xFF}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each case keeps the settings of one case from satisfying the terms of the
    // next.
    HandContext hand;
    for (const auto& [id, value] : c.settings) ASSERT_TRUE(StgSetValue(hand.ctx(), id, value));
    // The case is const and its terms are unlinked, so a copy is made and linked at its own
    // addresses.
    std::vector<StgConditionTerm> terms = c.terms;
    for (size_t i = 0; i + 1 < terms.size(); ++i) terms[i].next = &terms[i + 1];
    EXPECT_EQ(StgEvalConditionChain(hand.ctx(), terms.empty() ? nullptr : &terms[0]), c.expected);
  }
}

TEST_F(ModelValues, RemapWindows) {
  // The pairs are the two ends of each window of 32 IDs. IDs 10014 to 10109 drop by 9770, 10290 to
  // 10321 by 9878 and 10322 to 10353 by 9843. Anything outside gives 0, and the whole ID counts:
  // 0x10000 + 10014 is not cut to 16 bits as in the plain evaluator.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {10014, 244}, {10045, 275}, {10046, 276}, {10077, 307}, {10078, 308},         {10109, 339},
      {10290, 412}, {10321, 443}, {10322, 479}, {10353, 510}, {10013, 0},           {10110, 0},
      {10289, 0},   {10354, 0},   {244, 0},     {0, 0},       {0x10000 + 10014, 0},
  };
  for (const auto& [id, target] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(StgRemapConditionId(id), target);
  }
}

TEST_F(ModelValues, RemappedChainReadsSupportBitsAndSkipsOtherTerms) {
  Set(276, 1);  // first output-option support bit
  const Chain output{T(0, 10046, 1)};
  const Chain input{T(0, 10014, 1)};
  EXPECT_EQ(StgEvalRemappedConditionChain(ctx(), output.first()), 1);
  EXPECT_EQ(StgEvalRemappedConditionChain(ctx(), input.first()), 0);
  // The plain evaluator would read setting 10046 itself.
  EXPECT_EQ(StgEvalConditionChain(ctx(), output.first()), 0);

  // Terms outside every window are not part of the chain: a failing group
  // end of such a term does not end it, and alone they form an empty chain.
  const Chain outside{T(1, kStgIdColor, 5), T(0, kStgIdDefaultSource, 5)};
  EXPECT_EQ(StgEvalRemappedConditionChain(ctx(), outside.first()), 1);
  // With the two outside terms skipped, 10046 and 10014 remain, joined by "and". They read
  // settings 276 and 244, so the chain holds only after 244 is set as well.
  const Chain mixed{T(1, kStgIdColor, 5), T(2, 10046, 1), T(1, kStgIdDefaultSource, 5),
                    T(0, 10014, 1)};
  EXPECT_EQ(StgEvalRemappedConditionChain(ctx(), mixed.first()), 0);
  Set(244, 1);
  EXPECT_EQ(StgEvalRemappedConditionChain(ctx(), mixed.first()), 1);
}

TEST_F(ModelValues, FindCommandRow) {
  EXPECT_EQ(StgFindCommandRow(ctx(), kStgIdNUPPOSTKind, kApiMaskCommand), &kRows[1]);
  EXPECT_EQ(StgFindCommandRow(ctx(), kStgIdNUPPOSTKind, kApiMaskPrinterOption), nullptr);
  // A mask of all ones matches any row type, so this miss, and the next one for ID 0, can only
  // come from the ID.
  EXPECT_EQ(StgFindCommandRow(ctx(), kStgIdSortType, ~0ull), nullptr);
  EXPECT_EQ(StgFindCommandRow(ctx(), 0, ~0ull), nullptr);
  // The first row of an ID decides, even when a later one would match.
  EXPECT_EQ(StgFindCommandRow(ctx(), kStgIdDefaultSource, kApiMaskPrinterOption), nullptr);
  // A printer-option row counts only while its own condition holds.
  EXPECT_EQ(StgFindCommandRow(ctx(), kStgIdColor, kApiMaskPrinterOption), nullptr);
  // The row's own condition on 10014 is read through the remapping, so support bit 244 is what
  // makes it count.
  Set(244, 1);
  EXPECT_EQ(StgFindCommandRow(ctx(), kStgIdColor, kApiMaskPrinterOption), &kRows[4]);
  EXPECT_EQ(StgFindCommandRow(ctx(), kStgIdColor, kApiMaskCommand), nullptr);
}

TEST_F(ModelValues, FixedCountsNeverReachPastTheTable) {
  // This feature bit replaces the table's own row count with a fixed one that depends on the model
  // type.
  stg_test::OverrideFeatureBit(23, true);
  // The model type is not 1: the fixed row count is 0 and no row is found.
  EXPECT_EQ(StgFindCommandRow(ctx(), kStgIdNUPPOSTKind, kApiMaskCommand), nullptr);
  // With model type 1 the fixed count (37) is cut to the table's 7 rows.
  BYTE* model_type = StgMemberAddress(ctx(), StgFindEntry(&ctx()->tables, 1217));
  // The model type is written straight into its member, so a null address has to stop the test
  // first.
  ASSERT_NE(model_type, nullptr);
  *model_type = 1;
  // Row 6 is the last row, so finding it shows that the count was cut to 7 and no lower.
  EXPECT_EQ(StgFindCommandRow(ctx(), kStgIdTdmMediaType, kApiMaskCommand), &kRows[6]);
  EXPECT_EQ(List(kStgIdTdmNUPType), (std::vector<DWORD>{0, 2, 4, 6}));
}

TEST_F(ModelValues, ListsFollowConditions) {
  // Media type and orientation are still 0, so only the value without a condition is listed.
  EXPECT_EQ(List(kStgIdNUPPOSTKind), (std::vector<DWORD>{1}));
  Set(kStgIdTdmMediaType, 2);
  Set(kStgIdOrientation, 2);
  EXPECT_EQ(List(kStgIdNUPPOSTKind), (std::vector<DWORD>{1, 2, 4}));
  // Orientation is still 2 here, so value 4 is left out. The values come in the order of the row
  // and are not sorted.
  EXPECT_EQ(List(kStgIdDefaultSource), (std::vector<DWORD>{7, 1}));
  Set(kStgIdOrientation, 1);
  EXPECT_EQ(List(kStgIdDefaultSource), (std::vector<DWORD>{7, 1, 4}));
}

TEST_F(ModelValues, SizeQueryProtocol) {
  Set(kStgIdOrientation, 1);
  DWORD count = 99;
  // Asking with no buffer returns "too small" and the needed count, which the caller then uses to
  // size the buffer.
  EXPECT_EQ(StgListSettingValues(ctx(), kStgIdDefaultSource, 0, nullptr, &count), kStgListTooSmall);
  EXPECT_EQ(count, 3u);
  DWORD values[3] = {55, 55, 55};
  EXPECT_EQ(StgListSettingValues(ctx(), kStgIdDefaultSource, 2, values, &count), kStgListTooSmall);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(values[0], 55u) << "a short buffer is left alone";
  // A null buffer counts as too small even when the stated capacity would be enough.
  EXPECT_EQ(StgListSettingValues(ctx(), kStgIdDefaultSource, 3, nullptr, &count), kStgListTooSmall);
  EXPECT_EQ(StgListSettingValues(ctx(), kStgIdDefaultSource, 3, values, &count), kStgListOk);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::vector<DWORD>(values, values + 3), (std::vector<DWORD>{7, 1, 4}));
  // The count pointer may be null when the caller does not need the number.
  EXPECT_EQ(StgListSettingValues(ctx(), kStgIdDefaultSource, 3, values, nullptr), kStgListOk);

  // Nothing offered: no row, a row without values, a row without an offered
  // value, a printer-option row asked for commands. All answer 0 with count 0.
  for (uint32_t id : {kStgIdSortType, kStgIdTdmMediaType, kStgIdColor, 9999u}) {
    SCOPED_TRACE(id);
    count = 99;
    // Zero values fit into a capacity of zero, so this is a success and not the "too small" answer
    // of a size query.
    EXPECT_EQ(StgListSettingValues(ctx(), id, 0, nullptr, &count), kStgListOk);
    EXPECT_EQ(count, 0u);
  }
}

TEST_F(ModelValues, WorkingMemoryFailure) {
  DWORD values[4] = {};
  DWORD count = 99;
  platform::test::FailNthAllocation(1);
  EXPECT_EQ(StgListSettingValues(ctx(), kStgIdDefaultSource, 4, values, &count), kStgListNoMemory);
  // On a memory failure the count is set to 0, so a caller that overlooks the error sees an empty
  // list.
  EXPECT_EQ(count, 0u);
  char names[64] = {};
  platform::test::FailNthAllocation(1);
  EXPECT_EQ(StgListSettingValueNames(ctx(), kStgIdDefaultSource, 64, names, &count),
            kStgListNoMemory);
  EXPECT_EQ(count, 0u);
  // No row needs no memory.
  platform::test::FailAllAllocations(true);
  // The missing row is noticed before any memory is asked for, so this succeeds even with every
  // allocation failing.
  EXPECT_EQ(StgListSettingValues(ctx(), kStgIdSortType, 4, values, &count), kStgListOk);
}

TEST_F(ModelValues, LocksPinTheList) {
  // Entry 2 of 91 is conditional on media 2, which does not hold.
  Set(kStgIdLock000InfoBitNupKind, 1);
  // Holds the locked value for the N-up kind; it counts only while the lock bit set above is on.
  Set(kStgIdLock003Info, 2);
  EXPECT_EQ(List(kStgIdNUPPOSTKind), (std::vector<DWORD>{2}));
  // A locked value the row does not have leaves the conditions in charge.
  Set(kStgIdLock003Info, 3);
  EXPECT_EQ(List(kStgIdNUPPOSTKind), (std::vector<DWORD>{1}));

  // The locked tray value is stored first without its lock bit, to show that the value alone
  // changes nothing.
  Set(kStgIdLock001Info, 4);
  EXPECT_EQ(List(kStgIdDefaultSource), (std::vector<DWORD>{7, 1})) << "lock bit clear";
  Set(kStgIdLock000InfoBitTray, 1);
  EXPECT_EQ(List(kStgIdDefaultSource), (std::vector<DWORD>{4})) << "whatever its condition";
  // The names are not narrowed by locks.
  char names[64];
  DWORD size = 0;
  ASSERT_EQ(StgListSettingValueNames(ctx(), kStgIdDefaultSource, sizeof(names), names, &size),
            kStgListOk);
  // The length is given because the text contains zeros: 5 bytes for Auto, 6 for Tray1 and 1 to
  // close the list make 12. Manual is missing because the orientation is not 1, although the lock
  // names that value.
  EXPECT_EQ(std::string(names, size), std::string("Auto\0Tray1\0\0", 12));
}

TEST_F(ModelValues, NupKindLockNarrowsNupTypes) {
  EXPECT_EQ(List(kStgIdTdmNUPType), (std::vector<DWORD>{0, 2, 4, 6}));
  Set(kStgIdLock000InfoBitNupKind, 1);
  Set(kStgIdLock003Info, 2);
  // With the kind locked to 2, only the value whose list asks for kind 2 remains, which is 4. The
  // value 0 would switch N-up off and so is dropped too.
  EXPECT_EQ(List(kStgIdTdmNUPType), (std::vector<DWORD>{4})) << "kind 2 only, never off";
  // This bit lets every kind through again but still keeps N-up from being switched off, so only 0
  // is missing.
  Set(kStgIdLock000InfoBitNupKindAll, 1);
  EXPECT_EQ(List(kStgIdTdmNUPType), (std::vector<DWORD>{2, 4, 6}));

  // A value that names no kind cannot conflict with the locked one, so it stays available unless
  // it is 0.
  const ApiCommandValue no_dependencies = {0, 8, "x", nullptr, nullptr};
  const ApiCommandValue off = {0, 0, "x", nullptr, nullptr};
  Set(kStgIdLock000InfoBitNupKindAll, 0);
  EXPECT_EQ(StgIsNupValueUnlocked(ctx(), &kRows[2], &no_dependencies), 1);
  EXPECT_EQ(StgIsNupValueUnlocked(ctx(), &kRows[2], &off), 0);
  // Only the row of 92 is concerned.
  EXPECT_EQ(StgIsNupValueUnlocked(ctx(), &kRows[1], &off), 1);
}

TEST_F(ModelValues, ValueNames) {
  Set(kStgIdOrientation, 1);
  DWORD size = 99;
  EXPECT_EQ(StgListSettingValueNames(ctx(), kStgIdDefaultSource, 0, nullptr, &size),
            kStgListTooSmall);
  // The size is 5 for Auto, 6 for Tray1, 7 for Manual and 1 for the closing zero, 19 bytes in all.
  const std::string expected("Auto\0Tray1\0Manual\0\0", 19);
  EXPECT_EQ(size, expected.size());
  std::string buffer(expected.size(), '#');
  EXPECT_EQ(StgListSettingValueNames(ctx(), kStgIdDefaultSource, size - 1, buffer.data(), &size),
            kStgListTooSmall);
  // One byte too few leaves the whole buffer alone; no part of the list is written.
  EXPECT_EQ(buffer, std::string(expected.size(), '#'));
  EXPECT_EQ(StgListSettingValueNames(ctx(), kStgIdDefaultSource, size, buffer.data(), &size),
            kStgListOk);
  EXPECT_EQ(buffer, expected);

  // The printer-option row is asked with commands and options together; an
  // empty name still takes its zero byte.
  EXPECT_EQ(StgListSettingValueNames(ctx(), kStgIdColor, 0, nullptr, &size), kStgListOk);
  // A list without names has size 0: not even the closing zero is counted.
  EXPECT_EQ(size, 0u);
  Set(244, 1);
  char names[16];
  EXPECT_EQ(StgListSettingValueNames(ctx(), kStgIdColor, sizeof(names), names, &size), kStgListOk);
  // Mono takes 5 bytes, the empty name 1 and the closing zero 1, which makes 7.
  EXPECT_EQ(std::string(names, size), std::string("Mono\0\0\0", 7));
}

TEST_F(ModelValues, TryingByApplyingLeavesNoTrace) {
  const Chain color_two{T(0, kStgIdColor, 2)};
  const ApiCommandValue orientation_values[] = {
      {0, 2, "a", color_two.first(), nullptr},
      {kApiValueKeepsOwnSetting, 2, "b", nullptr, nullptr},
  };
  const ApiCommandDef orientation_row = {kStgIdOrientation,       kApiRowTryByApplying,
                                         kApiMaskCommand,         nullptr,
                                         {2, orientation_values}, nullptr};
  // 300 does not fit the 8-bit N-up kind: the setting cannot keep it.
  const ApiCommandValue kind_values[] = {{0, 300, "c", nullptr, nullptr},
                                         {0, 3, "d", nullptr, nullptr}};
  const ApiCommandDef kind_row = {kStgIdNUPPOSTKind, kApiRowTryByApplying, kApiMaskCommand,
                                  nullptr,           {2, kind_values},     nullptr};

  Set(kStgIdOrientation, 1);
  // Pending flags, the colour's change state and the modified mark are cleared first, so that any
  // trace left by a trial would show up below.
  StgClearPendingFlags(ctx(), ~0u);
  hand_.row(kStgIdColor).state &= ~kStgChangeStateMask;
  ctx()->ws->modified = FALSE;
  const StgSettingsBlock before = hand_.live();
  const uint64_t orientation_state = hand_.row(kStgIdOrientation).state;
  const uint32_t pending = StgGetPendingFlags(ctx());

  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &orientation_row, &orientation_values[0]), 1);
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &orientation_row, &orientation_values[1]), 1);
  // Only the low 8 bits of 300 would fit, which is 44, so reading the setting back cannot give 300
  // and the value is refused.
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &kind_row, &kind_values[0]), 0);
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &kind_row, &kind_values[1]), 1);

  // The trial writes to the live settings and then undoes it, so the whole block must match the
  // copy byte for byte, including settings changed through the value's list.
  EXPECT_EQ(std::memcmp(&before, &hand_.live(), sizeof(before)), 0);
  EXPECT_EQ(hand_.row(kStgIdOrientation).state, orientation_state);
  EXPECT_EQ(hand_.row(kStgIdColor).state & kStgChangeStateMask, 0u);
  EXPECT_EQ(ctx()->ws->modified, FALSE);
  EXPECT_EQ(StgGetPendingFlags(ctx()), pending);
  EXPECT_EQ(StgGetChangeDepth(ctx()), 0u);
}

TEST_F(ModelValues, TrialsThatCannotBeHeldAreRefused) {
  std::vector<StgConditionTerm> terms(20, T(0, kStgIdColor, 2));
  for (size_t i = 0; i + 1 < terms.size(); ++i) terms[i].next = &terms[i + 1];
  // A trial holds at most 20 pairs of setting and value, and the row's own setting takes one.
  // Starting at terms[1] leaves 19 terms, which just fits; starting at terms[0] makes 21 pairs,
  // and the value is refused.
  const ApiCommandValue nineteen = {0, 2, "a", &terms[1], nullptr};  // 1 + 19 pairs
  const ApiCommandValue twenty = {0, 2, "b", &terms[0], nullptr};    // 1 + 20 pairs
  const ApiCommandDef row = {kStgIdOrientation, kApiRowTryByApplying, kApiMaskCommand,
                             nullptr,           {1, &nineteen},       nullptr};
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &row, &nineteen), 1);
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &row, &twenty), 0);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdColor), 0u);

  // With three changes open there is no room to roll a trial back.
  for (int i = 0; i < 3; ++i) ASSERT_GE(StgBeginChange(ctx()), 0);
  // The same value was offered a moment ago, so the refusal comes from the open changes alone, and
  // the depth must stay at 3.
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &row, &nineteen), 0);
  EXPECT_EQ(StgGetChangeDepth(ctx()), 3u);
  // The argument 1 asks for a rollback. Each change that was begun must be ended, or the trials
  // below would be refused for lack of room and not for their setting types.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(StgEndChange(ctx(), 1));

  // Pointer and text settings are never written with a number.
  const StgConditionTerm pointer = T(0, kStgIdFontTable, 1);
  const ApiCommandValue with_pointer = {0, 2, "c", &pointer, nullptr};
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &row, &with_pointer), 0);
  const StgConditionTerm text = T(0, 697, 5);  // tdmIniFileName
  const ApiCommandValue with_text = {0, 2, "d", &text, nullptr};
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &row, &with_text), 0);
  const ApiCommandValue form_name = {0, 5, "e", nullptr, nullptr};
  // Here the row's own setting is the text setting, so the value is refused without any list
  // attached.
  const ApiCommandDef text_row = {20,      kApiRowTryByApplying, kApiMaskCommand,
                                  nullptr, {1, &form_name},      nullptr};
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &text_row, &form_name), 0);
}

TEST_F(ModelValues, TrialAppliesTheRowListThenTheEntryList) {
  // Both lists set the colour: the entry's list is applied last, so the
  // value is offered only when the two lists agree.
  const Chain row_list{T(0, kStgIdColor, 2)};
  const Chain agrees{T(0, kStgIdColor, 2)};
  const Chain disagrees{T(0, kStgIdColor, 1)};
  const ApiCommandValue values[] = {
      {0, 2, "a", agrees.first(), nullptr},
      {0, 2, "b", disagrees.first(), nullptr},
      {0, 2, "c", nullptr, nullptr},
  };
  const ApiCommandDef row = {kStgIdOrientation, kApiRowTryByApplying, kApiMaskCommand,
                             row_list.first(),  {3, values},          nullptr};
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &row, &values[0]), 1);
  // The entry's list sets the colour to 1 after the row's list has set it to 2. The row's term
  // then no longer holds, and the value is refused.
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &row, &values[1]), 0);
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &row, &values[2]), 1);

  // Inside an open change the trial nests and the outer change still rolls back.
  ASSERT_GE(StgBeginChange(ctx()), 0);
  // The outer change sets the colour to 1 and the trial sets it to 2. Undoing the trial must bring
  // back 1, and only ending the outer change brings back 0.
  Set(kStgIdColor, 1);
  EXPECT_EQ(StgIsCommandValueOffered(ctx(), &row, &values[0]), 1);
  EXPECT_EQ(StgGetChangeDepth(ctx()), 1u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdColor), 1u);
  ASSERT_TRUE(StgEndChange(ctx(), 1));
  EXPECT_EQ(StgGetValue(ctx(), kStgIdColor), 0u);
}

TEST_F(ModelValues, OverrideTable) {
  ASSERT_EQ(StgGetValueListOverrideCount(), 8u);
  const StgValueListOverride* rows = StgGetValueListOverrides();
  // Tray, media, N-up kind, none, duplex, print method, resolution, colour.
  const uint32_t settings[] = {13, 54, 91, 0, 58, 689, 10434, 15};
  // Lock bits and locked values run in step with the row number: row 2, the N-up kind, uses 10421
  // and 1204. Row 3 has no setting but still keeps its place, as the later rows would otherwise
  // shift.
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].setting_id, settings[i]);
    EXPECT_EQ(rows[i].lock_bit_id, 10419 + i);
    EXPECT_EQ(rows[i].locked_value_id, 1202 + i);
    EXPECT_NE(StgFindEntry(&ctx()->tables, rows[i].lock_bit_id), nullptr);
    if (rows[i].setting_id != 0) {
      EXPECT_NE(StgFindEntry(&ctx()->tables, rows[i].setting_id), nullptr);
    }
  }
}

TEST_F(ModelValues, SortIsOfferedOnlyWithMoreThanZero) {
  EXPECT_EQ(StgHasModelListValues(ctx()), 0) << "no row for 119";
  struct Case {
    std::vector<uint64_t> values;
    int expected;
  };
  // A row offering only 0 does not count; a single value above 0 is enough, with or without 0
  // beside it.
  const Case cases[] = {{{0}, 0}, {{1}, 1}, {{0, 1}, 1}, {{0, 1, 2}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.size());
    std::vector<ApiCommandValue> entries;
    for (uint64_t v : c.values) entries.push_back({0, v, "s", nullptr, nullptr});
    // The row takes the address of the entries only after all have been added, because a growing
    // vector may move them.
    const ApiCommandDef row = {
        kStgIdSortType, 0, kApiMaskCommand, nullptr, {entries.size(), entries.data()}, nullptr};
    const ApiCommandTable table = {1, &row};
    ApiSetCommandTable(&table);
    EXPECT_EQ(StgHasModelListValues(ctx()), c.expected);
    // The installed table is a local of this pass, so the shared one must be put back before the
    // local goes out of scope.
    ApiSetCommandTable(&kTable);
  }
}

}  // namespace
