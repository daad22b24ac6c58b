// The common block: its header, the settings a request may write and how
// they are checked, the option lists, and the capabilities a write-back
// reports.
#include "ui64/setup/ui_common_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

class UiCommonBlock : public ui_testing::UiPrinterTest {
 protected:
  void TearDown() override {
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    ctx_ = nullptr;
    UiPrinterTest::TearDown();
  }
  StgContext* Fresh() {
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    return ctx_;
  }
  // The demo printer with the common block's test lines added.
  void UseCommonBlockDescription() {
    // Appended in place: gcc 12 at -O1 takes the temporary chain for an
    // overflow of the short-string buffer (a false -Wstringop-overflow).
    std::string path = TAVO_TEST_DATA_DIR;
    path.append("/desc/common_block.dsc");
    const std::optional<std::string> lines = tavo_test::TryReadWholeFile(path);
    ASSERT_TRUE(lines.has_value());
    ClosePrinter(printer_);
    printer_ = stg_testing::InstallPrinter(
        {.name = u"Office 2",
         .data_file = u"TAVOCOMM.DSC",
         .data_text = stg_testing::AddLines(stg_testing::DemoDescriptionText(), *lines)});
    ASSERT_NE(printer_, nullptr);
  }
  BYTE* Caps() const { return ctx_->block->bytes + kStgDmKcomCapsOffset; }
  BYTE* Member() const { return ctx_->block->bytes + kStgDmKcomMemberOffset; }

  StgContext* ctx_ = nullptr;
};

TEST(UiCommonSettingMap, SettingsInBitOrder) {
  size_t count = 0;
  const uint16_t* map = UiCommonSettingMap(&count);
  const std::vector<uint16_t> expected = {704, 38, 46, 53, 55, 56,  58,  61,  62, 63,
                                          87,  89, 91, 92, 94, 119, 120, 121, 173};
  ASSERT_EQ(count, expected.size());
  EXPECT_EQ(std::vector<uint16_t>(map, map + count), expected);
  EXPECT_EQ(map[count], 0xFFFF);
}

TEST_F(UiCommonBlock, HeaderMarkedForRequests) {
  ASSERT_NE(Fresh(), nullptr);
  std::memset(Member(), 0x11, kStgDmKcomBlockSize);
  std::memset(Caps(), 0x22, kStgDmKcomBlockSize);
  std::memset(ctx_->block->bytes + kStgDmKcomMarkOffset, 'x', kStgDmKcomMarkSize);
  UiInitCommonBlock(ctx_);
  EXPECT_STREQ(reinterpret_cast<const char*>(ctx_->block->bytes + kStgDmKcomMarkOffset), "KCOMMON");
  EXPECT_EQ(ctx_->block->bytes[kStgDmKcomVersionOffset], 5);
  EXPECT_EQ(std::vector<BYTE>(Member(), Member() + 2 * kStgDmKcomBlockSize),
            std::vector<BYTE>(2 * kStgDmKcomBlockSize, 0));
}

// Only the mapped settings are written, and only with values the printer
// allows; "unknown" only where the node's action makes it a known value.
TEST_F(UiCommonBlock, MappedSettingsTakeOnlyAllowedValues) {
  struct Case {
    const char* name;
    bool repairing_description = false;
    uint32_t setting = 0;
    int32_t value = 0;
    uint32_t bit = 0;  // the answer; 0: nothing written
    uint64_t after = 0;
    uint64_t finisher = 1;  // tdmOutputOption2Type2Step: the demo has one
  };
  const Case cases[] = {
      {.name = "not in the map", .setting = kStgIdPaperSize, .value = 8, .bit = 0},
      {.name = "word 704", .setting = kStgIdFolvane, .value = 0, .bit = 0x1, .after = 0},
      {.name = "print area, the last bit",
       .setting = kStgIdExtPrintArea,
       .value = 1,
       .bit = 0x40000,
       .after = 1},
      {.name = "scale inside its range",
       .setting = kStgIdScaleH,
       .value = 150,
       .bit = 0x800,
       .after = 150},
      {.name = "scale outside its range", .setting = kStgIdScaleH, .value = 500, .bit = 0},
      {.name = "staple type offered",
       .setting = kStgIdTdmStapleType,
       .value = 65,
       .bit = 0x20000,
       .after = 65},
      {.name = "staple type the list lacks", .setting = kStgIdTdmStapleType, .value = 17, .bit = 0},
      {.name = "unknown duplex type", .setting = kStgIdTdmDuplexType, .value = -1, .bit = 0},
      {.name = "unknown tray: its node's action leaves it",
       .setting = kStgIdOutputTrayID,
       .value = -1,
       .bit = 0},
      // The demo's output trays: the default always, the inner tray only
      // while no finisher takes its place.
      {.name = "the default tray", .setting = kStgIdOutputTrayID, .value = 0, .bit = 0x8},
      {.name = "the inner tray under a finisher",
       .setting = kStgIdOutputTrayID,
       .value = 13,
       .bit = 0},
      {.name = "the inner tray without a finisher",
       .setting = kStgIdOutputTrayID,
       .value = 13,
       .bit = 0x8,
       .after = 13,
       .finisher = 0},
      {.name = "a finisher tray the demo does not offer",
       .setting = kStgIdOutputTrayID,
       .value = 128,
       .bit = 0},
      {.name = "unknown sort type, no repair", .setting = kStgIdSortType, .value = -1, .bit = 0},
      {.name = "unknown sort type repaired by its node",
       .repairing_description = true,
       .setting = kStgIdSortType,
       .value = -1,
       .bit = 0x8000,
       .after = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.repairing_description) UseCommonBlockDescription();
    ASSERT_NE(Fresh(), nullptr);
    StgSetValue(ctx_, kStgIdOutputOption2Type2Step, c.finisher);
    // A value none of the cases writes, so a write shows.
    const uint64_t marker = c.setting == kStgIdScaleH ? 99 : 5;
    StgSetValue(ctx_, c.setting, marker);
    const std::vector<BYTE> before(ctx_->block->bytes, ctx_->block->bytes + kStgDevmodeSize);
    EXPECT_EQ(UiSetCommonMappedSetting(ctx_, c.setting, c.value), c.bit);
    if (c.bit != 0) {
      EXPECT_EQ(StgGetValue(ctx_, c.setting), c.after);
    } else {
      EXPECT_EQ(std::vector<BYTE>(ctx_->block->bytes, ctx_->block->bytes + kStgDevmodeSize),
                before);
    }
  }
}

TEST_F(UiCommonBlock, OfferedOptionValues) {
  ASSERT_NE(Fresh(), nullptr);
  struct Case {
    const char* name;
    uint32_t setting = 0;
    std::vector<WORD> values;  // empty: -1
  };
  const Case cases[] = {
      // The stored values of the staple and punch types (33, not the code
      // 5941 that names it, nor its index 1); the description's rules
      // disable staples 34, 66 and 67 and every punch type but none and the
      // first on this portrait sheet.
      {.name = "staple types", .setting = kStgIdTdmStapleType, .values = {0, 33, 49, 50, 65, 68}},
      {.name = "punch types", .setting = kStgIdTdmPunchType, .values = {0, 1}},
      {.name = "a numeric node", .setting = kStgIdSortType, .values = {}},
      // The demo's output trays with its finisher: the default alone, as
      // the tray it is (0), not the code the description names it by.
      {.name = "output trays", .setting = kStgIdOutputTrayID, .values = {0}},
      // Standard and edge to edge, stored 0 and 1 behind their codes.
      {.name = "print areas", .setting = kStgIdExtPrintArea, .values = {0, 1}},
      {.name = "no node", .setting = kStgIdDmDitherType, .values = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int count = UiListOfferedOptionValues(ctx_, nullptr, c.setting);
    if (c.values.empty()) {
      EXPECT_EQ(count, -1);
      continue;
    }
    ASSERT_EQ(count, static_cast<int>(c.values.size()));
    std::vector<WORD> got(static_cast<size_t>(count) + 1, 0xEEEE);
    EXPECT_EQ(UiListOfferedOptionValues(ctx_, got.data(), c.setting), count);
    EXPECT_EQ(got.back(), 0xEEEE);
    got.pop_back();
    EXPECT_EQ(got, c.values);
  }
  EXPECT_EQ(UiListOutputTrayCodes(ctx_, nullptr), 1);
  // Without the finisher the inner tray is offered too.
  StgSetValue(ctx_, kStgIdOutputOption2Type2Step, 0);
  WORD trays[3] = {0xEEEE, 0xEEEE, 0xEEEE};
  ASSERT_EQ(UiListOutputTrayCodes(ctx_, trays), 2);
  EXPECT_EQ(std::vector<WORD>(trays, trays + 3), (std::vector<WORD>{0, 13, 0xEEEE}));
}

// The capability area after a write-back, by what the printer has; the
// request area is cleared so that a request is served once.
TEST_F(UiCommonBlock, ExportReportsCapabilities) {
  struct Case {
    const char* name;
    uint64_t duplex_unit = 1;  // tdmSourceOptionTypeDuplex
    uint64_t lct = 0;          // tdmSourceOptionTypeLCT: A6 is offered without it
    BYTE byte1 = 0;
    BYTE byte13 = 0;
    uint64_t finisher = 1;     // tdmOutputOption2Type2Step
    BYTE byte7 = 0x02 | 0x01;  // always 0x02; the default tray (0)
  };
  const Case cases[] = {
      {.name = "duplex unit, no large-capacity tray", .byte1 = 7, .byte13 = 0xFF},
      {.name = "no duplex unit", .duplex_unit = 0, .byte1 = 0, .byte13 = 0xFF},
      {.name = "large-capacity tray: no A6", .lct = 1, .byte1 = 7, .byte13 = 0xF7},
      {.name = "no finisher: the inner tray (13) too",
       .byte1 = 7,
       .byte13 = 0xFF,
       .finisher = 0,
       .byte7 = 0x02 | 0x01 | 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Fresh(), nullptr);
    StgSetValue(ctx_, kStgIdSourceOptionTypeDuplex, c.duplex_unit);
    StgSetValue(ctx_, kStgIdSourceOptionTypeLCT1, c.lct);
    StgSetValue(ctx_, kStgIdOutputOption2Type2Step, c.finisher);
    std::memset(Member(), 0x33, kStgDmKcomBlockSize);
    ASSERT_EQ(UiExportCommonBlock(ctx_), 1);
    std::vector<BYTE> expected(kStgDmKcomBlockSize, 0);
    expected[1] = c.byte1;
    expected[3] = 3;
    expected[7] = c.byte7;
    expected[10] = 0x02 | 0x04;  // 600 and 1200 dpi (300 has no bit)
    expected[11] = 1;
    expected[12] = 0x3F;
    expected[13] = c.byte13;            // A3 ... Letter
    expected[14] = 0x01 | 0x04 | 0x08;  // Legal, half letter, ledger
    expected[17] = 1;
    EXPECT_EQ(std::vector<BYTE>(Caps(), Caps() + kStgDmKcomBlockSize), expected);
    EXPECT_EQ(std::vector<BYTE>(Member(), Member() + kStgDmKcomBlockSize),
              std::vector<BYTE>(kStgDmKcomBlockSize, 0));
  }
}

}  // namespace
