/*
 * Realizes font requests as engine font objects and serves their metrics, transforms, glyph
 * bitmaps and outlines through FreeType. RealizeFont picks a face from the folder's index, opens,
 * sizes and transforms it, builds the metrics block and enters the font in a table keyed by its
 * FONTOBJ address. Later calls look the pointer up there, and one that is not in the table fails
 * with an error. Glyphs and outlines are made on first request and cached in the font, so pointers
 * to them last until DeleteFont. The mutex covers the tables but not a font's face and caches: one
 * thread uses a font at a time.
 */
#include "platform/gdi/font_object.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/path.h"
#include "platform/gdi/xform.h"

namespace platform::gdi {
namespace {

// The slant of the italic simulation: x grows by this much per unit of y.
constexpr double kItalicSlant = 0.2;
// The bold simulation widens strokes by this share of the em.
constexpr long kBoldDivisor = 24;
// A glyph bitmap past this many bytes is refused: an em of kMaxEmPixels
// needs about 12 MiB at most.
constexpr double kMaxGlyphBitmapBytes = 32.0 * 1024 * 1024;

// Outline coordinates stay this far inside what 28.4 holds.
constexpr double kMaxOutlineFix = double{1 << 27};

// data.gdf.pgb points into bits, so bits must not be resized once the glyph is filled in.
struct CachedGlyph {
  GLYPHDATA data{};
  std::vector<uint64_t> bits;  // holds the GLYPHBITS, 8-byte aligned
  POINTL advance{};            // 26.6, y down
};

// Owns the path that data.gdf.ppo also names; both end with the cache entry.
struct CachedOutline {
  GLYPHDATA data{};
  PATHOBJ* path = nullptr;
  ~CachedOutline() {
    if (path != nullptr) EngDeletePath(path);
  }
};

// The address of fo is handed out and is the key in g_fonts, so a registered Font must not move.
struct Font {
  FONTOBJ fo{};
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ULONG em = 0;
  // The request's transform without its translation, in pixels; pxo also holds the scale from
  // design units to pixels.
  XFORML xform{};
  XFORMOBJ* pxo = nullptr;
  std::vector<uint64_t> ifi;  // holds the IFIMETRICS and its names
  // The unique_ptr keeps each GLYPHDATA in place when the map rehashes, since callers hold
  // pointers to it.
  std::unordered_map<HGLYPH, std::unique_ptr<CachedGlyph>> glyphs;
  std::unordered_map<HGLYPH, std::unique_ptr<CachedOutline>> outlines;
  FontOverrides overrides;

  // The face goes before its library, because FT_Done_FreeType destroys the faces still open in
  // it. Members may be null here: RealizeFont drops a half-built font on failure.
  ~Font() {
    outlines.clear();
    if (pxo != nullptr) DeleteXform(pxo);
    if (face != nullptr) FT_Done_Face(face);
    if (lib != nullptr) FT_Done_FreeType(lib);
  }
};

using UniqKey = std::tuple<std::string, long, ULONG, uint32_t, uint32_t, uint32_t, uint32_t, FLONG,
                           std::u16string>;

// The overrides as one text, so that fonts with other overrides differ.
std::u16string OverridesKey(const FontOverrides& o) {
  // A presence digit and a length go before each text, so family "ab" with face "c" differs from
  // family "a" with face "bc". An absent value is "0", distinct from a present value of zero.
  std::u16string key;
  auto text = [&](const std::optional<std::u16string>& v) {
    key += v ? u"1" + std::u16string(1, static_cast<char16_t>(v->size())) + *v : u"0";
  };
  auto number = [&](std::optional<unsigned> v) {
    key += v ? u"1" + std::u16string(1, static_cast<char16_t>(*v)) : u"0";
  };
  text(o.family);
  text(o.face);
  number(o.fs_type);
  number(o.charset);
  number(o.pitch_and_family);
  number(o.weight);
  return key;
}

// Guards g_fonts, g_uniq and g_next_uniq.
std::mutex g_mutex;
std::map<FONTOBJ*, std::unique_ptr<Font>> g_fonts;
// For each device, the number given to each distinct realization. An entry outlives its font, so
// realizing the same font again yields the same iUniq until ForgetDeviceFonts.
std::map<HDEV, std::map<UniqKey, ULONG>> g_uniq;
ULONG g_next_uniq = 1;

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof(u));
  return u;
}

// The lock ends on return, so the result holds only as long as no other thread deletes the font.
Font* FindFont(FONTOBJ* pfo) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_fonts.find(pfo);
  return it == g_fonts.end() ? nullptr : it->second.get();
}

std::u16string Widen(std::string_view s) {
  // FreeType's names of these faces are ASCII; other bytes are taken as Latin-1.
  std::u16string out;
  // The unsigned type prevents sign extension: byte 0xE9 becomes U+00E9, not U+FFE9.
  for (unsigned char c : s) out.push_back(c);
  return out;
}

// Styles that add nothing to the face name: "DejaVu Sans" in style "Book" keeps that name, while
// style "Bold" makes it "DejaVu Sans Bold".
bool IsRegularStyle(std::string_view style) {
  return style.empty() || style == "Regular" || style == "Book" || style == "Normal";
}

// Saturates where a plain cast would wrap: an unsigned ascent of 40000 becomes 32767, not a
// negative number.
FWORD Fword(long v) { return static_cast<FWORD>(std::clamp<long>(v, -32768, 32767)); }

BYTE CharByte(unsigned v) { return static_cast<BYTE>(std::min(v, 255u)); }

// Builds one block: the IFIMETRICS, then four null-terminated names found by their byte offsets
// from its start. Fields whose font table is absent keep zero unless a default is set here, and
// the overrides are applied last so that they win.
void BuildIfi(Font* font) {
  FT_Face face = font->face;
  const std::string family = face->family_name;
  const std::string style = face->style_name != nullptr ? face->style_name : "";
  const FontOverrides& o = font->overrides;
  const std::u16string names[4] = {
      o.family ? *o.family : Widen(family), Widen(style),
      o.face ? *o.face : Widen(IsRegularStyle(style) ? family : family + " " + style),
      Widen(family + " " + (style.empty() ? "Regular" : style))};
  size_t size = sizeof(IFIMETRICS);
  PTRDIFF offsets[4];
  for (int i = 0; i < 4; ++i) {
    offsets[i] = static_cast<PTRDIFF>(size);
    size += (names[i].size() + 1) * sizeof(WCHAR);
  }
  // Rounds up to whole 64-bit words, 302 bytes to 304, so that size / 8 elements hold everything.
  size = (size + 7) & ~size_t{7};
  font->ifi.assign(size / 8, 0);
  auto* base = reinterpret_cast<BYTE*>(font->ifi.data());
  for (int i = 0; i < 4; ++i)
    std::memcpy(base + offsets[i], names[i].c_str(), (names[i].size() + 1) * sizeof(WCHAR));

  IFIMETRICS ifi{};
  ifi.cjThis = static_cast<ULONG>(size);
  ifi.dpwszFamilyName = offsets[0];
  ifi.dpwszStyleName = offsets[1];
  ifi.dpwszFaceName = offsets[2];
  ifi.dpwszUniqueName = offsets[3];
  ifi.fwdUnitsPerEm = Fword(face->units_per_EM);
  ifi.fwdUnderscoreSize = Fword(face->underline_thickness);
  ifi.fwdUnderscorePosition = Fword(face->underline_position);
  // Design units run y up, so top takes yMax and is the larger value.
  ifi.rclFontBox = {static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMax),
                    static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMin)};
  ifi.ptlBaseline = {1, 0};
  ifi.ptlAspect = {1, 1};
  ifi.ptlCaret = {0, 1};
  const bool fixed = FT_IS_FIXED_WIDTH(face);
  if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
    ifi.fwdMacAscender = Fword(hhea->Ascender);
    ifi.fwdMacDescender = Fword(hhea->Descender);
    ifi.fwdMacLineGap = Fword(hhea->Line_Gap);
    ifi.fwdMaxCharInc = Fword(hhea->advance_Width_Max);
  }
  if (const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD)))
    ifi.fwdLowestPPEm = Fword(head->Lowest_Rec_PPEM);
  // The table's angle is 16.16 degrees and the field takes tenths: -12 degrees is -786432, and
  // -786432 * 10 / 65536 = -120.
  if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
    ifi.lItalicAngle = static_cast<LONG>(post->italicAngle * 10 / 65536);
  BYTE family_bits = fixed ? 0x30 : 0x20;  // FF_MODERN, FF_SWISS
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    ifi.usWinWeight = os2->usWeightClass;
    ifi.fsSelection = os2->fsSelection;
    ifi.fsType = os2->fsType;
    ifi.fwdWinAscender = Fword(os2->usWinAscent);
    ifi.fwdWinDescender = Fword(os2->usWinDescent);
    ifi.fwdTypoAscender = Fword(os2->sTypoAscender);
    ifi.fwdTypoDescender = Fword(os2->sTypoDescender);
    ifi.fwdTypoLineGap = Fword(os2->sTypoLineGap);
    ifi.fwdAveCharWidth = Fword(os2->xAvgCharWidth);
    ifi.fwdSubscriptXSize = Fword(os2->ySubscriptXSize);
    ifi.fwdSubscriptYSize = Fword(os2->ySubscriptYSize);
    ifi.fwdSubscriptXOffset = Fword(os2->ySubscriptXOffset);
    ifi.fwdSubscriptYOffset = Fword(os2->ySubscriptYOffset);
    ifi.fwdSuperscriptXSize = Fword(os2->ySuperscriptXSize);
    ifi.fwdSuperscriptYSize = Fword(os2->ySuperscriptYSize);
    ifi.fwdSuperscriptXOffset = Fword(os2->ySuperscriptXOffset);
    ifi.fwdSuperscriptYOffset = Fword(os2->ySuperscriptYOffset);
    ifi.fwdStrikeoutSize = Fword(os2->yStrikeoutSize);
    ifi.fwdStrikeoutPosition = Fword(os2->yStrikeoutPosition);
    // Version 2 of the OS/2 table added these four fields; an older table leaves the heights at
    // zero and breaks at the space.
    if (os2->version >= 2) {
      ifi.fwdCapHeight = Fword(os2->sCapHeight);
      ifi.fwdXHeight = Fword(os2->sxHeight);
      ifi.wcDefaultChar = os2->usDefaultChar;
      ifi.wcBreakChar = os2->usBreakChar;
    } else {
      ifi.wcBreakChar = u' ';
    }
    ifi.wcFirstChar = os2->usFirstCharIndex;
    ifi.wcLastChar = os2->usLastCharIndex;
    // ANSI_CHARSET when the face covers code page 1252, else DEFAULT_CHARSET.
    ifi.jWinCharSet = (os2->ulCodePageRange1 & 1u) != 0 ? 0 : 1;
    std::memcpy(ifi.achVendId, os2->achVendID, 4);
    std::memcpy(&ifi.panose, os2->panose, sizeof(ifi.panose));
    // Serif styles 11 to 13 are the sans faces.
    if (!fixed && ifi.panose.bFamilyType == 2 &&
        (ifi.panose.bSerifStyle < 11 || ifi.panose.bSerifStyle > 13))
      family_bits = 0x10;  // FF_ROMAN
  }
  // The low bits are the pitch, 1 fixed and 2 variable: a proportional serif face gives 0x10 | 2 =
  // 0x12.
  ifi.jWinPitchAndFamily = static_cast<BYTE>(family_bits | (fixed ? 1 : 2));
  // Narrow copies of the wide fields, so they must follow the OS/2 step; a last character of
  // U+FFFD becomes 255.
  ifi.chFirstChar = CharByte(ifi.wcFirstChar);
  ifi.chLastChar = CharByte(ifi.wcLastChar);
  ifi.chDefaultChar = CharByte(ifi.wcDefaultChar);
  ifi.chBreakChar = CharByte(ifi.wcBreakChar);
  if (o.fs_type) ifi.fsType = *o.fs_type;
  if (o.charset) ifi.jWinCharSet = *o.charset;
  if (o.pitch_and_family) ifi.jWinPitchAndFamily = *o.pitch_and_family;
  if (o.weight) ifi.usWinWeight = *o.weight;
  // Overwrites just the head of the block; the names start right after it.
  std::memcpy(base, &ifi, sizeof(ifi));
}

// FreeType works y up; the engine's device is y down.
FT_Matrix FtMatrix(const Font& font) {
  // The engine maps x' = x * eM11 + y * eM21 and y' = x * eM12 + y * eM22. Turning y over on both
  // sides changes the sign of the two cross terms and leaves the diagonal alone.
  const XFORML& m = font.xform;
  double xx = m.eM11, xy = -m.eM21, yx = -m.eM12, yy = m.eM22;
  if ((font.fo.flFontType & FO_SIM_ITALIC) != 0) {
    // Slant in font space before the transform: x += slant * y.
    xy += xx * kItalicSlant;
    // Under the identity xy ends as 0.2 and yy stays 1, so a point 10 up moves 2 to the right.
    yy += yx * kItalicSlant;
  }
  // FreeType's matrix is 16.16: 1.0 becomes 65536. The limit of 1000 RealizeFont puts on each
  // entry keeps the products well inside 32 bits.
  auto fixed = [](double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); };
  return FT_Matrix{fixed(xx), fixed(xy), fixed(yx), fixed(yy)};
}

// FreeType applies the transform set in RealizeFont while loading, so bold is added in device
// space. The caller owns the result. Null comes back without the last error set, which the callers
// do themselves.
CachedGlyph* RenderGlyph(Font* font, HGLYPH hg) {
  FT_Face face = font->face;
  if (FT_Load_Glyph(face, hg, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return nullptr;
  FT_GlyphSlot slot = face->glyph;
  if ((font->fo.flFontType & FO_SIM_BOLD) != 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // In 26.6: an em of 48 pixels gives 48 * 64 / 24 = 128, two pixels. The strength is horizontal
    // only, and the slot's advance stays that of the plain glyph.
    const FT_Pos strength = static_cast<FT_Pos>(font->em) * 64 / kBoldDivisor;
    FT_Outline_EmboldenXY(&slot->outline, strength, 0);
  }
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // A damaged font can ask for a glyph of any size: refused before
    // FreeType allocates its bitmap.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // Worked in doubles so that extreme boxes cannot overflow; the 2 allows for rounding out to
    // whole pixels. The limit is reached at about 16384 by 16384 pixels, one bit each.
    const double cx = (static_cast<double>(box.xMax) - box.xMin) / 64 + 2;
    const double cy = (static_cast<double>(box.yMax) - box.yMin) / 64 + 2;
    if (cx * cy / 8 > kMaxGlyphBitmapBytes) return nullptr;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return nullptr;
  const FT_Bitmap& bm = slot->bitmap;
  // The pixel mode matters only when there are rows: a blank glyph, such as a space, has no bitmap
  // to copy.
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.rows != 0) return nullptr;
  auto glyph = std::make_unique<CachedGlyph>();
  const LONG cx = static_cast<LONG>(bm.width);
  const LONG cy = static_cast<LONG>(bm.rows);
  const size_t stride = (static_cast<size_t>(cx) + 7) / 8;
  // Rows are padded to whole bytes, 9 pixels taking 2. A blank glyph still gets one byte of aj.
  const size_t bytes = offsetof(GLYPHBITS, aj) + std::max<size_t>(stride * cy, 1);
  glyph->bits.assign((bytes + 7) / 8, 0);
  auto* gb = reinterpret_cast<GLYPHBITS*>(glyph->bits.data());
  // bitmap_top counts up from the baseline, so a top 10 pixels above it becomes y = -10.
  gb->ptlOrigin = {static_cast<LONG>(slot->bitmap_left), static_cast<LONG>(-slot->bitmap_top)};
  gb->sizlBitmap = {cx, cy};
  for (LONG y = 0; y < cy; ++y) {
    // pitch is negative for a bottom-up bitmap.
    const unsigned char* row = bm.pitch >= 0
                                   ? bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch
                                   : bm.buffer + static_cast<ptrdiff_t>(cy - 1 - y) * -bm.pitch;
    // FreeType's rows may be padded further than stride, so they are copied one at a time.
    std::memcpy(gb->aj + y * stride, row, stride);
  }
  GLYPHDATA& d = glyph->data;
  d.gdf.pgb = gb;
  d.hg = hg;
  // 26.6 to 28.4.
  d.fxD = static_cast<FIX>(slot->advance.x / 4);
  // Whole pixels to 28.4. The ink heights run y up while rclInk runs y down: top 10 with 12 rows
  // gives fxInkTop 160, fxInkBottom -32 and rclInk from -10 to 2.
  d.fxA = slot->bitmap_left * 16;
  d.fxAB = (slot->bitmap_left + cx) * 16;
  d.fxInkTop = slot->bitmap_top * 16;
  d.fxInkBottom = (slot->bitmap_top - cy) * 16;
  const LONG left = slot->bitmap_left;
  const LONG top = slot->bitmap_top;
  d.rclInk = {left, -top, left + cx, -top + cy};
  // The 28.4 advance goes into the high 32 bits with a zero fraction below; multiplying keeps the
  // sign of a negative advance.
  d.ptqD.x.QuadPart = static_cast<LONGLONG>(slot->advance.x / 4) * (LONGLONG{1} << 32);
  d.ptqD.y.QuadPart = static_cast<LONGLONG>(-slot->advance.y / 4) * (LONGLONG{1} << 32);
  // Kept in 26.6, finer than the 28.4 of fxD, and clamped to 2^24 pixels so that it fits a LONG.
  glyph->advance = {static_cast<LONG>(std::clamp<FT_Pos>(slot->advance.x, -(1 << 30), 1 << 30)),
                    static_cast<LONG>(std::clamp<FT_Pos>(-slot->advance.y, -(1 << 30), 1 << 30))};
  return glyph.release();
}

// FreeType's outline (26.6, y up) into a path (28.4, y down).
struct OutlineSink {
  // Borrowed: the CachedOutline owns it.
  PATHOBJ* path = nullptr;
  double x = 0, y = 0;  // the current point, 26.6
  // True once a contour has begun; the next move, or LoadOutline after the last contour, closes
  // it.
  bool open = false;
  // Turns false when a path call in a callback fails and stays so; LoadOutline then reports lack
  // of memory.
  bool ok = true;
};

// Dividing by 4 takes 26.6 to 28.4: (100, 6) becomes (25, -2), as -1.5 rounds away from zero. The
// clamp comes before the conversion so that the result fits a FIX.
POINTFIX ToFix(double x, double y) {
  auto fix = [](double v) {
    return static_cast<FIX>(std::lround(std::clamp(v / 4.0, -kMaxOutlineFix, kMaxOutlineFix)));
  };
  return POINTFIX{fix(x), fix(-y)};
}

// FreeType's contours close implicitly, so a new one first closes the figure before it. In this
// and the other callbacks a nonzero result stops the decomposition.
int SinkMove(const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  if (s->open) s->ok &= PathCloseFigure(s->path);
  s->ok &= PathMoveTo(s->path, ToFix(to->x, to->y));
  s->x = to->x;
  s->y = to->y;
  s->open = true;
  return s->ok ? 0 : 1;
}

int SinkLine(const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  s->ok &= PathLineTo(s->path, ToFix(to->x, to->y));
  s->x = to->x;
  s->y = to->y;
  return s->ok ? 0 : 1;
}

int SinkCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  s->ok &= PathBezierTo(s->path, ToFix(c1->x, c1->y), ToFix(c2->x, c2->y), ToFix(to->x, to->y));
  s->x = to->x;
  s->y = to->y;
  return s->ok ? 0 : 1;
}

int SinkConic(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  // The quadratic raised to a cubic: its control points two thirds of the
  // way from each end to the quadratic's.
  const double cx = static_cast<double>(c->x), cy = static_cast<double>(c->y);
  const double tx = static_cast<double>(to->x), ty = static_cast<double>(to->y);
  // From (0, 0) by control (30, 60) to (60, 0), the cubic's controls are (20, 40) and (40, 40).
  // The start comes from the sink's unrounded point, so rounding does not build up.
  s->ok &=
      PathBezierTo(s->path, ToFix(s->x + 2.0 / 3.0 * (cx - s->x), s->y + 2.0 / 3.0 * (cy - s->y)),
                   ToFix(tx + 2.0 / 3.0 * (cx - tx), ty + 2.0 / 3.0 * (cy - ty)), ToFix(tx, ty));
  s->x = tx;
  s->y = ty;
  return s->ok ? 0 : 1;
}

// Null with the last error set.
CachedOutline* LoadOutline(Font* font, HGLYPH hg) {
  FT_Face face = font->face;
  // Loaded without hinting, whereas RenderGlyph hints for monochrome, so outline and bitmap of one
  // glyph can differ slightly.
  if (FT_Load_Glyph(face, hg, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  FT_GlyphSlot slot = face->glyph;
  if ((font->fo.flFontType & FO_SIM_BOLD) != 0) {
    const FT_Pos strength = static_cast<FT_Pos>(font->em) * 64 / kBoldDivisor;
    FT_Outline_EmboldenXY(&slot->outline, strength, 0);
  }
  auto outline = std::make_unique<CachedOutline>();
  outline->path = CreatePath();
  if (outline->path == nullptr) return nullptr;
  OutlineSink sink;
  sink.path = outline->path;
  // The two zeros are FreeType's shift and delta: coordinates reach the sink unchanged.
  const FT_Outline_Funcs funcs{SinkMove, SinkLine, SinkConic, SinkCubic, 0, 0};
  // An outline without contours starts no figure, so there is nothing to close and the empty path
  // is a valid result.
  if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) != 0 || !sink.ok ||
      (sink.open && !PathCloseFigure(sink.path))) {
    SetLastError(sink.ok ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  FT_BBox box;
  // The control box also takes in off-curve control points, so it can be larger than the ink
  // itself.
  FT_Outline_Get_CBox(&slot->outline, &box);
  GLYPHDATA& d = outline->data;
  d.gdf.ppo = outline->path;
  d.hg = hg;
  d.fxD = static_cast<FIX>(std::clamp<FT_Pos>(slot->advance.x / 4, INT32_MIN, INT32_MAX));
  auto pixels = [](FT_Pos v) {
    return static_cast<LONG>(std::clamp<FT_Pos>(v / 64, -(1 << 27), 1 << 27));
  };
  d.rclInk = {pixels(box.xMin), -pixels(box.yMax), pixels(box.xMax), -pixels(box.yMin)};
  d.fxA = d.rclInk.left * 16;
  d.fxAB = d.rclInk.right * 16;
  d.fxInkTop = -d.rclInk.top * 16;
  d.fxInkBottom = -d.rclInk.bottom * 16;
  return outline.release();
}

// A failure is not cached: the next request for that glyph tries again.
CachedGlyph* FindOrRender(Font* font, HGLYPH hg) {
  auto it = font->glyphs.find(hg);
  if (it != font->glyphs.end()) return it->second.get();
  std::unique_ptr<CachedGlyph> glyph(RenderGlyph(font, hg));
  if (glyph == nullptr) return nullptr;
  return font->glyphs.emplace(hg, std::move(glyph)).first->second.get();
}

}  // namespace

// Until the font is registered the unique_ptr owns it, so an early return releases whatever was
// opened. Such failures set ERROR_INVALID_PARAMETER; the reason goes to *error when given.
FONTOBJ* RealizeFont(HDEV hdev, const FontRequest& request, std::string* error) {
  auto fail = [&](const std::string& why) -> FONTOBJ* {
    if (error != nullptr) *error = why;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  };
  if (request.em_pixels < 1 || request.em_pixels > kMaxEmPixels)
    return fail("em size " + std::to_string(request.em_pixels) + " outside 1.." +
                std::to_string(kMaxEmPixels));
  const XFORML& m = request.xform;
  const double det = static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21;
  // A NaN or infinite entry makes det non-finite, and a determinant near zero would flatten the
  // glyphs to a line or point.
  if (!std::isfinite(det) || std::fabs(det) < 1e-6 || std::fabs(m.eM11) > 1000 ||
      std::fabs(m.eM12) > 1000 || std::fabs(m.eM21) > 1000 || std::fabs(m.eM22) > 1000)
    return fail("font transform not usable");
  std::optional<FontFace> found = FindFontFace(request.family, request.bold, request.italic);
  if (!found) return fail("no font \"" + request.family + "\"");

  auto font = std::make_unique<Font>();
  font->em = request.em_pixels;
  font->overrides = request.overrides;
  font->xform = {m.eM11, m.eM12, m.eM21, m.eM22, 0.0f, 0.0f};
  // Each font has a library of its own, so work on different fonts shares no FreeType object.
  if (FT_Init_FreeType(&font->lib) != 0) return fail("FreeType could not start");
  if (FT_New_Face(font->lib, found->host_path.c_str(), found->face_index, &font->face) != 0)
    return fail(found->host_path + ": FreeType refuses the font");
  if (FT_Set_Pixel_Sizes(font->face, request.em_pixels, request.em_pixels) != 0)
    return fail(found->host_path + ": FreeType cannot size the font");
  FLONG sims = 0;
  // Simulates only what the found face lacks: a bold italic request answered by the upright
  // regular face sets both flags.
  if (request.bold && !found->bold) sims |= FO_SIM_BOLD;
  if (request.italic && !found->italic) sims |= FO_SIM_ITALIC;
  font->fo.flFontType = FO_TYPE_TRUETYPE | sims;
  // Reads flFontType for the slant, so the flags must be set by now.
  FT_Matrix matrix = FtMatrix(*font);
  FT_Set_Transform(font->face, &matrix, nullptr);

  // The face's place in the index names it.
  std::shared_ptr<const FontIndex> index = MachineFonts();
  // Numbers start at 1; 0 remains if the index was rebuilt since the lookup and no longer has the
  // face.
  ULONG face_number = 0;
  for (size_t i = 0; i < index->faces.size(); ++i) {
    if (index->faces[i].host_path == found->host_path &&
        index->faces[i].face_index == found->face_index)
      face_number = static_cast<ULONG>(i + 1);
  }
  font->fo.iFace = face_number;
  font->fo.iFile = face_number;
  font->fo.cxMax = static_cast<ULONG>(
      std::lround(std::fabs(font->face->size->metrics.max_advance / 64.0 * m.eM11)));
  BuildIfi(font.get());
  // Pixels per design unit: an em of 64 pixels over 2048 units gives 0.03125.
  const double scale = static_cast<double>(request.em_pixels) / font->face->units_per_EM;
  font->pxo = CreateXform({static_cast<FLOATL>(m.eM11 * scale), static_cast<FLOATL>(m.eM12 * scale),
                           static_cast<FLOATL>(m.eM21 * scale), static_cast<FLOATL>(m.eM22 * scale),
                           0.0f, 0.0f});
  if (font->pxo == nullptr) return fail("out of memory");

  // Holds what shapes the glyphs and metrics: face, size, transform, simulations and overrides.
  // Anything new that changes them belongs here too, or two different fonts on a device would
  // share an iUniq.
  const UniqKey key{found->host_path,
                    found->face_index,
                    request.em_pixels,
                    FloatBits(m.eM11),
                    FloatBits(m.eM12),
                    FloatBits(m.eM21),
                    FloatBits(m.eM22),
                    sims,
                    OverridesKey(request.overrides)};
  std::lock_guard<std::mutex> lock(g_mutex);
  // When the key is already there, its number is kept and the counter does not move.
  auto [it, added] = g_uniq[hdev].try_emplace(key, g_next_uniq);
  if (added) {
    ++g_next_uniq;
    // After 0xFFFFFFFF the counter wraps to 0, which is skipped.
    if (g_next_uniq == 0) g_next_uniq = 1;
  }
  font->fo.iUniq = it->second;
  // Taken before the move below; moving the unique_ptr leaves the Font, and so this address, in
  // place.
  FONTOBJ* pfo = &font->fo;
  g_fonts.emplace(pfo, std::move(font));
  return pfo;
}

bool DeleteFont(FONTOBJ* pfo) {
  // Declared outside the locked block so that the font is destroyed after the mutex is released.
  std::unique_ptr<Font> font;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_fonts.find(pfo);
    if (it == g_fonts.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    font = std::move(it->second);
    g_fonts.erase(it);
  }
  return true;
}

// Live fonts keep their iUniq. The counter is not set back, so fonts realized for this handle
// later get new numbers.
void ForgetDeviceFonts(HDEV hdev) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_uniq.erase(hdev);
}

bool QueryFontLayout(FONTOBJ* pfo, FontLayout* out) {
  Font* font = FindFont(pfo);
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The sized face's own metrics, without the transform. FreeType's descender is negative below
  // the baseline: -192 becomes 3.0 pixels.
  const FT_Size_Metrics& m = font->face->size->metrics;
  out->xform = font->xform;
  out->fixed_pitch = FT_IS_FIXED_WIDTH(font->face);
  out->ascender = m.ascender / 64.0;
  out->descender = -m.descender / 64.0;
  out->line_height = m.height / 64.0;
  out->glyph_count = static_cast<ULONG>(std::max<FT_Long>(font->face->num_glyphs, 0));
  return true;
}

bool MapCharacters(FONTOBJ* pfo, std::u16string_view text, std::vector<HGLYPH>* out) {
  Font* font = FindFont(pfo);
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  out->clear();
  out->reserve(text.size());
  for (char16_t c : text) {
    // Each UTF-16 unit yields one glyph, so out lines up with text; a surrogate pair gives two of
    // glyph 0, the missing glyph.
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    out->push_back(surrogate ? 0 : FT_Get_Char_Index(font->face, c));
  }
  return true;
}

bool GlyphAdvance(FONTOBJ* pfo, HGLYPH hg, POINTL* advance) {
  Font* font = FindFont(pfo);
  if (font == nullptr || hg >= static_cast<HGLYPH>(font->face->num_glyphs)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The advance comes from the rendered glyph, so one that cannot be rendered has none. The bitmap
  // stays cached for a later FONTOBJ_cGetGlyphs.
  CachedGlyph* glyph = FindOrRender(font, hg);
  if (glyph == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *advance = glyph->advance;
  return true;
}

namespace test {
size_t LiveFontCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_fonts.size();
}

// Counts devices not yet forgotten, even when their fonts are all deleted.
size_t DevicesWithFontNumbers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_uniq.size();
}
}  // namespace test

}  // namespace platform::gdi

using platform::gdi::Font;

extern "C" {

// The block belongs to the font and lasts until DeleteFont.
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  Font* font = platform::gdi::FindFont(pfo);
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<IFIMETRICS*>(font->ifi.data());
}

// Maps design units to device pixels; the font keeps ownership.
XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  Font* font = platform::gdi::FindFont(pfo);
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return font->pxo;
}

// Serves one glyph a call and answers 1, or 0 with the last error set. The pointer stored is to
// the font's cached GLYPHDATA, not a copy.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  Font* font = platform::gdi::FindFont(pfo);
  if (font == nullptr || (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ) || cGlyph != 1 ||
      phg == nullptr || ppvGlyph == nullptr ||
      *phg >= static_cast<HGLYPH>(font->face->num_glyphs)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A C++ exception must not pass through this C interface to the driver.
  try {
    if (iMode == FO_PATHOBJ) {
      auto it = font->outlines.find(*phg);
      if (it == font->outlines.end()) {
        std::unique_ptr<platform::gdi::CachedOutline> outline(
            platform::gdi::LoadOutline(font, *phg));
        // LoadOutline has set the last error, unlike FindOrRender below.
        if (outline == nullptr) return 0;
        it = font->outlines.emplace(*phg, std::move(outline)).first;
      }
      *ppvGlyph = &it->second->data;
      return 1;
    }
    platform::gdi::CachedGlyph* glyph = platform::gdi::FindOrRender(font, *phg);
    if (glyph == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    *ppvGlyph = &glyph->data;
    return 1;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

}  // extern "C"
