// The record walker: every record's length by its opcode, every field by its
// offset, and the checks that a record holds what its counts say.
#include "tools/core/job_records.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/format/job_stream_format.h"

namespace job_reader {

// Turns one page's record bytes into Record entries. WalkRecords goes through the stream front to
// back: LengthOf finds how long the next record is, the record's bytes are copied, and the decoder
// DecoderOf picks checks them against the record's own counts and fills in the fields. Faults are
// found at offsets inside a record or the stream, and the pieces Append notes, in stream order,
// turn these into offsets in the job. One routine walks the glyph run-length code both for
// checking and for decoding, so the two take the same codes.
void RecordStream::Append(const uint8_t* data, size_t size, uint64_t file_offset) {
  pieces_.push_back({bytes_.size(), size, file_offset});
  bytes_.insert(bytes_.end(), data, data + size);
}

// Finds the piece that holds `pos`. With 10 bytes from offset 100 and then 20 from offset 200, pos
// 12 gives 202. A position at the stream's end, here 30, gives the byte just behind the last
// payload, 220, which is where missing bytes would have stood.
uint64_t RecordStream::FileOffset(size_t pos) const {
  for (const Piece& p : pieces_)
    if (pos >= p.start && pos < p.start + p.size) return p.file_offset + (pos - p.start);
  // Empty pieces are passed over, since no byte of the stream came from them; they serve only when
  // there is nothing else.
  for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it)
    if (it->size != 0) return it->file_offset + it->size;
  return pieces_.empty() ? 0 : pieces_.back().file_offset;
}

namespace {

// Rounds up to whole 4-byte words: 5 gives 8, 8 stays 8. It works in 64 bits, so a 32-bit length
// near its limit does not wrap to a small one.
constexpr uint64_t Up4(uint64_t n) { return (n + 3) / 4 * 4; }

// One record's bytes inside the stream; every read is inside the record
// because the decoders check the sizes first.
class View {
 public:
  View(const uint8_t* p, uint32_t size) : p_(p), size_(size) {}
  uint32_t size() const { return size_; }
  uint8_t u8(size_t off) const { return p_[off]; }
  // Multi-byte values are little-endian and built from single bytes, so a record's fields need no
  // alignment in memory.
  uint16_t u16(size_t off) const { return static_cast<uint16_t>(p_[off] | p_[off + 1] << 8); }
  int16_t i16(size_t off) const { return static_cast<int16_t>(u16(off)); }
  uint32_t u32(size_t off) const {
    return uint32_t{p_[off]} | uint32_t{p_[off + 1]} << 8 | uint32_t{p_[off + 2]} << 16 |
           uint32_t{p_[off + 3]} << 24;
  }
  int32_t i32(size_t off) const { return static_cast<int32_t>(u32(off)); }
  uint32_t u24(size_t off) const {
    return uint32_t{p_[off]} | uint32_t{p_[off + 1]} << 8 | uint32_t{p_[off + 2]} << 16;
  }
  const uint8_t* at(size_t off) const { return p_ + off; }

 private:
  const uint8_t* p_;
  uint32_t size_;
};

// A decoder's fault: the offset inside the record and why.
struct Fault {
  // Counted from the record's first byte; WalkRecords adds the record's place in the stream.
  size_t at = 0;
  std::string reason;
};

using Decoder = bool (*)(const View& v, Record* r, Fault* f);

// Returns false so that a decoder can note the fault and leave in one statement.
bool Failed(Fault* f, size_t at, std::string reason) {
  f->at = at;
  f->reason = std::move(reason);
  return false;
}

void Put(Record* r, const char* name, int64_t value) { r->fields.emplace_back(name, value); }

// The suffix keeps a second rectangle's names apart (left2, top2 and so on), because Record::Field
// returns the first field of a name and would hide the later one.
void PutRect(Record* r, const View& v, size_t off, const char* suffix = "") {
  static const char* const kNames[] = {"left", "top", "right", "bottom"};
  for (int i = 0; i < 4; ++i) Put(r, (std::string(kNames[i]) + suffix).c_str(), v.i32(off + 4 * i));
}

// Path data: subpaths of {u32 segment count, start point, segments} up to
// `end`; the word count must equal what was found.
bool WalkPathData(const View& v, size_t pos, size_t end, size_t words_at, Record* r, Fault* f) {
  uint64_t lines = 0, curves = 0;
  // The difference is unsigned, so the caller must have made sure that `pos` does not lie past
  // `end`. A subpath's head takes 12 bytes: the count, x and y.
  while (end - pos >= 12) {
    const size_t head = pos;
    Subpath s;
    const uint32_t count = v.u32(pos);
    s.x = v.i32(pos + 4);
    s.y = v.i32(pos + 8);
    pos += 12;
    // Each segment takes at least 12 bytes: a count past that is refused at
    // once. Curves take 28, so every segment still checks its own room.
    if (count > (end - pos) / 12)
      return Failed(f, head, "subpath of " + std::to_string(count) + " segments past the record");
    for (uint32_t i = 0; i < count; ++i) {
      // The type word alone is checked first, because only the type tells how many points must
      // follow.
      if (end - pos < 4) return Failed(f, pos, "segment past the record");
      Segment seg;
      seg.type = v.u32(pos);
      const size_t points = seg.type == kGrSegmentLine ? 1 : seg.type == kGrSegmentCurve ? 3 : 0;
      // An unknown type has no known size, so the walk could not find the next segment.
      if (points == 0) return Failed(f, pos, "unknown segment type " + std::to_string(seg.type));
      if (end - pos < 4 + 8 * points) return Failed(f, pos, "segment past the record");
      for (size_t k = 0; k < points; ++k)
        seg.points.emplace_back(v.i32(pos + 4 + 8 * k), v.i32(pos + 8 + 8 * k));
      (seg.type == kGrSegmentLine ? lines : curves) += 1;
      pos += 4 + 8 * points;
      s.segments.push_back(std::move(seg));
    }
    r->path.push_back(std::move(s));
  }
  // The record is fresh when its decoder runs, so r->path holds the subpaths of this walk alone.
  const uint64_t subpaths = r->path.size();
  // Several subpaths count one word more; that word may follow them.
  const size_t spare = end - pos;
  // Fewer than 12 bytes are left here. Nothing left is fine, and so is one word after two or more
  // subpaths; other leftovers mean a broken subpath.
  if (spare != 0 && !(spare == 4 && subpaths > 1))
    return Failed(f, pos, "path data ends inside a subpath");
  // Two subpaths with three lines and one curve must count two heads, three line segments, one
  // curve segment and the extra word. The extra word is counted whether or not it is present in
  // the data.
  const uint64_t expected = kGrSubpathHeadWords * subpaths + kGrLineSegmentWords * lines +
                            kGrCurveSegmentWords * curves +
                            (subpaths > 1 ? kGrMultiSubpathExtraWords : 0);
  if (v.u32(words_at) != expected)
    return Failed(f, words_at,
                  "word count " + std::to_string(v.u32(words_at)) +
                      " does not match the path data (" + std::to_string(expected) + ")");
  Put(r, "words", v.u32(words_at));
  Put(r, "subpaths", static_cast<int64_t>(subpaths));
  Put(r, "lines", static_cast<int64_t>(lines));
  Put(r, "curves", static_cast<int64_t>(curves));
  return true;
}

bool DecodeRect(const View& v, Record* r, Fault* f) {
  const uint8_t kind = v.u8(kGrRectKindOffset);
  // The kind byte settles the size, and with it whether a second rectangle follows.
  const uint32_t want =
      kind == kGrRectKindClip || kind == kGrRectKindShort ? kGrRectShortSize : kGrRectLongSize;
  if (v.size() != want)
    return Failed(f, kGrRecordLengthOffset,
                  "rectangle of kind " + std::to_string(kind) + " has length " +
                      std::to_string(v.size()) + ", not " + std::to_string(want));
  Put(r, "kind", kind);
  PutRect(r, v, kGrRectOffset);
  if (want == kGrRectLongSize) PutRect(r, v, kGrRectSecondOffset, "2");
  return true;
}

bool DecodePath(const View& v, Record* r, Fault* f) {
  // Without this test the unsigned `end - pos` in WalkPathData would wrap to a huge number and let
  // it read past the record.
  if (v.size() < kGrPathDataOffset)
    return Failed(f, kGrRecordLengthOffset, "path record too short");
  const uint8_t mode = v.u8(kGrPathModeOffset);
  Put(r, "mode", mode & kGrPathModeMask);
  Put(r, "closed", (mode & kGrPathClosed) != 0);
  Put(r, "multi", (mode & kGrPathSubpaths) != 0);
  PutRect(r, v, kGrPathBoundsOffset);
  return WalkPathData(v, kGrPathDataOffset, v.size(), kGrPathWordsOffset, r, f);
}

bool DecodeSpans(const View& v, Record* r, Fault* f) {
  if (v.size() < kGrSpanEntriesOffset)
    return Failed(f, kGrRecordLengthOffset, "span list too short");
  const uint8_t flags = v.u8(kGrSpanFlagsOffset);
  const uint32_t entry = (flags & kGrSpanWide) ? kGrSpanWideEntrySize : kGrSpanEntrySize;
  // The record stores no count, so it is derived from the length. Rounding that many entries up to
  // whole words must give the length again. Behind a header of whole words, 20 bytes hold three
  // 6-byte entries and 2 bytes of padding; 16 bytes would leave 4 over and are refused.
  const uint32_t count = (v.size() - kGrSpanEntriesOffset) / entry;
  if (count == 0 || count > kGrSpanMaxEntries ||
      Up4(kGrSpanEntriesOffset + uint64_t{count} * entry) != v.size())
    return Failed(f, kGrRecordLengthOffset,
                  "span list length " + std::to_string(v.size()) + " holds no whole entries");
  Put(r, "flags", flags);
  PutRect(r, v, kGrSpanRectOffset);
  Put(r, "entries", count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kGrSpanEntriesOffset + size_t{i} * entry;
    // Three numbers an entry, laid flat: entry i starts at values[3 * i]. Narrow entries are
    // widened with their sign, so readers of `values` need not know which form the record had.
    for (int k = 0; k < 3; ++k)
      r->values.push_back(entry == kGrSpanEntrySize ? v.i16(at + 2 * k) : v.i32(at + 4 * k));
  }
  return true;
}

struct ImageShape {
  uint32_t bits = 0;
  uint32_t palette = 0;  // bytes
  uint64_t row_bytes = 0;
  uint64_t rows = 0;
  uint32_t width = 0;
};

ImageShape ShapeOf(const View& v) {
  ImageShape s;
  const uint8_t format = v.u8(kGrImageFormatOffset);
  s.bits = GrImageBitsPerPixel(format);
  // One palette entry for each value a pixel can take: the shift makes 2 entries at 1 bit, 16 at 4
  // bits and 256 at 8 bits. The flag means that the rows follow the header directly.
  if (s.bits <= 8 && !(format & kGrImageNoPalette)) s.palette = kGrImagePaletteEntrySize << s.bits;
  s.width = v.u32(kGrImageRowPixelsOffset);
  s.row_bytes = GrImageRowBytes(s.width, s.bits);
  s.rows = v.u32(kGrImageRowsOffset);
  return s;
}

bool DecodeImage(const View& v, Record* r, Fault* f) {
  if (v.size() < kGrImageHeaderSize)
    return Failed(f, kGrRecordLengthOffset, "image header too short");
  const ImageShape s = ShapeOf(v);
  // Header, palette and rows, padded to whole words, must fill the record exactly; ImagePixels
  // later indexes the rows on the strength of this.
  const uint64_t want = Up4(kGrImageHeaderSize + s.palette + s.row_bytes * s.rows);
  // A width of zero would match any row count, since zero bytes times the rows stays zero, and
  // `rows` would no longer be tied to the bytes present.
  if (s.row_bytes == 0) return Failed(f, kGrImageRowPixelsOffset, "image without pixels");
  if (want != v.size())
    return Failed(f, kGrRecordLengthOffset,
                  "image length " + std::to_string(v.size()) + " does not match its rows (" +
                      std::to_string(want) + ")");
  Put(r, "format", v.u8(kGrImageFormatOffset));
  Put(r, "format-mid", v.u8(kGrImageFormatMidOffset));
  Put(r, "format-high", v.u8(kGrImageFormatHighOffset));
  Put(r, "bits", s.bits);
  PutRect(r, v, kGrImageDestRectOffset);
  Put(r, "src-x", v.i32(kGrImageSourceXOffset));
  Put(r, "src-y", v.i32(kGrImageSourceYOffset));
  Put(r, "width", s.width);
  Put(r, "rows", s.rows);
  Put(r, "x", v.i32(kGrImageDestOffset));
  Put(r, "y", v.i32(kGrImageDestOffset + 4));
  Put(r, "dest-width", v.i32(kGrImageDestOffset + 8));
  Put(r, "dest-height", v.i32(kGrImageDestOffset + 12));
  Put(r, "palette", s.palette);
  // The second pointer is the end of the palette; the length test above keeps it inside the
  // record.
  r->palette.assign(v.at(kGrImageHeaderSize), v.at(kGrImageHeaderSize + s.palette));
  return true;
}

bool DecodeColor(const View& v, Record* r, Fault* f) {
  const uint8_t flags = v.u8(kGrColorFlagsOffset);
  // The first colour is there in any case; each of the two flags adds one more.
  const int colours =
      1 + ((flags & kGrColorBackground) ? 1 : 0) + ((flags & kGrColorThird) ? 1 : 0);
  if (v.size() != Up4(kGrColorFirstOffset + kGrColorSize * colours))
    return Failed(f, kGrColorLengthOffset,
                  "colour record length " + std::to_string(v.size()) + " does not hold its " +
                      std::to_string(colours) + " colours");
  Put(r, "flags", flags);
  size_t at = kGrColorFirstOffset;
  Put(r, "fg", v.u24(at));
  // `at` moves on only for a colour that is present, so without a background the third colour is
  // read from right behind the first.
  if (flags & kGrColorBackground) Put(r, "bg", v.u24(at += kGrColorSize));
  if (flags & kGrColorThird) Put(r, "third", v.u24(at += kGrColorSize));
  return true;
}

// Takes the small state records and is DecoderOf's default. It has no counts to compare, so it
// does not fail and leaves the fault parameter unnamed.
bool DecodeState(const View& v, Record* r, Fault*) {
  switch (r->opcode) {
    case kGrOpRop:
      Put(r, "rop", v.u8(1));
      break;
    case kGrOpBackMode:
      Put(r, "mode", v.u8(1));
      break;
    case kGrOpLineWidthDash:
      Put(r, "unit", v.u8(1));
      Put(r, "width", v.u16(kGrLineWidthOffset));
      Put(r, "dash", v.u32(kGrDashMaskOffset));
      break;
    case kGrOpDashOffset:
      Put(r, "offset", v.u8(1));
      break;
    case kGrOpLineCap:
      Put(r, "cap", v.u8(1));
      break;
    case kGrOpLineJoin:
      Put(r, "join", v.u8(1));
      Put(r, "miter", v.u32(kGrMiterOffset));
      break;
    case kGrOpStartPage:
      Put(r, "width", v.u32(kGrStartPageWidthOffset));
      Put(r, "height", v.u32(kGrStartPageHeightOffset));
      Put(r, "xres", v.u16(kGrStartPageXResOffset));
      Put(r, "yres", v.u16(kGrStartPageYResOffset));
      break;
    default:  // clip reset, end page: nothing but the opcode
      break;
  }
  return true;
}

bool DecodePattern(const View& v, Record* r, Fault* f) {
  const uint8_t flags = v.u8(kGrPatternFlagsOffset);
  const uint8_t size = v.u8(kGrPatternSizeOffset);
  const uint32_t data = v.u16(kGrPatternDataLengthOffset);
  // The data length follows from the size where the brush has one.
  uint32_t want = data;
  // Without the brush flag there must be no data. A brush of size 16 needs 16 * 16 / 8 = 32 bytes
  // at one bit a pixel, or 16 * 16 * 3 = 768 with the 24-bit flag. For other sizes `want` keeps
  // the stored length, so the comparison below passes.
  if (!(flags & kGrPatternBrush)) {
    want = 0;
  } else if (size == 16 || size == 32 || size == 64) {
    want = (flags & kGrPattern24Bit) ? uint32_t{size} * size * 3 : uint32_t{size} * size / 8;
  }
  if (data != want)
    return Failed(
        f, kGrPatternDataLengthOffset,
        "pattern data length " + std::to_string(data) + ", its size needs " + std::to_string(want));
  Put(r, "flags", flags);
  Put(r, "size", size);
  Put(r, "data", data);
  return true;
}

// The face name from `at` must end with a zero byte inside the record.
bool TakeFace(const View& v, size_t at, Record* r, Fault* f) {
  const uint8_t* begin = v.at(at);
  // The search is bounded by the record, so the name cannot run on into the next one. `at` must
  // lie inside the record, which DecodeFont checks before calling.
  const void* zero = std::memchr(begin, 0, v.size() - at);
  if (zero == nullptr) return Failed(f, at, "face name not terminated");
  // The name is kept without its zero byte; bytes behind that are not looked at here.
  r->face.assign(reinterpret_cast<const char*>(begin), static_cast<const uint8_t*>(zero) - begin);
  return true;
}

bool DecodeFont(const View& v, Record* r, Fault* f) {
  // Both font records share this decoder: the charset and pitch bytes sit one byte earlier in a
  // device font and the face name has its own offset, while the other fields have the same place.
  const bool device = r->opcode == kGrOpDeviceFont;
  const size_t face = device ? kGrDeviceFontFaceOffset : kGrFontFaceOffset;
  // An equal size is refused too, since even an empty name needs its zero byte.
  if (v.size() <= face) return Failed(f, kGrFontLengthOffset, "font record too short for a name");
  Put(r, "charset", v.u8(device ? 1 : 2));
  Put(r, "pitch-family", v.u8(device ? 2 : 3));
  Put(r, "flags", v.u16(kGrFontFlagsOffset));
  Put(r, "weight", v.u16(kGrFontWeightOffset));
  Put(r, "escapement", v.i16(kGrFontEscapementOffset));
  Put(r, "em-width", v.u16(kGrFontEmWidthOffset));
  Put(r, "em-height", v.u16(kGrFontEmHeightOffset));
  Put(r, "leading", v.i16(kGrFontLeadingOffset));
  Put(r, "default-char", v.u16(kGrFontDefaultCharOffset));
  return TakeFace(v, face, r, f);
}

bool DecodeGlyph(const View& v, Record* r, Fault* f) {
  // One opcode has two forms: a plain glyph of fixed size, or an outline whose path data makes the
  // length vary. Only the outline can be checked further, by its path.
  const bool outline = v.u8(2) == kGrGlyphOutline;
  if (!outline && v.size() != kGrGlyphSize)
    return Failed(f, kGrRecordLengthOffset,
                  "glyph record length " + std::to_string(v.size()) + ", not 36");
  // Keeps the start of the path data from lying past the end, as WalkPathData requires.
  if (outline && v.size() < kGrGlyphOutlineDataOffset)
    return Failed(f, kGrRecordLengthOffset, "glyph outline too short");
  PutRect(r, v, kGrGlyphRectOffset);
  Put(r, "x", v.i32(kGrGlyphXOffset));
  Put(r, "y", v.i32(kGrGlyphYOffset));
  Put(r, "code", v.u16(kGrGlyphCodeOffset));
  if (!outline) return true;
  return WalkPathData(v, kGrGlyphOutlineDataOffset, v.size(), kGrGlyphOutlineWordsOffset, r, f);
}

bool DecodeTextRun(const View& v, Record* r, Fault* f) {
  if (v.size() < kGrTextRunDataOffset)
    return Failed(f, kGrRecordLengthOffset, "text run too short");
  const bool per_char = (v.u8(2) & kGrTextRunPerChar) != 0;
  const uint32_t count = v.u16(kGrTextRunCountOffset);
  // Either each character has its own advance or a single one serves the whole run.
  const uint32_t advances = per_char ? count : 1;
  // Advances and codes are 2 bytes each and are padded together. Two characters with one shared
  // advance take 2 + 4 = 6 bytes, padded to 8; with an advance each they take 4 + 4 = 8.
  const uint64_t want = kGrTextRunDataOffset + Up4(2ull * advances + 2ull * count);
  if (want != v.size())
    return Failed(f, kGrTextRunCountOffset,
                  "text run of " + std::to_string(count) + " characters needs length " +
                      std::to_string(want) + ", not " + std::to_string(v.size()));
  Put(r, "per-char", per_char);
  PutRect(r, v, 8);
  Put(r, "x", v.i32(24));
  Put(r, "y", v.i32(28));
  Put(r, "count", count);
  // Advances come first and are signed, codes follow and are not: a code of 0x8000 or more must
  // stay positive. A reader finds the first code at index 1, or at index `count` when the run is
  // per character.
  for (uint32_t i = 0; i < advances + count; ++i)
    r->values.push_back(i < advances ? v.i16(kGrTextRunDataOffset + 2 * i)
                                     : v.u16(kGrTextRunDataOffset + 2 * i));
  return true;
}

// Bitmap data of a glyph: raw rows, or the run-length code of them.
bool CheckGlyphData(const View& v, size_t data_at, uint32_t length, uint32_t width, uint32_t height,
                    uint8_t format, size_t format_at, Fault* f) {
  // The width is widened before 7 is added, so one near 2^32 cannot wrap to a tiny row. The
  // product is below 2^61 and fits as well.
  const uint64_t raw = (uint64_t{width} + 7) / 8 * height;
  if (format == kGrGlyphRaw) {
    if (length != raw)
      return Failed(f, format_at,
                    "raw glyph of " + std::to_string(width) + "x" + std::to_string(height) +
                        " needs " + std::to_string(raw) + " bytes, not " + std::to_string(length));
    return true;
  }
  if (format != kGrGlyphRunLength)
    return Failed(f, format_at, "unknown glyph data format " + std::to_string(format));
  // A code longer than the raw bitmap is never written: it bounds the output.
  if (length > Up4(raw)) return Failed(f, format_at, "glyph code longer than its bitmap");
  size_t bad = 0;
  // `bad` counts from the start of the code, so data_at is added to make it an offset in the
  // record. A code that stands for fewer than `raw` bytes passes, since the decoder fills up the
  // rest with zeros.
  if (!CheckRunLength(v.at(data_at), length, raw, &bad))
    return Failed(f, data_at + bad, "glyph code does not fit its bitmap");
  return true;
}

bool DecodeGlyphBitmap(const View& v, Record* r, Fault* f) {
  if (v.size() < kGrBitmapHeaderSize)
    return Failed(f, kGrRecordLengthOffset, "glyph bitmap too short");
  const uint8_t flags = v.u8(2);
  const uint32_t pos = v.u32(kGrBitmapDataPosOffset);
  const uint32_t length = v.u32(kGrBitmapDataLengthOffset);
  const uint32_t width = v.u32(kGrBitmapWidthOffset), height = v.u32(kGrBitmapHeightOffset);
  const uint8_t format = v.u8(kGrBitmapFormatOffset);
  // This ties the data length to the record's real size, so the `length` bytes CheckGlyphData
  // looks at are inside the record.
  if (kGrBitmapHeaderSize + Up4(length) != v.size())
    return Failed(f, kGrBitmapDataLengthOffset,
                  "glyph data length " + std::to_string(length) +
                      " does not match the record length " + std::to_string(v.size()));
  // The stored position is redundant: it must be the header's size when there is data and 0 when
  // there is none.
  if (pos != (length != 0 ? kGrBitmapHeaderSize : 0))
    return Failed(f, kGrBitmapDataPosOffset, "glyph data offset " + std::to_string(pos));
  // Without data the width, height and format are kept unchecked. GlyphBitmap returns an empty
  // bitmap for such a record before it uses them.
  if (length != 0 && !CheckGlyphData(v, kGrBitmapHeaderSize, length, width, height, format,
                                     kGrBitmapFormatOffset, f))
    return false;
  Put(r, "flags", flags);
  PutRect(r, v, kGrBitmapRectOffset);
  Put(r, "cell-x", v.i32(kGrBitmapCellXOffset));
  Put(r, "cell-y", v.i32(kGrBitmapCellYOffset));
  Put(r, "bitmap-left", v.i32(kGrBitmapLeftOffset));
  Put(r, "bitmap-top", v.i32(kGrBitmapTopOffset));
  Put(r, "width", width);
  Put(r, "height", height);
  Put(r, "data", length);
  Put(r, "code", v.u16(kGrBitmapCodeOffset));
  Put(r, "format", format);
  return true;
}

bool DecodeGlyphDownload(const View& v, Record* r, Fault* f) {
  if (v.size() < kGrDownloadHeaderSize)
    return Failed(f, kGrRecordLengthOffset, "glyph download too short");
  const uint32_t length = v.u32(kGrDownloadDataLengthOffset);
  const uint32_t width = v.u32(kGrDownloadWidthOffset), height = v.u32(kGrDownloadHeightOffset);
  const uint8_t format = v.u8(kGrDownloadFormatOffset);
  if (kGrDownloadHeaderSize + Up4(length) != v.size())
    return Failed(f, kGrDownloadDataLengthOffset,
                  "glyph data length " + std::to_string(length) +
                      " does not match the record length " + std::to_string(v.size()));
  // Called for a length of 0 as well, so an unknown format is refused here even when no data
  // follows, unlike in DecodeGlyphBitmap.
  if (!CheckGlyphData(v, kGrDownloadHeaderSize, length, width, height, format,
                      kGrDownloadFormatOffset, f))
    return false;
  Put(r, "flags", v.u8(2));
  Put(r, "data", length);
  Put(r, "width", width);
  Put(r, "height", height);
  Put(r, "code", v.u16(kGrDownloadCodeOffset));
  Put(r, "format", format);
  return true;
}

bool DecodeGlyphRun(const View& v, Record* r, Fault* f) {
  if (v.size() < kGrGlyphRunEntriesOffset)
    return Failed(f, kGrRecordLengthOffset, "glyph run too short");
  const uint32_t count = v.u16(kGrGlyphRunCountOffset);
  // The entries must fill the rest of the record, apart from padding to whole words, so the loop
  // below can read `count` of them without further tests.
  const uint64_t want = kGrGlyphRunEntriesOffset + Up4(uint64_t{kGrGlyphRunEntrySize} * count);
  if (want != v.size())
    return Failed(f, kGrGlyphRunCountOffset,
                  "glyph run of " + std::to_string(count) + " glyphs needs length " +
                      std::to_string(want) + ", not " + std::to_string(v.size()));
  Put(r, "flags", v.u8(2));
  PutRect(r, v, 8);
  Put(r, "x", v.i32(24));
  Put(r, "y", v.i32(28));
  Put(r, "count", count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kGrGlyphRunEntriesOffset + size_t{i} * kGrGlyphRunEntrySize;
    // Three numbers an entry, the first two signed and the third not: entry i starts at values[3 *
    // i].
    r->values.push_back(v.i16(at));
    r->values.push_back(v.i16(at + 2));
    r->values.push_back(v.u16(at + 4));
  }
  return true;
}

// Opcodes without a case here get DecodeState. An unknown opcode does not come this far, because
// LengthOf refuses it first.
Decoder DecoderOf(uint8_t op) {
  switch (op) {
    case kGrOpRect:
      return DecodeRect;
    case kGrOpPathCurves:
    case kGrOpPathLines:
      return DecodePath;
    case kGrOpSpanList:
      return DecodeSpans;
    case kGrOpImage:
      return DecodeImage;
    case kGrOpBrushColor:
      return DecodeColor;
    case kGrOpPattern:
      return DecodePattern;
    case kGrOpFont:
    case kGrOpDeviceFont:
      return DecodeFont;
    case kGrOpGlyph:
      return DecodeGlyph;
    case kGrOpTextRun:
      return DecodeTextRun;
    case kGrOpGlyphBitmapCached:
    case kGrOpGlyphBitmapUncached:
      return DecodeGlyphBitmap;
    case kGrOpGlyphDownload:
      return DecodeGlyphDownload;
    case kGrOpGlyphRun:
      return DecodeGlyphRun;
    default:
      return DecodeState;
  }
}

// The record's length from its opcode, or a fault at the stream position of
// what is missing or wrong.
bool LengthOf(const std::vector<uint8_t>& s, size_t pos, uint32_t* length, size_t* bad,
              std::string* why) {
  const uint8_t op = s[pos];
  const size_t left = s.size() - pos;
  // Missing bytes are reported at the end of the stream, where they should have begun. It must be
  // asked before each read of a length, as the record may be cut anywhere.
  auto need = [&](size_t n) {
    if (left >= n) return true;
    *bad = s.size();
    *why = std::string(RecordName(op)) + " record cut short";
    return false;
  };
  auto u16 = [&](size_t off) { return uint32_t{s[pos + off]} | uint32_t{s[pos + off + 1]} << 8; };
  // Fixed and pattern records return from the switch, since their length does not come from a
  // length field. The cases that break have read one and go on to the common check below it.
  switch (GrRecordLengthRuleOf(op)) {
    case GrRecordLengthRule::kUnknown: {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "0x%02X", op);
      *bad = pos;
      *why = std::string("unknown record opcode ") + hex;
      return false;
    }
    case GrRecordLengthRule::kFixed:
      *length = GrRecordFixedSize(op);
      return true;
    case GrRecordLengthRule::kByte1:
      if (!need(2)) return false;
      *length = s[pos + 1];
      break;
    case GrRecordLengthRule::kPatternData:
      if (!need(kGrPatternDataOffset)) return false;
      *length = static_cast<uint32_t>(Up4(kGrPatternDataOffset + u16(kGrPatternDataLengthOffset)));
      return true;
    case GrRecordLengthRule::kU16At14:
      if (!need(kGrFontLengthOffset + 2)) return false;
      *length = u16(kGrFontLengthOffset);
      break;
    case GrRecordLengthRule::kU32At4:
      if (!need(8)) return false;
      *length = u16(4) | u16(6) << 16;
      break;
  }
  // A length field: every such record holds at least two words, whole words.
  const size_t field = op == kGrOpBrushColor                      ? 1
                       : op == kGrOpFont || op == kGrOpDeviceFont ? kGrFontLengthOffset
                                                                  : kGrRecordLengthOffset;
  // The minimum also keeps the walk moving: a length of 0 would leave WalkRecords at the same
  // record for ever.
  if (*length < 8 || *length % kGrRecordAlign != 0) {
    *bad = pos + field;
    *why = std::string(RecordName(op)) + " record length " + std::to_string(*length) +
           " is not a whole number of words past its header";
    return false;
  }
  return true;
}

}  // namespace

// Expects *records to be empty, since it tells the page's first record by that. Records are added
// as they pass, so on a fault the ones before it stay. `end_offset` is reported when what is
// missing has no byte of its own.
bool WalkRecords(const RecordStream& stream, uint64_t end_offset, std::vector<Record>* records,
                 Stop* stop) {
  const std::vector<uint8_t>& s = stream.bytes();
  auto fail = [&](uint64_t offset, std::string reason) {
    stop->offset = offset;
    stop->reason = std::move(reason);
    return false;
  };
  size_t pos = 0;
  bool ended = false;
  while (pos < s.size()) {
    // Checked at the top of the next turn, so the end-page record itself is kept and the first
    // byte behind it is named as the fault.
    if (ended) return fail(stream.FileOffset(pos), "record after the end-page record");
    uint32_t length = 0;
    size_t bad = 0;
    std::string why;
    if (!LengthOf(s, pos, &length, &bad, &why)) return fail(stream.FileOffset(bad), why);
    const uint8_t op = s[pos];
    // LengthOf made sure only of the bytes it read itself; this covers the whole record before its
    // bytes are copied.
    if (length > s.size() - pos) {
      // The stop points at the field the length was read from or computed from. A fixed-size
      // record has none, so the end of the stream is named.
      const size_t field = GrRecordLengthRuleOf(op) == GrRecordLengthRule::kFixed ? s.size()
                           : op == kGrOpBrushColor                                ? pos + 1
                           : op == kGrOpPattern ? pos + kGrPatternDataLengthOffset
                           : op == kGrOpFont || op == kGrOpDeviceFont ? pos + kGrFontLengthOffset
                                                                      : pos + kGrRecordLengthOffset;
      return fail(stream.FileOffset(field), std::string(RecordName(op)) + " record length " +
                                                std::to_string(length) +
                                                " past the end of the page's records");
    }
    Record r;
    r.offset = stream.FileOffset(pos);
    r.opcode = op;
    r.length = length;
    // The byte at offset 2 is read only when the record has one.
    r.name = RecordName(op, length > 2 ? s[pos + 2] : 0);
    // Each record owns a copy of its bytes, because the reader replaces the stream at the next
    // page start while the records stay in the job.
    r.bytes.assign(s.begin() + pos, s.begin() + pos + length);
    // Tested before decoding, so a page that begins wrongly is refused for its order, whatever the
    // record holds.
    if (records->empty() && op != kGrOpStartPage)
      return fail(r.offset, "the page's first record is not the start-page record");
    if (!records->empty() && op == kGrOpStartPage)
      return fail(r.offset, "start-page record inside the page");
    Fault f;
    const View v(r.bytes.data(), length);
    // The record may lie across two blocks, so the fault's offset is mapped through the stream
    // instead of being added to r.offset.
    if (!DecoderOf(op)(v, &r, &f)) return fail(stream.FileOffset(pos + f.at), f.reason);
    ended = op == kGrOpEndPage;
    records->push_back(std::move(r));
    pos += length;
  }
  // Reached without a turn of the loop when the page had no record blocks or only empty ones.
  if (records->empty()) return fail(end_offset, "the page has no records");
  if (!ended) return fail(end_offset, "the page's records end without the end-page record");
  return true;
}

namespace {

// Walks the code; with `out`, writes the bytes it stands for. Without, only
// counts them: checking a crafted code costs no memory, whatever bitmap size
// its record claims.
bool WalkRunLength(const uint8_t* code, size_t length, size_t size, size_t* bad_at,
                   std::vector<uint8_t>* out) {
  size_t i = 0;
  // Stays at or below `size` throughout, so the subtraction further down cannot wrap.
  uint64_t written = 0;
  // A field at its maximum goes on in extension bytes; false when the code
  // ends inside them. The sum stays below 2^40 for any code that fits memory.
  auto extend = [&](uint64_t* value) {
    // The value starts at the field's maximum and each byte is added to it. A byte equal to
    // kGrRunExtensionMore asks for another one; with 5 after it, the sum is the maximum plus
    // kGrRunExtensionMore plus 5. A value of exactly the maximum still needs a zero byte.
    while (true) {
      if (i >= length) return false;
      const uint8_t b = code[i++];
      *value += b;
      if (b != kGrRunExtensionMore) return true;
    }
  };
  while (i < length) {
    // Kept so that a unit which overruns the bitmap is reported at its first byte, not somewhere
    // in its extension or data.
    const size_t unit = i;
    const uint8_t head = code[i++];
    uint64_t zeros = (head >> kGrRunZeroShift) & kGrRunZeroMax;
    uint64_t value = head & kGrRunLengthMax;
    bool ok = true;
    // The extension bytes of the zeros come before those of the count, so the two calls must keep
    // this order.
    if (zeros == kGrRunZeroMax) ok = extend(&zeros);
    if (ok && value == kGrRunLengthMax) ok = extend(&value);
    const bool repeat = (head & kGrRunRepeat) != 0;
    // The stored value is short of the real count by a bias that differs between repeats and
    // literals; it is added only after the extension bytes.
    const uint64_t count = value + (repeat ? kGrRunRepeatBias : kGrRunLiteralBias);
    // A repeat stores its byte once, a literal stores each of its bytes.
    const uint64_t data = repeat ? 1 : count;
    // `i` does not pass `length`, so the bytes left cannot wrap. This runs before the data bytes
    // are used.
    if (!ok || data > length - i) {
      *bad_at = length;  // the code ends before the unit does
      return false;
    }
    // Two zeros and a byte repeated three times need 5 bytes of room; with 4 left the unit is
    // refused whole and nothing of it is written.
    if (zeros + count > size - written) {
      *bad_at = unit;
      return false;
    }
    if (out != nullptr) {
      // The zeros go in front of the unit's data: two zeros and three times 0F give 00 00 0F 0F
      // 0F.
      out->insert(out->end(), zeros, 0);
      if (repeat) {
        out->insert(out->end(), count, code[i]);
      } else {
        out->insert(out->end(), code + i, code + i + count);
      }
    }
    written += zeros + count;
    i += data;
  }
  // The code may stop short of `size`; that is no fault, as the bytes left out stand for zeros.
  return true;
}

}  // namespace

bool CheckRunLength(const uint8_t* code, size_t length, size_t size, size_t* bad_at) {
  return WalkRunLength(code, length, size, bad_at, nullptr);
}

std::optional<std::vector<uint8_t>> DecodeRunLength(const uint8_t* code, size_t length, size_t size,
                                                    size_t* bad_at) {
  // The check goes first so that a code which is refused costs no memory for a bitmap of the
  // claimed size.
  if (!CheckRunLength(code, length, size, bad_at)) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(size);
  // The same walk over the same code has just passed, so its result needs no second look.
  WalkRunLength(code, length, size, bad_at, &out);
  // Fills in the zeros behind the last unit, which the code does not spell out.
  out.resize(size, 0);
  return out;
}

}  // namespace job_reader
