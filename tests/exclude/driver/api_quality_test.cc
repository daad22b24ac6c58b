// Quality data of a handle: save, restore and the wipe of secrets from a
// settings-block copy.
#include "exclude/driver/api_quality.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_support.h"
#include "platform/base/wstr.h"
#include "tests/exclude/api_fixture.h"

namespace api_testing {
namespace {

// Fixture for save, restore and wipe. Its helpers pick rows from the context's item table and read
// their values from the live block, so the tests name no numeric member by hand. SetUp writes the
// model INI before any test calls Enable, because the level is read from it at enable.
class QualityDataTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    WriteModelIni("16");
  }
  // Numeric quality-marked rows other than the three macros.
  static std::vector<const StgItemRow*> QualityRows(const StgContext* ctx) {
    // A row qualifies when either bit of 0x30 is set in its state and its type code is 1 to 6. The
    // macros are left out because the restore test checks them by id.
    std::vector<const StgItemRow*> rows;
    for (uint16_t i = 0; i < ctx->tables.items.count; ++i) {
      const StgItemRow* row = &ctx->tables.items.rows[i];
      const uint32_t code = StgTypeCode(row->type);
      if ((row->state & 0x30) == 0 || code < 1 || code > 6 || row->id == kStgIdUseUserMacro ||
          row->id == kStgIdPrintMacro || row->id == kStgIdBalanceMacro)
        continue;
      rows.push_back(row);
    }
    return rows;
  }
  static int64_t Live(const StgContext* ctx, const StgItemRow* row) {
    // Decoding from ctx->block gives the value now in force, not the one in the handle's quality
    // copy.
    return ApiDecodeQualityField(ctx, row, ctx->block);
  }
};

TEST_F(QualityDataTest, HandlesWithoutACopyAnswerZero) {
  // Neither number came from Enable in this test. The second half then tries a handle that was
  // live and has been disabled.
  for (uint32_t handle : {0u, 0x7777u}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(ApiSaveQualityData(handle), 0);
    EXPECT_EQ(ApiRestoreQualityData(handle), 0);
  }
  const uint32_t h = Enable();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(ApiDisable(h), 1);
  // The handle is already disabled, so it leaves the fixture's list before its number is used
  // again as a stale one.
  handles_.clear();
  EXPECT_EQ(ApiSaveQualityData(h), 0);
  EXPECT_EQ(ApiRestoreQualityData(h), 0);
}

TEST_F(QualityDataTest, RestoreUndoesChangesSinceEnableOrTheLastSave) {
  const uint32_t h = Enable();
  ASSERT_NE(h, 0u);
  StgContext* ctx = ApiHandleContext(h);
  ASSERT_NE(ctx, nullptr);
  const auto rows = QualityRows(ctx);
  ASSERT_FALSE(rows.empty());
  // One row stands for the numeric settings; the three macros are changed and compared beside it.
  const StgItemRow* row = rows.front();
  // Flipping the lowest bit of this value always gives a different one, 4 to 5 or 5 to 4, and
  // needs no wider field, which adding 1 might.
  const int64_t at_enable = Live(ctx, row);
  const uint64_t macros[] = {StgGetValue(ctx, kStgIdUseUserMacro),
                             StgGetValue(ctx, kStgIdPrintMacro),
                             StgGetValue(ctx, kStgIdBalanceMacro)};

  // Right after enable, restore gives back the settings of enable time.
  ASSERT_TRUE(StgWriteMember(ctx, row, static_cast<uint64_t>(at_enable ^ 1)));
  StgSetValue(ctx, kStgIdUseUserMacro, macros[0] ^ 1);
  StgSetValue(ctx, kStgIdPrintMacro, macros[1] + 1);
  StgSetValue(ctx, kStgIdBalanceMacro, macros[2] + 1);
  EXPECT_EQ(ApiRestoreQualityData(h), 1);
  EXPECT_EQ(Live(ctx, row), at_enable);
  EXPECT_EQ(StgGetValue(ctx, kStgIdUseUserMacro), macros[0]);
  EXPECT_EQ(StgGetValue(ctx, kStgIdPrintMacro), macros[1]);
  EXPECT_EQ(StgGetValue(ctx, kStgIdBalanceMacro), macros[2]);

  // A save takes the new state; restoring does not consume the copy.
  ASSERT_TRUE(StgWriteMember(ctx, row, static_cast<uint64_t>(at_enable ^ 1)));
  EXPECT_EQ(ApiSaveQualityData(h), 1);
  // With 4 at enable, the save holds 5. Each round writes 4 and must read 5 again; the second
  // round would fail if the first restore had used up the copy.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(StgWriteMember(ctx, row, static_cast<uint64_t>(at_enable)));
    EXPECT_EQ(ApiRestoreQualityData(h), 1);
    EXPECT_EQ(Live(ctx, row), at_enable ^ 1);
  }
  // The copy never holds the context's heap tables.
  const ApiDriverState* state = ApiHandleState(h);
  // The range excludes its end. It is checked after a save as well as after enable, so a refreshed
  // copy must have these bytes zeroed too.
  for (size_t i = kStgPointerSlotOffset; i < kStgPointerSlotsEnd; ++i)
    ASSERT_EQ(state->quality_copy->bytes[i], 0) << i;
}

TEST_F(QualityDataTest, WipeClearsEverySecretAndNothingElse) {
  const uint32_t h = Enable();
  ASSERT_NE(h, 0u);
  StgContext* ctx = ApiHandleContext(h);
  const uint32_t secrets[] = {kStgIdJOBPassword, kStgIdStoredPassword, kStgIdAuthenticationPassword,
                              kStgIdAuthenticationNetworkKey};
  for (uint32_t id : secrets) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, id);
    ASSERT_NE(row, nullptr) << id;
    // The last loop of this test skips rows by this bit. A listed secret without it would be
    // compared as an ordinary member and fail once wiped.
    ASSERT_NE(row->state & kStgCategorySecret, 0u) << id;
    // A stored value is needed first: members that were already zero would pass the zero check
    // without any wipe.
    ASSERT_NE(StgSetStringValue(ctx, row, u"1234"), nullptr) << id;
  }
  ASSERT_NE(StgSetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdOwnerName), u"Ann"), nullptr);
  StgSettingsBlock copy;
  // The wipe works on this copy, so the live block stays as the reference for both comparisons
  // below.
  std::memcpy(&copy, ctx->block, sizeof(copy));
  ApiWipeSecrets(ctx, &copy);
  size_t differing = 0;
  for (size_t i = 0; i < sizeof(copy.bytes); ++i)
    differing += copy.bytes[i] != ctx->block->bytes[i];
  // The two blocks began equal, so any difference comes from the wipe.
  EXPECT_GT(differing, 0u);
  for (uint32_t id : secrets) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, id);
    // A row's offset counts from the start of its area, not of the block: base 1000 and offset 20
    // would give byte 1020.
    const BYTE* member = copy.bytes + StgAreaBase(StgTypeArea(row->type)) + row->offset;
    for (size_t i = 0; i < StgTypeSize(row->type); ++i) ASSERT_EQ(member[i], 0) << id;
  }
  // Everything outside the secret members is as it was.
  for (uint16_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    // Secrets were checked above, and a row whose area has size 0 has no bytes in the block to
    // compare.
    if ((row->state & kStgCategorySecret) != 0 || StgAreaSize(StgTypeArea(row->type)) == 0)
      continue;
    const size_t at = StgAreaBase(StgTypeArea(row->type)) + row->offset;
    const size_t size = StgTypeSize(row->type);
    if (at + size > sizeof(copy.bytes)) continue;
    // A non-secret member may share bytes with a secret one only by bit fields.
    if (StgIsBitCode(StgTypeCode(row->type))) continue;
    EXPECT_EQ(std::memcmp(copy.bytes + at, ctx->block->bytes + at, size), 0) << row->id;
  }
}

// A devmode copy (the first 1236 bytes of a block) or any shorter prefix:
// the secret members wholly inside are zeroed, nothing past the end is
// touched.
TEST_F(QualityDataTest, WipeOfAPrefixStaysInsideIt) {
  const uint32_t h = Enable();
  ASSERT_NE(h, 0u);
  StgContext* ctx = ApiHandleContext(h);
  std::vector<const StgItemRow*> secrets;
  // The secrets come from the whole item table here rather than from a fixed list, so a secret row
  // added later is covered too.
  for (uint16_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if ((row->state & kStgCategorySecret) == 0 || StgAreaSize(StgTypeArea(row->type)) == 0)
      continue;
    const std::u16string text = u"1234";
    StgSetStringValue(ctx, row, text.c_str());
    secrets.push_back(row);
  }
  ASSERT_FALSE(secrets.empty());
  // The sizes are the full devmode, a cut inside it, and an empty copy, for which the wipe must do
  // nothing.
  for (size_t size : {size_t{1236}, size_t{700}, size_t{0}}) {
    SCOPED_TRACE(size);
    // An exact-size copy: a write past it is a fault the sanitizer build sees.
    std::vector<uint8_t> copy(ctx->block->bytes, ctx->block->bytes + size);
    ApiWipeSecretBytes(ctx, copy.data(), copy.size());
    size_t wiped = 0;
    for (const StgItemRow* row : secrets) {
      const size_t at = StgAreaBase(StgTypeArea(row->type)) + row->offset;
      const size_t n = StgTypeSize(row->type);
      // A secret cut by the end is not required to be zero. At size 700, one at 690 of 20 bytes
      // ends at 710 and is skipped.
      if (at + n > size) continue;
      ++wiped;
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(copy[at + i], 0) << row->id;
    }
    // Only the full size must hold a whole secret; a shorter prefix may end before the first one.
    if (size == 1236) {
      EXPECT_GT(wiped, 0u) << "the devmode carries secrets";
    }
    // Bytes outside every secret member are as they were.
    for (size_t i = 0; i < size; ++i) {
      bool in_secret = false;
      for (const StgItemRow* row : secrets) {
        const size_t at = StgAreaBase(StgTypeArea(row->type)) + row->offset;
        // There is no test against size here, so the bytes of a cut secret, 690 to 699 in that
        // example, also count as secret and are not required to be unchanged.
        in_secret = in_secret || (i >= at && i < at + StgTypeSize(row->type));
      }
      if (!in_secret) {
        ASSERT_EQ(copy[i], ctx->block->bytes[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace api_testing
