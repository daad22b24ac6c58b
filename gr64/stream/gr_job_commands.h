// Job command text: the description's command groups (job start, page
// start, page end) expanded against the settings of a context.
//
// Every producer appends through one GrTextWriter, so the measuring pass and
// the filling pass run the same code and a fill never passes the measured
// size. Command texts of the description (literals, option-command prefixes
// and suffixes, option texts) are written as they are; texts that come from
// settings lose their control bytes, and a '"' inside a quoted value becomes
// '\'', so no value can start a PJL line of its own.
//
// Results: 0 success, -1 failure (which fails the whole group). Runs on the
// caller's thread; touches only the context and the read-only description.
#ifndef GR64_STREAM_GR_JOB_COMMANDS_H_
#define GR64_STREAM_GR_JOB_COMMANDS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/dsc/desc_records.h"
#include "gr64/stream/gr_text_writer.h"
#include "platform/base/win_types.h"

struct StgContext;
struct StgItemRow;

// The template callbacks of the block writer (GrTemplateCallback): flag 0 or
// no buffer measures; otherwise the buffer holds `flag` bytes and is filled.
int GrJobStartCommands(StgContext* ctx, int flag, BYTE* buffer, uint32_t* length);
int GrPageStartCommands(StgContext* ctx, int flag, BYTE* buffer, uint32_t* length);
int GrPageEndCommands(StgContext* ctx, int flag, BYTE* buffer, uint32_t* length);

// Fills `buffer` (capacity `flag`) when flag is non-zero and a buffer is
// given, and returns 0 or -1. Otherwise measures and returns -1 on failure,
// 1 when there is text, 0 when there is none. The length (without the
// terminating zero) goes to *length when given, in both passes.
int GrExpandCommandGroup(StgContext* ctx, const DscCommandTree* group, int flag, BYTE* buffer,
                         uint32_t* length);

// The group walker (a missing group is no text) and the list walker.
int GrWalkCommandGroup(StgContext* ctx, const DscCommandTree* group, GrTextWriter& out);
int GrWalkCommandList(StgContext* ctx, const DscCommandEntry* first, GrTextWriter& out);
// One option-command entry: the setting by description key, its node by key
// and sub-key (or flag 0x1000), then the node's formatter.
int GrEmitOptionCommand(StgContext* ctx, const DscGroupTypeEntry& entry, GrTextWriter& out);

// The value formatters; `value` is what StgReadOptionCode gives.
using GrValueFormatter = int (*)(StgContext* ctx, uint64_t value, const DscNode* node,
                                 const StgItemRow* row, GrTextWriter& out);
struct GrValueFormatterRow {
  uint16_t kind;
  GrValueFormatter format;
};
// Rows searched in order; ends at the row without a formatter.
extern const GrValueFormatterRow GrValueFormatterTable[];

int GrFormatListValue(StgContext* ctx, uint64_t value, const DscNode* node, const StgItemRow* row,
                      GrTextWriter& out);
int GrFormatBoolValue(StgContext* ctx, uint64_t value, const DscNode* node, const StgItemRow* row,
                      GrTextWriter& out);
// value * multiplier / divisor in unsigned 64 bits, printed as a signed
// 32-bit number; a divisor of 0 gives no text.
int GrFormatNumberValue(StgContext* ctx, uint64_t value, const DscNode* node, const StgItemRow* row,
                        GrTextWriter& out);
int GrFormatTextValue(StgContext* ctx, uint64_t value, const DscNode* node, const StgItemRow* row,
                      GrTextWriter& out);

// Prefix, value and suffix, each when present, up to its terminator. The
// value is written as given (callers pass it made safe).
int GrAppendCommand(const DscOptionCommand* command, const char* value, GrTextWriter& out);

// A value taken from settings, paths or names, between the node's prefix and
// suffix: made safe (quoted when the prefix ends in '"'); nothing when the
// safe text is empty.
int GrAppendValue(const DscNode* node, const std::string& value, GrTextWriter& out);
// The node's option command (prefix and suffix) copied into `storage`; null
// when the node has none.
const DscOptionCommand* GrNodeCommand(const DscNode* node, DscOptionCommand* storage);

// A UTF-16 value in the ANSI code page, made safe as above, at most `limit`
// bytes; empty for an empty text. The quoted form adds '"' around it.
std::string GrToAnsiText(const WCHAR* text, size_t limit);
std::string GrToQuotedAnsiText(const WCHAR* text, size_t limit);
// An 8-bit value made safe: control bytes dropped; with `quoted`, '"'
// becomes '\''.
std::string GrSafeValueText(const char* text, bool quoted);

// The first description node with `key` whose sub-key is `sub_key` or
// whose kind word carries flag 0x1000; null when none.
const DscNode* GrFindNodeByKey(uint16_t key, uint16_t sub_key, const StgContext* ctx);

#endif  // GR64_STREAM_GR_JOB_COMMANDS_H_
