/*
 * Creates and deletes the surface a page is drawn on. DrvEnableSurface picks the pixel format,
 * makes a band bitmap or a device surface depending on the banding setting, ties it to the device
 * with the matching hooks and only then stores it in the device state. DrvDisableSurface deletes
 * the stored surface.
 */
#include "gr64/device/gr_surface.h"

#include <algorithm>

#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_devinfo.h"
#include "gr64/base/gr_pdev.h"
#include "platform/base/last_error.h"
#include "platform/gdi/surface.h"

LONG GrBandHeight(LONG width, LONG height) {
  if (width <= 0 || height <= 0) return 0;
  const uint32_t stride = ((static_cast<uint32_t>(width) + 31) / 32) * 4;
  // A width of 4960 gives a stride of 620 bytes, 495 rows in the budget, 480 after rounding down
  // and 512 with the extra 32. Those 32 also keep the height above zero when one row exceeds the
  // budget.
  const uint32_t rows = (kGrBandBudgetBytes / stride) / 32 * 32 + 32;
  return static_cast<LONG>(std::min<uint32_t>(rows, static_cast<uint32_t>(height)));
}

ULONG GrSurfaceFormat(const GrPdev* pdev) { return GrIsOneBitSurface(pdev) ? BMF_1BPP : BMF_24BPP; }

FLONG GrSurfaceHooks(const GrPdev* pdev) {
  if (pdev->image_print != 0) return kGrBandingHooks;
  return kGrVectorHooks | (pdev->no_stretch_rop != 0 ? 0 : kGrStretchRopHook);
}

HSURF DrvEnableSurface(DHPDEV dhpdev) {
  GrPdev* pdev = GrPdevOf(dhpdev);
  if (!GrIsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const ULONG format = GrSurfaceFormat(pdev);
  HSURF surface = nullptr;
  if (pdev->image_print != 0) {
    if (pdev->surface_width <= 0 || pdev->surface_height <= 0) return nullptr;
    SIZEL size{pdev->surface_width, GrBandHeight(pdev->surface_width, pdev->surface_height)};
    surface = reinterpret_cast<HSURF>(
        EngCreateBitmap(size, GrSurfaceStride(format, size.cx), format, BMF_TOPDOWN, nullptr));
    if (surface == nullptr) return nullptr;
    if (!EngMarkBandingSurface(surface)) {
      EngDeleteSurface(surface);
      return nullptr;
    }
  } else {
    SIZEL size{pdev->printable_width, pdev->printable_length};
    surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, format);
    if (surface == nullptr) return nullptr;
  }
  if (!EngAssociateSurface(surface, pdev->hdev, GrSurfaceHooks(pdev))) {
    EngDeleteSurface(surface);
    return nullptr;
  }
  pdev->surface = surface;
  return surface;
}

void DrvDisableSurface(DHPDEV dhpdev) {
  GrPdev* pdev = GrPdevOf(dhpdev);
  if (!GrIsValidPdev(pdev)) return;
  if (pdev->surface != nullptr) EngDeleteSurface(pdev->surface);
  // Cleared so that a second call deletes nothing.
  pdev->surface = nullptr;
}
