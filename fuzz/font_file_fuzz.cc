// Fuzz target: font files read through the machine's Fonts folder. The
// bytes become the folder's one font file; the index is read again, and
// every face it takes is realized at two sizes (one turned, one with both
// simulations), its metrics, glyph bits and outlines read, and a short
// string laid out and drawn with EngTextOut. Whatever the bytes, the index
// takes the file's faces or names it in a note, nothing reads or writes
// out of bounds, the metrics' names lie inside the record, and no engine
// object is left behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/machine.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/path.h"
#include "platform/gdi/string_object.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text_draw.h"

namespace {

// The host file the bytes go to, in a machine root made on first use.
const std::string& FontFile() {
  static const std::string file = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "tavo_font_fuzz_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    platform::SetMachineRoot(dir);
    std::string fonts = std::string(dir) + "/c/Windows/Fonts";
    std::filesystem::create_directories(fonts);
    return fonts + "/Fuzz.ttf";
  }();
  return file;
}

void CheckName(const IFIMETRICS* ifi, PTRDIFF offset) {
  if (offset < static_cast<PTRDIFF>(sizeof(IFIMETRICS)) ||
      offset + 2 > static_cast<PTRDIFF>(ifi->cjThis)) {
    std::abort();
  }
  const auto* base = reinterpret_cast<const BYTE*>(ifi);
  for (PTRDIFF at = offset;; at += 2) {
    if (at + 2 > static_cast<PTRDIFF>(ifi->cjThis)) std::abort();
    if (base[at] == 0 && base[at + 1] == 0) return;
  }
}

void Exercise(FONTOBJ* fo, SURFOBJ* target, BRUSHOBJ* brush) {
  const IFIMETRICS* ifi = FONTOBJ_pifi(fo);
  if (ifi == nullptr) std::abort();
  CheckName(ifi, ifi->dpwszFamilyName);
  CheckName(ifi, ifi->dpwszStyleName);
  CheckName(ifi, ifi->dpwszFaceName);
  CheckName(ifi, ifi->dpwszUniqueName);
  platform::gdi::FontLayout layout;
  if (!platform::gdi::QueryFontLayout(fo, &layout)) std::abort();
  for (HGLYPH hg = 0; hg < layout.glyph_count && hg < 6; ++hg) {
    PVOID out = nullptr;
    HGLYPH one = hg;
    if (FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &one, &out) == 1) {
      const GLYPHBITS* gb = static_cast<const GLYPHDATA*>(out)->gdf.pgb;
      if (gb->sizlBitmap.cx < 0 || gb->sizlBitmap.cy < 0) std::abort();
      // Read every byte the bitmap claims to have.
      const size_t bytes = (static_cast<size_t>(gb->sizlBitmap.cx) + 7) / 8 * gb->sizlBitmap.cy;
      unsigned sum = 0;
      for (size_t i = 0; i < bytes; ++i) sum += gb->aj[i];
      (void)sum;
    }
    if (FONTOBJ_cGetGlyphs(fo, FO_PATHOBJ, 1, &one, &out) == 1) {
      PATHOBJ* ppo = static_cast<const GLYPHDATA*>(out)->gdf.ppo;
      PATHOBJ_vEnumStart(ppo);
      PATHDATA pd{};
      while (PATHOBJ_bEnum(ppo, &pd)) {
      }
      RECTFX bounds;
      PATHOBJ_vGetBounds(ppo, &bounds);
    }
  }
  std::string error;
  STROBJ* so = platform::gdi::CreateString(fo, u"Ag\u00e9 1", POINTL{4, 40}, {}, &error);
  if (so != nullptr) {
    RECTL opaque = so->rclBkGround;
    EngTextOut(target, so, fo, nullptr, nullptr, &opaque, brush, brush, nullptr,
               R2_COPYPEN | (R2_COPYPEN << 8));
    platform::gdi::DeleteString(so);
  } else if (error.empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& file = FontFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  platform::gdi::test::ResetFontIndex();
  auto index = platform::gdi::MachineFonts();
  // The file's faces, or a note naming it (a file of several faces may
  // give both).
  if (index->faces.empty() && index->notes.empty()) std::abort();

  const size_t surfaces = platform::gdi::test::LiveSurfaceCount();
  const size_t paths = platform::gdi::test::LivePathCount();
  HBITMAP bitmap = EngCreateBitmap(SIZEL{64, 64}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* target = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  platform::gdi::BrushSpec spec;
  spec.solid_color = 0;
  BRUSHOBJ* brush = platform::gdi::CreateBrush(spec);
  if (target == nullptr || brush == nullptr) std::abort();
  for (size_t i = 0; i < index->faces.size() && i < 2; ++i) {
    const platform::gdi::FontFace& face = index->faces[i];
    platform::gdi::FontRequest requests[2];
    requests[0].family = face.family;
    requests[0].em_pixels = 13;
    requests[1].family = face.family;
    requests[1].em_pixels = 40;
    requests[1].bold = requests[1].italic = true;
    requests[1].xform = XFORML{0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    for (const platform::gdi::FontRequest& r : requests) {
      std::string error;
      FONTOBJ* fo = platform::gdi::RealizeFont(nullptr, r, &error);
      if (fo == nullptr) {
        if (error.empty()) std::abort();
        continue;
      }
      Exercise(fo, target, brush);
      platform::gdi::DeleteFont(fo);
    }
  }
  platform::gdi::DeleteBrush(brush);
  EngUnlockSurface(target);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  platform::gdi::ForgetDeviceFonts(nullptr);
  if (platform::gdi::test::LiveFontCount() != 0 || platform::gdi::test::LiveStringCount() != 0 ||
      platform::gdi::test::LiveSurfaceCount() != surfaces ||
      platform::gdi::test::LivePathCount() != paths) {
    std::abort();
  }
  return 0;
}
