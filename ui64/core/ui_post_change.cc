/*
 * Sends a post-change kind on as a paper change, a pending flag or a notification of the setting
 * groups.
 */
#include "ui64/core/ui_post_change.h"

#include "common/stg/group_handlers.h"
#include "common/stg/snapshots.h"
#include "common/stg/units.h"

void UiRunPostChangeAction(StgContext* ctx, int32_t kind) {
  if (ctx == nullptr) return;
  // The high half is dropped: 0x00010002 runs as kind 2.
  const uint16_t step = static_cast<uint16_t>(kind & 0xffff);
  switch (step) {
    case 1:
    case 3:
    case 4:
      StgApplyPaperChange(ctx, step);
      break;
    case 2:
      StgAddPendingFlags(ctx, kUiDerivedUpdateFlag);
      break;
    default:
      StgNotifySettingChanged(ctx, step);
      break;
  }
}
