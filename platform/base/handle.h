// Kernel-object handles: files, mappings, mutexes, tokens and find handles
// all close through CloseHandle (FindClose for find handles).
//
// Every object the platform hands out as a HANDLE derives from KernelObject
// and is registered in a process-wide table, so a stale or foreign handle is
// refused with ERROR_INVALID_HANDLE instead of being dereferenced.
#ifndef PLATFORM_BASE_HANDLE_H_
#define PLATFORM_BASE_HANDLE_H_

#include "platform/base/last_error.h"
#include "platform/base/win_types.h"

namespace platform {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Registers obj (taking ownership) and returns its handle.
HANDLE RegisterHandle(KernelObject* obj);
// The object behind h if it is live and of type T, else null (and the last
// error ERROR_INVALID_HANDLE).
KernelObject* LookupHandle(HANDLE h);
// A live handle of another type is refused like a stale one.
template <typename T>
T* LookupHandleAs(HANDLE h) {
  T* obj = dynamic_cast<T*>(LookupHandle(h));
  if (obj == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return obj;
}
// Number of live handles (for leak checks in tests).
size_t LiveHandleCount();

}  // namespace platform

BOOL CloseHandle(HANDLE h);

#endif  // PLATFORM_BASE_HANDLE_H_
