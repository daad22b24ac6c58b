// Documents and pages: whole jobs through the spool-side library's and the
// filter's stand-ins into a spooler job, read back with the job reader, and
// the stand-ins' call log.
#include "gr64/device/gr_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/env/output_library_api.h"
#include "common/env/plugins.h"
#include "common/format/job_stream_format.h"
#include "common/stg/context.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_devinfo.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/base/gr_settings.h"
#include "gr64/device/gr_device.h"
#include "gr64/device/gr_entry.h"
#include "gr64/stream/gr_output_library.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/system/module.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"
#include "tools/core/job_reader.h"

namespace {

using platform::test::OverrideFact;

// The path as the driver side names it. `LogLines` turns it into a host path with `MapPath` before
// opening it, so the driver's own spelling belongs here and not a host one.
constexpr char16_t kLog[] = u"C:\\output.log";
constexpr char kFilterIni[] =
    "[iTAVOFilter]\nCount=1\nPluginID0=org.example.filter\n"
    "[org.example.filter]\nName=Filter\nInstallPath=TAVOFILT.DLL\n";

// Shared ground for whole-job tests. A test first sets up libraries, ini text and facts, then
// calls `Enable`, prints with `PrintPages` or single Drv calls, and last reads the outcome through
// `JobBytes` and `LogLines`. The printer, the device state and the current job number are carried
// in the members between those steps.
class GrDocument : public ::testing::Test {
 protected:
  // The driver directory is the printer driver's path up to its last backslash, mapped to the
  // host. The ordinary spool-side library is put there for every test, so a test that wants
  // another one has to replace or remove it.
  void SetUp() override {
    printer_ = stg_testing::InstallOfficePrinter();
    ASSERT_NE(printer_, nullptr);
    const std::u16string driver = stg_testing::PrinterDriverPath(printer_);
    ASSERT_FALSE(driver.empty());
    driver_dir_ = *platform::MapPath(driver.substr(0, driver.rfind(u'\\')));
    std::filesystem::create_directories(driver_dir_);
    Install(TAVO_HOST_KV3FC124, "KV3FC124.DLL");
    OverrideFact("OutputLibraryLog", kLog);
    ASSERT_TRUE(GrAttach(reinterpret_cast<HMODULE>(0x1000)));
  }
  // A test that disables the device state itself must set `pdev_` to null, or it would be disabled
  // a second time here. The device state goes before the module is detached, and the printer
  // handle that it was created with is closed after both.
  void TearDown() override {
    if (pdev_ != nullptr) DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
    GrDetach();
    StgInstallModuleOps(nullptr);
    if (printer_ != nullptr) ClosePrinter(printer_);
    platform::test::ClearOverrides();
  }

  // A library of the host's under its file name in the driver directory.
  void Install(const char* host_file, const std::string& name) {
    // Overwriting matters: `SetUp` has already put a KV3FC124.DLL in place, and without this
    // option the copy of another variant over it would fail.
    std::filesystem::copy_file(host_file, driver_dir_ + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Truncating drops what an earlier case wrote, so an empty text leaves a file that lists no
  // plug-ins.
  void WritePluginIni(const std::string& text) {
    std::ofstream(driver_dir_ + "/TAVOPLUG.ini", std::ios::trunc) << text;
  }

  // A device state as DrvEnablePDEV leaves it, reading the plug-ins now.
  void Enable() {
    // Libraries, ini text and facts must be in place before this call. It also overwrites `pdev_`
    // without releasing the old one, so a test that enables more than once first disables the
    // state and nulls the pointer. An ASSERT here leaves only the helper, not the calling test.
    pdev_ = GrNewPdev(printer_, GrModuleHandle());
    ASSERT_NE(pdev_, nullptr);
    pdev_->ctx = GrCreateContext(printer_, nullptr);
    ASSERT_NE(pdev_->ctx, nullptr);
    GrInitPdevFromSettings(pdev_);
    pdev_->clip_cache = GrCreateClipCache(pdev_);
    // The name handed to DrvStartDoc stands (outside the print host's
    // journal, the spooler's name would replace it).
    pdev_->emf_spool = 0;
    so_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  }
  // Opens the spooler job that the driver then writes into, and keeps its number for `JobBytes`.
  // The document name given here differs from those the tests hand to the driver, which lets a
  // test tell which of the two reached the job.
  DWORD StartJob() {
    std::u16string name = u"spooler name";
    DOC_INFO_1W doc{name.data(), nullptr, nullptr};
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(job_, 0u);
    return job_;
  }
  // An empty name is passed as a null pointer. The spooler job is opened while the arguments are
  // evaluated, so it exists before the driver is called and stays open even if `DrvStartDoc`
  // fails. The copy gives the driver a writable buffer that lives only for this call.
  BOOL StartDoc(const std::u16string& name) {
    std::u16string copy = name;
    return DrvStartDoc(&so_, copy.empty() ? nullptr : copy.data(), StartJob());
  }
  // A document of `pages` empty pages, each call expected to succeed.
  void PrintPages(const std::u16string& name, int pages) {
    // A failed ASSERT returns from this helper alone, and the calling test goes on to its own
    // checks with an unfinished document.
    ASSERT_TRUE(StartDoc(name));
    for (int i = 0; i < pages; ++i) {
      ASSERT_TRUE(DrvStartPage(&so_)) << i;
      ASSERT_TRUE(DrvSendPage(&so_)) << i;
    }
    ASSERT_TRUE(DrvEndDoc(&so_, 0));
  }
  // The job as the spooler holds it after its end.
  std::vector<uint8_t> JobBytes() {
    // Ends the spooler job before reading it, so it belongs after `DrvEndDoc` or `DrvDisablePDEV`
    // and is called once for each `StartJob`.
    EXPECT_TRUE(EndDocPrinter(printer_));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadJobSpoolFile(printer_, job_, &bytes));
    return bytes;
  }
  // A log that does not exist reads as no lines, which is what cases that fail before any logged
  // call rely on.
  std::vector<std::string> LogLines() {
    std::ifstream in(*platform::MapPath(kLog));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The first word of every log line.
  std::vector<std::string> LogCalls() {
    std::vector<std::string> calls;
    for (const std::string& line : LogLines()) {
      std::string call = line.substr(0, line.find(' '));
      // Filter lines keep two words, since the first is the same for each of them: the search for
      // the space starts at 7, just past "filter ", so "filter open" stays whole.
      if (call == "filter") call = line.substr(0, line.find(' ', 7));
      // Repeats in a row are folded for calls with "Write" in their name, because the number of
      // pieces a block is written in is no part of the order under test. Other repeats stay
      // visible, so a doubled start or end still shows.
      if (calls.empty() || calls.back() != call || call.find("Write") == std::string::npos)
        calls.push_back(call);
    }
    return calls;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  std::string driver_dir_;
  GrPdev* pdev_ = nullptr;
  // Only `dhpdev` is filled in, by `Enable`; the rest stays zero.
  SURFOBJ so_{};
  DWORD job_ = 0;
};

// The tags of the blocks of a stream, read by their headers alone.
std::vector<uint8_t> Tags(const std::vector<uint8_t>& s) {
  std::vector<uint8_t> tags;
  // A rest shorter than a header is ignored, and a length that runs past the end simply ends the
  // loop. The function therefore shows block order but does not prove that a stream is well
  // formed; tests use the job reader for that.
  for (size_t pos = 0; pos + kGrBlockHeaderSize <= s.size();) {
    // The length is little-endian and leaves out the header: bytes 04 01 00 00 give 260, and the
    // next block starts 260 bytes after this header's end. The top byte is widened to unsigned
    // first, as shifting it as an int could reach the sign bit.
    const uint32_t length =
        s[pos + 4] | s[pos + 5] << 8 | s[pos + 6] << 16 | static_cast<uint32_t>(s[pos + 7]) << 24;
    tags.push_back(s[pos]);
    pos += kGrBlockHeaderSize + length;
  }
  return tags;
}

TEST_F(GrDocument, BlockOrderOfOneAndSeveralPages) {
  const std::vector<uint8_t> page = {kGrBlockPageStart, kGrBlockPageData, kGrBlockRecords,
                                     kGrBlockPageEnd};
  for (int pages : {1, 3}) {
    SCOPED_TRACE(pages);
    Enable();
    PrintPages(u"Report", pages);
    const std::vector<uint8_t> bytes = JobBytes();
    // A named document opens with two job-start blocks, the second holding only the JOBNAME line.
    // For three pages that makes 2 + 3 x 4 = 14 tags.
    std::vector<uint8_t> expected = {kGrBlockJobStart, kGrBlockJobStart};
    for (int i = 0; i < pages; ++i) expected.insert(expected.end(), page.begin(), page.end());
    EXPECT_EQ(Tags(bytes), expected);
    const job_reader::Job job = job_reader::ReadJob(bytes);
    ASSERT_TRUE(job.ok()) << job.stop->offset << ": " << job.stop->reason;
    ASSERT_EQ(job.pages.size(), static_cast<size_t>(pages));
    // An empty page still has two records, its start and its end, so these two checks cover the
    // whole page.
    for (const job_reader::Page& p : job.pages) {
      ASSERT_EQ(p.records.size(), 2u);
      EXPECT_EQ(p.records.front().opcode, kGrOpStartPage);
      EXPECT_EQ(p.records.back().opcode, kGrOpEndPage);
    }
    ASSERT_GE(job.blocks.size(), 2u);
    ASSERT_EQ(job.blocks[1].lines.size(), 1u);
    EXPECT_EQ(job.blocks[1].lines[0].bytes, "@PJL SET JOBNAME = \"Report\"");
    EXPECT_EQ(pdev_->page_count, pages);
    EXPECT_EQ(pdev_->flags & (kGrFlagDocumentOpen | kGrFlagPageOpen), 0u);
    EXPECT_EQ(pdev_->out.library, nullptr) << "freed at the document's end";
    // The next round enables a new device state on the same printer, so this one has to be
    // released and forgotten first.
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
    pdev_ = nullptr;
  }
}

TEST_F(GrDocument, LibraryCallOrderFromTheLog) {
  Enable();
  PrintPages(u"Report", 2);
  const std::vector<uint8_t> bytes = JobBytes();
  // Each write entry stands for a run of writes. The first run holds the job head and the start of
  // page 1, the run after an end-page holds that page's records and end text, and the next page's
  // own start comes only after that.
  const std::vector<std::string> expected = {
      "DrvSplStartDocEx",   "DrvSplStartPage", "DrvSplWritePrinter", "DrvSplEndPage",
      "DrvSplWritePrinter", "DrvSplStartPage", "DrvSplWritePrinter", "DrvSplEndPage",
      "DrvSplWritePrinter", "DrvSplEndDoc",    "DrvSplClose"};
  EXPECT_EQ(LogCalls(), expected);
  // The library hears of the page's end before the page's last records
  // and its end text are written.
  const job_reader::Job job = job_reader::ReadJob(bytes);
  ASSERT_TRUE(job.ok());
  std::vector<uint64_t> end_pages;
  // The prefix "DrvSplEndPage " is 14 characters long, so the number is read from index 14. It is
  // used below as a position in the stream and compared with block offsets.
  for (const std::string& line : LogLines())
    if (line.rfind("DrvSplEndPage ", 0) == 0) end_pages.push_back(std::stoull(line.substr(14)));
  ASSERT_EQ(end_pages.size(), 2u);
  // The reader counts pages from 1 while the collected positions count from 0, hence the `page -
  // 1` below.
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const job_reader::Page* p = job.FindPage(page);
    ASSERT_NE(p, nullptr);
    const uint64_t end_page = end_pages[page - 1];
    for (size_t b : p->blocks) {
      const job_reader::Block& block = job.blocks[b];
      if (block.tag == kGrBlockRecords || block.tag == kGrBlockPageEnd)
        EXPECT_GE(block.offset, end_page) << "tag " << int(block.tag);
      else
        EXPECT_LT(block.offset, end_page) << "tag " << int(block.tag);
    }
  }
  // The whole line is compared, so this also checks that the spooler's job number reached the
  // library unchanged.
  EXPECT_EQ(LogLines().front(), "DrvSplStartDocEx " + std::to_string(job_));
}

TEST_F(GrDocument, JobNameOfALongNameFillsTheLine) {
  Enable();
  PrintPages(std::u16string(300, u'n'), 1);
  const job_reader::Job job = job_reader::ReadJob(JobBytes());
  ASSERT_TRUE(job.ok());
  ASSERT_GE(job.blocks.size(), 2u);
  // The 255 bytes are the 20 of `@PJL SET JOBNAME = "`, 232 of the name, the closing quote and two
  // more beyond the line's text. A longer prefix or name limit would push the block past this.
  EXPECT_EQ(job.blocks[1].length, 255u);
  EXPECT_EQ(job.blocks[1].lines[0].bytes,
            "@PJL SET JOBNAME = \"" + std::string(kGrJobNameMaxBytes, 'n') + "\"");
}

TEST_F(GrDocument, ANameThatWouldStartAPjlLineStaysInItsLine) {
  Enable();
  // The quote would close the name early and the line break would begin a PJL command of its own.
  // The quote turns into an apostrophe and CR, LF, DEL and tab are dropped, so the rest is plain
  // text inside the name.
  PrintPages(u"a\"b\r\n@PJL SET COPIES = 99\x7f\t", 1);
  const job_reader::Job job = job_reader::ReadJob(JobBytes());
  ASSERT_TRUE(job.ok());
  ASSERT_EQ(job.blocks[1].lines.size(), 1u);
  EXPECT_EQ(job.blocks[1].lines[0].bytes, "@PJL SET JOBNAME = \"a'b@PJL SET COPIES = 99\"");
  for (const job_reader::Block& b : job.blocks)
    for (const job_reader::TextLine& line : b.lines) EXPECT_NE(line.name, "COPIES = 99");
}

TEST_F(GrDocument, NoNameNoJobNameLine) {
  Enable();
  PrintPages(u"", 1);
  // A null name leaves out the second job-start block altogether instead of writing an empty name.
  const std::vector<uint8_t> expected = {kGrBlockJobStart, kGrBlockPageStart, kGrBlockPageData,
                                         kGrBlockRecords, kGrBlockPageEnd};
  EXPECT_EQ(Tags(JobBytes()), expected);
}

TEST_F(GrDocument, TheSpoolersNameWinsWhileTheJournalIsSpooled) {
  Enable();
  // Set after `Enable`, which clears it, and before the document starts, where the name is chosen.
  pdev_->emf_spool = 1;
  PrintPages(u"Given", 1);
  const job_reader::Job job = job_reader::ReadJob(JobBytes());
  ASSERT_TRUE(job.ok());
  EXPECT_EQ(job.blocks[1].lines[0].bytes, "@PJL SET JOBNAME = \"spooler name\"");
}

TEST_F(GrDocument, StartPageTwiceAndSendPageWithoutAPage) {
  Enable();
  ASSERT_TRUE(StartDoc(u"Twice"));
  ASSERT_TRUE(DrvStartPage(&so_));
  ASSERT_TRUE(DrvStartPage(&so_)) << "only the output side hears of it";
  EXPECT_EQ(pdev_->page_count, 1);
  ASSERT_TRUE(DrvSendPage(&so_));
  ASSERT_TRUE(DrvSendPage(&so_)) << "no page open";
  EXPECT_EQ(pdev_->page_count, 2) << "a send without a page still counts one";
  ASSERT_TRUE(DrvEndDoc(&so_, 0));
  std::vector<std::string> starts;
  for (const std::string& line : LogLines())
    if (line.rfind("DrvSplStartPage", 0) == 0) starts.push_back(line);
  EXPECT_EQ(starts.size(), 2u);
  // One page's framing; the second send writes an end-page record and the
  // page end without a page start.
  const std::vector<uint8_t> tags = Tags(JobBytes());
  EXPECT_EQ(std::count(tags.begin(), tags.end(), kGrBlockPageStart), 1);
  EXPECT_EQ(std::count(tags.begin(), tags.end(), kGrBlockPageEnd), 2);
}

TEST_F(GrDocument, PassThroughFirstPageIsTheJobHeadAlone) {
  Enable();
  ASSERT_TRUE(StartDoc(u"Raw"));
  pdev_->pass_through = 1;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(DrvStartPage(&so_));
    ASSERT_TRUE(DrvSendPage(&so_));
  }
  ASSERT_TRUE(DrvEndDoc(&so_, 0));
  // Two pages go in but one is framed. The first start yields just the two head blocks, and only
  // the second page gets its four blocks.
  const std::vector<uint8_t> expected = {kGrBlockJobStart, kGrBlockJobStart, kGrBlockPageStart,
                                         kGrBlockPageData, kGrBlockRecords,  kGrBlockPageEnd};
  EXPECT_EQ(Tags(JobBytes()), expected);
}

TEST_F(GrDocument, DisableWithAnOpenDocumentEndsAndClosesTheOutputSide) {
  Enable();
  ASSERT_TRUE(StartDoc(u"Left open"));
  ASSERT_TRUE(DrvStartPage(&so_));
  // Kept aside because the device state that holds it is gone after the disable, and the load
  // count is checked by this handle.
  HMODULE library = pdev_->out.library;
  ASSERT_NE(library, nullptr);
  DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
  pdev_ = nullptr;
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("DrvSplEndDoc", 0), 0u);
  EXPECT_EQ(lines.back(), "DrvSplClose");
  EXPECT_EQ(platform::test::ModuleLoadCount(library), 0) << "the library is freed";
  // What the driver wrote reached the job.
  EXPECT_FALSE(JobBytes().empty());
}

TEST_F(GrDocument, TheDevmodeBlockFollowsTheJobHeadsLines) {
  Enable();
  ASSERT_TRUE(StartDoc(u"Doc"));
  pdev_->devmode_block = 1;  // as computed at document start for such a model
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(DrvStartPage(&so_));
    ASSERT_TRUE(DrvSendPage(&so_));
  }
  ASSERT_TRUE(DrvEndDoc(&so_, 0));
  const std::vector<uint8_t> bytes = JobBytes();
  const std::vector<uint8_t> expected = {kGrBlockJobStart,  kGrBlockJobStart,  kGrBlockDevmode,
                                         kGrBlockPageStart, kGrBlockPageData,  kGrBlockRecords,
                                         kGrBlockPageEnd,   kGrBlockPageStart, kGrBlockPageData,
                                         kGrBlockRecords,   kGrBlockPageEnd};
  EXPECT_EQ(Tags(bytes), expected) << "once, on the first page";
  const job_reader::Job job = job_reader::ReadJob(bytes);
  ASSERT_TRUE(job.ok());
  EXPECT_EQ(job.blocks.at(2).length, 1236u);
}

TEST_F(GrDocument, AnAbortClosesTheOutputSideAsAnEnd) {
  Enable();
  ASSERT_TRUE(StartDoc(u"Doc"));
  ASSERT_TRUE(DrvStartPage(&so_));
  // The second argument is the abort flag, which the other tests leave at 0. The page is still
  // open and was never sent, yet the call succeeds and the library gets the same end and close as
  // after a normal document.
  ASSERT_TRUE(DrvEndDoc(&so_, 1));
  const std::vector<std::string> calls = LogCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "DrvSplEndDoc");
  EXPECT_EQ(calls.back(), "DrvSplClose");
  EXPECT_EQ(pdev_->flags & kGrFlagDocumentOpen, 0u);
}

TEST_F(GrDocument, SettingUsableNeedsANodeWhoseOptionIsNotDisabled) {
  Enable();
  EXPECT_TRUE(GrIsSettingUsable(pdev_->ctx, kStgIdPaperSize, 0));
  // The job-end switches name no identifier of the description language,
  // so no description gives them a node.
  EXPECT_FALSE(GrIsSettingUsable(pdev_->ctx, kStgIdFunc2SelectJobComplete, 0));
  EXPECT_FALSE(GrIsSettingUsable(pdev_->ctx, kStgIdFunc2SelectJobErr, 0));
  // A null context answers false and is not an error, so callers may ask before a context exists.
  EXPECT_FALSE(GrIsSettingUsable(nullptr, kStgIdPaperSize, 0));
}

// --- The output side's failures ----------------------------------------------------

TEST_F(GrDocument, OutputSideCases) {
  struct Case {
    const char* name;
    const char* library;  // host file installed as KV3FC124.DLL, null: none
    const char* plugins;  // TAVOPLUG.ini
    const char* filter;   // host file installed as TAVOFILT.DLL, null: none
    const char* fact;     // a fact set to 1
    bool start_doc;
    std::vector<std::string> log_starts;  // the first log lines' first words
  };
  // No test installs MISSING.DLL. A filter that cannot be loaded is passed over and the document
  // still starts, unlike one that loads but gives no interface, which fails the start.
  const std::string missing_filter =
      "[iTAVOFilter]\nCount=1\nPluginID0=org.example.filter\n"
      "[org.example.filter]\nName=Filter\nInstallPath=MISSING.DLL\n";
  // Only first words are compared, so the count of "filter" entries tells how far the filter got:
  // one is the interface request, two add the open, three add its start of the document, which
  // comes before the spool library's start.
  const Case cases[] = {
      {"no spool library file", nullptr, "", nullptr, nullptr, false, {}},
      {"no write export", TAVO_HOST_KV3FC124_NOWRITE, "", nullptr, nullptr, false, {}},
      {"no DrvSplStartDocEx",
       TAVO_HOST_KV3FC124_NOSTARTDOCEX,
       "",
       nullptr,
       nullptr,
       true,
       {"DrvSplStartDoc"}},
      {"filter without ITAVOGetInterface",
       TAVO_HOST_KV3FC124,
       kFilterIni,
       TAVO_HOST_TAVOFILT_NOINTERFACE,
       nullptr,
       false,
       {}},
      {"filter refusing version 256",
       TAVO_HOST_KV3FC124,
       kFilterIni,
       TAVO_HOST_TAVOFILT,
       "FilterVersion",
       false,
       {"filter"}},
      {"a first filter that does not load",
       TAVO_HOST_KV3FC124,
       missing_filter.c_str(),
       nullptr,
       nullptr,
       true,
       {"DrvSplStartDocEx"}},
      {"filter open fails",
       TAVO_HOST_KV3FC124,
       kFilterIni,
       TAVO_HOST_TAVOFILT,
       "FilterOpenFails",
       false,
       {"filter", "filter"}},
      {"filter",
       TAVO_HOST_KV3FC124,
       kFilterIni,
       TAVO_HOST_TAVOFILT,
       nullptr,
       true,
       {"filter", "filter", "filter", "DrvSplStartDocEx"}},
      {"spool start fails: the document starts",
       TAVO_HOST_KV3FC124,
       "",
       nullptr,
       "SplStartDocFails",
       true,
       {"DrvSplStartDocEx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files outlast a round, so both libraries and the log are removed before the case puts in its
    // own. Otherwise the library from `SetUp` would answer in the case that wants none.
    std::filesystem::remove(driver_dir_ + "/KV3FC124.DLL");
    std::filesystem::remove(driver_dir_ + "/TAVOFILT.DLL");
    std::filesystem::remove(*platform::MapPath(kLog));
    if (c.library != nullptr) Install(c.library, "KV3FC124.DLL");
    if (c.filter != nullptr) Install(c.filter, "TAVOFILT.DLL");
    WritePluginIni(c.plugins);
    // Facts are switches set to 1, except the version, which takes a number: 255 is one below the
    // 256 in the case's name, so the filter refuses.
    if (c.fact != nullptr)
      OverrideFact(c.fact, std::string(c.fact) == "FilterVersion" ? u"255" : u"1");
    Enable();
    EXPECT_EQ(StartDoc(u"Doc"), c.start_doc ? TRUE : FALSE);
    std::vector<std::string> calls;
    for (const std::string& line : LogLines()) calls.push_back(line.substr(0, line.find(' ')));
    // The log is cut to the length of the expectation, so only its beginning is compared and an
    // empty expectation checks nothing about the log. A log shorter than expected keeps its length
    // and fails the comparison.
    calls.resize(std::min(calls.size(), c.log_starts.size()));
    EXPECT_EQ(calls, c.log_starts);
    if (!c.start_doc) {
      EXPECT_EQ(pdev_->out.library, nullptr) << "nothing left loaded";
      EXPECT_EQ(pdev_->flags & kGrFlagDocumentOpen, 0u);
    }
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
    pdev_ = nullptr;
    // `StartDoc` opened a spooler job even where the driver refused the document, so the job is
    // ended in every round. Facts likewise last until `TearDown`, which is why the case's own is
    // overridden again below.
    EXPECT_TRUE(EndDocPrinter(printer_));
    if (c.fact != nullptr) OverrideFact(c.fact, u"");
  }
}

TEST_F(GrDocument, AJobThroughTheFilterArrivesWhole) {
  Install(TAVO_HOST_TAVOFILT, "TAVOFILT.DLL");
  WritePluginIni(kFilterIni);
  Enable();
  ASSERT_EQ(pdev_->filters_in_use, 1u);
  PrintPages(u"Filtered", 2);
  const job_reader::Job job = job_reader::ReadJob(JobBytes());
  ASSERT_TRUE(job.ok());
  EXPECT_EQ(job.pages.size(), 2u);
  // The words after "filter " are collected, leaving out the writes, whose number depends on the
  // pieces. For a line without a further space, `find` gives npos, and npos - 7 is still long
  // enough to take the rest of the line.
  std::vector<std::string> filter_calls;
  for (const std::string& line : LogLines())
    if (line.rfind("filter ", 0) == 0 && line.rfind("filter write", 0) != 0)
      filter_calls.push_back(line.substr(7, line.find(' ', 7) - 7));
  const std::vector<std::string> expected = {
      "get-interface", "open",     "start-document", "start-page", "end-page",
      "start-page",    "end-page", "end-document",   "close",      "dispose"};
  EXPECT_EQ(filter_calls, expected);
}

TEST_F(GrDocument, AFailingFilterEndPageFailsThePage) {
  Install(TAVO_HOST_TAVOFILT, "TAVOFILT.DLL");
  WritePluginIni(kFilterIni);
  // The filter's first end-page call fails. The failure surfaces in `DrvSendPage`, which leaves
  // the page marked open, while the document can still be ended.
  OverrideFact("FilterEndPageFailsAt", u"1");
  Enable();
  ASSERT_TRUE(StartDoc(u"Doc"));
  ASSERT_TRUE(DrvStartPage(&so_));
  EXPECT_FALSE(DrvSendPage(&so_));
  EXPECT_NE(pdev_->flags & kGrFlagPageOpen, 0u) << "the page's records stay buffered";
  EXPECT_TRUE(DrvEndDoc(&so_, 0));
}

TEST_F(GrDocument, AShortWriteFailsTheCallAndLaterPages) {
  // The job head is written in several pieces: the second comes up short.
  OverrideFact("SplWriteShortAt", u"2");
  Enable();
  ASSERT_TRUE(StartDoc(u"Doc"));
  EXPECT_FALSE(DrvStartPage(&so_));
  EXPECT_NE(pdev_->flags & kGrFlagOutputFailed, 0u);
  // The result is left unchecked here; what counts is that the next start fails, because the
  // failure flag stays set on the device state.
  DrvSendPage(&so_);
  EXPECT_FALSE(DrvStartPage(&so_)) << "a later page fails at once";
  EXPECT_TRUE(DrvEndDoc(&so_, 0));
}

TEST_F(GrDocument, AFailedJobNameWriteFailsTheFirstPage) {
  // Writes of the first page: job-start block, then the JOBNAME header,
  // prefix, name and suffix. Each of the four JOBNAME writes is checked.
  for (int call = 2; call <= 5; ++call) {
    SCOPED_TRACE(call);
    OverrideFact("SplWriteFailsAt", Utf8ToUtf16(std::to_string(call)));
    // An output failure sticks to a device state, so each round needs a new one. The document is
    // not ended by hand: disabling the state does that, as with any document left open.
    Enable();
    ASSERT_TRUE(StartDoc(u"Doc"));
    EXPECT_FALSE(DrvStartPage(&so_));
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
    pdev_ = nullptr;
    EXPECT_TRUE(EndDocPrinter(printer_));
  }
}

TEST_F(GrDocument, AFailedDevmodeBlockWriteFailsTheFirstPage) {
  // Writes of the first page of a document without a name: the job-start
  // block, then the devmode block's header and its bytes.
  for (int call = 2; call <= 3; ++call) {
    SCOPED_TRACE(call);
    OverrideFact("SplWriteFailsAt", Utf8ToUtf16(std::to_string(call)));
    Enable();
    // The empty name removes the JOBNAME writes, so the devmode block's two writes move up to
    // second and third place.
    ASSERT_TRUE(StartDoc(u""));
    pdev_->devmode_block = 1;
    EXPECT_FALSE(DrvStartPage(&so_));
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
    pdev_ = nullptr;
    EXPECT_TRUE(EndDocPrinter(printer_));
  }
}

TEST_F(GrDocument, AVeryLongNameIsKeptWithinItsLengthField) {
  Enable();
  ASSERT_TRUE(StartDoc(std::u16string(40000, u'z')));
  // 40000 does not fit a signed 16-bit length and would wrap to -25536. The stored name is cut to
  // the limit instead, and the job line is cut again to its own 255 bytes further down.
  EXPECT_EQ(pdev_->document_name_length, static_cast<int16_t>(kGrDocumentNameMaxBytes));
  ASSERT_TRUE(DrvStartPage(&so_));
  ASSERT_TRUE(DrvSendPage(&so_));
  ASSERT_TRUE(DrvEndDoc(&so_, 0));
  EXPECT_EQ(pdev_->document_name, nullptr) << "freed at the document's end";
  const job_reader::Job job = job_reader::ReadJob(JobBytes());
  ASSERT_TRUE(job.ok());
  EXPECT_EQ(job.blocks.at(1).length, 255u);
}

// --- Pure parts -------------------------------------------------------------------

TEST(GrJobName, NameBytes) {
  struct Case {
    const char* name;
    std::string input;
    UINT code_page;
    std::string expected;
  };
  const std::string a231(231, 'a');
  // Under code page 932, 0x82 opens a two-byte character. After 231 bytes its second half would be
  // byte 233, past the limit of 232, so the whole character goes; after 230 it just fits. Under
  // 1252 the same byte is a character by itself and stays. The split literal before "d" keeps that
  // letter out of the hex escape.
  const Case cases[] = {
      {"300 ASCII bytes: 232 kept", std::string(300, 'x'), 1252, std::string(232, 'x')},
      {"a lead byte at 232 is dropped", a231 + "\x82\xa0zz", 932, a231},
      {"a pair ending at 232 is kept", std::string(230, 'a') + "\x82\xa0zz", 932,
       std::string(230, 'a') + "\x82\xa0"},
      {"no lead bytes under 1252", a231 + "\x82\xa0", 1252, a231 + "\x82"},
      {"quotes become single quotes", "say \"hi\"", 1252, "say 'hi'"},
      {"control bytes and line breaks dropped",
       "a\r\nb\tc\x1b\x7f"
       "d",
       1252, "abcd"},
      {"a lone lead byte at the end is dropped", "ab\x82", 932, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GrJobNameBytes(c.input, c.code_page), c.expected);
  }
}

TEST(GrNotification, LineOfTheJobEndSettings) {
  struct Case {
    uint32_t s562, s563, s530, s531;
    const char* value;
  };
  // a = 562 + 2 x 563, b = 530 + 2 x 531, the line carries a AND b.
  const Case cases[] = {
      {1, 1, 1, 0, "01"}, {1, 1, 1, 1, "03"}, {0, 1, 1, 1, "02"},
      {1, 0, 0, 1, "00"}, {0, 0, 1, 1, "00"}, {1, 1, 0, 1, "02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // For settings 1, 1, 1, 0 the values are a = 1 + 2 = 3 and b = 1, and 3 AND 1 gives "01". For
    // 1, 0, 0, 1 they are 1 and 2, which share no bit, so the line carries "00".
    const std::string line = GrNotificationLine(c.s562 + 2 * c.s563, c.s530 + 2 * c.s531);
    EXPECT_EQ(line, std::string("@PJL COMMENT NOTIFICATION = \"0x") + c.value + "\" \r\n");
    // The length is fixed because the value always takes two digits here: 31 bytes up to and
    // including 0x, the 2 digits, the quote, a space and the line break make 37.
    EXPECT_EQ(line.size(), 37u);
  }
}

// The spool-side library driven on its own with a stream of several
// megabytes, in the graphics module's 4096-byte pieces: the job holds the
// stream whole and in order after its end, or after a close without one.
// Once the spooler refuses a write, a later write of the library and its
// end fail, and the job holds a prefix of the stream.
TEST_F(GrDocument, TheSpoolSideLibraryPassesTheStreamOnInOrder) {
  const std::u16string driver = stg_testing::PrinterDriverPath(printer_);
  // `LoadLibraryW` takes the path in the driver's spelling, so it is built from the printer
  // driver's path and not from `driver_dir_`, which is a host path.
  HMODULE library =
      LoadLibraryW((driver.substr(0, driver.rfind(u'\\')) + u"\\KV3FC124.DLL").c_str());
  ASSERT_NE(library, nullptr);
  auto start = reinterpret_cast<EnvSplStartDocFn>(GetProcAddress(library, "DrvSplStartDocEx"));
  auto write = reinterpret_cast<EnvSplWriteFn>(GetProcAddress(library, "DrvSplWritePrinter"));
  auto end = reinterpret_cast<EnvSplHandleFn>(GetProcAddress(library, "DrvSplEndDoc"));
  auto close = reinterpret_cast<EnvSplHandleFn>(GetProcAddress(library, "DrvSplClose"));
  ASSERT_TRUE(start && write && end && close);
  OverrideFact("OutputLibraryLog", u"");
  // 8 MiB is a whole number of 4096-byte pieces, so the extra 1234 bytes make the last piece a
  // short one.
  std::vector<uint8_t> stream((size_t{8} << 20) + 1234);
  // `i * 131` alone repeats every 256 bytes and would make all the pieces equal. Adding the piece
  // number shifts each piece by one from its neighbour, so a lost or swapped neighbour shows up in
  // the comparison.
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i * 131 + i / 4096);
  // Writes stream[0, to) from `from` on; the index of the first refused
  // piece, or `to`.
  auto write_range = [&](HANDLE output, size_t from, size_t to) {
    for (size_t at = from; at < to; at += 4096) {
      const DWORD piece = static_cast<DWORD>(std::min<size_t>(4096, to - at));
      DWORD written = 0;
      if (!write(output, stream.data() + at, piece, &written)) return at;
      EXPECT_EQ(written, piece);
    }
    return to;
  };
  struct Case {
    const char* name;
    size_t bytes;
    bool ends;  // DrvSplEndDoc before DrvSplClose
  };
  // 5000 bytes go out as one piece of 4096 and one of 904. The case without an end checks that
  // closing alone still delivers everything written.
  const Case kCases[] = {
      {"ended", stream.size(), true},
      {"closed without an end", (size_t{3} << 20) + 17, false},
      {"less than a part", 5000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const DWORD job = StartJob();
    HANDLE output = start(printer_, job);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(write_range(output, 0, c.bytes), c.bytes);
    if (c.ends) {
      EXPECT_TRUE(end(output));
    }
    EXPECT_TRUE(close(output));
    ASSERT_TRUE(EndDocPrinter(printer_));
    std::vector<uint8_t> spooled;
    ASSERT_TRUE(platform::ReadJobSpoolFile(printer_, job, &spooled));
    EXPECT_TRUE(spooled == std::vector<uint8_t>(stream.begin(), stream.begin() + c.bytes));
  }

  const DWORD job = StartJob();
  HANDLE output = start(printer_, job);
  ASSERT_NE(output, nullptr);
  const size_t before = size_t{1} << 20;
  ASSERT_EQ(write_range(output, 0, before), before);
  platform::test::SetPrinterGone(true);
  // The refusal need not come at the first write after the printer is gone, so the index is only
  // required to lie before the stream's end.
  const size_t refused = write_range(output, before, stream.size());
  EXPECT_LT(refused, stream.size()) << "a refused part fails a later write";
  // Starts at 1 so that the check for 0 below proves the failed call set it.
  DWORD written = 1;
  EXPECT_FALSE(write(output, stream.data(), 4096, &written)) << "and every one after it";
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(end(output));
  // The printer comes back before the close, so that the close and the end of the spooler job can
  // succeed and the job can be read.
  platform::test::SetPrinterGone(false);
  EXPECT_TRUE(close(output));
  ASSERT_TRUE(EndDocPrinter(printer_));
  std::vector<uint8_t> spooled;
  ASSERT_TRUE(platform::ReadJobSpoolFile(printer_, job, &spooled));
  // Acceptance by the library does not mean arrival in the job: some pieces taken before the
  // refused one are missing from it. What did arrive must still be the stream's beginning, without
  // a gap.
  EXPECT_LT(spooled.size(), refused);
  EXPECT_TRUE(std::equal(spooled.begin(), spooled.end(), stream.begin()));
  FreeLibrary(library);
}

TEST(GrFilterLibraries, ListOfInstallPathsThenTheSpoolLibrary) {
  auto entry = [](const char* id, const char* install_path) {
    EnvPluginEntry e;
    e.id = id;
    if (install_path != nullptr) e.install_path = std::string(install_path);
    return e;
  };
  EnvPluginList plugins;
  plugins.entries.push_back(entry("a", "C:\\d\\A.DLL"));
  plugins.entries.push_back(entry("b", nullptr));  // no install path
  plugins.entries.push_back(entry("c", "C:\\d\\C.DLL"));
  // The filters keep their order, the entry without a path is skipped and the spool library comes
  // last. The count includes the closing null pointer: 2 filters + 1 library + 1 null = 4.
  GrFilterLibraries* list = GrListFilterDlls(&plugins, "C:\\d\\KV3FC124.DLL");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->list.count, 4u);
  EXPECT_STREQ(list->list.paths[0], "C:\\d\\A.DLL");
  EXPECT_STREQ(list->list.paths[1], "C:\\d\\C.DLL");
  EXPECT_STREQ(list->list.paths[2], "C:\\d\\KV3FC124.DLL");
  EXPECT_EQ(list->list.paths[3], nullptr);
  GrFreeFilterLibraries(list);
  // Without a spool library there is no list at all, even though filters are present, so there is
  // nothing to free. Without plug-ins the list is the library and the null, a count of 2.
  EXPECT_EQ(GrListFilterDlls(&plugins, ""), nullptr);
  EXPECT_EQ(GrListFilterDlls(&plugins, nullptr), nullptr);
  list = GrListFilterDlls(nullptr, "C:\\d\\KV3FC124.DLL");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->list.count, 2u);
  GrFreeFilterLibraries(list);
}

}  // namespace
