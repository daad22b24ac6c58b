// The module's own tables and the devmode getters.
#include "ui64/core/ui_module_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_devmode_access.h"

namespace {

using UiModuleTables = ui_testing::UiPrinterTest;

// The cases pin chosen rows by index. They also fix the gaps in the ids: rows 16 and 17 hold 10084
// and 10086, and from row 17 to row 34 the index and the id both grow by 17 (10086 to 10103), so
// no id is left out there. A row put in or taken out shifts the later indexes and fails here.
TEST(UiCommonTable, HoldsTheTellingRowsAndEndsWithMinusOne) {
  struct Case {
    size_t index = 0;
    int16_t setting = 0;
    int16_t a = 0;
    int16_t b = 0;
  };
  const Case cases[] = {
      {.index = 0, .setting = 10049, .a = -1, .b = 5},
      {.index = 2, .setting = 10058, .a = 31, .b = 32},
      {.index = 4, .setting = 10060, .a = -1, .b = 36},
      {.index = 16, .setting = 10084, .a = 44, .b = 45},
      // 10085 is not in the list: the row after 10084 is 10086.
      {.index = 17, .setting = 10086, .a = 39, .b = 40},
      {.index = 34, .setting = 10103, .a = -1, .b = 33},
      {.index = 35, .setting = -1, .a = -1, .b = -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const UiCommonRow& row = kUiCommonTable[c.index];
    EXPECT_EQ(row.setting_id, c.setting);
    EXPECT_EQ(row.code_a, c.a);
    EXPECT_EQ(row.code_b, c.b);
  }
  // Strictly rising ids rule out duplicates as well as disorder. The loop starts at 1 because each
  // row is compared with the one before. The row count has to leave out the end row, since its -1
  // after 10103 would break the order.
  for (size_t i = 1; i < kUiCommonRowCount; ++i)
    EXPECT_LT(kUiCommonTable[i - 1].setting_id, kUiCommonTable[i].setting_id) << i;
}

// A blank column searches the code B values and the other columns tried search code A. The pairs
// ask for one value in both columns: 31 is code A of 10058 and nobody's code B, so it answers 1
// for '@' and 0 for a blank.
TEST(UiCommonTable, AnswersForAValueByColumn) {
  struct Case {
    int32_t value = 0;
    WCHAR column = 0;
    int expected = 0;
  };
  const Case cases[] = {
      {.value = 5, .column = u' ', .expected = 1},   // code B of 10049
      {.value = 5, .column = u'@', .expected = 0},   // no row has 5 as code A
      {.value = 31, .column = u'@', .expected = 1},  // code A of 10058
      {.value = 31, .column = u' ', .expected = 0},
      {.value = 36, .column = u' ', .expected = 1},
      {.value = 6, .column = u'@', .expected = 1},
      // Rows without a code A hold -1 there: -1 answers 1 for any column
      // but a blank, and 0 for a blank (every row has a code B).
      {.value = -1, .column = u'@', .expected = 1},
      {.value = -1, .column = u'x', .expected = 1},
      {.value = -1, .column = u' ', .expected = 0},
      {.value = 0, .column = u'@', .expected = 0},
      {.value = 46, .column = u' ', .expected = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " column " << static_cast<int>(c.column));
    EXPECT_EQ(DlgIsCommonTableSetting(c.value, c.column), c.expected);
  }
}

TEST(UiModuleTablesStatic, NupNotesRegionsAndPages) {
  size_t count = 0;
  const UiNupRow* nup = DlgGetNupTable(&count);
  ASSERT_EQ(count, 5u);
  // The code of a row is its index, so code 3 stands for 9 pages and code 4 for 16.
  const int32_t pages[] = {1, 2, 4, 9, 16};
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(nup[i].code, static_cast<int32_t>(i));
    EXPECT_EQ(nup[i].pages, pages[i]);
  }
  // The count is an optional output: a null pointer is accepted and the same table comes back.
  EXPECT_EQ(DlgGetNupTable(nullptr), nup);

  // The argument does not choose a table, as 0 and 12345 give the same pointer. The table carries
  // no count, so a reader walks it until note_id is 0.
  const UiNoteRow* notes = UiGetStaticTable(0);
  EXPECT_EQ(UiGetStaticTable(12345), notes);
  size_t n = 0;
  while (notes[n].note_id != 0) ++n;
  EXPECT_EQ(n, 17u);
  // 143: two conditions, a second value list, first flag 1.
  EXPECT_EQ(notes[0].note_id, 143);
  EXPECT_EQ(notes[0].first_setting, 10023u);
  EXPECT_EQ(notes[0].second_setting, 10110u);
  EXPECT_EQ(notes[0].second_value, 1);
  EXPECT_EQ(notes[0].first_values, nullptr);
  // The value lists have no count either and end at a pair whose setting_id is 0. This one holds a
  // single pair, so index 1 is already its end.
  ASSERT_NE(notes[0].second_values, nullptr);
  EXPECT_EQ(notes[0].second_values[0].setting_id, 10110u);
  EXPECT_EQ(notes[0].second_values[1].setting_id, 0u);
  EXPECT_EQ(notes[0].first_flag, 1u);
  // 148: a first value list of two pairs.
  EXPECT_EQ(notes[4].note_id, 148);
  ASSERT_NE(notes[4].first_values, nullptr);
  EXPECT_EQ(notes[4].first_values[1].setting_id, 10060u);
  EXPECT_EQ(notes[4].first_values[2].setting_id, 0u);
  // 352: value 196 and 606; the last row 13111 with first flag 1.
  EXPECT_EQ(notes[10].note_id, 352);
  EXPECT_EQ(notes[10].first_value, 196);
  EXPECT_EQ(notes[10].second_value, 606);
  EXPECT_EQ(notes[16].note_id, 13111);
  EXPECT_EQ(notes[16].first_flag, 1u);
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(notes[i].note_id);
    EXPECT_EQ(notes[i].second_flag, 1u);
    EXPECT_EQ(notes[i].follow_ups, nullptr);
    // OR-ing the three words gives 0 only if each of them is 0, so one check covers them all.
    EXPECT_EQ(notes[i].reserved[0] | notes[i].reserved[1] | notes[i].reserved[2], 0u);
  }

  // Two regions, then an end row with option_id 0. The two use setting 10018 in different fields:
  // the first names it as second_setting with value 0, the next as must_be_one.
  const UiTrayHitRegion* in = DlgGetInputTrayHitRegions(7);
  EXPECT_EQ(in[0].kind, 19);
  EXPECT_EQ(in[0].rect.left, 123);
  EXPECT_EQ(in[0].rect.bottom, 78);
  EXPECT_EQ(in[0].must_be_one, 0);
  EXPECT_EQ(in[0].option_id, 13114);
  EXPECT_EQ(in[0].second_setting, 10018);
  EXPECT_EQ(in[0].second_value, 0);
  EXPECT_EQ(in[1].must_be_one, 10018);
  EXPECT_EQ(in[1].option_id, 13113);
  EXPECT_EQ(in[1].second_setting, 0);
  EXPECT_EQ(in[2].option_id, 0);
  // The output-tray table is its end row alone: no click selects a tray.
  EXPECT_EQ(DlgGetOutputTrayHitRegions(0)[0].option_id, 0);

  // The answer is negative: 0 means that the page is a status page. 1021 and 1024 lie between the
  // two status pages and still answer 1, so the test is for two single ids and not for a range.
  for (const uint32_t page : {1020u, 1025u}) EXPECT_EQ(DlgIsNotStatusPage(page), 0) << page;
  for (const uint32_t page : {0u, 1021u, 1024u, 4027u, 0xffffffffu})
    EXPECT_EQ(DlgIsNotStatusPage(page), 1) << page;
}

// The search returns a row in every case tried here. With nothing active, or with a null context,
// it is the end row with setting_id -1, so the caller compares the id instead of testing for null.
TEST_F(UiModuleTables, FindsTheFirstActiveCommonRow) {
  StgContext* ctx = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  // Every listed setting is cleared first, so that the printer's defaults cannot decide the
  // result. The assertion also shows that the context knows each id in the table.
  for (const UiCommonRow* row = kUiCommonTable; row->setting_id != -1; ++row)
    ASSERT_TRUE(StgSetValue(ctx, static_cast<uint32_t>(row->setting_id), 0)) << row->setting_id;
  EXPECT_EQ(DlgFindActiveCommonRow(ctx)->setting_id, -1);
  // Two set: the earlier row in table order wins, whatever was set first.
  ASSERT_TRUE(StgSetValue(ctx, 10090, 1));
  ASSERT_TRUE(StgSetValue(ctx, 10078, 1));
  EXPECT_EQ(DlgFindActiveCommonRow(ctx)->setting_id, 10078);
  EXPECT_EQ(DlgFindActiveCommonRow(ctx)->code_a, 6);
  // With the earlier row cleared the search goes on to 10090, which was set all along.
  ASSERT_TRUE(StgSetValue(ctx, 10078, 0));
  EXPECT_EQ(DlgFindActiveCommonRow(ctx)->setting_id, 10090);
  EXPECT_EQ(DlgFindActiveCommonRow(nullptr)->setting_id, -1);
  UiDestroyContext(ctx, 5);
}

// A real devmode is made through a context, then cut or altered, and each getter is asked with the
// exact size of what is left.
TEST_F(UiModuleTables, DevmodeGettersReadOnlyWhatTheBufferHolds) {
  StgContext* ctx = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(StgSetValue(ctx, kStgIdMachineTypeColor, 1));
  ASSERT_TRUE(StgSetValue(ctx, kStgIdMachineTypeFeed, 0));
  ASSERT_TRUE(StgSetValue(ctx, kStgIdMachineType2 + 1, 1));  // tdmMachineType3: bit 3
  ASSERT_TRUE(StgSetValue(ctx, kStgIdNUPPOSTKind, 10));
  ASSERT_TRUE(StgSetValue(ctx, kStgIdColor, 2));
  StgSealLiveDevmode(ctx);
  // The bytes are copied after the values are set and sealed and before the context that holds the
  // block is destroyed. The vector owns its copy, so the cases below can use it afterwards.
  const std::vector<BYTE> full(ctx->block->bytes, ctx->block->bytes + kStgDevmodeSize);
  UiDestroyContext(ctx, 5);

  // Flipping all bits of the byte makes it differ from whatever value it had, so the case does not
  // depend on the model id.
  std::vector<BYTE> foreign = full;
  // Another model's devmode: its private part is not this driver's.
  foreign[kStgDmModelIdOffset] ^= 0xff;
  std::vector<BYTE> public_only(full.begin(), full.begin() + kStgPublicDevmodeSize);

  struct Case {
    const char* name = "";
    const std::vector<BYTE>* bytes = nullptr;
    size_t size = 0;
    bool has_private = false;
    int16_t color = 0;
  };
  // The private getters need the whole devmode, the colour getter only the bytes up to its field.
  // dmColor occupies bytes 92 and 93 of a DEVMODEW, so 94 bytes are needed and 93 must give 0. The
  // foreign devmode still yields its colour, because the public part has the same layout for every
  // driver.
  const Case cases[] = {
      {.name = "full", .bytes = &full, .size = full.size(), .has_private = true, .color = 2},
      {.name = "one byte short", .bytes = &full, .size = full.size() - 1, .color = 2},
      {.name = "foreign", .bytes = &foreign, .size = foreign.size(), .color = 2},
      {.name = "public part only", .bytes = &public_only, .size = public_only.size(), .color = 2},
      {.name = "short of dmColor", .bytes = &full, .size = 93},
      {.name = "empty", .bytes = &full, .size = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy of exactly `size` bytes, so that a read past it is caught by
    // the sanitisers.
    std::vector<BYTE> buffer(c.bytes->begin(), c.bytes->begin() + c.size);
    // The empty case passes a null pointer along with size 0, so the getters must accept both
    // together.
    const auto* dm = reinterpret_cast<const DEVMODEW*>(c.size == 0 ? nullptr : buffer.data());
    if (c.has_private) {
      // The private part starts directly behind the public one, and the getter returns a pointer
      // into the caller's buffer, not a copy.
      EXPECT_EQ(DlgGetPrivateDevmode(dm, c.size), buffer.data() + kStgPublicDevmodeSize);
      EXPECT_EQ(DlgGetMachineTypeBits(dm, c.size), kUiMachineTypeColor | UiMachineTypeBit(3));
      EXPECT_EQ(DlgGetNupPostKind(dm, c.size), 10);
    } else {
      EXPECT_EQ(DlgGetPrivateDevmode(dm, c.size), nullptr);
      EXPECT_EQ(DlgGetMachineTypeBits(dm, c.size), 0);
      EXPECT_EQ(DlgGetNupPostKind(dm, c.size), 0);
    }
    EXPECT_EQ(DlgGetDevmodeColor(dm, c.size), c.color);
  }
}

}  // namespace
