// The drawing records byte by byte, each read back through the job reader.
#include "gr64/stream/gr_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gr64/stream/gr_state_caches.h"
#include "tests/gr64/gr_stream_fixture.h"
#include "tests/support/job_bytes.h"

namespace {

using gr_test::StreamTest;
using tavo_support::Bytes;

// Checks the record emitters against hand-built byte strings. Small builders supply brushes, fonts
// and colours whose bytes are easy to tell apart; a table pairs each emitter call with the whole
// record it must produce. The bytes are compared twice, once in the chunk right after the call and
// once after the page has been ended and parsed by the job reader. The remaining tests cover the
// page records, arguments that must be refused before space is taken, and reservations that fail
// for want of memory.
class GrRecords : public StreamTest {};

constexpr RECTL kRect = {10, 20, 110, 220};
// Negative corners show that coordinates go out as signed 32-bit values.
constexpr RECTL kOther = {-1, -2, 3, 4};

// Every colour byte is different, so a swapped byte or colour shows up: 0x112233 goes out as 33 22
// 11. The colours are packed three bytes each behind a four-byte head and padded to a whole word,
// so one, two and three colours take 7, 10 and 13 bytes and give records of 8, 12 and 16.
GrBrushState Colors(int16_t back_mode, int16_t third_flag, int16_t kind, uint32_t host_icm) {
  GrBrushState s{};
  s.mix = 13;
  s.back_mode = back_mode;
  s.fore_color = 0x112233;
  s.back_color = 0x445566;
  s.third_color = 0x778899;
  s.third_flag = third_flag;
  s.drawing_kind = kind;
  s.host_icm = host_icm;
  return s;
}

// A realized brush with its pattern bits behind it, as the engine keeps it.
struct BrushBlock {
  GrRealizedBrush head;
  // Must directly follow the head, because the emitter gets only the head's address and finds the
  // bits from there. The size is that of the largest pattern emitted here, 64 x 64 at three bytes
  // a pixel, 12288 bytes.
  uint8_t bits[64 * 64 * 3];
};
BrushBlock MakeBrush(uint16_t kind, int16_t bpp, uint16_t size, uint32_t host_icm = 0) {
  BrushBlock b{};
  b.head.kind = kind;
  b.head.bits_per_pixel = bpp;
  b.head.pattern_size = size;
  b.head.host_icm = host_icm;
  // Must stay the same formula as in BrushBits, which rebuilds the expected data without looking
  // at the brush. The values run through all 256 bytes before they repeat, so a shifted or
  // shortened copy is noticed.
  for (size_t i = 0; i < sizeof(b.bits); ++i) b.bits[i] = static_cast<uint8_t>(i * 7);
  return b;
}
Bytes BrushBits(size_t n) {
  Bytes out;
  for (size_t i = 0; i < n; ++i) out.u8(static_cast<uint8_t>(i * 7));
  return out;
}

GrFontDesc Font(const char* face, uint8_t route, uint8_t index_mode) {
  GrFontDesc f{};
  f.italic_sim = 1;
  f.route = route;
  f.charset = 128;
  f.pitch_family = 0x31;
  f.weight = 700;
  f.escapement = 90;
  f.em_height = 50;
  f.em_width = 25;
  // The descriptor starts out zeroed and the last byte is left out of the copy, so the name is
  // terminated even if it had to be cut.
  std::strncpy(f.face_name, face, sizeof(f.face_name) - 1);
  // Goes out as a 16-bit two's complement value, the 0xFFFD in FontMiddle.
  f.internal_leading = -3;
  f.default_char = 0x30FB;
  f.glyph_index_mode = index_mode;
  f.font_number = 0xDEADBEEF;  // never sent
  return f;
}
// Fields 4-23 of both font records for Font(); `flags` differ.
Bytes FontMiddle(uint16_t flags, uint16_t length) {
  // Starts at offset 4 of the record. The width (25) goes before the height (50), and the record
  // length sits at offset 14. That length is the name's offset plus the name and its zero, rounded
  // up to four: 24 + 5 + 1 = 30 gives 32 for Arial, 24 + 8 + 1 = 33 gives 36 for Garamond, and 32
  // + 6 + 1 = 39 gives 40 for the device font.
  return Bytes().u16(flags).u16(700).u16(90).u16(25).u16(50).u16(length).u32(0).u16(0xFFFD).u16(
      0x30FB);
}

struct Case {
  const char* name;
  // Must return the start of the record. GrEmitPattern returns the address of its data instead, so
  // the pattern cases subtract kGrPatternDataOffset.
  std::function<BYTE*(GrOutputContext*)> emit;
  Bytes want;
};

TEST_F(GrRecords, EveryLayoutByteByByteThroughTheReader) {
  const BrushBlock solid = MakeBrush(0, 0, 0, 1);
  // 32 x 32 bits are 128 bytes. Behind the six bytes of head and length that makes 134, padded to
  // 136.
  const BrushBlock one_bit = MakeBrush(2, 1, 32);
  // Its record of 12296 bytes is larger than the 10240-byte inline chunk, so it opens a chunk of
  // its own and the reader has to carry on across record blocks.
  const BrushBlock rgb64 = MakeBrush(3, 24, 64);
  const uint16_t codes[] = {0x41, 0x42, 0x43};
  // Advances are sent as 16-bit values, -31 as 0xFFE1. With an advance count of 1 only the first
  // entry is used, which shortens the three-character run from 48 to 44 bytes.
  const int32_t advances[] = {30, -31, 0};
  // One byte a row gives three data bytes. The records reserve four and the last must come out as
  // zero, while the length field still says 3.
  const BYTE glyph_bits[] = {0xFF, 0x81, 0xFF};  // 8 x 3, raw
  // Two entries of six bytes, each three little-endian 16-bit values: 0, 0, 0x41 and then 5, -1,
  // 0x42. The emitter copies them unchanged behind its 36-byte head, giving 48.
  const BYTE run_entries[] = {0, 0, 0, 0, 0x41, 0, 5, 0, 0xFF, 0xFF, 0x42, 0};
  // One line to (0x40, 0x50) after a start at (0x10, 0x20): 3 + 3 words.
  const Bytes outline = Bytes().u32(6).u32(1).i32(0x10).i32(0x20).u32(0).i32(0x40).i32(0x50);

  // The order matters: the checks at the end of the test pick records by index, so a case inserted
  // ahead of them shifts those numbers.
  const std::vector<Case> cases = {
      {.name = "fill rectangle: 40 bytes, the second rectangle behind",
       .emit = [](auto* o) { return GrEmitRect(o, kRect, kOther, 1); },
       .want =
           Bytes().u8(0x10).u8(0).u8(1).u8(0).u32(40).rect(10, 20, 110, 220).rect(-1, -2, 3, 4)},
      {.name = "clip rectangle: 24 bytes",
       .emit = [](auto* o) { return GrEmitRect(o, kRect, kOther, 5); },
       .want = Bytes().u8(0x10).u8(0).u8(5).u8(0).u32(24).rect(10, 20, 110, 220)},
      {.name = "ROP 0xF0 goes out as 0xCC",
       .emit = [](auto* o) { return GrEmitRop(o, 0xF0); },
       .want = Bytes{0x31, 0xCC, 0, 0}},
      {.name = "any other ROP unchanged",
       .emit = [](auto* o) { return GrEmitRop(o, 0x5A); },
       .want = Bytes{0x31, 0x5A, 0, 0}},
      {.name = "background mode",
       .emit = [](auto* o) { return GrEmitBackMode(o, 2); },
       .want = Bytes{0x32, 2, 0, 0}},
      {.name = "line width and dash",
       .emit = [](auto* o) { return GrEmitLineWidthDash(o, 0x1234, 0xFFF80000, 12); },
       .want = Bytes().u8(0x33).u8(12).u16(0x1234).u32(0xFFF80000)},
      {.name = "dash offset",
       .emit = [](auto* o) { return GrEmitDashOffset(o, 7); },
       .want = Bytes{0x34, 7, 0, 0}},
      {.name = "line cap",
       .emit = [](auto* o) { return GrEmitLineCap(o, 2); },
       .want = Bytes{0x35, 2, 0, 0}},
      {.name = "line join with the miter limit",
       .emit = [](auto* o) { return GrEmitLineJoin(o, 2, 1024); },
       .want = Bytes().u8(0x36).u8(2).u16(0).u32(1024)},
      {.name = "clip reset",
       .emit = [](auto* o) { return GrEmitClipReset(o); },
       .want = Bytes{0x37, 0, 0, 0}},
      {.name = "colour: foreground only",
       .emit = [](auto* o) { return GrEmitBrushColor(o, Colors(1, 0, 0, 0)); },
       .want = Bytes{0x30, 8, 0x01, 0, 0x33, 0x22, 0x11, 0}},
      {.name = "colour: third colour without background sits at 7",
       .emit = [](auto* o) { return GrEmitBrushColor(o, Colors(1, 1, 3, 0)); },
       .want = Bytes{0x30, 12, 0x11, 0, 0x33, 0x22, 0x11, 0x99, 0x88, 0x77, 0, 0}},
      {.name = "colour: background, text, host-managed",
       .emit = [](auto* o) { return GrEmitBrushColor(o, Colors(2, 0, 2, 1)); },
       .want = Bytes{0x30, 12, 0xC9, 0, 0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0, 0}},
      {.name = "colour: all three",
       .emit = [](auto* o) { return GrEmitBrushColor(o, Colors(2, 1, 1, 0)); },
       .want =
           Bytes{0x30, 16, 0x19, 0, 0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0, 0, 0}},
      {.name = "solid pattern: 8 bytes, no bits",
       .emit = [&](auto* o) { return GrEmitPattern(o, &solid.head) - kGrPatternDataOffset; },
       .want = Bytes{0x40, 0x40, 0, 1, 0, 0, 0, 0}},
      {.name = "one-bit 32 x 32 pattern",
       .emit = [&](auto* o) { return GrEmitPattern(o, &one_bit.head) - kGrPatternDataOffset; },
       .want = Bytes{0x40, 0x80, 32, 1}.u16(128).add(BrushBits(128)).pad4()},
      {.name = "24-bit 64 x 64 pattern: 12288 bytes of data, a record of 12296",
       .emit = [&](auto* o) { return GrEmitPattern(o, &rgb64.head) - kGrPatternDataOffset; },
       .want = Bytes{0x40, 0x81, 64, 1}.u16(12288).add(BrushBits(12288)).pad4()},
      {.name = "font, 5-byte face: 32 bytes, the name's zero inside",
       .emit = [](auto* o) { return GrEmitFontSelect(o, Font("Arial", 2, 2)); },
       .want = Bytes{0x50, 0, 128, 0x31}.add(FontMiddle(0x0009, 32)).text("Arial").zeros(3)},
      {.name = "font, 6-byte face: 32 bytes",
       .emit = [](auto* o) { return GrEmitFontSelect(o, Font("Tahoma", 4, 3)); },
       .want = Bytes{0x50, 0, 128, 0x31}.add(FontMiddle(0x2211, 32)).text("Tahoma").zeros(2)},
      {.name = "font, 8-byte face: 36 bytes",
       .emit = [](auto* o) { return GrEmitFontSelect(o, Font("Garamond", 5, 2)); },
       .want = Bytes{0x50, 0, 128, 0x31}.add(FontMiddle(0x2001, 36)).text("Garamond").zeros(4)},
      {.name = "device font: name at 32, bytes 24-31 zero",
       .emit = [](auto* o) { return GrEmitDeviceFontSelect(o, Font("Mincho", 2, 3)); },
       .want =
           Bytes{0x56, 128, 0x31, 0}.add(FontMiddle(0x2011, 40)).zeros(8).text("Mincho").zeros(2)},
      {.name = "glyph",
       .emit = [](auto* o) { return GrEmitGlyph(o, kRect, 5, 6, 0x3042); },
       .want =
           Bytes{0x51, 0, 0, 0}.u32(36).rect(10, 20, 110, 220).i32(5).i32(6).u16(0x3042).u16(0)},
      {.name = "glyph outline",
       .emit =
           [&](auto* o) {
             // The outline goes in as finished bytes behind the same 36-byte head as a plain
             // glyph, and byte 2 becomes 1 to announce it. The outline's first word counts the six
             // words after it, so it takes 28 bytes in all.
             return GrEmitGlyphPath(o, kRect, 5, 6, 0x41, outline.vec().data(),
                                    static_cast<uint32_t>(outline.size()));
           },
       .want = Bytes{0x51, 0, 1, 0}
                   .u32(36 + 28)
                   .rect(10, 20, 110, 220)
                   .i32(5)
                   .i32(6)
                   .u16(0x41)
                   .u16(0)
                   .add(outline)},
      {.name = "text run, one advance a character",
       .emit = [&](auto* o) { return GrEmitTextRun(o, kRect, 7, 8, codes, advances, 3, 3); },
       .want = Bytes{0x52, 0, 0x80, 0}
                   .u32(48)
                   .rect(10, 20, 110, 220)
                   .i32(7)
                   .i32(8)
                   .u16(3)
                   .u16(0)
                   .u16(30)
                   .u16(0xFFE1)
                   .u16(0)
                   .u16(0x41)
                   .u16(0x42)
                   .u16(0x43)},
      {.name = "text run, one advance for all",
       .emit = [&](auto* o) { return GrEmitTextRun(o, kRect, 7, 8, codes, advances, 3, 1); },
       .want = Bytes{0x52, 0, 0, 0}
                   .u32(44)
                   .rect(10, 20, 110, 220)
                   .i32(7)
                   .i32(8)
                   .u16(3)
                   .u16(0)
                   .u16(30)
                   .u16(0x41)
                   .u16(0x42)
                   .u16(0x43)},
      {.name = "text run of one character with a shared advance is per-character",
       .emit = [&](auto* o) { return GrEmitTextRun(o, kRect, 7, 8, codes, advances, 1, 1); },
       .want = Bytes{0x52, 0, 0x80, 0}
                   .u32(40)
                   .rect(10, 20, 110, 220)
                   .i32(7)
                   .i32(8)
                   .u16(1)
                   .u16(0)
                   .u16(30)
                   .u16(0x41)},
      {.name = "cached glyph bitmap with its data",
       .emit =
           [&](auto* o) {
             // The leading 1 selects record 0x53 and the 0 of the next case 0x57. The 4 is the
             // space reserved for the data and the 3 its real length. The data begins at 64, right
             // behind the head, and that offset is stored in the record, which ends at 68.
             return GrEmitGlyphBitmap(o, 1, kRect, 0x08, 0x41, -1, -2, 3, 4, SIZEL{8, 3},
                                      glyph_bits, 4, 3, 0);
           },
       .want = Bytes{0x53, 0, 0x08, 0}
                   .u32(68)
                   .rect(10, 20, 110, 220)
                   .i32(-1)
                   .i32(-2)
                   .u32(64)
                   .i32(3)
                   .i32(4)
                   .u32(8)
                   .u32(3)
                   .u32(3)
                   .u32(0)
                   .u16(0x41)
                   .u8(0)
                   .u8(0)
                   .u8(0xFF)
                   .u8(0x81)
                   .u8(0xFF)
                   .u8(0)},
      {.name = "uncached glyph reference: no data, offset 0",
       .emit =
           [&](auto* o) {
             // Without data the record is the bare 64-byte head, and both the data offset and the
             // data length are zero.
             return GrEmitGlyphBitmap(o, 0, kRect, 0x44, 0x7, 1, 2, 3, 4, SIZEL{8, 3}, nullptr, 0,
                                      0, 0);
           },
       .want = Bytes{0x57, 0, 0x44, 0}
                   .u32(64)
                   .rect(10, 20, 110, 220)
                   .i32(1)
                   .i32(2)
                   .u32(0)
                   .i32(3)
                   .i32(4)
                   .u32(8)
                   .u32(3)
                   .u32(0)
                   .u32(0)
                   .u16(0x7)
                   .u8(0)
                   .u8(0)},
      {.name = "glyph download",
       .emit =
           [&](auto* o) {
             // Carries no rectangle or position, so the head is 28 bytes and the padded data
             // brings the record to 32.
             return GrEmitGlyphDownload(o, 0x04, 0x99, SIZEL{8, 3}, glyph_bits, 4, 3, 0);
           },
       .want = Bytes{0x54, 0, 0x04, 0}
                   .u32(32)
                   .u32(3)
                   .u32(8)
                   .u32(3)
                   .u32(0)
                   .u16(0x99)
                   .u8(0)
                   .u8(0)
                   .u8(0xFF)
                   .u8(0x81)
                   .u8(0xFF)
                   .u8(0)},
      {.name = "glyph bitmap run",
       .emit = [&](auto* o) { return GrEmitGlyphRun(o, kRect, 0x08, 9, 10, run_entries, 2); },
       .want = Bytes{0x55, 0, 0x08, 0}
                   .u32(48)
                   .rect(10, 20, 110, 220)
                   .i32(9)
                   .i32(10)
                   .u16(2)
                   .u16(0)
                   .add(Bytes{0, 0, 0, 0, 0x41, 0, 5, 0, 0xFF, 0xFF, 0x42, 0})},
  };

  BeginPage();
  std::vector<Bytes> written;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE* r = c.emit(out_);
    ASSERT_NE(r, nullptr);
    // Has to be compared before the page is ended, since flushing frees the pool chunks that r may
    // point into.
    EXPECT_EQ(std::vector<uint8_t>(r, r + c.want.size()), c.want.vec());
  }
  const job_reader::Job job = EndPageAndRead();
  const std::vector<job_reader::Record> drawn = Drawn(job);
  // Stops the test on a mismatch, because the loop below indexes both lists in step.
  ASSERT_EQ(drawn.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Compares the whole record as the reader delimits it. The check above looks only at the
    // expected number of bytes and would not notice a tail too many.
    EXPECT_EQ(drawn[i].bytes, cases[i].want.vec());
  }
  // The reader's view of a few fields.
  EXPECT_EQ(drawn[17].face, "Arial");
  // The reader gives back three bytes, not four, so it goes by the stored length and drops the
  // padding.
  EXPECT_EQ(job_reader::GlyphBitmap(drawn[26]), (std::vector<uint8_t>{0xFF, 0x81, 0xFF}));
}

// Calls the emitter directly, as BeginPage would put a start-page record of its own first. The two
// resolutions differ so that their order is checked.
TEST_F(GrRecords, StartAndEndPage) {
  BYTE* start = GrEmitStartPage(out_, 4960, 7016, 600, 1200);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(start, start + 16),
            (Bytes{0x60, 0, 0, 0}.u32(4960).u32(7016).u16(600).u16(1200).vec()));
  BYTE* end = GrEmitEndPage(out_);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(end, end + 4), (std::vector<uint8_t>{0x61, 0, 0, 0}));
}

// What no field can say is refused, and nothing is reserved for it.
TEST_F(GrRecords, ValuesTheirFieldsCannotHoldAreRefused) {
  const BrushBlock hatch = MakeBrush(1, 1, 32);
  const BrushBlock eight_bit = MakeBrush(3, 8, 32);
  // 200 x 200 x 3 is 120000 bytes, more than the 65535 a 16-bit length can hold. The brush has
  // only 12288 bytes of bits behind it, so the refusal must come before any copying.
  const BrushBlock huge = MakeBrush(3, 24, 200);
  const uint16_t codes[] = {1, 2, 3};
  // The first advance is valid and the second is one past the signed 16-bit range, so the emitter
  // has to look beyond the first. The 70000-character case passes an advance count of 1 and so
  // uses only the valid 10; there it is the character count that does not fit.
  const int32_t wide[] = {10, 32768, 0};
  const int32_t narrow[] = {10, -32769, 0};
  const BYTE data[] = {1, 2, 3, 4};
  struct Refusal {
    const char* name;
    std::function<BYTE*(GrOutputContext*)> emit;
  } cases[] = {
      {"no brush", [](auto* o) { return GrEmitPattern(o, nullptr); }},
      {"brush kind 1", [&](auto* o) { return GrEmitPattern(o, &hatch.head); }},
      {"kind 3 at 8 bits", [&](auto* o) { return GrEmitPattern(o, &eight_bit.head); }},
      {"pattern data past its u16 length", [&](auto* o) { return GrEmitPattern(o, &huge.head); }},
      {"an advance above 32767",
       [&](auto* o) { return GrEmitTextRun(o, kRect, 0, 0, codes, wide, 3, 3); }},
      {"an advance below -32768",
       [&](auto* o) { return GrEmitTextRun(o, kRect, 0, 0, codes, narrow, 3, 3); }},
      {"two advances for three characters",
       [&](auto* o) { return GrEmitTextRun(o, kRect, 0, 0, codes, wide, 3, 2); }},
      {"more characters than the count holds",
       [&](auto* o) { return GrEmitTextRun(o, kRect, 0, 0, codes, wide, 70000, 1); }},
      {"a download without data length",
       [&](auto* o) {
         return GrEmitGlyphDownload(o, 4, 1, SIZEL{1, 1}, data, 4, 0, 0);
       }},
      {"a download without data",
       [&](auto* o) {
         return GrEmitGlyphDownload(o, 4, 1, SIZEL{1, 1}, nullptr, 4, 1, 0);
       }},
      {"a download whose reservation is not its data rounded up",
       [&](auto* o) {
         // One byte of data rounds up to 4, so a reservation of 8 does not match it.
         return GrEmitGlyphDownload(o, 4, 1, SIZEL{8, 1}, data, 8, 1, 0);
       }},
      {"a bitmap whose reservation is not its data rounded up",
       [&](auto* o) {
         // Wrong in the other direction: nothing is reserved for one byte of data.
         return GrEmitGlyphBitmap(o, 1, kRect, 8, 1, 0, 0, 0, 0, SIZEL{8, 1}, data, 0, 1, 0);
       }},
      {"a run longer than its count holds",
       [&](auto* o) { return GrEmitGlyphRun(o, kRect, 8, 0, 0, data, 70000); }},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.emit(out_), nullptr);
    // No page was begun, so the count starts at zero. Trimming a record does not lower it, so an
    // emitter that reserved first and checked its arguments afterwards would be caught here.
    EXPECT_EQ(out_->buffered_bytes, 0u);
  }
}

TEST_F(GrRecords, AFailedReservationGivesNull) {
  // Uses up the inline chunk, which takes records without the pool; otherwise the small records
  // below would still succeed with every allocation failing.
  ASSERT_NE(GrAllocRecord(out_, gr_test::kInlineFill), nullptr);
  platform::test::FailAllAllocations(true);
  EXPECT_EQ(GrEmitRop(out_, 0xCC), nullptr);
  EXPECT_EQ(GrEmitRect(out_, kRect, kRect, 1), nullptr);
  EXPECT_EQ(GrEmitFontSelect(out_, Font("Arial", 2, 2)), nullptr);
}

}  // namespace
