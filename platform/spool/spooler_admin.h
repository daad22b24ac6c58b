// Internal to the spooler: the administration calls as they change the
// records, without the driver's calls and the administrator test, which
// the public calls (spooler_driver_calls.cc) add around them.
#ifndef PLATFORM_SPOOL_SPOOLER_ADMIN_H_
#define PLATFORM_SPOOL_SPOOLER_ADMIN_H_

#include "platform/base/win_types.h"

namespace platform::spool {

BOOL RecordPrinterDriver(LPCWSTR server, DWORD level, LPBYTE info);
HANDLE InstallPrinter(LPCWSTR server, DWORD level, LPBYTE info);
BOOL RemovePrinterOfHandle(HANDLE printer);
// *created: whether the connection was added (false when it existed).
BOOL InstallConnection(LPCWSTR name, bool* created);
BOOL RemoveConnection(LPCWSTR name);

}  // namespace platform::spool

#endif  // PLATFORM_SPOOL_SPOOLER_ADMIN_H_
