#include "tools/gen/resource_texts.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/user/resource_source.h"

namespace tavo_gen {
namespace {

// A check box's or radio button's box and the gap after it.
constexpr int kCheckBoxDlu = 12;
// The frame and padding of a push button on either side of its text.
constexpr int kButtonMarginDlu = 4;
// A group box's text starts after the frame's corner and ends before it.
constexpr int kGroupBoxMarginDlu = 8;
// The height of a line of the 8-point dialog font.
constexpr int kLineDlu = 8;

std::string Where(const std::string& file, int line) {
  return file + ":" + std::to_string(line) + ": ";
}

// A quoted text starting at `pos` (at the quote): its unescaped content and
// the position after the closing quote.
struct Quoted {
  std::string text;
  size_t end = 0;
};

std::optional<Quoted> ReadQuoted(std::string_view line, size_t pos, std::string* why) {
  std::string_view rest = line.substr(std::min(pos, line.size()));
  Quoted q;
  if (!platform::user::ReadQuotedText(rest, &q.text, why)) return std::nullopt;
  q.end = line.size() - rest.size();
  return q;
}

std::string Escape(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

size_t SkipBlanks(std::string_view line, size_t pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  return pos;
}

size_t SkipWord(std::string_view line, size_t pos) {
  while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
  return pos;
}

bool HasName(std::string_view style, std::string_view name) {
  size_t pos = 0;
  while ((pos = style.find(name, pos)) != std::string_view::npos) {
    const size_t end = pos + name.size();
    const bool starts = pos == 0 || style[pos - 1] == '|' || style[pos - 1] == ' ';
    const bool ends = end == style.size() || style[end] == '|' || style[end] == ' ';
    if (starts && ends) return true;
    pos = end;
  }
  return false;
}

// What a CONTROL line lays out after its text: "X Y W H [STYLE...]".
struct Layout {
  int cx = 0, cy = 0;
  std::string_view style;
};

std::optional<Layout> ReadLayout(std::string_view rest) {
  int numbers[4];
  size_t pos = 0;
  for (int& n : numbers) {
    pos = SkipBlanks(rest, pos);
    const size_t end = SkipWord(rest, pos);
    if (end == pos) return std::nullopt;
    const std::from_chars_result r = std::from_chars(rest.data() + pos, rest.data() + end, n);
    if (r.ec != std::errc() || r.ptr != rest.data() + end) return std::nullopt;
    pos = end;
  }
  return Layout{numbers[2], numbers[3], rest.substr(pos)};
}

// The width a control gives its text, or nothing where it draws no label
// to measure (an edit, a list, a frame).
std::optional<int> RoomOf(std::string_view cls, const Layout& l) {
  if (cls == "BUTTON") {
    if (HasName(l.style, "BS_GROUPBOX")) return l.cx - kGroupBoxMarginDlu;
    for (const char* box : {"BS_AUTOCHECKBOX", "BS_CHECKBOX", "BS_AUTO3STATE", "BS_3STATE",
                            "BS_AUTORADIOBUTTON", "BS_RADIOBUTTON"}) {
      if (HasName(l.style, box)) return l.cx - kCheckBoxDlu;
    }
    return l.cx - kButtonMarginDlu;
  }
  if (cls == "STATIC") {
    if (HasName(l.style, "SS_ETCHEDFRAME") || HasName(l.style, "SS_BITMAP")) return std::nullopt;
    // A static text wraps onto as many lines as its height holds.
    const int lines = l.cy / kLineDlu > 1 ? l.cy / kLineDlu : 1;
    return l.cx * lines;
  }
  return std::nullopt;
}

struct Statement {
  bool control = false;
  std::string_view cls;
  size_t text_at = 0;
};

// The kind of a line with a shown text and where its text starts.
std::optional<Statement> ReadStatement(std::string_view line) {
  size_t pos = SkipBlanks(line, 0);
  size_t end = SkipWord(line, pos);
  const std::string_view keyword = line.substr(pos, end - pos);
  Statement s;
  s.control = keyword == "CONTROL";
  // The words before the text: DIALOG ID W H "CAPTION", CONTROL ID CLASS
  // "TEXT", POPUP "TEXT", MENUITEM ID "TEXT".
  int words = 0;
  if (keyword == "DIALOG") {
    words = 3;
  } else if (s.control) {
    words = 2;
  } else if (keyword == "MENUITEM") {
    words = 1;
  } else if (keyword != "POPUP") {
    return std::nullopt;
  }
  for (int i = 0; i < words; ++i) {
    pos = SkipBlanks(line, end);
    end = SkipWord(line, pos);
    if (s.control && i == 1) s.cls = line.substr(pos, end - pos);
  }
  s.text_at = SkipBlanks(line, end);
  return s;
}

// Rewrites one line into `out`; errors go to `errors`.
void ApplyToLine(std::string_view line, const std::string& where, TextTable* table,
                 std::string* out, std::vector<std::string>* errors) {
  const std::optional<Statement> s = ReadStatement(line);
  std::string why;
  const std::optional<Quoted> q = s ? ReadQuoted(line, s->text_at, &why) : std::nullopt;
  if (!q) {
    // The compiler reports a malformed statement itself; a menu separator has
    // no text.
    *out += line;
    return;
  }
  std::optional<Layout> layout;
  bool shown = true;
  if (s->control) {
    layout = ReadLayout(line.substr(q->end));
    shown = layout && layout->cx > 0 && layout->cy > 0 &&
            layout->style.find("NOT WS_VISIBLE") == std::string_view::npos;
  }
  auto it = table->entries.find(q->text);
  if (q->text.empty() || it == table->entries.end()) {
    if (!q->text.empty() && shown) {
      errors->push_back(where + "no translation for " + Escape(q->text) + " in " + table->file);
    }
    *out += line;
    return;
  }
  it->second.used = true;
  const std::string& translated = it->second.translation;
  if (shown && layout) {
    const std::optional<int> room = RoomOf(s->cls, *layout);
    const int width = TextWidthDlu(translated);
    if (room && width > *room) {
      errors->push_back(where + Escape(translated) + " is " + std::to_string(width) +
                        " units wide, its control has room for " + std::to_string(*room));
    }
  }
  *out += line.substr(0, s->text_at);
  *out += Escape(translated);
  *out += line.substr(q->end);
}

}  // namespace

bool ReadTextTable(std::string_view text, const std::string& file, TextTable* table,
                   std::vector<std::string>* errors) {
  table->file = file;
  const size_t before = errors->size();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t start = SkipBlanks(line, 0);
    if (start == line.size() || line[start] == '#') continue;
    std::string why;
    const std::optional<Quoted> english = ReadQuoted(line, start, &why);
    const std::optional<Quoted> translated =
        english ? ReadQuoted(line, SkipBlanks(line, english->end), &why) : std::nullopt;
    if (translated && SkipBlanks(line, translated->end) != line.size()) {
      why = "only blanks may follow the translation";
    } else if (translated && (english->text.empty() || translated->text.empty())) {
      why = "an empty text needs no entry";
    }
    if (!translated || !why.empty()) {
      errors->push_back(Where(file, number) + why);
      continue;
    }
    auto [it, fresh] =
        table->entries.emplace(english->text, TextEntry{translated->text, number, false});
    if (!fresh) {
      errors->push_back(Where(file, number) + Escape(english->text) +
                        " given twice (first at line " + std::to_string(it->second.line) + ")");
    }
  }
  return errors->size() == before;
}

int TextWidthDlu(std::string_view text) {
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '&') {
      // "&&" draws one ampersand.
      if (i + 1 < text.size() && text[i + 1] == '&') {
        width += 4;
        ++i;
      }
      continue;
    }
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    uint32_t cp = c;
    if (c >= 0xE0 && i + 2 < text.size()) {
      cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    }
    // The CJK blocks and the full-width forms; the half-width katakana are
    // as narrow as Latin.
    const bool wide =
        cp >= 0x1100 && (cp >= 0x2E80 || cp <= 0x115F) && !(cp >= 0xFF61 && cp <= 0xFFDC);
    width += wide || c >= 0xF0 ? 8 : 4;
  }
  return width;
}

bool ApplyTextTable(std::string_view source, const std::string& file, TextTable* table,
                    std::string* out, std::vector<std::string>* errors) {
  const size_t before = errors->size();
  out->clear();
  int number = 0;
  while (!source.empty()) {
    const size_t nl = source.find('\n');
    std::string_view line = source.substr(0, nl);
    source.remove_prefix(nl == std::string_view::npos ? source.size() : nl + 1);
    ++number;
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    ApplyToLine(line, Where(file, number), table, out, errors);
    if (cr) *out += '\r';
    if (nl != std::string_view::npos) *out += '\n';
  }
  return errors->size() == before;
}

void ReportStaleEntries(const TextTable& table, std::vector<std::string>* errors) {
  std::vector<std::pair<int, std::string>> stale;
  for (const auto& [english, entry] : table.entries) {
    if (!entry.used) stale.emplace_back(entry.line, english);
  }
  std::sort(stale.begin(), stale.end());
  for (const auto& [line, english] : stale) {
    errors->push_back(Where(table.file, line) + Escape(english) + " is used by no template");
  }
}

}  // namespace tavo_gen
