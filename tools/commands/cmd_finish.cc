// `tavo finish sources`, `tavo finish rules` and `tavo finish positions`:
// the tray facts the finishing rules start from, the value of each
// finishing virtual setting, and the staple and punch codes each finisher
// family allows, for a printer with a job's devmode and --set values
// applied.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/dsc/finish_positions.h"
#include "common/dsc/finish_rules.h"
#include "common/dsc/finish_tables.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "tools/core/commands.h"
#include "tools/core/number_words.h"
#include "tools/core/option_check.h"

namespace tavo_cli {
namespace {

constexpr uint16_t kSources[] = {1, 2, 3, 4, 11, 256, 261, 262, 263, 286};
constexpr uint16_t kStapleIds[] = {734, 763, 774, 779, 792, 799, 807, 815, 875, 880};
constexpr uint16_t kPunchIds[] = {733, 762, 778, 798, 806, 814, 879};

// The printer with the devmode and --set values applied, evaluated as
// --model N when given. `words` are the positional words that are not
// member=value.
int Prepare(const Args& args, const char* path, CheckedSettings* checked,
            std::vector<std::string>* words) {
  std::optional<uint32_t> model;
  if (const std::optional<std::string> text = args.Get("model")) {
    int64_t n = 0;
    if (int rc = ReadNumberWord(path, "--model", *text, 0, 255, &n); rc != kExitOk) return rc;
    model = static_cast<uint32_t>(n);
  }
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
  if (model) {
    StgContext* ctx = checked->session.ctx();
    ctx->model->machine_id = *model;
    if (!StgSetValue(ctx, kStgIdMachineID, *model)) return Fail("cannot set the model code");
  }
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
  const uint16_t p = paper <= 0xffff ? static_cast<uint16_t>(paper) : 0;
  std::printf("feed-flags %u\n", DscGetFeedFlags(ctx, p));
  for (uint16_t source : kSources) {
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
  std::vector<uint16_t> ids;
  for (const std::string& word : args.positional) {
    if (word.find('=') != std::string::npos) continue;
    int64_t id = 0;
    if (int rc =
            ReadNumberWord("finish rules", "ID", word, kDscFirstFinishId, kDscLastFinishId, &id);
        rc != kExitOk)
      return rc;
    ids.push_back(static_cast<uint16_t>(id));
  }
  CheckedSettings checked;
  if (int rc = Prepare(args, "finish rules", &checked, nullptr); rc != kExitOk) return rc;
  StgContext* ctx = checked.session.ctx();
  if (ids.empty()) {
    size_t count = 0;
    const DscFinishRule* rules = DscFinishRules(&count);
    for (size_t i = 0; i < count; ++i) ids.push_back(rules[i].id);
  }
  for (uint16_t id : ids) {
    const DscFinishRule* rule = DscFindFinishRule(id);
    std::printf("%u %s %d\n", id, rule != nullptr ? rule->role : "-",
                DscEvalVirtualSetting(ctx, id));
  }
  return checked.refused.empty() ? kExitOk : kExitFailure;
}

namespace {

// One line: WHAT CODE, then the IDs of `ids` that answer 1 with `setting`
// holding the code, or "-" when none does.
void PrintCodeLine(StgContext* ctx, const char* what, const std::string& code, uint32_t setting,
                   uint16_t value, const uint16_t* ids, size_t count) {
  StgSetValue(ctx, setting, value);
  std::string line = std::string(what) + " " + code;
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    if (DscEvalVirtualSetting(ctx, ids[i]) == 0) continue;
    line += " " + std::to_string(ids[i]);
    any = true;
  }
  std::printf("%s%s\n", line.c_str(), any ? "" : " -");
}

}  // namespace

int CmdFinishPositions(const Args& args) {
  CheckedSettings checked;
  std::vector<std::string> words;
  if (int rc = Prepare(args, "finish positions", &checked, &words); rc != kExitOk) return rc;
  if (!words.empty())
    return UsageError("finish positions", "bad word '" + words[0] + "': expected member=value");
  StgContext* ctx = checked.session.ctx();
  // The codes are tried in turn; the position class is that of the settings
  // as given, so both codes are put back first.
  const uint64_t staple = StgGetValue(ctx, kStgIdTdmStapleType);
  const uint64_t punch = StgGetValue(ctx, kStgIdTdmPunchType);
  for (uint16_t code : kDscStapleCodes)
    PrintCodeLine(ctx, "staple", std::string(1, static_cast<char>(code)), kStgIdTdmStapleType, code,
                  kStapleIds, std::size(kStapleIds));
  for (uint16_t code : kDscPunchCodes)
    PrintCodeLine(ctx, "punch", std::to_string(code), kStgIdTdmPunchType, code, kPunchIds,
                  std::size(kPunchIds));
  StgSetValue(ctx, kStgIdTdmStapleType, staple);
  StgSetValue(ctx, kStgIdTdmPunchType, punch);
  std::printf("position-class %d\n", DscFinishPositionClass(ctx));
  return checked.refused.empty() ? kExitOk : kExitFailure;
}

}  // namespace tavo_cli
