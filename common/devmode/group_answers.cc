#include "common/devmode/group_answers.h"

#include <algorithm>
#include <cstdint>

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/group_rows.h"
#include "common/env/free_sizes.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/group_rows.h"
#include "common/stg/lock_keys.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"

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
    StgMakeGroupRow(0),                                                   // presets
    {0, nullptr, StgStampsCommand, StgAnswerNoDialog, StgAnswerNoEvent},  // stamps: 327
    StgMakeGroupRow(0),                       // colour-matching profiles: commands 111-124
    StgMakeGroupRow(0, StgCustomSizeNotify),  // custom paper size: events 38-47, 51, 55
    {8, nullptr, StgChapterMediaCommand, StgAnswerNoDialog,
     StgChapterStoreNotify},                 // covers and chapters: commands 303-307
    StgMakeGroupRow(0),                      // installable options
    StgMakeGroupRow(0, StgFontSubstNotify),  // TrueType substitution: event 3
    StgMakeGroupRow(0),                      // settings summary
    {0, nullptr, StgLocksCommand, StgAnswerNoDialog,
     StgAnswerNoEvent},  // locks: commands 312, 10000-11976; events 59, 60
    {0, nullptr, StgPrintTypeCommand, StgAnswerNoDialog,
     StgPrintTypeNotify},  // print type: command 901; events 17, 21, 30, 32, 54, 66, 67
};

}  // namespace

const StgGroupHandler* StgGetGroupAnswerRows() { return kRows; }
