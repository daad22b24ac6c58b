// The fixed-layout records: rectangles, state records, brush colour,
// pattern, fonts, glyphs and text runs, glyph bitmaps, pages. Every field
// is written, padding included, so no byte of the chunk's old contents
// leaves the module.
#include "gr64/stream/gr_records.h"

#include <cstring>

#include "common/format/job_stream_format.h"
#include "gr64/stream/gr_record_bytes.h"
#include "gr64/stream/gr_record_chunks.h"
#include "gr64/stream/gr_state_caches.h"

namespace {

void PutRect(BYTE* p, size_t at, const RECTL& r) {
  GrPutI32(p, at, r.left);
  GrPutI32(p, at + 4, r.top);
  GrPutI32(p, at + 8, r.right);
  GrPutI32(p, at + 12, r.bottom);
}

// A 4-byte record: opcode and its byte-1 value.
BYTE* EmitShort(GrOutputContext* out, uint8_t op, uint8_t value) {
  BYTE* r = GrAllocRecord(out, 4);
  if (r != nullptr) GrPutHead(r, op, value, 0, 0);
  return r;
}

// A zeroed record of `size` bytes with its u32 length at 4.
BYTE* AllocLengthRecord(GrOutputContext* out, uint8_t op, uint8_t b2, uint32_t size) {
  BYTE* r = GrAllocRecord(out, size);
  if (r == nullptr) return nullptr;
  // Cleared before any field is set, so callers write only the fields that carry a value; gaps and
  // the padding behind copied data go out as zeros.
  std::memset(r, 0, size);
  GrPutHead(r, op, 0, b2, 0);
  // The length covers the whole record, head and padding included.
  GrPutU32(r, kGrRecordLengthOffset, size);
  return r;
}

// Flags of the two font records.
uint16_t FontFlags(const GrFontDesc& f, bool device) {
  uint16_t flags = 0;
  if (f.italic_sim) flags |= kGrFontItalicSim;
  if (f.bold_sim) flags |= kGrFontBoldSim;
  if (f.glyph_index_mode == kGrGlyphIndexMode) flags |= kGrFontGlyphIndices;
  if (f.bold_sim2) flags |= kGrFontBoldSim2;
  if (f.vertical) flags |= kGrFontVertical;
  // A device font leaves here whatever its route says, so it never carries the outlines or
  // printer-drawn flag.
  if (device) return flags | kGrFontNotPrinterDrawn;
  if (f.route == kGrRouteOutlines) flags |= kGrFontOutlines;
  // An outline font ends up with two route flags, kGrFontOutlines from the line above and
  // kGrFontNotPrinterDrawn from here.
  flags |= f.route == kGrRoutePrinterDrawn ? kGrFontPrinterDrawn : kGrFontNotPrinterDrawn;
  return flags;
}

// Both font records: the face name (its bytes rounded up to an even count,
// then zeros) from `face_at`; the length rounded down to 4 keeps at least
// one zero after the name.
BYTE* EmitFont(GrOutputContext* out, const GrFontDesc& f, bool device) {
  const size_t face_at = device ? kGrDeviceFontFaceOffset : kGrFontFaceOffset;
  // The count is bounded because a name may fill the whole field without a terminating zero.
  const size_t name = strnlen(f.face_name, kGrFontNameBytes);
  const size_t even = (name + 1) / 2 * 2;
  // With face_at a multiple of 4, a 5-byte name counts as 6, and 6 + 4 = 10 is cut to 8, which
  // leaves three zeros; a 6-byte name also takes 8 and keeps two.
  const uint32_t size = static_cast<uint32_t>((face_at + even + 4) / 4 * 4);
  BYTE* r = GrAllocRecord(out, size);
  if (r == nullptr) return nullptr;
  std::memset(r, 0, size);
  if (device) {
    // The two records place the same values differently: the device font has charset and pitch in
    // bytes 1 and 2, the other font in bytes 2 and 3.
    GrPutHead(r, kGrOpDeviceFont, f.charset, f.pitch_family, 0);
  } else {
    GrPutHead(r, kGrOpFont, 0, f.charset, f.pitch_family);
  }
  GrPutU16(r, kGrFontFlagsOffset, FontFlags(f, device));
  GrPutU16(r, kGrFontWeightOffset, f.weight);
  GrPutU16(r, kGrFontEscapementOffset, static_cast<uint16_t>(f.escapement));
  GrPutU16(r, kGrFontEmWidthOffset, f.em_width);
  GrPutU16(r, kGrFontEmHeightOffset, f.em_height);
  // The font records hold their length in 16 bits at an offset of their own, which is why they do
  // not go through AllocLengthRecord with its u32 length.
  GrPutU16(r, kGrFontLengthOffset, size);
  GrPutU16(r, kGrFontLeadingOffset, static_cast<uint16_t>(f.internal_leading));
  GrPutU16(r, kGrFontDefaultCharOffset, f.default_char);
  // Only the name's own bytes are copied; the terminating zeros are those of the memset.
  std::memcpy(r + face_at, f.face_name, name);
  return r;
}

}  // namespace

BYTE* GrEmitRect(GrOutputContext* out, const RECTL& rect, const RECTL& second, uint8_t kind) {
  // These two kinds carry a single rectangle: `second` is then ignored and the record is reserved
  // at the short size.
  const bool short_form = kind == kGrRectKindClip || kind == kGrRectKindShort;
  BYTE* r =
      AllocLengthRecord(out, kGrOpRect, kind, short_form ? kGrRectShortSize : kGrRectLongSize);
  if (r == nullptr) return nullptr;
  PutRect(r, kGrRectOffset, rect);
  if (!short_form) PutRect(r, kGrRectSecondOffset, second);
  return r;
}

BYTE* GrEmitRop(GrOutputContext* out, uint8_t rop3) {
  // 0xF0 is the one operation that is replaced by another value on its way into the record; the
  // rest go out unchanged.
  return EmitShort(out, kGrOpRop, rop3 == 0xF0 ? kGrRopWrittenForF0 : rop3);
}

BYTE* GrEmitBackMode(GrOutputContext* out, uint8_t mode) {
  return EmitShort(out, kGrOpBackMode, mode);
}

BYTE* GrEmitLineWidthDash(GrOutputContext* out, uint16_t width, uint32_t dash_mask,
                          uint8_t dash_unit) {
  BYTE* r = GrAllocRecord(out, 8);
  if (r == nullptr) return nullptr;
  // Opcode, dash unit, 16-bit width and 32-bit mask fill the eight bytes exactly, so the head goes
  // first and the fields then overwrite its zeros.
  GrPutHead(r, kGrOpLineWidthDash, dash_unit, 0, 0);
  GrPutU16(r, kGrLineWidthOffset, width);
  GrPutU32(r, kGrDashMaskOffset, dash_mask);
  return r;
}

BYTE* GrEmitDashOffset(GrOutputContext* out, uint8_t offset) {
  return EmitShort(out, kGrOpDashOffset, offset);
}

BYTE* GrEmitLineCap(GrOutputContext* out, uint8_t cap) { return EmitShort(out, kGrOpLineCap, cap); }

BYTE* GrEmitLineJoin(GrOutputContext* out, uint8_t join, uint32_t miter_limit_256) {
  BYTE* r = GrAllocRecord(out, 8);
  if (r == nullptr) return nullptr;
  GrPutHead(r, kGrOpLineJoin, join, 0, 0);
  GrPutU32(r, kGrMiterOffset, miter_limit_256);
  return r;
}

BYTE* GrEmitClipReset(GrOutputContext* out) { return EmitShort(out, kGrOpClipReset, 0); }

BYTE* GrEmitBrushColor(GrOutputContext* out, const GrBrushState& s) {
  uint8_t flags = kGrColorAlways;
  // Counts the colours that will follow, starting with the foreground, which is present in every
  // record.
  int colours = 1;
  // The comma puts flag and count under the same condition. They must stay in step, because the
  // flag decides below whether a colour is written and the count decides how much room was
  // reserved for it.
  if (s.back_mode == kGrBackOpaque) flags |= kGrColorBackground, ++colours;
  if (s.third_flag != 0) flags |= kGrColorThird, ++colours;
  // This flag and the next describe the colours but add none, so the count stays as it is.
  if (s.drawing_kind == kGrDrawText) flags |= kGrColorText;
  if (s.host_icm != 0) flags |= kGrColorHostManaged;
  const uint32_t size = static_cast<uint32_t>(GrUp4(kGrColorFirstOffset + kGrColorSize * colours));
  BYTE* r = GrAllocRecord(out, size);
  if (r == nullptr) return nullptr;
  std::memset(r, 0, size);
  // Here the record's length is a single byte in the head, so the size has to stay below 256 if
  // more colours are ever added.
  GrPutHead(r, kGrOpBrushColor, static_cast<uint8_t>(size), flags, 0);
  size_t at = kGrColorFirstOffset;
  GrPutU24(r, at, s.fore_color);
  // The offset advances before each store, so colours are packed without gaps: with no background,
  // the third colour takes the slot right behind the foreground.
  if (flags & kGrColorBackground) GrPutU24(r, at += kGrColorSize, s.back_color);
  if (flags & kGrColorThird) GrPutU24(r, at += kGrColorSize, s.third_color);
  return r;
}

BYTE* GrEmitPattern(GrOutputContext* out, const GrRealizedBrush* brush) {
  if (brush == nullptr) return nullptr;
  uint64_t data = 0;
  uint8_t flags = 0;
  const uint64_t side = brush->pattern_size;
  switch (brush->kind) {
    case 0:
      // Kind 0 still produces a record, with a data length of 0 and without the kGrPatternBrush
      // flag.
      break;
    case 2:
      // One bit a pixel: a side of 32 gives 32 * 32 / 8 = 128 bytes.
      data = side * side / 8;
      break;
    case 3:
      if (brush->bits_per_pixel == 1) {
        data = side * side / 8;
      } else if (brush->bits_per_pixel == 24) {
        // Three bytes a pixel: a side of 32 gives 3072 bytes.
        data = side * side * 3;
        flags |= kGrPattern24Bit;
      } else {
        return nullptr;
      }
      break;
    default:
      return nullptr;
  }
  // The data length field has 16 bits. At 24 bits a pixel a side of 147 needs 64827 bytes and
  // passes, while 148 needs 65712 and is refused.
  if (data > UINT16_MAX) return nullptr;
  if (brush->kind != 0) flags |= kGrPatternBrush;
  if (brush->host_icm != 0) flags |= kGrPatternHostManaged;
  // Sides other than these three are written as 0, but the record is still sent with its data.
  const uint8_t size_byte = side == 16 || side == 32 || side == 64 ? static_cast<uint8_t>(side) : 0;
  const uint32_t size = static_cast<uint32_t>(GrUp4(kGrPatternDataOffset + data));
  BYTE* r = GrAllocRecord(out, size);
  if (r == nullptr) return nullptr;
  std::memset(r, 0, size);
  GrPutHead(r, kGrOpPattern, flags, size_byte, kGrPatternMark);
  GrPutU16(r, kGrPatternDataLengthOffset, static_cast<uint32_t>(data));
  // The pattern bits follow the brush's head in its block.
  if (data != 0) std::memcpy(r + kGrPatternDataOffset, brush + 1, data);
  // Unlike the other emitters, this returns the start of the pattern data and not the start of the
  // record, so head fields lie at negative offsets from the result.
  return r + kGrPatternDataOffset;
}

BYTE* GrEmitFontSelect(GrOutputContext* out, const GrFontDesc& font) {
  return EmitFont(out, font, false);
}

BYTE* GrEmitDeviceFontSelect(GrOutputContext* out, const GrFontDesc& font) {
  return EmitFont(out, font, true);
}

BYTE* GrEmitGlyph(GrOutputContext* out, const RECTL& cell, int32_t x, int32_t y, uint16_t code) {
  BYTE* r = AllocLengthRecord(out, kGrOpGlyph, 0, kGrGlyphSize);
  if (r == nullptr) return nullptr;
  PutRect(r, kGrGlyphRectOffset, cell);
  GrPutI32(r, kGrGlyphXOffset, x);
  GrPutI32(r, kGrGlyphYOffset, y);
  GrPutU16(r, kGrGlyphCodeOffset, code);
  return r;
}

BYTE* GrEmitGlyphPath(GrOutputContext* out, const RECTL& bounds, int32_t x, int32_t y,
                      uint16_t code, const BYTE* data, uint32_t data_length) {
  // Summed in 64 bits, since a data length near the 32-bit limit would wrap once the glyph head
  // and rounding are added.
  const uint64_t size = kGrGlyphSize + GrUp4(data_length);
  // A null pointer is accepted only together with length 0; the record is then the bare glyph
  // head, still flagged as an outline.
  if (size > UINT32_MAX || (data == nullptr && data_length != 0)) return nullptr;
  BYTE* r = AllocLengthRecord(out, kGrOpGlyph, kGrGlyphOutline, static_cast<uint32_t>(size));
  if (r == nullptr) return nullptr;
  PutRect(r, kGrGlyphRectOffset, bounds);
  GrPutI32(r, kGrGlyphXOffset, x);
  GrPutI32(r, kGrGlyphYOffset, y);
  GrPutU16(r, kGrGlyphCodeOffset, code);
  if (data_length != 0) std::memcpy(r + kGrGlyphOutlineWordsOffset, data, data_length);
  return r;
}

BYTE* GrEmitTextRun(GrOutputContext* out, const RECTL& rect, int32_t x, int32_t y,
                    const uint16_t* codes, const int32_t* advances, uint32_t count,
                    uint32_t advance_count) {
  // Either one advance serves the whole run or each code has its own. A run of one code with one
  // advance meets both conditions and is flagged kGrTextRunPerChar below.
  if (count > UINT16_MAX || (advance_count != 1 && advance_count != count)) return nullptr;
  // Advances are stored in 16 bits, so a larger one would be cut to a wrong distance. The check
  // comes before the reservation, so a refused run leaves nothing in the chunk.
  for (uint32_t i = 0; i < advance_count; ++i)
    if (advances[i] < INT16_MIN || advances[i] > INT16_MAX) return nullptr;
  // Three codes with three advances take 6 + 6 = 12 bytes; two codes sharing one advance take 2 +
  // 4 = 6, rounded up to 8.
  const uint32_t size =
      static_cast<uint32_t>(kGrTextRunDataOffset + GrUp4(2ull * advance_count + 2ull * count));
  BYTE* r =
      AllocLengthRecord(out, kGrOpTextRun, advance_count == count ? kGrTextRunPerChar : 0, size);
  if (r == nullptr) return nullptr;
  PutRect(r, 8, rect);
  GrPutI32(r, 24, x);
  GrPutI32(r, 28, y);
  GrPutU16(r, kGrTextRunCountOffset, count);
  size_t at = kGrTextRunDataOffset;
  for (uint32_t i = 0; i < advance_count; ++i, at += 2)
    GrPutU16(r, at, static_cast<uint16_t>(advances[i]));
  // The codes continue at the offset where the advances ended, with no padding between the two
  // arrays.
  for (uint32_t i = 0; i < count; ++i, at += 2) GrPutU16(r, at, codes[i]);
  return r;
}

BYTE* GrEmitGlyphBitmap(GrOutputContext* out, int cached, const RECTL& rect, uint8_t flags,
                        uint16_t code, int32_t cell_x, int32_t cell_y, int32_t left, int32_t top,
                        const SIZEL& size, const BYTE* data, uint32_t reserved_length,
                        uint32_t data_length, uint8_t format) {
  // Without data the length counts as 0 whatever the caller passed, and the check below then
  // accepts only a reserved length of 0.
  const uint32_t length = data != nullptr ? data_length : 0;
  // The caller's reserved length must be the data length rounded up to 4, for example 12 for 10
  // bytes; anything else is refused before room is taken.
  if (reserved_length != GrUp4(length) ||
      uint64_t{kGrBitmapHeaderSize} + reserved_length > UINT32_MAX)
    return nullptr;
  BYTE* r = AllocLengthRecord(out, cached ? kGrOpGlyphBitmapCached : kGrOpGlyphBitmapUncached,
                              flags, kGrBitmapHeaderSize + reserved_length);
  if (r == nullptr) return nullptr;
  PutRect(r, kGrBitmapRectOffset, rect);
  GrPutI32(r, kGrBitmapCellXOffset, cell_x);
  GrPutI32(r, kGrBitmapCellYOffset, cell_y);
  // The position counts from the start of the record, and 0 stands for a glyph without bitmap
  // data.
  GrPutU32(r, kGrBitmapDataPosOffset, length != 0 ? kGrBitmapHeaderSize : 0);
  GrPutI32(r, kGrBitmapLeftOffset, left);
  GrPutI32(r, kGrBitmapTopOffset, top);
  GrPutU32(r, kGrBitmapWidthOffset, static_cast<uint32_t>(size.cx));
  GrPutU32(r, kGrBitmapHeightOffset, static_cast<uint32_t>(size.cy));
  // This is the exact data length, while the record's own length includes the padding.
  GrPutU32(r, kGrBitmapDataLengthOffset, length);
  GrPutU16(r, kGrBitmapCodeOffset, code);
  GrPutU8(r, kGrBitmapFormatOffset, format);
  if (length != 0) std::memcpy(r + kGrBitmapHeaderSize, data, length);
  return r;
}

BYTE* GrEmitGlyphDownload(GrOutputContext* out, uint8_t flags, uint16_t code, const SIZEL& size,
                          const BYTE* data, uint32_t reserved_length, uint32_t data_length,
                          uint8_t format) {
  // A download must bring data, where GrEmitGlyphBitmap also accepts an empty glyph; the copy
  // below can therefore go without a test.
  if (reserved_length == 0 || data == nullptr || data_length == 0 ||
      reserved_length != GrUp4(data_length) ||
      uint64_t{kGrDownloadHeaderSize} + reserved_length > UINT32_MAX)
    return nullptr;
  BYTE* r =
      AllocLengthRecord(out, kGrOpGlyphDownload, flags, kGrDownloadHeaderSize + reserved_length);
  if (r == nullptr) return nullptr;
  GrPutU32(r, kGrDownloadDataLengthOffset, data_length);
  GrPutU32(r, kGrDownloadWidthOffset, static_cast<uint32_t>(size.cx));
  GrPutU32(r, kGrDownloadHeightOffset, static_cast<uint32_t>(size.cy));
  GrPutU16(r, kGrDownloadCodeOffset, code);
  GrPutU8(r, kGrDownloadFormatOffset, format);
  std::memcpy(r + kGrDownloadHeaderSize, data, data_length);
  return r;
}

BYTE* GrEmitGlyphRun(GrOutputContext* out, const RECTL& rect, uint8_t flags, int32_t x, int32_t y,
                     const BYTE* entries, uint32_t count) {
  // The limit comes from the 16-bit count field. A null entry list passes only for an empty run,
  // which still yields a record.
  if (count > UINT16_MAX || (entries == nullptr && count != 0)) return nullptr;
  const uint32_t bytes = kGrGlyphRunEntrySize * count;
  BYTE* r = AllocLengthRecord(out, kGrOpGlyphRun, flags,
                              static_cast<uint32_t>(kGrGlyphRunEntriesOffset + GrUp4(bytes)));
  if (r == nullptr) return nullptr;
  PutRect(r, 8, rect);
  GrPutI32(r, 24, x);
  GrPutI32(r, 28, y);
  GrPutU16(r, kGrGlyphRunCountOffset, count);
  // Entries are copied byte for byte, so the caller has to supply them already in the stream's
  // little-endian layout.
  if (bytes != 0) std::memcpy(r + kGrGlyphRunEntriesOffset, entries, bytes);
  return r;
}

BYTE* GrEmitStartPage(GrOutputContext* out, uint32_t width, uint32_t height, uint16_t x_resolution,
                      uint16_t y_resolution) {
  // This record is not cleared after it is reserved, so the head and the four fields have to cover
  // all of its fixed size; a field added to the layout must be written here too.
  BYTE* r = GrAllocRecord(out, GrRecordFixedSize(kGrOpStartPage));
  if (r == nullptr) return nullptr;
  GrPutHead(r, kGrOpStartPage, 0, 0, 0);
  GrPutU32(r, kGrStartPageWidthOffset, width);
  GrPutU32(r, kGrStartPageHeightOffset, height);
  GrPutU16(r, kGrStartPageXResOffset, x_resolution);
  GrPutU16(r, kGrStartPageYResOffset, y_resolution);
  return r;
}

BYTE* GrEmitEndPage(GrOutputContext* out) { return EmitShort(out, kGrOpEndPage, 0); }

uint8_t GrMixToRop3(uint32_t mix) {
  // Mix 1 and 16 are the reverse of the other entries' rule, as the
  // printer's firmware reads them.
  static constexpr uint8_t kRop3[17] = {0xCC, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x00};
  // Mixes 2 to 15 give (mix - 1) * 0x11, so 13 gives 12 * 0x11 = 0xCC. Mix 0 and values above 16
  // also give 0xCC, the plain source copy.
  return mix < 17 ? kRop3[mix] : 0xCC;
}
