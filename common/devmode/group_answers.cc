#include "common/devmode/group_answers.h"

#include <algorithm>
#include <cstdint>

#include "common/devmode/chapter_row.h"
#include "common/devmode/color_matching_list.h"
#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/group_rows.h"
#include "common/env/free_sizes.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/group_rows.h"
#include "common/stg/lock_keys.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"

namespace {

// Commands 111-124; events 15, 16, 36, 56 and 58.
constexpr StgGroupHandler kColorMatchingRow = {0, nullptr, StgColorMatchingCommand,
                                               StgAnswerNoControlEvent, StgColorMatchingNotify};

// Row 4's events: the module's own chapter-list handler when it has one.
int ChapterRowNotify(StgContext* ctx, uint32_t event, void* arg, void* data) {
  const StgModuleOps& ops = StgGetModuleOps();
  if (ops.chapter_list_event != nullptr) return ops.chapter_list_event(ctx, event, arg, data);
  return StgChapterNotify(ctx, event, arg, data);
}

const StgGroupHandler kRows[kStgGroupHandlerCount] = {
    StgMakeGroupRow(0),                                                         // presets
    {0, nullptr, StgStampsCommand, StgAnswerNoControlEvent, StgAnswerNoEvent},  // stamps: 327
    kColorMatchingRow,                        // colour-matching profiles: commands 111-124
    StgMakeGroupRow(0, StgCustomSizeNotify),  // custom paper size: events 38-47, 51, 55
    {8, nullptr, StgChapterMediaCommand, StgAnswerNoControlEvent,
     ChapterRowNotify},                      // covers and chapters: commands 303-307
    StgMakeGroupRow(0),                      // installable options
    StgMakeGroupRow(0, StgFontSubstNotify),  // TrueType substitution: event 3
    StgMakeGroupRow(0),                      // settings summary
    {0, nullptr, StgLocksCommand, StgAnswerNoControlEvent,
     StgLocksNotify},  // locks: commands 312, 10000-11976; events 59, 60
    {0, nullptr, StgPrintTypeCommand, StgAnswerNoControlEvent,
     StgPrintTypeNotify},  // print type: command 901; events 17, 21, 30, 32, 34, 35, 54, 66, 67
};

}  // namespace

const StgGroupHandler* StgGetGroupAnswerRows() { return kRows; }
