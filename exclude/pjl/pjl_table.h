// Lookups over the PJL command table (common/stg/pjl_command_table.h) and
// the conversions between PJL value words and setting values.
//
// A row is table-driven (its own value words) or description-driven (the
// words, numbers and command text of the printer description's node for its
// setting). Names and words compare byte for byte, case-sensitive.
//
// Numbers: a description node's numeric block (DscNumericValue) gives the
// display ratio `sixth` / `seventh` (numerator, denominator) and the third
// number `fifth` that the value listing reports. A value written as text is
// value * numerator / denominator; for the 1200-dpi dot settings (the row's
// unit class 2: tdmMarginOdd, tdmMarginEven) also * tdmDstResolutionW / 1200.
// Parsing is the reverse. Arithmetic is signed 64-bit; a zero numerator,
// denominator or tdmDstResolutionW counts as no numeric block; a non-zero
// value whose conversion gives 0 becomes 1; results are kept within 32 bits.
//
// Texts: a text value is written in double quotes; the value first loses
// its control bytes (CR and LF among them), and a double quote inside it
// becomes an apostrophe, so a value can neither end its quotes nor start a
// line of its own. The description's command texts are written as they are.
//
// Size-then-copy answers give the size with the terminating NUL and copy
// only when the caller's buffer holds that many bytes; a short buffer gets
// nothing.
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_PJL_PJL_TABLE_H_
#define EXCLUDE_PJL_PJL_TABLE_H_

#include <cstdint>
#include <string>

#include "common/stg/api_command_table.h"
#include "common/stg/pjl_command_table.h"

struct ApiExclusiveHandle;
struct DscNode;
struct StgContext;

// The first row named `name`; returned when its mask shares a bit with
// `mask` and, for a printer-option row, its condition is null or holds under
// the installed-option remapping (the handle's context; none without a
// handle). The walk stops at the first row of that name.
const ApiCommandDef* ApiFindCommandByName(const ApiExclusiveHandle* handle, const char* name,
                                          uint64_t mask);
// The first row of the setting when its mask shares a bit with `mask`.
const ApiCommandDef* ApiFindCommandBySetting(uint64_t setting_id, uint64_t mask,
                                             const StgContext* ctx);

// Word to entry: the first entry with that word whose condition holds; else
// the first entry with that word; null when no entry has it.
const ApiCommandValue* ApiFindValueEntry(const StgContext* ctx, const ApiCommandDef* row,
                                         const char* word);
// Value to word: the first entry whose value equals `value` (or that is not
// stored) and whose dependencies agree with the handle's slots (a slot that
// is not set agrees; IDs 724 and above are not compared); hidden entries
// count. Without a handle the dependencies are not compared. The size of the
// word with its NUL (0: no word); copied when `capacity` holds it.
int ApiFindValueEntryText(const ApiExclusiveHandle* handle, const ApiCommandDef* row, int64_t value,
                          int capacity, char* buffer);

// 1 when the entry is offered: not never-offered, not hidden without a
// condition, and its condition holds.
int ApiTrialSetOption(const StgContext* ctx, const ApiCommandDef* row,
                      const ApiCommandValue* entry);

// The description node of the setting: the first node of the setting with
// that sub-key and a command text; else the last with the setting and the
// sub-key; else the first of the setting. Null without an image or node.
const DscNode* ApiFindCommandNode(const StgContext* ctx, uint64_t setting_id, uint64_t sub_key);

// The node's command text as its prefix and suffix (an absent part is
// ""); false without a node or command text.
bool ApiGetNodeCommand(const DscNode* node, const char** prefix, const char** suffix);

// A word as the setting value of a description-driven row of `kind`: a list
// word gives the option code (0 when none); a number is scaled as above.
int64_t ApiParseNodeValue(const StgContext* ctx, const DscNode* node, uint64_t kind,
                          const char* word);
// A value as text by `kind`: list word of the option whose code equals the
// value's low 16 bits, on/off word, number, or (text) the node's setting
// read from the context in double quotes (`value` is not read). The size
// with its NUL (0: no text); copied when `capacity` holds it.
int ApiFormatNodeValue(const StgContext* ctx, const DscNode* node, int64_t value, uint64_t kind,
                       int capacity, char* buffer);

// The text of the setting's current value: for a description-driven row its
// option code formatted by the node, for a table-driven row the word of its
// value (no handle). `*size` (may be null) receives the size with the NUL (0
// when there is no text). 1 when `capacity` is shorter than that, else 0
// (copied).
int ApiGetPrinterValueText(const StgContext* ctx, const ApiCommandDef* row, int capacity,
                           char* buffer, int* size);

// The text as it may stand inside double quotes of a PJL line.
std::string ApiPjlQuotedValue(const std::string& text);

#endif  // EXCLUDE_PJL_PJL_TABLE_H_
