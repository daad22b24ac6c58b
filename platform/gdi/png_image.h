// PNG files to engine bitmaps and back, through libpng.
//
// Reading: a PNG file is outside input. Whatever is wrong with it (not a
// PNG, truncated, a bad chunk CRC, a bad chunk, dimensions or memory beyond
// the limits below) gives false and one line in *error; nothing is left
// allocated. The image becomes a top-down engine bitmap and a palette:
//   grey, 1 bit                  1 bpp, indexed black and white;
//   grey, 2 to 16 bits           8 bpp, the 256-entry grey ramp;
//   palette of up to 16 colours  4 bpp, indexed with the file's colours;
//   palette of more colours      8 bpp, indexed with the file's colours;
//   RGB                          24 bpp, PAL_BGR;
//   RGB with alpha, grey with    32 bpp blue, green, red, alpha, PAL_BGR.
//   alpha
// Channels of 16 bits are reduced to 8 with rounding. Transparency chunks
// and gamma are not applied (the reader skips every ancillary chunk). A
// palette index past the file's colours is refused.
//
// Writing: a bitmap of any format with the palette its values are read
// through (or, when none is given, the surface's own). Indexed palettes
// that are the black-and-white or 256-grey ramp are written as grey, other
// indexed palettes as a PNG palette (padded with black to the highest index
// used); 16 bpp as RGB through the palette; 24 bpp as RGB; 32 bpp as RGB
// with alpha (the fourth byte). A device surface has no bits to write.
//
// On failure nothing is left in *out.
//
// PPM: a binary PPM (P6, 8-bit RGB) of every pixel read through the palette.
//
// Thread safety: any thread.
#ifndef PLATFORM_GDI_PNG_IMAGE_H_
#define PLATFORM_GDI_PNG_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/read_ahead_rows.h"

namespace platform::gdi {

// Limits of a PNG read: pixels a side and in all (which bounds what is
// written from the image, such as a 24-bit PPM of at most 384 MiB), bytes
// of the bitmap made, bytes of any one allocation of the decoder (its rows
// and buffers need far less), and bytes of a file a caller should read at
// all. Ancillary chunks are skipped unread, whatever length they claim.
inline constexpr uint32_t kPngMaxSide = 65535;
inline constexpr uint64_t kPngMaxPixels = 1ull << 27;
inline constexpr uint64_t kPngMaxBitmapBytes = 256ull << 20;
inline constexpr size_t kPngMaxDecoderAlloc = 8u << 20;
inline constexpr uint64_t kPngMaxFileBytes = 256ull << 20;

// An engine bitmap and the palette its pixel values are read through; the
// owner deletes both (DeleteEngineImage).
struct EngineImage {
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
};
TAVO_GDI_API void DeleteEngineImage(EngineImage* image);

TAVO_GDI_API bool ReadPng(const void* data, size_t size, EngineImage* image, std::string* error);

// A file read as a stream: up to `size` bytes of it into `out`, the count
// (0 at its end), or -1 with a one-line reason in *error.
using PngSource = std::function<ptrdiff_t(void* out, size_t size, std::string* error)>;
// What one call of a PngSource is asked for.
inline constexpr size_t kPngStreamChunk = 256u << 10;
// ReadPng of a file read through `source` a chunk at a time, so only the
// bitmap is held whole; a failed read fails the decode with its reason.
// The image's size in pixels goes to *image_size when given.
TAVO_GDI_API bool ReadPngStream(const PngSource& source, EngineImage* image, SIZEL* image_size,
                                std::string* error);
// Opens a file from its start for reading as a stream: its PngSource, or
// false with a one-line reason.
using PngOpener = std::function<bool(PngSource* source, std::string* error)>;
// A file opened through `open` whose rows are decoded as the engine reads
// them: the header is read now, the image becomes a streamed bitmap
// (streamed_bitmap.h) whose rows are decoded when read, the file opened
// again when they are read again. Its pixels are ReadPng's; a file that
// fails later fails the read of its rows with ReadPng's reason
// (StreamedBitmapFailure). A palette or interlaced file is decoded whole
// now, as by ReadPngStream. The rows are decoded a few blocks ahead of the
// reader on a thread of their own (read_ahead_rows.h), so `open` and the
// sources it makes are called on that thread too, one call at a time;
// `order` gives that thread's turn (its own is passed at once when no
// thread decodes the rows).
TAVO_GDI_API bool OpenPngRows(const PngOpener& open, EngineImage* image, SIZEL* image_size,
                              std::string* error, RowsAheadOrder order = {});
// Whether OpenPngRows decodes the file's rows as they are read (true) or
// the whole file when it is opened (a palette or interlaced file), from
// the file's header alone; false too for a header ReadPng does not take.
TAVO_GDI_API bool PngRowsDecodedAsRead(const void* data, size_t size);
// The whole file decoded and checked as ReadPng does it, with the same
// refusals, but no pixels kept: true with the image's size in pixels. (A
// bitmap ReadPng could not allocate is the one failure left to ReadPng.)
TAVO_GDI_API bool CheckPng(const void* data, size_t size, SIZEL* image_size, std::string* error);
// One decode for both: the whole file decoded and checked as ReadPng does
// it; the pixels are kept in *image when the bitmap takes at most
// max_bitmap_bytes, else *image is left empty, as by CheckPng. True with
// the image's size in pixels either way.
TAVO_GDI_API bool ReadPngWithin(const void* data, size_t size, uint64_t max_bitmap_bytes,
                                EngineImage* image, SIZEL* image_size, std::string* error);
// The bytes of the bitmap ReadPngWithin would keep, and the image's size in
// pixels when image_size is given, from the file's header alone (nothing
// past it is read or checked): false when the header is not one ReadPng
// takes, with ReadPng's reason in *error when given.
TAVO_GDI_API bool PngBitmapBytes(const void* data, size_t size, uint64_t* bytes,
                                 SIZEL* image_size = nullptr, std::string* error = nullptr);
TAVO_GDI_API bool WritePng(HSURF surface, HPALETTE palette, std::vector<uint8_t>* out,
                           std::string* error);
TAVO_GDI_API bool WritePpm(HSURF surface, HPALETTE palette, std::vector<uint8_t>* out,
                           std::string* error);

// A picture written a row at a time, for pictures too large to hold: 8-bit
// RGB rows handed to Row top-down, the file's bytes handed to `sink` as they
// are made (a sink that fails stops the write with its reason). PNG or PPM;
// End after the last row. Any failure leaves the writer failed.
using ByteSink = std::function<bool(const void* data, size_t size, std::string* error)>;
class TAVO_GDI_API RowPictureWriter {
 public:
  enum class Kind { kPng, kPpm };
  RowPictureWriter(Kind kind, ByteSink sink);
  ~RowPictureWriter();
  RowPictureWriter(const RowPictureWriter&) = delete;
  RowPictureWriter& operator=(const RowPictureWriter&) = delete;
  bool Begin(LONG width, LONG height, std::string* error);
  bool Row(const uint8_t* rgb, std::string* error);
  bool End(std::string* error);

  struct State;  // the file's writer, private to the implementation

 private:
  State* s_;
};

namespace test {
// The largest allocation the decoder asked for during this thread's last
// ReadPng (granted or not).
TAVO_GDI_API size_t LargestDecoderRequest();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_PNG_IMAGE_H_
