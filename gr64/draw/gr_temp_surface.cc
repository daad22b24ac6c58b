/*
 * Sizes, creates and destroys the engine bitmaps that workers draw one conversion into. Creation
 * runs stride, bitmap, binding to the device, lock, in that order, since each step needs the
 * result of the one before; release unlocks before it deletes.
 */
#include "gr64/draw/gr_temp_surface.h"

#include "gr64/base/gr_pdev.h"
#include "platform/gdi/surface.h"

namespace {

uint64_t Up4(uint64_t n) { return (n + 3) / 4 * 4; }

}  // namespace

LONG GrSurfaceStride(ULONG format, LONG width) {
  if (width < 1) return 0;
  const uint64_t w = static_cast<uint64_t>(width);
  uint64_t bytes = 0;
  switch (format) {
    case BMF_4BPP:
      bytes = Up4((4 * w + 7) / 8);
      break;
    case BMF_8BPP:
      bytes = Up4(w);
      break;
    case BMF_16BPP:
      bytes = Up4(2 * w);
      break;
    case BMF_24BPP:
      bytes = Up4(3 * w);
      break;
    case BMF_32BPP:
      bytes = 4 * w;
      break;
    default:
      bytes = Up4((w + 7) / 8);
      break;
  }
  // The sum is 64-bit, so a wide row is caught here and not wrapped. At 24 bpp, 5 pixels take 15
  // bytes and give 16.
  return bytes > INT32_MAX ? 0 : static_cast<LONG>(bytes);
}

SURFOBJ* GrCreateTempSurface(GrPdev* pdev, HSURF* handle, LONG width, LONG height, ULONG format) {
  *handle = nullptr;
  const LONG stride = GrSurfaceStride(format, width);
  if (stride == 0) return nullptr;
  HBITMAP bitmap =
      EngCreateBitmap(SIZEL{width, height}, stride, format, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
  if (bitmap == nullptr) return nullptr;
  auto surface = reinterpret_cast<HSURF>(bitmap);
  SURFOBJ* so = nullptr;
  // A refused binding leaves so null just as a failed lock does, so one branch deletes the bitmap
  // for both.
  if (EngAssociateSurface(surface, pdev->hdev, 0)) so = EngLockSurface(surface);
  if (so == nullptr) {
    EngDeleteSurface(surface);
    return nullptr;
  }
  *handle = surface;
  return so;
}

void GrReleaseTempSurface(SURFOBJ* so, HSURF handle) {
  if (so != nullptr) EngUnlockSurface(so);
  if (handle != nullptr) EngDeleteSurface(handle);
}
