#include "common/env/font_tables.h"
#include "common/stg/item_table.h"
#include "platform/base/wstr.h"
#include "platform/system/environment.h"
#include "platform/user/window.h"
#include "ui64/entry/ui_call_record.h"
#include "ui64/entry/ui_context.h"
#include "ui64/setup/inst_services.h"

namespace {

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

LRESULT DlgPaintTrayPaperLabel(StgContext*, const StgDialogDef* page, const StgControlDef* control,
                               UINT message, uint32_t tray_index) {
  UiNoteCall("DlgPaintTrayPaperLabel page=%u control=%u message=%u tray=%u -> 0",
             page != nullptr ? page->id : 0u, control != nullptr ? control->control_id : 0u,
             message, tray_index);
  return 0;
}

int DlgReadPresetEntryText(StgContext*, HWND, int n, int part, LPWSTR buffer) {
  if (buffer == nullptr) return 0;
  buffer[0] = 0;
  const UiCallRecord* record = UiGetCallRecord();
  if (record != nullptr)
    WStrCopy(buffer, kStgScratchChars, std::u16string_view(record->preset_entry_text));
  UiNoteCall("DlgReadPresetEntryText n=%d part=%d", n, part);
  return static_cast<int>(WStrLen(buffer));
}

void InstJobControlSyncItems(StgContext*, uint32_t mask) {
  UiNoteCall("InstJobControlSyncItems mask=%u", mask);
}

void DlgRefreshPresetCombos(StgContext*) { UiNoteCall("DlgRefreshPresetCombos"); }
void DlgRefreshNupDuplexLists(StgContext*) { UiNoteCall("DlgRefreshNupDuplexLists"); }
void DlgRefreshPaperSizeCombos(StgContext*) { UiNoteCall("DlgRefreshPaperSizeCombos"); }
void DlgRefreshSourceTrayCombos(StgContext*) { UiNoteCall("DlgRefreshSourceTrayCombos"); }
void DlgRefreshOutputTrayCombos(StgContext*) { UiNoteCall("DlgRefreshOutputTrayCombos"); }

int DlgFindPresetByName(StgContext*, LPCWSTR, int preferred) {
  const UiCallRecord* record = UiGetCallRecord();
  const int answer = record != nullptr ? record->preset_by_name : -1;
  UiNoteCall("DlgFindPresetByName preferred=%d -> %d", preferred, answer);
  return answer;
}

int DlgPostPresetNameClash(StgContext*, HWND, int n) {
  UiNoteCall("DlgPostPresetNameClash %d -> -1", n);
  return -1;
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

namespace {

thread_local WORD t_chosen_name_offset = 0;

}  // namespace

void DlgRefillStampTypeCombo(StgContext*) { UiNoteCall("DlgRefillStampTypeCombo"); }

LPWSTR DlgGetChosenFilePath(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  return block != nullptr ? block->chosen_file : nullptr;
}

void DlgSetChosenFileNameOffset(WORD offset) { t_chosen_name_offset = offset; }
WORD DlgGetChosenFileNameOffset() { return t_chosen_name_offset; }

int DlgGetFreeSizeRange(StgContext*, const StgControlDef* control, int32_t*, int32_t*) {
  UiNoteCall("DlgGetFreeSizeRange control=%u -> 0", control != nullptr ? control->control_id : 0u);
  return 0;
}
