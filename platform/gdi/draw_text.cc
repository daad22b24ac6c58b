// DrawTextW: lines laid out in a rectangle (the rules are in dc_text.h).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/string_object.h"

namespace platform::gdi {
namespace {

constexpr std::u16string_view kEllipsis = u"...";
// Layout measures and DrawLine draws with tab steps derived from this one value.
constexpr int kTabChars = 8;

struct Line {
  std::u16string text;
  int prefix = -1;  // index of the underlined character, or -1
};

// Takes the prefix marks out of a text: "&&" is "&", "&x" underlines x.
Line StripPrefix(std::u16string_view in, bool prefixes) {
  Line out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (prefixes && in[i] == u'&') {
      if (i + 1 < in.size() && in[i + 1] == u'&') {
        out.text.push_back(u'&');
        ++i;
        continue;
      }
      // The index is taken before the marked character is appended, so it points at that character
      // in the stripped text: "a&b&&c" becomes "ab&c" with prefix 1. A later mark replaces an
      // earlier one, and a lone "&" at the end is dropped.
      if (i + 1 < in.size()) out.prefix = static_cast<int>(out.text.size());
      continue;
    }
    out.text.push_back(in[i]);
  }
  return out;
}

// Measures and splits text for one draw call under one set of format flags. Init must succeed
// first, as it loads the font metrics and the tab step that the rest depends on. A false return
// means that the font could not be measured.
class Layout {
 public:
  Layout(DcRecord* dc, UINT format) : dc_(dc), format_(format) {}

  bool Init() {
    if (!FontMetrics(dc_, &tm_)) return false;
    // Kept at 1 or more because Width divides by it.
    tab_ = std::max<LONG>(1, tm_.tmAveCharWidth * kTabChars);
    return true;
  }

  // The width of a line, tabs to their stops.
  bool Width(std::u16string_view text, LONG* width) {
    if (!(format_ & DT_EXPANDTABS)) return TextWidth(dc_, text, width);
    LONG x = 0;
    size_t start = 0;
    while (true) {
      const size_t tab = text.find(u'\t', start);
      LONG piece = 0;
      // With no tab left, tab is npos and substr clamps the oversized count to the end of the
      // text.
      if (!TextWidth(dc_, text.substr(start, tab - start), &piece)) return false;
      x += piece;
      if (tab == std::u16string_view::npos) break;
      // Moves to the next stop strictly past x: with a step of 48, x = 50 goes to 96, and x = 48,
      // already on a stop, goes to 96 too.
      x = (x / tab_ + 1) * tab_;
      start = tab + 1;
    }
    *width = x;
    return true;
  }

  // Splits the text into lines that fit `limit` pixels (word breaks).
  bool Lines(std::u16string_view text, LONG limit, std::vector<std::u16string>* out) {
    std::vector<std::u16string_view> hard;
    // A single line keeps its CR and LF characters in the text instead of splitting at them.
    if (format_ & DT_SINGLELINE) {
      hard.push_back(text);
    } else {
      size_t start = 0;
      while (true) {
        const size_t nl = text.find_first_of(u"\r\n", start);
        hard.push_back(text.substr(start, nl - start));
        if (nl == std::u16string_view::npos) break;
        // CR LF counts as one break, a lone CR or LF as one each. Text that ends in a break yields
        // a last empty line, which adds to the height.
        start = nl + ((text[nl] == u'\r' && nl + 1 < text.size() && text[nl + 1] == u'\n') ? 2 : 1);
      }
    }
    for (std::u16string_view line : hard) {
      if (!(format_ & DT_WORDBREAK) || (format_ & DT_SINGLELINE)) {
        out->emplace_back(line);
        continue;
      }
      if (!Break(line, limit, out)) return false;
    }
    return true;
  }

  // Shortens a line with "..." until it fits.
  bool Ellipsis(std::u16string* line, LONG limit) {
    LONG w = 0;
    if (!Width(*line, &w)) return false;
    if (w <= limit) return true;
    std::u16string base = *line;
    while (!base.empty()) {
      base.pop_back();
      std::u16string candidate = base + std::u16string(kEllipsis);
      if (!Width(candidate, &w)) return false;
      if (w <= limit) {
        *line = candidate;
        return true;
      }
    }
    *line = std::u16string(kEllipsis);
    return true;
  }

  const TEXTMETRICW& metrics() const { return tm_; }

 private:
  // Fills each line greedily, measuring from its start because a tab's width depends on what
  // precedes it. With room for five equal characters, "aa bb cc" grows to "aa bb", finds "aa bb
  // cc" too wide, pushes "aa bb" and goes on with "cc".
  bool Break(std::u16string_view line, LONG limit, std::vector<std::u16string>* out) {
    std::u16string current;
    size_t at = 0;
    // An empty line still takes up a row.
    if (line.empty()) out->emplace_back();
    while (at < line.size()) {
      // The next word with the spaces before it.
      size_t end = at;
      while (end < line.size() && line[end] == u' ') ++end;
      while (end < line.size() && line[end] != u' ') ++end;
      std::u16string candidate = current + std::u16string(line.substr(at, end - at));
      LONG w = 0;
      if (!Width(candidate, &w)) return false;
      // A word too wide by itself is kept whole on its own line and runs past the limit; it is not
      // split.
      if (w > limit && !current.empty()) {
        out->push_back(current);
        // The spaces at the break are dropped.
        size_t word = at;
        while (word < end && line[word] == u' ') ++word;
        current = std::u16string(line.substr(word, end - word));
      } else {
        current = candidate;
      }
      at = end;
    }
    // Nothing remains when the line ended in spaces that did not fit, and no blank row is added
    // for them.
    if (!current.empty()) out->push_back(current);
    return true;
  }

  DcRecord* dc_;
  UINT format_;
  TEXTMETRICW tm_{};
  LONG tab_ = 1;
};

// Draws a line whose tabs go to their stops.
bool DrawLine(DcRecord* dc, Layout* layout, UINT format, const std::u16string& text, POINT at,
              const RECT* clip) {
  if (!(format & DT_EXPANDTABS) || text.find(u'\t') == std::u16string::npos)
    return DrawTextRun(dc, text, at, TA_LEFT | TA_TOP, clip, nullptr, nullptr);
  size_t start = 0;
  LONG x = 0;
  // Must equal the step Layout::Init computes, or the pieces would land elsewhere than Width
  // measured, and centred lines and underlines would be out of place.
  const LONG tab = std::max<LONG>(1, layout->metrics().tmAveCharWidth * kTabChars);
  while (true) {
    const size_t t = text.find(u'\t', start);
    const std::u16string_view piece = std::u16string_view(text).substr(start, t - start);
    LONG w = 0;
    if (!TextWidth(dc, piece, &w) ||
        !DrawTextRun(dc, piece, POINT{at.x + x, at.y}, TA_LEFT | TA_TOP, clip, nullptr, nullptr))
      return false;
    x += w;
    if (t == std::u16string::npos) return true;
    x = (x / tab + 1) * tab;
    start = t + 1;
  }
}

}  // namespace

// Splits the raw text, strips the prefix marks, shortens the lines if asked, and then either sizes
// the rectangle or draws. All coordinates are in device pixels. A failure returns 0, by which time
// earlier lines may already have been drawn.
int DrawTextIn(DcRecord* dc, std::u16string_view text, RECT* rect, UINT format) {
  Layout layout(dc, format);
  if (!layout.Init()) return 0;
  const TEXTMETRICW& tm = layout.metrics();
  const bool prefixes = !(format & DT_NOPREFIX);
  // An inverted rectangle counts as width 0, not as a negative limit.
  const LONG limit = std::max<LONG>(0, rect->right - rect->left);
  std::vector<std::u16string> raw;
  if (!layout.Lines(text, limit, &raw)) return 0;
  std::vector<Line> lines;
  for (const std::u16string& r : raw) {
    Line line = StripPrefix(r, prefixes);
    if (format & DT_END_ELLIPSIS) {
      const size_t before = line.text.size();
      if (!layout.Ellipsis(&line.text, limit)) return 0;
      // The underline goes if its character was cut or now falls in the dots: "Save file" with
      // prefix 5, cut to "Sav...", has 6 characters, and 5 >= 6 - 3 clears it.
      if (line.text.size() < before && line.prefix >= static_cast<int>(line.text.size()) - 3)
        line.prefix = -1;
    }
    lines.push_back(std::move(line));
  }
  const LONG height = tm.tmHeight * static_cast<LONG>(lines.size());
  if (format & DT_CALCRECT) {
    LONG widest = 0;
    for (const Line& line : lines) {
      LONG w = 0;
      if (!layout.Width(line.text, &w)) return 0;
      widest = std::max(widest, w);
    }
    // Wrapped text of several lines that all fit keeps the caller's width. Otherwise the right
    // edge moves to the widest line, which also widens the rectangle for a word longer than the
    // limit.
    if (!(format & DT_WORDBREAK) || widest > limit || lines.size() <= 1)
      rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  LONG y = rect->top;
  // Vertical placement applies to single lines only. In a rectangle from 0 to 40 with a text
  // height of 16, centring gives y = 12 and bottom alignment y = 24.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) {
      y = rect->top + (rect->bottom - rect->top - tm.tmHeight) / 2;
    } else if (format & DT_BOTTOM) {
      y = rect->bottom - tm.tmHeight;
    }
  }
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
  for (const Line& line : lines) {
    LONG w = 0;
    if (!layout.Width(line.text, &w)) return 0;
    LONG x = rect->left;
    if (format & DT_CENTER) {
      // A line wider than the rectangle makes this offset negative, so it sticks out on both sides
      // and the clip, if there is one, trims it.
      x = rect->left + (limit - w) / 2;
    } else if (format & DT_RIGHT) {
      x = rect->right - w;
    }
    if (!DrawLine(dc, &layout, format, line.text, POINT{x, y}, clip)) return 0;
    if (line.prefix >= 0 && !(format & DT_HIDEPREFIX)) {
      LONG before = 0, ch = 0;
      const std::u16string_view t(line.text);
      // The start of the mark is measured with tabs expanded, so it matches where DrawLine put the
      // character.
      if (!layout.Width(t.substr(0, static_cast<size_t>(line.prefix)), &before) ||
          !TextWidth(dc, t.substr(static_cast<size_t>(line.prefix), 1), &ch))
        return 0;
      // The mark under the character, in the text colour.
      EngineBrush fore;
      if (!SolidBrush(dc, dc->st.text, &fore)) return 0;
      // DrawLine was handed the clip rectangle, but the mark is drawn separately and needs the
      // same limit applied to its region.
      Region region = DrawRegion(dc);
      if (clip != nullptr)
        region = region.Intersect(
            Region::FromRect(ToSurface(dc, clip->left, clip->top, clip->right, clip->bottom)));
      LockedTarget so(dc);
      ScopedClip engine_clip(region);
      RECTL bar =
          ToSurface(dc, x + before, y + tm.tmAscent + 1, x + before + ch, y + tm.tmAscent + 2);
      if (so.get() == nullptr || engine_clip.get() == nullptr ||
          !EngBitBlt(so.get(), nullptr, nullptr, engine_clip.get(), nullptr, &bar, nullptr, nullptr,
                     fore.brush, nullptr, 0xF0F0))
        return 0;
    }
    y += tm.tmHeight;
  }
  // y has already moved past the line, so the result runs from the rectangle's top to the text's
  // bottom: 12 + 16 = 28 in the centred example above.
  if (format & DT_SINGLELINE && (format & (DT_VCENTER | DT_BOTTOM))) return y - rect->top;
  return height;
}

}  // namespace platform::gdi

// Checks the arguments and converts between logical and device units around DrawTextIn. Null text
// is accepted only with a count of 0, which makes an empty run.
int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format) {
  DcRecord* dc = platform::gdi::LookupDc(hdc);
  if (dc == nullptr) return 0;
  if (rect == nullptr || (text == nullptr && count != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A count of -1 takes the text to its terminator.
  const size_t n = count < 0 ? std::u16string_view(text).size() : static_cast<size_t>(count);
  if (n > platform::gdi::kMaxStringGlyphs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  platform::gdi::Record(dc, "DrawTextW " + std::to_string(n) + " format=" + std::to_string(format));
  const std::u16string_view run(text != nullptr ? text : u"", n);
  if (dc->capturing && !run.empty() && !(format & DT_CALCRECT)) dc->texts.emplace_back(run);
  // Under an identity mapping the caller's rectangle is used directly, so DT_CALCRECT writes
  // straight into it.
  if (platform::gdi::IdentityMapping(dc)) return platform::gdi::DrawTextIn(dc, run, rect, format);
  // Laid out in device pixels; the rectangle and height go back in logical
  // units.
  RECT device = platform::gdi::ToDeviceRect(dc, *rect);
  // DrawTextIn works on the converted copy; the caller's rectangle changes only when a size was
  // asked for.
  const int height = platform::gdi::DrawTextIn(dc, run, &device, format);
  if (format & DT_CALCRECT) *rect = platform::gdi::ToLogicalRect(dc, device);
  return platform::gdi::LogicalHeight(dc, height);
}
