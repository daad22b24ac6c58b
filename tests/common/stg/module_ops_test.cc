/*
 * Checks how feature bits are answered and how a module's table and handle are installed. The
 * tests change state kept outside the fixture through install, attach and override calls, then
 * read it back with the query functions.
 */
#include "common/stg/module_ops.h"

#include <gtest/gtest.h>

namespace {

class ModuleOps : public ::testing::Test {
 protected:
  void TearDown() override {
    // Overrides and the installed table outlive the test object, so both are put back here; a null
    // table selects the settings module.
    stg_test::ClearFeatureOverrides();
    StgInstallModuleOps(nullptr);
  }
};

TEST_F(ModuleOps, OnlyBitElevenIsSetInEveryModule) {
  for (const StgModuleOps* ops : {&kStgUiModuleOps, &kStgGraphicsModuleOps, &kStgSettingsModuleOps}) {
    SCOPED_TRACE(ops->name);
    StgInstallModuleOps(ops);
    for (int bit = 0; bit < 64; ++bit) {
      EXPECT_EQ(StgTestFeatureBit(bit), bit == 11 ? TRUE : FALSE) << "bit " << bit;
    }
  }
}

TEST_F(ModuleOps, BitsOutsideTheBitmapAreClear) {
  for (int bit : {-1, 64, 1000}) EXPECT_EQ(StgTestFeatureBit(bit), FALSE) << bit;
}

TEST_F(ModuleOps, TestOverridesTurnGuardedStepsOnAndOff) {
  stg_test::OverrideFeatureBit(23, true);
  // Without overrides bit 23 is clear and bit 11 is set, so these two calls try both directions.
  stg_test::OverrideFeatureBit(11, false);
  EXPECT_TRUE(StgTestFeatureBit(23));
  EXPECT_FALSE(StgTestFeatureBit(11));
  stg_test::ClearFeatureOverrides();
  EXPECT_FALSE(StgTestFeatureBit(23));
  EXPECT_TRUE(StgTestFeatureBit(11));
}

TEST_F(ModuleOps, AttachInstallsTheModuleTableAndHandle) {
  auto* fake_module = reinterpret_cast<HMODULE>(0x1000);
  ASSERT_TRUE(StgModuleAttach(fake_module, &kStgGraphicsModuleOps));
  EXPECT_EQ(StgGetModuleOps().kind, StgModuleKind::kGraphics);
  EXPECT_EQ(StgGetModuleHandle(), fake_module);
  StgModuleDetach();
  EXPECT_EQ(StgGetModuleHandle(), nullptr);
}

TEST_F(ModuleOps, DefaultTableIsTheSettingsModule) {
  StgInstallModuleOps(nullptr);
  EXPECT_EQ(StgGetModuleOps().kind, StgModuleKind::kSettings);
}

}  // namespace
