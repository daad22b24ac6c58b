/*
 * Answers questions about the machine and the user: which Windows version runs, whether it acts as
 * a terminal server, and whether the user has administrator rights. The version tests share one
 * query helper and treat a failed query as "no". The terminal-server test uses the version to
 * choose between a probe library beside the printer driver and the system's suite mask. Two
 * atomics hold the NT 5 and terminal-server answers for later calls, while the administrator test
 * asks the system afresh whenever it runs.
 */
#include "common/env/sys_services.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>

#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "platform/system/codepage.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/system/module.h"
#include "platform/base/wstr.h"

namespace {

// 0 = not yet asked, 1 = yes, 2 = no.
std::atomic<int> g_nt5_cache{0};
std::atomic<int> g_ts_cache{0};

bool SuiteSaysTerminal() {
  OSVERSIONINFOEXW want{};
  want.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  want.wSuiteMask = VER_SUITE_TERMINAL;
  const ULONGLONG condition = VerSetConditionMask(0, VER_SUITENAME, VER_AND);
  return VerifyVersionInfoW(&want, VER_SUITENAME, condition) != FALSE;
}

// The probe is loaded by its full path in the driver's folder, and each failure on the way there
// counts as "no".
bool ProbeSaysTerminal(HANDLE printer, const DRIVER_INFO_3W* info3) {
  WCHAR path[MAX_PATH] = {};
  if (!EnvGetProbeDirectory(printer, info3, path, MAX_PATH)) return false;
  if (!WStrCat(path, MAX_PATH, kEnvProbeLibraryName)) return false;
  HMODULE probe = LoadLibraryW(path);
  if (probe == nullptr) return false;
  bool yes = false;
  if (FARPROC proc = GetProcAddress(probe, kEnvProbeExportName)) {
    // The probe takes nothing and answers 1 for "used through a terminal
    // server"; any other answer is "no".
    yes = reinterpret_cast<BOOL (*)()>(proc)() == 1;
  }
  // The release has to follow the call, since proc points into the loaded library.
  FreeLibrary(probe);
  return yes;
}

// Accepts a network path or a drive letter with a root: "C:\drv" passes, while "C:drv" and "\drv"
// fail because they depend on the current directory or drive.
bool IsAbsoluteFolder(std::u16string_view p) {
  if (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\') return true;
  return p.size() >= 3 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) &&
         p[1] == u':' && p[2] == u'\\';
}

}  // namespace

// --- Operating-system tests ----------------------------------------------

BOOL EnvGetOsVersion(OSVERSIONINFOW* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(info, 0, sizeof(*info));
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  return GetVersionExW(info);
}

// Threads that find 0 together may each ask the system; that is harmless, as they store the same
// kind of answer. A failed query is stored as 2 and not retried.
BOOL EnvIsNt5OrLater() {
  int cached = g_nt5_cache.load();
  if (cached == 0) {
    OSVERSIONINFOW v;
    cached = EnvGetOsVersion(&v) && v.dwMajorVersion > 4 ? 1 : 2;
    g_nt5_cache.store(cached);
  }
  return cached == 1 ? TRUE : FALSE;
}

BOOL EnvIsVistaOrLater() {
  OSVERSIONINFOW v;
  return EnvGetOsVersion(&v) && v.dwMajorVersion > 5 ? TRUE : FALSE;
}

BOOL EnvIsWin9x() {
  OSVERSIONINFOW v;
  return EnvGetOsVersion(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? TRUE : FALSE;
}

// Windows 95 reports 4.0, Windows 98 4.10 and Me 4.90, so a nonzero minor version singles out the
// later two.
BOOL EnvIsWin98OrMe() {
  OSVERSIONINFOW v;
  return EnvGetOsVersion(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS &&
                 v.dwMinorVersion != 0
             ? TRUE
             : FALSE;
}

BOOL EnvIsVistaOrServer2003() {
  OSVERSIONINFOW v;
  if (!EnvGetOsVersion(&v)) return FALSE;
  if (v.dwMajorVersion >= 6) return TRUE;
  if (v.dwMajorVersion != 5 || v.dwMinorVersion < 2) return FALSE;
  // 5.2 is both Server 2003 and the 64-bit edition of XP: the product type
  // tells them apart.
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex))) return FALSE;
  return ex.wProductType != VER_NT_WORKSTATION ? TRUE : FALSE;
}

// --- Terminal-server tests -----------------------------------------------

BOOL EnvGetProbeDirectory(HANDLE printer, const DRIVER_INFO_3W* info3, LPWSTR dir, size_t cch) {
  if (dir == nullptr || cch == 0) return FALSE;
  dir[0] = 0;
  void* owned = nullptr;
  // Only a block fetched here goes into owned, so the caller's info3 is not freed below.
  if (info3 == nullptr) {
    owned = EnvGetPrinterDriverInfo(printer, 3);
    info3 = static_cast<const DRIVER_INFO_3W*>(owned);
  }
  BOOL ok = FALSE;
  if (info3 != nullptr && info3->pDriverPath != nullptr) {
    constexpr size_t kMaxPathChars = 32767;
    std::u16string_view path(info3->pDriverPath, WStrNLen(info3->pDriverPath, kMaxPathChars));
    const size_t slash = path.rfind(u'\\');
    if (slash != std::u16string_view::npos && IsAbsoluteFolder(path)) {
      // The backslash is kept so that a file name can be appended directly: "C:\drv\a.dll" gives
      // "C:\drv\", which needs 8 characters with the terminator.
      ok = WStrCopy(dir, cch, path.substr(0, slash + 1)) ? TRUE : FALSE;
      if (!ok) dir[0] = 0;
    }
  }
  // The path view points into this block, so it may be freed only after the copy.
  StgFreeMem(owned);
  return ok;
}

BOOL EnvIsTerminalServerForDriver(HANDLE printer, const DRIVER_INFO_3W* info3) {
  if (printer != nullptr && EnvIsVistaOrServer2003()) {
    return ProbeSaysTerminal(printer, info3) ? TRUE : FALSE;
  }
  return SuiteSaysTerminal() ? TRUE : FALSE;
}

BOOL EnvIsTerminalServer(HANDLE printer) { return EnvIsTerminalServerForDriver(printer, nullptr); }

BOOL EnvIsTerminalServerForDriverCached(HANDLE printer, const DRIVER_INFO_3W* info3) {
  int cached = g_ts_cache.load();
  if (cached == 0) {
    int answer = EnvIsTerminalServerForDriver(printer, info3) ? 1 : 2;
    // The first answer stored wins, also against a racing thread.
    g_ts_cache.compare_exchange_strong(cached, answer);
    // A successful exchange leaves the local at 0 and a lost one puts the winner's value there;
    // reading again covers both.
    cached = g_ts_cache.load();
  }
  return cached == 1 ? TRUE : FALSE;
}

BOOL EnvIsTerminalServerCached(HANDLE printer) {
  return EnvIsTerminalServerForDriverCached(printer, nullptr);
}

// --- Administrator tests -------------------------------------------------

BOOL EnvIsUserAdmin() {
  // Everything taken is given back on every way out.
  struct Held {
    // Members start empty, and failing calls below reset their output to null, so the destructor
    // releases only what was really obtained.
    bool impersonated = false;
    HANDLE token = nullptr;
    PSID admins = nullptr;
    HLOCAL sd = nullptr;
    HLOCAL acl = nullptr;
    ~Held() {
      if (acl != nullptr) LocalFree(acl);
      if (sd != nullptr) LocalFree(sd);
      if (admins != nullptr) FreeSid(admins);
      if (token != nullptr) CloseHandle(token);
      if (impersonated) RevertToSelf();
    }
  } held;

  // AccessCheck accepts only an impersonation token, so the thread is given one first.
  held.impersonated = ImpersonateSelf(SecurityImpersonation) != FALSE;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &held.token)) {
    held.token = nullptr;
    if (GetLastError() != ERROR_NO_TOKEN) return FALSE;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &held.token)) {
      held.token = nullptr;
      return FALSE;
    }
  }
  if (!AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &held.admins)) {
    held.admins = nullptr;
    return FALSE;
  }
  held.sd = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
  if (held.sd == nullptr || !InitializeSecurityDescriptor(held.sd, SECURITY_DESCRIPTOR_REVISION)) {
    return FALSE;
  }
  // The ACE structure already counts the first DWORD of the SID, hence the subtraction: 16 + 8 +
  // 12 - 4 = 32 bytes for this two-part SID.
  const DWORD acl_size =
      GetLengthSid(held.admins) + sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
  held.acl = LocalAlloc(LPTR, acl_size);
  if (held.acl == nullptr) return FALSE;
  PACL acl = static_cast<PACL>(held.acl);
  // AccessCheck rejects a descriptor without owner and group, so both are set. The descriptor
  // stores only pointers to the list and the SID, which must therefore outlive the check.
  if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, 3, held.admins) ||
      !SetSecurityDescriptorDacl(held.sd, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorGroup(held.sd, held.admins, FALSE) ||
      !SetSecurityDescriptorOwner(held.sd, held.admins, FALSE) ||
      !IsValidSecurityDescriptor(held.sd)) {
    return FALSE;
  }
  const GENERIC_MAPPING mapping = {1, 2, 0, 3};
  PRIVILEGE_SET privileges{};
  DWORD privileges_length = sizeof(privileges);
  DWORD granted = 0;
  BOOL status = FALSE;
  // The return value tells whether the check ran, status whether access was granted. The requested
  // right 1 lies within the mask 3 granted above.
  if (!AccessCheck(held.sd, held.token, 1, &mapping, &privileges, &privileges_length, &granted,
                   &status)) {
    return FALSE;
  }
  return status ? TRUE : FALSE;
}

BOOL EnvIsAdminChecked(const StgContext* ctx) {
  // A context without a workspace also goes to the real check.
  if (ctx != nullptr && ctx->ws != nullptr && !ctx->ws->check_admin) return TRUE;
  return EnvIsUserAdmin();
}

namespace env_test {

void ResetSystemCaches() {
  g_nt5_cache.store(0);
  g_ts_cache.store(0);
}

}  // namespace env_test
