/*
 * Hands out room for stream records from a linked list of chunks and later writes those chunks, in
 * list order, as length-prefixed blocks. A reservation is cut from the current chunk; when it does
 * not fit, buffered records may be flushed first and a pool chunk is linked at the tail.
 * Reserving, marking, trimming and rolling back share the context's current chunk, cursor and
 * counts, so a mark or trim has to follow its own reservation before another record is begun.
 * GrResetRecordChunks must run before the first reservation, and a flush ends the life of every
 * record pointer handed out before it.
 */
#include "gr64/stream/gr_record_chunks.h"

#include <cassert>

#include "common/format/job_stream_format.h"

namespace {

// The payload starts right behind the chunk head. The inline chunk's payload array must lie there
// too: its cursor is set from the array, while lengths are measured from here.
BYTE* PayloadOf(GrRecordChunk* chunk) { return reinterpret_cast<BYTE*>(chunk + 1); }

void SetOutputFailed(GrOutputContext* out) {
  if (out->state != nullptr) out->state->flags |= kGrFlagOutputFailed;
}

GrPool* PoolOf(const GrOutputContext* out) {
  return out->state != nullptr ? out->state->pool : nullptr;
}

// A pool chunk for a record of `size` bytes, linked behind the current one.
bool OpenChunk(GrOutputContext* out, uint32_t size) {
  // Rounds up to whole granules: a record of exactly one granule takes one, a single byte more
  // takes two, and size 0 still gets one.
  const uint64_t granules = size == 0 ? 1 : (uint64_t{size} - 1) / kGrRecordChunkGranule + 1;
  const uint64_t payload = granules * kGrRecordChunkGranule;
  void* block = GrPoolAlloc(PoolOf(out), sizeof(GrRecordChunk) + payload);
  if (block == nullptr) return false;
  auto* chunk = static_cast<GrRecordChunk*>(block);
  chunk->next = nullptr;
  chunk->cursor = PayloadOf(chunk);
  chunk->end = chunk->cursor + payload;
  out->current->next = chunk;
  out->current = chunk;
  return true;
}

// The buffered count is a u32 the flush rule reads: it must not wrap.
bool Countable(const GrOutputContext* out, uint32_t size) {
  return uint64_t{out->buffered_bytes} + size <= UINT32_MAX;
}

}  // namespace

void GrResetRecordChunks(GrOutputContext* out) {
  GrRecordChunk* chunk = &out->inline_chunk.head;
  chunk->next = nullptr;
  chunk->cursor = out->inline_chunk.payload;
  chunk->end = out->inline_chunk.payload + kGrInlineChunkBytes;
  out->head = chunk;
  out->current = chunk;
  out->buffered_bytes = 0;
  out->record_count = 0;
}

BYTE* GrAllocRecord(GrOutputContext* out, uint32_t size) {
  // No page has set the chunks up yet: there is nowhere to put a record.
  if (out->current == nullptr) return nullptr;
  GrRecordChunk* chunk = out->current;
  // A record ending exactly at the end does not fit.
  if (size >= static_cast<size_t>(chunk->end - chunk->cursor)) {
    // After this flush the inline chunk is current and empty, yet the record still gets a pool
    // chunk, so the next write begins with an empty block.
    if (out->buffered_bytes > kGrRecordFlushBytes && !GrFlushRecords(out)) return nullptr;
    if (!Countable(out, size) || !OpenChunk(out, size)) return nullptr;
    chunk = out->current;
  } else if (!Countable(out, size)) {
    return nullptr;
  }
  BYTE* record = chunk->cursor;
  chunk->cursor += size;
  out->buffered_bytes += size;
  out->record_count += 1;
  return record;
}

void GrTrimRecord(GrOutputContext* out, BYTE* end) {
  GrRecordChunk* chunk = out->current;
  // Counted from the payload start, so records stay on 4-byte steps within the block: 41 used
  // bytes move the cursor to 44.
  const size_t used = static_cast<size_t>(end - PayloadOf(chunk));
  BYTE* trimmed = PayloadOf(chunk) + (used + 3) / 4 * 4;
  assert(end >= PayloadOf(chunk) && trimmed <= chunk->cursor);
  chunk->cursor = trimmed;
}

void GrFreeRecordChunks(GrOutputContext* out) {
  GrRecordChunk* chunk = out->inline_chunk.head.next;
  while (chunk != nullptr) {
    GrRecordChunk* next = chunk->next;
    GrPoolFree(PoolOf(out), chunk);
    chunk = next;
  }
}

BOOL GrWriteRecordChunks(GrOutputContext* out) {
  // The first page of a pass-through job is the application's own data.
  if (out->state != nullptr && out->state->pass_through != 0 && out->state->page_count == 1)
    return TRUE;
  for (GrRecordChunk* chunk = out->head; chunk != nullptr; chunk = chunk->next) {
    // Measured to the cursor, not to the chunk's end, so the unused tail is never written.
    const uint32_t length = static_cast<uint32_t>(chunk->cursor - PayloadOf(chunk));
    BYTE header[kGrBlockHeaderSize] = {kGrBlockRecords};
    for (int i = 0; i < 4; ++i)
      header[kGrBlockLengthOffset + i] = static_cast<BYTE>(length >> (8 * i));
    if (!GrWriteOutput(out, header, sizeof(header))) return FALSE;
    if (!GrWriteOutput(out, PayloadOf(chunk), length)) return FALSE;
  }
  return TRUE;
}

BOOL GrFlushRecords(GrOutputContext* out) {
  if (out->buffered_bytes == 0) return TRUE;
  const BOOL written = GrWriteRecordChunks(out);
  GrFreeRecordChunks(out);
  GrResetRecordChunks(out);
  // Tells GrRollBackRecord that the chunk and cursor in an older mark no longer describe the list.
  out->flush_count += 1;
  return written;
}

BOOL GrWriteOutput(GrOutputContext* out, const void* bytes, size_t count) {
  const BYTE* at = static_cast<const BYTE*>(bytes);
  while (count > 0) {
    const DWORD piece = count < kGrWritePieceMax ? static_cast<DWORD>(count) : kGrWritePieceMax;
    if (out->library != nullptr && out->write != nullptr) {
      DWORD written = 0;
      // The write function's buffer is not const, but nothing writes to it.
      if (!out->write(out->output, const_cast<BYTE*>(at), piece, &written) || written != piece) {
        SetOutputFailed(out);
        return FALSE;
      }
    }
    at += piece;
    count -= piece;
  }
  return TRUE;
}

GrRecordMark GrMarkRecord(const GrOutputContext* out, BYTE* record, uint32_t size) {
  // The reservation is already in both counts, so it is taken out again to get the values from
  // before the record.
  return {out->current, record, out->buffered_bytes - size, out->record_count - 1,
          out->flush_count};
}

void GrRollBackRecord(GrOutputContext* out, const GrRecordMark& mark) {
  if (out->flush_count != mark.flush_count) {
    // The record's head has left: what is buffered is its tail.
    SetOutputFailed(out);
    GrFreeRecordChunks(out);
    GrResetRecordChunks(out);
    return;
  }
  GrRecordChunk* chunk = mark.chunk->next;
  while (chunk != nullptr) {
    GrRecordChunk* next = chunk->next;
    GrPoolFree(PoolOf(out), chunk);
    chunk = next;
  }
  // A chunk opened for the record itself stays linked and current; only the chunks behind it went
  // back to the pool.
  mark.chunk->next = nullptr;
  mark.chunk->cursor = mark.cursor;
  out->current = mark.chunk;
  out->buffered_bytes = mark.buffered_bytes;
  out->record_count = mark.record_count;
}
