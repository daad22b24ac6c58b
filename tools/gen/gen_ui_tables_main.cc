// Build-time generator of the user-interface module's static tables: reads
// ui64/data/module_tables.txt ("table NAME" and its rows) and writes one
// C++ source with each table and its end row.
// usage: tavo_gen_ui_tables MODULE_TABLES.txt OUTPUT.cc
// Every input error is reported as "file:line: message" and fails the build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gen/data_lines.h"

using gen::Die;
using gen::Signed;

namespace {

// "SETTING=VALUE", or "-" for none (setting 0, value 0).
std::pair<long, long> Condition(int line, const std::string& word) {
  if (word == "-") return {0, 0};
  const size_t eq = word.find('=');
  if (eq == std::string::npos) Die(line, "expected SETTING=VALUE, not '" + word + "'");
  return {Signed(line, word.substr(0, eq), 1, 65535),
          Signed(line, word.substr(eq + 1), INT32_MIN, INT32_MAX)};
}

// "SETTING:VALUE,..." as the name of a generated list, or "nullptr" for "-".
std::string ValueList(int line, const std::string& word, const std::string& name,
                      std::ostringstream* lists) {
  if (word == "-") return "nullptr";
  *lists << "const UiSettingValue " << name << "[] = {";
  std::istringstream parts(word);
  for (std::string pair; std::getline(parts, pair, ',');) {
    const size_t colon = pair.find(':');
    if (colon == std::string::npos) Die(line, "expected SETTING:VALUE, not '" + pair + "'");
    *lists << "{" << Signed(line, pair.substr(0, colon), 1, 65535) << ", "
           << Signed(line, pair.substr(colon + 1), INT32_MIN, INT32_MAX) << "}, ";
  }
  *lists << "{0, 0}};\n";
  return name;
}

void Expect(const gen::Line& line, size_t words, const char* form) {
  if (line.words.size() != words) Die(line.number, std::string("expected ") + form);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tavo_gen_ui_tables MODULE_TABLES.txt OUTPUT.cc\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::vector<gen::Line> lines = gen::ReadFileLines(path, gen::Comments::kTrailing);

  const std::vector<std::string> order = {"common",      "nup",          "notes",
                                          "input-trays", "output-trays", "tray-labels"};
  std::map<std::string, std::ostringstream> rows;
  std::map<std::string, size_t> counts;
  std::ostringstream lists;
  std::string table;
  for (const gen::Line& line : lines) {
    if (line.words[0] == "table") {
      Expect(line, 2, "table NAME");
      table = line.words[1];
      bool known = false;
      for (const std::string& name : order) known = known || name == table;
      if (!known) Die(line.number, "unknown table '" + table + "'");
      if (counts.count(table) != 0) Die(line.number, "table " + table + " given twice");
      counts[table] = 0;
      continue;
    }
    if (table.empty()) Die(line.number, "a row before any table");
    std::ostringstream& out = rows[table];
    const size_t n = counts[table]++;
    if (table == "common") {
      Expect(line, 3, "SETTING CODE_A CODE_B");
      out << "    {" << Signed(line.number, line.words[0], 1, 32767) << ", "
          << Signed(line.number, line.words[1], -1, 32767) << ", "
          << Signed(line.number, line.words[2], -1, 32767) << "},\n";
    } else if (table == "nup") {
      Expect(line, 2, "CODE PAGES");
      out << "    {" << Signed(line.number, line.words[0], 0, INT32_MAX) << ", "
          << Signed(line.number, line.words[1], 1, INT32_MAX) << "},\n";
    } else if (table == "notes") {
      Expect(line, 7, "NOTE FIRST=VALUE SECOND FIRST_LIST SECOND_LIST FLAG FLAG");
      const long note = Signed(line.number, line.words[0], 1, 65535);
      const auto first = Condition(line.number, line.words[1]);
      if (first.first == 0) Die(line.number, "a note needs its first condition");
      const auto second = Condition(line.number, line.words[2]);
      const std::string stem = "kNote" + std::to_string(n);
      const std::string a = ValueList(line.number, line.words[3], stem + "First", &lists);
      const std::string b = ValueList(line.number, line.words[4], stem + "Second", &lists);
      out << "    {" << note << ", " << first.first << ", " << first.second << ", " << second.first
          << ", " << second.second << ", {0, 0, 0}, nullptr, " << a << ", " << b << ", "
          << Signed(line.number, line.words[5], 0, 1) << ", "
          << Signed(line.number, line.words[6], 0, 1) << "},\n";
    } else if (table == "tray-labels") {
      Expect(line, 2, "CONTROL TRAY");
      out << "    {" << Signed(line.number, line.words[0], 1, 65535) << ", "
          << Signed(line.number, line.words[1], 0, 65535) << "},\n";
    } else {
      Expect(line, 7, "LEFT TOP RIGHT BOTTOM MUST_BE_ONE OPTION SECOND=VALUE");
      long r[4];
      for (size_t i = 0; i < 4; ++i) r[i] = Signed(line.number, line.words[i], 0, 32767);
      if (r[2] <= r[0] || r[3] <= r[1]) Die(line.number, "an empty region");
      const long must = line.words[4] == "-" ? 0 : Signed(line.number, line.words[4], 1, 65535);
      const long option = Signed(line.number, line.words[5], 1, 65535);
      const auto second = Condition(line.number, line.words[6]);
      out << "    {kUiTrayRegionKind, {" << r[0] << ", " << r[1] << ", " << r[2] << ", " << r[3]
          << "}, " << must << ", " << option << ", " << second.first << ", " << second.second
          << ", nullptr},\n";
    }
  }
  for (const std::string& name : order)
    if (counts.count(name) == 0) Die(0, "table " + name + " missing");

  std::ostringstream out;
  out << "// Generated by tavo_gen_ui_tables from module_tables.txt; do not edit.\n"
      << "#include \"ui64/core/ui_module_tables.h\"\n\n"
      << "static_assert(kUiCommonRowCount == " << counts["common"] << ");\n"
      << "static_assert(kUiNupRowCount == " << counts["nup"] << ");\n"
      << "static_assert(kUiNoteRowCount == " << counts["notes"] << ");\n"
      << "static_assert(kUiInputTrayRegionCount == " << counts["input-trays"] << ");\n"
      << "static_assert(kUiOutputTrayRegionCount == " << counts["output-trays"] << ");\n"
      << "static_assert(kUiTrayLabelCount == " << counts["tray-labels"] << ");\n\n"
      << "namespace {\n"
      << lists.str() << "}  // namespace\n\n"
      << "const UiCommonRow kUiCommonTable[kUiCommonRowCount + 1] = {\n"
      << rows["common"].str() << "    {-1, -1, -1},\n};\n\n"
      << "const UiNupRow kUiNupTable[kUiNupRowCount] = {\n"
      << rows["nup"].str() << "};\n\n"
      << "const UiNoteRow kUiNoteTable[kUiNoteRowCount + 1] = {\n"
      << rows["notes"].str()
      << "    {0, 0, 0, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr, 0, 0},\n};\n\n"
      << "const UiTrayHitRegion kUiInputTrayRegions[kUiInputTrayRegionCount + 1] = {\n"
      << rows["input-trays"].str()
      << "    {kUiTrayRegionKind, {0, 0, 0, 0}, 0, 0, 0, 0, nullptr},\n};\n\n"
      << "const UiTrayHitRegion kUiOutputTrayRegions[kUiOutputTrayRegionCount + 1] = {\n"
      << rows["output-trays"].str()
      << "    {kUiTrayRegionKind, {0, 0, 0, 0}, 0, 0, 0, 0, nullptr},\n};\n\n"
      << "const UiTrayLabel kUiTrayLabelTable[kUiTrayLabelCount + 1] = {\n"
      << rows["tray-labels"].str() << "    {0, 0},\n};\n";
  return gen::WriteIfChanged(argv[2], out.str());
}
