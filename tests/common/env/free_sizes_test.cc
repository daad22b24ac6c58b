// Custom paper codes, the fixed custom sizes in the record cache and the
// inch/millimetre conversions.
#include "common/env/free_sizes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/stg/typed_access.h"
#include "platform/system/module.h"
#include "tests/support/test_root.h"
#include "tests/support/reference_context.h"

namespace {

// Checks the unit conversions, the mapping between paper codes and slots, the fixed sizes in the
// record cache and the test for inch entry. The conversion and mapping tests need no context; the
// others load a reference context, set settings by number and look at the cache or the answer.
// Codes 384 to 393 stand for slots 0 to 9, while 256 and 448 stand for the fixed slots 10 and 11.
TEST(FreeSizes, ConversionsRoundTowardsTheEntry) {
  struct Case {
    uint32_t inch100, mm10_from_inch;  // EnvInchToMm
    uint32_t mm10, inch100_from_mm;    // EnvMmToInch
  };
  // An inch entry is rounded up when needed so that it survives the way back: 1 is 2.54, and 2 *
  // 100 / 254 gives 0 while 3 * 100 / 254 gives 1. Likewise 1169 becomes 2970, because 2969 would
  // come back as 1168.
  const Case cases[] = {
      {100, 254, 254, 100}, {1, 3, 3, 1},  // 2 would convert back to 0
      {0, 0, 0, 0},         {850, 2159, 2159, 850}, {1169, 2970, 2970, 1169},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inch100);
    EXPECT_EQ(EnvInchToMm(c.inch100), c.mm10_from_inch);
    EXPECT_EQ(EnvMmToInch(c.mm10), c.inch100_from_mm);
    // The millimetres found always convert back to at least the entry.
    EXPECT_GE(EnvMmToInch(EnvInchToMm(c.inch100)), c.inch100);
  }
  // Large entries neither wrap nor loop.
  EXPECT_EQ(EnvMmToInch(UINT32_MAX), static_cast<uint32_t>(uint64_t{UINT32_MAX} * 100 / 254));
  // The exact result, about 10.9 billion, does not fit 32 bits, so the conversion stops at the
  // largest value.
  EXPECT_EQ(EnvInchToMm(UINT32_MAX), UINT32_MAX);
  // The result fits, but the product 100000000 * 254 does not, so the multiplication needs more
  // than 32 bits.
  EXPECT_GE(EnvInchToMm(100000000), 254000000u);
}

TEST(FreeSizes, CodesAndSlots) {
  EXPECT_EQ(EnvGetFreeSizeSlotCount(nullptr), 10);
  EXPECT_EQ(EnvGetFreeSizeCodeCount(nullptr), 12);
  EXPECT_EQ(EnvFreeSizeCodeToSlot(384, nullptr), 0);
  EXPECT_EQ(EnvFreeSizeCodeToSlot(393, nullptr), 9);
  EXPECT_EQ(EnvFreeSizeCodeToSlot(256, nullptr), 10);
  EXPECT_EQ(EnvFreeSizeCodeToSlot(448, nullptr), 11);
  EXPECT_EQ(EnvFreeSizeCodeToSlot(500, nullptr), 0) << "unknown codes read as slot 0";
  EXPECT_EQ(EnvFreeSizeSlotToCode(3, 12, nullptr), 387u);
  EXPECT_EQ(EnvFreeSizeSlotToCode(11, 12, nullptr), 448u);
  // The second argument limits how many rows are searched, so slot 11 is out of reach with 10. A
  // limit beyond the table, such as 40, must still find nothing for slot 12.
  EXPECT_EQ(EnvFreeSizeSlotToCode(11, 10, nullptr), 0u) << "only the first rows are searched";
  EXPECT_EQ(EnvFreeSizeSlotToCode(12, 40, nullptr), 0u);
  EXPECT_TRUE(EnvIsUserFreeSizeCode(384));
  EXPECT_FALSE(EnvIsUserFreeSizeCode(256));
  EXPECT_FALSE(EnvIsUserFreeSizeCode(394));
}

TEST(FreeSizes, FixedSizesComeFromTheDevmodeSettings) {
  tavo_test::TestRoot root;
  stg_testing::ReferenceContext ref;
  ASSERT_TRUE(ref.Load());
  StgContext* ctx = ref.ctx();
  // The demo printer's English resource library names the two sizes.
  std::filesystem::create_directories(root.Host("c/drivers"));
  // The library must be in place under the test root before LoadLibraryW looks for it by its C:
  // path.
  std::filesystem::copy_file(TAVO_RES_US, root.Host("c/drivers/TAVORUS.DLL"));
  ctx->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
  ASSERT_NE(ctx->resource_library, nullptr);
  const uint64_t paper[] = {9921, 14031, 3, 1};  // 340-343
  const uint64_t print[] = {7000, 8000, 2, 2};   // 344-347
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(StgSetValue(ctx, 340 + i, paper[i]));
    ASSERT_TRUE(StgSetValue(ctx, 344 + i, print[i]));
  }
  // Code 256 reads settings 340 to 343 and code 448 reads 344 to 347; the two sets differ so that
  // a mix-up shows.
  EnvCacheFixedFreeSize(ctx, 256, 10);
  EnvCacheFixedFreeSize(ctx, 448, 11);
  const EnvFreeSizeSlot& a = ctx->ws->free_sizes[10];
  EXPECT_EQ(a.width, 9921);
  EXPECT_EQ(a.length, 14031);
  EXPECT_EQ(a.tray, 3);
  EXPECT_EQ(a.orientation, 1);
  const EnvFreeSizeSlot& b = ctx->ws->free_sizes[11];
  EXPECT_EQ(b.width, 7000);
  EXPECT_EQ(b.length, 8000);
  EXPECT_EQ(b.orientation, 2);
  // The names are UTF-16 in the record's first 32 characters.
  WCHAR name[32];
  // The field holds bytes, so the text is copied into a WCHAR array instead of being read through
  // a cast pointer.
  std::memcpy(name, a.name, sizeof(name));
  EXPECT_EQ(std::u16string(name), u"Custom paper size");
  std::memcpy(name, b.name, sizeof(name));
  EXPECT_EQ(std::u16string(name), u"Custom print size");

  // Other codes and slots outside the cache change nothing.
  EnvFreeSizeSlot before[kStgFreeSizeSlots];
  // A snapshot of the whole cache also catches a write that lands in some other slot.
  std::memcpy(before, ctx->ws->free_sizes, sizeof(before));
  EnvCacheFixedFreeSize(ctx, 9, 10);
  EnvCacheFixedFreeSize(ctx, 256, 12);
  EnvCacheFixedFreeSize(ctx, 256, -1);
  EXPECT_EQ(std::memcmp(before, ctx->ws->free_sizes, sizeof(before)), 0);
  // The handle is cleared after the release so that the context does not keep a library that is
  // gone.
  FreeLibrary(ctx->resource_library);
  ctx->resource_library = nullptr;
}

TEST(FreeSizes, InchEntryNeedsTheUserSizeInInches) {
  stg_testing::ReferenceContext ref;
  ASSERT_TRUE(ref.Load());
  StgContext* ctx = ref.ctx();
  struct Case {
    uint64_t paper, unit;
    bool want;
  };
  // Only code 256 together with unit 1 counts; user size 384 in the same unit does not.
  const Case cases[] = {{256, 1, true}, {256, 0, false}, {384, 1, false}, {9, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paper << " unit " << c.unit);
    ASSERT_TRUE(StgSetValue(ctx, 8, c.paper));
    ASSERT_TRUE(StgSetValue(ctx, 171, c.unit));
    EXPECT_EQ(EnvIsCustomSizeWithUnit(ctx), c.want);
  }
  EXPECT_FALSE(EnvIsCustomSizeWithUnit(nullptr));
}

}  // namespace
