// The band loop: bands from the top, each sent as an image at its page
// position, the extra band of a page that is a whole number of bands, and
// the page ended by the last band.
#include <gtest/gtest.h>

#include <cstring>

#include "gr64/base/gr_ddi.h"
#include "gr64/device/gr_surface.h"
#include "platform/base/last_error.h"
#include "platform/gdi/surface.h"
#include "tests/gr64/gr_device_stream_fixture.h"

namespace {

class GrBanding : public gr_test::DeviceStreamTest {
 protected:
  void TearDown() override {
    if (band_ != nullptr) {
      HSURF h = band_->hsurf;
      EngUnlockSurface(band_);
      EngDeleteSurface(h);
    }
    DeviceStreamTest::TearDown();
  }
  // A 1 bpp band bitmap of the device, `rows` high, on a page `height` high.
  void MakeBand(LONG width, LONG rows, LONG height) {
    HBITMAP b = EngCreateBitmap(SIZEL{width, rows}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(b, nullptr);
    band_ = EngLockSurface(reinterpret_cast<HSURF>(b));
    band_->dhpdev = reinterpret_cast<DHPDEV>(pdev_);
    pdev_->image_print = 1;
    pdev_->surface_width = width;
    pdev_->surface_height = height;
  }
  SURFOBJ* band_ = nullptr;
};

TEST_F(GrBanding, BandHeightsComeFromTheBudget) {
  // 4960 pixels: 620-byte rows, 495 fit 307200 bytes, rounded down to 480, plus 32.
  EXPECT_EQ(GrBandHeight(4960, 7016), 512);
  EXPECT_EQ(GrBandHeight(4960, 300), 300);
}

TEST_F(GrBanding, APageOfWholeBandsGetsAnExtraBandThenEnds) {
  MakeBand(64, 32, 64);
  BeginPage();
  pdev_->start_page_seen = 1;  // the engine opened the page
  POINTL origin{7, 7};
  ASSERT_TRUE(DrvStartBanding(band_, &origin));
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
  const auto* bits = static_cast<const BYTE*>(band_->pvBits);
  for (ULONG i = 0; i < band_->cjBits; ++i) ASSERT_EQ(bits[i], 0xFF) << i;
  ASSERT_TRUE(platform::gdi::WritePixel(band_, 5, 3, 0));  // a black pixel in band 0
  std::vector<POINTL> origins;
  for (int i = 0; i < 4 && origin.y != -1; ++i) {
    ASSERT_TRUE(DrvNextBand(band_, &origin)) << i;
    origins.push_back(origin);
  }
  ASSERT_EQ(origins.size(), 3u);
  EXPECT_EQ(origins[0].y, 32);
  EXPECT_EQ(origins[1].y, 64);  // the extra band at the bottom edge
  EXPECT_EQ(origins[2].x, -1);
  EXPECT_EQ(origins[2].y, -1);
  EXPECT_EQ(pdev_->band_count, 3);

  const job_reader::Job job = job_reader::ReadJob(fake_.bytes);
  ASSERT_TRUE(job.ok()) << job.stop->offset << ": " << job.stop->reason << " "
                        << testing::PrintToString(
                               std::vector<uint8_t>(fake_.bytes.begin(), fake_.bytes.begin() + 48));
  const auto images = job.Find(1, kGrOpImage);
  ASSERT_EQ(images.size(), 3u);
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(*images[i]->Field("src-y"), static_cast<int64_t>(32 * i));
    EXPECT_EQ(*images[i]->Field("top"), static_cast<int64_t>(32 * i));
    EXPECT_EQ(*images[i]->Field("rows"), 32);
    EXPECT_NE(*images[i]->Field("format-mid") & kGrImageBanding, 0);
    const job_reader::Pixels px = job_reader::ImagePixels(*images[i]);
    EXPECT_EQ(px.at(5, 3), i == 0 ? 0u : 1u) << "each band starts white";
  }
  EXPECT_EQ(job.Count(1, kGrOpEndPage), 1u) << "the last band ends the page once";
}

TEST_F(GrBanding, TheLoopRefusesAnInvalidState) {
  MakeBand(32, 32, 32);
  band_->dhpdev = nullptr;
  POINTL origin{};
  SetLastError(0);
  EXPECT_FALSE(DrvStartBanding(band_, &origin));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(DrvNextBand(band_, &origin));
}

}  // namespace
