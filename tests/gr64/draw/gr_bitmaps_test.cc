// The image workers and the bitmap calls on a real device: which records
// each call writes, in which order, and that the pixels read back from the
// records are the source's (converted, cut, mirrored, scaled or masked as
// the call asks).
#include "gr64/draw/gr_bitmaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gr64/base/gr_ddi.h"
#include "gr64/device/gr_device.h"
#include "gr64/draw/gr_bitmap_calls.h"
#include "gr64/draw/gr_clip.h"
#include "gr64/stream/gr_state_caches.h"
#include "platform/base/last_error.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/streamed_bitmap.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"
#include "tests/gr64/gr_device_stream_fixture.h"
#include "tests/platform/gdi/copy_rows.h"

namespace {

using platform::gdi::PaletteInfo;
using PixelFn = std::function<ULONG(LONG, LONG)>;

// Each pixel gets one byte v, spread as v, 2v and 3v over three bytes: (1, 0) gives v = 37 and the
// value 0x254A6F. The steps 37 and 101 are odd and differ, so a copy shifted by one column or one
// row does not match its source. For v = 255 the product is 0x010100FD, which passes 24 bits, so
// comparisons against 24 bpp images mask it.
ULONG Pattern(LONG x, LONG y) { return static_cast<ULONG>((x * 37 + y * 101) & 0xFF) * 0x010203; }

// Holds the objects a test makes and a way to draw on an otherwise empty page. A test builds
// sources with Bitmap and translations with Xlate or Indexed, draws inside Run, then checks the
// order of records with Ops and the pixels of the records picked by Images. Objects made through
// the helpers are released by TearDown, so a test may leave early through an ASSERT.
class GrBitmaps : public gr_test::DeviceStreamTest {
 protected:
  // The base SetUp has to run first, because the device fields are written through pdev_. These
  // values are the starting point of each test: a colour device that does not draw in image print
  // mode and leaves scaling to the printer. Tests that need something else change the fields after
  // this.
  void SetUp() override {
    DeviceStreamTest::SetUp();
    pdev_->color_machine = 1;
    pdev_->color = 2;
    pdev_->image_print = 0;
    pdev_->no_enlargement = 0;
  }
  // The bitmap size limit is lifted here as well, since a failed ASSERT can leave a test before
  // its own reset. Brushes go before the bitmaps that serve as their patterns, and the base
  // fixture, which holds the device surface the brushes were made for, is torn down last.
  void TearDown() override {
    platform::gdi::test::LimitBitmapBits(0);
    for (XLATEOBJ* x : xlates_) platform::gdi::DeleteXlate(x);
    for (BRUSHOBJ* b : brushes_) platform::gdi::DeleteBrush(b);
    for (SURFOBJ* so : bitmaps_) {
      // The handle is read before the unlock, as the SURFOBJ must not be used after it; the delete
      // needs the handle, not the pointer.
      HSURF h = so->hsurf;
      EngUnlockSurface(so);
      EngDeleteSurface(h);
    }
    DeviceStreamTest::TearDown();
  }

  // A locked bitmap whose pixel (x, y) holds pixel(x, y) (cut to the format).
  SURFOBJ* Bitmap(ULONG format, LONG w, LONG h, const PixelFn& pixel = Pattern,
                  bool top_down = true) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{w, h}, 0, format, top_down ? BMF_TOPDOWN : 0, nullptr);
    EXPECT_NE(bitmap, nullptr);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    // Going through WritePixel lets one loop fill any format from 1 to 32 bpp, with the pixel
    // value cut to what the format holds.
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) EXPECT_TRUE(platform::gdi::WritePixel(so, x, y, pixel(x, y)));
    bitmaps_.push_back(so);
    return so;
  }
  // Returns the raw value stored in the bitmap: an index or a packed pixel, not a colour. A test
  // whose call takes a translation applies XLATEOBJ_iXlate to this value before it compares.
  static ULONG At(SURFOBJ* so, LONG x, LONG y) {
    ULONG v = 0;
    EXPECT_TRUE(platform::gdi::ReadPixel(so, x, y, &v));
    return v;
  }
  // The target palette is fixed to PAL_BGR, so only the source side varies between tests. The
  // translation stays owned by the fixture and must not be deleted by the caller.
  XLATEOBJ* Xlate(PaletteInfo src) {
    PaletteInfo dst;
    dst.mode = PAL_BGR;
    XLATEOBJ* x = platform::gdi::CreateXlateFromInfo(src, dst);
    EXPECT_NE(x, nullptr);
    xlates_.push_back(x);
    return x;
  }
  // Index i of the source stands for colors[i]. The list may be shorter than the format allows, as
  // the padding test relies on.
  XLATEOBJ* Indexed(std::vector<ULONG> colors) {
    PaletteInfo src;
    src.mode = PAL_INDEXED;
    src.colors = std::move(colors);
    return Xlate(src);
  }
  // The spec is taken by value, so setting the target to the device surface does not change the
  // caller's copy, which a loop may use again.
  BRUSHOBJ* Brush(platform::gdi::BrushSpec spec) {
    spec.target = device_->surface();
    BRUSHOBJ* b = platform::gdi::CreateBrush(spec);
    brushes_.push_back(b);
    return b;
  }

  // A fresh page: the state records of the call all go out.
  std::vector<job_reader::Record> Run(const std::function<void()>& draw) {
    // Buffered records and captured bytes of an earlier draw are dropped before the page begins.
    // Without this, a second pass of a loop would read the first pass's images too and the counts
    // of one image would fail.
    GrResetRecordChunks(out_);
    fake_.bytes.clear();
    GrResetClipCache(pdev_->clip_cache);
    GrDrawStateCaches& c = pdev_->caches;
    // The caches remember the state last sent, so a call may leave out a record that would repeat
    // it. Marking them invalid makes the expected record lists independent of what an earlier case
    // left in force.
    c.rop.valid = c.back_mode.valid = c.pattern.valid = c.brush_color.valid = 0;
    BeginPage();
    // An ASSERT that fails inside the lambda leaves only the lambda. The page is still ended and
    // read, and the checks after Run still execute.
    draw();
    return Drawn(EndPageAndRead());
  }
  // The pointers refer to elements of r, so the caller has to keep its vector of records alive and
  // unchanged while it uses them. That is why the tests hold the result of Run in a named
  // variable.
  static std::vector<const job_reader::Record*> Images(const std::vector<job_reader::Record>& r) {
    std::vector<const job_reader::Record*> out;
    for (const auto& rec : r)
      if (rec.opcode == kGrOpImage) out.push_back(&rec);
    return out;
  }
  // Turns the records into one line that a test can compare whole, which checks presence, order
  // and absence at once. Raster operations and back modes carry their value in decimal: SRCCOPY,
  // 0xCC, shows as "rop=204".
  static std::string Ops(const std::vector<job_reader::Record>& records) {
    std::string s;
    for (const auto& r : records) {
      if (!s.empty()) s += ' ';
      s += r.name;
      if (r.opcode == kGrOpRop) s += "=" + std::to_string(*r.Field("rop"));
      if (r.opcode == kGrOpBackMode) s += "=" + std::to_string(*r.Field("mode"));
    }
    return s;
  }

  std::vector<XLATEOBJ*> xlates_;
  std::vector<BRUSHOBJ*> brushes_;
  // Locked surfaces, including those a test creates itself and adds here so that TearDown unlocks
  // and deletes them.
  std::vector<SURFOBJ*> bitmaps_;
};

// Source and target are both 40 x 10 and the index equals the grey level, so no conversion is
// needed. The pixels are therefore compared with the raw indices, without a translation.
TEST_F(GrBitmaps, AWholeEightBitBitmapWithAGreyRampGoesAsItIsWithoutPalette) {
  SURFOBJ* src = Bitmap(BMF_8BPP, 40, 10);
  XLATEOBJ* grey = Indexed(platform::gdi::GreyRamp(256));
  // A precondition of the test: were the ramp not recognized, a palette would have to go with the
  // image and the format below would not hold.
  ASSERT_TRUE(GrIsGreyRamp(grey, BMF_8BPP));
  RECTL target{100, 200, 140, 210};
  POINTL at{0, 0};
  const auto records = Run([&] {
    ASSERT_TRUE(GrBltImage(pdev_, grey, src, nullptr, &target, &at, nullptr, nullptr, 0xCCCC));
  });
  const auto images = Images(records);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(*images[0]->Field("format"), 0x80 | kGrImageNoPalette | 2);
  EXPECT_EQ(*images[0]->Field("palette"), 0);
  const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
  ASSERT_EQ(px.width, 40u);
  for (LONG y = 0; y < 10; ++y)
    for (LONG x = 0; x < 40; ++x) ASSERT_EQ(px.at(x, y), At(src, x, y)) << x << "," << y;
}

// An 8 bpp image has 256 palette entries of 3 bytes, 768 in all, whatever the translation
// provides. Three entries fill bytes 0 to 8 and the other 759 must be zero, not whatever lies past
// the end of the short table.
TEST_F(GrBitmaps, APaletteShorterThanTheFormatIsPaddedWithZeroEntries) {
  SURFOBJ* src = Bitmap(BMF_8BPP, 8, 2, [](LONG x, LONG) { return static_cast<ULONG>(x % 3); });
  XLATEOBJ* three = Indexed({0x102030, 0x405060, 0x708090});
  ASSERT_EQ(three->cEntries, 3u);
  RECTL target{0, 0, 8, 2};
  POINTL at{0, 0};
  const auto records = Run([&] {
    ASSERT_TRUE(GrBltImage(pdev_, three, src, nullptr, &target, &at, nullptr, nullptr, 0xCCCC));
  });
  const auto images = Images(records);
  ASSERT_EQ(images.size(), 1u);
  const std::vector<uint8_t>& palette = images[0]->palette;
  ASSERT_EQ(palette.size(), 768u);
  for (ULONG i = 0; i < 3; ++i) {
    // The lowest byte of a table entry goes out first, so entry i fills bytes 3i to 3i + 2 from
    // its low byte upwards.
    const ULONG e = three->pulXlate[i];
    EXPECT_EQ(palette[3 * i], e & 0xFF);
    EXPECT_EQ(palette[3 * i + 1], e >> 8 & 0xFF);
    EXPECT_EQ(palette[3 * i + 2], e >> 16 & 0xFF);
  }
  EXPECT_EQ(std::vector<uint8_t>(palette.begin() + 9, palette.end()),
            std::vector<uint8_t>(768 - 9, 0));
}

// Here the pixels are first copied or converted into a 24 bpp surface of the target's size. The
// three cases cover a cut without conversion, a conversion without a cut, and both together.
TEST_F(GrBitmaps, APartOrAnotherFormatGoesThroughATemporarySurface) {
  struct Case {
    const char* name;
    ULONG format;
    RECTL target;
    POINTL from;
    uint32_t want_format;
  };
  const Case cases[] = {
      {.name = "part of 24 bpp",
       .format = BMF_24BPP,
       .target = {10, 10, 30, 23},
       .from = {5, 7},
       .want_format = 0x80 | kGrImageNoPalette | 4},
      {.name = "whole 16 bpp",
       .format = BMF_16BPP,
       .target = {0, 0, 32, 20},
       .from = {0, 0},
       .want_format = 0x80 | kGrImageNoPalette | 4},
      {.name = "part of 32 bpp",
       .format = BMF_32BPP,
       .target = {3, 4, 9, 19},
       .from = {11, 2},
       .want_format = 0x80 | kGrImageNoPalette | 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrResetRecordChunks(out_);
    fake_.bytes.clear();
    PaletteInfo info;
    info.mode = PAL_BITFIELDS;
    // 16 bpp pixels are read as 5-6-5 and 32 bpp pixels as 8-8-8; the masks tell the translation
    // where each channel lies.
    if (c.format == BMF_16BPP)
      info.red_mask = 0xF800, info.green_mask = 0x07E0, info.blue_mask = 0x001F;
    else
      info.red_mask = 0xFF0000, info.green_mask = 0xFF00, info.blue_mask = 0xFF;
    // The 24 bpp source already has the layout that is sent, so it goes without a translation and
    // its raw pixels are expected back.
    XLATEOBJ* xlate = c.format == BMF_24BPP ? nullptr : Xlate(info);
    SURFOBJ* src = Bitmap(c.format, 32, 20);
    RECTL target = c.target;
    POINTL from = c.from;
    const auto records = Run([&] {
      ASSERT_TRUE(GrBltImage(pdev_, xlate, src, nullptr, &target, &from, nullptr, nullptr, 0xCCCC));
    });
    const auto images = Images(records);
    ASSERT_EQ(images.size(), 1u);
    const auto& image = *images[0];
    EXPECT_EQ(*image.Field("format"), c.want_format);
    // The record's source offset is zero although the call started inside the bitmap, because the
    // temporary surface holds just the cut part. In the first case that is 20 x 13 pixels, and
    // image pixel (0, 0) is source pixel (5, 7).
    EXPECT_EQ(*image.Field("src-x"), 0);
    EXPECT_EQ(*image.Field("src-y"), 0);
    const LONG w = c.target.right - c.target.left, h = c.target.bottom - c.target.top;
    const job_reader::Pixels px = job_reader::ImagePixels(image);
    ASSERT_EQ(px.width, static_cast<uint32_t>(w));
    ASSERT_EQ(px.height, static_cast<uint32_t>(h));
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) {
        ULONG want = At(src, c.from.x + x, c.from.y + y);
        if (xlate != nullptr) want = XLATEOBJ_iXlate(xlate, want);
        // The mask drops bits above the 24 that are sent, which a 32 bpp source can hold.
        ASSERT_EQ(px.at(x, y), want & 0xFFFFFF) << x << "," << y;
      }
  }
}

// The record names the normalized rectangle, with its left edge at 100 and a width of 16, and the
// reversal is put into the pixels instead. Image pixel (0, 0) is source pixel (15, 7), and (15, 7)
// is source pixel (0, 0).
TEST_F(GrBitmaps, AReversedDestinationIsSentUnmirroredWithMirroredPixels) {
  SURFOBJ* src = Bitmap(BMF_24BPP, 16, 8);
  RECTL dest{116, 8, 100, 0};  // both axes reversed
  RECTL from{0, 0, 16, 8};
  const auto records = Run([&] {
    ASSERT_TRUE(GrStretchImage(pdev_, nullptr, src, nullptr, nullptr, &dest, &from, nullptr,
                               nullptr, 0xCCCC));
  });
  const auto images = Images(records);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(*images[0]->Field("x"), 100);
  EXPECT_EQ(*images[0]->Field("y"), 0);
  EXPECT_EQ(*images[0]->Field("dest-width"), 16);
  EXPECT_EQ(*images[0]->Field("dest-height"), 8);
  const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
  ASSERT_EQ(px.width, 16u);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 16; ++x) ASSERT_EQ(px.at(x, y), At(src, 15 - x, 7 - y)) << x << "," << y;
}

// The same 2000 to 500 stretch runs with the flag on and off. With it the host sends 500 x 500
// pixels; without it all 2000 x 2000 go out and the printer scales them. The destination width is
// 500 either way.
TEST_F(GrBitmaps, TheNoEnlargementFlagReducesOnTheHost) {
  // Blocks of 4 x 4 source pixels share one value, so a reduction by four gives the same result
  // whichever pixel of a block it samples.
  SURFOBJ* src = Bitmap(BMF_24BPP, 2000, 2000,
                        [](LONG x, LONG y) { return static_cast<ULONG>((x / 4) << 8 | (y / 4)); });
  for (const uint32_t flag : {1u, 0u}) {
    SCOPED_TRACE(flag);
    GrResetRecordChunks(out_);
    fake_.bytes.clear();
    pdev_->no_enlargement = flag;
    RECTL dest{0, 0, 500, 500};
    RECTL from{0, 0, 2000, 2000};
    const auto records = Run([&] {
      ASSERT_TRUE(GrSetRop(pdev_, 0xCC));
      ASSERT_TRUE(GrStretchImage(pdev_, nullptr, src, nullptr, nullptr, &dest, &from, nullptr,
                                 nullptr, 0xCCCC));
    });
    const auto images = Images(records);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(*images[0]->Field("width"), flag ? 500 : 2000);
    EXPECT_EQ(*images[0]->Field("rows"), flag ? 500 : 2000);
    EXPECT_EQ(*images[0]->Field("dest-width"), 500);
    if (flag) {
      const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
      // Image pixel (10, 20) falls in the block that starts at source (40, 80), whose value is 10
      // << 8 | 20, or 0x0A14.
      EXPECT_EQ(px.at(10, 20), At(src, 40, 80));
    }
  }
}

// The rectangle is 35 x 17 and sticks out of the 20 x 10 bitmap on all four sides. The sizes in
// the record must be those left after clamping, or pixels outside the bitmap would be read.
TEST_F(GrBitmaps, AClampedSourceRectangleReadsOnlyTheBitmap) {
  SURFOBJ* src = Bitmap(BMF_24BPP, 20, 10);
  RECTL dest{0, 0, 20, 10};
  RECTL from{-5, -3, 30, 14};  // clamps to the whole bitmap
  const auto records = Run([&] {
    ASSERT_TRUE(GrStretchImage(pdev_, nullptr, src, nullptr, nullptr, &dest, &from, nullptr,
                               nullptr, 0xCCCC));
  });
  const auto images = Images(records);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(*images[0]->Field("src-x"), 0);
  EXPECT_EQ(*images[0]->Field("width"), 20);
  EXPECT_EQ(*images[0]->Field("rows"), 10);
}

TEST_F(GrBitmaps, AMaskedStretchWritesTheMaskThenTheColourImage) {
  SURFOBJ* src = Bitmap(BMF_24BPP, 16, 4);
  SURFOBJ* mask = Bitmap(BMF_1BPP, 16, 4, [](LONG x, LONG) { return x < 8 ? 1u : 0u; });
  RECTL dest{0, 0, 16, 4};
  RECTL from{0, 0, 16, 4};
  POINTL mask_at{0, 0};
  const auto records = Run([&] {
    ASSERT_TRUE(GrStretchImage(pdev_, nullptr, src, nullptr, nullptr, &dest, &from, mask, &mask_at,
                               0xCCAA));
  });
  // 238 is 0xEE, source OR destination, and 136 is 0x88, source AND destination. Where the first
  // image is 1 the page turns white and the AND then leaves the source colour. Where it is 0 the
  // OR changes nothing, and the white of the second image keeps the destination through the AND.
  // The order matters: the AND needs the area whitened first.
  EXPECT_EQ(Ops(records), "rop=238 image rop=136 image");
  const auto images = Images(records);
  ASSERT_EQ(images.size(), 2u);
  const job_reader::Pixels m = job_reader::ImagePixels(*images[0]);
  const job_reader::Pixels c = job_reader::ImagePixels(*images[1]);
  ASSERT_EQ(m.bits, 1u);
  // 0xCCAA: the destination stays where the mask is 1 and the source goes
  // where it is 0; the inverted mask's 1 bits whiten exactly that area.
  for (LONG x = 0; x < 16; ++x) {
    EXPECT_EQ(m.at(x, 0), x < 8 ? 0u : 1u) << x;
    EXPECT_EQ(c.at(x, 0), x < 8 ? 0xFFFFFFu : At(src, x, 0)) << x;
  }
}

// Both workers have to report the failure to their caller and must not leave part of an image
// record on the page.
TEST_F(GrBitmaps, AWorkerWhoseImageIsNotWrittenFails) {
  SURFOBJ* src = Bitmap(BMF_24BPP, 64, 64);
  RECTL target{0, 0, 64, 64};
  POINTL at{0, 0};
  BeginPage();
  // Allocations fail only around the two calls: the page is already begun, and the switch is off
  // again before the page is ended and read. The results are kept in variables and checked later,
  // so no ASSERT can return while the switch is on.
  platform::test::FailAllAllocations(true);
  const BOOL blt = GrBltImage(pdev_, nullptr, src, nullptr, &target, &at, nullptr, nullptr, 0xCCCC);
  const BOOL copy = GrCopyBitsToImage(pdev_, nullptr, src, &at, &target);
  platform::test::FailAllAllocations(false);
  EXPECT_FALSE(blt);
  EXPECT_FALSE(copy);
  EXPECT_TRUE(Images(Drawn(EndPageAndRead())).empty());
}

// The target is 7 x 5 and starts at source (4, 9). The single 24 bpp record is filled straight
// from the bitmap, and its format lacks the 0x80 bit that the colour images of GrBltImage carry.
TEST_F(GrBitmaps, CopyBitsOfPartOfATwentyFourBitBitmapGoesInOneRecord) {
  SURFOBJ* src = Bitmap(BMF_24BPP, 30, 20);
  RECTL target{50, 60, 57, 65};
  POINTL at{4, 9};
  const auto records =
      Run([&] { ASSERT_TRUE(DrvCopyBits(surface_, src, nullptr, nullptr, &target, &at)); });
  EXPECT_EQ(Ops(records), "rop=204 image");
  const auto images = Images(records);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(*images[0]->Field("format"), 0x24);
  const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
  for (LONG y = 0; y < 5; ++y)
    for (LONG x = 0; x < 7; ++x) ASSERT_EQ(px.at(x, y), At(src, 4 + x, 9 + y));
  // Past the bitmap or before it: no direct record.
  POINTL before{-1, 0};
  // The start lies one column before the bitmap, so the direct copy is refused with a null record.
  EXPECT_EQ(GrCopyBitmap24(pdev_, src, &before, &target), nullptr);
  // The start is inside the 30 columns, but 25 + 7 = 32 ends past them, so the end of each row has
  // to be checked as well as its start.
  POINTL past{25, 0};
  EXPECT_EQ(GrCopyBitmap24(pdev_, src, &past, &target), nullptr);
}

// With the device surface as the source, the target rectangle is filled with white instead of
// copied pixels. Pixel (3, 3) lies inside it and (0, 0) outside, where the old value must remain.
TEST_F(GrBitmaps, CopyBitsOutOfTheDeviceSurfaceGivesWhite) {
  SURFOBJ* dst = Bitmap(BMF_24BPP, 8, 8, [](LONG, LONG) { return 0x123456u; });
  RECTL r{2, 2, 6, 6};
  POINTL at{0, 0};
  EXPECT_TRUE(DrvCopyBits(dst, surface_, nullptr, nullptr, &r, &at));
  EXPECT_EQ(At(dst, 3, 3), 0xFFFFFFu);
  EXPECT_EQ(At(dst, 0, 0), 0x123456u);
}

// In this mode the hooks must not write records of their own, not even state records such as a
// raster operation or back mode, so the list is checked to be empty rather than free of images.
TEST_F(GrBitmaps, ImagePrintModeLeavesTheCallsToTheEngine) {
  pdev_->image_print = 1;
  SURFOBJ* src = Bitmap(BMF_24BPP, 8, 8);
  RECTL r{0, 0, 8, 8};
  POINTL at{0, 0};
  const auto records = Run([&] {
    DrvBitBlt(surface_, src, nullptr, nullptr, nullptr, &r, &at, nullptr, nullptr, nullptr, 0xCCCC);
    DrvStretchBlt(surface_, src, nullptr, nullptr, nullptr, nullptr, nullptr, &r, &r, nullptr,
                  COLORONCOLOR);
  });
  EXPECT_TRUE(records.empty()) << Ops(records);
}

// Each byte of the ROP4 is converted by itself: in 0xAAF0, 0xAA gives 0x0B (R2_NOP) and 0xF0 gives
// 0x0D (R2_COPYPEN). 0xCC needs a source, which a two-operand mix cannot express, and yields 0.
TEST_F(GrBitmaps, MixPairsOfRopFours) {
  EXPECT_EQ(GrRop4ToMixPair(0x0000), 0x0101);
  EXPECT_EQ(GrRop4ToMixPair(0xAAF0), 0x0B0D);
  EXPECT_EQ(GrRop4ToMixPair(0xFF55), 0x1006);
  EXPECT_EQ(GrRop4ToMixPair(0xCCCC), 0x0000);
  const COLORADJUSTMENT& ca = GrDefaultColorAdjustment();
  // The structure is twelve 16-bit fields, 24 bytes. A gamma of 10000 stands for 1.0, so the
  // channel is left unchanged.
  EXPECT_EQ(ca.caSize, 24);
  EXPECT_EQ(ca.caRedGamma, 10000);
  EXPECT_EQ(ca.caReferenceWhite, 10000);
  EXPECT_EQ(ca.caReferenceBlack, 0);
}

// Two orders appear. Operations without a source send pattern and colour before the back mode and
// ROP, then a rectangle; source copies send back mode and ROP first, then the colour and the
// image. Blackness takes the first order even when a source is passed, since it does not depend on
// it.
TEST_F(GrBitmaps, TheBitBltRecordOrders) {
  SURFOBJ* src = Bitmap(BMF_24BPP, 8, 8);
  SURFOBJ* pattern = Bitmap(BMF_1BPP, 8, 8, [](LONG x, LONG y) { return (x + y) % 2 + 0u; });
  struct Case {
    const char* name;
    bool source;
    bool pattern_brush;
    ROP4 rop4;
    bool ok;
    const char* ops;
  };
  // Blackness goes as mix 1, which the printer reads as ROP 0xFF.
  const Case cases[] = {
      {"blackness", false, false, 0x0000, true, "pattern colour back-mode=2 rop=255 rect"},
      {"blackness with a source", true, false, 0x0000, true,
       "pattern colour back-mode=2 rop=255 rect"},
      {"whiteness", false, false, 0xFFFF, true, "pattern colour back-mode=2 rop=0 rect"},
      {"dstinvert", false, false, 0x5555, true, "pattern colour back-mode=2 rop=85 rect"},
      {"patcopy with a pattern", false, true, 0xF0F0, true,
       "pattern colour back-mode=2 rop=204 rect"},
      {"patinvert without a brush", false, false, 0x5A5A, false, ""},
      {"srccopy", true, false, 0xCCCC, true, "back-mode=2 rop=204 colour image"},
      {"0xCCAA without a mask", true, false, 0xCCAA, true, "back-mode=2 rop=204 colour image"},
      {"leave the destination", true, false, 0xAAAA, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrResetRecordChunks(out_);
    fake_.bytes.clear();
    platform::gdi::BrushSpec spec;
    spec.pattern = pattern->hsurf;
    // Only the pattern case gets a brush. 0x5A depends on the pattern, so without a brush that
    // call has to fail.
    BRUSHOBJ* brush = c.pattern_brush ? Brush(spec) : nullptr;
    // The rectangle is 8 x 8 like the source, so the copies need no cutting.
    RECTL r{10, 20, 18, 28};
    POINTL at{0, 0};
    BOOL ok = FALSE;
    const auto records = Run([&] {
      ok = DrvBitBlt(surface_, c.source ? src : nullptr, nullptr, nullptr, nullptr, &r, &at,
                     nullptr, brush, nullptr, c.rop4);
    });
    // Success and the records are checked separately. Leaving the destination succeeds with an
    // empty page, while the refused call must also write nothing before it returns FALSE.
    EXPECT_EQ(ok != FALSE, c.ok);
    std::string ops = Ops(records);
    // The clip record's name as the reader gives it.
    EXPECT_EQ(ops, c.ops);
  }
}

// Without a surface of the needed size the stretch sends the source
// unscaled, a row at a time, for the printer to scale.
TEST_F(GrBitmaps, WithoutASurfaceTheStretchGoesUnscaledRowByRow) {
  XLATEOBJ* fields = [&] {
    PaletteInfo info;
    info.mode = PAL_BITFIELDS;
    info.red_mask = 0xFF0000, info.green_mask = 0xFF00, info.blue_mask = 0xFF;
    return Xlate(info);
  }();
  std::vector<ULONG> entries(256);
  // Entry 5 is 0x050F23, for example. The table is not a grey ramp, so it has to be sent as a
  // palette.
  for (ULONG i = 0; i < 256; ++i) entries[i] = i * 0x010307 & 0xFFFFFF;
  XLATEOBJ* indexed = Indexed(entries);
  XLATEOBJ* grey = Indexed(platform::gdi::GreyRamp(256));
  // A translation without a table (the engine's trivial one): no palette
  // to send, so none is claimed.
  XLATEOBJ tableless{};
  // The sources are made before the size limit is set below, because the limit would refuse them
  // too.
  SURFOBJ* rgb = Bitmap(BMF_24BPP, 40, 30);
  SURFOBJ* index = Bitmap(BMF_8BPP, 40, 30);
  SURFOBJ* quad = Bitmap(BMF_32BPP, 40, 30);
  struct Case {
    const char* name;
    SURFOBJ* source;
    XLATEOBJ* xlate;
    RECTL dest, from;
    uint8_t format, reduced;
    LONG width, height;
    std::function<ULONG(LONG, LONG)> want;  // pixel (x, y) of the image
  };
  // The inner lambda is called long after this one has returned, so it captures the surface and
  // offsets by value.
  const auto plain = [&](SURFOBJ* so, LONG dx, LONG dy) {
    return [=](LONG x, LONG y) { return At(so, x + dx, y + dy); };
  };
  // A rectangle is clamped before the image size is taken: the "32 bpp, part" case ends at row 32
  // of a 30-row bitmap, so rows 2 to 29 remain and the height is 28. Only the 32 bpp cases shrunk
  // in both directions are halved; the grey ramp case shrinks in width alone and keeps its pixels.
  const Case cases[] = {
      {"24 bpp, part",
       rgb,
       nullptr,
       {0, 0, 64, 48},
       {4, 3, 36, 27},
       0x24,
       0,
       32,
       24,
       plain(rgb, 4, 3)},
      {"24 bpp, mirrored both ways",
       rgb,
       nullptr,
       {80, 60, 0, 0},
       {0, 0, 40, 30},
       0x24,
       0,
       40,
       30,
       [&](LONG x, LONG y) { return At(rgb, 39 - x, 29 - y); }},
      {"8 bpp, part, its palette",
       index,
       indexed,
       {0, 0, 60, 60},
       {10, 0, 30, 20},
       0x02,
       0,
       20,
       20,
       plain(index, 10, 0)},
      {"8 bpp, a translation without a table",
       index,
       &tableless,
       {0, 0, 60, 60},
       {10, 0, 30, 20},
       0x22,
       0,
       20,
       20,
       plain(index, 10, 0)},
      {"8 bpp, grey ramp",
       index,
       grey,
       {0, 0, 20, 20},
       {0, 5, 40, 25},
       0x22,
       0,
       40,
       20,
       plain(index, 0, 5)},
      {"32 bpp, part",
       quad,
       fields,
       {0, 0, 30, 30},
       {2, 2, 22, 32},
       0x24,
       0,
       20,
       28,
       [&](LONG x, LONG y) { return XLATEOBJ_iXlate(fields, At(quad, x + 2, y + 2)) & 0xFFFFFF; }},
      {"32 bpp, shrunk both ways: halved",
       quad,
       fields,
       {0, 0, 10, 10},
       {0, 0, 40, 30},
       0x24,
       2,
       20,
       15,
       [&](LONG x, LONG y) { return XLATEOBJ_iXlate(fields, At(quad, 2 * x, 2 * y)) & 0xFFFFFF; }},
      {"32 bpp, halved and mirrored",
       quad,
       fields,
       {10, 0, 0, 10},
       {0, 0, 40, 30},
       0x24,
       2,
       20,
       15,
       [&](LONG x, LONG y) {
         // Mirroring counts from the last source column and halving steps by two, so image columns
         // 0 to 19 read source columns 39, 37 and so on down to 1, not the even columns an
         // unmirrored halving reads.
         return XLATEOBJ_iXlate(fields, At(quad, 39 - 2 * x, 2 * y)) & 0xFFFFFF;
       }},
      {"a rectangle past the bitmap, clamped first",
       rgb,
       nullptr,
       {0, 0, 90, 90},
       {-10, -5, 30, 20},
       0x24,
       0,
       30,
       20,
       plain(rgb, 0, 0)},
  };
  // Room for one 32 bpp row (which the engine's stretch copies at its own
  // depth first), not for any whole image.
  platform::gdi::test::LimitBitmapBits(40 * 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECTL dest = c.dest, from = c.from;
    const auto records = Run([&] {
      ASSERT_TRUE(GrStretchImage(pdev_, c.xlate, c.source, nullptr, nullptr, &dest, &from, nullptr,
                                 nullptr, 0xCCCC));
    });
    const auto images = Images(records);
    ASSERT_EQ(images.size(), 1u);
    const auto& image = *images[0];
    EXPECT_EQ(*image.Field("format"), c.format);
    // The second byte of the record tells whether the host reduced the pixels: 2 when it halved
    // them, 0 when the rows go at source size.
    EXPECT_EQ(image.bytes[1], c.reduced);
    EXPECT_EQ(image.bytes[3], 0);
    // A reversed destination such as {80, 60, 0, 0} is recorded from its lesser edge with a
    // positive width, as the mirroring is already in the pixels.
    EXPECT_EQ(*image.Field("x"), std::min(c.dest.left, c.dest.right));
    EXPECT_EQ(*image.Field("dest-width"), std::abs(c.dest.right - c.dest.left));
    EXPECT_EQ(*image.Field("src-x"), 0);
    if (c.xlate == indexed) {
      ASSERT_EQ(image.palette.size(), 768u);
      // The middle byte of entry 5, 0x0F, is compared. It is the green channel, whose place is the
      // same in RGB and BGR order.
      EXPECT_EQ(image.palette[3 * 5 + 1], entries[5] >> 8 & 0xFF);
    }
    const job_reader::Pixels px = job_reader::ImagePixels(image);
    ASSERT_EQ(px.width, static_cast<uint32_t>(c.width));
    ASSERT_EQ(px.height, static_cast<uint32_t>(c.height));
    for (LONG y = 0; y < c.height; ++y)
      for (LONG x = 0; x < c.width; ++x) ASSERT_EQ(px.at(x, y), c.want(x, y)) << x << "," << y;
  }
  // Called with a rectangle past the bitmap, the fallback reads only the
  // bitmap's own pixels.
  RECTL past{-10, -5, 50, 40}, big{0, 0, 90, 90};
  // Called directly, the function has no caller to clamp for it. {-10, -5, 50, 40} must come down
  // to the bitmap's 40 x 30, which the two size bytes below show.
  BYTE* record = GrStretchFallback(pdev_, rgb, &past, &big, nullptr, nullptr, nullptr, false);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record[32], 40);  // row pixels
  EXPECT_EQ(record[36], 30);  // rows
  // Other formats never go this way, and nothing is left of a refused one.
  RECTL dest{0, 0, 10, 10}, from{0, 0, 40, 30};
  // The limit of 160 bytes is still in force; four rows of 8 bytes fit under it.
  SURFOBJ* sixteen = Bitmap(BMF_16BPP, 4, 4);
  EXPECT_EQ(GrStretchFallback(pdev_, sixteen, &from, &dest, nullptr, nullptr, nullptr, false),
            nullptr);
  // Taken after the successful record above, so an equal count later shows that the refused call
  // removed whatever it had reserved.
  const uint32_t buffered = out_->buffered_bytes;
  platform::gdi::test::LimitBitmapBits(1);
  EXPECT_EQ(GrStretchFallback(pdev_, quad, &from, &dest, fields, nullptr, nullptr, false), nullptr)
      << "no row surface";
  EXPECT_EQ(out_->buffered_bytes, buffered);
  platform::gdi::test::LimitBitmapBits(0);
}

// A 32 bpp source is halved above 10 MiB of 24 bpp pixels even when it is
// not shrunk: 2048 x 1707 x 3 is just past, 2048 x 1706 x 3 just below.
TEST_F(GrBitmaps, TheRowByRowStretchHalvesThirtyTwoBitsPastTenMebibytes) {
  // 2048 x 1706 x 3 is 10481664 bytes, under the 10485760 of 10 MiB, and one more row makes it
  // 10487808. The target has the source's size in both passes, so only this threshold can cause
  // the halving.
  for (const LONG height : {1706, 1707}) {
    SCOPED_TRACE(height);
    HBITMAP bitmap = EngCreateBitmap(SIZEL{2048, height}, 0, BMF_32BPP, BMF_TOPDOWN, nullptr);
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* src = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    bitmaps_.push_back(src);
    auto* bits = static_cast<ULONG*>(src->pvBits);
    for (LONG y = 0; y < height; ++y)
      for (LONG x = 0; x < 2048; ++x) bits[y * 2048 + x] = static_cast<ULONG>(y << 12 | x);
    RECTL dest{0, 0, 2048, height}, from = dest;
    platform::gdi::test::LimitBitmapBits(2048 * 4);
    const auto records = Run([&] {
      ASSERT_TRUE(GrStretchImage(pdev_, nullptr, src, nullptr, nullptr, &dest, &from, nullptr,
                                 nullptr, 0xCCCC));
    });
    platform::gdi::test::LimitBitmapBits(0);
    const auto images = Images(records);
    ASSERT_EQ(images.size(), 1u);
    const bool halved = height == 1707;
    EXPECT_EQ(images[0]->bytes[1], halved ? 2 : 0);
    EXPECT_EQ(*images[0]->Field("width"), halved ? 1024 : 2048);
    // 1707 rows halve to 853, rounded down, so the last source row has no partner and is not sent.
    EXPECT_EQ(*images[0]->Field("rows"), halved ? 853 : 1706);
    const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
    const LONG step = halved ? 2 : 1;
    // 852 and 1023 are the last row and column of the halved image and read source pixel (2046,
    // 1704).
    for (const LONG y : {0, 1, 400, 852})
      for (const LONG x : {0, 1, 513, 1023})
        ASSERT_EQ(px.at(x, y), static_cast<ULONG>(y * step << 12 | x * step) & 0xFFFFFF)
            << x << "," << y;
  }
}

// A source the fallback does not take is reduced by the first divisor
// whose surface can be made.
TEST_F(GrBitmaps, WithoutASurfaceOtherFormatsAreReducedByTheFirstDivisorThatFits) {
  PaletteInfo info;
  info.mode = PAL_BITFIELDS;
  info.red_mask = 0xF800, info.green_mask = 0x07E0, info.blue_mask = 0x001F;
  XLATEOBJ* xlate = Xlate(info);
  // The source takes 40 x 40 x 2 = 3200 bytes, more than any limit below, so it has to exist
  // before the limits are set.
  SURFOBJ* src = Bitmap(BMF_16BPP, 40, 40, [](LONG x, LONG y) {
    return static_cast<ULONG>((x & 31) << 11 | y << 5 | ((x + y) & 31));
  });
  struct Case {
    const char* name;
    uint64_t limit;
    bool ok;
    LONG size;  // of the image
  };
  // 24 bpp rows: 20 pixels 60 bytes, 13 pixels 40, 10 pixels 32, 8 pixels 24.
  const Case cases[] = {
      {"halves", 60 * 20, true, 20},
      {"quarters", 32 * 10, true, 10},
      {"fifths", 24 * 8, true, 8},
      {"none fits", 24 * 8 - 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECTL dest{0, 0, 40, 40}, from{0, 0, 40, 40};
    // The limit picks the divisor. With 320 bytes, the half needs 20 x 60 = 1200 and the third 13
    // x 40 = 520, so both are refused, and the quarter with 10 x 32 = 320 just fits. With 191
    // bytes the fifth fails by one byte; a sixth would fit in 120 but is not tried, so the call
    // fails.
    platform::gdi::test::LimitBitmapBits(c.limit);
    BOOL ok = FALSE;
    const auto records = Run([&] {
      ok = GrStretchImage(pdev_, xlate, src, nullptr, nullptr, &dest, &from, nullptr, nullptr,
                          0xCCCC);
    });
    // Lifted before the first ASSERT, so a failed case does not leave the limit on for the rest of
    // the test.
    platform::gdi::test::LimitBitmapBits(0);
    EXPECT_EQ(ok != FALSE, c.ok);
    const auto images = Images(records);
    ASSERT_EQ(images.size(), c.ok ? 1u : 0u);
    if (!c.ok) continue;
    EXPECT_EQ(images[0]->bytes[1], 0x02) << "reduced on the host";
    EXPECT_EQ(*images[0]->Field("dest-width"), 40);
    const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
    ASSERT_EQ(px.width, static_cast<uint32_t>(c.size));
    ASSERT_EQ(px.height, static_cast<uint32_t>(c.size));
    // The engine samples each pixel's centre: d x + d / 2.
    const LONG d = 40 / c.size;
    // For fifths d is 5, so image column 1 samples source column 5 + 2 = 7. For halves it is 2 + 1
    // = 3.
    for (LONG y = 0; y < c.size; ++y)
      for (LONG x = 0; x < c.size; ++x)
        ASSERT_EQ(px.at(x, y), XLATEOBJ_iXlate(xlate, At(src, x * d + d / 2, y * d + d / 2)))
            << x << "," << y;
  }
}

// A stretch made a band of rows at a time writes the bytes of the stretch
// into one whole-page target, whatever the scale, mirroring, source format,
// device form and band height (down to one row and bands that do not divide
// the rows).
TEST_F(GrBitmaps, ABandedStretchWritesTheWholeTargetsBytes) {
  PaletteInfo info;
  info.mode = PAL_BITFIELDS;
  info.red_mask = 0xFF0000, info.green_mask = 0xFF00, info.blue_mask = 0xFF;
  XLATEOBJ* fields = Xlate(info);
  // At 37 pixels a 24 bpp row is 111 bytes and is padded to 112, so mistakes with the row padding
  // show up in the comparison.
  SURFOBJ* rgb = Bitmap(BMF_24BPP, 37, 29);
  SURFOBJ* quad = Bitmap(BMF_32BPP, 37, 29);
  struct Case {
    const char* name = "";
    SURFOBJ* source = nullptr;
    XLATEOBJ* xlate = nullptr;
    RECTL dest{};
    RECTL from{};
    size_t band_rows = 1;
    uint32_t no_enlargement = 0;
    uint32_t color = 2;
    uint32_t print_method = 0;
  };
  const Case cases[] = {
      {.name = "enlarged, bands of one row",
       .source = rgb,
       .dest = {3, 5, 80, 71},
       .from = {0, 0, 37, 29},
       .band_rows = 1},
      {.name = "part, bands of 7 rows",
       .source = rgb,
       .dest = {0, 0, 50, 40},
       .from = {4, 3, 33, 27},
       .band_rows = 7},
      {.name = "mirrored both ways",
       .source = rgb,
       .dest = {60, 44, 0, 0},
       .from = {0, 0, 37, 29},
       .band_rows = 5},
      {.name = "reduced on the host",
       .source = rgb,
       .dest = {0, 0, 20, 13},
       .from = {0, 0, 37, 29},
       .band_rows = 3,
       .no_enlargement = 1},
      {.name = "32 bpp through its translation",
       .source = quad,
       .xlate = fields,
       .dest = {0, 0, 37, 29},
       .from = {0, 0, 37, 29},
       .band_rows = 4},
      {.name = "grey on a monochrome device",
       .source = rgb,
       .dest = {0, 0, 41, 33},
       .from = {0, 0, 37, 29},
       .band_rows = 6,
       .color = 1},
      {.name = "a device that takes whole images",
       .source = rgb,
       .dest = {0, 0, 41, 33},
       .from = {0, 0, 37, 29},
       .band_rows = 2,
       .print_method = 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_->no_enlargement = c.no_enlargement;
    pdev_->color = c.color;
    pdev_->print_method = c.print_method;
    // The bands are made at the size of the image that is sent: the destination's when the host
    // reduces, otherwise the source rectangle's, as the printer does the scaling.
    const LONG width =
        c.no_enlargement != 0 ? c.dest.right - c.dest.left : c.from.right - c.from.left;
    // Rounds the row up to four bytes: 20 pixels are 60 bytes and stay 60, 29 pixels are 87 and
    // become 88.
    const size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    std::vector<std::vector<uint8_t>> written;
    // The first pass has no effective limit and makes the image in one band; the second allows
    // band_rows rows at a time. The part case has 24 rows, which go as three bands of 7 and one of
    // 3, so the shorter last band is covered too.
    for (const size_t band_bytes : {SIZE_MAX, stride * c.band_rows}) {
      GrTestSetStretchBandBytes(band_bytes);
      RECTL dest = c.dest, from = c.from;
      const auto records = Run([&] {
        ASSERT_TRUE(GrSetRop(pdev_, 0xCC));
        ASSERT_TRUE(GrStretchImage(pdev_, c.xlate, c.source, nullptr, nullptr, &dest, &from,
                                   nullptr, nullptr, 0xCCCC));
      });
      const auto images = Images(records);
      ASSERT_EQ(images.size(), 1u);
      // The bytes are copied because the records they belong to end with this pass of the loop.
      written.push_back(images[0]->bytes);
    }
    GrTestSetStretchBandBytes(0);
    // The whole record is compared, header included, so banding must change neither the sizes and
    // flags nor the way the pixels are packed.
    EXPECT_EQ(written[1], written[0]);
  }
  pdev_->color = 2;
  pdev_->print_method = 0;
}

// A picture whose rows are made as they are read: stretched in bands it
// gives the bitmap's own pixels; rows that fail in any band fail the call
// and leave no image record.
TEST_F(GrBitmaps, ABandedStretchOfAStreamedPictureFailsWholeWhenItsRowsFail) {
  SURFOBJ* rgb = Bitmap(BMF_24BPP, 40, 60);
  // 40 pixels of 3 bytes, already a multiple of four, so there is no padding.
  const size_t stride = 120;
  // -1 never fails; 0 fails on the first row, and 30 after several bands are done. 59 is the last
  // row of the bitmap, which the shortened source rectangle does not reach, so that case must
  // succeed.
  for (const LONG fail_at : {-1L, 0L, 30L, 59L}) {
    SCOPED_TRACE(fail_at);
    HBITMAP bitmap = platform::gdi::CreateStreamedBitmap(
        SIZEL{40, 60}, BMF_24BPP, std::make_unique<tavo_test::CopyRows>(rgb, nullptr, fail_at));
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* streamed = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    bitmaps_.push_back(streamed);
    // Eight rows a band: 59 rows make seven full bands and one of three. Row 30 lies in the fourth
    // band, so three bands have already been processed when it fails and their output has to be
    // taken back.
    GrTestSetStretchBandBytes(stride * 8);
    RECTL dest{0, 0, 40, 60}, from{0, 0, 40, 60};
    BOOL ok = FALSE;
    const auto records = Run([&] {
      // A 24 bpp source of the target's size goes as it is: a partial
      // source rectangle makes it go through the stretch.
      from.bottom = 59;
      ok = GrStretchImage(pdev_, nullptr, streamed, nullptr, nullptr, &dest, &from, nullptr,
                          nullptr, 0xCCCC);
    });
    GrTestSetStretchBandBytes(0);
    const auto images = Images(records);
    if (fail_at < 0 || fail_at >= 59) {
      EXPECT_TRUE(ok);
      ASSERT_EQ(images.size(), 1u);
      const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
      ASSERT_EQ(px.height, 59u);
      for (LONG y = 0; y < 59; ++y)
        for (LONG x = 0; x < 40; ++x) ASSERT_EQ(px.at(x, y), At(rgb, x, y)) << x << "," << y;
      continue;
    }
    EXPECT_FALSE(ok);
    // The read error must survive the undoing of the record and the end of the page, so that the
    // caller learns the cause.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
    EXPECT_TRUE(images.empty());
    // A source that cannot be read is not a failure of the output. The flag has to stay clear, as
    // the page itself can still be written.
    EXPECT_EQ(pdev_->flags & kGrFlagOutputFailed, 0u);
  }
}

// When the emitter cannot have its large row groups the image goes a row
// at a time.
TEST_F(GrBitmaps, AnImageTheEmitterCannotPlaceGoesRowByRow) {
  SURFOBJ* src = Bitmap(BMF_24BPP, 64, 64);
  RECTL target{0, 0, 64, 64};
  POINTL at{0, 0};
  const auto records = Run([&] {
    // Set inside the draw, after Run has begun the page; set earlier, the failure would hit an
    // allocation made for the page instead of the emitter's.
    platform::test::FailNthAllocation(1);  // the emitter's chunk for its rows
    ASSERT_TRUE(GrBltImage(pdev_, nullptr, src, nullptr, &target, &at, nullptr, nullptr, 0xCCCC));
  });
  const auto images = Images(records);
  ASSERT_EQ(images.size(), 1u);
  // The slower way has to give the same format and pixels as the normal one, so the printer's side
  // sees no difference.
  EXPECT_EQ(*images[0]->Field("format"), 0x80 | kGrImageNoPalette | 4);
  const job_reader::Pixels px = job_reader::ImagePixels(*images[0]);
  ASSERT_EQ(px.width, 64u);
  for (LONG y = 0; y < 64; ++y)
    for (LONG x = 0; x < 64; ++x) ASSERT_EQ(px.at(x, y), At(src, x, y)) << x << "," << y;
}

// A masked bit-block transfer: the mask image whitens where the source
// will go, the colour image lays the source there and white elsewhere.
TEST_F(GrBitmaps, AMaskedBitBltWritesTheMaskThenTheColourImage) {
  SURFOBJ* src = Bitmap(BMF_24BPP, 24, 6);
  // The mask is read from (3, 1): its column 3 + x is 1 for even x.
  SURFOBJ* mask = Bitmap(BMF_1BPP, 30, 8, [](LONG x, LONG) { return (x - 3) % 2 == 0 ? 1u : 0u; });
  // The low byte of a ROP4 applies where the mask is 1 and the high byte where it is 0. 0xAACC
  // therefore copies under the ones and keeps the destination under the zeros, and 0xCCAA is the
  // reverse.
  struct Case {
    const char* name;
    ROP4 rop4;
    ULONG source_where;  // the mask bit under which the source goes
  };
  const Case cases[] = {{"0xAACC: the source where the mask is 1", 0xAACC, 1},
                        {"0xCCAA: the source where the mask is 0", 0xCCAA, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECTL target{100, 50, 116, 54};  // part of the source: through a surface
    POINTL from{5, 2}, mask_at{3, 1};
    const auto records = Run([&] {
      ASSERT_TRUE(GrBltImage(pdev_, nullptr, src, nullptr, &target, &from, mask, &mask_at, c.rop4));
    });
    EXPECT_EQ(Ops(records), "rop=238 image rop=136 image");
    // The cache has to hold the operation last sent, the AND of the colour image. Were it to claim
    // SRCCOPY, a following copy would leave out its ROP record and be drawn with AND.
    EXPECT_EQ(pdev_->caches.rop.rop3, 0x88);
    const auto images = Images(records);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(*images[0]->Field("format"), kGrImageNoPalette | 0) << "no source flag on the mask";
    EXPECT_EQ(*images[1]->Field("format"), 0x80 | kGrImageNoPalette | 4);
    for (const auto* image : images) {
      EXPECT_EQ(*image->Field("x"), 100);
      EXPECT_EQ(*image->Field("y"), 50);
      EXPECT_EQ(*image->Field("dest-width"), 16);
    }
    const job_reader::Pixels m = job_reader::ImagePixels(*images[0]);
    const job_reader::Pixels colour = job_reader::ImagePixels(*images[1]);
    ASSERT_EQ(m.width, 16u);
    ASSERT_EQ(colour.height, 4u);
    for (LONG y = 0; y < 4; ++y)
      for (LONG x = 0; x < 16; ++x) {
        // Image column 0 takes mask column 3, which is 1. With 0xAACC it therefore shows source
        // pixel (5, 2 + y), and column 1 is white; with 0xCCAA the two change places.
        const bool source_here = (x % 2 == 0 ? 1u : 0u) == c.source_where;
        // White (1) in the mask image exactly where the source goes.
        ASSERT_EQ(m.at(x, y), source_here ? 1u : 0u) << x << "," << y;
        ASSERT_EQ(colour.at(x, y), source_here ? At(src, 5 + x, 2 + y) : 0xFFFFFFu)
            << x << "," << y;
      }
  }
}

// Unlike DrvBitBlt, this call sends the colour before the ROP. With a mask the back mode becomes
// 1, transparent, and the 204 already sent is replaced by the pair 238 and 136. Calls without a
// usable source fail before any record is written.
TEST_F(GrBitmaps, TheStretchBltRopRecordOrders) {
  SURFOBJ* src = Bitmap(BMF_24BPP, 8, 8);
  SURFOBJ* mask = Bitmap(BMF_1BPP, 8, 8, [](LONG x, LONG) { return x < 4 ? 1u : 0u; });
  SURFOBJ* pattern = Bitmap(BMF_1BPP, 8, 8, [](LONG x, LONG y) { return (x + y) % 2 + 0u; });
  platform::gdi::BrushSpec spec;
  spec.pattern = pattern->hsurf;
  BRUSHOBJ* brush = Brush(spec);
  struct Case {
    const char* name;
    SURFOBJ* source;
    SURFOBJ* mask;
    BRUSHOBJ* brush;
    ROP4 rop4;
    bool ok;
    const char* ops;
  };
  const Case cases[] = {
      {"srccopy", src, nullptr, nullptr, 0xCCCC, true, "back-mode=2 colour rop=204 image"},
      {"with a brush: its pattern", src, nullptr, brush, 0xCCCC, true,
       "back-mode=2 pattern colour rop=204 image"},
      {"0xCCAA without a mask", src, nullptr, nullptr, 0xCCAA, true,
       "back-mode=2 colour rop=204 image"},
      {"0xAACC with a mask: transparent, then two images", src, mask, nullptr, 0xAACC, true,
       "back-mode=1 colour rop=204 rop=238 image rop=136 image"},
      {"no source", nullptr, nullptr, nullptr, 0xCCCC, false, ""},
      {"the device surface as the source", surface_, nullptr, nullptr, 0xCCCC, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The destination is twice the source's size, yet the image stays 8 pixels wide with a
    // destination width of 16, because the printer does the enlarging.
    RECTL dest{10, 20, 26, 36};
    RECTL from{0, 0, 8, 8};
    POINTL mask_at{0, 0};
    BOOL ok = FALSE;
    const auto records = Run([&] {
      ok = DrvStretchBltROP(surface_, c.source, c.mask, nullptr, nullptr, nullptr, nullptr, &dest,
                            &from, &mask_at, COLORONCOLOR, c.brush, c.rop4);
    });
    EXPECT_EQ(ok != FALSE, c.ok);
    EXPECT_EQ(Ops(records), c.ops);
    if (!c.ok) continue;
    const auto images = Images(records);
    // The last image is the coloured one in both forms: the only one without a mask, the second
    // after the mask image with one.
    const job_reader::Pixels px = job_reader::ImagePixels(*images.back());
    EXPECT_EQ(*images.back()->Field("dest-width"), 16);
    ASSERT_EQ(px.width, 8u);
    for (LONG x = 0; x < 8; ++x)
      EXPECT_EQ(px.at(x, 3), c.mask != nullptr && x >= 4 ? 0xFFFFFFu : At(src, x, 3)) << x;
  }
}

// Under a clip whose path passes what the records take (5000 curves), a
// fill becomes span lists after a clip reset; below it, or with the switch
// off, the clip goes as it is and the rectangle follows.
TEST_F(GrBitmaps, AFillUnderAClipOfMoreThanFiveThousandCurvesBecomesSpanLists) {
  // A staircase of 1800 one-row rectangles: 1800 figures of 3 lines and a
  // close, 5400 curves.
  std::vector<RECTL> steps;
  // Each step moves one column from the row above, so neighbouring rows cannot merge into larger
  // rectangles and the region keeps all 1800.
  for (LONG i = 0; i < 1800; ++i) steps.push_back(RECTL{i % 300, i, i % 300 + 5, i + 1});
  const platform::gdi::Region stairs = platform::gdi::Region::FromRects(steps.data(), steps.size());
  // 100 steps make 300 curves, far below the limit, while the region is still not a plain
  // rectangle.
  const platform::gdi::Region few = platform::gdi::Region::FromRects(steps.data(), 100);
  std::unique_ptr<CLIPOBJ, bool (*)(CLIPOBJ*)> big(platform::gdi::CreateClipObj(&stairs),
                                                   platform::gdi::DeleteClipObj);
  std::unique_ptr<CLIPOBJ, bool (*)(CLIPOBJ*)> small(platform::gdi::CreateClipObj(&few),
                                                     platform::gdi::DeleteClipObj);
  // The cases are about path clips; a region reduced to a plain rectangle would not reach the code
  // under test.
  ASSERT_EQ(big->iDComplexity, DC_COMPLEX);
  struct Case {
    const char* name;
    CLIPOBJ* clip;
    uint32_t large_path;
    const char* ops;
  };
  const Case cases[] = {
      {"past 5000 curves", big.get(), 1,
       "rect pattern colour back-mode=2 rop=255 clip-reset spans"},
      {"the switch off", big.get(), 0, "rect pattern colour back-mode=2 rop=255 path-lines rect"},
      {"a small clip", small.get(), 1, "rect pattern colour back-mode=2 rop=255 path-lines rect"},
  };
  // A rectangle clip in force before the fill: the span lists must not
  // be cut by it.
  const platform::gdi::Region band = platform::gdi::Region::FromRect(RECTL{0, 0, 400, 20});
  std::unique_ptr<CLIPOBJ, bool (*)(CLIPOBJ*)> before(platform::gdi::CreateClipObj(&band),
                                                      platform::gdi::DeleteClipObj);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_->large_path = c.large_path;
    RECTL r{0, 0, 400, 1800};
    const auto records = Run([&] {
      // Done inside the draw because Run clears the clip cache and begins the page first. It
      // accounts for the first "rect" in the expected lists.
      ASSERT_GT(GrSetupClip(pdev_, before.get(), nullptr), 0);
      ASSERT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, c.clip, nullptr, &r, nullptr, nullptr,
                            nullptr, nullptr, 0x0000));
    });
    // In the first case the clip reset must stand before the spans: the earlier clip ends at row
    // 20 and would cut away the other 1780 rows. In the other two the path replaces that clip, so
    // no reset is needed.
    EXPECT_EQ(Ops(records), c.ops);
    if (c.large_path == 0 || c.clip != big.get()) continue;
    // One span a row, 1800 in one record: the first and the last.
    const auto& spans = records.back();
    ASSERT_EQ(spans.opcode, kGrOpSpanList);
    EXPECT_EQ(*spans.Field("entries"), 1800);
    EXPECT_EQ(spans.values[0], 0);
    // An entry has three values, the second being the left edge of the span. Row 1799 starts at
    // 1799 % 300 = 299.
    EXPECT_EQ(spans.values[3 * 1799 + 1], 1799 % 300);
  }
  pdev_->large_path = 0;
}

}  // namespace
