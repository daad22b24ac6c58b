// Path records, clips and span lists from the path drawing calls, read back
// through the job reader.
#include "gr64/draw/gr_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/format/job_stream_format.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/device/gr_device.h"
#include "gr64/draw/gr_clip.h"
#include "gr64/stream/gr_path_encode.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/device_fallback.h"
#include "platform/gdi/path.h"
#include "platform/gdi/xform.h"
#include "tests/gr64/gr_device_stream_fixture.h"
#include "tests/gr64/gr_stream_fixture.h"

namespace {

using job_reader::Record;
using platform::gdi::Region;

// One pixel is 16 units, so pixel 10 is 160 in a path.
constexpr FIX kOne = 16;  // 28.4 fixed point

struct PathDeleter {
  void operator()(PATHOBJ* p) const { EngDeletePath(p); }
};
using PathPtr = std::unique_ptr<PATHOBJ, PathDeleter>;
struct ClipDeleter {
  void operator()(CLIPOBJ* c) const { platform::gdi::DeleteClipObj(c); }
};
using ClipPtr = std::unique_ptr<CLIPOBJ, ClipDeleter>;

// Closed polygons, one a figure, corners in pixels.
PathPtr Polygons(const std::vector<std::vector<POINTL>>& figures, bool close = true) {
  PathPtr p(platform::gdi::CreatePath());
  // Each figure needs at least one point, since f[0] is read without a check. The first corner is
  // a move and the others are lines.
  for (const auto& f : figures) {
    EXPECT_TRUE(platform::gdi::PathMoveTo(p.get(), {f[0].x * kOne, f[0].y * kOne}));
    for (size_t i = 1; i < f.size(); ++i)
      EXPECT_TRUE(platform::gdi::PathLineTo(p.get(), {f[i].x * kOne, f[i].y * kOne}));
    // Closing is a separate step, so the edge back to the start is not among the lines added
    // above.
    if (close) {
      EXPECT_TRUE(platform::gdi::PathCloseFigure(p.get()));
    }
  }
  return p;
}
// Four corners make one move and three lines; the fourth side exists only when the figure is
// closed.
std::vector<POINTL> Box(LONG l, LONG t, LONG r, LONG b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

// Four Béziers round a box.
PathPtr Ellipse(LONG l, LONG t, LONG r, LONG b) {
  PathPtr p(platform::gdi::CreatePath());
  // Multiplying by 16 before halving keeps half pixels. The box 0, 0, 100, 60 gives a centre of
  // 800, 480 and radii of 800 and 480.
  const FIX cx = (l + r) * kOne / 2, cy = (t + b) * kOne / 2;
  const FIX rx = (r - l) * kOne / 2, ry = (b - t) * kOne / 2;
  // The control points lie 0.55 of a radius from the axis points, close to the 0.5523 usual for a
  // quarter circle. Radii of 800 and 480 give 440 and 264.
  const FIX kx = rx * 55 / 100, ky = ry * 55 / 100;
  using platform::gdi::PathBezierTo;
  // Starts at the rightmost point, and the fourth curve ends there again, so closing adds no
  // visible edge.
  EXPECT_TRUE(platform::gdi::PathMoveTo(p.get(), {cx + rx, cy}));
  EXPECT_TRUE(PathBezierTo(p.get(), {cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry}));
  EXPECT_TRUE(PathBezierTo(p.get(), {cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy}));
  EXPECT_TRUE(PathBezierTo(p.get(), {cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry}));
  EXPECT_TRUE(PathBezierTo(p.get(), {cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}));
  EXPECT_TRUE(platform::gdi::PathCloseFigure(p.get()));
  return p;
}

ClipPtr Clip(const Region& region) { return ClipPtr(platform::gdi::CreateClipObj(&region)); }
Region Rects(const std::vector<RECTL>& rects) {
  return Region::FromRects(rects.data(), rects.size());
}

// A field the record does not have reads as -999, so comparing it with an expected value fails
// instead of matching a zero by chance.
int64_t F(const Record& r, const char* name) { return r.Field(name).value_or(-999); }

class GrPathsTest : public gr_test::StreamTest {
 protected:
  // The base class has to run first because it provides pdev_. The clip cache and resolution are
  // set before the page begins, and so_ carries the device state to the drawing entries.
  void SetUp() override {
    StreamTest::SetUp();
    pdev_->clip_cache = GrCreateClipCache(pdev_);
    ASSERT_NE(pdev_->clip_cache, nullptr);
    pdev_->resolution = 600;
    so_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
    BeginPage();
  }
  void TearDown() override {
    // Both switches belong to the platform layer and not to this object, so without these resets a
    // test's setting would carry over into the next one.
    platform::gdi::test::SetPathBatchPoints(0);
    platform::gdi::test::SetClipUniqZero(false);
    StreamTest::TearDown();
  }
  // A fresh page: stream, state caches and clip cache as a page start
  // leaves them.
  void NewPage() {
    // Output and caches go before the new page begins. A state or clip still cached from the old
    // page could let a draw leave out a record, and pages could then not be compared with each
    // other.
    GrResetRecordChunks(out_);
    fake_.bytes.clear();
    pdev_->caches = GrDrawStateCaches{};
    *pdev_->clip_cache = GrClipCache{};
    BeginPage();
  }
  // The mix holds the foreground operation in its low byte and the background one in the next;
  // both are a plain copy here.
  BOOL Fill(PATHOBJ* path, CLIPOBJ* clip = nullptr, FLONG options = FP_ALTERNATEMODE) {
    return DrvFillPath(&so_, path, clip, &solid_, nullptr, R2_COPYPEN | R2_COPYPEN << 8, options);
  }
  // Strokes are always unclipped here. Without other arguments they use the solid pen and the
  // cosmetic line.
  BOOL Stroke(PATHOBJ* path, LINEATTRS* line = nullptr, XFORMOBJ* xform = nullptr,
              BRUSHOBJ* pen = nullptr) {
    return DrvStrokePath(&so_, path, nullptr, xform, pen ? pen : &pen_, nullptr,
                         line ? line : &cosmetic_, R2_COPYPEN | R2_COPYPEN << 8);
  }
  // Ends the page before reading it, so a test that wants to draw more has to call NewPage first.
  std::vector<Record> Records() { return Drawn(EndPageAndRead()); }
  static std::vector<Record> Only(const std::vector<Record>& all, uint8_t opcode) {
    std::vector<Record> out;
    for (const Record& r : all)
      if (r.opcode == opcode) out.push_back(r);
    return out;
  }
  // Keeps stream order and takes line and curve records alike. Clips written as paths are included
  // too, and callers tell them apart by the "mode" field.
  static std::vector<Record> Paths(const std::vector<Record>& all) {
    std::vector<Record> out;
    for (const Record& r : all)
      if (r.opcode == kGrOpPathLines || r.opcode == kGrOpPathCurves) out.push_back(r);
    return out;
  }

  SURFOBJ so_{};
  BRUSHOBJ solid_{0x00FF00, nullptr, 0};
  BRUSHOBJ pen_{0x0000FF, nullptr, 0};
  // All zero, so LA_GEOMETRIC is not set and the line counts as cosmetic.
  LINEATTRS cosmetic_{};
};

TEST_F(GrPathsTest, ClosedPolygonFilledWithWindingIsOneLineRecord) {
  PathPtr p = Polygons({Box(10, 20, 110, 220)});
  ASSERT_EQ(Fill(p.get(), nullptr, FP_WINDINGMODE), TRUE);
  const auto paths = Paths(Records());
  ASSERT_EQ(paths.size(), 1u);
  const Record& r = paths[0];
  EXPECT_EQ(r.opcode, kGrOpPathLines);
  // 28 bytes come before the path data, then 12 words of 4 bytes: 28 + 48 = 76.
  EXPECT_EQ(r.length, 76u);
  EXPECT_EQ(r.bytes[2], 0x0A) << "winding fill, closed";
  // Three words for the start point and three for each of the three lines.
  EXPECT_EQ(F(r, "words"), 12);
  EXPECT_EQ(F(r, "left"), 10);
  EXPECT_EQ(F(r, "bottom"), 220);
  ASSERT_EQ(r.path.size(), 1u);
  // Bounds are in pixels but points are in fixed point: left is 10 while the start x is 160.
  EXPECT_EQ(r.path[0].x, 10 * kOne);
  // The fourth side is not stored as a segment; the closed flag stands for it.
  EXPECT_EQ(r.path[0].segments.size(), 3u);
}

TEST_F(GrPathsTest, EllipseIsOneCurveRecord) {
  PathPtr p = Ellipse(0, 0, 100, 60);
  ASSERT_EQ(Fill(p.get()), TRUE);
  const auto paths = Paths(Records());
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].opcode, kGrOpPathCurves);
  // The start point takes 12 bytes and each curve 28, which makes 152 bytes with the 28 in front.
  // In words that is 3 for the start and 7 a curve, 31 in all.
  EXPECT_EQ(paths[0].length, 28u + 12 + 4 * 28);
  EXPECT_EQ(F(paths[0], "curves"), 4);
  EXPECT_EQ(F(paths[0], "words"), 3 + 4 * 7);
}

// A closed stroke of several subpaths goes one record a subpath; a fill
// holds them all with the multi-subpath flag and one word more.
TEST_F(GrPathsTest, TwoClosedRectanglesStrokedAndFilled) {
  PathPtr p = Polygons({Box(0, 0, 10, 10), Box(20, 20, 40, 40)});
  ASSERT_EQ(Stroke(p.get()), TRUE);
  ASSERT_EQ(Fill(p.get()), TRUE);
  const auto paths = Paths(Records());
  // Two records from the stroke, one for each box, then one from the fill.
  ASSERT_EQ(paths.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(paths[i].bytes[2], kGrPathStroke | kGrPathClosed);
    EXPECT_EQ(paths[i].path.size(), 1u);
    EXPECT_EQ(F(paths[i], "words"), 12);
    EXPECT_EQ(F(paths[i], "right"), 40) << "every record has the whole path's bounds";
  }
  EXPECT_EQ(paths[1].path[0].x, 20 * kOne);
  EXPECT_EQ(paths[2].bytes[2], kGrPathFillAlternate | kGrPathClosed | kGrPathSubpaths);
  // 12 words for each box and the extra one: 12 + 12 + 1 = 25.
  EXPECT_EQ(F(paths[2], "words"), 25);
  // Open figures stroke as one record.
  PathPtr open = Polygons({Box(0, 0, 10, 10), Box(20, 20, 40, 40)}, false);
  NewPage();
  ASSERT_EQ(Stroke(open.get()), TRUE);
  const auto strokes = Paths(Records());
  ASSERT_EQ(strokes.size(), 1u);
  // The whole value is compared, so the closed flag must be absent as well.
  EXPECT_EQ(strokes[0].bytes[2], kGrPathStroke | kGrPathSubpaths);
}

// The engine may cut its enumeration anywhere (curves at whole curves once
// a batch holds four points): the records are the same.
TEST_F(GrPathsTest, BatchesSplitAnywhereGiveTheSameRecords) {
  // Draws a stroke and a fill of the chosen path on a new page and returns the raw bytes of the
  // path records. Starting each page afresh leaves the batch size as the only difference between
  // runs.
  auto encode = [&](ULONG batch, bool curves) {
    platform::gdi::test::SetPathBatchPoints(batch);
    NewPage();
    PathPtr lines = Polygons({Box(0, 0, 10, 10), Box(20, 20, 40, 40), {{1, 1}, {5, 9}, {7, 2}}});
    PathPtr ellipse = Ellipse(0, 0, 50, 30);
    EXPECT_EQ(Stroke(curves ? ellipse.get() : lines.get()), TRUE);
    EXPECT_EQ(Fill(curves ? ellipse.get() : lines.get()), TRUE);
    std::vector<std::vector<uint8_t>> out;
    for (const Record& r : Paths(Records())) out.push_back(r.bytes);
    return out;
  };
  const auto lines = encode(0, false);
  // Batch size 0 gives the reference. Three closed figures stroke as three records and fill as
  // one.
  ASSERT_EQ(lines.size(), 4u);
  for (ULONG batch : {1u, 2u, 3u, 5u, 7u}) EXPECT_EQ(encode(batch, false), lines) << batch;
  const auto curves = encode(0, true);
  ASSERT_EQ(curves.size(), 2u);
  // The sizes begin at 4 because a smaller batch cannot hold a start point and a whole curve.
  for (ULONG batch : {4u, 5u, 6u, 9u}) EXPECT_EQ(encode(batch, true), curves) << batch;
}

TEST_F(GrPathsTest, CurveBatchNotInThreesWritesNothing) {
  // Two points a batch cuts inside a curve's three points. The fill is refused as a whole, with no
  // partial path record left in the stream.
  platform::gdi::test::SetPathBatchPoints(2);
  PathPtr p = Ellipse(0, 0, 50, 30);
  EXPECT_EQ(Fill(p.get()), FALSE);
  EXPECT_TRUE(Paths(Records()).empty());
}

// Move-only subpaths take room no curve pays for: the path is counted and
// written whole into a reservation of its size, never past it.
TEST_F(GrPathsTest, ManyMoveOnlySubpathsAreWrittenWhole) {
  PathPtr p(platform::gdi::CreatePath());
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(platform::gdi::PathMoveTo(p.get(), {i * kOne, 0}));
  ASSERT_TRUE(platform::gdi::PathLineTo(p.get(), {0, 5 * kOne}));
  // The moves are not counted here, so room worked out from this number would be for a single
  // segment, far below the 12,040 bytes the record takes.
  ASSERT_EQ(p->cCurves, 1u);
  ASSERT_EQ(Fill(p.get()), TRUE);
  ASSERT_EQ(Stroke(p.get()), TRUE);
  const auto paths = Paths(Records());
  ASSERT_EQ(paths.size(), 2u);
  for (const Record& r : paths) {
    // Subpaths without a segment are kept: the first 999 hold only a start point, and the last
    // also has the line.
    ASSERT_EQ(r.path.size(), 1000u);
    EXPECT_EQ(r.path[998].x, 998 * kOne);
    EXPECT_EQ(r.path[999].segments.size(), 1u);
    // 28 + 12,000 + 12 = 12,040 bytes.
    EXPECT_EQ(r.length, 28u + 1000 * 12 + 12);
    // The word count is 3,004, one more than the 3,003 words that the length leaves after its
    // first 28 bytes. The extra one comes with the multi-subpath flag.
    EXPECT_EQ(F(r, "words"), 3 * 1000 + 3 + 1);
  }
}

TEST_F(GrPathsTest, GlyphOutlinesAreBoundedByTheirBuffer) {
  PathPtr moves(platform::gdi::CreatePath());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(platform::gdi::PathMoveTo(moves.get(), {i, i}));
  ASSERT_TRUE(platform::gdi::PathLineTo(moves.get(), {9, 9}));
  ASSERT_TRUE(platform::gdi::PathCloseFigure(moves.get()));
  uint32_t size = 0;
  // The size follows from the curve count, which does not cover the three starts that have no
  // segment. This path therefore needs 64 bytes and gets 56.
  BYTE* buffer = GrAllocGlyphPathBuffer(pdev_, moves->cCurves, &size);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(size, 56u);
  int closed = 0;
  EXPECT_EQ(GrEncodeGlyphPath(pdev_, moves.get(), &closed, buffer, size, 0, 0), 0u)
      << "4 + 3 x 12 + 24 bytes do not fit 56";
  // A refused outline returns 0 and leaves the closed result as it was.
  EXPECT_EQ(closed, 0);
  // The encoder is told 68 of these 72 bytes and needs 64, so byte 64 still holding the fill value
  // shows where it stopped.
  std::vector<BYTE> room(72, 0xEE);
  const uint32_t n = GrEncodeGlyphPath(pdev_, moves.get(), &closed, room.data(), 68, 100, 200);
  EXPECT_EQ(n, 64u);
  EXPECT_EQ(closed, 1);
  // Four starts of three words, one line of three and the count itself make 16 words, which is the
  // 64 bytes returned.
  EXPECT_EQ(room[0], 3 * 4 + 3 + 1) << "word count";
  // The path's first point is 0, 0, so the offsets 100 and 200 appear unchanged, and both fit in
  // the single byte read here.
  EXPECT_EQ(room[8], 100) << "the first start point moved by the offset";
  EXPECT_EQ(room[12], 200);
  EXPECT_EQ(room[64], 0xEE) << "nothing past the outline";
  // The buffer comes from the device's pool and the caller has to give it back there.
  GrPoolFree(pdev_->pool, buffer);
}

TEST_F(GrPathsTest, ClipsAreWrittenOncePerRun) {
  PathPtr p = Polygons({Box(0, 0, 10, 10)});
  ClipPtr rect = Clip(Region::FromRect({5, 5, 50, 50}));
  ClipPtr complex = Clip(Rects({{0, 0, 10, 10}, {20, 20, 30, 30}}));
  ASSERT_EQ(rect->iDComplexity, DC_RECT);
  ASSERT_EQ(complex->iDComplexity, DC_COMPLEX);
  // The identifier is what lets a repeated complex clip be recognised; with zero it would be
  // written for each call.
  ASSERT_NE(complex->iUniq, 0u);
  // Each pair of fills uses the same clip state, so only the first of a pair should write a
  // record: a rectangle, then a clip path, then a reset.
  ASSERT_EQ(Fill(p.get(), rect.get()), TRUE);
  ASSERT_EQ(Fill(p.get(), rect.get()), TRUE);
  ASSERT_EQ(Fill(p.get(), complex.get()), TRUE);
  ASSERT_EQ(Fill(p.get(), complex.get()), TRUE);
  ASSERT_EQ(Fill(p.get(), nullptr), TRUE);
  ASSERT_EQ(Fill(p.get(), nullptr), TRUE);
  const auto all = Records();
  const auto rects = Only(all, kGrOpRect);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(F(rects[0], "kind"), kGrRectKindClip);
  EXPECT_EQ(rects[0].length, 24u);
  EXPECT_EQ(F(rects[0], "right"), 50);
  size_t clip_paths = 0;
  // The comparison adds 1 for a clip path and 0 for a fill, since both kinds are in this list.
  for (const Record& r : Paths(all)) clip_paths += F(r, "mode") == kGrPathClip;
  EXPECT_EQ(clip_paths, 1u);
  EXPECT_EQ(Only(all, kGrOpClipReset).size(), 1u) << "the unclipped call after the clipped ones";
}

TEST_F(GrPathsTest, ComplexClipWithoutIdentifierIsWrittenEveryTime) {
  // Has to be set before the clip is created; the assertion below confirms that the clip got a
  // zero identifier.
  platform::gdi::test::SetClipUniqZero(true);
  ClipPtr complex = Clip(Rects({{0, 0, 10, 10}, {20, 20, 30, 30}}));
  ASSERT_EQ(complex->iUniq, 0u);
  PathPtr p = Polygons({Box(0, 0, 10, 10)});
  ASSERT_EQ(Fill(p.get(), complex.get()), TRUE);
  ASSERT_EQ(Fill(p.get(), complex.get()), TRUE);
  size_t clip_paths = 0;
  for (const Record& r : Paths(Records())) {
    if (F(r, "mode") != kGrPathClip) continue;
    ++clip_paths;
    // One subpath for each of the region's two rectangles.
    EXPECT_EQ(r.path.size(), 2u);
    EXPECT_TRUE(F(r, "closed"));
  }
  EXPECT_EQ(clip_paths, 2u);
}

// A clip that cannot be written fails the call instead of letting it draw
// under no clip or the last one.
TEST_F(GrPathsTest, ClipThatCannotBeWrittenFailsTheCall) {
  PathPtr p = Polygons({Box(0, 0, 10, 10)});
  ClipPtr rect = Clip(Region::FromRect({5, 5, 50, 50}));
  ClipPtr complex = Clip(Rects({{0, 0, 10, 10}, {20, 20, 30, 30}}));
  // Warm the state caches so that only the clip needs a new record.
  ASSERT_EQ(Fill(p.get()), TRUE);
  // Takes all but four bytes of the current chunk. Even the 24-byte clip rectangle then needs a
  // new chunk, and getting one needs an allocation.
  ASSERT_NE(Reserve(static_cast<uint32_t>(out_->current->end - out_->current->cursor) - 4),
            nullptr);
  // Only EXPECT is used until allocations work again, because an ASSERT would return and skip the
  // line that turns the failure off.
  platform::test::FailAllAllocations(true);
  EXPECT_EQ(GrSetupClip(pdev_, rect.get(), nullptr), kGrClipFailed);
  EXPECT_EQ(GrSetupClip(pdev_, complex.get(), nullptr), kGrClipFailed);
  EXPECT_EQ(Fill(p.get(), rect.get()), FALSE);
  platform::test::FailAllAllocations(false);
  // If the failed clip were marked as cached, the retry below would take it as already written and
  // draw without it.
  EXPECT_EQ(pdev_->clip_cache->valid, 0u) << "nothing was cached";
  // The same clip is written when the stream has room again.
  ASSERT_EQ(Fill(p.get(), rect.get()), TRUE);
  EXPECT_EQ(Only(Records(), kGrOpRect).size(), 1u);
}

TEST_F(GrPathsTest, SpanListsOfAComplexClip) {
  struct Case {
    const char* name;
    RECTL target;
    std::vector<uint8_t> flags;
  };
  // The first record carries 0x02 and the last 0x0C, with 0x10 added for 32-bit entries. The
  // second target's right edge, 0x8000 or 32,768, is one more than a signed 16-bit value can hold.
  const Case cases[] = {
      {"16-bit entries", {0, 0, 100, 2500}, {0x02, 0x0C}},
      {"32-bit entries", {0, 0, 0x8000, 2500}, {0x12, 0x1C}},
  };
  // One rectangle 2500 rows high: one span a row.
  ClipPtr clip = Clip(Region::FromRect({3, 0, 9, 2500}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewPage();
    ASSERT_NE(GrFillClipSpans(pdev_, clip.get(), c.target), nullptr);
    const auto spans = Only(Records(), kGrOpSpanList);
    ASSERT_EQ(spans.size(), c.flags.size());
    for (size_t i = 0; i < spans.size(); ++i) EXPECT_EQ(F(spans[i], "flags"), c.flags[i]) << i;
    // The 2,500 rows are cut after 2,000 entries, which leaves 500 for the second record.
    EXPECT_EQ(F(spans[0], "entries"), 2000);
    EXPECT_EQ(F(spans[1], "entries"), 500);
    EXPECT_EQ(F(spans[1], "right"), c.target.right);
    // Entry 2001: y 2000, x from 3 to 8 inclusive.
    EXPECT_EQ(spans[1].values[0], 2000);
    EXPECT_EQ(spans[1].values[1], 3);
    // Region edges exclude the right side but span entries include it, so a rectangle ending at 9
    // gives 8.
    EXPECT_EQ(spans[1].values[2], 8);
  }
  // A lone record is first and last; an empty region writes nothing.
  NewPage();
  ClipPtr small = Clip(Rects({{0, 0, 4, 2}, {6, 5, 8, 6}}));
  ASSERT_NE(GrFillClipSpans(pdev_, small.get(), RECTL{0, 0, 10, 10}), nullptr);
  Region none;
  ClipPtr empty = Clip(none);
  // Runs on the same page as the small clip, so the single record found below also shows that the
  // empty region added none.
  EXPECT_EQ(GrFillClipSpans(pdev_, empty.get(), RECTL{0, 0, 10, 10}), nullptr);
  const auto spans = Only(Records(), kGrOpSpanList);
  ASSERT_EQ(spans.size(), 1u);
  // A lone record has the 0x02 seen on a first record and the 0x08 seen on a last one.
  EXPECT_EQ(F(spans[0], "flags"), 0x0A);
  // Triples of row, first x and last x. The rectangle 0, 0, 4, 2 gives rows 0 and 1 from 0 to 3,
  // and 6, 5, 8, 6 gives row 5 from 6 to 7.
  EXPECT_EQ(spans[0].values, (std::vector<int64_t>{0, 0, 3, 1, 0, 3, 5, 6, 7}));
  // Zero entries are refused directly by the emitter too.
  EXPECT_EQ(GrEmitSpanList(out_, 0, 0x0A, RECTL{}, nullptr), nullptr);
}

TEST_F(GrPathsTest, PensThePrinterCannotDrawAreRefused) {
  PathPtr p = Polygons({Box(0, 0, 10, 10)});
  BRUSHOBJ pattern_pen{kBrushNotSolid, nullptr, 0};
  EXPECT_EQ(Stroke(p.get(), nullptr, nullptr, &pattern_pen), FALSE);
  // The line attributes only point to this array, so it has to outlive the stroke call.
  FLOAT_LONG style[2];
  style[0].e = 4.0f;
  style[1].e = 4.0f;
  LINEATTRS styled{};
  styled.fl = LA_GEOMETRIC;
  styled.elWidth.e = 3.0f;
  styled.cstyle = 2;
  styled.pstyle = style;
  EXPECT_EQ(Stroke(p.get(), &styled), FALSE) << "styled and wider than one pixel";
  // Doubles y and leaves x alone, so a round pen of width 3 would have no single width on the
  // device.
  XFORMOBJ* stretched = platform::gdi::CreateXform(XFORML{1, 0, 0, 2, 0, 0});
  LINEATTRS wide{};
  wide.fl = LA_GEOMETRIC;
  wide.elWidth.e = 3.0f;
  EXPECT_EQ(Stroke(p.get(), &wide, stretched), FALSE) << "non-uniform scale";
  platform::gdi::DeleteXform(stretched);
  // No record of any kind may appear, so the pen has to be refused before any colour or brush
  // state is written.
  EXPECT_TRUE(Records().empty()) << "nothing written";
}

TEST_F(GrPathsTest, AnswersOfTheEntries) {
  PathPtr p = Polygons({Box(0, 0, 10, 10)});
  // No brush: the brush cannot be set up.
  SetLastError(0);
  // DDI_ERROR is all bits set, which differs from both TRUE and FALSE, so this answer can be told
  // from a plain failure.
  EXPECT_EQ(DrvFillPath(&so_, p.get(), nullptr, nullptr, nullptr, R2_COPYPEN, 0),
            static_cast<BOOL>(DDI_ERROR));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // With this set the call reports success, and the check at the end shows that no path was
  // written.
  pdev_->skip_drawing = 1;
  EXPECT_EQ(Fill(p.get()), TRUE);
  pdev_->skip_drawing = 0;
  // A failed output answers FALSE, not DDI_ERROR, because the device state itself is still valid.
  pdev_->flags |= kGrFlagOutputFailed;
  EXPECT_EQ(Fill(p.get()), FALSE);
  EXPECT_EQ(Stroke(p.get()), FALSE);
  pdev_->flags &= ~kGrFlagOutputFailed;
  pdev_->magic = 0;
  // Clears the code left by the earlier failure, so the value read below can only come from this
  // call.
  SetLastError(0);
  EXPECT_EQ(Stroke(p.get()), static_cast<BOOL>(DDI_ERROR));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DrvStrokeAndFillPath(&so_, p.get(), nullptr, nullptr, &pen_, &cosmetic_, &solid_,
                                 nullptr, R2_COPYPEN, 0),
            static_cast<BOOL>(DDI_ERROR));
  // Has to be restored before the page is ended and the fixture torn down, since both still work
  // with this state.
  pdev_->magic = kGrPdevMagic;
  EXPECT_TRUE(Paths(Records()).empty());
}

TEST_F(GrPathsTest, StrokeAndFill) {
  PathPtr p = Polygons({Box(0, 0, 10, 10)});
  ASSERT_EQ(DrvStrokeAndFillPath(&so_, p.get(), nullptr, nullptr, &pen_, &cosmetic_, &solid_,
                                 nullptr, R2_COPYPEN | R2_COPYPEN << 8, FP_WINDINGMODE),
            TRUE);
  const auto all = Records();
  const auto paths = Paths(all);
  ASSERT_EQ(paths.size(), 1u);
  // One record carries both operations, so the path data is not written twice.
  EXPECT_EQ(F(paths[0], "mode"), kGrPathStrokeFillWinding);
  const auto colors = Only(all, kGrOpBrushColor);
  ASSERT_FALSE(colors.empty());
  EXPECT_NE(colors.back().bytes[kGrColorFlagsOffset] & kGrColorThird, 0) << "the pen colour";
}

TEST_F(GrPathsTest, PathFitsRecordsFollowsTheLargePathSwitch) {
  PATHOBJ big{0, 6000};
  PATHOBJ small{0, 5000};
  // With the switch off, 6,000 curves are accepted. With it on, the limit lies somewhere from
  // 5,000 up to just under 6,000.
  EXPECT_TRUE(GrPathFitsRecords(pdev_, &big));
  pdev_->large_path = 1;
  EXPECT_FALSE(GrPathFitsRecords(pdev_, &big));
  EXPECT_TRUE(GrPathFitsRecords(pdev_, &small));
}

// The engine's fallbacks on a real device surface: the engine reads the
// surface through the module's DrvCopyBits first, which shows the call.
class GrPathFallbacks : public gr_test::DeviceStreamTest {
 protected:
  void SetUp() override {
    DeviceStreamTest::SetUp();
    BeginPage();
    // Cleared after the page has begun, so calls made during setup cannot count as a fallback of
    // the test.
    platform::gdi::test::ClearFallbackCalls();
  }
  // Looks at the calls recorded since the last clear, so a test that checks two draws in turn must
  // clear in between.
  bool Fell(const char* call) {
    for (const auto& c : platform::gdi::test::FallbackCalls())
      if (c.call == call) return true;
    return false;
  }
  BRUSHOBJ pen_{0x0000FF, nullptr, 0};
};

TEST_F(GrPathFallbacks, LargePathsGoToTheEngineForGeometricPensOnly) {
  pdev_->large_path = 1;
  PathPtr p(platform::gdi::CreatePath());
  ASSERT_TRUE(platform::gdi::PathMoveTo(p.get(), {0, 0}));
  // 6,000 lines over 60 rows of 100 positions, more than the large-path switch lets through.
  for (int i = 1; i <= 6000; ++i)
    ASSERT_TRUE(platform::gdi::PathLineTo(p.get(), {(i % 100) * kOne, (i / 100) * kOne}));
  LINEATTRS cosmetic{};
  EXPECT_EQ(
      DrvStrokePath(surface_, p.get(), nullptr, nullptr, &pen_, nullptr, &cosmetic, R2_COPYPEN),
      TRUE);
  // Checked before the geometric stroke, because the list of calls keeps growing and could not
  // tell the two apart afterwards.
  EXPECT_FALSE(Fell("EngStrokePath"));
  LINEATTRS geometric{};
  geometric.fl = LA_GEOMETRIC;
  geometric.elWidth.e = 2.0f;
  DrvStrokePath(surface_, p.get(), nullptr, nullptr, &pen_, nullptr, &geometric, R2_COPYPEN);
  EXPECT_TRUE(Fell("EngStrokePath"));
  const job_reader::Job job = EndPageAndRead();
  const auto paths = job.Find(1, kGrOpPathLines);
  ASSERT_EQ(paths.size(), 1u) << "only the cosmetic stroke became a record";
  EXPECT_EQ(F(*paths[0], "lines"), 6000);
}

// A pattern fill goes as a fill, then a stroke.
TEST_F(GrPathFallbacks, PatternFillIsFilledThenStroked) {
  PathPtr p = Polygons({Box(0, 0, 10, 10)});
  platform::gdi::BrushSpec spec;
  // The hatch brush is made for the device's own surface, the one the call draws on.
  spec.target = device_->surface();
  spec.hatch = HS_CROSS;
  BRUSHOBJ* hatch = platform::gdi::CreateBrush(spec);
  LINEATTRS cosmetic{};
  EXPECT_EQ(DrvStrokeAndFillPath(surface_, p.get(), nullptr, nullptr, &pen_, &cosmetic, hatch,
                                 nullptr, R2_COPYPEN | R2_COPYPEN << 8, 0),
            TRUE);
  platform::gdi::DeleteBrush(hatch);
  const auto job = EndPageAndRead();
  const auto paths = job.Find(1, kGrOpPathLines);
  ASSERT_EQ(paths.size(), 2u);
  // The fill comes first in the stream, so the outline is drawn over it and not covered by it.
  EXPECT_EQ(F(*paths[0], "mode"), kGrPathFillAlternate);
  EXPECT_EQ(F(*paths[1], "mode"), kGrPathStroke);
  EXPECT_EQ(job.Count(1, kGrOpPattern), 2u) << "the hatch, then the pen's solid brush";
}

// A quarter turn averages the axes to nothing; the engine still strokes
// the pen instead of the stroke being lost.
TEST_F(GrPathFallbacks, RotatedGeometricPenIsStrokedByTheEngine) {
  PathPtr p = Polygons({Box(0, 0, 10, 10)});
  // Both diagonal terms of a quarter turn are 0, so an average of them scales the width of 4 to 0.
  XFORMOBJ* turn = platform::gdi::CreateXform(XFORML{0, 1, -1, 0, 0, 0});
  LINEATTRS geometric{};
  geometric.fl = LA_GEOMETRIC;
  geometric.elWidth.e = 4.0f;
  DrvStrokePath(surface_, p.get(), nullptr, turn, &pen_, nullptr, &geometric, R2_COPYPEN);
  EXPECT_TRUE(Fell("EngStrokePath"));
  // Without this the check after the next call would pass on the entry left by the plain stroke.
  platform::gdi::test::ClearFallbackCalls();
  BRUSHOBJ fill{0x00FF00, nullptr, 0};
  DrvStrokeAndFillPath(surface_, p.get(), nullptr, turn, &pen_, &geometric, &fill, nullptr,
                       R2_COPYPEN, 0);
  EXPECT_TRUE(Fell("EngStrokePath"));
  platform::gdi::DeleteXform(turn);
  const auto job = EndPageAndRead();
  const auto fills = job.Find(1, kGrOpPathLines);
  // The engine's stroke adds no line record, so the fill is the only one on the page.
  ASSERT_EQ(fills.size(), 1u) << "the fill of the stroke-and-fill stays a record";
  EXPECT_EQ(F(*fills[0], "mode"), kGrPathFillAlternate);
}

}  // namespace
