// `tavo options` and `tavo values`: a printer's settings and their values by
// name, as people read and type them.
//   options --printer NAME [--devmode FILE] [--set member=value ...] [--raw]
//           [--labels] [member ...]
//       one line per setting the description describes, in the
//       description's order (or the members named):
//         MEMBER/LABEL: OPTION OPTION ...
//       OPTION is the option's name (its label or its number when it has
//       none), NAME/LABEL with --labels and by default while the line stays
//       within 80 columns (a label with a blank in double quotes), marked *
//       when current, ! when disabled, ~ when grayed; a
//       number setting shows its value and [MIN-MAX], a text setting its
//       quoted text. LABEL is the member's label from the printer's resource
//       strings (left out with the slash when there is none). --set values
//       are checked as settings set checks them; refusals come first as
//       "refused ..." lines. --raw prints the lines of `tavo desc check`.
//   values MEMBER [--printer NAME]
//       NAME NUMBER [LABEL] per accepted value: the vocabulary's names of
//       the setting's values, or with --printer the options the printer's
//       description offers, with their labels; "range MIN MAX" for a number
//       setting, "text N" for a text setting.
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/devmode/validation.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/env/free_sizes.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"
#include "tools/core/commands.h"
#include "tools/core/option_check.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// Settings in the description's order: the text order of their base nodes
// (the image keeps alternative and Identity nodes at the front of its node
// list), then the settings only such nodes describe; each with the node in
// force.
std::vector<Shown> DescribedInDescriptionOrder(StgContext* ctx) {
  std::vector<Shown> shown;
  std::set<uint32_t> seen;
  const DscImage* image = ctx->image;
  for (bool base : {true, false}) {
    for (const void* at = image != nullptr ? image->header.node_list : nullptr; at != nullptr;) {
      const auto node = DscLoad<DscNode>(at);
      at = node.next;
      const uint32_t id = node.setting_id;
      if ((node.alternative == 0) != base || id == 0 || seen.count(id) != 0) continue;
      const StgItemRow* row = StgFindEntry(&ctx->tables, id);
      if (row == nullptr || StgGetMemberName(&ctx->tables, id) == nullptr) continue;
      if (const DscNode* in_force = DscFindNode(id, ctx)) {
        shown.push_back({row, in_force});
        seen.insert(id);
      }
    }
  }
  return shown;
}

std::string Marked(bool current, bool disabled, bool grayed, const std::string& word) {
  std::string out = current ? "*" : "";
  if (disabled) {
    out += "!";
  } else if (grayed) {
    out += "~";
  }
  return out + word;
}

// A line of `options` is one line of a terminal where it can be: labels are
// shown by default only while the labelled line stays this short.
constexpr size_t kOneLineColumns = 80;

// An option's label as one word after its name: quoted when it holds a
// blank (a quote inside becomes an apostrophe, so the word ends where its
// quotes do).
std::string LabelWord(std::string label) {
  if (label.find_first_of(" \"") == std::string::npos) return label;
  for (char& c : label)
    if (c == '"') c = '\'';
  return "\"" + label + "\"";
}

// The options of a list or Boolean setting, each as its word (its name,
// else its label, else its number), with "/LABEL" after a name when
// `labels` is set.
std::string OptionWords(StgContext* ctx, const Shown& s, const std::vector<OptionInfo>& options,
                        bool labels) {
  const auto id = static_cast<uint32_t>(s.row->id);
  const bool all_disabled = DscIsOptionDisabled(s.node, 0, ctx) != 0;
  const bool all_grayed = DscIsOptionGrayed(s.node, 0, ctx) != 0;
  const bool listed = IsListKind(NodeKind(s.node));
  const uint64_t current = listed ? StgGetOptionCode(ctx, id) : StgGetValue(ctx, id);
  std::string words;
  for (const OptionInfo& o : options) {
    const bool disabled = all_disabled || (listed && DscIsOptionDisabled(s.node, o.code, ctx));
    const bool grayed = all_grayed || (listed && DscIsOptionGrayed(s.node, o.code, ctx));
    std::string word = !o.name.empty()    ? o.name
                       : !o.label.empty() ? LabelWord(o.label)
                                          : std::to_string(o.value);
    if (labels && !o.name.empty() && !o.label.empty()) word += "/" + LabelWord(o.label);
    words += " " + Marked((listed ? o.code : o.value) == current, disabled, grayed, word);
  }
  return words;
}

enum class Labels { kWhereOneLine, kAlways };

std::string ReadableLine(StgContext* ctx, const Shown& s, Labels labels) {
  std::string line = MemberName(ctx, s.row);
  if (std::string label = MemberLabel(ctx, s.row); !label.empty()) line += "/" + label;
  line += ":";
  const bool all_disabled = DscIsOptionDisabled(s.node, 0, ctx) != 0;
  const bool all_grayed = DscIsOptionGrayed(s.node, 0, ctx) != 0;
  const std::vector<OptionInfo> options = NodeOptions(ctx, s.row, s.node);
  if (!options.empty()) {
    const std::string labelled = line + OptionWords(ctx, s, options, true);
    if (labels == Labels::kAlways || labelled.size() <= kOneLineColumns) return labelled;
    return line + OptionWords(ctx, s, options, false);
  }
  line += " " + Marked(true, all_disabled, all_grayed, ValueText(ctx, s.row, TextStyle::kQuoted));
  int32_t low = 0, high = 0;
  if (NodeRange(s.node, &low, &high))
    line += " [" + std::to_string(low) + "-" + std::to_string(high) + "]";
  return line;
}

// The vocabulary's values of a setting: its value list, or the value names
// that belong to it.
void PrintVocabulary(const StgTableSet* tables, const StgItemRow* row) {
  const auto id = static_cast<uint32_t>(row->id);
  std::set<uint64_t> printed;
  if (row->side != nullptr && row->side->values != nullptr) {
    // The first section names every value (a landscape section, where there
    // is one, hands out the same values).
    for (const StgValuePair* p = row->side->values; p->option_code != 0; ++p) {
      if (p->option_code == kStgOptionNotOffered) continue;
      const StgSymbol* symbol = StgFindSymbolByValue(id, p->option_code);
      if (symbol == nullptr || symbol->name == nullptr || !printed.insert(p->value).second)
        continue;
      std::printf("%s %u\n", symbol->name, p->value);
    }
    return;
  }
  for (size_t i = 0; i < tables->value_names.count; ++i) {
    const StgSymbol& symbol = tables->value_names.rows[i];
    if (symbol.setting_id != id || symbol.name == nullptr) continue;
    std::printf("%s %u\n", symbol.name, symbol.value);
    printed.insert(symbol.value);
  }
  // Without names the setting takes its number (the printer's description
  // gives the range).
  if (printed.empty()) std::printf("number\n");
}

}  // namespace

int CmdOptions(const Args& args) {
  CheckedSettings checked;
  if (int rc = PrepareCheck(args, "options", &checked); rc != kExitOk) return rc;
  StgContext* ctx = checked.session.ctx();
  EnvLoadAllFreeSizes(ctx);  // the names users gave their custom sizes
  for (const std::string& line : checked.refused) std::printf("%s\n", line.c_str());
  if (args.Has("raw")) {
    PrintRawListing(ctx, checked.named.empty() ? DescribedInTableOrder(ctx) : checked.named);
  } else {
    const std::vector<Shown> shown =
        checked.named.empty() ? DescribedInDescriptionOrder(ctx) : checked.named;
    const Labels labels = args.Has("labels") ? Labels::kAlways : Labels::kWhereOneLine;
    for (const Shown& s : shown) std::printf("%s\n", ReadableLine(ctx, s, labels).c_str());
  }
  return checked.refused.empty() ? kExitOk : kExitFailure;
}

int CmdValues(const Args& args) {
  const std::string& member = args.positional[0];
  const std::optional<std::string> printer = args.Get("printer");
  PrinterSession session;
  if (printer) {
    if (std::string error = session.Open(*printer); !error.empty()) return Fail(error);
  }
  // Without a printer the names come from the template tables.
  const StgTableSet* tables = printer ? &session.ctx()->tables : StgGetStaticContext();
  const StgItemRow* row = FindMember(tables, member);
  if (row == nullptr) return Fail(UnknownSetting(tables, member));
  StgContext* ctx = session.ctx();
  const DscNode* node = printer ? DscFindNode(static_cast<uint32_t>(row->id), ctx) : nullptr;
  if (printer && node == nullptr)
    return Fail(member + " is not described by the printer's description");
  if (IsTextSetting(row)) {
    std::printf("text %u\n", StgTypeSize(row->type));
    return kExitOk;
  }
  if (!printer) {
    PrintVocabulary(tables, row);
    return kExitOk;
  }
  int32_t low = 0, high = 0;
  if (NodeRange(node, &low, &high)) {
    std::printf("range %d %d\n", low, high);
    return kExitOk;
  }
  EnvLoadAllFreeSizes(ctx);  // the names users gave their custom sizes
  for (const OptionInfo& o : NodeOptions(ctx, row, node)) {
    std::string line = o.name.empty() ? "-" : o.name;
    line += " " + std::to_string(static_cast<uint32_t>(o.value));
    if (!o.label.empty()) line += " " + o.label;
    std::printf("%s\n", line.c_str());
  }
  return kExitOk;
}

}  // namespace tavo_cli
