// Entries of the function table whose work comes with later parts of the
// module: each makes the checks every entry makes and answers its failure
// value. Each moves to its own file when its work lands.
#include "gr64/gr_ddi.h"
#include "gr64/gr_pdev.h"
#include "platform/base/last_error.h"

namespace {

// An invalid state sets ERROR_INVALID_PARAMETER; a valid one is not yet
// served.
bool Refuse(const GrPdev* pdev) {
  if (!GrIsValidPdev(pdev)) SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace

ULONG DrvEscape(SURFOBJ* so, ULONG /*escape*/, ULONG /*in_size*/, PVOID /*in*/, ULONG /*out_size*/,
                PVOID /*out*/) {
  Refuse(GrPdevOfSurface(so));
  return 0;
}

HANDLE DrvIcmCreateColorTransform(DHPDEV dhpdev, LOGCOLORSPACEW* /*color_space*/,
                                  PVOID /*source_profile*/, ULONG /*source_size*/,
                                  PVOID /*dest_profile*/, ULONG /*dest_size*/,
                                  PVOID /*target_profile*/, ULONG /*target_size*/,
                                  DWORD /*reserved*/) {
  Refuse(GrPdevOf(dhpdev));
  return nullptr;
}

BOOL DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE /*transform*/) {
  return Refuse(GrPdevOf(dhpdev));
}
