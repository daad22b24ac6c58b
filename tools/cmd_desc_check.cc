// `tavo desc check --printer NAME [--set member=value ...] [member ...]`:
// builds a settings context for the printer, applies the settings given,
// and prints what the description's constraint rules decide:
//   MEMBER OPTION-CODE VALUE STATE     one line per option of a list setting
//                                      (one line, the current value, for
//                                      Boolean, Numeric and String settings;
//                                      OPTION-CODE is 0 for a String setting)
//   alert MEMBER MESSAGE-KEY NAME      the first alert each setting's rule raises
// STATE is "enabled", "disabled" or "grayed". Without members, every setting
// the description describes is shown, in setting-table order.
//
// A setting is given as member=value: the value is an option name of the
// description vocabulary, a decimal stored value, or for a text setting its
// text. `--set=member=value` and the words after `--set` that hold "=" are
// settings; the other words are members to show.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/image_cache.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/devmode/private_devmode.h"
#include "common/stg/typed_access.h"
#include "platform/files/machine.h"
#include "platform/win32.h"
#include "tools/commands.h"
#include "tools/printer_session.h"

namespace tavo_cli {
namespace {

constexpr char kUsage[] =
    "usage: tavo desc check --printer NAME [--set member=value ...] [member ...]";

struct Assignment {
  std::string member;
  std::string value;
};

// A decimal number that fits 32 bits (signed or unsigned).
bool ParseNumber(const std::string& text, int64_t* out) {
  if (text.empty() || text.size() > 11) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  if (v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) return false;
  *out = v;
  return true;
}

// Applies one setting; an error text on failure, empty on success.
std::string Apply(StgContext* ctx, const Assignment& a) {
  const StgItemRow* row = FindMember(ctx, a.member);
  if (row == nullptr) return "unknown setting '" + a.member + "'";
  const uint32_t id = static_cast<uint32_t>(row->id);
  if (const StgSymbol* symbol = StgFindSymbolByName(a.value.c_str())) {
    if (IsTextSetting(row)) return a.member + " is a text setting";
    return StgSetOptionCode(ctx, id, symbol->value) ? "" : "cannot set " + a.member;
  }
  if (IsTextSetting(row)) {
    const std::u16string text = Utf8ToUtf16(a.value);
    return StgSetStringValue(ctx, row, text.c_str()) != nullptr ? "" : "cannot set " + a.member;
  }
  int64_t number = 0;
  if (!ParseNumber(a.value, &number))
    return "bad value '" + a.value + "' for " + a.member + ": not an option name or number";
  return StgSetValue(ctx, id, static_cast<uint64_t>(number)) ? "" : "cannot set " + a.member;
}

const char* State(const DscNode* node, uint32_t option, StgContext* ctx) {
  if (DscIsOptionDisabled(node, option, ctx) != 0) return "disabled";
  if (DscIsOptionGrayed(node, option, ctx) != 0) return "grayed";
  return "enabled";
}

std::string ValueText(StgContext* ctx, const StgItemRow* row) {
  if (!IsTextSetting(row))
    return std::to_string(static_cast<int64_t>(
        static_cast<int32_t>(StgGetValue(ctx, static_cast<uint32_t>(row->id)))));
  std::u16string buffer(StgTypeSize(row->type) + 1, u'\0');
  if (StgGetStringValue(ctx, row, buffer.data(), buffer.size()) == nullptr) return "\"\"";
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return "\"" + Utf16ToUtf8(buffer) + "\"";
}

void PrintSetting(StgContext* ctx, const StgItemRow* row, const DscNode* node) {
  const std::string member = MemberName(ctx, row);
  const auto record = DscLoad<DscNode>(node);
  const uint8_t list_kind = record.kind & 0xff;
  if (list_kind == kDscKindPickOne || list_kind == kDscKindPickMany) {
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
  std::printf("%s %u %s %s\n", member.c_str(), code, ValueText(ctx, row).c_str(),
              State(node, 0, ctx));
}

struct Shown {
  const StgItemRow* row;
  const DscNode* node;
};

int Check(StgContext* ctx, const std::vector<Assignment>& settings,
          const std::vector<std::string>& members) {
  if (ctx->image == nullptr) return Fail("the printer has no description");
  std::vector<Shown> shown;
  for (const std::string& m : members) {
    const StgItemRow* row = FindMember(ctx, m);
    if (row == nullptr) return Fail("unknown setting '" + m + "'");
    const DscNode* node = DscFindNode(static_cast<uint32_t>(row->id), ctx);
    if (node == nullptr) return Fail(m + " is not described by the printer's description");
    shown.push_back({row, node});
  }
  for (const Assignment& a : settings) {
    std::string error = Apply(ctx, a);
    if (!error.empty()) return Fail(error);
  }
  if (members.empty()) {
    for (size_t i = 0; i < ctx->tables.items.count; ++i) {
      const StgItemRow* row = &ctx->tables.items.rows[i];
      if (StgGetMemberName(&ctx->tables, static_cast<uint32_t>(row->id)) == nullptr) continue;
      if (const DscNode* node = DscFindNode(static_cast<uint32_t>(row->id), ctx))
        shown.push_back({row, node});
    }
  }
  for (const Shown& s : shown) PrintSetting(ctx, s.row, s.node);
  for (const Shown& s : shown) {
    const uint16_t key = DscFirstNodeAlert(s.node, ctx);
    if (key == 0) continue;
    const StgMessageDef* message = StgFindMessageByKey(&ctx->tables, key);
    std::printf("alert %s %u %s\n", MemberName(ctx, s.row).c_str(), key,
                message != nullptr && message->name != nullptr ? message->name : "-");
  }
  return 0;
}

}  // namespace

int CmdDescCheck(const Args& args) {
  std::optional<std::string> printer = args.Get("printer");
  if (!printer || printer->empty()) {
    std::fprintf(stderr, "tavo: %s\n", kUsage);
    return 2;
  }
  if (platform::MachineRoot().empty())
    return Fail("no machine root: give --root DIR or set TAVO_ROOT");

  std::vector<Assignment> settings;
  std::vector<std::string> members;
  auto take_setting = [&](const std::string& word) {
    const size_t eq = word.find('=');
    if (eq == 0 || eq == std::string::npos) return false;
    settings.push_back({word.substr(0, eq), word.substr(eq + 1)});
    return true;
  };
  if (std::optional<std::string> set = args.Get("set"); set && !set->empty()) {
    if (!take_setting(*set)) return Fail("bad --set '" + *set + "': expected member=value");
  }
  for (const std::string& word : args.positional) {
    if (word.find('=') != std::string::npos) {
      if (!args.Has("set") || !take_setting(word))
        return Fail("bad word '" + word + "': settings follow --set as member=value");
    } else {
      members.push_back(word);
    }
  }

  // A job's devmode, merged as a printing application's is, comes first.
  std::vector<uint8_t> devmode;
  if (std::optional<std::string> file = args.Get("devmode")) {
    std::string error;
    auto bytes = ReadDevmodeFile(*file, &error);
    if (!bytes) return Fail(error);
    devmode = std::move(*bytes);
  }
  PrinterSession session;
  if (std::string error = session.Open(*printer); !error.empty()) return Fail(error);
  if (!devmode.empty() &&
      StgImportDevmode(session.ctx(), reinterpret_cast<const DEVMODEW*>(devmode.data()),
                       devmode.size(), kStgImportMerge) == 0)
    return Fail("cannot take in '" + *args.Get("devmode") + "'");
  return Check(session.ctx(), settings, members);
}

}  // namespace tavo_cli
