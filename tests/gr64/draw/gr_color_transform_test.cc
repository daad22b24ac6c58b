// Colour transforms on a device state, with the colour-management
// stand-in's call counts. (An invalid state is refused with the other
// entries in gr_device_test.cc.)
#include "gr64/draw/gr_color_transform.h"

#include <gtest/gtest.h>

#include <string>

#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_pdev.h"
#include "platform/color/color_profile.h"
#include "tests/support/icc_profile.h"
#include "tests/support/test_root.h"

namespace {

using platform::test::ColorCall;
using platform::test::ColorCallCounts;

// Live handle counts are taken as a baseline in SetUp and read as differences, while call counts
// are compared with plain numbers and so rely on the reset at the start. TearDown disables the
// device and then compares the live counts with the baseline, so a handle left behind fails the
// test that leaked it.
class GrColorTransform : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::test::ResetColorStandIn();
    live_profiles_ = ColorCallCounts().live_profiles;
    live_transforms_ = ColorCallCounts().live_transforms;
    pdev_ = GrNewPdev(nullptr, nullptr);
    ASSERT_NE(pdev_, nullptr);
  }
  void TearDown() override {
    // A test that disables the device itself must set pdev_ to null, otherwise this line would
    // disable it a second time. It is also null when SetUp stopped at its assertion.
    if (pdev_ != nullptr) DrvDisablePDEV(dhpdev());
    platform::test::ResetColorStandIn();
    // Whatever a test did, the device released everything it kept.
    EXPECT_EQ(ColorCallCounts().live_profiles, live_profiles_);
    EXPECT_EQ(ColorCallCounts().live_transforms, live_transforms_);
  }
  DHPDEV dhpdev() { return reinterpret_cast<DHPDEV>(pdev_); }
  // Passes the profile as bytes in memory. A null argument gives a null pointer with size 0, while
  // an empty string gives a pointer that is not null with size 0, so the two are separate cases.
  HANDLE Create(std::string* profile) {
    return DrvIcmCreateColorTransform(
        dhpdev(), &color_space_, nullptr, 0, profile != nullptr ? profile->data() : nullptr,
        profile != nullptr ? static_cast<ULONG>(profile->size()) : 0, nullptr, 0, 0);
  }
  // The handles the stand-in holds for this test.
  size_t Profiles() { return ColorCallCounts().live_profiles - live_profiles_; }
  size_t Transforms() { return ColorCallCounts().live_transforms - live_transforms_; }

  tavo_test::TestRoot root_;
  GrPdev* pdev_ = nullptr;
  LOGCOLORSPACEW color_space_{};
  std::string profile_ = tavo_test::MinimalIccProfile();
  size_t live_profiles_ = 0;
  size_t live_transforms_ = 0;
};

TEST_F(GrColorTransform, AProfileThatDoesNotOpenKeepsNothing) {
  std::string not_icc = "not a profile" + std::string(200, '\0');
  std::string empty;
  // The cast gives the three elements one type; a bare nullptr would stop the list's type from
  // being deduced.
  for (std::string* profile : {static_cast<std::string*>(nullptr), &empty, &not_icc}) {
    EXPECT_EQ(Create(profile), nullptr);
    EXPECT_EQ(pdev_->color_profile, nullptr);
    EXPECT_EQ(pdev_->color_transform, nullptr);
  }
  EXPECT_EQ(ColorCallCounts().creates, 0u) << "no transform without a profile";
  EXPECT_TRUE(DrvIcmDeleteColorTransform(dhpdev(), nullptr));
  EXPECT_EQ(ColorCallCounts().deletes + ColorCallCounts().closes, 0u) << "nothing to release";
}

TEST_F(GrColorTransform, CreateThenDeleteTwice) {
  HANDLE transform = Create(&profile_);
  ASSERT_NE(transform, nullptr);
  EXPECT_EQ(pdev_->color_transform, transform);
  EXPECT_NE(pdev_->color_profile, nullptr);
  EXPECT_EQ(Transforms(), 1u);
  EXPECT_TRUE(DrvIcmDeleteColorTransform(dhpdev(), transform));
  // The first delete cleared the kept handles, so this one finds nothing, still answers TRUE and
  // leaves both counts at 1.
  EXPECT_TRUE(DrvIcmDeleteColorTransform(dhpdev(), transform));
  EXPECT_EQ(ColorCallCounts().deletes, 1u);
  EXPECT_EQ(ColorCallCounts().closes, 1u);
  EXPECT_EQ(Profiles() + Transforms(), 0u);
  EXPECT_EQ(pdev_->color_transform, nullptr);
  EXPECT_EQ(pdev_->color_profile, nullptr);
}

TEST_F(GrColorTransform, FailedTransformKeepsTheProfileUntilDelete) {
  // The profile opens and only the transform after it fails, so the device is left holding a
  // profile without a transform.
  platform::test::FailColorCall(ColorCall::kCreate);
  EXPECT_EQ(Create(&profile_), nullptr);
  EXPECT_NE(pdev_->color_profile, nullptr);
  EXPECT_EQ(Profiles(), 1u);
  // The handle argument is not what is deleted: the kept handles are.
  EXPECT_TRUE(DrvIcmDeleteColorTransform(dhpdev(), reinterpret_cast<HANDLE>(0x77)));
  EXPECT_EQ(ColorCallCounts().deletes, 0u);
  EXPECT_EQ(ColorCallCounts().closes, 1u);
  EXPECT_EQ(Profiles(), 0u);
}

TEST_F(GrColorTransform, SecondCreateReleasesTheFirst) {
  HANDLE first = Create(&profile_);
  ASSERT_NE(first, nullptr);
  HANDLE second = Create(&profile_);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(pdev_->color_transform, second);
  EXPECT_EQ(Profiles(), 1u);
  EXPECT_EQ(Transforms(), 1u);
  EXPECT_FALSE(DeleteColorTransform(first)) << "the first is gone already";
  // A second create whose profile does not open still releases the first.
  std::string bad(10, 'x');
  // Both live counts drop to 0 here because the old pair is released even though nothing replaces
  // it.
  EXPECT_EQ(Create(&bad), nullptr);
  EXPECT_EQ(Profiles() + Transforms(), 0u);
}

TEST_F(GrColorTransform, DisableReleasesWhatIsKept) {
  ASSERT_NE(Create(&profile_), nullptr);
  DrvDisablePDEV(dhpdev());
  // Keeps TearDown from disabling the same state again.
  pdev_ = nullptr;
  EXPECT_EQ(ColorCallCounts().deletes, 1u);
  EXPECT_EQ(ColorCallCounts().closes, 1u);
  EXPECT_EQ(Profiles() + Transforms(), 0u);
}

// A reset that moved the handles to the new state clears them in the old
// one; disabling the old state then releases nothing.
TEST_F(GrColorTransform, DisableAfterTheHandlesMovedReleasesNothing) {
  ASSERT_NE(Create(&profile_), nullptr);
  // Once the fields are cleared, these copies are the only way left to reach the handles.
  HANDLE transform = pdev_->color_transform;
  HANDLE profile = pdev_->color_profile;
  pdev_->color_transform = nullptr;
  pdev_->color_profile = nullptr;
  DrvDisablePDEV(dhpdev());
  pdev_ = nullptr;
  EXPECT_EQ(ColorCallCounts().deletes + ColorCallCounts().closes, 0u);
  // The test now owns both handles and has to release them, or the baseline check in TearDown
  // would fail.
  EXPECT_TRUE(DeleteColorTransform(transform));
  EXPECT_TRUE(CloseColorProfile(profile));
}

}  // namespace
