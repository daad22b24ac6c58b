/*
 * Lets drawing code that needs a bitmap work on a surface reached through its driver's
 * DrvCopyBits. DrawThroughDevice makes one temporary bitmap, then copies each band in, has the
 * callback draw on it and copies it out, stopping at the first failure. Copies are logged just
 * before they are made, so a failed one is listed too.
 */
#include "platform/gdi/device_fallback.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/base/last_error.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/device_record.h"
#include "platform/gdi/driver_entry.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {
namespace {

std::mutex g_fallback_lock;
std::vector<FallbackCall> g_fallback_calls;
std::atomic<uint64_t> g_test_band_bytes{0};

void RecordFallback(const char* call, bool to_device, const RECTL& bounds) {
  std::lock_guard<std::mutex> guard(g_fallback_lock);
  g_fallback_calls.push_back(FallbackCall{call, to_device, bounds});
}

}  // namespace

bool DrawThroughDevice(SURFOBJ* so, const char* call, const RECTL& bounds,
                       const std::function<bool(SURFOBJ* bitmap, LONG dx, LONG dy)>& draw,
                       uint64_t band_bytes) {
  DeviceRecord* device = FindDevice(so->hdev);
  auto copy_bits =
      device ? reinterpret_cast<PFN_DrvCopyBits>(device->Function(INDEX_DrvCopyBits)) : nullptr;
  if (copy_bits == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (const uint64_t forced = g_test_band_bytes.load(); forced != 0) band_bytes = forced;
  const LONG width = bounds.right - bounds.left;
  const uint64_t stride = AlignedStride(so->iBitmapFormat, width);
  // With a stride of 400 and band_bytes of 1000, this gives 2 rows, so bounds 5 high go as bands
  // of 2, 2 and 1. Empty bounds would put the upper limit below 1, which std::clamp does not
  // allow.
  const LONG rows = static_cast<LONG>(std::clamp<uint64_t>(
      stride == 0 ? 1 : band_bytes / stride, 1, static_cast<uint64_t>(bounds.bottom - bounds.top)));
  HBITMAP bitmap = EngCreateBitmap(SIZEL{width, rows}, 0, so->iBitmapFormat, BMF_TOPDOWN, nullptr);
  if (bitmap == nullptr) return false;
  HSURF handle = reinterpret_cast<HSURF>(bitmap);
  SURFOBJ* temp = EngLockSurface(handle);
  bool ok = temp != nullptr;
  // Band by band down the bounds, each read, drawn and handed back.
  for (LONG top = bounds.top; ok && top < bounds.bottom; top += rows) {
    const RECTL band{bounds.left, top, bounds.right, std::min(bounds.bottom, top + rows)};
    RECTL whole{0, 0, width, band.bottom - band.top};
    POINTL from{band.left, band.top};
    RecordFallback(call, false, band);
    // The whole band is copied back later, so pixels that draw leaves alone must be read first.
    ok = copy_bits(temp, so, nullptr, nullptr, &whole, &from) != FALSE;
    if (ok) ok = draw(temp, band.left, band.top);
    if (ok) {
      RECTL dest = band;
      POINTL zero{0, 0};
      RecordFallback(call, true, band);
      // A failure here or in a later band does not undo bands already handed back.
      ok = copy_bits(so, temp, nullptr, nullptr, &dest, &zero) != FALSE;
    }
  }
  // The bitmap is deleted even when locking it failed.
  if (temp) EngUnlockSurface(temp);
  EngDeleteSurface(handle);
  return ok;
}

namespace test {
void SetFallbackBandBytes(uint64_t bytes) { g_test_band_bytes = bytes; }
std::vector<FallbackCall> FallbackCalls() {
  std::lock_guard<std::mutex> guard(g_fallback_lock);
  // The copy is made before the guard releases the lock.
  return g_fallback_calls;
}
void ClearFallbackCalls() {
  std::lock_guard<std::mutex> guard(g_fallback_lock);
  g_fallback_calls.clear();
}
}  // namespace test

}  // namespace platform::gdi
