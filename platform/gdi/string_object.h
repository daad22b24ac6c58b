// Strings: the engine's STROBJ for a UTF-16 text laid out in a realized
// font from a start point, and its enumeration by the driver.
//
// Layout: one glyph a UTF-16 unit (pwszOrg keeps the text as given, so the
// k-th glyph is the k-th unit). The glyph handle is the face's glyph index
// of the unit, or, with StringOptions::glyph_indices
// (SO_GLYPHINDEX_TEXTOUT), the unit itself. Positions are the glyphs'
// baseline origins in device pixels: a pen starts at the start point and
// moves by each glyph's advance (FreeType's, hinted as the bits are, under
// the font's transform; no kerning), the position being the pen rounded to
// the pixel. Vertical strings stack the upright glyphs one under the other,
// the pen moving by the face's line height along the font's transformed
// down direction. Reversed strings run backwards: the pen first moves back
// by the glyph's advance, then places it, so the first glyph ends at the
// start point.
//
// flAccel: SO_FLAG_DEFAULT_PLACEMENT always (the positions are the font's;
// no caller widths); SO_HORIZONTAL when the string runs along x (its
// direction has no y part), SO_VERTICAL when it runs along y; SO_REVERSED
// with either when the positions decrease; SO_GLYPHINDEX_TEXTOUT when
// asked. ulCharInc: for a fixed-pitch face whose glyphs of the string all
// advance by the same whole number of pixels along the string's axis
// (horizontal or vertical strings only), that number; else 0.
// rclBkGround: the smallest rectangle holding every glyph's cell (from its
// position over its own advance, also in a vertical string, from the
// face's ascender to its descender, under the transform); an empty string
// has an empty one at the start point.
//
// Enumeration: STROBJ_vEnumStart, then STROBJ_bEnum until it answers FALSE
// (the last batch; TRUE says more follow). A batch holds at most the batch
// size in glyphs in force when the string was made
// (test::SetStringBatchGlyphs, default kDefaultStringBatch); *ppgpos
// points at the batch's GLYPHPOS entries (pgdf null: the driver asks
// FONTOBJ_cGetGlyphs), valid until the string is deleted. When the whole
// string fits in one batch, pgp holds every position; otherwise pgp is
// null and the driver must enumerate. An empty string answers FALSE with a
// count of 0; so does a pointer the engine did not hand out (with
// ERROR_INVALID_PARAMETER).
//
// Thread safety: any thread; one string is used by one thread at a time.
#ifndef PLATFORM_GDI_STRING_OBJECT_H_
#define PLATFORM_GDI_STRING_OBJECT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/font_types.h"
#include "platform/gdi/gdi_export.h"

extern "C" {
TAVO_GDI_API void STROBJ_vEnumStart(STROBJ* pstro);
TAVO_GDI_API BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);
}

namespace platform::gdi {

inline constexpr ULONG kDefaultStringBatch = 64;
// UTF-16 units a string may have.
inline constexpr size_t kMaxStringGlyphs = 1u << 16;

struct StringOptions {
  bool vertical = false;
  bool reversed = false;
  bool glyph_indices = false;
};

// Lays out the text in the font. Null with a one-line reason in *error
// (when given) and ERROR_INVALID_PARAMETER: a font the engine did not
// realize, a text past kMaxStringGlyphs, a glyph index outside the face, a
// position beyond the engine's coordinates; ERROR_NOT_ENOUGH_MEMORY. Free
// with DeleteString; the string must not outlive its font.
TAVO_GDI_API STROBJ* CreateString(FONTOBJ* pfo, std::u16string_view text, POINTL origin,
                                  const StringOptions& options, std::string* error);
// False (ERROR_INVALID_PARAMETER) for a string the engine did not make.
TAVO_GDI_API bool DeleteString(STROBJ* pstro);

// Private to the engine: the font and every position of a live string,
// whatever the driver's enumeration did; null for another pointer.
struct StringLayout {
  FONTOBJ* font = nullptr;
  const GLYPHPOS* glyphs = nullptr;
  ULONG count = 0;
};
bool QueryString(STROBJ* pstro, StringLayout* out);

namespace test {
// Glyphs a batch holds at most (0: the default). Affects every string made
// after the call.
TAVO_GDI_API void SetStringBatchGlyphs(ULONG glyphs);
TAVO_GDI_API size_t LiveStringCount();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_STRING_OBJECT_H_
