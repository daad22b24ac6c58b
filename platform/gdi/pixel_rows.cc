/*
 * Moves runs of pixels between a packed bitmap row and an array holding one ULONG per pixel.
 * Reading and writing choose the format once per run and then loop over the pixels, or go through
 * ReadPixel and WritePixel one at a time when the fast paths are switched off. Filling is built on
 * writing, so it follows the same switch. Coordinates are not checked on the fast paths.
 */
#include "platform/gdi/pixel_rows.h"

#include <cstdlib>

#include "platform/gdi/rop.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {
namespace {

// lDelta may be negative, with later rows at lower addresses; widening y first keeps the product
// from overflowing 32 bits.
BYTE* Row(const SURFOBJ* so, LONG y) {
  return static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
}

}  // namespace

bool IsBlittable(const SURFOBJ* so) {
  if (so == nullptr || so->pvScan0 == nullptr || so->sizlBitmap.cx < 1 || so->sizlBitmap.cy < 1) {
    return false;
  }
  ULONG bpp = FormatBitsPerPixel(so->iBitmapFormat);
  if (bpp == 0) return false;
  // Bits rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, (20 + 7) / 8 = 3 bytes. The
  // 64-bit product cannot overflow for a large width.
  uint64_t packed = (static_cast<uint64_t>(so->sizlBitmap.cx) * bpp + 7) / 8;
  return static_cast<uint64_t>(std::llabs(so->lDelta)) >= packed;
}

void ReadRow(const SURFOBJ* so, LONG x, LONG y, size_t n, ULONG* out) {
  if (!test::BlitFastPaths()) {
    for (size_t i = 0; i < n; ++i) ReadPixel(so, x + static_cast<LONG>(i), y, &out[i]);
    return;
  }
  const BYTE* row = Row(so, y);
  switch (so->iBitmapFormat) {
    case BMF_1BPP:
      for (size_t i = 0; i < n; ++i) {
        size_t px = static_cast<size_t>(x) + i;
        // The leftmost pixel is the highest bit: pixel 10 is bit 5 of byte 1.
        out[i] = (row[px >> 3] >> (7 - (px & 7))) & 1;
      }
      return;
    case BMF_4BPP:
      for (size_t i = 0; i < n; ++i) {
        size_t px = static_cast<size_t>(x) + i;
        // The even pixel of a pair is in the high four bits.
        out[i] = (px & 1) ? row[px >> 1] & 0xF : row[px >> 1] >> 4;
      }
      return;
    case BMF_8BPP: {
      const BYTE* p = row + x;
      for (size_t i = 0; i < n; ++i) out[i] = p[i];
      return;
    }
    case BMF_16BPP: {
      const BYTE* p = row + 2 * static_cast<ptrdiff_t>(x);
      // Built from single bytes, low one first, so neither alignment nor the host's byte order
      // matters.
      for (size_t i = 0; i < n; ++i, p += 2) out[i] = p[0] | (p[1] << 8);
      return;
    }
    case BMF_24BPP: {
      const BYTE* p = row + 3 * static_cast<ptrdiff_t>(x);
      for (size_t i = 0; i < n; ++i, p += 3) out[i] = p[0] | (p[1] << 8) | (p[2] << 16);
      return;
    }
    case BMF_32BPP: {
      const BYTE* p = row + 4 * static_cast<ptrdiff_t>(x);
      for (size_t i = 0; i < n; ++i, p += 4) {
        // Without the cast, a top byte of 0x80 or more would be shifted into the sign bit of an
        // int.
        out[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<ULONG>(p[3]) << 24);
      }
      return;
    }
  }
}

void WriteRow(SURFOBJ* so, LONG x, LONG y, size_t n, const ULONG* in) {
  if (!test::BlitFastPaths()) {
    for (size_t i = 0; i < n; ++i) WritePixel(so, x + static_cast<LONG>(i), y, in[i]);
    return;
  }
  BYTE* row = Row(so, y);
  switch (so->iBitmapFormat) {
    case BMF_1BPP:
      for (size_t i = 0; i < n; ++i) {
        size_t px = static_cast<size_t>(x) + i;
        BYTE bit = static_cast<BYTE>(0x80 >> (px & 7));
        row[px >> 3] = (in[i] & 1) ? (row[px >> 3] | bit) : (row[px >> 3] & ~bit);
      }
      return;
    case BMF_4BPP:
      for (size_t i = 0; i < n; ++i) {
        size_t px = static_cast<size_t>(x) + i;
        BYTE& b = row[px >> 1];
        // Only half the byte changes: writing 5 to pixel 3 turns a byte of 0xAB into 0xA5.
        b = (px & 1) ? static_cast<BYTE>((b & 0xF0) | (in[i] & 0xF))
                     : static_cast<BYTE>((b & 0x0F) | ((in[i] & 0xF) << 4));
      }
      return;
    case BMF_8BPP: {
      BYTE* p = row + x;
      for (size_t i = 0; i < n; ++i) p[i] = static_cast<BYTE>(in[i]);
      return;
    }
    case BMF_16BPP: {
      BYTE* p = row + 2 * static_cast<ptrdiff_t>(x);
      for (size_t i = 0; i < n; ++i, p += 2) {
        p[0] = static_cast<BYTE>(in[i]);
        p[1] = static_cast<BYTE>(in[i] >> 8);
      }
      return;
    }
    case BMF_24BPP: {
      BYTE* p = row + 3 * static_cast<ptrdiff_t>(x);
      for (size_t i = 0; i < n; ++i, p += 3) {
        p[0] = static_cast<BYTE>(in[i]);
        p[1] = static_cast<BYTE>(in[i] >> 8);
        p[2] = static_cast<BYTE>(in[i] >> 16);
      }
      return;
    }
    case BMF_32BPP: {
      BYTE* p = row + 4 * static_cast<ptrdiff_t>(x);
      for (size_t i = 0; i < n; ++i, p += 4) {
        p[0] = static_cast<BYTE>(in[i]);
        p[1] = static_cast<BYTE>(in[i] >> 8);
        p[2] = static_cast<BYTE>(in[i] >> 16);
        p[3] = static_cast<BYTE>(in[i] >> 24);
      }
      return;
    }
  }
}

void FillRow(SURFOBJ* so, LONG x, LONG y, size_t n, ULONG value) {
  // A fixed buffer serves a run of whatever length without allocating: 1000 pixels go out as 256,
  // 256, 256 and 232.
  constexpr size_t kChunk = 256;
  ULONG values[kChunk];
  for (size_t i = 0; i < kChunk; ++i) values[i] = value;
  for (size_t done = 0; done < n;) {
    size_t m = n - done < kChunk ? n - done : kChunk;
    WriteRow(so, x + static_cast<LONG>(done), y, m, values);
    done += m;
  }
}

}  // namespace platform::gdi
