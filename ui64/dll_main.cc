// Attach and detach of the tavoui module.
#include "common/devmode/library_attach.h"
#include "platform/base/win_types.h"

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return StgLibraryAttach(instance, &kStgUiModuleOps);
    case DLL_PROCESS_DETACH:
      StgLibraryDetach();
      return TRUE;
    default:
      return TRUE;
  }
}
