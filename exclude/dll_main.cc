// Attach and detach of the tavoexc module.
#include "common/env/sys_services.h"
#include "common/stg/context_cache.h"
#include "common/stg/module_ops.h"
#include "platform/win_types.h"

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // A cache section that fails here is set up again at its first use.
      EnvInitCacheLocks();
      return StgModuleAttach(instance, &kStgSettingsModuleOps);
    case DLL_PROCESS_DETACH:
      // Parked contexts go first: freeing them takes the cache sections.
      StgPurgeContextCache(TRUE);
      EnvFreeCacheLocks();
      StgModuleDetach();
      return TRUE;
    default:
      return TRUE;
  }
}
