// Memory whose address fits in 32 bits, for records a companion tool is
// handed as a 32-bit value. On x86-64 Linux the pages come from
// mmap(MAP_32BIT), which places them below 2 GiB; elsewhere there is no
// such allocation and every request fails with ERROR_NOT_SUPPORTED.
//
// Blocks are zero-filled and whole pages; they are freed with FreeLow32 and
// the size they were asked with.
//
// Thread safety: all functions may be called from any thread.
#ifndef PLATFORM_BASE_LOW_MEMORY_H_
#define PLATFORM_BASE_LOW_MEMORY_H_

#include <cstddef>

#include "platform/base/win_types.h"

// Whether this system can place a block below 4 GiB.
bool Low32Supported();
// A zero-filled block of `bytes` bytes whose address fits in 32 bits; null
// with ERROR_NOT_SUPPORTED where Low32Supported() is false, or
// ERROR_NOT_ENOUGH_MEMORY when no such pages are left (or a failure is
// injected).
void* AllocLow32(size_t bytes);
// Releases a block of AllocLow32; null does nothing.
void FreeLow32(void* block, size_t bytes);

namespace platform::test {
// While on, AllocLow32 fails with ERROR_NOT_ENOUGH_MEMORY.
void FailLow32Allocations(bool on);
// While on, the system counts as one without 32-bit placement.
void PretendNoLow32(bool on);
// Blocks of AllocLow32 not yet freed (for leak tests).
size_t LiveLow32Count();
}  // namespace platform::test

#endif  // PLATFORM_BASE_LOW_MEMORY_H_
