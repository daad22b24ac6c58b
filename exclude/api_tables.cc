/*
 * Finds the table row of a status code or capability ID by index arithmetic, limited both by the
 * caller's level counts and by the real table sizes.
 */
#include "exclude/api_tables.h"

const ApiStatusEntry* ApiFindStatusRow(uint32_t code, int32_t low, int32_t high) {
  if (code >= 1 && static_cast<int64_t>(code) <= low && code <= kApiStatusLowRows)
    return &kApiStatusLow[code - 1];
  // Code 257 gives index 0 and 269 index 12; the signed 64-bit comparison makes a negative `high`
  // match nothing.
  if (code >= kApiHighBase && static_cast<int64_t>(code) <= high &&
      code - kApiHighBase < kApiStatusHighRows)
    return &kApiStatusHigh[code - kApiHighBase];
  return nullptr;
}

const ApiCapabilityEntry* ApiFindCapabilityRow(uint32_t id, int32_t low, int32_t high) {
  if (id >= 1 && static_cast<int64_t>(id) <= low) {
    return id <= kApiCapabilityLowRows ? &kApiCapabilityLow[id - 1] : nullptr;
  }
  if (id >= kApiHighBase && static_cast<int64_t>(id) <= high) {
    return id - kApiHighBase < kApiCapabilityHighRows ? &kApiCapabilityHigh[id - kApiHighBase]
                                                      : nullptr;
  }
  for (const ApiCapabilityEntry& row : kApiCapabilitySpecial)
    if (row.id == id) return &row;
  return nullptr;
}
