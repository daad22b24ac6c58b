// Build-time generator of the companion interface's status and capability
// tables: reads exclude/data/status_rows.txt and capability_rows.txt and
// writes one C++ source with the constant arrays (handlers and answer
// routines empty until they are built).
// usage: tavo_gen_api_tables DATA_DIR OUTPUT.cc
// Every input error is reported as "file:line: message" and fails the build.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/stg/item_table.h"

namespace {

struct Line {
  int number;
  std::vector<std::string> words;
};

std::string g_file;

[[noreturn]] void Die(int line, const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", g_file.c_str(), line, message.c_str());
  std::exit(1);
}

// The words of every line, without comments ("#" to the end of the line).
std::vector<Line> ReadLines(const std::string& dir, const std::string& name) {
  g_file = dir + "/" + name;
  std::ifstream in(g_file);
  if (!in) Die(0, "cannot open");
  std::vector<Line> lines;
  std::string text;
  for (int n = 1; std::getline(in, text); ++n) {
    text = text.substr(0, text.find('#'));
    std::istringstream words(text);
    Line line{n, {}};
    for (std::string w; words >> w;) line.words.push_back(w);
    if (!line.words.empty()) lines.push_back(line);
  }
  return lines;
}

unsigned long Num(const Line& line, size_t i, unsigned long max) {
  if (i >= line.words.size()) Die(line.number, "missing field " + std::to_string(i + 1));
  const std::string& w = line.words[i];
  char* end = nullptr;
  unsigned long v = std::strtoul(w.c_str(), &end, 0);
  if (w.empty() || *end != '\0' || v > max) Die(line.number, "bad number '" + w + "'");
  return v;
}

// A setting ID of the item table (0 allowed where `none` is set).
unsigned long Setting(const Line& line, size_t i, bool none) {
  unsigned long id = Num(line, i, 0xFFFF);
  if (id == 0 && none) return 0;
  if (StgItemIndex(static_cast<uint32_t>(id)) < 0)
    Die(line.number, "no setting " + std::to_string(id));
  return id;
}

// Rows of one range must run first..last without a gap.
void ExpectCode(const Line& line, unsigned long code, unsigned long expected) {
  if (code != expected)
    Die(line.number,
        "expected code " + std::to_string(expected) + ", found " + std::to_string(code));
}

std::string StatusRows(const std::string& dir, std::string* high) {
  std::vector<Line> lines = ReadLines(dir, "status_rows.txt");
  std::string low;
  unsigned long next_low = 1, next_high = 257;
  for (const Line& l : lines) {
    const unsigned long code = Num(l, 0, 0xFFFF);
    const bool in_low = code < 257;
    ExpectCode(l, code, in_low ? next_low : next_high);
    (in_low ? next_low : next_high) = code + 1;
    const unsigned long enabled = Num(l, 1, 1);
    const unsigned long version = Num(l, 2, 3);
    if (version < 1) Die(l.number, "version must be 1-3");
    const unsigned long main = Setting(l, 3, true);
    if (l.words.size() < 6) Die(l.number, "missing field 6");
    const std::string& h = l.words[4];
    int bits = 0;
    if (h != "-") {
      for (char c : h) {
        const int bit = c == 's' ? 1 : c == 'c' ? 2 : c == 'g' ? 4 : 0;
        if (bit == 0 || (bits & bit) != 0) Die(l.number, "bad handlers '" + h + "'");
        bits |= bit;
      }
    }
    std::string related;
    if (!(l.words.size() == 6 && l.words[5] == "-")) {
      if (l.words.size() - 5 > 8) Die(l.number, "more than 8 related settings");
      std::set<unsigned long> seen;
      for (size_t i = 5; i < l.words.size(); ++i) {
        const unsigned long id = Setting(l, i, false);
        if (!seen.insert(id).second) Die(l.number, "related setting repeated");
        related += std::to_string(id) + ", ";
      }
    }
    std::string row = "    {" + std::to_string(code) + ", " + std::to_string(enabled) + ", " +
                      std::to_string(version) + ", " + std::to_string(main) + ", " +
                      std::to_string(bits) + ", nullptr, nullptr, nullptr, {" + related + "}},\n";
    (in_low ? low : *high) += row;
  }
  if (next_low != 80 || next_high != 270) Die(0, "codes must run 1-79 and 257-269");
  return low;
}

void CapabilityRows(const std::string& dir, std::string* low, std::string* high,
                    std::string* special) {
  std::vector<Line> lines = ReadLines(dir, "capability_rows.txt");
  unsigned long next_low = 1, next_high = 257;
  for (const Line& l : lines) {
    const unsigned long id = Num(l, 0, 0xFFFFFFFF);
    const unsigned long enabled = Num(l, 1, 1);
    const unsigned long condition = Setting(l, 2, true);
    if (l.words.size() != 3) Die(l.number, "expected 3 fields");
    std::string row = "    {" + std::to_string(id) + "u, " + std::to_string(enabled) + ", " +
                      std::to_string(condition) + ", nullptr},\n";
    if (id < 257) {
      ExpectCode(l, id, next_low);
      next_low = id + 1;
      *low += row;
    } else if (id < 512) {
      ExpectCode(l, id, next_high);
      next_high = id + 1;
      *high += row;
    } else {
      *special += row;
    }
  }
  if (next_low != 128 || next_high != 283 || special->empty())
    Die(0, "IDs must run 1-127 and 257-282, with the special IDs after them");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tavo_gen_api_tables DATA_DIR OUTPUT.cc\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string status_high;
  const std::string status_low = StatusRows(dir, &status_high);
  std::string cap_low, cap_high, cap_special;
  CapabilityRows(dir, &cap_low, &cap_high, &cap_special);
  std::ofstream out(argv[2]);
  out << "// Generated by tavo_gen_api_tables from exclude/data; do not edit.\n"
         "#include \"exclude/api_tables.h\"\n\n"
         "const ApiStatusEntry kApiStatusLow[kApiStatusLowRows] = {\n"
      << status_low << "};\n\nconst ApiStatusEntry kApiStatusHigh[kApiStatusHighRows] = {\n"
      << status_high
      << "};\n\nconst ApiCapabilityEntry kApiCapabilityLow[kApiCapabilityLowRows] = {\n"
      << cap_low
      << "};\n\nconst ApiCapabilityEntry kApiCapabilityHigh[kApiCapabilityHighRows] = {\n"
      << cap_high
      << "};\n\nconst ApiCapabilityEntry kApiCapabilitySpecial[kApiCapabilitySpecialRows] = {\n"
      << cap_special << "};\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
