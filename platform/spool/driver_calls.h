// The printer driver's configuration module as its callers reach it: the
// spooler, when a printer, connection or driver is installed or removed and
// before a job prints, and applications, for devmodes.
//
// The spooler's calls (under the machine fact "SpoolerCallsDriver" not 0;
// with 0 it calls nothing, as before):
//  - AddPrinterW without a devmode asks DrvConvertDevMode CDM_DRIVER_DEFAULT
//    (size probe, then the call) and stores what it gets; then, with or
//    without a devmode, DrvPrinterEvent PRINTER_EVENT_INITIALIZE with
//    PRINTER_EVENT_FLAG_NO_UI.
//  - AddPrinterConnectionW (a new connection): PRINTER_EVENT_ADD_CONNECTION.
//  - DeletePrinter and DeletePrinterConnectionW: PRINTER_EVENT_DELETE and
//    PRINTER_EVENT_DELETE_CONNECTION before anything is removed.
//  - AddPrinterDriverExW (and AddPrinterDriverW): DrvDriverEvent
//    DRIVER_EVENT_INITIALIZE; over an installed driver of the same name (an
//    upgrade) then, for every printer of the driver in name order,
//    DrvUpgradePrinter level 1 and, when it has a stored devmode, the
//    driver's default (probe and call) and CDM_CONVERT of the stored one
//    into it, stored again when the call succeeds.
//  - QueryJobWithDriver: DevQueryPrintEx.
// A rename sends nothing. An event answered FALSE changes nothing here: the
// printer or connection is kept, and the caller sees the answer through
// the observer. A devmode the driver hands back is stored only when the
// probe's size, the answer's size and its dmSize + dmDriverExtra agree;
// otherwise nothing is stored and a debug line (OutputDebugStringW) says
// why.
//
// Each spooler call runs in the calling thread as the caller (identity.h):
// the driver may RevertToPrinterSelf and ImpersonatePrinterClient; a driver
// that leaves the thread reverted is put back after its call and a debug
// line says so. The module is the driver record's ConfigFile, loaded for
// each run of calls and freed after it; a missing export (or module) is
// skipped.
//
// Application-side calls (DocumentPropertiesWithDriver,
// ConvertDevModeWithDriver) load the same module and call it on the
// caller's identity, as a printing application's library does.
//
// Thread safety: calls may come from any thread; the observer is the
// process's, set before the calls it watches.
#ifndef PLATFORM_SPOOL_DRIVER_CALLS_H_
#define PLATFORM_SPOOL_DRIVER_CALLS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

// As the window system declares it (the same alias).
using LPARAM = intptr_t;

// DrvPrinterEvent events and flags.
inline constexpr INT PRINTER_EVENT_ADD_CONNECTION = 1;
inline constexpr INT PRINTER_EVENT_DELETE_CONNECTION = 2;
inline constexpr INT PRINTER_EVENT_INITIALIZE = 3;
inline constexpr INT PRINTER_EVENT_DELETE = 4;
inline constexpr DWORD PRINTER_EVENT_FLAG_NO_UI = 0x00000004;
// DrvDriverEvent events.
inline constexpr DWORD DRIVER_EVENT_INITIALIZE = 0x00000001;
inline constexpr DWORD DRIVER_EVENT_DELETE = 0x00000002;
// DrvConvertDevMode modes.
inline constexpr DWORD CDM_CONVERT = 0x01;
inline constexpr DWORD CDM_CONVERT351 = 0x02;
inline constexpr DWORD CDM_DRIVER_DEFAULT = 0x04;
// AddPrinterDriverExW flags.
inline constexpr DWORD APD_STRICT_UPGRADE = 0x00000001;
inline constexpr DWORD APD_STRICT_DOWNGRADE = 0x00000002;
inline constexpr DWORD APD_COPY_ALL_FILES = 0x00000004;
inline constexpr DWORD APD_COPY_NEW_FILES = 0x00000008;

struct DRIVER_UPGRADE_INFO_1W {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
};

struct DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
};

// The configuration module's exports.
using DrvPrinterEventFn = BOOL (*)(LPWSTR printer_name, INT event, DWORD flags, LPARAM param);
using DrvDriverEventFn = BOOL (*)(DWORD event, DWORD level, LPBYTE driver_info, LPARAM param);
using DrvUpgradePrinterFn = BOOL (*)(DWORD level, LPBYTE upgrade_info);
using DrvConvertDevModeFn = BOOL (*)(LPWSTR printer_name, DEVMODEW* in, DEVMODEW* out, LONG* size,
                                     DWORD mode);
using DrvDocumentPropertiesFn = LONG (*)(HWND window, HANDLE printer, LPWSTR device_name,
                                         DEVMODEW* out, DEVMODEW* in, DWORD mode);
using DevQueryPrintExFn = BOOL (*)(DEVQUERYPRINT_INFO* info);
using DrvDocumentEventFn = int (*)(HANDLE printer, HDC dc, int event, ULONG in_size, void* in,
                                   ULONG out_size, void* out);

// Installs a driver as AddPrinterDriverW does (levels 2 and 3). With
// APD_COPY_ALL_FILES or APD_COPY_NEW_FILES the files are named by full
// Windows paths and copied into "<DriverDirectory>\3\" first (each through
// a temporary); over an installed driver of the same name its files are
// first copied to "<DriverDirectory>\3\Old\<n>\" (n one above the highest
// there, from 1). A failed copy puts the old files back and installs
// nothing. Without those flags nothing new is copied (the files lie in the
// driver folder, or are recorded by name only, as AddPrinterDriverW does).
// Refused for a caller who is not an administrator (ERROR_ACCESS_DENIED).
BOOL AddPrinterDriverExW(LPCWSTR server, DWORD level, LPBYTE info, DWORD flags);

namespace platform {

// One call of the driver (or one skipped): "call EXPORT ARGUMENT result R"
// or "skip EXPORT REASON" (FormatDriverCall).
struct DriverCall {
  std::string export_name;
  std::string argument;  // the event, mode or printer ('NAME')
  std::string result;    // "1", "1 size 1236"; empty when skipped
  std::string skipped;   // "not exported", ...; empty when called
};
std::string FormatDriverCall(const DriverCall& call);
// The words of the call lines: INITIALIZE, ADD_CONNECTION, DELETE_CONNECTION,
// DELETE (else the number); CDM_CONVERT, CDM_CONVERT351, CDM_DRIVER_DEFAULT.
std::string PrinterEventName(INT event);
std::string ConvertModeName(DWORD mode);
using DriverCallObserver = std::function<void(const DriverCall&)>;
// Sees every call and skip of the driver from now on; null stops.
void SetDriverCallObserver(DriverCallObserver observer);

// DrvDocumentProperties of the printer's driver, on the caller's identity:
// its answer, or -1 when the module or export is missing (ERROR_PROC_NOT_FOUND)
// or the printer is unknown.
LONG DocumentPropertiesWithDriver(HANDLE printer, DEVMODEW* out, DEVMODEW* in, DWORD mode);
// The printer's driver asked for a devmode through DrvConvertDevMode on the
// caller's identity: mode CDM_DRIVER_DEFAULT (probe, then the call) or
// CDM_CONVERT / CDM_CONVERT351 of `in` into a buffer the probe of the mode
// (CDM_CONVERT: of CDM_DRIVER_DEFAULT, whose devmode the conversion starts
// from) sized. True with *out the devmode when the driver answered TRUE and
// the sizes agree; false with the last error set otherwise (the driver's
// when it refused; ERROR_PROC_NOT_FOUND: no export; ERROR_INVALID_DATA:
// sizes disagree or no usable size).
bool ConvertDevModeWithDriver(LPCWSTR printer_name, const std::vector<uint8_t>& in, DWORD mode,
                              std::vector<uint8_t>* out);
// DevQueryPrintEx of the printer's driver, as the spooler asks before a job
// prints: *answer the driver's, *reason the text it wrote (empty when none).
// False when the module or export is missing.
bool QueryJobWithDriver(HANDLE printer, DEVMODEW* devmode, BOOL* answer, std::u16string* reason);

// DrvPrinterEvent `event` of the printer's driver, as the spooler sends it
// (INITIALIZE with PRINTER_EVENT_FLAG_NO_UI), whatever SpoolerCallsDriver
// says: *answer the driver's. False when the printer, module or export is
// missing (ERROR_PROC_NOT_FOUND for the export).
bool PrinterEventWithDriver(LPCWSTR printer_name, INT event, BOOL* answer);
// DrvUpgradePrinter of the printer's driver at `level` with
// DRIVER_UPGRADE_INFO_1 {printer, null}, as the spooler calls it after a
// driver upgrade. As PrinterEventWithDriver otherwise.
bool UpgradePrinterWithDriver(LPCWSTR printer_name, DWORD level, BOOL* answer);
// DrvDocumentEvent of the printer's driver on the caller's identity, as the
// graphics engine calls it around a document: *answer the driver's. False
// when the module or export is missing (a print system skips the call).
// The call line's argument is the event's word (DocumentEventName).
bool DocumentEventWithDriver(HANDLE printer, HDC dc, int event, int* answer);
// CREATEDCPRE, CREATEDCPOST, STARTDOC, STARTPAGE, ENDDOC, STARTDOCPOST
// for their codes, else the number.
std::string DocumentEventName(int event);

// Whether the spooler calls the driver (fact SpoolerCallsDriver).
bool SpoolerCallsDriver();

// Calls `run` with the export `name` of the printer's driver module, the
// module loaded for the call and freed after it, as an application's
// library does when it opens the driver's property sheets. False (the
// export's skip reported; ERROR_PROC_NOT_FOUND) when the printer, module or
// export is missing.
bool WithDriverExport(HANDLE printer, const char* name, const std::function<void(FARPROC)>& run);

// The printers (local and connections) with their drivers, by name.
struct InstalledPrinter {
  std::u16string name;
  std::u16string driver;
};
std::vector<InstalledPrinter> InstalledPrinters();
// The installed drivers with their configuration modules, by name.
struct InstalledDriver {
  std::u16string name;
  std::u16string config_file;
};
std::vector<InstalledDriver> InstalledDrivers();

}  // namespace platform

#endif  // PLATFORM_SPOOL_DRIVER_CALLS_H_
