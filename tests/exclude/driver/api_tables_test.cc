// Consistency of the status and capability tables generated from
// exclude/data, with a few rows checked as the interface describes them.
#include "exclude/driver/api_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/stg/item_table.h"
#include "platform/base/wstr.h"

namespace api_testing {
namespace {

// Both tables are walked with one index, and a row's code must follow from its place: low row i
// holds code i + 1, high row i holds kApiHighBase + i. The next test finds its rows by this
// arithmetic, so a code that is not offered keeps its row and is switched off there; leaving the
// row out would shift the ones after it.
TEST(StatusTable, RowsRunInOrderWithValidSettings) {
  for (size_t i = 0; i < kApiStatusLowRows + kApiStatusHighRows; ++i) {
    const bool low = i < kApiStatusLowRows;
    const ApiStatusEntry& row = low ? kApiStatusLow[i] : kApiStatusHigh[i - kApiStatusLowRows];
    const uint32_t code = low ? static_cast<uint32_t>(i + 1)
                              : static_cast<uint32_t>(kApiHighBase + i - kApiStatusLowRows);
    SCOPED_TRACE(code);
    EXPECT_EQ(row.code, code);
    EXPECT_LE(row.enabled, 1u);
    EXPECT_GE(row.version, 1u);
    EXPECT_LE(row.version, 3u);
    EXPECT_TRUE(row.main_setting == 0 || StgItemIndex(row.main_setting) >= 0);
    std::set<uint16_t> seen;
    bool ended = false;
    // The list has a fixed length and 0 ends it. After the first 0 each entry must be 0 too,
    // because a reader that stops there would miss a later setting.
    for (uint16_t id : row.related) {
      if (id == 0) {
        ended = true;
        continue;
      }
      EXPECT_FALSE(ended) << "a setting after the end of the list";
      EXPECT_GE(StgItemIndex(id), 0);
      EXPECT_TRUE(seen.insert(id).second);
    }
    // A code whose main setting is in its list names it first.
    if (row.main_setting != 0 && row.related[0] != 0 && seen.count(row.main_setting)) {
      EXPECT_EQ(row.related[0], row.main_setting);
    }
    // A handler only where the code has one.
    if ((row.handlers & kApiHasSet) == 0) {
      // The rule runs one way: a handler without its bit fails, while a bit without a handler
      // passes here.
      EXPECT_EQ(row.set, nullptr);
    }
    if ((row.handlers & kApiHasCheck) == 0) {
      EXPECT_EQ(row.check, nullptr);
    }
    if ((row.handlers & kApiHasGet) == 0) {
      EXPECT_EQ(row.get, nullptr);
    }
  }
}

TEST(StatusTable, RowsAsTheInterfaceDescribesThem) {
  const ApiStatusEntry& paper = kApiStatusLow[7 - 1];
  EXPECT_EQ(paper.version, 2u);
  EXPECT_EQ(paper.main_setting, 8);
  EXPECT_EQ(paper.related[0], 8);
  EXPECT_EQ(paper.related[1], 10);
  EXPECT_EQ(paper.related[2], 9);
  const ApiStatusEntry& method = kApiStatusLow[10 - 1];
  EXPECT_EQ(method.version, 3u);
  const uint16_t related[8] = {209, 202, 207, 208, 204, 206, 205, 953};
  // Compares the first eight entries at once, so their order counts as well as their presence.
  EXPECT_EQ(std::memcmp(method.related, related, sizeof related), 0);
  EXPECT_EQ(kApiStatusLow[37 - 1].enabled, 0u);
  EXPECT_EQ(kApiStatusLow[44 - 1].enabled, 0u);
  EXPECT_EQ(kApiStatusLow[36 - 1].handlers, 0);
  for (uint32_t get_only : {54u, 63u, 75u})
    EXPECT_EQ(kApiStatusLow[get_only - 1].handlers, kApiHasGet);
  EXPECT_EQ(kApiStatusLow[79 - 1].related[6], 696);
  EXPECT_EQ(kApiStatusHigh[258 - kApiHighBase].handlers, 0);
  EXPECT_EQ(kApiStatusHigh[262 - kApiHighBase].main_setting, 0);
  EXPECT_EQ(kApiStatusHigh[269 - kApiHighBase].main_setting, 133);
}

TEST(CapabilityTable, RowsRunInOrderWithTheirConditions) {
  for (size_t i = 0; i < kApiCapabilityLowRows; ++i) EXPECT_EQ(kApiCapabilityLow[i].id, i + 1);
  for (size_t i = 0; i < kApiCapabilityHighRows; ++i)
    EXPECT_EQ(kApiCapabilityHigh[i].id, kApiHighBase + i);
  EXPECT_EQ(kApiCapabilitySpecial[0].id, kApiSpecialCapability);
  // Totals over all three tables. They catch a data row that is well formed by itself but was
  // switched off, or gained or lost a condition or a routine.
  size_t disabled = 0, conditioned = 0, routines = 0;
  std::set<std::string> names;
  // The row is taken by reference because the lookup by name must return the address of this very
  // table row; with a copy that comparison would fail. Names must be unique for the same reason:
  // of two equal names the lookup could return just one.
  auto check = [&](const ApiCapabilityEntry& row) {
    SCOPED_TRACE(row.id);
    disabled += row.enabled == 0;
    conditioned += row.condition_setting != 0;
    EXPECT_TRUE(row.condition_setting == 0 || StgItemIndex(row.condition_setting) >= 0);
    EXPECT_TRUE(row.setting == 0 || StgItemIndex(row.setting) >= 0);
    // A disabled row never answers; only a name list has a width.
    if (row.enabled == 0) {
      EXPECT_EQ(row.routine, nullptr);
    }
    EXPECT_EQ(row.width != 0, row.form == ApiCapabilityForm::kNames);
    // A gate is a capability with an answer routine.
    if (row.gate != 0) {
      const ApiCapabilityEntry* gate = ApiCapabilityRowOf(row.gate);
      // A failed assertion leaves only this lambda. The loop goes on with the next row, but this
      // row's routine is then not counted, so the total at the end fails as well.
      ASSERT_NE(gate, nullptr);
      EXPECT_NE(gate->routine, nullptr);
    }
    ASSERT_NE(row.name, nullptr);
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(ApiCapabilityRowByName(row.name), &row);
    routines += row.routine != nullptr;
  };
  for (const auto& r : kApiCapabilityLow) check(r);
  for (const auto& r : kApiCapabilityHigh) check(r);
  for (const auto& r : kApiCapabilitySpecial) check(r);
  // Together with the three IDs named below, this total shows that no other capability is
  // disabled.
  EXPECT_EQ(disabled, 3u);
  EXPECT_EQ(conditioned, 17u);
  for (uint32_t id : {58u, 59u, 68u}) EXPECT_EQ(kApiCapabilityLow[id - 1].enabled, 0u);
  EXPECT_EQ(kApiCapabilityLow[8 - 1].condition_setting, 15u);
  EXPECT_EQ(kApiCapabilityLow[126 - 1].condition_setting, 543u);
  EXPECT_EQ(kApiCapabilityHigh[269 - kApiHighBase].condition_setting, 178u);
  // Every enabled ID has its answer routine.
  EXPECT_EQ(routines, 151u);
  EXPECT_EQ(ApiCapabilityRowByName("no-such-capability"), nullptr);
}

// Rows checked against the interface's description of their answers.
TEST(CapabilityTable, RoutineArgumentsAsTheInterfaceDescribesThem) {
  struct Case {
    uint32_t id;
    const char* name;
    uint16_t setting, width;
    int32_t mode;
    uint32_t gate;
    ApiCapabilityForm form;
  };
  using F = ApiCapabilityForm;
  const Case cases[] = {
      {2, "sources", 13, 0, 0, 0, F::kU32List},
      {3, "source-names", 13, 24, 0, 0, F::kNames},
      {6, "output-trays", 53, 0, 0, 0, F::kU32List},
      {12, "paper-extents", 0, 0, 0, 0, F::kPairList},
      {13, "custom-max", 0, 0, 0, 0, F::kU16Pair},
      {17, "max-copies", 0, 0, 0, 0, F::kValue},
      {80, "job-complete", 530, 0, 3, 0, F::kValue},  // flags 3
      {107, "colours", 15, 0, 0, 8, F::kU32List},
      {110, "margin-overlap", 80, 0, 1, 108, F::kValue},
      {124, "custom-max-32", 0, 0, 0, 0, F::kI32Pair},
      {127, "media-type-long-names", 54, 260, 0, 0, F::kNames},
      {267, "print-macro-names", 177, 64, 0, 0, F::kNames},   // option-string table
      {279, "icm-intent-names", 132, 64, 1, 276, F::kNames},  // option key
      {kApiSpecialCapability, "colour-machine", 234, 0, 0, 0, F::kValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup takes an ID from any of the three tables: 2 comes from the low one, 279 from the
    // high one, and the special capability from its own.
    const ApiCapabilityEntry* row = ApiCapabilityRowOf(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, c.name);
    EXPECT_EQ(row->setting, c.setting);
    EXPECT_EQ(row->width, c.width);
    EXPECT_EQ(row->mode, c.mode);
    EXPECT_EQ(row->gate, c.gate);
    EXPECT_EQ(row->form, c.form);
    EXPECT_NE(row->routine, nullptr);
  }
}

TEST(OptionStringTable, RowsAndTheirTexts) {
  std::set<uint16_t> codes;
  std::set<uint32_t> strings;
  for (const ApiOptionString& row : kApiOptionStrings) {
    EXPECT_NE(row.code, 0);
    EXPECT_NE(row.string_id, 0);
    EXPECT_TRUE(codes.insert(row.code).second) << row.code;
    // Unlike the codes, string IDs may repeat, so the result of the insert is not checked. The set
    // then holds each text to look for once.
    strings.insert(row.string_id);
  }
  EXPECT_EQ(kApiOptionStrings[0].code, 2284);
  EXPECT_EQ(kApiOptionStrings[0].string_id, 261);
  EXPECT_EQ(kApiOptionStrings[kApiOptionStringRows - 1].code, 2001);
  EXPECT_EQ(kApiOptionStrings[kApiOptionStringRows - 1].string_id, 13376);
  // Two load-share options share one text.
  EXPECT_EQ(kApiOptionStrings[30].code, 2669);
  EXPECT_EQ(kApiOptionStrings[33].code, 2672);
  EXPECT_EQ(kApiOptionStrings[30].string_id, kApiOptionStrings[33].string_id);
  // Every string the table names, and string 204, has a text in both
  // resource texts of the demo printer.
  strings.insert(204);
  for (const char* file : {"strings_us.txt", "strings_jp.txt"}) {
    SCOPED_TRACE(file);
    std::ifstream in(std::filesystem::path(TAVO_SAMPLES_RES_DIR) / file);
    ASSERT_TRUE(in.good());
    std::set<uint32_t> have;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string keyword;
      uint32_t id = 0;
      // Lines whose second word is not a number fail the read and are passed over, as are lines
      // with another keyword. An ID is thus counted as present only if a STRING line defines it.
      if (words >> keyword >> id && keyword == "STRING") have.insert(id);
    }
    for (uint32_t id : strings) EXPECT_EQ(have.count(id), 1u) << id;
  }
}

// The member names the data files give beside the numbers are the item
// table's names of those settings.
TEST(ApiDataFiles, MemberNamesMatchTheItemTable) {
  for (const char* file : {"status_rows.txt", "capability_rows.txt"}) {
    SCOPED_TRACE(file);
    std::ifstream in(std::filesystem::path(TAVO_API_DATA_DIR) / file);
    ASSERT_TRUE(in.good());
    const bool status = std::string(file) == "status_rows.txt";
    size_t named = 0;
    for (std::string line; std::getline(in, line);) {
      const size_t hash = line.find('#');
      // Skips comment lines, which start with the hash, and rows without a hash, which give no
      // member name to compare.
      if (line.empty() || hash == 0 || hash == std::string::npos) continue;
      std::istringstream words(line.substr(0, hash));
      // Status rows name their main setting (fourth), capability rows the
      // setting their routine asks about (fifth).
      std::string id, enabled, third, fourth, routine, fifth;
      // The fourth column is read as text because its meaning depends on the file: the main
      // setting's number in a status row, the routine in a capability row. There the setting
      // follows as the fifth column, so one more word is read.
      words >> id >> enabled >> third >> fourth;
      if (!status) {
        routine = fourth;
        words >> fifth;
      }
      // A row that carries a name must have a number in this column; std::stoul throws on other
      // text and the test fails.
      const uint32_t setting = static_cast<uint32_t>(std::stoul(status ? fourth : fifth));
      const WCHAR* member = StgGetMemberName(StgGetStaticContext(), setting);
      ASSERT_NE(member, nullptr) << line;
      std::string name = line.substr(hash + 1);
      // Only leading spaces are dropped. A space or carriage return after the name in the data
      // file makes the comparison fail.
      name.erase(0, name.find_first_not_of(' '));
      EXPECT_EQ(Utf16ToUtf8(member), name) << line;
      ++named;
    }
    // Guards against passing on nothing: if the file's layout changed and its rows were all
    // skipped, no comparison would have run.
    EXPECT_GT(named, 10u);
  }
}

}  // namespace
}  // namespace api_testing
