/*
 * Lays out a text in a font as positioned glyphs and hands them out in batches. CreateString
 * builds a String and registers it in g_strings under the address of its own STROBJ, which is the
 * handle callers get; the other entry points find the String again from that address, and
 * DeleteString ends its life. STROBJ_vEnumStart and STROBJ_bEnum share a cursor kept in the
 * String. g_mutex guards the map alone, so callers must not delete a string, or enumerate it twice
 * at once, while another thread is using it.
 */
#include "platform/gdi/string_object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/font_object.h"

namespace platform::gdi {
namespace {

// Positions stay where 28.4 coordinates still hold them.
constexpr double kMaxPosition = double{1 << 27};
// Below this a transform's part counts as none (float noise of a turn).
constexpr double kAxisEpsilon = 1e-6;

// The address of `so` is the map key, and so.pwszOrg and so.pgp point into `text` and `glyphs`, so
// the object must not move and neither container may change once CreateString has set them.
struct String {
  STROBJ so{};
  FONTOBJ* font = nullptr;
  std::u16string text;  // terminated, pwszOrg points here
  std::vector<GLYPHPOS> glyphs;
  ULONG batch = kDefaultStringBatch;
  size_t next = 0;  // the enumeration's next glyph
};

std::mutex g_mutex;
std::map<STROBJ*, std::unique_ptr<String>> g_strings;
// 0 stands for kDefaultStringBatch. Each string copies the value when it is created, so a change
// leaves existing strings alone.
std::atomic<ULONG> g_batch{0};

// Compares the address without reading through it, so an unknown or null pointer just yields null.
// The result outlives the lock and stays valid until DeleteString.
String* Find(STROBJ* pstro) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_strings.find(pstro);
  return it == g_strings.end() ? nullptr : it->second.get();
}

STROBJ* Refuse(std::string* error, const std::string& why, DWORD code = ERROR_INVALID_PARAMETER) {
  if (error != nullptr) *error = why;
  SetLastError(code);
  return nullptr;
}

struct PointD {
  double x = 0, y = 0;
};

// A vector of the font's space (y down) under its 2 x 2 transform.
PointD Map(const XFORML& m, double x, double y) {
  return PointD{x * m.eM11 + y * m.eM21, x * m.eM12 + y * m.eM22};
}

// The glyph's cell corners grow the box.
void GrowBox(const PointD& pos, const PointD& advance, const PointD& up, const PointD& down,
             double box[4]) {
  // Four corners: the pen and the pen plus advance, each shifted by ascender and descender, which
  // also covers turned text. Position (10, 20), advance (8, 0), up (0, -12) and down (0, 3) span
  // 10..18 by 8..23.
  for (const PointD& a : {PointD{}, advance}) {
    for (const PointD& c : {up, down}) {
      const double x = pos.x + a.x + c.x, y = pos.y + a.y + c.y;
      box[0] = std::min(box[0], x);
      box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x);
      box[3] = std::max(box[3], y);
    }
  }
}

// The flags and increment of a laid-out string.
void Accelerate(const FontLayout& layout, const StringOptions& options,
                const std::vector<PointD>& advances, String* s) {
  STROBJ& so = s->so;
  so.flAccel = SO_FLAG_DEFAULT_PLACEMENT;
  if (options.glyph_indices) so.flAccel |= SO_GLYPHINDEX_TEXTOUT;
  const PointD dir = options.vertical ? Map(layout.xform, 0, 1) : Map(layout.xform, 1, 0);
  const double sign = options.reversed ? -1 : 1;
  const bool along_x = std::fabs(dir.y) < kAxisEpsilon;
  const bool along_y = std::fabs(dir.x) < kAxisEpsilon;
  if (along_x) {
    so.flAccel |= SO_HORIZONTAL;
    // A transform that points backwards and the reversed option cancel out: -1 * -1 is positive,
    // and the flag stays clear.
    if (dir.x * sign < 0) so.flAccel |= SO_REVERSED;
  } else if (along_y) {
    so.flAccel |= SO_VERTICAL;
    if (dir.y * sign < 0) so.flAccel |= SO_REVERSED;
  }
  // Returning early leaves ulCharInc at its initial 0, meaning no constant increment.
  if (!layout.fixed_pitch || advances.empty() || (!along_x && !along_y)) return;
  // Every advance one whole number of pixels along the axis, none across.
  const double first = along_x ? advances[0].x : advances[0].y;
  for (const PointD& a : advances) {
    const double along = along_x ? a.x : a.y, across = along_x ? a.y : a.x;
    if (along != first || across != 0) return;
  }
  if (first != std::round(first) || first == 0) return;
  // The size only; SO_REVERSED carries the direction. Advances of 640/64 give 10, while 650/64 is
  // not whole and gives 0.
  so.ulCharInc = static_cast<ULONG>(std::fabs(first));
}

}  // namespace

// Nothing is registered until every check has passed, so a refusal simply frees the partial
// String. The font is kept as a bare pointer and is not owned.
STROBJ* CreateString(FONTOBJ* pfo, std::u16string_view text, POINTL origin,
                     const StringOptions& options, std::string* error) {
  FontLayout layout;
  if (!QueryFontLayout(pfo, &layout)) return Refuse(error, "not a font of the engine");
  if (text.size() > kMaxStringGlyphs) {
    return Refuse(error, "a text of more than " + std::to_string(kMaxStringGlyphs) + " units");
  }
  try {
    auto s = std::make_unique<String>();
    s->font = pfo;
    s->text = std::u16string(text);
    const ULONG batch = g_batch.load();
    s->batch = batch == 0 ? kDefaultStringBatch : batch;
    std::vector<HGLYPH> handles;
    if (options.glyph_indices) {
      // Each 16-bit unit is taken as a glyph index by itself, hence the range check below.
      handles.assign(text.begin(), text.end());
      for (HGLYPH hg : handles) {
        if (hg >= layout.glyph_count) {
          return Refuse(error, "glyph index " + std::to_string(hg) + " outside the font (it has " +
                                   std::to_string(layout.glyph_count) + ")");
        }
      }
    } else if (!MapCharacters(pfo, text, &handles)) {
      return Refuse(error, "not a font of the engine");
    }
    // Each glyph's cell spans its advance; the pen moves by that advance,
    // or, in a vertical string, by the line height.
    const PointD line = Map(layout.xform, 0, layout.line_height);
    std::vector<PointD> cells, steps;
    cells.reserve(handles.size());
    steps.reserve(handles.size());
    for (HGLYPH hg : handles) {
      POINTL a{};
      if (!GlyphAdvance(pfo, hg, &a)) {
        return Refuse(error, "glyph " + std::to_string(hg) + " cannot be rendered");
      }
      // Advances come in 64ths of a pixel: 672 becomes 10.5.
      cells.push_back(PointD{a.x / 64.0, a.y / 64.0});
      steps.push_back(options.vertical ? line : cells.back());
    }
    const PointD up = Map(layout.xform, 0, -layout.ascender);
    const PointD down = Map(layout.xform, 0, layout.descender);
    const double ox = origin.x, oy = origin.y;
    // Starting from the origin gives an empty text an empty rectangle there.
    double box[4] = {ox, oy, ox, oy};
    PointD pen{ox, oy};
    const double sign = options.reversed ? -1 : 1;
    s->glyphs.resize(handles.size());
    for (size_t i = 0; i < handles.size(); ++i) {
      const PointD step{steps[i].x * sign, steps[i].y * sign};
      // Reversed text steps before placing, so a glyph's cell ends where the pen stood: from x =
      // 100, advances 10 and 12 place glyphs at 90 and 78.
      if (options.reversed) pen = PointD{pen.x + step.x, pen.y + step.y};
      if (std::fabs(pen.x) > kMaxPosition || std::fabs(pen.y) > kMaxPosition) {
        return Refuse(error, "the text runs beyond the engine's coordinates");
      }
      GLYPHPOS& g = s->glyphs[i];
      g.hg = handles[i];
      g.pgdf = nullptr;
      // Only the stored position is rounded; the pen keeps its fraction so errors do not add up.
      // Advances of 10.5 from 0 give 0, 11, 21.
      g.ptl = POINTL{static_cast<LONG>(std::lround(pen.x)), static_cast<LONG>(std::lround(pen.y))};
      GrowBox(PointD{double(g.ptl.x), double(g.ptl.y)}, cells[i], up, down, box);
      if (!options.reversed) pen = PointD{pen.x + step.x, pen.y + step.y};
    }
    // A cell can reach past the limit though its pen did not; this must precede the casts to LONG
    // below.
    for (double v : box) {
      if (std::fabs(v) > kMaxPosition) {
        return Refuse(error, "the text runs beyond the engine's coordinates");
      }
    }
    STROBJ& so = s->so;
    so.cGlyphs = static_cast<ULONG>(s->glyphs.size());
    so.rclBkGround =
        RECTL{static_cast<LONG>(std::floor(box[0])), static_cast<LONG>(std::floor(box[1])),
              static_cast<LONG>(std::ceil(box[2])), static_cast<LONG>(std::ceil(box[3]))};
    so.pwszOrg = s->text.data();
    // Set only when one batch holds the whole string; otherwise null, and the glyphs must be
    // enumerated.
    so.pgp = so.cGlyphs > 0 && so.cGlyphs <= s->batch ? s->glyphs.data() : nullptr;
    Accelerate(layout, options, steps, s.get());
    // Taken before the move below, which leaves `s` null.
    STROBJ* out = &s->so;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_strings.emplace(out, std::move(s));
    return out;
  } catch (const std::bad_alloc&) {
    return Refuse(error, "out of memory", ERROR_NOT_ENOUGH_MEMORY);
  }
}

bool DeleteString(STROBJ* pstro) {
  // Declared before the lock, so the String is freed after the mutex is released.
  std::unique_ptr<String> s;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_strings.find(pstro);
  if (it == g_strings.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  s = std::move(it->second);
  g_strings.erase(it);
  return true;
}

// Gives all glyphs whatever the batch size, as a pointer borrowed until DeleteString. On failure
// `out` is untouched and no last error is set.
bool QueryString(STROBJ* pstro, StringLayout* out) {
  String* s = Find(pstro);
  if (s == nullptr) return false;
  out->font = s->font;
  out->glyphs = s->glyphs.data();
  out->count = static_cast<ULONG>(s->glyphs.size());
  return true;
}

namespace test {
void SetStringBatchGlyphs(ULONG glyphs) { g_batch.store(glyphs); }
size_t LiveStringCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_strings.size();
}
}  // namespace test

}  // namespace platform::gdi

extern "C" {

void STROBJ_vEnumStart(STROBJ* pstro) {
  platform::gdi::String* s = platform::gdi::Find(pstro);
  if (s != nullptr) s->next = 0;
}

// TRUE means more glyphs remain, so the last batch arrives with FALSE: 5 glyphs in batches of 2
// return 2 TRUE, 2 TRUE, 1 FALSE. Callers must therefore use *pc even on FALSE.
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
  platform::gdi::String* s = platform::gdi::Find(pstro);
  if (pc != nullptr) *pc = 0;
  if (ppgpos != nullptr) *ppgpos = nullptr;
  if (s == nullptr || pc == nullptr || ppgpos == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const size_t left = s->glyphs.size() - std::min(s->next, s->glyphs.size());
  const size_t n = std::min<size_t>(left, s->batch);
  *pc = static_cast<ULONG>(n);
  *ppgpos = n > 0 ? s->glyphs.data() + s->next : nullptr;
  s->next += n;
  return s->next < s->glyphs.size() ? TRUE : FALSE;
}

}  // extern "C"
