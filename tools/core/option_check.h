// What `tavo desc check` and `tavo options` share: a printer's settings
// with a job's devmode merged and the --set values applied through the
// driver's validation, and the settings to show.
#ifndef TOOLS_CORE_OPTION_CHECK_H_
#define TOOLS_CORE_OPTION_CHECK_H_

#include <string>
#include <vector>

#include "common/stg/item_table.h"
#include "tools/core/cli.h"
#include "tools/core/printer_session.h"

struct DscNode;

namespace tavo_cli {

struct Shown {
  const StgItemRow* row;
  const DscNode* node;
};

struct CheckedSettings {
  PrinterSession session;
  // The members named on the command line, in their order; empty when none
  // was named.
  std::vector<Shown> named;
  // "refused ..." lines of the --set values the printer does not allow.
  std::vector<std::string> refused;
};

// Opens the printer of the command line, merges --devmode, applies the
// --set values (--set member=value, repeated, and with --set given every
// word holding "=") and finds the named members. kExitOk, or the exit code
// of the error it reported. `path` is the command's, for usage errors.
int PrepareCheck(const Args& args, const char* path, CheckedSettings* out);

// Every setting the description describes, in setting-table order.
std::vector<Shown> DescribedInTableOrder(StgContext* ctx);

// The lines of `tavo desc check` for these settings: states, then alerts.
void PrintRawListing(StgContext* ctx, const std::vector<Shown>& shown);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_OPTION_CHECK_H_
