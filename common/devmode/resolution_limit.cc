/*
 * Decides whether the current paper, in dots at the current resolution, is too large, and returns
 * the resolution to drop to, or 0 when no limit applies. Both public wrappers pass through
 * DscResolutionPaperLimit into Limit, which applies the lock, refreshes the resolution and dot
 * fields in the live block, measures them and lets the lock adjust the answer. The measuring
 * helpers only read those dot fields, so the refresh has to come first. Limit writes to the
 * context in both modes; check mode differs in the StgNoTrace scope and in the lock comparison.
 */
#include "common/devmode/resolution_limit.h"

#include <memory>
#include <new>

#include "common/devmode/derived_settings.h"
#include "common/dsc/capabilities.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

constexpr uint32_t kScaleTypeFit = 2;
constexpr uint32_t kScaleTypeSame = 1;
constexpr uint32_t kNupPoster = 9;
constexpr uint32_t kNupPosterBase = 0x8000;

int32_t Get(const StgContext* ctx, uint32_t id) {
  return static_cast<int32_t>(StgGetValue(ctx, id));
}

bool Within(int32_t width, int32_t length, int32_t limit) {
  return width <= limit && length <= limit;
}

uint16_t Limit(StgContext* ctx, int which, int mode) {
  const uint32_t working = which == 0 ? kStgIdPrintQuality : kStgIdDstResolutionW;
  // 1. The administrator lock pins the resolution. A locked code without a
  // table row names no resolution: counted as no lock rather than writing
  // an undefined one.
  bool locked = false;
  int32_t lx = 0, old = 0;
  if (StgIsResolutionLocked(ctx)) {
    const auto code = static_cast<uint32_t>(Get(ctx, kStgIdLockDstResolutionBoth));
    if (const StgResolution* row = DscFindResolutionEntry(code)) {
      locked = true;
      lx = row->x_dpi;
      // Read before the overwrite below: the final lock adjustment compares the limit with the
      // resolution that was in force before the lock.
      old = Get(ctx, working);
      StgSetValue(ctx, working, static_cast<uint32_t>(lx));
    }
  }
  // 2. Bring resolution and paper dots up to date.
  DEVMODEW* live = reinterpret_cast<DEVMODEW*>(ctx->block->bytes);
  if (which != 0)
    StgSyncResolutionFromDst(live, ctx);
  else
    StgSyncResolutionFromQuality(live, ctx);
  // Both bits must be set; with only one, the dots come from the paper size ID instead.
  const DWORD both = DM_PAPERLENGTH | DM_PAPERWIDTH;
  if (which == 0 && (live->dmFields & both) == both)
    StgComputeSourcePaperDots(live, ctx);
  else
    StgSetSourcePaperUnrotated(static_cast<uint32_t>(Get(ctx, kStgIdPaperSize)), kStgIdPaperSize,
                               ctx, live);
  StgSetOutputPaperUnrotated(static_cast<uint32_t>(Get(ctx, kStgIdOutPaperSize)),
                             kStgIdOutPaperSize, ctx, live);
  // 3. Measure.
  bool ok = true;
  // At or below the fallback resolution nothing is measured, as there is nothing lower to fall
  // back to, and the answer stays 0 unless the lock changes it.
  if (Get(ctx, kStgIdPrintQuality) > static_cast<int32_t>(kDscFallbackResolution)) {
    const uint32_t load_share = static_cast<uint32_t>(Get(ctx, kStgIdLoadShare)) & 0xff;
    if (load_share <= 2) {
      if (static_cast<uint32_t>(Get(ctx, kStgIdOutPaperSize)) == kStgPaperSameAsSource)
        ok = Within(Get(ctx, kStgIdSrcPaperWidthDot), Get(ctx, kStgIdSrcPaperLengthDot),
                    kDscLoadShareLimitDots);
      else
        ok = DscFitsOutputPaper(ctx, kDscLoadShareLimitDots) != 0;
    } else {
      // Here the output sheet and the scaled source must both fit.
      ok = DscFitsOutputPaper(ctx, kDscOtherLimitDots) != 0 &&
           DscFitsScaledSourcePaper(ctx, kDscOtherLimitDots) != 0;
    }
  }
  int32_t limit = ok ? 0 : static_cast<int32_t>(kDscFallbackResolution);
  // 5. Under the lock the locked resolution decides.
  if (locked) limit = DscAdjustLimitForLock(limit, old, lx, mode);
  return static_cast<uint16_t>(limit);
}

}  // namespace

int32_t DscAdjustLimitForLock(int32_t limit, int32_t old, int32_t locked_x, int mode) {
  // With limit 600 and old 300, check mode returns 0, but apply mode goes on, since only equality
  // ends it there; locked_x 1200 then gives 600.
  if (mode == kDscLimitCheck ? old <= limit : old == limit) return 0;
  return locked_x < limit ? locked_x : limit;
}

int DscFitsOutputPaper(const StgContext* ctx, int32_t limit) {
  // Zero here means "does not fit", whereas zero from DscResolutionPaperLimit means "no limit".
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  return Within(Get(ctx, kStgIdDstPaperWidthDot), Get(ctx, kStgIdDstPaperLengthDot), limit) ? 1 : 0;
}

int DscFitsScaledSourcePaper(const StgContext* ctx, int32_t limit) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  // 64-bit products: a scale or N-up factor from outside cannot wrap.
  int64_t w = Get(ctx, kStgIdSrcPaperWidthDot);
  int64_t h = Get(ctx, kStgIdSrcPaperLengthDot);
  const auto scale_type = static_cast<uint32_t>(Get(ctx, kStgIdScaleType));
  // Scaling takes precedence over poster enlargement; the fit type skips the percentages but can
  // still reach the poster branch.
  if (Get(ctx, kStgIdFuncSelectScale) != 0 && scale_type != kScaleTypeFit) {
    const int64_t sh = Get(ctx, kStgIdScaleH);
    const int64_t sv = scale_type == kScaleTypeSame ? sh : Get(ctx, kStgIdScaleV);
    // Multiplying first keeps precision, and the division truncates: 7016 dots at 141 percent give
    // 9892.
    w = w * sh / 100;
    h = h * sv / 100;
  } else if (Get(ctx, kStgIdFuncSelectNup) != 0 &&
             static_cast<uint32_t>(Get(ctx, kStgIdNUPPOSTKind)) == kNupPoster &&
             static_cast<uint32_t>(Get(ctx, kStgIdTdmNUPType)) > kNupPosterBase) {
    const int64_t n = static_cast<uint32_t>(Get(ctx, kStgIdTdmNUPType)) - kNupPosterBase;
    // A factor of 1 doubles only the shorter side, so 4960 x 7016 becomes 9920 x 7016; 0x8002
    // gives 2 and doubles both.
    if (n == 1) {
      if (w < h)
        w *= 2;
      else
        h *= 2;
    } else {
      w *= n;
      h *= n;
    }
  }
  return w <= limit && h <= limit ? 1 : 0;
}

uint16_t DscResolutionPaperLimit(StgContext* ctx, int which, int mode) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  if (mode == kDscLimitCheck) {
    StgNoTrace no_trace(ctx);
    return Limit(ctx, which, mode);
  }
  return Limit(ctx, which, mode);
}

uint16_t DscApplyResolutionPaperLimit(StgContext* ctx, int which) {
  return DscResolutionPaperLimit(ctx, which, kDscLimitApply);
}

uint16_t DscCheckResolutionPaperLimit(StgContext* ctx, int which) {
  return DscResolutionPaperLimit(ctx, which, kDscLimitCheck);
}
