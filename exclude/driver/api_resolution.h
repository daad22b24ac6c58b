// Resolution steps of the companion interface: which form the printer's
// resolution setting takes, the description actions of the combined
// resolution, and the fine-resolution fallback of machine 130.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_DRIVER_API_RESOLUTION_H_
#define EXCLUDE_DRIVER_API_RESOLUTION_H_

#include <cstdint>

struct StgContext;

// The form of tdmDstResolutionW (38): 0 when its node is a list with
// options, 1 when its node is a numeric range and the setting is nonzero,
// -1 otherwise (no node, an empty list, a zero numeric value, another kind).
int ApiGetResolutionForm(StgContext* ctx);

// wdmCtrlWorkPrompt set to 1 while the action list of the
// tdmDstResolutionBoth (152) node runs, then 0 again.
void ApiApplyResolutionActions(StgContext* ctx);

// The machine whose fine resolution has a page-size limit, and the limit in
// dots.
inline constexpr uint32_t kApiFineLimitMachine = 130;
inline constexpr int32_t kApiFineLimitDots = 30708;

// Re-derives the resolutions and the source and output paper dots from the
// live settings, then: 1 when dmPrintQuality is 600, or when the output
// paper and the (scaled) source paper both stay within kApiFineLimitDots;
// else 0. The derived settings keep their new values.
int ApiFitsFineResolution(StgContext* ctx);
// Only for tdmMachineID 130: 1 when the page does not fit at the fine
// resolution, or when two-sided printing on a duplex unit with the memory
// size m (160 with the CF unit supported and fitted, else 32) runs at
// tdmDstResolutionBoth 4; else 0.
int ApiNeedsFineResolutionFallback(StgContext* ctx);
// The fallback: 600 by 600 dpi, tdmDstResolutionBoth 3, and the public
// devmode fields refreshed.
void ApiApplyFineResolutionFallback(StgContext* ctx);

#endif  // EXCLUDE_DRIVER_API_RESOLUTION_H_
