/*
 * Reads a driver data file into a parse tree and reports what the parser dropped as compiler-style
 * lines on standard error. ParseDataFile hands back the raw text beside the tree, and ReportDrops
 * needs both: the names a file gives its own Judge statements are read out of that text again. The
 * wording of a drop reason decides which known names are gathered, and DidYouMean picks the
 * closest of them.
 */
#include "tools/core/desc_diagnostics.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "common/dsc/desc_parser.h"
#include "common/dsc/desc_text.h"
#include "common/dsc/image.h"
#include "common/stg/item_table.h"
#include "platform/files/file.h"
#include "tools/core/did_you_mean.h"
#include "tools/core/file_io.h"

namespace tavo_cli {
namespace {

// What kind of name a drop reason calls unknown.
enum class NameKind { kNone, kKeyword, kMember, kOption, kRuleName };

// Matches the parser's wording by substring, so a reason reworded there falls through to kNone and
// loses its suggestion without any error.
NameKind KindOf(std::string_view reason) {
  if (reason.find("unknown keyword ") != std::string_view::npos) return NameKind::kKeyword;
  if (reason.find("unknown name ") != std::string_view::npos) return NameKind::kRuleName;
  if (reason.find("unknown member ") != std::string_view::npos ||
      reason.find("unknown Identity member ") != std::string_view::npos)
    return NameKind::kMember;
  for (const char* phrase :
       {"unknown option ", "unknown default option ", "unknown paper ", "unknown orientation "})
    if (reason.find(phrase) != std::string_view::npos) return NameKind::kOption;
  return NameKind::kNone;
}

void AddIdentifiers(std::vector<std::string_view>* out) {
  const StgTableSet* t = StgGetStaticContext();
  // Rows without a name are skipped because a string_view must not be built from a null pointer.
  for (size_t i = 0; i < t->idents.count; ++i)
    if (t->idents.rows[i].name != nullptr) out->push_back(t->idents.rows[i].name);
}

void AddSymbols(std::vector<std::string_view>* out) {
  const StgTableSet* t = StgGetStaticContext();
  for (const auto* table : {&t->value_names, &t->resource_names})
    for (size_t i = 0; i < table->count; ++i)
      if (table->rows[i].name != nullptr) out->push_back(table->rows[i].name);
}

// The names the text gives its Judge statements ("*Judge 4=SmallPaper:").
void AddJudgeNames(const std::string& text, std::vector<std::string>* names,
                   std::vector<std::string_view>* out) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("*Judge", 0) != 0) continue;
    const size_t eq = line.find('=');
    const size_t colon = line.find(':');
    if (eq == std::string::npos || colon == std::string::npos || colon < eq) continue;
    // In "*Judge 4=SmallPaper:" the "=" is at 8 and the colon at 19, so 10 characters are taken
    // from position 9.
    std::string name = line.substr(eq + 1, colon - eq - 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (!name.empty()) names->push_back(name);
  }
  // The views are taken only after the last push_back: a growing vector moves its strings, and a
  // view of a short string would then dangle.
  for (const std::string& n : *names) out->push_back(n);
}

// " (did you mean NAME?)" for the unknown name of a drop reason, or empty.
std::string Suggestion(const std::string& reason, const std::string& text) {
  const NameKind kind = KindOf(reason);
  if (kind == NameKind::kNone) return "";
  const size_t space = reason.find_last_of(' ');
  // The phrases KindOf looks for end in a space, so there is a last space to cut after: "unknown
  // option Foo" gives "Foo".
  const std::string word = reason.substr(space + 1);
  std::vector<std::string_view> candidates;
  // Owns the strings some candidates point into, so it has to outlive the DidYouMean call.
  std::vector<std::string> judge_names;
  switch (kind) {
    case NameKind::kKeyword:
      candidates.assign(std::begin(kDscKeywords), std::end(kDscKeywords));
      break;
    case NameKind::kMember:
      AddIdentifiers(&candidates);
      break;
    case NameKind::kOption:
      AddSymbols(&candidates);
      break;
    case NameKind::kRuleName:
      // The file's own Judge names go in first, because the first of equally close candidates
      // wins.
      AddJudgeNames(text, &judge_names, &candidates);
      AddIdentifiers(&candidates);
      AddSymbols(&candidates);
      break;
    case NameKind::kNone:
      break;
  }
  return DidYouMean(word, candidates);
}

}  // namespace

// `text` is set only once the file proved readable and not empty; it stays filled when the parse
// itself then runs out of memory.
ParseTreePtr ParseDataFile(const std::string& path, std::string* text, std::string* error) {
  ParseTreePtr none(nullptr, DscFreeParseTree);
  std::optional<std::string> read = ReadInputFile(path, platform::kMaxWholeFileBytes, error);
  if (!read) return none;
  if (read->empty()) {
    *error = path + " is empty";
    return none;
  }
  *text = std::move(*read);
  ParseTreePtr tree(DscParseText(reinterpret_cast<const BYTE*>(text->data()), text->size()),
                    DscFreeParseTree);
  if (tree == nullptr) *error = "cannot parse " + path + ": out of memory";
  return tree;
}

size_t ReportDrops(const std::string& path, const std::string& text, const DscParseTree& tree) {
  for (const DscDrop& drop : tree.drops)
    std::fprintf(stderr, "%s:%u: dropped: %s%s\n", path.c_str(), drop.line, drop.reason.c_str(),
                 Suggestion(drop.reason, text).c_str());
  // A file cut at a line end leaves no cut line; a member never closed is
  // the trace it leaves inside a member.
  if (tree.unclosed_line != 0)
    std::fprintf(stderr, "%s:%u: cut short: the end of the file came before the CloseUI of %s\n",
                 path.c_str(), tree.unclosed_line, tree.unclosed_member.c_str());
  // An unclosed member counts as one more: three drops and an open member give 4.
  return tree.drops.size() + (tree.unclosed_line != 0 ? 1 : 0);
}

bool HasContent(const DscParseTree& tree) { return DscImageSize(tree) > kDscHeaderSize; }

}  // namespace tavo_cli
