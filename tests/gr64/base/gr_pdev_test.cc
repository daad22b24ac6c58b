// The device state's pool, its validity check and the drawing preamble.
#include "gr64/base/gr_pdev.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/last_error.h"
#include "platform/base/memory.h"

namespace {

// Each block is an allocation of its own, linked into a list that starts at the pool's head, so
// one can be given back alone or all can go with the pool.
TEST(GrPool, BlocksComeBackOneByOneAndAllAtOnce) {
  size_t before = platform::test::LiveAllocationCount();
  GrPool* pool = GrPoolCreate();
  ASSERT_NE(pool, nullptr);
  auto* a = static_cast<BYTE*>(GrPoolAlloc(pool, 16));
  // A request for zero bytes still yields a block of its own, which the count below includes.
  auto* b = static_cast<BYTE*>(GrPoolAlloc(pool, 0));
  auto* c = static_cast<BYTE*>(GrPoolAlloc(pool, 100));
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
  // Not zeroed: the platform's fill is still there.
  EXPECT_EQ(a[0], 0xA5);
  // One allocation for the pool itself plus one for each of the three blocks.
  EXPECT_EQ(platform::test::LiveAllocationCount(), before + 4);

  // A block in the middle of the list, then the head.
  GrPoolFree(pool, b);
  EXPECT_EQ(platform::test::LiveAllocationCount(), before + 3);
  GrPoolFree(pool, c);
  EXPECT_EQ(platform::test::LiveAllocationCount(), before + 2);
  // New blocks go in at the head, so the list ran c, b, a; with b and c unlinked, a is the head
  // and has no successor.
  EXPECT_EQ(pool->head->next, nullptr);
  // Destroying the pool also gives back a, which was not freed singly: two allocations go at once.
  GrPoolDestroy(pool);
  EXPECT_EQ(platform::test::LiveAllocationCount(), before);
}

TEST(GrPool, APointerOfAnotherPoolChangesNothing) {
  size_t before = platform::test::LiveAllocationCount();
  GrPool* one = GrPoolCreate();
  GrPool* two = GrPoolCreate();
  void* mine = GrPoolAlloc(one, 8);
  void* theirs = GrPoolAlloc(two, 8);
  int on_stack = 0;
  GrPoolFree(one, theirs);
  // A local variable has no block header in front of it and is in no list, so the pool must stay
  // as it was.
  GrPoolFree(one, &on_stack);
  GrPoolFree(one, nullptr);
  GrPoolFree(nullptr, mine);
  // Two pools with one block each, so none of the four calls above released anything.
  EXPECT_EQ(platform::test::LiveAllocationCount(), before + 4);
  ASSERT_NE(one->head, nullptr);
  // The caller's memory starts right behind the block's header, hence head + 1.
  EXPECT_EQ(static_cast<void*>(one->head + 1), mine);
  GrPoolDestroy(one);
  GrPoolDestroy(two);
  GrPoolDestroy(nullptr);
  EXPECT_EQ(platform::test::LiveAllocationCount(), before);
}

TEST(GrPool, ShortMemoryGivesNull) {
  GrPool* pool = GrPoolCreate();
  ASSERT_NE(pool, nullptr);
  platform::test::FailNthAllocation(1);
  EXPECT_EQ(GrPoolAlloc(pool, 4), nullptr);
  // A block that could not be allocated is not linked, so the pool is still empty and can be
  // destroyed as usual.
  EXPECT_EQ(pool->head, nullptr);
  EXPECT_EQ(GrPoolAlloc(nullptr, 4), nullptr);
  GrPoolDestroy(pool);
  platform::test::FailNthAllocation(1);
  EXPECT_EQ(GrPoolCreate(), nullptr);
  platform::test::ResetMemoryFaults();
}

TEST(GrPdev, NewStateIsZeroedWithItsKeysStored) {
  size_t before = platform::test::LiveAllocationCount();
  auto printer = reinterpret_cast<HANDLE>(0x1234);
  auto module = reinterpret_cast<HMODULE>(0x5678);
  GrPdev* pdev = GrNewPdev(printer, module);
  ASSERT_NE(pdev, nullptr);
  EXPECT_TRUE(GrIsValidPdev(pdev));
  EXPECT_EQ(pdev->printer, printer);
  EXPECT_EQ(pdev->out.printer, printer);
  EXPECT_EQ(pdev->out.state, pdev);
  EXPECT_EQ(pdev->module, module);
  EXPECT_EQ(pdev->flags, 0u);
  EXPECT_EQ(pdev->caches.rop.valid, 0);
  EXPECT_EQ(pdev->glyph_hash[kGrGlyphHashBuckets - 1], nullptr);
  // The state is a block of its own pool.
  EXPECT_EQ(static_cast<void*>(pdev->pool->head + 1), static_cast<void*>(pdev));
  GrFreePdev(pdev);
  EXPECT_EQ(platform::test::LiveAllocationCount(), before);

  // A new state takes two allocations, the pool and then the state inside it. When the second
  // fails the pool already exists and has to be given back, which the unchanged count proves.
  for (size_t n : {1, 2}) {
    SCOPED_TRACE(n);
    platform::test::FailNthAllocation(n);
    EXPECT_EQ(GrNewPdev(printer, module), nullptr);
    platform::test::ResetMemoryFaults();
    EXPECT_EQ(platform::test::LiveAllocationCount(), before);
  }
}

TEST(GrPdev, EitherMagicWordOverwrittenIsRefused) {
  GrPdev* pdev = GrNewPdev(nullptr, nullptr);
  ASSERT_NE(pdev, nullptr);
  EXPECT_FALSE(GrIsValidPdev(nullptr));
  // The last 32-bit word of the state is the second magic word.
  uint32_t* last = reinterpret_cast<uint32_t*>(reinterpret_cast<BYTE*>(pdev) + sizeof(GrPdev)) - 1;
  EXPECT_EQ(*last, kGrPdevMagic);
  *last = 0x19651014;
  // Each magic word is spoiled while the other is intact, so a check of just one of them would
  // fail here.
  EXPECT_FALSE(GrIsValidPdev(pdev));
  *last = kGrPdevMagic;
  pdev->magic = 0;
  EXPECT_FALSE(GrIsValidPdev(pdev));
  pdev->magic = kGrPdevMagic;
  EXPECT_TRUE(GrIsValidPdev(pdev));
  GrFreePdev(pdev);
}

TEST(GrPdev, FreeingClearsBothMagicWordsBeforeThePoolGoes) {
  // A state outside the pool it names, so it can be read after the free.
  GrPdev state{};
  state.magic = state.magic_end = kGrPdevMagic;
  state.pool = GrPoolCreate();
  ASSERT_NE(state.pool, nullptr);
  ASSERT_NE(GrPoolAlloc(state.pool, 32), nullptr);
  size_t before = platform::test::LiveAllocationCount();
  // A state normally lies in its own pool, so clearing the words after the pool is destroyed would
  // write to freed memory.
  GrFreePdev(&state);
  // The pool and its 32-byte block; the state itself is a local and is not counted.
  EXPECT_EQ(platform::test::LiveAllocationCount(), before - 2);
  EXPECT_FALSE(GrIsValidPdev(&state));
  EXPECT_EQ(state.magic, 0u);
  EXPECT_EQ(state.magic_end, 0u);
}

// The checks run in a fixed order: validity, then skipping, then failed output. Only an invalid
// state sets the last error; a failed output leaves the earlier error in place.
TEST(GrPdev, DrawingPreamble) {
  GrPdev* pdev = GrNewPdev(nullptr, nullptr);
  ASSERT_NE(pdev, nullptr);
  struct Case {
    const char* name = "";
    uint32_t skip_drawing = 0;
    uint32_t flags = 0;
    bool break_magic = false;
    GrDrawGate expected = GrDrawGate::kDraw;
    DWORD error = 0;  // the last error afterwards (0xEEEE: untouched)
  };
  const Case cases[] = {
      {.name = "draws", .expected = GrDrawGate::kDraw, .error = 0xEEEE},
      {.name = "other flags draw",
       .flags = kGrFlagDocumentOpen | kGrFlagPageOpen,
       .expected = GrDrawGate::kDraw,
       .error = 0xEEEE},
      {.name = "skip", .skip_drawing = 1, .expected = GrDrawGate::kSkip, .error = 0xEEEE},
      // Skipping comes before the failed output.
      {.name = "skip wins",
       .skip_drawing = 1,
       .flags = kGrFlagOutputFailed,
       .expected = GrDrawGate::kSkip,
       .error = 0xEEEE},
      {.name = "output failed",
       .flags = kGrFlagOutputFailed,
       .expected = GrDrawGate::kFail,
       .error = 0xEEEE},
      {.name = "invalid",
       .skip_drawing = 1,
       .break_magic = true,
       .expected = GrDrawGate::kFail,
       .error = ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev->skip_drawing = c.skip_drawing;
    pdev->flags = c.flags;
    // One state serves all cases, so the word is rewritten each round and a broken one does not
    // carry over.
    pdev->magic_end = c.break_magic ? 0 : kGrPdevMagic;
    SetLastError(0xEEEE);
    EXPECT_EQ(GrDrawingPreamble(pdev), c.expected);
    EXPECT_EQ(GetLastError(), c.error);
  }
  pdev->magic_end = kGrPdevMagic;
  // The last case left ERROR_INVALID_PARAMETER behind, so it is cleared to show that the null call
  // sets it itself.
  SetLastError(0);
  EXPECT_EQ(GrDrawingPreamble(nullptr), GrDrawGate::kFail);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  GrFreePdev(pdev);
}

TEST(GrPdev, SurfaceLeadsToItsState) {
  SURFOBJ so{};
  int marker = 0;
  so.dhpdev = reinterpret_cast<DHPDEV>(&marker);
  // The pointer is handed back unchecked, since an int without magic words passes through;
  // validity is a separate step, as in the preamble.
  EXPECT_EQ(static_cast<void*>(GrPdevOfSurface(&so)), static_cast<void*>(&marker));
  EXPECT_EQ(GrPdevOfSurface(nullptr), nullptr);
}

}  // namespace
