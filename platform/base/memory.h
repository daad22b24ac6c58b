// Process memory in the Windows shapes the driver uses: GlobalAlloc,
// LocalAlloc and the process heap.
//
// Every block is fixed (the pointer is the handle). A block must be freed by
// the family that allocated it (GlobalFree for GlobalAlloc, LocalFree for
// LocalAlloc, HeapFree for HeapAlloc); a pointer that is not a live block of
// that family is refused with ERROR_INVALID_HANDLE instead of being freed,
// so a double free or a foreign pointer is reported, never a heap corruption.
// Blocks that are not asked to be zeroed are filled with 0xA5 so that code
// relying on zeroed memory shows up in tests.
//
// Blocks of kLargeBlockBytes or more (page images, band bitmaps) are
// aligned for huge pages and advised to use them: first touching hundreds
// of megabytes a small page at a time costs far more; a fresh one of 32 MiB
// or more is faulted in by a few threads at once. Up to four freed ones,
// one of each size and 512 MiB together, are kept for the next block of the
// same size (a job's pages make the same surfaces again).
//
// Failures return null (or the refused pointer for the free functions, as
// Windows does) and set the last error: ERROR_NOT_ENOUGH_MEMORY when memory
// runs out (or a failure is injected), ERROR_INVALID_PARAMETER for flags
// that are not supported (movable or discardable blocks).
//
// Thread safety: all functions may be called from any thread.
#ifndef PLATFORM_BASE_MEMORY_H_
#define PLATFORM_BASE_MEMORY_H_

#include <cstddef>

#include "platform/base/win_types.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_MOVEABLE = 0x0002;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

// A block of bytes bytes (0 is allowed and gives a distinct block), zeroed
// with GMEM_ZEROINIT. Only GMEM_FIXED and GMEM_ZEROINIT are supported.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null on success; the block itself when it is not a live GlobalAlloc block.
// GlobalFree(nullptr) succeeds and does nothing.
HGLOBAL GlobalFree(HGLOBAL mem);
// Size asked for at allocation; 0 (and ERROR_INVALID_HANDLE) for a pointer
// that is not a live GlobalAlloc block.
SIZE_T GlobalSize(HGLOBAL mem);

// As GlobalAlloc/GlobalFree/GlobalSize, for LMEM_FIXED and LMEM_ZEROINIT.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL mem);
SIZE_T LocalSize(HLOCAL mem);

// The process heap. HeapAlloc and HeapFree accept only this heap handle
// and the HEAP_ZERO_MEMORY flag.
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
// TRUE on success; FALSE (ERROR_INVALID_HANDLE) for a pointer that is not a
// live block of the heap. A null pointer succeeds.
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID mem);

namespace platform {
inline constexpr size_t kLargeBlockBytes = size_t{4} << 20;
// A HeapAlloc block left as it comes, neither zeroed nor filled: for a
// caller that writes every byte of it before reading any.
LPVOID HeapAllocUnfilled(SIZE_T bytes);
}  // namespace platform

namespace platform::test {

// Makes the nth next allocation fail (1 = the very next one), counting every
// family; 0 cancels. Only one pending failure is kept.
void FailNthAllocation(size_t n);
// While on, every allocation fails.
void FailAllAllocations(bool on);
// Cancels both switches.
void ResetMemoryFaults();
// Blocks allocated and not yet freed, over all families (for leak tests).
size_t LiveAllocationCount();

}  // namespace platform::test

#endif  // PLATFORM_BASE_MEMORY_H_
