// The resolution-versus-paper rule: above 600 dpi the printer takes a page
// only up to a size in device dots. Decides whether the current paper at
// the current resolution stays within it and, if not, names the resolution
// to fall back to.
//
// The rule re-derives the resolution and paper dot settings before it
// measures (and, under the administrator resolution lock, writes the locked
// resolution into the working setting). In check mode the settings keep
// those values but the rows' change marks, the modified flag and the
// pending word are as before.
//
// Thread safety: per context, one thread at a time.
#ifndef COMMON_DEVMODE_RESOLUTION_LIMIT_H_
#define COMMON_DEVMODE_RESOLUTION_LIMIT_H_

#include <cstdint>

#include "common/stg/context.h"

// Limits in dots: load share 0-2 against one side's dots, any other load
// share against the destination and a scaled source.
inline constexpr int32_t kDscLoadShareLimitDots = 32124;
inline constexpr int32_t kDscOtherLimitDots = 30708;
inline constexpr uint32_t kDscFallbackResolution = 600;

// Working setting: which 0 dmPrintQuality (14), else tdmDstResolutionW (38).
inline constexpr int kDscLimitApply = 0;
inline constexpr int kDscLimitCheck = 1;

// 0 when the resolution may stay, else the resolution to use. A locked
// resolution code without a resolution-table row counts as no lock.
uint16_t DscResolutionPaperLimit(StgContext* ctx, int which, int mode);
uint16_t DscApplyResolutionPaperLimit(StgContext* ctx, int which);
uint16_t DscCheckResolutionPaperLimit(StgContext* ctx, int which);

// The last step under the resolution lock: `old` the working setting before
// the locked x resolution `locked_x` was written. Check mode: 0 when old <=
// limit; apply mode: 0 when old == limit; otherwise the smaller of limit and
// locked_x when locked_x is below it, else limit.
int32_t DscAdjustLimitForLock(int32_t limit, int32_t old, int32_t locked_x, int mode);

// The measures of the rule on the dot settings as they stand (nothing is
// re-derived or written). The output paper: both destination sides within
// `limit`. The scaled source: source sides scaled by the scale settings or
// the poster N-up factor, both at most `limit`.
int DscFitsOutputPaper(const StgContext* ctx, int32_t limit);
int DscFitsScaledSourcePaper(const StgContext* ctx, int32_t limit);

#endif  // COMMON_DEVMODE_RESOLUTION_LIMIT_H_
