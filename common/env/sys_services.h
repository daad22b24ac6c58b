// System services of the settings library: the operating-system,
// terminal-server and administrator tests. The settings mutex and the cache
// locks are in common/stg/sys_locks.h, the text conversions in
// common/stg/text_convert.h.
//
// Module-wide state (one copy per loaded module): the caches of the NT 5 and
// terminal-server answers, which live for the module's life.
//
// Thread safety: every function may be called from any thread.
#ifndef COMMON_ENV_SYS_SERVICES_H_
#define COMMON_ENV_SYS_SERVICES_H_

#include <cstddef>

#include "platform/spool/spooler.h"
#include "platform/system/sysinfo.h"
#include "platform/base/win_types.h"

struct StgContext;

// The maker's terminal-server probe, in the printer's driver directory.
inline constexpr WCHAR kEnvProbeLibraryName[] = u"KV00C150.dll";
inline constexpr char kEnvProbeExportName[] = "_IsTSE_WMICOM_TAVO_Printer_Driver";

// --- Operating-system tests --------------------------------------------

// Zero-fills info, sets its size to 276 and calls GetVersionExW.
BOOL EnvGetOsVersion(OSVERSIONINFOW* info);
// Major version 5 or later; computed once per module (a failed query counts
// as older).
BOOL EnvIsNt5OrLater();
// Major version above 5. Not cached.
BOOL EnvIsVistaOrLater();
// The 9x-family tests: false on every NT system.
BOOL EnvIsWin9x();
BOOL EnvIsWin98OrMe();
// Major 6 or later, or 5.2 and later on a server product: the platforms on
// which the terminal-server probe decides. Not cached.
BOOL EnvIsVistaOrServer2003();

// --- Terminal-server tests ---------------------------------------------

// With EnvIsVistaOrServer2003 and a printer handle, the probe library
// "KV00C150.dll" in the printer's driver directory decides alone: yes only
// when it loads, exports the probe and the probe returns exactly 1.
// Otherwise the suite mask decides (VER_SUITE_TERMINAL). The driver form
// takes the driver directory from info3 when given.
BOOL EnvIsTerminalServer(HANDLE printer);
BOOL EnvIsTerminalServerForDriver(HANDLE printer, const DRIVER_INFO_3W* info3);
// The same through the module cache: the first answer, for whatever printer
// it was asked, holds for the module's life; both forms share it.
BOOL EnvIsTerminalServerCached(HANDLE printer);
BOOL EnvIsTerminalServerForDriverCached(HANDLE printer, const DRIVER_INFO_3W* info3);

// The folder of the printer driver's file (info3->pDriverPath when info3 is
// given, else the printer's installed driver at level 3), ending in "\",
// into dir (cch characters). FALSE, with dir empty, when there is no
// absolute folder or it does not fit.
BOOL EnvGetProbeDirectory(HANDLE printer, const DRIVER_INFO_3W* info3, LPWSTR dir, size_t cch);

// --- Administrator tests -------------------------------------------------

// Whether the calling thread's user has administrator rights: an access
// check of its token against a descriptor that grants access to the
// built-in Administrators group only. Every failure answers FALSE; nothing
// is left open or impersonated.
BOOL EnvIsUserAdmin();
// EnvIsUserAdmin when ctx is null or its workspace asks for the check;
// TRUE without asking the system otherwise.
BOOL EnvIsAdminChecked(const StgContext* ctx);

namespace env_test {
// Forgets the cached NT 5 and terminal-server answers.
void ResetSystemCaches();
}  // namespace env_test

#endif  // COMMON_ENV_SYS_SERVICES_H_
