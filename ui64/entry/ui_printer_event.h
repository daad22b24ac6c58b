// DrvPrinterEvent and DrvUpgradePrinter: the spooler tells the driver about
// a printer's life (a connection added or removed, a printer initialised
// after installation or deleted, the driver upgraded). The module answers
// by running per-printer setup and its clean-up, closing the printer's
// job-control data and stamping the private INI. The spooler calls as the
// client; the privileged steps run as the spooler's own account and the
// client's identity is given back on every path.
//
// A FALSE answer always leaves a last error: the failing step's own, else
// ERROR_WRITE_FAULT.
//
// Thread safety: runs on the spooler's calling thread; the setup flag and
// the identity are that thread's. Setup of INITIALIZE (NT 5 and later) and
// every printer-data clean-up hold the machine-wide mutex.
#ifndef UI64_ENTRY_UI_PRINTER_EVENT_H_
#define UI64_ENTRY_UI_PRINTER_EVENT_H_

#include "platform/base/win_types.h"
#include "platform/spool/driver_calls.h"

struct StgContext;

// Printer-data clean-up types of the events.
inline constexpr DWORD kUiCleanupInitialize = 0;
inline constexpr DWORD kUiCleanupAddConnection = 1;
inline constexpr DWORD kUiCleanupUpgrade = 2;

// The event's body by code (PRINTER_EVENT_*): ADD_CONNECTION and
// INITIALIZE answer their body's result, DELETE_CONNECTION, DELETE and
// every other code TRUE.
BOOL UiPrinterEvent(LPCWSTR printer_name, INT event, DWORD flags, LPARAM param);

// The identity calls: the token RevertToPrinterSelf gives (null when there
// is none), and ImpersonatePrinterClient of a non-null token (0 without a
// call for a null one).
HANDLE UiRevertToPrinterSelf();
BOOL UiImpersonatePrinterClient(HANDLE token);

// The bodies. Each opens the printer by name itself.
BOOL UiOnAddConnection(LPCWSTR printer_name);
BOOL UiOnDeleteConnection(LPCWSTR printer_name);
BOOL UiOnInitializePrinter(LPCWSTR printer_name);
BOOL UiOnDeletePrinter(LPCWSTR printer_name);

// Level 1 only: FALSE with ERROR_INVALID_PARAMETER for another level, no
// information or a printer that cannot be opened for all access; else the
// printer-data values of the driver information, when the upgrade check
// passes.
BOOL UiUpgradePrinter(DWORD level, const DRIVER_UPGRADE_INFO_1W* info);
// 1 when the printer-data values of the driver information are written.
BOOL UiUpgradePrinterSettings(HANDLE printer, StgContext* ctx);

#endif  // UI64_ENTRY_UI_PRINTER_EVENT_H_
