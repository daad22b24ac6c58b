/*
 * Tests merging the public part of an incoming devmode into the live one at the start of a
 * settings block. The fixture loads a reference context, applies the defaults and makes the
 * incoming devmode a copy of the live one. A test then changes members and dmFields bits on either
 * side, runs the merge or one of its steps, and reads the result from the live devmode or through
 * setting IDs. The command table and the module ops are set without a context, so tests that
 * install them must see them put back to null.
 */
#include "common/devmode/devmode_merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "common/devmode/derived_settings.h"
#include "common/devmode/private_devmode.h"
#include "common/stg/api_command_table.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "tests/support/core_floor.h"
#include "tests/support/reference_context.h"

namespace {

using stg_testing::ReferenceContext;

constexpr SHORT kPaperA4 = 9;

class DevmodeMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ref_.Load());
    // The defaults must be in place before the copy below, so that both devmodes start out equal
    // and a result can be traced to what the test changes.
    StgApplyPublicDefaults(1, ref_.ctx());
    incoming_.assign(sizeof(DEVMODEW), 0);
    std::memcpy(incoming_.data(), Live(), sizeof(DEVMODEW));
  }
  // The sort table of the collate test is not tied to the context; left installed, it would offer
  // sorting to the tests that follow.
  void TearDown() override { ApiSetCommandTable(nullptr); }
  DEVMODEW* Live() { return reinterpret_cast<DEVMODEW*>(ref_.ctx()->block->bytes); }
  DEVMODEW* In() { return reinterpret_cast<DEVMODEW*>(incoming_.data()); }

  // Snapshot buffers, for the steps that try a change and roll it back.
  void GiveSnapshotRing() {
    for (size_t i = 0; i < kStgSnapshotDepth; ++i) ref_.ctx()->ws->ring.blocks[i] = &ring_[i];
  }

  ReferenceContext ref_;
  struct alignas(16) AlignedBlock : StgSettingsBlock {};
  AlignedBlock ring_[kStgSnapshotDepth] = {};
  std::vector<BYTE> incoming_;
};

// Each case resets the live scale to 100 and the copies to 1, so a refused value shows as 100 or
// 1. Scale 0, copies 0 and copies 10000 are refused, while 250 and 12 come through.
TEST_F(DevmodeMerge, RefusedOrOutOfRangeFieldsFallBack) {
  struct Case {
    const char* name;
    DWORD fields;
    SHORT scale, copies, quality;
    SHORT want_scale, want_copies;
  };
  const Case cases[] = {
      {"scale 0", DM_SCALE, 0, 1, 600, 100, 1},
      {"scale in range", DM_SCALE, 250, 1, 600, 250, 1},
      {"copies 0", DM_COPIES, 100, 0, 600, 100, 1},
      {"copies above 9999", DM_COPIES, 100, 10000, 600, 100, 1},
      {"copies kept", DM_COPIES, 100, 12, 600, 100, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Live()->dmScale = 100;
    Live()->dmCopies = 1;
    In()->dmFields = c.fields;
    In()->dmScale = c.scale;
    In()->dmCopies = c.copies;
    In()->dmPrintQuality = c.quality;
    StgMergeDevmodePublic(Live(), In(), ref_.ctx());
    EXPECT_EQ(Live()->dmScale, c.want_scale);
    EXPECT_EQ(Live()->dmCopies, c.want_copies);
    // The scale bit ends clear even when the scale itself was taken, as with 250.
    EXPECT_EQ(Live()->dmFields & DM_SCALE, 0u);
    EXPECT_EQ(Live()->dmYResolution, Live()->dmPrintQuality);
  }
}

// A devmode may hold a negative quality code, such as -4 for high or -1 for draft, in place of
// dots per inch. The merge must turn it into a positive resolution, hold the same value in
// dmYResolution and still report DM_PRINTQUALITY.
TEST_F(DevmodeMerge, StandardQualityCodesAreNeverKept) {
  for (SHORT q : {SHORT{-4}, SHORT{-3}, SHORT{-1}}) {
    SCOPED_TRACE(q);
    In()->dmFields = DM_PRINTQUALITY;
    In()->dmPrintQuality = q;
    StgMergeDevmodePublic(Live(), In(), ref_.ctx());
    EXPECT_GT(Live()->dmPrintQuality, 0);
    EXPECT_EQ(Live()->dmYResolution, Live()->dmPrintQuality);
    EXPECT_NE(Live()->dmFields & DM_PRINTQUALITY, 0u);
  }
}

// What the printer offers comes before what the devmode asks. Without a sort type, a request for
// collate 1 ends as 0 with its bit cleared; with one, the bit survives even when the value turns
// out to be off.
TEST_F(DevmodeMerge, CollateFollowsSortAvailability) {
  // The printer's command table offers no sort type: no sort.
  ApiSetCommandTable(nullptr);
  In()->dmFields = DM_COLLATE;
  In()->dmCollate = 1;
  StgMergeDevmodePublic(Live(), In(), ref_.ctx());
  EXPECT_EQ(Live()->dmCollate, 0);
  EXPECT_EQ(Live()->dmFields & DM_COLLATE, 0u);
  StgApplyPublicDefaults(1, ref_.ctx());
  EXPECT_EQ(Live()->dmFields & DM_COLLATE, 0u);

  // A sort type besides "none" offers sorting.
  static const ApiCommandValue kSortValues[] = {{0, 0, "off", nullptr, nullptr},
                                                {0, 1, "on", nullptr, nullptr}};
  static const ApiCommandDef kSortRow = {kStgIdSortType,   0,      kApiMaskCommand, nullptr,
                                         {2, kSortValues}, nullptr};
  // The tables are static because the pointer stays registered until TearDown, when the locals of
  // the test body are gone.
  static const ApiCommandTable kSortTable = {1, &kSortRow};
  ApiSetCommandTable(&kSortTable);
  StgSetValue(ref_.ctx(), kStgIdFuncSelectSort, 1);
  // Without its bit the incoming collate is no request; the live collate follows the sort setting
  // written above and becomes 1.
  In()->dmFields = 0;
  StgMergeDevmodePublic(Live(), In(), ref_.ctx());
  EXPECT_EQ(Live()->dmCollate, 1);
  In()->dmFields = DM_COLLATE;
  In()->dmCollate = 7;  // not 1: off
  StgMergeDevmodePublic(Live(), In(), ref_.ctx());
  EXPECT_EQ(Live()->dmCollate, 0);
  EXPECT_NE(Live()->dmFields & DM_COLLATE, 0u);
}

// An empty live form name makes the merge drop the incoming one and leave DM_FORMNAME clear. Once
// the live name is A4, the same incoming devmode replaces it with Letter.
TEST_F(DevmodeMerge, FormNameTakenOnlyOverANonEmptyLiveName) {
  In()->dmFields = DM_FORMNAME;
  std::memcpy(In()->dmFormName, u"Letter", sizeof(u"Letter"));
  Live()->dmFormName[0] = 0;
  StgMergeDevmodePublic(Live(), In(), ref_.ctx());
  EXPECT_EQ(Live()->dmFormName[0], 0);
  EXPECT_EQ(Live()->dmFields & DM_FORMNAME, 0u);

  std::memcpy(Live()->dmFormName, u"A4", sizeof(u"A4"));
  StgMergeDevmodePublic(Live(), In(), ref_.ctx());
  EXPECT_EQ(std::u16string(Live()->dmFormName), u"Letter");
  EXPECT_NE(Live()->dmFields & DM_FORMNAME, 0u);
}

TEST_F(DevmodeMerge, CustomPaperTakesDimensionsAndDots) {
  In()->dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
  // 256 is the standard devmode code for a user-defined paper, whose size is given by the sides in
  // tenths of a millimetre.
  In()->dmPaperSize = 256;
  In()->dmPaperLength = 2970;
  In()->dmPaperWidth = 2100;
  StgMergeDevmodePublic(Live(), In(), ref_.ctx());
  EXPECT_EQ(Live()->dmPaperSize, 256);
  EXPECT_EQ(Live()->dmPaperLength, 2970);
  EXPECT_EQ(Live()->dmPaperWidth, 2100);
  const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  EXPECT_EQ(Live()->dmFields & both, both);
  // 297.0 mm at 1200 dpi, made even.
  const uint64_t dots = StgGetValue(ref_.ctx(), 341);
  // 2970 * 1200 / 254 is 14031.5 dots; the range admits the even number on either side, 14030 or
  // 14032.
  EXPECT_GE(dots, 14030u);
  EXPECT_LE(dots, 14032u);
}

// Devmode duplex codes 1, 2 and 3 mean simplex, vertical and horizontal. The duplex type stays
// within its pair, 1 with 3, 17 with 19 or 20 with 21, and code and orientation pick the member:
// vertical turns 1 into 3 on portrait, but 3 into 1 on landscape.
TEST_F(DevmodeMerge, DuplexBindingFollowsTheDevmode) {
  struct Case {
    const char* name;
    SHORT duplex, orientation;
    uint64_t func_before, type_before, custom0;
    uint64_t want_func, want_type;
  };
  const Case cases[] = {
      {"2 portrait, off", 2, 1, 0, 1, 0, 1, 3},
      {"2 landscape, off", 2, 2, 0, 3, 0, 1, 1},
      {"3 portrait keeps group 0", 3, 1, 1, 17, 0, 1, 17},
      {"2 portrait moves 17 to 19", 2, 1, 1, 17, 0, 1, 19},
      {"3 portrait moves 21 to 20", 3, 1, 1, 21, 0, 1, 20},
      {"1 switches off", 1, 1, 1, 3, 0, 0, 3},
      {"1 keeps on with custom function", 1, 1, 1, 3, 1, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ref_.ctx(), kStgIdFuncSelectDuplex, c.func_before);
    StgSetValue(ref_.ctx(), kStgIdTdmDuplexType, c.type_before);
    // A custom function of 1 holds duplex on: code 1 then leaves the select at 1 instead of
    // clearing it. The type stays 3 either way.
    StgSetValue(ref_.ctx(), kStgIdCustomFunc0, c.custom0);
    Live()->dmDuplex = c.duplex;
    Live()->dmOrientation = c.orientation;
    Live()->dmFields |= DM_DUPLEX;
    StgBindDuplexType(Live(), ref_.ctx());
    EXPECT_EQ(StgGetValue(ref_.ctx(), kStgIdFuncSelectDuplex), c.want_func);
    EXPECT_EQ(StgGetValue(ref_.ctx(), kStgIdTdmDuplexType), c.want_type);
  }
}

// The library's own paper rule: sides keep the devmode's code and lie as
// they came (the graphics module's rules are tested with that module).
TEST_F(DevmodeMerge, SidesKeepTheDevmodesCodeAndOrientation) {
  const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  struct Case {
    const char* name;
    DWORD fields;
    SHORT paper, orientation;
    SHORT want_paper, want_length, want_width;
  };
  // Neither case sets DM_PAPERSIZE, yet the incoming paper code is expected in the live devmode
  // along with the sides. Landscape swaps nothing: the length stays the larger side.
  const Case cases[] = {
      {"sides keep the devmode's code", both, 9, 1, 9, 2970, 2100},
      {"landscape keeps the sides", both | DM_ORIENTATION, 256, 2, 256, 2970, 2100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgInstallModuleOps(&kStgSettingsModuleOps);
    // Fresh defaults keep the sides stored by the first case from making the second one pass.
    StgApplyPublicDefaults(1, ref_.ctx());
    In()->dmFields = c.fields;
    In()->dmPaperSize = c.paper;
    In()->dmOrientation = c.orientation;
    In()->dmPaperLength = 2970;
    In()->dmPaperWidth = 2100;
    StgMergeDevmodePublic(Live(), In(), ref_.ctx());
    EXPECT_EQ(Live()->dmPaperSize, c.want_paper);
    EXPECT_EQ(Live()->dmPaperLength, c.want_length);
    EXPECT_EQ(Live()->dmPaperWidth, c.want_width);
    EXPECT_EQ(Live()->dmFields & both, both);
    // The custom-size settings hold the sides as the devmode has them.
    EXPECT_EQ(StgGetValue(ref_.ctx(), 341), StgUnitsToDots(kStgUnitMm10, c.want_length, 1200));
    EXPECT_EQ(StgGetValue(ref_.ctx(), 340), StgUnitsToDots(kStgUnitMm10, c.want_width, 1200));
  }
  // The ops are shared beyond this context, so the next test would otherwise inherit them.
  StgInstallModuleOps(nullptr);
}

// The custom paper size row keeps the inch entry of the user size in step
// with the devmode's sides, only while that entry is what the user sees.
TEST_F(DevmodeMerge, CustomSizeRowKeepsTheInchEntry) {
  StgContext* ctx = ref_.ctx();
  const tavo_test::CoreFloorScope floor(tavo_test::GroupAnswerFloor());
  // The inch entry and the broadcast below depend on running handlers; they are ended again at the
  // bottom of the test.
  ASSERT_TRUE(StgInitGroupHandlers(ctx));
  struct Case {
    const char* name;
    uint64_t unit, entry_kind;
    bool active;
  };
  const Case cases[] = {
      {"inches, entry kind 1", 1, 1, true},
      {"millimetres", 0, 1, false},
      {"other entry kind", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx, kStgIdTdmDspUnit, c.unit);
    StgSetValue(ctx, kStgIdInputFreeSizeType, c.entry_kind);
    // Zero marks an untouched entry and wipes what the active case left behind.
    StgSetValue(ctx, kStgIdPaperINCHLength, 0);
    StgSetValue(ctx, kStgIdPaperINCHWidth, 0);
    In()->dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    In()->dmPaperSize = 256;
    In()->dmPaperLength = 2794;  // 11 x 8.5 inches
    In()->dmPaperWidth = 2159;
    StgMergeDevmodePublic(Live(), In(), ctx);
    // The entry counts hundredths of an inch: 2794 / 254 = 11.00 gives 1100, and 2159 / 254 = 8.50
    // gives 850.
    EXPECT_EQ(StgGetValue(ctx, kStgIdPaperINCHLength), c.active ? 1100u : 0u);
    EXPECT_EQ(StgGetValue(ctx, kStgIdPaperINCHWidth), c.active ? 850u : 0u);

    // Writing the devmode's sides takes them from the inch entry.
    StgSetValue(ctx, kStgIdPaperINCHLength, 1000);
    StgSetValue(ctx, kStgIdPaperINCHWidth, 700);
    // The keep flag starts at 0. It must rise to 1 when the inch entry supplies the sides, and
    // stay 0 in the inactive cases.
    StgCustomPaperDimsEvent event{Live(), 0};
    StgBroadcastGroupEvent(ctx, kStgEventCustomPaperDims, &event);
    EXPECT_EQ(event.keep_devmode_dims, c.active ? 1u : 0u);
    if (c.active) {
      // 1000 hundredths of an inch are 2540 tenths of a millimetre, and 700 are 1778. Both differ
      // from the merged sides, so the event must have written them.
      EXPECT_EQ(Live()->dmPaperLength, 2540);
      EXPECT_EQ(Live()->dmPaperWidth, 1778);
    }
  }
  StgTermGroupHandlers(ctx);
}

// The derived settings first get values other than the wanted ones, so a refresh that does nothing
// fails in each mode. The mode makes a difference here just for the other text, which modes 1, 3
// and 4 refill.
TEST_F(DevmodeMerge, RefreshDerivesResolutionStateAndOtherText) {
  StgContext* ctx = ref_.ctx();
  ASSERT_TRUE(StgInitGroupHandlers(ctx));
  struct Case {
    int mode;
    bool refills_other;
  };
  for (const Case c :
       {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}, Case{4, true}}) {
    SCOPED_TRACE(c.mode);
    StgSetValue(ctx, kStgIdDstResolutionW, 300);
    StgSetValue(ctx, kStgIdUIModeChange, 1);
    StgSetValue(ctx, kStgIdUIStart, 1);
    StgSetValue(ctx, kStgIdExtOutputEMFSpool, 0);
    StgSetStateByte(ctx, 712, 0);
    const char empty[1] = {0};
    // A text setting takes the address of its string as the value; starting from an empty text
    // makes a refill visible.
    StgSetValue(ctx, kStgIdOther, reinterpret_cast<uint64_t>(empty));
    StgRefreshDerivedFields(Live(), ctx, c.mode);
    EXPECT_EQ(StgGetValue(ctx, 14), 300u) << "the quality follows the destination resolution";
    EXPECT_EQ(StgGetValue(ctx, 17), 300u);
    EXPECT_EQ(StgGetStateByte(ctx, 712), 1);
    EXPECT_EQ(StgGetValue(ctx, kStgIdUIStart), 0u);
    EXPECT_EQ(StgGetValue(ctx, kStgIdExtOutputEMFSpool), 1u);
    WCHAR other[40] = {};
    StgGetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdOther), other, 40);
    EXPECT_EQ(other[0] != 0, c.refills_other);
  }
  StgTermGroupHandlers(ctx);
}

// ID 4 is stored while the watermark is off, which shows that the switch and not the ID yields -1.
// The macro index is gated in the same way, and a null context also gives -1.
TEST_F(DevmodeMerge, WatermarkAndUserMacroIndexes) {
  StgContext* ctx = ref_.ctx();
  StgSetValue(ctx, kStgIdWmID, 4);
  StgSetValue(ctx, kStgIdFuncSelectWaterMark, 0);
  EXPECT_EQ(StgGetActiveWatermarkId(ctx), -1);
  StgSetValue(ctx, kStgIdFuncSelectWaterMark, 1);
  EXPECT_EQ(StgGetActiveWatermarkId(ctx), 4);

  StgSetValue(ctx, kStgIdUseUserMacro, 0);
  EXPECT_EQ(StgGetUserMacroIndex(ctx), -1);
  StgSetValue(ctx, kStgIdUseUserMacro, 1);
  StgSetOptionCode(ctx, kStgIdUserPrintMacro, 137);
  EXPECT_EQ(StgGetUserMacroIndex(ctx), 2);
  EXPECT_EQ(StgGetActiveWatermarkId(nullptr), -1);
  EXPECT_EQ(StgGetUserMacroIndex(nullptr), -1);
}

TEST_F(DevmodeMerge, FinishChoosesTheSourcePaperStep) {
  StgContext* ctx = ref_.ctx();
  // The two steps tell themselves apart by the source paper dots they
  // write: dots from the live sides (100 x 200 mm), or dots of the live
  // paper code (A4). Each is measured once by running it alone.
  auto source_dots = [&] {
    return std::pair{StgGetValue(ctx, kStgIdSrcPaperWidthDot),
                     StgGetValue(ctx, kStgIdSrcPaperLengthDot)};
  };
  // Dots of 1 by 1 stand for "not written", so both steps are measured from this state.
  auto reset = [&] {
    StgSetValue(ctx, kStgIdSrcPaperWidthDot, 1);
    StgSetValue(ctx, kStgIdSrcPaperLengthDot, 1);
  };
  Live()->dmPaperSize = kPaperA4;
  Live()->dmPaperWidth = 1000;
  Live()->dmPaperLength = 2000;
  reset();
  StgComputeSourcePaperDots(Live(), ctx);
  const auto computed = source_dots();
  reset();
  StgSetSourcePaperUnrotated(kPaperA4, kStgIdPaperSize, ctx, Live());
  const auto set = source_dots();
  // If both steps gave the same dots, the cases below could not tell which one ran.
  ASSERT_NE(computed, set);
  const auto untouched = std::pair<uint64_t, uint64_t>{1, 1};

  const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  struct Case {
    const char* name;
    DWORD in_fields, live_fields;
    const std::pair<uint64_t, uint64_t>* want;
  };
  // Incoming sides or an orientation bit trigger a step, and the live fields choose it: with
  // DM_PAPERSIZE the paper code wins even when both sides are set, without it the sides are used.
  // Incoming copies alone trigger nothing.
  const Case cases[] = {
      {"sides only: dots from the sides", both, both | DM_ORIENTATION, &computed},
      {"sides and code in both: the paper code", both | DM_PAPERSIZE, both | DM_PAPERSIZE, &set},
      {"orientation, live sides only", DM_ORIENTATION, both | DM_ORIENTATION, &computed},
      {"orientation, live sides and code", DM_ORIENTATION, both | DM_PAPERSIZE | DM_ORIENTATION,
       &set},
      {"orientation, live code only", DM_ORIENTATION, DM_PAPERSIZE | DM_ORIENTATION, &set},
      {"nothing of the paper", DM_COPIES, DM_PAPERSIZE | DM_COPIES, &untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Live()->dmFields = c.live_fields;
    Live()->dmPaperSize = kPaperA4;
    Live()->dmPaperWidth = 1000;
    Live()->dmPaperLength = 2000;
    In()->dmFields = c.in_fields;
    reset();
    StgFinishDevmodeMerge(Live(), In(), ctx);
    EXPECT_EQ(source_dots(), *c.want);
  }
}

TEST_F(DevmodeMerge, ACustomSlotBeyondTheFieldsSaturates) {
  // Custom size 384 in its cached slot, 210.0 x 3500 mm: more than a devmode
  // field holds.
  EnvFreeSizeSlot& slot = ref_.ctx()->ws->free_sizes[0];
  slot = {};
  // At 1200 dpi, 9921 * 254 / 1200 rounds to 2100 and 165354 * 254 / 1200 rounds to 35000 tenths
  // of a millimetre.
  slot.width = 9921;
  slot.length = 165354;
  ref_.ctx()->ws->free_sizes_loaded = TRUE;
  In()->dmFields = DM_PAPERSIZE;
  In()->dmPaperSize = 384;
  StgMergeDevmodePublic(Live(), In(), ref_.ctx());
  EXPECT_EQ(Live()->dmPaperSize, 384);
  // 35000 is more than the 32767 a SHORT can hold, so the length stops there instead of wrapping
  // to a negative number.
  EXPECT_EQ(Live()->dmPaperLength, 0x7fff);
  EXPECT_EQ(Live()->dmPaperWidth, 2100);
}

TEST_F(DevmodeMerge, NullDevmodesChangeNothing) {
  // 1236 bytes cover the public 220 and the private 1016 of the devmode. Each call below lacks one
  // of its devmodes and must leave this span as it was.
  std::vector<BYTE> before(ref_.ctx()->block->bytes, ref_.ctx()->block->bytes + 1236);
  StgMergeDevmodePublic(Live(), nullptr, ref_.ctx());
  StgMergeDevmodePublic(nullptr, In(), ref_.ctx());
  StgFinishDevmodeMerge(Live(), nullptr, ref_.ctx());
  StgMergePrintQuality(nullptr, In(), ref_.ctx());
  EXPECT_EQ(std::memcmp(before.data(), ref_.ctx()->block->bytes, before.size()), 0);
}

}  // namespace
