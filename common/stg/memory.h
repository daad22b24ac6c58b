// The settings library's memory wrappers.
//
// Every block the library takes is zero-filled and comes from the system
// allocator (GlobalAlloc), so a block handed to another unit can be freed by
// any of them with StgFreeMem. There is no reference counting: a block has
// one owner, who frees it. Blocks are at least 16-byte aligned.
// Thread safety: any thread.
#ifndef COMMON_STG_MEMORY_H_
#define COMMON_STG_MEMORY_H_

#include <cstddef>

// A zero-filled block of `bytes` bytes, or null (last error set).
void* StgAllocZero(size_t bytes);
// Frees a block of StgAllocZero; null is ignored.
void StgFreeMem(void* block);

// Secrets leave no copy behind: a block that held a password, user code or
// key is wiped whole before it goes back (StgFreeWiped), and a span that
// stays allocated is wiped in place (StgWipe). The writes are not removed
// by the optimiser.
void StgWipe(void* bytes, size_t size);
void StgFreeWiped(void* block);

// Typed form: one zero-filled T.
template <typename T>
T* StgAllocZeroT() {
  return static_cast<T*>(StgAllocZero(sizeof(T)));
}

#endif  // COMMON_STG_MEMORY_H_
