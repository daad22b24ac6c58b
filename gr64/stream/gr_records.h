// The drawing records' emitters: each reserves its record in the device's
// record chunks (gr64/stream/gr_record_chunks.h), fills it byte by byte after the
// layouts of common/format/job_stream_format.h and returns it, or null when
// the reservation failed or a value does not fit its field. A caller treats
// null as the failure of its drawing call; records written before stay.
//
// Values are stored in the widths of their fields. Where a value would be
// cut and the record would then say something else (a count or an advance
// wider than its field, an image longer than 32 bits can count), the
// emitter refuses and writes nothing.
//
// Not thread-safe: one device state's stream, one engine thread at a time.
#ifndef GR64_STREAM_GR_RECORDS_H_
#define GR64_STREAM_GR_RECORDS_H_

#include <cstddef>
#include <cstdint>

#include "gr64/base/gr_pdev.h"
#include "gr64/stream/gr_font_desc.h"
#include "gr64/stream/gr_line_attrs.h"
#include "platform/base/win_types.h"
#include "platform/gdi/path_types.h"

struct GrBrushState;

// --- Rectangles and state records ---------------------------------------------

// Kinds 5 and 6 give the 24-byte form, every other kind the 40-byte form
// with `second` behind the rectangle.
BYTE* GrEmitRect(GrOutputContext* out, const RECTL& rect, const RECTL& second, uint8_t kind);
// 0xF0 goes out as 0xCC.
BYTE* GrEmitRop(GrOutputContext* out, uint8_t rop3);
BYTE* GrEmitBackMode(GrOutputContext* out, uint8_t mode);
BYTE* GrEmitLineWidthDash(GrOutputContext* out, uint16_t width, uint32_t dash_mask,
                          uint8_t dash_unit);
BYTE* GrEmitDashOffset(GrOutputContext* out, uint8_t offset);
BYTE* GrEmitLineCap(GrOutputContext* out, uint8_t cap);
BYTE* GrEmitLineJoin(GrOutputContext* out, uint8_t join, uint32_t miter_limit_256);
BYTE* GrEmitClipReset(GrOutputContext* out);
// The colours as the state holds them (red and blue exchanged by then).
BYTE* GrEmitBrushColor(GrOutputContext* out, const GrBrushState& state);

// The pattern record of a brush, its bits copied from behind the brush's
// head (kind 0: none). Returns the pattern bits inside the record; null
// without a brush, for a kind other than 0, 2 and 3, for kind 3 at a depth
// other than 1 or 24 bits, or when the data would not fit its u16 length.
BYTE* GrEmitPattern(GrOutputContext* out, const GrRealizedBrush* brush);

// --- Text -----------------------------------------------------------------------

BYTE* GrEmitFontSelect(GrOutputContext* out, const GrFontDesc& font);
BYTE* GrEmitDeviceFontSelect(GrOutputContext* out, const GrFontDesc& font);
BYTE* GrEmitGlyph(GrOutputContext* out, const RECTL& cell, int32_t x, int32_t y, uint16_t code);
// `data` is the outline as GrAllocGlyphPathBuffer's buffer holds it: the
// word count, then the path data; `data_length` bytes of it are copied.
BYTE* GrEmitGlyphPath(GrOutputContext* out, const RECTL& bounds, int32_t x, int32_t y,
                      uint16_t code, const BYTE* data, uint32_t data_length);
// `advance_count` is 1 (one advance serves all) or `count` (one each).
// Null, nothing written, for another advance count, a count above 65535 or
// an advance outside -32768..32767 (the caller then draws single glyphs).
BYTE* GrEmitTextRun(GrOutputContext* out, const RECTL& rect, int32_t x, int32_t y,
                    const uint16_t* codes, const int32_t* advances, uint32_t count,
                    uint32_t advance_count);
// Opcode 0x53 when `cached` is non-zero, else 0x57. With data,
// `reserved_length` is `data_length` rounded up to 4; without (a reference)
// it is 0 and the record's data length 0. Other reserved lengths are
// refused.
BYTE* GrEmitGlyphBitmap(GrOutputContext* out, int cached, const RECTL& rect, uint8_t flags,
                        uint16_t code, int32_t cell_x, int32_t cell_y, int32_t left, int32_t top,
                        const SIZEL& size, const BYTE* data, uint32_t reserved_length,
                        uint32_t data_length, uint8_t format);
// Null, nothing written, when the reserved length, the data or the data
// length is 0, or the reserved length is not the data length rounded up.
BYTE* GrEmitGlyphDownload(GrOutputContext* out, uint8_t flags, uint16_t code, const SIZEL& size,
                          const BYTE* data, uint32_t reserved_length, uint32_t data_length,
                          uint8_t format);
// `entries`: `count` entries of 6 bytes (i16 dx, i16 dy, u16 code).
BYTE* GrEmitGlyphRun(GrOutputContext* out, const RECTL& rect, uint8_t flags, int32_t x, int32_t y,
                     const BYTE* entries, uint32_t count);

// --- Pages ------------------------------------------------------------------------

BYTE* GrEmitStartPage(GrOutputContext* out, uint32_t width, uint32_t height, uint16_t x_resolution,
                      uint16_t y_resolution);
BYTE* GrEmitEndPage(GrOutputContext* out);

// --- Images -----------------------------------------------------------------------

// An image record: `row_pixels` pixels a row, `rows` rows from `first_row`,
// the next row R bytes further (R bytes back when `bottom_up`), R the row
// size of the format word's pixel format. The palette (6, 48 or 768 bytes
// for 1, 4 and 8 bits) is sent when given. Rows go in groups of at most
// kGrImageGroupBytes; a 24-bit image (format word exactly 4) on a
// monochrome device goes as 8-bit grey. Some devices take the whole-image
// form instead (GrEmitImageWhole). Null, nothing left of the record, when
// R is 0, the record would pass 32 bits, or a reservation fails; when a
// flush has already sent part of the record the output-failed flag is set.
BYTE* GrEmitImage(GrOutputContext* out, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t source_x, int32_t source_y, uint32_t row_pixels, uint32_t rows,
                  uint32_t format, const BYTE* first_row, const BYTE* palette, BOOL bottom_up);
// The same in one reservation, without grey conversion or groups.
BYTE* GrEmitImageWhole(GrOutputContext* out, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t source_x, int32_t source_y, uint32_t row_pixels, uint32_t rows,
                       uint32_t format, const BYTE* first_row, const BYTE* palette, BOOL bottom_up);

// The row-by-row form the image workers fall back on when GrEmitImage
// writes nothing: the header with the palette in one reservation, then one
// reservation a row, so no large piece of chunk memory is needed. The pixel
// format comes from the format word's bits 0-6 (0 1 bit, 1 4 bits, 2 8 bits,
// any other 24 bits); neither grey conversion nor the band flag is added.
// Null, nothing left of the record, for an indexed format without its
// palette, a row size of 0, a record past 32 bits or a failed reservation.
BYTE* GrWriteImageRows(GrOutputContext* out, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t source_x, int32_t source_y, uint32_t row_pixels, uint32_t rows,
                       uint32_t format, const BYTE* first_row, const BYTE* palette, BOOL bottom_up);

inline constexpr uint32_t kGrImageGroupBytes = 0x100000;

// Where the rows of a 24-bit image come from when they are made a band at a
// time rather than held whole: rows(context, first, count, &given) gives
// rows [first, first + given) top-down, R bytes apart, readable until its
// next call, 1 <= given <= count; null when they cannot be made. Rows are
// asked for in order.
struct GrImageRowSource {
  const BYTE* (*rows)(void* context, uint32_t first, uint32_t count, uint32_t* given) = nullptr;
  void* context = nullptr;
};
// GrEmitImage and GrWriteImageRows for a 24-bit image (format word's bits
// 0-6 not 0, 1 or 2) whose rows come from `source`: the same bytes as when
// the rows are given in memory. Null, nothing left of the record, for
// another format or when the source fails (as for a failed reservation).
BYTE* GrEmitImageFrom(GrOutputContext* out, int32_t x, int32_t y, int32_t width, int32_t height,
                      uint32_t row_pixels, uint32_t rows, uint32_t format,
                      const GrImageRowSource& source);
BYTE* GrWriteImageRowsFrom(GrOutputContext* out, int32_t x, int32_t y, int32_t width,
                           int32_t height, uint32_t row_pixels, uint32_t rows, uint32_t format,
                           const GrImageRowSource& source);

// --- Paths --------------------------------------------------------------------------

// A reservation of 40 x (curves + 1) bytes for one path record, its size in
// *length; null when it cannot be had or would pass 32 bits. The caller
// fills it and gives the rest back with GrTrimRecord.
BYTE* GrAllocPathRecord(GrPdev* pdev, uint32_t curves, uint32_t* length);
// A pool buffer of 40 x curves + 16 bytes for a glyph outline's path data,
// its size in *length; null when it cannot be had.
BYTE* GrAllocGlyphPathBuffer(GrPdev* pdev, uint32_t curves, uint32_t* length);
// Where a path record's path data begins.
BYTE* GrPathDataStart(GrPdev* pdev, BYTE* record);
// A batch's points at `at`, each moved by (dx, dy): the first point of a
// batch that begins a subpath as the start point, every other point as a
// segment of `type` (0). Returns where the next bytes go.
BYTE* GrPutLineSegments(GrPdev* pdev, BYTE* at, const PATHDATA& batch, uint32_t type, int32_t dx,
                        int32_t dy);
// The same with the points after the start three at a time as Bézier
// segments; the caller checks that they come in threes.
BYTE* GrPutCurveSegments(GrPdev* pdev, BYTE* at, const PATHDATA& batch, int32_t dx, int32_t dy);

// --- Line attributes and mixes ----------------------------------------------------

// Writes the line records that differ from the page's line cache (all four
// when it is not valid) and updates it. FALSE when a record cannot be
// written: a cache that was not valid stays so; a valid one keeps what was
// written before the failure.
BOOL GrSetLineAttributes(GrPdev* pdev, const GrLineAttrs& attrs);

// The ROP3 of a mix code; codes above 16 give 0xCC. Mix 1 gives 0xFF and
// mix 16 gives 0x00, as the printer's firmware reads them.
uint8_t GrMixToRop3(uint32_t mix);

#endif  // GR64_STREAM_GR_RECORDS_H_
