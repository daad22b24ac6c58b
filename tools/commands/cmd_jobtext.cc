// `tavo jobtext --printer NAME [--devmode FILE] [GROUP ...]`: the job text
// the graphics module writes into the job-start, page-start and page-end
// blocks, expanded from the printer description's command groups against
// the settings of a context built as the graphics module builds it (the
// devmode merged as at a device's enable step).
//
// For each group: `GROUP LENGTH` (the bytes the block carries), then its
// text with every byte outside 0x20-0x7E written <XX> and a line break
// after each LF. A secret setting's value shows as <secret>: the text is
// expanded a second time for display with every non-empty secret replaced
// by that word, on the command's own context.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"
#include "gr64/stream/gr_job_commands.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

using Callback = int (*)(StgContext*, int, BYTE*, uint32_t*);

struct GroupRow {
  const char* name;
  Callback expand;
};
constexpr GroupRow kGroups[] = {
    {"JobStart", GrJobStartCommands},
    {"PageStart", GrPageStartCommands},
    {"PageEnd", GrPageEndCommands},
};

// Both passes, as the block writer runs them; nullopt when either fails.
std::optional<std::string> Expand(StgContext* ctx, Callback expand) {
  uint32_t length = 0;
  if (expand(ctx, 0, nullptr, &length) < 0) return std::nullopt;
  std::string text(length, '\0');
  if (length == 0) return text;
  uint32_t written = 0;
  if (expand(ctx, static_cast<int>(length), reinterpret_cast<BYTE*>(text.data()), &written) < 0 ||
      written != length)
    return std::nullopt;
  return text;
}

// Every secret that holds a value now holds the word <secret> (the members
// are ANSI texts of at least nine bytes).
void MaskSecrets(StgContext* ctx) {
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if (!IsSecret(row) || !IsTextSetting(row)) continue;
    const BYTE* at = StgMemberAddress(ctx, row);
    if (at == nullptr || *at == 0) continue;
    StgSetStringValue(ctx, row, u"<secret>");
  }
}

std::string Shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "<%02X>", byte);
      out += hex;
      if (byte == '\n') out += '\n';
    }
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

}  // namespace

int CmdJobText(const Args& args) {
  std::vector<const GroupRow*> groups;
  for (const std::string& word : args.positional) {
    const GroupRow* found = nullptr;
    for (const GroupRow& g : kGroups)
      if (word == g.name) found = &g;
    if (found == nullptr)
      return UsageError("jobtext", "unknown group '" + word + "' (JobStart, PageStart, PageEnd)");
    groups.push_back(found);
  }
  if (groups.empty())
    for (const GroupRow& g : kGroups) groups.push_back(&g);

  std::vector<uint8_t> incoming;
  const std::optional<std::string> devmode = args.Get("devmode");
  std::string error = ReadDevmodeOption(args, &incoming);
  if (!error.empty()) return Fail(error);
  PrinterSession session;
  if (error = session.OpenGraphics(*args.Get("printer")); !error.empty()) return Fail(error);
  error = devmode ? session.Merge(incoming, *devmode) : session.MergeNone();
  if (!error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();

  std::vector<std::optional<std::string>> real;
  for (const GroupRow* g : groups) real.push_back(Expand(ctx, g->expand));
  MaskSecrets(ctx);
  int status = kExitOk;
  for (size_t i = 0; i < groups.size(); ++i) {
    const std::optional<std::string> shown = Expand(ctx, groups[i]->expand);
    if (!real[i] || !shown) {
      std::fflush(stdout);
      Fail(std::string(groups[i]->name) + ": expansion failed");
      status = kExitFailure;
      continue;
    }
    std::printf("%s %zu\n%s", groups[i]->name, real[i]->size(), Shown(*shown).c_str());
  }
  return status;
}

}  // namespace tavo_cli
