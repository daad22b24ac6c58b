// The user-interface module's operations table for the length of a `tavo
// ui` command: its code runs as in the module. The contexts it parked are
// freed before the table goes, so the module's own release step frees what
// the module added to them.
#ifndef TOOLS_COMMANDS_UI_MODULE_SCOPE_H_
#define TOOLS_COMMANDS_UI_MODULE_SCOPE_H_

#include "common/stg/context_cache.h"
#include "common/stg/module_ops.h"
#include "ui64/entry/ui_dll_entry.h"

namespace tavo_cli {

class UiModuleScope {
 public:
  UiModuleScope() : previous_(&StgGetModuleOps()) { StgInstallModuleOps(&UiModuleOps()); }
  ~UiModuleScope() {
    StgPurgeContextCache(TRUE);
    StgInstallModuleOps(previous_);
  }
  UiModuleScope(const UiModuleScope&) = delete;
  UiModuleScope& operator=(const UiModuleScope&) = delete;

 private:
  const StgModuleOps* previous_;
};

}  // namespace tavo_cli

#endif  // TOOLS_COMMANDS_UI_MODULE_SCOPE_H_
