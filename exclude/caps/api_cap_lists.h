// The list families of the capability answers: the values a setting
// offers, their names, the description's option values and their names,
// and the code and name lists of a setting's options that the name
// families match against.
//
// Buffers: a tool hands a buffer without its size, sized from an earlier
// call without one. Every worker here takes the buffer's capacity in
// entries and never writes more entries than that; the answer routines pass
// the count their own first pass gave within the same hold of the
// machine-wide mutex, so a list that grew since the tool's sizing call
// cannot run past the tool's buffer. Counts are returned in full.
//
// Names go to the tool as ANSI-code-page texts of `width` bytes, each
// terminated; a name that does not fit its entry is written cut (and
// terminated), the other entries are still written, and the answer is -1.
//
// Thread safety: the context's thread.
#ifndef EXCLUDE_CAPS_API_CAP_LISTS_H_
#define EXCLUDE_CAPS_API_CAP_LISTS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// The string that names a value without an option of its own.
inline constexpr uint32_t kApiUnknownValueString = 204;

// A setting's option codes (16-bit stored values) and their display names
// (`width` UTF-16 characters per entry), in option order; -1 when there is
// no list. The pairs the name family takes.
using ApiCodeListFn = int (*)(StgContext* ctx, WORD* out, uint32_t setting_id);
using ApiNameListFn = int (*)(StgContext* ctx, WCHAR* out, size_t width, uint32_t setting_id);

// --- Option lists of a setting's node ------------------------------------------

// The stored value of every option of the setting's list node (single
// choice, with options), in node order. -1 when there is no such node, an
// option has no value name, or nothing was listed.
int ApiListOptionCodes(StgContext* ctx, WORD* out, uint32_t setting_id);
// The display name of every option of the same node: the string whose ID is
// the option's code, `width` characters per entry (cut and terminated). -1
// when there is no such node or it has no options.
int ApiListOptionNames(StgContext* ctx, WCHAR* out, size_t width, uint32_t setting_id);
// The code and name lists the name family uses for a setting: the paper
// sources for dmDefaultSource, the paper lists for dmPaperSize and
// tdmOutPaperSize, the setting's own options otherwise.
ApiCodeListFn ApiCodeListOf(uint32_t setting_id);
ApiNameListFn ApiNameListOf(uint32_t setting_id);

// --- Families --------------------------------------------------------------------

// The values the setting offers now (the command table's values whose
// conditions hold); 0 when the list cannot be produced or is empty.
// tdmOutputTrayID lists 0 first and then its nonzero values, and only the 0
// (answer 1) while fewer than two nonzero values are offered.
int32_t ApiListSettingValues(StgContext* ctx, uint32_t* out, size_t capacity, uint32_t setting_id);
// Those values' names: for each value, the name of the option whose code
// is the value, else string 204. -1 when no value is offered or the code
// and name lists differ in length (or a name does not fit, see above).
int32_t ApiListSettingNames(StgContext* ctx, char* out, size_t capacity, uint32_t setting_id,
                            size_t width, ApiCodeListFn codes, ApiNameListFn names);
// The code list widened to 32 bits; -1 when there is none.
int32_t ApiWidenCodeList(StgContext* ctx, uint32_t* out, size_t capacity, uint32_t setting_id,
                         ApiCodeListFn codes);
// The name list as ANSI texts of `width` bytes; -1 when there is none.
int32_t ApiNarrowTextList(StgContext* ctx, char* out, size_t capacity, size_t width,
                          uint32_t setting_id, ApiNameListFn names);
// The stored values of the setting's options that its constraints leave
// enabled; -1 when there is no list node or no option is left.
int32_t ApiListOptionValues(StgContext* ctx, uint32_t* out, size_t capacity, uint32_t setting_id);
// Those values with a name each: mode 1 the string whose ID is the option
// code, mode 0 the string the option-string table gives for the code (an
// entry whose code has no row is left as it was). -1 for another mode or
// when no value is listed.
int32_t ApiListOptionValueNames(StgContext* ctx, char* out, size_t capacity, uint32_t setting_id,
                                size_t width, int mode);
// The option-string table's string for an option code; 0 when none.
uint32_t ApiOptionStringOf(uint32_t code);

// Writes a name of at most `cch` UTF-16 units (or up to its terminator)
// into an entry of `width` bytes in the ANSI code page. False when it does
// not fit; the entry then holds what fits, terminated.
bool ApiPutAnsiName(char* entry, size_t width, const WCHAR* name, size_t cch);

#endif  // EXCLUDE_CAPS_API_CAP_LISTS_H_
