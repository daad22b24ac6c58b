// `tavo settings command --printer NAME [--devmode FILE] [--set m=v ...]
// [-o OUT] CODE ...`: offers command codes to the setting groups as the
// user interface does, each inside its own change, and prints which codes a
// group answered and which settings they changed.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/devmode/validation.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/snapshots.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/number_words.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {

// Offers numeric command codes to the setting groups of one printer session and reports the
// effect. Words are checked before the session opens; then the --set assignments are resolved and
// applied, and the codes follow in the order given, so a later code sees what earlier ones
// changed. A refused assignment is printed but stops neither the codes nor the output file; it
// only turns the exit status into a failure.
int CmdSettingsCommand(const Args& args) {
  constexpr const char* kPath = "settings command";
  std::vector<uint16_t> codes;
  for (const std::string& word : args.positional) {
    int64_t code = 0;
    if (int rc = ReadNumberWord(kPath, "CODE", word, 0, 65535, &code); rc != kExitOk) return rc;
    codes.push_back(static_cast<uint16_t>(code));
  }
  // Only the shape is checked here, since member names need the session's context: "m=" passes,
  // while "m" and "=v" are usage errors.
  for (const std::string& word : args.All("set"))
    if (word.find('=') == std::string::npos || word[0] == '=')
      return UsageError(kPath, "bad --set '" + word + "': expected member=value");

  PrinterSession session;
  if (std::string error = OpenWithDevmode(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  std::vector<Assignment> assignments;
  // All words are resolved before the first is applied, so a bad one ends the command with no
  // setting changed.
  for (const std::string& word : args.All("set")) {
    Assignment a;
    bool usage = false;
    std::string error = Resolve(ctx, word, &a, &usage);
    if (usage) return UsageError(kPath, error);
    if (!error.empty()) return Fail(error);
    assignments.push_back(a);
  }
  std::vector<std::string> refused;
  std::vector<const StgItemRow*> requested;
  for (const Assignment& a : assignments) {
    Outcome outcome;
    if (std::string error = ApplyUndescribed(ctx, a, &outcome); !error.empty()) return Fail(error);
    if (outcome.result == kStgValueAccepted) {
      requested.push_back(a.row);
    } else {
      refused.push_back(RefusalLine(a, outcome));
    }
  }
  for (const std::string& line : refused) std::printf("%s\n", line.c_str());

  // Taken after the --set values went in, so the changes printed below are those of the codes
  // alone.
  const SettingValues before = ComparableValues(ctx);
  for (uint16_t code : codes) {
    if (StgBeginChange(ctx) < 0) return Fail("cannot open a change of the settings");
    const BOOL answered = StgOfferGroupCommand(ctx, code);
    StgEndChange(ctx, 0);
    std::printf("command %u %s\n", code, answered ? "answered" : "unanswered");
  }
  const SettingValues after = ComparableValues(ctx);
  PrintChangedValues(ctx, before, after, args.Has("raw"));

  if (const auto out = args.Get("output")) {
    // Only the rows of accepted assignments are passed on; refused ones are left out.
    if (std::string error = FinishDevmode(session, requested); !error.empty()) return Fail(error);
    if (std::string error = WriteDevmode(session, *out); !error.empty()) return Fail(error);
  }
  return refused.empty() ? kExitOk : kExitFailure;
}

}  // namespace tavo_cli
