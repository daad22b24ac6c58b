/*
 * Turns one string drawing call into printer records. DrvTextOut checks its arguments, sets up the
 * clip, paints the opaque rectangle and loads the text brush, then picks a route from the device
 * state. One route describes a font and emits text runs, glyph records or outlines; the other
 * describes a device font and sends glyph bitmaps, with printer-drawn text for a few faces. The
 * description is built before drawing because it carries the route and escapement the drawing step
 * reads. pdev->caches.text remembers the last font record so that strings in one font can share
 * it, and temporary arrays are borrowed from pdev->pool.
 */
#include "gr64/text/gr_text_out.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_fonts.h"
#include "gr64/draw/gr_brush.h"
#include "gr64/draw/gr_clip.h"
#include "gr64/stream/gr_path_encode.h"
#include "gr64/stream/gr_records.h"
#include "gr64/stream/gr_state_caches.h"
#include "gr64/text/gr_glyph_download.h"
#include "gr64/text/gr_text_math.h"
#include "platform/base/last_error.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/path.h"
#include "platform/gdi/string_object.h"
#include "platform/gdi/text_draw.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kNotSolid = 0xFFFFFFFF;
constexpr uint8_t kBackTransparent = 1;
constexpr uint8_t kBackOpaque = 2;
constexpr uint8_t kPlainMode = 2;
// The callers hand at most this many units of a name to the conversion.
constexpr size_t kNameUnits = 128;
// The print method under which a temporary face name also goes as outlines.
constexpr uint32_t kPrintMethodDirect = 5;

// Equal edges on either axis make a rectangle empty; DrvTextOut also uses this to find the end of
// its extra rectangle list.
bool EmptyRect(const RECTL& r) { return r.left == r.right || r.top == r.bottom; }

// A name of the metrics, at most kNameUnits units; empty when its offset
// lies outside the metrics.
std::u16string MetricName(const IFIMETRICS& ifi, PTRDIFF offset) {
  if (offset <= 0 || static_cast<uint64_t>(offset) + 2 > ifi.cjThis) return {};
  const auto* base = reinterpret_cast<const BYTE*>(&ifi) + offset;
  // Whole units up to the end of the metrics: with cjThis 200 and offset 180 at most 10 are read,
  // even when no terminator follows.
  const size_t room = (ifi.cjThis - static_cast<size_t>(offset)) / 2;
  std::u16string name;
  for (size_t i = 0; i < std::min(room, kNameUnits); ++i) {
    char16_t c;
    std::memcpy(&c, base + 2 * i, 2);
    if (c == 0) break;
    name.push_back(c);
  }
  return name;
}

// The 8-bit form of `name` into a zero-filled field of `capacity` bytes,
// terminated; the conversion stops before a character that would not fit.
void ConvertName(const std::u16string& name, char* field, size_t capacity) {
  // Clears kGrFontNameBytes whatever `capacity` says, so the field must be that large; a second,
  // shorter conversion then leaves no tail of the first.
  std::memset(field, 0, kGrFontNameBytes);
  const size_t n = GrToMultiByte(field, capacity - 1, reinterpret_cast<const WCHAR*>(name.data()),
                                 name.size() * 2);
  field[n] = '\0';
}

bool Contains(const std::u16string& s, std::u16string_view part) {
  return s.find(part) != std::u16string::npos;
}

// An empty name does not count, so a font without a family name is not taken for one named by
// digits.
bool DigitsOnly(const std::u16string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Full-width D, F, G in code page 932: a face naming the printer's
// end-user-character font.
bool StartsWithFullWidthDfg(const char* name) {
  static constexpr unsigned char kDfg[] = {0x82, 0x63, 0x82, 0x65, 0x82, 0x66};
  return std::memcmp(name, kDfg, sizeof(kDfg)) == 0;
}

constexpr char16_t kGaiji[] = u"\u5916\u5B57";  // "end-user characters"

// Kind changes shared by the family and the face: "EUDC", the full-width
// DFG prefix and the end-user-character word.
void NameRules(const GrPdev* pdev, const char* converted, const std::u16string& wide,
               GrFontDesc* desc) {
  // With text_switch set the name forces outlines. Without it the name does the reverse and takes
  // back an outline choice made earlier, such as one from the embedding bits or a mirrored
  // transform.
  if (std::strcmp(converted, "EUDC") == 0) {
    if (pdev->text_switch != 0) {
      desc->route = kGrRouteOutlines;
    } else if (desc->route == kGrRouteOutlines) {
      desc->route = kGrRoutePrinterDrawn;
    }
  }
  if (desc->route != kGrRouteOutlines && StartsWithFullWidthDfg(converted))
    desc->route = kGrRouteOutlines;
  if (pdev->text_switch != 0 && Contains(wide, kGaiji)) desc->route = kGrRouteOutlines;
}

// Appends "_" and the font number in hexadecimal to a converted name,
// converting the name again shorter when the suffix would not fit.
void AppendFontNumber(const std::u16string& name, uint32_t number, char* field) {
  char suffix[16];
  // Font number 0x1A gives "_1a", so n is 3 and the name with its terminator may fill
  // kGrFontNameBytes - 3 bytes.
  const int n = std::snprintf(suffix, sizeof(suffix), "_%x", number);
  const size_t room = kGrFontNameBytes - static_cast<size_t>(n);
  // Converting again, rather than cutting bytes off the field, keeps a two-byte character from
  // being split in front of the suffix.
  if (std::strlen(field) + 1 > room) ConvertName(name, field, room);
  std::strcat(field, suffix);
}

// The glyph positions of a string, at most str->cGlyphs; *first_empty when
// the first batch held none.
size_t GatherPositions(STROBJ* str, POINTL* out, bool* first_empty) {
  *first_empty = false;
  if (str->pgp != nullptr) {
    for (ULONG i = 0; i < str->cGlyphs; ++i) out[i] = str->pgp[i].ptl;
    *first_empty = str->cGlyphs == 0;
    return str->cGlyphs;
  }
  size_t n = 0;
  bool first = true;
  // Restarts the enumeration, since an earlier pass over the same string may have used it up.
  STROBJ_vEnumStart(str);
  BOOL more = TRUE;
  while (more) {
    ULONG count = 0;
    GLYPHPOS* gp = nullptr;
    more = STROBJ_bEnum(str, &count, &gp);
    if (first && count == 0) *first_empty = true;
    first = false;
    // The bound on n keeps batches that deliver more than cGlyphs positions from running past
    // `out`, which callers size by cGlyphs.
    for (ULONG i = 0; i < count && n < str->cGlyphs; ++i) out[n++] = gp[i].ptl;
    // An empty batch ends the loop even if the engine reports more, so it cannot spin. The
    // returned count may then be below cGlyphs.
    if (count == 0) break;
  }
  return n;
}

// Asks for at least one element, so a count of zero does not request an empty block. Null means
// the allocation failed; otherwise the caller returns the block with GrPoolFree.
template <class T>
T* PoolArray(GrPdev* pdev, size_t count) {
  return static_cast<T*>(GrPoolAlloc(pdev->pool, std::max<size_t>(count, 1) * sizeof(T)));
}

uint16_t* CopyCodes(GrPdev* pdev, const STROBJ* str) {
  uint16_t* codes = PoolArray<uint16_t>(pdev, str->cGlyphs);
  if (codes != nullptr && str->cGlyphs != 0) std::memcpy(codes, str->pwszOrg, str->cGlyphs * 2);
  return codes;
}

// Code 0 stands for a glyph without a source character: the string carries no codes, or k lies
// past its end.
uint16_t CodeAt(const STROBJ* str, size_t k) {
  return str->pwszOrg != nullptr && k < str->cGlyphs ? static_cast<uint16_t>(str->pwszOrg[k]) : 0;
}

}  // namespace

// Widths use the transform's first row and heights its second; taking the length of both entries
// keeps the sizes from collapsing when text is rotated. With 2048 units per em and eM11 0.0625,
// em_width is (1280 + 5) / 10 = 128, and the same 0.0625 in eM12 with eM11 at 0 gives 128 too.
GrTextSizes GrComputeTextSizes(const XFORML& m, const IFIMETRICS& ifi) {
  GrTextSizes s{};
  s.em_width = GrVectorLength(GrScaleUnits(m.eM11, ifi.fwdUnitsPerEm),
                              GrScaleUnits(m.eM12, ifi.fwdUnitsPerEm));
  s.ascender = GrVectorLength(GrScaleUnits(m.eM21, ifi.fwdWinAscender),
                              GrScaleUnits(m.eM22, ifi.fwdWinAscender));
  s.descender = GrVectorLength(GrScaleUnits(m.eM21, ifi.fwdWinDescender),
                               GrScaleUnits(m.eM22, ifi.fwdWinDescender));
  s.em_height = GrVectorLength(GrScaleUnits(m.eM21, ifi.fwdUnitsPerEm),
                               GrScaleUnits(m.eM22, ifi.fwdUnitsPerEm));
  return s;
}

// The route starts from the embedding bits and is then revised by the transform, the family name,
// the face name, glyph-index text and private-use characters. A later rule can override an earlier
// one, so their order matters.
BOOL GrDetectEudcFont(GrPdev* pdev, STROBJ* str, FONTOBJ* font, const IFIMETRICS& ifi,
                      const XFORML& m, const GrTextSizes& sizes, GrFontDesc* desc) {
  *desc = GrFontDesc{};
  desc->italic_sim = (font->flFontType & FO_SIM_ITALIC) ? 1 : 0;
  desc->bold_sim = (font->flFontType & FO_SIM_BOLD) ? 1 : 0;
  desc->bold_sim2 = desc->bold_sim;
  desc->vertical = (str->flAccel & SO_VERTICAL) ? 1 : 0;
  desc->weight = ifi.usWinWeight;
  // From major version 6 on, just the read-only embedding bit forces outlines; before that the
  // editable bit does so too.
  const bool vista_on = pdev->os_version.dwMajorVersion >= 6;
  const USHORT restricted = vista_on ? FM_READONLY_EMBED : (FM_READONLY_EMBED | FM_EDITABLE_EMBED);
  desc->route = (ifi.fsType & restricted) ? kGrRouteOutlines : kGrRoutePrinterDrawn;
  desc->escapement = GrEscapement(m.eM11, m.eM12);
  if (GrIsMirrored(m.eM11, m.eM22)) desc->route = kGrRouteOutlines;
  // The field is 16 bits wide: a width of 70000 is held at 65535 instead of wrapping to 4464.
  desc->em_width = static_cast<uint16_t>(std::clamp(sizes.em_width, 0, 0xFFFF));
  desc->em_height = static_cast<uint16_t>(std::clamp(sizes.em_height, 0, 0xFFFF));

  const std::u16string family = MetricName(ifi, ifi.dpwszFamilyName);
  ConvertName(family, desc->family_name, kGrFontNameBytes);
  NameRules(pdev, desc->family_name, family, desc);
  if (desc->route != kGrRouteOutlines) {
    if (vista_on) {
      if (Contains(family, u".tmp") || Contains(family, u".TMP") || Contains(family, u"___") ||
          DigitsOnly(family))
        desc->route = kGrRouteOutlines;
    } else if (Contains(family, u".tmp") || Contains(family, u".TMP")) {
      desc->route = kGrRouteOutlines;
    }
  }
  const std::u16string face = MetricName(ifi, ifi.dpwszFaceName);
  ConvertName(face, desc->face_name, kGrFontNameBytes);
  NameRules(pdev, desc->face_name, face, desc);
  // A temporary face name counts just under these print settings; otherwise the route stays as the
  // rules above left it.
  if ((pdev->print_method == kPrintMethodDirect || pdev->api_use != 0 ||
       pdev->devmode_block != 0) &&
      desc->route != kGrRouteOutlines && (Contains(face, u".tmp") || Contains(face, u".TMP")))
    desc->route = kGrRouteOutlines;

  // Placed after the name rules so that none of them can undo it. The string then holds glyph
  // indices, not character codes the printer could look up in its own fonts.
  if (str->flAccel & SO_GLYPHINDEX_TEXTOUT) {
    desc->route = kGrRouteOutlines;
    desc->glyph_index_mode = kGrGlyphIndexMode;
  } else {
    desc->glyph_index_mode = kPlainMode;
  }
  desc->charset = ifi.jWinCharSet;
  desc->pitch_family = ifi.jWinPitchAndFamily;
  desc->default_char = static_cast<uint16_t>(ifi.wcDefaultChar);
  // The cell height beyond the em square: ascender 90 and descender 25 with an em height of 100
  // give 15. A cell smaller than the em would go negative and is recorded as 0.
  const int32_t leading = sizes.ascender + sizes.descender - sizes.em_height;
  desc->internal_leading = static_cast<int16_t>(leading);
  if (desc->internal_leading < 0) desc->internal_leading = 0;

  bool suffixed = false;
  if (pdev->text_switch != 0) {
    bool hit =
        std::strcmp(desc->family_name, "EUDC") == 0 || std::strcmp(desc->face_name, "EUDC") == 0;
    // One code in the private use area, U+E000 to U+F8FF, is enough to send the whole string out
    // as outlines, so the scan stops at the first.
    for (ULONG k = 0; k < str->cGlyphs && str->pwszOrg != nullptr; ++k) {
      const char16_t c = str->pwszOrg[k];
      if (c >= 0xE000 && c <= 0xF8FF) {
        hit = true;
        desc->route = kGrRouteOutlines;
        break;
      }
    }
    if (hit && desc->route == kGrRouteOutlines) {
      AppendFontNumber(family, font->iUniq, desc->family_name);
      AppendFontNumber(face, font->iUniq, desc->face_name);
      suffixed = true;
    }
  }

  GrTextState& ts = pdev->caches.text;
  // The cached key is just font number and mode and cannot tell a suffixed name from a plain one,
  // so a suffixed description skips this shortcut.
  if (ts.valid != 0 && ts.font_number == font->iUniq &&
      ts.glyph_index_mode == desc->glyph_index_mode && !suffixed)
    return TRUE;
  ts.font_number = font->iUniq;
  ts.glyph_index_mode = desc->glyph_index_mode;
  // Leaving the entry invalid after a suffixed record makes the next string write its own, even in
  // the same font, rather than inherit the suffixed name.
  ts.valid = suffixed ? 0 : 1;
  return GrEmitFontSelect(&pdev->out, *desc) != nullptr ? TRUE : FALSE;
}

namespace {

// The printer's generic Japanese faces in code page 932: text in them is
// drawn by the printer even on the glyph-bitmap route.
bool IsGenericJapaneseFace(const char* name) {
  static constexpr const char* kFaces[] = {
      "\x96\xBE\x92\xA9",          // Mincho
      "\xBA\xDE\xBC\xAF\xB8",      // half-width Gothic
      "\x40\x96\xBE\x92\xA9",      // vertical Mincho
      "\x40\xBA\xDE\xBC\xAF\xB8",  // vertical half-width Gothic
  };
  for (const char* face : kFaces)
    if (std::strcmp(name, face) == 0) return true;
  return false;
}

// The font record of a description unless the page's last one named the
// same font and glyph-index mode.
BOOL SelectFont(GrPdev* pdev, const GrFontDesc& desc, uint32_t font_number, bool device_font) {
  // Shares its cache entry with GrDetectEudcFont. The key needs no sizes or transform because
  // iUniq identifies one realization of a font.
  GrTextState& ts = pdev->caches.text;
  if (ts.valid != 0 && ts.font_number == font_number &&
      ts.glyph_index_mode == desc.glyph_index_mode)
    return TRUE;
  ts.font_number = font_number;
  ts.glyph_index_mode = desc.glyph_index_mode;
  ts.valid = 1;
  const BYTE* r =
      device_font ? GrEmitDeviceFontSelect(&pdev->out, desc) : GrEmitFontSelect(&pdev->out, desc);
  return r != nullptr ? TRUE : FALSE;
}

}  // namespace

// Fills much the same fields as GrDetectEudcFont, but the route depends on the two names alone:
// embedding bits, mirroring and glyph indices do not change it here.
BOOL GrDrawDeviceText(GrPdev* pdev, STROBJ* str, FONTOBJ* font, const IFIMETRICS& ifi,
                      const XFORML& m, const GrTextSizes& sizes, GrFontDesc* desc) {
  *desc = GrFontDesc{};
  desc->italic_sim = (font->flFontType & FO_SIM_ITALIC) ? 1 : 0;
  desc->bold_sim = (font->flFontType & FO_SIM_BOLD) ? 1 : 0;
  desc->bold_sim2 = desc->bold_sim;
  desc->vertical = (str->flAccel & SO_VERTICAL) ? 1 : 0;
  desc->weight = ifi.usWinWeight;
  desc->escapement = GrEscapement(m.eM11, m.eM12);
  desc->em_width = static_cast<uint16_t>(std::clamp(sizes.em_width, 0, 0xFFFF));
  desc->em_height = static_cast<uint16_t>(std::clamp(sizes.em_height, 0, 0xFFFF));
  desc->route = kGrRouteGlyphBitmaps;
  ConvertName(MetricName(ifi, ifi.dpwszFamilyName), desc->family_name, kGrFontNameBytes);
  if (IsGenericJapaneseFace(desc->family_name)) desc->route = kGrRoutePrinterDrawn;
  ConvertName(MetricName(ifi, ifi.dpwszFaceName), desc->face_name, kGrFontNameBytes);
  if (IsGenericJapaneseFace(desc->face_name)) desc->route = kGrRoutePrinterDrawn;
  desc->glyph_index_mode = (str->flAccel & SO_GLYPHINDEX_TEXTOUT) ? kGrGlyphIndexMode : kPlainMode;
  desc->charset = ifi.jWinCharSet;
  desc->pitch_family = ifi.jWinPitchAndFamily;
  desc->default_char = static_cast<uint16_t>(ifi.wcDefaultChar);
  const int32_t leading = sizes.ascender + sizes.descender - sizes.em_height;
  desc->internal_leading = static_cast<int16_t>(leading);
  if (desc->internal_leading < 0) desc->internal_leading = 0;
  desc->font_number = font->iUniq;
  desc->cache_generation = static_cast<uint16_t>(pdev->download_generation);
  // The kind of record follows the route: glyph bitmaps go under a device-font record, a
  // printer-drawn face under the ordinary one.
  return SelectFont(pdev, *desc, font->iUniq, desc->route == kGrRouteGlyphBitmaps);
}

BOOL GrDrawGlyphsOneByOne(GrPdev* pdev, STROBJ* str, const GrTextSizes& sizes,
                          const GrFontDesc& desc, const POINTL* positions) {
  // Stays null when the caller lent its positions, so the cleanup at the end frees just what was
  // allocated here.
  POINTL* gathered = nullptr;
  size_t count = str->cGlyphs;
  if (positions == nullptr) {
    gathered = PoolArray<POINTL>(pdev, str->cGlyphs);
    if (gathered == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    bool first_empty = false;
    count = GatherPositions(str, gathered, &first_empty);
    positions = gathered;
  }
  // The cell's top left: the baseline point moved up the glyph's own up
  // direction by the ascender.
  const int64_t up_x = (int64_t{sizes.ascender} * GrSin14(desc.escapement)) >> 14;
  // At angle 0 the offset is (0, ascender) and the cell lies straight above the baseline; at 90
  // degrees it is (ascender, 0) and the cell moves left. The sine and cosine are scaled by 16384,
  // hence the shift by 14, and the product is 64-bit so that a tall font cannot overflow it.
  const int64_t up_y = (int64_t{sizes.ascender} * GrCos14(desc.escapement)) >> 14;
  BOOL ok = TRUE;
  for (size_t k = 0; k < count && ok; ++k) {
    const auto x = static_cast<int32_t>(positions[k].x - up_x);
    const auto y = static_cast<int32_t>(positions[k].y - up_y);
    const RECTL cell{x, y, x + sizes.em_width, y + sizes.em_height};
    if (GrEmitGlyph(&pdev->out, cell, x, y, CodeAt(str, k)) == nullptr) ok = FALSE;
  }
  if (gathered != nullptr) GrPoolFree(pdev->pool, gathered);
  return ok;
}

// Chooses between three shapes: a fixed increment becomes a run with one shared advance, unrotated
// text on a single line becomes a run with an advance per glyph, and the rest goes out glyph by
// glyph.
BOOL GrDrawGlyphText(GrPdev* pdev, STROBJ* str, const GrTextSizes& sizes, const GrFontDesc& desc) {
  // An empty string counts as drawn; returning here also keeps n - 1 further down from wrapping.
  if (str->cGlyphs == 0) return TRUE;
  const RECTL& bg = str->rclBkGround;
  if ((str->flAccel & SO_FLAG_DEFAULT_PLACEMENT) && str->ulCharInc != 0) {
    int64_t advance = str->ulCharInc;
    if (str->flAccel & SO_REVERSED) advance = -advance;
    // An increment the run's 16-bit advance cannot carry goes glyph by glyph.
    if (advance >= INT16_MIN && advance <= INT16_MAX) {
      uint16_t* codes = CopyCodes(pdev, str);
      if (codes == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
      }
      const int32_t adv = static_cast<int32_t>(advance);
      const BYTE* r = GrEmitTextRun(&pdev->out, bg, bg.left, bg.top, codes, &adv, str->cGlyphs, 1);
      GrPoolFree(pdev->pool, codes);
      return r != nullptr ? TRUE : FALSE;
    }
    return GrDrawGlyphsOneByOne(pdev, str, sizes, desc, nullptr);
  }
  // A run steps along one axis, so rotated strings and those marked neither horizontal nor
  // vertical cannot use one.
  if (desc.escapement != 0 || !(str->flAccel & (SO_HORIZONTAL | SO_VERTICAL)))
    return GrDrawGlyphsOneByOne(pdev, str, sizes, desc, nullptr);

  POINTL* pos = PoolArray<POINTL>(pdev, str->cGlyphs);
  int32_t* advances = PoolArray<int32_t>(pdev, str->cGlyphs);
  uint16_t* codes = CopyCodes(pdev, str);
  auto release = [&] {
    GrPoolFree(pdev->pool, pos);
    GrPoolFree(pdev->pool, advances);
    GrPoolFree(pdev->pool, codes);
  };
  if (pos == nullptr || advances == nullptr || codes == nullptr) {
    release();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  bool first_empty = false;
  const size_t n = GatherPositions(str, pos, &first_empty);
  POINTL start{bg.left, bg.top};
  // The run starts at the top of the cell, not on the baseline: a first position at y 500 with
  // ascender 90 gives 410. Without a first position the background corner set above stays.
  if (!first_empty && n > 0) start = {pos[0].x, pos[0].y - sizes.ascender};
  const bool vertical = (str->flAccel & SO_VERTICAL) != 0;
  bool one_run = n == str->cGlyphs;
  for (size_t k = 0; one_run && k + 1 < n; ++k) {
    // Positions 10, 22 and 30 on one line give advances 12 and 8; the last glyph gets 0 below, as
    // nothing follows it. The 64-bit difference cannot overflow before the range check.
    const int64_t along =
        vertical ? int64_t{pos[k + 1].y} - pos[k].y : int64_t{pos[k + 1].x} - pos[k].x;
    const bool same_line = vertical ? pos[k + 1].x == pos[k].x : pos[k + 1].y == pos[k].y;
    // The run's advances are 16-bit: larger ones go as single glyphs.
    if (!same_line || along < INT16_MIN || along > INT16_MAX) one_run = false;
    advances[k] = static_cast<int32_t>(along);
  }
  BOOL ok;
  if (one_run) {
    advances[n - 1] = 0;
    ok = GrEmitTextRun(&pdev->out, bg, start.x, start.y, codes, advances, str->cGlyphs,
                       str->cGlyphs) != nullptr
             ? TRUE
             : FALSE;
  } else {
    // With positions missing, null makes the callee enumerate the string again instead of reading
    // entries that were not filled.
    ok = GrDrawGlyphsOneByOne(pdev, str, sizes, desc, n == str->cGlyphs ? pos : nullptr);
  }
  release();
  return ok;
}

// Fetches, encodes and writes one outline at a time, so a FALSE can leave the string's earlier
// glyphs already in the stream.
BOOL GrTextToPath(GrPdev* pdev, FONTOBJ* font, STROBJ* str) {
  const bool fixed = (str->flAccel & SO_FLAG_DEFAULT_PLACEMENT) && str->ulCharInc != 0;
  const bool horizontal = (str->flAccel & SO_HORIZONTAL) != 0;
  // A reversed string steps backwards, as its text run's advance does.
  const int64_t increment =
      (str->flAccel & SO_REVERSED) ? -int64_t{str->ulCharInc} : int64_t{str->ulCharInc};
  // Counts across batches to find the character code, while i restarts with each batch.
  size_t k = 0;
  STROBJ_vEnumStart(str);
  BOOL more = TRUE;
  while (more) {
    ULONG count = 0;
    GLYPHPOS* gp = nullptr;
    more = STROBJ_bEnum(str, &count, &gp);
    if (count == 0) break;
    for (ULONG i = 0; i < count; ++i, ++k) {
      GLYPHDATA* gd = nullptr;
      HGLYPH hg = gp[i].hg;
      if (FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&gd)) == 0 ||
          gd == nullptr || gd->gdf.ppo == nullptr)
        return FALSE;
      PATHOBJ* outline = gd->gdf.ppo;
      RECTFX b{};
      PATHOBJ_vGetBounds(outline, &b);
      // A fixed pitch places each glyph from its batch's first position,
      // counted within the batch, so later batches stay in place.
      POINTL p = gp[i].ptl;
      if (fixed) {
        p = gp[0].ptl;
        // With an increment of 20 the third glyph of a batch lands 40 from its first, or -40 in a
        // reversed string.
        const int64_t step = int64_t{i} * increment;
        if (horizontal) {
          p.x = static_cast<LONG>(p.x + step);
        } else {
          p.y = static_cast<LONG>(p.y + step);
        }
      }
      // Outline bounds carry four fraction bits, and the shift rounds down to whole pixels: xLeft
      // 40 is 2.5 pixels and gives 2, while -8 gives -1.
      const int32_t left = p.x + (b.xLeft >> 4);
      const int32_t top = p.y + (b.yTop >> 4);
      const RECTL rect{left, top, left + ((b.xRight - b.xLeft) >> 4),
                       top + ((b.yBottom - b.yTop) >> 4)};
      uint32_t capacity = 0;
      BYTE* buffer = GrAllocGlyphPathBuffer(pdev, outline->cCurves, &capacity);
      if (buffer == nullptr) return FALSE;
      int closed = 0;
      // The negated bounds move the outline to its own corner, since `rect` already holds its
      // place on the page.
      const uint32_t length =
          GrEncodeGlyphPath(pdev, outline, &closed, buffer, capacity, -b.xLeft, -b.yTop);
      // A glyph whose encoding has zero length writes no record and does not count as a failure.
      const bool ok = length == 0 || GrEmitGlyphPath(&pdev->out, rect, left, top, CodeAt(str, k),
                                                     buffer, length) != nullptr;
      GrPoolFree(pdev->pool, buffer);
      if (!ok) return FALSE;
    }
  }
  return TRUE;
}

namespace {

// Colours, background mode and ROP of a text call's brush into the state
// caches.
BOOL SetTextColors(GrPdev* pdev, BRUSHOBJ* brush, const GrRealizedBrush* realized, MIX mix,
                   BRUSHOBJ* fore) {
  GrBrushState st{};
  GrSetMixState(pdev, static_cast<uint16_t>(mix), &st, 0);
  uint8_t back_mode;
  // A solid brush brings just a foreground colour and gets a transparent background. Another brush
  // takes both colours from its realization, or white when it has none, and is drawn opaque.
  if (brush->iSolidColor != kNotSolid) {
    back_mode = kBackTransparent;
    st.fore_color = brush->iSolidColor;
    st.back_color = kWhite;
  } else {
    back_mode = kBackOpaque;
    st.fore_color = realized != nullptr ? realized->first_color : kWhite;
    st.back_color = realized != nullptr ? realized->second_color : kWhite;
  }
  st.third_color = 0;
  st.third_flag = 0;
  // The swap has to follow both colour assignments and precede GrSetBrushColor, which takes the
  // state as it then stands.
  GrSwapStateColors(&st);
  st.drawing_kind = kGrDrawText;
  st.host_icm = (fore != nullptr && (fore->flColorType & BR_HOST_ICM)) ? 1 : 0;
  if (!GrSetBrushColor(pdev, &st) || !GrSetBackMode(pdev, back_mode) ||
      !GrSetRop(pdev, GrMixToRop3(static_cast<uint32_t>(mix))))
    return FALSE;
  return TRUE;
}

}  // namespace

BOOL DrvTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra_rects,
                RECTL* opaque_rect, BRUSHOBJ* fore_brush, BRUSHOBJ* opaque_brush, POINTL* origin,
                MIX mix) {
  if (so == nullptr || str == nullptr || font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GrPdev* pdev = GrPdevOfSurface(so);
  IFIMETRICS* ifi = GrIsValidPdev(pdev) ? FONTOBJ_pifi(font) : nullptr;
  if (ifi == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (BOOL answer; GrDrawingAnswered(pdev, &answer)) return answer;
  if (pdev->image_print != 0) {
    POINTL zero{0, 0};
    return EngTextOut(so, str, font, clip, extra_rects, opaque_rect, fore_brush, opaque_brush,
                      origin != nullptr ? origin : &zero, mix);
  }
  if (GrSetupClip(pdev, clip, nullptr) == kGrClipFailed) return FALSE;

  // Painted before the glyphs so that the text lands on top. It puts its own colours into the
  // state caches, which is why the foreground brush is loaded afterwards.
  if (opaque_brush != nullptr && opaque_rect != nullptr && !EmptyRect(*opaque_rect)) {
    const GrRealizedBrush* realized = GrGetBrush(pdev, so, opaque_brush, origin);
    if (!SetTextColors(pdev, opaque_brush, realized, mix, fore_brush) ||
        GrEmitRect(&pdev->out, *opaque_rect, RECTL{}, 1) == nullptr)
      return FALSE;
  }
  if (fore_brush == nullptr) return FALSE;
  const GrRealizedBrush* realized = GrGetBrush(pdev, so, fore_brush, origin);
  if (realized == nullptr || !GrSetPattern(pdev, realized) ||
      !SetTextColors(pdev, fore_brush, realized, mix, fore_brush))
    return FALSE;

  XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
  if (xo == nullptr) return FALSE;
  XFORML m{};
  XFORMOBJ_iGetXform(xo, &m);
  const GrTextSizes sizes = GrComputeTextSizes(m, *ifi);

  // The direct print method, api_use or devmode_block each overrule the text_bitmap setting and
  // bring back the font-description route.
  const bool bitmap_route = pdev->text_bitmap != 0 && pdev->print_method != kPrintMethodDirect &&
                            pdev->api_use == 0 && pdev->devmode_block == 0;
  GrFontDesc desc{};
  BOOL drawn;
  if (bitmap_route) {
    if (!GrDrawDeviceText(pdev, str, font, *ifi, m, sizes, &desc)) return FALSE;
    drawn = desc.route == kGrRoutePrinterDrawn
                ? GrDrawGlyphText(pdev, str, sizes, desc)
                : GrDrawDeviceGlyphs(pdev, font, str, sizes, m, desc);
  } else {
    if (!GrDetectEudcFont(pdev, str, font, *ifi, m, sizes, &desc)) return FALSE;
    drawn = desc.route == kGrRoutePrinterDrawn ? GrDrawGlyphText(pdev, str, sizes, desc)
                                               : GrTextToPath(pdev, font, str);
  }
  if (!drawn) return FALSE;

  // The list has no count and ends at the first empty rectangle. These rectangles, such as
  // underlines, rely on the colours set for the text above.
  for (RECTL* r = extra_rects; r != nullptr && !EmptyRect(*r); ++r) {
    if (GrEmitRect(&pdev->out, *r, RECTL{}, 1) == nullptr) return FALSE;
  }
  return TRUE;
}
