// What the table generators share: reading a data file as numbered lines of
// words, and stopping the build with "FILE:LINE: message" on bad input.
#ifndef TOOLS_GEN_DATA_LINES_H_
#define TOOLS_GEN_DATA_LINES_H_

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gen {

struct Line {
  int number;
  std::vector<std::string> words;
};

// The file the next diagnostic names.
inline std::string g_file;

[[noreturn]] inline void Die(int line, const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", g_file.c_str(), line, message.c_str());
  std::exit(1);
}

// Where a '#' starts a comment: only at the start of a line (data whose
// words may hold one), or anywhere.
enum class Comments { kWholeLine, kTrailing };

// The non-empty lines of dir/name; the file becomes the one diagnostics name.
inline std::vector<Line> ReadLines(const std::string& dir, const std::string& name,
                                   Comments comments) {
  g_file = dir + "/" + name;
  std::ifstream in(g_file);
  if (!in) Die(0, "cannot open");
  std::vector<Line> lines;
  std::string text;
  for (int n = 1; std::getline(in, text); ++n) {
    if (comments == Comments::kTrailing) {
      text = text.substr(0, text.find('#'));
    } else if (!text.empty() && text[0] == '#') {
      continue;
    }
    std::istringstream words(text);
    Line line{n, {}};
    for (std::string w; words >> w;) line.words.push_back(w);
    if (!line.words.empty()) lines.push_back(line);
  }
  return lines;
}

// The same for a file named by its path ("dir/name", or a bare name in the
// working folder).
inline std::vector<Line> ReadFileLines(const std::string& path, Comments comments) {
  const size_t slash = path.rfind('/');
  return ReadLines(slash == std::string::npos ? "." : path.substr(0, slash),
                   slash == std::string::npos ? path : path.substr(slash + 1), comments);
}

// Word i of the line as a number (decimal, or 0x hexadecimal) up to max.
inline unsigned long Num(const Line& line, size_t i, unsigned long max) {
  if (i >= line.words.size()) Die(line.number, "missing field " + std::to_string(i + 1));
  const std::string& w = line.words[i];
  char* end = nullptr;
  unsigned long v = std::strtoul(w.c_str(), &end, 0);
  if (w.empty() || *end != '\0' || v > max) Die(line.number, "bad number '" + w + "'");
  return v;
}

// A decimal word without a sign, up to 32 bits.
inline unsigned long Decimal(int line, const std::string& word) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0' || word[0] == '-' || word[0] == '+' || v > 0xffffffffUL)
    Die(line, "bad number '" + word + "'");
  return v;
}

// A signed decimal word within [min, max].
inline long Signed(int line, const std::string& word, long min, long max) {
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0' || v < min || v > max) Die(line, "bad number '" + word + "'");
  return v;
}

// Writes `text` to `path` through a temporary and a rename, leaving a file
// that already holds it untouched (so nothing rebuilds). 0 on success, 1
// with a message on standard error.
inline int WriteIfChanged(const std::string& path, const std::string& text) {
  {
    std::ifstream old(path, std::ios::binary);
    std::ostringstream held;
    if (old) held << old.rdbuf();
    if (old && held.str() == text) return 0;
  }
  const std::string tmp = path + ".tmp";
  {
    std::ofstream file(tmp, std::ios::binary);
    file << text;
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "cannot rename %s\n", tmp.c_str());
    return 1;
  }
  return 0;
}

}  // namespace gen

#endif  // TOOLS_GEN_DATA_LINES_H_
