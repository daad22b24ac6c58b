/*
 * Dispatches the spooler's printer events to one body each and runs the driver upgrade; scope
 * objects hold the handle, the reverted identity, the mutex and the information copies, so early
 * returns release them. The add-connection and initialize bodies run setup, stamp the printer only
 * if that succeeded, then reach the printer-data clean-up either way. The delete bodies and the
 * upgrade work on a settings context through UiRunPrinterBracket. A failing step's error is kept
 * in a local until Failed sets it, because the clean-up can overwrite the last error.
 */
#include "ui64/entry/ui_printer_event.h"

#include <functional>
#include <initializer_list>
#include <optional>

#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/env/sys_services.h"
#include "common/stg/memory.h"
#include "common/stg/sys_locks.h"
#include "platform/base/last_error.h"
#include "platform/spool/spooler.h"
#include "platform/system/security.h"
#include "ui64/setup/ui_bracket.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_printer_data.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/inst_setup.h"

namespace {

// The install stamp every setup road leaves: kind 1, variant 0.
constexpr DWORD kStampKind = 1;
constexpr DWORD kStampVariant = 0;
constexpr DWORD kRefreshKind = 1;
constexpr WCHAR kDrvInstVersionKey[] = u"DrvInstVersion";

// A printer opened by name with the first access that is granted.
class OpenedPrinter {
 public:
  // Tries the accesses in the order given and keeps the first handle granted; if none is, get()
  // answers null and the last error is that of the last attempt. A null name is refused here
  // because OpenPrinterW would take it as the local print server.
  OpenedPrinter(LPCWSTR name, std::initializer_list<DWORD> accesses) {
    if (name == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return;
    }
    for (DWORD access : accesses) {
      PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
      if (OpenPrinterW(name, &handle_, &defaults)) return;
      handle_ = nullptr;
    }
  }
  ~OpenedPrinter() {
    if (handle_ != nullptr) ClosePrinter(handle_);
  }
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// The spooler's own account for a scope; the client is put back at its end.
class RevertedScope {
 public:
  RevertedScope() : token_(UiRevertToPrinterSelf()) {}
  ~RevertedScope() {
    // Giving the identity back can change the last error, and by then a body may already have set
    // the one its caller should see.
    const DWORD error = GetLastError();
    UiImpersonatePrinterClient(token_);
    SetLastError(error);
  }
  RevertedScope(const RevertedScope&) = delete;
  RevertedScope& operator=(const RevertedScope&) = delete;

 private:
  HANDLE token_;
};

// The machine-wide mutex for a scope, noted for the call record.
class MutexScope {
 public:
  MutexScope() {
    UiNoteCall("EnvLockGlobalMutex");
    EnvLockGlobalMutex(nullptr);
  }
  ~MutexScope() {
    EnvUnlockGlobalMutex(nullptr);
    UiNoteCall("EnvUnlockGlobalMutex");
  }
  MutexScope(const MutexScope&) = delete;
  MutexScope& operator=(const MutexScope&) = delete;
};

// The printer's private copies of PRINTER_INFO_2 and DRIVER_INFO_3.
struct InfoCopies {
  explicit InfoCopies(HANDLE printer)
      : info2(static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer, 2))),
        info3(static_cast<DRIVER_INFO_3W*>(EnvGetPrinterDriverInfo(printer, 3))) {}
  ~InfoCopies() {
    StgFreeMem(info2);
    StgFreeMem(info3);
  }
  InfoCopies(const InfoCopies&) = delete;
  InfoCopies& operator=(const InfoCopies&) = delete;
  PRINTER_INFO_2W* info2;
  DRIVER_INFO_3W* info3;
};

// A failed step's answer: FALSE with its own last error, or a defined one.
BOOL Failed(DWORD error) {
  SetLastError(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
  return FALSE;
}

// Runs setup in `mode` with the thread's setup flag raised.
BOOL SetupWithFlag(HANDLE printer, uint16_t mode, const InfoCopies& copies) {
  const UiSetupInProgressScope setup;
  // Cleared first so that a setup failing without an error of its own reads back as ERROR_SUCCESS,
  // which Failed turns into ERROR_WRITE_FAULT instead of passing on a stale code.
  SetLastError(ERROR_SUCCESS);
  return InstSetupPrinter(printer, nullptr, mode, copies.info2, copies.info3);
}

BOOL WriteStamp(HANDLE printer, const InfoCopies& copies) {
  SetLastError(ERROR_SUCCESS);
  return InstWriteInstallStamp(printer, kStampKind, kStampVariant, copies.info2, copies.info3);
}

// The printer-data clean-up of an event type, under the mutex (Vista on).
void CleanupPrinterData(HANDLE printer, const PRINTER_INFO_2W* info2, DWORD type) {
  if (!EnvIsVistaOrLater()) return;
  const MutexScope hold;
  InstCleanupPrinterData(printer, info2, FALSE, type);
}

// The context of the delete events, released in mode 0; `work` runs only
// when there is one.
void WithDeleteContext(HANDLE printer, const std::function<void(StgContext*)>& work) {
  // Both delete events use the kDeletePrinter row. The bracket's answer is dropped, so the callers
  // answer TRUE with or without a context.
  UiBracketCall call{};
  call.printer = printer;
  UiRunPrinterBracket(*UiFindEntryRow(UiEntryPoint::kDeletePrinter), call,
                      [&](StgContext* ctx) -> LONG {
                        work(ctx);
                        return TRUE;
                      });
}

}  // namespace

HANDLE UiRevertToPrinterSelf() {
  HANDLE token = RevertToPrinterSelf();
  UiNoteCall("RevertToPrinterSelf -> %s", token != nullptr ? "token" : "none");
  return token;
}

BOOL UiImpersonatePrinterClient(HANDLE token) {
  if (token == nullptr) return FALSE;
  const BOOL ok = ImpersonatePrinterClient(token);
  UiNoteCall("ImpersonatePrinterClient -> %d", ok);
  return ok;
}

BOOL UiOnAddConnection(LPCWSTR printer_name) {
  const OpenedPrinter printer(printer_name, {PRINTER_ALL_ACCESS, PRINTER_READ});
  if (printer.get() == nullptr) return Failed(GetLastError());
  const InfoCopies copies(printer.get());
  DWORD error = ERROR_SUCCESS;
  BOOL result = SetupWithFlag(printer.get(), kInstModeConnection, copies);
  if (!result) error = GetLastError();
  // The stamp says the setup ran: never after a failed one.
  if (result && !WriteStamp(printer.get(), copies)) {
    result = FALSE;
    error = GetLastError();
  }
  if (result) {
    SetLastError(ERROR_SUCCESS);
    result = InstCopyListFilesToPrinterFolder(printer.get());
    if (result)
      result = InstRefreshConnectionSetup(printer.get(), kRefreshKind, copies.info2, copies.info3);
    // An answer of 1 is the failing case here, unlike the copy and refresh steps before it, which
    // fail with FALSE.
    if (result && InstMigratePrinterIniEntries(printer.get(), copies.info2, copies.info3) == 1)
      result = FALSE;
    if (!result) error = GetLastError();
  }
  CleanupPrinterData(printer.get(), copies.info2, kUiCleanupAddConnection);
  return result ? TRUE : Failed(error);
}

BOOL UiOnDeleteConnection(LPCWSTR printer_name) {
  const OpenedPrinter printer(printer_name,
                              {PRINTER_ALL_ACCESS, SERVER_ALL_ACCESS, PRINTER_ACCESS_USE});
  if (printer.get() == nullptr) return Failed(GetLastError());
  WithDeleteContext(printer.get(), [&](StgContext* ctx) {
    InstJobControlSendDeleteCommands(ctx, TRUE);
    // Path and section are looked up through the context, so the INI is written inside the
    // callback, before the bracket releases that context.
    LPCWSTR ini = EnvGetPrivateIniPath(ctx);
    LPCWSTR section = UiGetPrinterSectionName(nullptr, ctx);
    InstWriteBatchInstallDone(ini, section, 0);
    EnvIniWriteString(section, kDrvInstVersionKey, u"", ini);
  });
  return TRUE;
}

BOOL UiOnInitializePrinter(LPCWSTR printer_name) {
  const OpenedPrinter printer(printer_name, {PRINTER_ALL_ACCESS});
  if (printer.get() == nullptr) return Failed(GetLastError());
  const InfoCopies copies(printer.get());
  BOOL result = TRUE;
  DWORD error = ERROR_SUCCESS;
  {
    // The printer was opened and its information copied under the caller's identity; only this
    // block runs as the spooler's account, and it ends before Failed sets the last error.
    const RevertedScope reverted;
    if (!InstIsBatchInstallDone(printer.get())) {
      const bool nt5 = EnvIsNt5OrLater() != FALSE;
      // From NT 5 on, a printer section in the bundle makes setup unnecessary here: with nt5 true
      // and a section found, both sides of the || are false, setup and stamp are skipped and the
      // result stays TRUE. Before NT 5 the left side is already true, so the bundle is not asked.
      if (!nt5 || !InstBundleHasPrinterSection(printer.get())) {
        {
          // Before NT 5 setup runs without the mutex.
          std::optional<MutexScope> hold;
          if (nt5) hold.emplace();
          result = SetupWithFlag(printer.get(), kInstModeInitialize, copies);
          if (!result) error = GetLastError();
        }
        // The inner block has ended, so setup's hold on the mutex is gone before the stamp is
        // written and before CleanupPrinterData takes the mutex itself.
        if (result && !WriteStamp(printer.get(), copies)) {
          result = FALSE;
          error = GetLastError();
        }
      }
    }
    CleanupPrinterData(printer.get(), copies.info2, kUiCleanupInitialize);
  }
  return result ? TRUE : Failed(error);
}

BOOL UiOnDeletePrinter(LPCWSTR printer_name) {
  const OpenedPrinter printer(printer_name,
                              {PRINTER_ALL_ACCESS, SERVER_ALL_ACCESS, PRINTER_ACCESS_USE});
  if (printer.get() == nullptr) return Failed(GetLastError());
  // Declared after `printer` and so destroyed first: the client's identity is back before the
  // handle is closed.
  const RevertedScope reverted;
  WithDeleteContext(printer.get(),
                    [&](StgContext* ctx) { InstJobControlSendDeleteCommands(ctx, FALSE); });
  return TRUE;
}

BOOL UiPrinterEvent(LPCWSTR printer_name, INT event, DWORD, LPARAM) {
  switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION: {
      // The connection events revert before their body runs, so even the opening of the printer
      // happens as the spooler's account; INITIALIZE and DELETE open it as the client and revert
      // inside their bodies.
      const RevertedScope reverted;
      return UiOnAddConnection(printer_name);
    }
    case PRINTER_EVENT_DELETE_CONNECTION: {
      const RevertedScope reverted;
      UiOnDeleteConnection(printer_name);
      return TRUE;
    }
    case PRINTER_EVENT_INITIALIZE:
      return UiOnInitializePrinter(printer_name);
    case PRINTER_EVENT_DELETE:
      UiOnDeletePrinter(printer_name);
      return TRUE;
    default:
      return TRUE;
  }
}

BOOL UiUpgradePrinterSettings(HANDLE printer, StgContext* ctx) {
  // Folds any nonzero answer to TRUE, because UiUpgradePrinter compares the bracket's answer with
  // TRUE exactly.
  return InstWriteDriverInfoPrinterData(printer, ctx) ? TRUE : FALSE;
}

BOOL UiUpgradePrinter(DWORD level, const DRIVER_UPGRADE_INFO_1W* info) {
  if (level != 1 || info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const OpenedPrinter printer(info->pPrinterName, {PRINTER_ALL_ACCESS});
  if (printer.get() == nullptr) {
    // Replaces the error of the failed open, so a null name or a refused access reads the same as
    // a wrong level.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UiBracketCall call{};
  call.printer = printer.get();
  SetLastError(ERROR_SUCCESS);
  // The upgrade check failing, or no context, answers FALSE.
  const LONG answer = UiRunPrinterBracket(
      *UiFindEntryRow(UiEntryPoint::kUpgrade), call,
      [&](StgContext* ctx) -> LONG { return UiUpgradePrinterSettings(printer.get(), ctx); });
  // Read before the clean-up can change it; if the bracket left no error, the ERROR_SUCCESS set
  // above becomes ERROR_WRITE_FAULT in Failed.
  const DWORD error = GetLastError();
  CleanupPrinterData(printer.get(), nullptr, kUiCleanupUpgrade);
  return answer == TRUE ? TRUE : Failed(error);
}
