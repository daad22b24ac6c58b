// Build-time generator of the PJL command table: reads
// common/stg/data/pjl_commands.txt (its header says the statements) and
// writes one C++ source with the value lists, their condition and link
// terms, the rows, and the required-command and setting-map tables.
// usage: tavo_gen_pjl_commands PJL_COMMANDS.txt OUTPUT.cc
// Every input error is reported as "file:line: message" and fails the build.
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gen/data_lines.h"

using gen::Decimal;
using gen::Die;
using gen::Line;

namespace {

constexpr size_t kRowCount = 37;
constexpr size_t kStampRowCount = 18;
constexpr unsigned long kLastSlotId = 724;

struct Term {
  unsigned long id;
  unsigned long value;
};

struct Entry {
  std::string word;
  unsigned long value = 0;
  unsigned long flags = 0;
  std::vector<Term> condition;  // zero or one term
  std::vector<Term> links;
};

struct List {
  std::string name;
  int line = 0;
  std::vector<Entry> entries;
  bool used = false;
};

struct Row {
  std::string name;
  unsigned long setting = 0;
  const char* flags = "";
  unsigned long mask = 0;
  const char* kind = "";
  std::string list;          // empty: none
  std::vector<Term> limits;  // number rows: condition of the selectable limits
};

// "ID=V" with both parts decimal; the ID must name a real setting number.
// One stamp line; a fixed line has no setting.
struct StampRow {
  const char* keys = "";
  unsigned long setting = 0;
  const char* kind = "";
  unsigned long skip = 0;
};

const char* StampKeys(int line, const std::string& w) {
  if (w == "text") return "kApiStampText";
  if (w == "image") return "kApiStampImage";
  if (w == "both") return "kApiStampBoth";
  Die(line, "unknown stamps '" + w + "' (text, image or both)");
}

Term ParseTerm(int line, const std::string& word) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos) Die(line, "expected ID=VALUE, got '" + word + "'");
  const Term t{Decimal(line, word.substr(0, eq)), Decimal(line, word.substr(eq + 1))};
  if (t.id == 0 || t.id > 0xffff) Die(line, "setting ID out of range in '" + word + "'");
  return t;
}

Entry ParseEntry(const Line& l) {
  Entry e;
  e.word = l.words[0];
  if (l.words.size() < 2) Die(l.number, "entry '" + e.word + "' has no value");
  e.value = Decimal(l.number, l.words[1]);
  if (e.value > 0x7fffffffUL) Die(l.number, "a value must fit a signed 32-bit number");
  bool in_links = false;
  for (size_t i = 2; i < l.words.size(); ++i) {
    const std::string& w = l.words[i];
    if (w == "hidden") {
      e.flags |= 0x10;
    } else if (w == "notstored") {
      e.flags |= 0x1;
    } else if (w == "never") {
      e.flags |= 0x100;
    } else if (w == "if") {
      if (!e.condition.empty()) Die(l.number, "one condition per entry");
      if (++i >= l.words.size()) Die(l.number, "'if' needs ID=VALUE");
      e.condition.push_back(ParseTerm(l.number, l.words[i]));
      in_links = false;
    } else if (w == "sets") {
      in_links = true;
    } else if (in_links) {
      e.links.push_back(ParseTerm(l.number, w));
    } else {
      Die(l.number, "unknown word '" + w + "'");
    }
  }
  if (in_links && e.links.empty()) Die(l.number, "'sets' needs ID=VALUE");
  return e;
}

const char* RowFlags(int line, const std::string& w) {
  if (w == "table") return "kApiRowTableDriven";
  if (w == "description") return "kApiRowDescriptionDriven";
  if (w == "binding") return "kApiRowBinding";
  if (w == "booklet") return "kApiRowBooklet";
  Die(line, "unknown row flags '" + w + "'");
}

const char* RowKind(int line, const std::string& w) {
  if (w == "list") return "kApiKindList";
  if (w == "onoff") return "kApiKindOnOff";
  if (w == "number") return "kApiKindNumber";
  if (w == "text") return "kApiKindText";
  Die(line, "unknown kind '" + w + "'");
}

// A chain of terms as named constants, last first so each can point at the
// next; returns the name of the first (or "nullptr").
std::string EmitTerms(std::ostringstream& out, const std::string& name,
                      const std::vector<Term>& terms) {
  if (terms.empty()) return "nullptr";
  std::string next = "nullptr";
  for (size_t i = terms.size(); i-- > 0;) {
    const std::string me = name + "_" + std::to_string(i);
    out << "constexpr StgConditionTerm " << me << " = {" << (next == "nullptr" ? "" : "&") << next
        << ", 0, " << terms[i].id << ", " << terms[i].value << "};\n";
    next = me;
  }
  return "&" + next;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// "stamp KEYS ID KIND [skip N]" or "stamp KEYS fixed NAME VALUE"; the fixed
// line's two words go to `words`.
StampRow ParseStampRow(const Line& l, std::vector<std::string>* words) {
  if (l.words.size() < 4) Die(l.number, "expected 'stamp KEYS ID KIND [skip N]'");
  StampRow r;
  r.keys = StampKeys(l.number, l.words[1]);
  if (l.words[2] == "fixed") {
    if (l.words.size() != 5) Die(l.number, "expected 'stamp KEYS fixed NAME VALUE'");
    if (!words->empty()) Die(l.number, "one fixed stamp line");
    r.kind = "kApiStampFixedLine";
    *words = {l.words[3], l.words[4]};
    return r;
  }
  r.setting = Decimal(l.number, l.words[2]);
  if (r.setting == 0 || r.setting > 0xffff) Die(l.number, "setting ID out of range");
  r.kind = RowKind(l.number, l.words[3]);
  if (l.words.size() == 6 && l.words[4] == "skip") {
    r.skip = Decimal(l.number, l.words[5]);
    if (r.skip == 0 || r.skip > kStampRowCount) Die(l.number, "a skip count is 1 or more rows");
  } else if (l.words.size() != 4) {
    Die(l.number, "expected 'stamp KEYS ID KIND [skip N]'");
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tavo_gen_pjl_commands PJL_COMMANDS.txt OUTPUT.cc\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::vector<Line> lines = gen::ReadFileLines(path, gen::Comments::kTrailing);

  std::vector<List> lists;
  std::map<std::string, size_t> list_index;
  std::vector<Row> rows;
  std::set<std::string> row_names;
  std::vector<unsigned long> required;
  std::vector<Term> map;
  std::vector<StampRow> stamp_rows;
  std::vector<std::string> stamp_words;
  List* current = nullptr;
  for (const Line& l : lines) {
    const std::string& head = l.words[0];
    if (head == "required") {
      if (!required.empty()) Die(l.number, "'required' given twice");
      for (size_t i = 1; i < l.words.size(); ++i) {
        const unsigned long id = Decimal(l.number, l.words[i]);
        if (id == 0 || id > kLastSlotId) Die(l.number, "a required command needs a slot (1-724)");
        required.push_back(id);
      }
      if (required.empty()) Die(l.number, "'required' names no setting");
      current = nullptr;
    } else if (head == "map") {
      if (l.words.size() != 3) Die(l.number, "expected 'map FROM TO'");
      map.push_back({Decimal(l.number, l.words[1]), Decimal(l.number, l.words[2])});
      current = nullptr;
    } else if (head == "list") {
      if (l.words.size() != 2) Die(l.number, "expected 'list NAME'");
      if (list_index.count(l.words[1]) != 0) Die(l.number, "list '" + l.words[1] + "' given twice");
      list_index[l.words[1]] = lists.size();
      lists.push_back({l.words[1], l.number, {}, false});
      current = &lists.back();
    } else if (head == "stamp") {
      current = nullptr;
      stamp_rows.push_back(ParseStampRow(l, &stamp_words));
    } else if (head == "row") {
      current = nullptr;
      if (l.words.size() < 7) Die(l.number, "expected 'row NAME ID FLAGS MASK KIND VALUES'");
      Row r;
      r.name = l.words[1];
      if (!row_names.insert(r.name).second) Die(l.number, "row '" + r.name + "' given twice");
      r.setting = Decimal(l.number, l.words[2]);
      if (r.setting == 0 || r.setting > 0xffff) Die(l.number, "setting ID out of range");
      r.flags = RowFlags(l.number, l.words[3]);
      r.mask = Decimal(l.number, l.words[4]);
      if (r.mask == 0 || r.mask > 7) Die(l.number, "a mask is a sum of 1, 2 and 4");
      r.kind = RowKind(l.number, l.words[5]);
      const std::string& values = l.words[6];
      const bool table = l.words[3] != "description";
      const bool number = l.words[5] == "number";
      if (values == "limits") {
        if (!number || l.words.size() != 8) Die(l.number, "'limits ID=V' belongs to number rows");
        r.limits.push_back(ParseTerm(l.number, l.words[7]));
      } else if (values != "-") {
        if (l.words.size() != 7) Die(l.number, "extra words after the list name");
        if (list_index.count(values) == 0) Die(l.number, "unknown list '" + values + "'");
        r.list = values;
        lists[list_index[values]].used = true;
      } else if (l.words.size() != 7) {
        Die(l.number, "extra words after '-'");
      }
      // Table-driven rows have their own words; description rows take them
      // from the description.
      if (table != !r.list.empty())
        Die(l.number, table ? "a table-driven row needs a list" : "a description row has no list");
      if (table && l.words[5] != "list") Die(l.number, "a table-driven row is a list");
      rows.push_back(r);
    } else {
      if (current == nullptr) Die(l.number, "a value entry outside a list");
      current->entries.push_back(ParseEntry(l));
    }
  }
  for (const List& list : lists) {
    if (list.entries.empty()) Die(list.line, "list '" + list.name + "' is empty");
    if (!list.used) Die(list.line, "list '" + list.name + "' is used by no row");
  }
  if (rows.size() != kRowCount)
    Die(0, "expected " + std::to_string(kRowCount) + " rows, found " + std::to_string(rows.size()));
  if (required.empty()) Die(0, "no 'required' statement");
  if (stamp_rows.size() != kStampRowCount)
    Die(0, "expected " + std::to_string(kStampRowCount) + " stamp lines, found " +
               std::to_string(stamp_rows.size()));
  if (stamp_words.empty()) Die(0, "no fixed stamp line");
  for (size_t i = 0; i < stamp_rows.size(); ++i)
    if (i + stamp_rows[i].skip >= stamp_rows.size())
      Die(0, "stamp line " + std::to_string(i) + " skips past the last one");

  std::ostringstream out;
  out << "// Generated by tavo_gen_pjl_commands from pjl_commands.txt; do not edit.\n"
      << "#include \"common/stg/pjl_command_table.h\"\n\nnamespace {\n\n";
  for (size_t li = 0; li < lists.size(); ++li) {
    const List& list = lists[li];
    std::vector<std::pair<std::string, std::string>> chains;
    for (size_t e = 0; e < list.entries.size(); ++e) {
      const std::string base = "kList" + std::to_string(li) + "Entry" + std::to_string(e);
      chains.push_back({EmitTerms(out, base + "Links", list.entries[e].links),
                        EmitTerms(out, base + "If", list.entries[e].condition)});
    }
    out << "// " << list.name << "\nconstexpr ApiCommandValue kList" << li << "[] = {\n";
    for (size_t e = 0; e < list.entries.size(); ++e) {
      const Entry& en = list.entries[e];
      out << "    {0x" << std::hex << en.flags << std::dec << ", " << en.value << ", "
          << Quoted(en.word) << ", " << chains[e].first << ", " << chains[e].second << "},\n";
    }
    out << "};\n\n";
  }
  std::vector<std::string> limits(rows.size(), "nullptr");
  for (size_t r = 0; r < rows.size(); ++r)
    limits[r] = EmitTerms(out, "kRow" + std::to_string(r) + "Limits", rows[r].limits);
  out << "constexpr ApiCommandDef kRows[] = {\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    std::string values = "{0, nullptr}";
    if (!row.list.empty()) {
      const size_t li = list_index[row.list];
      values =
          "{" + std::to_string(lists[li].entries.size()) + ", kList" + std::to_string(li) + "}";
    }
    out << "    {" << row.setting << ", " << row.flags << ", " << row.mask << ", nullptr, "
        << values << ", nullptr, 0, " << row.kind << ", " << Quoted(row.name) << ", " << limits[r]
        << "},\n";
  }
  out << "};\nstatic_assert(sizeof(kRows) / sizeof(kRows[0]) == " << kRowCount << ");\n"
      << "constexpr ApiCommandTable kTable = {" << kRowCount << ", kRows};\n\n";
  out << "constexpr uint16_t kRequiredIds[] = {";
  for (size_t i = 0; i < required.size(); ++i) out << (i ? ", " : "") << required[i];
  out << "};\nconstexpr ApiRequiredCommands kRequired = {" << required.size()
      << ", kRequiredIds};\n";
  if (map.empty()) {
    out << "constexpr ApiCommandIdMap kIdMap = {0, nullptr};\n";
  } else {
    out << "constexpr ApiCommandIdPair kIdPairs[] = {";
    for (size_t i = 0; i < map.size(); ++i)
      out << (i ? ", " : "") << "{" << map[i].id << ", " << map[i].value << "}";
    out << "};\nconstexpr ApiCommandIdMap kIdMap = {" << map.size() << ", kIdPairs};\n";
  }
  out << "constexpr ApiStampLineEntry kStampRows[] = {\n";
  for (const StampRow& r : stamp_rows)
    out << "    {" << r.keys << ", " << r.skip << ", " << r.kind << ", " << r.setting << "},\n";
  out << "};\nstatic_assert(sizeof(kStampRows) / sizeof(kStampRows[0]) == " << kStampRowCount
      << ");\nconstexpr ApiStampLineTable kStampTable = {" << kStampRowCount << ", kStampRows};\n"
      << "constexpr const char* kStampWords[] = {" << Quoted(stamp_words[0]) << ", "
      << Quoted(stamp_words[1]) << "};\n";
  out << "\n}  // namespace\n\n"
      << "const ApiCommandTable* ApiGetBuiltinCommandTable() { return &kTable; }\n"
      << "const ApiRequiredCommands* ApiGetRequiredCommands() { return &kRequired; }\n"
      << "const ApiCommandIdMap* ApiGetCommandIdMap() { return &kIdMap; }\n"
      << "const ApiStampLineTable* ApiGetStampLineTable() { return &kStampTable; }\n"
      << "const char* ApiGetStampLineName(uint32_t index) {\n"
      << "  return index < 2 ? kStampWords[index] : nullptr;\n}\n";
  return gen::WriteIfChanged(argv[2], out.str());
}
