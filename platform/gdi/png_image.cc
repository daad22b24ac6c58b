#include "platform/gdi/png_image.h"

#include <png.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/gdi/palette.h"
#include "platform/gdi/read_ahead_rows.h"
#include "platform/gdi/streamed_bitmap.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {
namespace {

// ---------------------------------------------------------------------------
// Shared by reader and writer: libpng reports errors through a long jump,
// which must only cross C frames and the one function that set the jump.
// Every buffer those functions allocate lives in a state record that the
// caller frees, so a jump leaves nothing behind.

struct PngMessage {
  char text[160] = {};
};

extern "C" void OnPngError(png_structp png, png_const_charp message) {
  auto* m = static_cast<PngMessage*>(png_get_error_ptr(png));
  std::snprintf(m->text, sizeof(m->text), "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}

extern "C" void OnPngWarning(png_structp, png_const_charp) {}

// The decoder's allocations: none may exceed kPngMaxDecoderAlloc, so that a
// length a file claims never turns into memory taken (libpng then fails the
// read).
thread_local size_t t_largest_request = 0;

extern "C" png_voidp BoundedAlloc(png_structp, png_alloc_size_t size) {
  if (size > t_largest_request) t_largest_request = size;
  return size > kPngMaxDecoderAlloc ? nullptr : std::malloc(size);
}

extern "C" void BoundedFree(png_structp, png_voidp p) { std::free(p); }

// A decoder with the bounded allocations. The zlib stream's Adler-32 is not
// checked: the CRC of every IDAT chunk already covers the same bytes (a
// damaged file still fails), and the second check is a fifth of the time a
// photo page takes to decode.
png_structp NewReadStruct(PngMessage* message) {
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, message, OnPngError,
                                             OnPngWarning, nullptr, BoundedAlloc, BoundedFree);
  if (png != nullptr) png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  return png;
}

// Every ancillary chunk the decoder knows: none changes the pixels read.
constexpr png_byte kSkippedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
    "sRGB\0sTER\0tEXt\0tIME\0tRNS\0zTXt";

// ---------------------------------------------------------------------------
// Reading.

struct ReadFormat {
  ULONG format = 0;  // BMF_
  ULONG palette_mode = PAL_INDEXED;
  ULONG colors[kMaxIndexedColors] = {};
  ULONG color_count = 0;
  bool indexed = false;  // a palette file, read one byte a pixel
  bool red_first = false;  // colour rows left red first (the file's order)
  int passes = 1;        // 7 for an interlaced file
};

struct ReadState {
  PngMessage message;
  ReadFormat format;
  const uint8_t* data = nullptr;  // the bytes at hand
  size_t size = 0;
  size_t pos = 0;
  const PngSource* source = nullptr;  // more bytes, for a file read as a stream
  uint8_t* chunk = nullptr;           // what the source gave last
  std::string source_error;
  const char* refusal = nullptr;  // our own reason, when not libpng's
  EngineImage image;
  SURFOBJ* locked = nullptr;
  png_bytep buffer = nullptr;  // palette images: one byte a pixel
  png_bytepp rows = nullptr;
  bool check_only = false;   // CheckPng: the rows are read and dropped
  bool red_first = false;    // PngRows: colour rows kept red first, swapped when handed out
  bool header_only = false;  // PngBitmapBytes: nothing past the header is read
  uint64_t bitmap_bytes = 0;
  uint64_t keep_limit = 0;  // bytes of a bitmap kept; larger ones are only checked
  SIZEL dimensions{};
};

// The next bytes of a streamed file into the chunk, after the first `keep`
// bytes it holds: false at its end or when the read fails (with the reason
// kept).
bool Refill(ReadState* s, size_t keep = 0) {
  if (s->source == nullptr || !s->source_error.empty()) return false;
  const size_t room = kPngStreamChunk - keep;
  ptrdiff_t got = 0;
  try {
    got = (*s->source)(s->chunk + keep, room, &s->source_error);
  } catch (const std::bad_alloc&) {
    s->source_error = "out of memory";
    got = -1;
  }
  if (got > 0 && static_cast<size_t>(got) > room) got = -1;  // past what was asked
  if (got < 0 && s->source_error.empty()) s->source_error = "read failed";
  if (got <= 0) return false;
  s->data = s->chunk;
  s->size = keep + static_cast<size_t>(got);
  s->pos = 0;
  return true;
}

extern "C" void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
  while (length > 0) {
    if (s->pos == s->size && !Refill(s)) {
      if (!s->source_error.empty()) s->refusal = s->source_error.c_str();
      png_error(png, "file is truncated");
    }
    const size_t n = std::min(length, s->size - s->pos);
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
    out += n;
    length -= n;
  }
}

bool MakePalette(ULONG mode, const ULONG* colors, ULONG count, ReadState* s) {
  s->image.palette = EngCreatePalette(mode, count, const_cast<ULONG*>(colors), 0, 0, 0);
  if (s->image.palette == nullptr) s->refusal = "out of memory";
  return s->image.palette != nullptr;
}

// A bitmap the rows are read into: the rows of a file that is not a palette
// file fill their rows of the bitmap but for the padding, which ReadRows
// zeroes, so it is not zeroed first.
bool MakeBitmap(png_uint_32 width, png_uint_32 height, ULONG format, ReadState* s) {
  SIZEL size{static_cast<LONG>(width), static_cast<LONG>(height)};
  const FLONG fill = s->format.indexed ? 0 : kWrittenWhole;
  s->image.bitmap = EngCreateBitmap(size, 0, format, BMF_TOPDOWN | fill, nullptr);
  if (s->image.bitmap != nullptr) {
    s->locked = EngLockSurface(reinterpret_cast<HSURF>(s->image.bitmap));
  }
  if (s->locked == nullptr) s->refusal = "out of memory";
  return s->locked != nullptr;
}

// Reads the whole file; the only function that sets libpng's jump.
// The bitmap and palette a file becomes, and the transforms that make its
// rows those of the bitmap. Calls libpng, which may jump out of it.
// With `red_first` colour rows keep the file's order and the caller swaps
// red and blue.
void ChooseFormat(png_structp png, png_infop info, bool red_first, ReadFormat* f) {
  int depth = png_get_bit_depth(png, info);
  switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
      f->palette_mode = PAL_INDEXED;
      if (depth == 1) {
        f->format = BMF_1BPP;
        f->colors[0] = 0x000000;
        f->colors[1] = 0xFFFFFF;
        f->color_count = 2;
        break;
      }
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      f->format = BMF_8BPP;
      f->color_count = 256;
      for (ULONG i = 0; i < 256; ++i) f->colors[i] = i * 0x010101;
      break;
    case PNG_COLOR_TYPE_PALETTE: {
      png_colorp plte = nullptr;
      int entries = 0;
      if (png_get_PLTE(png, info, &plte, &entries) == 0 || entries < 1) {
        png_error(png, "palette image without a palette");
      }
      f->palette_mode = PAL_INDEXED;
      f->color_count = static_cast<ULONG>(entries);
      for (ULONG i = 0; i < f->color_count; ++i) {
        f->colors[i] =
            (static_cast<ULONG>(plte[i].red) << 16) | (plte[i].green << 8) | plte[i].blue;
      }
      if (depth < 8) png_set_packing(png);
      f->format = f->color_count <= 16 ? BMF_4BPP : BMF_8BPP;
      f->indexed = true;
      break;
    }
    case PNG_COLOR_TYPE_RGB:
      f->format = BMF_24BPP;
      f->palette_mode = PAL_BGR;
      f->red_first = red_first;
      if (!red_first) png_set_bgr(png);
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(png);
      [[fallthrough]];
    case PNG_COLOR_TYPE_RGB_ALPHA:
      f->format = BMF_32BPP;
      f->palette_mode = PAL_BGR;
      f->red_first = red_first;
      if (!red_first) png_set_bgr(png);
      break;
    default:
      png_error(png, "unknown colour type");
  }
  if (depth == 16) png_set_scale_16(png);
  f->passes = png_set_interlace_handling(png);
}

// Reads the rows into one row buffer and drops them, checking the indices
// of a palette file. An interlaced pass leaves the buffer's other pixels
// as they were, which are zero or indices checked already.
bool CheckRows(png_structp png, ReadState* s, size_t rowbytes) {
  const ReadFormat& f = s->format;
  s->buffer = static_cast<png_bytep>(std::calloc(rowbytes, 1));
  if (s->buffer == nullptr) {
    s->refusal = "out of memory";
    return false;
  }
  for (int pass = 0; pass < f.passes; ++pass) {
    for (LONG y = 0; y < s->dimensions.cy; ++y) {
      png_read_row(png, s->buffer, nullptr);
      if (!f.indexed) continue;
      for (LONG x = 0; x < s->dimensions.cx; ++x) {
        if (s->buffer[x] >= f.color_count) {
          s->refusal = "palette index past the palette";
          return false;
        }
      }
    }
  }
  png_read_end(png, nullptr);
  return true;
}

// Reads the rows: straight into the bitmap, or, for a palette file, one
// byte a pixel into a buffer whose indices are checked and then stored.
bool ReadRows(png_structp png, ReadState* s, size_t rowbytes) {
  const ReadFormat& f = s->format;
  LONG width = s->locked->sizlBitmap.cx;
  LONG height = s->locked->sizlBitmap.cy;
  s->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * height));
  if (f.indexed) s->buffer = static_cast<png_bytep>(std::malloc(rowbytes * height));
  if (s->rows == nullptr || (f.indexed && s->buffer == nullptr)) {
    s->refusal = "out of memory";
    return false;
  }
  BYTE* scan0 = static_cast<BYTE*>(s->locked->pvScan0);
  for (LONG y = 0; y < height; ++y) {
    s->rows[y] = f.indexed ? s->buffer + rowbytes * y : scan0 + ptrdiff_t{s->locked->lDelta} * y;
  }
  if (!f.indexed) {
    // libpng keeps the bits of a last byte that pixels fill only in part.
    const size_t stride = static_cast<size_t>(s->locked->lDelta);
    for (LONG y = 0; y < height; ++y)
      std::memset(s->rows[y] + rowbytes - 1, 0, stride - rowbytes + 1);
  }
  png_read_image(png, s->rows);
  png_read_end(png, nullptr);
  if (!f.indexed) return true;
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      BYTE index = s->rows[y][x];
      if (index >= f.color_count) {
        s->refusal = "palette index past the palette";
        return false;
      }
      WritePixel(s->locked, x, y, index);
    }
  }
  return true;
}

// Reads the header and chooses how rows are read: the image's size, its
// row bytes and bitmap bytes into *s; false with the refusal past the
// reader's limits. Calls libpng, which may jump out of it.
bool ReadHeader(png_structp png, png_infop info, ReadState* s, uint64_t* rowbytes_out) {
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
  png_set_chunk_malloc_max(png, kPngMaxDecoderAlloc);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                              static_cast<int>(sizeof(kSkippedChunks) / 5));
  png_set_read_fn(png, s, ReadFromMemory);
  png_read_info(png, info);
  ChooseFormat(png, info, s->red_first, &s->format);
  png_read_update_info(png, info);

  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  uint64_t stride = AlignedStride(s->format.format, static_cast<LONG>(width));
  uint64_t rowbytes = png_get_rowbytes(png, info);
  if (uint64_t{width} * height > kPngMaxPixels || stride * height > kPngMaxBitmapBytes ||
      rowbytes * height > kPngMaxBitmapBytes) {
    s->refusal = "image is larger than the reader's limit";
    return false;
  }
  if (!s->format.indexed && rowbytes > stride) png_error(png, "unexpected row size");
  s->dimensions = SIZEL{static_cast<LONG>(width), static_cast<LONG>(height)};
  s->bitmap_bytes = stride * height;
  *rowbytes_out = rowbytes;
  return true;
}

// Reads the whole file; the only function that sets libpng's jump.
bool DecodePng(png_structp png, png_infop info, ReadState* s) {
  if (setjmp(png_jmpbuf(png))) return false;
  uint64_t rowbytes = 0;
  if (!ReadHeader(png, info, s, &rowbytes)) return false;
  const png_uint_32 width = static_cast<png_uint_32>(s->dimensions.cx);
  const png_uint_32 height = static_cast<png_uint_32>(s->dimensions.cy);
  const uint64_t stride = s->bitmap_bytes / height;
  if (s->header_only) return true;
  if (s->check_only || stride * height > s->keep_limit) return CheckRows(png, s, rowbytes);
  return MakePalette(s->format.palette_mode, s->format.colors, s->format.color_count, s) &&
         MakeBitmap(width, height, s->format.format, s) && ReadRows(png, s, rowbytes);
}

// ---------------------------------------------------------------------------
// Writing.

enum class RowKind { kCopy, kRgb, kRgba };

struct WriteState {
  PngMessage message;
  std::vector<uint8_t>* out = nullptr;
  const SURFOBJ* so = nullptr;
  const PaletteInfo* palette = nullptr;
  RowKind kind = RowKind::kCopy;
  int color_type = 0;
  int png_depth = 8;
  png_color plte[256] = {};
  int plte_count = 0;
  png_bytep row = nullptr;
};

bool Append(std::vector<uint8_t>* out, const uint8_t* data, size_t n) noexcept {
  try {
    out->insert(out->end(), data, data + n);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

extern "C" void WriteToMemory(png_structp png, png_bytep data, size_t length) {
  auto* s = static_cast<WriteState*>(png_get_io_ptr(png));
  if (!Append(s->out, data, length)) png_error(png, "out of memory");
}

extern "C" void FlushMemory(png_structp) {}

void FillRow(const WriteState* s, LONG y) {
  const SURFOBJ* so = s->so;
  LONG width = so->sizlBitmap.cx;
  if (s->kind == RowKind::kCopy) {
    const BYTE* src = static_cast<const BYTE*>(so->pvScan0) + ptrdiff_t{so->lDelta} * y;
    std::memcpy(s->row, src, (static_cast<size_t>(width) * s->png_depth + 7) / 8);
    return;
  }
  int channels = s->kind == RowKind::kRgba ? 4 : 3;
  for (LONG x = 0; x < width; ++x) {
    ULONG value = 0;
    ReadPixel(so, x, y, &value);
    ULONG c = s->palette->Color(value);
    png_bytep p = s->row + static_cast<size_t>(x) * channels;
    p[0] = static_cast<png_byte>(c >> 16);
    p[1] = static_cast<png_byte>(c >> 8);
    p[2] = static_cast<png_byte>(c);
    if (channels == 4) p[3] = static_cast<png_byte>(value >> 24);
  }
}

// Writes the whole file; the only function that sets libpng's jump.
bool EncodePng(png_structp png, png_infop info, WriteState* s) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, s, WriteToMemory, FlushMemory);
  png_uint_32 width = static_cast<png_uint_32>(s->so->sizlBitmap.cx);
  png_uint_32 height = static_cast<png_uint_32>(s->so->sizlBitmap.cy);
  png_set_IHDR(png, info, width, height, s->png_depth, s->color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (s->color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, s->plte, s->plte_count);
  png_write_info(png, info);
  s->row = static_cast<png_bytep>(std::malloc(png_get_rowbytes(png, info)));
  if (s->row == nullptr) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; ++y) {
    FillRow(s, static_cast<LONG>(y));
    png_write_row(png, s->row);
  }
  png_write_end(png, nullptr);
  return true;
}

// The palette a surface's values are read through: the one given, else the
// surface's own.
bool SurfacePalette(HSURF surface, HPALETTE given, PaletteInfo* palette, std::string* error) {
  HPALETTE h = given;
  if (h == nullptr) {
    SurfaceState state;
    if (QuerySurface(surface, &state)) h = state.palette;
  }
  if (h == nullptr || !QueryPalette(h, palette)) {
    if (error) *error = "the image has no live palette";
    return false;
  }
  return true;
}

// Chooses how rows are written; false when an indexed bitmap cannot be.
void ChooseRows(const SURFOBJ* so, const PaletteInfo& palette, WriteState* s) {
  ULONG bpp = FormatBitsPerPixel(so->iBitmapFormat);
  s->png_depth = 8;
  if (bpp <= 8 && palette.mode == PAL_INDEXED) {
    s->kind = RowKind::kCopy;
    s->png_depth = static_cast<int>(bpp);
    if (palette.colors == GreyRamp(1u << bpp) && bpp != 4) {
      s->color_type = PNG_COLOR_TYPE_GRAY;
      return;
    }
    s->color_type = PNG_COLOR_TYPE_PALETTE;
    // Enough entries for every index the bitmap uses, black where the
    // palette has none.
    ULONG used = 0;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x) {
        ULONG v = 0;
        ReadPixel(so, x, y, &v);
        used = v + 1 > used ? v + 1 : used;
      }
    }
    ULONG limit = 1u << bpp;
    ULONG count = static_cast<ULONG>(palette.colors.size());
    if (count > limit) count = limit;
    if (used > count) count = used;
    for (ULONG i = 0; i < count; ++i) {
      ULONG c = i < palette.colors.size() ? palette.colors[i] : 0;
      s->plte[i] = png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                             static_cast<png_byte>(c)};
    }
    s->plte_count = static_cast<int>(count);
    return;
  }
  s->kind = bpp == 32 ? RowKind::kRgba : RowKind::kRgb;
  s->color_type = bpp == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
}

// Locks a bitmap for the length of a write.
class BitmapLock {
 public:
  explicit BitmapLock(HSURF h) : so_(EngLockSurface(h)) {}
  ~BitmapLock() {
    if (so_) EngUnlockSurface(so_);
  }
  BitmapLock(const BitmapLock&) = delete;
  BitmapLock& operator=(const BitmapLock&) = delete;
  SURFOBJ* get() const { return so_; }

 private:
  SURFOBJ* so_;
};

bool LockBits(const BitmapLock& lock, std::string* error) {
  if (lock.get() == nullptr) {
    if (error) *error = "not a live surface";
    return false;
  }
  if (lock.get()->pvScan0 == nullptr) {
    if (error) *error = "a device surface has no bits to write";
    return false;
  }
  // A streamed bitmap is written whole.
  if (!FillStreamedBitmap(lock.get())) {
    if (error && !StreamedBitmapFailure(lock.get()->hsurf, error)) *error = "out of memory";
    return false;
  }
  return true;
}

}  // namespace

namespace test {
size_t LargestDecoderRequest() { return t_largest_request; }
}  // namespace test

void DeleteEngineImage(EngineImage* image) {
  if (image == nullptr) return;
  if (image->bitmap != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(image->bitmap));
  if (image->palette != nullptr) EngDeletePalette(image->palette);
  *image = EngineImage{};
}

namespace {

// A stream's first pieces into a chunk of s's own, until they hold the
// signature or the file ends: false (the chunk freed) when it cannot be
// read, with the reason.
bool BeginStream(ReadState* s, const PngSource* source, std::string* error) {
  s->source = source;
  s->chunk = static_cast<uint8_t*>(std::malloc(kPngStreamChunk));
  if (s->chunk == nullptr) {
    if (error) *error = "out of memory";
    return false;
  }
  size_t held = 0;
  while (held < 8 && Refill(s, held)) held = s->size;
  if (!s->source_error.empty()) {
    if (error) *error = s->source_error;
    std::free(s->chunk);
    s->chunk = nullptr;
    return false;
  }
  s->data = s->chunk;
  s->size = held;
  s->pos = 0;
  return true;
}

// Palette indices are checked and packed, passes interlaced: such a file
// is decoded whole rather than a row at a time.
bool DecodedWhole(const ReadFormat& f) { return f.indexed || f.passes != 1; }

// Every reader: the whole file decoded, into *image unless only checked
// (or its bitmap would pass keep_limit bytes).
bool Read(const void* data, size_t size, bool check_only, uint64_t keep_limit, EngineImage* image,
          SIZEL* image_size, std::string* error, uint64_t* header_bytes = nullptr,
          const PngSource* source = nullptr, ReadFormat* header_format = nullptr) {
  t_largest_request = 0;
  auto* s = new (std::nothrow) ReadState;
  if (s != nullptr && source != nullptr) {
    // A stream: its first chunk stands in for the bytes at hand.
    if (!BeginStream(s, source, error)) {
      delete s;
      return false;
    }
    data = s->data;
    size = s->size;
  }
  if (s != nullptr &&
      (data == nullptr || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0)) {
    if (error) *error = "not a PNG file";
    std::free(s->chunk);
    delete s;
    return false;
  }
  png_structp png = s ? NewReadStruct(&s->message) : nullptr;
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool made = info != nullptr;
  bool ok = false;
  if (made) {
    s->data = static_cast<const uint8_t*>(data);
    s->size = size;
    s->check_only = check_only;
    s->keep_limit = keep_limit;
    s->header_only = header_bytes != nullptr;
    ok = DecodePng(png, info, s);
  }
  if (png != nullptr) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!made) {
    if (error) *error = "out of memory";
    if (s != nullptr) std::free(s->chunk);
    delete s;
    return false;
  }
  if (s->locked != nullptr) EngUnlockSurface(s->locked);
  std::free(s->rows);
  std::free(s->buffer);
  std::free(s->chunk);
  if (ok && image != nullptr) {
    *image = s->image;
  } else {
    if (!ok && error) *error = s->refusal ? s->refusal : std::string("bad PNG: ") + s->message.text;
    DeleteEngineImage(&s->image);
  }
  if (ok && image_size != nullptr) *image_size = s->dimensions;
  if (ok && header_bytes != nullptr) *header_bytes = s->bitmap_bytes;
  if (ok && header_format != nullptr) *header_format = s->format;
  delete s;
  return ok;
}

// A colour row red first into `to` with red and blue swapped, pixels of 3
// or 4 bytes; `to` may be `from`. The padding is copied as it is.
// Where a 24-bit pixel's bytes go: the first takes the third (the bytes
// shifted down by two), the third the first (shifted up by two), the
// second stays; `Pick` has 0xFF where byte p of a run of pixels takes the
// bytes shifted down (kind 0), kept (1) or shifted up (2).
constexpr uint8_t Pick(size_t p, size_t kind) { return p % 3 == kind ? 0xFF : 0; }

#if defined(__SSE2__)
// Sixteen pixels a step, as three vectors read before they are written:
// the number of pixels done.
size_t SwapRedBlue24Vectors(BYTE* to, const BYTE* from, size_t pixels) {
  struct Masks {
    alignas(16) uint8_t bytes[3][3][16];  // [vector][kind][byte]
  };
  static constexpr Masks kMasks = [] {
    Masks m{};
    for (size_t v = 0; v < 3; ++v)
      for (size_t kind = 0; kind < 3; ++kind)
        for (size_t i = 0; i < 16; ++i) m.bytes[v][kind][i] = Pick(16 * v + i, kind);
    return m;
  }();
  auto mask = [](size_t v, size_t kind) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.bytes[v][kind]));
  };
  size_t x = 0;
  for (; x + 16 <= pixels; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * x + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * x + 32));
    const __m128i down[3] = {_mm_or_si128(_mm_srli_si128(a, 2), _mm_slli_si128(b, 14)),
                             _mm_or_si128(_mm_srli_si128(b, 2), _mm_slli_si128(c, 14)),
                             _mm_srli_si128(c, 2)};
    const __m128i up[3] = {_mm_slli_si128(a, 2),
                           _mm_or_si128(_mm_slli_si128(b, 2), _mm_srli_si128(a, 14)),
                           _mm_or_si128(_mm_slli_si128(c, 2), _mm_srli_si128(b, 14))};
    const __m128i kept[3] = {a, b, c};
    for (size_t v = 0; v < 3; ++v) {
      const __m128i out = _mm_or_si128(
          _mm_or_si128(_mm_and_si128(down[v], mask(v, 0)), _mm_and_si128(kept[v], mask(v, 1))),
          _mm_and_si128(up[v], mask(v, 2)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * x + 16 * v), out);
    }
  }
  return x;
}
#endif

void SwapRedBlue24(BYTE* to, const BYTE* from, size_t stride, LONG width) {
  const size_t pixels = static_cast<size_t>(width);
  size_t x = 0;
#if defined(__SSE2__)
  x = SwapRedBlue24Vectors(to, from, pixels);
#endif
  if constexpr (std::endian::native == std::endian::little) {
    // Eight pixels a step as three words read before they are written: a
    // pixel's first byte takes its third (the bytes shifted down by two),
    // its third takes its first (shifted up by two), its second stays. The
    // masks pick those bytes, whose places repeat every 24 bytes.
    constexpr uint64_t kEvery3 = 0x00FF0000FF0000FFull;  // bytes 0, 3, 6
    constexpr uint64_t kEvery3From1 = kEvery3 << 8;      // bytes 1, 4, 7
    constexpr uint64_t kEvery3From2 = kEvery3 << 16;     // bytes 2, 5
    for (; x + 8 <= pixels; x += 8) {
      uint64_t a, b, c;
      std::memcpy(&a, from + 3 * x, 8);
      std::memcpy(&b, from + 3 * x + 8, 8);
      std::memcpy(&c, from + 3 * x + 16, 8);
      const uint64_t down_a = (a >> 16) | (b << 48), down_b = (b >> 16) | (c << 48),
                     down_c = c >> 16;
      const uint64_t up_a = a << 16, up_b = (b << 16) | (a >> 48), up_c = (c << 16) | (b >> 48);
      a = (down_a & kEvery3) | (a & kEvery3From1) | (up_a & kEvery3From2);
      b = (up_b & kEvery3) | (down_b & kEvery3From1) | (b & kEvery3From2);
      c = (c & kEvery3) | (up_c & kEvery3From1) | (down_c & kEvery3From2);
      std::memcpy(to + 3 * x, &a, 8);
      std::memcpy(to + 3 * x + 8, &b, 8);
      std::memcpy(to + 3 * x + 16, &c, 8);
    }
  }
  for (; x < pixels; ++x) {
    const BYTE r = from[3 * x], g = from[3 * x + 1], b = from[3 * x + 2];
    to[3 * x] = b;
    to[3 * x + 1] = g;
    to[3 * x + 2] = r;
  }
  if (to != from) std::memcpy(to + 3 * pixels, from + 3 * pixels, stride - 3 * pixels);
}

void SwapRedBlue32(BYTE* to, const BYTE* from, size_t stride, LONG width) {
  const size_t pixels = static_cast<size_t>(width);
  for (size_t x = 0; x < pixels; ++x) {
    uint32_t v;
    std::memcpy(&v, from + 4 * x, 4);
    v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    std::memcpy(to + 4 * x, &v, 4);
  }
  if (to != from) std::memcpy(to + 4 * pixels, from + 4 * pixels, stride - 4 * pixels);
}

// One row of a file read a row at a time; past its last row the rest of
// the file is read and checked as ReadRows does. The only functions besides
// DecodePng that set libpng's jump.
bool ReadOneRow(png_structp png, png_bytep row, bool last) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  if (last) png_read_end(png, nullptr);
  return true;
}

bool StartRows(png_structp png, png_infop info, ReadState* s, uint64_t* rowbytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  return ReadHeader(png, info, s, rowbytes);
}

// The rows of a PNG file of one pass, not of palette indices, made as a
// streamed bitmap reads them: straight into its rows, as ReadRows reads
// them into a whole bitmap. Rewound, the file is opened and read again.
class PngRows : public RowMaker {
 public:
  explicit PngRows(PngOpener open) : open_(std::move(open)) {}
  ~PngRows() override { Close(); }
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;

  // Opens the file and reads its header: false with ReadPng's reason.
  bool Start(std::string* error) {
    Close();
    s_ = new (std::nothrow) ReadState;
    if (s_ == nullptr) {
      if (error) *error = "out of memory";
      return false;
    }
    s_->red_first = true;
    if (!open_(&source_, error) || !BeginStream(s_, &source_, error)) return false;
    if (s_->size < 8 || png_sig_cmp(s_->data, 0, 8) != 0) {
      if (error) *error = "not a PNG file";
      return false;
    }
    png_ = NewReadStruct(&s_->message);
    info_ = png_ ? png_create_info_struct(png_) : nullptr;
    if (info_ == nullptr) {
      if (error) *error = "out of memory";
      return false;
    }
    if (!StartRows(png_, info_, s_, &rowbytes_)) {
      if (error) *error = Reason();
      return false;
    }
    row_ = 0;
    return true;
  }
  const ReadFormat& format() const { return s_->format; }
  SIZEL size() const { return s_->dimensions; }

  bool Rewind(std::string* error) override {
    const ReadFormat was = s_ != nullptr ? s_->format : ReadFormat{};
    const SIZEL size_was = s_ != nullptr ? s_->dimensions : SIZEL{};
    if (!Start(error)) return false;
    if (s_->format.format != was.format || s_->format.passes != was.passes ||
        s_->format.indexed != was.indexed || s_->format.red_first != was.red_first ||
        s_->dimensions.cx != size_was.cx ||
        s_->dimensions.cy != size_was.cy) {
      if (error) *error = "the file changed while it was read";
      return false;
    }
    return true;
  }

  bool Next(BYTE* row, size_t stride, std::string* error) override {
    if (png_ == nullptr || row_ >= s_->dimensions.cy || stride < rowbytes_) {
      if (error) *error = "no more rows";
      return false;
    }
    // The padding, and the bits of a last byte that pixels fill only in
    // part, which libpng keeps.
    std::memset(row + rowbytes_ - 1, 0, stride - rowbytes_ + 1);
    ++row_;
    if (!ReadOneRow(png_, row, row_ == s_->dimensions.cy)) {
      if (error) *error = Reason();
      return false;
    }
    return true;
  }

 private:
  std::string Reason() const {
    return s_->refusal ? s_->refusal : std::string("bad PNG: ") + s_->message.text;
  }
  void Close() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    png_ = nullptr;
    info_ = nullptr;
    if (s_ != nullptr) std::free(s_->chunk);
    delete s_;
    s_ = nullptr;
    source_ = nullptr;
  }

  PngOpener open_;
  PngSource source_;
  ReadState* s_ = nullptr;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  uint64_t rowbytes_ = 0;
  LONG row_ = 0;
};

}  // namespace

bool OpenPngRows(const PngOpener& open, EngineImage* image, SIZEL* image_size, std::string* error,
                 RowsAheadOrder order) {
  // Whatever does not hand the rows to a helper decodes nothing later.
  struct PassUnlessHanded {
    std::shared_ptr<RowsAheadTurn>* own;
    ~PassUnlessHanded() {
      if (*own != nullptr) (*own)->Pass();
    }
  } pass{&order.own};
  if (image == nullptr) {
    if (error) *error = "not a PNG file";
    return false;
  }
  *image = EngineImage{};
  t_largest_request = 0;
  std::unique_ptr<PngRows> rows;
  try {
    rows = std::make_unique<PngRows>(open);
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
    return false;
  }
  if (!rows->Start(error)) return false;
  const ReadFormat format = rows->format();
  const SIZEL size = rows->size();
  if (DecodedWhole(format)) {
    rows.reset();
    PngSource source;
    if (!open(&source, error)) return false;
    return ReadPngStream(source, image, image_size, error);
  }
  // Decoding is most of a picture page's work: the rows are decoded ahead
  // while the ones before them are drawn, and red and blue are swapped as
  // a row is handed over rather than by the decoder.
  RowFinish finish = nullptr;
  if (format.red_first) finish = format.format == BMF_24BPP ? SwapRedBlue24 : SwapRedBlue32;
  std::unique_ptr<RowMaker> ahead = MakeRowsAhead(
      std::move(rows), size, static_cast<size_t>(AlignedStride(format.format, size.cx)), finish,
      std::move(order));
  HPALETTE palette = ahead != nullptr ? EngCreatePalette(format.palette_mode, format.color_count,
                                                         const_cast<ULONG*>(format.colors), 0, 0, 0)
                                      : nullptr;
  HBITMAP bitmap =
      palette != nullptr ? CreateStreamedBitmap(size, format.format, std::move(ahead)) : nullptr;
  if (bitmap == nullptr) {
    if (palette != nullptr) EngDeletePalette(palette);
    if (error) *error = "out of memory";
    return false;
  }
  image->bitmap = bitmap;
  image->palette = palette;
  if (image_size != nullptr) *image_size = size;
  return true;
}

bool ReadPng(const void* data, size_t size, EngineImage* image, std::string* error) {
  if (image == nullptr) {
    if (error) *error = "not a PNG file";
    return false;
  }
  return Read(data, size, false, UINT64_MAX, image, nullptr, error);
}

bool ReadPngStream(const PngSource& source, EngineImage* image, SIZEL* image_size,
                   std::string* error) {
  if (image == nullptr) {
    if (error) *error = "not a PNG file";
    return false;
  }
  *image = EngineImage{};
  return Read(nullptr, 0, false, UINT64_MAX, image, image_size, error, nullptr, &source);
}

bool CheckPng(const void* data, size_t size, SIZEL* image_size, std::string* error) {
  return Read(data, size, true, 0, nullptr, image_size, error);
}

bool ReadPngWithin(const void* data, size_t size, uint64_t max_bitmap_bytes, EngineImage* image,
                   SIZEL* image_size, std::string* error) {
  if (image == nullptr) {
    if (error) *error = "not a PNG file";
    return false;
  }
  *image = EngineImage{};
  return Read(data, size, false, max_bitmap_bytes, image, image_size, error);
}

bool PngRowsDecodedAsRead(const void* data, size_t size) {
  uint64_t bytes = 0;
  ReadFormat format;
  return Read(data, size, true, 0, nullptr, nullptr, nullptr, &bytes, nullptr, &format) &&
         !DecodedWhole(format);
}

bool PngBitmapBytes(const void* data, size_t size, uint64_t* bytes, SIZEL* image_size,
                    std::string* error) {
  if (bytes == nullptr) return false;
  return Read(data, size, true, 0, nullptr, image_size, error, bytes);
}

bool WritePng(HSURF surface, HPALETTE palette, std::vector<uint8_t>* out, std::string* error) {
  if (out == nullptr) return false;
  out->clear();
  BitmapLock lock(surface);
  if (!LockBits(lock, error)) return false;
  PaletteInfo info_palette;
  if (!SurfacePalette(surface, palette, &info_palette, error)) return false;
  auto* s = new (std::nothrow) WriteState;
  png_structp png =
      s ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &s->message, OnPngError, OnPngWarning)
        : nullptr;
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool made = info != nullptr;
  bool ok = false;
  if (made) {
    s->out = out;
    s->so = lock.get();
    s->palette = &info_palette;
    ChooseRows(lock.get(), info_palette, s);
    ok = EncodePng(png, info, s);
  }
  if (png != nullptr) png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!made) {
    if (error) *error = "out of memory";
  } else if (!ok) {
    if (error) *error = std::string("cannot write PNG: ") + s->message.text;
  }
  if (s != nullptr) std::free(s->row);
  delete s;
  if (!ok) out->clear();
  return ok;
}

bool WritePpm(HSURF surface, HPALETTE palette, std::vector<uint8_t>* out, std::string* error) {
  if (out == nullptr) return false;
  out->clear();
  BitmapLock lock(surface);
  if (!LockBits(lock, error)) return false;
  PaletteInfo info;
  if (!SurfacePalette(surface, palette, &info, error)) return false;
  const SURFOBJ* so = lock.get();
  try {
    std::string head = "P6\n" + std::to_string(so->sizlBitmap.cx) + " " +
                       std::to_string(so->sizlBitmap.cy) + "\n255\n";
    out->assign(head.begin(), head.end());
    out->reserve(head.size() + 3 * static_cast<size_t>(so->sizlBitmap.cx) * so->sizlBitmap.cy);
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x) {
        ULONG value = 0;
        ReadPixel(so, x, y, &value);
        ULONG c = info.Color(value);
        out->push_back(static_cast<uint8_t>(c >> 16));
        out->push_back(static_cast<uint8_t>(c >> 8));
        out->push_back(static_cast<uint8_t>(c));
      }
    }
  } catch (const std::bad_alloc&) {
    out->clear();
    if (error) *error = "out of memory";
    return false;
  }
  return true;
}

struct RowPictureWriter::State {
  PngMessage message;
  Kind kind;
  ByteSink sink;
  std::string sink_error;
  png_structp png = nullptr;
  png_infop info = nullptr;
  LONG width = 0;
  LONG height = 0;
  LONG rows = 0;
  bool failed = false;
};

namespace {

extern "C" void WriteToSink(png_structp png, png_bytep data, size_t length) {
  auto* s = static_cast<RowPictureWriter::State*>(png_get_io_ptr(png));
  if (!s->sink(data, length, &s->sink_error)) png_error(png, "the output failed");
}

// libpng's jump is set in each of these, the only functions calling it.
bool PngBegin(RowPictureWriter::State* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_set_write_fn(s->png, s, WriteToSink, FlushMemory);
  png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(s->width),
               static_cast<png_uint_32>(s->height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(s->png, s->info);
  return true;
}

bool PngRow(RowPictureWriter::State* s, const uint8_t* rgb) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_write_row(s->png, rgb);
  return true;
}

bool PngEnd(RowPictureWriter::State* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_write_end(s->png, nullptr);
  return true;
}

}  // namespace

RowPictureWriter::RowPictureWriter(Kind kind, ByteSink sink) : s_(new State) {
  s_->kind = kind;
  s_->sink = std::move(sink);
}

RowPictureWriter::~RowPictureWriter() {
  if (s_->png != nullptr) png_destroy_write_struct(&s_->png, s_->info ? &s_->info : nullptr);
  delete s_;
}

// The reason of a failed step: the sink's own, else libpng's.
static bool Failed(RowPictureWriter::State* s, std::string* error) {
  s->failed = true;
  if (error) {
    *error = !s->sink_error.empty() ? s->sink_error
                                    : std::string("cannot write PNG: ") + s->message.text;
  }
  return false;
}

// A call out of turn: after a failure, or rows not matching the height.
static bool Misused(RowPictureWriter::State* s, std::string* error) {
  if (error) {
    *error = s->failed ? std::string("cannot write the picture: an earlier step failed")
                       : "cannot write the picture: " + std::to_string(s->rows) + " of " +
                             std::to_string(s->height) + " rows written";
  }
  s->failed = true;
  return false;
}

bool RowPictureWriter::Begin(LONG width, LONG height, std::string* error) {
  if (s_->failed || s_->width != 0 || width < 1 || height < 1) return Misused(s_, error);
  s_->width = width;
  s_->height = height;
  if (s_->kind == Kind::kPpm) {
    std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    if (!s_->sink(head.data(), head.size(), &s_->sink_error)) return Failed(s_, error);
    return true;
  }
  s_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s_->message, OnPngError, OnPngWarning);
  s_->info = s_->png ? png_create_info_struct(s_->png) : nullptr;
  if (s_->info == nullptr) {
    s_->failed = true;
    if (error) *error = "out of memory";
    return false;
  }
  return PngBegin(s_) ? true : Failed(s_, error);
}

bool RowPictureWriter::Row(const uint8_t* rgb, std::string* error) {
  if (s_->failed || s_->width == 0 || s_->rows >= s_->height) return Misused(s_, error);
  ++s_->rows;
  if (s_->kind == Kind::kPpm) {
    return s_->sink(rgb, 3 * static_cast<size_t>(s_->width), &s_->sink_error) ? true
                                                                              : Failed(s_, error);
  }
  return PngRow(s_, rgb) ? true : Failed(s_, error);
}

bool RowPictureWriter::End(std::string* error) {
  if (s_->failed || s_->width == 0 || s_->rows != s_->height) return Misused(s_, error);
  if (s_->kind == Kind::kPpm) return true;
  return PngEnd(s_) ? true : Failed(s_, error);
}

}  // namespace platform::gdi
