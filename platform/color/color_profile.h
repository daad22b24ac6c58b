// Image colour management in the shapes the driver calls: colour profiles
// opened from memory and colour transforms built from them.
//
// No colour is ever converted: a profile is checked and kept, a transform
// only remembers that it was made. What the stand-in checks:
//   - OpenColorProfileW takes only PROFILE_MEMBUFFER profiles opened for
//     reading (PROFILE_READ, OPEN_EXISTING); the buffer must hold an ICC
//     profile: at least the 128-byte header, the header's big-endian size
//     at least 128 and no larger than the buffer, and the signature 'acsp'
//     at byte 36. The bytes are copied, so the caller's buffer may go.
//     Refusals: ERROR_INVALID_PARAMETER for a missing or unsupported
//     argument, ERROR_INVALID_PROFILE for bytes that are not a profile.
//   - CreateColorTransformW needs a colour space and a live destination
//     profile; a target profile, when given, must be live too.
//   - A stale or foreign handle is refused with ERROR_INVALID_HANDLE.
// Every call is counted, and each call can be made to fail once or always
// (platform::test), so every failure path of a caller can be reached.
//
// Thread safety: all functions may be called from any thread.
#ifndef PLATFORM_COLOR_COLOR_PROFILE_H_
#define PLATFORM_COLOR_COLOR_PROFILE_H_

#include <cstddef>

#include "platform/base/win_types.h"
#include "platform/files/file.h"  // FILE_SHARE_READ, OPEN_EXISTING

struct LOGCOLORSPACEW;

using HPROFILE = HANDLE;
using HTRANSFORM = HANDLE;

inline constexpr DWORD PROFILE_FILENAME = 1;
inline constexpr DWORD PROFILE_MEMBUFFER = 2;
inline constexpr DWORD PROFILE_READ = 1;
inline constexpr DWORD PROFILE_READWRITE = 2;
inline constexpr DWORD BEST_MODE = 3;
inline constexpr DWORD ERROR_INVALID_PROFILE = 2011;

// The ICC header: its size, and where its size and signature stand.
inline constexpr size_t kIccHeaderBytes = 128;
inline constexpr size_t kIccSignatureOffset = 36;

struct PROFILE {
  DWORD dwType;
  LPVOID pProfileData;
  DWORD cbDataSize;
};
static_assert(sizeof(PROFILE) == 24);

// A profile handle, or null with the last error set.
HPROFILE OpenColorProfileW(const PROFILE* profile, DWORD access, DWORD share, DWORD creation);
BOOL CloseColorProfile(HPROFILE profile);
// A transform handle, or null with the last error set.
HTRANSFORM CreateColorTransformW(const LOGCOLORSPACEW* color_space, HPROFILE dest_profile,
                                 HPROFILE target_profile, DWORD flags);
BOOL DeleteColorTransform(HTRANSFORM transform);

namespace platform {
// Whether `size` bytes at `bytes` hold an ICC profile as OpenColorProfileW
// checks it.
bool IsIccProfile(const void* bytes, size_t size);
}  // namespace platform

namespace platform::test {

// Calls made so far (refused ones included) and handles live now.
struct ColorCalls {
  size_t opens = 0;
  size_t closes = 0;
  size_t creates = 0;
  size_t deletes = 0;
  size_t live_profiles = 0;
  size_t live_transforms = 0;
};
ColorCalls ColorCallCounts();

enum class ColorCall { kOpen, kClose, kCreate, kDelete };
// Makes the next call of that kind fail (always, while `always`), with
// ERROR_NOT_ENOUGH_MEMORY for opens and creates and ERROR_INVALID_HANDLE
// for closes and deletes; the handle of a failed close or delete stays live.
void FailColorCall(ColorCall call, bool always = false);
// Cancels the failures and zeroes the call counts (live handles stay).
void ResetColorStandIn();

}  // namespace platform::test

#endif  // PLATFORM_COLOR_COLOR_PROFILE_H_
