/*
 * Turns status codes, capability IDs and capability names into rows of the constant tables. The
 * two numbered ranges are indexed directly by the distance from their first number; special IDs
 * and names are found by comparison. The answers point into the tables themselves, so a caller
 * does not free them.
 */
#include "exclude/driver/api_tables.h"

#include <cstring>

const ApiStatusEntry* ApiFindStatusRow(uint32_t code, int32_t low, int32_t high) {
  // Comparing as 64-bit signed keeps a code above 0x7FFFFFFF from turning negative, and lets a
  // negative count match nothing.
  if (code >= 1 && static_cast<int64_t>(code) <= low && code <= kApiStatusLowRows)
    return &kApiStatusLow[code - 1];
  if (code >= kApiHighBase && static_cast<int64_t>(code) <= high &&
      code - kApiHighBase < kApiStatusHighRows)
    return &kApiStatusHigh[code - kApiHighBase];
  return nullptr;
}

const ApiCapabilityEntry* ApiFindCapabilityRow(uint32_t id, int32_t low, int32_t high) {
  if (id >= 1 && static_cast<int64_t>(id) <= low) {
    // An ID the level's count admits but the table lacks ends here with null; it does not go on to
    // the special IDs.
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

const ApiCapabilityEntry* ApiCapabilityRowOf(uint32_t id) {
  return ApiFindCapabilityRow(id, static_cast<int32_t>(kApiCapabilityLowRows),
                              static_cast<int32_t>(kApiHighBase + kApiCapabilityHighRows - 1));
}

const ApiCapabilityEntry* ApiCapabilityRowByName(const char* name) {
  if (name == nullptr) return nullptr;
  struct Table {
    const ApiCapabilityEntry* rows;
    size_t count;
  };
  const Table tables[] = {{kApiCapabilityLow, kApiCapabilityLowRows},
                          {kApiCapabilityHigh, kApiCapabilityHighRows},
                          {kApiCapabilitySpecial, kApiCapabilitySpecialRows}};
  for (const Table& t : tables)
    for (size_t i = 0; i < t.count; ++i)
      if (std::strcmp(t.rows[i].name, name) == 0) return &t.rows[i];
  return nullptr;
}
