// The image workers. The record's rows always come from a surface's first
// scan line (the source's when it goes as it is, else the temporary's), so
// a worker only has to decide which surface, which size and which flags.
#include "gr64/draw/gr_bitmaps.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/format/job_stream_format.h"
#include "gr64/draw/gr_temp_surface.h"
#include "gr64/stream/gr_record_bytes.h"
#include "gr64/stream/gr_record_chunks.h"
#include "gr64/stream/gr_records.h"
#include "gr64/stream/gr_state_caches.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/stretch.h"

namespace {

// Flag-word bits the workers add (see GrEmitImage's format word).
constexpr uint32_t kSourceImage = 0x80;
constexpr uint32_t kHostIcm = 0x800;
constexpr uint32_t kReducedOnHost = 0x20000;
constexpr ULONG kColorOnColor = 3;

constexpr uint32_t kMaskRop3 = 0xEE;   // OR: whitens where the source will go
constexpr uint32_t kColorRop3 = 0x88;  // AND: lays the source into it

bool Sendable(ULONG format) {
  return format == BMF_1BPP || format == BMF_4BPP || format == BMF_8BPP || format == BMF_24BPP;
}
bool Indexed(ULONG format) {
  return format == BMF_1BPP || format == BMF_4BPP || format == BMF_8BPP;
}
ULONG PaletteEntries(ULONG format) {
  return format == BMF_1BPP ? 2 : format == BMF_4BPP ? 16 : 256;
}
bool Masked(ROP4 rop4, const SURFOBJ* mask) {
  return mask != nullptr && (rop4 == 0xAACC || rop4 == 0xCCAA);
}
uint32_t HostIcm(const XLATEOBJ* xlate) {
  return xlate != nullptr && (xlate->flXlate & XO_HOST_ICM) != 0 ? kHostIcm : 0;
}

// A temporary surface that releases itself.
class Temp {
 public:
  Temp(GrPdev* pdev, LONG width, LONG height, ULONG format)
      : so_(GrCreateTempSurface(pdev, &handle_, width, height, format)) {}
  ~Temp() {
    if (so_ != nullptr) GrReleaseTempSurface(so_, handle_);
  }
  Temp(const Temp&) = delete;
  Temp& operator=(const Temp&) = delete;
  SURFOBJ* get() const { return so_; }
  bool EraseWhite(LONG width, LONG height) {
    RECTL r{0, 0, width, height};
    return EngEraseSurface(so_, &r, 0xFFFFFF) != FALSE;
  }

 private:
  HSURF handle_ = nullptr;
  SURFOBJ* so_;
};

// What one image record says besides its pixels.
struct ImageArgs {
  int32_t x, y, width, height;
  int32_t source_x, source_y;
  uint32_t row_pixels, rows;
  uint32_t flags;
};

// Hands the image to the emitter, the palette built in the device pool
// when the format needs one. False when no record was written.
bool SendImage(GrPdev* pdev, const ImageArgs& a, const SURFOBJ* bits, const XLATEOBJ* xlate,
               bool grey) {
  BYTE* palette = nullptr;
  if (Indexed(bits->iBitmapFormat) && xlate != nullptr && !grey) {
    palette = static_cast<BYTE*>(GrPoolAlloc(pdev->pool, 3 * PaletteEntries(bits->iBitmapFormat)));
    if (palette == nullptr) return false;
    if (!GrBuildPalette(xlate, bits->iBitmapFormat, palette)) {
      GrPoolFree(pdev->pool, palette);
      palette = nullptr;
    }
  }
  const bool bottom_up = (bits->fjBitmap & BMF_TOPDOWN) == 0;
  const auto* first_row = static_cast<const BYTE*>(bits->pvScan0);
  BYTE* record = GrEmitImage(&pdev->out, a.x, a.y, a.width, a.height, a.source_x, a.source_y,
                             a.row_pixels, a.rows, a.flags, first_row, palette, bottom_up);
  // Row by row needs no large reservation; after a failed write nothing may follow.
  if (record == nullptr && (pdev->flags & kGrFlagOutputFailed) == 0)
    record = GrWriteImageRows(&pdev->out, a.x, a.y, a.width, a.height, a.source_x, a.source_y,
                              a.row_pixels, a.rows, a.flags, first_row, palette, bottom_up);
  GrPoolFree(pdev->pool, palette);
  return record != nullptr;
}

// The first image of a masked ROP: ROP 0xEE, the mask (inverted for
// 0xCCAA) on white as a 1 bpp image, then ROP 0x88 for the colour image.
bool SendMaskImage(GrPdev* pdev, SURFOBJ* mask, POINTL* mask_point, ROP4 rop4, int32_t x, int32_t y,
                   LONG dest_width, LONG dest_height, LONG width, LONG height) {
  {
    Temp temp(pdev, width, height, BMF_1BPP);
    if (temp.get() == nullptr || !temp.EraseWhite(width, height)) return false;
    RECTL r{0, 0, width, height};
    if (!EngBitBlt(temp.get(), mask, nullptr, nullptr, nullptr, &r, mask_point, nullptr, nullptr,
                   nullptr, rop4 == 0xAACC ? 0xCCCC : 0x6666))
      return false;
    if (!GrSetRop(pdev, kMaskRop3)) return false;
    const ImageArgs a{x,
                      y,
                      dest_width,
                      dest_height,
                      0,
                      0,
                      static_cast<uint32_t>(width),
                      static_cast<uint32_t>(height),
                      0};
    if (!SendImage(pdev, a, temp.get(), nullptr, false)) return false;
  }
  return GrSetRop(pdev, kColorRop3) != FALSE;
}

LONG Clamp(LONG v, LONG extent) { return std::clamp<LONG>(v, 0, extent); }

// A stretch whose surface could not be made at full size: the first of
// 1/2 ... 1/5 of it that can be made, the printer scaling the rest. `r` is
// the full-size target rectangle (reversed axes mirror).
bool StretchReduced(GrPdev* pdev, ImageArgs a, SURFOBJ* source, XLATEOBJ* xlate, XLATEOBJ* through,
                    COLORADJUSTMENT* adjustment, POINTL* halftone_origin, const RECTL& r,
                    RECTL* from, bool grey) {
  const LONG width = std::abs(r.right - r.left), height = std::abs(r.bottom - r.top);
  for (LONG d = 2; d <= 5; ++d) {
    const LONG w = width / d, h = height / d;
    if (w == 0 || h == 0) return false;
    Temp temp(pdev, w, h, GrImageSendFormat(source->iBitmapFormat));
    if (temp.get() == nullptr) continue;
    RECTL into{r.left / d, r.top / d, r.right / d, r.bottom / d};
    if (!EngStretchBlt(temp.get(), source, nullptr, nullptr, through, adjustment, halftone_origin,
                       &into, from, nullptr, kColorOnColor))
      return false;
    a.row_pixels = static_cast<uint32_t>(w);
    a.rows = static_cast<uint32_t>(h);
    return SendImage(pdev, a, temp.get(), through == nullptr ? xlate : nullptr, grey);
  }
  return false;
}

// A 24-bit stretch target larger than this is made a band at a time.
constexpr size_t kStretchBandBytes = size_t{8} << 20;
// A band holds at most this much: the stretch writes it and the record
// reads it back while it is still in the processor's cache.
constexpr size_t kBandHeldBytes = size_t{1} << 20;
std::atomic<size_t> g_band_bytes{0};

size_t StretchBandBytes() {
  const size_t forced = g_band_bytes.load(std::memory_order_relaxed);
  return forced != 0 ? forced : kStretchBandBytes;
}
size_t BandHeldBytes() {
  const size_t forced = g_band_bytes.load(std::memory_order_relaxed);
  return forced != 0 ? forced : kBandHeldBytes;
}

// The rows of a 24-bit stretch made a band at a time into one band-sized
// temporary. Each band is the stretch of the whole target rectangle moved
// up by the band's first row and cut by the temporary's edges: the engine
// maps each target row by its index in the rectangle, so every row is the
// one a whole-page target would hold. Bands run top to bottom, which is how
// a streamed source is read.
class StretchBands {
 public:
  StretchBands(GrPdev* pdev, SURFOBJ* source, XLATEOBJ* through, COLORADJUSTMENT* adjustment,
               POINTL* halftone_origin, const RECTL& target, RECTL* from, LONG width, LONG height)
      : pdev_(pdev),
        source_(source),
        through_(through),
        adjustment_(adjustment),
        halftone_origin_(halftone_origin),
        target_(target),
        from_(from),
        width_(width),
        height_(height) {}

  // The band temporary; false when it cannot be made.
  bool Ready() {
    const LONG stride = GrSurfaceStride(BMF_24BPP, width_);
    if (stride == 0) return false;
    const size_t rows = BandHeldBytes() / static_cast<size_t>(stride);
    return Make(static_cast<LONG>(std::clamp<size_t>(rows, 1, static_cast<size_t>(height_))));
  }
  bool failed() const { return failed_; }
  GrImageRowSource Source() { return GrImageRowSource{&StretchBands::Rows, this}; }

 private:
  static const BYTE* Rows(void* self, uint32_t first, uint32_t count, uint32_t* given) {
    return static_cast<StretchBands*>(self)->Band(static_cast<LONG>(first),
                                                  static_cast<LONG>(count), given);
  }

  bool Make(LONG rows) {
    temp_ = std::make_unique<Temp>(pdev_, width_, rows, BMF_24BPP);
    capacity_ = temp_->get() != nullptr ? rows : 0;
    return capacity_ != 0;
  }

  // Rows from `first` on, as many of `count` as the band holds; a new band
  // from `first` when it holds none of them.
  const BYTE* Band(LONG first, LONG count, uint32_t* given) {
    if (failed_ || first < 0 || count < 1 || count > height_ - first) return nullptr;
    SURFOBJ* so = temp_->get();
    if (first < first_ || first >= first_ + held_) {
      RECTL into{target_.left, target_.top - first, target_.right, target_.bottom - first};
      if (!EngStretchBlt(so, source_, nullptr, nullptr, through_, adjustment_, halftone_origin_,
                         &into, from_, nullptr, kColorOnColor)) {
        failed_ = true;
        return nullptr;
      }
      first_ = first;
      held_ = std::min(capacity_, height_ - first);
    }
    *given = static_cast<uint32_t>(std::min(count, first_ + held_ - first));
    return static_cast<const BYTE*>(so->pvScan0) +
           static_cast<ptrdiff_t>(first - first_) * so->lDelta;
  }

  GrPdev* pdev_;
  SURFOBJ* source_;
  XLATEOBJ* through_;
  COLORADJUSTMENT* adjustment_;
  POINTL* halftone_origin_;
  RECTL target_;
  RECTL* from_;
  LONG width_, height_;
  std::unique_ptr<Temp> temp_;
  LONG capacity_ = 0;  // rows the temporary has
  LONG first_ = 0;     // the band it holds: rows [first_, first_ + held_)
  LONG held_ = 0;
  bool failed_ = false;
};

// The banded stretch's record: row groups, else a row at a time as
// SendImage falls back; no fallback once the stretch itself failed.
bool SendBands(GrPdev* pdev, const ImageArgs& a, StretchBands& bands) {
  const GrImageRowSource source = bands.Source();
  BYTE* record = GrEmitImageFrom(&pdev->out, a.x, a.y, a.width, a.height, a.row_pixels, a.rows,
                                 a.flags, source);
  if (record == nullptr && !bands.failed() && (pdev->flags & kGrFlagOutputFailed) == 0)
    record = GrWriteImageRowsFrom(&pdev->out, a.x, a.y, a.width, a.height, a.row_pixels, a.rows,
                                  a.flags, source);
  return record != nullptr;
}

}  // namespace

void GrTestSetStretchBandBytes(size_t bytes) {
  g_band_bytes.store(bytes, std::memory_order_relaxed);
}

uint32_t GrImageFormatCode(ULONG format) {
  switch (format) {
    case BMF_1BPP:
      return 0;
    case BMF_4BPP:
      return 1;
    case BMF_8BPP:
      return 2;
    default:
      return 4;
  }
}

ULONG GrImageSendFormat(ULONG format) { return Sendable(format) ? format : BMF_24BPP; }

bool GrIsGreyRamp(const XLATEOBJ* xlate, ULONG format) {
  if (xlate == nullptr || !Indexed(format) || xlate->pulXlate == nullptr) return false;
  const ULONG count = PaletteEntries(format);
  if (xlate->cEntries != count) return false;
  for (ULONG i = 0; i < count; ++i)
    if (xlate->pulXlate[i] != i * 255 / (count - 1) * 0x010101u) return false;
  return true;
}

bool GrBuildPalette(const XLATEOBJ* xlate, ULONG format, BYTE* palette) {
  if (xlate == nullptr || xlate->pulXlate == nullptr || !Indexed(format)) return false;
  const ULONG count = PaletteEntries(format);
  for (ULONG i = 0; i < count; ++i) {
    // Past the translation's own entries there is nothing to read.
    const ULONG entry = i < xlate->cEntries ? xlate->pulXlate[i] : 0;
    palette[3 * i] = static_cast<BYTE>(entry);
    palette[3 * i + 1] = static_cast<BYTE>(entry >> 8);
    palette[3 * i + 2] = static_cast<BYTE>(entry >> 16);
  }
  return true;
}

BOOL GrBltImage(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, const POINTL* /*brush_origin*/,
                const RECTL* target, const POINTL* source_point, SURFOBJ* mask,
                const POINTL* mask_point, ROP4 rop4) {
  if (source == nullptr || source_point == nullptr || target == nullptr) return FALSE;
  const int32_t x = target->left, y = target->top;
  const int32_t width = target->right - target->left, height = target->bottom - target->top;
  const LONG abs_width = std::abs(width), abs_height = std::abs(height);
  const ULONG format = source->iBitmapFormat;
  const bool masked = Masked(rop4, mask);
  const bool direct = Sendable(format) && width == source->sizlBitmap.cx &&
                      height == source->sizlBitmap.cy && !masked;
  const bool grey = xlate != nullptr && GrIsGreyRamp(xlate, format);
  const uint32_t flags = GrImageFormatCode(format) | kSourceImage | HostIcm(xlate);

  if (masked && !SendMaskImage(pdev, mask, const_cast<POINTL*>(mask_point), rop4, x, y, abs_width,
                               abs_height, abs_width, abs_height))
    return FALSE;
  if (direct) {
    const ImageArgs a{x,
                      y,
                      width,
                      height,
                      source_point->x,
                      source_point->y,
                      static_cast<uint32_t>(width),
                      static_cast<uint32_t>(height),
                      flags};
    return SendImage(pdev, a, source, xlate, grey) ? TRUE : FALSE;
  }
  const ULONG temp_format = GrImageSendFormat(format);
  Temp temp(pdev, abs_width, abs_height, temp_format);
  if (temp.get() == nullptr) return FALSE;
  XLATEOBJ* through = temp_format != format ? xlate : nullptr;
  RECTL r{0, 0, abs_width, abs_height};
  POINTL from = *source_point;
  if (masked) {
    POINTL mask_from = *mask_point;
    if (!temp.EraseWhite(abs_width, abs_height) ||
        !EngBitBlt(temp.get(), source, mask, nullptr, through, &r, &from, &mask_from, nullptr,
                   nullptr, rop4))
      return FALSE;
  } else if (!EngBitBlt(temp.get(), source, nullptr, nullptr, through, &r, &from, nullptr, nullptr,
                        nullptr, 0xCCCC)) {
    return FALSE;
  }
  const ImageArgs a{x,
                    y,
                    abs_width,
                    abs_height,
                    0,
                    0,
                    static_cast<uint32_t>(abs_width),
                    static_cast<uint32_t>(abs_height),
                    flags};
  return SendImage(pdev, a, temp.get(), through == nullptr ? xlate : nullptr, grey) ? TRUE : FALSE;
}

BOOL GrStretchImage(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, COLORADJUSTMENT* adjustment,
                    POINTL* halftone_origin, const RECTL* dest, const RECTL* source_rect,
                    SURFOBJ* mask, POINTL* mask_point, ROP4 rop4) {
  if (source == nullptr || dest == nullptr || source_rect == nullptr) return FALSE;
  const LONG cx = source->sizlBitmap.cx, cy = source->sizlBitmap.cy;
  RECTL clamped = *source_rect;
  if (cx != 0) clamped.left = Clamp(clamped.left, cx), clamped.right = Clamp(clamped.right, cx);
  if (cy != 0) clamped.top = Clamp(clamped.top, cy), clamped.bottom = Clamp(clamped.bottom, cy);
  LONG source_width = clamped.right - clamped.left, source_height = clamped.bottom - clamped.top;
  const int32_t x = std::min(dest->left, dest->right), y = std::min(dest->top, dest->bottom);
  const LONG dest_width = dest->right - dest->left, dest_height = dest->bottom - dest->top;
  const LONG abs_dest_width = std::abs(dest_width), abs_dest_height = std::abs(dest_height);
  const ULONG format = source->iBitmapFormat;
  const bool masked = Masked(rop4, mask);
  const bool reduce =
      pdev->no_enlargement != 0 && pdev->caches.rop.valid != 0 && pdev->caches.rop.rop3 == 0xCC &&
      (format == BMF_24BPP || format == BMF_32BPP) && source_width != 0 && source_height != 0 &&
      dest_width != 0 && dest_height != 0 &&
      (std::abs(source_width) > abs_dest_width || std::abs(source_height) > abs_dest_height);
  const bool direct = Sendable(format) && source_width == cx && source_height == cy &&
                      dest_width >= 0 && dest_height >= 0 && !masked && !reduce;
  if (reduce) source_width = abs_dest_width, source_height = abs_dest_height;
  const LONG width = std::abs(source_width), height = std::abs(source_height);
  const bool grey = xlate != nullptr && GrIsGreyRamp(xlate, format);
  const uint32_t flags = GrImageFormatCode(format) | HostIcm(xlate);

  if (direct) {
    const ImageArgs a{x,
                      y,
                      abs_dest_width,
                      abs_dest_height,
                      clamped.left,
                      clamped.top,
                      static_cast<uint32_t>(width),
                      static_cast<uint32_t>(height),
                      flags};
    return SendImage(pdev, a, source, xlate, grey) ? TRUE : FALSE;
  }
  if (width == 0 || height == 0) return FALSE;
  if (masked && !SendMaskImage(pdev, mask, mask_point, rop4, x, y, abs_dest_width, abs_dest_height,
                               width, height))
    return FALSE;
  // Reversed corners make the engine mirror while it copies.
  RECTL r{0, 0, width, height};
  if (dest_width < 0) std::swap(r.left, r.right);
  if (dest_height < 0) std::swap(r.top, r.bottom);
  const ULONG temp_format = GrImageSendFormat(format);
  XLATEOBJ* through = temp_format != format ? xlate : nullptr;
  // The scaled image's record, banded or from the whole target.
  const ImageArgs scaled{x,
                         y,
                         abs_dest_width,
                         abs_dest_height,
                         0,
                         0,
                         static_cast<uint32_t>(width),
                         static_cast<uint32_t>(height),
                         flags};
  // Banded only while its record can be written: a longer one takes the
  // road a whole target would (the fallback when it cannot be made).
  const uint64_t target_bytes =
      static_cast<uint64_t>(GrSurfaceStride(BMF_24BPP, width)) * static_cast<uint64_t>(height);
  if (!masked && temp_format == BMF_24BPP && target_bytes > StretchBandBytes() &&
      target_bytes <= UINT32_MAX - kGrImageHeaderSize) {
    StretchBands bands(pdev, source, through, adjustment, halftone_origin, r, &clamped, width,
                       height);
    // Without room for a band the whole target is tried, as for any other.
    if (bands.Ready()) return SendBands(pdev, scaled, bands) ? TRUE : FALSE;
  }
  Temp temp(pdev, width, height, temp_format);
  if (temp.get() == nullptr) {
    if ((format == BMF_8BPP || format == BMF_24BPP || format == BMF_32BPP) && cx > 0 && cy > 0)
      return GrStretchFallback(pdev, source, &clamped, dest, xlate, adjustment, halftone_origin,
                               grey) != nullptr
                 ? TRUE
                 : FALSE;
    const ImageArgs a{x, y, abs_dest_width, abs_dest_height, 0, 0, 0, 0, flags | kReducedOnHost};
    return StretchReduced(pdev, a, source, xlate, through, adjustment, halftone_origin, r, &clamped,
                          grey)
               ? TRUE
               : FALSE;
  }
  if (masked) {
    if (!temp.EraseWhite(width, height) ||
        !EngStretchBltROP(temp.get(), source, mask, nullptr, through, adjustment, halftone_origin,
                          &r, &clamped, mask_point, kColorOnColor, nullptr, rop4))
      return FALSE;
  } else if (!EngStretchBlt(temp.get(), source, nullptr, nullptr, through, adjustment,
                            halftone_origin, &r, &clamped, nullptr, kColorOnColor)) {
    return FALSE;
  }
  return SendImage(pdev, scaled, temp.get(), through == nullptr ? xlate : nullptr, grey) ? TRUE
                                                                                         : FALSE;
}

BOOL GrCopyBitsToImage(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, const POINTL* source_point,
                       const RECTL* dest) {
  if (source == nullptr || source_point == nullptr || dest == nullptr) return FALSE;
  const int32_t x = std::min(dest->left, dest->right), y = std::min(dest->top, dest->bottom);
  LONG width = std::abs(dest->right - dest->left), height = std::abs(dest->bottom - dest->top);
  const LONG bitmap_width = std::abs(source->sizlBitmap.cx);
  const LONG bitmap_height = std::abs(source->sizlBitmap.cy);
  const ULONG format = source->iBitmapFormat;
  bool convert = !Sendable(format) || source->sizlBitmap.cx < 0;
  if (width != bitmap_width || height != bitmap_height) {
    if (format == BMF_24BPP && source->sizlBitmap.cx > 0 && source->sizlBitmap.cy > 0 &&
        GrCopyBitmap24(pdev, source, source_point, dest) != nullptr)
      return TRUE;
    convert = true;
  }
  const bool grey = xlate != nullptr && GrIsGreyRamp(xlate, format);
  const uint32_t flags = GrImageFormatCode(format) | HostIcm(xlate);
  if (!convert) {
    const ImageArgs a{x,
                      y,
                      width,
                      height,
                      source_point->x,
                      source_point->y,
                      static_cast<uint32_t>(width),
                      static_cast<uint32_t>(height),
                      flags};
    return SendImage(pdev, a, source, xlate, grey) ? TRUE : FALSE;
  }
  width = std::min(width, bitmap_width - source_point->x);
  height = std::min(height, bitmap_height - source_point->y);
  if (width <= 0 || height <= 0) return FALSE;
  const ULONG temp_format = GrImageSendFormat(format);
  Temp temp(pdev, width, height, temp_format);
  if (temp.get() == nullptr) return FALSE;
  XLATEOBJ* through = temp_format != format ? xlate : nullptr;
  RECTL r = source->sizlBitmap.cx < 0 ? RECTL{width, height, 0, 0} : RECTL{0, 0, width, height};
  POINTL from = *source_point;
  if (!EngCopyBits(temp.get(), source, nullptr, through, &r, &from)) return FALSE;
  const ImageArgs a{
      x,    y, width, height, 0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
      flags};
  return SendImage(pdev, a, temp.get(), through == nullptr ? xlate : nullptr, grey) ? TRUE : FALSE;
}

BYTE* GrCopyBitmap24(GrPdev* pdev, SURFOBJ* source, const POINTL* source_point, const RECTL* dest) {
  if (source == nullptr || source_point == nullptr || dest == nullptr ||
      source->iBitmapFormat != BMF_24BPP)
    return nullptr;
  const int32_t x = std::min(dest->left, dest->right), y = std::min(dest->top, dest->bottom);
  const int64_t width = std::abs(static_cast<int64_t>(dest->right) - dest->left);
  const int64_t height = std::abs(static_cast<int64_t>(dest->bottom) - dest->top);
  // A point before the bitmap would read before its first row.
  if (source_point->x < 0 || source_point->y < 0 || width == 0 || height == 0 ||
      source->sizlBitmap.cx < width + source_point->x ||
      source->sizlBitmap.cy < height + source_point->y)
    return nullptr;
  const uint64_t row_bytes = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
  const uint64_t length = kGrImageHeaderSize + row_bytes * static_cast<uint64_t>(height);
  if (length > UINT32_MAX) return nullptr;
  BYTE* r = GrAllocRecord(&pdev->out, static_cast<uint32_t>(length));
  if (r == nullptr) return nullptr;
  std::memset(r, 0, static_cast<size_t>(length));
  GrPutHead(r, kGrOpImage, 0, 0x24, 0);
  GrPutU32(r, kGrRecordLengthOffset, static_cast<uint32_t>(length));
  GrPutI32(r, kGrImageDestRectOffset, x);
  GrPutI32(r, kGrImageDestRectOffset + 4, y);
  GrPutI32(r, kGrImageDestRectOffset + 8, static_cast<int32_t>(x + width));
  GrPutI32(r, kGrImageDestRectOffset + 12, static_cast<int32_t>(y + height));
  GrPutU32(r, kGrImageRowPixelsOffset, static_cast<uint32_t>(width));
  GrPutU32(r, kGrImageRowsOffset, static_cast<uint32_t>(height));
  GrPutI32(r, kGrImageDestOffset, x);
  GrPutI32(r, kGrImageDestOffset + 4, y);
  GrPutI32(r, kGrImageDestOffset + 8, static_cast<int32_t>(width));
  GrPutI32(r, kGrImageDestOffset + 12, static_cast<int32_t>(height));
  const auto* scan0 = static_cast<const BYTE*>(source->pvScan0);
  for (int64_t row = 0; row < height; ++row) {
    const BYTE* from = scan0 + (source_point->y + row) * source->lDelta + 3 * source_point->x;
    std::memcpy(r + kGrImageHeaderSize + row * row_bytes, from, static_cast<size_t>(width) * 3);
  }
  return r;
}
