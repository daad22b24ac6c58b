// `tavo desc check --printer NAME [--devmode FILE] [--set member=value ...]
// [member ...]`: builds a settings context for the printer, merges a job's
// devmode, applies the settings given as `settings set` does, and prints
// what the description's constraint rules decide, as numbers:
//   refused MEMBER=VALUE RESULT REASON a --set value the printer does not
//                                      allow (exit status 1)
//   MEMBER OPTION-CODE VALUE STATE     one line per option of a list setting
//                                      (one line, the current value, for
//                                      Boolean, Numeric and String settings;
//                                      OPTION-CODE is 0 for a String setting)
//   alert MEMBER MESSAGE-KEY NAME      the first alert each setting's rule raises
// STATE is "enabled", "disabled" or "grayed". Without members, every setting
// the description describes is shown, in setting-table order.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/validation.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"
#include "tools/commands/ui_module_scope.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/option_check.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

const char* State(const DscNode* node, uint32_t option, StgContext* ctx) {
  if (DscIsOptionDisabled(node, option, ctx) != 0) return "disabled";
  if (DscIsOptionGrayed(node, option, ctx) != 0) return "grayed";
  return "enabled";
}

void PrintSetting(StgContext* ctx, const StgItemRow* row, const DscNode* node) {
  const std::string member = MemberName(ctx, row);
  const auto record = DscLoad<DscNode>(node);
  if (IsListKind(record.kind & kDscKindMask)) {
    for (const void* at = DscRefAddress(record.options); at != nullptr;) {
      const auto option = DscLoad<DscOption>(at);
      const auto code = static_cast<uint16_t>(option.value);
      const auto value =
          static_cast<int64_t>(static_cast<int32_t>(StgMapFromOptionCode(ctx, row, code)));
      std::printf("%s %u %lld %s\n", member.c_str(), code, static_cast<long long>(value),
                  State(node, code, ctx));
      at = DscRefAddress(option.next);
    }
    return;
  }
  // A text setting reads back as the address of its text: it has no code.
  const auto code =
      IsTextSetting(row)
          ? 0u
          : static_cast<uint32_t>(StgGetOptionCode(ctx, static_cast<uint32_t>(row->id)));
  std::printf("%s %u %s %s\n", member.c_str(), code,
              ValueText(ctx, row, TextStyle::kQuoted).c_str(), State(node, 0, ctx));
}

// member=value words of the command line: the --set values, and with --set
// given every word that holds "=".
int SplitWords(const Args& args, const char* path, std::vector<std::string>* settings,
               std::vector<std::string>* members) {
  for (const std::string& value : args.All("set")) {
    if (value.find('=') == std::string::npos || value[0] == '=')
      return UsageError(path, "bad --set '" + value + "': expected member=value");
    settings->push_back(value);
  }
  for (const std::string& word : args.positional) {
    if (word.find('=') == std::string::npos) {
      members->push_back(word);
    } else if (!args.Has("set")) {
      return UsageError(path, "bad word '" + word + "': settings follow --set as member=value");
    } else {
      settings->push_back(word);
    }
  }
  return kExitOk;
}

}  // namespace

int PrepareCheck(const Args& args, const char* path, CheckedSettings* out) {
  std::vector<std::string> words, members;
  if (int rc = SplitWords(args, path, &words, &members); rc != kExitOk) return rc;
  // A job's devmode, merged as a printing application's is, comes first.
  std::vector<uint8_t> devmode;
  const std::optional<std::string> file = args.Get("devmode");
  if (file) {
    std::string error;
    auto bytes = ReadDevmode(*file, &error);
    if (!bytes) return Fail(error);
    devmode = std::move(*bytes);
  }
  const std::string printer = *args.Get("printer");
  if (std::string error = args.Has("ui") ? out->session.OpenModule(printer, &UiModuleOps())
                                         : out->session.Open(printer);
      !error.empty())
    return Fail(error);
  StgContext* ctx = out->session.ctx();
  if (file) {
    if (std::string error = out->session.Merge(devmode, *file); !error.empty()) return Fail(error);
  }
  if (ctx->image == nullptr) return Fail("the printer has no description");
  std::vector<Assignment> assignments(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    bool usage = false;
    std::string error = Resolve(ctx, words[i], &assignments[i], &usage);
    if (usage) return UsageError(path, error);
    if (!error.empty()) return Fail(error);
  }
  for (const std::string& m : members) {
    const StgItemRow* row = FindMember(ctx, m);
    if (row == nullptr) return Fail(UnknownSetting(&ctx->tables, m));
    const DscNode* node = DscFindNode(static_cast<uint32_t>(row->id), ctx);
    if (node == nullptr) return Fail(m + " is not described by the printer's description");
    out->named.push_back({row, node});
  }
  for (const Assignment& a : assignments) {
    Outcome outcome;
    if (std::string error = Apply(ctx, a, &outcome); !error.empty()) return Fail(error);
    if (outcome.result != kStgValueAccepted) out->refused.push_back(RefusalLine(a, outcome));
  }
  // The settings applied may have moved a named member to another node.
  for (Shown& s : out->named) s.node = DscFindNode(static_cast<uint32_t>(s.row->id), ctx);
  return kExitOk;
}

std::vector<Shown> DescribedInTableOrder(StgContext* ctx) {
  std::vector<Shown> shown;
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if (StgGetMemberName(&ctx->tables, static_cast<uint32_t>(row->id)) == nullptr) continue;
    if (const DscNode* node = DscFindNode(static_cast<uint32_t>(row->id), ctx))
      shown.push_back({row, node});
  }
  return shown;
}

void PrintRawListing(StgContext* ctx, const std::vector<Shown>& shown) {
  for (const Shown& s : shown) PrintSetting(ctx, s.row, s.node);
  for (const Shown& s : shown) {
    const uint16_t key = DscFirstNodeAlert(s.node, ctx);
    if (key == 0) continue;
    const StgMessageDef* message = StgFindMessageByKey(&ctx->tables, key);
    std::printf("alert %s %u %s\n", MemberName(ctx, s.row).c_str(), key,
                message != nullptr && message->name != nullptr ? message->name : "-");
  }
}

int CmdDescCheck(const Args& args) {
  CheckedSettings checked;
  if (int rc = PrepareCheck(args, "desc check", &checked); rc != kExitOk) return rc;
  StgContext* ctx = checked.session.ctx();
  for (const std::string& line : checked.refused) std::printf("%s\n", line.c_str());
  PrintRawListing(ctx, checked.named.empty() ? DescribedInTableOrder(ctx) : checked.named);
  return checked.refused.empty() ? kExitOk : kExitFailure;
}

}  // namespace tavo_cli
