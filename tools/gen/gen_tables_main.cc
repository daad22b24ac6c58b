// Build-time generator of the settings tables: reads the readable data files
// of common/stg/data and writes one C++ source with the constant arrays and
// one header with the setting IDs by name.
// usage: tavo_gen_tables DATA_DIR OUTPUT.cc OUTPUT_IDS.h
// Every input error is reported as "file:line: message" and fails the build.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/stg/item_table.h"
#include "tools/gen/data_lines.h"

using gen::Die;
using gen::g_file;
using gen::Line;
using gen::Num;

namespace {

// The identifier table's keys run 1-kLastKey, each once, in order; every
// other table names identifiers by these keys.
constexpr unsigned long kLastKey = 1723;

bool IsName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::string Name(const Line& line, size_t i) {
  if (i >= line.words.size()) Die(line.number, "missing name");
  if (!IsName(line.words[i])) Die(line.number, "bad name '" + line.words[i] + "'");
  return line.words[i];
}

// "first ... last" over n IDs: the number that changes may sit anywhere in
// the name; the longest common prefix wins and leading zeros of the first
// number set the width. Empty result when no split fits.
std::vector<std::string> ExpandRange(const std::string& first, const std::string& last,
                                     unsigned long n) {
  for (size_t p = first.size() + 1; p-- > 0;) {
    if (p > last.size() || first.compare(0, p, last, 0, p) != 0) continue;
    for (size_t s = 0; p + s < first.size() && p + s < last.size(); ++s) {
      if (first.compare(first.size() - s, s, last, last.size() - s, s) != 0) break;
      std::string a = first.substr(p, first.size() - s - p);
      std::string b = last.substr(p, last.size() - s - p);
      auto digits = [](const std::string& x) {
        return !x.empty() && x.size() < 9 && x.find_first_not_of("0123456789") == std::string::npos;
      };
      if (!digits(a) || !digits(b)) continue;
      unsigned long from = std::stoul(a), to = std::stoul(b);
      if (to < from || to - from + 1 != n) continue;
      size_t width = (a.size() > 1 && a[0] == '0') ? a.size() : 1;
      std::vector<std::string> names;
      for (unsigned long k = from; k <= to; ++k) {
        std::string num = std::to_string(k);
        if (num.size() < width) num.insert(0, width - num.size(), '0');
        names.push_back(first.substr(0, p) + num + first.substr(first.size() - s));
      }
      if (names.back() == last) return names;
    }
  }
  return {};
}

// Writes `text` to `path` through a temporary and a rename. A file that
// already holds exactly `text` is left alone, so the build sees no change.
bool WriteFile(const std::string& path, const std::string& text) {
  {
    std::ifstream old(path, std::ios::binary);
    if (old) {
      std::ostringstream held;
      held << old.rdbuf();
      if (held.str() == text) return true;
    }
  }
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out << text;
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "cannot rename %s\n", tmp.c_str());
    return false;
  }
  return true;
}

// One setting ID constant of the generated header.
struct IdName {
  unsigned long id;
  std::string source;  // the member (or identifier) name it comes from
  std::string family;  // "dm", "tdm" or "wdm"
  std::string stem;    // the name without its family
  std::string file;    // where the name was read, for errors
  int line;
};

// Splits a member name into its family prefix and the rest; false when the
// name has no family prefix or nothing behind it.
bool SplitFamily(const std::string& name, std::string* family, std::string* stem) {
  for (const char* f : {"tdm", "wdm", "dm"}) {
    size_t n = std::char_traits<char>::length(f);
    if (name.size() > n && name.compare(0, n, f) == 0) {
      *family = f;
      *stem = name.substr(n);
      return true;
    }
  }
  return false;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The header of setting IDs. A constant is kStgId + the member name without
// its dm/tdm/wdm family, first letter raised: dmPaperSize -> kStgIdPaperSize.
// When two settings would get the same constant (names compared without
// case), every one of them keeps its family instead: dmMediaType ->
// kStgIdDmMediaType, tdmMediaType -> kStgIdTdmMediaType; the bare name then
// names none of them, so no reader can take one for the other.
std::string IdHeader(const std::vector<IdName>& names) {
  std::map<std::string, int> uses;
  for (const IdName& n : names) ++uses[Lower(n.stem)];
  std::map<std::string, const IdName*> taken;
  std::ostringstream h;
  h << "// Generated by tavo_gen_tables from common/stg/data; do not edit.\n"
       "// Setting IDs by name: kStgId and the member name without its dm, tdm or\n"
       "// wdm family (dmPaperSize -> kStgIdPaperSize). Where two members would\n"
       "// meet, each keeps its family (kStgIdDmMediaType, kStgIdTdmMediaType).\n"
       "// The state settings, which have no member name, take the name of their\n"
       "// TVX_ identifier.\n"
       "#ifndef COMMON_STG_SETTING_IDS_H_\n#define COMMON_STG_SETTING_IDS_H_\n\n"
       "#include <cstdint>\n\n";
  for (const IdName& n : names) {
    std::string base = uses[Lower(n.stem)] > 1 ? n.family + n.stem : n.stem;
    base[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[0])));
    std::string constant = "kStgId" + base;
    auto [it, fresh] = taken.emplace(Lower(constant), &n);
    if (!fresh) {
      g_file = n.file;
      Die(n.line, constant + " would name both " + it->second->source + " and " + n.source);
    }
    h << "inline constexpr uint32_t " << constant << " = " << n.id << ";  // " << n.source << "\n";
  }
  h << "\n#endif  // COMMON_STG_SETTING_IDS_H_\n";
  return h.str();
}

// An open-addressing index of `names` for StgNameIndex: twice as many
// slots (a power of two) as names, each name entered once, for its first
// row.
std::vector<uint32_t> NameIndex(const std::vector<std::string>& names) {
  size_t slots = 1;
  while (slots < 2 * names.size()) slots *= 2;
  if (names.size() >= 0xffff) Die(0, "too many names for a 16-bit index");
  std::vector<uint32_t> table(slots, 0);
  for (size_t i = 0; i < names.size(); ++i) {
    const uint32_t hash = StgNameHash(names[i]);
    for (size_t at = hash & (slots - 1);; at = (at + 1) & (slots - 1)) {
      if (table[at] == 0) {
        table[at] = StgNameSlot(hash, i);
        break;
      }
      // A later row of a name already in.
      if (names[(table[at] & 0xffff) - 1] == names[i]) break;
    }
  }
  return table;
}

// A slot array, eight slots a line, and the index over it.
std::string IndexSource(const std::string& array, const std::string& index,
                        const std::vector<uint32_t>& slots) {
  std::ostringstream o;
  o << "constexpr uint32_t " << array << "[" << slots.size() << "] = {";
  for (size_t i = 0; i < slots.size(); ++i)
    o << (i % 8 ? " " : "\n    ") << "0x" << std::hex << slots[i] << std::dec << "u,";
  o << "\n};\n";
  o << "constexpr StgNameIndex " << index << " = {" << array << ", " << slots.size() - 1
    << "};\n\n";
  return o.str();
}

std::string Wide(const std::string& s) { return s == "-" ? "nullptr" : "u\"" + s + "\""; }
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tavo_gen_tables DATA_DIR OUTPUT.cc OUTPUT_IDS.h\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::ostringstream o;
  o << "// Generated by tavo_gen_tables from common/stg/data; do not edit.\n"
       "#include \"common/stg/item_table.h\"\n#include \"common/stg/static_tables.h\"\n\n"
       "namespace {\n\n";

  // Member names.
  std::map<unsigned long, std::string> members;
  std::map<unsigned long, int> member_lines;
  const std::string member_file = dir + "/member_names.txt";
  for (const Line& l : gen::ReadLines(dir, "member_names.txt", gen::Comments::kWholeLine)) {
    const std::string& ids = l.words[0];
    size_t dash = ids.find('-');
    unsigned long a = std::strtoul(ids.c_str(), nullptr, 10);
    unsigned long b =
        dash == std::string::npos ? a : std::strtoul(ids.c_str() + dash + 1, nullptr, 10);
    if (a == 0 || b < a || b > 65535) Die(l.number, "bad ID range '" + ids + "'");
    std::vector<std::string> names;
    if (l.words.size() == 2 && l.words[1] == "-") {
      names.assign(b - a + 1, "-");
    } else if (l.words.size() == 2 && a == b) {
      names.push_back(Name(l, 1));
    } else if (l.words.size() == 4 && l.words[2] == "...") {
      names = ExpandRange(Name(l, 1), Name(l, 3), b - a + 1);
      if (names.empty()) Die(l.number, "range names do not run over the IDs");
    } else {
      Die(l.number, "expected 'ID name' or 'A-B first ... last'");
    }
    for (unsigned long id = a; id <= b; ++id) {
      if (!members.emplace(id, names[id - a]).second) Die(l.number, "ID named twice");
      member_lines[id] = l.number;
    }
  }

  // Value lists.
  std::set<std::string> lists;
  std::map<std::string, std::vector<unsigned long>> list_values;  // first sections
  {
    std::string open;
    int line_no = 0;
    for (const Line& l : gen::ReadLines(dir, "value_lists.txt", gen::Comments::kWholeLine)) {
      line_no = l.number;
      if (l.words[0] == "list") {
        if (!open.empty()) Die(l.number, "list not closed");
        open = Name(l, 1);
        if (!lists.insert(open).second) Die(l.number, "list defined twice");
        o << "constexpr StgValuePair kList_" << open << "[] = {\n";
      } else if (open.empty()) {
        Die(l.number, "pair outside a list");
      } else if (l.words[0] == "|") {
        o << "    {0, 0, 0},\n";
        list_values[open].push_back(~0ul);  // marks the end of the first section
      } else if (l.words[0] == "end") {
        o << "    {0, 0, 0}};\n";
        open.clear();
      } else {
        unsigned long code = Num(l, 1, 0xffff);
        if (code == 0) Die(l.number, "option code 0 ends a section; use '|' or 'end'");
        o << "    {" << Num(l, 0, 0xffffffffUL) << "u, " << code << ", 0},\n";
        std::vector<unsigned long>& v = list_values[open];
        if (v.empty() || v.back() != ~0ul) v.push_back(Num(l, 0, 0xffffffffUL));
      }
    }
    if (!open.empty()) Die(line_no, "list not closed at end of file");
  }

  // Items.
  std::vector<Line> items = gen::ReadLines(dir, "items.txt", gen::Comments::kWholeLine);
  std::ostringstream defs, sides, rows;
  std::vector<unsigned long> item_ids, item_keys;  // in row order
  unsigned long expect = 1;
  for (const Line& l : items) {
    if (l.words.size() != 12) Die(l.number, "expected 12 fields");
    unsigned long id = Num(l, 0, 65535);
    if (id != expect) Die(l.number, "IDs must run 1-1555 then 10001-10434 in order");
    expect = id == 1555 ? 10001 : id + 1;
    unsigned long key = Num(l, 1, kLastKey), code = Num(l, 2, 47), size = Num(l, 3, 0xffff),
                  area = Num(l, 4, 3), offset = Num(l, 5, 0xffff), store = Num(l, 6, 2),
                  vkind = Num(l, 7, 255), flags = Num(l, 8, 0xffff);
    item_ids.push_back(id);
    item_keys.push_back(key);
    const std::string& list = l.words[9];
    if (list != "-" && !lists.count(list)) Die(l.number, "unknown value list '" + list + "'");
    auto m = members.find(id);
    if (m == members.end()) Die(l.number, "no member name entry for this ID");
    std::string type = "StgMakeType(" + std::to_string(code) + ", " + std::to_string(size) + ", " +
                       std::to_string(area) + ")";
    std::string values = list == "-" ? "nullptr" : "kList_" + list;
    defs << "    {" << id << ", " << key << ", " << type << ", " << offset << ", " << store << ", "
         << Wide(l.words[10]) << ", " << Wide(l.words[11]) << ", " << values << ", " << vkind
         << ", 0x" << std::hex << flags << std::dec << ", " << Wide(m->second) << "},\n";
    sides << "    {" << values << ", " << Wide(m->second) << "},\n";
    rows << "    {" << id << ", " << key << ", " << type << ", " << offset << ", " << store << ", "
         << Wide(l.words[10]) << ", " << Wide(l.words[11]) << ", " << vkind << ", 0x" << std::hex
         << flags << std::dec << ", &kSides[" << (id < 10001 ? id - 1 : 1555 + id - 10001)
         << "], 0},\n";
  }
  if (expect != 10435) Die(0, "items.txt: table ends before ID 10434");
  o << "\nconstexpr StgItemSide kSides[] = {\n" << sides.str() << "};\n";
  o << "static_assert(sizeof(kSides) / sizeof(kSides[0]) == kStgItemCount);\n\n";

  // Identifiers. A setting without a member name (the state settings) is
  // named in the ID header by its identifier when that is "TVX_" and a
  // member-like name ("TVX_tdmFolvane" -> kStgIdFolvane).
  std::ostringstream idents;
  std::map<unsigned long, IdName> ident_names;
  std::vector<std::string> ident_list;  // for the name index
  unsigned long ident_count = 0;
  std::vector<unsigned long> ident_settings;  // by key - 1
  for (const Line& l : gen::ReadLines(dir, "identifiers.txt", gen::Comments::kWholeLine)) {
    if (l.words.size() != 3) Die(l.number, "expected 'key setting name'");
    unsigned long setting = Num(l, 1, 65535);
    std::string name = Name(l, 2);
    ident_list.push_back(name);
    const unsigned long key = Num(l, 0, kLastKey);
    if (key != ++ident_count) Die(l.number, "keys must run from 1 in order, each once");
    idents << "    {" << setting << ", " << key << ", 0, " << Quote(name) << "},\n";
    ident_settings.push_back(setting);
    IdName n{setting, name + " (no member name)", "", "", g_file, l.number};
    auto m = members.find(setting);
    if (setting == 0 || m == members.end() || m->second != "-" || name.compare(0, 4, "TVX_") != 0 ||
        !SplitFamily(name.substr(4), &n.family, &n.stem))
      continue;
    auto [it, fresh] = ident_names.emplace(setting, n);
    if (!fresh && it->second.source != n.source)
      Die(l.number, "setting " + std::to_string(setting) + " without a member name has two names");
  }

  // Setting IDs by name, in ID order.
  std::vector<IdName> id_names;
  for (const auto& [id, member] : members) {
    if (member == "-") {
      auto it = ident_names.find(id);
      if (it != ident_names.end()) id_names.push_back(it->second);
      continue;
    }
    IdName n{id, member, "", "", member_file, member_lines[id]};
    if (!SplitFamily(member, &n.family, &n.stem)) {
      g_file = member_file;
      Die(n.line, "member name '" + member + "' has no dm, tdm or wdm family");
    }
    id_names.push_back(n);
  }
  std::string id_header = IdHeader(id_names);

  // Value and resource names share the row shape, and one index (value
  // names first).
  std::vector<std::string> symbol_names;
  auto symbols = [&](const char* file, bool values, size_t* count) {
    std::ostringstream s;
    *count = 0;
    for (const Line& l : gen::ReadLines(dir, file, gen::Comments::kWholeLine)) {
      ++*count;
      if (l.words.size() != (values ? 4u : 3u)) Die(l.number, "wrong field count");
      unsigned long setting = Num(l, 0, 65535), value = Num(l, 1, 65535);
      unsigned long index = values ? Num(l, 2, 0xffffffffUL) : 0;
      std::string name = Name(l, values ? 3 : 2);
      symbol_names.push_back(name);
      s << "    {" << setting << ", 0, " << value << ", 0, " << (setting != 0 ? 1 : 0) << ", 0, "
        << Quote(name) << ", " << index << "u, 0},\n";
    }
    return s.str();
  };
  size_t value_name_count = 0, resource_name_count = 0;
  std::string value_names = symbols("value_names.txt", true, &value_name_count);
  std::string resource_names = symbols("resource_names.txt", false, &resource_name_count);

  // Dialogs, their control records and the owner-draw item sizes.
  std::ostringstream controls, dialogs, extras, sizes;
  size_t n_controls = 0, n_sizes = 0;
  {
    std::vector<Line> lines = gen::ReadLines(dir, "dialogs.txt", gen::Comments::kWholeLine);
    struct Page {
      Line line;
      size_t first, count;
    };
    std::vector<Page> pages;
    // A word that may be "-" for 0.
    auto field = [](const Line& l, size_t i, unsigned long max) -> unsigned long {
      if (i < l.words.size() && l.words[i] == "-") return 0;
      return Num(l, i, max);
    };
    for (const Line& l : lines) {
      if (l.words[0] == "page") {
        if (!sizes.str().empty()) Die(l.number, "page after the size records");
        if (l.words.size() != 6) Die(l.number, "expected 'page ID KEY FLAGS HELP NAME'");
        pages.push_back({l, n_controls, 0});
      } else if (l.words[0] == "ctl") {
        if (pages.empty()) Die(l.number, "control record before the first page");
        if (!sizes.str().empty()) Die(l.number, "control record after the size records");
        if (l.words.size() != 12)
          Die(l.number, "expected 'ctl KEY ID TYPE HELP TIP INFO LINKED POST ITEM ATTR EXTRA'");
        const unsigned long key = Num(l, 1, kLastKey);
        const unsigned long item = field(l, 9, 65535);
        if (item != 0 && StgItemIndex(static_cast<uint32_t>(item)) < 0)
          Die(l.number, "no setting " + std::to_string(item));
        // The template's bound item is the one binding finds for the key:
        // the item with that description key, else the setting its
        // identifier names.
        unsigned long expected = 0;
        for (size_t i = 0; i < item_keys.size() && expected == 0; ++i)
          if (item_keys[i] == key) expected = item_ids[i];
        if (expected == 0 && key <= ident_settings.size()) expected = ident_settings[key - 1];
        if (item != expected)
          Die(l.number, "key " + std::to_string(key) + " binds " +
                            (expected != 0 ? "setting " + std::to_string(expected) : "no setting") +
                            ", not " + (item != 0 ? std::to_string(item) : "none"));
        std::string bound = "nullptr";
        if (item != 0) {
          const int index = StgItemIndex(static_cast<uint32_t>(item));
          bound = "&kStgItemTemplateRows[" + std::to_string(index) + "]";
        }
        const unsigned long attr = field(l, 10, 0xffffffffUL);
        if ((attr & ~0x80000000UL) != 0)
          Die(l.number, "only attribute bit 31 comes from the table");
        std::string extra = "nullptr";
        if (l.words[11] != "-") {
          // TAG[:WORD,WORD...]
          std::vector<std::string> words;
          std::string w = l.words[11];
          size_t colon = w.find(':');
          words.push_back(w.substr(0, colon));
          if (colon != std::string::npos) {
            std::istringstream rest(w.substr(colon + 1));
            for (std::string part; std::getline(rest, part, ',');) words.push_back(part);
          }
          // Tag 4, a settings summary list: a row count, then three words
          // (label, switch setting, detail setting) per row.
          if (words[0] == "4" && (words.size() < 2 || (words.size() - 2) % 3 != 0 ||
                                  std::to_string((words.size() - 2) / 3) != words[1]))
            Die(l.number, "a summary list's row count does not match its rows");
          extras << "constexpr uint16_t kExtra" << n_controls << "[] = {";
          for (size_t i = 0; i < words.size(); ++i) {
            Line one{l.number, {words[i]}};
            extras << (i ? ", " : "") << Num(one, 0, 65535);
          }
          extras << "};\n";
          extra = "kExtra" + std::to_string(n_controls);
        }
        controls << "    {" << key << ", " << Num(l, 2, 65535) << ", 0x" << std::hex
                 << Num(l, 3, 0xff) << std::dec << ", 0, " << field(l, 4, 65535) << ", "
                 << field(l, 5, 65535) << ", " << field(l, 6, 65535) << ", " << field(l, 7, 65535)
                 << ", " << field(l, 8, 65535) << ", nullptr, " << bound << ", nullptr, " << extra
                 << ", 0x" << std::hex << attr << std::dec << "u, 0, nullptr, 0, 0, 0},\n";
        ++n_controls;
        if (++pages.back().count > 32767) Die(l.number, "too many controls");
      } else if (l.words[0] == "size") {
        if (l.words.size() != 4) Die(l.number, "expected 'size CONTROL-ID WIDTH HEIGHT'");
        const unsigned long id = Num(l, 1, 65535);
        if (id == 0) Die(l.number, "control id 0 ends the size table");
        sizes << "    {" << id << ", " << Num(l, 2, 32767) << ", " << Num(l, 3, 32767) << "},\n";
        ++n_sizes;
      } else {
        Die(l.number, "expected 'page', 'ctl' or 'size'");
      }
    }
    if (pages.size() != kStgDialogCount)
      Die(0, "expected " + std::to_string(kStgDialogCount) + " pages");
    for (const Page& p : pages) {
      if (p.count == 0) Die(p.line.number, "page without controls");
      dialogs << "    {" << Num(p.line, 1, 65535) << ", " << Num(p.line, 2, kLastKey) << ", 0x"
              << std::hex << Num(p.line, 3, 0xffffffffUL) << std::dec << ", "
              << Quote(Name(p.line, 5)) << ", " << Num(p.line, 4, 0xffffffffUL) << "u, &kControls["
              << p.first << "], " << p.count << ", nullptr, 0},\n";
    }
  }
  o << extras.str() << "\n";
  o << "constexpr StgControlDef kControls[] = {\n" << controls.str() << "};\n\n";

  std::ostringstream messages;
  for (const Line& l : gen::ReadLines(dir, "messages.txt", gen::Comments::kWholeLine)) {
    if (l.words.size() != 3) Die(l.number, "expected 'key string-ID name'");
    messages << "    {" << Num(l, 0, kLastKey) << ", " << Num(l, 1, 65535) << ", 0, "
             << Quote(Name(l, 2)) << ", 0},\n";
  }

  // Known values: "IDS VALUES..." with IDS one ID or a range A-B of rows
  // sharing one array, VALUES numbers, ranges A-B or "list NAME" (the
  // stored values of the first section of a value list).
  std::ostringstream known;
  size_t n_known = 0;
  {
    unsigned long last_id = 0;
    size_t n_arrays = 0;
    for (const Line& l : gen::ReadLines(dir, "known_values.txt", gen::Comments::kWholeLine)) {
      auto range = [&](const std::string& w, unsigned long max) {
        size_t dash = w.find('-', 1);
        Line one{l.number, {w.substr(0, dash)}};
        unsigned long a = Num(one, 0, max), b = a;
        if (dash != std::string::npos) {
          Line two{l.number, {w.substr(dash + 1)}};
          b = Num(two, 0, max);
        }
        if (b < a) Die(l.number, "empty range '" + w + "'");
        return std::make_pair(a, b);
      };
      auto [first_id, last] = range(l.words[0], 65535);
      std::vector<unsigned long> values;
      for (size_t i = 1; i < l.words.size(); ++i) {
        if (l.words[i] == "list") {
          std::string name = Name(l, ++i);
          auto it = list_values.find(name);
          if (it == list_values.end()) Die(l.number, "unknown value list '" + name + "'");
          for (unsigned long v : it->second)
            if (v != ~0ul) values.push_back(v);
        } else {
          auto [a, b] = range(l.words[i], 0xffffffffUL);
          for (unsigned long v = a; v <= b; ++v) values.push_back(v);
        }
      }
      if (values.empty()) Die(l.number, "row without values");
      std::set<unsigned long> seen(values.begin(), values.end());
      if (seen.size() != values.size()) Die(l.number, "value listed twice");
      o << "constexpr uint32_t kKnown" << n_arrays << "[] = {";
      for (size_t i = 0; i < values.size(); ++i)
        o << (i % 16 ? " " : "\n    ") << values[i] << "u,";
      o << "};\n";
      for (unsigned long id = first_id; id <= last; ++id) {
        if (id <= last_id) Die(l.number, "IDs must rise");
        if ((id < 1 || id > 1555) && (id < 10001 || id > 10434)) Die(l.number, "no such setting");
        last_id = id;
        known << "    {" << id << ", 0, " << values.size() << ", kKnown" << n_arrays << "},\n";
        ++n_known;
      }
      ++n_arrays;
    }
  }

  o << "}  // namespace\n\n";
  o << "static_assert(" << n_known << " == kStgKnownValueRowCount);\n";
  o << "constexpr StgKnownValues kStgKnownValues[kStgKnownValueRowCount + 1] = {\n"
    << known.str() << "    {0, 0, 0, nullptr}};\n\n";
  o << "constexpr StgItemDef kStgItemDefs[kStgItemCount] = {\n" << defs.str() << "};\n\n";
  o << "constexpr StgItemRow kStgItemTemplateRows[kStgItemCount] = {\n" << rows.str() << "};\n\n";
  o << "static_assert(" << ident_count << " == kStgIdentCount);\n";
  o << "constexpr StgIdentName kStgIdents[kStgIdentCount] = {\n" << idents.str() << "};\n\n";
  o << "static_assert(" << value_name_count << " == kStgValueNameCount);\n";
  o << "static_assert(" << resource_name_count << " == kStgResourceNameCount);\n";
  o << "constexpr StgSymbol kStgValueNames[kStgValueNameCount] = {\n" << value_names << "};\n\n";
  o << "constexpr StgSymbol kStgResourceNames[kStgResourceNameCount] = {\n"
    << resource_names << "};\n\n";
  o << "constexpr StgDialogDef kStgDialogs[kStgDialogCount] = {\n" << dialogs.str() << "};\n\n";
  o << "constexpr StgMessageDef kStgMessages[kStgMessageCount] = {\n" << messages.str() << "};\n\n";
  o << "constexpr size_t kStgControlRecordCount = " << n_controls << ";\n\n";
  o << "static_assert(" << n_sizes << " == kStgOwnerDrawSizeCount);\n";
  o << "constexpr StgOwnerDrawSize kStgOwnerDrawSizes[kStgOwnerDrawSizeCount + 1] = {\n"
    << sizes.str() << "    {0, 0, 0}};\n\n";
  o << IndexSource("kStgIdentSlots", "kStgIdentIndex", NameIndex(ident_list))
    << IndexSource("kStgSymbolSlots", "kStgSymbolIndex", NameIndex(symbol_names));

  return WriteFile(argv[2], o.str()) && WriteFile(argv[3], id_header) ? 0 : 1;
}
