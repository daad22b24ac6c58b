// Attach and detach of the tavoexc module.
#include "common/devmode/library_attach.h"
#include "exclude/driver/api_driver.h"
#include "platform/base/win_types.h"

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // A freshly attached module asks for level 16 and speaks level 3
      // until a tool says otherwise.
      ApiStartDriverInterface();
      return StgLibraryAttach(instance, &kStgSettingsModuleOps);
    case DLL_PROCESS_DETACH:
      ApiStopDriverInterface();
      StgLibraryDetach();
      return TRUE;
    default:
      return TRUE;
  }
}
