#include "platform/gdi/device_fallback.h"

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

void RecordFallback(const char* call, bool to_device, const RECTL& bounds) {
  std::lock_guard<std::mutex> guard(g_fallback_lock);
  g_fallback_calls.push_back(FallbackCall{call, to_device, bounds});
}

}  // namespace

bool DrawThroughDevice(SURFOBJ* so, const char* call, const RECTL& bounds,
                       const std::function<bool(SURFOBJ* bitmap, LONG dx, LONG dy)>& draw) {
  DeviceRecord* device = FindDevice(so->hdev);
  auto copy_bits =
      device ? reinterpret_cast<PFN_DrvCopyBits>(device->Function(INDEX_DrvCopyBits)) : nullptr;
  if (copy_bits == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  SIZEL size{bounds.right - bounds.left, bounds.bottom - bounds.top};
  HBITMAP bitmap = EngCreateBitmap(size, 0, so->iBitmapFormat, BMF_TOPDOWN, nullptr);
  if (bitmap == nullptr) return false;
  HSURF handle = reinterpret_cast<HSURF>(bitmap);
  SURFOBJ* temp = EngLockSurface(handle);
  bool ok = temp != nullptr;
  if (ok) {
    RECTL whole{0, 0, size.cx, size.cy};
    POINTL from{bounds.left, bounds.top};
    RecordFallback(call, false, bounds);
    ok = copy_bits(temp, so, nullptr, nullptr, &whole, &from) != FALSE;
  }
  if (ok) ok = draw(temp, bounds.left, bounds.top);
  if (ok) {
    RECTL dest = bounds;
    POINTL zero{0, 0};
    RecordFallback(call, true, bounds);
    ok = copy_bits(so, temp, nullptr, nullptr, &dest, &zero) != FALSE;
  }
  if (temp) EngUnlockSurface(temp);
  EngDeleteSurface(handle);
  return ok;
}

namespace test {
std::vector<FallbackCall> FallbackCalls() {
  std::lock_guard<std::mutex> guard(g_fallback_lock);
  return g_fallback_calls;
}
void ClearFallbackCalls() {
  std::lock_guard<std::mutex> guard(g_fallback_lock);
  g_fallback_calls.clear();
}
}  // namespace test

}  // namespace platform::gdi
