// The page's state caches: which state records a run of drawing calls
// writes, and that a cache changes only with its record.
#include "gr64/stream/gr_state_caches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gr64/stream/gr_records.h"
#include "tests/gr64/gr_stream_fixture.h"

namespace {

using gr_test::StreamTest;

// Runs setter calls on a page of their own and reads back the records that came out, so a test can
// compare opcodes instead of looking into the caches.
class GrStateCaches : public StreamTest {
 protected:
  // The opcodes the calls wrote, in order.
  std::vector<uint8_t> Written(const std::function<void()>& calls) {
    // Everything a former run left behind is cleared before the page begins: the fake's state, the
    // record chunks and the caches. All-zero caches have their valid flags off, so the first call
    // of each kind has to write its record.
    fake_ = {};
    GrResetRecordChunks(out_);
    std::memset(&pdev_->caches, 0, sizeof(pdev_->caches));  // a new page
    BeginPage();
    calls();
    std::vector<uint8_t> ops;
    for (const job_reader::Record& r : Drawn(EndPageAndRead())) ops.push_back(r.opcode);
    return ops;
  }
  // Leaves the next reservation no chunk to go to.
  void StarveReservations() {
    // The order matters: the big record uses up the current chunk while allocation still works,
    // and only then are allocations made to fail, so that no new chunk can replace it.
    ASSERT_NE(GrAllocRecord(out_, gr_test::kInlineFill), nullptr);
    platform::test::FailAllAllocations(true);
  }
};

// A plain starting state. The tests change one field at a time, so an extra record can be traced
// to that field.
GrBrushState Fill(uint32_t fore, int16_t kind = kGrDrawFill, uint32_t host_icm = 0) {
  GrBrushState s{};
  s.mix = 13;
  s.back_mode = 1;
  s.fore_color = fore;
  s.back_color = 0xFFFFFF;
  s.drawing_kind = kind;
  s.host_icm = host_icm;
  return s;
}

// Everything not given stays zero; kind 0 is the solid brush of these tests.
GrRealizedBrush Brush(uint16_t kind, int16_t x = 0, int16_t y = 0) {
  GrRealizedBrush b{};
  b.kind = kind;
  b.origin_x = x;
  b.origin_y = y;
  return b;
}

// Pattern brushes with their bits behind them.
struct PatternBrush {
  // The setter is given only the address of the head, so the bits have to lie directly behind it
  // in memory.
  GrRealizedBrush head;
  uint8_t bits[128];
};

// Each case lists setter calls and the opcodes expected from them; a call that repeats the current
// state must add nothing.
TEST_F(GrStateCaches, RunsOfCallsWriteOnlyTheStateThatChanged) {
  PatternBrush pattern{};
  pattern.head.kind = 2;
  pattern.head.bits_per_pixel = 1;
  // Only 32 of the 128 bytes behind the head belong to the pattern.
  pattern.head.pattern_size = 32;
  const GrRealizedBrush solid = Brush(0);
  const uint8_t kColor = kGrOpBrushColor, kPattern = kGrOpPattern, kRop = kGrOpRop,
                kBack = kGrOpBackMode;
  struct Case {
    const char* name;
    std::function<void(GrPdev*)> calls;
    std::vector<uint8_t> ops;
  } cases[] = {
      {.name = "two solid fills of one colour and ROP",
       .calls =
           [&](GrPdev* p) {
             // The second round sends the same four values, so the four records of the first are
             // all there is.
             for (int i = 0; i < 2; ++i) {
               const GrBrushState s = Fill(0x0000FF);
               GrSetRop(p, 0xF0);
               GrSetBackMode(p, 1);
               GrSetPattern(p, &solid);
               GrSetBrushColor(p, &s);
             }
           },
       .ops = {kRop, kBack, kPattern, kColor}},
      {.name = "two fills with one pattern brush",
       .calls =
           [&](GrPdev* p) {
             // Pattern brushes are not compared with the one before: the same brush twice gives
             // two records.
             GrSetPattern(p, &pattern.head);
             GrSetPattern(p, &pattern.head);
           },
       .ops = {kPattern, kPattern}},
      {.name = "a solid fill after a pattern fill, then another",
       .calls =
           [&](GrPdev* p) {
             // The first solid fill must be written, or the pattern would stay in force. The
             // second one is then the repeat that is left out.
             GrSetPattern(p, &pattern.head);
             GrSetPattern(p, &solid);
             GrSetPattern(p, &solid);
           },
       .ops = {kPattern, kPattern}},
      {.name = "the same brush at another origin: origins are not sent",
       .calls =
           [&](GrPdev* p) {
             // Both x origins work out to 3, so only y differs, 3 against 200.
             const GrRealizedBrush a = Brush(0, 3, 3), b = Brush(0, 3 + 256 - 256, 200);
             GrSetPattern(p, &a);
             GrSetPattern(p, &b);
           },
       .ops = {kPattern}},
      {.name = "two calls differing only in the host-ICM flag or the mix",
       .calls =
           [&](GrPdev* p) {
             // The mix and the host-ICM flag take no part in the comparison, so b counts as the
             // same state as a.
             GrBrushState a = Fill(0x123456), b = Fill(0x123456, kGrDrawFill, 1);
             b.mix = 7;
             GrSetBrushColor(p, &a);
             GrSetBrushColor(p, &b);
           },
       .ops = {kColor}},
      {.name = "a fill, then a stroke of the same colours",
       .calls =
           [&](GrPdev* p) {
             // The drawing kind does take part: the colours are equal, yet the stroke needs a
             // record of its own.
             const GrBrushState a = Fill(0x123456), b = Fill(0x123456, kGrDrawStroke);
             GrSetBrushColor(p, &a);
             GrSetBrushColor(p, &b);
           },
       .ops = {kColor, kColor}},
      {.name = "the third colour counts only while it is flagged",
       .calls =
           [&](GrPdev* p) {
             // a is written, b is equal because its colour is not flagged, c differs by the flag
             // and d by the colour 6 instead of 5. That makes three records.
             GrBrushState a = Fill(1), b = Fill(1), c = Fill(1), d = Fill(1);
             b.third_color = 5;  // not flagged: same state
             c.third_flag = 1;
             c.third_color = 5;
             d.third_flag = 1;
             d.third_color = 6;
             for (const GrBrushState* s : {&a, &b, &c, &d}) GrSetBrushColor(p, s);
           },
       .ops = {kColor, kColor, kColor}},
      {.name = "background colour and mode",
       .calls =
           [&](GrPdev* p) {
             // The brush colour record and the back mode record have separate caches. Although c
             // already carried back mode 2, the calls of GrSetBackMode for 1 and then 2 both
             // write, and only the last one repeats.
             GrBrushState a = Fill(1), b = Fill(1), c = Fill(1);
             b.back_color = 2;
             c.back_color = 2;
             c.back_mode = 2;
             for (const GrBrushState* s : {&a, &b, &c}) GrSetBrushColor(p, s);
             GrSetBackMode(p, 1);
             GrSetBackMode(p, 2);
             GrSetBackMode(p, 2);
           },
       .ops = {kColor, kColor, kColor, kBack, kBack}},
      {.name = "ROP 0xF0 is cached as given, not as written",
       .calls =
           [&](GrPdev* p) {
             // If the cache held a converted code, the second 0xF0 would not match it and would be
             // written again.
             GrSetRop(p, 0xF0);
             GrSetRop(p, 0xF0);
             GrSetRop(p, 0xCC);
           },
       .ops = {kRop, kRop}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written([&] { c.calls(pdev_); }), c.ops);
  }
}

TEST_F(GrStateCaches, EveryPageStartsWithNoStateAssumed) {
  const GrBrushState s = Fill(0x00FF00);
  const GrRealizedBrush solid = Brush(0);
  auto calls = [&] {
    GrSetRop(pdev_, 0xCC);
    GrSetBackMode(pdev_, 1);
    GrSetPattern(pdev_, &solid);
    GrSetBrushColor(pdev_, &s);
  };
  const std::vector<uint8_t> all = {kGrOpRop, kGrOpBackMode, kGrOpPattern, kGrOpBrushColor};
  // The opcodes come in the order of the calls; the setters do not regroup them.
  EXPECT_EQ(Written(calls), all);
  // If caches outlived the page, this list would be empty and the page would depend on state that
  // was set on an earlier one.
  EXPECT_EQ(Written(calls), all);  // the same values on the next page
}

// A cache marked valid without its record would make the next equal call skip the write, and the
// page would be drawn with the wrong state.
TEST_F(GrStateCaches, ACacheChangesOnlyWhenItsRecordWasWritten) {
  const GrBrushState s = Fill(0x00FF00);
  const GrRealizedBrush solid = Brush(0);
  // From here on every record that is needed fails to get room, so each setter has to report
  // false.
  StarveReservations();
  EXPECT_FALSE(GrSetRop(pdev_, 0xCC));
  EXPECT_FALSE(GrSetBackMode(pdev_, 1));
  EXPECT_FALSE(GrSetPattern(pdev_, &solid));
  EXPECT_FALSE(GrSetBrushColor(pdev_, &s));
  EXPECT_FALSE(pdev_->caches.rop.valid || pdev_->caches.back_mode.valid ||
               pdev_->caches.pattern.valid || pdev_->caches.brush_color.valid);
  // Nothing to write and no brush or state: the same answers as the Part's.
  EXPECT_FALSE(GrSetPattern(pdev_, nullptr));
  EXPECT_FALSE(GrSetBrushColor(pdev_, nullptr));
}

// The low byte of the pair is the mix and the high byte decides the back mode: 0x0B0D gives mix 13
// and back mode 1, 0x0D0D gives back mode 2. The third colour is flagged for a request of exactly
// 1, so 2 leaves it off.
TEST(GrBrushStateHelpers, MixPairsAndColourSwaps) {
  struct Case {
    const char* name;
    uint16_t pair;
    int third_request;
    int16_t mix, back_mode, third_flag;
  } cases[] = {
      {.name = "copy pen, transparent",
       .pair = 0x0B0D,
       .third_request = 1,
       .mix = 13,
       .back_mode = 1,
       .third_flag = 1},
      {.name = "opaque background",
       .pair = 0x0D0D,
       .third_request = 0,
       .mix = 13,
       .back_mode = 2,
       .third_flag = 0},
      {.name = "a request other than 1",
       .pair = 0x0B06,
       .third_request = 2,
       .mix = 6,
       .back_mode = 1,
       .third_flag = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrBrushState s{};
    // The first argument may be null: the result comes from the pair and the request alone.
    EXPECT_TRUE(GrSetMixState(nullptr, c.pair, &s, c.third_request));
    EXPECT_EQ(s.mix, c.mix);
    EXPECT_EQ(s.back_mode, c.back_mode);
    EXPECT_EQ(s.third_flag, c.third_flag);
  }

  // Three different colour bytes show which two change places. The top byte, 0xAA, is not part of
  // the colour and stays.
  uint32_t color = 0xAA112233;
  GrSwapRedBlue(&color);
  EXPECT_EQ(color, 0xAA332211u);
  GrBrushState s{};
  s.fore_color = 0x0000FF;
  s.back_color = 0xFF0000;
  s.third_color = 0;
  GrSwapStateColors(&s);
  EXPECT_EQ(s.fore_color, 0xFF0000u);
  EXPECT_EQ(s.back_color, 0x0000FFu);
  EXPECT_EQ(s.third_color, 0u);
  // A zero third colour looks the same swapped or not, so a second round uses one with three
  // different bytes.
  s.third_color = 0x010203;
  GrSwapStateColors(&s);
  EXPECT_EQ(s.third_color, 0x030201u);
}

// The mix table keeps mix 1 at 0xFF and mix 16 at 0x00: the printer's
// firmware reads them so.
TEST(GrMixToRop3, EndsOfTheTableAndCodesPastIt) {
  // Valid codes are 1 to 16. 0, 17 and 0xFFFF lie outside and fall back to 0xCC, the value of mix
  // 13, rather than being read past the table.
  const std::pair<uint32_t, uint8_t> cases[] = {{0, 0xCC},  {1, 0xFF},  {2, 0x11},  {11, 0xAA},
                                                {13, 0xCC}, {16, 0x00}, {17, 0xCC}, {0xFFFF, 0xCC}};
  for (const auto& [mix, rop] : cases) {
    SCOPED_TRACE(mix);
    EXPECT_EQ(GrMixToRop3(mix), rop);
  }
}

// The same fixture under its own name, so the line tests form a separate suite.
class GrLineCache : public GrStateCaches {};

// A solid line as the common start: every bit of the dash mask is set, and the offset and the unit
// are zero.
GrLineAttrs Line(int16_t width) {
  GrLineAttrs a{};
  a.width = width;
  a.dash_mask = 0xFFFFFFFF;
  a.join = 2;
  a.cap = 1;
  a.miter_limit = 1024;
  return a;
}

// Line attributes are spread over four records, and each is compared by itself. Width and dash
// unit share 0x33, which is why a change of either one gives the same opcode.
TEST_F(GrLineCache, OnlyTheLineRecordsThatDifferAreWritten) {
  struct Case {
    const char* name;
    std::function<void(GrLineAttrs*)> change;  // the second stroke's change
    std::vector<uint8_t> second;
  } cases[] = {
      {.name = "the same line", .change = [](GrLineAttrs*) {}, .second = {}},
      {.name = "width", .change = [](GrLineAttrs* a) { a->width = 3; }, .second = {0x33}},
      {.name = "dash unit", .change = [](GrLineAttrs* a) { a->dash_unit = 2; }, .second = {0x33}},
      {.name = "dash offset",
       .change = [](GrLineAttrs* a) { a->dash_offset = 4; },
       .second = {0x34}},
      {.name = "cap", .change = [](GrLineAttrs* a) { a->cap = 2; }, .second = {0x35}},
      {.name = "miter limit",
       .change = [](GrLineAttrs* a) { a->miter_limit = 2560; },
       .second = {0x36}},
      {.name = "all of them",
       .change =
           [](GrLineAttrs* a) {
             *a = Line(9);
             a->dash_offset = 1;
             a->cap = 0;
             a->join = 0;
           },
       .second = {0x33, 0x34, 0x35, 0x36}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first stroke on a page finds no valid cache and writes all four records; the second adds
    // those its change touches.
    std::vector<uint8_t> want = {0x33, 0x34, 0x35, 0x36};
    want.insert(want.end(), c.second.begin(), c.second.end());
    EXPECT_EQ(Written([&] {
                GrLineAttrs a = Line(1);
                EXPECT_TRUE(GrSetLineAttributes(pdev_, a));
                // The change is made to the attributes of the first stroke, so all other fields
                // are equal.
                c.change(&a);
                EXPECT_TRUE(GrSetLineAttributes(pdev_, a));
              }),
              want);
  }
}

// Reads the fields of the records and not just their opcodes, so it sets up the page itself
// instead of using Written.
TEST_F(GrLineCache, CodesOutsideOneAndTwoGoOutAsZeroAndALongOffsetAtEveryCall) {
  fake_ = {};
  BeginPage();
  GrLineAttrs a = Line(1);
  a.cap = 7;
  a.join = -1;
  a.dash_offset = 300;
  ASSERT_TRUE(GrSetLineAttributes(pdev_, a));
  ASSERT_TRUE(GrSetLineAttributes(pdev_, a));
  const std::vector<job_reader::Record> drawn = Drawn(EndPageAndRead());
  // Four records come from the first call and one from the second. The cap 7 and the join -1 are
  // not sent again, but the offset is.
  ASSERT_EQ(drawn.size(), 5u);
  // The record has one byte for the offset: 300 - 256 = 44.
  EXPECT_EQ(drawn[1].Field("offset"), 300 % 256);
  EXPECT_EQ(drawn[2].Field("cap"), 0);
  EXPECT_EQ(drawn[3].Field("join"), 0);
  EXPECT_EQ(drawn[3].Field("miter"), 1024);
  EXPECT_EQ(drawn[4].opcode, kGrOpDashOffset);
}

TEST_F(GrLineCache, AFailedFirstStrokeLeavesTheCacheNotValid) {
  StarveReservations();
  EXPECT_FALSE(GrSetLineAttributes(pdev_, Line(1)));
  EXPECT_FALSE(pdev_->caches.line.valid);
  // With memory available again, the same stroke must now go through in full, which works because
  // the failed attempt did not mark the cache as valid.
  platform::test::FailAllAllocations(false);
  EXPECT_TRUE(GrSetLineAttributes(pdev_, Line(1)));
  EXPECT_TRUE(pdev_->caches.line.valid);
  // A later failure keeps what was written before it: room for the width
  // record (8 bytes) but not for the cap record behind it.
  const auto room = static_cast<uint32_t>(out_->current->end - out_->current->cursor);
  // Asking for 12 bytes less than the room leaves 12. The width record takes 8 of them, and the
  // cap record does not fit into the other 4.
  ASSERT_NE(GrAllocRecord(out_, room - 12), nullptr);
  platform::test::FailAllAllocations(true);
  GrLineAttrs changed = Line(4);
  changed.cap = 2;
  EXPECT_FALSE(GrSetLineAttributes(pdev_, changed));
  // The cache follows the records one by one: the width is the new 4, while the cap is still the 1
  // of the first stroke. A repeated call would therefore still know that the cap is missing.
  EXPECT_EQ(pdev_->caches.line.width, 4);
  EXPECT_EQ(pdev_->caches.line.cap, 1);
}

}  // namespace
