/*
 * Lists a context's resolutions as pairs by calling DscListResolutions in mode 0.
 */
#include "common/dsc/capabilities.h"
#include "ui64/setup/inst_services.h"

namespace {
constexpr int kPairMode = 0;
}  // namespace

int InstListResolutionPairs(StgContext* ctx, int32_t* pairs) {
  return DscListResolutions(ctx, pairs, kPairMode);
}
