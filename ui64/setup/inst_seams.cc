/*
 * Answers printer-setup calls with fixed results and notes each one in the UI call record.
 * InstSaveItemUnderAltKey takes its answer through Answer, so an installed record can replace it,
 * while InstGetBidiExFlag and InstWriteSettingToPrinterData return constants.
 */
#include "common/env/font_tables.h"
#include "common/stg/item_table.h"
#include "platform/base/wstr.h"
#include "platform/system/environment.h"
#include "platform/user/window.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"

namespace {

// `fixed` counts only when the record holds no answer: a recorded FALSE still wins over a fixed
// TRUE.
BOOL Answer(BOOL UiCallRecord::*answer, BOOL fixed) {
  return UiRecordedAnswer(answer).value_or(fixed);
}

}  // namespace

BOOL InstSaveItemUnderAltKey(HANDLE, StgContext*, const StgItemRow* entry) {
  const BOOL answer = Answer(&UiCallRecord::save_under_alt_key, FALSE);
  UiNoteCall("InstSaveItemUnderAltKey id=%llu -> %d",
             entry != nullptr ? static_cast<unsigned long long>(entry->id) : 0ULL, answer);
  return answer;
}

void InstJobControlSyncItems(StgContext*, uint32_t mask) {
  UiNoteCall("InstJobControlSyncItems mask=%u", mask);
}

BOOL InstGetBidiExFlag(StgContext*) {
  UiNoteCall("InstGetBidiExFlag -> 0");
  return FALSE;
}

BOOL InstWriteSettingToPrinterData(HANDLE, StgContext*, const StgItemRow* entry) {
  UiNoteCall("InstWriteSettingToPrinterData id=%llu -> 1",
             entry != nullptr ? static_cast<unsigned long long>(entry->id) : 0ULL);
  return TRUE;
}

// --- What the settings-file dialogs call ----------------------------------------
