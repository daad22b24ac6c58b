// Fuzz target: icon images (an icon resource's payload: a packed DIB of
// twice its rows, image then AND mask) made into icons and drawn onto a
// memory context. Whatever the bytes, the checks answer or refuse without
// reading out of bounds; a taken icon draws, stretched too, and is
// destroyed, leaving no icon, object or engine surface behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/dib_check.h"
#include "platform/gdi/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The stock objects the process keeps are made before anything is counted.
  static const bool warm = DeleteDC(CreateCompatibleDC(nullptr)) != FALSE;
  (void)warm;
  const size_t surfaces = platform::gdi::test::LiveSurfaceCount();
  const size_t bitmaps = platform::gdi::test::LiveObjectCount(OBJ_BITMAP);
  const size_t icons = platform::gdi::test::LiveIconCount();
  platform::gdi::IconLayout layout;
  std::string why;
  const bool ok = platform::gdi::ParsePackedIcon(data, size, &layout, &why);
  if (ok && (layout.mask_offset + layout.mask.image_bytes > size ||
             layout.image_offset + layout.image.image_bytes > layout.mask_offset ||
             layout.mask.width != layout.image.width || layout.mask.height != layout.image.height))
    std::abort();
  if (!ok && why.empty()) std::abort();
  // Icons of up to a few megabytes are made and drawn to keep runs fast.
  if (ok && layout.image.image_bytes <= (4u << 20)) {
    HICON icon = platform::gdi::IconFromPackedDib(data, size, &why);
    if (icon == nullptr) std::abort();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(16, 16, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    if (old == nullptr) std::abort();
    if (!DrawIconEx(dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL) ||
        !DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_MASK))
      std::abort();
    SelectObject(dc, old);
    DeleteDC(dc);
    if (!DeleteObject(target) || !DestroyIcon(icon)) std::abort();
  }
  if (platform::gdi::test::LiveSurfaceCount() != surfaces ||
      platform::gdi::test::LiveObjectCount(OBJ_BITMAP) != bitmaps ||
      platform::gdi::test::LiveIconCount() != icons)
    std::abort();
  return 0;
}
