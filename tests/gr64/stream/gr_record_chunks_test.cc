// Record chunks, their flush as 0xF5 blocks, and the write path.
#include "gr64/stream/gr_record_chunks.h"

#include <gtest/gtest.h>

#include "tests/gr64/gr_stream_fixture.h"

namespace {

using gr_test::RecordBlockLengths;
using gr_test::StreamTest;

class GrRecordChunks : public StreamTest {};

size_t PayloadOf(const GrRecordChunk* chunk) {
  return static_cast<size_t>(chunk->end - reinterpret_cast<const BYTE*>(chunk + 1));
}

TEST_F(GrRecordChunks, ARecordEndingAtTheChunkEndOpensAChunkOfWholeGranules) {
  struct Case {
    const char* name;
    uint32_t size;
    size_t new_payload;  // 0: the record fits the inline chunk
  } cases[] = {
      {.name = "one word short of the end fits", .size = 10236, .new_payload = 0},
      {.name = "ending exactly at the end", .size = 10240, .new_payload = 10240},
      {.name = "one byte past a granule", .size = 10241, .new_payload = 20480},
      {.name = "three granules", .size = 30720, .new_payload = 30720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrResetRecordChunks(out_);
    BYTE* r = GrAllocRecord(out_, c.size);
    ASSERT_NE(r, nullptr);
    if (c.new_payload == 0) {
      EXPECT_EQ(out_->current, out_->head);
      EXPECT_EQ(r, out_->inline_chunk.payload);
    } else {
      ASSERT_EQ(out_->head->next, out_->current);
      EXPECT_EQ(PayloadOf(out_->current), c.new_payload);
      EXPECT_EQ(r, reinterpret_cast<BYTE*>(out_->current + 1));
    }
    EXPECT_EQ(out_->buffered_bytes, c.size);
    EXPECT_EQ(out_->record_count, 1);
    GrFreeRecordChunks(out_);
  }
  GrResetRecordChunks(out_);
}

// Past 1 MiB buffered, the next record that needs a chunk flushes first;
// records that still fit do not. Records are whole words, so "past 1 MiB" is
// 1 MiB + 4 here.
TEST_F(GrRecordChunks, AFlushComesOnlyWhenANewChunkIsNeededPastOneMebibyte) {
  BeginPage();  // the start-page record: 16 bytes
  const size_t head = fake_.bytes.size();
  ASSERT_NE(Reserve(kGrRecordFlushBytes - 16), nullptr);  // exactly 1 MiB buffered
  ASSERT_NE(Reserve(8000), nullptr);                      // new chunk, no flush
  EXPECT_EQ(fake_.bytes.size(), head);
  ASSERT_NE(Reserve(4), nullptr);  // fits the chunk: no flush
  EXPECT_EQ(fake_.bytes.size(), head);
  ASSERT_NE(Reserve(10240), nullptr);  // needs a chunk with 1 MiB + 8004 buffered
  EXPECT_GT(fake_.bytes.size(), head);
  EXPECT_EQ(out_->buffered_bytes, 10240u);
  const job_reader::Job job = EndPageAndRead();
  // The inline chunk emptied by the flush is written as an empty block; the
  // 10240-byte record filled its chunk, so the end-page record has its own.
  EXPECT_EQ(RecordBlockLengths(fake_.bytes),
            (std::vector<uint32_t>{16, kGrRecordFlushBytes - 16, 8004, 0, 10240, 4}));
  EXPECT_EQ(job.Count(1, kGrOpClipReset), (kGrRecordFlushBytes - 16 + 8004 + 10240) / 4);
}

TEST_F(GrRecordChunks, WritesReachTheLibraryInPiecesOfAtMost4096Bytes) {
  BeginPage();
  ASSERT_NE(Reserve(10240), nullptr);
  fake_.pieces.clear();
  fake_.bytes.clear();
  ASSERT_TRUE(GrFlushRecords(out_));
  // Inline chunk: header, 16 bytes; the second chunk: header, 10240 bytes.
  EXPECT_EQ(fake_.pieces, (std::vector<DWORD>{8, 16, 8, 4096, 4096, 2048}));
  EXPECT_EQ(fake_.bytes.size(), 8u + 16 + 8 + 10240);
}

TEST_F(GrRecordChunks, ARefusedOrShortWriteSetsTheFailedFlagAndFails) {
  struct Case {
    const char* name;
    int refuse_call, short_call;
    size_t calls;  // the write stops at the failing piece
  } cases[] = {
      {.name = "4095 of 4096 written", .refuse_call = -1, .short_call = 1, .calls = 2},
      {.name = "the write function fails", .refuse_call = 2, .short_call = -1, .calls = 3},
  };
  std::vector<BYTE> data(3 * kGrWritePieceMax, 0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_ = {};
    fake_.refuse_call = c.refuse_call;
    fake_.short_call = c.short_call;
    pdev_->flags = 0;
    EXPECT_FALSE(GrWriteOutput(out_, data.data(), data.size()));
    EXPECT_EQ(pdev_->flags & kGrFlagOutputFailed, kGrFlagOutputFailed);
    EXPECT_EQ(fake_.pieces.size(), c.calls);
  }
}

TEST_F(GrRecordChunks, WithoutALibraryOrWriteFunctionEveryWriteSucceedsAndNothingLeaves) {
  for (int unbound = 0; unbound < 2; ++unbound) {
    SCOPED_TRACE(unbound == 0 ? "no library" : "no write function");
    if (unbound == 0) out_->library = nullptr;
    if (unbound == 1) out_->write = nullptr;
    BeginPage();
    ASSERT_NE(Reserve(20000), nullptr);
    EXPECT_TRUE(GrFlushRecords(out_));
    EXPECT_TRUE(GrWritePageEndBlock(out_, nullptr));
    EXPECT_TRUE(fake_.pieces.empty());
    EXPECT_EQ(pdev_->flags & kGrFlagOutputFailed, 0u);
    BindLibrary();
  }
}

TEST_F(GrRecordChunks, ThePassThroughFirstPageWritesNoRecordBlocks) {
  pdev_->pass_through = 1;
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    pdev_->page_count = page;
    fake_ = {};
    ASSERT_NE(Reserve(8), nullptr);
    EXPECT_TRUE(GrFlushRecords(out_));
    EXPECT_EQ(RecordBlockLengths(fake_.bytes).size(), page == 1 ? 0u : 1u);
    // Flushed either way.
    EXPECT_EQ(out_->buffered_bytes, 0u);
  }
}

TEST_F(GrRecordChunks, AChunkThatCannotBeHadOrAFailedFlushGivesNull) {
  // The pool has nothing to give: the inline chunk still takes records.
  platform::test::FailAllAllocations(true);
  EXPECT_NE(Reserve(10236), nullptr);
  EXPECT_EQ(GrAllocRecord(out_, 4), nullptr);
  platform::test::FailAllAllocations(false);
  EXPECT_EQ(out_->buffered_bytes, 10236u);
  EXPECT_EQ(out_->record_count, 1);

  // Past 1 MiB, a flush that fails fails the reservation.
  ASSERT_NE(Reserve(kGrRecordFlushBytes), nullptr);
  fake_.refuse_call = 0;
  EXPECT_EQ(GrAllocRecord(out_, 10240), nullptr);
  EXPECT_EQ(pdev_->flags & kGrFlagOutputFailed, kGrFlagOutputFailed);
}

TEST_F(GrRecordChunks, BeforeAnyPageThereIsNowhereToPutARecord) {
  out_->current = nullptr;
  EXPECT_EQ(GrAllocRecord(out_, 4), nullptr);
}

TEST_F(GrRecordChunks, TrimGivesBackTheTailButNotTheBufferedCount) {
  BYTE* r = GrAllocRecord(out_, 40);
  ASSERT_NE(r, nullptr);
  GrTrimRecord(out_, r + 10);
  EXPECT_EQ(out_->current->cursor, r + 12);
  EXPECT_EQ(GrAllocRecord(out_, 4), r + 12);
  EXPECT_EQ(out_->buffered_bytes, 44u);
}

TEST_F(GrRecordChunks, FlushingFreesEveryPoolChunk) {
  const size_t before = platform::test::LiveAllocationCount();
  ASSERT_NE(Reserve(20000), nullptr);
  ASSERT_NE(Reserve(30000), nullptr);
  EXPECT_EQ(platform::test::LiveAllocationCount(), before + 2);
  EXPECT_TRUE(GrFlushRecords(out_));
  EXPECT_EQ(platform::test::LiveAllocationCount(), before);
  EXPECT_EQ(out_->current, out_->head);
  EXPECT_EQ(out_->head->next, nullptr);
  // Nothing buffered: nothing written.
  fake_ = {};
  EXPECT_TRUE(GrFlushRecords(out_));
  EXPECT_TRUE(fake_.pieces.empty());
}

}  // namespace
