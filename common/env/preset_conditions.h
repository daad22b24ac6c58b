// The three tests a default preset file of the installation bundle must
// pass before it is offered: it is not disabled for this driver, its
// conditions hold on this printer, and it selects no watermark while the
// tint-block function is on.
//
// Conditions live in the file's section "condition" under the keys
// "ConditionOption<c>_<d>" (group c, alternative d, digits 0-9). A group
// holds when one of its alternatives holds (tried in order, up to the first
// missing key); every group must hold. An alternative is an expression of
// terms: an optional "!", a symbol name (the description's value names),
// joined by "&" or "|", spaces and tabs allowed. Operators have no
// precedence: the first term is always evaluated, a term after "|" only
// while the result is false, a term after "&" always, and a false term
// followed by "&" ends the expression as false. A term is true when the
// judge program of the option with the symbol's value in the description's
// "TVX_ConditionOption" node is true; a missing symbol is false, also
// with "!". Without that node every file passes.
//
// The files are outside input: a file the settings-file checks refuse as
// damaged fails every test.
//
// Thread safety: a context belongs to one thread.
#ifndef COMMON_ENV_PRESET_CONDITIONS_H_
#define COMMON_ENV_PRESET_CONDITIONS_H_

#include <cstddef>

#include "platform/base/win_types.h"

struct StgContext;

inline constexpr char kEnvConditionNodeName[] = "TVX_ConditionOption";
// Keys and values of the sections read here: 259 characters at most.
inline constexpr size_t kEnvConditionChars = 260;

enum class EnvConditionLink { kEnd, kAnd, kOr };

struct EnvConditionTerm {
  bool negate = false;
  WCHAR name[kEnvConditionChars] = {};
  EnvConditionLink link = EnvConditionLink::kEnd;  // to the next term
};

// Reads the term at *cursor and moves *cursor behind its connector. FALSE
// when no term is left (only blanks). A name longer than the buffer is cut.
BOOL EnvParseConditionTerm(LPCWSTR* cursor, EnvConditionTerm* term);
// One alternative's expression, by the rule above.
BOOL EnvEvalConditionExpression(LPCWSTR expression, StgContext* ctx);

BOOL EnvCheckFileConditions(LPCWSTR file, StgContext* ctx);
// The file's "disable" section has 0 (or nothing) under the driver name.
BOOL EnvIsFileEnabledForDriver(LPCWSTR file, StgContext* ctx);
// TRUE while tdmFunc2SelectTintBlockUI (540) is off; else the member of
// tdmFuncSelectWaterMark (60) must read 0 (or nothing) in the printer's
// section of a "ksr" file or the language section of a "ksd" file; any
// other extension fails.
BOOL EnvCheckFileStampRule(LPCWSTR file, StgContext* ctx);

#endif  // COMMON_ENV_PRESET_CONDITIONS_H_
