#include "platform/base/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/last_error.h"

namespace {

enum class Family { kGlobal, kLocal, kHeap };

struct Block {
  size_t size;
  Family family;
};

// A freed large block kept for the next block of its size.
struct Spare {
  void* p;
  size_t size;
};

struct State {
  std::mutex mu;
  std::unordered_map<void*, Block> live;
  std::vector<Spare> spares;  // oldest first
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

constexpr size_t kHugePage = size_t{2} << 20;

// Memory checkers' calls, when one is in the process: a kept spare is
// marked unusable, so a use after its free is still reported.
extern "C" void __asan_poison_memory_region(void const volatile*, size_t) __attribute__((weak));
extern "C" void __asan_unpoison_memory_region(void const volatile*, size_t) __attribute__((weak));

void MarkUnusable(void* p, size_t bytes) {
  if (__asan_poison_memory_region != nullptr) __asan_poison_memory_region(p, bytes);
}

void MarkUsable(void* p, size_t bytes) {
  if (__asan_unpoison_memory_region != nullptr) __asan_unpoison_memory_region(p, bytes);
}

// A job makes surfaces of the same sizes page after page, and every fresh
// page of memory costs a zeroing fault in the kernel: the last few freed
// large blocks are kept for the next of the same size.
constexpr size_t kMaxSpares = 4;
constexpr size_t kMaxSpareBytes = size_t{512} << 20;

// Memory a process touches first is slow to come, most of all under a
// hypervisor that gave it back to the host: a big fresh block's pages are
// faulted in by a few threads at once, each on its part. Kernels without
// the advice leave it to the first writes.
constexpr size_t kPrefaultBytes = size_t{32} << 20;
constexpr size_t kPrefaultThreads = 4;
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void Prefault(void* p, size_t bytes) {
  if (bytes < kPrefaultBytes) return;
  const size_t part = (bytes / kPrefaultThreads + kHugePage - 1) / kHugePage * kHugePage;
  auto fault = [p, bytes](size_t at, size_t length) {
    madvise(static_cast<char*>(p) + at, std::min(length, bytes - at), MADV_POPULATE_WRITE);
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(kPrefaultThreads);
  } catch (const std::bad_alloc&) {
    return;  // the first writes fault the pages in
  }
  for (size_t at = part; at < bytes; at += part) {
    try {
      helpers.emplace_back(fault, at, part);
    } catch (const std::system_error&) {
      fault(at, part);  // no thread to be had: this one does that part too
    }
  }
  fault(0, part);
  for (std::thread& t : helpers) t.join();
}

// The kept spare of exactly `bytes`, taken from the list; null when there
// is none. The caller holds the lock.
void* TakeSpare(State& s, size_t bytes) {
  for (auto it = s.spares.begin(); it != s.spares.end(); ++it) {
    if (it->size != bytes) continue;
    void* p = it->p;
    s.spares.erase(it);
    return p;
  }
  return nullptr;
}

// A large block starts on a huge-page boundary and is advised to use huge
// pages: first touching hundreds of megabytes a small page at a time costs
// far more. It comes from the ordinary allocator all the same, so memory
// checkers see its exact bounds.
void* AllocateLarge(State& s, size_t bytes, bool zero) {
  void* p = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    p = TakeSpare(s, bytes);
  }
  if (p != nullptr) {
    MarkUsable(p, bytes);
  } else {
    if (posix_memalign(&p, kHugePage, bytes) != 0) return nullptr;
    madvise(p, bytes, MADV_HUGEPAGE);  // advice only: without it, small pages
    Prefault(p, bytes);
  }
  if (zero) std::memset(p, 0, bytes);
  return p;
}

// Keeps a freed large block as a spare; the oldest spares beyond the
// limits are freed.
void ReleaseLarge(State& s, void* p, size_t bytes) {
  if (bytes > kMaxSpareBytes) {
    std::free(p);
    return;
  }
  MarkUnusable(p, bytes);
  std::vector<Spare> dropped;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // One spare a size: a job makes its blocks of one size one after
    // another, and memory given back goes warm to the system's file cache,
    // which the job's writes fill.
    if (void* older = TakeSpare(s, bytes)) dropped.push_back(Spare{older, bytes});
    s.spares.push_back(Spare{p, bytes});
    size_t kept = 0;
    for (const Spare& spare : s.spares) kept += spare.size;
    while (s.spares.size() > kMaxSpares || kept > kMaxSpareBytes) {
      kept -= s.spares.front().size;
      dropped.push_back(s.spares.front());
      s.spares.erase(s.spares.begin());
    }
  }
  for (const Spare& spare : dropped) {
    MarkUsable(spare.p, spare.size);
    std::free(spare.p);
  }
}

// Consumes one allocation from the fault switches; true when it must fail.
bool InjectedFailureLocked(State& s) {
  if (s.fail_all) return true;
  if (s.fail_countdown > 0 && --s.fail_countdown == 0) return true;
  return false;
}

enum class Fill { kZero, kMarker, kNone };

void* Allocate(Family family, size_t bytes, Fill fill) {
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
  // A zero-byte block still gets its own address, as on Windows.
  const size_t size = bytes == 0 ? 1 : bytes;
  const bool zero = fill == Fill::kZero;
  void* p = size >= platform::kLargeBlockBytes ? AllocateLarge(s, size, zero)
            : zero                             ? std::calloc(1, size)
                                               : std::malloc(size);
  if (p == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (fill == Fill::kMarker) std::memset(p, kFreshFill, size);
  std::lock_guard<std::mutex> lock(s.mu);
  s.live[p] = Block{bytes, family};
  return p;
}

bool Release(Family family, void* p) {
  State& s = S();
  size_t size = 0;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    auto it = s.live.find(p);
    if (it == s.live.end() || it->second.family != family) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    size = it->second.size == 0 ? 1 : it->second.size;
    s.live.erase(it);
  }
  if (size >= platform::kLargeBlockBytes) {
    ReleaseLarge(s, p, size);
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
  return Allocate(Family::kGlobal, bytes, (flags & GMEM_ZEROINIT) ? Fill::kZero : Fill::kMarker);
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
  return Allocate(Family::kLocal, bytes, (flags & LMEM_ZEROINIT) ? Fill::kZero : Fill::kMarker);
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
  return Allocate(Family::kHeap, bytes, (flags & HEAP_ZERO_MEMORY) ? Fill::kZero : Fill::kMarker);
}

BOOL HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID mem) {
  if (heap != GetProcessHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (mem == nullptr) return TRUE;
  return Release(Family::kHeap, mem) ? TRUE : FALSE;
}

namespace platform {

LPVOID HeapAllocUnfilled(SIZE_T bytes) { return Allocate(Family::kHeap, bytes, Fill::kNone); }

}  // namespace platform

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
