// The status handlers in the status table, the record sizes and the switch
// table generated from exclude/data, with rows checked as the interface
// describes them.
#include "exclude/status/api_status_tables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/stg/item_table.h"
#include "exclude/driver/api_tables.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_document.h"
#include "platform/base/wstr.h"

namespace api_testing {
namespace {

const ApiStatusEntry& Row(uint32_t code) {
  return code < kApiHighBase ? kApiStatusLow[code - 1] : kApiStatusHigh[code - kApiHighBase];
}

TEST(StatusHandlers, TheDocumentCodesHaveAllThree) {
  for (uint32_t code : {1u,  2u,  3u,  4u,  5u,  6u,  9u,  22u, 23u, 24u,
                        25u, 27u, 29u, 30u, 31u, 32u, 33u, 34u, 35u, 38u}) {
    SCOPED_TRACE(code);
    EXPECT_NE(Row(code).set, nullptr);
    EXPECT_NE(Row(code).check, nullptr);
    EXPECT_NE(Row(code).get, nullptr);
  }
  // Which handler: the job actions store their word, the file, resolution
  // and planes have their own; the shared checks where the table puts them.
  EXPECT_EQ(Row(29).set, &ApiSetJobAction);
  EXPECT_EQ(Row(9).set, &ApiSetSingleValue);
  EXPECT_EQ(Row(1).set, &ApiSetSettingsFile);
  EXPECT_EQ(Row(34).get, &ApiGetResolution);
  EXPECT_EQ(Row(35).check, &ApiCheckColourPlanes);
  for (uint32_t code : {1u, 16u, 17u, 26u, 34u, 59u, 66u})
    EXPECT_EQ(Row(code).check, &ApiStatusOpenCheck) << code;
  for (uint32_t code : {15u, 18u, 20u, 21u, 51u})
    EXPECT_EQ(Row(code).check, &ApiStatusSwitchCheck) << code;
}

TEST(StatusRecordSizes, VersionsRunUpwardWithTheirLevels) {
  std::set<uint32_t> codes;
  for (const ApiStatusRecordSize& row : kApiStatusRecordSizes) {
    SCOPED_TRACE(row.code);
    EXPECT_TRUE(codes.insert(row.code).second);
    EXPECT_EQ(row.versions[0].size, 0u);
    EXPECT_EQ(row.versions[0].level, 0);
    // Every version the table row knows has a size, and none beyond (code
    // 56's first version has size 0 at level 0).
    const uint32_t last = Row(row.code).version;
    for (uint32_t v = 1; v < kApiRecordVersions; ++v) {
      const bool known = row.versions[v].level != 0 || row.versions[v].size != 0;
      EXPECT_EQ(known, v <= last && !(row.code == 56 && v == 1)) << v;
      if (v > 1 && known) {
        EXPECT_GE(row.versions[v].level, row.versions[v - 1].level);
      }
    }
  }
}

TEST(StatusRecordSizes, RowsAsTheInterfaceDescribesThem) {
  struct Case {
    uint32_t code, version, size;
    int32_t level;
  };
  const Case cases[] = {
      {7, 2, 32, 12},
      {8, 3, 32, 12},
      {10, 1, 392, 1},
      {10, 3, 484, 14},
      {16, 2, 412, 3},
      {47, 1, 104, 8},
      {56, 1, 0, 0},
      {56, 2, 824, 11},
      {67, 2, 40, 15},
      // Past the last version, and version 0: size 0, level 0.
      {7, 3, 0, 0},
      {16, 0, 0, 0},
      {9, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + "." + std::to_string(c.version));
    const ApiRecordVersion v = ApiRecordVersionOf(c.code, c.version);
    EXPECT_EQ(v.size, c.size);
    EXPECT_EQ(v.level, c.level);
  }
  // The sizes a record has: versioned codes from the table (0 is the
  // driver's version), the settings file 824, every other code 32.
  EXPECT_EQ(ApiDocumentedRecordSize(10, 0), 484u);
  EXPECT_EQ(ApiDocumentedRecordSize(10, 2), 408u);
  EXPECT_EQ(ApiDocumentedRecordSize(1, 0), 824u);
  EXPECT_EQ(ApiDocumentedRecordSize(35, 1), 32u);
}

TEST(StatusSwitches, EveryRowNamesASettingOfItsCode) {
  std::set<uint32_t> codes;
  for (const ApiStatusSwitch& s : kApiStatusSwitches) {
    SCOPED_TRACE(s.code);
    EXPECT_TRUE(codes.insert(s.code).second);
    EXPECT_LE(s.flags, 3u);
    EXPECT_GE(StgItemIndex(s.setting), 0);
    // The switch is the first of the code's related settings, and its main
    // setting where it has one.
    if (Row(s.code).main_setting != 0) {
      EXPECT_EQ(Row(s.code).main_setting, s.setting);
    }
    EXPECT_EQ(Row(s.code).related[0], s.setting);
  }
  const ApiStatusSwitch* row = nullptr;
  EXPECT_EQ(ApiFindStatusSwitch(12, &row), 65u);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->flags, 3u);
  EXPECT_EQ(ApiFindStatusSwitch(13, &row), 64u);
  EXPECT_EQ(row->flags, 2u);
  EXPECT_EQ(ApiFindStatusSwitch(262), 176u);
  EXPECT_EQ(ApiFindStatusSwitch(9, &row), 0u);
  EXPECT_EQ(row, nullptr);
}

// The member names beside the switch settings are the item table's.
TEST(StatusSwitches, MemberNamesMatchTheItemTable) {
  // Appended in place: gcc 12 at -O1 takes a temporary chain for an
  // overflow of the short-string buffer (a false -Wstringop-overflow).
  std::string path = TAVO_API_DATA_DIR;
  path.append("/status_switches.txt");
  std::ifstream in(path);
  ASSERT_TRUE(in.good());
  size_t named = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t hash = line.find('#');
    if (line.empty() || hash == 0 || hash == std::string::npos) continue;
    std::istringstream words(line.substr(0, hash));
    uint32_t code = 0, setting = 0;
    words >> code >> setting;
    const WCHAR* member = StgGetMemberName(StgGetStaticContext(), setting);
    ASSERT_NE(member, nullptr) << line;
    std::string name = line.substr(hash + 1);
    name.erase(0, name.find_first_not_of(' '));
    EXPECT_EQ(Utf16ToUtf8(member), name) << line;
    ++named;
  }
  EXPECT_EQ(named, kApiStatusSwitchRows);
}

}  // namespace
}  // namespace api_testing
