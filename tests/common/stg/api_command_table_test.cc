/*
 * Checks how the command table is installed, read back and searched by the address of a value
 * list. The fixture installs a small constant table before each test and removes it afterwards,
 * because the installed table is shared state that would otherwise reach the next test. The last
 * test needs no table: it derives a command count from bytes of a setting in a hand-made context.
 */
#include "common/stg/api_command_table.h"

#include <gtest/gtest.h>

#include "common/stg/typed_access.h"
#include "tests/support/hand_context.h"

namespace {

using stg_testing::HandContext;

// A small command table in the companion API's shape: N-up (91, 92), the
// paper source (13) with an own condition, and no row for 119.
constexpr StgConditionTerm kNupNeedsPages = {nullptr, 0, 91, 2};
constexpr StgConditionTerm kSourceIfColor = {nullptr, 0, 15, 2};
constexpr StgConditionTerm kDuplexOff = {nullptr, 0, 16, 1};

constexpr ApiCommandValue kNupValues[] = {
    {0, 1, "1", nullptr, nullptr},
    {0, 2, "2", &kDuplexOff, nullptr},
    {kApiValueKeepsOwnSetting, 4, "4", nullptr, &kNupNeedsPages},
};
constexpr ApiCommandValue kNupTypeValues[] = {
    {0, 1, "LEFTTORIGHT", nullptr, nullptr},
    {0, 2, "RIGHTTOLEFT", nullptr, nullptr},
};
constexpr ApiCommandValue kSourceValues[] = {
    {0, 1, "TRAY1", nullptr, nullptr},
    {0, 2, "TRAY2", nullptr, nullptr},
    {0, 7, "AUTO", nullptr, nullptr},
    {0, 15, "MANUAL", nullptr, &kSourceIfColor},
};
// The number before each value list is written by hand and must match its array; the shape test
// compares it with the count found by address.
constexpr ApiCommandDef kRows[] = {
    {91, 0, kApiMaskCommand, nullptr, {3, kNupValues}, nullptr},
    {92, 0, kApiMaskCommand | kApiMaskPrinterValue, &kNupNeedsPages, {2, kNupTypeValues}, nullptr},
    {13, 0, kApiMaskPrinterOption, nullptr, {4, kSourceValues}, &kSourceIfColor},
};
constexpr ApiCommandTable kTable = {3, kRows};

class ApiCommandTableTest : public testing::Test {
 protected:
  void SetUp() override { ApiSetCommandTable(&kTable); }
  void TearDown() override { ApiSetCommandTable(nullptr); }
};

TEST_F(ApiCommandTableTest, TableShapeAsTheSettingsCoreReadsIt) {
  const ApiCommandTable* table = ApiGetCommandTable(nullptr);
  ASSERT_EQ(table, &kTable);
  bool saw_own_condition = false;
  for (uint64_t i = 0; i < table->count; ++i) {
    const ApiCommandDef& row = table->rows[i];
    SCOPED_TRACE(row.setting_id);
    EXPECT_NE(row.setting_id, 119u);
    EXPECT_EQ(row.flags & kApiRowTryByApplying, 0u);
    // Only printer-option rows carry their own chain.
    EXPECT_EQ(row.condition != nullptr, (row.mask & kApiMaskPrinterOption) != 0);
    // Remembers that some row had a condition, so the comparison above cannot pass merely because
    // no row has one.
    saw_own_condition |= row.condition != nullptr;
    EXPECT_EQ(ApiGetValueListCount(row.values.entries), row.values.count);
  }
  EXPECT_TRUE(saw_own_condition);
  // An address that starts no list of the table, and null.
  EXPECT_EQ(ApiGetValueListCount(&kNupValues[1]), 0u);
  EXPECT_EQ(ApiGetValueListCount(nullptr), 0u);
}

TEST_F(ApiCommandTableTest, EmptyUntilInstalled) {
  // Undoes the fixture's installation. Without a table the getter still returns a valid pointer,
  // to a table of no rows, so callers can loop without a null test.
  ApiSetCommandTable(nullptr);
  const ApiCommandTable* table = ApiGetCommandTable(nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 0u);
  EXPECT_EQ(ApiGetValueListCount(kNupValues), 0u);
}

TEST_F(ApiCommandTableTest, FixedCountFollowsTheModelTypeLowByte) {
  struct Case {
    BYTE first_byte;
    uint64_t expected;
  };
  // Only the number 1 gives 37. The byte 0x31, the character '1', gives 0, so the type is not read
  // as a digit.
  for (const Case& c : {Case{1, 37}, Case{0, 0}, Case{2, 0}, Case{0x31, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.first_byte));
    HandContext h;
    const StgItemRow* row = nullptr;
    // Called for the row it hands back, which leads to the setting's bytes; the value itself is
    // not used.
    StgGetValue(h.ctx(), 1217, &row);
    BYTE* member = StgMemberAddress(h.ctx(), row);
    ASSERT_NE(member, nullptr);
    member[0] = c.first_byte;
    // With a first byte of 0 and this 1 behind it, the count must still be 0.
    member[1] = 1;  // only the low byte counts
    EXPECT_EQ(ApiGetFixedCommandCount(h.ctx()), c.expected);
  }
  EXPECT_EQ(ApiGetFixedCommandCount(nullptr), 0u);
}

}  // namespace
