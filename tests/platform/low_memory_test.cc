// Memory below 4 GiB: placement, zero fill, and the two failure answers.
#include "platform/base/low_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/base/last_error.h"

namespace {

// Counts are compared with the number of blocks live at the start, so blocks held elsewhere don't
// matter.
TEST(LowMemory, BlocksLieBelow4GiBZeroFilled) {
  if (!Low32Supported()) GTEST_SKIP() << "no memory below 4 GiB on this system";
  const size_t live = platform::test::LiveLow32Count();
  auto* block = static_cast<uint8_t*>(AllocLow32(1144));
  ASSERT_NE(block, nullptr);
  // The sum is one past the last byte, so that byte lies at 0xFFFFFFFE or lower.
  EXPECT_LE(reinterpret_cast<uintptr_t>(block) + 1144, uintptr_t{UINT32_MAX});
  for (size_t i = 0; i < 1144; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(platform::test::LiveLow32Count(), live + 1);
  FreeLow32(block, 1144);
  // Freeing null must not lower the count: it goes live + 1, then live, and stays there.
  FreeLow32(nullptr, 1144);
  EXPECT_EQ(platform::test::LiveLow32Count(), live);
}

TEST(LowMemory, FailuresSayWhy) {
  struct Case {
    const char* name;
    bool no_placement, fail;
    DWORD error;
  };
  const Case cases[] = {
      {"a system without 32-bit placement", true, false, ERROR_NOT_SUPPORTED},
      {"no pages left", false, true, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.no_placement && !Low32Supported()) continue;
    platform::test::PretendNoLow32(c.no_placement);
    platform::test::FailLow32Allocations(c.fail);
    // Cleared so that an error left by the previous case cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(AllocLow32(64), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    if (c.no_placement) {
      EXPECT_FALSE(Low32Supported());
    }
    // Both switches outlive the case, and the next pass asks Low32Supported() before setting them.
    // The checks above are EXPECTs, so a mismatch still reaches this reset.
    platform::test::PretendNoLow32(false);
    platform::test::FailLow32Allocations(false);
  }
}

}  // namespace
