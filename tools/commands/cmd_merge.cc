// `tavo settings merge --printer NAME --devmode IN -o OUT`: the devmode IN
// merged into the printer's settings as a printing application's devmode is
// (the plain merge, no user interface, no administrator locks), brought in
// line as every devmode the tool writes (devmode_file.h) and written to
// OUT; then one `member old new` line per setting that changed, in table
// order: numbers in decimal, text in double quotes with `"`, `\` and
// control characters as \xNN, password and key settings as <secret>.
// --graphics: the context and the merge are the graphics module's (its
// operations table, GrMergeDevmode with the enable step's flags 0x10008).
// IN is outside input: it is read up to a bound and its public and private
// sizes must lie inside the file; a damaged devmode is refused with one
// error line and OUT is not written.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"
#include "tools/commands/ui_module_scope.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {

int CmdSettingsMerge(const Args& args) {
  if (int rc = RefuseTwoModules(args, "settings merge"); rc != kExitOk) return rc;
  const std::string devmode = *args.Get("devmode");
  std::string error;
  std::optional<std::vector<uint8_t>> incoming = ReadDevmode(devmode, &error);
  if (!incoming) return Fail(error);

  PrinterSession session;
  const std::string printer = *args.Get("printer");
  if (error = args.Has("graphics") ? session.OpenGraphics(printer)
              : args.Has("ui")     ? session.OpenModule(printer, &UiModuleOps())
                                   : session.Open(printer);
      !error.empty())
    return Fail(error);
  StgContext* ctx = session.ctx();
  const SettingValues before = ComparableValues(ctx);
  if (error = session.Merge(*incoming, devmode); !error.empty()) return Fail(error);
  if (error = FinishDevmode(session, {}); !error.empty()) return Fail(error);
  if (error = WriteDevmode(session, *args.Get("output")); !error.empty()) return Fail(error);
  const SettingValues after = ComparableValues(ctx);

  PrintChangedValues(ctx, before, after, args.Has("raw"));
  return kExitOk;
}

}  // namespace tavo_cli
