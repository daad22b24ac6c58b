// The capability answers that list what the printer's stores hold: stamps
// (32, 33), presets (85, 86), quality sets (271, 272) and the colour-matching
// modes with the user's colour profiles (281, 282), and the two helpers
// that read the colour-profile list through the list requests.
//
// Stamps and quality sets are loaded into the settings to read their
// values, inside a settings change that is rolled back; reading a profile's
// name selects its entry, which is also rolled back. The settings, the
// change marks, the modified flag and the pending word are as they were
// after each query.
//
// Thread safety: the context's thread, inside the caller's hold of the
// machine-wide mutex.
#ifndef EXCLUDE_CAPS_API_CAP_STORES_H_
#define EXCLUDE_CAPS_API_CAP_STORES_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// Entries of the colour-profile list: 0 when the request fails.
int32_t ApiGetColourProfileCount(StgContext* ctx);
// Selects profile `index` and copies its name into `name` (capacity
// characters, terminated). 1 when read, else 0.
int ApiGetColourProfileName(StgContext* ctx, int32_t index, WCHAR* name, size_t capacity);

// 256, then tdmWmID + 1 of every stored stamp; 0 without watermarks.
int32_t ApiCapStamps(StgContext* ctx, uint32_t id, void* out);
// An empty name, then the text or image name of every stored stamp.
int32_t ApiCapStampNames(StgContext* ctx, uint32_t id, void* out);
// Presets 1..count, and their names.
int32_t ApiCapPresets(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapPresetNames(StgContext* ctx, uint32_t id, void* out);
// 160, then tdmUserPrintMacro of every quality set; and their names.
int32_t ApiCapQualitySets(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapQualitySetNames(StgContext* ctx, uint32_t id, void* out);
// Colour-matching modes (tdmAdjustMode off), then 200 + n per profile; and
// their names.
int32_t ApiCapMatchingModes(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapMatchingModeNames(StgContext* ctx, uint32_t id, void* out);

#endif  // EXCLUDE_CAPS_API_CAP_STORES_H_
