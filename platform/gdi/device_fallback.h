// Private to the engine: drawing on a device surface (one without bits)
// through a temporary bitmap, the fallback of the engine's own drawing
// calls (paths, text).
//
// The engine reads the drawing's bounds from the surface into a bitmap of
// its format with the driver's DrvCopyBits, draws there, and hands the
// bitmap back with DrvCopyBits. Each of these calls is recorded
// (test::FallbackCalls).
#ifndef PLATFORM_GDI_DEVICE_FALLBACK_H_
#define PLATFORM_GDI_DEVICE_FALLBACK_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/surface_types.h"

namespace platform::gdi {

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
bool DrawThroughDevice(SURFOBJ* so, const char* call, const RECTL& bounds,
                       const std::function<bool(SURFOBJ* bitmap, LONG dx, LONG dy)>& draw);

namespace test {
TAVO_GDI_API std::vector<FallbackCall> FallbackCalls();
TAVO_GDI_API void ClearFallbackCalls();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_DEVICE_FALLBACK_H_
