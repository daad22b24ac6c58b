// The device reset: a job that goes on from an old device state into a new
// one through the spool-side library's stand-in into one spooler job, the
// member table that the kept devmode takes from the new one, and the
// devmode merge of two copies of different sizes.
#include "gr64/device/gr_reset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/format/job_stream_format.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/base/gr_settings.h"
#include "gr64/device/gr_entry.h"
#include "gr64/stream/gr_glyph_cache.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"
#include "tools/core/job_reader.h"

namespace {

using platform::test::OverrideFact;

// A path on the emulated machine; LogCount maps it to the host file before reading.
constexpr char16_t kLog[] = u"C:\\output.log";

// A devmode member by its static row: offset and width in the devmode.
const StgItemRow* Row(uint32_t id) { return StgFindEntry(StgGetStaticContext(), id); }
// The offset counts from the start of the devmode, so the same lookup serves the public members
// and the driver's own part behind them.
BYTE* At(DEVMODEW* dm, uint32_t id) { return reinterpret_cast<BYTE*>(dm) + Row(id)->offset; }
// Exactly two bytes are copied, so this suits 16-bit members only. The memcpy makes no demand on
// the member's alignment.
void PutWord(DEVMODEW* dm, uint32_t id, uint16_t value) { std::memcpy(At(dm, id), &value, 2); }
uint16_t Word(DEVMODEW* dm, uint32_t id) {
  uint16_t value = 0;
  std::memcpy(&value, At(dm, id), 2);
  return value;
}
// The size of a whole devmode: its public part and the driver's part, as its own header states
// them.
size_t Bytes(const DEVMODEW* dm) { return size_t{dm->dmSize} + dm->dmDriverExtra; }

// The fixture keeps two device states for one printer, one to reset from and one to reset into.
// The usual order is EnableBoth, StartJob on the old state, Reset, then DrvEndDoc on the new state
// and JobBytes to read the result.
class GrReset : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = stg_testing::InstallOfficePrinter();
    ASSERT_NE(printer_, nullptr);
    const std::u16string driver = stg_testing::PrinterDriverPath(printer_);
    const std::string dir = *platform::MapPath(driver.substr(0, driver.rfind(u'\\')));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(TAVO_HOST_KV3FC124, dir + "/KV3FC124.DLL",
                               std::filesystem::copy_options::overwrite_existing);
    // The log path is set before the attach and any job, so the library's calls are logged from
    // the first one on.
    OverrideFact("OutputLibraryLog", kLog);
    ASSERT_TRUE(GrAttach(reinterpret_cast<HMODULE>(0x1000)));
    // The printer's default devmode, as the application would hand it in.
    StgContext* ctx = GrCreateContext(printer_, nullptr);
    ASSERT_NE(ctx, nullptr);
    const auto* live = reinterpret_cast<const DEVMODEW*>(ctx->block->bytes);
    // The bytes are copied out while the context lives, because `live` points into its block and
    // the context is released right after.
    devmode_.assign(ctx->block->bytes, ctx->block->bytes + Bytes(live));
    GrDestroyContext(ctx, kStgReleaseFreeNow);
  }
  void TearDown() override {
    // Tests that disable a state set its pointer to null, and the validity check also passes over
    // a state that is no longer a live one. GrDetach comes after both.
    for (GrPdev* pdev : {old_, new_})
      if (pdev != nullptr && GrIsValidPdev(pdev)) DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
    GrDetach();
    StgInstallModuleOps(nullptr);
    if (printer_ != nullptr) ClosePrinter(printer_);
    platform::test::ClearOverrides();
  }

  DEVMODEW* Devmode() { return reinterpret_cast<DEVMODEW*>(devmode_.data()); }
  GrPdev* Enable(const std::vector<BYTE>& devmode) {
    // DrvEnablePDEV takes a devmode it could write to, so it gets a copy and the caller's bytes
    // stay the same for the second state and for later comparisons.
    std::vector<BYTE> copy = devmode;
    GDIINFO gdi{};
    DEVINFO dev{};
    HSURF patterns[HS_DDI_MAX] = {};
    DHPDEV dhpdev = DrvEnablePDEV(reinterpret_cast<DEVMODEW*>(copy.data()), nullptr, HS_DDI_MAX,
                                  patterns, sizeof(gdi), reinterpret_cast<ULONG*>(&gdi),
                                  sizeof(dev), &dev, nullptr, nullptr, printer_);
    EXPECT_NE(dhpdev, nullptr);
    auto* pdev = GrPdevOf(dhpdev);
    if (pdev != nullptr) pdev->emf_spool = 0;  // the name handed to DrvStartDoc stands
    return pdev;
  }
  // Both states: the old one from the default devmode, the new one from
  // `fresh` (the default devmode when empty).
  void EnableBoth(const std::vector<BYTE>& fresh = {}) {
    old_ = Enable(devmode_);
    new_ = Enable(fresh.empty() ? devmode_ : fresh);
    ASSERT_NE(old_, nullptr);
    ASSERT_NE(new_, nullptr);
    old_so_.dhpdev = reinterpret_cast<DHPDEV>(old_);
    new_so_.dhpdev = reinterpret_cast<DHPDEV>(new_);
  }
  BOOL Reset() {
    return DrvResetPDEV(reinterpret_cast<DHPDEV>(old_), reinterpret_cast<DHPDEV>(new_));
  }
  void DisableOld() {
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(old_));
    // The null keeps TearDown from disabling the state a second time.
    old_ = nullptr;
  }
  void StartJob() {
    // The spooler's name differs from the name given to DrvStartDoc, so a check for "Report" shows
    // which of the two the driver kept.
    std::u16string name = u"spooler name";
    DOC_INFO_1W doc{name.data(), nullptr, nullptr};
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job_, 0u);
    std::u16string document = u"Report";
    ASSERT_TRUE(DrvStartDoc(&old_so_, document.data(), job_));
  }
  void Page(SURFOBJ* so) {
    ASSERT_TRUE(DrvStartPage(so));
    ASSERT_TRUE(DrvSendPage(so));
  }
  std::vector<uint8_t> JobBytes() {
    // Only the spooler side is ended here. DrvEndDoc has to come first, or the driver's last
    // records would be missing from the bytes.
    EXPECT_TRUE(EndDocPrinter(printer_));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadJobSpoolFile(printer_, job_, &bytes));
    return bytes;
  }
  size_t LogCount(const std::string& call) {
    std::ifstream in(*platform::MapPath(kLog));
    // A line counts when it is the call's name alone or the name followed by a space, so
    // "DrvSplStartDoc" would not count a "DrvSplStartDocEx" line. A log that can't be opened gives
    // 0.
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
      if (line.rfind(call + " ", 0) == 0 || line == call) ++n;
    return n;
  }
  void SetText(StgContext* ctx, uint32_t id, const char16_t* text) {
    ASSERT_NE(StgSetStringValue(ctx, StgFindEntry(&ctx->tables, id), text), nullptr);
  }
  std::u16string Text(StgContext* ctx, uint32_t id) {
    WCHAR buffer[80] = {};
    StgGetStringValue(ctx, StgFindEntry(&ctx->tables, id), buffer, 80);
    return buffer;
  }

  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  std::vector<BYTE> devmode_;
  GrPdev* old_ = nullptr;
  GrPdev* new_ = nullptr;
  SURFOBJ old_so_{};
  SURFOBJ new_so_{};
  DWORD job_ = 0;
};

TEST_F(GrReset, InvalidStatesAreRefused) {
  EnableBoth();
  GrPdev bad{};
  // The cases are an unknown old state, an unknown new state, and one valid state given as both.
  // The last error is cleared on each pass, so the code found is from that pass and not left over.
  for (auto [a, b] : {std::pair{&bad, new_}, {old_, &bad}, {old_, old_}}) {
    SetLastError(0);
    EXPECT_FALSE(DrvResetPDEV(reinterpret_cast<DHPDEV>(a), reinterpret_cast<DHPDEV>(b)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST_F(GrReset, BeforeTheDocumentNothingChanges) {
  EnableBoth();
  // A handle and a generation that a reset during a job would carry over: the handle would move
  // and the new state would get 6. Without an open document both states have to stay the same byte
  // for byte.
  old_->color_transform = reinterpret_cast<HANDLE>(0x10);
  old_->download_generation = 5;
  const GrPdev old_before = *old_;
  const GrPdev new_before = *new_;
  EXPECT_TRUE(Reset());
  EXPECT_EQ(std::memcmp(&old_before, old_, sizeof(GrPdev)), 0);
  EXPECT_EQ(std::memcmp(&new_before, new_, sizeof(GrPdev)), 0);
  // The handle is only a number, so it is taken out before TearDown disables the state.
  old_->color_transform = nullptr;
}

TEST_F(GrReset, MidJobTheNewStateGoesOnWithTheOpenDocument) {
  EnableBoth();
  StartJob();
  Page(&old_so_);
  // Two different made-up handles show that each is moved into its own field.
  old_->color_transform = reinterpret_cast<HANDLE>(0x10);
  old_->color_profile = reinterpret_cast<HANDLE>(0x20);
  HMODULE library = old_->out.library;
  ASSERT_NE(library, nullptr);
  ASSERT_TRUE(Reset());
  // Moved: the new state holds the handles, the old one none of them.
  EXPECT_EQ(new_->out.library, library);
  EXPECT_EQ(old_->out.library, nullptr);
  EXPECT_EQ(old_->out.write, nullptr);
  EXPECT_EQ(new_->color_transform, reinterpret_cast<HANDLE>(0x10));
  EXPECT_EQ(new_->color_profile, reinterpret_cast<HANDLE>(0x20));
  EXPECT_EQ(old_->color_transform, nullptr);
  EXPECT_EQ(old_->color_profile, nullptr);
  EXPECT_EQ(new_->job_id, job_);
  // The page printed on the old state counts for the new one, which reaches 2 after its own page.
  EXPECT_EQ(new_->page_count, 1);
  EXPECT_NE(old_->flags & kGrFlagTakenOver, 0u);
  EXPECT_EQ(new_->flags & (kGrFlagTakenOver | kGrFlagDocumentOpen),
            kGrFlagTakenOver | kGrFlagDocumentOpen);
  ASSERT_NE(new_->document_name, nullptr);
  EXPECT_EQ(std::string(new_->document_name, new_->document_name_length), "Report");
  // The made-up handles are removed before the new state is used and disabled.
  new_->color_transform = nullptr;
  new_->color_profile = nullptr;

  // The engine disables the old state, which neither ends the document nor
  // unloads the library, and starts the document on the new one.
  DisableOld();
  EXPECT_EQ(LogCount("DrvSplEndDoc"), 0u);
  std::u16string document = u"Report";
  ASSERT_TRUE(DrvStartDoc(&new_so_, document.data(), job_));
  Page(&new_so_);
  ASSERT_TRUE(DrvEndDoc(&new_so_, 0));
  EXPECT_EQ(new_->page_count, 2);
  // DrvStartDoc was called on both states, but the library was told of one document only: the call
  // on the new state goes on with the open one. The end is likewise logged once, from the new
  // state.
  EXPECT_EQ(LogCount("DrvSplStartDocEx"), 1u);
  EXPECT_EQ(LogCount("DrvSplEndDoc"), 1u);

  const job_reader::Job job = job_reader::ReadJob(JobBytes());
  ASSERT_TRUE(job.ok()) << job.stop->offset << ": " << job.stop->reason;
  ASSERT_EQ(job.pages.size(), 2u);
  // The second page starts with the job-start text again, without the
  // JOBNAME and NOTIFICATION lines of the job's first page.
  std::vector<size_t> job_starts;
  size_t job_names = 0;
  // A page lists its blocks as indexes into job.blocks; this is where the first page begins.
  const size_t first_page = job.pages[0].blocks.front();
  for (size_t i = 0; i < job.blocks.size(); ++i) {
    if (job.blocks[i].tag != kGrBlockJobStart) continue;
    bool named = false;
    for (const job_reader::TextLine& line : job.blocks[i].lines) {
      named = named || line.bytes.find("JOBNAME") != std::string::npos;
      // NOTIFICATION may stand before the first page's blocks, so only job-start blocks behind
      // that point are checked.
      if (i > first_page) {
        EXPECT_EQ(line.bytes.find("NOTIFICATION"), std::string::npos);
      }
    }
    // Blocks of the job-start tag fall into two groups: the one with JOBNAME, expected once in the
    // job, and the job-start texts without it, expected once for each page.
    if (named) {
      ++job_names;
    } else {
      job_starts.push_back(i);
    }
  }
  EXPECT_EQ(job_names, 1u);
  ASSERT_EQ(job_starts.size(), 2u);
  // The second text has to lie between the last block of page one and the first block of page two.
  EXPECT_GT(job.blocks[job_starts[1]].offset, job.blocks[job.pages[0].blocks.back()].offset);
  EXPECT_LT(job.blocks[job_starts[1]].offset, job.blocks[job.pages[1].blocks.front()].offset);
}

// Stands in for the output's write function: it reports 0 bytes written, if the caller asked, and
// fails.
BOOL RefuseWrite(HANDLE, LPVOID, DWORD, LPDWORD written) {
  if (written != nullptr) *written = 0;
  return FALSE;
}

TEST_F(GrReset, AFailedFlushOfTheOldRecordsCarriesNothingFurther) {
  EnableBoth();
  StartJob();
  ASSERT_TRUE(DrvStartPage(&old_so_));  // its start-page record is buffered
  const GrWriteFunction write = old_->out.write;
  HMODULE library = old_->out.library;
  old_->out.write = RefuseWrite;
  // The buffered record has to be written before anything moves. When that fails the reset stops,
  // and the new state has neither the library nor the document name.
  EXPECT_FALSE(Reset());
  EXPECT_EQ(old_->out.library, library) << "the old state keeps its document";
  EXPECT_EQ(new_->out.library, nullptr);
  EXPECT_EQ(new_->document_name, nullptr);
  // The working write function is put back and the flags of the failed attempt are cleared, so
  // that the old state can end the document it still holds.
  old_->out.write = write;
  old_->flags &= ~(kGrFlagTakenOver | kGrFlagOutputFailed);
  ASSERT_TRUE(DrvEndDoc(&old_so_, 0));
}

TEST_F(GrReset, JobTextsAreCarriedInBandingModeOnly) {
  // Each pass builds its own states and job. The new state's image_print decides whether the texts
  // are carried; the old state's is not touched.
  for (int16_t banding : {1, 0}) {
    SCOPED_TRACE(banding);
    EnableBoth();
    StartJob();
    SetText(old_->ctx, kStgIdUserCode, u"UC1");
    SetText(old_->ctx, kStgIdOwnerName, u"Owner");
    SetText(old_->ctx, kStgIdDocumentName, u"DocName");
    SetText(old_->ctx, kStgIdAuthenticationNetworkKey, u"netkey");
    StgSetValue(old_->ctx, kStgIdTelLine, 7);
    // This text is already set while the others are empty, so the banding pass also shows that a
    // carried text replaces one the new state had.
    SetText(new_->ctx, kStgIdUserCode, u"NEW");
    SetText(new_->ctx, kStgIdOwnerName, u"");
    SetText(new_->ctx, kStgIdDocumentName, u"");
    SetText(new_->ctx, kStgIdAuthenticationNetworkKey, u"");
    StgSetValue(new_->ctx, kStgIdTelLine, 0);
    new_->image_print = banding;
    ASSERT_TRUE(Reset());
    const bool carried = banding != 0;
    EXPECT_EQ(Text(new_->ctx, kStgIdUserCode), carried ? u"UC1" : u"NEW");
    EXPECT_EQ(Text(new_->ctx, kStgIdOwnerName), carried ? u"Owner" : u"");
    EXPECT_EQ(Text(new_->ctx, kStgIdDocumentName), carried ? u"DocName" : u"");
    EXPECT_EQ(Text(new_->ctx, kStgIdAuthenticationNetworkKey), carried ? u"netkey" : u"");
    EXPECT_EQ(StgGetValue(new_->ctx, kStgIdTelLine), carried ? 7u : 0u);
    // After the reset the document belongs to the new state, so it is ended there. Both states are
    // then disabled to make room for the next pass.
    ASSERT_TRUE(DrvEndDoc(&new_so_, 0));
    EndDocPrinter(printer_);
    DisableOld();
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(new_));
    new_ = nullptr;
  }
}

TEST_F(GrReset, TheDownloadGenerationCountsOn) {
  EnableBoth();
  StartJob();
  old_->download_generation = 41;
  new_->download_generation = 3;
  // The glyph is entered under the old state's generation, 41. After the reset the new state
  // counts on from there to 42, its own 3 is dropped, and the old state no longer finds the glyph.
  ASSERT_NE(GrGlyphHashInsert(old_, 5, 1, 41, 'A', 0), nullptr);
  ASSERT_TRUE(Reset());
  EXPECT_EQ(new_->download_generation, 42);
  EXPECT_FALSE(GrGlyphHashFind(old_, 5, 1, 41, 'A', 0));
}

TEST_F(GrReset, TakeOverKeepsTheOldDevmodeWithTheNewPage) {
  const struct {
    const char* name;
    bool other_color;
    bool merged;
  } cases[] = {
      {"paper and orientation only", false, true},
      {"another dmColor", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> fresh = devmode_;
    auto* dm = reinterpret_cast<DEVMODEW*>(fresh.data());
    // Picks a value that surely differs from the default: 9 becomes 1, and anything else becomes
    // 9. Orientation and colour are switched in the same way between 1 and 2.
    dm->dmPaperSize = static_cast<short>(Devmode()->dmPaperSize == 9 ? 1 : 9);
    dm->dmOrientation = static_cast<short>(Devmode()->dmOrientation == 1 ? 2 : 1);
    if (c.other_color) dm->dmColor = static_cast<short>(Devmode()->dmColor == 1 ? 2 : 1);
    EnableBoth(fresh);
    StartJob();
    // Only the old state has take_over set, and the new one must have it afterwards in both cases.
    // The pass-through and print-method values differ between the states, so the results tell
    // whose were kept: 1 and 5 after a merge, 0 and 2 without one.
    old_->take_over = 1;
    old_->pass_through = 1;
    old_->print_method = 5;
    new_->pass_through = 0;
    new_->print_method = 2;
    const std::vector<BYTE> new_before(
        reinterpret_cast<BYTE*>(new_->devmode),
        reinterpret_cast<BYTE*>(new_->devmode) + Bytes(new_->devmode));
    ASSERT_TRUE(Reset());
    EXPECT_EQ(new_->take_over, 1u);
    // A merge should give the default devmode with just the new paper size and orientation. With
    // another dmColor no merge is made, and the new state's devmode must equal its copy from
    // before the reset.
    std::vector<BYTE> expected = c.merged ? devmode_ : new_before;
    if (c.merged) {
      auto* e = reinterpret_cast<DEVMODEW*>(expected.data());
      e->dmPaperSize = dm->dmPaperSize;
      e->dmOrientation = dm->dmOrientation;
    }
    ASSERT_EQ(Bytes(new_->devmode), expected.size());
    EXPECT_EQ(std::memcmp(new_->devmode, expected.data(), expected.size()), 0);
    EXPECT_EQ(new_->pass_through, c.merged ? 1 : 0);
    EXPECT_EQ(new_->print_method, c.merged ? 5u : 2u);
    ASSERT_TRUE(DrvEndDoc(&new_so_, 0));
    EndDocPrinter(printer_);
    DisableOld();
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(new_));
    new_ = nullptr;
  }
}

// --- The member table and the merge --------------------------------------------

TEST(GrResetMembers, TableRowsAreDevmodeMembers) {
  size_t count = 0;
  const GrResetMember* members = GrResetMembers(&count);
  ASSERT_EQ(count, 48u);
  EXPECT_EQ(members[0].id, kStgIdExtPrintArea);
  EXPECT_EQ(members[count - 1].id, kStgIdTonerSaveDensityImage);
  std::vector<uint32_t> seen;
  size_t conditional = 0;
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(members[i].id);
    const StgItemRow* row = Row(members[i].id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(StgTypeArea(row->type), 1u);
    // The end of each member has to lie within the devmode, since GrCopyResetMembers copies by
    // these offsets and sizes.
    EXPECT_LE(row->offset + StgTypeSize(row->type), kStgDevmodeSize);
    // Single bits are the three that share words with other settings.
    const bool bit = members[i].take == GrResetTake::kBit;
    EXPECT_EQ(bit, members[i].id == kStgIdExtOutputEMFSpool ||
                       members[i].id == kStgIdExtOutputprinterSide ||
                       members[i].id == kStgIdFuncSelectTonerSave);
    if (bit) {
      EXPECT_TRUE(StgIsBitCode(StgTypeCode(row->type)));
    }
    // An id may appear once only; seen holds the ids of the rows before this one.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), members[i].id), 0);
    seen.push_back(members[i].id);
    if (members[i].when == GrResetWhen::kSourcePaperOutput) ++conditional;
  }
  EXPECT_EQ(conditional, 5u);
}

// Works on two bare devmodes without a printer. The fillers 0x11 and 0xEE are each other's
// complement, so every bit outside the size fields differs and even a single copied bit shows.
class GrResetCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    kept_.assign(kStgDevmodeSize, 0x11);
    fresh_.assign(kStgDevmodeSize, 0xEE);
    for (auto* dm : {Kept(), Fresh()}) {
      // The size fields need real values in both copies, because the filler would state a wrong
      // length for the devmode.
      dm->dmSize = static_cast<WORD>(kStgPublicDevmodeSize);
      dm->dmDriverExtra = static_cast<WORD>(kStgPrivateDevmodeSize);
    }
  }
  DEVMODEW* Kept() { return reinterpret_cast<DEVMODEW*>(kept_.data()); }
  DEVMODEW* Fresh() { return reinterpret_cast<DEVMODEW*>(fresh_.data()); }
  std::vector<BYTE> kept_, fresh_;
};

TEST_F(GrResetCopy, MembersTakeTheNewValuesAndNothingElseChanges) {
  for (uint16_t out_paper : {uint16_t{kStgPaperSameAsSource}, uint16_t{9}}) {
    SCOPED_TRACE(out_paper);
    // The previous pass has changed the kept devmode, so both are filled afresh.
    SetUp();
    PutWord(Kept(), kStgIdOutPaperSize, out_paper);
    std::vector<BYTE> expected = kept_;
    size_t count = 0;
    const GrResetMember* members = GrResetMembers(&count);
    for (size_t i = 0; i < count; ++i) {
      const GrResetMember& m = members[i];
      // The group that depends on the output paper is taken only if the kept devmode says "same as
      // source".
      if (m.when == GrResetWhen::kSourcePaperOutput && out_paper != kStgPaperSameAsSource) continue;
      const StgItemRow* row = Row(m.id);
      if (m.take == GrResetTake::kMember) {
        std::memcpy(expected.data() + row->offset, fresh_.data() + row->offset,
                    StgTypeSize(row->type));
      } else {
        // The bit's number is the type code less 16. A code of 27 gives bit 11, which is the byte
        // at offset + 1 with mask 0x08. Only this bit is replaced, so the settings sharing the
        // word keep theirs.
        const uint32_t bit = StgTypeCode(row->type) - 16;
        const size_t byte = row->offset + bit / 8;
        const BYTE mask = static_cast<BYTE>(1u << (bit % 8));
        expected[byte] = static_cast<BYTE>((expected[byte] & ~mask) | (fresh_[byte] & mask));
      }
    }
    GrCopyResetMembers(Kept(), Fresh());
    EXPECT_EQ(kept_, expected);
    // The output paper group follows the kept devmode's own output paper.
    EXPECT_EQ(Word(Kept(), kStgIdOutPaperSize),
              out_paper == kStgPaperSameAsSource ? 0xEEEE : out_paper);
  }
}

TEST_F(GrResetCopy, Compatibility) {
  const struct {
    const char* name;
    uint32_t id;  // the member that differs; 0 none
    bool expected;
  } cases[] = {
      {"equal", 0, true},
      {"dmColor", kStgIdColor, false},
      {"dmPrintQuality", kStgIdPrintQuality, false},
      {"duplex bit", kStgIdFuncSelectDuplex, false},
      {"another member", kStgIdPaperSize, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from equal devmodes, so the one flipped bit is the only difference.
    fresh_ = kept_;
    if (c.id != 0) {
      const StgItemRow* row = Row(c.id);
      // A bit member is flipped at its own bit, and any other member at its lowest bit, which is
      // enough to make it differ.
      const uint32_t bit = StgIsBitCode(StgTypeCode(row->type)) ? StgTypeCode(row->type) - 16 : 0;
      fresh_[row->offset + bit / 8] ^= static_cast<BYTE>(1u << (bit % 8));
    }
    EXPECT_EQ(GrIsResetCompatible(Kept(), Fresh()), c.expected ? TRUE : FALSE);
  }
  EXPECT_FALSE(GrIsResetCompatible(nullptr, Fresh()));
  EXPECT_FALSE(GrIsResetCompatible(Kept(), nullptr));
  // A devmode too short to hold the duplex bit is not compared.
  Fresh()->dmDriverExtra = 0;
  EXPECT_FALSE(GrIsResetCompatible(Kept(), Fresh()));
}

// Copies of different sizes: the new copy takes the old one's size before
// the old devmode lands in it (run under the sanitizers, a write past the
// new copy shows).
TEST_F(GrResetCopy, MergeOfCopiesOfDifferentSizes) {
  // With 512 the old copy is the larger one, by 512 bytes; with -200 the new one is, by 200. The
  // merge has to grow the copy in one pass and shrink it in the other.
  for (int extra : {512, -200}) {
    SCOPED_TRACE(extra);
    GrPool* pool = GrPoolCreate();
    ASSERT_NE(pool, nullptr);
    const size_t old_bytes = kStgDevmodeSize + (extra > 0 ? extra : 0);
    const size_t new_bytes = kStgDevmodeSize + (extra < 0 ? -extra : 0);
    std::vector<BYTE> old_copy(old_bytes, 0x11);
    std::memcpy(old_copy.data(), kept_.data(), kStgDevmodeSize);
    auto* old_dm = reinterpret_cast<DEVMODEW*>(old_copy.data());
    // The header must state the enlarged size, since the merge learns a copy's length from there.
    old_dm->dmDriverExtra = static_cast<WORD>(old_bytes - kStgPublicDevmodeSize);
    auto* new_dm = static_cast<DEVMODEW*>(GrPoolAlloc(pool, new_bytes));
    ASSERT_NE(new_dm, nullptr);
    std::memset(new_dm, 0x11, new_bytes);
    std::memcpy(new_dm, kept_.data(), kStgDevmodeSize);
    new_dm->dmDriverExtra = static_cast<WORD>(new_bytes - kStgPublicDevmodeSize);
    new_dm->dmPaperSize = 77;
    // The pointer is passed by address because the merge may put another copy in its place. Such a
    // copy would come from the same pool and go with GrPoolDestroy.
    DEVMODEW* merged = new_dm;
    ASSERT_TRUE(GrMergeResetDevmode(old_dm, pool, &merged));
    ASSERT_EQ(Bytes(merged), old_bytes);
    EXPECT_EQ(merged->dmPaperSize, 77);
    // The paper size is the one member set differently in the new copy. With the old value put
    // back, the merged devmode has to equal the old one over its full length, including the tail.
    merged->dmPaperSize = old_dm->dmPaperSize;
    EXPECT_EQ(std::memcmp(merged, old_copy.data(), old_bytes), 0);
    GrPoolDestroy(pool);
  }
}

TEST_F(GrResetCopy, AMergeThatCannotBeMadeLeavesTheNewCopy) {
  GrPool* pool = GrPoolCreate();
  ASSERT_NE(pool, nullptr);
  auto* new_dm = static_cast<DEVMODEW*>(GrPoolAlloc(pool, kStgDevmodeSize));
  ASSERT_NE(new_dm, nullptr);
  std::memcpy(new_dm, fresh_.data(), kStgDevmodeSize);
  DEVMODEW* copy = new_dm;
  // The three refusals are no old devmode, no place for the result, and devmodes that aren't
  // compatible. None may replace the copy or change a byte of it.
  EXPECT_FALSE(GrMergeResetDevmode(nullptr, pool, &copy));
  EXPECT_FALSE(GrMergeResetDevmode(Kept(), pool, nullptr));
  EXPECT_FALSE(GrMergeResetDevmode(Kept(), pool, &copy));  // dmColor differs
  EXPECT_EQ(copy, new_dm);
  EXPECT_EQ(std::memcmp(copy, fresh_.data(), kStgDevmodeSize), 0);
  GrPoolDestroy(pool);
}

}  // namespace
