/*
 * Checks how paper dimensions, resolution, duplex and media settings are derived from a few inputs
 * in a settings context, and how they are mirrored into the devmode. The fixture loads a reference
 * context and keeps a DEVMODEW view over the start of its settings block, so tests can change
 * inputs through the setting functions and read results from either side. Inputs such as
 * resolution, orientation and custom size slots have to be in place before a derive call, because
 * the expected dots depend on them. Fields are often preset to a deliberately wrong value first,
 * so that a write, or the lack of one, shows.
 */
#include "common/devmode/derived_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/devmode/devmode_merge.h"
#include "common/devmode/private_devmode.h"
#include "common/stg/group_handlers.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "common/stg/upper_floor.h"
#include "tests/support/core_floor.h"
#include "tests/support/reference_context.h"

namespace {

using stg_testing::ReferenceContext;

// Windows DMPAPER codes for A3, A4 and Letter.
constexpr uint32_t kA3 = 8, kA4 = 9, kLetter = 1;

// Custom sizes are held in 1200-dpi dots, while the devmode uses tenths of a millimetre. With 254
// tenths to the inch, 2159 becomes 2159 * 1200 / 254 = 10200 dots, which is 8.5 inches.
int32_t Mm10ToDots(uint32_t mm10) {
  return static_cast<int32_t>(StgUnitsToDots(kStgUnitMm10, mm10, 1200));
}

// ref_ has to be loaded before ctx_ and dm_ mean anything, since both point into what it provides
// and nothing here frees them separately.
class DerivedSettings : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use ctx_ and dm_
  // without checking them.
  void SetUp() override {
    ASSERT_TRUE(ref_.Load());
    ctx_ = ref_.ctx();
    // This is a view, not a copy: a field written through dm_ is at once what the functions under
    // test see in the live block, and the other way round.
    dm_ = reinterpret_cast<DEVMODEW*>(ctx_->block->bytes);
  }

  // Custom size slot n (code 384 + n) in 1200-dpi dots; the cache counts as
  // loaded, so nothing else fills it.
  void SetSlot(int n, int32_t width, int32_t length, const char* name = "Slot") {
    EnvFreeSizeSlot& slot = ctx_->ws->free_sizes[n];
    // Clearing first matters for the name as well: the copy below stops one byte short of the
    // field, so the last byte stays zero and the name is terminated.
    slot = {};
    std::strncpy(slot.user_name, name, sizeof(slot.user_name) - 1);
    slot.width = width;
    slot.length = length;
    // Tray and orientation are fixed, recognisable values; the custom source paper test expects
    // them back as the 3 and 1 in settings 923 and 924.
    slot.tray = 3;
    slot.orientation = 1;
    ctx_->ws->free_sizes_loaded = TRUE;
  }
  // The assertion returns only from this helper. If it fails, the test is marked as failed but its
  // remaining lines still run.
  void Orient(uint32_t orientation) {
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdOrientation, orientation));
  }
  // Reads a run of consecutive ids, so it relies on related settings being numbered side by side.
  // For the source and destination dots, six values mean length, width, printable length,
  // printable width and the two offsets, in that order.
  std::vector<int32_t> Values(uint32_t first, uint32_t count) {
    std::vector<int32_t> out;
    for (uint32_t id = first; id < first + count; ++id)
      out.push_back(static_cast<int32_t>(StgGetValue(ctx_, id)));
    return out;
  }

  ReferenceContext ref_;
  StgContext* ctx_ = nullptr;
  DEVMODEW* dm_ = nullptr;
};

// --- Resolution --------------------------------------------------------------------

TEST_F(DerivedSettings, ResolutionFollowsQualityWithBalanceMacro) {
  struct Case {
    uint32_t quality, user_macro, expected_macro;
  };
  // With the user macro off, 600 and 300 dpi select 17, while 1200 and 150 dpi select 18. With it
  // on, the preset 5 has to survive.
  const Case cases[] = {{600, 0, 17}, {300, 0, 17}, {1200, 0, 18}, {150, 0, 18}, {1200, 1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quality << " dpi, user macro " << c.user_macro);
    StgSetValue(ctx_, kStgIdUseUserMacro, c.user_macro);
    // Preset again for each case, so that a result of 5 can only mean the sync left the macro
    // alone, not that an earlier case wrote it.
    StgSetValue(ctx_, kStgIdBalanceMacro, 5);
    StgSetPrintQuality(c.quality, ctx_);
    StgSyncResolutionFromQuality(nullptr, ctx_);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdYResolution), c.quality);
    EXPECT_EQ(StgGetDstResolutionW(ctx_), c.quality);
    EXPECT_EQ(StgGetDstResolutionH(ctx_), c.quality);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdBalanceMacro), c.expected_macro);
  }
  // And the other way round, from the destination resolution.
  StgSetDstResolutionW(300, ctx_);
  // Only the width resolution was changed before this call. The quality, the Y resolution and the
  // height resolution still held 150 or 1200 dpi values from the cases above or earlier, so
  // reading 300 from them proves the sync carried it over.
  StgSyncResolutionFromDst(nullptr, ctx_);
  EXPECT_EQ(StgGetPrintQuality(ctx_), 300u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdYResolution), 300u);
  EXPECT_EQ(StgGetDstResolutionH(ctx_), 300u);
  EXPECT_EQ(StgGetFallbackResolution(ctx_), 0u);
}

// --- Standard paper --------------------------------------------------------------

TEST_F(DerivedSettings, StandardSourcePaperFollowsResolutionAndOrientation) {
  struct Case {
    const char* name;
    uint32_t paper, dpi, orientation;
    // A4 at 600 dpi: 297 mm is 7016 dots and 210 mm is 4961. Taking the 99-dot margin off both
    // ends leaves 6818 by 4763. Landscape exchanges length with width in both pairs.
    std::vector<int32_t> dots;  // 40-45
    // In tenths of a millimetre. For standard sizes these sides are exchanged in landscape too (A4
    // gives 2100 by 2970), unlike the custom sizes further down.
    SHORT dm_length, dm_width;
  };
  // From the description's printable areas: x y width height, paper width and length.
  const Case cases[] = {
      {"A4 600 portrait", kA4, 600, 1, {7016, 4961, 6818, 4763, 99, 99}, 2970, 2100},
      {"A4 600 landscape", kA4, 600, 2, {4961, 7016, 4763, 6818, 99, 99}, 2100, 2970},
      {"A3 300 portrait", kA3, 300, 1, {4961, 3508, 4861, 3408, 50, 50}, 4200, 2970},
      {"Letter 1200 landscape",
       kLetter,
       1200,
       2,
       {10200, 13200, 9804, 12804, 198, 198},
       2159,
       2794},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx_, kStgIdPaperSize, c.paper);
    StgSetDstResolutionW(c.dpi, ctx_);
    Orient(c.orientation);
    // Both side flags are raised beforehand, because choosing a standard size must drop them and
    // leave DM_PAPERSIZE alone: the paper code then describes the sheet by itself.
    dm_->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
    StgSetSourcePaper(c.paper, kStgIdPaperSize, ctx_, nullptr);
    EXPECT_EQ(Values(kStgIdSrcPaperLengthDot, 6), c.dots);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectFreeShortOver), 0u);
    EXPECT_EQ(dm_->dmPaperLength, c.dm_length);
    EXPECT_EQ(dm_->dmPaperWidth, c.dm_width);
    EXPECT_EQ(dm_->dmFields, DM_PAPERSIZE);
  }
}

// A code that yields no printable area must leave earlier results intact. The twelve dot settings
// are filled with 77, a value that would not survive a derivation, and the devmode must not claim
// a paper size either.
TEST_F(DerivedSettings, PaperWithoutAreaOrUnknownChangesNothing) {
  StgSetDstResolutionW(600, ctx_);
  for (uint32_t id = kStgIdSrcPaperLengthDot; id <= kStgIdSrcYOffset; ++id)
    StgSetValue(ctx_, id, 77);
  for (uint32_t id = kStgIdDstPaperLengthDot; id <= kStgIdDstYOffset; ++id)
    StgSetValue(ctx_, id, 77);
  const std::vector<int32_t> sentinel(6, 77);
  for (uint32_t code : {9999u, 0u}) {
    SCOPED_TRACE(code);
    dm_->dmFields = 0;
    StgSetSourcePaperUnrotated(code, kStgIdPaperSize, ctx_, nullptr);
    StgSetOutputPaperUnrotated(code, kStgIdOutPaperSize, ctx_, nullptr);
    EXPECT_EQ(Values(kStgIdSrcPaperLengthDot, 6), sentinel);
    EXPECT_EQ(Values(kStgIdDstPaperLengthDot, 6), sentinel);
    EXPECT_EQ(dm_->dmFields & DM_PAPERSIZE, 0u);
  }
}

// --- Custom paper -------------------------------------------------------------------

TEST_F(DerivedSettings, CustomSourcePaperInDotsAndDevmode) {
  const int32_t w = Mm10ToDots(2100), l = Mm10ToDots(2970);
  SetSlot(2, w, l, "Proof");
  struct Case {
    const char* name;
    uint32_t dpi, orientation;
    int rotate;
    int32_t length_dots, width_dots;
  };
  // The sides change places only when the orientation is landscape and the rotate argument is
  // nonzero; either one alone keeps length and width as stored. At 600 dpi the 1200-dpi slot
  // values are halved, and setting the width resolution is enough to scale both sides.
  const Case cases[] = {
      {"portrait 1200", 1200, 1, 1, l, w},
      {"portrait 600 halves", 600, 1, 1, l / 2, w / 2},
      {"landscape rotated swaps the dots", 1200, 2, 1, w, l},
      {"landscape unrotated keeps them", 1200, 2, 0, l, w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetDstResolutionW(c.dpi, ctx_);
    Orient(c.orientation);
    dm_->dmFields = 0;
    // Code 386 is 384 + 2 and so picks the slot filled above.
    StgApplySourcePaper(386, kStgIdPaperSize, ctx_, nullptr, c.rotate);
    // The custom sizes have no printable area: no margins.
    EXPECT_EQ(
        Values(kStgIdSrcPaperLengthDot, 6),
        (std::vector<int32_t>{c.length_dots, c.width_dots, c.length_dots, c.width_dots, 0, 0}));
    EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectFreeShortOver), 0u);
    // The devmode always holds the unswapped sides.
    EXPECT_EQ(dm_->dmPaperLength, 2970);
    EXPECT_EQ(dm_->dmPaperWidth, 2100);
    // A custom size needs all three flags, because the paper code alone does not tell a reader of
    // the devmode how large the sheet is.
    EXPECT_EQ(dm_->dmFields, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    // The slot was copied into the source slot settings.
    EXPECT_EQ(Values(921, 4), (std::vector<int32_t>{w, l, 3, 1}));
    WCHAR name[40] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdSrcFreeSizeName), name, 40);
    EXPECT_EQ(std::u16string(name), u"Proof");
  }
}

// Which way round the devmode sides go depends on the installed module as well as on rotation. In
// landscape with rotation, the user interface module writes 2100 by 2970, while the settings
// module keeps the stored 2970 by 2100.
TEST_F(DerivedSettings, UserInterfaceModuleWritesTheSheetAsItLies) {
  const int32_t w = Mm10ToDots(2100), l = Mm10ToDots(2970);
  SetSlot(2, w, l);
  StgSetDstResolutionW(1200, ctx_);
  Orient(2);
  struct Case {
    const StgModuleOps* module;
    int rotate;
    SHORT length, width;
  };
  const Case cases[] = {
      {&kStgUiModuleOps, 1, 2100, 2970},
      {&kStgUiModuleOps, 0, 2970, 2100},
      {&kStgSettingsModuleOps, 1, 2970, 2100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module->name) + " rotate " + std::to_string(c.rotate));
    StgInstallModuleOps(c.module);
    StgApplySourcePaper(386, kStgIdPaperSize, ctx_, nullptr, c.rotate);
    EXPECT_EQ(dm_->dmPaperLength, c.length);
    EXPECT_EQ(dm_->dmPaperWidth, c.width);
    // The dots follow the rotation in every module.
    EXPECT_EQ(StgGetValue(ctx_, kStgIdSrcPaperLengthDot),
              static_cast<uint64_t>(c.rotate != 0 ? w : l));
  }
  // The module choice is made without a context, so it would outlive this test's fixture; passing
  // null withdraws it before other tests run.
  StgInstallModuleOps(nullptr);
}

TEST_F(DerivedSettings, InchEntryDecidesTheDevmodeSidesOfTheUserSize) {
  // The user size in inches: the custom paper row writes the devmode's
  // sides from the inch entry (594/595), which is more exact than the dots.
  const tavo_test::CoreFloorScope floor(tavo_test::GroupAnswerFloor());
  // The floor scope is declared before this call and is destroyed at the end of the test, so it is
  // still in force when the handlers are terminated on the last line.
  ASSERT_TRUE(StgInitGroupHandlers(ctx_));
  // The user size's slot is cached from its settings (340 width, 341 length).
  SetSlot(10, 0, 0);
  StgSetValue(ctx_, 340, Mm10ToDots(2159));
  StgSetValue(ctx_, 341, Mm10ToDots(2794));
  StgSetDstResolutionW(600, ctx_);
  Orient(1);
  StgSetValue(ctx_, kStgIdPaperSize, 256);
  StgSetValue(ctx_, 171, 1);   // inches
  StgSetValue(ctx_, 1019, 1);  // the inch entry is in use
  // The inch entry counts hundredths of an inch: 1100 is 11 inches, or 279.4 mm, and 850 is 8.5
  // inches, or 215.9 mm.
  StgSetValue(ctx_, 594, 1100);
  StgSetValue(ctx_, 595, 850);
  StgSetSourcePaperUnrotated(256, kStgIdPaperSize, ctx_, nullptr);
  EXPECT_EQ(dm_->dmPaperLength, 2794);
  EXPECT_EQ(dm_->dmPaperWidth, 2159);
  // 801 * 2.54 gives 2034.54 tenths of a millimetre, hence 2035. Setting 340 still holds the dots
  // for 2159, so the new width can only have come from the inch entry.
  StgSetValue(ctx_, 595, 801);  // 8.01 in = 203.45 mm: the next whole 0.1 mm up
  StgSetSourcePaperUnrotated(256, kStgIdPaperSize, ctx_, nullptr);
  EXPECT_EQ(dm_->dmPaperWidth, 2035);
  // The inch entry still says 801 here. Getting 2159 back shows that the unit setting decides
  // which source is used.
  StgSetValue(ctx_, 171, 0);  // millimetres: the sides come from the dots
  StgSetSourcePaperUnrotated(256, kStgIdPaperSize, ctx_, nullptr);
  EXPECT_EQ(dm_->dmPaperWidth, 2159);
  StgTermGroupHandlers(ctx_);
}

// One side is too large and the other too small, so both ends of the range are tried in one call.
// At 1200 dpi the slot's dots are not scaled, which lets the results be compared with the limits
// directly.
TEST_F(DerivedSettings, CustomSourcePaperIsClampedToTheModel) {
  // Built-in model: width 3306-14030 dots, length 6992-20408.
  StgSetDstResolutionW(1200, ctx_);
  Orient(1);
  SetSlot(0, 30000, 1000);
  StgSetSourcePaperUnrotated(384, kStgIdPaperSize, ctx_, nullptr);
  const auto length = static_cast<int32_t>(StgGetValue(ctx_, kStgIdSrcPaperLengthDot));
  const auto width = static_cast<int32_t>(StgGetValue(ctx_, kStgIdSrcPaperWidthDot));
  // The limits are whole display units (0.1 mm, about 4.7 dots) inside the range.
  EXPECT_LE(width, 14030);
  // 14030 dots are about 2969.7 tenths of a millimetre. The largest whole tenth inside the range
  // is 2969, roughly 14027 dots, so the tolerance of 10 leaves room for that step.
  EXPECT_GE(width, 14030 - 10);
  EXPECT_GE(length, 6992);
  EXPECT_LE(length, 6992 + 10);
  // The slot itself keeps its size.
  EXPECT_EQ(ctx_->ws->free_sizes[0].width, 30000);
}

TEST_F(DerivedSettings, CustomPaperBeyondTheDevmodeFieldsKeepsItsDots) {
  // A model that does not limit the custom size (the built-in one stops far below).
  ref_.model().custom_max_width = 400000;
  // Both limits have to be raised; otherwise the long side would be clamped first and never reach
  // the overflow threshold.
  ref_.model().custom_max_length = 400000;
  StgSetDstResolutionW(600, ctx_);
  Orient(1);
  // 35000 tenths of a millimetre is more than the 32767 a SHORT such as dmPaperLength can hold.
  const int32_t long_side = Mm10ToDots(35000);  // 3500 mm
  // Guards the premise: if the threshold were ever raised past this length, the test would stop
  // here rather than check the wrong path.
  ASSERT_GT(long_side, kStgFreeSizeOverflowDots);
  SetSlot(1, 9000, long_side);
  // Nonzero leftovers from an earlier size, to show that both sides are cleared and both flags
  // dropped. The width is cleared too, although 9000 dots would fit the field.
  dm_->dmPaperLength = 1234;
  dm_->dmPaperWidth = 567;
  dm_->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
  StgSetSourcePaper(385, kStgIdPaperSize, ctx_, nullptr);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectFreeShortOver), 1u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdSrcPaperLengthDot), static_cast<uint32_t>(long_side / 2));
  EXPECT_EQ(StgGetValue(ctx_, kStgIdSrcPaperWidthDot), 4500u);
  EXPECT_EQ(dm_->dmPaperLength, 0);
  EXPECT_EQ(dm_->dmPaperWidth, 0);
  EXPECT_EQ(dm_->dmFields, DM_PAPERSIZE);
  // Back within the threshold the flag drops again.
  SetSlot(1, 9000, kStgFreeSizeOverflowDots);
  // The length now equals the threshold exactly, so the limit itself still counts as fitting and
  // only a longer side raises the flag.
  StgSetSourcePaper(385, kStgIdPaperSize, ctx_, nullptr);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectFreeShortOver), 0u);
  EXPECT_GT(dm_->dmPaperLength, 0);
}

// Both slot sides lie within the built-in limits, so the zeros come from scaling, 12000 * 0 /
// 1200. No orientation is set because exchanging two zeros changes nothing.
TEST_F(DerivedSettings, ResolutionZeroGivesZeroDots) {
  SetSlot(0, 9000, 12000);
  StgSetDstResolutionW(0, ctx_);
  StgSetSourcePaperUnrotated(384, kStgIdPaperSize, ctx_, nullptr);
  EXPECT_EQ(Values(kStgIdSrcPaperLengthDot, 2), (std::vector<int32_t>{0, 0}));
}

// --- Output paper ---------------------------------------------------------------------

TEST_F(DerivedSettings, OutputPaperStandardCustomAndSameAsSource) {
  Orient(1);
  StgSetDstResolutionW(600, ctx_);
  StgSetDstResolutionH(600, ctx_);

  // A standard size: from its printable area, with the millimetre size.
  StgSetValue(ctx_, kStgIdOutPaperSize, kA3);
  StgSetOutputPaperUnrotated(kA3, kStgIdOutPaperSize, ctx_, nullptr);
  EXPECT_EQ(Values(kStgIdDstPaperLengthDot, 6),
            (std::vector<int32_t>{9921, 7016, 9723, 6818, 99, 99}));
  // The millimetre settings are in tenths: A3 is 420.0 by 297.0 mm.
  EXPECT_EQ(Values(kStgIdDstPaperLengthMM, 2), (std::vector<int32_t>{4200, 2970}));

  // Same as the source with A4 as source: A4's dots.
  StgSetValue(ctx_, kStgIdPaperSize, kA4);
  StgSetValue(ctx_, kStgIdOutPaperSize, kStgPaperSameAsSource);
  StgSetOutputPaperUnrotated(kStgPaperSameAsSource, kStgIdOutPaperSize, ctx_, nullptr);
  EXPECT_EQ(Values(kStgIdDstPaperLengthDot, 6),
            (std::vector<int32_t>{7016, 4961, 6818, 4763, 99, 99}));

  // Same as a custom source: 40-45 copied unchanged.
  StgSetValue(ctx_, kStgIdPaperSize, 384);
  // These six numbers match no real sheet and slot 0 is not filled, so finding them in the output
  // proves a plain copy rather than a second derivation.
  const std::vector<int32_t> source = {11, 22, 33, 44, 55, 66};
  for (uint32_t i = 0; i < 6; ++i) StgSetValue(ctx_, kStgIdSrcPaperLengthDot + i, source[i]);
  StgSetOutputPaperUnrotated(kStgPaperSameAsSource, kStgIdOutPaperSize, ctx_, nullptr);
  EXPECT_EQ(Values(kStgIdDstPaperLengthDot, 6), source);

  // A custom output size scales by the two resolutions separately.
  SetSlot(4, 8000, 12000);
  // Only the height resolution drops to 300; the width stays at 600. The length is then 12000 *
  // 300 / 1200 = 3000 and the width 8000 * 600 / 1200 = 4000.
  StgSetDstResolutionH(300, ctx_);
  StgSetOutputPaper(388, kStgIdOutPaperSize, ctx_, nullptr);
  EXPECT_EQ(Values(kStgIdDstPaperLengthDot, 6),
            (std::vector<int32_t>{3000, 4000, 3000, 4000, 0, 0}));
  // The output slot settings keep the 1200-dpi width and length, whatever the destination
  // resolution is.
  EXPECT_EQ(Values(916, 2), (std::vector<int32_t>{8000, 12000}));
  // Rotated in landscape the sides change places.
  Orient(2);
  StgSetOutputPaper(388, kStgIdOutPaperSize, ctx_, nullptr);
  // The sides are exchanged before scaling: the new length is 8000 * 300 / 1200 = 2000 and the new
  // width 12000 * 600 / 1200 = 6000. Scaling first would have given 4000 by 3000.
  EXPECT_EQ(Values(kStgIdDstPaperLengthDot, 2), (std::vector<int32_t>{2000, 6000}));
}

// --- Public mirrors -------------------------------------------------------------------

TEST_F(DerivedSettings, DuplexAndMediaMirrorTheSettings) {
  struct Case {
    const char* name;
    uint32_t duplex_on, custom_func, duplex_type;
    SHORT orientation, dm_before, expected;
  };
  // dmDuplex uses the Windows values 1 simplex, 2 vertical and 3 horizontal. Types 17 and 2 answer
  // in opposite ways: portrait gives 3 for type 17 but 2 for type 2, and landscape reverses both.
  // Except in the row that must keep simplex, dm_before differs from the expected value, so an
  // update that does nothing would fail.
  const Case cases[] = {
      {"off", 0, 0, 17, 1, 3, 1},
      {"type 0", 1, 0, 0, 1, 3, 1},
      {"group-0 type landscape", 1, 0, 17, 2, 1, 2},
      {"group-0 type portrait", 1, 0, 17, 1, 1, 3},
      {"type 1 portrait", 1, 0, 1, 1, 1, 3},
      {"other type landscape", 1, 0, 2, 2, 1, 3},
      {"other type portrait", 1, 0, 2, 1, 1, 2},
      {"custom function keeps simplex", 1, 1, 17, 1, 1, 1},
      {"custom function recomputes duplex", 1, 1, 17, 2, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx_, kStgIdFuncSelectDuplex, c.duplex_on);
    StgSetValue(ctx_, kStgIdCustomFunc0, c.custom_func);
    StgSetValue(ctx_, kStgIdTdmDuplexType, c.duplex_type);
    dm_->dmOrientation = c.orientation;
    dm_->dmDuplex = c.dm_before;
    // With a null devmode the result lands in the live block, which is why it is read back through
    // dm_.
    StgUpdateDmDuplex(nullptr, ctx_);
    EXPECT_EQ(dm_->dmDuplex, c.expected);
  }
  // A caller's devmode is written, not the live one.
  DEVMODEW other = {};
  StgSetValue(ctx_, kStgIdTdmMediaType, 7);
  dm_->dmMediaType = 1;
  StgSyncDmMediaType(&other, ctx_);
  EXPECT_EQ(other.dmMediaType, 7u);
  EXPECT_EQ(dm_->dmMediaType, 1u);
}

// The custom codes tested are 256, the slot codes 384 to 393 and 448. The neighbours 383 and 394
// pin both ends of the slot range, and 1024 is the same-as-source code, which is not a custom
// size.
TEST_F(DerivedSettings, PaperCodeTests) {
  struct Case {
    uint32_t code;
    int listed, custom, same;
  };
  const Case cases[] = {{0, 0, 0, 0},   {9, 0, 0, 0},   {256, 1, 1, 0},
                        {383, 0, 0, 0}, {384, 1, 1, 0}, {393, 1, 1, 0},
                        {394, 0, 0, 0}, {448, 1, 1, 0}, {1024, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(StgIsListedFreeSize(c.code, ctx_), c.listed);
    EXPECT_EQ(StgIsCustomPaperCode(c.code, ctx_), c.custom);
    EXPECT_EQ(StgIsSameSizeCode(c.code, ctx_), c.same);
  }
  StgSetValue(ctx_, kStgIdPaperSize, 391);
  StgSetValue(ctx_, kStgIdOutPaperSize, 256);
  EXPECT_EQ(StgGetPaperFreeSizeSlot(ctx_), 7);
  // Code 256 is a custom size but lies outside the 384-based range, so it answers -1; 391 above
  // gives 391 - 384 = 7. Callers must tell -1 from slot 0, which is a valid answer.
  EXPECT_EQ(StgGetOutputFreeSizeSlot(ctx_), -1);
  StgSetValue(ctx_, kStgIdOutPaperSize, 384);
  EXPECT_EQ(StgGetOutputFreeSizeSlot(ctx_), 0);
}

// --- Re-application and seams ------------------------------------------------------------

TEST_F(DerivedSettings, ReapplyFallsBackForOversizePaper) {
  ref_.model().custom_max_width = 400000;
  ref_.model().custom_max_length = 400000;
  Orient(1);
  SetSlot(0, 20000, 40000);
  StgSetValue(ctx_, kStgIdPaperSize, 384);
  StgSetValue(ctx_, kStgIdOutPaperSize, kStgPaperSameAsSource);
  StgSetValue(ctx_, 227, 0);
  StgSetPrintQuality(1200, ctx_);
  // Cleared so that DM_PRINTQUALITY afterwards shows the fallback itself recorded the lowered
  // quality.
  dm_->dmFields = 0;
  // The node actions run last: booklet binding turns two-sided printing on.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmDuplexType, 3));  // booklet
  ASSERT_TRUE(StgSetValue(ctx_, 16, 1));                   // dmDuplex simplex
  EXPECT_EQ(StgReapplyConstraints(ctx_), 0);
  EXPECT_EQ(StgGetPrintQuality(ctx_), 600u);
  EXPECT_EQ(StgGetDstResolutionW(ctx_), 600u);
  EXPECT_NE(dm_->dmFields & DM_PRINTQUALITY, 0u);
  // The slot is 20000 wide and 40000 long at 1200 dpi. After the drop to 600 dpi both sides are
  // halved, so the paper was derived again after the fallback, not before it.
  EXPECT_EQ(Values(kStgIdSrcPaperLengthDot, 2), (std::vector<int32_t>{20000, 10000}));
  EXPECT_EQ(Values(kStgIdDstPaperLengthDot, 2), (std::vector<int32_t>{20000, 10000}));
  EXPECT_EQ(StgGetValue(ctx_, 16), 2u);  // vertical
}

TEST_F(DerivedSettings, PaperChangeDerivesThePaper) {
  const tavo_test::CoreFloorScope floor;
  // A copy of the core floor with one entry exchanged, so that the paper change runs the real
  // StgApplyPaperCode.
  StgUpperFloor with_paper = tavo_test::CoreFloor();
  with_paper.apply_paper = StgApplyPaperCode;
  ASSERT_TRUE(StgInstallUpperFloor(&with_paper));
  Orient(1);
  StgSetValue(ctx_, kStgIdPaperSize, kA4);
  StgSetValue(ctx_, kStgIdOutPaperSize, kA3);
  StgSetDstResolutionW(600, ctx_);
  StgApplyPaperChange(ctx_, 1);
  EXPECT_EQ(Values(kStgIdSrcPaperLengthDot, 2), (std::vector<int32_t>{7016, 4961}));
  EXPECT_EQ(Values(kStgIdDstPaperLengthDot, 2), (std::vector<int32_t>{9921, 7016}));
  // The refresh step re-derives from the destination resolution.
  StgSetDstResolutionW(300, ctx_);
  // Only the width resolution changed since the last derivation. The refresh has to bring the
  // print quality along and recompute both sheets, A4 as source and A3 as output.
  StgRefreshDerivedFields(dm_, ctx_, 0);
  EXPECT_EQ(StgGetPrintQuality(ctx_), 300u);
  EXPECT_EQ(Values(kStgIdSrcPaperLengthDot, 2), (std::vector<int32_t>{3508, 2480}));
  EXPECT_EQ(Values(kStgIdDstPaperLengthDot, 2), (std::vector<int32_t>{4961, 3508}));
}

TEST_F(DerivedSettings, NameOfACachedSlotIsBounded) {
  // A user name filling its whole cache field (no terminator) is cut to the
  // setting's size and terminated.
  SetSlot(0, 9000, 12000);
  // Overwrites the terminator SetSlot left behind, so a reader looking for the end of the name
  // would run on into the fields after it.
  std::memset(ctx_->ws->free_sizes[0].user_name, 'N', sizeof(ctx_->ws->free_sizes[0].user_name));
  StgSetDstResolutionW(600, ctx_);
  StgSetSourcePaperUnrotated(384, kStgIdPaperSize, ctx_, nullptr);
  // Larger than the 32 characters the setting may return, so an uncut name would show up as too
  // long instead of being hidden by this buffer.
  WCHAR name[80] = {};
  StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdSrcFreeSizeName), name, 80);
  const std::u16string text(name);
  EXPECT_FALSE(text.empty());
  EXPECT_LT(text.size(), 33u);
  // Any character other than N would mean that bytes from beyond the name field were read.
  EXPECT_EQ(text.find_first_not_of(u'N'), std::u16string::npos);
}

}  // namespace
