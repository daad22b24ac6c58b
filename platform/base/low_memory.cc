/*
 * Maps private anonymous pages below the 32-bit limit and keeps an atomic count of the blocks
 * still mapped. The two test switches are read as a request starts, so flipping one affects later
 * calls, not blocks already handed out.
 */
#include "platform/base/low_memory.h"

#include <sys/mman.h>

#include <atomic>

#include "platform/base/last_error.h"

namespace {

#if defined(__x86_64__) && defined(MAP_32BIT)
constexpr bool kHasMap32 = true;
constexpr int kMap32Flag = MAP_32BIT;
#else
constexpr bool kHasMap32 = false;
// Lets the mmap call compile here; AllocLow32 returns before it reaches that call.
constexpr int kMap32Flag = 0;
#endif

std::atomic<bool> g_fail{false};
std::atomic<bool> g_pretend_none{false};
std::atomic<size_t> g_live{0};

}  // namespace

bool Low32Supported() { return kHasMap32 && !g_pretend_none.load(); }

void* AllocLow32(size_t bytes) {
  if (!Low32Supported()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (g_fail.load() || bytes == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Anonymous pages come zero-filled.
  void* block =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | kMap32Flag, -1, 0);
  if (block == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  ++g_live;
  return block;
}

void FreeLow32(void* block, size_t bytes) {
  if (block == nullptr) return;
  // munmap rounds the length up to whole pages, so the size asked for covers the entire block. A
  // failed unmap leaves the count as it was.
  if (munmap(block, bytes) == 0) --g_live;
}

namespace platform::test {
void FailLow32Allocations(bool on) { g_fail = on; }
void PretendNoLow32(bool on) { g_pretend_none = on; }
size_t LiveLow32Count() { return g_live.load(); }
}  // namespace platform::test
