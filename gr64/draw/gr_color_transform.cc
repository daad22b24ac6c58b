/*
 * Builds the device's colour transform on the engine's request and frees it again. Both entry
 * points go through GrReleaseColorTransform, so the transform and its profile are dropped
 * together.
 */
#include "gr64/draw/gr_color_transform.h"

#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_pdev.h"
#include "platform/base/last_error.h"
#include "platform/color/color_profile.h"

void GrReleaseColorTransform(GrPdev* pdev) {
  if (pdev->color_transform != nullptr) DeleteColorTransform(pdev->color_transform);
  if (pdev->color_profile != nullptr) CloseColorProfile(pdev->color_profile);
  pdev->color_transform = nullptr;
  pdev->color_profile = nullptr;
}

HANDLE DrvIcmCreateColorTransform(DHPDEV dhpdev, LOGCOLORSPACEW* color_space,
                                  PVOID /*source_profile*/, ULONG /*source_size*/,
                                  PVOID dest_profile, ULONG dest_size, PVOID /*target_profile*/,
                                  ULONG /*target_size*/, DWORD /*reserved*/) {
  GrPdev* pdev = GrPdevOf(dhpdev);
  if (!GrIsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A device keeps one transform: what an earlier create kept is released
  // here, or nothing would ever release it.
  GrReleaseColorTransform(pdev);
  PROFILE profile{PROFILE_MEMBUFFER, dest_profile, dest_size};
  pdev->color_profile = OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
  // The release above emptied both handles, so a failed open leaves nothing behind in the state.
  if (pdev->color_profile == nullptr) return nullptr;
  // If this fails the caller gets null, but the open profile stays in the state. The next release
  // closes it, because each handle is tested by itself.
  pdev->color_transform =
      CreateColorTransformW(color_space, pdev->color_profile, nullptr, BEST_MODE);
  return pdev->color_transform;
}

BOOL DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE /*transform*/) {
  GrPdev* pdev = GrPdevOf(dhpdev);
  if (!GrIsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GrReleaseColorTransform(pdev);
  return TRUE;
}
