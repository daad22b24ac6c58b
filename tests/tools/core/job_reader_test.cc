// The job reader on hand-built jobs: the order of blocks, every record's
// layout, records across blocks, the glyph run-length code, and damaged jobs
// stopped at the first byte that cannot be taken.
#include "tools/core/job_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/job_bytes.h"

namespace {

using job_reader::Job;
using job_reader::ReadJob;
using job_reader::Record;
using tavo_support::Block;
using tavo_support::Bytes;
using tavo_support::JobHead;
using tavo_support::LengthRecord;
using tavo_support::OnePageJob;
using tavo_support::PageBlocks;
using tavo_support::TextBlock;

// OnePageJob: the job-start block (18 bytes), the page-start block (33), the
// 0xF0 block (8) and the 0xF5 header (8): the records start at 67, the first
// one after the 16-byte start-page record at 83.
constexpr uint64_t kFirstRecord = 67;
constexpr uint64_t kRecordAfterStart = 83;

// Pass-through bytes are refused unless a test sets raw, so every test but the pass-through one
// also checks that the jobs it builds hold nothing except blocks.
Job Read(const Bytes& b, bool raw = false) { return ReadJob(b.vec(), {.raw = raw}); }

// The only record of a one-page job between start and end page.
const Record& Only(const Job& job) {
  // Returned by reference, so it must outlive the call, hence the static. A job that did not read
  // as expected gives this empty record, and the test then fails on its expectations instead of
  // indexing a missing page or record.
  static const Record kNone;
  // Three records are the start page, the one under test and the end page. The reference returned
  // points into the job, so callers keep the Job in a named variable for as long as they use the
  // record.
  if (job.pages.empty() || job.pages[0].records.size() != 3) return kNone;
  return job.pages[0].records[1];
}

// A font record as the module writes it: the name rounded up to an even
// count (its zero included when odd), at least one zero byte after it.
Bytes FontRecord(uint8_t op, const std::string& face) {
  const bool device = op == kGrOpDeviceFont;
  // Rounds up to an even count: 5 bytes give 6, while 6 and 8 stay as they are.
  const size_t even = (face.size() + 1) / 2 * 2;
  // Adding 4 before rounding down to whole words leaves room for the terminating zero even when
  // the name ends on a word boundary. "Arial" gives 24 + 6 + 4 = 34, so 32; "Mincho-8" gives 24 +
  // 8 + 4 = 36, which stays 36; the device font "Courier" gives 32 + 8 + 4 = 44.
  const uint32_t length = ((device ? 32 : 24) + static_cast<uint32_t>(even) + 4) / 4 * 4;
  Bytes r = Bytes().u8(op);
  // The two opcodes place the charset (128) and the pitch and family (0x22) differently: at bytes
  // 1 and 2 in a device font, at bytes 2 and 3 in the other.
  if (device) {
    r.u8(128).u8(0x22).u8(0);
  } else {
    r.u8(0).u8(128).u8(0x22);
  }
  // The record's length is a 16-bit value at byte 14 here, unlike the records made by
  // LengthRecord, which hold 32 bits at byte 4. These fields end at byte 24, where the face name
  // begins; a device font has 8 more zero bytes first.
  r.u16(0x2010).u16(700).u16(90).u16(20).u16(40).u16(length).u32(0).u16(3).u16(32);
  if (device) r.zeros(8);
  r.text(face);
  // The padding doubles as the name's terminator. The length chosen above leaves at least two
  // bytes behind any name, so the subtraction cannot wrap.
  return r.zeros(length - r.size());
}

// The caller gives the word count so that a test can make it wrong. The true one is 12: one word
// for the segment count, two for the start point and three for each of the 3 lines (a kind of 0,
// then x and y). It lies at byte 24, behind the 8-byte record header and the bounding rectangle.
Bytes Polygon(uint8_t mode, uint32_t words) {
  return LengthRecord(kGrOpPathLines, 0, mode, 0,
                      Bytes()
                          .rect(0, 0, 10, 10)
                          .u32(words)
                          .u32(3)
                          .i32(0)
                          .i32(0)
                          .u32(0)
                          .i32(160)
                          .i32(0)
                          .u32(0)
                          .i32(160)
                          .i32(160)
                          .u32(0)
                          .i32(0)
                          .i32(160));
}

// 48 bytes that follow the 8-byte record header, so a palette, or the pixels where there is none,
// begins at byte 56 of the record. The row count lies at byte 36, which the damage test patches.
// The image is placed at (100, 200) in its own size.
Bytes ImageHeader(uint32_t width, uint32_t rows) {
  return Bytes()
      .rect(100, 200, 100 + static_cast<int32_t>(width), 200 + static_cast<int32_t>(rows))
      .i32(0)
      .i32(0)
      .u32(width)
      .u32(rows)
      .i32(100)
      .i32(200)
      .i32(static_cast<int32_t>(width))
      .i32(static_cast<int32_t>(rows));
}

// A 1-bit image of 3 rows of 32 pixels behind a 2-entry palette: its rows
// begin at 62, right behind the palette, and the last 2 bytes are zero.
Bytes OneBitImage() {
  // The 6 palette bytes lie at 56 to 61 and the rows take 3 * 4 = 12 bytes, up to 74; the record
  // is then filled up to whole words, 76. The rows differ so that a wrong stride shows: the first
  // has only its two end pixels set, the second has all of them, the third none.
  return LengthRecord(kGrOpImage, 0, 0x00, 0,
                      ImageHeader(32, 3)
                          .u8(0)
                          .u8(0)
                          .u8(0)
                          .u8(0xFF)
                          .u8(0xFF)
                          .u8(0xFF)
                          .u8(0x80)
                          .u8(0)
                          .u8(0)
                          .u8(0x01)
                          .u8(0xFF)
                          .u8(0xFF)
                          .u8(0xFF)
                          .u8(0xFF)
                          .zeros(4));
}

// The count lies at byte 32 of the record: 8 bytes of header, 16 of rectangle and 8 of position
// come before it. The advances follow at 36, and the character codes come right behind the last
// advance.
Bytes TextRun(uint16_t count, bool per_char) {
  Bytes body = Bytes().rect(1, 2, 3, 4).i32(50).i32(60).u16(count).u16(0);
  const int advances = per_char ? count : 1;
  // With an advance for each character the last one is 0, so a count of 3 writes 10, 11, 0. The
  // shared form writes the single advance 10, which must not be zeroed although it is also the
  // last.
  for (int i = 0; i < advances; ++i) body.u16(i + 1 == advances && per_char ? 0 : 10 + i);
  for (int i = 0; i < count; ++i) body.u16(65 + i);
  return LengthRecord(kGrOpTextRun, 0, per_char ? kGrTextRunPerChar : 0, 0, body);
}

// The fixed part is 64 bytes: the data size lies at 52, the code at 60, the format at 62 and the
// data from 64 on. Empty data also writes 0 in place of the header size, which makes the record a
// reference to a bitmap rather than one that carries it.
Bytes GlyphBitmapRecord(uint8_t op, uint8_t flags, uint32_t width, uint32_t height, uint8_t format,
                        const Bytes& data) {
  return LengthRecord(
      op, 0, flags, 0,
      Bytes()
          .rect(10, 20, 10 + static_cast<int32_t>(width), 20 + static_cast<int32_t>(height))
          .i32(10)
          .i32(5)
          .u32(data.size() != 0 ? kGrBitmapHeaderSize : 0)
          .i32(10)
          .i32(20)
          .u32(width)
          .u32(height)
          .u32(static_cast<uint32_t>(data.size()))
          .u32(0)
          .u16(65)
          .u8(format)
          .u8(0)
          .add(data));
}

// A shorter fixed part than that of a drawn glyph, with no rectangle or position: the data begins
// at byte 28. Nine bytes of data end at 37, and the record is filled up to 40.
Bytes Download(uint32_t width, uint32_t height, uint8_t format, const Bytes& data) {
  return LengthRecord(kGrOpGlyphDownload, 0, kGrGlyphByCode, 0,
                      Bytes()
                          .u32(static_cast<uint32_t>(data.size()))
                          .u32(width)
                          .u32(height)
                          .u32(0)
                          .u16(66)
                          .u8(format)
                          .u8(0)
                          .add(data));
}

TEST(JobReader, OnePageInBlockOrderWithPjlLines) {
  const Bytes job =
      JobHead()
          .add(TextBlock(kGrBlockJobStart, "@PJL SET JOBNAME = \"Report\"\r\n"))
          .add(TextBlock(kGrBlockJobStart, "@PJL COMMENT NOTIFICATION = \"0x01\" \r\n"))
          .add(PageBlocks(Bytes().u8(kGrOpRop).u8(0xCC).zeros(2)));
  const Job j = Read(job);
  // The streamed operand is evaluated only when the assertion fails, so the stop is not
  // dereferenced for a job that was read whole.
  ASSERT_TRUE(j.ok()) << j.stop->reason;
  std::vector<uint8_t> tags;
  for (const auto& b : j.blocks) tags.push_back(b.tag);
  // Three job-start blocks, since each PJL text has a block of its own, then the page's four:
  // start, page data, records and end.
  EXPECT_EQ(tags, (std::vector<uint8_t>{0xF3, 0xF3, 0xF3, 0xF4, 0xF0, 0xF5, 0xF1}));
  // Blocks are located by their header's first byte, not by their payload: the second one begins
  // where the 18-byte head ends.
  EXPECT_EQ(j.blocks[1].offset, 18u);
  ASSERT_EQ(j.blocks[1].lines.size(), 1u);
  EXPECT_EQ(j.blocks[1].lines[0].command, "SET");
  EXPECT_EQ(j.blocks[1].lines[0].name, "JOBNAME");
  // The quotes stay part of the value.
  EXPECT_EQ(j.blocks[1].lines[0].value, "\"Report\"");
  ASSERT_EQ(j.blocks[2].lines.size(), 1u);
  EXPECT_EQ(j.blocks[2].lines[0].command, "COMMENT");
  EXPECT_EQ(j.blocks[2].lines[0].name, "NOTIFICATION");
  // The blank before the line break in the job is dropped from the value.
  EXPECT_EQ(j.blocks[2].lines[0].value, "\"0x01\"");
  // The page-end block's text is a single form feed, which is kept as a line although it is no PJL
  // command.
  EXPECT_EQ(j.blocks[6].lines[0].bytes, "\x0C");
  // The head belongs to no page; the page's blocks to page 1.
  EXPECT_EQ(j.blocks[0].page, 0);
  EXPECT_EQ(j.pages.size(), 1u);
  // A page refers to its blocks by their index in the job's list, not by offset.
  EXPECT_EQ(j.pages[0].blocks, (std::vector<size_t>{3, 4, 5, 6}));
  ASSERT_EQ(j.pages[0].records.size(), 3u);
  const Record& start = j.pages[0].records[0];
  EXPECT_EQ(start.opcode, kGrOpStartPage);
  // The head, the two PJL blocks (8 bytes of header and 29 or 37 of text), the page-start block,
  // the 0xF0 block and the 0xF5 header: 149 in all. Record offsets count from the start of the
  // job, not from the page.
  EXPECT_EQ(start.offset, 18u + 37u + 45u + 33u + 8u + 8u);
  EXPECT_EQ(*start.Field("width"), 4800);
  EXPECT_EQ(*start.Field("height"), 6800);
  EXPECT_EQ(*start.Field("xres"), 600);
  EXPECT_EQ(*start.Field("yres"), 600);
  // Count and Find number pages from 1, while the pages vector is indexed from 0: page 1 here is
  // pages[0].
  EXPECT_EQ(j.Count(1, kGrOpRop), 1u);
  EXPECT_EQ(*j.Find(1, kGrOpRop)[0]->Field("rop"), 0xCC);
  EXPECT_EQ(j.Count(1, kGrOpEndPage), 1u);
  // A page the job does not have counts as holding no records, without an error.
  EXPECT_EQ(j.Count(2, kGrOpRop), 0u);
}

TEST(JobReader, TwoPagesAndAJobHeadAgainAfterAReset) {
  const Bytes devmode = Bytes().zeros(64);
  const Bytes rop = Bytes().u8(kGrOpRop).u8(0x66).zeros(2);
  const Bytes job = JobHead()
                        .add(Block(kGrBlockDevmode, devmode))
                        .add(PageBlocks(rop))
                        .add(PageBlocks({}))
                        .add(JobHead())
                        .add(Block(kGrBlockDevmode, devmode))
                        .add(PageBlocks(rop));
  const Job j = Read(job);
  ASSERT_TRUE(j.ok()) << j.stop->reason;
  ASSERT_EQ(j.pages.size(), 3u);
  // The ROP record stands in pages 1 and 3 only, so a record filed under the wrong page shows in
  // these counts.
  EXPECT_EQ(j.Count(1, kGrOpRop), 1u);
  // The middle page was built with no records of its own and holds just its start-page and
  // end-page records.
  EXPECT_EQ(j.pages[1].records.size(), 2u);
  EXPECT_EQ(j.Count(3, kGrOpRop), 1u);
  // The second job head sits between pages 2 and 3 and belongs to neither.
  const auto& b = j.blocks;
  // Each job head brings a job-start and a devmode block, each page four blocks. Indexes 10 and 11
  // are therefore the second head and 12 is the start of page 3.
  ASSERT_EQ(b.size(), 2u + 4u + 4u + 2u + 4u);
  EXPECT_EQ(b[10].tag, kGrBlockJobStart);
  EXPECT_EQ(b[10].page, 0);
  EXPECT_EQ(b[11].tag, kGrBlockDevmode);
  EXPECT_EQ(b[11].length, 64u);
  EXPECT_EQ(b[12].page, 3);

  // A damaged third page leaves the first two whole.
  Bytes bad = job;
  // Counted from the end: the page-end block is 9 bytes (8 of header, one form feed), the end-page
  // record 4 and the ROP record 4, so this is the ROP record's opcode byte.
  bad.patch8(bad.size() - 9 - 4 - 4, 0x99);  // the third page's ROP record
  const Job d = Read(bad);
  ASSERT_FALSE(d.ok());
  EXPECT_NE(d.stop->reason.find("unknown record opcode 0x99"), std::string::npos);
  // The page that was being read when the reader stopped stays in the list, with the records taken
  // before the damage.
  ASSERT_EQ(d.pages.size(), 3u);
  EXPECT_EQ(d.pages[0].records.size(), 3u);
  EXPECT_EQ(d.pages[1].records.size(), 2u);
  EXPECT_EQ(d.pages[2].records.size(), 1u);  // its start-page record
}

TEST(JobReader, RecordsSpanRecordBlocks) {
  // The image record is cut after 20 bytes; an empty 0xF5 block (what a
  // flush leaves) sits between the halves.
  const Bytes image = OneBitImage();
  // The first records block holds the 16-byte start page and 20 bytes of the image, the third the
  // remaining 56 bytes and the end page. A reader that took each block by itself would find a cut
  // record in the first and read pixels as opcodes in the third.
  const Bytes job =
      JobHead()
          .add(TextBlock(kGrBlockPageStart, ""))
          .add(Block(kGrBlockPageData, {}))
          .add(Block(kGrBlockRecords, tavo_support::StartPage().add(image.cut(20))))
          .add(Block(kGrBlockRecords, {}))
          .add(Block(kGrBlockRecords,
                     Bytes()
                         .text(std::string(image.vec().begin() + 20, image.vec().end()))
                         .add(tavo_support::EndPage())))
          .add(TextBlock(kGrBlockPageEnd, ""));
  const Job j = Read(job);
  ASSERT_TRUE(j.ok()) << j.stop->reason;
  ASSERT_EQ(j.pages[0].records.size(), 3u);
  const Record& img = j.pages[0].records[1];
  // The record is located by its first byte, in the first of the blocks it spans.
  EXPECT_EQ(img.offset, 18u + 8u + 8u + 8u + 16u);
  // Its own length, without the two block headers that lie between its halves: in the job the same
  // record stretches over 76 + 16 = 92 bytes. An offset inside such a record cannot be found by
  // adding to the record's offset alone.
  EXPECT_EQ(img.length, 76u);
  // The end-page record lies behind the image's tail in the third block.
  EXPECT_EQ(j.pages[0].records[2].offset, 18u + 8 + 8 + 8 + 36 + 8 + 8 + 56);
  const job_reader::Pixels px = job_reader::ImagePixels(img);
  ASSERT_EQ(px.values.size(), 96u);
  // The leftmost pixel is the top bit of a byte: 0x80 sets pixel 0, and the 0x01 in the row's
  // fourth byte sets pixel 31. The values are palette indexes, not the colours behind them.
  EXPECT_EQ(px.at(0, 0), 1u);
  EXPECT_EQ(px.at(1, 0), 0u);
  EXPECT_EQ(px.at(31, 0), 1u);
  for (uint32_t x = 0; x < 32; ++x) EXPECT_EQ(px.at(x, 1), 1u) << x;
  for (uint32_t x = 0; x < 32; ++x) EXPECT_EQ(px.at(x, 2), 0u) << x;
}

// One record and what the reader must make of it, once the record is wrapped in a page of its own.
struct LayoutCase {
  const char* name;
  Bytes record;
  uint8_t opcode;
  // The whole record, from its opcode to the end of its padding.
  uint32_t length;
  std::vector<std::pair<std::string, int64_t>> fields;  // a selection, checked by name
};

TEST(JobReader, EveryRecordLayout) {
  // The lengths follow from the parts. A short rectangle is 8 + 16 = 24 bytes and a long one 40. A
  // span entry is three numbers, so 12 bytes of data hold two entries of i16 but one of i32. A
  // curve segment is its kind and three points, 7 words, which with the segment count and the
  // start point makes the word count 10. Pattern data is size * size * bits / 8: 64 * 64 * 3 =
  // 12288 for 24 bits, 16 * 16 / 8 = 32 for one.
  const LayoutCase cases[] = {
      {"fill rectangle, long form",
       LengthRecord(kGrOpRect, 0, 1, 0, Bytes().rect(1, 2, 3, 4).rect(1, 2, 3, 4)),
       kGrOpRect,
       40,
       {{"kind", 1}, {"left", 1}, {"bottom", 4}, {"right2", 3}}},
      {"clip rectangle, short form",
       LengthRecord(kGrOpRect, 0, 5, 0, Bytes().rect(-5, 6, 7, 8)),
       kGrOpRect,
       24,
       {{"kind", 5}, {"left", -5}, {"top", 6}}},
      // A closed polygon filled winding: 3 lines after its start point.
      {"polygon",
       Polygon(0x0A, 12),
       kGrOpPathLines,
       76,
       {{"mode", 2}, {"closed", 1}, {"multi", 0}, {"words", 12}, {"subpaths", 1}, {"lines", 3}}},
      {"curve path",
       LengthRecord(kGrOpPathCurves, 0, 0, 0,
                    Bytes()
                        .rect(0, 0, 1, 1)
                        .u32(10)
                        .u32(1)
                        .i32(0)
                        .i32(0)
                        .u32(1)
                        .i32(1)
                        .i32(2)
                        .i32(3)
                        .i32(4)
                        .i32(5)
                        .i32(6)),
       kGrOpPathCurves,
       68,
       {{"mode", 0}, {"words", 10}, {"curves", 1}, {"lines", 0}}},
      {"spans of i16",
       LengthRecord(kGrOpSpanList, 0, 0x0A, 0,
                    Bytes().rect(0, 0, 9, 9).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6)),
       kGrOpSpanList,
       36,
       {{"flags", 0x0A}, {"entries", 2}, {"right", 9}}},
      {"spans of i32",
       LengthRecord(kGrOpSpanList, 0, 0x1C, 0,
                    Bytes().rect(0, 0, 0x9000, 9).i32(1).i32(0x8000).i32(0x8001)),
       kGrOpSpanList,
       36,
       {{"flags", 0x1C}, {"entries", 1}}},
      {"1-bit image behind a 6-byte palette",
       OneBitImage(),
       kGrOpImage,
       76,
       {{"bits", 1}, {"width", 32}, {"rows", 3}, {"palette", 6}, {"x", 100}, {"y", 200}}},
      {"grey image",
       LengthRecord(kGrOpImage, 0, 0x32, 0, ImageHeader(2, 1).u8(10).u8(200).zeros(2)),
       kGrOpImage,
       60,
       {{"format", 0x32}, {"bits", 8}, {"palette", 0}}},
      {"24-bit image in banding",
       LengthRecord(kGrOpImage, 0x01, 0x23, 0x04,
                    ImageHeader(1, 1).u8(0x11).u8(0x22).u8(0x33).u8(0)),
       kGrOpImage,
       60,
       {{"bits", 24}, {"format-mid", 0x04}, {"format-high", 1}}},
      // Third colour without background: 12 bytes, the third colour at 7.
      {"colour with a third colour",
       Bytes()
           .u8(kGrOpBrushColor)
           .u8(12)
           .u8(0x11)
           .u8(0)
           .u8(0xFF)
           .u8(0)
           .u8(0)
           .u8(0)
           .u8(0xFF)
           .u8(0)
           .zeros(2),
       kGrOpBrushColor,
       12,
       {{"flags", 0x11}, {"fg", 0x0000FF}, {"third", 0x00FF00}}},
      {"colour with background",
       Bytes()
           .u8(kGrOpBrushColor)
           .u8(12)
           .u8(0x49)
           .u8(0)
           .u8(1)
           .u8(2)
           .u8(3)
           .u8(4)
           .u8(5)
           .u8(6)
           .zeros(2),
       kGrOpBrushColor,
       12,
       {{"fg", 0x030201}, {"bg", 0x060504}}},
      {"rop", Bytes().u8(kGrOpRop).u8(0xCC).zeros(2), kGrOpRop, 4, {{"rop", 0xCC}}},
      {"background mode",
       Bytes().u8(kGrOpBackMode).u8(2).zeros(2),
       kGrOpBackMode,
       4,
       {{"mode", 2}}},
      {"line width and dash",
       Bytes().u8(kGrOpLineWidthDash).u8(3).u16(5).u32(0xF0F0),
       kGrOpLineWidthDash,
       8,
       {{"unit", 3}, {"width", 5}, {"dash", 0xF0F0}}},
      {"dash offset",
       Bytes().u8(kGrOpDashOffset).u8(7).zeros(2),
       kGrOpDashOffset,
       4,
       {{"offset", 7}}},
      {"line cap", Bytes().u8(kGrOpLineCap).u8(1).zeros(2), kGrOpLineCap, 4, {{"cap", 1}}},
      {"line join",
       Bytes().u8(kGrOpLineJoin).u8(2).zeros(2).u32(2560),
       kGrOpLineJoin,
       8,
       {{"join", 2}, {"miter", 2560}}},
      {"clip reset", Bytes().u8(kGrOpClipReset).zeros(3), kGrOpClipReset, 4, {}},
      // A solid brush: 8 bytes, size 0, data length 0.
      {"solid pattern",
       Bytes().u8(kGrOpPattern).u8(0x40).u8(0).u8(1).u16(0).zeros(2),
       kGrOpPattern,
       8,
       {{"flags", 0x40}, {"size", 0}, {"data", 0}}},
      {"64x64 24-bit pattern",
       Bytes().u8(kGrOpPattern).u8(0x81).u8(64).u8(1).u16(12288).zeros(12288 + 2),
       kGrOpPattern,
       12296,
       {{"size", 64}, {"data", 12288}}},
      {"16x16 1-bit pattern",
       Bytes().u8(kGrOpPattern).u8(0x80).u8(16).u8(1).u16(32).zeros(32 + 2),
       kGrOpPattern,
       40,
       {{"size", 16}, {"data", 32}}},
      // Face names of 5, 6 and 8 bytes: 32, 32 and 36 bytes.
      {"font, 5-byte face",
       FontRecord(kGrOpFont, "Arial"),
       kGrOpFont,
       32,
       {{"charset", 128},
        {"pitch-family", 0x22},
        {"flags", 0x2010},
        {"weight", 700},
        {"escapement", 90},
        {"em-height", 40},
        {"leading", 3},
        {"default-char", 32}}},
      {"font, 6-byte face", FontRecord(kGrOpFont, "Gothic"), kGrOpFont, 32, {}},
      {"font, 8-byte face", FontRecord(kGrOpFont, "Mincho-8"), kGrOpFont, 36, {}},
      {"device font",
       FontRecord(kGrOpDeviceFont, "Courier"),
       kGrOpDeviceFont,
       44,
       {{"charset", 128}, {"pitch-family", 0x22}}},
      {"glyph",
       LengthRecord(kGrOpGlyph, 0, 0, 0,
                    Bytes().rect(0, 0, 8, 16).i32(30).i32(40).u16(0x41).u16(0)),
       kGrOpGlyph,
       36,
       {{"x", 30}, {"y", 40}, {"code", 0x41}}},
      {"glyph outline",
       LengthRecord(kGrOpGlyph, 0, kGrGlyphOutline, 0,
                    Bytes()
                        .rect(0, 0, 8, 16)
                        .i32(30)
                        .i32(40)
                        .u16(0x42)
                        .u16(0)
                        .u32(6)
                        .u32(1)
                        .i32(0)
                        .i32(0)
                        .u32(0)
                        .i32(16)
                        .i32(16)),
       kGrOpGlyph,
       64,
       {{"code", 0x42}, {"words", 6}, {"lines", 1}}},
      {"text run, an advance a character",
       TextRun(3, true),
       kGrOpTextRun,
       48,
       {{"per-char", 1}, {"count", 3}}},
      {"text run, one shared advance",
       TextRun(3, false),
       kGrOpTextRun,
       44,
       {{"per-char", 0}, {"count", 3}}},
      {"glyph bitmap, run-length coded",
       GlyphBitmapRecord(kGrOpGlyphBitmapCached, kGrGlyphByCode, 8, 9, 2,
                         Bytes{0x92, 0xFF, 0x01, 0x01, 0x02}),
       kGrOpGlyphBitmapCached,
       72,
       {{"flags", 8},
        {"cell-x", 10},
        {"cell-y", 5},
        {"width", 8},
        {"height", 9},
        {"data", 5},
        {"format", 2},
        {"code", 65}}},
      {"glyph bitmap reference",
       GlyphBitmapRecord(kGrOpGlyphBitmapCached, 0x48, 8, 9, 0, {}),
       kGrOpGlyphBitmapCached,
       64,
       {{"flags", 0x48}, {"data", 0}}},
      {"uncached glyph bitmap, raw",
       GlyphBitmapRecord(kGrOpGlyphBitmapUncached, kGrGlyphByIndex, 9, 2, 0,
                         Bytes{0xFF, 0x80, 0x01, 0x00}),
       kGrOpGlyphBitmapUncached,
       68,
       {{"flags", 4}, {"data", 4}, {"format", 0}}},
      {"glyph download",
       Download(8, 343, 2, Bytes{0xFF, 0x19, 0xFF, 0x24, 0x07, 0x02, 0x01, 0x02, 0x03}),
       kGrOpGlyphDownload,
       40,
       {{"data", 9}, {"width", 8}, {"height", 343}, {"code", 66}}},
      {"glyph run",
       LengthRecord(kGrOpGlyphRun, 0, kGrGlyphByCode, 0,
                    Bytes()
                        .rect(0, 0, 50, 20)
                        .i32(3)
                        .i32(4)
                        .u16(2)
                        .u16(0)
                        .u16(0)
                        .u16(0)
                        .u16(65)
                        .u16(12)
                        .u16(static_cast<uint16_t>(-1))
                        .u16(66)),
       kGrOpGlyphRun,
       48,
       {{"count", 2}, {"x", 3}, {"y", 4}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The end-page record behind the case's record checks its length too: a length read too short
    // or too long would make the reader look for the next opcode at the wrong byte.
    const Job j = Read(OnePageJob(c.record));
    ASSERT_TRUE(j.ok()) << j.stop->offset << ": " << j.stop->reason;
    const Record& r = Only(j);
    EXPECT_EQ(r.opcode, c.opcode);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.offset, kRecordAfterStart);
    for (const auto& [name, value] : c.fields) {
      SCOPED_TRACE(name);
      // A field the reader does not name for this opcode is an empty optional, so this has to stop
      // the test before the value is taken.
      ASSERT_TRUE(r.Field(name).has_value());
      EXPECT_EQ(*r.Field(name), value);
    }
  }
}

TEST(JobReader, DecodedFieldsOfPathsRunsAndNames) {
  const Job font = Read(OnePageJob(FontRecord(kGrOpFont, "Arial")));
  EXPECT_EQ(Only(font).face, "Arial");
  const Job dev = Read(OnePageJob(FontRecord(kGrOpDeviceFont, "Courier")));
  EXPECT_EQ(Only(dev).face, "Courier");

  const Job poly = Read(OnePageJob(Polygon(0x0A, 12)));
  ASSERT_EQ(Only(poly).path.size(), 1u);
  const job_reader::Subpath& s = Only(poly).path[0];
  ASSERT_EQ(s.segments.size(), 3u);
  // The start point is kept apart from the segments: segment 0 ends at (160, 0), segment 1 at
  // (160, 160). The closing line back to the start is not a segment but the "closed" field.
  EXPECT_EQ(s.segments[1].points[0], std::make_pair(160, 160));

  // Two closed rectangles filled in one record: the word count has one word
  // more than its subpaths, with or without that word written behind them.
  Bytes two = Bytes().rect(0, 0, 1, 1).u32(25);
  // Each subpath is 1 + 2 + 3 * 3 = 12 words, so two make 24, and the count of 25 written above is
  // one more.
  for (int k = 0; k < 2; ++k)
    two.u32(3).i32(k).i32(k).u32(0).i32(1).i32(0).u32(0).i32(1).i32(1).u32(0).i32(0).i32(1);
  const Job fill = Read(OnePageJob(LengthRecord(kGrOpPathLines, 0, 0x19, 0, two)));
  ASSERT_TRUE(fill.ok()) << fill.stop->reason;
  EXPECT_EQ(*Only(fill).Field("subpaths"), 2);
  EXPECT_EQ(*Only(fill).Field("multi"), 1);
  // Works on a copy with the extra word really written, so that both lengths are tried against the
  // same word count of 25.
  const Job spare = Read(OnePageJob(LengthRecord(kGrOpPathLines, 0, 0x19, 0, Bytes(two).u32(0))));
  EXPECT_TRUE(spare.ok());

  // Advances first, then codes; with one advance a character the last is 0.
  const Job run = Read(OnePageJob(TextRun(3, true)));
  // Both lists end up in one vector, so the count field is needed to tell where the codes begin:
  // at index 3 here.
  EXPECT_EQ(Only(run).values, (std::vector<int64_t>{10, 11, 0, 65, 66, 67}));
  // One character: 0x80 whichever advance form was meant.
  const Job one = Read(OnePageJob(TextRun(1, true)));
  // Byte 2 of the record is its flags byte.
  EXPECT_EQ(Only(one).bytes[2], kGrTextRunPerChar);
  EXPECT_EQ(Only(one).length, 40u);

  // Two entries of three 16-bit numbers come out as one flat list, in the order written.
  const Job spans = Read(
      OnePageJob(LengthRecord(kGrOpSpanList, 0, 0x0A, 0,
                              Bytes().rect(0, 0, 9, 9).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6))));
  EXPECT_EQ(Only(spans).values, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));

  const Job grey = Read(
      OnePageJob(LengthRecord(kGrOpImage, 0, 0x32, 0, ImageHeader(2, 1).u8(10).u8(200).zeros(2))));
  // Two values, although the record ends in two more bytes: padding is not handed out as pixels.
  EXPECT_EQ(job_reader::ImagePixels(Only(grey)).values, (std::vector<uint32_t>{10, 200}));
  const Job bgr = Read(OnePageJob(
      LengthRecord(kGrOpImage, 0, 0x23, 0, ImageHeader(1, 1).u8(0x11).u8(0x22).u8(0x33).u8(0))));
  // The first byte of a pixel is the lowest of its value: 11 22 33 reads as 0x332211.
  EXPECT_EQ(job_reader::ImagePixels(Only(bgr)).values, (std::vector<uint32_t>{0x332211}));
  // Four bits a pixel behind a palette of 16 entries of 3 bytes, 48 in all. The high half of a
  // byte comes first: 0x5A gives 5 and 10, 0xC0 gives 12, and its low half is left out since the
  // row is 3 pixels wide.
  const Job four = Read(OnePageJob(LengthRecord(
      kGrOpImage, 0, 0x01, 0, ImageHeader(3, 1).zeros(48).u8(0x5A).u8(0xC0).zeros(2))));
  EXPECT_EQ(job_reader::ImagePixels(Only(four)).values, (std::vector<uint32_t>{5, 10, 12}));
}

TEST(JobReaderRunLength, TheCodersExamplesDecode) {
  size_t bad = 0;
  const uint8_t first[] = {0x92, 0xFF, 0x01, 0x01, 0x02};
  // 0x92 has its top bit set, so it repeats a byte; its next four bits put 2 zeros first, and its
  // low three bits, 2, make 2 + 2 = 4 bytes of 0xFF. 0x01 has the top bit clear and copies 1 + 1 =
  // 2 bytes, 1 and 2. That is 8 of 9 bytes, and where the code ends the rest is zeros.
  EXPECT_EQ(job_reader::DecodeRunLength(first, sizeof(first), 9, &bad),
            (std::vector<uint8_t>{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 0}));
  // 40 zeros (15 + 25), 300 bytes 07 (7 + 255 + 36 + 2), then 01 02 03.
  const uint8_t second[] = {0xFF, 0x19, 0xFF, 0x24, 0x07, 0x02, 0x01, 0x02, 0x03};
  std::vector<uint8_t> want(40, 0);
  want.insert(want.end(), 300, 0x07);
  want.insert(want.end(), {1, 2, 3});
  EXPECT_EQ(job_reader::DecodeRunLength(second, sizeof(second), want.size(), &bad), want);
  // An all-zero bitmap codes to nothing.
  EXPECT_EQ(job_reader::DecodeRunLength(nullptr, 0, 4, &bad), (std::vector<uint8_t>(4, 0)));

  // The glyph records hand out the same bitmaps.
  const Job cached = Read(OnePageJob(GlyphBitmapRecord(kGrOpGlyphBitmapCached, kGrGlyphByCode, 8, 9,
                                                       2, Bytes{0x92, 0xFF, 0x01, 0x01, 0x02})));
  // The decoded size comes from the record: 8 pixels make one byte a row, and 9 rows make 9 bytes.
  EXPECT_EQ(job_reader::GlyphBitmap(Only(cached)),
            (std::vector<uint8_t>{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 0}));
  const Job dl = Read(OnePageJob(
      Download(8, 343, 2, Bytes().text(std::string(reinterpret_cast<const char*>(second), 9)))));
  // A width of 8 and a height of 343 give the 40 + 300 + 3 bytes of the second code.
  EXPECT_EQ(job_reader::GlyphBitmap(Only(dl)), want);
  const Job raw = Read(OnePageJob(GlyphBitmapRecord(kGrOpGlyphBitmapUncached, kGrGlyphByIndex, 9, 2,
                                                    0, Bytes{0xFF, 0x80, 0x01, 0x00})));
  // Format 0 is handed out as it stands. Rows are whole bytes, so 9 pixels take 2 bytes and two
  // rows take 4.
  EXPECT_EQ(job_reader::GlyphBitmap(Only(raw)), (std::vector<uint8_t>{0xFF, 0x80, 0x01, 0x00}));
  const Job ref = Read(OnePageJob(GlyphBitmapRecord(kGrOpGlyphBitmapCached, 0x48, 8, 9, 0, {})));
  // A reference carries no data, so there is no bitmap to hand out, not even one of zeros in the
  // size it names.
  EXPECT_TRUE(job_reader::GlyphBitmap(Only(ref)).empty());
}

TEST(JobReaderRunLength, AHugeClaimedBitmapCostsNoMemoryToCheck) {
  // 2^28 bytes of rows a glyph, claimed by a 3-byte code: checked by
  // counting, so the record is read without taking the bitmap's memory.
  const Job j = Read(OnePageJob(GlyphBitmapRecord(kGrOpGlyphBitmapCached, kGrGlyphByCode,
                                                  0xFFFFFFF0u, 0xFFFF, 2, Bytes{0x01, 1, 2})));
  ASSERT_TRUE(j.ok()) << j.stop->reason;
  // The width is read as unsigned: taken as a signed 32-bit number it would be -16.
  EXPECT_EQ(*Only(j).Field("width"), 0xFFFFFFF0);
  size_t bad = 0;
  // The first three bytes are a whole code by themselves, a copy of two bytes. The fourth starts a
  // repeat and has no byte behind it to repeat.
  const uint8_t code[] = {0x01, 1, 2, 0x80};
  // The code yields 2 bytes of a claimed 2^40. That is accepted, since what a code leaves out is
  // zeros.
  EXPECT_TRUE(job_reader::CheckRunLength(code, 2 + 1, size_t{1} << 40, &bad));
  EXPECT_FALSE(job_reader::CheckRunLength(code, 4, size_t{1} << 40, &bad));
  // The bad position is where the missing byte would stand, one past the end of the code.
  EXPECT_EQ(bad, 4u);
}

TEST(JobReaderRunLength, DamagedCodesStopAtTheirFirstBadByte) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    size_t size;
    size_t bad_at;
  };
  // Two rules fix the position. When the code ends too early it is the place of the missing byte:
  // {0x03, 1, 2} wants 4 bytes to copy and has 2, so 3. When a run would overflow the bitmap it is
  // the byte that starts the run: 0x80 at index 3 wants 2 bytes where 3 - 2 = 1 is left, and 0x78
  // 0xFE asks for 15 + 254 = 269 zeros in 100, so 0.
  const Case cases[] = {
      {"zero extension cut off", {0x78}, 100, 1},
      {"length extension cut off", {0x07, 0xFF}, 1000, 2},
      {"repeat without its byte", {0x80}, 10, 1},
      {"literal past the code", {0x03, 1, 2}, 10, 3},
      {"more bytes than the bitmap", {0x01, 1, 2, 0x80, 9}, 3, 3},
      {"zeros past the bitmap", {0x78, 0xFE, 0x00, 1}, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects 999, so a failure that leaves the position unset is noticed.
    size_t bad = 999;
    EXPECT_FALSE(job_reader::DecodeRunLength(c.code.data(), c.code.size(), c.size, &bad));
    EXPECT_EQ(bad, c.bad_at);
  }
}

// A damaged job and the exact place and cause of the stop. The reason is a part of the message,
// not the whole of it.
struct DamageCase {
  const char* name;
  Bytes job;
  // Counted from the start of the job: the field that is wrong, or the place where the bytes run
  // out.
  uint64_t offset;
  const char* reason;
  size_t records_before;  // of the last page, read before the stop
};

TEST(JobReader, DamagedJobsStopAtTheFirstByteTheReaderCannotTake) {
  Bytes long_run = TextRun(3, true);
  // Byte 4 holds the length of a LengthRecord record; 400 reaches far beyond the page's records.
  long_run.patch32(4, 400);
  Bytes counted = TextRun(3, true);
  // Writes the 16-bit count at 32 and the zero pair behind it in one go. Ten characters would take
  // 36 + 20 + 20 = 76 bytes, but the record still says 48.
  counted.patch32(32, 10);
  Bytes unterminated = FontRecord(kGrOpFont, "Arial");
  // Fills everything from the name to the end of the record, its padding included, so that no zero
  // is left to end the name.
  for (size_t i = 24; i < unterminated.size(); ++i) unterminated.patch8(i, 'x');
  Bytes odd = Polygon(0x0A, 12);
  // 74 is near the true 76 but no multiple of 4, so the test for whole words must refuse it before
  // the contents are looked at.
  odd.patch32(4, 74);
  Bytes rows = OneBitImage();
  // Four rows would take 56 + 6 + 16 = 78 bytes, more than the 76 of the record, so the length and
  // the row count contradict each other.
  rows.patch32(36, 4);
  const Bytes page_start = TextBlock(kGrBlockPageStart, "").add(Block(kGrBlockPageData, {}));
  // A text run whose count is wrong, split over two record blocks: the
  // count lies 12 bytes into the second block's payload.
  Bytes split_job = JobHead().add(page_start);
  // The cut at 20 puts the count, byte 32 of the record, at 32 - 20 = 12 in the second half.
  split_job.add(Block(kGrBlockRecords, tavo_support::StartPage().add(counted.cut(20))))
      .add(Block(kGrBlockRecords,
                 Bytes()
                     .text(std::string(counted.vec().begin() + 20, counted.vec().end()))
                     .add(tavo_support::EndPage())))
      .add(TextBlock(kGrBlockPageEnd, ""));
  // Job head, page start, 0xF0 block, the first records block with its header, the second one's
  // header and the 12 bytes: 98. The header between the halves must be counted, or the reported
  // offset would be 8 too low.
  const uint64_t split_count = 18 + 8 + 8 + (8 + 16 + 20) + 8 + 12;
  // Left without a page-end block so that it serves two cases: as it stands the job ends inside
  // the page, and with the block added the page lacks only its end-page record.
  const Bytes no_end =
      JobHead().add(page_start).add(Block(kGrBlockRecords, tavo_support::StartPage()));
  // Four bytes of a text-run record, whose header alone takes 8. The stop is expected where the
  // page-end block begins, 8 bytes before the job's end, because that is where the record's bytes
  // run out.
  const Bytes cut_header =
      JobHead()
          .add(page_start)
          .add(Block(kGrBlockRecords,
                     tavo_support::StartPage().add(Bytes{kGrOpTextRun, 0, 0x80, 0})))
          .add(TextBlock(kGrBlockPageEnd, ""));

  // The cases go from records to page order to blocks. Offsets inside a record use the layouts of
  // the builders above: 4 is the length, 24 a path's word count or a face name, 32 a run's count,
  // 62 a glyph's format and 64 its data. A damaged block is reported at its header, or 4 bytes on
  // where its length is wrong. Cases that stop before a page has records expect 0 records.
  const DamageCase cases[] = {
      {"empty job", {}, 0, "no job-start block", 0},
      {"unknown opcode", OnePageJob(Bytes{0x99, 0, 0, 0}), kRecordAfterStart,
       "unknown record opcode 0x99", 1},
      {"record length past the end", OnePageJob(long_run), kRecordAfterStart + 4,
       "past the end of the page's records", 1},
      {"length not whole words", OnePageJob(odd), kRecordAfterStart + 4, "whole number of words",
       1},
      {"text run counts past its length", OnePageJob(counted), kRecordAfterStart + 32,
       "text run of 10 characters", 1},
      {"text run counts, record across blocks", split_job, split_count, "text run of 10", 1},
      {"unterminated face name", OnePageJob(unterminated), kRecordAfterStart + 24,
       "face name not terminated", 1},
      {"path word count", OnePageJob(Polygon(0x0A, 11)), kRecordAfterStart + 24, "word count 11",
       1},
      {"path count past the record",
       OnePageJob(LengthRecord(kGrOpPathLines, 0, 0, 0,
                               Bytes().rect(0, 0, 1, 1).u32(3).u32(9).i32(0).i32(0))),
       kRecordAfterStart + 28, "subpath of 9 segments", 1},
      // A curve takes 28 bytes: a second segment counted behind the only one
      // is past the record, never read from the next one.
      {"curve path counting one segment more",
       OnePageJob(LengthRecord(kGrOpPathCurves, 0, 0, 0,
                               Bytes()
                                   .rect(0, 0, 1, 1)
                                   .u32(10)
                                   .u32(2)
                                   .i32(0)
                                   .i32(0)
                                   .u32(1)
                                   .i32(1)
                                   .i32(2)
                                   .i32(3)
                                   .i32(4)
                                   .i32(5)
                                   .i32(6))),
       kRecordAfterStart + 68, "segment past the record", 1},
      {"image rows against its length", OnePageJob(rows), kRecordAfterStart + 4, "image length 76",
       1},
      {"span list without whole entries",
       OnePageJob(LengthRecord(kGrOpSpanList, 0, 0x0A, 0, Bytes().rect(0, 0, 1, 1).u16(1))),
       kRecordAfterStart + 4, "holds no whole entries", 1},
      {"colour length against its flags",
       OnePageJob(Bytes().u8(kGrOpBrushColor).u8(8).u8(0x19).u8(0).zeros(4)), kRecordAfterStart + 1,
       "colour record length 8", 1},
      {"pattern data against its size",
       OnePageJob(Bytes().u8(kGrOpPattern).u8(0x80).u8(16).u8(1).u16(4).zeros(6)),
       kRecordAfterStart + 4, "pattern data length 4", 1},
      {"glyph code overflowing its bitmap",
       OnePageJob(GlyphBitmapRecord(kGrOpGlyphBitmapCached, 8, 8, 1, 2, Bytes{0x81, 0xAA})),
       kRecordAfterStart + 64, "does not fit", 1},
      {"glyph raw data against its size",
       OnePageJob(GlyphBitmapRecord(kGrOpGlyphBitmapUncached, 8, 8, 3, 0, Bytes{1, 2})),
       kRecordAfterStart + 62, "raw glyph of 8x3", 1},
      {"glyph run count past its length",
       OnePageJob(LengthRecord(kGrOpGlyphRun, 0, 8, 0,
                               Bytes().rect(0, 0, 1, 1).i32(0).i32(0).u16(5).u16(0))),
       kRecordAfterStart + 32, "glyph run of 5", 1},
      {"record header cut by the page's end", cut_header, cut_header.size() - 8,
       "text-run record cut short", 1},
      {"first record not the start page",
       JobHead()
           .add(page_start)
           .add(Block(kGrBlockRecords, tavo_support::EndPage()))
           .add(TextBlock(kGrBlockPageEnd, "")),
       18 + 16 + 8, "first record is not the start-page record", 0},
      {"no end-page record", Bytes(no_end).add(TextBlock(kGrBlockPageEnd, "")), no_end.size(),
       "without the end-page record", 1},
      {"record after the end page",
       JobHead()
           .add(page_start)
           .add(Block(kGrBlockRecords, tavo_support::StartPage()
                                           .add(tavo_support::EndPage())
                                           .add(Bytes{kGrOpClipReset, 0, 0, 0})))
           .add(TextBlock(kGrBlockPageEnd, "")),
       18 + 16 + 8 + 20, "after the end-page record", 2},
      {"block header cut short", JobHead().add(Bytes{0xF4, 0, 0, 0, 0}), 18,
       "block header cut short", 0},
      {"block length past the end", JobHead().add(Bytes{0xF4, 0, 0, 0}.u32(1000).zeros(10)), 22,
       "block length 1000 past the end of the job", 0},
      {"0xF0 with a payload",
       JobHead().add(TextBlock(kGrBlockPageStart, "")).add(Block(kGrBlockPageData, Bytes{1})),
       18 + 8 + 4, "0xF0 block of length 1", 0},
      {"records outside a page", JobHead().add(Block(kGrBlockRecords, tavo_support::StartPage())),
       18, "block 0xF5 where", 0},
      {"a job not starting with its head", tavo_support::PageBlocks({}), 0, "block 0xF4 where 0xF3",
       0},
      {"a second devmode block",
       JobHead().add(Block(kGrBlockDevmode, {})).add(Block(kGrBlockDevmode, {})), 18 + 8,
       "a second devmode block", 0},
      {"pass-through bytes unasked", JobHead().add(Bytes().text("%!PS\n")), 18,
       "not a block: byte 0x25 (pass-through bytes are read with --raw)", 0},
      {"job ends inside a page", Bytes(no_end), no_end.size(), "the job ends inside page 1", 0},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Job j = Read(c.job);
    // Has to end the case on failure, since a job read whole has no stop to look into.
    ASSERT_FALSE(j.ok());
    EXPECT_EQ(j.stop->offset, c.offset);
    EXPECT_NE(j.stop->reason.find(c.reason), std::string::npos) << j.stop->reason;
    // Taking the last page of an empty list is undefined, so a job stopped before its first page
    // counts as 0 records.
    const size_t before = j.pages.empty() ? 0 : j.pages.back().records.size();
    EXPECT_EQ(before, c.records_before);
  }
}

TEST(JobReader, EveryTruncationOfAJobStopsAtOrBeforeTheCut) {
  // Holds text, image, path and font records and a devmode block, so that the cuts fall into many
  // kinds of field as well as into block headers.
  const Bytes job =
      JobHead()
          .add(Block(kGrBlockDevmode, Bytes().zeros(8)))
          .add(PageBlocks(Bytes(TextRun(3, true)).add(OneBitImage()).add(Polygon(0x0A, 12))))
          .add(PageBlocks(FontRecord(kGrOpFont, "Arial")));
  const Job whole = Read(job);
  ASSERT_TRUE(whole.ok());
  // The places where a shortened job may still be complete: behind the job-start block at 18,
  // behind the devmode block at 18 + 16 = 34 and behind each page-end block.
  std::vector<size_t> ends_outside_pages;
  for (const auto& b : whole.blocks)
    if (b.tag != kGrBlockPageStart && b.tag != kGrBlockPageData && b.tag != kGrBlockRecords)
      ends_outside_pages.push_back(b.payload_offset + b.length);
  // The empty job is a case of the damage test, and the uncut one was read above, so both ends of
  // the range are left out.
  for (size_t cut = 1; cut < job.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Job j = Read(job.cut(cut));
    // Checked in one direction only: a cut that is accepted must lie on one of those ends, but an
    // end that is refused does not fail here.
    if (j.ok()) {
      // Only a job cut between its head and pages is whole.
      EXPECT_NE(std::find(ends_outside_pages.begin(), ends_outside_pages.end(), cut),
                ends_outside_pages.end());
      continue;
    }
    // The reader may stop before the cut, at the length of a block that now runs past the end, but
    // not behind it, where there are no bytes.
    EXPECT_LE(j.stop->offset, cut);
    // Every block that ends before the cut's block is kept as it was read.
    for (size_t i = 0; i < j.blocks.size(); ++i)
      EXPECT_EQ(j.blocks[i].offset, whole.blocks[i].offset);
  }
}

TEST(JobReader, RecordsCutInsideEveryFieldAreRefusedInsideThePage) {
  // 48 bytes of text run, 32 of font and 76 of image, 156 together. Unlike the test above, the
  // blocks around the records stay whole and their lengths agree with the cut.
  const Bytes records =
      Bytes(TextRun(3, true)).add(FontRecord(kGrOpFont, "Arial")).add(OneBitImage());
  for (size_t cut = 1; cut < records.size(); ++cut) {
    SCOPED_TRACE(cut);
    if (cut == 48 || cut == 80) continue;  // between two records: a whole page
    const Bytes job = OnePageJob(records.cut(cut));
    // The end-page record follows the cut straight away, so its bytes are taken for the missing
    // part of the record, and the reader has to notice by the lengths and contents.
    const Job j = Read(job);
    ASSERT_FALSE(j.ok());
    // Somewhere from the first cut record to the page-end block.
    EXPECT_GE(j.stop->offset, kRecordAfterStart);
    // The records begin behind the 16-byte start page and end with the 4-byte end page, so this
    // bound is the start of the page-end block. With a cut of 1 it is 67 + 16 + 1 + 4 = 88.
    EXPECT_LE(j.stop->offset, kFirstRecord + 16 + cut + 4);
  }
}

TEST(JobReader, PassThroughFirstPageIsTakenOnlyWhenAsked) {
  // The bytes end in 0xF5 0x01 on purpose: 0xF5 is the tag of a records block, so a search for the
  // next block by tag alone would stop there, 2 bytes too early.
  const Bytes job = JobHead()
                        .add(Bytes().text("%!PS-raw\n\xF5\x01"))
                        .add(PageBlocks(Bytes().u8(kGrOpClipReset).zeros(3)));
  const Job j = Read(job, true);
  ASSERT_TRUE(j.ok()) << j.stop->reason;
  // The pass-through bytes count as a page of their own, so the page made of blocks becomes page
  // 2.
  ASSERT_EQ(j.pages.size(), 2u);
  EXPECT_TRUE(j.pages[0].pass_through);
  EXPECT_TRUE(j.pages[0].records.empty());
  ASSERT_EQ(j.pages[0].blocks.size(), 1u);
  const auto& raw = j.blocks[j.pages[0].blocks[0]];
  // Bytes without a block header are listed among the blocks with tag 0, and their offset is that
  // of the first byte itself.
  EXPECT_EQ(raw.tag, 0);
  EXPECT_EQ(raw.offset, 18u);
  // A stray tag byte whose length runs past the job does not end the bytes.
  EXPECT_EQ(raw.length, 11u);
  EXPECT_EQ(j.Count(2, kGrOpClipReset), 1u);

  // The same job without the option stops at the first byte behind the head, which is no block
  // tag.
  const Job unasked = Read(job);
  ASSERT_FALSE(unasked.ok());
  EXPECT_EQ(unasked.stop->offset, 18u);
}

}  // namespace
