#include "common/devmode/group_answers.h"

#include <algorithm>
#include <cstdint>

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/env/free_sizes.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"

namespace {

bool InchEntryActive(const StgContext* ctx) {
  return EnvIsCustomSizeWithUnit(ctx) && StgGetValue(ctx, kStgIdInputFreeSizeType) == 1;
}

// Devmode sides are signed: a negative side counts as none.
uint32_t Side(SHORT value) { return static_cast<uint32_t>(std::max<int32_t>(value, 0)); }
SHORT ToSide(uint32_t value) { return static_cast<SHORT>(std::min<uint32_t>(value, 0x7fff)); }

}  // namespace

int StgCustomSizeNotify(StgContext* ctx, uint32_t event, void* arg, void* /*data*/) {
  if (event == kStgEventMergePaper) {
    auto* record = static_cast<StgMergePaperRecord*>(arg);
    if (ctx != nullptr && ctx->block != nullptr && record != nullptr &&
        record->devmode != nullptr && InchEntryActive(ctx)) {
      StgSetValue(ctx, kStgIdPaperINCHLength, EnvMmToInch(Side(record->devmode->dmPaperLength)));
      StgSetValue(ctx, kStgIdPaperINCHWidth, EnvMmToInch(Side(record->devmode->dmPaperWidth)));
    }
    return 1;
  }
  if (event == kStgEventCustomPaperDims) {
    auto* record = static_cast<StgCustomPaperDimsEvent*>(arg);
    if (ctx != nullptr && ctx->block != nullptr && record != nullptr &&
        record->devmode != nullptr && InchEntryActive(ctx)) {
      const auto inches = [&](uint32_t id) {
        const auto v = static_cast<int64_t>(StgGetValue(ctx, id));
        return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, UINT32_MAX));
      };
      record->devmode->dmPaperLength = ToSide(EnvInchToMm(inches(kStgIdPaperINCHLength)));
      record->devmode->dmPaperWidth = ToSide(EnvInchToMm(inches(kStgIdPaperINCHWidth)));
      record->keep_devmode_dims = 1;
    }
    return 1;
  }
  return 0;
}

int StgChapterStoreNotify(StgContext* /*ctx*/, uint32_t event, void* arg, void* /*data*/) {
  if (event != kStgEventStoreRead && event != kStgEventStoreWrite) return 0;
  auto* record = static_cast<EnvStoreEntryEvent*>(arg);
  if (record == nullptr || record->entry == nullptr) return 0;
  const auto id = static_cast<uint32_t>(record->entry->id);
  // Only the chapter settings go through the group-claimed pass.
  record->answer = (id >= kStgIdChapterNum && id <= kStgIdChapterNum + 13) ? 0 : 1;
  return 1;
}

namespace {

const StgGroupHandler kRows[kStgGroupHandlerCount] = {
    StgMakeGroupRow(0),                              // presets
    StgMakeGroupRow(0),                              // stamps and watermarks: command 327
    StgMakeGroupRow(0),                              // colour-matching profiles: commands 111-124
    StgMakeGroupRow(0, StgCustomSizeNotify),         // custom paper size: events 38-47, 51, 55
    StgMakeGroupRow(8, StgChapterStoreNotify),       // covers and chapters: commands 303-307
    StgMakeGroupRow(0),                              // installable options
    StgMakeGroupRow(0),                              // TrueType substitution: event 3
    StgMakeGroupRow(0),                              // settings summary
    StgMakeGroupRow(0),                              // locks: command 312; events 59, 60
    StgMakeGroupRow(0, StgAnswerMergeQualityEvent),  // print type: command 901; events 17...
};

}  // namespace

const StgGroupHandler* StgGetGroupAnswerRows() { return kRows; }
