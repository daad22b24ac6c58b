// `tavo print` of the sample job's page of images and bit-block fills: the
// image records and rectangle records the driver's bitmap entries write,
// read back with the job reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/format/job_stream_format.h"
#include "tests/tools/tavo_run.h"
#include "tools/job_reader.h"

namespace tavo_cli_test {
namespace {

class TavoPrintImages : public TavoDemoMachine {
 protected:
  job_reader::Job PrintSample() {
    const std::string sample =
        (std::filesystem::path(TAVO_DEMO_DSC).parent_path() / "pages" / "job.tpd").string();
    const std::string job = Scratch("images.job");
    ToolRun r = OnRoot("print --printer 'TAVO Demo' -o '" + job + "' '" + sample + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    std::ifstream in(job, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    job_reader::Job read = job_reader::ReadJob(bytes);
    EXPECT_TRUE(read.ok()) << read.stop->offset << ": " << read.stop->reason;
    return read;
  }
};

TEST_F(TavoPrintImages, ImagesAndFillsOfTheSampleJobBecomeImageAndRectangleRecords) {
  const job_reader::Job job = PrintSample();
  ASSERT_EQ(job.pages.size(), 6u);
  const auto images = job.Find(5, kGrOpImage);
  ASSERT_EQ(images.size(), 3u);

  // The 1:1 logo goes through DrvBitBlt: the source-image flag, its own size.
  const job_reader::Record& logo = *images[0];
  EXPECT_NE(*logo.Field("format") & 0x80, 0);
  EXPECT_EQ(*logo.Field("width"), 16);
  EXPECT_EQ(*logo.Field("rows"), 12);
  EXPECT_EQ(*logo.Field("dest-width"), 16);

  // The stretched logo and its mirror: sent at the logo's size for the
  // printer to scale, unmirrored records, each row of one the other's
  // backwards.
  const job_reader::Pixels plain = job_reader::ImagePixels(*images[1]);
  const job_reader::Pixels mirrored = job_reader::ImagePixels(*images[2]);
  EXPECT_EQ(*images[1]->Field("format") & 0x80, 0);
  EXPECT_GT(*images[2]->Field("dest-width"), 0);
  ASSERT_EQ(plain.width, mirrored.width);
  ASSERT_EQ(plain.height, mirrored.height);
  ASSERT_EQ(plain.width, 16u);
  EXPECT_GT(*images[1]->Field("dest-width"), 16);
  for (uint32_t y = 0; y < plain.height; ++y)
    for (uint32_t x = 0; x < plain.width; ++x)
      ASSERT_EQ(plain.at(x, y), mirrored.at(plain.width - 1 - x, y)) << x << "," << y;

  // Three fills as kind-1 rectangles; BLACKNESS as ROP 0xFF, DSTINVERT 0x55.
  size_t fills = 0;
  for (const auto* r : job.Find(5, kGrOpRect)) fills += r->Field("kind") == 1;
  EXPECT_EQ(fills, 3u);
  std::vector<int64_t> rops;
  for (const auto* r : job.Find(5, kGrOpRop)) rops.push_back(*r->Field("rop"));
  EXPECT_NE(std::find(rops.begin(), rops.end(), 0xFF), rops.end());
  EXPECT_NE(std::find(rops.begin(), rops.end(), 0x55), rops.end());
}

}  // namespace
}  // namespace tavo_cli_test
