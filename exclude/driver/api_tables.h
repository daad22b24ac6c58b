// The status and capability tables of the companion interface, generated
// at build time from exclude/data/status_rows.txt and capability_rows.txt.
//
// Status codes 1-79 and 257-269 and capability IDs 1-127 and 257-282 each
// have a row, in order; the special capability IDs (0x30000) are searched
// by value. Which rows a caller can reach depends on the interface level
// (api_levels.h): the lookups here take the level's counts and are bounded
// by the real table sizes, so a count past a table's end reaches nothing.
//
// A code without a handler, or an ID without an answer routine, answers as
// the interface says for "none" (-1 or 0); the handlers and routines are
// filled in as they are built.
//
// Thread safety: constant data.
#ifndef EXCLUDE_DRIVER_API_TABLES_H_
#define EXCLUDE_DRIVER_API_TABLES_H_

#include <cstddef>
#include <cstdint>

#include "exclude/driver/api_codes.h"

struct StgContext;

// Status handlers: set and check (context, code, record, change bitmap,
// mode) -> 1 success; get (context, code, record, caller version) -> record
// size or -1.
using ApiStatusSetFn = int (*)(StgContext* ctx, uint32_t code, void* record, uint8_t* changes,
                               int mode);
using ApiStatusGetFn = int (*)(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// Which handlers the table says a code has (the handlers column).
inline constexpr uint8_t kApiHasSet = 1;
inline constexpr uint8_t kApiHasCheck = 2;
inline constexpr uint8_t kApiHasGet = 4;
inline constexpr size_t kApiRelatedCount = 8;

struct ApiStatusEntry {
  uint32_t code;
  uint32_t enabled;
  uint32_t version;
  uint16_t main_setting;  // 0: none
  uint8_t handlers;       // kApiHas* bits
  ApiStatusSetFn set;
  ApiStatusSetFn check;
  ApiStatusGetFn get;
  uint16_t related[kApiRelatedCount];  // 0 ends the list
};

// Capability answer routine: (context, ID, output) -> signed answer.
using ApiCapabilityFn = int32_t (*)(StgContext* ctx, uint32_t id, void* out);

// What a capability's answer and buffer hold.
enum class ApiCapabilityForm : uint8_t {
  kValue,     // the value; no buffer
  kU32List,   // entry count; 32-bit values
  kU16Pair,   // (second << 16) | first, or 1; two 16-bit values
  kI32Pair,   // 1; two 32-bit values
  kNames,     // entry count; `width`-byte ANSI texts, each terminated
  kPairList,  // entry count; two 32-bit values per entry
};

// A row's routine reads its arguments from the row: the setting it asks
// about, the width of its names, its mode (see capability_rows.txt) and
// the capability that gates it.
struct ApiCapabilityEntry {
  uint32_t id;
  uint32_t enabled;
  uint32_t condition_setting;  // 0: none
  ApiCapabilityFn routine;     // null: the ID answers 0
  uint16_t setting;            // 0: none
  uint16_t width;              // bytes per name; 0: not a name list
  int32_t mode;
  uint32_t gate;  // 0: none
  ApiCapabilityForm form;
  const char* name;  // short unique name, lower-case words joined by hyphens
};

// The option-string table: the string that names an option code in the
// macro name lists; the first row with the code wins.
struct ApiOptionString {
  uint16_t code;
  uint16_t string_id;
};
inline constexpr size_t kApiOptionStringRows = 48;
extern const ApiOptionString kApiOptionStrings[kApiOptionStringRows];

inline constexpr size_t kApiStatusLowRows = 79;   // codes 1-79
inline constexpr size_t kApiStatusHighRows = 13;  // codes 257-269
inline constexpr uint32_t kApiHighBase = 257;
inline constexpr size_t kApiCapabilityLowRows = 127;  // IDs 1-127
inline constexpr size_t kApiCapabilityHighRows = 26;  // IDs 257-282
inline constexpr size_t kApiCapabilitySpecialRows = 1;
inline constexpr uint32_t kApiSpecialCapability = kApiCapColourMachine;

extern const ApiStatusEntry kApiStatusLow[kApiStatusLowRows];
extern const ApiStatusEntry kApiStatusHigh[kApiStatusHighRows];
extern const ApiCapabilityEntry kApiCapabilityLow[kApiCapabilityLowRows];
extern const ApiCapabilityEntry kApiCapabilityHigh[kApiCapabilityHighRows];
extern const ApiCapabilityEntry kApiCapabilitySpecial[kApiCapabilitySpecialRows];

// The row of a status code under a level's counts (low: codes 1..low,
// high: codes 257..high), or null. Codes past the real tables have no row
// whatever the counts say.
const ApiStatusEntry* ApiFindStatusRow(uint32_t code, int32_t low, int32_t high);
// The same for capability IDs; an ID in neither range is searched among the
// special IDs.
const ApiCapabilityEntry* ApiFindCapabilityRow(uint32_t id, int32_t low, int32_t high);
// The row of a capability ID in the whole tables, whatever the level; null
// when the ID has none.
const ApiCapabilityEntry* ApiCapabilityRowOf(uint32_t id);
// The row whose name is `name`, or null.
const ApiCapabilityEntry* ApiCapabilityRowByName(const char* name);

#endif  // EXCLUDE_DRIVER_API_TABLES_H_
