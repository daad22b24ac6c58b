#include "common/env/font_tables.h"
#include "common/stg/item_table.h"
#include "platform/base/wstr.h"
#include "platform/system/environment.h"
#include "ui64/entry/ui_call_record.h"
#include "ui64/entry/ui_context.h"
#include "ui64/setup/inst_services.h"

namespace {

BOOL Answer(BOOL UiCallRecord::*answer, BOOL fixed) {
  return UiRecordedAnswer(answer).value_or(fixed);
}

}  // namespace

BOOL InstIsServedPrinter(HANDLE, LPCWSTR) {
  UiNoteCall("InstIsServedPrinter -> 0");
  return FALSE;
}

BOOL InstClearServerSaveInformation(StgContext*) {
  UiNoteCall("InstClearServerSaveInformation -> 0");
  return FALSE;
}

BOOL InstSaveItemUnderAltKey(HANDLE, StgContext*, const StgItemRow* entry) {
  const BOOL answer = Answer(&UiCallRecord::save_under_alt_key, FALSE);
  UiNoteCall("InstSaveItemUnderAltKey id=%llu -> %d",
             entry != nullptr ? static_cast<unsigned long long>(entry->id) : 0ULL, answer);
  return answer;
}

int InstSyncServerConfig(StgContext*) {
  UiNoteCall("InstSyncServerConfig -> 1");
  return 1;
}

int InstSyncServerConfigEx(StgContext*) {
  UiNoteCall("InstSyncServerConfigEx -> 1");
  return 1;
}

LRESULT DlgPaintTrayPaperLabel(StgContext*, const StgDialogDef* page, const StgControlDef* control,
                               UINT message, uint32_t tray_index) {
  UiNoteCall("DlgPaintTrayPaperLabel page=%u control=%u message=%u tray=%u -> 0",
             page != nullptr ? page->id : 0u, control != nullptr ? control->control_id : 0u,
             message, tray_index);
  return 0;
}

void InstJobControlSyncItems(StgContext*, uint32_t mask) {
  UiNoteCall("InstJobControlSyncItems mask=%u", mask);
}

BOOL InstRunPresetRefresh(StgContext*, int occasion) {
  UiNoteCall("InstRunPresetRefresh occasion=%d", occasion);
  return TRUE;
}
