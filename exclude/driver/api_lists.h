// The fixed lists the companion interface serves beside its level tables;
// their users give their meaning.
//
// The tray positions are one table: the 32 numbers status code 62 reads as
// its index-rotation list are the same tray positions status code 63
// reports, so both read kApiTrayPositions.
//
// Thread safety: constant data (the load-share marks are in api_levels.h).
#ifndef EXCLUDE_DRIVER_API_LISTS_H_
#define EXCLUDE_DRIVER_API_LISTS_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/setting_ids.h"
#include "exclude/driver/api_levels.h"

// Watermark kinds a tool may choose (values of tdmWmKind); 128 only when
// the model INI's flag word has bit 1.
inline constexpr int32_t kApiWatermarkKinds[] = {1, 2, 3, 128};

struct ApiWatermarkColour {
  uint8_t index, red, green, blue;
};
inline constexpr ApiWatermarkColour kApiWatermarkColours[] = {
    {0, 0, 0, 0},     {1, 255, 0, 0},   {2, 0, 255, 0},   {3, 0, 0, 255},
    {4, 0, 255, 255}, {5, 255, 0, 255}, {6, 255, 255, 0},
};

// Load-share modes: the mode value a tool sees and the option kind that
// selects one option key of tdmLoadShare; the marks live in api_levels.h.
struct ApiLoadShareMode {
  uint32_t value;
  uint32_t kind;
  uint32_t option_key;
};
inline constexpr ApiLoadShareMode kApiLoadShareModes[kApiLoadShareModeCount] = {
    {0, 0, 2669}, {0, 16, 2672}, {1, 1, 2670}, {1, 17, 2673}, {2, 2, 2671}, {3, 18, 2674},
};

// Tray positions by index (0: no tray at that position).
inline constexpr int32_t kApiTrayPositions[32] = {
    1,   3,   2,   256, 261, 262, 263, 0, 0, 0,  0, 0, 0, 298, 295, 296,
    287, 288, 289, 290, 0,   0,   0,   0, 0, 11, 0, 4, 4, 286, 0,   0,
};

// The lists with their counts.
template <typename T, size_t N>
constexpr size_t ApiListCount(const T (&)[N]) {
  return N;
}

#endif  // EXCLUDE_DRIVER_API_LISTS_H_
