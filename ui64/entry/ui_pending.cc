#include "ui64/entry/ui_pending.h"

#include "common/stg/item_table.h"
#include "ui64/entry/ui_call_record.h"

int UiQueryControlHidden(StgContext*, const DscNode*, uint32_t control_id) {
  UiNoteCall("UiQueryControlHidden control=%u", control_id);
  return 0;
}

int UiDrawPictureLayer(StgContext*, void*, const RECT* rect, uint32_t picture_id, uint32_t flags) {
  if (rect == nullptr) {
    UiNoteCall("UiDrawPictureLayer id=%u flags=0x%x", picture_id, flags);
  } else {
    UiNoteCall("UiDrawPictureLayer id=%u flags=0x%x rect=%d,%d,%d,%d", picture_id, flags,
               rect->left, rect->top, rect->right, rect->bottom);
  }
  return 0;
}

int UiIsControlLocked(StgContext*, const StgControlDef* control) {
  const UiCallRecord* record = UiGetCallRecord();
  const int locked = record != nullptr ? record->control_locked : 0;
  UiNoteCall("UiIsControlLocked control=%u -> %d", control != nullptr ? control->control_id : 0u,
             locked);
  return locked;
}
