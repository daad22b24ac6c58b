// The user-interface module's operations table for the length of a ui
// command: its code runs as in the module. The contexts it parked are freed
// before the table goes, so the module's own release step frees what the
// module added to them.
#ifndef TOOLS_COMMANDS_UI_MODULE_SCOPE_H_
#define TOOLS_COMMANDS_UI_MODULE_SCOPE_H_

#include <functional>
#include <string>

#include "common/stg/context_cache.h"
#include "common/stg/module_ops.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "ui64/setup/ui_bracket.h"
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

// Builds the printer's context through `row`'s bracket under the module's
// table, with the --devmode file handed to the entry's merge, and calls
// `show` with it. The exit status; a devmode file that cannot be taken, an
// unknown printer or a context without settings is one error line.
int RunUiEntry(const Args& args, const UiEntryRow& row,
               const std::function<void(StgContext*)>& show);

// --ui and --graphics build the settings two ways: a command given both is
// a usage error (its exit status); kExitOk when at most one is given.
inline int RefuseTwoModules(const Args& args, const char* command) {
  if (args.Has("ui") && args.Has("graphics"))
    return UsageError(command, "--ui and --graphics build the settings two ways: give one");
  return kExitOk;
}

}  // namespace tavo_cli

#endif  // TOOLS_COMMANDS_UI_MODULE_SCOPE_H_
