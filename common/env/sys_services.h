// System services of the settings library: the machine-wide settings mutex,
// the two context-cache locks, the operating-system, terminal-server and
// administrator tests, and the ANSI <-> UTF-16 text conversions.
//
// Module-wide state (one copy per loaded module): the global mutex handle,
// the two cache sections with their states, and the caches of the NT 5 and
// terminal-server answers. The version and terminal-server caches live for
// the module's life.
//
// Thread safety: every function may be called from any thread. The mutex
// handle is created once even when threads race on the first lock; the cache
// sections are (re)initialised under an internal guard.
#ifndef COMMON_ENV_SYS_SERVICES_H_
#define COMMON_ENV_SYS_SERVICES_H_

#include <cstddef>

#include "platform/spool/spooler.h"
#include "platform/system/sysinfo.h"
#include "platform/base/win_types.h"

struct StgContext;

// The machine-wide mutex that serialises writes of stored settings between
// processes and sessions.
inline constexpr WCHAR kEnvGlobalMutexName[] = u"Global\\TavoMutexTse";
// The maker's terminal-server probe, in the printer's driver directory.
inline constexpr WCHAR kEnvProbeLibraryName[] = u"KV00C150.dll";
inline constexpr char kEnvProbeExportName[] = "_IsTSE_WMICOM_TAVO_Printer_Driver";

// --- Global mutex -----------------------------------------------------------

// Creates or opens the global mutex, not owned, with a DACL that lets
// authenticated users wait on and release it and gives full rights only to
// SYSTEM and Administrators. Null when it cannot be had (last error set).
// The caller owns the handle.
HANDLE EnvCreateGlobalMutex();
// The module's global mutex handle; null until a lock created it.
HANDLE EnvGlobalMutex();
// Lock rule: the mutex is used when ctx is null or its workspace's
// use-the-mutex flag is set; otherwise both calls return at once. Lock
// creates the module's handle on first need (a failed creation is retried at
// the next lock) and waits without time-out; an abandoned mutex counts as
// taken. The mutex is recursive for its owning thread: every lock needs its
// unlock.
void EnvLockGlobalMutex(const StgContext* ctx);
void EnvUnlockGlobalMutex(const StgContext* ctx);

// --- Cache locks ---------------------------------------------------------

// Module attach: empties the context caches, initialises both cache
// sections (spin count 4000) and clears the mutex handle. Returns the result
// of the second section's initialisation.
BOOL EnvInitCacheLocks();
// Module detach, after the context caches were purged: deletes the sections
// that are initialised and closes the mutex handle.
void EnvFreeCacheLocks();
// Section n (1: capability-query contexts, 2: all others). Enter first
// initialises a section whose initialisation failed; a section that still
// cannot be set up is not entered and the caller proceeds unguarded. Other
// numbers do nothing.
void EnvEnterCacheLock(int n);
void EnvLeaveCacheLock(int n);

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

// --- Text conversion -----------------------------------------------------

// Converts the terminated 8-bit text src (system ANSI code page; null is
// empty) into dst, which holds cch characters: a longer text is cut at a
// character boundary and the result is always terminated. Returns dst, or
// null with ERROR_INVALID_PARAMETER (nothing written) when dst is null or
// cch < 1.
LPWSTR EnvAnsiToWide(LPWSTR dst, LPCSTR src, int cch);
// Converts the terminated UTF-16 text src (null is empty) into dst, which
// holds cb bytes: dst is zero-filled, a longer text is cut without splitting
// a double-byte character, and the result is always terminated. Returns dst,
// or null with ERROR_INVALID_PARAMETER (nothing written) when dst is null or
// cb < 1.
LPSTR EnvWideToAnsi(LPSTR dst, LPCWSTR src, int cb);

namespace env_test {
// Forgets the cached NT 5 and terminal-server answers.
void ResetSystemCaches();
// The state of cache section n (1 initialised, 0 not); -1 for other n.
int CacheLockState(int n);
// Builds the global mutex's security descriptor and hands it to fn; the
// descriptor lives only during the call. FALSE when it could not be built.
BOOL WithGlobalMutexSecurity(void (*fn)(PSECURITY_DESCRIPTOR sd, void* arg), void* arg);
}  // namespace env_test

#endif  // COMMON_ENV_SYS_SERVICES_H_
