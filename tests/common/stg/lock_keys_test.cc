/*
 * Checks the table that maps lock-key codes to settings, and the command handler that acts on
 * them. The first two tests read the table and its lookup without a context. The others share a
 * fixture: they write live values, in most cases fill the printer-defaults copy by hand, send a
 * code to StgLocksCommand and compare its answer and the live values. An answer of 1 means the
 * code was taken, even if no value changed; 0 means it passes on.
 */
#include "common/stg/lock_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "tests/support/hand_context.h"

namespace {

// The map as data: codes ascending and unique inside 10000-11976, 11922
// left out, every row naming a setting of the item table.
TEST(LockKeyMap, IsConsistent) {
  std::set<int> codes;
  int previous = 0;
  size_t n = 0;
  // The table ends at a row whose code is 0, so n counts the rows before it.
  for (; kStgLockKeys[n].code != 0; ++n) {
    const StgLockKey& row = kStgLockKeys[n];
    SCOPED_TRACE(std::to_string(row.code));
    // The strict comparison rejects repeats as well as wrong order.
    EXPECT_GT(row.code, previous);
    previous = row.code;
    EXPECT_GE(row.code, 10000);
    EXPECT_LE(row.code, 11976);
    EXPECT_GE(StgItemIndex(static_cast<uint32_t>(row.setting_id)), 0);
    codes.insert(row.code);
  }
  EXPECT_EQ(n, kStgLockKeyCount);
  EXPECT_EQ(codes.size(), kStgLockKeyCount);
  EXPECT_EQ(codes.count(11922), 0u);
  EXPECT_EQ(kStgLockKeys[kStgLockKeyCount].setting_id, 0);
}

// A few rows against the runs as they are given.
TEST(LockKeyMap, RunsNameTheirSettings) {
  // Mostly the ends of runs in which code and setting rise together: 10000 gives 35 and 10651
  // gives 686, both 651 higher, then 10652 jumps to 697. Setting 0 is the answer for no match, as
  // for 11922 and for 9999 and 11977 just outside the range.
  const struct {
    uint32_t code, setting;
  } cases[] = {{10000, 35},    {10651, 686},  {10652, 697},  {10894, 939},  {10895, 941},
               {10963, 1010},  {11169, 1216}, {11170, 1250}, {11413, 1493}, {11414, 10001},
               {11847, 10434}, {11848, 1218}, {11879, 1249}, {11880, 1},    {11911, 32},
               {11912, 31},    {11915, 34},   {11916, 687},  {11921, 692},  {11922, 0},
               {11923, 693},   {11926, 696},  {11927, 1494}, {11976, 1543}, {9999, 0},
               {11977, 0},     {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(StgFindLockKeySetting(c.code), c.setting) << c.code;
}

class LocksCommand : public ::testing::Test {
 protected:
  StgContext* ctx() { return hand_.ctx(); }
  // ASSERT_TRUE returns from Set only, so a failed write fails the test but its body runs on.
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx(), id, v)) << id; }
  // Writes a number into the printer-defaults copy, as a read of the
  // stored defaults fills it.
  void SetDefault(uint32_t id, uint32_t v) {
    const StgItemRow* row = StgFindEntry(&ctx()->tables, id);
    ASSERT_NE(row, nullptr);
    // The copy takes as many bytes as the setting's type has, so that type may have at most the
    // four bytes of v.
    std::memcpy(StgMemberAddressDefaults(ctx(), row), &v, StgTypeSize(row->type));
    // Without this flag the reset leaves values alone, whatever the copy holds.
    ctx()->ws->defaults_filled = TRUE;
  }
  stg_testing::HandContext hand_;
};

TEST_F(LocksCommand, LockKeysResetToThePrinterDefaultsUnderTheMasterLock) {
  const struct {
    const char* name;
    uint16_t code;
    uint32_t setting;
    int master;
    int answer;
    uint64_t after;
  } cases[] = {
      {"first run", 10000, 35, 1, 1, 7},
      {"second code of setting 32", 11913, 32, 1, 1, 7},
      {"area 2", 11847, 10434, 1, 1, 7},
      {"last code", 11976, 1543, 1, 1, 7},
      {"without the master lock", 10000, 35, 0, 0, 3},
      {"no code of the map", 11922, 35, 1, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one context, so each writes its lock, live value and default again;
    // otherwise setting 35 would still hold the first case's 7 where the fifth expects 3.
    Set(kStgIdLock000InfoBitDefault, c.master);
    Set(c.setting, 3);
    SetDefault(c.setting, 7);
    EXPECT_EQ(StgLocksCommand(ctx(), c.code, nullptr), c.answer);
    EXPECT_EQ(StgGetValue(ctx(), c.setting), c.after);
  }
}

// Without stored defaults the copy is empty: a reset would turn every
// setting into 0 (dmDefaultSource 7 into 0), so nothing is reset.
TEST_F(LocksCommand, NoStoredDefaultsResetNothing) {
  Set(kStgIdLock000InfoBitDefault, 1);
  const struct {
    const char* name;
    uint16_t code;
    uint32_t setting;
    uint64_t value;
  } cases[] = {
      {"dmDefaultSource", 11912, 31, 7},
      {"area 2", 11847, 10434, 5},
  };
  ASSERT_FALSE(ctx()->ws->defaults_filled);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(StgFindLockKeySetting(c.code), c.setting);
    Set(c.setting, c.value);
    // The code is still answered with 1; only the unchanged value shows that the reset was
    // skipped.
    EXPECT_EQ(StgLocksCommand(ctx(), c.code, nullptr), 1);
    EXPECT_EQ(StgGetValue(ctx(), c.setting), c.value);
  }
}

TEST_F(LocksCommand, TextSettingsTakeTheDefaultText) {
  Set(kStgIdLock000InfoBitDefault, 1);
  const StgItemRow* row = StgFindEntry(&ctx()->tables, 1);  // dmDeviceName
  ASSERT_NE(row, nullptr);
  StgSetStringValue(ctx(), row, u"Changed");
  // sizeof takes in the terminating zero, so the default text ends after its six letters.
  std::memcpy(StgMemberAddressDefaults(ctx(), row), u"Office", sizeof(u"Office"));
  ctx()->ws->defaults_filled = TRUE;
  EXPECT_EQ(StgLocksCommand(ctx(), 11880, nullptr), 1);
  WCHAR text[40];
  StgGetStringValue(ctx(), row, text, 40);
  EXPECT_EQ(std::u16string(text), u"Office");
}

// The pointer slots of the defaults copy are not the context's tables: the
// reset leaves the live slots alone (and still owns the code).
TEST_F(LocksCommand, PointerSettingsAreNeverCopied) {
  Set(kStgIdLock000InfoBitDefault, 1);
  int live_table = 0, default_table = 0;
  for (size_t slot = 0; slot < kStgPointerSlotCount; ++slot) {
    StgSetBlockPointer(&hand_.live(), slot, &live_table);
    StgSetBlockPointer(&hand_.defaults(), slot, &default_table);
  }
  for (uint16_t code : {11418, 11420, 11422, 11424}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(StgLocksCommand(ctx(), code, nullptr), 1);
  }
  for (size_t slot = 0; slot < kStgPointerSlotCount; ++slot)
    EXPECT_EQ(StgGetBlockPointer(&hand_.live(), slot), &live_table);
  // live_table dies with this body while the fixture lives on, so the live slots must not keep its
  // address until hand_ is destroyed.
  for (size_t slot = 0; slot < kStgPointerSlotCount; ++slot)
    StgSetBlockPointer(&hand_.live(), slot, nullptr);
}

TEST_F(LocksCommand, CopyLockValuesKeepsTheValuesUnderLock) {
  Set(kStgIdDefaultSource, 260);
  Set(kStgIdTdmMediaType, 5);
  Set(kStgIdNUPPOSTKind, 2);
  Set(kStgIdPrnMethod, 4);
  Set(kStgIdLockDstResolutionBoth, 9);
  Set(kStgIdColor, 2);
  // 77 differs from every source value above, so a write to this setting by code 312 would show.
  Set(kStgIdLock004Info, 77);
  EXPECT_EQ(StgLocksCommand(ctx(), 312, nullptr), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdLock001Info), 260u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdLock002Info), 5u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdLock003Info), 2u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdLock006Info), 4u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdLock007Info), 9u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdLock008Info), 2u);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdLock004Info), 77u);
  // Other codes pass on.
  EXPECT_EQ(StgLocksCommand(ctx(), 311, nullptr), 0);
  EXPECT_EQ(StgLocksCommand(ctx(), 9999, nullptr), 0);
}

}  // namespace
