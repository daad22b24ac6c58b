// The graphics module's paper steps side by side with the library's: a
// custom size keeps the page's orientation in this module.
#include "gr64/base/gr_paper.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/env/free_sizes.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "tests/gr64/base/gr_context_fixture.h"

namespace {

using gr_test::Bytes;
using gr_test::Dm;

constexpr DWORD kBoth = DM_PAPERLENGTH | DM_PAPERWIDTH;
constexpr uint32_t kDotIds = 6;

uint32_t Dots(uint32_t mm10) { return StgUnitsToDots(kStgUnitMm10, mm10, 1200); }

class GrPaperTest : public gr_test::GrContextTest {
 protected:
  // Custom-size slot n (code 384 + n) with width and length in 0.1 mm,
  // stored in the private INI and cached.
  void PutSlot(int n, uint32_t width, uint32_t length, int16_t orientation) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdFreeSizeName), u"Sheet"),
              nullptr);
    StgSetValue(ctx_, kStgIdFreeSizeWidth, Dots(width));
    StgSetValue(ctx_, kStgIdFreeSizeLength, Dots(length));
    StgSetValue(ctx_, kStgIdFreeSizeOrient, static_cast<uint64_t>(orientation));
    ASSERT_EQ(StgGetValue(ctx_, kStgIdFreeSizeWidth), Dots(width));
    ASSERT_EQ(StgGetValue(ctx_, kStgIdFreeSizeLength), Dots(length));
    ASSERT_TRUE(EnvSaveFreeSizeSlot(ctx_, n));
    EnvLoadAllFreeSizes(ctx_);
    EnvEditToFreeSizeSlot(ctx_, n);
    ASSERT_EQ(ctx_->ws->free_sizes[n].orientation, orientation);
  }
  // Runs `step` under the graphics table, then under the settings module's
  // (the library's steps), each from the same live devmode.
  template <typename Step>
  void BothBuilds(Step step) {
    const Bytes start = LiveCopy();
    StgInstallModuleOps(&GrModuleOps());
    step(true);
    std::memcpy(ctx_->block->bytes, start.data(), start.size());
    StgInstallModuleOps(&kStgSettingsModuleOps);
    step(false);
    StgInstallModuleOps(&GrModuleOps());
  }
  uint64_t Get(uint32_t id) const { return StgGetValue(ctx_, id); }
};

// A landscape page on slot 0 (code 384) of 210 x 297 mm: the graphics
// module lays the sheet as the page lies, in the dot settings and in the
// devmode, whichever entry is used; the library swaps for the dots only
// when asked to rotate, and gives the devmode the upright sheet.
TEST_F(GrPaperTest, SourcePaperKeepsTheLandscapeSheet) {
  PutSlot(0, 2100, 2970, 1);
  struct Out {
    SHORT length, width;
    uint64_t dot_length, dot_width;
    DWORD fields;
  };
  struct Case {
    const char* name;
    int rotate;
    Out gr, shared;
  };
  Case cases[] = {{"unrotated", 0, {}, {}}, {"rotated", 1, {}, {}}};
  for (Case& c : cases) {
    LiveDm()->dmOrientation = 2;
    BothBuilds([&](bool gr) {
      if (c.rotate != 0) {
        StgSetSourcePaper(384, kStgIdPaperSize, ctx_, LiveDm());
      } else {
        StgSetSourcePaperUnrotated(384, kStgIdPaperSize, ctx_, LiveDm());
      }
      (gr ? c.gr : c.shared) = {LiveDm()->dmPaperLength, LiveDm()->dmPaperWidth,
                                Get(kStgIdSrcPaperLengthDot), Get(kStgIdSrcPaperWidthDot),
                                LiveDm()->dmFields};
    });
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.gr.length, 2100);
    EXPECT_EQ(c.gr.width, 2970);
    EXPECT_EQ(c.gr.fields & (kBoth | DM_PAPERSIZE), kBoth | DM_PAPERSIZE);
    EXPECT_LT(c.gr.dot_length, c.gr.dot_width) << "the dots lie as the page";
    EXPECT_EQ(c.shared.length, 2970);
    EXPECT_EQ(c.shared.width, 2100);
  }
  // The library exchanges the dots only when asked to rotate.
  EXPECT_EQ(cases[1].shared.dot_length, cases[0].gr.dot_length);
  EXPECT_EQ(cases[0].shared.dot_length, cases[0].gr.dot_width);
  // The module's step called directly answers the devmode's fields.
  LiveDm()->dmOrientation = 2;
  EXPECT_EQ(GrApplySourcePaper(384, kStgIdPaperSize, ctx_, nullptr), LiveDm()->dmFields);
}

// A side past the long-paper limit (154771 dots at 1200 dpi): setting 85
// on, the devmode's sides emptied, in both builds; below it 85 stays off.
TEST_F(GrPaperTest, LongPaperLimit) {
  struct Case {
    const char* name;
    uint32_t length_dots;
    uint64_t over;
  };
  const Case cases[] = {{"at the limit", 154771, 0}, {"one dot over", 154772, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutSlot(0, 2100, 2970, 1);
    // A model that takes sheets this long.
    ctx_->model->custom_max_length = 200000;
    ctx_->ws->free_sizes[0].length = static_cast<int32_t>(c.length_dots);
    LiveDm()->dmOrientation = 2;
    BothBuilds([&](bool gr) {
      SCOPED_TRACE(gr ? "graphics" : "shared");
      StgSetValue(ctx_, kStgIdFuncSelectFreeShortOver, 1 - c.over);
      StgSetSourcePaperUnrotated(384, kStgIdPaperSize, ctx_, LiveDm());
      EXPECT_EQ(Get(kStgIdFuncSelectFreeShortOver), c.over);
      EXPECT_EQ((LiveDm()->dmFields & kBoth) == kBoth, c.over == 0);
      if (c.over != 0) {
        EXPECT_EQ(LiveDm()->dmPaperLength, 0);
        EXPECT_EQ(LiveDm()->dmPaperWidth, 0);
      }
    });
  }
}

// Output 1024 (same as the source): the graphics module copies settings
// 40-45 whatever the source is; the library computes them for a standard
// source.
TEST_F(GrPaperTest, SameAsSourceOutputCopiesTheSourceDots) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperSize, 9));
  LiveDm()->dmPaperSize = 9;
  uint64_t dst[2][kDotIds] = {};
  BothBuilds([&](bool gr) {
    for (uint32_t i = 0; i < kDotIds; ++i)
      ASSERT_TRUE(StgSetValue(ctx_, kStgIdSrcPaperLengthDot + i, 101 + i));
    StgSetOutputPaperUnrotated(1024, kStgIdOutPaperSize, ctx_, LiveDm());
    for (uint32_t i = 0; i < kDotIds; ++i) dst[gr ? 0 : 1][i] = Get(kStgIdDstPaperLengthDot + i);
  });
  for (uint32_t i = 0; i < kDotIds; ++i) EXPECT_EQ(dst[0][i], 101 + i) << i;
  EXPECT_NE(dst[1][0], 101u) << "the library measures the source sheet";

  // A custom source: both copy; the graphics module also caches the slot
  // into the custom-size settings 915-919. The stored output size is a
  // standard paper, so measuring it (the millimetre settings) reads no
  // slot and only the step itself can cache one.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdOutPaperSize, 9));
  PutSlot(2, 2100, 2970, 1);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperSize, 386));
  LiveDm()->dmPaperSize = 386;
  uint64_t width[2] = {};
  BothBuilds([&](bool gr) {
    StgSetValue(ctx_, kStgIdFreeSizeWidth, 0);
    StgSetOutputPaperUnrotated(1024, kStgIdOutPaperSize, ctx_, LiveDm());
    width[gr ? 0 : 1] = Get(kStgIdFreeSizeWidth);
  });
  EXPECT_EQ(width[0], Dots(2100));
  EXPECT_EQ(width[1], 0u);
}

// A custom output size whose slot lies in landscape: the graphics module
// exchanges its sides whatever the page; the library follows the page.
TEST_F(GrPaperTest, CustomOutputFollowsItsSlotsOrientation) {
  PutSlot(1, 2100, 2970, 2);
  LiveDm()->dmOrientation = 1;
  uint64_t length[2] = {}, width[2] = {};
  BothBuilds([&](bool gr) {
    StgSetOutputPaper(385, kStgIdOutPaperSize, ctx_, LiveDm());
    length[gr ? 0 : 1] = Get(kStgIdDstPaperLengthDot);
    width[gr ? 0 : 1] = Get(kStgIdDstPaperWidthDot);
  });
  EXPECT_LT(length[0], width[0]) << "graphics: the slot's landscape sheet";
  EXPECT_GT(length[1], width[1]) << "library: a portrait page keeps it upright";
  EXPECT_TRUE(GrApplyOutputPaper(385, kStgIdOutPaperSize, ctx_, nullptr));
}

// The first merge stage's paper rules, each case from the same live
// devmode through both builds.
TEST_F(GrPaperTest, PublicMergePaperRules) {
  PutSlot(1, 2100, 2970, 1);
  PutSlot(2, 2100, 2970, 1);
  struct Paper {
    DWORD fields;
    SHORT code, orientation, length, width;
  };
  struct Result {
    SHORT code, length, width;
    bool sides_marked;
  };
  struct Case {
    const char* name;
    Paper live, in;
    Result gr, shared;
    bool stores_free_size;  // graphics: 340/341 from the result
  };
  const Case cases[] = {
      {"a custom code with sides: its sides",
       {DM_PAPERSIZE, 9, 1, 2970, 2100},
       {DM_PAPERSIZE | kBoth, 385, 1, 2970, 2100},
       {385, 2970, 2100, true},
       {385, 2970, 2100, true},
       true},
      {"a custom code with sides, landscape: exchanged",
       {DM_PAPERSIZE, 9, 2, 2970, 2100},
       {DM_PAPERSIZE | kBoth, 385, 2, 2500, 2000},
       {385, 2000, 2500, true},
       {385, 2970, 2100, true},
       true},
      {"sides without a paper size: the user size",
       {DM_PAPERSIZE, 9, 1, 2970, 2100},
       {kBoth, 9, 1, 2970, 2100},
       {256, 2970, 2100, true},
       {9, 2970, 2100, true},
       true},
      {"sides with a standard code: the paper-size case",
       {DM_PAPERSIZE, 9, 1, 2970, 2100},
       {DM_PAPERSIZE | kBoth, 300, 1, 2500, 2000},
       {0, 0, 0, false},
       {0, 0, 0, false},
       false},
      {"orientation alone over a free size: turned",
       {DM_PAPERSIZE | kBoth, 256, 1, 2970, 2100},
       {DM_ORIENTATION, 9, 2, 0, 0},
       {256, 2100, 2970, true},
       {256, 2970, 2100, true},
       true},
      {"orientation alone over a listed custom size: turned",
       {DM_PAPERSIZE, 386, 1, 2970, 2100},
       {DM_ORIENTATION, 9, 2, 0, 0},
       {386, 2100, 2970, false},
       {386, 2970, 2100, false},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes in = LiveCopy();
    DEVMODEW* live = LiveDm();
    live->dmFields = (live->dmFields & ~(kBoth | DM_PAPERSIZE)) | c.live.fields;
    live->dmPaperSize = c.live.code;
    live->dmOrientation = c.live.orientation;
    live->dmPaperLength = c.live.length;
    live->dmPaperWidth = c.live.width;
    Dm(in).dmFields = c.in.fields;
    Dm(in).dmPaperSize = c.in.code;
    Dm(in).dmOrientation = c.in.orientation;
    Dm(in).dmPaperLength = c.in.length;
    Dm(in).dmPaperWidth = c.in.width;
    Result got[2] = {};
    BothBuilds([&](bool gr) {
      StgSetValue(ctx_, kStgIdPaperFreeSizeLength, 1);
      StgMergeDevmodePublic(LiveDm(), &Dm(in), ctx_);
      got[gr ? 0 : 1] = {LiveDm()->dmPaperSize, LiveDm()->dmPaperLength, LiveDm()->dmPaperWidth,
                         (LiveDm()->dmFields & kBoth) == kBoth};
      if (gr && c.stores_free_size) {
        EXPECT_EQ(Get(kStgIdPaperFreeSizeLength), Dots(static_cast<uint32_t>(c.gr.length)));
        EXPECT_EQ(Get(kStgIdPaperFreeSizeWidth), Dots(static_cast<uint32_t>(c.gr.width)));
      }
    });
    if (c.gr.code == 0) {
      // A standard code goes the same way in both builds, without sides.
      EXPECT_EQ(got[0].code, got[1].code);
      EXPECT_NE(got[0].code, 256);
      EXPECT_FALSE(got[0].sides_marked);
      EXPECT_FALSE(got[1].sides_marked);
      continue;
    }
    const Result* want[2] = {&c.gr, &c.shared};
    for (int b = 0; b < 2; ++b) {
      SCOPED_TRACE(b == 0 ? "graphics" : "shared");
      EXPECT_EQ(got[b].code, want[b]->code);
      EXPECT_EQ(got[b].length, want[b]->length);
      EXPECT_EQ(got[b].width, want[b]->width);
      EXPECT_EQ(got[b].sides_marked, want[b]->sides_marked);
    }
  }
}

// The module's merge runs its own first stage: sides alone become the user
// size.
TEST_F(GrPaperTest, DevmodeMergeUsesTheModulesFirstStage) {
  Bytes in = LiveCopy();
  Dm(in).dmFields = kBoth;
  Dm(in).dmPaperSize = 9;
  Dm(in).dmPaperLength = 2970;
  Dm(in).dmPaperWidth = 2100;
  ASSERT_TRUE(GrMergeDevmode(ctx_, &Dm(in), in.size(), kGrEnableMergeFlags));
  EXPECT_EQ(LiveDm()->dmPaperSize, 256);
  EXPECT_EQ(Get(kStgIdPaperFreeSizeLength), Dots(2970));
}

}  // namespace
