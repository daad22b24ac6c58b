/*
 * Pins the read-only setting tables to written-out rows and checks them against one another. Small
 * helpers turn a table row, a span of IDs or an item's value list into vectors, so that a whole
 * row is compared in one expectation. Chosen rows are compared with literals first; a later test
 * walks the entire known-values table and looks each ID up in the item table. ID groups, free-size
 * ranges, model texts and feature bits follow, and only the feature bit test changes shared state,
 * through overrides that it clears before and after.
 */
#include "common/stg/static_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"

namespace {

// A missing row becomes an empty vector, so it fails a comparison with an expected list instead of
// being dereferenced.
std::vector<uint32_t> Values(const StgKnownValues* row) {
  return row == nullptr ? std::vector<uint32_t>{}
                        : std::vector<uint32_t>(row->values, row->values + row->count);
}

// Both ends are included: Range(17, 19) gives 17, 18, 19, and b below a gives an empty vector.
std::vector<uint32_t> Range(uint32_t a, uint32_t b) {
  std::vector<uint32_t> v;
  for (uint32_t i = a; i <= b; ++i) v.push_back(i);
  return v;
}

std::vector<uint32_t> Cat(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Stored values of the first section of a row's value list.
std::vector<uint32_t> ListValues(uint32_t id) {
  std::vector<uint32_t> v;
  // The index is used unchecked, so the ID must be in the item table.
  const StgItemDef& def = kStgItemDefs[StgItemIndex(id)];
  // An item without a list yields an empty vector; otherwise option code 0 ends the section.
  for (const StgValuePair* p = def.values; p != nullptr && p->option_code != 0; ++p)
    v.push_back(p->value);
  return v;
}

TEST(StaticTables, ResolutionTable) {
  const StgResolution* rows = StgGetResolutionTable();
  const uint16_t expected[][2] = {{6, 200},  {1, 300},  {2, 400},  {3, 600},   {4, 1200},
                                  {5, 2400}, {17, 600}, {18, 600}, {19, 600},  {33, 150},
                                  {34, 300}, {35, 300}, {36, 600}, {37, 1200}, {20, 600}};
  for (size_t i = 0; i < kStgResolutionCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].code, expected[i][0]);
    EXPECT_EQ(rows[i].x_dpi, expected[i][1]);
    EXPECT_EQ(rows[i].y_dpi, expected[i][1]);
  }
  // One more row must follow the counted ones, with code 0 as the end mark.
  EXPECT_EQ(rows[kStgResolutionCount].code, 0);
}

TEST(StaticTables, KnownValuesTellingRows) {
  const std::vector<uint32_t> dpi = {150, 200, 300, 400, 600, 1200, 2400};
  struct Case {
    uint32_t id;
    std::vector<uint32_t> values;
  };
  // Vectors compare element by element, so the order within a row is pinned as well as its
  // content. Characters stand for their codes: '!' is 33 and 'A' is 65.
  const Case cases[] = {
      {14, dpi},
      {17, dpi},
      {38, dpi},
      {39, dpi},
      {36, {0, 1}},
      {87, Range(0, 3)},
      {91, Cat(Range(1, 11), Range(16, 20))},
      {94, Cat(Range(0, 3), Range(17, 22))},
      {169, Range(0, 18)},
      {170, Range(0, 18)},
      {171, {0, 1}},
      {242, {0, 1}},
      {243, {0, 1}},
      {120, Cat(Cat(Range(0, 3), Range(17, 19)), Cat(Cat(Range(33, 35), Range(49, 51)), {66}))},
      {121, {0, '!', '"', '1', '2', 'A', 'B', 'C', 'D'}},
      {128, {0, 1}},
      {689, Range(0, 10)},
      {704, {0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Values(StgFindKnownValues(c.id)), c.values);
  }
  EXPECT_EQ(StgFindKnownValues(1018)->count, 2043u);
  for (uint32_t id = 10175; id <= 10206; ++id) {
    SCOPED_TRACE(id);
    // The literal length is needed beside the comparison below: the row and the item's list could
    // otherwise shrink together unnoticed.
    ASSERT_EQ(StgFindKnownValues(id)->count, 186u);
    EXPECT_EQ(Values(StgFindKnownValues(id)), ListValues(id));
  }
  for (uint32_t id = 10207; id <= 10238; ++id) {
    SCOPED_TRACE(id);
    ASSERT_EQ(StgFindKnownValues(id)->count, 74u);
    EXPECT_EQ(Values(StgFindKnownValues(id)), ListValues(id));
  }
}

TEST(StaticTables, IsValidSettingValue) {
  struct Case {
    uint32_t id;
    uint64_t value;
    int expected;
  };
  // 0x100000258 is 600 plus 2^32, so a check that cut the value to 32 bits would wrongly accept it
  // for 38. For 91, 16 is listed while 12 falls in the gap between 11 and 16.
  const Case cases[] = {{38, 600, 1},         {38, 500, 0}, {40, 1, 0},  {0, 0, 0},
                        {91, 16, 1},          {91, 12, 0},  {722, 8, 1}, {722, 3, 0},
                        {38, 0x100000258, 0}, {10175, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.value);
    EXPECT_EQ(StgIsValidSettingValue(c.id, c.value), c.expected);
  }
}

// Every row names a setting once, in ID order, with distinct values that fit
// its member, and rows with a value list offer only listed values.
TEST(StaticTables, KnownValuesAreConsistentWithTheItemTable) {
  const StgKnownValues* rows = StgGetKnownValuesTable();
  size_t n = 0;
  uint32_t last = 0;
  for (; rows[n].id != 0; ++n) {
    const StgKnownValues& row = rows[n];
    SCOPED_TRACE(row.id);
    // Strictly greater than the previous ID rules out both a wrong order and a repeated row;
    // starting from 0 works because ID 0 ends the table.
    EXPECT_GT(row.id, last);
    last = row.id;
    const int index = StgItemIndex(row.id);
    // Must hold before the index is used on the next line and again inside ListValues.
    ASSERT_GE(index, 0);
    const StgItemDef& def = kStgItemDefs[index];
    const uint32_t code = StgTypeCode(def.type);
    ASSERT_TRUE(code >= 1 && code <= 6) << "known values for a non-numeric setting";
    // Codes 1 and 2 are signed, so their largest plain value is half the unsigned range; codes 3
    // and 6 take the full 32 bits.
    const uint64_t limit = code == 1   ? 0x7f
                           : code == 2 ? 0x7fff
                           : code == 4 ? 0xff
                           : code == 5 ? 0xffff
                                       : 0xffffffff;
    ASSERT_GT(row.count, 0u);
    std::set<uint32_t> seen;
    const std::vector<uint32_t> listed = ListValues(row.id);
    for (uint32_t v : Values(&row)) {
      // tdmWmKind, a signed byte, lists its kind 128 as the byte stored.
      if (row.id == kStgIdWmKind && v == 0x80) {
        EXPECT_EQ(code, 1u);
      } else {
        EXPECT_LE(v, limit) << v;
      }
      EXPECT_TRUE(seen.insert(v).second) << v;
      // 94 also takes the stapling duplex kinds 17-22 that its list does
      // not offer.
      if (!listed.empty() && row.id != 94) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), v), listed.end()) << v;
      }
    }
  }
  EXPECT_EQ(n, kStgKnownValueRowCount);
  EXPECT_EQ(rows[n].count, 0u);
  EXPECT_EQ(StgFindKnownValues(0), nullptr);
}

TEST(StaticTables, IdGroups) {
  size_t count = 0;
  const StgIdGroup* groups = StgGetIdGroupTable(&count);
  // The 14 rows are 13 groups and an end row with marker 0, which is why index 13 gives null
  // further down although the row exists.
  EXPECT_EQ(count, 14u);
  EXPECT_EQ(groups[13].marker, 0);
  EXPECT_EQ(groups[13].count, 0u);
  const size_t sizes[] = {3, 6, 6, 5, 5, 13, 32, 128, 64, 2, 2, 1, 1};
  for (size_t n = 0; n < 13; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(StgGetIdGroupByIndex(n), &groups[n]);
    EXPECT_EQ(groups[n].marker, 0xffff);
    EXPECT_EQ(groups[n].count, sizes[n]);
    for (uint32_t i = 0; i < groups[n].count; ++i)
      EXPECT_GE(StgItemIndex(groups[n].ids[i]), 0) << groups[n].ids[i];
  }
  EXPECT_EQ(StgGetIdGroupByIndex(13), nullptr);
  EXPECT_EQ(std::vector<uint32_t>(groups[12].ids, groups[12].ids + 1), std::vector<uint32_t>{20});
  // Two runs of 64 IDs each make up the 128; the gap between them includes 10110, which belongs to
  // neither this group nor the next.
  EXPECT_EQ(std::vector<uint32_t>(groups[7].ids, groups[7].ids + 128),
            Cat(Range(10046, 10109), Range(10290, 10353)));
  EXPECT_EQ(std::vector<uint32_t>(groups[8].ids, groups[8].ids + 64), Range(10111, 10174));

  struct Case {
    size_t group;
    uint32_t id;
    int expected;
  };
  // 10045 and 10046 are neighbours on either side of the border between groups 6 and 7. Index 13
  // is the end row and 99 lies past the table; both must answer 0.
  const Case cases[] = {{0, 17, 1},    {0, 18, 0},    {2, 10009, 1}, {2, 10010, 0}, {5, 10355, 1},
                        {6, 10045, 1}, {6, 10046, 0}, {7, 10290, 1}, {13, 17, 0},   {99, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.group << " " << c.id);
    EXPECT_EQ(StgIsIdInGroup(c.group, c.id), c.expected);
  }
}

TEST(StaticTables, FreeSizeRangesAndSmallTables) {
  const StgFreeSizeRange* r = StgGetFreeSizeRangeTable();
  EXPECT_EQ(r[0].tray, 4);
  EXPECT_EQ(r[0].orientation, 2);
  EXPECT_EQ(r[1].limits[0][0], 20410u);
  EXPECT_EQ(r[1].limits[3][1], 3312u);
  EXPECT_EQ(r[3].tray, 11);
  EXPECT_EQ(r[3].limits[1][1], 6046u);
  for (size_t i = 0; i < kStgFreeSizeRangeCount; ++i) EXPECT_EQ(r[i].kind, 3);
  EXPECT_EQ(r[kStgFreeSizeRangeCount].kind, 0);
  // The end mark is already the first row here, so this table is empty; the same goes for the
  // alias table below.
  EXPECT_EQ(StgGetModelFreeSizeRangeTable()[0].kind, 0);
  EXPECT_EQ(StgGetValueAliasTable()[0].option_code, 0);

  EXPECT_EQ(std::strlen(StgGetModelText(0)), kStgModelTextChars);
  EXPECT_EQ(std::strlen(StgGetModelText(1)), kStgModelTextChars);
  // Compares addresses, not characters: index 7 must give the very text of index 1.
  EXPECT_EQ(StgGetModelText(7), StgGetModelText(1));
}

TEST(StaticTables, FeatureBits) {
  // Overrides left by an earlier test would change the answers below.
  stg_test::ClearFeatureOverrides();
  EXPECT_TRUE(StgTestFeatureBit(11));
  EXPECT_FALSE(StgTestFeatureBit(15));
  EXPECT_FALSE(StgTestFeatureBit15());
  // Bit numbers such as -1 and 64 must be answered without a shift by that amount, which C++
  // leaves undefined for a 64-bit word.
  for (int bit : {-1, 37, 64, 1000}) EXPECT_FALSE(StgTestFeatureBit(bit)) << bit;
  stg_test::OverrideFeatureBit(15, true);
  EXPECT_TRUE(StgTestFeatureBit15());
  stg_test::ClearFeatureOverrides();
}

}  // namespace
