/*
 * Works out how a printer's resolution setting is offered and moves one machine model from its
 * fine resolution down to 600 dpi when a job cannot use it. The need test runs the fit test, which
 * first brings the live devmode's resolution and paper dots up to date and then measures them
 * against the dot limit. Applying the fallback is a separate call, left to whoever asked. All of
 * it works directly on the context's live block.
 */
#include "exclude/driver/api_resolution.h"

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/resolution_limit.h"
#include "common/dsc/capabilities.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/win_types.h"

namespace {

constexpr uint32_t kFineFallbackDpi = 600;
constexpr uint64_t kFallbackResolutionBoth = 3;
constexpr uint64_t kFineResolutionBoth = 4;
// tdmPrinterMemory that goes with the CF unit, and without it.
constexpr uint64_t kMemoryWithCfUnit = 160;
constexpr uint64_t kMemoryWithoutCfUnit = 32;
// The refresh mode the status calls use for the public fields.
constexpr int kRefreshMode = 3;

DEVMODEW* Live(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

}  // namespace

int ApiGetResolutionForm(StgContext* ctx) {
  if (ctx == nullptr) return -1;
  if (DscFindNode(kStgIdDstResolutionW, ctx) == nullptr) return -1;
  const uint16_t kind = DscGetNodeKind(kStgIdDstResolutionW, ctx);
  // The pick-one kind is tested as a bit, so other bits may be set beside it; the numeric kind
  // further down must match exactly.
  if ((kind & kDscKindPickOne) != 0)
    return DscCountNodeOptions(kStgIdDstResolutionW, ctx) > 0 ? 0 : -1;
  if (kind == kDscKindNumeric && StgGetValue(ctx, kStgIdDstResolutionW) != 0) return 1;
  return -1;
}

void ApiApplyResolutionActions(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  StgSetValue(ctx, kStgIdCtrlWorkPrompt, 1);
  StgApplyNodeAction(ctx, kStgIdDstResolutionBoth);
  StgSetValue(ctx, kStgIdCtrlWorkPrompt, 0);
}

int ApiFitsFineResolution(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  DEVMODEW* live = Live(ctx);
  // Read before the sync is handed the devmode, so the choice of paper path rests on the flags as
  // they stood on entry.
  const DWORD fields = live->dmFields;
  StgSyncResolutionFromDst(live, ctx);
  // Both bits are required; with just one of them set, the paper-size setting decides.
  if ((fields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) == (DM_PAPERLENGTH | DM_PAPERWIDTH)) {
    StgComputeSourcePaperDots(live, ctx);
  } else {
    StgSetSourcePaperUnrotated(static_cast<uint32_t>(StgGetValue(ctx, kStgIdPaperSize)),
                               kStgIdPaperSize, ctx, live);
  }
  StgSetOutputPaperUnrotated(static_cast<uint32_t>(StgGetValue(ctx, kStgIdOutPaperSize)),
                             kStgIdOutPaperSize, ctx, live);
  // 600 is the resolution the fallback itself sets, so at that value the page limit is not tested.
  if (live->dmPrintQuality == static_cast<short>(kFineFallbackDpi)) return 1;
  return DscFitsOutputPaper(ctx, kApiFineLimitDots) != 0 &&
                 DscFitsScaledSourcePaper(ctx, kApiFineLimitDots) != 0
             ? 1
             : 0;
}

int ApiNeedsFineResolutionFallback(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  if (StgGetValue(ctx, kStgIdMachineID) != kApiFineLimitMachine) return 0;
  const bool cf_unit = StgGetValue(ctx, kStgIdOutOptionSupportCFUnit) != 0 &&
                       StgGetValue(ctx, kStgIdOutputOptionTypeCFUnit) != 0;
  const uint64_t memory = cf_unit ? kMemoryWithCfUnit : kMemoryWithoutCfUnit;
  // The fit test comes first and updates the derived settings even when the duplex test below
  // gives the answer.
  if (ApiFitsFineResolution(ctx) == 0) return 1;
  return DscHasDuplexUnit(ctx) != 0 && StgGetValue(ctx, kStgIdFuncSelectDuplex) != 0 &&
                 StgGetValue(ctx, kStgIdPrinterMemory) == memory &&
                 StgGetValue(ctx, kStgIdDstResolutionBoth) == kFineResolutionBoth
             ? 1
             : 0;
}

void ApiApplyFineResolutionFallback(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  StgSetValue(ctx, kStgIdDstResolutionW, kFineFallbackDpi);
  StgSetValue(ctx, kStgIdDstResolutionH, kFineFallbackDpi);
  StgSetValue(ctx, kStgIdDstResolutionBoth, kFallbackResolutionBoth);
  // Comes last, so that the refresh sees the three new values.
  StgRefreshPublicFields(Live(ctx), ctx, kRefreshMode);
}
