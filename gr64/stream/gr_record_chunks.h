// The job stream's record chunks and its one write path.
//
// Drawing records are reserved in the chunks of the device's output context
// (GrOutputContext, gr64/base/gr_pdev.h) and leave the module as 0xF5 blocks
// (common/format/job_stream_format.h), one a chunk, when a record needs a
// new chunk while more than kGrRecordFlushBytes are buffered, and when the
// caller flushes (page end, pass-through data, device reset). Every byte of
// the stream, blocks and raw data alike, goes through GrWriteOutput.
//
// Chunks: the inline chunk of the context holds kGrInlineChunkBytes; a
// further chunk comes from the device's pool, its payload the smallest
// multiple of kGrRecordChunkGranule that holds the record that opened it.
//
// A failed or short write sets kGrFlagOutputFailed on the owning state;
// from then on the drawing entries fail. Not thread-safe: one output context
// per device state, used by one engine thread at a time.
#ifndef GR64_STREAM_GR_RECORD_CHUNKS_H_
#define GR64_STREAM_GR_RECORD_CHUNKS_H_

#include <cstddef>
#include <cstdint>

#include "gr64/base/gr_pdev.h"
#include "platform/base/win_types.h"

// The largest piece handed to the write function in one call.
inline constexpr uint32_t kGrWritePieceMax = 4096;

// The inline chunk becomes the only chunk, empty; nothing buffered.
void GrResetRecordChunks(GrOutputContext* out);

// `size` bytes for a record (callers pass multiples of 4), or null when a
// new chunk is needed and cannot be had (pool exhausted, the flush before it
// failed) or the buffered count would pass 32 bits. A record that would end
// exactly at the current chunk's end does not fit it.
BYTE* GrAllocRecord(GrOutputContext* out, uint32_t size);

// Gives back the spare tail of the last reservation: the current chunk's
// cursor moves to `end` (inside the last reservation) rounded up to 4. The
// buffered count stays.
void GrTrimRecord(GrOutputContext* out, BYTE* end);

// Returns every chunk after the inline one to the pool. The list is left
// as it was; GrResetRecordChunks follows.
void GrFreeRecordChunks(GrOutputContext* out);

// Writes every chunk from the head as an 0xF5 block (an empty chunk as an
// empty block). Nothing on the first page of a pass-through job.
BOOL GrWriteRecordChunks(GrOutputContext* out);

// Writes the buffered records, then frees and resets the chunks whatever the
// write gave. TRUE at once when nothing is buffered.
BOOL GrFlushRecords(GrOutputContext* out);

// Writes `count` bytes in pieces of at most kGrWritePieceMax. Without a
// library or a write function the bytes are dropped and count as written.
// A piece the write function refuses or takes short of sets the output-failed
// flag and fails.
BOOL GrWriteOutput(GrOutputContext* out, const void* bytes, size_t count);

// Where a record begins, taken right after its first reservation (`record`,
// `size` bytes, just returned by GrAllocRecord), so that a record written
// in several reservations can be taken back when a later one fails.
struct GrRecordMark {
  GrRecordChunk* chunk;
  BYTE* cursor;
  uint32_t buffered_bytes;
  int32_t record_count;
  uint32_t flush_count;
};
GrRecordMark GrMarkRecord(const GrOutputContext* out, BYTE* record, uint32_t size);
// Takes back everything reserved since `mark`: the chunks opened since are
// freed and the cursor returns to the record's start. When a flush has
// written part of the record already, the stream cannot be mended: the
// output-failed flag is set instead, so no block whose record length lies
// is followed by more records.
void GrRollBackRecord(GrOutputContext* out, const GrRecordMark& mark);

#endif  // GR64_STREAM_GR_RECORD_CHUNKS_H_
