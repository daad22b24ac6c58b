// The band loop: the engine renders a page into the band bitmap one band
// at a time and each finished band leaves as an image record. The last
// band ends the page.
#include <cstring>

#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/draw/gr_bitmaps.h"
#include "gr64/draw/gr_clip.h"
#include "gr64/stream/gr_state_caches.h"
#include "platform/base/last_error.h"

namespace {

GrPdev* ValidPdev(SURFOBJ* so) {
  GrPdev* pdev = GrPdevOfSurface(so);
  if (!GrIsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pdev;
}

// A band starts white: the engine draws only what the page covers.
void WhiteBand(SURFOBJ* so) {
  if (so->pvBits != nullptr) std::memset(so->pvBits, 0xFF, so->cjBits);
}

}  // namespace

BOOL DrvStartBanding(SURFOBJ* so, POINTL* origin) {
  GrPdev* pdev = ValidPdev(so);
  if (pdev == nullptr || origin == nullptr) return FALSE;
  // In the print host the engine does not open pages on this state: every
  // band start opens one itself (and tells the output side each time).
  if (pdev->emf_spool != 0 && pdev->start_page_seen == 0) {
    if (!DrvStartPage(so)) return FALSE;
    pdev->start_page_seen = 0;
  }
  pdev->band_x = pdev->band_y = 0;
  pdev->band_count = 0;
  *origin = POINTL{0, 0};
  if (GrSetupClip(pdev, nullptr, nullptr) == kGrClipFailed) return FALSE;
  if (!GrSetRop(pdev, 0xCC)) return FALSE;
  WhiteBand(so);
  return TRUE;
}

BOOL DrvNextBand(SURFOBJ* so, POINTL* origin) {
  GrPdev* pdev = ValidPdev(so);
  if (pdev == nullptr || origin == nullptr) return FALSE;
  ++pdev->band_count;
  const LONG width = so->sizlBitmap.cx, height = so->sizlBitmap.cy;
  const POINTL at{pdev->band_x, pdev->band_y};
  // Kept as the device has always done it: a page whose height is a whole
  // number of bands gets one more (white) band at its bottom edge.
  const POINTL next =
      at.y + height > pdev->surface_height ? POINTL{-1, -1} : POINTL{at.x, at.y + height};
  RECTL band{at.x, at.y, at.x + width, at.y + height};
  GrCopyBitsToImage(pdev, nullptr, so, &at, &band);
  WhiteBand(so);
  pdev->band_x = next.x;
  pdev->band_y = next.y;
  *origin = next;
  if (next.x == -1 && next.y == -1) return DrvSendPage(so);
  return TRUE;
}
