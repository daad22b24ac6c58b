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
  const UiCallRecord* record = UiGetCallRecord();
  return record != nullptr ? record->*answer : fixed;
}

}  // namespace

BOOL InstCheckUpgrade(HANDLE, DWORD kind, const PRINTER_INFO_2W* info2,
                      const DRIVER_INFO_3W* info3) {
  const BOOL answer = Answer(&UiCallRecord::check_upgrade, TRUE);
  UiNoteCall("InstCheckUpgrade kind=%u info2=%s info3=%s -> %d", kind, info2 ? "yes" : "no",
             info3 ? "yes" : "no", answer);
  return answer;
}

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

BOOL InstCleanupOnDelete(HANDLE, const PRINTER_INFO_2W*) {
  UiNoteCall("InstCleanupOnDelete");
  return TRUE;
}

BOOL InstCleanupJobCodeValues(HANDLE, const PRINTER_INFO_2W*) {
  UiNoteCall("InstCleanupJobCodeValues");
  return TRUE;
}

BOOL InstWriteInstallStamp(HANDLE, DWORD kind, DWORD variant, const PRINTER_INFO_2W*,
                           const DRIVER_INFO_3W*) {
  const BOOL answer = Answer(&UiCallRecord::write_install_stamp, TRUE);
  UiNoteCall("InstWriteInstallStamp kind=%u variant=%u -> %d", kind, variant, answer);
  return answer;
}

BOOL InstCopyListFilesToPrinterFolder(HANDLE) {
  const BOOL answer = Answer(&UiCallRecord::copy_list_files, TRUE);
  UiNoteCall("InstCopyListFilesToPrinterFolder -> %d", answer);
  return answer;
}

BOOL InstRefreshConnectionSetup(HANDLE, DWORD kind, const PRINTER_INFO_2W*, const DRIVER_INFO_3W*) {
  const BOOL answer = Answer(&UiCallRecord::refresh_connection, TRUE);
  UiNoteCall("InstRefreshConnectionSetup kind=%u -> %d", kind, answer);
  return answer;
}

BOOL InstMigratePrinterIniEntries(HANDLE, const PRINTER_INFO_2W*, const DRIVER_INFO_3W*) {
  const BOOL answer = Answer(&UiCallRecord::migrate_ini_entries, FALSE);
  UiNoteCall("InstMigratePrinterIniEntries -> %d", answer);
  return answer;
}

BOOL InstCleanupPrinterData(HANDLE, const PRINTER_INFO_2W*, BOOL marker, DWORD type) {
  UiNoteCall("InstCleanupPrinterData marker=%d type=%u", marker, type);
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

BOOL InstCleanupPrinterData(HANDLE, const PRINTER_INFO_2W*, DWORD, DWORD type) {
  UiNoteCall("InstCleanupPrinterData type=%u", type);
  return FALSE;
}

BOOL InstRunPresetRefresh(StgContext*, int occasion) {
  UiNoteCall("InstRunPresetRefresh occasion=%d", occasion);
  return TRUE;
}

BOOL InstFollowPrinterRename(StgContext*) {
  UiNoteCall("InstFollowPrinterRename -> 0");
  return FALSE;
}

BOOL InstGetBidiExFlag(StgContext*) {
  UiNoteCall("InstGetBidiExFlag -> 0");
  return FALSE;
}

void InstApplyBundleDefaultItems(StgContext*) { UiNoteCall("InstApplyBundleDefaultItems"); }

BOOL InstWriteSettingToPrinterData(HANDLE, StgContext*, const StgItemRow* entry) {
  UiNoteCall("InstWriteSettingToPrinterData id=%llu -> 1",
             entry != nullptr ? static_cast<unsigned long long>(entry->id) : 0ULL);
  return TRUE;
}
