// Locks: critical sections, named mutexes, waits and Sleep.
//
// Critical sections are process-local and recursive for the owning thread.
//
// Mutexes are recursive for their owning thread. A named mutex is
// machine-wide: every process that works on the same machine root shares it,
// and so do the copies of this layer inside different modules of one
// process. It is backed by two files under <root>/locks/ whose names encode
// the mutex name (letters, digits and '-' kept, every other UTF-8 byte as
// %XX, so no path character of the name reaches the file system):
//   <ns>.<encoded>.lock  taken with flock(LOCK_EX) on its own open file
//                        description while a thread owns the mutex; holds
//                        the owner's "pid tid" record (zero-padded) while
//                        it is owned, zeros or nothing when it is not
//   <ns>.<encoded>.ref   held with flock(LOCK_SH) while a handle is open,
//                        so CreateMutexW can report ERROR_ALREADY_EXISTS
// <ns> is "global" for "Global\" names and "local" for "Local\" and
// unprefixed names. Names are case-sensitive; an encoded name longer than a
// file name allows fails with ERROR_FILENAME_EXCED_RANGE. Without a machine
// root a named mutex cannot be created (ERROR_PATH_NOT_FOUND).
//
// Security: the files are created with mode 0660 (owner and group, never
// world-writable). A security descriptor with a null DACL (InitializeSecurity-
// Descriptor + SetSecurityDescriptorDacl, from platform/sysinfo.h) is
// accepted but not honoured: the mutex still gets the restricted mode.
//
// Abandonment: when the owning thread ends, or the owning process dies,
// without releasing, the next thread to acquire gets WAIT_ABANDONED (and
// owns the mutex). Across processes this is seen through the owner record
// left in the lock file: flock is released by the kernel when the process
// dies, the record is cleared only by a proper release.
//
// Processes made with fork() do not share ownership with their parent: a
// child sees the parent's handles as fresh, unowned ones.
//
// Limit: one thread must not take the same named mutex through two copies of
// this layer (two modules) at once; the second take waits for the first.
#ifndef PLATFORM_SYNC_SYNC_H_
#define PLATFORM_SYNC_SYNC_H_

#include "platform/base/handle.h"
#include "platform/system/sysinfo.h"
#include "platform/base/win_types.h"

namespace platform {
struct CriticalSectionImpl;  // sync.cc
}

struct CRITICAL_SECTION {
  platform::CriticalSectionImpl* impl;  // null when not initialised
  DWORD SpinCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

// Wait results.
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Access rights for OpenMutexW (accepted, not enforced).
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// The section must not be in use. Never fails (an allocation failure leaves
// the section uninitialised, which Enter/Leave treat as a no-op).
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
// As above; FALSE when the section could not be set up (or when a failure
// was injected with platform::test::FailCriticalSectionInits).
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin_count);
// Enter/Leave/TryEnter on an uninitialised section do nothing (TryEnter
// returns FALSE). Leave by a thread that does not own the section is ignored.
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
// Frees the section; it is uninitialised afterwards. The calling thread's own
// hold is dropped first; a section held by another thread is orphaned
// rather than freed under it.
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Creates or opens a mutex. name null or empty: an unnamed, process-local
// mutex. When a named mutex already existed (a handle to it is open in any
// process), the last error is ERROR_ALREADY_EXISTS and initial_owner is
// ignored; otherwise it is ERROR_SUCCESS. Returns null on failure.
// attributes (and its security descriptor) may be null; the handle is never
// inherited.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);
// Opens an existing named mutex; null with ERROR_FILE_NOT_FOUND when no
// handle to it is open anywhere.
HANDLE OpenMutexW(DWORD desired_access, BOOL inherit_handle, LPCWSTR name);
// Waits for a mutex handle: WAIT_OBJECT_0 (now owned), WAIT_ABANDONED (now
// owned, the previous owner ended without releasing), WAIT_TIMEOUT, or
// WAIT_FAILED with ERROR_INVALID_HANDLE for anything that is not waitable.
// timeout_ms 0 only tries; INFINITE waits for ever.
DWORD WaitForSingleObject(HANDLE h, DWORD timeout_ms);
// Releases one level of ownership; FALSE with ERROR_NOT_OWNER when the
// calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE h);

// Suspends the calling thread (INFINITE: for ever).
void Sleep(DWORD ms);

namespace platform {

// A kernel object WaitForSingleObject can wait on. Other object types of the
// platform layer may derive from it.
class WaitableObject : public KernelObject {
 public:
  // Returns one of the WAIT_ values above.
  virtual DWORD Wait(DWORD timeout_ms) = 0;
};

namespace test {
// The next `count` calls of InitializeCriticalSectionAndSpinCount fail.
void FailCriticalSectionInits(int count);
}  // namespace test

}  // namespace platform

#endif  // PLATFORM_SYNC_SYNC_H_
