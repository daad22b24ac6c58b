#include "common/stg/sys_locks.h"

#include <atomic>
#include <mutex>

#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/module_ops.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/sync/sync.h"
#include "platform/system/security.h"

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

}  // namespace

// --- Global mutex -------------------------------------------------------

namespace {
// How often this thread holds the module's global mutex.
thread_local int t_mutex_depth = 0;
}  // namespace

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
  if (h == nullptr) return;
  const DWORD wait = WaitForSingleObject(h, INFINITE);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ++t_mutex_depth;
}

void EnvUnlockGlobalMutex(const StgContext* ctx) {
  if (!UsesMutex(ctx)) return;
  HANDLE h = g_mutex.load(std::memory_order_acquire);
  if (h == nullptr || !ReleaseMutex(h) || t_mutex_depth == 0) return;
  if (--t_mutex_depth == 0) {
    if (void (*released)() = StgGetModuleOps().global_mutex_released) released();
  }
}

int EnvGlobalMutexDepth() { return t_mutex_depth; }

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

BOOL EnvEnsureCacheLocks() {
  std::lock_guard<std::mutex> lock(g_section_guard);
  bool both = true;
  for (int i = 0; i < 2; ++i)
    if (g_section_state[i].load() != 1 && !InitSection(i)) both = false;
  return both ? TRUE : FALSE;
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

namespace stg_test {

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

}  // namespace stg_test
