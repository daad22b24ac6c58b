// The stretch of last resort: no temporary surface of the needed size
// could be made, so the source goes unscaled, row by row, for the printer
// to scale. Each row takes one small reservation; a 32 bpp source goes
// through a one-row 24 bpp surface and is halved when it is shrunk in both
// axes or would pass 10 MiB of 24 bpp pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/format/job_stream_format.h"
#include "gr64/draw/gr_bitmaps.h"
#include "gr64/draw/gr_temp_surface.h"
#include "gr64/stream/gr_record_bytes.h"
#include "gr64/stream/gr_record_chunks.h"
#include "platform/gdi/stretch.h"

namespace {

constexpr uint64_t kHalvingBytes = 0xA00000;  // 24 bpp pixels past this are halved
constexpr uint8_t kReducedOnHost = 0x02;      // byte 1: the image was reduced
constexpr uint8_t kTwentyFourBits = 0x24;     // 24 bits, no palette
constexpr uint8_t kEightBits = 0x02;
constexpr uint32_t kEightBitPaletteBytes = 768;
constexpr ULONG kColorOnColor = 3;

// A source row of `pixels` pixels of `size` bytes into `to`, reversed when
// the destination is mirrored.
void CopyPixels(BYTE* to, const BYTE* from, LONG pixels, uint32_t size, bool reversed) {
  if (!reversed) {
    std::memcpy(to, from, static_cast<size_t>(pixels) * size);
    return;
  }
  for (LONG i = 0; i < pixels; ++i)
    std::memcpy(to + static_cast<size_t>(i) * size,
                from + static_cast<size_t>(pixels - 1 - i) * size, size);
}

}  // namespace

BYTE* GrStretchFallback(GrPdev* pdev, SURFOBJ* source, const RECTL* source_rect, const RECTL* dest,
                        XLATEOBJ* xlate, COLORADJUSTMENT* adjustment, POINTL* halftone_origin,
                        bool grey) {
  if (pdev == nullptr || source == nullptr || source_rect == nullptr || dest == nullptr)
    return nullptr;
  const ULONG format = source->iBitmapFormat;
  uint32_t bytes_in = 0;
  if (format == BMF_24BPP) bytes_in = 3;
  if (format == BMF_8BPP) bytes_in = 1;
  if (format == BMF_32BPP) bytes_in = 4;
  const LONG cx = source->sizlBitmap.cx, cy = source->sizlBitmap.cy;
  if (bytes_in == 0 || cx <= 0 || cy <= 0 || source->pvScan0 == nullptr) return nullptr;
  const uint32_t bytes_out = format == BMF_8BPP ? 1 : 3;
  // Rows are read straight from the bitmap: only its own pixels.
  const LONG left = std::clamp(std::min(source_rect->left, source_rect->right), LONG{0}, cx);
  const LONG right = std::clamp(std::max(source_rect->left, source_rect->right), LONG{0}, cx);
  const LONG top = std::clamp(std::min(source_rect->top, source_rect->bottom), LONG{0}, cy);
  const LONG bottom = std::clamp(std::max(source_rect->top, source_rect->bottom), LONG{0}, cy);
  const LONG source_width = right - left, source_height = bottom - top;
  const int32_t x = std::min(dest->left, dest->right), y = std::min(dest->top, dest->bottom);
  const int64_t dest_width = std::abs(static_cast<int64_t>(dest->right) - dest->left);
  const int64_t dest_height = std::abs(static_cast<int64_t>(dest->bottom) - dest->top);
  // The printer mirrors nothing: reversed destinations are mirrored here.
  const bool mirror_x = dest->right < dest->left, mirror_y = dest->bottom < dest->top;
  const bool halve =
      format == BMF_32BPP &&
      ((dest_width < source_width && dest_height < source_height) ||
       static_cast<uint64_t>(source_width) * static_cast<uint64_t>(source_height) * 3 >
           kHalvingBytes);
  const LONG width = halve ? source_width / 2 : source_width;
  const LONG rows = halve ? source_height / 2 : source_height;
  if (width <= 0 || rows <= 0 || dest_width > INT32_MAX || dest_height > INT32_MAX) return nullptr;
  // A translation without a table (the trivial one) has no palette to send.
  const bool with_palette =
      format == BMF_8BPP && !grey && xlate != nullptr && xlate->pulXlate != nullptr;
  const uint32_t palette_bytes = with_palette ? kEightBitPaletteBytes : 0;
  const uint64_t row_bytes = GrUp4(static_cast<uint64_t>(width) * bytes_out);
  const uint64_t header = GrUp4(kGrImageHeaderSize + palette_bytes);
  const uint64_t length = header + row_bytes * static_cast<uint64_t>(rows);
  if (length > UINT32_MAX) return nullptr;

  // A 32 bpp row is converted by the engine into a one-row surface.
  HSURF row_handle = nullptr;
  SURFOBJ* row_surface = nullptr;
  if (format == BMF_32BPP) {
    row_surface = GrCreateTempSurface(pdev, &row_handle, source_width, 1, BMF_24BPP);
    if (row_surface == nullptr) return nullptr;
  }
  struct Release {
    SURFOBJ* so;
    HSURF handle;
    ~Release() {
      if (so != nullptr) GrReleaseTempSurface(so, handle);
    }
  } release{row_surface, row_handle};

  GrOutputContext* out = &pdev->out;
  BYTE* r = GrAllocRecord(out, static_cast<uint32_t>(header));
  if (r == nullptr) return nullptr;
  const GrRecordMark mark = GrMarkRecord(out, r, static_cast<uint32_t>(header));
  std::memset(r, 0, static_cast<size_t>(header));
  const uint8_t format_byte =
      format == BMF_8BPP ? static_cast<uint8_t>(kEightBits | (with_palette ? 0 : kGrImageNoPalette))
                         : kTwentyFourBits;
  GrPutHead(r, kGrOpImage, halve ? kReducedOnHost : 0, format_byte, 0);
  GrPutU32(r, kGrRecordLengthOffset, static_cast<uint32_t>(length));
  GrPutI32(r, kGrImageDestRectOffset, x);
  GrPutI32(r, kGrImageDestRectOffset + 4, y);
  GrPutI32(r, kGrImageDestRectOffset + 8, static_cast<int32_t>(x + dest_width));
  GrPutI32(r, kGrImageDestRectOffset + 12, static_cast<int32_t>(y + dest_height));
  GrPutU32(r, kGrImageRowPixelsOffset, static_cast<uint32_t>(width));
  GrPutU32(r, kGrImageRowsOffset, static_cast<uint32_t>(rows));
  GrPutI32(r, kGrImageDestOffset, x);
  GrPutI32(r, kGrImageDestOffset + 4, y);
  GrPutI32(r, kGrImageDestOffset + 8, static_cast<int32_t>(dest_width));
  GrPutI32(r, kGrImageDestOffset + 12, static_cast<int32_t>(dest_height));
  if (with_palette) GrBuildPalette(xlate, format, r + kGrImageHeaderSize);  // has a table

  const auto* scan0 = static_cast<const BYTE*>(source->pvScan0);
  const LONG step = halve ? 2 : 1;
  for (LONG i = 0; i < rows; ++i) {
    const LONG row = mirror_y ? bottom - 1 - i * step : top + i * step;
    BYTE* to = GrAllocRecord(out, static_cast<uint32_t>(row_bytes));
    if (to == nullptr) {
      GrRollBackRecord(out, mark);
      return nullptr;
    }
    std::memset(to, 0, static_cast<size_t>(row_bytes));
    if (row_surface == nullptr) {
      const BYTE* from = scan0 + static_cast<ptrdiff_t>(row) * source->lDelta + left * bytes_in;
      CopyPixels(to, from, width, bytes_in, mirror_x);
      continue;
    }
    RECTL into = mirror_x ? RECTL{source_width, 0, 0, 1} : RECTL{0, 0, source_width, 1};
    RECTL from{left, row, right, row + 1};
    if (!EngStretchBlt(row_surface, source, nullptr, nullptr, xlate, adjustment, halftone_origin,
                       &into, &from, nullptr, kColorOnColor)) {
      GrRollBackRecord(out, mark);
      return nullptr;
    }
    const auto* converted = static_cast<const BYTE*>(row_surface->pvScan0);
    if (!halve) {
      std::memcpy(to, converted, static_cast<size_t>(width) * 3);
    } else {
      for (LONG p = 0; p < width; ++p) std::memcpy(to + 3 * p, converted + 6 * p, 3);
    }
  }
  return r;
}
