// The driver's machine-wide values and small tests: the driver key of
// HKLM, the custom-setup switch, the log folder of the print-logging tool,
// whether a printer is local, the section-name mapping and whether a list
// setting offers any value. The Windows 2000 version tests are in
// inst_services.h.
//
// Registry values read back are outside input: read into a buffer of the
// size expected, a longer value counts as missing.
//
// Thread safety: any thread; a context belongs to one thread.
#ifndef UI64_SETUP_INST_ENVIRONMENT_H_
#define UI64_SETUP_INST_ENVIRONMENT_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

inline constexpr WCHAR kInstCustomSetupKey[] = u"Software\\HALVO\\TavoDrvCustomSetup";
inline constexpr WCHAR kInstSaveDeviceSetupValue[] = u"SaveDeviceSetup";
inline constexpr WCHAR kInstLogKey[] = u"Software\\HALVO\\Jotwell";
inline constexpr WCHAR kInstLogDirectoryValue[] = u"LogFileDirectory";
inline constexpr WCHAR kInstMaxLogSizeValue[] = u"MaxLogFileSize";
inline constexpr WCHAR kInstLogFolderName[] = u"temp\\Jotwell";
inline constexpr DWORD kInstDefaultMaxLogSize = 64;
// "SaveDeviceSetup" and "LogFileDirectory" are read into 520 bytes.
inline constexpr DWORD kInstRegTextBytes = 520;

// REG_SZ `data` (`size` bytes) as `name` under HKLM
// "SOFTWARE\HALVO\TavoDrv", the key made when missing. 1 on success.
BOOL InstWriteDriverRegValue(LPCWSTR name, const void* data, DWORD size);
// Any value under an HKLM key, the key made when missing. 1 on success;
// on failure the registry's status is the last error.
BOOL InstWriteMachineRegValue(LPCWSTR key, LPCWSTR name, const void* data, DWORD size, DWORD type);
// "LogFileDirectory" = Windows directory + "\temp\Jotwell" when it is
// missing, unreadable or empty; "MaxLogFileSize" = 64 when missing.
// Existing values stay. 1.
BOOL InstEnsureLogRegistry(StgContext* ctx);
// 1 unless the printer is a server's printer seen through a connection.
BOOL InstIsLocalPrinter(HANDLE printer);
BOOL InstIsLocalPrinterInfo(const PRINTER_INFO_2W* info2);
// Every "[" and "]" of the text becomes ","; returns it (the INI
// primitives map section names the same way).
LPWSTR InstBracketsToCommas(LPWSTR text);
// InstHasOfferedValues is declared in inst_services.h.

#endif  // UI64_SETUP_INST_ENVIRONMENT_H_
