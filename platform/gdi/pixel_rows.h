// Private to the engine: runs of pixel values of a bitmap row, as the
// blitter reads and writes them. A value is the format's bits, low-aligned
// (see surface.h for the layout of each format).
//
// Preconditions (the blitter's own): the surface has bits, and x .. x+n-1
// and y lie inside it. Writing keeps the other pixels of shared bytes and
// ignores value bits beyond the format's.
#ifndef PLATFORM_GDI_PIXEL_ROWS_H_
#define PLATFORM_GDI_PIXEL_ROWS_H_

#include <cstddef>

#include "platform/base/win_types.h"
#include "platform/gdi/surface_types.h"

namespace platform::gdi {

void ReadRow(const SURFOBJ* so, LONG x, LONG y, size_t n, ULONG* out);
void WriteRow(SURFOBJ* so, LONG x, LONG y, size_t n, const ULONG* in);
// Sets n pixels of row y from x to value.
void FillRow(SURFOBJ* so, LONG x, LONG y, size_t n, ULONG value);

// True when so is a bitmap the blitter can draw on or read: known format,
// bits, a positive size and rows at least as long as the packed pixels.
bool IsBlittable(const SURFOBJ* so);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_PIXEL_ROWS_H_
