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
#ifndef EXCLUDE_API_TABLES_H_
#define EXCLUDE_API_TABLES_H_

#include <cstddef>
#include <cstdint>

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

struct ApiCapabilityEntry {
  uint32_t id;
  uint32_t enabled;
  uint32_t condition_setting;  // 0: none
  ApiCapabilityFn routine;
};

inline constexpr size_t kApiStatusLowRows = 79;   // codes 1-79
inline constexpr size_t kApiStatusHighRows = 13;  // codes 257-269
inline constexpr uint32_t kApiHighBase = 257;
inline constexpr size_t kApiCapabilityLowRows = 127;  // IDs 1-127
inline constexpr size_t kApiCapabilityHighRows = 26;  // IDs 257-282
inline constexpr size_t kApiCapabilitySpecialRows = 1;
inline constexpr uint32_t kApiSpecialCapability = 0x30000;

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

#endif  // EXCLUDE_API_TABLES_H_
