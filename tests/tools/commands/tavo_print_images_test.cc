// `tavo print` of the sample job's page of images and bit-block fills: the
// image records and rectangle records the driver's bitmap entries write,
// read back with the job reader; the sample job on a device that draws in
// bands, against the engine's own rendering; and PNG files as pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/format/job_stream_format.h"
#include "tests/support/png_builder.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"
#include "tools/core/job_reader.h"

namespace tavo_cli_test {
namespace {

class TavoPrintImages : public TavoDemoMachine {
 protected:
  static std::string Sample(const std::string& name) {
    return (std::filesystem::path(TAVO_DEMO_DSC).parent_path() / "pages" / name).string();
  }
  job_reader::Job Print(const std::string& inputs, const std::string& options = "") {
    const std::string job = Scratch("images.job");
    ToolRun r =
        OnRootInProcess("print --printer 'TAVO Demo' " + options + " -o '" + job + "' " + inputs);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<uint8_t> bytes = tavo_test::ReadWholeFileBytes(job);
    job_reader::Job read = job_reader::ReadJob(bytes);
    EXPECT_TRUE(read.ok()) << read.stop->offset << ": " << read.stop->reason;
    return read;
  }
  job_reader::Job PrintSample() { return Print("'" + Sample("job.tpd") + "'"); }
};

// A binary PPM as 0xRRGGBB pixels.
struct Ppm {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
Ppm ReadPpm(const std::string& bytes) {
  Ppm ppm;
  size_t at = 2;  // past "P6"
  std::vector<uint32_t> fields;
  while (fields.size() < 3 && at < bytes.size()) {
    while (at < bytes.size() && !std::isdigit(static_cast<unsigned char>(bytes[at]))) ++at;
    uint32_t v = 0;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
      v = v * 10 + static_cast<uint32_t>(bytes[at++] - '0');
    fields.push_back(v);
  }
  if (fields.size() < 3 || bytes.compare(0, 2, "P6") != 0) return ppm;
  ++at;  // the one white-space byte after the maximum
  ppm.width = fields[0];
  ppm.height = fields[1];
  if (bytes.size() < at + size_t{3} * ppm.width * ppm.height) return Ppm{};
  ppm.pixels.resize(size_t{ppm.width} * ppm.height);
  for (size_t i = 0; i < ppm.pixels.size(); ++i, at += 3)
    ppm.pixels[i] = uint32_t{static_cast<uint8_t>(bytes[at])} << 16 |
                    uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 8 |
                    static_cast<uint8_t>(bytes[at + 2]);
  return ppm;
}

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

// On a device that draws in bands every page leaves as band images; put
// together they are the engine's own rendering of the page (tavo render),
// pixel for pixel over the printable area (of A5 at 300 dpi, to keep the
// job small).
TEST_F(TavoPrintImages, ABandedJobIsTheEnginesOwnRenderingOfEveryPage) {
  // The sample in a folder of its own, its device reset going to the same
  // banding devmode, so that every page leaves in bands.
  const std::filesystem::path pages = Scratch("pages");
  std::filesystem::copy(std::filesystem::path(Sample("job.tpd")).parent_path(), pages);
  const std::string dm = (pages / "bands.dm").string();
  ToolRun set = OnRootInProcess("settings set --printer 'TAVO Demo' -o '" + dm +
                                "' tdmImagePrint=1 dmPrintQuality=300 dmPaperSize=11");
  ASSERT_EQ(set.code, 0) << set.err;
  std::string text = tavo_test::ReadWholeFile((pages / "job.tpd").string());
  const size_t reset = text.find("devmode two-copies.dm");
  ASSERT_NE(reset, std::string::npos);
  text.replace(reset, std::string("devmode two-copies.dm").size(), "devmode bands.dm");
  const std::string sample = (pages / "job.tpd").string();
  std::ofstream(sample, std::ios::binary | std::ios::trunc) << text;
  const job_reader::Job job = Print("'" + sample + "'", "--devmode '" + dm + "'");
  ASSERT_EQ(job.pages.size(), 6u);
  for (const job_reader::Page& page : job.pages) {
    SCOPED_TRACE(page.number);
    // The bands: images at x 0, one under the other, each with the band flag.
    std::map<int64_t, job_reader::Pixels> bands;
    for (const job_reader::Record* image : job.Find(page.number, kGrOpImage)) {
      EXPECT_NE(*image->Field("format-mid") & kGrImageBanding, 0);
      EXPECT_EQ(*image->Field("left"), 0);
      bands[*image->Field("top")] = job_reader::ImagePixels(*image);
    }
    ASSERT_FALSE(bands.empty());
    const uint32_t width = bands.begin()->second.width;
    const std::string ppm_path = Scratch("page.ppm");
    ToolRun r =
        OnRootInProcess("render '" + sample + "' -o '" + ppm_path +
                        "' --dpi 300 --paper-mm 149 211 --page " + std::to_string(page.number));
    ASSERT_EQ(r.code, 0) << r.err;
    const Ppm ppm = ReadPpm(tavo_test::ReadWholeFile(ppm_path));
    ASSERT_GE(ppm.width, width);
    size_t compared = 0, differ = 0, inked = 0;
    int64_t next_top = 0;
    for (const auto& [top, px] : bands) {
      EXPECT_EQ(top, next_top) << "bands follow each other";
      next_top = top + px.height;
      ASSERT_EQ(px.bits, 24u);
      ASSERT_EQ(px.width, width);
      for (uint32_t y = 0; y < px.height && top + y < ppm.height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
          const uint32_t want = ppm.pixels[(top + y) * size_t{ppm.width} + x];
          ++compared;
          differ += px.at(x, y) != want;
          inked += want != 0xFFFFFF;
        }
    }
    EXPECT_EQ(differ, 0u) << "of " << compared;
    if (page.number >= 4) {
      EXPECT_GT(inked, 10000u) << "the page draws";
    }
  }
}

// A PNG input is a page of its own: the image fitted into the printable
// area with its aspect kept, sent for the printer to scale.
TEST_F(TavoPrintImages, APngIsAPageOfItsOwn) {
  const job_reader::Job job = Print("'" + Sample("job.tpd") + "' '" + Sample("logo.png") + "'");
  ASSERT_EQ(job.pages.size(), 7u);
  const auto images = job.Find(7, kGrOpImage);
  ASSERT_EQ(images.size(), 1u);
  const job_reader::Record& logo = *images[0];
  EXPECT_EQ(*logo.Field("x"), 0);
  EXPECT_EQ(*logo.Field("y"), 0);
  EXPECT_EQ(*logo.Field("width"), 16);
  EXPECT_EQ(*logo.Field("rows"), 12);
  // 16 x 12 fitted: the full printable width, three quarters of it high.
  const job_reader::Record* start = job.Find(7, kGrOpStartPage).front();
  const int64_t dest_w = *logo.Field("dest-width"), dest_h = *logo.Field("dest-height");
  EXPECT_LE(dest_w, *start->Field("width"));
  EXPECT_NEAR(static_cast<double>(dest_h) / dest_w, 12.0 / 16, 0.01);
  EXPECT_GT(dest_w, 16 * 100);
  // Enlarged, the picture goes out as it is for the printer to scale, with
  // the file's pixels: those of the sample page's 1:1 copy of it.
  const job_reader::Pixels page = job_reader::ImagePixels(logo);
  const job_reader::Pixels copy = job_reader::ImagePixels(*job.Find(5, kGrOpImage).front());
  ASSERT_EQ(copy.width, page.width);
  ASSERT_EQ(copy.height, page.height);
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x)
      ASSERT_EQ(page.at(x, y), copy.at(x, y)) << x << "," << y;

  // The first input names the document; a broken PNG stops before the job.
  const std::string broken = Scratch("broken.png");
  WriteFile(broken, std::string("\x89PNG\r\n\x1a\n", 8) + "not an image");
  const std::string out = Scratch("broken.job");
  ToolRun r = OnRootInProcess("print --printer 'TAVO Demo' -o '" + out + "' '" + broken + "'");
  ExpectRefused(r, broken + ": ", 1);
  EXPECT_EQ(tavo_test::ReadWholeFile(out), "");
}

// Scaled by the printer (a scale above 100 %), a picture the page shrinks
// goes out as it is, the driver reading its bits itself: they are the
// file's, though the engine had them only row by row.
TEST_F(TavoPrintImages, APictureThePrinterScalesGoesOutWithItsPixels) {
  constexpr uint32_t kWidth = 1600, kHeight = 100;
  tavo_test::PngSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  const auto sample = [](uint32_t x, uint32_t y, uint32_t c) {
    return static_cast<uint8_t>((x * 7 + y * 13 + c * 5) & 0xFF);
  };
  for (uint32_t y = 0; y < kHeight; ++y) {
    std::vector<uint16_t> row;
    for (uint32_t x = 0; x < kWidth; ++x)
      for (uint32_t c = 0; c < 3; ++c) row.push_back(sample(x, y, c));
    spec.rows.push_back(row);
  }
  const tavo_test::Bytes png = tavo_test::BuildPng(spec);
  const std::string picture = Scratch("strip.png");
  WriteFile(picture, std::string(png.begin(), png.end()));
  const std::string dm = Scratch("scaled.dm");
  ToolRun set = OnRootInProcess("settings set --printer 'TAVO Demo' -o '" + dm +
                                "' tdmScaleH=150 tdmScaleV=150 dmPrintQuality=300 "
                                "dmPaperSize=TDMPAPERSIZE_STATEMENT");
  ASSERT_EQ(set.code, 0) << set.err;
  const job_reader::Job job = Print("'" + picture + "'", "--devmode '" + dm + "'");
  const auto images = job.Find(1, kGrOpImage);
  ASSERT_EQ(images.size(), 1u);
  // Wider than the page: shrunk to it, and sent whole for the printer.
  EXPECT_LT(*images[0]->Field("dest-width"), kWidth);
  const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
  ASSERT_EQ(px.width, kWidth);
  ASSERT_EQ(px.height, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      ASSERT_EQ(px.at(x, y),
                uint32_t{sample(x, y, 0)} << 16 | uint32_t{sample(x, y, 1)} << 8 | sample(x, y, 2))
          << x << "," << y;
}

// A PNG named again is a page again, with the same pixels, between pages
// of a description.
TEST_F(TavoPrintImages, APngNamedAgainIsTheSamePageAgain) {
  const std::string logo = "'" + Sample("logo.png") + "'";
  const job_reader::Job job = Print(logo + " '" + Sample("job.tpd") + "' " + logo);
  ASSERT_EQ(job.pages.size(), 8u);
  const auto first = job.Find(1, kGrOpImage), last = job.Find(8, kGrOpImage);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(last.size(), 1u);
  const job_reader::Pixels a = job_reader::ImagePixels(*first[0]);
  const job_reader::Pixels b = job_reader::ImagePixels(*last[0]);
  EXPECT_EQ(a.width, 16u);
  EXPECT_EQ(a.height, 12u);
  ASSERT_EQ(b.width, a.width);
  ASSERT_EQ(b.height, a.height);
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) ASSERT_EQ(b.at(x, y), a.at(x, y)) << x << "," << y;
}

// The README's sample page prints whether the printer draws in vectors (its
// dashed and wide lines the driver declines go back to it as outlines to
// fill) or in bands (the engine draws every band).
TEST_F(TavoPrintImages, TheDemoPagePrintsInVectorsAndInBands) {
  struct Case {
    const char* name;
    const char* settings;  // settings set words of the devmode, or none
    uint8_t drawing;       // a record every such page holds
  };
  const Case cases[] = {
      {.name = "vectors", .settings = nullptr, .drawing = kGrOpPathLines},
      {.name = "bands", .settings = "tdmImagePrint=1 dmPrintQuality=300", .drawing = kGrOpImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string options;
    if (c.settings != nullptr) {
      const std::string dm = Scratch("demo.dm");
      ToolRun set = OnRootInProcess("settings set --printer 'TAVO Demo' -o '" + dm + "' " +
                                    std::string(c.settings));
      ASSERT_EQ(set.code, 0) << set.err;
      options = "--devmode '" + dm + "'";
    }
    const job_reader::Job job = Print("'" + Sample("demo.tpd") + "'", options);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_FALSE(job.Find(1, c.drawing).empty());
  }
}

}  // namespace
}  // namespace tavo_cli_test
