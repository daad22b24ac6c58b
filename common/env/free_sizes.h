// Custom paper sizes as the paper steps see them: the paper codes that
// stand for custom sizes and their record slots, the fixed sizes of the
// devmode (256) and of the print size (448) in the context's record cache,
// and the conversions between 0.01 inch and 0.1 mm.
//
// The records of the ten user sizes come from the private INI through the
// settings-file engine; until that is installed they stay as the context
// cleared them.
//
// Thread safety: a context is used by one thread at a time.
#ifndef COMMON_ENV_FREE_SIZES_H_
#define COMMON_ENV_FREE_SIZES_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// Ten user sizes; with the two fixed sizes twelve codes.
int EnvGetFreeSizeSlotCount(const StgContext* ctx);
int EnvGetFreeSizeCodeCount(const StgContext* ctx);
// 384 <= code <= 393.
bool EnvIsUserFreeSizeCode(uint32_t code);
// The code of `slot` among the first `rows` rows of the code table (0-9 ->
// 384-393, 10 -> 256, 11 -> 448); 0 when not found or rows <= slot.
uint32_t EnvFreeSizeSlotToCode(int slot, int rows, const StgContext* ctx);
// The slot of `code`; 0 when the code has none (the same as for 384).
int EnvFreeSizeCodeToSlot(uint32_t code, StgContext* ctx);

// For 256 and 448: fills record `slot` from settings 340-343 or 344-347 and
// the name from string 752 or 753 (UTF-16, 32 characters with terminator).
// Other codes and slots outside the cache do nothing.
void EnvCacheFixedFreeSize(StgContext* ctx, uint32_t code, int slot);

// Setting 8 is 256 and the display unit is not metric.
bool EnvIsCustomSizeWithUnit(const StgContext* ctx);

// 0.01 inch -> the smallest 0.1 mm that converts back to at least `value`.
uint32_t EnvInchToMm(uint32_t value);
// 0.1 mm -> 0.01 inch, truncated.
uint32_t EnvMmToInch(uint32_t value);


#endif  // COMMON_ENV_FREE_SIZES_H_
