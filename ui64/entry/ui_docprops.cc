/*
 * Converts devmodes between driver versions, brings a printer's stored settings along, and merges
 * a document's devmode without showing a window. UiConvertDevMode lets UiConvertDevmodeByMode
 * check sizes and do the buffer work first; only then do DriverDefault or ConvertStored open the
 * printer through OpenedPrinter, which owns the handle and info copies. UiMergeDevmodeNoUi instead
 * runs the document-properties row of the printer bracket. The setup steps report trouble as a
 * plain FALSE or negative answer, with the reason in the last error.
 */
#include "ui64/entry/ui_docprops.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/devmode/devmode_convert.h"
#include "common/devmode/private_devmode.h"
#include "common/dsc/queries.h"
#include "common/env/api_bridges.h"
#include "common/env/directories.h"
#include "common/env/font_tables.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/last_error.h"
#include "platform/spool/driver_calls.h"
#include "ui64/setup/ui_bracket.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/shell/ui_commit.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_control_queries.h"
#include "ui64/core/ui_merge.h"
#include "ui64/setup/inst_services.h"

namespace {

// Per-printer setup modes: the first default devmode, full setup from the
// built-in defaults, the default devmode with the bundle's settings.
constexpr uint16_t kSetupDefault = 0;
constexpr uint16_t kSetupInitialize = 1;
constexpr uint16_t kSetupBundle = 5;
// The same word as the bracket's kConvertFlags, which is pinned to 0x300 there; ConvertStored
// creates its context itself and so needs its own copy.
constexpr uint32_t kConvertFlags = 0x300;
constexpr DWORD kBundleInstallFlags = 0x1000;
constexpr uint32_t kCustomFuncWrite = kEnvWriteForce | kEnvWriteCustomFuncOnly;
constexpr int kCleanupConvert = 3;
// Install stamp kinds and what is kept of an earlier stamp.
constexpr DWORD kStampDefault = 1;
constexpr DWORD kStampConvert = 2;
constexpr DWORD kStampBundle = 3;
constexpr DWORD kStampKeepAll = 2;
constexpr DWORD kStampKeepNone = 0;
// Version classes of an incoming devmode.
constexpr int kVersionCurrent = 0;
constexpr int kVersionOlder = 1;
constexpr int kVersionIncompatible = 2;

// A view into the context's block and not a copy, so what it shows changes with each step that
// changes the context. The block must exist.
DEVMODEW* LiveDevmode(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

size_t TotalSize(const DEVMODEW* dm) { return size_t{dm->dmSize} + dm->dmDriverExtra; }

bool IsPublicSize(WORD size) {
  return size == kStgPublicDevmodeSize || size == kUiPublicDevmode351Size;
}

// A step of setup that failed leaves a defined reason.
BOOL SetupStepFailed() {
  // Keeps a reason the failed step has set and supplies ERROR_WRITE_FAULT otherwise. This works
  // only if the last error was cleared before the step, as an old value would pass for its reason.
  if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
  return FALSE;
}

// The printer opened by name, its two info copies, closed and freed on the
// way out, with the end steps every opened path runs.
class OpenedPrinter {
 public:
  OpenedPrinter() = default;
  // A copy would close the handle and free both info copies a second time.
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
  ~OpenedPrinter() {
    if (handle_ != nullptr) {
      // The printer-data clean-up of a conversion, on Windows Vista or later.
      if (InstLacksDsPrinterName(handle_)) {
        // The machine-wide mutex is held for this clean-up alone and is given back before the
        // handle is closed.
        EnvGlobalMutexHold hold(nullptr);
        InstCleanupPrinterData(handle_, info2_, 0, kCleanupConvert);
      } else if (InstIsCsrPrinter(handle_, info2_)) {
        InstCleanupJobCodeValues(handle_, info2_);
      }
    }
    // Comes last, because the clean-up above still uses the handle and the info copy.
    Close();
  }

  bool Open(LPCWSTR name, DWORD access) {
    // Lets a printer be reopened with other rights: the earlier handle and copies go first,
    // without the clean-up that the destructor runs.
    Close();
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (!OpenPrinterW(name, &handle_, &defaults)) {
      // The destructor and Close go by this handle, so a failed open has to leave it null.
      handle_ = nullptr;
      return false;
    }
    // May come back null, and the open still counts as done; those who use info2 have to allow for
    // that.
    info2_ = static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(handle_, 2));
    return true;
  }
  // Meant to be called once, after the last Open: it replaces the pointer without freeing an
  // earlier copy, and a new Open drops what was loaded.
  void LoadDriverInfo() {
    info3_ = static_cast<DRIVER_INFO_3W*>(EnvGetPrinterDriverInfo(handle_, 3));
  }
  // The handle and both info pointers stay owned by this object and are valid until the next Open
  // or its end.
  HANDLE handle() const { return handle_; }
  const PRINTER_INFO_2W* info2() const { return info2_; }
  const DRIVER_INFO_3W* info3() const { return info3_; }

 private:
  void Close() {
    StgFreeMem(info2_);
    StgFreeMem(info3_);
    info2_ = nullptr;
    info3_ = nullptr;
    if (handle_ != nullptr) ClosePrinter(handle_);
    handle_ = nullptr;
  }
  HANDLE handle_ = nullptr;
  PRINTER_INFO_2W* info2_ = nullptr;
  DRIVER_INFO_3W* info3_ = nullptr;
};

// The context's devmode copied into the caller's, keeping the caller's
// sizes, within *size bytes.
bool CopyLiveInto(StgContext* ctx, DEVMODEW* out, LONG size) {
  // Refuses a negative size before the cast below, which would turn it into a huge unsigned
  // length.
  if (out == nullptr || size <= 0) return false;
  return StgConvertDevmode(LiveDevmode(ctx), kStgDevmodeSize, out, static_cast<size_t>(size)) > 0;
}

// With the extended server sync built in, the default devmode is the
// server printer's when the server hands over one of this module's size.
// It is outside input: it passes the conversion's checks on its way into
// the caller's buffer, which keeps the defaults otherwise.
void PullServerDevmode(StgContext* ctx, DEVMODEW* out) {
  if (!StgTestFeatureBit(kInstFeatureServerSyncEx)) return;
  // The server's answer goes into a buffer of its own, so the defaults already in the caller's
  // devmode stand if the pull fails.
  std::vector<BYTE> pulled(kStgDevmodeSize);
  auto* dm = reinterpret_cast<DEVMODEW*>(pulled.data());
  uint8_t server_type = 0;
  if (!InstSyncPullServerDevmode(ctx, dm, &server_type)) return;
  // The defaults are written again on either failure, since a conversion that stopped part way may
  // have changed the output.
  if (TotalSize(dm) != kStgDevmodeSize ||
      StgConvertDevmode(dm, kStgDevmodeSize, out, kStgDevmodeSize) <= 0)
    UiWriteDefaultDevmodeOut(ctx, out);
}

// CDM_DRIVER_DEFAULT once the sizes are settled.
BOOL DriverDefault(LPCWSTR printer_name, DEVMODEW* out) {
  OpenedPrinter printer;
  // Opened for reading first, just to learn whether it is a server connection. A local printer is
  // then reopened with full rights, because the setup below changes it.
  if (!printer.Open(printer_name, PRINTER_READ)) return FALSE;
  const bool server = EnvIsServerConnectionInfo(printer.info2()) != FALSE;
  if (!server && !printer.Open(printer_name, PRINTER_ALL_ACCESS)) return FALSE;
  // Has to follow the last Open, which throws away any driver info loaded before.
  printer.LoadDriverInfo();
  HANDLE h = printer.handle();
  // Held in an optional so that the setup mark can be taken down before the install stamp is
  // written; on the early returns it ends with the function.
  std::optional<UiSetupInProgressScope> setup;
  setup.emplace();
  // A server's printer, or one already set up that has a stored devmode, is not set up again. It
  // only gets the built-in defaults, with the server's devmode over them if there is one.
  if (server || (InstIsBatchInstallDone(h) && UiPrinterHasStoredDevmode(h))) {
    const UiEntryRow* row = UiFindEntryRow(UiEntryPoint::kConvertDefault);
    const UiBracketCall call{
        .printer = h, .fmode = 0, .sheet_flags = 0, .devmode = nullptr, .capability = 0};
    const LONG answer = UiRunPrinterBracket(*row, call, [&](StgContext* ctx) -> LONG {
      if (ctx->block == nullptr) return kUiBracketFailed;
      StgFillBuiltinDefaults(ctx);
      UiWriteDefaultDevmodeOut(ctx, out);
      PullServerDevmode(ctx, out);
      return 1;
    });
    return answer == 1 ? TRUE : FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  BOOL set_up = FALSE;
  {
    // The mutex covers the setup alone and is released before the stamp is written.
    EnvGlobalMutexHold hold(nullptr);
    set_up = InstSetupPrinter(h, out, kSetupDefault, printer.info2(), printer.info3());
  }
  setup.reset();
  if (!set_up) {
    // Clearing here means that a failed setup reports ERROR_WRITE_FAULT, whatever reason
    // InstSetupPrinter left.
    SetLastError(ERROR_SUCCESS);
    return SetupStepFailed();
  }
  // A name containing \Client keeps nothing of an earlier stamp; other names keep all of it. The
  // name is not null here, as UiConvertDevMode has refused that.
  const DWORD keep =
      std::u16string_view(printer_name).find(u"\\Client") != std::u16string_view::npos
          ? kStampKeepNone
          : kStampKeepAll;
  SetLastError(ERROR_SUCCESS);
  if (!InstWriteInstallStamp(h, kStampDefault, keep, printer.info2(), printer.info3()))
    return SetupStepFailed();
  return TRUE;
}

void WriteCustomFunc(HANDLE h, StgContext* ctx) {
  // The node's current value goes into the context first, because the settings class is then
  // written from that context.
  StgSetValue(ctx, kStgIdCustomFunc1,
              static_cast<uint64_t>(DscGetNodeCurrentValue(kStgIdCustomFunc1, ctx)));
  EnvWriteSettingsClass(h, ctx, 2, kCustomFuncWrite);
}

// The older devmode of this model: the printer's stored files brought to
// this version and the upgraded devmode handed back.
void UpgradeOlder(HANDLE h, bool server, StgContext* ctx, const OpenedPrinter& printer,
                  DEVMODEW* out, LONG size) {
  // Skipped for a server connection, whose printer was opened with read rights only.
  if (!server) InstRefreshModelDatabase(ctx);
  // The output already holds the converted devmode. It is loaded into the context here, upgraded
  // and merged there, and copied back to the caller by CopyLiveInto, which therefore has to stay
  // behind the merge.
  StgConvertDevmode(out, TotalSize(out), LiveDevmode(ctx), kStgDevmodeSize);
  InstInstallBundleFiles(ctx, kBundleInstallFlags);
  StgLoadGroupDataOnce(ctx);
  WriteCustomFunc(h, ctx);
  StgUpgradeDevmodeVersion(ctx);
  ApiQueryPrintNotification(ctx, 1);
  UiMergeDevmode(ctx, nullptr, kUiMergeWordConvert);
  InstResaveListFiles(h, ctx);
  CopyLiveInto(ctx, out, size);
  InstCarryOverPrinterIni(h, 0, TRUE, ctx, printer.info2(), printer.info3());
  InstSecureDataDirectory(ctx);
  // The defaults are synchronised only when lock information is present and the default itself is
  // locked.
  if (UiGetLockInfo(ctx) != 0 && StgIsDefaultLocked(ctx) != 0) StgSyncDefaultSettings(ctx);
}

// CDM_CONVERT once the devmode is converted.
BOOL ConvertStored(LPCWSTR printer_name, const DEVMODEW* in, DEVMODEW* out, LONG size) {
  const int compared = StgCompareDevmodeVersion(in, TotalSize(in));
  // A negative result, meaning that no comparison was possible, is treated like an incompatible
  // devmode and leads to a full setup.
  const int version = compared < 0 ? kVersionIncompatible : compared;
  const bool server = UiIsServerConnectionByName(printer_name) != FALSE;
  OpenedPrinter printer;
  if (!printer.Open(printer_name, server ? PRINTER_READ : PRINTER_ALL_ACCESS)) return FALSE;
  printer.LoadDriverInfo();
  HANDLE h = printer.handle();
  // A printer never set up on this machine keeps its files as they are.
  WCHAR ini[kStgPathChars] = {};
  // TRUE is a complete answer here: the caller's buffer was converted before this function was
  // called, and only the stored files are left alone.
  if (EnvGetPrivateIniPathForPrinter(ini, FALSE, h) && !EnvFileExists(ini)) return TRUE;

  StgContext* ctx = nullptr;
  DWORD stamp = kStampConvert;
  {
    // Marks setup as in progress for this block; the mark is gone again when the stamp is written.
    UiSetupInProgressScope setup;
    SetLastError(ERROR_SUCCESS);
    ctx = UiCreateContextWithDriverInfo(h, h, 0, kConvertFlags, kStgModeUi, printer.info2(),
                                        printer.info3());
    if (ctx == nullptr) return SetupStepFailed();
    InstJobControlSyncOnConvert(ctx);
    InstWritePrinterNameValue(h, printer.info2());
    bool ok = true;
    // Tested before the version, so a bundle with directives decides the setup even for a devmode
    // that is current or older.
    if (InstSystemBundleHasDirectives(printer_name) ||
        InstDriverBundleHasDirectives(printer_name, h)) {
      ok = InstSetupPrinter(h, out, kSetupBundle, printer.info2(), printer.info3()) != FALSE;
      stamp = kStampBundle;
    } else if (version == kVersionOlder) {
      UpgradeOlder(h, server, ctx, printer, out, size);
    } else if (version == kVersionIncompatible) {
      // Nothing of the incoming devmode is kept: after the full setup the context is filled with
      // the built-in defaults, and these replace what the conversion had put into the output.
      ok = InstSetupPrinter(h, out, kSetupInitialize, printer.info2(), printer.info3()) != FALSE;
      if (ok) {
        StgFillBuiltinDefaults(ctx);
        ApiQueryPrintNotification(ctx, 0);
        CopyLiveInto(ctx, out, size);
      }
      stamp = kStampDefault;
    } else {
      // A current devmode needs no further change, so this branch renews the printer's files and
      // custom function and leaves the output as converted.
      if (!server) InstRefreshModelDatabase(ctx);
      InstInstallBundleFiles(ctx, kBundleInstallFlags);
      InstCarryOverPrinterIni(h, 0, TRUE, ctx, printer.info2(), printer.info3());
      WriteCustomFunc(h, ctx);
      InstSecureDataDirectory(ctx);
    }
    if (!ok) {
      // This return lies inside the block, so the context has to be released here; the success
      // path releases it after the stamp.
      UiDestroyContext(ctx, kStgReleaseToCache2);
      SetLastError(ERROR_SUCCESS);
      return SetupStepFailed();
    }
  }
  SetLastError(ERROR_SUCCESS);
  const BOOL stamped =
      InstWriteInstallStamp(h, stamp, kStampKeepNone, printer.info2(), printer.info3());
  UiDestroyContext(ctx, kStgReleaseToCache2);
  return stamped ? TRUE : SetupStepFailed();
}

}  // namespace

// Brings the context's devmode to the current version: a current one is left alone, an older one
// upgraded in place, and anything else replaced by defaults and the printer's stored settings.
void UiCheckStoredDevmode(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  DEVMODEW* live = LiveDevmode(ctx);
  const size_t total = TotalSize(live);
  // The comparison is told that a full-size devmode is there, so the size is checked first. Any
  // other size gives -1 and ends with the defaults.
  const int version =
      total == kStgDevmodeSize ? StgCompareDevmodeVersion(live, kStgDevmodeSize) : -1;
  if (version == kVersionCurrent) return;
  if (version == kVersionOlder) {
    StgUpgradeDevmodeVersion(ctx);
    return;
  }
  // The defaults go in first and the printer's settings are loaded over them; the other way round
  // the defaults would wipe out the stored settings.
  StgFillBuiltinDefaults(ctx);
  EnvFreeFontBuffers(ctx);
  EnvLoadPrinterSettings(ctx);
}

void UiSyncServerListsAtOpen(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || !StgTestFeatureBit(kInstFeatureServerSyncEx)) return;
  InstSyncServerConfigOnOpen(ctx, ctx->ws->supplied_printer, ctx->ws->supplied_driver);
}

LONG UiMergeDevmodeNoUi(DOCUMENTPROPERTYHEADER* header, BOOL follow_rename) {
  if (header == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kUiBracketFailed;
  }
  // Set before the early return below, so that a caller who only asks for the size finds it in the
  // header too.
  header->cbOut = static_cast<DWORD>(kStgDevmodeSize);
  // With fMode 0 or no output buffer the answer is a size in bytes and no context is built. A
  // finished merge answers 1 instead.
  if (header->fMode == 0 || header->pdmOut == nullptr) return static_cast<LONG>(kStgDevmodeSize);
  const UiEntryRow* row = UiFindEntryRow(UiEntryPoint::kDocumentProperties);
  const UiBracketCall call{.printer = header->hPrinter,
                           .fmode = header->fMode,
                           .sheet_flags = 0,
                           .devmode = header->pdmIn,
                           .capability = 0};
  // One callback reads these two state bytes from the context, and another sets them again just
  // before the devmode is written, so that the written state carries the values read.
  BYTE folvane = 0, vistrel = 0;
  const LONG answer = UiRunPrinterBracket(
      *row, call,
      [&](StgContext* ctx) -> LONG {
        if (ctx->block == nullptr) return kUiBracketFailed;
        StgSetFolvaneInstalledFlag(ctx, folvane);
        StgSetVistrelInstalledFlag(ctx, vistrel);
        return UiWriteDevmodeOut(ctx) == 1 ? 1 : kUiBracketFailed;
      },
      [&](StgContext* ctx) {
        folvane = StgGetStateByte(ctx, kStgIdFolvaneInstalled);
        vistrel = StgGetStateByte(ctx, kStgIdVistrelInstalled);
      },
      [&](StgContext* ctx) {
        UiCheckStoredDevmode(ctx);
        if (UiStateBlock* block = UiEnsureStateBlock(ctx)) {
          // UiWriteDevmodeOut takes only the context, so the document's buffers and mode travel in
          // the state block. The pointers are borrowed and must outlive the bracket call.
          block->document_in = header->pdmIn;
          block->document_out = header->pdmOut;
          block->document_mode = header->fMode;
        }
        if (follow_rename) InstFollowPrinterRename(ctx);
        UiSyncServerListsAtOpen(ctx);
      });
  // A negative answer does not leave here without a reason, while one set by a failed step is
  // kept.
  if (answer < 0 && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_DATA);
  return answer;
}

// Opens the printer for reading just for this question. FALSE can also mean a null name or a
// failed open, so it does not prove that the printer is local.
BOOL UiIsServerConnectionByName(LPCWSTR printer_name) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_READ};
  if (printer_name == nullptr || !OpenPrinterW(printer_name, &h, &defaults)) return FALSE;
  const BOOL server = EnvIsServerConnectionByPrinter(h);
  ClosePrinter(h);
  return server != FALSE ? TRUE : FALSE;
}

// Answers 0 for a refused call, 1 when the output is converted, and 2 when the buffer work is not
// what decides: the defaults are still to be written, or the mode is unknown.
int UiConvertDevmodeByMode(LPCWSTR, const DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto needs = [&](size_t needed) {
    // The sign is tested before the cast, which would make a negative size look large enough. On a
    // short or missing buffer the caller gets the needed size back in *size.
    if (*size < 0 || static_cast<size_t>(*size) < needed || out == nullptr) {
      *size = static_cast<LONG>(needed);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return false;
    }
    return true;
  };
  switch (mode) {
    case CDM_CONVERT: {
      // Both devmodes are the spooler's: this driver's public sizes, and an
      // output the caller's buffer holds.
      if (in == nullptr || out == nullptr || !IsPublicSize(in->dmSize) ||
          !IsPublicSize(out->dmSize) || *size < 0 || static_cast<size_t>(*size) < TotalSize(out) ||
          StgConvertDevmode(in, TotalSize(in), out, TotalSize(out)) <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      *size = static_cast<LONG>(TotalSize(out));
      return 1;
    }
    case CDM_CONVERT351: {
      const size_t needed = kStgPrivateDevmodeSize + kUiPublicDevmode351Size;
      if (!needs(needed)) return 0;
      // The output's header is filled before the conversion, which keeps the target's sizes as it
      // finds them.
      out->dmSpecVersion = kStgSpecVersion188;
      out->dmSize = static_cast<WORD>(kUiPublicDevmode351Size);
      out->dmDriverVersion = kUiDriverVersion351;
      out->dmDriverExtra = static_cast<WORD>(kStgPrivateDevmodeSize);
      if (in == nullptr || StgConvertDevmode(in, TotalSize(in), out, needed) <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      *size = static_cast<LONG>(needed);
      return 1;
    }
    // Only the room is checked here; DriverDefault writes the devmode afterwards.
    case CDM_DRIVER_DEFAULT:
      if (!needs(kStgDevmodeSize)) return 0;
      *size = static_cast<LONG>(kStgDevmodeSize);
      return 2;
    default:
      SetLastError(ERROR_NOT_SUPPORTED);
      return 2;
  }
}

BOOL UiConvertDevMode(LPCWSTR printer_name, const DEVMODEW* in, DEVMODEW* out, LONG* size,
                      DWORD mode) {
  const int by_mode = UiConvertDevmodeByMode(printer_name, in, out, size, mode);
  UiNoteCall("UiConvertDevmodeByMode mode=%u -> %d", mode, by_mode);
  if (by_mode == 0) return FALSE;
  // Tested after the buffer work, so a caller without a printer name can still learn the size
  // needed for the defaults.
  if (printer_name == nullptr && (mode == CDM_DRIVER_DEFAULT || mode == CDM_CONVERT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The older format is a matter of the buffer alone, so no printer is opened for it.
  if (mode == CDM_CONVERT351) return TRUE;
  if (mode == CDM_DRIVER_DEFAULT && by_mode == 2) return DriverDefault(printer_name, out);
  // At this point the output is converted and *size holds its actual length, which bounds what
  // ConvertStored may copy into it.
  if (mode == CDM_CONVERT && by_mode == 1) return ConvertStored(printer_name, in, out, *size);
  // Reached with an unknown mode, for which ERROR_NOT_SUPPORTED is already set.
  return FALSE;
}
