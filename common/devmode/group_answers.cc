#include "common/devmode/group_answers.h"

#include <algorithm>
#include <cstdint>

#include "common/devmode/chapter_row.h"
#include "common/devmode/color_matching_list.h"
#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/env/free_sizes.h"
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

namespace {

// Commands 111-124; events 15, 16, 36, 56 and 58.
constexpr StgGroupHandler kColorMatchingRow = {0, nullptr, StgColorMatchingCommand,
                                               StgAnswerNoDialog, StgColorMatchingNotify};

const StgGroupHandler kRows[kStgGroupHandlerCount] = {
    StgMakeGroupRow(0),                              // presets
    StgMakeGroupRow(0),                              // stamps and watermarks: command 327
    kColorMatchingRow,                               // colour-matching profiles: commands 111-124
    StgMakeGroupRow(0, StgCustomSizeNotify),         // custom paper size: events 38-47, 51, 55
    StgMakeGroupRow(8, StgChapterNotify),            // covers and chapters: commands 303-307
    StgMakeGroupRow(0),                              // installable options
    StgMakeGroupRow(0),                              // TrueType substitution: event 3
    StgMakeGroupRow(0),                              // settings summary
    StgMakeGroupRow(0),                              // locks: command 312; events 59, 60
    StgMakeGroupRow(0, StgAnswerMergeQualityEvent),  // print type: command 901; events 17...
};

}  // namespace

const StgGroupHandler* StgGetGroupAnswerRows() { return kRows; }
