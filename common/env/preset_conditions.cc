// The file tests of the bundle's default presets.
#include "common/env/preset_conditions.h"

#include <string>

#include "common/dsc/evaluator.h"
#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_text.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"

namespace {

// Bounds the keys read, "ConditionOption0_0" to "ConditionOption9_9": the first digit is a group,
// the second an alternative within it.
constexpr int kGroups = 10;
constexpr int kAlternatives = 10;

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }
// "!" does not end a name, so "A!B" is read as the single name "A!B".
bool EndsName(WCHAR c) { return c == 0 || IsBlank(c) || c == u'|' || c == u'&'; }

// A file the checks refuse as damaged or unreadable; a missing one reads
// as empty sections.
bool Damaged(LPCWSTR file) {
  const EnvSettingsFileLoad load = EnvLoadSettingsFile(file, nullptr, nullptr);
  return load == EnvSettingsFileLoad::kDamaged || load == EnvSettingsFileLoad::kUnreadable;
}

// The judge of the condition node's option named by the term, inverted by
// "!"; a name that is no symbol is false either way.
bool TermHolds(const EnvConditionTerm& term, StgContext* ctx) {
  std::string name;
  for (const WCHAR* p = term.name; *p != 0; ++p) {
    // Keeping to printable ASCII also means the narrowing cast below loses nothing.
    if (*p > 0x7e || *p < 0x21) return false;  // no symbol has such a name
    name.push_back(static_cast<char>(*p));
  }
  const StgSymbol* symbol = StgFindSymbolByName(name.c_str());
  if (symbol == nullptr) return false;
  const StgIdentName* ident = StgFindIdentByName(kEnvConditionNodeName);
  const DscRule* rule = ident != nullptr ? DscFindRuleByNumber(ident->key, ctx) : nullptr;
  const bool holds = DscRuleJudge(rule, symbol->value, ctx) != 0;
  // Acts as an exclusive or: a judge that holds gives true for "A" and false for "!A".
  return holds != term.negate;
}

}  // namespace

BOOL EnvParseConditionTerm(LPCWSTR* cursor, EnvConditionTerm* term) {
  if (cursor == nullptr || *cursor == nullptr || term == nullptr) return FALSE;
  *term = EnvConditionTerm{};
  LPCWSTR p = *cursor;
  while (IsBlank(*p)) ++p;
  // Blank or used-up text yields no term, which is how the caller's loop ends after a trailing "&"
  // or "|".
  if (*p == 0) {
    *cursor = p;
    return FALSE;
  }
  if (*p == u'!') {
    term->negate = true;
    ++p;
    while (IsBlank(*p)) ++p;
  }
  size_t n = 0;
  while (!EndsName(*p)) {
    // An overlong name is cut to leave room for the terminator, but the scan goes on to its real
    // end so that the link after it is still found.
    if (n + 1 < kEnvConditionChars) term->name[n++] = *p;
    ++p;
  }
  term->name[n] = 0;
  while (IsBlank(*p)) ++p;
  if (*p == u'&' || *p == u'|') {
    term->link = *p == u'&' ? EnvConditionLink::kAnd : EnvConditionLink::kOr;
    ++p;
  }
  *cursor = p;
  return TRUE;
}

// Works left to right without precedence for "&", so "A | B & C | D" comes out as (A or B) and (C
// or D). With A true, B is passed over, and the "&" after it lets C decide anew. Text without a
// term is false.
BOOL EnvEvalConditionExpression(LPCWSTR expression, StgContext* ctx) {
  if (expression == nullptr) return FALSE;
  bool result = false;
  EnvConditionLink before = EnvConditionLink::kEnd;
  EnvConditionTerm term;
  LPCWSTR cursor = expression;
  while (EnvParseConditionTerm(&cursor, &term)) {
    // A term after "|" is passed over while the result already holds.
    if (!(before == EnvConditionLink::kOr && result)) result = TermHolds(term, ctx);
    // A false result before "&" settles the whole expression: in "A & B | C" with A false, C is
    // never tried.
    if (!result && term.link == EnvConditionLink::kAnd) return FALSE;
    if (term.link == EnvConditionLink::kEnd) break;
    before = term.link;
  }
  return result ? TRUE : FALSE;
}

// Every group must hold, and a group holds with its first true alternative. If 0_0 is false, 0_1
// true and 1_0 absent, the file passes. Without the condition node, it passes unread.
BOOL EnvCheckFileConditions(LPCWSTR file, StgContext* ctx) {
  if (ctx == nullptr || file == nullptr) return FALSE;
  const StgIdentName* ident = StgFindIdentByName(kEnvConditionNodeName);
  if (ident == nullptr || DscFindNodeByKey(ident->key, ctx) == nullptr) return TRUE;
  // An absent key lets a file pass, so damage has to be ruled out before the keys are read.
  if (Damaged(file)) return FALSE;
  bool result = true;
  for (int c = 0; c < kGroups && result; ++c) {
    for (int d = 0; d < kAlternatives; ++d) {
      const std::string key = "ConditionOption" + std::to_string(c) + "_" + std::to_string(d);
      const std::u16string wide_key(key.begin(), key.end());
      WCHAR expression[kEnvConditionChars] = {};
      // The first absent or empty key ends its group, so a gap at 0_1 hides 0_2. A group without a
      // first key leaves the result true, and later groups are still read.
      if (EnvIniReadString(kEnvConditionSection, wide_key.c_str(), u"", expression,
                           kEnvConditionChars, file) == 0)
        break;
      result = EnvEvalConditionExpression(expression, ctx) != 0;
      if (result) break;
    }
  }
  return result ? TRUE : FALSE;
}

BOOL EnvIsFileEnabledForDriver(LPCWSTR file, StgContext* ctx) {
  if (ctx == nullptr || file == nullptr || Damaged(file)) return FALSE;
  const std::u16string driver = EnvGetDriverName(ctx);
  // The driver's name is the key; a missing entry reads as 0 and leaves the file enabled.
  return EnvIniReadInt(kEnvDisableSection, driver.c_str(), 0, file) == 0 ? TRUE : FALSE;
}

BOOL EnvCheckFileStampRule(LPCWSTR file, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || file == nullptr) return FALSE;
  // With this setting at 0 the rule does not apply, and even a file with another extension passes.
  if (StgGetValue(ctx, kStgIdFunc2SelectTintBlockUI) == 0) return TRUE;
  size_t length = 0;
  LPCWSTR extension = EnvGetExtension(file, &length);
  std::u16string section;
  // The length test is needed because the comparison covers three characters only and would accept
  // a longer extension starting with "ksr".
  if (length == 3 && WStrNICmp(extension, u"ksr", 3) == 0)
    section = EnvGetPrinterName(ctx);
  else if (length == 3 && WStrNICmp(extension, u"ksd", 3) == 0)
    section = EnvGetLanguageSectionName(ctx);
  else
    return FALSE;
  if (Damaged(file)) return FALSE;
  LPCWSTR member = StgGetMemberName(&ctx->tables, kStgIdFuncSelectWaterMark);
  if (member == nullptr) return TRUE;
  // The file passes when its section lacks the watermark member or holds 0 for it; other numbers
  // fail it.
  return EnvIniReadInt(section.c_str(), member, 0, file) == 0 ? TRUE : FALSE;
}
