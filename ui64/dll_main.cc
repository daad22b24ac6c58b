// Attach and detach of the tavoui module.
#include "platform/base/win_types.h"
#include "ui64/entry/ui_entry.h"

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return UiAttach(instance);
    case DLL_PROCESS_DETACH:
      UiDetach();
      return TRUE;
    default:
      return TRUE;
  }
}
