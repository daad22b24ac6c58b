// Fuzz target: packed DIBs (a bitmap resource's payload) made into bitmaps
// and drawn onto a memory context. Whatever the bytes, the checks answer or
// refuse without reading out of bounds; a taken DIB becomes a bitmap of its
// size that draws and is deleted, leaving no object or engine surface
// behind.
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
  platform::gdi::DibLayout layout;
  uint64_t offset = 0;
  std::string why;
  const bool ok = platform::gdi::ParsePackedDib(data, size, &layout, &offset, &why);
  if (ok && (offset + layout.image_bytes > size || layout.width < 1 || layout.height < 1))
    std::abort();
  if (!ok && why.empty()) std::abort();
  // Bitmaps of up to a few megabytes are made and drawn to keep runs fast.
  if (ok && layout.image_bytes <= (4u << 20)) {
    HBITMAP bm = platform::gdi::BitmapFromPackedDib(data, size, &why);
    if (bm == nullptr) std::abort();
    BITMAP info{};
    if (GetObjectW(bm, sizeof info, &info) == 0 || info.bmWidth != layout.width ||
        info.bmHeight != layout.height)
      std::abort();
    HDC src = CreateCompatibleDC(nullptr);
    HDC dst = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(16, 16, 1, 32, nullptr);
    HGDIOBJ old_src = SelectObject(src, bm);
    HGDIOBJ old_dst = SelectObject(dst, target);
    if (old_src == nullptr || old_dst == nullptr) std::abort();
    StretchBlt(dst, 0, 0, 16, 16, src, 0, 0, layout.width, layout.height, SRCCOPY);
    SelectObject(src, old_src);
    SelectObject(dst, old_dst);
    DeleteDC(src);
    DeleteDC(dst);
    if (!DeleteObject(bm) || !DeleteObject(target)) std::abort();
  }
  if (platform::gdi::test::LiveSurfaceCount() != surfaces ||
      platform::gdi::test::LiveObjectCount(OBJ_BITMAP) != bitmaps)
    std::abort();
  return 0;
}
