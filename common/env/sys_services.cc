#include "common/env/sys_services.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>

#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/memory.h"
#include "platform/system/codepage.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/system/module.h"
#include "platform/sync/sync.h"
#include "platform/base/wstr.h"

namespace {

constexpr DWORD kCacheSpinCount = 4000;
constexpr DWORD kSecurityLocalSystemRid = 18;        // S-1-5-18
constexpr DWORD kSecurityAuthenticatedUserRid = 11;  // S-1-5-11

// The module's global mutex handle. Creation is serialised so that threads
// racing on the first lock share one handle instead of leaking another.
std::atomic<HANDLE> g_mutex{nullptr};
std::mutex g_mutex_create;

// The two cache sections; state 1 = initialised, 0 = not.
CRITICAL_SECTION g_sections[2];
std::atomic<int> g_section_state[2];
std::mutex g_section_guard;  // (re)initialisation and deletion

// 0 = not yet asked, 1 = yes, 2 = no.
std::atomic<int> g_nt5_cache{0};
std::atomic<int> g_ts_cache{0};

bool UsesMutex(const StgContext* ctx) {
  // A context without a work record has no say: its flag defaults to set.
  return ctx == nullptr || ctx->ws == nullptr || ctx->ws->use_mutex;
}

// The DACL of the global mutex: any authenticated user may wait on and
// release it, only SYSTEM and Administrators may change or take it over.
// Never a null DACL: that would let any account rewrite the DACL and lock
// every process that stores settings out.
class MutexSecurity {
 public:
  MutexSecurity() {
    if (!AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 1, kSecurityAuthenticatedUserRid, 0, 0, 0,
                                  0, 0, 0, 0, &users_) ||
        !AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 1, kSecurityLocalSystemRid, 0, 0, 0, 0, 0,
                                  0, 0, &system_) ||
        !AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins_)) {
      return;
    }
    constexpr DWORD kAceBase = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
    const DWORD acl_size = sizeof(ACL) + 3 * kAceBase + GetLengthSid(users_) +
                           GetLengthSid(system_) + GetLengthSid(admins_);
    acl_ = static_cast<PACL>(LocalAlloc(LPTR, acl_size));
    if (acl_ == nullptr) return;
    ok_ = InitializeAcl(acl_, acl_size, ACL_REVISION) &&
          AddAccessAllowedAce(acl_, ACL_REVISION, SYNCHRONIZE | MUTEX_MODIFY_STATE, users_) &&
          AddAccessAllowedAce(acl_, ACL_REVISION, MUTEX_ALL_ACCESS, system_) &&
          AddAccessAllowedAce(acl_, ACL_REVISION, MUTEX_ALL_ACCESS, admins_) &&
          InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&sd_, TRUE, acl_, FALSE);
    attributes_ = {sizeof(SECURITY_ATTRIBUTES), &sd_, FALSE};
  }
  ~MutexSecurity() {
    if (acl_ != nullptr) LocalFree(acl_);
    if (admins_ != nullptr) FreeSid(admins_);
    if (system_ != nullptr) FreeSid(system_);
    if (users_ != nullptr) FreeSid(users_);
  }
  MutexSecurity(const MutexSecurity&) = delete;
  MutexSecurity& operator=(const MutexSecurity&) = delete;

  bool ok() const { return ok_; }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  PSECURITY_DESCRIPTOR descriptor() { return &sd_; }

 private:
  PSID users_ = nullptr;
  PSID system_ = nullptr;
  PSID admins_ = nullptr;
  PACL acl_ = nullptr;
  SECURITY_DESCRIPTOR sd_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ok_ = false;
};

bool InitSection(int i) {
  const bool ok = InitializeCriticalSectionAndSpinCount(&g_sections[i], kCacheSpinCount) != FALSE;
  g_section_state[i].store(ok ? 1 : 0);
  return ok;
}

bool SuiteSaysTerminal() {
  OSVERSIONINFOEXW want{};
  want.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  want.wSuiteMask = VER_SUITE_TERMINAL;
  const ULONGLONG condition = VerSetConditionMask(0, VER_SUITENAME, VER_AND);
  return VerifyVersionInfoW(&want, VER_SUITENAME, condition) != FALSE;
}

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
  FreeLibrary(probe);
  return yes;
}

bool IsAbsoluteFolder(std::u16string_view p) {
  if (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\') return true;
  return p.size() >= 3 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) &&
         p[1] == u':' && p[2] == u'\\';
}

}  // namespace

// --- Global mutex -------------------------------------------------------

HANDLE EnvCreateGlobalMutex() {
  MutexSecurity security;
  if (!security.ok()) return nullptr;
  HANDLE h = CreateMutexW(security.attributes(), FALSE, kEnvGlobalMutexName);
  if (h == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
    // Made by another account: the DACL lets us wait and release only.
    h = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kEnvGlobalMutexName);
  }
  return h;
}

HANDLE EnvGlobalMutex() { return g_mutex.load(std::memory_order_acquire); }

void EnvLockGlobalMutex(const StgContext* ctx) {
  if (!UsesMutex(ctx)) return;
  HANDLE h = g_mutex.load(std::memory_order_acquire);
  if (h == nullptr) {
    std::lock_guard<std::mutex> lock(g_mutex_create);
    h = g_mutex.load(std::memory_order_acquire);
    if (h == nullptr) {
      h = EnvCreateGlobalMutex();  // null stays null: tried again next time
      g_mutex.store(h, std::memory_order_release);
    }
  }
  // Abandoned or failed waits are not reported: the caller goes on.
  if (h != nullptr) (void)WaitForSingleObject(h, INFINITE);
}

void EnvUnlockGlobalMutex(const StgContext* ctx) {
  if (!UsesMutex(ctx)) return;
  HANDLE h = g_mutex.load(std::memory_order_acquire);
  if (h != nullptr) ReleaseMutex(h);
}

// --- Cache locks ---------------------------------------------------------

BOOL EnvInitCacheLocks() {
  StgResetContextCache();
  bool second = false;
  {
    std::lock_guard<std::mutex> lock(g_section_guard);
    for (int i = 0; i < 2; ++i) {
      // A repeated attach must not lose a live section.
      if (g_section_state[i].load() == 1) DeleteCriticalSection(&g_sections[i]);
      second = InitSection(i);
    }
  }
  if (HANDLE h = g_mutex.exchange(nullptr)) CloseHandle(h);
  return second ? TRUE : FALSE;
}

void EnvFreeCacheLocks() {
  {
    std::lock_guard<std::mutex> lock(g_section_guard);
    for (int i = 0; i < 2; ++i) {
      if (g_section_state[i].load() == 1) {
        DeleteCriticalSection(&g_sections[i]);
        g_section_state[i].store(0);
      }
    }
  }
  if (HANDLE h = g_mutex.exchange(nullptr)) CloseHandle(h);
}

// How deep this thread is inside each section: a thread that went on
// unguarded (the set-up had failed) must not leave a section another thread
// has set up and entered since.
thread_local int t_section_depth[2] = {0, 0};

void EnvEnterCacheLock(int n) {
  if (n != 1 && n != 2) return;
  const int i = n - 1;
  if (g_section_state[i].load() == 0) {
    std::lock_guard<std::mutex> lock(g_section_guard);
    if (g_section_state[i].load() == 0) InitSection(i);
  }
  if (g_section_state[i].load() == 1) {
    EnterCriticalSection(&g_sections[i]);
    ++t_section_depth[i];
  }
}

void EnvLeaveCacheLock(int n) {
  if (n != 1 && n != 2) return;
  const int i = n - 1;
  if (t_section_depth[i] == 0) return;
  --t_section_depth[i];
  if (g_section_state[i].load() == 1) LeaveCriticalSection(&g_sections[i]);
}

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
      ok = WStrCopy(dir, cch, path.substr(0, slash + 1)) ? TRUE : FALSE;
      if (!ok) dir[0] = 0;
    }
  }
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
  const DWORD acl_size =
      GetLengthSid(held.admins) + sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
  held.acl = LocalAlloc(LPTR, acl_size);
  if (held.acl == nullptr) return FALSE;
  PACL acl = static_cast<PACL>(held.acl);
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
  if (!AccessCheck(held.sd, held.token, 1, &mapping, &privileges, &privileges_length, &granted,
                   &status)) {
    return FALSE;
  }
  return status ? TRUE : FALSE;
}

BOOL EnvIsAdminChecked(const StgContext* ctx) {
  if (ctx != nullptr && ctx->ws != nullptr && !ctx->ws->check_admin) return TRUE;
  return EnvIsUserAdmin();
}

// --- Text conversion -----------------------------------------------------

LPWSTR EnvAnsiToWide(LPWSTR dst, LPCSTR src, int cch) {
  if (dst == nullptr || cch < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ULONG written = 0;
  if (src != nullptr && cch > 1) {
    const size_t n = std::strlen(src);
    const ULONG src_bytes = n > std::numeric_limits<ULONG>::max()
                                ? std::numeric_limits<ULONG>::max()
                                : static_cast<ULONG>(n);
    // Room for cch - 1 characters; the terminator goes behind them.
    const ULONG max_bytes = static_cast<ULONG>(cch - 1) * 2;
    if (RtlMultiByteToUnicodeN(dst, max_bytes, &written, src, src_bytes) != STATUS_SUCCESS) {
      written = 0;
    }
  }
  dst[written / 2] = 0;
  return dst;
}

LPSTR EnvWideToAnsi(LPSTR dst, LPCWSTR src, int cb) {
  if (dst == nullptr || cb < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::memset(dst, 0, static_cast<size_t>(cb));
  if (src != nullptr && cb > 1) {
    const size_t n = WStrLen(src);
    const size_t bytes = n * 2;
    const ULONG src_bytes = bytes > std::numeric_limits<ULONG>::max() - 1
                                ? std::numeric_limits<ULONG>::max() - 1
                                : static_cast<ULONG>(bytes);
    // The last byte stays 0: the text is always terminated.
    (void)RtlUnicodeToMultiByteN(dst, static_cast<ULONG>(cb - 1), nullptr, src, src_bytes);
  }
  return dst;
}

namespace env_test {

void ResetSystemCaches() {
  g_nt5_cache.store(0);
  g_ts_cache.store(0);
}

int CacheLockState(int n) {
  if (n != 1 && n != 2) return -1;
  return g_section_state[n - 1].load();
}

BOOL WithGlobalMutexSecurity(void (*fn)(PSECURITY_DESCRIPTOR sd, void* arg), void* arg) {
  MutexSecurity security;
  if (!security.ok() || fn == nullptr) return FALSE;
  fn(security.descriptor(), arg);
  return TRUE;
}

}  // namespace env_test
