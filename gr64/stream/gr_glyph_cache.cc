/*
 * Records a device's glyphs in a chained hash table and run-length codes glyph bitmaps. A caller
 * gets a bucket from GrGlyphHashIndex, searches it with GrGlyphHashFind and adds a node on a miss;
 * GrClearGlyphHash returns the nodes to the device's pool and moves the download generation on.
 * The coder keeps no state between calls: it writes units of a zero run followed by a repeat or a
 * literal into the caller's buffer.
 */
#include "gr64/stream/gr_glyph_cache.h"

#include <cstring>

#include "common/format/job_stream_format.h"

uint32_t GrGlyphHashIndex(const GrPdev* /*pdev*/, uint32_t font_number, uint16_t generation,
                          uint16_t code) {
  // The mask needs a power-of-two bucket count. The glyph index mode is left out, so both modes of
  // a glyph share a bucket and the search must compare it.
  return (font_number + generation + code) & (kGrGlyphHashBuckets - 1);
}

BOOL GrGlyphHashFind(const GrPdev* pdev, uint32_t index, uint32_t font_number, uint16_t generation,
                     uint16_t code, uint8_t glyph_index_mode) {
  if (index >= kGrGlyphHashBuckets) return FALSE;
  for (const GrGlyphNode* n = pdev->glyph_hash[index]; n != nullptr; n = n->next) {
    if (n->font_number == font_number && n->generation == generation && n->code == code &&
        n->glyph_index_mode == glyph_index_mode)
      return TRUE;
  }
  return FALSE;
}

GrGlyphNode* GrGlyphHashInsert(GrPdev* pdev, uint32_t index, uint32_t font_number,
                               uint16_t generation, uint16_t code, uint8_t glyph_index_mode) {
  // No search is made for an equal node, so the caller looks first or the chain gets a duplicate.
  if (index >= kGrGlyphHashBuckets) return nullptr;
  auto* node = static_cast<GrGlyphNode*>(GrPoolAlloc(pdev->pool, sizeof(GrGlyphNode)));
  if (node == nullptr) return nullptr;
  *node = GrGlyphNode{font_number, generation, code, nullptr, glyph_index_mode};
  // Walking the links themselves lets an empty bucket and the end of a chain take the same store.
  GrGlyphNode** tail = &pdev->glyph_hash[index];
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  return node;
}

BOOL GrClearGlyphHash(GrPdev* pdev) {
  for (GrGlyphNode*& bucket : pdev->glyph_hash) {
    while (bucket != nullptr) {
      GrGlyphNode* next = bucket->next;
      GrPoolFree(pdev->pool, bucket);
      bucket = next;
    }
  }
  ++pdev->download_generation;
  return TRUE;
}

namespace {

// Output of the coder: every byte refused once the capacity is reached.
struct CodeOut {
  BYTE* out;
  size_t capacity;
  size_t used = 0;
  bool Put(BYTE b) {
    if (used >= capacity) return false;
    out[used++] = b;
    return true;
  }
  // A field's extension: 255s and a final byte below 255.
  bool Extend(size_t rest) {
    // A rest of 300 gives 255, 45; a rest of 255 gives 255, 0, because the final byte marks the
    // end.
    for (; rest >= kGrRunExtensionMore; rest -= kGrRunExtensionMore)
      if (!Put(kGrRunExtensionMore)) return false;
    return Put(static_cast<BYTE>(rest));
  }
};

// Where a literal starting at s (not followed by a longer run of its own
// byte) ends: before a zero byte, at the end, before a run of four equal
// bytes, or before a run of exactly three equal bytes that a zero byte
// follows.
size_t LiteralEnd(const BYTE* d, size_t end, size_t s) {
  size_t run_start = s;
  size_t run_extra = 0;
  // In 5 6 7 7 7 7 the literal stops at index 2; in 5 7 7 7 0 it stops at index 1.
  for (size_t i = s + 1; i < end; ++i) {
    if (d[i] == 0) return i;
    if (d[i] == d[run_start]) {
      ++run_extra;
      if (run_extra == 3) return run_start;
      if (run_extra == 2 && i + 1 < end && d[i + 1] == 0) return run_start;
    } else {
      run_start = i;
      run_extra = 0;
    }
  }
  return end;
}

}  // namespace

// Gives -1 when the output does not fit; the buffer may then hold part of the code.
int64_t GrRunLengthEncode(const BYTE* data, size_t length, BYTE* out, size_t capacity) {
  CodeOut o{out, capacity};
  size_t q = 0;
  while (q < length) {
    const size_t zero_start = q;
    while (q < length && data[q] == 0) ++q;
    if (q == length) break;  // trailing zeros are not coded
    const size_t zeros = q - zero_start;
    const size_t s = q++;
    while (q < length && data[q] == data[s]) ++q;
    // Counts the bytes after the first, so 9 9 9 9 gives 3. For a literal, q is set again from s.
    const size_t n = q - s - 1;
    const bool repeat = n >= kGrRunRepeatBias;
    size_t value;
    if (repeat) {
      value = n - 1;  // the run's length less 2
    } else {
      q = LiteralEnd(data, length, s);
      value = q - s - kGrRunLiteralBias;
    }
    // A field at its maximum announces extension bytes, even when the rest is 0. Those for the
    // zeros come first, then those for the length, then the data.
    const size_t z_field = zeros < kGrRunZeroMax ? zeros : kGrRunZeroMax;
    const size_t v_field = value < kGrRunLengthMax ? value : kGrRunLengthMax;
    const BYTE head =
        static_cast<BYTE>((repeat ? kGrRunRepeat : 0) | (z_field << kGrRunZeroShift) | v_field);
    if (!o.Put(head)) return -1;
    if (z_field == kGrRunZeroMax && !o.Extend(zeros - kGrRunZeroMax)) return -1;
    if (v_field == kGrRunLengthMax && !o.Extend(value - kGrRunLengthMax)) return -1;
    if (repeat) {
      if (!o.Put(data[s])) return -1;
    } else {
      const size_t bytes = q - s;
      if (o.used + bytes > o.capacity) return -1;
      std::memcpy(o.out + o.used, data + s, bytes);
      o.used += bytes;
    }
  }
  return static_cast<int64_t>(o.used);
}

uint32_t GrCompressGlyph(GrPdev* /*pdev*/, const BYTE* bits, BYTE* out, size_t capacity,
                         uint32_t rows, uint32_t row_bytes) {
  const int64_t n = GrRunLengthEncode(bits, static_cast<size_t>(rows) * row_bytes, out, capacity);
  // 0 means either that the code did not fit or that the bitmap holds only zeros.
  return n < 0 ? 0 : static_cast<uint32_t>(n);
}
