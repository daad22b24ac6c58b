// `tavo print` of descriptions that reset the device between pages: the job
// goes on as one job on the new device, and the sample job's reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/format/job_stream_format.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"
#include "tools/core/job_reader.h"

namespace tavo_cli_test {
namespace {

// Runs the tool on page descriptions with `devmode` lines and checks both what it prints and the
// job it writes. The descriptions and the devmode files they name are put in the scratch folder
// first, then the tool runs through `OnRoot`, and the job reader parses the output back into pages
// and blocks. The trailing space in this prefix matters, since each test appends its options
// straight after it.
constexpr char kPrint[] = "print --printer 'TAVO Demo' ";

class TavoPrintReset : public TavoDemoMachine {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = Scratch(name);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool opens the path. An existing file of that name is truncated.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A failed parse is not reported here, so callers check `ok()` before relying on the pages or
  // blocks.
  job_reader::Job ReadJob(const std::string& path) {
    const std::vector<uint8_t> bytes = tavo_test::ReadWholeFileBytes(path);
    return job_reader::ReadJob(bytes);
  }
};

// The job-start blocks of a job: whether each carries the JOBNAME line.
std::vector<bool> JobStarts(const job_reader::Job& job) {
  // One entry per job-start block, in stream order: {false, true, false} means three such blocks
  // with JOBNAME in the second alone.
  std::vector<bool> named;
  for (const job_reader::Block& b : job.blocks) {
    if (b.tag != kGrBlockJobStart) continue;
    bool has = false;
    for (const job_reader::TextLine& line : b.lines)
      has = has || line.bytes.find("JOBNAME") != std::string::npos;
    named.push_back(has);
  }
  return named;
}

TEST_F(TavoPrintReset, TheJobGoesOnOnTheNewDevice) {
  ToolRun set = OnRoot("settings set --printer 'TAVO Demo' -o '" + Scratch("fine.dm") +
                       "' dmPrintQuality=1200");
  ASSERT_EQ(set.code, 0) << set.err;
  // Two `page` lines separate three pages. The `devmode` line follows the first separator, hence
  // "reset page 2" below.
  const std::string page =
      Write("r.tpd",
            "document \"Reset\"\npen none\npage\ndevmode fine.dm\npen none\npage\n"
            "pen none\n");
  const std::string job = Scratch("out.job");
  ToolRun r = OnRoot(kPrint + std::string("-o '") + job + "' '" + page + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "document Reset");
  EXPECT_EQ(lines[2], "reset page 2");
  EXPECT_EQ(lines[3], "pages 3");
  const job_reader::Job read = ReadJob(job);
  ASSERT_TRUE(read.ok()) << read.stop->offset << ": " << read.stop->reason;
  ASSERT_EQ(read.pages.size(), 3u);
  // The pages after the reset are printed at the new devmode's resolution.
  EXPECT_EQ(read.pages[0].records.at(0).Field("xres"), 600);
  EXPECT_EQ(read.pages[1].records.at(0).Field("xres"), 1200);
  // Page 3 has no `devmode` line of its own, so 1200 here shows that the reset lasts.
  EXPECT_EQ(read.pages[2].records.at(0).Field("xres"), 1200);
  // The job head, its JOBNAME line, then the job-start text again before
  // the second page, without a JOBNAME line.
  EXPECT_EQ(JobStarts(read), (std::vector<bool>{false, true, false}));
}

TEST_F(TavoPrintReset, ABadDevmodeFileStopsTheJob) {
  Write("short.dm", "DM");
  const struct {
    const char* name;
    const char* text;
    // Follows the description's path in the message, starting with the line number: `devmode
    // short.dm` is the third line, hence ":3:".
    const char* error;
  } cases[] = {
      {"not a devmode", "pen none\npage\ndevmode short.dm\npen none\n",
       ":3: 'short.dm' is not a devmode"},
      {"missing", "pen none\npage\ndevmode none.dm\npen none\n", ":3: "},
      {"outside the folder", "devmode ../x.dm\npen none\n", ":1: file name '../x.dm' leaves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = Write("bad.tpd", c.text);
    const std::string job = Scratch("bad.job");
    ToolRun r = OnRoot(kPrint + std::string("-o '") + job + "' '" + page + "'");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.err.find(page + c.error), std::string::npos) << r.err;
    // No job file may remain, even where a whole page precedes the bad line.
    EXPECT_FALSE(std::ifstream(job).good());
  }
}

TEST_F(TavoPrintReset, TheSampleJobResetsBeforeItsThirdPage) {
  const std::string sample =
      (std::filesystem::path(TAVO_DEMO_DSC).parent_path() / "pages" / "job.tpd").string();
  const std::string job = Scratch("sample.job");
  ToolRun r = OnRoot(kPrint + std::string("-o '") + job + "' '" + sample + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).at(2), "reset page 3");
  const job_reader::Job read = ReadJob(job);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(JobStarts(read), (std::vector<bool>{false, true, false}));
  // Looks in blocks of every tag, so this shows that the new devmode's copy count reached the job,
  // not where.
  bool two_copies = false;
  for (const job_reader::Block& b : read.blocks)
    for (const job_reader::TextLine& line : b.lines)
      two_copies = two_copies || line.bytes.find("COPIES = 2") != std::string::npos;
  EXPECT_TRUE(two_copies);
}

}  // namespace
}  // namespace tavo_cli_test
