/*
 * Turns the text of a page description into statements grouped by page, and maps raster operation
 * names and codes. ParsePageDescription runs a Reader over the text: Read cuts it into lines,
 * Split cuts a line into words, and Statement checks them and appends a finished PdStatement to
 * the current page. While a path or clip path is open, Statement hands its lines to PathStatement
 * instead. The first failure stops the reading with the number in line_, so code that blames an
 * earlier line sets line_ first. The caller receives a result only when the whole text was
 * accepted.
 */
#include "platform/gdi/page_description.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/gdi/device_info.h"
#include "platform/gdi/font_types.h"
#include "platform/gdi/path_types.h"

namespace platform::gdi {
namespace {

// No R2_ code is 0 (they run from 1 to 16), which lets MixByName return 0 for an unknown name.
constexpr std::pair<std::string_view, ULONG> kMixes[] = {
    {"black", R2_BLACK},
    {"notmergepen", R2_NOTMERGEPEN},
    {"masknotpen", R2_MASKNOTPEN},
    {"notcopypen", R2_NOTCOPYPEN},
    {"maskpennot", R2_MASKPENNOT},
    {"not", R2_NOT},
    {"xorpen", R2_XORPEN},
    {"notmaskpen", R2_NOTMASKPEN},
    {"maskpen", R2_MASKPEN},
    {"notxorpen", R2_NOTXORPEN},
    {"nop", R2_NOP},
    {"mergenotpen", R2_MERGENOTPEN},
    {"copypen", R2_COPYPEN},
    {"mergepennot", R2_MERGEPENNOT},
    {"mergepen", R2_MERGEPEN},
    {"white", R2_WHITE},
};
// Checks the count only; a name or code entered twice would still pass.
static_assert(std::size(kMixes) == 16);

// HS_HORIZONTAL, ENDCAP_ROUND and JOIN_ROUND are all 0, so a lookup in these tables must be tested
// for a missing value and not for zero.
constexpr std::pair<std::string_view, ULONG> kHatches[] = {
    {"horizontal", HS_HORIZONTAL}, {"vertical", HS_VERTICAL}, {"fdiagonal", HS_FDIAGONAL},
    {"bdiagonal", HS_BDIAGONAL},   {"cross", HS_CROSS},       {"diagcross", HS_DIAGCROSS},
};
constexpr std::pair<std::string_view, ULONG> kCaps[] = {
    {"butt", ENDCAP_BUTT}, {"round", ENDCAP_ROUND}, {"square", ENDCAP_SQUARE}};
constexpr std::pair<std::string_view, ULONG> kJoins[] = {
    {"miter", JOIN_MITER}, {"round", JOIN_ROUND}, {"bevel", JOIN_BEVEL}};

// Exact, case-sensitive search; N is deduced from the table, so entries can be added without
// touching the callers.
template <size_t N>
std::optional<ULONG> Lookup(const std::pair<std::string_view, ULONG> (&table)[N],
                            std::string_view word) {
  for (const auto& [name, value] : table) {
    if (name == word) return value;
  }
  return std::nullopt;
}

// A statement's words; a quoted word keeps its spaces (without the quotes).
struct Words {
  // Views into the text given to Read, valid only as long as that text. Both vectors grow together
  // in Split, so quoted[i] belongs to w[i].
  std::vector<std::string_view> w;
  std::vector<bool> quoted;
};

// Holds the state of one reading. Nothing resets it, so a Reader serves for a single call of Read.
class Reader {
 public:
  Reader(const std::string& file) : file_(file) {}

  bool Read(std::string_view text, PageDescription* out);
  const std::string& error() const { return error_; }

 private:
  // Returns false in every case, so that a check can record its reason and leave in one statement
  // with `return Fail(...)`.
  bool Fail(const std::string& reason) {
    error_ = file_ + ":" + std::to_string(line_) + ": " + reason;
    return false;
  }
  bool Split(std::string_view line, Words* words);
  bool Statement(const Words& words);
  bool PathStatement(const Words& words);
  bool Number(std::string_view word, double limit, double* value);
  bool Numbers(const Words& words, size_t from, size_t count, double limit, double* values);
  bool Color(std::string_view word, ULONG* value);
  bool FileName(std::string_view word, std::string* value);
  bool Pen(const Words& words, PdStatement* st);
  bool Box(const Words& words, size_t from, PdStatement* st);
  bool Utf16(std::string_view word, std::u16string* out);
  bool Font(const Words& words, PdStatement* st);
  bool Text(const Words& words, PdStatement* st);
  bool Escape(const Words& words, PdStatement* st);
  bool DeviceReset(const Words& words);
  // Stamps the statement with the current line_. PathStatement relies on this and changes line_
  // around the call.
  void Add(PdStatement st) {
    st.line = line_;
    page_.push_back(std::move(st));
  }

  std::string file_;
  std::string error_;
  int line_ = 0;
  // Holds the finished pages; the page still being read is in page_ and has the index
  // doc_.pages.size().
  PageDescription doc_;
  // Kept apart from the name itself, so that a document named "" still counts as named.
  bool named_ = false;
  std::vector<PdStatement> page_;
  // Counts each line that has words, including the segment lines within a path.
  size_t statements_ = 0;
  // An open path or clip path: the statement being built and where it began.
  std::optional<PdStatement> path_;
  int path_line_ = 0;
  bool path_has_figure_ = false;
  // Set by Font and cleared by 'page', since a font does not carry over to the next page.
  bool page_has_font_ = false;
};

bool Reader::Read(std::string_view text, PageDescription* out) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // After a last line without a newline this is one past the size, which ends the loop.
    pos = end + 1;
    ++line_;
    // Accepts CRLF line ends; without this the carriage return would be refused by Split as a
    // control character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineBytes) return Fail("line longer than 4096 bytes");
    Words words;
    if (!Split(line, &words)) return false;
    if (words.w.empty()) continue;
    if (++statements_ > kMaxStatements) return Fail("too many statements");
    if (!Statement(words)) return false;
  }
  // The text ended within a path. The error names the line where the path began, as the last line
  // would tell the reader little.
  if (path_) {
    line_ = path_line_;
    return Fail(path_->kind == PdKind::kClipPath
                    ? "clip path not ended with 'end'"
                    : "path not ended with fill, stroke or fillstroke");
  }
  // A reset that points at the page index after the last finished page has no page to open. With
  // no finished page at all it is accepted, because the step below then adds an empty first page
  // for it.
  if (page_.empty() && !doc_.pages.empty() && !doc_.resets.empty() &&
      doc_.resets.back().page == doc_.pages.size()) {
    line_ = doc_.resets.back().line;
    return Fail("'devmode' with no page after it");
  }
  // A 'page' at the very end does not add a blank page: `rect ...` then `page` gives one page. An
  // empty text still gives one empty page, which keeps the promise of at least one.
  if (!page_.empty() || doc_.pages.empty()) doc_.pages.push_back(std::move(page_));
  *out = std::move(doc_);
  return true;
}

bool Reader::Split(std::string_view line, Words* words) {
  size_t i = 0;
  while (i < line.size()) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fail the control
    // character test.
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    // The rest of the line is a comment and is not checked for control characters.
    if (c == '#') break;
    if (c < 0x20 || c == 0x7F) return Fail("control character in the line");
    if (c == '"') {
      // There is no escape for a quote: the next one closes the word. A '#' before it belongs to
      // the word.
      size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return Fail("unterminated quoted name");
      std::string_view word = line.substr(i + 1, close - i - 1);
      // A tab separates words outside quotes but is refused inside them.
      for (char q : word) {
        if (static_cast<unsigned char>(q) < 0x20) return Fail("control character in the line");
      }
      words->w.push_back(word);
      words->quoted.push_back(true);
      // The next word may follow the closing quote without a space, so `"a"b` gives two words.
      i = close + 1;
      continue;
    }
    size_t start = i;
    // The first character has already passed the tests above, so the loop takes at least one and
    // the outer loop advances. A '#' ends the word even without a space before it.
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#') {
      unsigned char d = static_cast<unsigned char>(line[i]);
      if (d < 0x20 || d == 0x7F) return Fail("control character in the line");
      if (d == '"') return Fail("quote inside a word");
      ++i;
    }
    words->w.push_back(line.substr(start, i - start));
    words->quoted.push_back(false);
  }
  return true;
}

bool Reader::Number(std::string_view word, double limit, double* value) {
  // Digits with an optional sign and fraction only: no exponent, inf or nan.
  size_t i = word.size() > 0 && (word[0] == '-' || word[0] == '+') ? 1 : 0;
  // The scan refuses what from_chars would accept, such as `1e5` or `inf`: a foreign character
  // sets digits to 0, which fails the test below. `.5` and `5.` pass, while a lone sign or an
  // empty word has no digits and fails.
  size_t digits = 0, dots = 0;
  for (size_t j = i; j < word.size(); ++j) {
    if (word[j] >= '0' && word[j] <= '9') {
      ++digits;
    } else if (word[j] == '.' && dots == 0) {
      ++dots;
    } else {
      digits = 0;
      break;
    }
  }
  double v = 0;
  // from_chars reads a leading minus but not a plus, so the plus is cut off. `+-5` has already
  // failed in the scan.
  std::string_view body = word.substr(word.size() > 0 && word[0] == '+' ? 1 : 0);
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (digits == 0 || ec != std::errc{} || ptr != body.data() + body.size()) {
    return Fail("bad number '" + std::string(word) + "'");
  }
  // Written as a negated comparison so that a NaN would be refused too. The limit holds on both
  // sides of 0; callers that need a value of one sign check it themselves.
  if (!(std::abs(v) <= limit)) {
    return Fail("number " + std::string(word) + " out of range (at most " +
                std::to_string(static_cast<long>(limit)) + ")");
  }
  *value = v;
  return true;
}

bool Reader::Numbers(const Words& words, size_t from, size_t count, double limit, double* values) {
  // Checks only that enough words are there. Callers that allow no extra words check the exact
  // count first.
  if (words.w.size() < from + count) {
    return Fail("'" + std::string(words.w[0]) + "' needs " + std::to_string(count) + " numbers");
  }
  for (size_t i = 0; i < count; ++i) {
    if (!Number(words.w[from + i], limit, &values[i])) return false;
  }
  return true;
}

bool Reader::Color(std::string_view word, ULONG* value) {
  ULONG v = 0;
  // `FF8000` becomes 0xFF8000, with red in the high byte; a COLORREF has red in the low byte. For
  // an unsigned value from_chars takes neither a sign nor a `0x` prefix, and the test of ptr
  // refuses a word that is only partly hex.
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), v, 16);
  if (word.size() != 6 || ec != std::errc{} || ptr != word.data() + word.size()) {
    return Fail("bad colour '" + std::string(word) + "' (RRGGBB)");
  }
  *value = v;
  return true;
}

bool Reader::FileName(std::string_view word, std::string* value) {
  // Both kinds of slash count as a root, and a colon anywhere is refused, which covers drive
  // letters such as `C:`.
  if (word.empty() || word[0] == '/' || word[0] == '\\' || word.find(':') != word.npos) {
    return Fail("file name '" + std::string(word) + "' must be relative to the description");
  }
  size_t pos = 0;
  // Runs once more when pos equals the size, which is the empty step after a trailing slash. Only
  // a step that is exactly `..` is refused: `a/../b` fails, `a..b` passes.
  while (pos <= word.size()) {
    size_t end = word.find_first_of("/\\", pos);
    if (end == word.npos) end = word.size();
    if (word.substr(pos, end - pos) == "..") {
      return Fail("file name '" + std::string(word) + "' leaves the description's folder");
    }
    pos = end + 1;
  }
  *value = std::string(word);
  return true;
}

bool Reader::Escape(const Words& words, PdStatement* st) {
  constexpr char kUsage[] = "'escape' takes N [\"TEXT\" | hex:HEX] [out SIZE]";
  st->kind = PdKind::kEscape;
  // The index of the last word, so `next <= n` below means that a word is left to read.
  const size_t n = words.w.size() - 1;
  // Reads a whole decimal number up to limit. Signs, trailing characters and values too large for
  // a ULONG all fail.
  auto whole = [](std::string_view word, ULONG limit, ULONG* value) {
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), *value, 10);
    return !word.empty() && ec == std::errc{} && ptr == word.data() + word.size() &&
           *value <= limit;
  };
  // The order matters: n is tested before words 1 is touched.
  if (n < 1 || words.quoted[1] || !whole(words.w[1], kMaxEscapeNumber, &st->escape))
    return Fail(kUsage);
  size_t next = 2;
  if (next <= n && words.quoted[next]) {
    // The terminating 0 is added explicitly so that it counts in the size: "AB" gives 3 bytes and
    // "" gives 1.
    st->input = std::string(words.w[next]) + '\0';
    ++next;
  } else if (next <= n && words.w[next].substr(0, 4) == "hex:") {
    const std::string_view hex = words.w[next].substr(4);
    if (hex.empty() || hex.size() % 2 != 0) return Fail("hex input of an odd or no length");
    std::string bytes;
    // Two digits make one byte, so `hex:0A1b` gives 0x0A and 0x1B, with no terminating 0 added.
    for (size_t i = 0; i < hex.size(); i += 2) {
      unsigned value = 0;
      auto [ptr, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
      // For a pair such as `1G` from_chars succeeds after one digit; only the test of ptr catches
      // it.
      if (ec != std::errc{} || ptr != hex.data() + i + 2)
        return Fail("'" + std::string(hex.substr(i, 2)) + "' is not a hex byte");
      bytes += static_cast<char>(value);
    }
    st->input = std::move(bytes);
    ++next;
  }
  // Whatever is left must be exactly `out SIZE`. In `escape 7 "A" out 16` n is 4 and next is 3, so
  // next + 1 equals n. That test comes first and keeps the indexes below in range.
  if (next <= n) {
    ULONG size = 0;
    if (next + 1 != n || words.w[next] != "out" || words.quoted[next + 1] ||
        !whole(words.w[next + 1], kMaxEscapeOutput, &size))
      return Fail(std::string(kUsage) + " (SIZE at most " + std::to_string(kMaxEscapeOutput) + ")");
    // `out 0` stores a size of 0, which differs from leaving the option out.
    st->out_size = size;
  }
  return true;
}

// Called for every pen but `pen none`, which Statement handles itself. The miter limit stays at
// the default of PdStatement when not given.
bool Reader::Pen(const Words& words, PdStatement* st) {
  if (words.w.size() < 3) return Fail("'pen' needs a colour and a width, or 'none'");
  if (!Color(words.w[1], &st->color) || !Number(words.w[2], kMaxPenWidth, &st->width)) {
    return false;
  }
  if (st->width < 0) return Fail("negative pen width");
  st->cap = ENDCAP_ROUND;
  st->join = JOIN_ROUND;
  // Each option moves i past its own words, so the loop has no step of its own.
  for (size_t i = 3; i < words.w.size();) {
    std::string_view key = words.w[i++];
    if (key == "dash") {
      // A later 'dash' option replaces an earlier one instead of adding to it.
      st->dashes.clear();
      double total = 0;
      // The list has no count, so it runs up to the next option word. A second 'dash' directly
      // after the lengths is read as a length and refused as a bad number.
      while (i < words.w.size() && words.w[i] != "cap" && words.w[i] != "join" &&
             words.w[i] != "miter") {
        double l = 0;
        if (!Number(words.w[i++], kMaxCoordinate, &l)) return false;
        if (l < 0) return Fail("negative dash length");
        st->dashes.push_back(l);
        total += l;
      }
      if (st->dashes.empty() || st->dashes.size() > kMaxDashLengths) {
        return Fail("'dash' needs 1 to 16 lengths");
      }
      // Dashes of no length in all would be an endless loop of nothing.
      if (total < 0.01) return Fail("dash lengths add up to nothing");
      continue;
    }
    if (i >= words.w.size()) return Fail("'" + std::string(key) + "' needs a value");
    std::string_view value = words.w[i++];
    if (key == "cap") {
      auto cap = Lookup(kCaps, value);
      if (!cap) return Fail("unknown cap '" + std::string(value) + "'");
      st->cap = *cap;
    } else if (key == "join") {
      auto join = Lookup(kJoins, value);
      if (!join) return Fail("unknown join '" + std::string(value) + "'");
      st->join = *join;
    } else if (key == "miter") {
      if (!Number(value, kMaxMiterLimit, &st->miter)) return false;
      // A miter limit is the ratio of miter length to line width, which is never below 1.
      if (st->miter < 1) return Fail("miter limit below 1");
    } else {
      return Fail("unknown pen option '" + std::string(key) + "'");
    }
  }
  return true;
}

bool Reader::Box(const Words& words, size_t from, PdStatement* st) {
  if (!Numbers(words, from, 4, kMaxCoordinate, st->box)) return false;
  // Only the size must not be negative. A width or height of 0 passes, and x and y may lie left of
  // or above the origin.
  if (st->box[2] < 0 || st->box[3] < 0) return Fail("negative width or height");
  return true;
}

bool Reader::Utf16(std::string_view word, std::u16string* out) {
  // Well-formed UTF-8 only: no overlong forms, surrogates or values past
  // U+10FFFF.
  out->clear();
  for (size_t i = 0; i < word.size();) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    char32_t cp = 0;
    size_t n = 0;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      n = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      n = 3;
    } else {
      return Fail("text is not UTF-8");
    }
    for (size_t k = 1; k <= n; ++k) {
      // The text ends in the middle of a character.
      if (i + k >= word.size()) return Fail("text is not UTF-8");
      const unsigned char d = static_cast<unsigned char>(word[i + k]);
      if ((d & 0xC0) != 0x80) return Fail("text is not UTF-8");
      cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest value that needs n continuation bytes; anything less is an overlong form. E0 80
    // 80 decodes to 0, below 0x800, and is refused. F4 90 80 80 decodes to 0x110000 and fails the
    // upper bound.
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return Fail("text is not UTF-8");
    }
    // Values above the 16-bit range become a surrogate pair. F0 9F 98 80 is U+1F600; less 0x10000
    // that is 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give
    // 0xDE00.
    if (cp >= 0x10000) {
      out->push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += n + 1;
  }
  return true;
}

bool Reader::Font(const Words& words, PdStatement* st) {
  st->kind = PdKind::kFont;
  // The size test comes first, as the other tests read words 1 and 2.
  if (words.w.size() < 3 || !words.quoted[1] || words.w[1].empty() || words.quoted[2]) {
    return Fail("'font' takes a quoted family and a size");
  }
  st->family = std::string(words.w[1]);
  if (!Number(words.w[2], kMaxFontPoints, &st->size)) return false;
  // Number lets 0 and negative values through, so they are refused here.
  if (st->size <= 0) return Fail("font size must be above 0");
  for (size_t i = 3; i < words.w.size();) {
    if (words.quoted[i]) return Fail("quoted name where a 'font' option belongs");
    std::string_view key = words.w[i++];
    if (key == "bold") {
      st->bold = true;
      continue;
    }
    if (key == "italic") {
      st->italic = true;
      continue;
    }
    if (key != "family" && key != "face" && key != "angle" && key != "embedding" &&
        key != "charset") {
      return Fail("unknown font option '" + std::string(key) + "'");
    }
    if (i >= words.w.size()) return Fail("'" + std::string(key) + "' needs a value");
    const bool quoted = words.quoted[i];
    std::string_view value = words.w[i++];
    // These two options demand quotes and the others forbid them. An empty name "" is stored as a
    // present but empty override, which differs from no override.
    if (key == "family" || key == "face") {
      if (!quoted) return Fail("'" + std::string(key) + "' takes a quoted name");
      std::u16string name;
      if (!Utf16(value, &name)) return false;
      (key == "family" ? st->family_override : st->face_override) = std::move(name);
      continue;
    }
    if (quoted) return Fail("'" + std::string(key) + "' takes no quoted name");
    if (key == "angle") {
      // Negative angles are accepted, down to -360.
      if (!Number(value, 360, &st->angle)) return false;
    } else if (key == "embedding") {
      if (value != "readonly" && value != "editable") {
        return Fail("'embedding' takes readonly or editable");
      }
      st->embedding = value == "readonly" ? FM_READONLY_EMBED : FM_EDITABLE_EMBED;
    } else {
      double v = 0;
      if (!Number(value, 255, &v)) return false;
      // Compares the value with its integer part: 2.5 becomes 2 and is refused, while `2.0`
      // passes. The limit of 255 makes the cast to BYTE lossless.
      if (v < 0 || v != static_cast<double>(static_cast<int>(v))) {
        return Fail("'charset' takes a whole number from 0 to 255");
      }
      st->charset = static_cast<BYTE>(v);
    }
  }
  page_has_font_ = true;
  return true;
}

bool Reader::Text(const Words& words, PdStatement* st) {
  st->kind = PdKind::kText;
  if (words.w.size() < 4 || words.quoted[1] || words.quoted[2] || !words.quoted[3]) {
    return Fail("'text' takes X Y \"TEXT\"");
  }
  // Only box[0] and box[1] are filled; width and height stay 0.
  if (!Numbers(words, 1, 2, kMaxCoordinate, st->box)) return false;
  if (!Utf16(words.w[3], &st->text)) return false;
  for (size_t i = 4; i < words.w.size();) {
    if (words.quoted[i]) return Fail("quoted name where a 'text' option belongs");
    std::string_view key = words.w[i++];
    if (key == "vertical") {
      st->vertical = true;
    } else if (key == "reversed") {
      st->reversed = true;
    } else if (key == "glyphindex") {
      st->glyph_index = true;
    } else if (key == "color" || key == "opaque") {
      if (i >= words.w.size() || words.quoted[i]) {
        return Fail("'" + std::string(key) + "' needs a colour");
      }
      ULONG color = 0;
      if (!Color(words.w[i++], &color)) return false;
      if (key == "color") {
        st->color = color;
      } else {
        // Stored as an optional, so that a black background box (000000) can be told from none.
        st->opaque = color;
      }
    } else {
      return Fail("unknown text option '" + std::string(key) + "'");
    }
  }
  // Checked last, so a malformed statement is reported for its own fault first.
  if (!page_has_font_) return Fail("'text' before any 'font' on the page");
  return true;
}

// Handles every statement while path_ is set. Segments are added to it, and a painting word, or
// 'end' for a clip path, completes it. Other words are refused, 'page' among them, so a path
// cannot span two pages.
bool Reader::PathStatement(const Words& words) {
  std::string_view op = words.w[0];
  PdStatement& path = *path_;
  bool clip = path.kind == PdKind::kClipPath;
  auto exactly = [&](size_t n) {
    if (words.w.size() == n + 1) return true;
    return Fail("'" + std::string(op) + "' takes " + std::to_string(n) + " values");
  };
  PdSegment seg;
  if (op == "move" || op == "lineto" || op == "curve") {
    size_t n = op == "curve" ? 6 : 2;
    if (!exactly(n) || !Numbers(words, 1, n, kMaxCoordinate, seg.pts)) return false;
    // The flag stays set after 'close', so a 'lineto' may follow a 'close' without a new 'move'.
    if (op != "move" && !path_has_figure_) return Fail("'" + std::string(op) + "' before 'move'");
    seg.kind = op == "move"     ? PdSegmentKind::kMove
               : op == "lineto" ? PdSegmentKind::kLine
                                : PdSegmentKind::kCurve;
    if (op == "move") path_has_figure_ = true;
  } else if (op == "close") {
    if (!exactly(0)) return false;
    if (!path_has_figure_) return Fail("'close' before 'move'");
    seg.kind = PdSegmentKind::kClose;
  } else if (!clip && (op == "fill" || op == "fillstroke" || op == "stroke")) {
    // 'winding' chooses how the inside is filled, so it is not accepted with 'stroke'.
    bool winding = words.w.size() == 2 && words.w[1] == "winding" && op != "stroke";
    if (words.w.size() != 1 && !winding) {
      return Fail("'" + std::string(op) + "' takes " +
                  (op == "stroke" ? "nothing" : "nothing or 'winding'"));
    }
    path.paint = op == "fill"     ? PdPaint::kFill
                 : op == "stroke" ? PdPaint::kStroke
                                  : PdPaint::kFillStroke;
    path.winding = winding;
  } else if (clip && op == "end") {
    if (!exactly(0)) return false;
  } else {
    return Fail("'" + std::string(op) + "' inside a " + (clip ? "clip path" : "path") +
                " (end it first)");
  }
  // Segment words end here and leave the path open; the words that complete a path go on below.
  if (op == "move" || op == "lineto" || op == "curve" || op == "close") {
    if (path.segments.size() >= kMaxPathPoints) return Fail("path of too many segments");
    path.segments.push_back(seg);
    return true;
  }
  // `path` refers to the content of path_, so it must be moved out before the reset and not used
  // after it.
  PdStatement done = std::move(path);
  path_.reset();
  // Add stamps line_, so it is set for a moment to the line where the path began and then restored
  // for later errors.
  int line = line_;
  line_ = path_line_;
  Add(std::move(done));
  line_ = line;
  return true;
}

// A device reset belongs to the page it opens: nothing of that page may
// come before it.
bool Reader::DeviceReset(const Words& words) {
  if (words.w.size() != 2) return Fail("'devmode' takes one file name");
  // 'document' adds nothing to page_, so it may still stand before 'devmode'.
  if (!page_.empty()) return Fail("'devmode' must come before the page's drawing");
  const size_t page = doc_.pages.size();
  // Needed because a 'devmode' leaves page_ empty, so the test above would let a second one
  // through. Resets are added in page order, so looking at the last one is enough.
  if (!doc_.resets.empty() && doc_.resets.back().page == page) {
    return Fail("second 'devmode' before one page");
  }
  PdDeviceReset reset;
  reset.page = page;
  reset.line = line_;
  if (!FileName(words.w[1], &reset.file)) return false;
  doc_.resets.push_back(std::move(reset));
  return true;
}

bool Reader::Statement(const Words& words) {
  // Must come first: the words of an open path, such as 'move' or 'fill', are unknown to the code
  // below.
  if (path_) return PathStatement(words);
  std::string_view op = words.w[0];
  size_t n = words.w.size() - 1;
  auto exactly = [&](size_t count) {
    if (n == count) return true;
    return Fail("'" + std::string(op) + "' takes " + std::to_string(count) + " values");
  };
  PdStatement st;
  if (op == "document") {
    if (n != 1 || !words.quoted[1]) return Fail("'document' takes one quoted name");
    if (named_) return Fail("second 'document'");
    named_ = true;
    doc_.name = std::string(words.w[1]);
    return true;
  }
  // 'font', 'text' and 'escape' take quoted words, so they are handled before the loop below that
  // refuses them.
  if (op == "font" || op == "text") {
    if (!(op == "font" ? Font(words, &st) : Text(words, &st))) return false;
    Add(std::move(st));
    return true;
  }
  if (op == "escape") {
    if (!Escape(words, &st)) return false;
    Add(std::move(st));
    return true;
  }
  for (size_t i = 1; i < words.w.size(); ++i) {
    if (words.quoted[i]) return Fail("quoted name outside 'document'");
  }
  if (op == "page") {
    if (!exactly(0)) return false;
    // An empty page is kept, so two 'page' lines in a row give a blank page.
    doc_.pages.push_back(std::move(page_));
    page_.clear();
    page_has_font_ = false;
    return true;
  }
  if (op == "devmode") return DeviceReset(words);
  if (op == "pen") {
    if (n == 1 && words.w[1] == "none") {
      st.kind = PdKind::kPenNone;
    } else {
      st.kind = PdKind::kPen;
      if (!Pen(words, &st)) return false;
    }
  } else if (op == "penxform") {
    st.kind = PdKind::kPenXform;
    if (!exactly(4) || !Numbers(words, 1, 4, kMaxPenXform, st.xform)) return false;
    // The determinant is A*D - B*C: `2 1 4 2` gives 2*2 - 1*4 = 0. Very small transforms are
    // refused too, as 0.0005 0 0 0.0005 gives 0.00000025.
    if (std::abs(st.xform[0] * st.xform[3] - st.xform[1] * st.xform[2]) < 1e-6) {
      return Fail("'penxform' flattens the pen (its determinant is 0)");
    }
  } else if (op == "brush") {
    std::string_view kind = n >= 1 ? words.w[1] : "";
    if (kind == "solid") {
      st.kind = PdKind::kBrushSolid;
      // exactly() must run first, as it guarantees that words.w[2] exists. The other branches rely
      // on the same order.
      if (!exactly(2) || !Color(words.w[2], &st.color)) return false;
    } else if (kind == "hatch") {
      st.kind = PdKind::kBrushHatch;
      if (!exactly(4)) return false;
      auto hatch = Lookup(kHatches, words.w[2]);
      if (!hatch) return Fail("unknown hatch '" + std::string(words.w[2]) + "'");
      st.hatch = *hatch;
      if (!Color(words.w[3], &st.color) || !Color(words.w[4], &st.background)) return false;
    } else if (kind == "pattern") {
      st.kind = PdKind::kBrushPattern;
      if (!exactly(2) || !FileName(words.w[2], &st.file)) return false;
    } else if (kind == "none") {
      st.kind = PdKind::kBrushNone;
      if (!exactly(1)) return false;
    } else {
      return Fail("'brush' takes solid, hatch, pattern or none");
    }
  } else if (op == "mix") {
    st.kind = PdKind::kMix;
    if (!exactly(1)) return false;
    st.rop2 = MixByName(words.w[1]);
    if (st.rop2 == 0) return Fail("unknown mix '" + std::string(words.w[1]) + "'");
  } else if (op == "rect" || op == "ellipse") {
    st.kind = op == "rect" ? PdKind::kRect : PdKind::kEllipse;
    if (!exactly(4) || !Box(words, 1, &st)) return false;
  } else if (op == "line") {
    st.kind = PdKind::kLine;
    // Two pairs are the least that make a line, and an odd count would leave an x without its y.
    if (n < 4 || n % 2 != 0) return Fail("'line' takes two or more x y pairs");
    if (n / 2 > kMaxPathPoints) return Fail("line of too many points");
    // Sized beforehand, as Numbers writes straight into the array.
    st.points.resize(n);
    if (!Numbers(words, 1, n, kMaxCoordinate, st.points.data())) return false;
  } else if (op == "path") {
    if (!exactly(0)) return false;
    st.kind = PdKind::kPath;
  } else if (op == "clip") {
    std::string_view kind = n >= 1 ? words.w[1] : "";
    if (kind == "rect") {
      st.kind = PdKind::kClipRect;
      if (!exactly(5) || !Box(words, 2, &st)) return false;
    } else if (kind == "path") {
      st.kind = PdKind::kClipPath;
      if (!exactly(1)) return false;
    } else if (kind == "none") {
      st.kind = PdKind::kClipNone;
      if (!exactly(1)) return false;
    } else {
      return Fail("'clip' takes rect, path or none");
    }
  } else if (op == "fillrect") {
    st.kind = PdKind::kFillRect;
    st.rop4 = 0xF0F0;  // the brush copied
    // Box reads only its four numbers; a rop after them is checked separately.
    if ((n != 4 && n != 6) || !Box(words, 1, &st))
      return Fail("'fillrect' takes X Y W H [rop HHHH]");
    if (n == 6) {
      std::string_view hex = words.w[6];
      auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), st.rop4, 16);
      // Exactly four digits are required, so both halves of the ROP4 are always written out.
      if (words.w[5] != "rop" || hex.size() != 4 || ec != std::errc{} ||
          ptr != hex.data() + hex.size()) {
        return Fail("'fillrect' takes X Y W H [rop HHHH]");
      }
      // A filled rectangle has neither a source nor a mask.
      if (!RopIsBrushOnly(st.rop4))
        return Fail("rop " + std::string(hex) + " needs a source or a mask");
    }
  } else if (op == "image") {
    st.kind = PdKind::kImage;
    if ((n != 5 && n != 7) || !Box(words, 1, &st) || !FileName(words.w[5], &st.file)) {
      // Box and FileName leave their own reason in error_, which is kept. It is empty only when
      // the word count was wrong, since an earlier failure would have ended the reading.
      return error_.empty() ? Fail("'image' takes X Y W H FILE.png [mirror x|y|xy]") : false;
    }
    if (n == 7) {
      std::string_view m = words.w[7];
      if (words.w[6] != "mirror" || (m != "x" && m != "y" && m != "xy")) {
        return Fail("'image' takes X Y W H FILE.png [mirror x|y|xy]");
      }
      // `x` sets only mirror_x, `y` only mirror_y, and `xy` both.
      st.mirror_x = m != "y";
      st.mirror_y = m != "x";
    }
  } else if (op == "icm") {
    st.kind = PdKind::kIcm;
    if (!exactly(1) || !FileName(words.w[1], &st.file)) return false;
  } else {
    return Fail("unknown statement '" + std::string(op) + "'");
  }
  // Not added to the page yet: PathStatement collects the segments and adds the statement when the
  // path is completed.
  if (st.kind == PdKind::kPath || st.kind == PdKind::kClipPath) {
    path_ = std::move(st);
    path_line_ = line_;
    path_has_figure_ = false;
    return true;
  }
  Add(std::move(st));
  return true;
}

}  // namespace

// Case-sensitive, as the names are compared exactly.
ULONG MixByName(std::string_view name) { return Lookup(kMixes, name).value_or(0); }

// A ROP3 bit with the source set lies two places above the bit for the same brush and target with
// the source clear, so the 0xCC bits shifted down by 2 must equal the 0x33 bits. 0xF0F0 gives 0x30
// and 0x30 and passes; 0xCCCC gives 0x33 and 0 and fails. Comparing rop4 >> 8 with one byte also
// refuses values above 0xFFFF.
bool RopIsBrushOnly(ULONG rop4) {
  ULONG rop3 = rop4 & 0xFF;
  // Source bits are the 0xCC pattern of a ROP3: the result must not change with them.
  return (rop4 >> 8) == rop3 && ((rop3 & 0xCC) >> 2) == (rop3 & 0x33);
}

// Meaningful only when RopIsBrushOnly holds; otherwise the result describes the case of a source
// of 0 alone.
ULONG BrushRopToRop2(ULONG rop4) {
  ULONG r = rop4 & 0xFF;
  // The ROP3 bits of source 0: bit 5 brush and target, bit 4 brush only,
  // bit 1 target only, bit 0 neither.
  ULONG table = ((r >> 5) & 1) << 3 | ((r >> 4) & 1) << 2 | ((r >> 1) & 1) << 1 | (r & 1);
  // R2_ codes are the four-bit truth table plus 1. 0xF0 gives table 12 and R2_COPYPEN (13); 0x5A
  // gives table 6 and R2_XORPEN (7).
  return table + 1;
}

bool ParsePageDescription(std::string_view text, const std::string& file_name, PageDescription* out,
                          std::string* error) {
  Reader reader(file_name);
  // Filled apart from *out, so that the caller's description stays untouched on failure.
  PageDescription doc;
  // Running out of memory is reported as an ordinary failure, without a line number, instead of an
  // exception reaching the caller.
  try {
    if (!reader.Read(text, &doc)) {
      *error = reader.error();
      return false;
    }
  } catch (const std::bad_alloc&) {
    *error = file_name + ": out of memory";
    return false;
  }
  *out = std::move(doc);
  return true;
}

}  // namespace platform::gdi
