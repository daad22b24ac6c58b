// The job stream: what the graphics module sends to the printer, and what
// the job reader (tools/core/job_reader.h) checks. One header for both sides, so
// that a value written here is the value read there.
//
// Header-only, constants only, no includes of this tree: any layer may use
// it (the module's writers, the tools, the tests) without pulling anything
// else along.
//
// Framing: all numbers little-endian. The stream is a sequence of blocks
//   offset 0  u8   tag (kGrBlock*)
//   offset 1  3 bytes reserved: their value is not fixed; readers ignore them
//   offset 4  u32  payload length, without the header
//   offset 8  payload
// Pass-through bytes of the application go into the stream without a header.
//
// Drawing records travel in the payloads of 0xF5 blocks; the payloads of one
// page form one record stream (a record may span blocks). Every record starts
// at a multiple of 4 and its length is a multiple of 4; byte 0 is its opcode.
// Its length is fixed by the opcode, or read from a length field (see
// GrRecordLengthRule).
#ifndef COMMON_FORMAT_JOB_STREAM_FORMAT_H_
#define COMMON_FORMAT_JOB_STREAM_FORMAT_H_

#include <cstddef>
#include <cstdint>

// --- Blocks -----------------------------------------------------------------------

inline constexpr size_t kGrBlockHeaderSize = 8;
inline constexpr size_t kGrBlockTagOffset = 0;
inline constexpr size_t kGrBlockLengthOffset = 4;

inline constexpr uint8_t kGrBlockPageData = 0xF0;   // no payload; follows every 0xF4
inline constexpr uint8_t kGrBlockPageEnd = 0xF1;    // page-end command text
inline constexpr uint8_t kGrBlockJobStart = 0xF3;   // job-start text, JOBNAME, NOTIFICATION
inline constexpr uint8_t kGrBlockPageStart = 0xF4;  // page-start command text
inline constexpr uint8_t kGrBlockRecords = 0xF5;    // drawing records
inline constexpr uint8_t kGrBlockDevmode = 0xF7;    // the settings devmode

// The PJL lines the module writes as job-start blocks of their own.
inline constexpr char kGrPjlJobNamePrefix[] = "@PJL SET JOBNAME = \"";
inline constexpr size_t kGrPjlJobNamePrefixSize = 20;
inline constexpr size_t kGrPjlJobNameSuffixSize = 3;  // '"', CR, LF
inline constexpr size_t kGrPjlLineMax = 255;
inline constexpr size_t kGrPjlNotificationSize = 37;

// Record chunks are flushed as 0xF5 blocks once more than this is buffered.
inline constexpr uint32_t kGrRecordFlushBytes = 0x100000;
inline constexpr uint32_t kGrRecordChunkGranule = 10240;

// --- Record opcodes ---------------------------------------------------------------

inline constexpr uint8_t kGrOpRect = 0x10;
inline constexpr uint8_t kGrOpPathCurves = 0x11;
inline constexpr uint8_t kGrOpPathLines = 0x12;
inline constexpr uint8_t kGrOpSpanList = 0x13;
inline constexpr uint8_t kGrOpImage = 0x20;
inline constexpr uint8_t kGrOpBrushColor = 0x30;
inline constexpr uint8_t kGrOpRop = 0x31;
inline constexpr uint8_t kGrOpBackMode = 0x32;
inline constexpr uint8_t kGrOpLineWidthDash = 0x33;
inline constexpr uint8_t kGrOpDashOffset = 0x34;
inline constexpr uint8_t kGrOpLineCap = 0x35;
inline constexpr uint8_t kGrOpLineJoin = 0x36;
inline constexpr uint8_t kGrOpClipReset = 0x37;
inline constexpr uint8_t kGrOpPattern = 0x40;
inline constexpr uint8_t kGrOpFont = 0x50;
inline constexpr uint8_t kGrOpGlyph = 0x51;  // byte 2 kGrGlyphOutline: the outline form
inline constexpr uint8_t kGrOpTextRun = 0x52;
inline constexpr uint8_t kGrOpGlyphBitmapCached = 0x53;
inline constexpr uint8_t kGrOpGlyphDownload = 0x54;
inline constexpr uint8_t kGrOpGlyphRun = 0x55;
inline constexpr uint8_t kGrOpDeviceFont = 0x56;
inline constexpr uint8_t kGrOpGlyphBitmapUncached = 0x57;
inline constexpr uint8_t kGrOpStartPage = 0x60;
inline constexpr uint8_t kGrOpEndPage = 0x61;

// How a record's length is found.
enum class GrRecordLengthRule : uint8_t {
  kUnknown,      // not an opcode of the stream
  kFixed,        // GrRecordFixedSize
  kByte1,        // the brush-colour record: byte 1
  kPatternData,  // 6 + the u16 data length at offset 4, rounded up to 4
  kU16At14,      // the two font records
  kU32At4,       // every other record
};

constexpr GrRecordLengthRule GrRecordLengthRuleOf(uint8_t op) {
  switch (op) {
    case kGrOpRop:
    case kGrOpBackMode:
    case kGrOpLineWidthDash:
    case kGrOpDashOffset:
    case kGrOpLineCap:
    case kGrOpLineJoin:
    case kGrOpClipReset:
    case kGrOpStartPage:
    case kGrOpEndPage:
      return GrRecordLengthRule::kFixed;
    case kGrOpBrushColor:
      return GrRecordLengthRule::kByte1;
    case kGrOpPattern:
      return GrRecordLengthRule::kPatternData;
    case kGrOpFont:
    case kGrOpDeviceFont:
      return GrRecordLengthRule::kU16At14;
    case kGrOpRect:
    case kGrOpPathCurves:
    case kGrOpPathLines:
    case kGrOpSpanList:
    case kGrOpImage:
    case kGrOpGlyph:
    case kGrOpTextRun:
    case kGrOpGlyphBitmapCached:
    case kGrOpGlyphDownload:
    case kGrOpGlyphRun:
    case kGrOpGlyphBitmapUncached:
      return GrRecordLengthRule::kU32At4;
    default:
      return GrRecordLengthRule::kUnknown;
  }
}

// The size of a fixed-size record, 0 for the others.
constexpr uint32_t GrRecordFixedSize(uint8_t op) {
  switch (op) {
    case kGrOpRop:
    case kGrOpBackMode:
    case kGrOpDashOffset:
    case kGrOpLineCap:
    case kGrOpClipReset:
    case kGrOpEndPage:
      return 4;
    case kGrOpLineWidthDash:
    case kGrOpLineJoin:
      return 8;
    case kGrOpStartPage:
      return 16;
    default:
      return 0;
  }
}

// Every record's length field (the u32 at 4, where it has one).
inline constexpr size_t kGrRecordLengthOffset = 4;
inline constexpr uint32_t kGrRecordAlign = 4;

// --- Rectangle (0x10) ---------------------------------------------------------------
inline constexpr size_t kGrRectKindOffset = 2;
inline constexpr uint8_t kGrRectKindFill = 1;
inline constexpr uint8_t kGrRectKindClip = 5;
inline constexpr uint8_t kGrRectKindShort = 6;    // the other 24-byte kind
inline constexpr uint32_t kGrRectShortSize = 24;  // kinds 5 and 6
inline constexpr uint32_t kGrRectLongSize = 40;   // a second rectangle at 24
inline constexpr size_t kGrRectOffset = 8;
inline constexpr size_t kGrRectSecondOffset = 24;

// --- Paths (0x11, 0x12) and their data ------------------------------------------------
inline constexpr size_t kGrPathModeOffset = 2;
inline constexpr uint8_t kGrPathModeMask = 0x07;  // 0 stroke ... 5 clip
inline constexpr uint8_t kGrPathModeClip = 5;
inline constexpr uint8_t kGrPathClosed = 0x08;
inline constexpr uint8_t kGrPathSubpaths = 0x10;  // more than one subpath
inline constexpr size_t kGrPathBoundsOffset = 8;
inline constexpr size_t kGrPathWordsOffset = 24;
inline constexpr size_t kGrPathDataOffset = 28;
// Path data: per subpath a u32 segment count and a start point (2 x i32),
// then the segments: a u32 type and its points (2 x i32 each).
inline constexpr uint32_t kGrSegmentLine = 0;   // one point, 12 bytes
inline constexpr uint32_t kGrSegmentCurve = 1;  // three points, 28 bytes
inline constexpr uint32_t kGrSubpathHeadWords = 3;
inline constexpr uint32_t kGrLineSegmentWords = 3;
inline constexpr uint32_t kGrCurveSegmentWords = 7;
// The word count has one word more than its subpaths when there are several.
inline constexpr uint32_t kGrMultiSubpathExtraWords = 1;

// --- Span list (0x13) ------------------------------------------------------------------
inline constexpr size_t kGrSpanFlagsOffset = 2;
inline constexpr uint8_t kGrSpanFirst = 0x02;
inline constexpr uint8_t kGrSpanMore = 0x04;
inline constexpr uint8_t kGrSpanLast = 0x08;
inline constexpr uint8_t kGrSpanWide = 0x10;  // entries of three i32, else three i16
inline constexpr size_t kGrSpanRectOffset = 8;
inline constexpr size_t kGrSpanEntriesOffset = 24;
inline constexpr uint32_t kGrSpanEntrySize = 6;
inline constexpr uint32_t kGrSpanWideEntrySize = 12;
inline constexpr uint32_t kGrSpanMaxEntries = 2000;

// --- Image (0x20) -----------------------------------------------------------------------
inline constexpr size_t kGrImageFormatHighOffset = 1;  // format word bits 16-23
inline constexpr size_t kGrImageFormatOffset = 2;      // format word bits 0-7
inline constexpr size_t kGrImageFormatMidOffset = 3;   // format word bits 8-15
inline constexpr uint8_t kGrImagePixelMask = 0x0F;     // 0 1 bit, 1 4, 2 8, else 24
inline constexpr uint8_t kGrImageGrey = 0x10;
inline constexpr uint8_t kGrImageNoPalette = 0x20;
inline constexpr uint8_t kGrImageBanding = 0x04;  // in byte 3
inline constexpr size_t kGrImageDestRectOffset = 8;
inline constexpr size_t kGrImageSourceXOffset = 24;
inline constexpr size_t kGrImageSourceYOffset = 28;
inline constexpr size_t kGrImageRowPixelsOffset = 32;
inline constexpr size_t kGrImageRowsOffset = 36;
inline constexpr size_t kGrImageDestOffset = 40;  // x, y, width, height
inline constexpr size_t kGrImageHeaderSize = 56;
inline constexpr uint32_t kGrImagePaletteEntrySize = 3;

// Bits per pixel of a format byte's low nibble.
constexpr uint32_t GrImageBitsPerPixel(uint8_t format) {
  switch (format & kGrImagePixelMask) {
    case 0:
      return 1;
    case 1:
      return 4;
    case 2:
      return 8;
    default:
      return 24;
  }
}
// Bytes of one row: whole 32-bit words.
constexpr uint64_t GrImageRowBytes(uint64_t pixels, uint32_t bits) {
  return (pixels * bits + 31) / 32 * 4;
}

// --- Brush colour (0x30) ------------------------------------------------------------------
inline constexpr size_t kGrColorLengthOffset = 1;
inline constexpr size_t kGrColorFlagsOffset = 2;
inline constexpr uint8_t kGrColorAlways = 0x01;
inline constexpr uint8_t kGrColorBackground = 0x08;
inline constexpr uint8_t kGrColorThird = 0x10;
inline constexpr uint8_t kGrColorText = 0x40;
inline constexpr uint8_t kGrColorHostManaged = 0x80;
inline constexpr size_t kGrColorFirstOffset = 4;
inline constexpr uint32_t kGrColorSize = 3;

// --- State records ------------------------------------------------------------------------
inline constexpr uint8_t kGrRopWrittenForF0 = 0xCC;  // 0xF0 goes out as 0xCC
inline constexpr uint8_t kGrBackTransparent = 1;
inline constexpr uint8_t kGrBackOpaque = 2;
inline constexpr size_t kGrLineWidthOffset = 2;  // u16
inline constexpr size_t kGrDashMaskOffset = 4;   // u32
inline constexpr size_t kGrMiterOffset = 4;      // u32, miter limit x 256

// --- Pattern (0x40) -----------------------------------------------------------------------
inline constexpr size_t kGrPatternFlagsOffset = 1;
inline constexpr uint8_t kGrPatternBrush = 0x80;
inline constexpr uint8_t kGrPatternHostManaged = 0x40;
inline constexpr uint8_t kGrPattern24Bit = 0x01;
inline constexpr size_t kGrPatternSizeOffset = 2;
inline constexpr size_t kGrPatternMarkOffset = 3;
inline constexpr uint8_t kGrPatternMark = 1;
inline constexpr size_t kGrPatternDataLengthOffset = 4;  // u16
inline constexpr size_t kGrPatternDataOffset = 6;

// --- Font (0x50) and device font (0x56) ---------------------------------------------------
inline constexpr size_t kGrFontFlagsOffset = 4;
inline constexpr size_t kGrFontWeightOffset = 6;
inline constexpr size_t kGrFontEscapementOffset = 8;
inline constexpr size_t kGrFontEmWidthOffset = 10;
inline constexpr size_t kGrFontEmHeightOffset = 12;
inline constexpr size_t kGrFontLengthOffset = 14;  // u16
inline constexpr size_t kGrFontLeadingOffset = 20;
inline constexpr size_t kGrFontDefaultCharOffset = 22;
inline constexpr size_t kGrFontFaceOffset = 24;
inline constexpr size_t kGrDeviceFontFaceOffset = 32;
inline constexpr uint16_t kGrFontItalicSim = 0x0001;
inline constexpr uint16_t kGrFontBoldSim = 0x0002;
inline constexpr uint16_t kGrFontPrinterDrawn = 0x0008;
inline constexpr uint16_t kGrFontGlyphIndices = 0x0010;
inline constexpr uint16_t kGrFontBoldSim2 = 0x0020;
inline constexpr uint16_t kGrFontVertical = 0x0080;
inline constexpr uint16_t kGrFontOutlines = 0x0200;
inline constexpr uint16_t kGrFontNotPrinterDrawn = 0x2000;

// --- Glyph (0x51) and text run (0x52) -----------------------------------------------------
inline constexpr uint8_t kGrGlyphOutline = 0x01;  // byte 2
inline constexpr uint32_t kGrGlyphSize = 36;
inline constexpr size_t kGrGlyphRectOffset = 8;
inline constexpr size_t kGrGlyphXOffset = 24;
inline constexpr size_t kGrGlyphYOffset = 28;
inline constexpr size_t kGrGlyphCodeOffset = 32;
inline constexpr size_t kGrGlyphOutlineWordsOffset = 36;
inline constexpr size_t kGrGlyphOutlineDataOffset = 40;
inline constexpr uint8_t kGrTextRunPerChar = 0x80;  // byte 2: one advance a character
inline constexpr size_t kGrTextRunCountOffset = 32;
inline constexpr size_t kGrTextRunDataOffset = 36;

// --- Glyph bitmaps (0x53, 0x57), download (0x54), run (0x55) ------------------------------
inline constexpr uint8_t kGrGlyphByIndex = 0x04;
inline constexpr uint8_t kGrGlyphByCode = 0x08;
inline constexpr uint8_t kGrGlyphReference = 0x40;  // no bitmap follows
inline constexpr size_t kGrBitmapRectOffset = 8;
inline constexpr size_t kGrBitmapCellXOffset = 24;
inline constexpr size_t kGrBitmapCellYOffset = 28;
inline constexpr size_t kGrBitmapDataPosOffset = 32;
inline constexpr size_t kGrBitmapLeftOffset = 36;
inline constexpr size_t kGrBitmapTopOffset = 40;
inline constexpr size_t kGrBitmapWidthOffset = 44;
inline constexpr size_t kGrBitmapHeightOffset = 48;
inline constexpr size_t kGrBitmapDataLengthOffset = 52;
inline constexpr size_t kGrBitmapCodeOffset = 60;
inline constexpr size_t kGrBitmapFormatOffset = 62;
inline constexpr uint32_t kGrBitmapHeaderSize = 64;
inline constexpr size_t kGrDownloadDataLengthOffset = 8;
inline constexpr size_t kGrDownloadWidthOffset = 12;
inline constexpr size_t kGrDownloadHeightOffset = 16;
inline constexpr size_t kGrDownloadCodeOffset = 24;
inline constexpr size_t kGrDownloadFormatOffset = 26;
inline constexpr uint32_t kGrDownloadHeaderSize = 28;
inline constexpr size_t kGrGlyphRunCountOffset = 32;
inline constexpr size_t kGrGlyphRunEntriesOffset = 36;
inline constexpr uint32_t kGrGlyphRunEntrySize = 6;  // i16 dx, i16 dy, u16 code
inline constexpr uint8_t kGrGlyphRaw = 0;            // rows of (width + 7) / 8 bytes, MSB left
inline constexpr uint8_t kGrGlyphRunLength = 2;

// Run-length code of glyph bitmaps: units of a header byte, extension bytes
// and data. Header bit 7 repeat (one byte, length + 2 times) or literal
// (length + 1 bytes); bits 3-6 the zero bytes before the data; bits 0-2 the
// length. A field at its maximum goes on in extension bytes: 255s and a final
// byte below 255, all added; the zero extension comes first. Zero bytes at the
// end of the bitmap are not coded.
inline constexpr uint8_t kGrRunRepeat = 0x80;
inline constexpr uint8_t kGrRunZeroShift = 3;
inline constexpr uint8_t kGrRunZeroMax = 15;
inline constexpr uint8_t kGrRunLengthMax = 7;
inline constexpr uint8_t kGrRunExtensionMore = 255;
inline constexpr uint32_t kGrRunRepeatBias = 2;
inline constexpr uint32_t kGrRunLiteralBias = 1;

// --- Start page (0x60) ----------------------------------------------------------------------
inline constexpr size_t kGrStartPageWidthOffset = 4;
inline constexpr size_t kGrStartPageHeightOffset = 8;
inline constexpr size_t kGrStartPageXResOffset = 12;
inline constexpr size_t kGrStartPageYResOffset = 14;

#endif  // COMMON_FORMAT_JOB_STREAM_FORMAT_H_
