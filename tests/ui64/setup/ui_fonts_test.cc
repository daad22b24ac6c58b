// Printer fonts and TrueType substitutes as the font page reads and edits
// them, and the server-sync entry.
#include "ui64/setup/ui_fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_printer_data.h"

namespace {

// Every test gets its own settings context, which SetUp creates and TearDown destroys, and edits
// the font data hanging off that context's block. SetList swaps in a device or option font list
// with a stored count chosen apart from its length, and Table builds the pairs handed to
// UiSetFontSubstTable. NameAt and Substitute read the result back through the functions under
// test. Lists and tables are allocated with StgAllocZero because the block takes them over. The
// sync test uses the context only as an argument and watches an installed call record instead.
class UiFonts : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    // The sync test installs a record that is a local of its test body and is gone by now, so the
    // pointer is dropped before anything below could record into it.
    UiInstallCallRecord(nullptr);
    stg_test::ClearFeatureOverrides();
    // GoogleTest runs TearDown even when an assertion in SetUp failed, so ctx_ may still be null
    // here.
    if (ctx_ != nullptr) UiDestroyContext(ctx_, 5);
    UiPrinterTest::TearDown();
  }

  // Replaces a font list by `names` (with `count` as its stored count).
  void SetList(size_t slot, uint32_t count_id, const std::vector<std::u16string>& names,
               int16_t count) {
    // An empty list still gets one zeroed record, so the slot holds a real allocation and the null
    // check below means only that memory ran out.
    auto* list = static_cast<EnvDeviceFontRecord*>(
        StgAllocZero(sizeof(EnvDeviceFontRecord) * (names.empty() ? 1 : names.size())));
    ASSERT_NE(list, nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
      list[i].font_id = static_cast<int32_t>(i + 1);
      // A name of kEnvFontNameChars characters fills the field and leaves no terminator; a shorter
      // one ends at the zeros the allocation left.
      std::memcpy(list[i].name, names[i].data(),
                  std::min<size_t>(names[i].size(), kEnvFontNameChars) * 2);
    }
    // The block owns the list in its slot, so the old one is freed before its pointer is
    // overwritten.
    StgFreeMem(StgGetBlockPointer(ctx_->block, slot));
    StgSetBlockPointer(ctx_->block, slot, list);
    // The count is passed sign-extended: -3 arrives as 0xFFFFFFFFFFFFFFFD, not as 65533.
    ASSERT_TRUE(StgSetValue(ctx_, count_id, static_cast<uint64_t>(static_cast<int64_t>(count))));
  }

  // Names are copied without a bound, so they must be shorter than the pair's fields. The caller
  // hands the table on to UiSetFontSubstTable, which frees it even when it refuses the count.
  static EnvFontSubstPair* Table(const std::vector<std::pair<std::u16string, std::u16string>>& p) {
    auto* t = static_cast<EnvFontSubstPair*>(StgAllocZero(sizeof(EnvFontSubstPair) * p.size()));
    for (size_t i = 0; i < p.size(); ++i) {
      std::memcpy(t[i].truetype, p[i].first.data(), p[i].first.size() * 2);
      std::memcpy(t[i].device, p[i].second.data(), p[i].second.size() * 2);
    }
    return t;
  }

  // The buffer is one character longer than the callee is told, and that last '#' must survive. An
  // index without a font must still write a terminator, or the '#' filling would show up in the
  // returned name.
  std::u16string NameAt(int index, size_t chars = kEnvFontNameChars) const {
    std::vector<WCHAR> buffer(chars + 1, u'#');
    UiGetPrinterFontName(ctx_, index, buffer.data(), chars);
    EXPECT_EQ(buffer[chars], u'#') << "written past the buffer";
    return std::u16string(buffer.data());
  }
  // The buffer starts uninitialised, so UiGetFontSubstitute has to write terminated text even when
  // it finds nothing.
  std::u16string Substitute(const std::u16string& face) const {
    WCHAR buffer[kEnvFontNameChars];
    UiGetFontSubstitute(ctx_, face.c_str(), buffer, kEnvFontNameChars);
    return buffer;
  }

  StgContext* ctx_ = nullptr;
};

TEST_F(UiFonts, NamesDeviceFontsThenOptionFonts) {
  SetList(kStgSlotDeviceFont, kStgIdDeviceFontNum, {u"Courier", u"Gothic", u"Elite"}, 3);
  SetList(kStgSlotOptionFont, kStgIdOptionFontNum, {u"Barcode", u"OCR-B"}, 2);
  EXPECT_EQ(UiGetPrinterFontCount(ctx_), 5);
  struct Case {
    int index = 0;
    std::u16string name;
  };
  // Option fonts continue the device numbering: with three device fonts, index 3 is option font 3
  // - 3 = 0. Index 5 is one past the end and -1 lies before the start.
  const Case cases[] = {
      {.index = 0, .name = u"Courier"}, {.index = 2, .name = u"Elite"},
      {.index = 3, .name = u"Barcode"}, {.index = 4, .name = u"OCR-B"},
      {.index = 5, .name = u""},        {.index = -1, .name = u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(NameAt(c.index), c.name);
  }
  // A short buffer gets the start of the name, terminated.
  EXPECT_EQ(NameAt(0, 4), u"Cou");
}

TEST_F(UiFonts, CopiesAFullWidthNameBoundedAndTerminated) {
  // 32 characters fill the stored field with no terminator.
  const std::u16string full(kEnvFontNameChars, u'W');
  SetList(kStgSlotDeviceFont, kStgIdDeviceFontNum, {full}, 1);
  SetList(kStgSlotOptionFont, kStgIdOptionFontNum, {}, 0);
  // The buffer has room for 40 characters, so it is the width of the stored field that cuts the
  // name to 31.
  EXPECT_EQ(NameAt(0, kEnvFontNameChars + 8), full.substr(0, kEnvFontNameChars - 1));
}

TEST_F(UiFonts, NegativeCountsCountNothing) {
  SetList(kStgSlotDeviceFont, kStgIdDeviceFontNum, {u"Courier"}, -3);
  SetList(kStgSlotOptionFont, kStgIdOptionFontNum, {u"Barcode"}, 1);
  // A count of -3 is taken as 0, giving 0 + 1 = 1 font and not -2, and the option font moves up to
  // index 0.
  EXPECT_EQ(UiGetPrinterFontCount(ctx_), 1);
  EXPECT_EQ(NameAt(0), u"Barcode");
  EXPECT_EQ(Substitute(u"Symbol"), u"Barcode");  // font 0 is the option font
}

TEST_F(UiFonts, SubstitutesTheExactFaceElsePrinterFontZero) {
  SetList(kStgSlotDeviceFont, kStgIdDeviceFontNum, {u"Courier", u"Gothic"}, 2);
  // The second Arial pair shows that the search stops at the first. Elite is in neither the device
  // list set above nor needed there: a pair's device name is returned as it stands.
  ASSERT_TRUE(UiSetFontSubstTable(
      ctx_, 3,
      Table({{u"Arial", u"Gothic"}, {u"Times New Roman", u"Elite"}, {u"Arial", u"Other"}})));
  struct Case {
    std::u16string face;
    std::u16string substitute;
  };
  const Case cases[] = {
      {.face = u"Arial", .substitute = u"Gothic"},  // the first pair naming it
      {.face = u"Times New Roman", .substitute = u"Elite"},
      {.face = u"arial", .substitute = u"Courier"},  // letter case counts
      {.face = u"Ari", .substitute = u"Courier"},
      {.face = u"", .substitute = u"Courier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face.begin(), c.face.end()));
    EXPECT_EQ(Substitute(c.face), c.substitute);
  }
  // Only the counted pairs are searched.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFontTableNum, 1));
  EXPECT_EQ(Substitute(u"Times New Roman"), u"Courier");
  // Raising the count brings the second pair back, so lowering it had hidden the pair without
  // touching the table.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFontTableNum, 2));
  EXPECT_EQ(Substitute(u"Times New Roman"), u"Elite");

  // No printer fonts: "" for a face without a pair.
  SetList(kStgSlotDeviceFont, kStgIdDeviceFontNum, {}, 0);
  SetList(kStgSlotOptionFont, kStgIdOptionFontNum, {}, 0);
  EXPECT_EQ(Substitute(u"Symbol"), u"");
  // A face with a pair does not need any printer font; only the fallback does.
  EXPECT_EQ(Substitute(u"Arial"), u"Gothic");
}

TEST_F(UiFonts, ReplacementsRollBackToTheSavedTableAndCommitKeepTheLast) {
  ASSERT_TRUE(UiSetFontSubstTable(ctx_, 1, Table({{u"Arial", u"Courier"}})));
  void* saved = StgGetBlockPointer(ctx_->block, kStgSlotFontTable);
  // Rollback goes first because it restores the saved table, so the commit pass starts from the
  // same state.
  for (const bool rollback : {true, false}) {
    SCOPED_TRACE(rollback ? "rollback" : "commit");
    ASSERT_GE(StgBeginChange(ctx_), 0);
    // Two replacements in a row: the first is freed (the sanitisers see a
    // leak otherwise), the saved table stays.
    ASSERT_TRUE(UiSetFontSubstTable(ctx_, 1, Table({{u"Arial", u"Gothic"}})));
    ASSERT_TRUE(UiSetFontSubstTable(ctx_, 2, Table({{u"Arial", u"Elite"}, {u"Symbol", u"X"}})));
    EXPECT_EQ(StgGetValue(ctx_, kStgIdFontTableNum), 2u);
    ASSERT_TRUE(StgEndChange(ctx_, rollback ? 1 : 0));
    if (rollback) {
      // The very same allocation comes back, not a copy, and its count returns from 2 to 1 with
      // it.
      EXPECT_EQ(StgGetBlockPointer(ctx_->block, kStgSlotFontTable), saved);
      EXPECT_EQ(StgGetValue(ctx_, kStgIdFontTableNum), 1u);
      EXPECT_EQ(Substitute(u"Arial"), u"Courier");
    } else {
      EXPECT_EQ(StgGetValue(ctx_, kStgIdFontTableNum), 2u);
      // With Courier as font zero, Elite can only come from the committed table.
      SetList(kStgSlotDeviceFont, kStgIdDeviceFontNum, {u"Courier"}, 1);
      EXPECT_EQ(Substitute(u"Arial"), u"Elite");
    }
  }
}

TEST_F(UiFonts, ANullTableReloadsFromPrinterData) {
  // Setup leaves the description's tables in the printer's data as the
  // default ones.
  ASSERT_TRUE(InstWriteFontDefaultsOnce(ctx_->printer, ctx_));
  // This table is replaced so that the reload below has something to displace.
  ASSERT_TRUE(UiSetFontSubstTable(ctx_, 1, Table({{u"Arial", u"Mine"}})));
  EXPECT_TRUE(UiSetFontSubstTable(ctx_, 0, nullptr));
  EXPECT_EQ(UiGetPrinterFontCount(ctx_), 5);  // four device fonts, one cartridge
  EXPECT_EQ(Substitute(u"Arial"), u"Helvetica");
  // A count the settings cannot hold is refused, and the table freed.
  EXPECT_FALSE(UiSetFontSubstTable(ctx_, 40000, Table({{u"Arial", u"X"}})));
  EXPECT_EQ(Substitute(u"Arial"), u"Helvetica");
}

// All cases expect 0, so the return value cannot tell a flow that ran from one that did not; only
// the call record does. The kind also serves as the number of the feature bit to override.
TEST_F(UiFonts, SyncRunsForItsKindWhileTheFeatureBitIsSet) {
  UiCallRecord record;
  UiInstallCallRecord(&record);
  struct Case {
    int kind = 0;
    bool bit = false;
    int expected = 0;
    const char* call = nullptr;
  };
  const Case cases[] = {
      // Not a terminal server: the flows run and find nothing to sync with.
      {.kind = 0, .bit = true, .expected = 0, .call = "InstSyncServerConfig -> 0"},
      {.kind = 7, .bit = true, .expected = 0, .call = "InstSyncServerConfigEx -> 0"},
      {.kind = 0, .bit = false, .expected = 0},
      {.kind = 7, .bit = false, .expected = 0},
      {.kind = 11, .bit = true, .expected = 0},  // bit 11 is set in every table
      {.kind = 3, .bit = true, .expected = 0},
      {.kind = -1, .bit = true, .expected = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The record and the overrides are cleared in each pass, so no case sees the calls or bits of
    // the one before.
    record.calls.clear();
    stg_test::ClearFeatureOverrides();
    // Kind -1 has no bit to override.
    if (c.kind >= 0) stg_test::OverrideFeatureBit(c.kind, c.bit);
    EXPECT_EQ(UiSyncServerConfig(c.kind, 0, ctx_), c.expected);
    if (c.call != nullptr) {
      ASSERT_EQ(record.calls.size(), 1u);
      EXPECT_EQ(record.calls[0], c.call);
    } else {
      EXPECT_TRUE(record.calls.empty());
    }
  }
}

}  // namespace
