// The module's builds of the paper, extent, validation and quality steps,
// the tray of a custom size and the resolution pairs.
#include "ui64/setup/ui_paper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/devmode/derived_settings.h"
#include "common/devmode/validation.h"
#include "common/dsc/capabilities.h"
#include "common/dsc/paper_geometry.h"
#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/setup/inst_services.h"

namespace {

// The tests apply paper codes, check values and look up extents, quality files, trays and
// resolutions on a live context, then read back its devmode and settings. Most paper cases start
// with PutSlot, which stores a custom size that code 384 then refers to. Two tests swap the
// installed table of module operations to set this module's result beside the library's, and
// TearDown puts this module's table back. Loops share one context, so each pass sets again the
// values its checks depend on.
constexpr DWORD kBoth = DM_PAPERLENGTH | DM_PAPERWIDTH;
constexpr uint32_t kSlotCode = 384;

// Converts tenths of a millimetre to dots at 1200 dpi: 2100 is 210 mm, about 9921 dots.
uint32_t Dots(uint32_t mm10) { return StgUnitsToDots(kStgUnitMm10, mm10, 1200); }

class UiPaper : public ui_testing::UiPrinterTest {
 protected:
  // EnsureParentDirs creates the folders above the last path part, so the trailing x only makes
  // the named folder itself a parent.
  void SetUp() override {
    // The data folders the stores write into (the private INI among them).
    for (const char16_t* folder : {u"C:\\_tavo\\x", u"C:\\Info\\x", u"C:\\Files\\x"})
      ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(folder)));
    UiPrinterTest::SetUp();
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(ctx_->block, nullptr);
  }
  // Two tests end with a library table installed. This module's table goes back in before the
  // context is destroyed, so that the teardown and the next test run under it.
  void TearDown() override {
    UiInstallCallRecord(nullptr);
    StgInstallModuleOps(&UiModuleOps());
    if (ctx_ != nullptr) UiDestroyContext(ctx_, 5);
    UiPrinterTest::TearDown();
  }
  // The devmode lies at the start of the block's bytes, so this points into the context, dies with
  // it, and changes the fields directly without passing through StgSetValue.
  DEVMODEW* Live() const { return reinterpret_cast<DEVMODEW*>(ctx_->block->bytes); }
  uint64_t Get(uint32_t id) const { return StgGetValue(ctx_, id); }

  // Custom-size slot 0 (code 384), width and length in 0.1 mm, tray
  // `tray`: stored in the private INI and cached.
  void PutSlot(uint32_t width, uint32_t length, int16_t tray = 0) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdFreeSizeName), u"Sheet"),
              nullptr);
    StgSetValue(ctx_, kStgIdFreeSizeWidth, Dots(width));
    StgSetValue(ctx_, kStgIdFreeSizeLength, Dots(length));
    StgSetValue(ctx_, kStgIdFreeSizeTray, static_cast<uint64_t>(tray));
    StgSetValue(ctx_, kStgIdFreeSizeOrient, 1);
    // The save takes the values just set, and the cache is loaded only after it, so that it picks
    // up the new slot.
    ASSERT_TRUE(EnvSaveFreeSizeSlot(ctx_, 0));
    EnvLoadAllFreeSizes(ctx_);
    EnvEditToFreeSizeSlot(ctx_, 0);
  }

  StgContext* ctx_ = nullptr;
};

// A landscape devmode on a 210 x 297 mm custom size: this module leaves
// the sheet exchanged in the devmode when asked to rotate; the library's
// step (the settings module's table) puts portrait sides back.
TEST_F(UiPaper, LandscapeCustomSizeStaysExchangedInThisModuleOnly) {
  PutSlot(2100, 2970);
  // Applying a paper rewrites the devmode's sides and fields, so every case starts again from
  // these bytes.
  const std::vector<BYTE> start(ctx_->block->bytes, ctx_->block->bytes + kStgDevmodeSize);
  struct Case {
    const char* name = "";
    bool ui = false;
    int rotate = 0;
    SHORT length = 0;
    SHORT width = 0;
  };
  // The stored sheet is 2100 wide and 2970 long, so a length of 2100 with a width of 2970 is the
  // exchanged form. The unrotated case shows that landscape alone does not exchange the sides; the
  // rotate argument must ask for it.
  const Case cases[] = {
      {.name = "this module, rotated", .ui = true, .rotate = 1, .length = 2100, .width = 2970},
      {.name = "this module, unrotated", .ui = true, .rotate = 0, .length = 2970, .width = 2100},
      {.name = "library, rotated", .ui = false, .rotate = 1, .length = 2970, .width = 2100},
  };
  // Element 0 takes this module's length in dots and element 1 the library's, from the rotated
  // cases only.
  uint64_t rotated_dots[2] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(ctx_->block->bytes, start.data(), start.size());
    Live()->dmOrientation = kDscOrientationLandscape;
    if (c.ui) {
      StgInstallModuleOps(&UiModuleOps());
      const DWORD fields =
          UiApplyPaperSizeChange(kSlotCode, kStgIdPaperSize, ctx_, nullptr, c.rotate);
      EXPECT_EQ(fields, Live()->dmFields);
    } else {
      // The library step runs with its own table installed, on the same code and the same starting
      // devmode.
      StgInstallModuleOps(&kStgSettingsModuleOps);
      StgSetSourcePaper(kSlotCode, kStgIdPaperSize, ctx_, Live());
    }
    EXPECT_EQ(Live()->dmPaperLength, c.length);
    EXPECT_EQ(Live()->dmPaperWidth, c.width);
    EXPECT_EQ(Live()->dmFields & (kBoth | DM_PAPERSIZE), kBoth | DM_PAPERSIZE);
    if (c.rotate != 0) rotated_dots[c.ui ? 0 : 1] = Get(kStgIdSrcPaperLengthDot);
  }
  // Both lay the dot settings as the page lies.
  EXPECT_EQ(rotated_dots[0], rotated_dots[1]);
  // The width is the one left by the last case. Lying landscape, the sheet is about 9921 dots long
  // and about 14031 wide.
  EXPECT_LT(rotated_dots[0], Get(kStgIdSrcPaperWidthDot));
}

// The long-paper limit is 154771 dots at 1200 dpi, on either side.
TEST_F(UiPaper, LongPaperLimitClearsTheDevmodeSides) {
  struct Case {
    const char* name = "";
    int32_t width = 0;
    int32_t length = 0;
    uint64_t over = 0;
  };
  // 154771 dots are about 32760 tenths of a millimetre, close to 32767, the largest value a SHORT
  // devmode side can hold.
  const Case cases[] = {
      {.name = "length at the limit", .width = 30000, .length = 154771, .over = 0},
      {.name = "length one dot over", .width = 30000, .length = 154772, .over = 1},
      {.name = "width one dot over", .width = 154772, .length = 30000, .over = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The slot is written afresh in each pass, because the case's sizes then overwrite its cached
    // copy.
    PutSlot(2100, 2970);
    // The model's own maximum sizes are lifted well above the tested values, so that only the
    // long-paper limit can decide.
    ctx_->model->custom_max_length = 200000;
    ctx_->model->custom_max_width = 200000;
    // The cached sides are set in dots, because a tenth of a millimetre is about 4.7 dots and
    // could not express a difference of one dot.
    ctx_->ws->free_sizes[0].width = c.width;
    ctx_->ws->free_sizes[0].length = c.length;
    Live()->dmOrientation = 1;
    // The flag starts as the opposite of what is expected, so a call that leaves it alone fails
    // the check.
    StgSetValue(ctx_, kStgIdFuncSelectFreeShortOver, 1 - c.over);
    UiApplyPaperSizeChange(kSlotCode, kStgIdPaperSize, ctx_, nullptr, 1);
    EXPECT_EQ(Get(kStgIdFuncSelectFreeShortOver), c.over);
    // Within the limit both side bits are set; over it they are not, while the paper-size bit
    // stays in either case.
    EXPECT_EQ((Live()->dmFields & kBoth) == kBoth, c.over == 0);
    EXPECT_TRUE(Live()->dmFields & DM_PAPERSIZE);
    if (c.over != 0) {
      EXPECT_EQ(Live()->dmPaperLength, 0);
      EXPECT_EQ(Live()->dmPaperWidth, 0);
    }
  }
}

TEST_F(UiPaper, StandardPapersTakeTheDescriptionsSizeOrAreRefused) {
  // Both side bits are set beforehand, so the check below shows that a standard paper clears them
  // and leaves the paper code alone to name the size.
  Live()->dmFields |= kBoth;
  const DWORD fields = UiApplyPaperSizeChange(9, kStgIdPaperSize, ctx_, nullptr, 1);  // A4
  EXPECT_EQ(fields, Live()->dmFields);
  EXPECT_EQ(fields & (kBoth | DM_PAPERSIZE), static_cast<DWORD>(DM_PAPERSIZE));
  EXPECT_GT(Get(kStgIdSrcPaperLengthDot), Get(kStgIdSrcPaperWidthDot));

  // A code the description does not offer: 0, the devmode as it was.
  const std::vector<BYTE> before(ctx_->block->bytes, ctx_->block->bytes + kStgDevmodeSize);
  // Raising the flag first makes its clearing visible: a refused code still resets it.
  StgSetValue(ctx_, kStgIdFuncSelectFreeShortOver, 1);
  // This copy is taken after the flag is raised. The comparison covers only the DEVMODEW
  // structure, which the refused call must leave byte for byte as it was.
  const std::vector<BYTE> set(ctx_->block->bytes, ctx_->block->bytes + kStgDevmodeSize);
  EXPECT_EQ(UiApplyPaperSizeChange(4321, kStgIdPaperSize, ctx_, nullptr, 1), 0u);
  EXPECT_EQ(Get(kStgIdFuncSelectFreeShortOver), 0u);
  EXPECT_EQ(std::memcmp(Live(), set.data(), sizeof(DEVMODEW)), 0);
  // Without a context the call answers 0, the same as for a refused code.
  EXPECT_EQ(UiApplyPaperSizeChange(9, kStgIdPaperSize, nullptr, nullptr, 1), 0u);
}

// The current paper's extent from each of its three sources, in landscape:
// this module exchanges all three; the library's table (the same flags
// without the module's slot) only the loaded slot. The output paper's
// extent is never exchanged here.
TEST_F(UiPaper, ExtentIsExchangedForLandscapeFromEverySource) {
  // The loaded slot, the cached slot and the devmode fields all hold 2100 x 2970, so a differing
  // result can only come from the exchange.
  PutSlot(2100, 2970);
  StgSetValue(ctx_, kStgIdOrientation, kDscOrientationLandscape);
  struct Case {
    const char* name = "";
    SHORT dm_paper = 0;
    uint64_t short_over = 0;
    int current = 1;
    bool library_swaps = false;
  };
  // A devmode code equal to the requested 384 selects the loaded slot. With the other code, 256,
  // the short-over flag selects the cached slot, and without the flag the devmode's own sides are
  // used.
  const Case cases[] = {
      {.name = "loaded slot", .dm_paper = kSlotCode, .library_swaps = true},
      {.name = "cached slot", .dm_paper = 256, .short_over = 1},
      {.name = "devmode fields", .dm_paper = 256},
      {.name = "output paper", .dm_paper = 256, .current = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Live()->dmFields |= DM_PAPERSIZE;
    Live()->dmPaperSize = c.dm_paper;
    Live()->dmPaperWidth = 2100;
    Live()->dmPaperLength = 2970;
    StgSetValue(ctx_, kStgIdFuncSelectFreeShortOver, c.short_over);
    SIZEL ui = {};
    StgInstallModuleOps(&UiModuleOps());
    // This call goes through the library function, which must reach this module's slot in the
    // installed table and so agree with the direct call below.
    EXPECT_EQ(DscGetPaperExtent(ctx_, &ui, kSlotCode, c.current), 1);
    SIZEL direct = {};
    EXPECT_EQ(UiGetPaperExtent(ctx_, &direct, kSlotCode, c.current), 1);
    EXPECT_EQ(direct.cx, ui.cx);
    EXPECT_EQ(direct.cy, ui.cy);
    const bool swapped = c.current == 1;
    EXPECT_EQ(ui.cx, swapped ? 2970 : 2100);
    EXPECT_EQ(ui.cy, swapped ? 2100 : 2970);
    SIZEL library = {};
    // This table differs in lacking the module's slot, so the library's own extent code answers.
    StgInstallModuleOps(&kStgUiModuleOps);
    DscGetPaperExtent(ctx_, &library, kSlotCode, c.current);
    EXPECT_EQ(library.cx, c.library_swaps ? 2970 : 2100);
  }
}

TEST_F(UiPaper, ValuesAreCheckedWithThisModulesRules) {
  // The dmDuplex node knows neither special value.
  const DscNode* duplex = DscFindNode(kStgIdDuplex, ctx_);
  ASSERT_NE(duplex, nullptr);
  // Cases that leave expected out expect 0, a refusal.
  struct Case {
    const char* name = "";
    uint32_t id = 0;
    uint64_t value = 0;
    const DscNode* node = nullptr;
    bool own_node = false;
    int expected = 0;
  };
  // The id and the node may disagree on purpose: 160 and 255 are judged against the duplex node's
  // list and refused, while entry 961 passes although 203 is no duplex value. With no node there
  // is nothing to check against, so even 77 passes.
  const Case cases[] = {
      {.name = "print macro 160", .id = 179, .value = 160, .node = duplex, .expected = 0},
      {.name = "colour mode 255", .id = 134, .value = 255, .node = duplex, .expected = 0},
      {.name = "colour-matching entry", .id = 961, .value = 203, .node = duplex, .expected = 1},
      {.name = "an offered duplex", .id = kStgIdDuplex, .value = 1, .node = duplex, .expected = 1},
      {.name = "outside the value list", .id = kStgIdDuplex, .value = 9, .node = duplex},
      {.name = "no node", .id = kStgIdDuplex, .value = 77, .expected = 1},
      // Kinds 4 (Boolean) and 8 (numeric 25-400) with their own nodes.
      {.name = "Boolean 1", .id = kStgIdCollate, .value = 1, .own_node = true, .expected = 1},
      {.name = "Boolean 2", .id = kStgIdCollate, .value = 2, .own_node = true},
      {.name = "numeric maximum",
       .id = kStgIdScaleH,
       .value = 400,
       .own_node = true,
       .expected = 1},
      {.name = "numeric below", .id = kStgIdScaleH, .value = 24, .own_node = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StgItemRow* row = StgFindEntry(&ctx_->tables, c.id);
    // With own_node set, the node is looked up by the case's id; otherwise the one in the table is
    // used, which may be null.
    const DscNode* node = c.own_node ? DscFindNode(c.id, ctx_) : c.node;
    // A failed lookup must stop here, since a null node accepts a value outside any list and would
    // hide the real cause.
    if (c.own_node) {
      ASSERT_NE(node, nullptr);
    }
    EXPECT_EQ(UiValidateSettingValue(row, c.id, c.value, ctx_, node), c.expected);
  }
}

TEST_F(UiPaper, UserQualityIsLoadedOnlyFromAllowedFiles) {
  WCHAR data_dir[kEnvPathChars] = {};
  ASSERT_GT(EnvGetDataDirectory(data_dir, kEnvPathChars, ctx_), 0u);
  // This path lies in the data folder and is accepted in full. The climbing-out value begins with
  // the same folder, so comparing the start of the path would not be enough to refuse it.
  const std::u16string inside = std::u16string(data_dir) + u"\\q.kst";
  struct Case {
    const char* name = "";
    uint64_t use = 1;
    uint64_t macro = 0;
    std::u16string key{};
    std::u16string value{};
    int expected = 0;
    bool loads = false;
  };
  // With the user macro setting at 1, the macro picks the key: 32 gives QualityList0, 39 gives
  // QualityList7 and 160 gives QualityList128, always the macro less 32. Macro 40 belongs to no
  // set and is answered unchanged, as is a user macro setting of 0 or 2.
  const Case cases[] = {
      {.name = "user macro off", .use = 0, .macro = 33, .expected = 0},
      {.name = "user macro 2", .use = 2, .macro = 33, .expected = 2},
      {.name = "macro outside the sets", .macro = 40, .expected = 40},
      {.name = "first set", .macro = 32, .key = u"QualityList0", .value = u"q0.kst", .loads = true},
      {.name = "shared set 160",
       .macro = 160,
       .key = u"QualityList128",
       .value = u"q.kst",
       .loads = true},
      {.name = "inside the data folder",
       .macro = 39,
       .key = u"QualityList7",
       .value = inside,
       .loads = true},
      {.name = "climbing out",
       .macro = 33,
       .key = u"QualityList1",
       .value = std::u16string(data_dir) + u"\\..\\..\\..\\secret.kst"},
      {.name = "another drive", .macro = 33, .key = u"QualityList1", .value = u"Q:\\q.kst"},
      {.name = "server share",
       .macro = 33,
       .key = u"QualityList1",
       .value = u"\\\\server\\share\\q.kst"},
      {.name = "device", .macro = 33, .key = u"QualityList1", .value = u"\\\\.\\pipe\\q"},
      {.name = "relative folder", .macro = 33, .key = u"QualityList1", .value = u"sub\\q.kst"},
  };
  const std::u16string ini = EnvGetPrivateIniPath(ctx_);
  const std::u16string section = EnvGetListSectionName(ctx_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx_, kStgIdUseUserMacro, c.use);
    StgSetValue(ctx_, kStgIdUserPrintMacro, c.macro);
    if (!c.key.empty()) {
      // Entries stay in the INI from case to case; QualityList1 is simply overwritten by each
      // refused path.
      ASSERT_TRUE(EnvIniWriteString(section.c_str(), c.key.c_str(), c.value.c_str(), ini.c_str()));
    }
    // A load sets the transfer result (none of the files is there: 2).
    StgSetTransferResult(ctx_, 7);
    EXPECT_EQ(UiApplyUserQualityAtMerge(ctx_), c.expected);
    // A loaded file and a refused one both answer 0, so the transfer result tells them apart: 2
    // after a load was tried, still 7 when none was.
    EXPECT_EQ(StgGetTransferResult(ctx_), c.loads ? 2u : 7u);
  }
  // A refused file leaves one debug line naming its key.
  EXPECT_NE(root_.ReadHostFile("debug.log").find("QualityList1 refused"), std::string::npos);

  // Under the import flag the set's name is loaded too (answer 1).
  ctx_->ws->import_flags |= 0x80000;
  // The user macro setting is still 1 and QualityList0 still names q0.kst from the loop, so the
  // import flag alone turns the earlier answer of 0 into 1.
  StgSetValue(ctx_, kStgIdUserPrintMacro, 32);
  EXPECT_EQ(UiApplyUserQualityAtMerge(ctx_), 1);
}

TEST_F(UiPaper, TrayOfACustomSize) {
  PutSlot(2100, 2970, 4);
  // The source starts at 1, unlike the slot's tray 4, so a store cannot go unnoticed.
  StgSetValue(ctx_, kStgIdDefaultSource, 1);
  struct Case {
    const char* name = "";
    uint32_t code = 0;
    int mode = 0;
    int expected = 0;
    uint64_t source = 1;
  };
  // Mode 0 answers the slot's tray, and mode 1 stores it and answers 1. The storing case comes
  // last because nothing puts the source back to 1 afterwards.
  const Case cases[] = {
      {.name = "answer", .code = kSlotCode, .mode = 0, .expected = 4},
      {.name = "unknown mode", .code = kSlotCode, .mode = 2, .expected = 0},
      {.name = "standard paper", .code = 9, .mode = 1, .expected = 0},
      {.name = "store", .code = kSlotCode, .mode = 1, .expected = 1, .source = 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UiApplyTrayDefault(ctx_, c.code, c.mode), c.expected);
    EXPECT_EQ(Get(kStgIdDefaultSource), c.source);
  }
}

TEST_F(UiPaper, ResolutionPairsCountedAndListedAlike) {
  // A null list only counts; the second call must return the same count while filling.
  const int count = InstListResolutionPairs(ctx_, nullptr);
  ASSERT_GT(count, 0);
  // A pair takes two integers. The two extra ones hold -7, and the first of them is checked to
  // catch a write past the end.
  std::vector<int32_t> pairs(2 * static_cast<size_t>(count) + 2, -7);
  EXPECT_EQ(InstListResolutionPairs(ctx_, pairs.data()), count);
  EXPECT_EQ(pairs[2 * count], -7) << "written past the count";
  for (int i = 0; i < count; ++i) {
    EXPECT_GT(pairs[2 * i], 0);
    EXPECT_GT(pairs[2 * i + 1], 0);
  }
  std::vector<int32_t> library(2 * static_cast<size_t>(count));
  DscListResolutions(ctx_, library.data(), 0);
  // The library's list must match in order as well as in content, over all 2 * count integers.
  EXPECT_TRUE(std::equal(library.begin(), library.end(), pairs.begin()));
}

}  // namespace
