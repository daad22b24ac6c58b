// The machine-wide settings mutex and the two context-cache locks.
//
// Module-wide state (one copy per loaded module): the global mutex handle and
// the two cache sections with their states.
//
// Thread safety: every function may be called from any thread. The mutex
// handle is created once even when threads race on the first lock; the cache
// sections are (re)initialised under an internal guard.
#ifndef COMMON_STG_SYS_LOCKS_H_
#define COMMON_STG_SYS_LOCKS_H_

#include "platform/base/win_types.h"
#include "platform/system/security.h"

struct StgContext;

// The machine-wide mutex that serialises writes of stored settings between
// processes and sessions.
inline constexpr WCHAR kEnvGlobalMutexName[] = u"Global\\TavoMutexTse";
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
// How often the calling thread holds the mutex through these calls; when
// an unlock gives the last hold back, the module's `global_mutex_released`
// slot runs (module_ops.h).
int EnvGlobalMutexDepth();
// The global mutex held for a scope: a list writer reads, changes and writes
// its list inside one, so writers in other processes lose nothing.
class EnvGlobalMutexHold {
 public:
  explicit EnvGlobalMutexHold(const StgContext* ctx) : ctx_(ctx) { EnvLockGlobalMutex(ctx_); }
  ~EnvGlobalMutexHold() { EnvUnlockGlobalMutex(ctx_); }
  EnvGlobalMutexHold(const EnvGlobalMutexHold&) = delete;
  EnvGlobalMutexHold& operator=(const EnvGlobalMutexHold&) = delete;

 private:
  const StgContext* ctx_;
};

// --- Cache locks ---------------------------------------------------------

// Module attach: empties the context caches, initialises both cache
// sections (spin count 4000) and clears the mutex handle. Returns the result
// of the second section's initialisation.
BOOL EnvInitCacheLocks();
// A repeated set-up while the module runs: initialises the sections that
// are not initialised and leaves live sections, the cached contexts and the
// mutex handle as they are. TRUE when both sections are initialised.
BOOL EnvEnsureCacheLocks();
// Module detach, after the context caches were purged: deletes the sections
// that are initialised and closes the mutex handle.
void EnvFreeCacheLocks();
// Section n (1: capability-query contexts, 2: all others). Enter first
// initialises a section whose initialisation failed; a section that still
// cannot be set up is not entered and the caller proceeds unguarded. Other
// numbers do nothing.
void EnvEnterCacheLock(int n);
void EnvLeaveCacheLock(int n);

namespace stg_test {
// The state of cache section n (1 initialised, 0 not); -1 for other n.
int CacheLockState(int n);
// Builds the global mutex's security descriptor and hands it to fn; the
// descriptor lives only during the call. FALSE when it could not be built.
BOOL WithGlobalMutexSecurity(void (*fn)(PSECURITY_DESCRIPTOR sd, void* arg), void* arg);
}  // namespace stg_test

#endif  // COMMON_STG_SYS_LOCKS_H_
