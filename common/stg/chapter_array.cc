/*
 * Sizes the chapter array from the wdmChapterMax setting and replaces a missing or too small one
 * with a larger zero-filled block.
 */
#include "common/stg/chapter_array.h"

#include <cstring>

#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"

uint32_t StgChapterEntriesWanted(const StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 1;
  // Read as signed: 4 gives 5 entries, while -1 and 65536 both give 1.
  const auto max = static_cast<int64_t>(StgGetValue(ctx, kStgIdChapterMax));
  if (max < 0 || max > kStgChapterMaxLimit) return 1;
  return static_cast<uint32_t>(max) + 1;
}

BOOL StgReserveChapterArray(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  StgWorkspace* ws = ctx->ws;
  const uint32_t wanted = StgChapterEntriesWanted(ctx);
  if (ws->chapter_array != nullptr && ws->chapter_capacity >= wanted) return TRUE;
  void* grown = StgAllocZero(size_t{wanted} * kStgChapterEntrySize);
  if (grown == nullptr) return FALSE;
  // The old capacity is below the wanted one here, so the copy fits the new block.
  if (ws->chapter_array != nullptr) {
    std::memcpy(grown, ws->chapter_array, size_t{ws->chapter_capacity} * kStgChapterEntrySize);
    StgFreeMem(ws->chapter_array);
  }
  ws->chapter_array = grown;
  ws->chapter_capacity = wanted;
  return TRUE;
}
