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

BOOL DrvResetPDEV(DHPDEV old_pdev, DHPDEV new_pdev) {
  if (!GrIsValidPdev(GrPdevOf(old_pdev))) return Refuse(nullptr);
  return Refuse(GrPdevOf(new_pdev));
}
