/*
 * Turns the text of a script into a list of steps, or into one error of the form file:line:
 * reason. ReadScript cuts the text into lines and checks their bytes, LineReader splits a line
 * into tokens, and StepParser reads those from left to right into a Step. Its helpers return false
 * once a reason is stored, so chains of && stop at the first failure; a caller that fails again
 * replaces the reason with a broader one. The first bad line abandons the whole script.
 */
#include "platform/user/ui_script.h"

#include <cctype>
#include <cstring>

#include "platform/user/user_types.h"

namespace platform::user {
namespace {

// Indexed by StepKind, so the order must match the enum. The assertion below catches a missing or
// extra name but not two that are swapped.
constexpr const char* kNames[] = {"page",   "click", "dblclick",  "rclick", "rdblclick",
                                  "mouse",  "key",   "type",      "select", "check",
                                  "scroll", "tab",   "clipboard", "wait",   "answer",
                                  "file",   "press", "show",      "png",    "menu"};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(StepKind::kMenu) + 1);

struct KeyName {
  const char* name;
  int vk;
};
// Names match exactly, in lower case. Single letters and digits are not listed because KeyCode
// computes them.
constexpr KeyName kKeys[] = {
    {"enter", VK_RETURN},  {"escape", VK_ESCAPE},  {"tab", VK_TAB},      {"space", VK_SPACE},
    {"up", VK_UP},         {"down", VK_DOWN},      {"left", VK_LEFT},    {"right", VK_RIGHT},
    {"home", VK_HOME},     {"end", VK_END},        {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT},
    {"delete", VK_DELETE}, {"backspace", VK_BACK}, {"f1", VK_F1},
};

// A token of a line: a bare word or a quoted text.
struct Token {
  std::string text;
  // Tells a text from a keyword with the same spelling: in a menu step, cancel dismisses while
  // "cancel" is an item's text.
  bool quoted = false;
};

class LineReader {
 public:
  // Keeps a view of the line, which must outlive the reader.
  LineReader(std::string_view line, std::string* why) : rest_(line), why_(why) {}

  // Splits the line; false with a reason on a bad quote or escape.
  bool Split(std::vector<Token>* out) {
    for (;;) {
      while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t'))
        rest_.remove_prefix(1);
      // A blank line would succeed with no tokens; ReadScript skips those, so StepParser can count
      // on a first token.
      if (rest_.empty()) return true;
      Token t;
      if (rest_.front() == '"') {
        rest_.remove_prefix(1);
        if (!Quoted(&t.text)) return false;
        t.quoted = true;
        // The closing quote has been consumed, so only a blank or the end may follow: "a"b is
        // refused instead of becoming two tokens.
        if (!rest_.empty() && rest_.front() != ' ' && rest_.front() != '\t')
          return Fail("text after a closing quote");
      } else {
        size_t n = 0;
        while (n < rest_.size() && rest_[n] != ' ' && rest_[n] != '\t') {
          if (rest_[n] == '"') return Fail("a quote inside a word");
          ++n;
        }
        t.text = std::string(rest_.substr(0, n));
        rest_.remove_prefix(n);
      }
      out->push_back(std::move(t));
    }
  }

 private:
  bool Fail(const char* reason) {
    *why_ = reason;
    return false;
  }

  // Starts just after the opening quote and consumes the closing one. Bytes of multi-byte
  // characters pass through unchanged.
  bool Quoted(std::string* out) {
    while (!rest_.empty()) {
      const char c = rest_.front();
      rest_.remove_prefix(1);
      if (c == '"') return true;
      if (c == '\\') {
        // A backslash as the last character has nothing to escape and is reported as an
        // unterminated text.
        if (rest_.empty()) break;
        const char e = rest_.front();
        rest_.remove_prefix(1);
        switch (e) {
          case '\\':
          case '"':
            out->push_back(e);
            break;
          case 'n':
            out->push_back('\n');
            break;
          case 't':
            out->push_back('\t');
            break;
          case 'b':
            out->push_back('\b');
            break;
          default:
            return Fail("unknown escape in a text");
        }
        continue;
      }
      // A raw tab inside a text is refused here; it has to be written as \t.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a text");
      out->push_back(c);
    }
    return Fail("unterminated text");
  }

  std::string_view rest_;
  std::string* why_;
};

// At most ten digits, so std::stoll on an accepted string cannot overflow and throw; callers check
// the actual range. An empty string and a lone "-" are refused because no digit is left.
bool IsNumber(const std::string& s, bool allow_sign) {
  size_t i = allow_sign && !s.empty() && s[0] == '-' ? 1 : 0;
  if (i == s.size() || s.size() - i > 10) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

bool IsName(const std::string& s) {
  if (s.empty() || s.size() > 128) return false;
  // The cast is needed since std::isalpha is undefined for negative char values.
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

bool IsControl(const Token& t) {
  if (t.quoted) return false;
  // An all-digit token is judged only as an id: 70000 is refused, not tried as a name.
  if (IsNumber(t.text, false)) return std::stoll(t.text) <= 0xFFFF;
  return IsName(t.text);
}

// Parses one step from its tokens (the first is the keyword).
class StepParser {
 public:
  StepParser(const std::vector<Token>& tokens, Step* step, std::string* why)
      : t_(tokens), s_(step), why_(why) {}

  bool Parse() {
    const std::string& kw = t_[0].text;
    // The position found in kNames becomes the StepKind. A quoted first token matches no keyword.
    size_t kind = 0;
    while (kind < std::size(kNames) && (t_[0].quoted || kw != kNames[kind])) ++kind;
    if (kind == std::size(kNames)) return Fail("unknown step '" + kw + "'");
    s_->kind = static_cast<StepKind>(kind);
    at_ = 1;
    switch (s_->kind) {
      case StepKind::kPage:
        // A page by its template id, its identifier name or its tab's caption.
        if (at_ < t_.size() && t_[at_].quoted) return Text() && End();
        return Control() && End();
      case StepKind::kClick:
      case StepKind::kDblClick:
      case StepKind::kRClick:
      case StepKind::kRDblClick:
        return Control() && OptionalPoint() && End();
      case StepKind::kMouse:
        return Mouse();
      case StepKind::kKey:
        // KeyCode returns 0 for an unknown name. The step stores the name itself, not the code.
        if (at_ >= t_.size() || t_[at_].quoted || KeyCode(t_[at_].text) == 0)
          return Fail("key needs a key name (enter, escape, tab, space, arrows, a-z, 0-9, ...)");
        s_->word = t_[at_++].text;
        return Flags() && End();
      case StepKind::kType:
        return Control() && Text() && End();
      case StepKind::kSelect:
        return Control() && Select() && End();
      case StepKind::kCheck:
        return Control() && Word({"on", "off"}) && End();
      case StepKind::kScroll:
        return Control() && Scroll() && End();
      case StepKind::kTab:
        return Control() && Number(0, 0xFFFF) && End();
      case StepKind::kClipboard:
        return Text() && End();
      case StepKind::kWait:
        return Number(0, kMaxWaitMs) && End();
      case StepKind::kAnswer:
        return Answer();
      case StepKind::kFile:
        return FileStep();
      case StepKind::kPress:
        return Control() && End();
      case StepKind::kShow:
        // Takes any number of controls, including none, so it needs no End.
        while (at_ < t_.size()) {
          if (!IsControl(t_[at_])) return Fail("show: '" + t_[at_].text + "' is no control");
          s_->controls.push_back(t_[at_++].text);
        }
        return true;
      case StepKind::kPng:
        // The file name may be bare or quoted.
        if (at_ >= t_.size() || t_[at_].text.empty()) return Fail("png needs a file name");
        s_->text = t_[at_++].text;
        return End();
      case StepKind::kMenu:
        return MenuStep();
    }
    return Fail("unknown step");
  }

 private:
  bool Fail(const std::string& reason) {
    *why_ = reason;
    return false;
  }

  // Valid only once kind is set, which is why the unknown-step error quotes the token instead.
  std::string Name() const { return kNames[static_cast<size_t>(s_->kind)]; }

  bool End() {
    if (at_ < t_.size()) return Fail(Name() + ": unexpected '" + t_[at_].text + "'");
    return true;
  }

  bool Control() {
    if (at_ >= t_.size() || !IsControl(t_[at_])) {
      return Fail(Name() + " needs a control (an id from 0 to 65535 or a name)");
    }
    s_->control = t_[at_++].text;
    return true;
  }

  bool OptionalPoint() {
    if (at_ == t_.size()) return true;
    // Both coordinates or neither: "click 12 5 -3" gives the point (5, -3) and "click 12 5" fails.
    if (at_ + 2 > t_.size() || !IsNumber(t_[at_].text, true) || !IsNumber(t_[at_ + 1].text, true))
      return Fail(Name() + ": a point is two whole numbers X Y");
    return Point();
  }

  // Callers must have passed both tokens through IsNumber, as std::stoll throws on anything else.
  // The limits are those of a signed 16-bit value.
  bool Point() {
    const long long x = std::stoll(t_[at_].text), y = std::stoll(t_[at_ + 1].text);
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767)
      return Fail(Name() + ": point out of range");
    s_->has_point = true;
    s_->x = static_cast<int>(x);
    s_->y = static_cast<int>(y);
    at_ += 2;
    return true;
  }

  // Takes the flags in any order and never fails; a word it does not know is left for End to
  // report.
  bool Flags() {
    while (at_ < t_.size() && !t_[at_].quoted) {
      if (t_[at_].text == "ctrl") {
        s_->ctrl = true;
      } else if (t_[at_].text == "shift") {
        s_->shift = true;
      } else {
        break;
      }
      ++at_;
    }
    return true;
  }

  // In "mouse down 12 ctrl" the second token is no number, so 12 is a control id; "mouse move 10
  // 20" is a point.
  bool Mouse() {
    if (!Word({"down", "up", "move"})) return false;
    // A point is two numbers; else one control.
    if (at_ + 1 < t_.size() && IsNumber(t_[at_].text, true) && IsNumber(t_[at_ + 1].text, true) &&
        !t_[at_].quoted && !t_[at_ + 1].quoted) {
      if (!Point()) return false;
    } else if (!Control()) {
      return Fail("mouse needs a control or a point X Y");
    }
    return Flags() && End();
  }

  bool Word(std::initializer_list<const char*> words) {
    if (at_ < t_.size() && !t_[at_].quoted)
      for (const char* w : words)
        if (t_[at_].text == w) {
          s_->word = w;
          ++at_;
          return true;
        }
    // Lists the accepted words for the error, as in "down|up|move".
    std::string list;
    for (const char* w : words) list += (list.empty() ? "" : "|") + std::string(w);
    return Fail(Name() + " needs " + list);
  }

  bool Number(int64_t lo, int64_t hi) {
    // A minus sign is accepted only where the range reaches below zero, so -5 for a range from 0
    // is reported as no whole number, not as out of range.
    if (at_ >= t_.size() || t_[at_].quoted || !IsNumber(t_[at_].text, lo < 0))
      return Fail(Name() + " needs a whole number");
    const long long v = std::stoll(t_[at_].text);
    if (v < lo || v > hi)
      return Fail(Name() + ": " + t_[at_].text + " is out of range " + std::to_string(lo) + "-" +
                  std::to_string(hi));
    s_->number = v;
    s_->has_number = true;
    ++at_;
    return true;
  }

  bool Text() {
    if (at_ >= t_.size() || !t_[at_].quoted) return Fail(Name() + " needs a quoted text");
    s_->text = t_[at_++].text;
    s_->has_text = true;
    return true;
  }

  bool Select() {
    if (at_ < t_.size() && t_[at_].quoted) {
      s_->word = "text";
      return Text();
    }
    // A quoted text has been handled above, so "=5" in quotes is taken as text. A lone = or # has
    // no value and falls through to the error.
    if (at_ < t_.size() && t_[at_].text.size() > 1 &&
        (t_[at_].text[0] == '=' || t_[at_].text[0] == '#')) {
      const std::string n = t_[at_].text.substr(1);
      const bool data = t_[at_].text[0] == '=';
      // Data may be negative, an index may not: =-5 stores word "data" and number -5, while #-1 is
      // refused.
      if (!IsNumber(n, data)) return Fail("select: =DATA and #INDEX take whole numbers");
      s_->word = data ? "data" : "index";
      s_->number = std::stoll(n);
      s_->has_number = true;
      ++at_;
      return true;
    }
    return Fail("select needs \"TEXT\", =DATA or #INDEX");
  }

  bool Scroll() {
    static const char* kWords[] = {"lineup", "linedown", "pageup", "pagedown", "top", "bottom"};
    if (at_ < t_.size() && !t_[at_].quoted)
      for (const char* w : kWords)
        if (t_[at_].text == w) {
          s_->word = w;
          ++at_;
          return true;
        }
    // Set before the number is tried; if that fails the whole step is dropped, so the leftover
    // word does no harm.
    s_->word = "to";
    return Number(-32768, 32767) ||
           Fail("scroll needs lineup|linedown|pageup|pagedown|top|bottom|N");
  }

  bool Answer() {
    if (at_ >= t_.size() || t_[at_].quoted ||
        !(t_[at_].text == "ok" || t_[at_].text == "cancel" || t_[at_].text == "yes" ||
          t_[at_].text == "no" || t_[at_].text == "abort" || t_[at_].text == "retry" ||
          t_[at_].text == "ignore"))
      return Fail("answer needs ok|cancel|yes|no|abort|retry|ignore");
    s_->word = t_[at_++].text;
    if (at_ < t_.size()) {
      // The condition is optional: answer yes if "Delete?" stores yes as the word and Delete? as
      // the text.
      if (t_[at_].quoted || t_[at_].text != "if") return Fail("answer: expected 'if \"TEXT\"'");
      ++at_;
      if (!Text()) return false;
    }
    return End();
  }

  // menu cancel|ID|"TEXT": the command a pop-up menu's user chooses.
  bool MenuStep() {
    if (at_ < t_.size() && t_[at_].quoted) {
      s_->word = "text";
      return Text() && End();
    }
    if (at_ < t_.size() && t_[at_].text == "cancel") {
      s_->word = "cancel";
      ++at_;
      return End();
    }
    s_->word = "id";
    // Zero is refused as a command id. The final reason replaces the one from Number, so even an
    // out-of-range id shows the list of choices.
    return (Number(1, 0xFFFF) || Fail("menu needs cancel, a command id or \"TEXT\"")) && End();
  }

  bool FileStep() {
    if (!Text()) return false;
    // The type is optional: file "a.txt" type 2 stores the number 2, and without it the step's
    // number is left untouched.
    if (at_ < t_.size()) {
      if (t_[at_].quoted || t_[at_].text != "type") return Fail("file: expected 'type N'");
      ++at_;
      const std::string saved = s_->text;
      if (!Number(0, 0xFFFF)) return false;
      s_->text = saved;
    }
    return End();
  }

  const std::vector<Token>& t_;
  Step* s_;
  std::string* why_;
  // The next token to read; helpers advance it past what they accept.
  size_t at_ = 0;
};

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes the lead byte calls for, with 9 marking a byte that cannot
    // lead. For E2 82 AC this is 2, and the scan then moves on by 3.
    size_t n = b < 0x80             ? 0
               : (b & 0xE0) == 0xC0 ? 1
               : (b & 0xF0) == 0xE0 ? 2
               : (b & 0xF8) == 0xF0 ? 3
                                    : 9;
    // Two-byte leads below 0xC2 would encode ASCII in a longer form. The last test catches a
    // sequence cut off by the end of the line; as i < s.size(), the subtraction cannot wrap.
    if (n == 9 || (n == 1 && b < 0xC2) || n > s.size() - i - 1) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

const char* StepName(StepKind kind) { return kNames[static_cast<size_t>(kind)]; }

int KeyCode(std::string_view name) {
  for (const KeyName& k : kKeys)
    if (name == k.name) return k.vk;
  // Virtual-key codes of letters equal their upper-case ASCII codes and those of digits the digit
  // characters, so "d" gives 0x44. An upper-case name is not accepted.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
  return 0;
}

std::optional<Script> ReadScript(std::string_view text, const std::string& file,
                                 std::string* error) {
  Script script;
  script.file = file;
  auto fail = [&](int line, const std::string& reason) -> std::optional<Script> {
    *error = file + ":" + std::to_string(line) + ": " + reason;
    return std::nullopt;
  };
  if (text.size() > kMaxScriptBytes) return fail(0, "script larger than 1 MiB");
  // A leading UTF-8 byte order mark would otherwise become part of the first keyword.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line_no = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is still read, and a final newline adds no empty line: "a\nb"
    // and "a\nb\n" both count two.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineBytes) return fail(line_no, "line longer than 4096 bytes");
    // Done before comments are skipped, so a comment with bad bytes fails the script too.
    if (!ValidUtf8(line)) return fail(line_no, "not UTF-8");
    if (line.find('\0') != std::string_view::npos) return fail(line_no, "NUL byte");
    size_t first = line.find_first_not_of(" \t");
    // Only a # that opens the line starts a comment; later ones belong to tokens such as #3 in a
    // select step.
    if (first == std::string_view::npos || line[first] == '#') continue;
    std::vector<Token> tokens;
    std::string why;
    if (!LineReader(line, &why).Split(&tokens)) return fail(line_no, why);
    Step step;
    step.line = line_no;
    if (!StepParser(tokens, &step, &why).Parse()) return fail(line_no, why);
    script.steps.push_back(std::move(step));
  }
  // Counts blank and comment lines as well, and is 0 for an empty script.
  script.last_line = line_no;
  return script;
}

}  // namespace platform::user
