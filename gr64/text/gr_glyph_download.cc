#include "gr64/text/gr_glyph_download.h"

#include <algorithm>
#include <cstring>

#include "common/format/job_stream_format.h"
#include "gr64/stream/gr_glyph_cache.h"
#include "gr64/stream/gr_record_bytes.h"
#include "gr64/stream/gr_records.h"
#include "gr64/text/gr_text_math.h"
#include "platform/base/last_error.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/string_object.h"

namespace {

uint32_t RawSize(const GLYPHBITS& gb) {
  return (static_cast<uint32_t>(gb.sizlBitmap.cx) + 7) / 8 *
         static_cast<uint32_t>(gb.sizlBitmap.cy);
}

// The engine's bitmap of a glyph; null for a glyph without one: none
// rendered, an empty one, or one without ink (the engine's space), which
// would draw nothing.
const GLYPHBITS* GlyphBits(FONTOBJ* font, HGLYPH hg) {
  GLYPHDATA* gd = nullptr;
  if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)) == 0 ||
      gd == nullptr || gd->gdf.pgb == nullptr)
    return nullptr;
  const GLYPHBITS* gb = gd->gdf.pgb;
  if (gb->sizlBitmap.cx <= 0 || gb->sizlBitmap.cy <= 0) return nullptr;
  const BYTE* end = gb->aj + RawSize(*gb);
  return std::find_if(gb->aj, end, [](BYTE b) { return b != 0; }) != end ? gb : nullptr;
}

uint8_t BaseFlags(const GrFontDesc& desc) {
  return desc.glyph_index_mode == kGrGlyphIndexMode ? kGrGlyphByIndex : kGrGlyphByCode;
}

uint16_t CodeAt(const STROBJ* str, size_t k) {
  return str->pwszOrg != nullptr && k < str->cGlyphs ? static_cast<uint16_t>(str->pwszOrg[k]) : 0;
}

// A glyph's bitmap as it goes out: its code when that fits the raw size
// rounded up to 4, else the raw rows. The buffer is the pool's.
struct GlyphData {
  BYTE* buffer = nullptr;
  uint32_t length = 0;
  uint8_t format = kGrGlyphRaw;
};

// False when the pool has no buffer.
bool PrepareGlyph(GrPdev* pdev, const GLYPHBITS& gb, GlyphData* out) {
  const uint32_t row_bytes = (static_cast<uint32_t>(gb.sizlBitmap.cx) + 7) / 8;
  const uint32_t raw = RawSize(gb);
  const auto capacity = static_cast<size_t>(GrUp4(raw));
  auto* buffer = static_cast<BYTE*>(GrPoolAlloc(pdev->pool, capacity));
  if (buffer == nullptr) return false;
  std::memset(buffer, 0, capacity);
  const uint32_t coded = GrCompressGlyph(pdev, gb.aj, buffer, capacity,
                                         static_cast<uint32_t>(gb.sizlBitmap.cy), row_bytes);
  if (coded > 0) {
    *out = GlyphData{buffer, coded, kGrGlyphRunLength};
  } else {
    std::memcpy(buffer, gb.aj, raw);
    *out = GlyphData{buffer, raw, kGrGlyphRaw};
  }
  return true;
}

bool InCache(const GrPdev* pdev, const GrFontDesc& desc, uint16_t code) {
  const uint16_t generation = static_cast<uint16_t>(pdev->download_generation);
  return GrGlyphHashFind(pdev, GrGlyphHashIndex(pdev, desc.font_number, generation, code),
                         desc.font_number, generation, code, desc.glyph_index_mode) != FALSE;
}

// Under the generation in force now: a cache emptied since the lookup has
// counted it up.
bool AddToCache(GrPdev* pdev, const GrFontDesc& desc, uint16_t code) {
  const uint16_t generation = static_cast<uint16_t>(pdev->download_generation);
  return GrGlyphHashInsert(pdev, GrGlyphHashIndex(pdev, desc.font_number, generation, code),
                           desc.font_number, generation, code, desc.glyph_index_mode) != nullptr;
}

// Visits every glyph of the string in enumeration order: fn(k, glyph
// position, batch, index in batch) answers false to stop. False when fn
// stopped.
template <class Fn>
bool ForEachGlyph(STROBJ* str, Fn&& fn) {
  size_t k = 0;
  STROBJ_vEnumStart(str);
  BOOL more = TRUE;
  while (more) {
    ULONG count = 0;
    GLYPHPOS* gp = nullptr;
    more = STROBJ_bEnum(str, &count, &gp);
    if (count == 0) break;
    for (ULONG i = 0; i < count; ++i, ++k)
      if (!fn(k, gp, i)) return false;
  }
  return true;
}

}  // namespace

BOOL GrDrawDeviceGlyphs(GrPdev* pdev, FONTOBJ* font, STROBJ* str, const GrTextSizes& sizes,
                        const XFORML& m, const GrFontDesc& desc) {
  // The printer keeps no glyph of an end-user-character font or of mirrored
  // text: such glyphs go with their bitmap every time.
  const bool eudc =
      std::strcmp(desc.family_name, "EUDC") == 0 || std::strcmp(desc.face_name, "EUDC") == 0;
  const int cached = eudc || GrIsMirrored(m.eM11, m.eM22) ? 0 : 1;
  if (cached == 0 || desc.escapement != 0 || (str->flAccel & SO_VERTICAL) != 0)
    return GrDrawGlyphBitmaps(pdev, font, str, sizes, cached, desc);
  return GrDrawCachedGlyphRun(pdev, font, str, sizes, desc);
}

BOOL GrDrawGlyphBitmaps(GrPdev* pdev, FONTOBJ* font, STROBJ* str, const GrTextSizes& sizes,
                        int cached, const GrFontDesc& desc) {
  const uint8_t base_flags = BaseFlags(desc);
  // The cell's top left: the glyph's position moved up the glyph's own up
  // direction by the ascender.
  const int64_t up_x = (int64_t{sizes.ascender} * GrSin14(desc.escapement)) >> 14;
  const int64_t up_y = (int64_t{sizes.ascender} * GrCos14(desc.escapement)) >> 14;
  const bool done = ForEachGlyph(str, [&](size_t k, const GLYPHPOS* gp, ULONG i) {
    const GLYPHBITS* gb = GlyphBits(font, gp[i].hg);
    if (gb == nullptr) return true;
    const POINTL pos = gp[i].ptl;
    const LONG left = pos.x + gb->ptlOrigin.x;
    const LONG top = pos.y + gb->ptlOrigin.y;
    const RECTL rect{left, top, left + gb->sizlBitmap.cx, top + gb->sizlBitmap.cy};
    const auto cell_x = static_cast<int32_t>(pos.x - up_x);
    const auto cell_y = static_cast<int32_t>(pos.y - up_y);
    const uint16_t code = CodeAt(str, k);
    if (cached && InCache(pdev, desc, code)) {
      // The flags are the glyph's own: a later record of the call that
      // carries its bitmap must not claim that none follows.
      return GrEmitGlyphBitmap(&pdev->out, 1, rect, base_flags | kGrGlyphReference, code, cell_x,
                               cell_y, left, top, gb->sizlBitmap, nullptr, 0, 0,
                               kGrGlyphRaw) != nullptr;
    }
    GlyphData data;
    if (!PrepareGlyph(pdev, *gb, &data)) {
      GrClearGlyphHash(pdev);
      if (!PrepareGlyph(pdev, *gb, &data)) return false;
    }
    const bool sent =
        GrEmitGlyphBitmap(&pdev->out, cached, rect, base_flags, code, cell_x, cell_y, left, top,
                          gb->sizlBitmap, data.buffer, static_cast<uint32_t>(GrUp4(data.length)),
                          data.length, data.format) != nullptr;
    GrPoolFree(pdev->pool, data.buffer);
    if (sent && cached && !AddToCache(pdev, desc, code)) GrClearGlyphHash(pdev);
    return sent;
  });
  return done ? TRUE : FALSE;
}

BOOL GrDownloadRunGlyphs(GrPdev* pdev, FONTOBJ* font, STROBJ* str, const GrFontDesc& desc) {
  const uint8_t flags = BaseFlags(desc);
  const bool done = ForEachGlyph(str, [&](size_t k, const GLYPHPOS* gp, ULONG i) {
    const GLYPHBITS* gb = GlyphBits(font, gp[i].hg);
    if (gb == nullptr) return true;
    const uint16_t code = CodeAt(str, k);
    if (InCache(pdev, desc, code)) return true;
    GlyphData data;
    if (!PrepareGlyph(pdev, *gb, &data)) return false;
    const bool sent = GrEmitGlyphDownload(&pdev->out, flags, code, gb->sizlBitmap, data.buffer,
                                          static_cast<uint32_t>(GrUp4(data.length)), data.length,
                                          data.format) != nullptr;
    GrPoolFree(pdev->pool, data.buffer);
    return sent && AddToCache(pdev, desc, code);
  });
  return done ? TRUE : FALSE;
}

BOOL GrDrawCachedGlyphRun(GrPdev* pdev, FONTOBJ* font, STROBJ* str, const GrTextSizes& sizes,
                          const GrFontDesc& desc) {
  if (!GrDownloadRunGlyphs(pdev, font, str, desc)) {
    GrClearGlyphHash(pdev);
    return GrDrawGlyphBitmaps(pdev, font, str, sizes, 0, desc);
  }
  const uint32_t count = str->cGlyphs;
  auto* entries = static_cast<BYTE*>(
      GrPoolAlloc(pdev->pool, static_cast<size_t>(GrUp4(uint64_t{count} * kGrGlyphRunEntrySize))));
  if (entries == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const bool fixed = (str->flAccel & SO_FLAG_DEFAULT_PLACEMENT) && str->ulCharInc != 0;
  const bool horizontal = (str->flAccel & SO_HORIZONTAL) != 0;
  // A reversed string steps backwards, as its text run's advance does.
  const int64_t increment =
      (str->flAccel & SO_REVERSED) ? -int64_t{str->ulCharInc} : int64_t{str->ulCharInc};
  const RECTL& bg = str->rclBkGround;
  POINTL start{bg.left, bg.top};
  POINTL previous = start;
  bool steps_fit = true;
  uint32_t filled = 0;
  ForEachGlyph(str, [&](size_t k, const GLYPHPOS* gp, ULONG i) {
    if (k >= count) return false;
    int16_t dx = 0, dy = 0;
    if (const GLYPHBITS* gb = GlyphBits(font, gp[i].hg); gb != nullptr) {
      // A fixed pitch places each glyph from its batch's first position,
      // counted within the batch, as the outline route does.
      POINTL pos = gp[i].ptl;
      if (fixed && k > 0) {
        pos = gp[0].ptl;
        const int64_t step = int64_t{i} * increment;
        if (horizontal) {
          pos.x = static_cast<LONG>(pos.x + step);
        } else {
          pos.y = static_cast<LONG>(pos.y + step);
        }
      }
      // Corners stay 32-bit: the start point is a 32-bit field, and only
      // the steps between corners are cut to 16 bits.
      const POINTL corner{pos.x + gb->ptlOrigin.x, pos.y + gb->ptlOrigin.y};
      if (k == 0) {
        start = corner;
      } else {
        const int64_t step_x = int64_t{corner.x} - previous.x;
        const int64_t step_y = int64_t{corner.y} - previous.y;
        // A step the entry's 16 bits cannot carry would land the glyph
        // elsewhere.
        if (step_x < INT16_MIN || step_x > INT16_MAX || step_y < INT16_MIN || step_y > INT16_MAX)
          steps_fit = false;
        dx = static_cast<int16_t>(step_x);
        dy = static_cast<int16_t>(step_y);
      }
      previous = corner;
    }
    BYTE* e = entries + size_t{k} * kGrGlyphRunEntrySize;
    GrPutU16(e, 0, static_cast<uint16_t>(dx));
    GrPutU16(e, 2, static_cast<uint16_t>(dy));
    GrPutU16(e, 4, CodeAt(str, k));
    filled = static_cast<uint32_t>(k + 1);
    return true;
  });
  BOOL ok;
  if (!steps_fit) {
    ok = GrDrawGlyphBitmaps(pdev, font, str, sizes, 1, desc);
  } else {
    ok = GrEmitGlyphRun(&pdev->out, bg, BaseFlags(desc), start.x, start.y, entries, filled) !=
                 nullptr
             ? TRUE
             : FALSE;
  }
  GrPoolFree(pdev->pool, entries);
  return ok;
}
