// Attach and detach of the user-interface module, and its operations
// table.
//
// Not thread-safe: the loader calls UiDllEntry for attach and detach once.
#ifndef UI64_ENTRY_UI_DLL_ENTRY_H_
#define UI64_ENTRY_UI_DLL_ENTRY_H_

#include "common/stg/module_ops.h"
#include "platform/base/win_types.h"

// DLL_PROCESS_ATTACH: keeps the module handle (the sheets' hInst) and runs
// the library's attach with the module's table. DLL_PROCESS_DETACH: the
// library's detach (parked contexts, description images, cache locks and
// the machine-wide mutex's handle go). Thread attach and detach: nothing.
// Always TRUE.
BOOL UiDllEntry(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The module handle kept at attach; null before and after.
HINSTANCE UiGetModuleInstance();

// The user-interface module's table: the library's with the module's
// context steps, language code, paper extent, user-quality step and page
// module rows in their slots.
const StgModuleOps& UiModuleOps();

#endif  // UI64_ENTRY_UI_DLL_ENTRY_H_
