// tavo_rescomp: compiles a resource source into a resource file
// (platform/resource_file.h).
//
//   tavo_rescomp INPUT.txt OUTPUT.res
//
// The source is UTF-8 text (an optional byte-order mark is skipped), one
// statement per line; lines may end in CR LF:
//
//   # a comment: a line whose first non-blank character is '#'
//   STRING <id> "<text>"
//
// <id> is a decimal string ID from 0 to 65535, defined at most once. <text>
// is enclosed in double quotes and may use the escapes \n \t \\ and \"; other
// control characters must be escaped, and only blanks may follow the closing
// quote. Strings are stored in the neutral language.
//
// Any error is reported as "INPUT:line: message" on stderr and ends with exit
// status 1 without writing the output. The output is written to a temporary
// name and renamed, so a reader never sees half a file.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/resource_file.h"

namespace {

constexpr size_t kMaxStringLength = 65535;

class Compiler {
 public:
  explicit Compiler(std::string file) : file_(std::move(file)) {}

  // Compiles the whole source; false after the first error.
  bool Compile(std::string_view source) {
    if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
    for (int line_no = 1;; ++line_no) {
      size_t nl = source.find('\n');
      std::string_view line = source.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!Statement(line_no, line)) return false;
      if (nl == std::string_view::npos) break;
      source.remove_prefix(nl + 1);
    }
    return true;
  }

  std::optional<std::vector<uint8_t>> Build() const { return writer_.Build(); }

 private:
  bool Error(int line_no, const std::string& message) {
    std::fprintf(stderr, "%s:%d: %s\n", file_.c_str(), line_no, message.c_str());
    return false;
  }

  static void SkipBlanks(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  }

  static std::string_view Word(std::string_view& s) {
    size_t n = 0;
    while (n < s.size() && s[n] != ' ' && s[n] != '\t') ++n;
    std::string_view w = s.substr(0, n);
    s.remove_prefix(n);
    return w;
  }

  bool Statement(int line_no, std::string_view line) {
    SkipBlanks(line);
    if (line.empty() || line.front() == '#') return true;
    std::string_view keyword = Word(line);
    if (keyword == "STRING") return StringStatement(line_no, line);
    return Error(line_no, "unknown statement '" + std::string(keyword) + "'");
  }

  bool StringStatement(int line_no, std::string_view rest) {
    SkipBlanks(rest);
    std::string_view id_text = Word(rest);
    if (id_text.empty()) return Error(line_no, "STRING: missing string ID");
    uint32_t id = 0;
    for (char c : id_text) {
      if (c < '0' || c > '9') {
        return Error(line_no, "STRING: bad string ID '" + std::string(id_text) + "'");
      }
      id = id * 10 + static_cast<uint32_t>(c - '0');
      if (id > 0xffff) return Error(line_no, "STRING: string ID above 65535");
    }
    SkipBlanks(rest);
    if (rest.empty() || rest.front() != '"') return Error(line_no, "STRING: expected quoted text");
    rest.remove_prefix(1);
    std::string utf8;
    bool closed = false;
    while (!rest.empty()) {
      char c = rest.front();
      rest.remove_prefix(1);
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\') {
        if (rest.empty()) break;
        char e = rest.front();
        rest.remove_prefix(1);
        switch (e) {
          case 'n':
            utf8.push_back('\n');
            break;
          case 't':
            utf8.push_back('\t');
            break;
          case '\\':
          case '"':
            utf8.push_back(e);
            break;
          default:
            return Error(line_no, std::string("STRING: unknown escape '\\") + e + "'");
        }
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
        return Error(line_no, "STRING: control character in text");
      }
      utf8.push_back(c);
    }
    if (!closed) return Error(line_no, "STRING: unterminated text");
    SkipBlanks(rest);
    if (!rest.empty()) return Error(line_no, "STRING: unexpected text after the closing quote");
    std::u16string text;
    if (!DecodeUtf8(utf8, &text)) return Error(line_no, "STRING: text is not valid UTF-8");
    if (text.size() > kMaxStringLength) {
      return Error(line_no, "STRING: text longer than 65535 characters");
    }
    auto [first, inserted] = lines_.try_emplace(id, line_no);
    if (!inserted) {
      return Error(line_no, "STRING: duplicate string ID " + std::to_string(id) +
                                " (first defined at line " + std::to_string(first->second) + ")");
    }
    if (!writer_.AddString(id, platform::res::kLanguageNeutral, text)) {
      return Error(line_no, "STRING: text too large");
    }
    return true;
  }

  // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
  static bool DecodeUtf8(std::string_view s, std::u16string* out) {
    size_t i = 0;
    while (i < s.size()) {
      auto b = static_cast<unsigned char>(s[i]);
      uint32_t cp;
      size_t extra;
      uint32_t min;
      if (b < 0x80) {
        cp = b, extra = 0, min = 0;
      } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F, extra = 1, min = 0x80;
      } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F, extra = 2, min = 0x800;
      } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07, extra = 3, min = 0x10000;
      } else {
        return false;
      }
      if (extra > s.size() - i - 1) return false;  // cut short
      for (size_t k = 1; k <= extra; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return false;
        cp = cp << 6 | (c & 0x3F);
      }
      if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      } else {
        out->push_back(static_cast<char16_t>(cp));
      }
      i += extra + 1;
    }
    return true;
  }

  std::string file_;
  platform::res::ResourceWriter writer_;
  std::map<uint32_t, int> lines_;  // string ID -> line of its definition
};

bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tavo_rescomp INPUT.txt OUTPUT.res\n");
    return 1;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  struct stat st;
  if (stat(input.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "%s: not a regular file\n", input.c_str());
    return 1;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open: %s\n", input.c_str(), std::strerror(errno));
    return 1;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    std::fprintf(stderr, "%s: cannot read\n", input.c_str());
    return 1;
  }
  const std::string source = ss.str();

  Compiler compiler(input);
  if (!compiler.Compile(source)) return 1;
  auto bytes = compiler.Build();
  if (!bytes) {
    std::fprintf(stderr, "%s: resources too large for one file\n", input.c_str());
    return 1;
  }
  if (!WriteAtomically(output, *bytes)) {
    std::fprintf(stderr, "%s: cannot write: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
