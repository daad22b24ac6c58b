// `tavo presets locks --printer NAME`: carries the administrator's locks
// into every preset and quality file of the printer's lists, as the locks
// row does on events 59 and 60, and prints each key written or deleted.
// A file that cannot be written fails the command with nothing changed;
// a file whose keys then cannot be put back is named as changed.
#include <cstdio>
#include <string>
#include <vector>

#include "common/env/lock_propagation.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// Values come from files: control characters would break the line.
std::string Field(bool present, const std::u16string& value) {
  return present ? OneLine(Utf16ToUtf8(value)) : "-";
}

}  // namespace

int CmdPresetsLocks(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  // One list for both passes: a lock that cannot be written puts back
  // whatever either pass wrote.
  std::vector<EnvLockChange> changes;
  EnvLockFailure failure;
  if (!StgPropagatePresetLocks(session.ctx(), &changes, &failure) ||
      !StgPropagateQualityLocks(session.ctx(), &changes, &failure)) {
    return Fail(Utf16ToUtf8(failure.file) + ": the lock keys were not written: " +
                ErrorText(failure.error) + NotPutBack(failure.not_put_back, "the lock keys"));
  }
  for (const EnvLockChange& c : changes)
    std::printf("%s\t%s\t%s\t%s\n", Field(true, c.file).c_str(), Field(true, c.key).c_str(),
                Field(c.had_old, c.old_value).c_str(), Field(c.has_new, c.new_value).c_str());
  return kExitOk;
}

}  // namespace tavo_cli
