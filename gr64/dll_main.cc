// Attach and detach of the tavogr module.
#include "common/devmode/library_attach.h"
#include "gr64/gr_settings.h"
#include "platform/base/win_types.h"

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return StgLibraryAttach(instance, &GrModuleOps());
    case DLL_PROCESS_DETACH:
      StgLibraryDetach();
      return TRUE;
    default:
      return TRUE;
  }
}
