#include "platform/color/color_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "tests/support/icc_profile.h"

namespace {

using platform::test::ColorCall;
using platform::test::ColorCallCounts;

// A stand-in colour space: the stand-in reads nothing of it.
const LOGCOLORSPACEW* ColorSpace() {
  // Static, so the pointer outlives the call, and made of uint64_t for 8-byte alignment. It only
  // has to be non-null.
  static const uint64_t storage[74] = {};
  return reinterpret_cast<const LOGCOLORSPACEW*>(storage);
}

class ColorProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::test::ResetColorStandIn(); }
  // Reset again afterwards, so that a failure armed here cannot hit whatever test runs next in the
  // process.
  void TearDown() override { platform::test::ResetColorStandIn(); }

  // Takes a mutable reference because PROFILE holds a non-const data pointer. The PROFILE itself
  // is gone when this returns, so the handle cannot depend on it.
  HPROFILE Open(std::string& bytes) {
    PROFILE p{PROFILE_MEMBUFFER, bytes.data(), static_cast<DWORD>(bytes.size())};
    return OpenColorProfileW(&p, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
  }
};

TEST_F(ColorProfileTest, OnlyAnIccProfileOpens) {
  const std::string good = tavo_test::MinimalIccProfile();
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
  };
  // Overwrites bytes in a copy of the good profile without changing its length, so a row differs
  // from a valid profile only in the patched field.
  auto patched = [&](size_t at, const std::string& with) {
    std::string b = good;
    b.replace(at, with.size(), with);
    return b;
  };
  // An ICC header is 128 bytes, with the profile size in big-endian order at offset 0 and the
  // signature "acsp" at offset 36. So 127 bytes are one too few, and the patched sizes read as
  // 0x85 = 133 and 0x7F = 127. Bytes after the declared size are accepted. The explicit length 4
  // is needed because the size strings begin with NUL.
  const Case cases[] = {
      {"minimal profile", good, true},
      {"with trailing bytes", good + std::string(10, 'x'), true},
      {"empty", "", false},
      {"header cut short", good.substr(0, 127), false},
      {"no signature", patched(36, "ACSP"), false},
      {"size past the buffer", patched(0, std::string("\0\0\0\x85", 4)), false},
      {"size below the header", patched(0, std::string("\0\0\0\x7f", 4)), false},
      {"PNG bytes", "\x89PNG\r\n\x1a\n" + std::string(200, '\0'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.bytes;
    SetLastError(0);
    HPROFILE h = Open(bytes);
    EXPECT_EQ(h != nullptr, c.opens);
    if (h != nullptr) {
      EXPECT_TRUE(CloseColorProfile(h));
    } else {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PROFILE);
    }
  }
  EXPECT_EQ(ColorCallCounts().live_profiles, 0u);
}

TEST_F(ColorProfileTest, OpenRefusesOtherArguments) {
  std::string bytes = tavo_test::MinimalIccProfile();
  // Data and size are the same as in the valid structure, so only the profile type can cause the
  // refusal.
  PROFILE file{PROFILE_FILENAME, bytes.data(), static_cast<DWORD>(bytes.size())};
  PROFILE memory{PROFILE_MEMBUFFER, bytes.data(), static_cast<DWORD>(bytes.size())};
  EXPECT_EQ(OpenColorProfileW(nullptr, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
  EXPECT_EQ(OpenColorProfileW(&file, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
  EXPECT_EQ(OpenColorProfileW(&memory, PROFILE_READWRITE, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Refused opens count too.
  EXPECT_EQ(ColorCallCounts().opens, 3u);
}

// The profile's bytes are copied: the caller's buffer may go at once.
TEST_F(ColorProfileTest, TransformLifeAndStaleHandles) {
  std::string bytes = tavo_test::MinimalIccProfile();
  HPROFILE profile = Open(bytes);
  ASSERT_NE(profile, nullptr);
  bytes.assign(bytes.size(), '\0');
  EXPECT_EQ(CreateColorTransformW(nullptr, profile, nullptr, BEST_MODE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HTRANSFORM transform = CreateColorTransformW(ColorSpace(), profile, nullptr, BEST_MODE);
  ASSERT_NE(transform, nullptr);
  // Handles are checked for their kind, not just for being live: a transform is refused where a
  // profile is expected, and the other way round below.
  EXPECT_EQ(CreateColorTransformW(ColorSpace(), transform, nullptr, BEST_MODE), nullptr)
      << "a transform is no profile";
  EXPECT_EQ(CloseColorProfile(transform), FALSE);
  EXPECT_EQ(DeleteColorTransform(profile), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The mismatched calls above must not have released anything.
  EXPECT_EQ(ColorCallCounts().live_transforms, 1u);
  EXPECT_TRUE(DeleteColorTransform(transform));
  EXPECT_FALSE(DeleteColorTransform(transform)) << "deleted once";
  EXPECT_TRUE(CloseColorProfile(profile));
  EXPECT_FALSE(CloseColorProfile(profile));
  const platform::test::ColorCalls calls = ColorCallCounts();
  EXPECT_EQ(calls.live_profiles, 0u);
  EXPECT_EQ(calls.live_transforms, 0u);
  // Refused calls are included. Creates: null colour space, the good one, a transform as profile.
  // Deletes: the profile, the transform, the transform again. Closes: the transform, the profile,
  // the profile again.
  EXPECT_EQ(calls.creates, 3u);
  EXPECT_EQ(calls.deletes, 3u);
  EXPECT_EQ(calls.closes, 3u);
}

TEST_F(ColorProfileTest, InjectedFailures) {
  std::string bytes = tavo_test::MinimalIccProfile();
  platform::test::FailColorCall(ColorCall::kOpen);
  EXPECT_EQ(Open(bytes), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  HPROFILE profile = Open(bytes);
  ASSERT_NE(profile, nullptr) << "one failure only";
  // With true the failure lasts until the reset, so both creates below fail; without it only the
  // next call of that kind does.
  platform::test::FailColorCall(ColorCall::kCreate, true);
  EXPECT_EQ(CreateColorTransformW(ColorSpace(), profile, nullptr, BEST_MODE), nullptr);
  EXPECT_EQ(CreateColorTransformW(ColorSpace(), profile, nullptr, BEST_MODE), nullptr);
  // Clears the armed failure but leaves the open profile usable, as the next create shows.
  platform::test::ResetColorStandIn();
  HTRANSFORM transform = CreateColorTransformW(ColorSpace(), profile, nullptr, BEST_MODE);
  ASSERT_NE(transform, nullptr);
  // Failures are armed by kind of call, so both can wait at the same time.
  platform::test::FailColorCall(ColorCall::kDelete);
  platform::test::FailColorCall(ColorCall::kClose);
  EXPECT_FALSE(DeleteColorTransform(transform));
  EXPECT_FALSE(CloseColorProfile(profile));
  EXPECT_EQ(ColorCallCounts().live_transforms, 1u) << "a failed delete keeps the handle";
  EXPECT_TRUE(DeleteColorTransform(transform));
  EXPECT_TRUE(CloseColorProfile(profile));
  EXPECT_EQ(ColorCallCounts().live_profiles, 0u);
}

}  // namespace
