// A job's settings at document start: collation, the regional and fit
// substitutions with their saved sets, the settings devmode block written
// with the user's own values, and the texts kept across the refresh.
#include "gr64/stream/gr_job_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/format/job_stream_format.h"
#include "common/stg/context.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/base/gr_settings.h"
#include "gr64/device/gr_entry.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/gr64/gr_stream_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"

namespace {

// These tests check how a job's settings are prepared at document start. Each one writes settings
// into the live context, through setting ids or directly in its devmode, calls one step of the
// code under test and reads the result back. The paper tests build on each other: one covers the
// substitution itself, the next the marks for saved originals, and a third the written block,
// which must show the originals. All of them share the one context that the fixture makes afresh
// for every test.
constexpr uint32_t kFit = 0x8;
constexpr uint32_t kRegional = 0x20;

// The printer must exist before the context is created from it, and teardown runs in reverse. The
// null checks there matter because gtest calls TearDown even when an ASSERT has ended SetUp early.
class GrJobSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = stg_testing::InstallOfficePrinter();
    ASSERT_NE(printer_, nullptr);
    ASSERT_TRUE(GrAttach(reinterpret_cast<HMODULE>(0x1000)));
    ctx_ = GrCreateContext(printer_, nullptr);
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    if (ctx_ != nullptr) GrDestroyContext(ctx_, kStgReleaseFreeNow);
    GrDetach();
    StgInstallModuleOps(nullptr);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  // This points into the context's own block, not a copy, so a write through it changes what the
  // next call reads.
  DEVMODEW* Live() { return reinterpret_cast<DEVMODEW*>(ctx_->block->bytes); }
  uint64_t Get(uint32_t id) { return StgGetValue(ctx_, id); }
  // Reading the value back makes a store that altered it fail here, under its id, rather than
  // later as a puzzling expectation.
  void Set(uint32_t id, uint64_t value) {
    ASSERT_TRUE(StgSetValue(ctx_, id, value)) << id;
    ASSERT_EQ(Get(id), value) << id;
  }
  std::u16string Text(uint32_t id) {
    WCHAR buffer[128] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), buffer, 128);
    return buffer;
  }
  void SetText(uint32_t id, const std::u16string& text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text.c_str()), nullptr);
  }
  // A member's value in a copy of the settings block.
  uint32_t InBlock(const uint8_t* block, uint32_t id) {
    const StgItemRow* row = StgFindEntry(&ctx_->tables, id);
    // The member's distance from the start of the live block also holds in a copy that starts at
    // the same byte.
    const size_t offset = StgMemberAddress(ctx_, row) - ctx_->block->bytes;
    uint32_t value = 0;
    // The value starts at zero because a narrower member fills only its low bytes on a
    // little-endian machine. The row's type may be at most four bytes wide.
    std::memcpy(&value, block + offset, StgTypeSize(row->type));
    return value;
  }

  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  StgContext* ctx_ = nullptr;
};

TEST_F(GrJobSettings, CollationFollowsTheDevmode) {
  struct Case {
    const char* name;
    bool collate_field;
    short collate;
    uint64_t before, after;
  };
  // The flag decides before the value does: in the first row dmCollate is 1, yet collation goes
  // off because DM_COLLATE is missing. With the flag present only a 1 has an effect, so the last
  // row starts at 1 and stays there.
  const Case cases[] = {
      {"no DM_COLLATE: off whatever it was", false, 1, 1, 0},
      {"DM_COLLATE with 1: on", true, 1, 0, 1},
      {"DM_COLLATE with 0: left alone", true, 0, 1, 1},
  };
  // Zero also clears the kFit and kRegional bits, which live in this setting, so the cases run
  // with neither on.
  Set(kStgIdFrontFunc, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdFuncSelectSort, c.before);
    if (c.collate_field)
      Live()->dmFields |= DM_COLLATE;
    else
      Live()->dmFields &= ~DM_COLLATE;
    Live()->dmCollate = c.collate;
    GrApplyOutputSubstitutions(ctx_);
    EXPECT_EQ(Get(kStgIdFuncSelectSort), c.after);
  }
}

TEST_F(GrJobSettings, RegionalPaperAndItsScaling) {
  struct Case {
    const char* name;
    uint64_t scale, scale_type, nup, duplex, duplex_type;
    uint64_t expected_scale, expected_type;
  };
  // The paper is always substituted; scaling only where nothing else
  // already scales the job.
  const Case cases[] = {
      {"scaling off: fit to the paper", 0, 0, 0, 0, 0, 1, 1},
      {"scaling to fit (type 2): type 1", 1, 2, 0, 0, 0, 1, 1},
      {"scaling of type 3 stays", 1, 3, 0, 0, 0, 1, 3},
      {"N-up keeps scaling off", 0, 0, 1, 0, 0, 0, 0},
      {"duplex of type 2 does not keep it", 0, 0, 0, 1, 2, 1, 1},
  };
  const uint32_t regional = StgGetRegionalPaperSize(ctx_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call before has replaced this value, so each case must put it back, along with every
    // other input.
    Set(kStgIdOutPaperSize, kStgPaperSameAsSource);
    Set(kStgIdFuncSelectScale, c.scale);
    Set(kStgIdScaleType, c.scale_type);
    Set(kStgIdFuncSelectNup, c.nup);
    Set(kStgIdFuncSelectDuplex, c.duplex);
    Set(kStgIdTdmDuplexType, c.duplex_type);
    GrApplyRegionalPaper(ctx_);
    EXPECT_EQ(Get(kStgIdOutPaperSize), regional);
    EXPECT_EQ(Get(kStgIdFuncSelectScale), c.expected_scale);
    EXPECT_EQ(Get(kStgIdScaleType), c.expected_type);
  }
}

TEST_F(GrJobSettings, RegionalSubstitutionSavesTheSetUnlessTheFitRuleHolds) {
  Set(kStgIdOutPaperSize, kStgPaperSameAsSource);
  ASSERT_EQ(StgIsA4FitOutputNeeded(ctx_), 0);
  GrSubstituteRegionalPaper(ctx_);
  EXPECT_EQ(GrIsRegionalSaved(ctx_), 1u);
  // No paper is in this driver's regional list: nothing is substituted.
  EXPECT_EQ(Get(kStgIdOutPaperSize), kStgPaperSameAsSource);
  EXPECT_EQ(StgIsRegionalFitPaper(ctx_, kStgPaperA4), 0);
  // The fit substitution finds the rule false and clears its set.
  GrSetFitSaved(ctx_, 1);
  GrSubstituteFitPaper(ctx_);
  EXPECT_EQ(GrIsFitSaved(ctx_), 0u);
  // An output paper outside 1024-1028 is left to the user.
  Set(kStgIdOutPaperSize, kStgPaperA3);
  // The first call left this mark at 1. It is lowered by hand so that a 0 afterwards shows that
  // this call saved nothing.
  GrSetRegionalSaved(ctx_, 0);
  GrSubstituteRegionalPaper(ctx_);
  EXPECT_EQ(GrIsRegionalSaved(ctx_), 0u);
}

// The devmode block carries the user's own output-paper values: each saved
// set is put back while the block is written, and substituted again after.
TEST_F(GrJobSettings, DevmodeBlockShowsTheUsersValues) {
  for (uint32_t bit : {kRegional, kFit}) {
    SCOPED_TRACE(bit);
    // Both bits are dropped before one is set, so each pass runs with exactly one of them and the
    // other FrontFunc bits stay as they were.
    Set(kStgIdFrontFunc, (Get(kStgIdFrontFunc) & ~uint64_t{kFit | kRegional}) | bit);
    Set(kStgIdOutPaperSize, kStgPaperSameAsSource);
    Set(kStgIdFuncSelectScale, 0);
    Set(kStgIdScaleType, 0);
    // Saving has to come before the substitution, which overwrites the same paper and scaling
    // settings.
    if (bit == kRegional) {
      GrSaveRegionalOriginals(ctx_, 1);
    } else {
      GrSaveFitOriginals(ctx_, 1);
    }
    GrApplyRegionalPaper(ctx_);  // what either substitution leaves
    // Without this check the block could show the user's paper simply because nothing had been
    // substituted.
    ASSERT_NE(Get(kStgIdOutPaperSize), kStgPaperSameAsSource);

    // A new fake in each pass starts with no bytes, which the exact size check below relies on.
    gr_test::WriteFake fake;
    GrPdev* pdev = GrNewPdev(nullptr, nullptr);
    ASSERT_NE(pdev, nullptr);
    pdev->out.library = reinterpret_cast<HMODULE>(&fake);
    pdev->out.output = &fake;
    pdev->out.write = gr_test::WriteFake::Write;
    ASSERT_TRUE(GrWriteDevmodeBlock(&pdev->out, ctx_));
    GrFreePdev(pdev);

    ASSERT_EQ(fake.bytes.size(), kGrBlockHeaderSize + 1236);
    EXPECT_EQ(fake.bytes[0], kGrBlockDevmode);
    // The length is stored low byte first: 1236 is 0x04D4, so byte 4 holds 0xD4 and byte 5 holds
    // 0x04.
    EXPECT_EQ(fake.bytes[4] | fake.bytes[5] << 8, 1236);
    const uint8_t* block = fake.bytes.data() + kGrBlockHeaderSize;
    EXPECT_EQ(InBlock(block, kStgIdOutPaperSize), kStgPaperSameAsSource);
    EXPECT_EQ(InBlock(block, kStgIdFuncSelectScale), 0u);
    EXPECT_EQ(InBlock(block, kStgIdScaleType), 0u);
    EXPECT_EQ(GrIsFitSaved(ctx_), 0u);
    EXPECT_EQ(GrIsRegionalSaved(ctx_), 0u);
  }
}

TEST_F(GrJobSettings, DevmodeBlockSize) {
  struct Case {
    WORD size, extra;
    uint32_t expected;
  };
  // The size is dmSize plus dmDriverExtra, held between 1236 and the size of the settings block.
  // 220 + 100 = 320 is raised to 1236, 220 + 2000 = 2220 passes unchanged, and 65535 + 65535 is
  // cut to the upper bound.
  const Case cases[] = {
      {220, 1016, 1236},
      {220, 100, 1236},
      {220, 2000, 2220},
      {0xFFFF, 0xFFFF, static_cast<uint32_t>(sizeof(StgSettingsBlock))},
  };
  const WORD size = Live()->dmSize, extra = Live()->dmDriverExtra;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Live()->dmSize = c.size;
    Live()->dmDriverExtra = c.extra;
    EXPECT_EQ(GrDevmodeBlockSize(ctx_), c.expected);
  }
  Live()->dmSize = size;
  Live()->dmDriverExtra = extra;
}

TEST_F(GrJobSettings, TextsSetBeforeTheDocumentSurviveTheRefresh) {
  // The device's devmode as the application handed it over, with a user
  // code of its own.
  SetText(kStgIdUserCode, u"DEV");
  SetText(kStgIdOwnerName, u"");
  const size_t size = size_t{Live()->dmSize} + Live()->dmDriverExtra;
  // The bytes are copied because the cases go on changing the live block. The copy keeps "DEV" and
  // an empty owner name, so any other text found after a refresh was carried across it.
  std::vector<uint8_t> devmode(ctx_->block->bytes, ctx_->block->bytes + size);

  struct Case {
    const char* name;
    uint32_t id;
    std::u16string set;
    std::u16string after;
  };
  // The second row shows where the fallback comes from: the live code is emptied, the refresh
  // brings in "DEV" from the copy, and the empty text does not replace it. In the first row
  // "12345678" wins over the same "DEV".
  const Case cases[] = {
      {"a user code of 8 characters is kept", kStgIdUserCode, u"12345678", u"12345678"},
      {"an empty one is not written back", kStgIdUserCode, u"", u"DEV"},
      {"an owner name of 16 is kept", kStgIdOwnerName, u"ABCDEFGHIJKLMNOP", u"ABCDEFGHIJKLMNOP"},
      {"a job password is kept", kStgIdJOBPassword, u"4321", u"4321"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(c.id, c.set);
    ASSERT_EQ(Text(c.id), c.set);
    ASSERT_TRUE(GrRefreshJobSettings(ctx_, reinterpret_cast<const DEVMODEW*>(devmode.data()), size,
                                     kGrDocumentMergeFlags, printer_, 0));
    EXPECT_EQ(Text(c.id), c.after);
    EXPECT_EQ(Get(kStgIdFunc2SelectPreviewFlag), 1u);
  }
}

}  // namespace
