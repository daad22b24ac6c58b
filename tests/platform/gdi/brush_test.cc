// Brush realization through the device of the surface a brush draws on.
#include "platform/gdi/brush.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::BrushSpec;
using platform::gdi::CreateBrush;
using platform::gdi::DeleteBrush;
using platform::gdi::DriverModule;
using platform::gdi::EngineDevice;
using tavo_test::FakeDriverTest;

// Fixture with a fake driver, a device enabled on it and two small monochrome bitmaps. Tests call
// Start themselves, so they can change the driver's configuration first or do without a device.
class Brush : public FakeDriverTest {
 protected:
  void Start() {
    driver_ = LoadDriver();
    ASSERT_NE(driver_, nullptr);
    device_ = EngineDevice::Enable(*driver_, nullptr, nullptr, u"", nullptr);
    ASSERT_NE(device_, nullptr);
    pattern_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, 0, nullptr));
    mask_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, 0, nullptr));
  }
  // Undoes Start in reverse: the device goes before the driver it was enabled from. The members
  // are null if Start never ran or the test has already cleaned up.
  void TearDown() override {
    EngDeleteSurface(pattern_);
    EngDeleteSurface(mask_);
    device_.reset();
    driver_.reset();
    FakeDriverTest::TearDown();
  }

  std::unique_ptr<DriverModule> driver_;
  std::unique_ptr<EngineDevice> device_;
  HSURF pattern_ = nullptr;
  HSURF mask_ = nullptr;
};

TEST_F(Brush, APatternBrushIsRealizedOnceWithWhatItDrawsWith) {
  Start();
  int xlate_token = 0;
  auto* xlate = reinterpret_cast<XLATEOBJ*>(&xlate_token);  // passed through, never read
  BrushSpec spec;
  spec.target = device_->surface();
  spec.pattern = pattern_;
  spec.mask = mask_;
  spec.xlate = xlate;
  spec.color_type = BR_HOST_ICM;
  BRUSHOBJ* bo = CreateBrush(spec);
  ASSERT_NE(bo, nullptr);
  EXPECT_EQ(bo->iSolidColor, kBrushNotSolid);
  EXPECT_EQ(bo->flColorType, BR_HOST_ICM);
  // Creating the brush does not call the driver. The realization stays null until
  // BRUSHOBJ_pvGetRbrush first asks for it.
  EXPECT_EQ(bo->pvRbrush, nullptr);

  PVOID realized = BRUSHOBJ_pvGetRbrush(bo);
  ASSERT_EQ(state_->realizations.size(), 1u);
  const FakeRealizeCall& call = state_->realizations[0];
  EXPECT_EQ(call.brush, bo);
  EXPECT_EQ(call.target_handle, device_->surface());
  EXPECT_EQ(call.pattern_handle, pattern_);
  EXPECT_EQ(call.mask_handle, mask_);
  EXPECT_EQ(call.xlate, xlate);
  // The brush has a bitmap pattern, so the driver is given HS_DDI_MAX in place of a hatch index.
  EXPECT_EQ(call.hatch, HS_DDI_MAX);
  ASSERT_NE(call.block, nullptr);
  EXPECT_EQ(realized, call.block);
  EXPECT_EQ(bo->pvRbrush, call.block);
  EXPECT_EQ(static_cast<BYTE*>(realized)[0], HS_DDI_MAX) << "the driver's bytes";
  EXPECT_EQ(platform::gdi::test::LiveSurfaceLockCount(), counts_.locks)
      << "surfaces locked for the call are unlocked again";

  // The second request has to be answered from the brush itself: same pointer, and still one
  // recorded driver call.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(bo), realized);
  EXPECT_EQ(state_->realizations.size(), 1u) << "realized once per brush";
  EXPECT_EQ(platform::gdi::test::LiveRbrushBlockCount(), counts_.blocks + 1);
  EXPECT_TRUE(DeleteBrush(bo));
  EXPECT_EQ(platform::gdi::test::LiveRbrushBlockCount(), counts_.blocks)
      << "the realization is freed with the brush";
}

TEST_F(Brush, AHatchBrushIsRealizedWithItsIndex) {
  Start();
  BrushSpec spec;
  spec.target = device_->surface();
  spec.hatch = HS_CROSS;
  BRUSHOBJ* bo = CreateBrush(spec);
  ASSERT_NE(BRUSHOBJ_pvGetRbrush(bo), nullptr);
  ASSERT_EQ(state_->realizations.size(), 1u);
  EXPECT_EQ(state_->realizations[0].hatch, HS_CROSS);
  EXPECT_EQ(state_->realizations[0].pattern, nullptr);
  EXPECT_EQ(state_->realizations[0].mask, nullptr);
  DeleteBrush(bo);
}

// Goes through the ways a request for a realization ends in null, and checks how often the driver
// is asked in each.
TEST_F(Brush, NothingToRealize) {
  struct Row {
    const char* name;
    FakeDriverConfig config;
    bool solid;
    bool unassociated_target;
    // Driver calls expected after two requests. A failed realization counts 1, not 2, because the
    // failure is remembered and not tried again.
    size_t calls;
  };
  // Builds a configuration that differs from the default in one setting, so a table row shows only
  // what matters to it.
  auto with = [](auto change) {
    FakeDriverConfig c;
    change(c);
    return c;
  };
  const Row rows[] = {
      {"a solid brush", {}, true, false, 0},
      {"a target without a device", {}, false, true, 0},
      {"a driver without DrvRealizeBrush",
       with([](auto& c) { c.omit_index = INDEX_DrvRealizeBrush; }), false, false, 0},
      {"a realization that fails", with([](auto& c) { c.realize_ok = FALSE; }), false, false, 1},
      {"a realization without a block", with([](auto& c) { c.realize_bytes = 0; }), false, false,
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    *state_ = FakeDriverState{};
    // The configuration has to be in place before Start loads the driver.
    state_->config = row.config;
    Start();
    HSURF plain = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, 0, nullptr));
    BrushSpec spec;
    // The pattern is set in each row, the solid one included, so the solid colour alone must keep
    // the driver from being called.
    spec.solid_color = row.solid ? 0x123456 : kBrushNotSolid;
    spec.target = row.unassociated_target ? plain : device_->surface();
    spec.pattern = pattern_;
    BRUSHOBJ* bo = CreateBrush(spec);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(bo), nullptr);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(bo), nullptr);
    EXPECT_EQ(state_->realizations.size(), row.calls) << "never more than one call";
    EXPECT_TRUE(DeleteBrush(bo));
    EXPECT_EQ(platform::gdi::test::LiveRbrushBlockCount(), counts_.blocks);
    EngDeleteSurface(plain);
    // Start runs again in the next round and overwrites these members, so each round frees its own
    // objects. The handles are then cleared to keep TearDown from deleting them a second time.
    EngDeleteSurface(pattern_);
    EngDeleteSurface(mask_);
    pattern_ = mask_ = nullptr;
    device_.reset();
    driver_.reset();
  }
}

// Needs no driver: blocks can be allocated for a brush without any realization going on.
TEST_F(Brush, RealizationBlocksBelongToTheBrush) {
  BRUSHOBJ* bo = CreateBrush(BrushSpec{});
  ASSERT_NE(bo, nullptr);
  PVOID a = BRUSHOBJ_pvAllocRbrush(bo, 156);
  PVOID b = BRUSHOBJ_pvAllocRbrush(bo, 3100);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Writes the whole block, so that one shorter than requested has a chance to show under a memory
  // checker.
  std::memset(b, 0x5A, 3100);
  EXPECT_EQ(platform::gdi::test::LiveRbrushBlockCount(), counts_.blocks + 2);
  EXPECT_EQ(bo->pvRbrush, nullptr) << "a block becomes the realization only through the driver";
  SetLastError(0);
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(bo, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(bo, platform::gdi::kMaxRbrushBytes + 1), nullptr);
  // A zeroed structure that CreateBrush did not make: neither allocating nor asking for a
  // realization may work on it.
  BRUSHOBJ forged{};
  forged.iSolidColor = kBrushNotSolid;
  SetLastError(0);
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(&forged, 16), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&forged), nullptr);
  // Deleting the brush frees both blocks, though neither became its realization. The second delete
  // gets a pointer that is no longer a live brush and must report failure.
  EXPECT_TRUE(DeleteBrush(bo));
  EXPECT_FALSE(DeleteBrush(bo));
  EXPECT_EQ(platform::gdi::test::LiveRbrushBlockCount(), counts_.blocks);
}

}  // namespace
