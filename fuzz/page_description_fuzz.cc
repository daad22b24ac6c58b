// Fuzz target: page descriptions read and, when accepted, every page played
// onto a small page. Whatever the bytes, the reader answers or refuses with
// a "FILE:LINE: reason" line, the player never reads or writes out of
// bounds, and no engine object is left behind. Text is drawn in the
// DejaVu fonts of a machine root made on first use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/machine.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/page_description.h"
#include "platform/gdi/page_player.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/path.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/string_object.h"
#include "platform/gdi/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool fonts = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "tavo_page_fuzz_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    platform::SetMachineRoot(dir);
    return platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR).empty();
  }();
  if (!fonts) std::abort();
  size_t surfaces = platform::gdi::test::LiveSurfaceCount();
  size_t palettes = platform::gdi::test::LivePaletteCount();
  size_t paths = platform::gdi::test::LivePathCount();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::gdi::PageDescription doc;
  std::string error;
  if (!platform::gdi::ParsePageDescription(text, "f.tpd", &doc, &error)) {
    if (error.rfind("f.tpd:", 0) != 0) std::abort();
    return 0;
  }
  if (doc.pages.empty()) std::abort();
  // Files are refused: the player must answer with the statement's line.
  auto no_files = [](const std::string&, std::string*, std::string* why) {
    *why = "no files here";
    return false;
  };
  for (size_t i = 0; i < doc.pages.size() && i < 4; ++i) {
    platform::gdi::EngineImage page;
    // 24 x 24 pixels: a tenth of the 72-dpi point scale keeps each run short.
    if (platform::gdi::RenderPage(doc, i, "f.tpd", 7.2, 84.6, 84.6, no_files, &page, &error)) {
      platform::gdi::DeleteEngineImage(&page);
    } else if (error.rfind("f.tpd:", 0) != 0) {
      std::abort();
    }
  }
  platform::gdi::ForgetDeviceFonts(nullptr);
  if (platform::gdi::test::LiveFontCount() != 0 || platform::gdi::test::LiveStringCount() != 0 ||
      platform::gdi::test::LiveSurfaceCount() != surfaces ||
      platform::gdi::test::LivePaletteCount() != palettes ||
      platform::gdi::test::LivePathCount() != paths) {
    std::abort();
  }
  return 0;
}
