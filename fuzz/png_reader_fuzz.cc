// Fuzz target: PNG files read into engine bitmaps. Whatever the bytes, the
// reader answers or refuses without reading or writing out of bounds and
// leaves no engine object behind; what it reads can be written again. The
// reader that keeps small images and only checks larger ones answers
// exactly as ReadPng does, and so does the reader of a stream handed the
// file in small pieces, and the reader of rows as they are read (at the
// header, or when its rows are made whole); the header of every file
// ReadPng takes tells the bytes of the bitmap it makes. Files whose bitmap
// passes 16 MB are only checked (CheckLarge).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/palette.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/streamed_bitmap.h"
#include "platform/gdi/surface.h"

namespace {

// Bitmaps above this are only checked, not kept: a header of a few dozen
// bytes can ask for 256 MB, and the readers that keep the pixels spend
// seconds having the system zero it, three times over, for what a smaller
// bitmap tests as well. ReadPngWithin and CheckPng still decode the file.
constexpr uint64_t kLargestKept = 16u << 20;

// A file whose bitmap is too large to keep: both checkers answer alike and
// keep nothing.
void CheckLarge(const uint8_t* data, size_t size) {
  platform::gdi::EngineImage image;
  SIZEL within_size{}, checked_size{};
  std::string within_error, checked_error;
  const bool within = platform::gdi::ReadPngWithin(data, size, kLargestKept, &image,
                                                   &within_size, &within_error);
  const bool checked = platform::gdi::CheckPng(data, size, &checked_size, &checked_error);
  if (image.bitmap != nullptr || image.palette != nullptr || within != checked ||
      within_error != checked_error || (!within && within_error.empty()) ||
      (within && (within_size.cx != checked_size.cx || within_size.cy != checked_size.cy)))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t surfaces = platform::gdi::test::LiveSurfaceCount();
  size_t palettes = platform::gdi::test::LivePaletteCount();
  if (uint64_t claimed = 0;
      platform::gdi::PngBitmapBytes(data, size, &claimed) && claimed > kLargestKept) {
    CheckLarge(data, size);
    if (platform::gdi::test::LiveSurfaceCount() != surfaces ||
        platform::gdi::test::LivePaletteCount() != palettes)
      std::abort();
    return 0;
  }
  platform::gdi::EngineImage image, kept;
  std::string error, kept_error;
  SIZEL kept_size{};
  const bool read = platform::gdi::ReadPng(data, size, &image, &error);
  if (platform::gdi::ReadPngWithin(data, size, 64 << 10, &kept, &kept_size, &kept_error) != read ||
      kept_error != error || (!read && (kept.bitmap != nullptr || kept.palette != nullptr))) {
    std::abort();
  }
  platform::gdi::DeleteEngineImage(&kept);
  // The same file as a stream of pieces of up to 13 bytes.
  size_t at = 0;
  platform::gdi::EngineImage streamed;
  std::string stream_error;
  const bool stream_read = platform::gdi::ReadPngStream(
      [&](void* out, size_t want, std::string*) -> ptrdiff_t {
        const size_t n = std::min({want, size - at, size_t{13}});
        if (n > 0) std::memcpy(out, data + at, n);
        at += n;
        return static_cast<ptrdiff_t>(n);
      },
      &streamed, nullptr, &stream_error);
  if (stream_read != read || stream_error != error) std::abort();
  if (read) {
    SURFOBJ* a = EngLockSurface(reinterpret_cast<HSURF>(image.bitmap));
    SURFOBJ* b = EngLockSurface(reinterpret_cast<HSURF>(streamed.bitmap));
    if (a == nullptr || b == nullptr || a->cjBits != b->cjBits ||
        std::memcmp(a->pvBits, b->pvBits, a->cjBits) != 0)
      std::abort();
    EngUnlockSurface(a);
    EngUnlockSurface(b);
  }
  platform::gdi::DeleteEngineImage(&streamed);
  // The same file opened for its rows, in pieces of up to 13 bytes.
  platform::gdi::EngineImage rows;
  std::string rows_error;
  const bool opened = platform::gdi::OpenPngRows(
      [&](platform::gdi::PngSource* source, std::string*) {
        auto from = std::make_shared<size_t>(0);
        *source = [data, size, from](void* out, size_t want, std::string*) -> ptrdiff_t {
          const size_t n = std::min({want, size - *from, size_t{13}});
          if (n > 0) std::memcpy(out, data + *from, n);
          *from += n;
          return static_cast<ptrdiff_t>(n);
        };
        return true;
      },
      &rows, nullptr, &rows_error);
  if (read && !opened) std::abort();
  if (!opened && rows_error != error) std::abort();
  if (opened) {
    SURFOBJ* b = EngLockSurface(reinterpret_cast<HSURF>(rows.bitmap));
    if (b == nullptr) std::abort();
    const bool whole = platform::gdi::FillStreamedBitmap(b);
    if (whole != read) std::abort();
    if (!whole &&
        (!platform::gdi::StreamedBitmapFailure(b->hsurf, &rows_error) || rows_error != error))
      std::abort();
    if (whole) {
      SURFOBJ* a = EngLockSurface(reinterpret_cast<HSURF>(image.bitmap));
      if (a == nullptr || a->cjBits != b->cjBits ||
          std::memcmp(a->pvBits, b->pvBits, a->cjBits) != 0)
        std::abort();
      EngUnlockSurface(a);
    }
    EngUnlockSurface(b);
    platform::gdi::DeleteEngineImage(&rows);
  }
  uint64_t header_bytes = 0;
  const bool header = platform::gdi::PngBitmapBytes(data, size, &header_bytes);
  // A file whose rows are decoded as read has a header the reader takes.
  if (platform::gdi::PngRowsDecodedAsRead(data, size) && !header) std::abort();
  if (read) {
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(image.bitmap));
    if (so == nullptr || !header || header_bytes != so->cjBits) std::abort();
    EngUnlockSurface(so);
    // Writing is checked on images small enough to keep the run fast: the
    // writers take a pixel at a time, the same way at any size.
    HSURF surface = reinterpret_cast<HSURF>(image.bitmap);
    platform::gdi::SurfaceState state;
    if (!platform::gdi::QuerySurface(surface, &state)) std::abort();
    if (state.size.cx != kept_size.cx || state.size.cy != kept_size.cy) std::abort();
    if (int64_t{state.size.cx} * state.size.cy <= (1 << 16)) {
      std::vector<uint8_t> out;
      if (!platform::gdi::WritePng(surface, image.palette, &out, &error)) std::abort();
      if (!platform::gdi::WritePpm(surface, image.palette, &out, &error)) std::abort();
    }
    platform::gdi::DeleteEngineImage(&image);
  } else if (error.empty() || image.bitmap != nullptr || image.palette != nullptr) {
    std::abort();
  }
  if (platform::gdi::test::LiveSurfaceCount() != surfaces ||
      platform::gdi::test::LivePaletteCount() != palettes) {
    std::abort();
  }
  return 0;
}
