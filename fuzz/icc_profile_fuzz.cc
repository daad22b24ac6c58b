// libFuzzer target: the colour-management stand-in's check of a profile
// handed in memory, and the driver's colour-transform entry over it. The
// input is the profile, in a buffer of exactly its size. Whatever the
// input, nothing is read outside it; a profile opens exactly when the check
// takes it; the device keeps a transform only with a profile, and deleting
// it leaves no handle of the stand-in live.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_pdev.h"
#include "platform/color/color_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  const bool profile = platform::IsIccProfile(bytes.get(), size);
  static GrPdev* pdev = GrNewPdev(nullptr, nullptr);
  if (pdev == nullptr) std::abort();
  LOGCOLORSPACEW space{};
  HANDLE transform =
      DrvIcmCreateColorTransform(reinterpret_cast<DHPDEV>(pdev), &space, nullptr, 0, bytes.get(),
                                 static_cast<ULONG>(size), nullptr, 0, 0);
  if ((transform != nullptr) != profile || (pdev->color_profile != nullptr) != profile)
    std::abort();
  if (!DrvIcmDeleteColorTransform(reinterpret_cast<DHPDEV>(pdev), transform)) std::abort();
  const platform::test::ColorCalls calls = platform::test::ColorCallCounts();
  if (calls.live_profiles != 0 || calls.live_transforms != 0) std::abort();
  return 0;
}
