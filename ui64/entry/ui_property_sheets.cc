#include "ui64/entry/ui_property_sheets.h"

#include <cstring>

#include "common/devmode/private_devmode.h"
#include "common/env/api_bridges.h"
#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/job_control.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/ui_bracket.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/shell/inst_preset_refresh.h"
#include "ui64/shell/ui_commit.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_control_queries.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/entry/ui_docprops.h"
#include "ui64/core/ui_merge.h"
#include "ui64/setup/ui_state_flags.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_sheet_host.h"

namespace {

// Job-control items: the device sheet's fields loaded at INIT, the
// document sheet's items stored at DESTROY, the password's item, the user
// code's item read back; the command that forgets the user name.
constexpr uint32_t kJcDeviceFieldsMask = 0x2000;
constexpr uint32_t kJcDocumentStoreMask = 0x9E;
constexpr uint32_t kJcPasswordMask = 0x1000;
constexpr uint32_t kJcUserCodeMask = 1;
constexpr uint32_t kJcForgetUserName = 9;
// UiGetAuthCredentialMask for the document sheet and its bits.
constexpr uint32_t kAuthKindDocument = 3;
constexpr uint32_t kAuthKeepsUserName = 0x1;
constexpr uint32_t kAuthKeepsPassword = 0x2;
// Preset refresh occasions.
constexpr int kPresetDocumentOpen = 0;
constexpr int kPresetDeviceClose = 1;
constexpr int kPresetDeviceOpen = 2;
// Settings file written when "SaveDeviceSetup" is on: the data
// directory's printer-wide file.
constexpr uint32_t kPrinterWideFileFlags = 8;
// The preferences INI keys the sheets read.
constexpr WCHAR kInstDoneKey[] = u"TavoInstDone";
constexpr WCHAR kDispLangKey[] = u"DispLang";
constexpr INT kInstDoneMissing = -1;
constexpr INT kInstDoneLoaded = 1;
constexpr INT kInstDonePrepared = 0;
// PRINTER_INFO_7 with DSPRINT_UPDATE: refreshes the directory entry.
constexpr DWORD kDsPrintUpdate = 0x2;
struct PrinterInfo7 {
  LPWSTR object_guid = nullptr;
  DWORD action = 0;
};

StgContext* ContextOf(const PROPSHEETUI_INFO* info) {
  return reinterpret_cast<StgContext*>(info->UserData);
}

void Release(StgContext* ctx) { UiDestroyContext(ctx, kStgReleaseToCache2); }

void RefreshDirectoryEntry(HANDLE printer) {
  PrinterInfo7 info7{.object_guid = nullptr, .action = kDsPrintUpdate};
  SetPrinterW(printer, 7, reinterpret_cast<LPBYTE>(&info7), 0);
}

// The context of a sheet as INIT builds it: created, its description
// checked, its stored devmode made usable and a rename followed. Null
// (nothing left behind) when any of it fails.
StgContext* CreateSheetContext(HANDLE printer, const UiPrinterStepsScope& steps) {
  StgContext* ctx =
      UiCreateSettingsContext(printer, printer, 0, kStgModeUi, steps.info2(), steps.info3());
  if (ctx == nullptr) return nullptr;
  if (ctx->image == nullptr || UiEnsureStateBlock(ctx) == nullptr) {
    UiDestroyContextMode(ctx, kStgReleaseFreeNow);
    return nullptr;
  }
  UiCheckStoredDevmode(ctx);
  if (InstWasPrinterRenamed(printer, steps.info2())) {
    InstFollowPrinterRename(ctx);
    if (InstCheckUpgrade(printer, 1, steps.info2(), steps.info3()) != TRUE) {
      Release(ctx);
      return nullptr;
    }
  }
  return ctx;
}

// The per-user display entry: a loaded one gives the display language, a
// prepared one the first-use defaults; anything else changes nothing.
void ApplyPreferencesIni(StgContext* ctx) {
  WCHAR path[kEnvPathChars] = {};
  EnvGetDataFilePath(path, kEnvPathChars, EnvPreferencesIni, ctx);
  LPCWSTR section = UiGetPrinterSectionName(nullptr, ctx);
  if (path[0] == 0 || section == nullptr || section[0] == 0 || !EnvFileExists(path)) return;
  const INT done = EnvIniReadInt(section, kInstDoneKey, kInstDoneMissing, path) & 0xFF;
  if (done == kInstDoneLoaded) {
    StgSetValue(ctx, kStgIdLanguageID, EnvIniReadInt(section, kDispLangKey, 0, path) & 0xFF);
  } else if (done == kInstDonePrepared) {
    InstApplyUserIniDefaults(section, ctx);
  }
}

bool ServerClient(const StgContext* ctx) {
  return StgGetStateByte(ctx, kStgIdServerClientMode) == 1;
}

// The bidi INI's results, unless the printer is a server's seen through a
// connection.
void ApplyBidiIni(StgContext* ctx) {
  if (!ServerClient(ctx) && EnvGetBidiIniFlag(ctx) != 0) EnvApplyBidiIni(ctx);
}

// Whether the document sheet keeps bidirectional results of its own: with
// extended bidi off and bidi information present.
bool KeepsBidiResults(StgContext* ctx) {
  if (InstIsBidiExEnabled(ctx) != FALSE) return false;
  const bool present = ServerClient(ctx) || EnvHasBidiIniFlag(ctx) == FALSE
                           ? EnvIsBidiFlagSet(ctx->printer, ctx) != FALSE
                           : EnvGetBidiIniFlag(ctx) != FALSE;
  return present;
}

void SaveDeviceSetup(StgContext* ctx) {
  if (InstIsSaveDeviceSetupOn(ctx) == FALSE) return;
  InstApplyBundleDefaultItems(ctx);
  EnvSavePrinterWideToFile(nullptr, kPrinterWideFileFlags, ctx);
}

void EmptyString(StgContext* ctx, uint32_t id) {
  if (const StgItemRow* row = StgFindEntry(&ctx->tables, id)) StgSetStringValue(ctx, row, u"");
}

// The host told the sheet's outcome; Result as DESTROY leaves it.
void TellHostOk(PROPSHEETUI_INFO* info) {
  info->Result = 1;
  info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
}

// The reasons after INIT both sheets answer alike (DESTROY aside).
LONG CommonReason(PROPSHEETUI_INFO* info, LPARAM lparam, LPWSTR title) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lparam);
      if (header == nullptr) return -1;
      header->Flags = kUiSheetHeaderFlags;
      header->pTitle = title;
      header->hInst = UiGetModuleInstance();
      header->IconID = kUiSheetIconId;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      // A record that is not there leaves Result as it was.
      const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lparam);
      if (result == nullptr) return -1;
      info->Result = static_cast<uint32_t>(result->Result);
      return 1;
    }
    case PROPSHEETUI_REASON_GET_ICON:
      return -1;
  }
  return 1;
}

// --- Device sheet --------------------------------------------------------------

void SetDeviceFlags(StgContext* ctx, const DEVICEPROPERTYHEADER* header) {
  StgSetStateFlag706(ctx, 1);
  StgSetStateFlag718(ctx, 1);
  StgSetStateFlag711(ctx, (header->Flags & DPS_NOPERMISSION) != 0 ? 1 : 0);
}

LONG DeviceInit(PROPSHEETUI_INFO* info) {
  const auto* header = reinterpret_cast<const DEVICEPROPERTYHEADER*>(info->lParamInit);
  if (header == nullptr) return -1;
  HANDLE printer = header->hPrinter;
  const UiEntryRow& row = *UiFindEntryRow(UiEntryPoint::kDeviceSheet);
  const UiPrinterStepsScope steps(printer, row.printer_steps);
  if (steps.info2() == nullptr) return -1;
  if (!UiUpgradeCheckPasses(row, printer, steps.info2(), steps.info3())) return -1;
  StgContext* ctx = CreateSheetContext(printer, steps);
  if (ctx == nullptr) return -1;
  ApplyPreferencesIni(ctx);
  UiSetEntryStateFlags(ctx, UiFlagEntry::kDeviceSheet, {0, header->Flags, steps.info3()});
  ApplyBidiIni(ctx);
  InstAskUiBidiRefresh(ctx, nullptr);
  EnvJobControlLoadFields(ctx, kJcDeviceFieldsMask);
  if (DlgGetNoPermissionFlag(ctx) == 0 && DlgGetBiDirectFlag(ctx) == 0)
    InstRunPresetRefresh(ctx, kPresetDeviceOpen);
  if (UiMergeDevmode(ctx, nullptr, kUiMergeWordDeviceSheet) == 0) {
    Release(ctx);
    return -1;
  }
  info->UserData = reinterpret_cast<ULONG_PTR>(ctx);
  RefreshDirectoryEntry(printer);
  StgApplyLocaleCountry(ctx);
  SetDeviceFlags(ctx, header);
  UiStateBlock* block = UiGetStateBlock(ctx);
  block->change_permission = (header->Flags & DPS_NOPERMISSION) != 0 ? 0 : 1;
  block->sheet_callback = reinterpret_cast<void*>(info->pfnComPropSheet);
  block->sheet_handle = info->hComPropSheet;
  block->apply_done = 0;
  block->sheet_kind = kUiSheetDevice;
  UiCreatePropertyPages(ctx, kUiPageKindDevice);
  InstAddUiPluginPage(ctx);
  return 1;
}

LONG DeviceDestroy(PROPSHEETUI_INFO* info, StgContext* ctx) {
  const UiStateBlock* block = UiGetStateBlock(ctx);
  LONG answer = 1;
  info->Result = 0;
  if (block != nullptr && block->accepted == 1 && !UiMayChangePrinter(ctx)) {
    // Nothing printer-wide is the user's to store; the user's own
    // credentials are.
    UiStoreDeviceCredentials(ctx);
    TellHostOk(info);
  } else if (block != nullptr && block->accepted == 1) {
    UiStoreDeviceCredentials(ctx);
    const LONG saved = UiSavePrinterWideSettings(ctx);
    SaveDeviceSetup(ctx);
    InstRunPresetRefresh(ctx, kPresetDeviceClose);
    if (EnvRewriteBidiFlag(ctx) != FALSE) EnvClearBidiIni(ctx);
    // Only a save the stores took is reported as taken.
    if (saved == 1) {
      TellHostOk(info);
    } else {
      answer = -1;
    }
  }
  InstReleaseUiPlugin(ctx);
  info->UserData = 0;
  Release(ctx);
  return answer;
}

// --- Document sheet ------------------------------------------------------------

// The two companion flags as the sheet found them, put back after the merge.
struct CompanionFlags {
  BYTE folvane = 0;
  BYTE vistrel = 0;
};

void RunDocumentPresetRefresh(StgContext* ctx) {
  if (DlgGetNoPermissionFlag(ctx) != 0) return;
  if (InstIsWin2000BeforeSp4()) {
    const StgItemRow* duplex = StgFindEntry(&ctx->tables, kStgIdSourceOptionTypeDuplex);
    if (duplex != nullptr && InstWriteSettingToPrinterData(ctx->printer, ctx, duplex) != FALSE)
      InstRunPresetRefresh(ctx, kPresetDocumentOpen);
    return;
  }
  if (StgGetStateByte(ctx, kStgIdCallSrc) == 1) InstRunPresetRefresh(ctx, kPresetDocumentOpen);
}

LONG DocumentInit(PROPSHEETUI_INFO* info) {
  const auto* header = reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(info->lParamInit);
  if (header == nullptr) return -1;
  HANDLE printer = header->hPrinter;
  const UiEntryRow& row = *UiFindEntryRow(UiEntryPoint::kDocumentSheet);
  const UiPrinterStepsScope steps(printer, row.printer_steps);
  if (steps.info2() == nullptr) return -1;
  if (!UiUpgradeCheckPasses(row, printer, steps.info2(), steps.info3())) return -1;
  StgContext* ctx = CreateSheetContext(printer, steps);
  if (ctx == nullptr) return -1;
  UiSyncServerListsAtOpen(ctx);
  ApplyPreferencesIni(ctx);
  uint32_t merge_flags = kUiMergeWordDocumentSheet;
  if (DlgGetPresentUIMode(ctx) == 0) {
    ApiQueryPrintNotification(ctx, 1);
    merge_flags |= kUiMergeKeepNotify;
  }
  ApplyBidiIni(ctx);
  InstRefreshBidiInfo(ctx, nullptr);
  const bool keeps_bidi = KeepsBidiResults(ctx);
  StgSettingsBlock* saved = nullptr;
  if (keeps_bidi) {
    InstApplyBidiResults(ctx);
    saved = StgAllocZeroT<StgSettingsBlock>();
    if (saved == nullptr) {
      Release(ctx);
      return -1;
    }
  }
  const BYTE user_code_get =
      UiSetEntryStateFlags(ctx, UiFlagEntry::kDocumentSheet, {header->fMode, 0, steps.info3()});
  const CompanionFlags companions{StgGetStateByte(ctx, kStgIdFolvaneInstalled),
                                  StgGetStateByte(ctx, kStgIdVistrelInstalled)};
  RunDocumentPresetRefresh(ctx);
  if (UiMergeDevmode(ctx, header->pdmIn, merge_flags | header->fMode) == 0) {
    StgFreeWiped(saved);
    Release(ctx);
    return -1;
  }
  StgSetFolvaneInstalledFlag(ctx, companions.folvane);
  StgSetVistrelInstalledFlag(ctx, companions.vistrel);
  UiFinishEntryStateFlags(ctx, UiFlagEntry::kDocumentSheet, user_code_get);
  info->UserData = reinterpret_cast<ULONG_PTR>(ctx);
  StgApplyLocaleCountry(ctx);
  if (keeps_bidi) {
    InstApplyBidiResults(ctx);
    std::memcpy(saved, ctx->block, sizeof(StgSettingsBlock));
  }
  UiStateBlock* block = UiGetStateBlock(ctx);
  block->document_in = header->pdmIn;
  block->document_out = header->pdmOut;
  block->document_mode = header->fMode;
  block->sheet_callback = reinterpret_cast<void*>(info->pfnComPropSheet);
  block->sheet_handle = info->hComPropSheet;
  block->apply_done = 0;
  block->sheet_kind = kUiSheetDocument;
  StgFreeWiped(block->bidi_saved);
  block->bidi_saved = saved;
  UiCreatePropertyPages(ctx, kUiPageKindDocument);
  return 1;
}

// The credentials the document sheet keeps go to the job-control
// component; the others are emptied before anything is written out.
void StoreDocumentCredentials(StgContext* ctx) {
  InstJobControlOpen(ctx);
  InstJobControlStoreItems(ctx, kJcDocumentStoreMask);
  const uint32_t auth = UiGetAuthCredentialMask(ctx, kAuthKindDocument);
  if ((auth & kAuthKeepsUserName) == 0) {
    InstJobControlCommand(ctx, kJcForgetUserName);
    EmptyString(ctx, kStgIdAuthenticationUserName);
  }
  if ((auth & kAuthKeepsPassword) == 0) {
    EmptyString(ctx, kStgIdAuthenticationPassword);
    InstJobControlStoreItems(ctx, kJcPasswordMask);
  }
  InstJobControlLoadItems(ctx, kJcUserCodeMask);
  InstJobControlClose(ctx);
}

void ReadBidiExFlag(StgContext* ctx, bool keeps_bidi) {
  if (keeps_bidi) InstGetBidiExFlag(ctx);
}

LONG DocumentDestroy(PROPSHEETUI_INFO* info, StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  const bool keeps_bidi = KeepsBidiResults(ctx);
  LONG answer = 1;
  info->Result = 0;
  if (block != nullptr && block->accepted == 1) {
    StoreDocumentCredentials(ctx);
    LONG written = 1;
    if ((block->document_mode & (kUiDmUpdate | kUiDmCopy)) != 0)
      written = UiCommitDocumentWriteOut(ctx);
    ReadBidiExFlag(ctx, keeps_bidi);
    SaveDeviceSetup(ctx);
    // Only a commit the caller's buffer and the stores took is reported
    // OK: a failed write-out leaves the caller's devmode as it was, and a
    // refused store loses what the user chose outside the devmode.
    if (written == 1) {
      TellHostOk(info);
    } else {
      answer = -1;
    }
  } else if (block != nullptr && EnvIsNt5OrLater() && block->apply_done != 0) {
    ReadBidiExFlag(ctx, keeps_bidi);
    TellHostOk(info);
  } else if (block != nullptr && keeps_bidi) {
    // The bidirectional results fetched at INIT are written out even
    // though the user cancelled.
    if (block->bidi_saved != nullptr) {
      std::memcpy(ctx->block, block->bidi_saved, sizeof(StgSettingsBlock));
      StgFreeWiped(block->bidi_saved);
      block->bidi_saved = nullptr;
      UiCommitDocumentWriteOut(ctx);
    }
    ReadBidiExFlag(ctx, keeps_bidi);
    TellHostOk(info);
  }
  info->UserData = 0;
  Release(ctx);
  return answer;
}

// Whether document properties without a sheet follow a rename: only when
// the printer's name changed since setup. Asked only when the merge will
// run (fMode and an output devmode given).
BOOL WasRenamedForMerge(const DOCUMENTPROPERTYHEADER* header) {
  if (header == nullptr || header->fMode == 0 || header->pdmOut == nullptr) return FALSE;
  auto* info2 = static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(header->hPrinter, 2));
  const BOOL renamed = info2 != nullptr ? InstWasPrinterRenamed(header->hPrinter, info2) : FALSE;
  StgFreeMem(info2);
  return renamed;
}

}  // namespace

LONG UiDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lparam) {
  if (info == nullptr) return -1;
  UiNoteCall("UiDevicePropertySheets reason=%u", info->Reason);
  if (info->Reason == PROPSHEETUI_REASON_INIT) return DeviceInit(info);
  StgContext* ctx = ContextOf(info);
  if (ctx == nullptr) return -1;
  const auto* header = reinterpret_cast<const DEVICEPROPERTYHEADER*>(info->lParamInit);
  const UiPrinterStepsScope steps(ctx->printer, true);
  RefreshDirectoryEntry(ctx->printer);
  if (info->Reason == PROPSHEETUI_REASON_DESTROY) return DeviceDestroy(info, ctx);
  return CommonReason(info, lparam, header != nullptr ? header->pszPrinterName : nullptr);
}

LONG UiDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lparam) {
  if (info == nullptr) {
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lparam);
    return UiMergeDevmodeNoUi(header, WasRenamedForMerge(header));
  }
  UiNoteCall("UiDocumentPropertySheets reason=%u", info->Reason);
  if (info->Reason == PROPSHEETUI_REASON_INIT) return DocumentInit(info);
  StgContext* ctx = ContextOf(info);
  if (ctx == nullptr) return -1;
  const auto* header = reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(info->lParamInit);
  const UiPrinterStepsScope steps(ctx->printer, true);
  if (info->Reason == PROPSHEETUI_REASON_DESTROY) return DocumentDestroy(info, ctx);
  return CommonReason(info, lparam, header != nullptr ? header->pszPrinterName : nullptr);
}

BOOL UiPrinterProperties(HWND owner, HANDLE printer) {
  DEVICEPROPERTYHEADER header{.cbSize = sizeof(DEVICEPROPERTYHEADER),
                              .Flags = 0,
                              .hPrinter = printer,
                              .pszPrinterName = nullptr};
  const DWORD permission = kUiPermissionValue;
  if (InstWritePermissionValue(printer, &permission, sizeof permission) == FALSE)
    header.Flags |= DPS_NOPERMISSION;
  LONG result = 0;
  UiCallCommonPropertySheet(owner, UiDevicePropertySheets, reinterpret_cast<LPARAM>(&header),
                            &result);
  return result != 0 ? TRUE : FALSE;
}
