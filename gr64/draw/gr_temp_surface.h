// Temporary engine bitmaps of the device, for the workers that let the
// engine stretch or convert pixels before they go into a record.
//
// A temporary surface is top-down, not zeroed, bound to the device's engine
// handle without hooks and locked. The worker that made one releases it
// (GrReleaseTempSurface) before it returns, on every path.
#ifndef GR64_DRAW_GR_TEMP_SURFACE_H_
#define GR64_DRAW_GR_TEMP_SURFACE_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/gdi/surface_types.h"

struct GrPdev;

// Bytes a row of `width` pixels of an engine format: 1 bpp (and any
// unknown format), 4, 8, 16 and 24 bpp rounded up to a multiple of 4,
// 32 bpp exactly 4 x width. 0 for a width below 1 or a row past LONG.
LONG GrSurfaceStride(ULONG format, LONG width);

// The locked surface and its handle in *handle, or null (nothing left
// behind) when the bitmap cannot be made, bound or locked.
SURFOBJ* GrCreateTempSurface(GrPdev* pdev, HSURF* handle, LONG width, LONG height, ULONG format);
// Unlocks and deletes what GrCreateTempSurface made.
void GrReleaseTempSurface(SURFOBJ* so, HSURF handle);

#endif  // GR64_DRAW_GR_TEMP_SURFACE_H_
