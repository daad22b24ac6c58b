#include "ui64/entry/ui_pending.h"

#include "common/stg/item_table.h"
#include "ui64/entry/ui_call_record.h"

void UiRunPostChangeAction(StgContext*, int32_t kind) {
  UiNoteCall("UiRunPostChangeAction kind=%d", kind);
}

LONG UiCallCommonPropertySheet(HWND, void*, LPARAM, LONG*) {
  UiNoteCall("UiCallCommonPropertySheet -> -1");
  return -1;
}
