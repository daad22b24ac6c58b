/*
 * Checks the Global, Local and Heap allocation calls: what fresh blocks contain, the sizes they
 * report, which frees and requests are refused, how injected failures behave, and use from several
 * threads. The fixture notes the live block count before a test and compares it afterwards, so a
 * test that leaves a block allocated fails even if its own checks pass. Rules the families share
 * run from a table of lambdas that hide their different flags and return values.
 */
#include "platform/base/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"

namespace {

class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    // Faults are cleared before anything else, as one left armed would make this test's own
    // allocations fail.
    platform::test::ResetMemoryFaults();
    // Blocks may already be alive in the process, so the leak check compares with this count and
    // not with zero.
    baseline_ = platform::test::LiveAllocationCount();
  }
  void TearDown() override {
    // A test that stops early at a failed ASSERT can leave a fault armed; clearing it here keeps
    // it from whatever allocates next.
    platform::test::ResetMemoryFaults();
    EXPECT_EQ(platform::test::LiveAllocationCount(), baseline_) << "leaked blocks";
  }
  size_t baseline_ = 0;
};

// One allocation family behind a common shape, so the rules can be checked
// for all of them from one table.
struct Family {
  const char* name;
  std::function<void*(bool zero, size_t n)> alloc;
  std::function<bool(void*)> free;  // true when the block was released
  // The Heap row has no size call behind it and answers 0, so a test must skip that family by name
  // before comparing sizes.
  std::function<size_t(void*)> size;
};

// GlobalFree and LocalFree signal success with null and refusal by handing the pointer back, while
// HeapFree returns a BOOL. The lambdas turn both into one meaning, so a table test can also expect
// false from a second free.
std::vector<Family> Families() {
  return {
      {"Global", [](bool z, size_t n) { return GlobalAlloc(z ? GPTR : GMEM_FIXED, n); },
       [](void* p) { return GlobalFree(p) == nullptr; }, [](void* p) { return GlobalSize(p); }},
      {"Local", [](bool z, size_t n) { return LocalAlloc(z ? LPTR : LMEM_FIXED, n); },
       [](void* p) { return LocalFree(p) == nullptr; }, [](void* p) { return LocalSize(p); }},
      {"Heap",
       [](bool z, size_t n) { return HeapAlloc(GetProcessHeap(), z ? HEAP_ZERO_MEMORY : 0, n); },
       [](void* p) { return HeapFree(GetProcessHeap(), 0, p) != FALSE; },
       [](void*) { return size_t{0}; }},
  };
}

// Gives true when n is 0, because the loop finds no mismatch.
bool AllBytesAre(const void* p, size_t n, unsigned char v) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != v) return false;
  return true;
}

TEST_F(Memory, ZeroFillOnlyWhenAsked) {
  for (const Family& f : Families()) {
    SCOPED_TRACE(f.name);
    for (size_t n : {size_t{1}, size_t{7}, size_t{4096}, size_t{100000}}) {
      SCOPED_TRACE(n);
      void* zeroed = f.alloc(true, n);
      // Both blocks are held at once, so the raw one cannot simply be the zeroed one handed out
      // again.
      void* raw = f.alloc(false, n);
      ASSERT_NE(zeroed, nullptr);
      ASSERT_NE(raw, nullptr);
      EXPECT_TRUE(AllBytesAre(zeroed, n, 0));
      // Fresh memory is deliberately not zero, so missing zero-fills show.
      EXPECT_FALSE(AllBytesAre(raw, n, 0));
      EXPECT_TRUE(f.free(zeroed));
      EXPECT_TRUE(f.free(raw));
    }
  }
}

TEST_F(Memory, SizeIsWhatWasAsked) {
  // A size of 0 must still give a usable handle. GlobalSize also answers 0 for a handle it
  // refuses, so the non-null checks and the successful frees are what give that row its weight.
  for (size_t n : {size_t{0}, size_t{1}, size_t{1236}, size_t{10076}}) {
    SCOPED_TRACE(n);
    HGLOBAL g = GlobalAlloc(GPTR, n);
    HLOCAL l = LocalAlloc(LPTR, n);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(GlobalSize(g), n);
    EXPECT_EQ(LocalSize(l), n);
    EXPECT_EQ(GlobalFree(g), nullptr);
    EXPECT_EQ(LocalFree(l), nullptr);
  }
}

// Blocks on either side of where large blocks start (aligned for huge
// pages, and kept for reuse once freed) keep every rule: zeroed or marked
// as asked, the size asked, every byte theirs, and freed by their own
// family only.
TEST_F(Memory, LargeBlocksKeepTheRules) {
  const size_t large = platform::kLargeBlockBytes;
  for (const Family& f : Families()) {
    SCOPED_TRACE(f.name);
    // One byte under the threshold, exactly on it, one byte over, and several times as large.
    for (size_t n : {large - 1, large, large + 1, 3 * large + 12345}) {
      SCOPED_TRACE(n);
      void* zeroed = f.alloc(true, n);
      void* raw = f.alloc(false, n);
      ASSERT_NE(zeroed, nullptr);
      ASSERT_NE(raw, nullptr);
      EXPECT_TRUE(AllBytesAre(zeroed, n, 0));
      EXPECT_TRUE(AllBytesAre(raw, n, 0xA5));
      if (std::string(f.name) != "Heap") {
        EXPECT_EQ(f.size(zeroed), n);
        EXPECT_EQ(f.size(raw), n);
      }
      // Every byte is the block's own: written through and read back.
      auto* bytes = static_cast<unsigned char*>(zeroed);
      // A stride of 4093 leaves no 4096-byte stretch untouched, and the stored low byte changes
      // from step to step: offsets 0, 4093 and 8186 hold 0x00, 0xFD and 0xFA.
      for (size_t i = 0; i < n; i += 4093) bytes[i] = static_cast<unsigned char>(i);
      bytes[n - 1] = 0x5C;
      for (size_t i = 0; i < n; i += 4093) ASSERT_EQ(bytes[i], static_cast<unsigned char>(i));
      EXPECT_EQ(bytes[n - 1], 0x5C);
      EXPECT_TRUE(AllBytesAre(raw, n, 0xA5)) << "blocks do not overlap";
      // Not the other families' to free.
      if (std::string(f.name) != "Heap") {
        // Cleared so that the code read below must come from this HeapFree.
        SetLastError(0);
        EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, zeroed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
      }
      EXPECT_TRUE(f.free(zeroed));
      EXPECT_TRUE(f.free(raw));
      // Freed large blocks may be kept for reuse, so the memory can still exist here; the block
      // must count as freed all the same.
      EXPECT_FALSE(f.free(raw)) << "freed twice";
    }
  }
}

// A freed large block may come back for the next block of its size; it
// comes back as a fresh one would: zeroed when asked, else marked.
TEST_F(Memory, AFreedLargeBlockComesBackClean) {
  const size_t n = platform::kLargeBlockBytes + 4096;
  for (bool zero : {true, false}) {
    SCOPED_TRACE(zero);
    for (int round = 0; round < 3; ++round) {
      auto* p = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, n));
      ASSERT_NE(p, nullptr);
      // 0x3C is neither 0 nor 0xA5, so bytes left over from the earlier use fail whichever fill is
      // expected below.
      std::memset(p, 0x3C, n);
      ASSERT_TRUE(HeapFree(GetProcessHeap(), 0, p));
      void* again = HeapAlloc(GetProcessHeap(), zero ? HEAP_ZERO_MEMORY : 0, n);
      ASSERT_NE(again, nullptr);
      EXPECT_TRUE(AllBytesAre(again, n, zero ? 0 : 0xA5));
      EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, again));
      EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, again)) << "freed twice";
    }
    // Two of a size freed together (one is kept, the other given back),
    // then made again.
    void* pair[2];
    for (void*& q : pair) {
      q = HeapAlloc(GetProcessHeap(), 0, n);
      ASSERT_NE(q, nullptr);
      std::memset(q, 0x3C, n);
    }
    for (void* q : pair) ASSERT_TRUE(HeapFree(GetProcessHeap(), 0, q));
    for (void*& q : pair) {
      q = HeapAlloc(GetProcessHeap(), zero ? HEAP_ZERO_MEMORY : 0, n);
      ASSERT_NE(q, nullptr);
      EXPECT_TRUE(AllBytesAre(q, n, zero ? 0 : 0xA5));
    }
    for (void* q : pair) EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, q));
  }
}

// Both blocks are alive together, so one shared address for empty requests would fail the
// comparison and make the second free a double free.
TEST_F(Memory, ZeroByteBlocksAreDistinct) {
  HGLOBAL a = GlobalAlloc(GPTR, 0);
  HGLOBAL b = GlobalAlloc(GPTR, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(GlobalFree(a), nullptr);
  EXPECT_EQ(GlobalFree(b), nullptr);
}

TEST_F(Memory, BadFreesAreRefusedAndLeaveBlocksAlive) {
  HGLOBAL g = GlobalAlloc(GPTR, 16);
  HLOCAL l = LocalAlloc(LPTR, 16);
  void* h = HeapAlloc(GetProcessHeap(), 0, 16);
  ASSERT_TRUE(g && l && h);
  int on_stack = 0;

  // Wrong family, foreign pointer, interior pointer: refused, nothing freed.
  SetLastError(0);
  // A refused GlobalFree or LocalFree returns its argument, so these checks compare with the
  // pointer passed in.
  EXPECT_EQ(LocalFree(g), g);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalFree(l), l);
  EXPECT_EQ(HeapFree(GetProcessHeap(), 0, g), FALSE);
  EXPECT_EQ(GlobalFree(&on_stack), &on_stack);
  EXPECT_EQ(GlobalFree(static_cast<char*>(g) + 1), static_cast<char*>(g) + 1);
  // GlobalSize reports failure as 0, the same number an empty block gives; the last error tells
  // them apart.
  EXPECT_EQ(GlobalSize(l), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalSize(g), 16u);  // still alive

  // Success with the right family shows that the refusals above changed nothing.
  EXPECT_EQ(GlobalFree(g), nullptr);
  EXPECT_EQ(LocalFree(l), nullptr);
  EXPECT_EQ(HeapFree(GetProcessHeap(), 0, h), TRUE);

  // Double free and null.
  EXPECT_EQ(GlobalFree(g), g);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Freeing null is a success for each family, not an invalid handle.
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_EQ(HeapFree(GetProcessHeap(), 0, nullptr), TRUE);
}

TEST_F(Memory, RefusedRequests) {
  struct Case {
    const char* name;
    std::function<void*()> call;
    DWORD error;
  };
  // Only its address is used, as a heap handle that differs from the process heap.
  int other_heap = 0;
  // SIZE_MAX leaves no room to add even one byte of bookkeeping without wrapping, while SIZE_MAX /
  // 2 is hopeless without any wrap; both must end as out of memory and not as a tiny block.
  const Case cases[] = {
      {"movable global", [] { return GlobalAlloc(GMEM_MOVEABLE, 8); }, ERROR_INVALID_PARAMETER},
      {"movable local", [] { return LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, 8); },
       ERROR_INVALID_PARAMETER},
      {"foreign heap", [&] { return HeapAlloc(&other_heap, 0, 8); }, ERROR_INVALID_HANDLE},
      {"unknown heap flag", [] { return HeapAlloc(GetProcessHeap(), 0x4, 8); },
       ERROR_INVALID_PARAMETER},
      {"absurd size", [] { return GlobalAlloc(GPTR, SIZE_MAX); }, ERROR_NOT_ENOUGH_MEMORY},
      {"absurd heap size", [] { return HeapAlloc(GetProcessHeap(), 0, SIZE_MAX / 2); },
       ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(c.call(), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(Memory, NthAllocationFailsAcrossFamilies) {
  // One counter serves the three families: the Global call is the first, the Local call the
  // second, and the Heap call the third, which fails.
  platform::test::FailNthAllocation(3);
  void* a = GlobalAlloc(GPTR, 8);
  void* b = LocalAlloc(LPTR, 8);
  SetLastError(0);
  void* c = HeapAlloc(GetProcessHeap(), 0, 8);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  void* d = GlobalAlloc(GPTR, 8);  // only the one failure was armed
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_NE(d, nullptr);
  GlobalFree(a);
  LocalFree(b);
  GlobalFree(d);

  platform::test::FailNthAllocation(1);
  // Passing 0 disarms the failure; otherwise the very next allocation would be the one to fail.
  platform::test::FailNthAllocation(0);  // cancelled
  void* e = GlobalAlloc(GPTR, 8);
  EXPECT_NE(e, nullptr);
  GlobalFree(e);
}

TEST_F(Memory, FailAllUntilSwitchedOff) {
  platform::test::FailAllAllocations(true);
  // Repeated to show that this fault stays on, unlike the counted one, which is spent after a
  // single failure.
  for (int i = 0; i < 3; ++i) {
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(GPTR, 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  }
  EXPECT_EQ(LocalAlloc(LPTR, 1), nullptr);
  platform::test::FailAllAllocations(false);
  void* p = LocalAlloc(LPTR, 1);
  EXPECT_NE(p, nullptr);
  LocalFree(p);
}

TEST_F(Memory, LiveCountTracksBlocks) {
  std::vector<void*> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(GlobalAlloc(GPTR, 32));
  EXPECT_EQ(platform::test::LiveAllocationCount(), baseline_ + 5);
  GlobalFree(blocks.back());
  blocks.pop_back();
  GlobalFree(blocks.back());  // freed
  GlobalFree(blocks.back());  // refused: does not count twice
  blocks.pop_back();
  // Five blocks less two real frees leave three; had the refused free been counted too, this would
  // read two.
  EXPECT_EQ(platform::test::LiveAllocationCount(), baseline_ + 3);
  for (void* p : blocks) GlobalFree(p);
}

TEST_F(Memory, ConcurrentUse) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it while the thread
    // runs.
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        // Sizes cycle from 64 to 70 bytes, so the threads mix slightly different requests.
        auto* p = static_cast<unsigned char*>(GlobalAlloc(GPTR, 64 + i % 7));
        ASSERT_NE(p, nullptr);
        p[0] = static_cast<unsigned char>(t);
        ASSERT_EQ(GlobalFree(p), nullptr);
      }
    });
  }
  // The threads must be done before TearDown compares the live count, or blocks still in use would
  // look like leaks.
  for (auto& th : threads) th.join();
}

}  // namespace
