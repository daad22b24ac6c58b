// Path reservations and the path-data writers, read back as a path record.
#include <gtest/gtest.h>

#include <vector>

#include "gr64/stream/gr_record_bytes.h"
#include "gr64/stream/gr_records.h"
#include "tests/gr64/gr_stream_fixture.h"

namespace {

using gr_test::StreamTest;

// Builds one path record by hand in the order the layout asks for: reserve, write segments behind
// a gap for their count, fill in count and header, trim at the real end. The page is then read
// back to check the decoded points. A second test covers reservations that must fail, and the
// glyph path buffer, which the caller frees itself.
class GrPathRecords : public StreamTest {};

// Fills a path record's header as the path encoder does.
void PutPathHeader(BYTE* r, uint8_t op, uint8_t mode, uint32_t length, uint32_t words) {
  GrPutHead(r, op, 0, mode, 0);
  GrPutU32(r, 4, length);
  for (int i = 0; i < 4; ++i) GrPutI32(r, 8 + 4 * i, i * 10);
  GrPutU32(r, 24, words);
}

TEST_F(GrPathRecords, LineAndCurveBatchesBecomeSubpathsMovedByTheOffset) {
  POINTFIX lines[] = {{16, 32}, {160, 32}, {160, 320}};
  POINTFIX curves[] = {{0, 0}, {1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
  const PATHDATA first{PD_BEGINSUBPATH, 3, lines};
  const PATHDATA more{PD_BEZIERS | PD_ENDSUBPATH | PD_CLOSEFIGURE, 6, curves};
  BeginPage();
  uint32_t reserved = 0;
  BYTE* r = GrAllocPathRecord(pdev_, 2, &reserved);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(reserved, 120u);
  BYTE* count_at = GrPathDataStart(pdev_, r);
  EXPECT_EQ(count_at, r + 28);
  BYTE* at = GrPutLineSegments(pdev_, count_at + 4, first, 0, 100, -100);
  EXPECT_EQ(at, count_at + 4 + 8 + 2 * 12);
  // Continues at the pointer the line writer returned, so both batches land in one subpath; no
  // second start point is written, and six points make two curves of 28 bytes.
  at = GrPutCurveSegments(pdev_, at, more, 100, -100);
  EXPECT_EQ(at, count_at + 4 + 8 + 2 * 12 + 2 * 28);
  GrPutU32(count_at, 0, 4);  // two lines, two curves
  const uint32_t length = static_cast<uint32_t>(at - r);
  // Three words cover the count and the start point, each line adds 3 and each curve 7: 23 words,
  // or 92 bytes, which with the 28-byte header give the length of 120.
  PutPathHeader(r, kGrOpPathCurves, 2 | kGrPathClosed, length, 3 + 2 * 3 + 2 * 7);
  GrTrimRecord(out_, at);
  const job_reader::Job job = EndPageAndRead();
  const auto paths = job.Find(1, kGrOpPathCurves);
  ASSERT_EQ(paths.size(), 1u);
  const job_reader::Record& p = *paths[0];
  EXPECT_EQ(p.length, 28u + 4 + 8 + 24 + 56);
  ASSERT_EQ(p.path.size(), 1u);
  // The offset is added without scaling: 16 + 100 = 116 and 32 - 100 = -68.
  EXPECT_EQ(p.path[0].x, 116);
  EXPECT_EQ(p.path[0].y, -68);
  ASSERT_EQ(p.path[0].segments.size(), 4u);
  EXPECT_EQ(p.path[0].segments[1].points[0], std::make_pair(260, 220));
  EXPECT_EQ(p.path[0].segments[2].type, 1u);
  EXPECT_EQ(p.path[0].segments[3].points,
            (std::vector<std::pair<int32_t, int32_t>>{{105, -94}, {107, -92}, {109, -90}}));
}

TEST_F(GrPathRecords, ReservationsThatWouldPassThirtyTwoBitsOrTheMemoryAreRefused) {
  uint32_t length = 7;
  EXPECT_EQ(GrAllocPathRecord(pdev_, 0xFFFFFFFF, &length), nullptr);
  // A refused reservation leaves the caller's length untouched.
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(GrAllocGlyphPathBuffer(pdev_, 0x7FFFFFFF, &length), nullptr);
  BYTE* buffer = GrAllocGlyphPathBuffer(pdev_, 3, &length);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(length, 136u);
  GrPoolFree(pdev_->pool, buffer);
  platform::test::FailAllAllocations(true);
  EXPECT_EQ(GrAllocGlyphPathBuffer(pdev_, 3, &length), nullptr);
}

}  // namespace
