#include "common/stg/pjl_command_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/stg/item_table.h"

namespace {

const ApiCommandDef* Row(const char* name) {
  const ApiCommandTable* table = ApiGetBuiltinCommandTable();
  for (uint64_t i = 0; i < table->count; ++i)
    if (std::strcmp(table->rows[i].name, name) == 0) return &table->rows[i];
  return nullptr;
}

// The words of a row's value list, in order.
std::vector<std::string> Words(const ApiCommandDef* row) {
  std::vector<std::string> words;
  for (uint64_t i = 0; i < row->values.count; ++i) words.push_back(row->values.entries[i].name);
  return words;
}

bool IsSetting(uint64_t id) { return id <= 0xffff && StgItemIndex(static_cast<uint32_t>(id)) >= 0; }

// The table as data: 37 rows with unique names, every setting a real one
// (or the booklet slot), masks and kinds known, each row's values where its
// flags say, every condition and dependency naming a real setting, and a
// hidden word always repeating an earlier word of its list.
TEST(PjlCommandTable, IsConsistent) {
  const ApiCommandTable* table = ApiGetBuiltinCommandTable();
  ASSERT_EQ(table->count, kApiFixedCommandCount);
  std::set<std::string> names;
  for (uint64_t i = 0; i < table->count; ++i) {
    const ApiCommandDef& row = table->rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_TRUE(IsSetting(row.setting_id) || row.setting_id == kApiBookletSlotId);
    EXPECT_EQ(row.sub_key, 0u);
    EXPECT_NE(row.mask, 0u);
    EXPECT_EQ(row.mask & ~uint64_t{7}, 0u);
    EXPECT_TRUE(row.kind == kApiKindList || row.kind == kApiKindOnOff ||
                row.kind == kApiKindNumber || row.kind == kApiKindText);
    EXPECT_EQ(row.dependencies, nullptr);  // no row links settings of its own
    EXPECT_EQ(row.condition, nullptr);
    EXPECT_EQ(row.flags & kApiRowTryByApplying, 0u);
    const bool described = (row.flags & kApiRowDescriptionDriven) != 0;
    EXPECT_NE(described, (row.flags & kApiRowTableDriven) != 0);
    EXPECT_EQ(described, row.values.count == 0);
    EXPECT_EQ(row.values.count == 0, row.values.entries == nullptr);
    if (row.limits_condition != nullptr) {
      EXPECT_EQ(row.kind, kApiKindNumber);
    }
    std::set<std::string> seen;
    for (uint64_t e = 0; e < row.values.count; ++e) {
      const ApiCommandValue& entry = row.values.entries[e];
      SCOPED_TRACE(entry.name);
      EXPECT_NE(std::strlen(entry.name), 0u);
      if ((entry.flags & kApiValueHidden) != 0) {
        EXPECT_EQ(seen.count(entry.name), 1u);
      }
      seen.insert(entry.name);
      for (const StgConditionTerm* t : {entry.condition, entry.dependencies})
        for (; t != nullptr; t = t->next) EXPECT_TRUE(IsSetting(t->setting_id)) << t->setting_id;
    }
  }
  // Rows naming the same list share it, so the settings core's list count
  // by address answers for each.
  EXPECT_EQ(Row("TRAYPAPER1")->values.entries, Row("TRAYPAPER3")->values.entries);
  EXPECT_EQ(Row("MEDIATYPE")->values.entries, Row("MULTIPAPERMEDIA")->values.entries);
  EXPECT_EQ(Row("SRCRESOLUTIONW")->values.entries, Row("DSTRESOLUTIONH")->values.entries);

  const ApiRequiredCommands* required = ApiGetRequiredCommands();
  ASSERT_EQ(required->count, 4u);
  EXPECT_EQ(std::vector<uint16_t>(required->setting_ids, required->setting_ids + 4),
            (std::vector<uint16_t>{8, 7, 46, 13}));
  for (uint64_t i = 0; i < required->count; ++i) {
    const ApiCommandDef* row = nullptr;
    for (uint64_t r = 0; r < table->count; ++r)
      if (table->rows[r].setting_id == required->setting_ids[i]) row = &table->rows[r];
    ASSERT_NE(row, nullptr) << required->setting_ids[i];
    EXPECT_NE(row->mask & kApiMaskCommand, 0u);
  }
  const ApiCommandIdMap* map = ApiGetCommandIdMap();
  ASSERT_EQ(map->count, 1u);
  EXPECT_EQ(map->pairs[0].from, 61);
  EXPECT_EQ(map->pairs[0].to, 119);
}

// A few rows against the table as the interface documents it.
TEST(PjlCommandTable, RowsAsGiven) {
  const struct {
    const char* name;
    uint64_t setting, flags, mask, kind, count;
    const char* first_word;
    uint64_t first_value;
  } cases[] = {
      {"OUTBIN", 53, kApiRowTableDriven, 3, kApiKindList, 7, "INNER", 13},
      {"MEMORYSIZE", 10012, kApiRowDescriptionDriven, 4, kApiKindList, 0, nullptr, 0},
      {"USERCODE", 203, kApiRowDescriptionDriven, 4, kApiKindText, 0, nullptr, 0},
      {"TRAYPAPER2", 10176, kApiRowTableDriven, 4, kApiKindList, 15, "NONE", 0},
      {"MULTIPAPER", 10203, kApiRowTableDriven, 4, kApiKindList, 16, "NONE", 0},
      {"APLPAGESIZE", 8, kApiRowTableDriven, 1, kApiKindList, 15, "A3", 8},
      {"PAPER", 46, kApiRowTableDriven, 3, kApiKindList, 26, "SAME", 1024},
      {"COPIES", 12, kApiRowDescriptionDriven, 1, kApiKindNumber, 0, nullptr, 0},
      {"BINDING", 94, kApiRowBinding, 1, kApiKindList, 9, "LEFT", 3},
      {"NUP", 92, kApiRowTableDriven, 1, kApiKindList, 20, "2IN1P1", 1},
      {"DSTRESOLUTIONW", 38, kApiRowTableDriven, 1, kApiKindList, 3, "600", 600},
      {"BOOKLET", 724, kApiRowBooklet, 1, kApiKindList, 3, "BOOKLETF", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ApiCommandDef* row = Row(c.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->setting_id, c.setting);
    EXPECT_EQ(row->flags, c.flags);
    EXPECT_EQ(row->mask, c.mask);
    EXPECT_EQ(row->kind, c.kind);
    EXPECT_EQ(row->values.count, c.count);
    if (c.first_word != nullptr) {
      EXPECT_STREQ(row->values.entries[0].name, c.first_word);
      EXPECT_EQ(row->values.entries[0].value, c.first_value);
    }
  }
  // Table order: the first and the last row.
  EXPECT_STREQ(ApiGetBuiltinCommandTable()->rows[0].name, "OUTBIN");
  EXPECT_STREQ(ApiGetBuiltinCommandTable()->rows[36].name, "BOOKLET");

  EXPECT_EQ(Words(Row("TRAY")),
            (std::vector<std::string>{"ALL", "TRAY1", "TRAY2", "MULTI", "LCT"}));
  const ApiCommandValue& lct = Row("TRAY")->values.entries[4];
  ASSERT_NE(lct.condition, nullptr);
  EXPECT_EQ(lct.condition->setting_id, 10018u);
  EXPECT_EQ(lct.condition->value, 1u);

  // N-up words set 56 and the layout count; OFF is not stored and clears 56.
  const ApiCommandDef* nup = Row("NUP");
  const ApiCommandValue& r16 = nup->values.entries[18];
  EXPECT_STREQ(r16.name, "16IN1R");
  ASSERT_NE(r16.dependencies, nullptr);
  ASSERT_NE(r16.dependencies->next, nullptr);
  EXPECT_EQ(r16.dependencies->setting_id, 56u);
  EXPECT_EQ(r16.dependencies->next->setting_id, 91u);
  EXPECT_EQ(r16.dependencies->next->value, 19u);
  EXPECT_EQ(r16.dependencies->next->next, nullptr);
  const ApiCommandValue& off = nup->values.entries[19];
  EXPECT_EQ(off.flags, kApiValueNotStored);
  EXPECT_EQ(off.dependencies->value, 0u);
  EXPECT_EQ(nup->values.entries[2].flags, kApiValueHidden);

  // The hidden custom sizes of the output paper: 384 to 393.
  const ApiCommandDef* paper = Row("PAPER");
  for (uint64_t i = 16; i < 26; ++i) {
    EXPECT_STREQ(paper->values.entries[i].name, "CUSTOM");
    EXPECT_EQ(paper->values.entries[i].value, 384 + (i - 16));
    EXPECT_EQ(paper->values.entries[i].flags, kApiValueHidden);
  }
  // Scale rows list their limits only while the scale type is 1.
  for (const char* name : {"PAPERSCALEH", "PAPERSCALEW"}) {
    const StgConditionTerm* limits = Row(name)->limits_condition;
    ASSERT_NE(limits, nullptr) << name;
    EXPECT_EQ(limits->setting_id, 87u);
    EXPECT_EQ(limits->value, 1u);
  }
  EXPECT_EQ(Row("COPIES")->limits_condition, nullptr);
}

// The settings core's list count by address: every list as given, except
// the booklet row's, and nothing for an address inside a list.
TEST(PjlCommandTable, ValueListCounts) {
  ApiSetCommandTable(ApiGetBuiltinCommandTable());
  EXPECT_EQ(ApiGetValueListCount(Row("NUP")->values.entries), 20u);
  EXPECT_EQ(ApiGetValueListCount(Row("TRAYPAPER3")->values.entries), 15u);
  EXPECT_EQ(ApiGetValueListCount(Row("BOOKLET")->values.entries), 0u);
  EXPECT_EQ(ApiGetValueListCount(Row("NUP")->values.entries + 1), 0u);
  ApiSetCommandTable(nullptr);
}

}  // namespace
