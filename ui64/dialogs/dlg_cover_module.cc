#include "ui64/dialogs/dlg_cover_module.h"

#include "common/devmode/group_answers.h"
#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"

int DlgCoverModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data) {
  auto* block = static_cast<DlgCoverBlock*>(data);
  switch (event) {
    case kStgEventCreate:
      if (block != nullptr) block->saved_chapters = nullptr;
      return 0;
    case kStgEventRelease:
      if (block != nullptr) {
        StgFreeMem(block->saved_chapters);
        block->saved_chapters = nullptr;
      }
      return 0;
    default:
      break;
  }
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupChapters];
  return library.notify != nullptr ? library.notify(ctx, event, arg, data) : 0;
}
