// Image records: palettes, the 1-bit shift, grey conversion, row groups,
// the whole-image form and the record taken back when its rows fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "gr64/stream/gr_records.h"
#include "tests/gr64/gr_stream_fixture.h"
#include "tests/support/job_bytes.h"

namespace {

using gr_test::StreamTest;
using tavo_support::Bytes;

// A colour machine running a colour job, the state in which 24-bit pixels go out unconverted. The
// grey tests change one of the two fields.
class GrImageRecord : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    pdev_->color_machine = 1;
    pdev_->color = 2;
  }
};

// Rows of `row_bytes` bytes, every byte a function of its place.
std::vector<BYTE> Rows(size_t row_bytes, size_t rows) {
  std::vector<BYTE> bits(row_bytes * rows);
  // The product alone repeats after 256 bytes; the slow second term breaks that up. Byte 256 is 1
  // where byte 0 is 0, so rows taken from the wrong place show as a difference.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<BYTE>(i * 13 + i / 251);
  return bits;
}

const BYTE kPalette2[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};

TEST_F(GrImageRecord, AOneBitImageWithAPaletteKeepsItsRowsBehindTheSixBytePalette) {
  const std::vector<BYTE> bits = Rows(4, 3);  // 3 rows of 32 pixels
  BeginPage();
  BYTE* r = GrEmitImage(out_, 100, 200, 32, 3, 0, 0, 32, 3, 0, bits.data(), kPalette2, FALSE);
  ASSERT_NE(r, nullptr);
  const job_reader::Job job = EndPageAndRead();
  const auto images = job.Find(1, kGrOpImage);
  ASSERT_EQ(images.size(), 1u);
  const job_reader::Record& image = *images[0];
  // 56 bytes of header, 6 of palette, 3 rows of 4 bytes and 2 of padding, which bring the record
  // to a multiple of 4.
  EXPECT_EQ(image.length, 76u);
  // The destination stands in the header twice: first as corners, where 100 + 32 and 200 + 3 give
  // 132 and 203, and at the end as position and size.
  const Bytes want = Bytes{0x20, 0, 0x00, 0}
                         .u32(76)
                         .rect(100, 200, 132, 203)
                         .i32(0)
                         .i32(0)
                         .u32(32)
                         .u32(3)
                         .rect(100, 200, 32, 3)
                         .add(Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(std::vector<uint8_t>(image.bytes.begin(), image.bytes.begin() + 62), want.vec());
  // The rows start at 62, whole; the last 2 bytes are padding.
  EXPECT_EQ(std::vector<uint8_t>(image.bytes.begin() + 62, image.bytes.begin() + 74), bits);
  EXPECT_EQ(image.bytes[74], 0);
  EXPECT_EQ(image.bytes[75], 0);
}

TEST_F(GrImageRecord, PixelsReadBackAsTheyWereGivenForEveryFormat) {
  struct Case {
    const char* name;
    uint32_t format;
    uint32_t width, rows;
    const BYTE* palette;
    BOOL bottom_up;
    uint8_t format_byte;  // byte 2 as written
  } cases[] = {
      {.name = "1 bit, palette, top-down",
       .format = 0,
       .width = 45,
       .rows = 7,
       .palette = kPalette2,
       .bottom_up = FALSE,
       .format_byte = 0x00},
      {.name = "1 bit, palette, bottom-up",
       .format = 0x80,
       .width = 33,
       .rows = 5,
       .palette = kPalette2,
       .bottom_up = TRUE,
       .format_byte = 0x80},
      {.name = "1 bit without palette",
       .format = 0,
       .width = 17,
       .rows = 4,
       .palette = nullptr,
       .bottom_up = FALSE,
       .format_byte = 0x20},
      {.name = "4 bits, palette",
       .format = 1,
       .width = 9,
       .rows = 3,
       .palette = kPalette2,
       .bottom_up = FALSE,
       .format_byte = 0x01},
      {.name = "8 bits, no palette",
       .format = 2,
       .width = 13,
       .rows = 6,
       .palette = nullptr,
       .bottom_up = TRUE,
       .format_byte = 0x22},
      {.name = "24 bits, the palette ignored",
       .format = 4,
       .width = 11,
       .rows = 5,
       .palette = kPalette2,
       .bottom_up = FALSE,
       .format_byte = 0x24},
      {.name = "24 bits, bottom-up",
       .format = 4,
       .width = 7,
       .rows = 4,
       .palette = nullptr,
       .bottom_up = TRUE,
       .format_byte = 0x24},
  };
  // Palettes of 16 and 256 entries, read from the same bytes.
  const std::vector<BYTE> palette_bytes = Rows(768, 1);
  BeginPage();
  // Keeps the source rows until the page has been read back, since all the images share one job
  // and are compared after it ends.
  std::vector<std::vector<BYTE>> sources;
  for (const Case& c : cases) {
    const uint32_t bpp = GrImageBitsPerPixel(static_cast<uint8_t>(c.format));
    const size_t row = GrImageRowBytes(c.width, bpp);
    sources.push_back(Rows(row, c.rows));
    // The emitter is handed the top row. In a bottom-up bitmap that is the last row in memory, so
    // 5 rows start 4 rows into the buffer.
    const BYTE* first = sources.back().data() + (c.bottom_up ? row * (c.rows - 1) : 0);
    // The 6 bytes of kPalette2 suffice for one bit per pixel. Deeper formats would read past its
    // end, so there it only says that a palette is wanted and the 768 bytes take its place.
    const BYTE* palette = c.palette == nullptr || bpp == 1 ? c.palette : palette_bytes.data();
    ASSERT_NE(
        GrEmitImage(out_, 1, 2, 3, 4, 5, 6, c.width, c.rows, c.format, first, palette, c.bottom_up),
        nullptr);
  }
  const job_reader::Job job = EndPageAndRead();
  const auto images = job.Find(1, kGrOpImage);
  ASSERT_EQ(images.size(), std::size(cases));
  for (size_t i = 0; i < images.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Byte 2 is the low byte of the format word, with 0x20 added when no palette is written. That
    // holds for 24 bits even if a palette is passed, hence 0x24. The row order leaves no mark:
    // both 24-bit cases give the same byte.
    EXPECT_EQ(images[i]->bytes[2], c.format_byte);
    const uint32_t bpp = GrImageBitsPerPixel(static_cast<uint8_t>(c.format));
    const size_t row = GrImageRowBytes(c.width, bpp);
    const job_reader::Pixels px = job_reader::ImagePixels(*images[i]);
    ASSERT_EQ(px.values.size(), size_t{c.width} * c.rows);
    for (uint32_t y = 0; y < c.rows; ++y) {
      // The first row given is the top row; bottom-up rows lie below it.
      const BYTE* src = sources[i].data() + row * (c.bottom_up ? c.rows - 1 - y : y);
      for (uint32_t x = 0; x < c.width; ++x) {
        uint32_t v = 0;
        // The leftmost pixel sits in the highest bits, so pixel 9 of a 1-bit row is bit 6 of byte
        // 1. A 24-bit pixel is stored blue first and reads as red in the high byte.
        switch (bpp) {
          case 1:
            v = (src[x / 8] >> (7 - x % 8)) & 1;
            break;
          case 4:
            v = (src[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
            break;
          case 8:
            v = src[x];
            break;
          default:
            v = uint32_t{src[3 * x + 2]} << 16 | uint32_t{src[3 * x + 1]} << 8 | src[3 * x];
        }
        ASSERT_EQ(px.at(x, y), v) << x << "," << y;
      }
    }
  }
}

TEST_F(GrImageRecord, TwentyFourBitsOnAMonochromeDeviceGoAsEightBitGrey) {
  // Blue, green, red: black, white, pure red, pure green, pure blue.
  const std::vector<BYTE> pixels = {0, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0};
  // Conversion needs a monochrome machine or job and a format word of plain 4. With 0x84 the
  // pixels stay at 24 bits, and byte 2 is 0x84 with the no-palette bit, 0xA4. A converted image
  // says 0x32: format 2, the no-palette bit and 0x10.
  struct Case {
    const char* name;
    uint32_t color_machine, color, format;
    uint8_t format_byte;
  } cases[] = {
      {.name = "monochrome machine",
       .color_machine = 0,
       .color = 2,
       .format = 4,
       .format_byte = 0x32},
      {.name = "monochrome job", .color_machine = 1, .color = 1, .format = 4, .format_byte = 0x32},
      {.name = "another flag in the format word",
       .color_machine = 0,
       .color = 1,
       .format = 0x84,
       .format_byte = 0xA4},
      {.name = "colour", .color_machine = 1, .color = 2, .format = 4, .format_byte = 0x24},
  };
  BeginPage();
  for (const Case& c : cases) {
    pdev_->color_machine = c.color_machine;
    pdev_->color = c.color;
    ASSERT_NE(GrEmitImage(out_, 0, 0, 5, 1, 0, 0, 5, 1, c.format, pixels.data(), nullptr, FALSE),
              nullptr);
  }
  const job_reader::Job job = EndPageAndRead();
  const auto images = job.Find(1, kGrOpImage);
  ASSERT_EQ(images.size(), std::size(cases));
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(images[i]->bytes[2], cases[i].format_byte);
    if (cases[i].format_byte != 0x32) continue;
    // Five grey pixels round up to a row of 8 bytes. The weights add up to 1024, so white stays
    // 255, while pure red is 255 x 306 = 78030, shifted down to 76.
    EXPECT_EQ(images[i]->length, 56u + 8);
    // (b0 x 117 + b1 x 601 + b2 x 306) >> 10; zeros up to the row's end.
    EXPECT_EQ(std::vector<uint8_t>(images[i]->bytes.begin() + 56, images[i]->bytes.end()),
              (std::vector<uint8_t>{0, 255, 76, 149, 29, 0, 0, 0}));
  }
}

TEST_F(GrImageRecord, GreyRowsHoldTheWeightedSumOfEveryChannelValueAtEveryWidth) {
  // A monochrome job is enough to bring the conversion about, although the machine is still a
  // colour one.
  pdev_->color = 1;
  // Each channel takes every value 0-255 against changing partners, then
  // noise; widths cover every remainder of the grey row's 4-byte rounding.
  std::vector<BYTE> pixels;
  for (uint32_t v = 0; v < 256; ++v)
    for (uint32_t channel = 0; channel < 3; ++channel) {
      BYTE p[3] = {static_cast<BYTE>(v * 7 + 3), static_cast<BYTE>(v * 13 + 1),
                   static_cast<BYTE>(255 - v)};
      // Puts the counted value into one channel while the other two keep values that change with
      // v, so a mix-up of two channels alters the sum.
      p[channel] = static_cast<BYTE>(v);
      pixels.insert(pixels.end(), p, p + 3);
    }
  uint32_t noise = 7;
  for (int i = 0; i < 3 * 64; ++i) {
    noise = noise * 1664525u + 1013904223u;
    pixels.push_back(static_cast<BYTE>(noise >> 24));
  }
  const uint32_t all = static_cast<uint32_t>(pixels.size() / 3);
  // There are 832 pixels, 768 from the channel loop and 64 of noise. The last width carries them
  // all through the weighting; the short ones are there for the row ends.
  const uint32_t widths[] = {1, 2, 3, 4, 5, 7, 8, 9, all};
  BeginPage();
  for (uint32_t width : widths) {
    // Two rows: the second starts at the source row's 4-byte rounding.
    const uint32_t row_bytes = (width * 3 + 3) & ~3u;
    // The 0xEE left in the source's padding must not turn up in the grey rows, whose padding is
    // expected as zeros.
    std::vector<BYTE> bits(2 * size_t{row_bytes}, 0xEE);
    std::copy_n(pixels.begin(), 3 * width, bits.begin());
    // The second row comes from the end of the pixels, so even a narrow image has two different
    // rows and a wrong source stride is noticed.
    std::copy_n(pixels.end() - 3 * width, 3 * width, bits.begin() + row_bytes);
    ASSERT_NE(GrEmitImage(out_, 0, 0, width, 2, 0, 0, width, 2, 4, bits.data(), nullptr, FALSE),
              nullptr);
  }
  const job_reader::Job job = EndPageAndRead();
  const auto images = job.Find(1, kGrOpImage);
  ASSERT_EQ(images.size(), std::size(widths));
  for (size_t i = 0; i < images.size(); ++i) {
    const uint32_t width = widths[i];
    SCOPED_TRACE(width);
    const uint32_t grey_bytes = (width + 3) & ~3u;
    // The row length is rounded after conversion, from the pixel count: width 5 gives 8 bytes a
    // row and a record of 56 + 16 = 72.
    ASSERT_EQ(images[i]->length, 56u + 2 * grey_bytes);
    std::vector<uint8_t> want;
    for (const BYTE* row : {pixels.data(), pixels.data() + pixels.size() - 3 * width}) {
      for (uint32_t x = 0; x < width; ++x) {
        const BYTE* p = row + 3 * x;
        want.push_back(static_cast<uint8_t>((p[0] * 117u + p[1] * 601u + p[2] * 306u) >> 10));
      }
      want.resize(want.size() + grey_bytes - width, 0);
    }
    EXPECT_EQ(std::vector<uint8_t>(images[i]->bytes.begin() + 56, images[i]->bytes.end()), want);
  }
}

TEST_F(GrImageRecord, BandingAddsTheBandFlagAndTheFormatWordFillsBytesOneAndThree) {
  const std::vector<BYTE> bits = Rows(4, 1);
  pdev_->image_print = 1;
  // The header is read straight from the returned pointer while the record is still buffered. Byte
  // 2 is the word's low byte 0x82 with 0x20 for the absent palette.
  BYTE* r = GrEmitImage(out_, 0, 0, 1, 1, 0, 0, 1, 1, 0x020882, bits.data(), nullptr, FALSE);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[1], 0x02);
  EXPECT_EQ(r[2], 0xA2);
  EXPECT_EQ(r[3], 0x0C);
}

TEST_F(GrImageRecord, SomeDevicesTakeEveryImageWhole) {
  struct Case {
    const char* name;
    void (*set)(GrPdev*);
  } cases[] = {
      {"print method 5", [](GrPdev* p) { p->print_method = 5; }},
      {"API use", [](GrPdev* p) { p->api_use = 1; }},
      {"devmode block", [](GrPdev* p) { p->devmode_block = 1; }},
      {"print method 7", [](GrPdev* p) { p->print_method_7 = 1; }},
  };
  // Two groups' worth of 24-bit rows, on a monochrome device.
  const uint32_t width = 1000, rows = 400;
  const std::vector<BYTE> bits = Rows(3000, rows);
  // On a monochrome device the grouped form would turn these pixels grey, so the 0x24 checked
  // below also shows that the whole form was taken.
  pdev_->color_machine = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one device state, so the switch set by the case before has to be cleared or
    // it would stand in for the one under test.
    pdev_->print_method = pdev_->api_use = pdev_->devmode_block = pdev_->print_method_7 = 0;
    c.set(pdev_);
    // Without a fresh fake and reset chunks the reader would find the job of the previous case
    // first.
    fake_ = {};
    GrResetRecordChunks(out_);
    BeginPage();
    BYTE* r =
        GrEmitImage(out_, 0, 0, width, rows, 0, 0, width, rows, 4, bits.data(), nullptr, FALSE);
    ASSERT_NE(r, nullptr);
    // Taken before the end-page record adds to the count.
    EXPECT_EQ(out_->record_count, 2);  // the start page and the one image reservation
    const job_reader::Job job = EndPageAndRead();
    const auto images = job.Find(1, kGrOpImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->bytes[2], 0x24);  // no grey conversion
    EXPECT_EQ(std::vector<uint8_t>(images[0]->bytes.begin() + 56, images[0]->bytes.end()), bits);
  }
}

TEST_F(GrImageRecord, RowsPastOneMebibyteGoInGroupsAndMaySpanRecordBlocks) {
  // 24-bit rows of 3000 bytes: 349 rows a group, 800 rows in three groups.
  const uint32_t width = 1000, rows = 800;
  // A group holds the whole rows that fit into 1 MiB: 1048576 / 3000 gives 349, and 800 rows split
  // into 349, 349 and 102.
  const std::vector<BYTE> bits = Rows(3000, rows);
  BeginPage();
  ASSERT_NE(Reserve(kGrRecordFlushBytes), nullptr);  // past 1 MiB: the next chunk flushes
  ASSERT_NE(GrEmitImage(out_, 0, 0, width, rows, 0, 0, width, rows, 4, bits.data(), nullptr, FALSE),
            nullptr);
  const job_reader::Job job = EndPageAndRead();
  const auto images = job.Find(1, kGrOpImage);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->length, 56u + 3000 * rows);
  EXPECT_EQ(std::vector<uint8_t>(images[0]->bytes.begin() + 56, images[0]->bytes.end()), bits);
  // The header went out with the first flush (behind the filler), the
  // first two groups with the second, the last group with the page's end.
  EXPECT_EQ(gr_test::RecordBlockLengths(fake_.bytes),
            (std::vector<uint32_t>{16, kGrRecordFlushBytes + 56, 0, 349 * 3000, 349 * 3000, 0,
                                   102 * 3000 + 4}));
}

TEST_F(GrImageRecord, AnImageWithoutRowBytesOrPastThirtyTwoBitsWritesNothing) {
  // One byte stands in for the whole bitmap, so these calls have to be refused before any row is
  // copied.
  const BYTE one = 0;
  struct Case {
    const char* name;
    uint32_t width, rows, print_method;
  } cases[] = {
      {.name = "width 0", .width = 0, .rows = 5, .print_method = 0},
      {.name = "longer than a u32 can say", .width = 0x40000000, .rows = 2, .print_method = 0},
      {.name = "the whole form as long", .width = 0x40000000, .rows = 2, .print_method = 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_->print_method = c.print_method;
    EXPECT_EQ(GrEmitImage(out_, 0, 0, 1, 1, 0, 0, c.width, c.rows, 4, &one, nullptr, FALSE),
              nullptr);
    EXPECT_EQ(out_->buffered_bytes, 0u);
  }
}

// A record whose later reservation fails leaves no header behind whose
// length would lie.
TEST_F(GrImageRecord, AFailedRowGroupTakesTheWholeRecordBack) {
  const uint32_t width = 1000, rows = 800;
  const std::vector<BYTE> bits = Rows(3000, rows);
  BeginPage();
  ASSERT_NE(GrEmitRop(out_, 0xCC), nullptr);
  // Counted before the image is tried. By the time the second group fails, the first group's chunk
  // exists, so an equal count afterwards shows that it was released.
  const size_t before = platform::test::LiveAllocationCount();
  // The header fits the inline chunk; the second group's chunk fails.
  platform::test::FailNthAllocation(2);
  EXPECT_EQ(GrEmitImage(out_, 0, 0, width, rows, 0, 0, width, rows, 4, bits.data(), nullptr, FALSE),
            nullptr);
  EXPECT_EQ(platform::test::LiveAllocationCount(), before);
  // The 16 bytes of the start page and the 4 of the raster operation are what was there before the
  // image.
  EXPECT_EQ(out_->buffered_bytes, 20u);
  EXPECT_EQ(out_->record_count, 2);
  // No flush took place, so the whole record could be undone and the output need not be marked as
  // failed.
  EXPECT_EQ(pdev_->flags & kGrFlagOutputFailed, 0u);
  // The page goes on as if the image had never been tried.
  ASSERT_NE(GrEmitRop(out_, 0x88), nullptr);
  const job_reader::Job job = EndPageAndRead();
  EXPECT_EQ(job.Count(1, kGrOpImage), 0u);
  EXPECT_EQ(job.Count(1, kGrOpRop), 2u);
}

TEST_F(GrImageRecord, ARecordAFlushHasPartlySentCannotBeTakenBackAndFailsTheOutput) {
  const uint32_t width = 1000, rows = 800;
  const std::vector<BYTE> bits = Rows(3000, rows);
  BeginPage();
  // The header goes into the chunk this opens; the first group's chunk
  // flushes it; the second group's chunk cannot be had.
  ASSERT_NE(Reserve(kGrRecordFlushBytes + 4 - 16 - 56), nullptr);
  platform::test::FailNthAllocation(2);
  EXPECT_EQ(GrEmitImage(out_, 0, 0, width, rows, 0, 0, width, rows, 4, bits.data(), nullptr, FALSE),
            nullptr);
  // The header already sent promises 800 rows that will not follow, so the job can no longer be
  // made consistent and the device state has to say so.
  EXPECT_EQ(pdev_->flags & kGrFlagOutputFailed, kGrFlagOutputFailed);
  // Nothing of the record's tail stays to be written.
  EXPECT_EQ(out_->buffered_bytes, 0u);
}

// The row-by-row form says what the emitter says, byte for byte, for
// every pixel format and row order (the band flag and grey conversion aside).
TEST_F(GrImageRecord, TheRowByRowFormWritesTheEmittersBytes) {
  struct Case {
    const char* name;
    uint32_t format;
    uint32_t width, rows;
    bool palette;
    BOOL bottom_up;
  } cases[] = {
      {.name = "1 bit", .format = 0, .width = 45, .rows = 7, .palette = true, .bottom_up = FALSE},
      {.name = "1 bit, bottom-up, one row",
       .format = 0x80,
       .width = 33,
       .rows = 1,
       .palette = true,
       .bottom_up = TRUE},
      {.name = "4 bits", .format = 1, .width = 9, .rows = 3, .palette = true, .bottom_up = FALSE},
      {.name = "8 bits, bottom-up",
       .format = 2,
       .width = 13,
       .rows = 6,
       .palette = true,
       .bottom_up = TRUE},
      {.name = "24 bits, bytes 1 and 3 from the format word",
       .format = 0x020884,
       .width = 11,
       .rows = 5,
       .palette = false,
       .bottom_up = FALSE},
      {.name = "24 bits, bottom-up",
       .format = 4,
       .width = 7,
       .rows = 4,
       .palette = false,
       .bottom_up = TRUE},
  };
  // 256 entries of 3 bytes, enough for the largest palette; smaller formats read the front of it.
  const std::vector<BYTE> palette_bytes = Rows(768, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t bpp = GrImageBitsPerPixel(static_cast<uint8_t>(c.format));
    const size_t row = GrImageRowBytes(c.width, bpp);
    const std::vector<BYTE> bits = Rows(row, c.rows);
    const BYTE* first = bits.data() + (c.bottom_up ? row * (c.rows - 1) : 0);
    const BYTE* palette = c.palette ? palette_bytes.data() : nullptr;
    std::vector<std::vector<uint8_t>> written;
    // The two writers have the same signature, so one loop serves both. The emitter goes first,
    // which makes written[0] the reference and written[1] the row-by-row result.
    for (auto* writer : {&GrEmitImage, &GrWriteImageRows}) {
      fake_ = {};
      // Each writer starts on an empty page, so its job holds exactly one image and chunk
      // positions do not depend on the other.
      GrResetRecordChunks(out_);
      BeginPage();
      ASSERT_NE(
          writer(out_, 1, 2, 3, 4, 5, 6, c.width, c.rows, c.format, first, palette, c.bottom_up),
          nullptr);
      const job_reader::Job job = EndPageAndRead();
      const auto images = job.Find(1, kGrOpImage);
      ASSERT_EQ(images.size(), 1u);
      written.push_back(images[0]->bytes);
    }
    EXPECT_EQ(written[1], written[0]);
    if (bpp == 1) {
      // 62 bytes of header and palette, the rows, 2 bytes of padding.
      EXPECT_EQ(written[1].size(), 64 + c.rows * row);
      EXPECT_EQ(written[1][written[1].size() - 2], 0);
      EXPECT_EQ(written[1].back(), 0);
    }
  }
}

TEST_F(GrImageRecord, TheRowByRowFormRefusesAnIndexedImageWithoutItsPaletteAndTakesBackAFailedRow) {
  const std::vector<BYTE> bits = Rows(3000, 800);
  BeginPage();
  // The emitter accepts such images and marks the absent palette in byte 2; this form refuses them
  // outright.
  for (uint32_t format : {0u, 1u, 2u}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(GrWriteImageRows(out_, 0, 0, 8, 2, 0, 0, 8, 2, format, bits.data(), nullptr, FALSE),
              nullptr);
  }
  ASSERT_NE(GrEmitRop(out_, 0xCC), nullptr);
  // Noted after the refusals and the raster operation, so the comparison below covers the failed
  // image alone.
  const uint32_t buffered = out_->buffered_bytes;
  const int32_t count = out_->record_count;
  // Three rows share a chunk: the second chunk of rows cannot be had.
  platform::test::FailNthAllocation(2);
  EXPECT_EQ(
      GrWriteImageRows(out_, 0, 0, 1000, 800, 0, 0, 1000, 800, 4, bits.data(), nullptr, FALSE),
      nullptr);
  EXPECT_EQ(out_->buffered_bytes, buffered);
  EXPECT_EQ(out_->record_count, count);
  // The page must still read to its end and hold the raster operation written before the failure.
  const job_reader::Job job = EndPageAndRead();
  EXPECT_EQ(job.Count(1, kGrOpImage), 0u);
  EXPECT_EQ(job.Count(1, kGrOpRop), 1u);
}

// Rows handed out at most `run` at a time from a copy holding only those
// rows, so a read past them reads freed memory; what is asked is noted.
struct RunSource {
  const std::vector<BYTE>* bits = nullptr;
  size_t row = 0;
  // 97 does not divide a group of 349 rows or the 800 of the whole image, so a writer has to ask
  // repeatedly and cope with a short last run.
  uint32_t run = 97;
  uint32_t fail_at = UINT32_MAX;  // the first row that cannot be made
  std::vector<BYTE> held{};
  std::vector<std::pair<uint32_t, uint32_t>> given{};

  static const BYTE* Rows(void* self, uint32_t first, uint32_t count, uint32_t* given) {
    auto* s = static_cast<RunSource*>(self);
    const uint32_t n = std::min(count, s->run);
    // Refuses a run that reaches past fail_at even if its first rows could be made. With 200 and
    // runs of 97, the rows 0 to 193 are given and the run starting at 194 fails.
    if (first + n > s->fail_at) return nullptr;
    // The new run replaces the old one, so a returned pointer is good until the next call and the
    // writer must have copied its rows by then.
    s->held.assign(s->bits->begin() + first * s->row, s->bits->begin() + (first + n) * s->row);
    // Noted after the refusal above, so the list holds the runs that were really handed out.
    s->given.emplace_back(first, n);
    *given = n;
    return s->held.data();
  }
  // The result points back at this object, which therefore has to stay in place for as long as a
  // writer uses the source.
  GrImageRowSource Source() { return GrImageRowSource{&RunSource::Rows, this}; }
};

// Rows a source makes a run at a time give the bytes the same rows give
// from memory, in every form the record takes, each row asked for in order.
TEST_F(GrImageRecord, RowsFromASourceWriteTheBytesOfRowsInMemory) {
  struct Case {
    const char* name = "";
    uint32_t format = 4;
    bool monochrome = false;
    uint32_t print_method = 0;
    bool row_by_row = false;
  } cases[] = {
      {.name = "colour in row groups", .format = 0x020884},
      {.name = "grey on a monochrome device", .monochrome = true},
      {.name = "the whole form", .print_method = 5},
      {.name = "row by row", .row_by_row = true},
  };
  // Three groups' worth of 24-bit rows (349 a group).
  const uint32_t width = 1000, rows = 800;
  const std::vector<BYTE> bits = Rows(3000, rows);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_->color_machine = c.monochrome ? 0 : 1;
    pdev_->print_method = c.print_method;
    std::vector<std::vector<uint8_t>> written;
    RunSource source{.bits = &bits, .row = 3000};
    // The pass from memory comes first and gives the reference bytes. The second pass is the one
    // that uses the source, so its list of runs belongs to a single image.
    for (const bool from_source : {false, true}) {
      fake_ = {};
      GrResetRecordChunks(out_);
      BeginPage();
      const GrImageRowSource rows_from = source.Source();
      BYTE* r = nullptr;
      if (c.row_by_row) {
        // The source forms take no source origin, palette or row order; the calls from memory pass
        // 0, 0, null and top-down so that the two can be compared.
        r = from_source ? GrWriteImageRowsFrom(out_, 1, 2, 3, 4, width, rows, c.format, rows_from)
                        : GrWriteImageRows(out_, 1, 2, 3, 4, 0, 0, width, rows, c.format,
                                           bits.data(), nullptr, FALSE);
      } else {
        r = from_source ? GrEmitImageFrom(out_, 1, 2, 3, 4, width, rows, c.format, rows_from)
                        : GrEmitImage(out_, 1, 2, 3, 4, 0, 0, width, rows, c.format, bits.data(),
                                      nullptr, FALSE);
      }
      ASSERT_NE(r, nullptr);
      const job_reader::Job job = EndPageAndRead();
      const auto images = job.Find(1, kGrOpImage);
      ASSERT_EQ(images.size(), 1u);
      written.push_back(images[0]->bytes);
    }
    EXPECT_EQ(written[1], written[0]);
    // Each run must begin where the one before ended, and the last must end at row 800: no row is
    // skipped or asked for twice.
    uint32_t next = 0;
    for (const auto& [first, count] : source.given) {
      EXPECT_EQ(first, next);
      next = first + count;
    }
    EXPECT_EQ(next, rows);
  }
  pdev_->print_method = 0;
}

TEST_F(GrImageRecord, TheBytesThatRoundARowUpGoOutAsZerosWhateverTheBitmapHeldThere) {
  // Rows whose pixels are Rows() and whose padding holds what a temporary
  // left (0xA5): every writer sends the pixels and zeros for the padding.
  struct Case {
    const char* name = "";
    uint32_t format = 4;
    uint32_t width = 7;  // 21 bytes of 24-bit pixels, 3 of padding
    BOOL bottom_up = FALSE;
    uint32_t print_method = 0;
    bool row_by_row = false;
    bool from_source = false;
  } cases[] = {
      {.name = "24 bits in row groups"},
      {.name = "24 bits, bottom-up", .bottom_up = TRUE},
      {.name = "24 bits whole", .print_method = 5},
      {.name = "24 bits row by row", .row_by_row = true},
      {.name = "24 bits from a source", .from_source = true},
      {.name = "24 bits row by row from a source", .row_by_row = true, .from_source = true},
      {.name = "8 bits", .format = 2, .width = 13},
      {.name = "4 bits", .format = 1, .width = 5},
  };
  const std::vector<BYTE> palette = Rows(768, 1);
  const uint32_t rows = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t bpp = GrImageBitsPerPixel(static_cast<uint8_t>(c.format));
    const size_t row = GrImageRowBytes(c.width, bpp);
    // The bytes that hold pixels: 7 pixels of 24 bits are 21 of a row of 24. For 5 pixels of 4
    // bits it is 3, and the unused half of the third byte is compared as pixel data too.
    const size_t packed = (size_t{c.width} * bpp + 7) / 8;
    // A width without padding would leave nothing to check, so it is ruled out here.
    ASSERT_LT(packed, row);
    std::vector<BYTE> bits = Rows(row, rows);
    for (size_t y = 0; y < rows; ++y)
      std::fill(bits.begin() + y * row + packed, bits.begin() + (y + 1) * row, BYTE{0xA5});
    pdev_->print_method = c.print_method;
    fake_ = {};
    GrResetRecordChunks(out_);
    BeginPage();
    const BYTE* first = bits.data() + (c.bottom_up ? row * (rows - 1) : 0);
    // The row-by-row form refuses an indexed image without a palette, and 24-bit pixels have no
    // use for one.
    const BYTE* pal = bpp <= 8 ? palette.data() : nullptr;
    RunSource source{.bits = &bits, .row = row};
    const GrImageRowSource from = source.Source();
    BYTE* r = nullptr;
    if (c.from_source) {
      r = c.row_by_row ? GrWriteImageRowsFrom(out_, 1, 2, 3, 4, c.width, rows, c.format, from)
                       : GrEmitImageFrom(out_, 1, 2, 3, 4, c.width, rows, c.format, from);
    } else {
      r = (c.row_by_row ? GrWriteImageRows : GrEmitImage)(out_, 1, 2, 3, 4, 0, 0, c.width, rows,
                                                          c.format, first, pal, c.bottom_up);
    }
    ASSERT_NE(r, nullptr);
    const job_reader::Job job = EndPageAndRead();
    const auto images = job.Find(1, kGrOpImage);
    ASSERT_EQ(images.size(), 1u);
    const std::vector<uint8_t>& b = images[0]->bytes;
    // Counting back from the end finds the rows whether or not a palette stands before them. This
    // works because no case has 1 bit per pixel, where two bytes of padding follow the rows.
    const size_t at = b.size() - row * rows;
    for (uint32_t y = 0; y < rows; ++y) {
      // The record holds its rows from the top down, so row 0 of a bottom-up bitmap with 3 rows is
      // compared with row 2 in memory.
      const size_t src = row * (c.bottom_up ? rows - 1 - y : y);
      EXPECT_TRUE(
          std::equal(bits.begin() + src, bits.begin() + src + packed, b.begin() + at + y * row))
          << "row " << y;
      for (size_t i = packed; i < row; ++i) EXPECT_EQ(b[at + y * row + i], 0) << y << "," << i;
    }
  }
  pdev_->print_method = 0;
}

TEST_F(GrImageRecord, ASourceThatFailsTakesItsRecordBackAndOnlyTwentyFourBitsComeFromOne) {
  const uint32_t width = 1000, rows = 800;
  const std::vector<BYTE> bits = Rows(3000, rows);
  BeginPage();
  ASSERT_NE(GrEmitRop(out_, 0xCC), nullptr);
  const uint32_t buffered = out_->buffered_bytes;
  const int32_t count = out_->record_count;
  // 0 fails on the first request, before any row exists. 200 lies inside the first group of 349,
  // so the emitter may already hold part of a group when it has to give up.
  for (const uint32_t fail_at : {0u, 200u}) {
    SCOPED_TRACE(fail_at);
    RunSource source{.bits = &bits, .row = 3000, .fail_at = fail_at};
    EXPECT_EQ(GrEmitImageFrom(out_, 0, 0, 1, 1, width, rows, 4, source.Source()), nullptr);
    EXPECT_EQ(GrWriteImageRowsFrom(out_, 0, 0, 1, 1, width, rows, 4, source.Source()), nullptr);
    // Checked after both writers, so neither may leave a header or rows behind.
    EXPECT_EQ(out_->buffered_bytes, buffered);
    EXPECT_EQ(out_->record_count, count);
  }
  RunSource source{.bits = &bits, .row = 3000};
  // 0x82 is the 8-bit format with another flag set: the refusal goes by the pixel format and not
  // by the word as a whole.
  for (const uint32_t format : {0u, 1u, 2u, 0x82u}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(GrEmitImageFrom(out_, 0, 0, 1, 1, 8, 2, format, source.Source()), nullptr);
    EXPECT_EQ(GrWriteImageRowsFrom(out_, 0, 0, 1, 1, 8, 2, format, source.Source()), nullptr);
  }
  // An unsuitable format is turned down before the source is asked for rows.
  EXPECT_TRUE(source.given.empty());
  const job_reader::Job job = EndPageAndRead();
  EXPECT_EQ(job.Count(1, kGrOpImage), 0u);
  // The failed records were still buffered in full and could be taken back, so the page goes on
  // and the output is not marked as failed.
  EXPECT_EQ(pdev_->flags & kGrFlagOutputFailed, 0u);
}

}  // namespace
