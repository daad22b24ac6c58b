// Fuzz target: bitmap files read as the user-interface module reads a
// layer's file. Whatever the bytes, the reader answers or refuses without
// reading out of bounds; a refusal has a reason and a 0 x 0 size, a taken
// file a bitmap of the size it reports, deleted without leaving a bitmap
// behind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files/machine.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/surface.h"
#include "tests/support/demo_machine.h"
#include "ui64/shell/ui_picture.h"

namespace {

constexpr char16_t kPath[] = u"C:\\layer.bmp";

// The machine root the file lives in, made once.
const std::string& HostPath() {
  static const std::string path = [] {
    std::string root;
    if (tavo_support::InstallDemoMachine("tavo-fuzz-bitmap", u"Office", &root) == nullptr)
      std::abort();
    auto host = platform::MapPath(std::u16string_view(kPath));
    if (!host) std::abort();
    return *host;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& host = HostPath();
  {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  static const bool warm = DeleteDC(CreateCompatibleDC(nullptr)) != FALSE;
  (void)warm;
  const size_t bitmaps = platform::gdi::test::LiveObjectCount(OBJ_BITMAP);
  LONG w = -1;
  LONG h = -1;
  std::string why;
  WORD bits = 0;
  HBITMAP bitmap = UiLoadBitmapFile(kPath, &w, &h, &why, &bits);
  if (bitmap == nullptr) {
    if (w != 0 || h != 0 || why.empty()) std::abort();
  } else {
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof(info), &info) == 0 || info.bmWidth != w || info.bmHeight != h ||
        w < 1 || h < 1 || bits == 0 || !DeleteObject(bitmap))
      std::abort();
  }
  if (platform::gdi::test::LiveObjectCount(OBJ_BITMAP) != bitmaps) std::abort();
  return 0;
}
