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

void InstJobControlSyncItems(StgContext*, uint32_t mask) {
  UiNoteCall("InstJobControlSyncItems mask=%u", mask);
}

// --- What the page engine calls -------------------------------------------------

namespace {

// Hosts that replace the window procedures of a sheet's drawing windows.
constexpr const WCHAR* kHostsReplacingProcs[] = {u"CorelDRAW 8.0", u"CorelDRAW 9.0"};

BOOL CALLBACK RestoreClassProc(HWND child, LPARAM) {
  WCHAR name[48] = {};
  if (GetClassNameW(child, name, 48) <= 0) return TRUE;
  WNDCLASSW wc{};
  if (GetClassInfoW(nullptr, name, &wc) && wc.lpfnWndProc != nullptr)
    SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wc.lpfnWndProc));
  return TRUE;
}

}  // namespace

void InstRestoreHostWindowProcs(StgContext*, HWND dialog) {
  if (dialog == nullptr) return;
  bool present = false;
  for (const WCHAR* host : kHostsReplacingProcs) present |= FindWindowW(host, nullptr) != nullptr;
  if (!present) return;
  UiNoteCall("InstRestoreHostWindowProcs");
  EnumChildWindows(dialog, RestoreClassProc, 0);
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

UINT_PTR CALLBACK DlgProfileOpenHookProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
