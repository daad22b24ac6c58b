// `tavo finish sources` and `tavo finish rules`: the tray facts the
// finishing rules start from, and the value of each finishing virtual
// setting, for a printer with a job's devmode and --set values applied.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/dsc/finish_rules.h"
#include "common/dsc/finish_tables.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "tools/commands.h"
#include "tools/option_check.h"

namespace tavo_cli {
namespace {

// The order here is the order of the "source" lines in the output.
constexpr uint16_t kSources[] = {1, 2, 3, 4, 11, 256, 261, 262, 263, 286};

// A whole decimal number in [low, high]; nothing else.
std::optional<uint32_t> ParseNumber(const std::string& text, uint32_t low, uint32_t high) {
  // Six digits at most keep the sum below from overflowing 32 bits. Leading zeros count: "000255"
  // is read as 255, "0000255" is refused.
  if (text.empty() || text.size() > 6) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    // Signs and spaces fail here too, so "-1" and " 5" give nothing.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The printer with the devmode and --set values applied, evaluated as
// --model N when given. `words` are the positional words that are not
// member=value.
int Prepare(const Args& args, const char* path, CheckedSettings* checked,
            std::vector<std::string>* words) {
  // The model number is checked before the printer is prepared, so a bad one ends the command as a
  // usage error.
  std::optional<uint32_t> model;
  if (const std::optional<std::string> text = args.Get("model")) {
    model = ParseNumber(*text, 0, 255);
    if (!model) return UsageError(path, "bad --model '" + *text + "': expected 0-255");
  }
  // PrepareCheck gets a copy of the arguments whose positional words are only the member=value
  // ones; plain words go to `words`, or are dropped when it is null.
  Args settings_only = args;
  settings_only.positional.clear();
  for (const std::string& word : args.positional) {
    if (word.find('=') != std::string::npos) {
      settings_only.positional.push_back(word);
    } else if (words != nullptr) {
      words->push_back(word);
    }
  }
  if (int rc = PrepareCheck(settings_only, path, checked); rc != kExitOk) return rc;
  // Set after the settings are applied, so --model wins over a model code given among them. Both
  // the context's model record and the stored setting take the number, which keeps the two in
  // agreement.
  if (model) {
    StgContext* ctx = checked->session.ctx();
    ctx->model->machine_id = *model;
    if (!StgSetValue(ctx, kStgIdMachineID, *model)) return Fail("cannot set the model code");
  }
  // Refused settings do not stop the command: their lines come first on stdout, the results
  // follow, and the callers return failure at the end.
  for (const std::string& line : checked->refused) std::printf("%s\n", line.c_str());
  return kExitOk;
}

}  // namespace

int CmdFinishSources(const Args& args) {
  CheckedSettings checked;
  if (int rc = Prepare(args, "finish sources", &checked, nullptr); rc != kExitOk) return rc;
  StgContext* ctx = checked.session.ctx();
  const uint32_t paper = StgGetEffectiveOutputSize(ctx);
  std::printf("paper %u\n", paper);
  std::printf("sheet %s\n", DscIsSheetLandscape(ctx) ? "landscape" : "portrait");
  // A paper number beyond 16 bits becomes 0 instead of being cut down to another paper's number:
  // 70000 would otherwise turn into 4464. The "paper" line still shows the full number.
  const uint16_t p = paper <= 0xffff ? static_cast<uint16_t>(paper) : 0;
  std::printf("feed-flags %u\n", DscGetFeedFlags(ctx, p));
  for (uint16_t source : kSources) {
    // Both start at -1, so a source for which the call stores nothing is printed as "none"; one
    // negative value is enough for that.
    int32_t held = -1;
    int32_t orientation = -1;
    DscGetSourcePaperAndFeed(ctx, source, &held, &orientation);
    if (held < 0 || orientation < 0) {
      std::printf("source %u none\n", source);
      continue;
    }
    std::printf("source %u %d %d %s\n", source, held, orientation,
                DscSourceTrayLocked(ctx, source) ? "locked" : "unlocked");
  }
  return checked.refused.empty() ? kExitOk : kExitFailure;
}

int CmdFinishRules(const Args& args) {
  // IDs are checked before the printer is prepared. They keep the order given, and a repeated ID
  // is printed again.
  std::vector<uint16_t> ids;
  for (const std::string& word : args.positional) {
    if (word.find('=') != std::string::npos) continue;
    const std::optional<uint32_t> id = ParseNumber(word, kDscFirstFinishId, kDscLastFinishId);
    if (!id) return UsageError("finish rules", "bad ID '" + word + "': expected 723-914");
    ids.push_back(static_cast<uint16_t>(*id));
  }
  CheckedSettings checked;
  if (int rc = Prepare(args, "finish rules", &checked, nullptr); rc != kExitOk) return rc;
  StgContext* ctx = checked.session.ctx();
  // Without IDs, every rule is shown in the order of the rule table.
  if (ids.empty()) {
    size_t count = 0;
    const DscFinishRule* rules = DscFinishRules(&count);
    for (size_t i = 0; i < count; ++i) ids.push_back(rules[i].id);
  }
  for (uint16_t id : ids) {
    // An ID in range may have no rule; its role is then "-", and its value is still evaluated and
    // printed.
    const DscFinishRule* rule = DscFindFinishRule(id);
    std::printf("%u %s %d\n", id, rule != nullptr ? rule->role : "-",
                DscEvalVirtualSetting(ctx, id));
  }
  return checked.refused.empty() ? kExitOk : kExitFailure;
}

}  // namespace tavo_cli
