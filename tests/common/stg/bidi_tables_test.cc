/*
 * Checks constant tables that translate device codes into setting ids or values. One test looks at
 * their structure: row counts, unique codes and the fixed distance between the tray columns. The
 * other compares chosen rows with literal numbers, which catches a change that keeps the structure
 * intact.
 */
#include "common/stg/bidi_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/stg/item_table.h"

namespace {

// A result of 0 ends a table, so no real row may carry that result.
size_t Rows(const StgBidiCodeRow* t) {
  size_t n = 0;
  while (t[n].result != 0) ++n;
  return n;
}

// The tables as data: sizes as given, codes unique, every tray column naming
// settings of the item table in the same slot of its run.
TEST(BidiTables, AreConsistent) {
  const struct {
    const char* name;
    const StgBidiCodeRow* table;
    size_t rows;
  } tables[] = {
      {"installed", StgGetBidiTrayInstalledTable(), 12},
      {"orient", StgGetBidiTrayOrientTable(), 12},
      {"paper", StgGetBidiTrayPaperTable(), 12},
      {"media", StgGetBidiTrayMediaTable(), 12},
      {"lock", StgGetBidiTrayLockTable(), 12},
      {"value", StgGetBidiTrayValueTable(), 12},
      {"paper1", StgGetBidiPaperTable(), 55},
      {"paper2", StgGetBidiPaper2Table(), 29},
      {"media codes", StgGetBidiMediaTable(), 45},
      {"options", StgGetBidiValueTable(), 6},  // the library's three, the demo device's three
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(Rows(t.table), t.rows);
    std::set<uint32_t> codes;
    // The insertion reports false for a code already in the set, which makes a duplicate fail.
    for (size_t i = 0; i < Rows(t.table); ++i) EXPECT_TRUE(codes.insert(t.table[i].code).second);
  }
  // The order matters: position c in this array is the multiple of 32 expected between the ids
  // below.
  const StgBidiCodeRow* columns[] = {StgGetBidiTrayInstalledTable(), StgGetBidiTrayOrientTable(),
                                     StgGetBidiTrayPaperTable(), StgGetBidiTrayMediaTable(),
                                     StgGetBidiTrayLockTable()};
  for (size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(std::to_string(columns[0][i].code));
    for (size_t c = 0; c < 5; ++c) {
      EXPECT_EQ(columns[c][i].code, columns[0][i].code);
      // For code 101 the lock column, c = 4, holds 10268, so the installed column must hold 10268
      // - 128 = 10140.
      EXPECT_EQ(columns[c][i].result, columns[0][i].result + 32 * c);
      // A negative index would mean that the item table has no such setting.
      EXPECT_GE(StgItemIndex(columns[c][i].result), 0);
    }
  }
  for (const StgBidiCodeRow* options = StgGetBidiValueTable(); options->result != 0; ++options)
    EXPECT_GE(StgItemIndex(options->result), 0) << options->code;
  // The model tables start with their end mark, so they are empty.
  for (auto* model : {StgGetBidiModelTrayInstalledTable(), StgGetBidiModelTrayOrientTable(),
                      StgGetBidiModelTrayPaperTable(), StgGetBidiModelTrayMediaTable(),
                      StgGetBidiModelTrayLockTable(), StgGetBidiModelTrayValueTable()})
    EXPECT_EQ(model[0].result, 0);
  size_t n = 0;
  const uint32_t* priority = StgGetBidiTrayPriority(&n);
  EXPECT_EQ(n, 19u);
  // As many distinct values as entries means that no tray is listed twice.
  EXPECT_EQ(std::set<uint32_t>(priority, priority + n).size(), n);
}

// A few rows against the tables as they are given.
TEST(BidiTables, RowsAsGiven) {
  // The row is a position and not the code: in the media table row 22 holds code 22, but row 44
  // holds code 45.
  const struct {
    const char* name;
    const StgBidiCodeRow* table;
    size_t row;
    uint32_t code;
    uint16_t result;
  } cases[] = {
      {"first tray", StgGetBidiTrayInstalledTable(), 0, 3, 10111},
      {"tray 12 shares tray 4's field", StgGetBidiTrayInstalledTable(), 2, 12, 10112},
      {"last lock", StgGetBidiTrayLockTable(), 11, 101, 10268},
      {"tray value of 12", StgGetBidiTrayValueTable(), 2, 12, 5},
      {"tray value of 101", StgGetBidiTrayValueTable(), 11, 101, 286},
      {"paper1 first", StgGetBidiPaperTable(), 0, 0, 2048},
      {"paper1 last", StgGetBidiPaperTable(), 54, 284, 562},
      {"paper2 code 20", StgGetBidiPaper2Table(), 10, 20, 5},
      {"paper2 last", StgGetBidiPaper2Table(), 28, 87, 269},
      {"media 22", StgGetBidiMediaTable(), 22, 22, 264},
      {"media last", StgGetBidiMediaTable(), 44, 45, 520},
      {"option HDD", StgGetBidiValueTable(), 0, 3, 10070},
      {"option LCT1", StgGetBidiValueTable(), 2, 300, 10018},
      {"demo duplex unit", StgGetBidiValueTable(), 3, 301, 10014},
      {"demo bypass unit", StgGetBidiValueTable(), 4, 302, 10022},
      {"demo finisher", StgGetBidiValueTable(), 5, 310, 10108},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.table[c.row].code, c.code);
    EXPECT_EQ(c.table[c.row].result, c.result);
  }
  size_t n = 0;
  // Samples the first, a middle and the last of the 19 entries, because their order is the content
  // of this list.
  const uint32_t* priority = StgGetBidiTrayPriority(&n);
  EXPECT_EQ(priority[0], 3u);
  EXPECT_EQ(priority[8], 2u);
  EXPECT_EQ(priority[18], 101u);
}

}  // namespace
