// Attach and detach of the tavoexc module.
#include "common/stg/module_ops.h"
#include "platform/win_types.h"

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return StgModuleAttach(instance, &kStgSettingsModuleOps);
    case DLL_PROCESS_DETACH:
      StgModuleDetach();
      return TRUE;
    default:
      return TRUE;
  }
}
