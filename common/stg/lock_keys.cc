#include "common/stg/lock_keys.h"

#include <algorithm>

#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

// Command 312: the lock-value settings and the settings whose values they
// keep.
struct LockValue {
  uint32_t lock_value_id;
  uint32_t source_id;
};
constexpr LockValue kLockValues[] = {
    {kStgIdLock001Info, kStgIdDefaultSource},         {kStgIdLock002Info, kStgIdTdmMediaType},
    {kStgIdLock003Info, kStgIdNUPPOSTKind},           {kStgIdLock006Info, kStgIdPrnMethod},
    {kStgIdLock007Info, kStgIdLockDstResolutionBoth}, {kStgIdLock008Info, kStgIdColor},
};

}  // namespace

uint32_t StgFindLockKeySetting(uint32_t code) {
  if (code < kStgFirstLockKeyCode || code > kStgLastLockKeyCode) return 0;
  const StgLockKey* end = kStgLockKeys + kStgLockKeyCount;
  const StgLockKey* row = std::lower_bound(
      kStgLockKeys, end, code,
      [](const StgLockKey& key, uint32_t c) { return static_cast<uint32_t>(key.code) < c; });
  if (row == end || static_cast<uint32_t>(row->code) != code) return 0;
  return static_cast<uint32_t>(row->setting_id);
}

int StgLocksCommand(StgContext* ctx, uint16_t code, void* /*data*/, size_t /*row*/) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  if (code == kStgCommandCopyLockValues) {
    for (const LockValue& v : kLockValues)
      StgSetValue(ctx, v.lock_value_id, StgGetValue(ctx, v.source_id));
    return 1;
  }
  const uint32_t id = StgFindLockKeySetting(code);
  if (id == 0 || !StgIsDefaultLocked(ctx)) return 0;
  // The defaults copy's pointer slots are not the context's tables: a
  // reset there would share (and later free) another block's table.
  if (StgIsPointerSetting(id) || ctx->ws == nullptr || ctx->ws->defaults == nullptr) return 1;
  // No stored defaults were read: the empty copy is no default (it would
  // turn dmDefaultSource 7 into 0), so the setting keeps its value.
  if (!ctx->ws->defaults_filled) return 1;
  // Texts read as the address of the defaults copy's member, which the
  // write copies.
  StgSetValue(ctx, id, StgGetDefaultsValue(ctx, id));
  return 1;
}
