/*
 * Each scope makes its settings change in the constructor and undoes it in the destructor, so an
 * early return in the caller still undoes it.
 */
#include "exclude/caps/api_cap_scopes.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"

ApiAdjustModeOff::ApiAdjustModeOff(StgContext* ctx) : ctx_(ctx), no_trace_(ctx) {
  before_ = StgGetValue(ctx, kStgIdAdjustMode);
  // If the set is refused, changed_ stays false and the destructor writes nothing.
  if (before_ == 1) changed_ = StgSetValue(ctx, kStgIdAdjustMode, 0) != FALSE;
}

ApiAdjustModeOff::~ApiAdjustModeOff() {
  // Runs before no_trace_ is destroyed, so that member still covers this write.
  if (changed_) StgSetValue(ctx_, kStgIdAdjustMode, before_);
}

ApiRolledBackChange::ApiRolledBackChange(StgContext* ctx) : ctx_(ctx), no_trace_(ctx) {
  open_ = StgBeginChange(ctx) != -1;
}

ApiRolledBackChange::~ApiRolledBackChange() {
  if (open_) StgEndChange(ctx_, 1);
}

int32_t ApiPutValues(void* out, const std::vector<uint32_t>& values) {
  if (out != nullptr && !values.empty())
    std::memcpy(out, values.data(), values.size() * sizeof(uint32_t));
  return static_cast<int32_t>(std::min<size_t>(values.size(), INT32_MAX));
}
