#include "common/env/font_tables.h"
#include "common/stg/item_table.h"
#include "platform/base/wstr.h"
#include "platform/system/environment.h"
#include "ui64/entry/ui_call_record.h"
#include "ui64/entry/ui_context.h"
#include "ui64/setup/inst_services.h"

namespace {

constexpr WCHAR kBundleIniName[] = u"TAVO.ini";

BOOL Answer(BOOL UiCallRecord::*answer, BOOL fixed) {
  return UiRecordedAnswer(answer).value_or(fixed);
}

}  // namespace

BOOL InstApplyModelFolderDirectives(StgContext*) {
  UiNoteCall("InstApplyModelFolderDirectives");
  return TRUE;
}

BOOL InstApplySystemFolderDirectives(StgContext*) {
  UiNoteCall("InstApplySystemFolderDirectives");
  return TRUE;
}

BOOL InstSystemBundleHasDirectives(LPCWSTR) {
  UiNoteCall("InstSystemBundleHasDirectives -> 0");
  return FALSE;
}

BOOL InstBundleHasDirectivesForContext(StgContext*) {
  UiNoteCall("InstBundleHasDirectivesForContext -> 0");
  return FALSE;
}

BOOL InstApplyBundleDirectives(StgContext*) {
  UiNoteCall("InstApplyBundleDirectives -> 0");
  return FALSE;
}

BOOL InstApplyBundleDefaultKst(DWORD flags, StgContext*, BOOL refresh) {
  UiNoteCall("InstApplyBundleDefaultKst flags=0x%x refresh=%d -> 0", flags, refresh);
  return FALSE;
}

BOOL InstApplyModelDefaultBundle(DWORD flags, int mode, StgContext*) {
  UiNoteCall("InstApplyModelDefaultBundle flags=0x%x mode=%d", flags, mode);
  return TRUE;
}

BOOL InstCarryOverPrinterIni(HANDLE, DWORD, BOOL version_only, StgContext*, const PRINTER_INFO_2W*,
                             const DRIVER_INFO_3W*) {
  UiNoteCall("InstCarryOverPrinterIni version-only=%d", version_only);
  return TRUE;
}

BOOL InstWritePrinterIniDefaults(StgContext*, int mode, LPCWSTR) {
  UiNoteCall("InstWritePrinterIniDefaults mode=%d", mode);
  return TRUE;
}

BOOL InstRepairListEntries(StgContext*) {
  UiNoteCall("InstRepairListEntries");
  return TRUE;
}

BOOL InstHasClientNameByPrinter(HANDLE) {
  UiNoteCall("InstHasClientNameByPrinter -> 0");
  return FALSE;
}

BOOL InstIsServedPrinter(HANDLE, LPCWSTR) {
  UiNoteCall("InstIsServedPrinter -> 0");
  return FALSE;
}

BOOL InstClearServerSaveInformation(StgContext*) {
  UiNoteCall("InstClearServerSaveInformation -> 0");
  return FALSE;
}

BOOL InstWriteBatchInstallDone(LPCWSTR, LPCWSTR, int value) {
  UiNoteCall("InstWriteBatchInstallDone value=%d", value);
  return TRUE;
}

BOOL InstBundleHasPrinterSection(HANDLE) {
  const BOOL answer = Answer(&UiCallRecord::bundle_has_section, FALSE);
  UiNoteCall("InstBundleHasPrinterSection -> %d", answer);
  return answer;
}

BOOL InstReadDrvInstSet(LPCWSTR, LPCWSTR) {
  const BOOL answer = Answer(&UiCallRecord::read_drv_inst_set, FALSE);
  UiNoteCall("InstReadDrvInstSet -> %d", answer);
  return answer;
}

BOOL InstWriteDrvInstSet(LPCWSTR, LPCWSTR, int value) {
  UiNoteCall("InstWriteDrvInstSet value=%d", value);
  return TRUE;
}

LPCWSTR InstGetSystemBundleIniPath(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return nullptr;
  WCHAR dir[kStgPathChars] = {};
  const UINT n = GetSystemDirectoryW(dir, kStgPathChars);
  block->bundle_ini_path[0] = 0;
  // A System directory that leaves no room for the name gives no path.
  if (n == 0 || n >= kStgPathChars || !WStrCopy(block->bundle_ini_path, kStgPathChars, dir) ||
      !WStrCat(block->bundle_ini_path, kStgPathChars, u"\\") ||
      !WStrCat(block->bundle_ini_path, kStgPathChars, kBundleIniName)) {
    block->bundle_ini_path[0] = 0;
    return nullptr;
  }
  return block->bundle_ini_path;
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

BOOL InstDriverBundleHasDirectives(LPCWSTR, HANDLE) {
  const BOOL answer = Answer(&UiCallRecord::bundle_directives, FALSE);
  UiNoteCall("InstDriverBundleHasDirectives -> %d", answer);
  return answer;
}

BOOL InstResaveListFiles(HANDLE, StgContext*) {
  UiNoteCall("InstResaveListFiles");
  return TRUE;
}

BOOL InstRunPresetRefresh(StgContext*, int occasion) {
  UiNoteCall("InstRunPresetRefresh occasion=%d", occasion);
  return TRUE;
}

BOOL InstFollowPrinterRename(StgContext*) {
  UiNoteCall("InstFollowPrinterRename -> 0");
  return FALSE;
}

BOOL InstCarryOverPrinterIniLocked(HANDLE, DWORD, BOOL version_only, StgContext*, int target,
                                   const PRINTER_INFO_2W*, const DRIVER_INFO_3W*) {
  UiNoteCall("InstCarryOverPrinterIniLocked version-only=%d target=%d", version_only, target);
  return TRUE;
}

BOOL InstWriteDefaultFolders(HANDLE) {
  UiNoteCall("InstWriteDefaultFolders");
  return TRUE;
}

BOOL InstLoadBundleSettings(LPCWSTR, LPCWSTR, StgContext*) {
  UiNoteCall("InstLoadBundleSettings");
  return TRUE;
}

BOOL InstLoadBundleFreeSizes(LPCWSTR, LPCWSTR, StgContext*) {
  UiNoteCall("InstLoadBundleFreeSizes");
  return TRUE;
}

BOOL InstLoadBundleStamps(LPCWSTR, LPCWSTR, StgContext*) {
  UiNoteCall("InstLoadBundleStamps");
  return TRUE;
}
