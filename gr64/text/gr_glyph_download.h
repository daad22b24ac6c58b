// The glyph-bitmap route of the text output: after a device-font record the
// printer gets the glyphs' bitmaps as the engine renders them. A glyph's
// bitmap goes once a page: later uses refer to it by code through the glyph
// cache (gr64/stream/gr_glyph_cache.h). Bitmaps travel run-length coded when the
// code fits the raw size rounded up to 4, else raw.
//
// Forms:
//  - cached run: each glyph new on the page as a download record (0x54),
//    then the whole string as one glyph run record (0x55) of 16-bit steps
//    from glyph to glyph; an unrotated, horizontal string in a font the
//    cache may keep;
//  - positioned: one glyph bitmap record a glyph, 0x53 with its bitmap when
//    new on the page and without it (flag 0x40) when sent before; rotated or
//    vertical strings;
//  - uncached: 0x57 with the bitmap for every glyph and nothing kept; the
//    "EUDC" font and mirrored transforms, and the fall-back when the cache
//    runs out of memory.
// A glyph without a bitmap (no ink, such as a space) sends nothing of its
// own; in a run it is a step of (0, 0).
//
// Not thread-safe: one device state, one engine thread at a time.
#ifndef GR64_TEXT_GR_GLYPH_DOWNLOAD_H_
#define GR64_TEXT_GR_GLYPH_DOWNLOAD_H_

#include "gr64/base/gr_pdev.h"
#include "gr64/stream/gr_font_desc.h"
#include "gr64/text/gr_text_out.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/font_types.h"

// Picks the form for the string and draws it. FALSE when a record cannot be
// written or memory runs out where no fall-back is left.
BOOL GrDrawDeviceGlyphs(GrPdev* pdev, FONTOBJ* font, STROBJ* str, const GrTextSizes& sizes,
                        const XFORML& m, const GrFontDesc& desc);

// One glyph bitmap record a glyph: 0x53 (kept in the cache) when `cached`,
// else 0x57. Each record's flags say by itself whether its bitmap follows.
// A bitmap buffer the pool cannot give empties the cache and is asked for
// once more; a cache node it cannot give empties the cache (the glyph was
// sent).
BOOL GrDrawGlyphBitmaps(GrPdev* pdev, FONTOBJ* font, STROBJ* str, const GrTextSizes& sizes,
                        int cached, const GrFontDesc& desc);

// A download record for each glyph of the string not yet in the cache, and
// the glyph into the cache. FALSE at the first buffer, node or record that
// cannot be had.
BOOL GrDownloadRunGlyphs(GrPdev* pdev, FONTOBJ* font, STROBJ* str, const GrFontDesc& desc);

// The download, then one glyph run record. When the download fails the
// cache is emptied and the string goes uncached (GrDrawGlyphBitmaps); when
// a step between two glyphs does not fit 16 bits it goes positioned (its
// glyphs are in the cache by then).
BOOL GrDrawCachedGlyphRun(GrPdev* pdev, FONTOBJ* font, STROBJ* str, const GrTextSizes& sizes,
                          const GrFontDesc& desc);

#endif  // GR64_TEXT_GR_GLYPH_DOWNLOAD_H_
