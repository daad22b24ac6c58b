/*
 * Hands attach and detach to the settings library, with this module's operations table.
 */
#include "ui64/entry/ui_entry.h"

#include "common/devmode/library_attach.h"
#include "common/stg/module_ops.h"

BOOL UiAttach(HMODULE module) { return StgLibraryAttach(module, &kStgUiModuleOps); }

void UiDetach() { StgLibraryDetach(); }
