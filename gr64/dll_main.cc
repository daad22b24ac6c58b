// Attach and detach of the tavogr module.
#include "gr64/device/gr_entry.h"
#include "platform/base/win_types.h"

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return GrAttach(instance);
    case DLL_PROCESS_DETACH:
      GrDetach();
      return TRUE;
    default:
      return TRUE;
  }
}
