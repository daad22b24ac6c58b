// `tavo print` of text: the sample job's text page reaches the job stream as
// font records, text runs, glyph records and outlines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/format/job_stream_format.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"
#include "tools/core/job_reader.h"

namespace tavo_cli_test {
namespace {

using job_reader::Record;

constexpr char kPrint[] = "print --printer 'TAVO Demo' ";

class TavoPrintText : public TavoDemoMachine {
 protected:
  job_reader::Job Print(const std::string& tpd) {
    const std::string job = Scratch("text.job");
    ToolRun r = OnRoot(kPrint + std::string("-o '") + job + "' '" + tpd + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<uint8_t> bytes = tavo_test::ReadWholeFileBytes(job);
    job_reader::Job read = job_reader::ReadJob(bytes);
    EXPECT_TRUE(read.ok()) << read.stop->offset << ": " << read.stop->reason;
    return read;
  }
  static size_t Outlines(const job_reader::Job& job, int page) {
    size_t n = 0;
    for (const Record* r : job.Find(page, kGrOpGlyph))
      n += r->bytes.size() > 2 && r->bytes[2] == kGrGlyphOutline ? 1 : 0;
    return n;
  }
};

TEST_F(TavoPrintText, TheSampleJobsTextPage) {
  const std::string sample =
      (std::filesystem::path(TAVO_DEMO_DSC).parent_path() / "pages" / "job.tpd").string();
  const job_reader::Job job = Print(sample);
  ASSERT_EQ(job.pages.size(), 6u);
  // One font record a font statement: the second line in the same font
  // writes none.
  std::vector<std::string> faces;
  for (const Record* r : job.Find(6, kGrOpFont)) faces.push_back(r->face);
  EXPECT_EQ(faces,
            (std::vector<std::string>{"DejaVu Sans Bold", "DejaVu Sans", "DejaVu Serif Italic",
                                      "DejaVu Serif", "DejaVu Serif"}));
  // Four horizontal lines as text runs; the turned line glyph by glyph
  // ("Turned thirty degrees", 21 glyphs); "Outlines" as 8 outlines.
  const auto runs = job.Find(6, kGrOpTextRun);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(*runs[0]->Field("count"), 21);
  EXPECT_EQ(Outlines(job, 6), 8u);
  EXPECT_EQ(job.Count(6, kGrOpGlyph), 21u + 8u);
  EXPECT_EQ(*job.Find(6, kGrOpFont)[3]->Field("escapement"), 30);
  // The opaque line's background comes first, as a rectangle.
  EXPECT_GE(job.Count(6, kGrOpRect), 1u);
}

}  // namespace
}  // namespace tavo_cli_test
