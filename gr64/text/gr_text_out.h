// Text output: DrvTextOut and its routes. A string goes to the printer as a
// font record and text runs the printer draws from its own fonts, or as
// glyph outlines where the printer's fonts would not do (end-user-defined
// characters, restricted or temporary fonts, mirrored text, glyph indices).
// Printers set for text as bitmaps get a device-font record and the glyphs'
// bitmaps instead (gr64/text/gr_glyph_download.h). In banding mode the engine
// draws the text into the band.
//
// Not thread-safe: one device state, one engine thread at a time.
#ifndef GR64_TEXT_GR_TEXT_OUT_H_
#define GR64_TEXT_GR_TEXT_OUT_H_

#include <cstdint>

#include "gr64/base/gr_pdev.h"
#include "gr64/stream/gr_font_desc.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/font_types.h"

// A string's sizes in device pixels, from its font's transform and metrics.
struct GrTextSizes {
  int32_t em_width;
  int32_t em_height;
  int32_t ascender;
  int32_t descender;
};

// The sizes of a font under its transform.
GrTextSizes GrComputeTextSizes(const XFORML& m, const IFIMETRICS& ifi);

// Builds the description of the font-description route into *desc and
// writes the font record when the font or glyph-index mode changed since
// the last one of the page (a name with the end-user-character suffix
// always writes it). FALSE when the record cannot be written.
BOOL GrDetectEudcFont(GrPdev* pdev, STROBJ* str, FONTOBJ* font, const IFIMETRICS& ifi,
                      const XFORML& m, const GrTextSizes& sizes, GrFontDesc* desc);

// The same for the glyph-bitmap route: route kind 5 under a device-font
// record, or kind 2 under a font record for the printer's generic Japanese
// faces; the description also carries the font number and the download
// generation of the glyph cache.
BOOL GrDrawDeviceText(GrPdev* pdev, STROBJ* str, FONTOBJ* font, const IFIMETRICS& ifi,
                      const XFORML& m, const GrTextSizes& sizes, GrFontDesc* desc);

// Printer-drawn text: one text run where the glyphs share a baseline with
// advances that fit, else one glyph record a glyph.
BOOL GrDrawGlyphText(GrPdev* pdev, STROBJ* str, const GrTextSizes& sizes, const GrFontDesc& desc);

// One glyph record a glyph; `positions` (str->cGlyphs of them) or null to
// enumerate the string.
BOOL GrDrawGlyphsOneByOne(GrPdev* pdev, STROBJ* str, const GrTextSizes& sizes,
                          const GrFontDesc& desc, const POINTL* positions);

// One outline record a glyph, from the engine's outline of it.
BOOL GrTextToPath(GrPdev* pdev, FONTOBJ* font, STROBJ* str);

#endif  // GR64_TEXT_GR_TEXT_OUT_H_
