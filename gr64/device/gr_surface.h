// The device's drawing surface: a band bitmap the engine renders into one
// band at a time (banding), or a device surface whose drawing the module
// takes over (vector).
#ifndef GR64_DEVICE_GR_SURFACE_H_
#define GR64_DEVICE_GR_SURFACE_H_

#include <cstdint>

#include "gr64/draw/gr_temp_surface.h"  // GrSurfaceStride, the band rows
#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"

struct GrPdev;

// Bytes of 1-bpp rows one band may take.
inline constexpr uint32_t kGrBandBudgetBytes = 307200;

// Hooks of a banding surface: bit-block transfer, stretch, text.
inline constexpr FLONG kGrBandingHooks = 0xB;
// Hooks of a vector surface, and the stretch-with-ROP hook added unless the
// device leaves it to the engine.
inline constexpr FLONG kGrVectorHooks = 0x4EB;
inline constexpr FLONG kGrStretchRopHook = 0x2000;

// Rows of a band of a surface `width` pixels wide and `height` high: the
// 1-bpp rows that fit the budget, down to a multiple of 32, plus 32; never
// more than `height`.
LONG GrBandHeight(LONG width, LONG height);
// The bitmap format of the device's surface: 1 or 24 bits a pixel.
ULONG GrSurfaceFormat(const GrPdev* pdev);
// The hooks of the device's surface.
FLONG GrSurfaceHooks(const GrPdev* pdev);

#endif  // GR64_DEVICE_GR_SURFACE_H_
