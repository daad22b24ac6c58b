/*
 * Holds the interface level in force and the bitmaps derived from it, and answers which status
 * codes and capability IDs are on offer. A level picks a row of counts, the counts bound the table
 * lookups, and BuildLocked combines the rows found with the fixed ranges into the two masks.
 * Changing a level leaves the masks as they were, so a build call must follow before
 * ApiIsCodeSupported reflects it. Counts and row lookups read the active level afresh on each
 * call.
 */
#include "exclude/driver/api_levels.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// What the module ever offers. Status codes 37, 44 and 263 and capability
// IDs 58, 59, 68 and 273 have rows but are never offered.
struct Range {
  uint32_t first;
  uint32_t last;
};
constexpr Range kStaticStatus[] = {{1, 36}, {38, 43}, {45, 79}, {257, 262}, {264, 269}};
constexpr Range kStaticCapability[] = {{1, 57}, {60, 67}, {69, 127}, {257, 272}, {274, 282}};

struct LevelState {
  int32_t requested = kApiInitialRequestedLevel;
  int32_t active = kApiInitialActiveLevel;
  uint8_t capability_mask[kApiMaskBytes] = {};
  uint8_t status_mask[kApiMaskBytes] = {};
  bool load_share_marks[kApiLoadShareModeCount] = {};
};

std::mutex g_mutex;
LevelState g_state;

template <size_t N>
void FillStatic(const Range (&ranges)[N], uint8_t* out) {
  std::memset(out, 0, kApiMaskBytes);
  for (const Range& r : ranges)
    for (uint32_t n = r.first; n <= r.last; ++n) ApiMaskSet(out, n);
}

// The largest numbers the loops visit: the last rows of the two tables.
constexpr uint32_t kLastCapability = kApiHighBase + kApiCapabilityHighRows - 1;  // 282
constexpr uint32_t kLastStatus = kApiHighBase + kApiStatusHighRows - 1;          // 269

// The caller holds g_mutex. std::mutex is not recursive, so the level comes in as an argument, and
// nothing called from here may lock it again, as ApiGetActiveLevel does.
void BuildLocked(int32_t level) {
  const ApiLevelCounts& counts = ApiCountsOfLevel(level);
  uint8_t fixed[kApiMaskBytes];
  FillStatic(kStaticCapability, fixed);
  std::memset(g_state.capability_mask, 0, kApiMaskBytes);
  for (uint32_t id = 1; id <= kLastCapability; ++id) {
    const ApiCapabilityEntry* row =
        ApiFindCapabilityRow(id, counts.capability_low, counts.capability_high);
    // The fixed mask can overrule the level: at level 16 the low count of 127 covers ID 58, yet
    // kStaticCapability jumps from 57 to 60, so 58 stays out even with an enabled row.
    if (row != nullptr && row->enabled != 0 && ApiMaskHas(fixed, id))
      ApiMaskSet(g_state.capability_mask, id);
  }
  FillStatic(kStaticStatus, fixed);
  std::memset(g_state.status_mask, 0, kApiMaskBytes);
  for (uint32_t code = 1; code <= kLastStatus; ++code) {
    const ApiStatusEntry* row = ApiFindStatusRow(code, counts.status_low, counts.status_high);
    if (row != nullptr && row->enabled != 0 && ApiMaskHas(fixed, code))
      ApiMaskSet(g_state.status_mask, code);
  }
}

}  // namespace

const ApiLevelCounts& ApiCountsOfLevel(int32_t level) {
  return kApiLevelCounts[std::clamp(level, 0, kApiHighestLevel)];
}

int32_t ApiGetActiveLevel() {
  std::lock_guard lock(g_mutex);
  return g_state.active;
}

int32_t ApiGetRequestedLevel() {
  std::lock_guard lock(g_mutex);
  return g_state.requested;
}

void ApiSetRequestedLevel(int32_t level) {
  std::lock_guard lock(g_mutex);
  g_state.requested = level;
  // A request of 2 takes effect at once. A request of 12 leaves the active level alone until
  // ApiInitActiveLevel, where a tool level of 10 gives min(12, 10) = 10.
  if (level <= kApiDefaultLevel) g_state.active = level;
}

void ApiInitActiveLevel(int32_t tool_level) {
  std::lock_guard lock(g_mutex);
  g_state.active = std::min(g_state.requested, tool_level);
}

int32_t ApiGetStatusCount(int which) {
  const ApiLevelCounts& c = ApiCountsOfLevel(ApiGetActiveLevel());
  return which == 0 ? c.status_low : which == 1 ? c.status_high : 0;
}

int32_t ApiGetCapabilityCount(int which) {
  const ApiLevelCounts& c = ApiCountsOfLevel(ApiGetActiveLevel());
  switch (which) {
    case 0:
      return c.capability_low;
    case 1:
      return c.capability_high;
    case 2:
      return static_cast<int32_t>(kApiCapabilitySpecialRows);
    default:
      return 0;
  }
}

const ApiStatusEntry* ApiFindStatusEntry(uint32_t code) {
  // The lock is released once the level is read, but c refers to a constant table row, so a level
  // change on another thread cannot alter the counts used here.
  const ApiLevelCounts& c = ApiCountsOfLevel(ApiGetActiveLevel());
  return ApiFindStatusRow(code, c.status_low, c.status_high);
}

const ApiCapabilityEntry* ApiFindCapabilityEntry(uint32_t id) {
  const ApiLevelCounts& c = ApiCountsOfLevel(ApiGetActiveLevel());
  return ApiFindCapabilityRow(id, c.capability_low, c.capability_high);
}

void ApiGetStaticMask(int kind, uint8_t out[kApiMaskBytes]) {
  if (kind != 0) {
    FillStatic(kStaticStatus, out);
  } else {
    FillStatic(kStaticCapability, out);
  }
}

void ApiBuildSupportedMasks() {
  std::lock_guard lock(g_mutex);
  BuildLocked(g_state.active);
}

void ApiBuildSupportedMasksForRequestedLevel() {
  std::lock_guard lock(g_mutex);
  BuildLocked(g_state.requested);
}

bool ApiIsCodeSupported(int kind, uint32_t number) {
  if (kind == kApiKindCapability) {
    // Special IDs are answered before the mask is consulted, so they count as supported whatever
    // the level.
    for (const ApiCapabilityEntry& row : kApiCapabilitySpecial)
      if (row.id == number) return true;
  }
  std::lock_guard lock(g_mutex);
  return ApiMaskHas(kind == kApiKindCapability ? g_state.capability_mask : g_state.status_mask,
                    number);
}

void ApiCopySupportedMask(int kind, uint8_t out[kApiMaskBytes]) {
  std::lock_guard lock(g_mutex);
  std::memcpy(out, kind == kApiKindCapability ? g_state.capability_mask : g_state.status_mask,
              kApiMaskBytes);
}

void ApiSetLoadShareMark(size_t i) {
  std::lock_guard lock(g_mutex);
  if (i < kApiLoadShareModeCount) g_state.load_share_marks[i] = true;
}

bool ApiIsLoadShareMarked(size_t i) {
  std::lock_guard lock(g_mutex);
  return i < kApiLoadShareModeCount && g_state.load_share_marks[i];
}

void ApiResetLevelState() {
  std::lock_guard lock(g_mutex);
  // Both masks are empty after this, so until the next build call ApiIsCodeSupported accepts only
  // the special IDs.
  g_state = LevelState{};
}
