/*
 * Frames template text as tagged blocks and sends them through the output context. Each block is
 * one pool buffer holding header and text, written in a single call, so its length is settled
 * before any byte goes out.
 */
#include "gr64/stream/gr_output_blocks.h"

#include <climits>

#include "common/format/job_stream_format.h"
#include "gr64/stream/gr_job_commands.h"
#include "gr64/stream/gr_record_chunks.h"

BOOL GrWriteCommandBlock(GrOutputContext* out, StgContext* ctx, uint8_t tag,
                         GrTemplateCallback callback) {
  uint32_t length = 0;
  if (callback(ctx, 0, nullptr, &length) < 0) return FALSE;
  // The measured length travels as the fill's int flag.
  if (length > static_cast<uint32_t>(INT_MAX)) return FALSE;
  auto* block = static_cast<BYTE*>(GrPoolAlloc(out->state->pool, kGrBlockHeaderSize + length));
  if (block == nullptr) return FALSE;
  block[kGrBlockTagOffset] = tag;
  block[1] = block[2] = block[3] = 0;
  // The length is stored low byte first: 300 (0x12C) becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i)
    block[kGrBlockLengthOffset + i] = static_cast<BYTE>(length >> (8 * i));
  uint32_t written = 0;
  // A measured length of 0 passes flag 0 again, which only measures; 0 matches 0 and a bare header
  // is written.
  BOOL ok = callback(ctx, static_cast<int>(length), block + kGrBlockHeaderSize, &written) >= 0 &&
            written == length;
  if (ok) ok = GrWriteOutput(out, block, kGrBlockHeaderSize + size_t{length});
  GrPoolFree(out->state->pool, block);
  return ok;
}

BOOL GrWriteJobStartBlock(GrOutputContext* out, StgContext* ctx) {
  return GrWriteCommandBlock(out, ctx, kGrBlockJobStart, GrJobStartCommands);
}

BOOL GrWritePageStartBlock(GrOutputContext* out, StgContext* ctx) {
  if (!GrWriteCommandBlock(out, ctx, kGrBlockPageStart, GrPageStartCommands)) return FALSE;
  // The other header bytes are zero-initialised, so the length field reads 0.
  const BYTE page_data[kGrBlockHeaderSize] = {kGrBlockPageData};
  return GrWriteOutput(out, page_data, sizeof(page_data));
}

BOOL GrWritePageEndBlock(GrOutputContext* out, StgContext* ctx) {
  return GrWriteCommandBlock(out, ctx, kGrBlockPageEnd, GrPageEndCommands);
}

BOOL GrWritePatternOrigin(const GrRealizedBrush*) { return TRUE; }
