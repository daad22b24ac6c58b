// Interface levels of the companion interface and the process-wide state
// that goes with them: the requested level (what the printer's model INI
// asks for), the active level (in force for every handle of the process),
// the supported status-code and capability masks, and the load-share marks.
//
// Bitmaps and masks: number n (1-512) lives in byte (n - 1) / 8, as the bit
// 0x80 >> ((n - 1) % 8); the most significant bit of byte 0 is number 1.
//
// Thread safety: all of this state sits under one mutex; every call here
// takes it for its own duration.
#ifndef EXCLUDE_DRIVER_API_LEVELS_H_
#define EXCLUDE_DRIVER_API_LEVELS_H_

#include <cstddef>
#include <cstdint>

#include "exclude/driver/api_tables.h"

inline constexpr int32_t kApiHighestLevel = 16;
inline constexpr int32_t kApiInitialRequestedLevel = 16;
inline constexpr int32_t kApiInitialActiveLevel = 3;
// A model INI without the level key asks for this level.
inline constexpr int32_t kApiDefaultLevel = 3;
// The last error is kept from this level on.
inline constexpr int32_t kApiLastErrorLevel = 9;
inline constexpr size_t kApiMaskBytes = 64;
inline constexpr uint32_t kApiMaskLast = 512;

// The counts of one level: the highest status code and capability ID of
// the low range (1...) and of the high range (257...); a high count of 256
// or less means no high range.
struct ApiLevelCounts {
  int32_t status_low;
  int32_t status_high;
  int32_t capability_low;
  int32_t capability_high;
};
// Row L is level L; a level above 16 uses row 16, one below 0 row 0.
inline constexpr ApiLevelCounts kApiLevelCounts[kApiHighestLevel + 1] = {
    {0, 0, 0, 0},         {35, 35, 55, 55},    {35, 35, 56, 56},    {35, 35, 56, 56},
    {36, 36, 57, 57},     {36, 36, 57, 57},    {45, 264, 69, 275},  {46, 264, 70, 275},
    {47, 264, 71, 275},   {47, 264, 71, 275},  {54, 269, 83, 282},  {56, 269, 86, 282},
    {60, 269, 92, 282},   {67, 269, 100, 282}, {72, 269, 117, 282}, {78, 269, 123, 282},
    {126, 269, 127, 282},
};
const ApiLevelCounts& ApiCountsOfLevel(int32_t level);

// --- Levels ------------------------------------------------------------------

int32_t ApiGetActiveLevel();
int32_t ApiGetRequestedLevel();
// Stores the requested level; a level of 3 or less becomes the active level
// too.
void ApiSetRequestedLevel(int32_t level);
// The active level becomes the requested level, or the tool's level when
// that is lower.
void ApiInitActiveLevel(int32_t tool_level);

// Counts of the active level: status low (which 0) or high (1); capability
// low (0), high (1) or the number of special IDs (2). 0 for another `which`.
int32_t ApiGetStatusCount(int which);
int32_t ApiGetCapabilityCount(int which);
// Rows under the active level's counts; null when the code or ID has none.
const ApiStatusEntry* ApiFindStatusEntry(uint32_t code);
const ApiCapabilityEntry* ApiFindCapabilityEntry(uint32_t id);

// --- Masks -------------------------------------------------------------------

// Which fixed mask: capability IDs or status codes.
enum ApiMaskKind : int { kApiKindCapability = 0, kApiKindStatus = 1 };

// The fixed masks of what the module ever offers: status codes (kind
// nonzero) or capability IDs (kind 0), written into `out`.
void ApiGetStaticMask(int kind, uint8_t out[kApiMaskBytes]);
// Rebuilds both supported masks for the active level: a number is in when
// the static mask has it and the level shows an enabled row for it.
void ApiBuildSupportedMasks();
// The same for the requested level, as an enable does (the active level is
// left as it is).
void ApiBuildSupportedMasksForRequestedLevel();
// Kind 1: the status mask's bit. Kind 0: true for a special capability ID,
// else the capability mask's bit. Numbers outside 1-512 are not supported.
bool ApiIsCodeSupported(int kind, uint32_t number);
// A copy of the supported mask of the kind.
void ApiCopySupportedMask(int kind, uint8_t out[kApiMaskBytes]);

inline bool ApiMaskHas(const uint8_t* mask, uint32_t n) {
  return n >= 1 && n <= kApiMaskLast && (mask[(n - 1) / 8] & (0x80u >> ((n - 1) % 8))) != 0;
}
inline void ApiMaskSet(uint8_t* mask, uint32_t n) {
  if (n >= 1 && n <= kApiMaskLast)
    mask[(n - 1) / 8] |= static_cast<uint8_t>(0x80u >> ((n - 1) % 8));
}

// --- Load-share marks ----------------------------------------------------------

inline constexpr size_t kApiLoadShareModeCount = 6;
// Marks entry `i` of the load-share mode table; a mark stays for the life
// of the module.
void ApiSetLoadShareMark(size_t i);
bool ApiIsLoadShareMarked(size_t i);

// Back to the module's start: requested 16, active 3, masks and marks empty
// (module attach; tests between cases).
void ApiResetLevelState();

#endif  // EXCLUDE_DRIVER_API_LEVELS_H_
