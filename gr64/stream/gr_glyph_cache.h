// Downloaded glyphs of the page and the run-length code their bitmaps go
// in. The cache is the device state's glyph hash: 1024 chains of nodes from
// the device pool, keyed by font number, download generation and code; it
// is emptied at every page end and when memory runs short, and each
// emptying counts the generation up, so no glyph from before matches.
//
// Not thread-safe: one device state, one engine thread at a time.
#ifndef GR64_STREAM_GR_GLYPH_CACHE_H_
#define GR64_STREAM_GR_GLYPH_CACHE_H_

#include <cstddef>
#include <cstdint>

#include "gr64/base/gr_pdev.h"
#include "platform/base/win_types.h"

struct GrGlyphNode {
  uint32_t font_number;
  uint16_t generation;
  uint16_t code;
  GrGlyphNode* next;
  uint8_t glyph_index_mode;  // 2, or 3 for glyph indices
};

// (font number + generation + code) & 0x3FF, the sum taken in 32 bits.
uint32_t GrGlyphHashIndex(const GrPdev* pdev, uint32_t font_number, uint16_t generation,
                          uint16_t code);
// TRUE when the bucket holds the glyph; FALSE also for an index past the
// table.
BOOL GrGlyphHashFind(const GrPdev* pdev, uint32_t index, uint32_t font_number, uint16_t generation,
                     uint16_t code, uint8_t glyph_index_mode);
// Appends the glyph to its bucket's chain; null for an index past the table
// or when the pool has no node.
GrGlyphNode* GrGlyphHashInsert(GrPdev* pdev, uint32_t index, uint32_t font_number,
                               uint16_t generation, uint16_t code, uint8_t glyph_index_mode);
// Gives every node back to the pool, empties every bucket and counts the
// download generation up. TRUE.
BOOL GrClearGlyphHash(GrPdev* pdev);

// The run-length code of `length` bytes into `out` (capacity bytes): the
// code's length, or -1 as soon as it would not fit. Zero bytes at the end
// are not coded, so an all-zero input codes to 0 bytes.
int64_t GrRunLengthEncode(const BYTE* data, size_t length, BYTE* out, size_t capacity);
// The glyph's code length, or 0 when the glyph is to go raw (the code did
// not fit or is empty).
uint32_t GrCompressGlyph(GrPdev* pdev, const BYTE* bits, BYTE* out, size_t capacity, uint32_t rows,
                         uint32_t row_bytes);

#endif  // GR64_STREAM_GR_GLYPH_CACHE_H_
