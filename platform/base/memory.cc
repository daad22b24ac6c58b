#include "platform/base/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/base/last_error.h"

namespace {

enum class Family { kGlobal, kLocal, kHeap };

struct Block {
  size_t size;
  Family family;
  size_t mapped = 0;  // bytes of a block mapped on its own, else 0
};

struct State {
  std::mutex mu;
  std::unordered_map<void*, Block> live;
  size_t fail_countdown = 0;  // 0: no pending failure
  bool fail_all = false;
};

State& S() {
  static State* s = new State();  // used from detach paths: never destroyed
  return *s;
}

// Larger requests are refused outright: no caller needs them, and the
// sanitizer runtime aborts instead of returning null on absurd sizes.
constexpr size_t kMaxBlock = size_t{1} << 36;
constexpr unsigned char kFreshFill = 0xA5;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
#else
constexpr bool kMapLargeBlocks = true;
#endif

constexpr size_t kHugePage = size_t{2} << 20;

// A large block mapped on its own, zeroed (fresh pages are), its start and
// length on huge-page boundaries; null when the mapping fails.
void* MapLarge(size_t bytes, size_t* mapped) {
  const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // One huge page more, so that an aligned start lies inside.
  void* raw =
      mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = aligned + length, raw_end = start + length + kHugePage;
  if (raw_end > end) munmap(reinterpret_cast<void*>(end), raw_end - end);
  void* p = reinterpret_cast<void*>(aligned);
  madvise(p, length, MADV_HUGEPAGE);  // advice only: without it, plain pages
  *mapped = length;
  return p;
}

// Consumes one allocation from the fault switches; true when it must fail.
bool InjectedFailureLocked(State& s) {
  if (s.fail_all) return true;
  if (s.fail_countdown > 0 && --s.fail_countdown == 0) return true;
  return false;
}

void* Allocate(Family family, size_t bytes, bool zero) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (InjectedFailureLocked(s)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A zero-byte block still gets its own address, as on Windows. Zeroed
  // blocks come from calloc, which need not touch fresh pages of a large
  // block (page images are hundreds of megabytes).
  const size_t size = bytes == 0 ? 1 : bytes;
  size_t mapped = 0;
  void* p = nullptr;
  if (kMapLargeBlocks && size >= platform::kLargeBlockBytes) {
    p = MapLarge(size, &mapped);
  } else {
    p = zero ? std::calloc(1, size) : std::malloc(size);
  }
  if (p == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!zero) std::memset(p, kFreshFill, size);
  std::lock_guard<std::mutex> lock(s.mu);
  s.live[p] = Block{bytes, family, mapped};
  return p;
}

bool Release(Family family, void* p) {
  State& s = S();
  size_t mapped = 0;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    auto it = s.live.find(p);
    if (it == s.live.end() || it->second.family != family) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    mapped = it->second.mapped;
    s.live.erase(it);
  }
  if (mapped != 0) {
    munmap(p, mapped);
  } else {
    std::free(p);
  }
  return true;
}

SIZE_T SizeOf(Family family, void* p) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.live.find(p);
  if (it == s.live.end() || it->second.family != family) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second.size;
}

// Sentinel for the one heap this stand-in has; never dereferenced.
int g_process_heap_tag;

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if ((flags & ~GMEM_ZEROINIT) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Allocate(Family::kGlobal, bytes, (flags & GMEM_ZEROINIT) != 0);
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  if (mem == nullptr) return nullptr;
  return Release(Family::kGlobal, mem) ? nullptr : mem;
}

SIZE_T GlobalSize(HGLOBAL mem) { return SizeOf(Family::kGlobal, mem); }

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  if ((flags & ~LMEM_ZEROINIT) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Allocate(Family::kLocal, bytes, (flags & LMEM_ZEROINIT) != 0);
}

HLOCAL LocalFree(HLOCAL mem) {
  if (mem == nullptr) return nullptr;
  return Release(Family::kLocal, mem) ? nullptr : mem;
}

SIZE_T LocalSize(HLOCAL mem) { return SizeOf(Family::kLocal, mem); }

HANDLE GetProcessHeap() { return &g_process_heap_tag; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != GetProcessHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((flags & ~HEAP_ZERO_MEMORY) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Allocate(Family::kHeap, bytes, (flags & HEAP_ZERO_MEMORY) != 0);
}

BOOL HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID mem) {
  if (heap != GetProcessHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (mem == nullptr) return TRUE;
  return Release(Family::kHeap, mem) ? TRUE : FALSE;
}

namespace platform::test {

void FailNthAllocation(size_t n) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.fail_countdown = n;
}

void FailAllAllocations(bool on) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.fail_all = on;
}

void ResetMemoryFaults() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.fail_all = false;
  s.fail_countdown = 0;
}

size_t LiveAllocationCount() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.live.size();
}

}  // namespace platform::test
