// `tavo settings show|set`: a printer's settings, optionally taken from a
// devmode file, as the driver holds them.
//   show --printer NAME [--devmode FILE] [--graphics] [--raw] [member ...]
//       one member=value line per setting (every named setting when no
//       member is given), a value by its name where the vocabulary names it
//       (the number with --raw). --graphics builds the context as the graphics
//       module does and merges the devmode (or none) as its enable step.
//   set --printer NAME [--devmode FILE] -o OUT member=value ...
//       each value, in order, inside its own change (setting_values.h); a
//       refused value prints "refused member=value RESULT REASON" and is
//       rolled back; OUT is then not written and the exit status is 1. A
//       stamp's setting is refused with the command that sets it.
//       Else the devmode is brought in line with the settings
//       (devmode_file.h), written to OUT, and "MEMBER OLD NEW" printed for
//       each setting that changed (those the values brought along too).
// A devmode file is outside input: it is read up to a bound, its sizes are
// checked against its length and it is taken in by the driver's own devmode
// import.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/validation.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "tools/commands/ui_module_scope.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {}  // namespace

int CmdSettingsShow(const Args& args) {
  if (int rc = RefuseTwoModules(args, "settings show"); rc != kExitOk) return rc;
  PrinterSession session;
  if (std::string error = OpenWithDevmode(&session, args, &UiModuleOps()); !error.empty())
    return Fail(error);
  StgContext* ctx = session.ctx();
  std::vector<const StgItemRow*> shown;
  for (const std::string& m : args.positional) {
    const StgItemRow* row = FindMember(ctx, m);
    if (row == nullptr) return Fail(UnknownSetting(&ctx->tables, m));
    if (!HoldsStoredValue(ctx, row)) return Fail(m + " holds no stored value");
    shown.push_back(row);
  }
  if (shown.empty()) {
    for (size_t i = 0; i < ctx->tables.items.count; ++i)
      if (HoldsStoredValue(ctx, &ctx->tables.items.rows[i]))
        shown.push_back(&ctx->tables.items.rows[i]);
  }
  const bool raw = args.Has("raw");
  for (const StgItemRow* row : shown)
    std::printf(
        "%s=%s\n", MemberName(ctx, row).c_str(),
        (raw ? ValueText(ctx, row, TextStyle::kPlain) : ValueNameText(ctx, row, TextStyle::kPlain))
            .c_str());
  return kExitOk;
}

int CmdSettingsSet(const Args& args) {
  PrinterSession session;
  if (std::string error = OpenWithDevmode(&session, args, &UiModuleOps()); !error.empty())
    return Fail(error);
  StgContext* ctx = session.ctx();
  // Every word is resolved before anything is written, so that a bad word
  // leaves no output file.
  std::vector<Assignment> assignments(args.positional.size());
  for (size_t i = 0; i < args.positional.size(); ++i) {
    bool usage = false;
    std::string error = Resolve(ctx, args.positional[i], &assignments[i], &usage);
    if (usage) return UsageError("settings set", error);
    if (!error.empty()) return Fail(error);
  }
  // Refusals are printed once every value went in: an error on the way
  // prints only itself. One refused value leaves the output file alone, as
  // the other change commands do.
  const SettingValues before = ComparableValues(ctx);
  std::vector<std::string> refused;
  std::vector<const StgItemRow*> requested;
  for (const Assignment& a : assignments) {
    Outcome outcome;
    // A stamp's settings are the stamp list's: the written devmode cannot
    // carry them, and no job setting depends on them.
    if (EnvIsStampEntry(a.row)) {
      refused.push_back(RefusalLine(a, {kStgValueRefused, OutsideTheDevmode(ctx, a.row)}));
      continue;
    }
    if (std::string error = Apply(ctx, a, &outcome); !error.empty()) return Fail(error);
    if (outcome.result == kStgValueAccepted) {
      requested.push_back(a.row);
    } else {
      refused.push_back(RefusalLine(a, outcome));
    }
  }
  if (!refused.empty()) {
    for (const std::string& line : refused) std::printf("%s\n", line.c_str());
    return kExitFailure;
  }
  if (std::string error = FinishDevmode(session, requested); !error.empty()) return Fail(error);
  if (std::string error = WriteDevmode(session, *args.Get("output")); !error.empty())
    return Fail(error);
  PrintChangedValues(ctx, before, ComparableValues(ctx), args.Has("raw"));
  return kExitOk;
}

}  // namespace tavo_cli
