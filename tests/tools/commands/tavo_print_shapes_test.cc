// `tavo print` of the sample job: its page of shapes, pens, brushes, mixes
// and clips reaches the job stream as path, clip and state records through
// the driver's path entries, read back with the job reader.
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

// The sample job beside the demo printer's description.
std::string SampleJob() {
  return (std::filesystem::path(TAVO_DEMO_DSC).parent_path() / "pages" / "job.tpd").string();
}

class TavoPrintShapes : public TavoDemoMachine {
 protected:
  job_reader::Job PrintSample() {
    const std::string job = Scratch("sample.job");
    ToolRun r = OnRoot("print --printer 'TAVO Demo' -o '" + job + "' '" + SampleJob() + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<uint8_t> bytes = tavo_test::ReadWholeFileBytes(job);
    job_reader::Job read = job_reader::ReadJob(bytes);
    EXPECT_TRUE(read.ok()) << read.stop->offset << ": " << read.stop->reason;
    return read;
  }
};

bool IsPath(const Record& r) { return r.opcode == kGrOpPathLines || r.opcode == kGrOpPathCurves; }

TEST_F(TavoPrintShapes, TheSampleJobsShapesPageBecomesPathAndClipRecords) {
  const job_reader::Job job = PrintSample();
  ASSERT_EQ(job.pages.size(), 6u);
  for (int page = 1; page <= 3; ++page) EXPECT_EQ(job.FindPage(page)->records.size(), 2u) << page;
  const std::vector<Record>& records = job.FindPage(4)->records;

  // One path record a call, in the page's order: a pattern brush with a pen
  // goes as a fill, then a stroke; the clip path comes before the shape it
  // clips.
  std::vector<int64_t> modes;
  for (const Record& r : records)
    if (IsPath(r)) modes.push_back(r.Field("mode").value_or(-1));
  EXPECT_EQ(modes, (std::vector<int64_t>{
                       3,     // the frame: pen and solid brush in one call
                       0, 0,  // the dashed and the thick line
                       1, 0,  // hatched rectangle, then its outline
                       1, 0,  // hatched ellipse
                       1, 0,  // pattern rectangle
                       2,     // the star, winding
                       0,     // the curved outline
                       1,     // the inverting band
                       1,     // the hatch under the clip rectangle
                       5, 1,  // the triangle clip, then the blue rectangle
                       0,     // the unclipped outline
                   }));
  size_t curves = 0;
  for (const Record& r : records) curves += r.opcode == kGrOpPathCurves;
  EXPECT_EQ(curves, 3u) << "the ellipse (fill and outline) and the curved outline";

  // The clips: one rectangle, one path, and a reset before the last call.
  const auto rects = job.Find(4, kGrOpRect);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0]->Field("kind"), kGrRectKindClip);
  EXPECT_EQ(job.Count(4, kGrOpClipReset), 1u);

  // Brushes: the three hatches and the two-colour 8 x 8 picture as one-bit
  // 32 x 32 patterns; the hatch colours reach the colour records (red and
  // blue exchanged).
  size_t one_bit = 0;
  for (const Record* p : job.Find(4, kGrOpPattern))
    one_bit += p->Field("size") == 32 && p->Field("data") == 128;
  EXPECT_EQ(one_bit, 4u);
  bool hatch_colors = false;
  for (const Record* c : job.Find(4, kGrOpBrushColor))
    hatch_colors |= c->Field("fg") == 0xC04000 && c->Field("bg") == 0xFFFFFF;
  EXPECT_TRUE(hatch_colors) << "diagcross 0040C0 on FFFFFF";

  // Pens: a dashed cosmetic line and a thick round-capped one; the mix of
  // the inverting band.
  bool dashed = false, thick = false;
  for (const Record* l : job.Find(4, kGrOpLineWidthDash)) {
    dashed |= l->Field("width") == 1 && l->Field("dash") != 0xFFFFFFFF;
    thick |= l->Field("width").value_or(0) > 60;
  }
  EXPECT_TRUE(dashed);
  EXPECT_TRUE(thick) << "8 points at 600 dpi";
  bool xor_rop = false;
  for (const Record* r : job.Find(4, kGrOpRop)) xor_rop |= r->Field("rop") == 0x66;
  EXPECT_TRUE(xor_rop);
}

}  // namespace
}  // namespace tavo_cli_test
