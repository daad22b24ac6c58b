/*
 * Hands out counted handles for colour profiles and transforms and lets tests force failures. Each
 * of the four public calls first goes through CountAndFail, which counts it and may refuse it
 * before its arguments are looked at. Handle arguments are then looked up by type, and AddLive
 * adjusts the live count once a handle has been registered or closed. g_lock guards the counters
 * and fault switches and is held just for those short updates, not while a handle is registered or
 * closed. A transform needs an open profile to be created but keeps no reference to it afterwards.
 */
#include "platform/color/color_profile.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"

namespace platform {
namespace {

class ColorProfile : public KernelObject {
 public:
  explicit ColorProfile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

 private:
  std::vector<uint8_t> bytes_;
};

class ColorTransform : public KernelObject {};

struct Fault {
  bool next = false;
  bool always = false;
};

// Guards g_calls and g_faults. The public calls take references to g_calls without it, but read
// and change the counters only through CountAndFail and AddLive.
std::mutex g_lock;
test::ColorCalls g_calls;
// Indexed by the value of ColorCall, so a new enumerator needs a larger array.
Fault g_faults[4];

// Counts the call and answers whether it is to fail now.
bool CountAndFail(test::ColorCall call, size_t* counter) {
  std::lock_guard<std::mutex> hold(g_lock);
  ++*counter;
  Fault& fault = g_faults[static_cast<int>(call)];
  const bool fail = fault.next || fault.always;
  // A single failure is used up here, while `always` stays set until FailColorCall or
  // ResetColorStandIn changes it.
  fault.next = false;
  return fail;
}

// A delta of -1 converts to the largest size_t, and the unsigned addition wraps to one less, so 3
// becomes 2.
void AddLive(size_t* live, int delta) {
  std::lock_guard<std::mutex> hold(g_lock);
  *live += delta;
}

uint32_t BigEndian32(const uint8_t* p) {
  // The first byte is widened before the shift because a promoted int cannot hold values from 0x80
  // up shifted by 24. Bytes 00 00 02 0C give 524.
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

}  // namespace

bool IsIccProfile(const void* bytes, size_t size) {
  if (bytes == nullptr || size < kIccHeaderBytes) return false;
  const auto* p = static_cast<const uint8_t*>(bytes);
  const uint32_t declared = BigEndian32(p);
  // A 600-byte buffer declaring 524 passes, since trailing bytes are allowed; one declaring 700 is
  // refused as cut short.
  return declared >= kIccHeaderBytes && declared <= size &&
         std::memcmp(p + kIccSignatureOffset, "acsp", 4) == 0;
}

namespace test {

ColorCalls ColorCallCounts() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_calls;
}

void FailColorCall(ColorCall call, bool always) {
  std::lock_guard<std::mutex> hold(g_lock);
  Fault& fault = g_faults[static_cast<int>(call)];
  fault.next = !always;
  fault.always = always;
}

void ResetColorStandIn() {
  std::lock_guard<std::mutex> hold(g_lock);
  for (Fault& fault : g_faults) fault = Fault{};
  // The live counts are carried over because handles opened before the reset will still be closed
  // after it, and each close subtracts one.
  const size_t profiles = g_calls.live_profiles;
  const size_t transforms = g_calls.live_transforms;
  g_calls = ColorCalls{};
  g_calls.live_profiles = profiles;
  g_calls.live_transforms = transforms;
}

}  // namespace test
}  // namespace platform

using platform::test::ColorCall;

HPROFILE OpenColorProfileW(const PROFILE* profile, DWORD access, DWORD /*share*/, DWORD creation) {
  platform::test::ColorCalls& calls = platform::g_calls;
  if (platform::CountAndFail(ColorCall::kOpen, &calls.opens)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (profile == nullptr || profile->dwType != PROFILE_MEMBUFFER || access != PROFILE_READ ||
      creation != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!platform::IsIccProfile(profile->pProfileData, profile->cbDataSize)) {
    SetLastError(ERROR_INVALID_PROFILE);
    return nullptr;
  }
  const auto* p = static_cast<const uint8_t*>(profile->pProfileData);
  HANDLE h = platform::RegisterHandle(
      new platform::ColorProfile(std::vector<uint8_t>(p, p + profile->cbDataSize)));
  platform::AddLive(&calls.live_profiles, 1);
  return h;
}

BOOL CloseColorProfile(HPROFILE profile) {
  platform::test::ColorCalls& calls = platform::g_calls;
  if (platform::CountAndFail(ColorCall::kClose, &calls.closes)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (platform::LookupHandleAs<platform::ColorProfile>(profile) == nullptr) return FALSE;
  // The live count drops only after the handle has really closed, so a refused close leaves it
  // unchanged.
  if (!CloseHandle(profile)) return FALSE;
  platform::AddLive(&calls.live_profiles, -1);
  return TRUE;
}

HTRANSFORM CreateColorTransformW(const LOGCOLORSPACEW* color_space, HPROFILE dest_profile,
                                 HPROFILE target_profile, DWORD /*flags*/) {
  platform::test::ColorCalls& calls = platform::g_calls;
  if (platform::CountAndFail(ColorCall::kCreate, &calls.creates)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (color_space == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (platform::LookupHandleAs<platform::ColorProfile>(dest_profile) == nullptr) return nullptr;
  if (target_profile != nullptr &&
      platform::LookupHandleAs<platform::ColorProfile>(target_profile) == nullptr)
    return nullptr;
  HANDLE h = platform::RegisterHandle(new platform::ColorTransform());
  platform::AddLive(&calls.live_transforms, 1);
  return h;
}

BOOL DeleteColorTransform(HTRANSFORM transform) {
  platform::test::ColorCalls& calls = platform::g_calls;
  if (platform::CountAndFail(ColorCall::kDelete, &calls.deletes)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (platform::LookupHandleAs<platform::ColorTransform>(transform) == nullptr) return FALSE;
  if (!CloseHandle(transform)) return FALSE;
  platform::AddLive(&calls.live_transforms, -1);
  return TRUE;
}
