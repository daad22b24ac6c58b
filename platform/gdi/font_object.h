// Realized fonts: the engine's FONTOBJ for one face of the Fonts folder at
// one em size in device pixels under one transform, with the bold and italic
// simulations, read through FreeType.
//
// iUniq: a font with the same face, size, transform and simulations as one
// realized before on the same device gets the same number for the life of
// that device; any other gets a new one (never 0). iFace and iFile name the
// face's place in the machine's font index (from 1). flFontType holds
// FO_TYPE_TRUETYPE and the simulations applied.
//
// FONTOBJ_pifi: the face's IFIMETRICS in font units, the family, style, face
// and unique names as UTF-16 texts after the record (dpwsz offsets from its
// start); valid while the font lives. FONTOBJ_pxoGetXform: font units to
// device pixels (em / units-per-em times the font's transform, no offset).
//
// FONTOBJ_cGetGlyphs(FO_GLYPHBITS, 1 glyph): glyph handles are glyph
// indices; *ppvGlyph gets the glyph's GLYPHDATA whose gdf.pgb is a 1-bit
// GLYPHBITS of FreeType's monochrome rendering (ptlOrigin the top-left pixel
// relative to the glyph origin, y down; rows of (cx + 7) / 8 bytes, high bit
// left, top row first; a glyph without ink has no bit set). A glyph whose
// bitmap would take more than 32 MiB (only a damaged font or an extreme
// transform asks for one) is refused as one FreeType cannot render.
// FONTOBJ_cGetGlyphs(FO_PATHOBJ, 1 glyph): the GLYPHDATA's gdf.ppo is the
// glyph's unhinted outline under the font's transform as a PATHOBJ in 28.4
// device units relative to the glyph origin, y down: one closed figure a
// contour, FreeType's quadratic segments raised to cubic Béziers (the same
// curve), the simulations applied as to the bits. A glyph without
// contours (the space) is an empty path. Results are cached per font and
// valid while it lives; the driver enumerates the path (PATHOBJ_vEnumStart)
// but never deletes it. Answers 1, or 0 with ERROR_INVALID_PARAMETER
// (unknown font, mode, count other than 1, glyph index outside the face, a
// glyph FreeType cannot load) or ERROR_NOT_ENOUGH_MEMORY.
//
// Metric overrides (FontRequest::overrides): the names, fsType, character
// set, pitch and family and weight that FONTOBJ_pifi reports can be set
// while the glyphs, sizes and advances stay the face's, so that a test or a
// page can show a driver any such font. A font with other overrides is
// another font for iUniq.
//
// Thread safety: any thread; one font is used by one thread at a time.
#ifndef PLATFORM_GDI_FONT_OBJECT_H_
#define PLATFORM_GDI_FONT_OBJECT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/font_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/path_types.h"

inline constexpr FLONG FO_TYPE_TRUETYPE = 0x00000004;

struct POINTQF {
  LARGE_INTEGER x;
  LARGE_INTEGER y;
};
static_assert(sizeof(POINTQF) == 16);

// One glyph as FONTOBJ_cGetGlyphs answers it. Distances are 28.4 device
// units: fxD the advance, fxA and fxAB the ink's left and right edges along
// the baseline, fxInkTop and fxInkBottom above the baseline (y up).
struct GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
};
static_assert(sizeof(GLYPHDATA) == 64);
static_assert(offsetof(GLYPHDATA, rclInk) == 32);
static_assert(offsetof(GLYPHDATA, ptqD) == 48);

extern "C" {
TAVO_GDI_API IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
TAVO_GDI_API XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
TAVO_GDI_API ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg,
                                      PVOID* ppvGlyph);
}

namespace platform::gdi {

// Em sizes a font may have, in device pixels.
inline constexpr ULONG kMaxEmPixels = 10000;

// What FONTOBJ_pifi reports instead of the face's own values.
struct FontOverrides {
  std::optional<std::u16string> family;  // dpwszFamilyName
  std::optional<std::u16string> face;    // dpwszFaceName
  std::optional<USHORT> fs_type;         // embedding rights (FM_ bits)
  std::optional<BYTE> charset;           // jWinCharSet
  std::optional<BYTE> pitch_and_family;  // jWinPitchAndFamily
  std::optional<USHORT> weight;          // usWinWeight
};

struct FontRequest {
  std::string family;
  bool bold = false;
  bool italic = false;
  ULONG em_pixels = 0;
  // Only the 2 x 2 part is used (rotation, scale, mirroring, y down).
  XFORML xform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  FontOverrides overrides{};
};

// Realizes a font of the machine's Fonts folder for a device. Bold or italic
// the folder has no face for is simulated (FO_SIM_BOLD, FO_SIM_ITALIC). Null
// on failure with a one-line reason in *error (when given): no such family,
// an em size outside 1..kMaxEmPixels, a transform that is not invertible,
// or a face FreeType now refuses. Free with DeleteFont.
TAVO_GDI_API FONTOBJ* RealizeFont(HDEV hdev, const FontRequest& request, std::string* error);
// False (ERROR_INVALID_PARAMETER) for a font the engine did not realize.
TAVO_GDI_API bool DeleteFont(FONTOBJ* pfo);
// Ends a device's iUniq numbers (the device is going away; null: a page
// played onto a bitmap without a device is done).
TAVO_GDI_API void ForgetDeviceFonts(HDEV hdev);

// Private to the engine: what the string objects and the text drawing
// read of a realized font.
struct FontLayout {
  XFORML xform{};            // the font's 2 x 2 transform (y down)
  bool fixed_pitch = false;  // every glyph has the same advance
  double ascender = 0;       // pixels above the baseline, before the transform
  double descender = 0;      // pixels below it (positive)
  double line_height = 0;    // pixels from one line to the next
  ULONG glyph_count = 0;     // glyph indices run from 0 to this less 1
};
// False (ERROR_INVALID_PARAMETER) for a font the engine did not realize.
TAVO_GDI_API bool QueryFontLayout(FONTOBJ* pfo, FontLayout* out);
// The glyph index of each UTF-16 unit (0, the missing glyph, for a unit the
// face has no glyph for, a surrogate among them).
bool MapCharacters(FONTOBJ* pfo, std::u16string_view text, std::vector<HGLYPH>* out);
// A glyph's advance under the font's transform in 26.6 device pixels, y
// down, as its bits are rendered (hinted); false as FONTOBJ_cGetGlyphs.
bool GlyphAdvance(FONTOBJ* pfo, HGLYPH hg, POINTL* advance);

namespace test {
TAVO_GDI_API size_t LiveFontCount();
// The devices (null: bitmap targets) whose iUniq numbers are kept.
TAVO_GDI_API size_t DevicesWithFontNumbers();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_FONT_OBJECT_H_
