// Device-independent bitmaps as callers hand them over: a BITMAPINFOHEADER,
// its colour masks or colour table, and bits. They are outside input (a
// resource's payload, a caller's buffer): every field is checked, and every
// size computed in 64 bits against the buffer, before a pixel is read.
//
// Accepted: biSize 40 or more (a larger header's extra fields are skipped
// when the DIB is packed), 1 plane, 1, 4, 8, 16, 24 or 32 bits, BI_RGB, or
// BI_BITFIELDS for 16 and 32 bits (three masks after the header, each of
// contiguous bits, none overlapping), width 1 or more, height not 0 (a
// negative one runs top-down), at most kMaxDibBytes of bits, a colour table
// of biClrUsed entries (0: 2^bpp for up to 8 bits, none above) of at most
// 256. Rows are padded to 32 bits.
//
// Thread safety: plain functions.
#ifndef PLATFORM_GDI_DIB_CHECK_H_
#define PLATFORM_GDI_DIB_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi_export.h"
#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

inline constexpr uint64_t kMaxDibBytes = 256ull << 20;

struct DibLayout {
  LONG width = 0;
  LONG height = 0;  // rows, positive
  bool top_down = false;
  ULONG bpp = 0;
  bool bitfields = false;
  DWORD masks[3] = {};          // red, green, blue (16 and 32 bits)
  std::vector<RGBQUAD> colors;  // the table (DIB_RGB_COLORS)
  std::vector<WORD> indices;    // the table (DIB_PAL_COLORS)
  uint64_t stride = 0;          // bytes a row
  uint64_t image_bytes = 0;     // stride x height
  uint64_t header_bytes = 0;    // header, masks and table
};

// Checks a header whose masks and table follow it in `available` bytes
// (which may be more than they need). False with a one-line reason.
TAVO_GDI_API bool CheckDibHeader(const BITMAPINFO* info, uint64_t available, UINT usage,
                                 DibLayout* out, std::string* why);
// A packed DIB (header, masks or table, bits in one buffer of `size`
// bytes): the layout and the offset of its bits.
TAVO_GDI_API bool ParsePackedDib(const void* data, size_t size, DibLayout* out,
                                 uint64_t* bits_offset, std::string* why);

// An icon's image (RT_ICON): a packed DIB whose height counts twice its
// rows, the colour image's rows followed by the AND mask's (1 bit a pixel,
// rows padded to 32 bits, same row order).
struct IconLayout {
  DibLayout image;
  DibLayout mask;
  uint64_t image_offset = 0;
  uint64_t mask_offset = 0;
};
TAVO_GDI_API bool ParsePackedIcon(const void* data, size_t size, IconLayout* out, std::string* why);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_DIB_CHECK_H_
