// Fonts and text of a device context: faces resolved in the machine's Fonts
// folder, metrics and widths from the realized font, text drawn with
// EngTextOut.
//
// A face the folder does not have goes through the substitution table
// (system faces onto DejaVu); any other unknown face becomes DejaVu Sans,
// as a font mapper always finds something. Sizes: a negative lfHeight is
// the em in pixels, a positive one the cell height (ascent + descent), 0
// the default of 11 pixels (8 points at 96 dots an inch). lfEscapement
// turns the text counterclockwise in tenths of a degree.
#include "platform/gdi/dc_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/path.h"
#include "platform/gdi/string_object.h"
#include "platform/gdi/text_draw.h"
#include "platform/gdi/xform.h"

namespace platform::gdi {
namespace {

// Turns the font selected in a context into a realized engine font, then measures and draws text
// with it. ResolveFamily picks a family, ContextFont works out the size and turn, and Realize
// hands out a font from a cache shared by all contexts, guarded by a mutex and counted by users.
// The context holds that font until DropContextFont gives it back, which a change of scale must
// trigger. FontMetrics, TextWidth and DrawTextRun work in device pixels; the exported calls
// convert to and from logical units around them.
constexpr ULONG kDefaultEm = 11;

// One row of the table ResolveFamily scans, without regard to case, once the folder has turned out
// not to have the face itself.
struct Substitute {
  const char* face;
  const char* family;
};
// System faces onto the machine's fonts.
constexpr Substitute kSubstitutes[] = {
    {"", "DejaVu Sans"},
    {"MS Shell Dlg", "DejaVu Sans"},
    {"MS Shell Dlg 2", "DejaVu Sans"},
    {"MS Sans Serif", "DejaVu Sans"},
    {"Microsoft Sans Serif", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Segoe UI", "DejaVu Sans"},
    {"Arial", "DejaVu Sans"},
    {"System", "DejaVu Sans"},
    {"MS UI Gothic", "DejaVu Sans"},
    {"Courier New", "DejaVu Sans Mono"},
    {"Courier", "DejaVu Sans Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
    {"Times New Roman", "DejaVu Serif"},
};
constexpr char kFallbackFamily[] = "DejaVu Sans";

// The loop is bounded by LF_FACESIZE as well as the terminator, so a name that fills the whole
// array is not read past its end. Units outside ASCII become '?', which no table row contains.
std::string Ascii(const WCHAR* face) {
  std::string out;
  for (size_t i = 0; i < LF_FACESIZE && face[i] != 0; ++i)
    out.push_back(face[i] < 0x80 ? static_cast<char>(face[i]) : '?');
  return out;
}

bool SameAscii(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  // The casts matter: tolower is undefined for negative char values.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Realized fonts are shared by the contexts that use the same face, size
// and turn (painting a dialog makes a context a control), and a few unused
// ones are kept for the next context.
constexpr size_t kIdleFontsKept = 16;

// What makes two requests the same font. Weight counts only as bold or not, and underline and
// strike-out are absent because DrawTextRun draws them as bars. The folder's root is included, so
// fonts from different folders stay apart. Tie returns references into the key and orders the map.
struct FontKey {
  std::string root;
  std::string family;
  bool bold;
  bool italic;
  ULONG em;
  FLOATL m[4];
  auto Tie() const { return std::tie(root, family, bold, italic, em, m[0], m[1], m[2], m[3]); }
  bool operator<(const FontKey& o) const { return Tie() < o.Tie(); }
};

// A cached font and the number of holders. At zero users it stays in the map as idle until
// TrimIdle removes it; last_use is stamped when the font is handed out, not when it is given back.
struct SharedFont {
  FONTOBJ* font = nullptr;
  int users = 0;
  uint64_t last_use = 0;
};

// The mutex covers the map, the counts in it and the clock. TrimIdle takes no lock itself, so its
// callers hold it.
struct FontCache {
  std::mutex mu;
  std::map<FontKey, SharedFont> fonts;
  uint64_t clock = 0;
};

FontCache& Cache() {
  // Allocated once and not destroyed at exit, so contexts released during static destruction still
  // find it.
  static auto* cache = new FontCache;
  return *cache;
}

// Deletes the unused fonts past `keep`, least recently used first.
void TrimIdle(FontCache& c, size_t keep) {
  std::vector<std::map<FontKey, SharedFont>::iterator> idle;
  for (auto it = c.fonts.begin(); it != c.fonts.end(); ++it)
    if (it->second.users == 0) idle.push_back(it);
  if (idle.size() <= keep) return;
  std::sort(idle.begin(), idle.end(),
            [](const auto& a, const auto& b) { return a->second.last_use < b->second.last_use; });
  // Stops with `keep` entries left: 18 idle and keep 16 delete the entries at 0 and 1, the oldest.
  // Erasing from a std::map leaves the other collected iterators valid.
  for (size_t i = 0; i + keep < idle.size(); ++i) {
    DeleteFont(idle[i]->second.font);
    c.fonts.erase(idle[i]);
  }
}

// Finds or makes the font for a request and counts one more user; each non-null result needs one
// Unrealize. The lock is held while the font is made, so two threads asking for the same key
// cannot both create it.
FONTOBJ* Realize(const FontRequest& request) {
  const FontKey key{
      MachineFonts()->root,
      request.family,
      request.bold,
      request.italic,
      request.em_pixels,
      {request.xform.eM11, request.xform.eM12, request.xform.eM21, request.xform.eM22}};
  FontCache& c = Cache();
  std::lock_guard<std::mutex> lock(c.mu);
  // operator[] inserts an empty entry when the key is new, and a null font marks it as still to be
  // made.
  SharedFont& shared = c.fonts[key];
  if (shared.font == nullptr) {
    std::string error;
    shared.font = RealizeFont(nullptr, request, &error);
    if (shared.font == nullptr) {
      // Without this the empty entry would stay among the idle ones with a null font, and TrimIdle
      // would pass that null to DeleteFont.
      c.fonts.erase(key);
      return nullptr;
    }
  }
  ++shared.users;
  shared.last_use = ++c.clock;
  return shared.font;
}

// Gives back one use. Holders keep only the pointer, so the entry is found by a search through the
// map. The font may be deleted before this returns if too many are idle, so the caller must not
// touch it afterwards.
void Unrealize(FONTOBJ* font) {
  FontCache& c = Cache();
  std::lock_guard<std::mutex> lock(c.mu);
  for (auto& [key, shared] : c.fonts) {
    if (shared.font == font && shared.users > 0) {
      --shared.users;
      break;
    }
  }
  TrimIdle(c, kIdleFontsKept);
}

// Lets a unique_ptr hold a font from Realize and give the use back on whichever path leaves the
// scope.
struct Unrealizer {
  void operator()(FONTOBJ* f) const { Unrealize(f); }
};

}  // namespace

// A face the folder has wins over the table: Arial stays Arial where it is installed and becomes
// DejaVu Sans elsewhere. The result is only a name; ContextFont still checks that the folder has
// it.
std::string ResolveFamily(const LOGFONTW& lf) {
  const std::string face = Ascii(lf.lfFaceName);
  const bool bold = lf.lfWeight >= 600, italic = lf.lfItalic != 0;
  if (!face.empty() && FindFontFace(face, bold, italic)) return face;
  for (const Substitute& s : kSubstitutes)
    if (SameAscii(face, s.face)) return s.family;
  return kFallbackFamily;
}

// Returns the context's font, realizing it when none is held or the selected LOGFONTW differs. The
// use belongs to the context: callers must not give it back, and the pointer holds only until the
// next DropContextFont.
FONTOBJ* ContextFont(DcRecord* dc) {
  const LOGFONTW& lf = dc->st.font->font;
  // A byte comparison of the whole structure, including what follows the name's terminator; a
  // difference there costs a new lookup, not a wrong font. It does not see the mapping, so changes
  // of extents drop the font explicitly.
  if (dc->font_valid && std::memcmp(&dc->font_for, &lf, sizeof lf) == 0) return dc->font;
  // Giving the old font back first also clears the fields, so a failure further down leaves the
  // context with no font rather than a stale one.
  DropContextFont(dc);
  FontRequest request;
  request.family = ResolveFamily(lf);
  request.bold = lf.lfWeight >= 600;
  request.italic = lf.lfItalic != 0;
  if (!FindFontFace(request.family, false, false)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  ULONG em = kDefaultEm;
  // The height is in logical units.
  LONG height = lf.lfHeight;
  if (height != 0 && !IdentityMapping(dc)) {
    // At least 1, since a height scaled down to 0 would select the default size. The sign is put
    // back because it chooses between em and cell height: -100 in MM_LOMETRIC is 37.8 pixels and
    // becomes -38.
    const LONG device = std::max<LONG>(1, DeviceHeight(dc, height));
    height = height < 0 ? -device : device;
  }
  if (height < 0) {
    // Widened before the negation, which would overflow for the smallest LONG.
    em = static_cast<ULONG>(std::min<int64_t>(-static_cast<int64_t>(height), kMaxEmPixels));
  } else if (height > 0) {
    // A cell height: the em that makes ascent and descent add up to it.
    request.em_pixels = static_cast<ULONG>(std::min<LONG>(height, kMaxEmPixels));
    // Realized only to read the face's design metrics; request.xform is not yet set, so the probe
    // is unturned. Its use ends with this block.
    std::unique_ptr<FONTOBJ, Unrealizer> probe(Realize(request));
    IFIMETRICS* ifi = probe ? FONTOBJ_pifi(probe.get()) : nullptr;
    if (ifi == nullptr) return nullptr;
    // The em follows from the cell's share of the design units: for height 20, 2048 units an em
    // and a cell of 2400, 20 * 2048 / 2400 is 17.07, so the em is 17.
    const double cell = ifi->fwdWinAscender + ifi->fwdWinDescender;
    em = static_cast<ULONG>(
        std::max(1L, std::lround(height * static_cast<double>(ifi->fwdUnitsPerEm) / cell)));
  }
  request.em_pixels = std::max<ULONG>(1, std::min(em, kMaxEmPixels));
  // Whole turns leave the matrix at its default, so 3600 shares the cached font of 0.
  if (lf.lfEscapement % 3600 != 0) {
    request.xform = RotationXform(lf.lfEscapement / 10.0);
  }
  dc->font = Realize(request);
  if (dc->font == nullptr) return nullptr;
  // FontMetrics and the bars in DrawTextRun scale by this em, so it must belong to the font just
  // stored.
  dc->font_em = request.em_pixels;
  dc->font_for = lf;
  dc->font_valid = true;
  return dc->font;
}

// Clearing the pointer makes a second call harmless: the use is given back once.
void DropContextFont(DcRecord* dc) {
  if (dc->font != nullptr) Unrealize(dc->font);
  dc->font = nullptr;
  dc->font_valid = false;
}

// Fills the metrics in device pixels. ContextFont has to run first, since it sets the font_em that
// the scale is built on.
bool FontMetrics(DcRecord* dc, TEXTMETRICW* out) {
  FONTOBJ* font = ContextFont(dc);
  IFIMETRICS* ifi = font != nullptr ? FONTOBJ_pifi(font) : nullptr;
  FontLayout layout;
  if (ifi == nullptr || !QueryFontLayout(font, &layout)) return false;
  const double scale = static_cast<double>(dc->font_em) / std::max<FWORD>(1, ifi->fwdUnitsPerEm);
  auto px = [&](double units) { return static_cast<LONG>(std::lround(units * scale)); };
  *out = {};
  out->tmAscent = px(ifi->fwdWinAscender);
  out->tmDescent = px(ifi->fwdWinDescender);
  // Summed from the rounded parts, so height equals ascent plus descent exactly. With an em of 11,
  // 2048 units, ascent 1901 and descent 483, the parts are 10 and 3, the height 13 and the
  // internal leading 2.
  out->tmHeight = out->tmAscent + out->tmDescent;
  out->tmInternalLeading = out->tmHeight - static_cast<LONG>(dc->font_em);
  // The line gap the face asks for beyond its cell.
  const double gap = ifi->fwdMacLineGap - ((ifi->fwdWinAscender + ifi->fwdWinDescender) -
                                           (ifi->fwdMacAscender - ifi->fwdMacDescender));
  // The gap turns negative when the Win cell is already taller than the Mac ascent, descent and
  // line gap together; it then counts as 0.
  out->tmExternalLeading = std::max<LONG>(0, px(gap));
  out->tmAveCharWidth = px(ifi->fwdAveCharWidth);
  out->tmMaxCharWidth = px(ifi->fwdMaxCharInc);
  // The same threshold of 600 that ContextFont uses for bold, so the weight reported is that of
  // the face requested, not the caller's number.
  out->tmWeight = dc->st.font->font.lfWeight >= 600 ? 700 : 400;
  out->tmDigitizedAspectX = 96;
  out->tmDigitizedAspectY = 96;
  out->tmFirstChar = 0x20;
  out->tmLastChar = 0xFFFC;
  out->tmDefaultChar = 0x1F;
  out->tmBreakChar = 0x20;
  out->tmItalic = dc->st.font->font.lfItalic != 0 ? 1 : 0;
  out->tmUnderlined = dc->st.font->font.lfUnderline != 0 ? 1 : 0;
  out->tmStruckOut = dc->st.font->font.lfStrikeOut != 0 ? 1 : 0;
  // TMPF_FIXED_PITCH set means a variable pitch.
  out->tmPitchAndFamily = static_cast<BYTE>((layout.fixed_pitch ? 0 : 1) | 0x02 | 0x04);
  out->tmCharSet = 0;  // ANSI_CHARSET
  return true;
}

// Measures the advance of a run in device pixels; *width is written only on success.
bool TextWidth(DcRecord* dc, std::u16string_view text, LONG* width) {
  FONTOBJ* font = ContextFont(dc);
  if (font == nullptr) return false;
  std::vector<HGLYPH> glyphs;
  if (!MapCharacters(font, text, &glyphs)) return false;
  int64_t sum = 0;  // 26.6 along the text's direction
  for (HGLYPH g : glyphs) {
    POINTL advance{};
    if (!GlyphAdvance(font, g, &advance)) return false;
    // The length of the advance vector, so turned text measures along its own direction. Fractions
    // are kept until the end: three advances of 410/64 sum to 1230 and give 19 pixels, where
    // rounding each one first would give 18.
    sum += static_cast<int64_t>(std::lround(std::hypot(advance.x, advance.y)));
  }
  *width = static_cast<LONG>((sum + 32) >> 6);
  return true;
}

namespace {

// The text's direction and its down direction on the surface.
void Axes(FONTOBJ* font, double* ux, double* uy, double* dx, double* dy) {
  FontLayout layout;
  QueryFontLayout(font, &layout);
  const XFORML& m = layout.xform;
  // Scales the matrix's first row to length 1; the floor prevents a division by zero. Down is that
  // direction turned a quarter: level text has (1, 0) and (0, 1), text running up the surface (0,
  // -1) and (1, 0).
  const double n = std::max(1e-9, static_cast<double>(std::hypot(m.eM11, m.eM12)));
  *ux = m.eM11 / n;
  *uy = m.eM12 / n;
  *dx = -*uy;
  *dy = *ux;
}

}  // namespace

namespace {

// Inside BeginPath and EndPath text draws nothing: the outlines of its
// glyphs, placed where they would be drawn, join the context's path.
bool AddGlyphOutlines(DcRecord* dc, FONTOBJ* font, STROBJ* str) {
  STROBJ_vEnumStart(str);
  bool more = true;
  while (more) {
    ULONG count = 0;
    GLYPHPOS* glyphs = nullptr;
    // A false result marks the last batch, which still carries glyphs, so the loop body handles it
    // before leaving.
    more = STROBJ_bEnum(str, &count, &glyphs) != FALSE;
    for (ULONG i = 0; i < count && glyphs != nullptr; ++i) {
      HGLYPH hg = glyphs[i].hg;
      GLYPHDATA* data = nullptr;
      if (FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &hg, reinterpret_cast<void**>(&data)) != 1 ||
          data == nullptr)
        return false;
      const std::vector<PathFigure>* figures = PathFigures(data->gdf.ppo);
      if (figures == nullptr) return false;
      // Glyph positions are whole pixels and outlines are 28.4 fixed point, so pixel 5 becomes 80.
      const FIX dx = glyphs[i].ptl.x * 16, dy = glyphs[i].ptl.y * 16;
      auto at = [&](POINTFIX p) { return POINTFIX{p.x + dx, p.y + dy}; };
      for (const PathFigure& f : *figures) {
        if (f.points.empty()) continue;
        bool ok = PathMoveTo(dc->path, at(f.points[0]));
        for (size_t k = 1; ok && k < f.points.size(); ++k) {
          // Three flagged points in a row form one cubic curve from the current point. With points
          // 1 to 3 flagged, k = 1 takes all three, and the added 2 plus the loop's own step go on
          // at 4. A flagged point without two more after it is joined by a line.
          if (f.bezier[k] && k + 2 < f.points.size() && f.bezier[k + 1] && f.bezier[k + 2]) {
            ok = PathBezierTo(dc->path, at(f.points[k]), at(f.points[k + 1]), at(f.points[k + 2]));
            k += 2;
          } else {
            ok = PathLineTo(dc->path, at(f.points[k]));
          }
        }
        if (ok && f.closed) ok = PathCloseFigure(dc->path);
        if (!ok) return false;
      }
    }
  }
  return true;
}

}  // namespace

bool DrawTextRun(DcRecord* dc, std::u16string_view text, POINT at, UINT align, const RECT* clip_to,
                 const RECT* opaque, const int* dx) {
  // FontMetrics asks for the font again but finds it still valid, so this pointer stays good for
  // the rest of the call.
  FONTOBJ* font = ContextFont(dc);
  TEXTMETRICW tm;
  if (font == nullptr || !FontMetrics(dc, &tm)) return false;
  LONG width = 0;
  if (dx != nullptr) {
    // The caller's widths replace the measured ones; dx must hold one entry for each UTF-16 unit
    // of the text.
    for (size_t i = 0; i < text.size(); ++i) width += dx[i];
  } else if (!TextWidth(dc, text, &width)) {
    return false;
  }
  double ux, uy, downx, downy;
  Axes(font, &ux, &uy, &downx, &downy);
  // From the reference point to the baseline's start.
  double along = 0, down = 0;
  // TA_CENTER contains the bit of TA_RIGHT, so it is tested first and against its full mask.
  // TA_BASELINE and TA_BOTTOM below are related in the same way.
  if ((align & TA_CENTER) == TA_CENTER) {
    along = -width / 2.0;
  } else if (align & TA_RIGHT) {
    along = -width;
  }
  if ((align & TA_BASELINE) == TA_BASELINE) {
    down = 0;
  } else if (align & TA_BOTTOM) {
    down = -tm.tmDescent;
  } else {
    down = tm.tmAscent;
  }
  // For level text at y 100 with ascent 10 and descent 3, top alignment puts the baseline at 110
  // and bottom alignment at 97.
  const double bx = at.x + along * ux + down * downx, by = at.y + along * uy + down * downy;
  // Glyph by glyph when the caller gives the widths; else one string. Each
  // piece's string object goes to `use`, which answers whether to go on.
  auto each_string = [&](auto&& use) {
    const size_t pieces = dx != nullptr ? text.size() : 1;
    double pen = 0;
    for (size_t i = 0; i < pieces; ++i) {
      std::u16string_view piece = dx != nullptr ? text.substr(i, 1) : text;
      // Computed from the running total and rounded anew for each piece, so rounding errors do not
      // add up along turned text. The context's origin is added here, which makes these surface
      // coordinates.
      const POINTL origin{static_cast<LONG>(std::lround(bx + pen * ux)) + dc->origin.x,
                          static_cast<LONG>(std::lround(by + pen * uy)) + dc->origin.y};
      if (dx != nullptr) pen += dx[i];
      std::string error;
      std::unique_ptr<STROBJ, bool (*)(STROBJ*)> str(CreateString(font, piece, origin, {}, &error),
                                                     DeleteString);
      if (!str || !use(str.get(), piece)) return false;
    }
    return true;
  };
  // Leaves before the target is locked: in an open path there is no clipping, background,
  // underline or strike-out, only outlines.
  if (dc->path_open)
    return each_string(
        [&](STROBJ* str, std::u16string_view) { return AddGlyphOutlines(dc, font, str); });
  Region region = DrawRegion(dc);
  if (clip_to != nullptr)
    region = region.Intersect(Region::FromRect(
        ToSurface(dc, clip_to->left, clip_to->top, clip_to->right, clip_to->bottom)));
  LockedTarget so(dc);
  ScopedClip clip(region);
  EngineBrush fore, back;
  if (so.get() == nullptr || clip.get() == nullptr || !SolidBrush(dc, dc->st.text, &fore) ||
      !SolidBrush(dc, dc->st.bk, &back))
    return false;
  if (opaque != nullptr) {
    RECTL box = ToSurface(dc, opaque->left, opaque->top, opaque->right, opaque->bottom);
    // An empty rectangle is skipped rather than treated as a failure, and the text is still drawn.
    if (box.left < box.right && box.top < box.bottom &&
        !EngBitBlt(so.get(), nullptr, nullptr, clip.get(), nullptr, &box, nullptr, nullptr,
                   back.brush, nullptr, 0xF0F0))
      return false;
  }
  // The low byte is the mix for the foreground, the next one for the background.
  const MIX mix = R2_COPYPEN | (R2_COPYPEN << 8);
  const bool painted = each_string([&](STROBJ* str, std::u16string_view piece) {
    RECTL background = str->rclBkGround;
    // When an opaque rectangle was given, it serves as the background, and the string's own is not
    // filled even in OPAQUE mode.
    const bool fill_back = dc->st.bk_mode == OPAQUE && opaque == nullptr && !piece.empty();
    return EngTextOut(so.get(), str, font, clip.get(), nullptr, fill_back ? &background : nullptr,
                      fore.brush, fill_back ? back.brush : nullptr, nullptr, mix) != FALSE;
  });
  if (!painted) return false;
  // Underline and strike-out as lines along the baseline (level text).
  const LOGFONTW& lf = dc->st.font->font;
  if ((lf.lfUnderline || lf.lfStrikeOut) && uy == 0) {
    // One fourteenth of the em, at least a pixel: an em of 11 gives 1, one of 28 gives 2.
    const LONG thick = std::max<LONG>(1, std::lround(dc->font_em / 14.0));
    const LONG x0 = static_cast<LONG>(std::lround(bx)) + dc->origin.x;
    const LONG base = static_cast<LONG>(std::lround(by)) + dc->origin.y;
    auto bar = [&](LONG top) {
      RECTL r{x0, top, x0 + width, top + thick};
      return EngBitBlt(so.get(), nullptr, nullptr, clip.get(), nullptr, &r, nullptr, nullptr,
                       fore.brush, nullptr, 0xF0F0) != FALSE;
    };
    if (lf.lfUnderline && !bar(base + 1)) return false;
    // A third of the ascent above the baseline, so 3 pixels up for an ascent of 10.
    if (lf.lfStrikeOut && !bar(base - tm.tmAscent / 3)) return false;
  }
  return true;
}

namespace test {
// Deletes the idle fonts; those a context still holds stay in the cache.
void DropFontCache() {
  FontCache& c = Cache();
  std::lock_guard<std::mutex> lock(c.mu);
  TrimIdle(c, 0);
}
}  // namespace test

}  // namespace platform::gdi

using platform::gdi::LookupDc;

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* out) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || out == nullptr) return FALSE;
  if (!platform::gdi::FontMetrics(dc, out)) return FALSE;
  if (!platform::gdi::IdentityMapping(dc)) {
    // Each value is converted and rounded on its own, so the logical height can differ from ascent
    // plus descent: in MM_LOMETRIC pixel heights of 1 and 1 become 3 and 3, but 2 becomes 5.
    for (LONG* h : {&out->tmHeight, &out->tmAscent, &out->tmDescent, &out->tmInternalLeading,
                    &out->tmExternalLeading})
      *h = platform::gdi::LogicalHeight(dc, *h);
    for (LONG* w : {&out->tmAveCharWidth, &out->tmMaxCharWidth, &out->tmOverhang})
      *w = platform::gdi::LogicalWidth(dc, *w);
  }
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* out) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || out == nullptr || count < 0 || (count > 0 && text == nullptr)) {
    // With a null context LookupDc has already set the error for the handle, which must not be
    // overwritten.
    if (dc != nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TEXTMETRICW tm;
  LONG width = 0;
  if (!platform::gdi::FontMetrics(dc, &tm) ||
      !platform::gdi::TextWidth(dc, std::u16string_view(text, static_cast<size_t>(count)), &width))
    return FALSE;
  *out =
      SIZE{platform::gdi::LogicalWidth(dc, width), platform::gdi::LogicalHeight(dc, tm.tmHeight)};
  return TRUE;
}

// Writes last - first + 1 entries, so `out` must have room for that many.
BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* out) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || out == nullptr || last < first || last > 0xFFFF) {
    if (dc != nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FONTOBJ* font = platform::gdi::ContextFont(dc);
  if (font == nullptr) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    const char16_t unit = static_cast<char16_t>(c);
    std::vector<HGLYPH> glyphs;
    if (!platform::gdi::MapCharacters(font, std::u16string_view(&unit, 1), &glyphs)) return FALSE;
    HGLYPH g = glyphs[0];
    PVOID data = nullptr;
    if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &g, &data) != 1 || data == nullptr) return FALSE;
    const auto* gd = static_cast<const GLYPHDATA*>(data);
    // 28.4 distances along the baseline: ink from fxA to fxAB, advance fxD.
    const int a = static_cast<int>(std::lround(gd->fxA / 16.0));
    const int b = static_cast<int>(std::lround((gd->fxAB - gd->fxA) / 16.0));
    const int d = static_cast<int>(std::lround(gd->fxD / 16.0));
    // The middle width is unsigned, so a negative ink width is raised to 0 before the cast.
    const int ink = std::max(b, 0);
    // The third width is what remains of the advance, so the three add up to it exactly: a = 1,
    // ink = 6 and d = 8 leave 1. LogicalWidth returns sizes without a sign, so a negative left
    // bearing is converted by its size and negated again.
    out[c - first] =
        platform::gdi::IdentityMapping(dc)
            ? ABC{a, static_cast<UINT>(ink), d - a - ink}
            : ABC{a < 0 ? -platform::gdi::LogicalWidth(dc, -a) : platform::gdi::LogicalWidth(dc, a),
                  static_cast<UINT>(platform::gdi::LogicalWidth(dc, ink)),
                  platform::gdi::LogicalWidth(dc, d) - platform::gdi::LogicalWidth(dc, ink) -
                      (a < 0 ? -platform::gdi::LogicalWidth(dc, -a)
                             : platform::gdi::LogicalWidth(dc, a))};
  }
  return TRUE;
}

// Reports the resolved family, not the name the caller asked for. A null buffer asks for the size
// including the terminator, while a copy returns the characters without it: "DejaVu Sans" gives 12
// for null, and a count of 5 stores "Deja" and returns 4.
int GetTextFaceW(HDC hdc, int count, LPWSTR out) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  const std::string family = platform::gdi::ResolveFamily(dc->st.font->font);
  if (out == nullptr) return static_cast<int>(family.size()) + 1;
  if (count <= 0) return 0;
  const size_t n = std::min(family.size(), static_cast<size_t>(count - 1));
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<WCHAR>(family[i]);
  out[n] = 0;
  return static_cast<int>(n);
}

namespace {
// The common path of TextOutW and ExtTextOutW: checks, records, converts to device pixels, draws,
// then moves the current position.
BOOL TextCall(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
              const INT* dx, const char* call) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  if ((count > 0 && text == nullptr) || count > platform::gdi::kMaxStringGlyphs ||
      ((options & (ETO_OPAQUE | ETO_CLIPPED)) && rect == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string_view run(text != nullptr ? text : u"", count);
  // Recorded before the drawing and in the caller's own numbers, so a call that fails to draw is
  // listed too, and x and y appear even when TA_UPDATECP ignores them.
  platform::gdi::Record(dc, std::string(call) + " " + std::to_string(x) + " " + std::to_string(y) +
                                " " + std::to_string(count));
  if (dc->capturing && !run.empty()) dc->texts.emplace_back(run);
  POINT at{x, y};
  if (dc->st.align & TA_UPDATECP) at = dc->st.pos;
  // Positions, the rectangle and the caller's widths in device pixels.
  at = platform::gdi::ToDevice(dc, at.x, at.y);
  RECT box{};
  if (rect != nullptr) box = platform::gdi::ToDeviceRect(dc, *rect);
  std::vector<INT> widths;
  if (dx != nullptr) {
    widths.reserve(count);
    for (UINT i = 0; i < count; ++i) {
      const LONG w = platform::gdi::DeviceWidth(dc, dx[i]);
      // DeviceWidth drops the sign, so a negative width, which moves the pen back, gets it again
      // here.
      widths.push_back(dx[i] < 0 ? -w : w);
    }
  }
  const INT* device_dx = dx != nullptr ? widths.data() : nullptr;
  const bool ok = platform::gdi::DrawTextRun(dc, run, at, dc->st.align,
                                             (options & ETO_CLIPPED) ? &box : nullptr,
                                             (options & ETO_OPAQUE) ? &box : nullptr, device_dx);
  // The current position is in logical units. The caller's widths are therefore summed as given,
  // while a measured width is in pixels and has to be converted. A failed drawing leaves the
  // position alone.
  if (ok && (dc->st.align & TA_UPDATECP)) {
    LONG width = 0;
    if (dx != nullptr) {
      for (UINT i = 0; i < count; ++i) width += dx[i];
    } else {
      platform::gdi::TextWidth(dc, run, &width);
      width = platform::gdi::LogicalWidth(dc, width);
    }
    dc->st.pos.x += width;
  }
  return ok ? TRUE : FALSE;
}

}  // namespace

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
  return TextCall(hdc, x, y, options, rect, text, count, dx, "ExtTextOutW");
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  // Tested before the cast, which would turn -1 into 4294967295.
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TextCall(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr, "TextOutW");
}
