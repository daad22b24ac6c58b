// The image record (0x20): a 56-byte header, the palette, the rows.
//
// GrEmitImage reserves the header with the palette, then the rows in
// groups of at most kGrImageGroupBytes, so no single reservation forces a
// huge chunk; a record may therefore span 0xF5 blocks. A 1-bit image with
// its 6-byte palette keeps its rows contiguous behind the palette: the 2
// bytes that round the header reservation up to 64 carry the first 2 bytes
// of the first row, and every row written is shifted by those 2 bytes.
// GrWriteImageRows writes the same record a row at a time, for the workers
// to fall back on when the emitter cannot have its row groups.
#include <cstring>

#include "common/format/job_stream_format.h"
#include "gr64/stream/gr_record_bytes.h"
#include "gr64/stream/gr_record_chunks.h"
#include "gr64/stream/gr_records.h"

namespace {

// Byte 2 of a grey image: the grey flag and 8 bits a pixel.
constexpr uint8_t GreyFormat(uint8_t format) {
  return static_cast<uint8_t>(((format | kGrImageGrey) & ~kGrImagePixelMask) | 2);
}
// The 1-bit palette leaves this many bytes of the header reservation.
constexpr uint32_t kOneBitShift = 2;

struct ImageShape {
  uint32_t bits;
  uint32_t palette_bytes;
  uint64_t row_bytes;  // R, a source row
  uint64_t header;     // header and palette, rounded up to 4
  uint8_t format, mid, high;
};

ImageShape ShapeOf(const GrOutputContext* out, uint32_t row_pixels, uint32_t format,
                   const BYTE* palette) {
  ImageShape s{};
  s.bits = GrImageBitsPerPixel(static_cast<uint8_t>(format));
  s.palette_bytes = s.bits <= 8 && palette != nullptr ? kGrImagePaletteEntrySize << s.bits : 0;
  s.row_bytes = GrImageRowBytes(row_pixels, s.bits);
  s.header = GrUp4(kGrImageHeaderSize + s.palette_bytes);
  s.format = static_cast<uint8_t>(format);
  if (s.palette_bytes == 0) s.format |= kGrImageNoPalette;
  s.mid = static_cast<uint8_t>(format >> 8);
  if (out->state != nullptr && out->state->image_print != 0) s.mid |= kGrImageBanding;
  s.high = static_cast<uint8_t>(format >> 16);
  return s;
}

void PutHeader(BYTE* r, const ImageShape& s, uint8_t format, uint32_t length, int32_t x, int32_t y,
               int32_t width, int32_t height, int32_t source_x, int32_t source_y,
               uint32_t row_pixels, uint32_t rows, const BYTE* palette) {
  GrPutHead(r, kGrOpImage, s.high, format, s.mid);
  GrPutU32(r, kGrRecordLengthOffset, length);
  GrPutI32(r, kGrImageDestRectOffset, x);
  GrPutI32(r, kGrImageDestRectOffset + 4, y);
  GrPutI32(r, kGrImageDestRectOffset + 8, static_cast<int32_t>(static_cast<uint32_t>(x) + width));
  GrPutI32(r, kGrImageDestRectOffset + 12, static_cast<int32_t>(static_cast<uint32_t>(y) + height));
  GrPutI32(r, kGrImageSourceXOffset, source_x);
  GrPutI32(r, kGrImageSourceYOffset, source_y);
  GrPutU32(r, kGrImageRowPixelsOffset, row_pixels);
  GrPutU32(r, kGrImageRowsOffset, rows);
  GrPutI32(r, kGrImageDestOffset, x);
  GrPutI32(r, kGrImageDestOffset + 4, y);
  GrPutI32(r, kGrImageDestOffset + 8, width);
  GrPutI32(r, kGrImageDestOffset + 12, height);
  if (s.palette_bytes != 0) std::memcpy(r + kGrImageHeaderSize, palette, s.palette_bytes);
  // The spare bytes up to the rows.
  std::memset(r + kGrImageHeaderSize + s.palette_bytes, 0,
              s.header - kGrImageHeaderSize - s.palette_bytes);
}

// The device sends every image in one piece.
bool WantsWholeImage(const GrPdev* pdev) {
  return pdev != nullptr && (pdev->print_method == 5 || pdev->api_use != 0 ||
                             pdev->devmode_block != 0 || pdev->print_method_7 != 0);
}

bool Monochrome(const GrPdev* pdev) {
  return pdev != nullptr && (pdev->color_machine == 0 || pdev->color == 1);
}

// Green's and red's weighted values looked up, blue's multiplied: two
// table loads and one multiplication a pixel keep both the load and the
// multiply units busy, which is faster than either alone.
struct GreyWeights {
  uint32_t green[256], red[256];
};
constexpr GreyWeights MakeGreyWeights() {
  GreyWeights w{};
  for (uint32_t v = 0; v < 256; ++v) {
    w.green[v] = v * 601;
    w.red[v] = v * 306;
  }
  return w;
}
constexpr GreyWeights kGreyWeights = MakeGreyWeights();

// (b0 x 117 + b1 x 601 + b2 x 306) >> 10 of every blue-green-red pixel.
void GreyRow(BYTE* to, const BYTE* from, uint32_t pixels, uint64_t grey_bytes) {
  const GreyWeights& w = kGreyWeights;
  for (uint32_t i = 0; i < pixels; ++i, from += 3)
    to[i] = static_cast<BYTE>((from[0] * 117u + w.green[from[1]] + w.red[from[2]]) >> 10);
  std::memset(to + pixels, 0, grey_bytes - pixels);
}

// Rows held in memory: row i at first_row + i x step.
struct RowsInMemory {
  const BYTE* first_row;
  ptrdiff_t step;
  const BYTE* operator()(uint64_t first, uint64_t count, uint64_t* given) const {
    *given = count;
    return first_row + static_cast<ptrdiff_t>(first) * step;
  }
};

// Rows a source makes a band at a time, `step` bytes apart.
struct RowsFromSource {
  const GrImageRowSource* source;
  const BYTE* operator()(uint64_t first, uint64_t count, uint64_t* given) const {
    uint32_t n = 0;
    const BYTE* rows = source->rows(source->context, static_cast<uint32_t>(first),
                                    static_cast<uint32_t>(count), &n);
    // A source may give fewer rows than asked, never none or more.
    if (n == 0 || n > count) return nullptr;
    *given = n;
    return rows;
  }
};

// The bytes that round a row of whole bytes up to 4 carry whatever the
// bitmap held there (a temporary's freed memory): they go out as zeros.
void ZeroRowPads(BYTE* rows, const ImageShape& s, uint32_t row_pixels, uint64_t count) {
  const uint64_t packed = (uint64_t{row_pixels} * s.bits + 7) / 8;
  if (packed >= s.row_bytes) return;
  for (uint64_t i = 0; i < count; ++i)
    std::memset(rows + i * s.row_bytes + packed, 0, s.row_bytes - packed);
}

// GrEmitImage's row groups, the rows of each group fetched as one run.
template <typename Fetch>
BYTE* EmitGroups(GrOutputContext* out, const ImageShape& s, int32_t x, int32_t y, int32_t width,
                 int32_t height, int32_t source_x, int32_t source_y, uint32_t row_pixels,
                 uint32_t rows, uint32_t format, const BYTE* palette, ptrdiff_t step,
                 const Fetch& fetch) {
  const bool grey = Monochrome(out->state) && format == 4;
  const uint64_t row_out = grey ? GrImageRowBytes(row_pixels, 8) : s.row_bytes;
  const uint64_t length = s.header + row_out * rows;
  if (length > UINT32_MAX) return nullptr;
  const bool shift = s.bits == 1 && s.palette_bytes != 0;

  BYTE* header = GrAllocRecord(out, static_cast<uint32_t>(s.header));
  if (header == nullptr) return nullptr;
  const GrRecordMark mark = GrMarkRecord(out, header, static_cast<uint32_t>(s.header));
  PutHeader(header, s, grey ? GreyFormat(s.format) : s.format, static_cast<uint32_t>(length), x, y,
            width, height, source_x, source_y, row_pixels, rows, palette);
  uint64_t given = 0;
  if (shift && rows != 0) {
    const BYTE* first_row = fetch(0, 1, &given);
    if (first_row == nullptr) {
      GrRollBackRecord(out, mark);
      return nullptr;
    }
    std::memcpy(header + s.header - kOneBitShift, first_row, kOneBitShift);
  }

  const uint64_t per_group = row_out > kGrImageGroupBytes ? 1 : kGrImageGroupBytes / row_out;
  for (uint64_t done = 0; done < rows;) {
    const uint64_t n = rows - done < per_group ? rows - done : per_group;
    BYTE* to = GrAllocRecord(out, static_cast<uint32_t>(n * row_out));
    if (to == nullptr) {
      GrRollBackRecord(out, mark);
      return nullptr;
    }
    for (uint64_t end = done + n; done < end; done += given) {
      const BYTE* from = fetch(done, end - done, &given);
      if (from == nullptr) {
        GrRollBackRecord(out, mark);
        return nullptr;
      }
      if (grey) {
        for (uint64_t i = 0; i < given; ++i, to += row_out, from += step)
          GreyRow(to, from, row_pixels, row_out);
      } else if (shift) {
        // Only rows in memory come here (sources give 24-bit rows).
        for (uint64_t i = 0; i < given; ++i, to += row_out, from += step) {
          std::memcpy(to, from + kOneBitShift, s.row_bytes - kOneBitShift);
          BYTE* tail = to + s.row_bytes - kOneBitShift;
          if (done + i + 1 < rows) {
            std::memcpy(tail, from + step, kOneBitShift);
          } else {
            std::memset(tail, 0, kOneBitShift);
          }
        }
      } else if (step > 0) {
        std::memcpy(to, from, given * row_out);
        ZeroRowPads(to, s, row_pixels, given);
        to += given * row_out;
      } else {
        for (uint64_t i = 0; i < given; ++i, to += row_out, from += step) {
          std::memcpy(to, from, row_out);
          ZeroRowPads(to, s, row_pixels, 1);
        }
      }
    }
  }
  return header;
}

// GrEmitImageWhole's one reservation.
template <typename Fetch>
BYTE* EmitWhole(GrOutputContext* out, const ImageShape& s, int32_t x, int32_t y, int32_t width,
                int32_t height, int32_t source_x, int32_t source_y, uint32_t row_pixels,
                uint32_t rows, const BYTE* palette, ptrdiff_t step, const Fetch& fetch) {
  const uint64_t rows_at = kGrImageHeaderSize + s.palette_bytes;
  const uint64_t length = GrUp4(rows_at + s.row_bytes * rows);
  if (length > UINT32_MAX) return nullptr;
  BYTE* r = GrAllocRecord(out, static_cast<uint32_t>(length));
  if (r == nullptr) return nullptr;
  const GrRecordMark mark = GrMarkRecord(out, r, static_cast<uint32_t>(length));
  PutHeader(r, s, s.format, static_cast<uint32_t>(length), x, y, width, height, source_x, source_y,
            row_pixels, rows, palette);
  BYTE* to = r + rows_at;
  // Fetched in runs of about a group, as the emitter's groups.
  const uint64_t per_run = s.row_bytes > kGrImageGroupBytes ? 1 : kGrImageGroupBytes / s.row_bytes;
  uint64_t given = 0;
  for (uint64_t done = 0; done < rows; done += given) {
    const uint64_t n = rows - done < per_run ? rows - done : per_run;
    const BYTE* from = fetch(done, n, &given);
    if (from == nullptr) {
      GrRollBackRecord(out, mark);
      return nullptr;
    }
    for (uint64_t i = 0; i < given; ++i, to += s.row_bytes, from += step) {
      std::memcpy(to, from, s.row_bytes);
      ZeroRowPads(to, s, row_pixels, 1);
    }
  }
  std::memset(to, 0, r + length - to);
  return r;
}

// The shape GrWriteImageRows gives a format word: no grey, no band flag.
ImageShape RowsShape(uint32_t row_pixels, uint32_t format) {
  ImageShape s{};
  switch (format & 0x7F) {
    case 0:
      s.bits = 1;
      break;
    case 1:
      s.bits = 4;
      break;
    case 2:
      s.bits = 8;
      break;
    default:
      s.bits = 24;
      break;
  }
  // An indexed image cannot go without the palette its format carries.
  s.palette_bytes = s.bits <= 8 ? kGrImagePaletteEntrySize << s.bits : 0;
  s.row_bytes = GrImageRowBytes(row_pixels, s.bits);
  s.header = GrUp4(kGrImageHeaderSize + s.palette_bytes);
  s.format = static_cast<uint8_t>(format);
  if (s.palette_bytes == 0) s.format |= kGrImageNoPalette;
  s.mid = static_cast<uint8_t>(format >> 8);
  s.high = static_cast<uint8_t>(format >> 16);
  return s;
}

// GrWriteImageRows's one reservation a row.
template <typename Fetch>
BYTE* WriteRows(GrOutputContext* out, const ImageShape& s, int32_t x, int32_t y, int32_t width,
                int32_t height, int32_t source_x, int32_t source_y, uint32_t row_pixels,
                uint32_t rows, const BYTE* palette, ptrdiff_t step, const Fetch& fetch) {
  const uint64_t length = s.header + s.row_bytes * rows;
  if (s.row_bytes == 0 || length > UINT32_MAX) return nullptr;
  const bool shift = s.bits == 1;

  BYTE* header = GrAllocRecord(out, static_cast<uint32_t>(s.header));
  if (header == nullptr) return nullptr;
  const GrRecordMark mark = GrMarkRecord(out, header, static_cast<uint32_t>(s.header));
  PutHeader(header, s, s.format, static_cast<uint32_t>(length), x, y, width, height, source_x,
            source_y, row_pixels, rows, palette);
  const BYTE* from = nullptr;
  uint64_t given = 0;
  if (shift && rows != 0) {
    from = fetch(0, 1, &given);
    if (from == nullptr) {
      GrRollBackRecord(out, mark);
      return nullptr;
    }
    std::memcpy(header + s.header - kOneBitShift, from, kOneBitShift);
  }
  for (uint32_t i = 0; i < rows; ++i) {
    BYTE* to = GrAllocRecord(out, static_cast<uint32_t>(s.row_bytes));
    from = to == nullptr ? nullptr : fetch(i, 1, &given);
    if (from == nullptr) {
      GrRollBackRecord(out, mark);
      return nullptr;
    }
    if (!shift) {
      std::memcpy(to, from, s.row_bytes);
      ZeroRowPads(to, s, row_pixels, 1);
      continue;
    }
    // Each row reservation carries the row from its third byte on and the
    // first two bytes of the next row (zeros after the last).
    std::memcpy(to, from + kOneBitShift, s.row_bytes - kOneBitShift);
    BYTE* tail = to + s.row_bytes - kOneBitShift;
    if (i + 1 < rows) {
      std::memcpy(tail, from + step, kOneBitShift);
    } else {
      std::memset(tail, 0, kOneBitShift);
    }
  }
  return header;
}

ptrdiff_t StepOf(const ImageShape& s, BOOL bottom_up) {
  return bottom_up ? -static_cast<ptrdiff_t>(s.row_bytes) : static_cast<ptrdiff_t>(s.row_bytes);
}

}  // namespace

BYTE* GrEmitImage(GrOutputContext* out, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t source_x, int32_t source_y, uint32_t row_pixels, uint32_t rows,
                  uint32_t format, const BYTE* first_row, const BYTE* palette, BOOL bottom_up) {
  if (WantsWholeImage(out->state))
    return GrEmitImageWhole(out, x, y, width, height, source_x, source_y, row_pixels, rows, format,
                            first_row, palette, bottom_up);
  const ImageShape s = ShapeOf(out, row_pixels, format, palette);
  if (s.row_bytes == 0) return nullptr;
  const ptrdiff_t step = StepOf(s, bottom_up);
  return EmitGroups(out, s, x, y, width, height, source_x, source_y, row_pixels, rows, format,
                    palette, step, RowsInMemory{first_row, step});
}

BYTE* GrEmitImageWhole(GrOutputContext* out, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t source_x, int32_t source_y, uint32_t row_pixels, uint32_t rows,
                       uint32_t format, const BYTE* first_row, const BYTE* palette,
                       BOOL bottom_up) {
  const ImageShape s = ShapeOf(out, row_pixels, format, palette);
  if (s.row_bytes == 0) return nullptr;
  const ptrdiff_t step = StepOf(s, bottom_up);
  return EmitWhole(out, s, x, y, width, height, source_x, source_y, row_pixels, rows, palette, step,
                   RowsInMemory{first_row, step});
}

BYTE* GrWriteImageRows(GrOutputContext* out, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t source_x, int32_t source_y, uint32_t row_pixels, uint32_t rows,
                       uint32_t format, const BYTE* first_row, const BYTE* palette,
                       BOOL bottom_up) {
  const ImageShape s = RowsShape(row_pixels, format);
  if (s.palette_bytes != 0 && palette == nullptr) return nullptr;
  const ptrdiff_t step = StepOf(s, bottom_up);
  return WriteRows(out, s, x, y, width, height, source_x, source_y, row_pixels, rows, palette, step,
                   RowsInMemory{first_row, step});
}

BYTE* GrEmitImageFrom(GrOutputContext* out, int32_t x, int32_t y, int32_t width, int32_t height,
                      uint32_t row_pixels, uint32_t rows, uint32_t format,
                      const GrImageRowSource& source) {
  const ImageShape s = ShapeOf(out, row_pixels, format, nullptr);
  if (s.bits != 24 || s.row_bytes == 0 || source.rows == nullptr) return nullptr;
  const ptrdiff_t step = StepOf(s, FALSE);
  if (WantsWholeImage(out->state))
    return EmitWhole(out, s, x, y, width, height, 0, 0, row_pixels, rows, nullptr, step,
                     RowsFromSource{&source});
  return EmitGroups(out, s, x, y, width, height, 0, 0, row_pixels, rows, format, nullptr, step,
                    RowsFromSource{&source});
}

BYTE* GrWriteImageRowsFrom(GrOutputContext* out, int32_t x, int32_t y, int32_t width,
                           int32_t height, uint32_t row_pixels, uint32_t rows, uint32_t format,
                           const GrImageRowSource& source) {
  const ImageShape s = RowsShape(row_pixels, format);
  if (s.bits != 24 || source.rows == nullptr) return nullptr;
  return WriteRows(out, s, x, y, width, height, 0, 0, row_pixels, rows, nullptr, StepOf(s, FALSE),
                   RowsFromSource{&source});
}
