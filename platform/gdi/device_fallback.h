// Private to the engine: drawing on a device surface (one without bits)
// through a temporary bitmap, the fallback of the engine's own drawing
// calls (paths, text).
//
// The engine reads the drawing's bounds from the surface into a bitmap of
// its format with the driver's DrvCopyBits, draws there, and hands the
// bitmap back with DrvCopyBits; bounds whose bitmap would pass the
// caller's band size (kMaxFallbackBandBytes for paths) go band by band down the bounds (each band
// as many whole rows as fit, at least one) through one bitmap, so a large drawing costs a bounded
// amount of memory. Each of these calls is recorded (test::FallbackCalls), a pair per band.
#ifndef PLATFORM_GDI_DEVICE_FALLBACK_H_
#define PLATFORM_GDI_DEVICE_FALLBACK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/surface_types.h"

namespace platform::gdi {

// The largest bitmap one band of a path's fallback takes.
inline constexpr uint64_t kMaxFallbackBandBytes = 16u << 20;
inline constexpr uint64_t kWholeBounds = UINT64_MAX;

// One DrvCopyBits call of the device-surface fallback.
struct FallbackCall {
  std::string call;        // "EngFillPath", "EngTextOut", ...
  bool to_device = false;  // false: read from the surface; true: handed back
  RECTL bounds{};          // on the device surface
};

// Draws over bounds (inside the surface, not empty) of a device surface:
// draw gets the bitmap and the device position of its pixel (0, 0). False
// with ERROR_INVALID_PARAMETER for a device without DrvCopyBits; false
// when DrvCopyBits, the bitmap or draw fails (the surface is then left as
// the driver had it, or as its DrvCopyBits left it).
// `band_bytes` bounds the bitmap of one band (kWholeBounds: one bitmap
// over the bounds, for a drawing that needs all of it at once); draw is
// called once a band and must keep to the bitmap it is given.
bool DrawThroughDevice(SURFOBJ* so, const char* call, const RECTL& bounds,
                       const std::function<bool(SURFOBJ* bitmap, LONG dx, LONG dy)>& draw,
                       uint64_t band_bytes);

namespace test {
// The band size of every fallback in place of its caller's (0: the
// caller's again), so that a test reaches bands on a small surface.
TAVO_GDI_API void SetFallbackBandBytes(uint64_t bytes);
TAVO_GDI_API std::vector<FallbackCall> FallbackCalls();
TAVO_GDI_API void ClearFallbackCalls();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_DEVICE_FALLBACK_H_
