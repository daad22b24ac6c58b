/*
 * Sets up one printer from start to end and builds the default devmode handed back to the caller.
 * InstSetupPrinter turns the mode into creation flags, makes a context and carries it in a Run
 * through ordered steps: folders, names, bundle, printer data, server sync and locks. Most steps
 * report a failure through Check or CheckList and let the run go on; per-thread counters then
 * decide whether the pending mark on the printer may go. InstCompleteSetup reads that mark later
 * and repeats a setup that did not end whole. The devmode functions at the end work on the
 * context's live block and copy it out.
 */
#include "ui64/setup/inst_setup.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/group_rows.h"
#include "common/dsc/queries.h"
#include "common/env/api_bridges.h"
#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/font_tables.h"
#include "common/env/ini_paths.h"
#include "common/env/ini_refusals.h"
#include "common/env/job_control.h"
#include "common/env/lock_propagation.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/system/debug_output.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_environment.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_job_control.h"
#include "ui64/setup/inst_log.h"
#include "ui64/setup/inst_printer_data.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/inst_user_ini.h"
#include "ui64/setup/ui_state_flags.h"

namespace {

constexpr WCHAR kPackInstallDoneKey[] = u"PackInstallDone";
constexpr WCHAR kDrvInstVersionKey[] = u"DrvInstVersion";
constexpr uint32_t kJobControlStoreMask = 0x700;
constexpr uint32_t kJobControlConnectionMask = 158;
constexpr uint32_t kJobControlClearMask = 14495;
constexpr int kFeatureServerSyncVosker = 0;
constexpr int kFeatureServerSyncBidi = kInstFeatureServerSyncEx;
constexpr int kFeatureKvapability = 8;
constexpr int kSyncKindOnInitialize = 7;
constexpr int kSyncKindOnConnection = 0;

// What one run keeps besides the context.
struct Run {
  HANDLE printer = nullptr;
  StgContext* ctx = nullptr;
  // Holds the folded mode: refresh and upgrade become kInstModeConnection, and bundle becomes
  // kInstModeDefault once the context exists. A step that must tell them apart tests the two flags
  // below as well.
  uint16_t mode = 0;
  bool refresh = false;
  bool upgrade = false;
  // True while the system bundle's directives count for this printer. RunBundleStep clears it when
  // it falls back to the model's lists, so PackInstallDone is then not written.
  bool pack = false;
  // Set when RunBundleStep leaves job control open on return; InstSetupPrinter closes it
  // afterwards.
  bool job_control_open = false;
  const PRINTER_INFO_2W* info2 = nullptr;
  const DRIVER_INFO_3W* info3 = nullptr;
};

// The steps of this thread's run that failed, and those of them that
// leave the printer without its lists (presets, quality sets, stamps and
// sizes): only these keep the run pending.
thread_local int t_failed_steps = 0;
thread_local int t_failed_list_steps = 0;

// A failed step: one debug line with its reason in words (a profile
// refused names the file); the road goes on.
void StepFailed(const char* step) {
  ++t_failed_steps;
  // Taken before the calls below, which may replace the thread's last error.
  const DWORD error = GetLastError();
  std::string why = EnvIniRefusalWords(error);
  if (why.empty()) why = platform::ErrorText(error);
  const std::u16string text =
      Utf8ToUtf16("TAVO setup: step '" + std::string(step) + "' failed: " + why + " (error " +
                  std::to_string(error) + ")");
  OutputDebugStringW(text.c_str());
  UiNoteCall("step failed: %s", step);
}

// The step's call is the argument, so it has just run when StepFailed reads the last error. Other
// calls put between the two would blur the logged reason.
void Check(BOOL ok, const char* step) {
  if (!ok) StepFailed(step);
}

// Counts a failure in both counters, so the list count never exceeds the total. A single failure
// here keeps a printer's own setup pending, while one passed to Check does not.
void CheckList(BOOL ok, const char* step) {
  if (ok) return;
  ++t_failed_list_steps;
  StepFailed(step);
}

// A path compared as the file system would name it: full, no trailing "\".
std::u16string Normalised(LPCWSTR path) {
  WCHAR full[kEnvPathChars] = {};
  const DWORD n = GetFullPathNameW(path, kEnvPathChars, full, nullptr);
  // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small, so
  // both cases keep the path as given. The loop below stops at three characters: "C:\Data\"
  // becomes "C:\Data", but "C:\" stays, since "C:" alone would mean the drive's current directory.
  std::u16string text = n != 0 && n < kEnvPathChars ? std::u16string(full) : std::u16string(path);
  while (text.size() > 3 && text.back() == u'\\') text.pop_back();
  return text;
}

// Whether `configured` names the default data folder itself: then it is
// in use and must not be emptied.
bool IsDefaultFolder(LPCWSTR configured) {
  WCHAR fallback[kEnvPathChars] = {};
  // With no default path to compare, the answer is false and the caller goes on as if another
  // folder were configured.
  if (!InstGetDefaultDataFolder(fallback, std::size(fallback))) return false;
  return WStrIEqual(Normalised(configured), Normalised(fallback));
}

// Where the other folder is looked up depends on the mode: a connection or upgrade asks for the
// client value, a default setup reads the driver's registry value. Initialize and refresh look
// nowhere, so they leave the default folder alone.
void RemoveDefaultFolderIfOtherConfigured(const Run& run) {
  if (!EnvIsNt5OrLater()) return;
  if (StgGetCustomFuncValue(run.ctx, kStgIdCustomFunc1) == 0 &&
      StgGetValue(run.ctx, kStgIdHidden2Func7) == 0)
    return;
  // One character longer than the size passed to the readers and zeroed, so text that fills
  // kEnvPathChars without a terminator still ends.
  WCHAR configured[kEnvPathChars + 1] = {};
  bool other = false;
  if (run.mode == kInstModeConnection && !run.refresh) {
    other = EnvResolveDataFolder(run.printer, kEnvDataFolderClientValue, configured,
                                 kEnvPathChars) == 1;
  } else if (run.mode == kInstModeDefault) {
    DWORD type = 0;
    // Only a non-empty string value counts as a configured folder; another registry type is
    // ignored even when the read succeeds.
    other = EnvReadDriverRegistry(kEnvDataFolderValue, configured, kEnvPathChars * sizeof(WCHAR),
                                  &type) != 0 &&
            (type == REG_SZ || type == REG_EXPAND_SZ) && configured[0] != 0;
  }
  if (!other) return;
  if (IsDefaultFolder(configured)) {
    UiNoteCall("default data folder kept: it is the configured one");
    return;
  }
  Check(InstRemoveDefaultDataFolder(), "remove the default data folder");
}

// The key goes into the section named after the printer. Without an INI path or a printer name
// nothing is written and the step counts as failed, though not as a list failure.
void WritePrivateIniKey(const Run& run, LPCWSTR key, LPCWSTR value) {
  LPCWSTR ini = EnvGetPrivateIniPath(run.ctx);
  LPCWSTR section = EnvGetPrinterName(run.ctx);
  if (ini == nullptr || ini[0] == 0 || section == nullptr || section[0] == 0) {
    StepFailed("private INI key");
    return;
  }
  Check(EnvIniWriteString(section, key, value, ini), "private INI key");
}

// Step 15: the bundle and what hangs on it.
void RunBundleStep(Run& run) {
  // A failure here ends the whole bundle step: no directives, INI defaults or model database
  // follow, and the pending mark of a printer's own setup stays.
  if (!InstInstallBundleFiles(run.ctx, 0)) {
    CheckList(FALSE, "bundle files");
    return;
  }
  InstJobControlRefreshFlags(run.ctx);
  EnvJobControlStoreFields(run.ctx, kJobControlStoreMask);
  // Also true for an upgrade, which runs as a connection with refresh unset.
  const bool fresh_connection = run.mode == kInstModeConnection && !run.refresh;
  if (fresh_connection) {
    InstJobControlOpen(run.ctx);
    InstJobControlClearAndStore(run.ctx, kJobControlConnectionMask);
    InstJobControlClose(run.ctx);
  }
  if (InstBundleHasDirectivesForContext(run.ctx)) {
    InstJobControlOpen(run.ctx);
    // Left open on purpose past the end of this function, so that the directives and the writes
    // below run with job control open.
    run.job_control_open = true;
  }
  bool applied = InstApplyBundleDirectives(run.ctx) != FALSE;
  // The default is tried only after the directives were applied. If either fails, the model's own
  // lists are used instead, and only a failure of that fallback is counted.
  if (applied) applied = InstApplyBundleDefaultKst(0, run.ctx, run.refresh ? TRUE : FALSE) != FALSE;
  if (!applied) {
    CheckList(InstApplyModelDefaultBundle(0, run.mode, run.ctx), "model bundle lists");
    run.pack = false;
  }
  CheckList(InstWritePrinterIniDefaults(run.ctx, 0, nullptr), "printer INI defaults");
  if (run.pack) WritePrivateIniKey(run, kPackInstallDoneKey, u"1");
  if (fresh_connection) {
    // A model without a file version still gets the key, with an empty value.
    const char* text = run.ctx->model != nullptr && run.ctx->model->file_version != nullptr
                           ? run.ctx->model->file_version
                           : "";
    WritePrivateIniKey(run, kDrvInstVersionKey, Utf8ToUtf16(text).c_str());
  }
  if (run.mode == kInstModeDefault || run.mode == kInstModeInitialize) {
    if (!EnvIsServerConnection(run.ctx)) InstWriteModelDatabase(run.ctx);
  } else if (run.mode == kInstModeConnection) {
    // On a connection the receivers of the broadcast decide: the database is written only if
    // answer holds 1 when it returns.
    InstModelDatabaseEvent event{run.mode, 0};
    StgBroadcastGroupEvent(run.ctx, kInstEventModelDatabase, &event);
    if (event.answer == 1) InstWriteModelDatabase(run.ctx);
  }
}

// Step 19: the printer-data values of a printer's own setup.
void WritePrinterValues(const Run& run) {
  ApiQueryPrintNotification(run.ctx, 0);
  InstJobControlClearItems(run.ctx, kJobControlClearMask);
  // Needs one of the two sync features and a sync state of 1. The font data is then written in
  // place of the printer-wide defaults, never along with them.
  const bool sync_fonts_only =
      (StgTestFeatureBit(kFeatureServerSyncVosker) || StgTestFeatureBit(kFeatureServerSyncBidi)) &&
      EnvGetServerSyncState(run.ctx) == 1;
  if (sync_fonts_only) {
    Check(InstWriteFontPrinterData(run.printer, run.ctx, kEnvFontFromDescription),
          "font printer data");
  } else {
    Check(InstSavePrinterWideDefaults(run.printer, run.ctx), "printer-wide defaults");
  }
  if (StgGetValue(run.ctx, kStgIdLockInfoLockInfo) != 0 && StgIsDefaultLocked(run.ctx) &&
      run.ctx->ws->defaults != nullptr) {
    // The defaults are brought level with the current block before the locked defaults are
    // written; a workspace without a defaults block skips both.
    StgCopyBlockKeepPointers(run.ctx->ws->defaults, run.ctx->block);
    Check(EnvWriteLockDefaults(run.printer, run.ctx), "locked defaults");
  }
  Check(InstWriteDriverInfoPrinterData(run.printer, run.ctx), "driver-file values");
  Check(EnvSetBidiFlag(run.printer, 0, run.ctx), "BidiFlag");
  InstWriteBidiExFlagData(run.printer, 0);
  Check(EnvSetBidiFunc(run.printer, 0, run.ctx), "BidiFunc");
  if (StgTestFeatureBit(kFeatureKvapability))
    Check(InstWriteCapabilityValue(run.printer, 1), "KVapability");
}

// The bidi feature takes precedence: with both features on, a connection can only clear its saved
// server information and never reaches the vosker branch. An upgrade syncs nothing, and a refresh
// returns at once.
void SyncServer(const Run& run) {
  if (run.refresh) return;
  const bool bidi = StgTestFeatureBit(kFeatureServerSyncBidi) != FALSE;
  const bool vosker = StgTestFeatureBit(kFeatureServerSyncVosker) != FALSE;
  if (bidi) {
    if (run.mode == kInstModeInitialize) {
      UiSyncServerConfig(kSyncKindOnInitialize, 0, run.ctx);
    } else if (run.mode == kInstModeConnection && !run.upgrade &&
               EnvGetServerSyncState(run.ctx) == 1) {
      InstClearServerSaveInformation(run.ctx);
    }
  } else if (vosker && run.mode == kInstModeConnection && !run.upgrade) {
    UiSyncServerConfig(kSyncKindOnConnection, 0, run.ctx);
  }
}

// Step 24: a connection takes over its server's locks.
void TakeServerLocks(const Run& run) {
  if (run.mode != kInstModeConnection || run.refresh || !EnvIsServerConnection(run.ctx)) return;
  struct Group {
    uint32_t first;
    uint32_t last;
    const WCHAR* name;
  };
  // The ranges include both ends, and each stops one ID before the next begins. The second
  // therefore ends just before kStgIdLockDstResolutionBoth, which is read by itself below. The
  // ranges rely on the numeric order of these IDs.
  const Group groups[] = {
      {kStgIdLock000InfoBitDefault, kStgIdLock001InfoBitColor - 1, kInstLock000Value},
      {kStgIdLock001InfoBitColor, kStgIdLockDstResolutionBoth - 1, kInstLock001Value},
  };
  constexpr uint32_t kBitGroupType = 4;
  for (const Group& g : groups) {
    // The row of the group's first ID stands for the whole group; a table without it counts as a
    // failed step.
    const StgItemRow* row = StgFindEntry(&run.ctx->tables, g.first);
    Check(row != nullptr && EnvReadLockBlock(run.printer, run.ctx, row, 2, kBitGroupType, g.name,
                                             g.first, g.last),
          "server lock bits");
  }
  if (const StgItemRow* row = StgFindEntry(&run.ctx->tables, kStgIdLockDstResolutionBoth))
    EnvReadSettingFromPrinterData(run.printer, run.ctx, row, 0, nullptr);
  // Comes after the reads above, so the locks just taken from the server are present when they are
  // applied, and before the broadcasts that carry them to the quality and preset files.
  EnvApplyAdminLocks(run.printer, run.ctx);
  // One record passes through both broadcasts and is tested once at the end, so the two share a
  // single failure report.
  EnvLockEventRecord record;
  StgBroadcastGroupEvent(run.ctx, kStgEventQualityLocks, &record);
  StgBroadcastGroupEvent(run.ctx, kStgEventPresetLocks, &record);
  Check(!record.failed, "server locks into the preset and quality files");
}

// The pending mark of a printer's own setup: the number of runs that
// began without ending whole; 0 when none.
DWORD PendingSetupRuns(HANDLE printer) {
  DWORD runs = 0;
  // A value that cannot be read counts as no setup pending.
  if (!EnvGetPrinterDataExact(printer, &runs, sizeof runs, kInstSetupPendingValue)) return 0;
  return runs;
}

bool MarkSetupPending(HANDLE printer, DWORD runs) {
  return EnvSetPrinterDataTyped(printer, &runs, sizeof runs, REG_DWORD, kInstSetupPendingValue) !=
         FALSE;
}

}  // namespace

// Must be given the mode as the caller passed it, before InstSetupPrinter folds it, because
// bundle, refresh and upgrade are told apart here. A known mode never yields 0, so 0 marks an
// unknown one and InstSetupPrinter refuses it.
uint32_t InstSetupCreationFlags(uint16_t mode) {
  const uint32_t base = kStgFlagNoMutex | kStgFlagNoAdminCheck;
  switch (mode) {
    case kInstModeInitialize:
      return base | 3;
    case kInstModeBundle:
      return base | kStgFlagLoadPrinterSettings | 1;
    case kInstModeDefault:
      return base | 1;
    // A connection, and a per-user or upgrade re-setup, set up a printer
    // whose printer-wide settings are stored already; its stored default
    // devmode gives the context no printer-wide part, so they are loaded:
    // the bundle's default presets are judged by the printer's installed
    // options, not by empty ones.
    case kInstModeConnection:
    case kInstModeRefresh:
    case kInstModeUpgrade:
      return base | kStgFlagLoadPrinterSettings | 1;
    default:
      return 0;
  }
}

// Returns FALSE only for an unknown mode or when no context can be made. After that a failed step
// is counted and the run still goes to its end, so TRUE does not mean that every step succeeded.
BOOL InstSetupPrinter(HANDLE printer, DEVMODEW* devmode, uint16_t mode,
                      const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  const uint32_t flags = InstSetupCreationFlags(mode);
  UiNoteCall("InstSetupPrinter mode=%u flags=0x%x", mode, flags);
  if (flags == 0) return FALSE;
  Run run;
  run.printer = printer;
  run.info2 = info2;
  run.info3 = info3;
  run.refresh = mode == kInstModeRefresh;
  run.upgrade = mode == kInstModeUpgrade;
  run.mode = run.refresh || run.upgrade ? kInstModeConnection : mode;
  run.ctx = UiCreateContextWithDriverInfo(printer, printer, 0, flags, kStgModeUi, info2, info3);
  if (run.ctx == nullptr) {
    UiNoteCall("context refused");
    return FALSE;
  }
  // Bundle mode differs from default only in its creation flags, so it folds once the context
  // exists. From here on it also counts as a printer's own setup.
  if (run.mode == kInstModeBundle) run.mode = kInstModeDefault;
  StgContext* ctx = run.ctx;
  const bool nt5 = EnvIsNt5OrLater() != FALSE;
  // A printer's own setup is marked pending until it ends whole: a run
  // killed or refused half-way is done again at the printer's next use
  // (InstCompleteSetup).
  t_failed_steps = 0;
  // Both counters belong to the thread and outlive a run, so each run starts them again from zero.
  t_failed_list_steps = 0;
  const bool own = run.mode == kInstModeDefault || run.mode == kInstModeInitialize;
  // Raised before the work starts, so a run that is killed has already been counted. A first run
  // stores 1; if it dies, the repeat stores 2.
  if (own) Check(MarkSetupPending(printer, PendingSetupRuns(printer) + 1), "setup pending mark");

  InstApplyModelFolderDirectives(ctx);
  InstApplySystemFolderDirectives(ctx);
  if (nt5) Check(InstEnsureContextDataFolders(ctx), "create the data folder");
  // Must come before RemoveDefaultFolderIfOtherConfigured, which reads this setting back from the
  // context to decide whether it acts at all.
  StgSetValue(ctx, kStgIdCustomFunc1,
              static_cast<uint64_t>(DscGetNodeCurrentValue(kStgIdCustomFunc1, ctx)));
  Check(EnvWriteSettingsClass(printer, ctx, 2, kEnvWriteCustomFuncOnly), "custom function");
  RemoveDefaultFolderIfOtherConfigured(run);
  run.pack = InstSystemBundleHasDirectives(EnvGetPrinterName(ctx)) != FALSE;
  InstRunExpandFiles(ctx);
  StgSetCallerMode(ctx, nt5 ? 2 : 1);
  // A driver without a help file has no name to keep: not a failed step.
  WCHAR help[kEnvPathChars] = {};
  if (run.mode != kInstModeConnection &&
      InstGetHelpFileBaseName(nullptr, help, std::size(help), ctx))
    Check(InstWriteHelpFileNameValue(printer, ctx), "HelpFileName");
  InstApplyUserIniDefaults(EnvGetPrinterName(ctx), ctx);
  InstCarryOverPrinterIni(printer, 0, FALSE, ctx, info2, info3);
  if (run.mode != kInstModeConnection) {
    Check(InstWritePrinterNameValue(printer, info2), "TAVOPrinterName");
    Check(InstWriteDriverNameValue(printer, info2), "DriverName");
    Check(InstWriteFontDefaultsOnce(printer, ctx), "default font tables");
  }
  Check(EnvClearBidiIni(ctx), "bidi INI section");
  RunBundleStep(run);
  // Closes what RunBundleStep left open, before the lists are repaired and the end of setup is
  // broadcast.
  if (run.job_control_open) InstJobControlClose(ctx);
  InstRepairListEntries(ctx);
  StgBroadcastGroupEvent(ctx, kInstEventSetupDone, nullptr);
  if (run.mode == kInstModeDefault || run.mode == kInstModeInitialize) WritePrinterValues(run);
  if (!run.refresh)
    Check(InstWriteLogFileNameValue(run.mode != kInstModeConnection ? TRUE : FALSE, ctx),
          "log values");
  // Default and bundle setups alone fill the caller's devmode. The buffer must hold
  // kStgDevmodeSize bytes, as the whole block is copied into it.
  if (run.mode == kInstModeDefault && devmode != nullptr && ctx->block != nullptr) {
    UiInitSessionFlags(ctx);
    UiWriteDefaultDevmodeOut(ctx, devmode);
  }
  InstSecureDataDirectory(ctx);
  SyncServer(run);
  TakeServerLocks(run);
  if (own) {
    // Failures outside the lists do not keep the mark: three failed steps with no list step among
    // them still delete it. If the deletion itself fails, the count stays and the setup is
    // repeated.
    if (t_failed_list_steps == 0 &&
        DeletePrinterDataW(printer, kInstSetupPendingValue) == ERROR_SUCCESS) {
      UiNoteCall("setup ended with its lists");
    } else {
      InstLogLine(
          "setup of %s left its lists undone (%d steps failed): the printer's next use "
          "does it again",
          Utf16ToUtf8(EnvGetPrinterName(ctx)).c_str(), t_failed_steps);
    }
  }
  // Released at once, never parked in a cache.
  UiDestroyContextMode(ctx, kStgReleaseFreeNow);
  return TRUE;
}

// TRUE also means there was nothing to do: no printer, a setup already running, a server
// connection, no mark, or too many runs. FALSE is left for a repeat, or its install stamp, that
// failed.
BOOL InstCompleteSetup(HANDLE printer, const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  if (printer == nullptr || UiSetupInProgress() || EnvIsServerConnectionInfo(info2)) return TRUE;
  const DWORD runs = PendingSetupRuns(printer);
  if (runs == 0) return TRUE;
  // Each start adds one to the mark, so this bounds the repeats of a setup that can never end
  // whole. The mark itself stays on the printer.
  if (runs >= kInstMostSetupRuns) {
    UiNoteCall("setup pending after %lu runs: left", static_cast<unsigned long>(runs));
    return TRUE;
  }
  InstLogLine("setup of the printer was left undone %lu times: done again",
              static_cast<unsigned long>(runs));
  BOOL done = FALSE;
  {
    // While this lives, a nested InstCompleteSetup returns at once instead of starting a second
    // run. The mutex hold below is released first, and both are gone before the stamp is written.
    const UiSetupInProgressScope setup;
    const EnvGlobalMutexHold hold(nullptr);
    done = InstSetupPrinter(printer, nullptr, kInstModeInitialize, info2, info3);
  }
  // The stamp is written only after a run that returned TRUE.
  return done && InstWriteInstallStamp(printer, 1, 0, info2, info3) ? TRUE : FALSE;
}

// A value that is absent or unreadable gives the same answer as a stored 0.
BOOL InstIsBatchInstallDone(HANDLE printer) {
  DWORD value = 0;
  if (!EnvGetPrinterDataExact(printer, &value, sizeof value, kInstBatchInstallDoneValue))
    return FALSE;
  return value != 0 ? TRUE : FALSE;
}

// --- The devmode handed out -----------------------------------------------------------------

namespace {

constexpr int kRefreshDefault = 2;  // as after a change: derived members only

// A view of the context's own bytes, not a copy: what is written through it changes the context.
// HasBlock must have been true first.
DEVMODEW* LiveDevmode(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

bool HasBlock(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

// dmSize says how far the public part reaches, and shorter devmodes end before dmCollate. The
// member lies at offset 100 and takes 2 bytes, so a dmSize of 102 passes and 100 does not.
bool CollateFieldsInside(const DEVMODEW* dm) {
  return dm->dmSize >= offsetof(DEVMODEW, dmCollate) + sizeof(dm->dmCollate);
}

}  // namespace

// A devmode too short for dmCollate does not ask, even if its DM_COLLATE bit is set.
bool UiDevmodeAsksCollate(const DEVMODEW* in) {
  return in != nullptr && CollateFieldsInside(in) && (in->dmFields & DM_COLLATE) != 0;
}

// Ends in one of three ways: collation is cleared, the caller's choice is left as it stands, or
// the context's sort setting is written in.
void UiApplyCollateRule(StgContext* ctx, bool in_asks_collate, DEVMODEW* dm) {
  if (ctx == nullptr || dm == nullptr) return;
  // dmFields lies inside every devmode the copy accepts; dmCollate only
  // inside a public part that reaches it.
  const bool collate_inside = CollateFieldsInside(dm);
  // Tested first, so an unavailable sort overrides even a caller who asked. The bit is cleared in
  // a short devmode too, but the member only where it exists.
  if (StgIsSortAvailable(ctx) == 0) {
    dm->dmFields &= ~DM_COLLATE;
    if (collate_inside) dm->dmCollate = 0;
    return;
  }
  // The caller's request counts on Windows before 2000 SP4, or when the call source is other than
  // 1. Otherwise it is treated as if nobody had asked.
  const bool caller_asks =
      in_asks_collate && (InstIsWin2000BeforeSp4() || StgGetStateByte(ctx, kStgIdCallSrc) != 1);
  if (caller_asks) return;
  // A short devmode keeps its fields unchanged, so DM_COLLATE is never set for a member that is
  // not there.
  if (!collate_inside) return;
  dm->dmFields |= DM_COLLATE;
  // Any nonzero sort setting becomes 1: a stored 2 gives 1, and 0 gives 0.
  dm->dmCollate = StgGetValue(ctx, kStgIdFuncSelectSort) != 0 ? 1 : 0;
}

// Brings the live block up to date and then copies it, so the context keeps the same values the
// caller receives. Without a block, workspace or buffer, nothing is touched.
void UiWriteDefaultDevmodeOut(StgContext* ctx, DEVMODEW* out) {
  if (!HasBlock(ctx) || out == nullptr) return;
  DEVMODEW* live = LiveDevmode(ctx);
  // The resolutions and the balance macro follow the quality, as after a
  // merge of this devmode.
  StgSyncResolutionFromQuality(live, ctx);
  StgRefreshPublicFields(live, ctx, kRefreshDefault);
  // No caller's devmode is involved, so false lets the context's own sort setting decide.
  UiApplyCollateRule(ctx, false, live);
  // The refresh names the form without marking it.
  if (live->dmFormName[0] != 0) {
    live->dmFields |= DM_FORMNAME;
  } else {
    live->dmFields &= ~DM_FORMNAME;
  }
  // The whole field is cleared first, so no tail of a longer old name remains, and a missing
  // printer name leaves it empty.
  std::memset(live->dmDeviceName, 0, sizeof(live->dmDeviceName));
  if (LPCWSTR name = EnvGetPrinterName(ctx)) {
    const std::u16string_view text(name);
    // One place is kept for the terminator: with CCHDEVICENAME at 32, a name of 40 characters
    // keeps its first 31.
    WStrCopy(live->dmDeviceName, CCHDEVICENAME, text.substr(0, CCHDEVICENAME - 1));
  }
  // Copies the full fixed size whatever dmSize the caller's buffer holds, so the buffer must be
  // large enough beforehand.
  std::memcpy(out, live, kStgDevmodeSize);
}
