// The text blocks of the job stream: job start (0xF3), page start (0xF4,
// followed by the empty 0xF0 block) and page end (0xF1), each built from a
// template callback in two passes through one GrTextWriter
// (gr64/stream/gr_text_writer.h): measure, then fill a buffer of the measured size.
//
// Not thread-safe: one device state's output context at a time.
#ifndef GR64_STREAM_GR_OUTPUT_BLOCKS_H_
#define GR64_STREAM_GR_OUTPUT_BLOCKS_H_

#include <cstdint>

#include "gr64/base/gr_pdev.h"
#include "platform/base/win_types.h"

struct StgContext;

// A template callback: (settings context, flag, buffer or null, out length)
// -> negative on failure. Flag 0 or no buffer: measure, storing the byte
// count. Otherwise fill `buffer`, whose capacity is `flag` bytes (the
// measured length), through a GrTextWriter of that capacity, storing the
// bytes written.
using GrTemplateCallback = int (*)(StgContext* ctx, int flag, BYTE* buffer, uint32_t* length);

// Measures, fills and writes one block of `tag`. FALSE, nothing written,
// when a pass fails, the fill's length differs from the measured one, or
// the buffer cannot be had; FALSE when the write fails. A template without
// text still gives a block of length 0.
BOOL GrWriteCommandBlock(GrOutputContext* out, StgContext* ctx, uint8_t tag,
                         GrTemplateCallback callback);

// The description's job-start, page-start (then the empty 0xF0 block) and
// page-end text. Until the command templates exist these texts are empty.
BOOL GrWriteJobStartBlock(GrOutputContext* out, StgContext* ctx);
BOOL GrWritePageStartBlock(GrOutputContext* out, StgContext* ctx);
BOOL GrWritePageEndBlock(GrOutputContext* out, StgContext* ctx);

// The pattern-origin step of the pattern cache: switched off, it writes
// nothing and succeeds.
BOOL GrWritePatternOrigin(const GrRealizedBrush* brush);

#endif  // GR64_STREAM_GR_OUTPUT_BLOCKS_H_
