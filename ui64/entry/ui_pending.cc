#include "ui64/entry/ui_pending.h"

#include "common/stg/item_table.h"
#include "ui64/entry/ui_call_record.h"

void UiRunPostChangeAction(StgContext*, int32_t kind) {
  UiNoteCall("UiRunPostChangeAction kind=%d", kind);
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

LONG UiCallCommonPropertySheet(HWND, void*, LPARAM, LONG*) {
  UiNoteCall("UiCallCommonPropertySheet -> -1");
  return -1;
}

int UiSendDocumentStrings(HANDLE, HDC) {
  UiNoteCall("UiSendDocumentStrings -> 0");
  return 0;
}
