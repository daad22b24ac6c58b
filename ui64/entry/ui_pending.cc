/*
 * Answers four file-dialog calls without touching a file or showing a dialog; the two file checks
 * let a present call record override their fixed FALSE.
 */
#include "ui64/entry/ui_pending.h"

#include "common/stg/item_table.h"
#include "ui64/entry/ui_call_record.h"

namespace {

// The member pointer picks the record field to read; without a record `fixed` is the answer.
template <typename T>
T Answer(T UiCallRecord::*answer, T fixed) {
  const UiCallRecord* record = UiGetCallRecord();
  return record != nullptr ? record->*answer : fixed;
}

}  // namespace

BOOL UiIsFileReadable(LPCWSTR) {
  const BOOL answer = Answer(&UiCallRecord::file_readable, FALSE);
  UiNoteCall("UiIsFileReadable -> %d", answer);
  return answer;
}

BOOL UiIsNotFileDialogPage(const StgDialogDef*) { return TRUE; }

BOOL UiFileNameHasPageExtension(const StgDialogDef*, LPCWSTR) {
  const BOOL answer = Answer(&UiCallRecord::file_extension, FALSE);
  UiNoteCall("UiFileNameHasPageExtension -> %d", answer);
  return answer;
}

int UiOpenFileDialogPage(StgContext*, StgDialogDef* page, HWND) {
  // A null page is noted as id 0.
  UiNoteCall("UiOpenFileDialogPage page=%u -> -1", page != nullptr ? page->id : 0u);
  return -1;
}

