/*
 * Takes a snapshot of a handle's live settings block and later puts chosen settings of it back.
 * Save copies the whole block into the copy that the handle's state holds. Restore decodes each
 * chosen row from that copy and writes the value through StgWriteMember, so it gives back whatever
 * the last save left there. The wipes clear secret settings out of block copies.
 */
#include "exclude/driver/api_quality.h"

#include <cstring>

#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_support.h"

namespace {

// Either bit is enough to select a row, since restore tests the masked state against zero.
constexpr uint64_t kQualityMarks = 0x30;

}  // namespace

int32_t ApiSaveQualityData(uint32_t handle) {
  StgContext* ctx = ApiHandleContext(handle);
  ApiDriverState* state = ApiHandleState(handle);
  if (ctx == nullptr || state == nullptr || state->quality_copy == nullptr || ctx->block == nullptr)
    return 0;
  std::memcpy(state->quality_copy, ctx->block, sizeof(StgSettingsBlock));
  // The copy never owns the context's heap tables.
  std::memset(state->quality_copy->bytes + kStgPointerSlotOffset, 0,
              kStgPointerSlotsEnd - kStgPointerSlotOffset);
  return 1;
}

int32_t ApiRestoreQualityData(uint32_t handle) {
  StgContext* ctx = ApiHandleContext(handle);
  ApiDriverState* state = ApiHandleState(handle);
  if (ctx == nullptr || state == nullptr || state->quality_copy == nullptr) return 0;
  const StgSettingsBlock* copy = state->quality_copy;
  for (uint16_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if ((row->state & kQualityMarks) == 0) continue;
    StgWriteMember(ctx, row, static_cast<uint64_t>(ApiDecodeQualityField(ctx, row, copy)));
  }
  // These rows are written whatever their marks; one that is also marked is written twice from the
  // same copy.
  for (uint32_t id : {kStgIdPrintMacro, kStgIdBalanceMacro, kStgIdUseUserMacro}) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, id);
    if (row != nullptr)
      StgWriteMember(ctx, row, static_cast<uint64_t>(ApiDecodeQualityField(ctx, row, copy)));
  }
  return 1;
}

void ApiWipeSecrets(const StgContext* ctx, StgSettingsBlock* block) {
  if (block != nullptr) ApiWipeSecretBytes(ctx, block->bytes, sizeof(block->bytes));
}

void ApiWipeSecretBytes(const StgContext* ctx, uint8_t* bytes, size_t size) {
  // Base 0, because the bytes begin where the settings block begins.
  StgWipeSecretBytes(ctx, bytes, size, 0);
}
