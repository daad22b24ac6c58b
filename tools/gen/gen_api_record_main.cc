// Generates the all-capabilities record's field table and query order from
// exclude/data/record_fields.txt and record_order.txt. Fails the build with
// "FILE:LINE: message" when a field leaves the record, overlaps another, a
// pointer is not 8-byte aligned, the fields and holes do not cover the
// record exactly, or the order does not ask every field once under its own
// status code (a condition's capability first).
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/gen/data_lines.h"

using gen::Die;
using gen::Line;
using gen::Num;

namespace {

constexpr unsigned long kRecordBytes = 1144;
constexpr unsigned long kFirstField = 8;  // after the bitmap pointer

struct Field {
  int line;
  std::string kind;
  unsigned long offset, second, capability, entry, status, level, after;
};

unsigned long Dash(const Line& l, size_t i, unsigned long max) {
  return l.words[i] == "-" ? 0 : Num(l, i, max);
}

void Claim(std::vector<int>* owner, const Line& l, unsigned long at, unsigned long bytes,
           unsigned long align) {
  if (at % align != 0) Die(l.number, "offset " + std::to_string(at) + " is not aligned");
  if (at < kFirstField || at + bytes > kRecordBytes)
    Die(l.number, "offset " + std::to_string(at) + " is outside the record");
  for (unsigned long b = at; b < at + bytes; ++b) {
    if ((*owner)[b] != 0)
      Die(l.number, "byte " + std::to_string(b) + " overlaps line " + std::to_string((*owner)[b]));
    (*owner)[b] = l.number;
  }
}

std::vector<Field> ReadFields(const std::string& dir, std::vector<unsigned long>* holes) {
  std::vector<Line> lines = gen::ReadLines(dir, "record_fields.txt", gen::Comments::kTrailing);
  std::vector<int> owner(kRecordBytes, 0);
  std::vector<Field> fields;
  std::set<unsigned long> capabilities;
  unsigned long last = 0;
  for (const Line& l : lines) {
    if (l.words.size() != 8) Die(l.number, "expected 8 fields");
    Field f{l.number, l.words[1], Num(l, 0, 0xFFFF), 0, 0, 0, 0, 0, 0};
    if (f.offset <= last && last != 0) Die(l.number, "rows must run in offset order");
    last = f.offset;
    if (f.kind == "hole") {
      Claim(&owner, l, f.offset, 4, 4);
      holes->push_back(f.offset);
      continue;
    }
    f.second = Dash(l, 2, 0xFFFF);
    f.capability = Num(l, 3, 0xFFFF);
    f.entry = Dash(l, 4, 260);
    f.status = Num(l, 5, 0xFFFF);
    f.level = Num(l, 6, 255);
    f.after = Dash(l, 7, 0xFFFF);
    if (!capabilities.insert(f.capability).second) Die(l.number, "capability repeated");
    if (f.kind == "value") {
      Claim(&owner, l, f.offset, 4, 4);
    } else if (f.kind == "list") {
      if (f.entry == 0) Die(l.number, "a list needs its entry size");
      Claim(&owner, l, f.offset, 4, 4);
      Claim(&owner, l, f.second, 8, 8);
    } else if (f.kind == "pair16" || f.kind == "pair32") {
      const unsigned long half = f.kind == "pair16" ? 2 : 4;
      if (f.second != f.offset + half) Die(l.number, "the halves must follow each other");
      Claim(&owner, l, f.offset, 2 * half, half);
    } else {
      Die(l.number, "unknown kind '" + f.kind + "'");
    }
    if (f.kind != "list" && f.entry != 0) Die(l.number, "only a list has an entry size");
    fields.push_back(f);
  }
  for (unsigned long b = kFirstField; b < kRecordBytes; ++b)
    if (owner[b] == 0) Die(0, "byte " + std::to_string(b) + " belongs to no field or hole");
  return fields;
}

// Indexes into `fields`, in query order.
std::vector<size_t> ReadOrder(const std::string& dir, const std::vector<Field>& fields) {
  std::map<unsigned long, size_t> by_capability;
  for (size_t i = 0; i < fields.size(); ++i) by_capability[fields[i].capability] = i;
  std::vector<Line> lines = gen::ReadLines(dir, "record_order.txt", gen::Comments::kTrailing);
  std::vector<size_t> order;
  std::set<unsigned long> asked;
  for (const Line& l : lines) {
    const std::string& head = l.words[0];
    if (head.size() < 2 || head.back() != ':') Die(l.number, "expected 'STATUS:'");
    const unsigned long status = gen::Decimal(l.number, head.substr(0, head.size() - 1));
    if (l.words.size() < 2) Die(l.number, "no capability");
    for (size_t i = 1; i < l.words.size(); ++i) {
      const unsigned long capability = Num(l, i, 0xFFFF);
      const auto found = by_capability.find(capability);
      if (found == by_capability.end()) Die(l.number, "no field for " + l.words[i]);
      const Field& f = fields[found->second];
      if (f.status != status) Die(l.number, l.words[i] + " belongs to another status code");
      if (f.after != 0 && asked.count(f.after) == 0)
        Die(l.number, l.words[i] + " is asked before its condition");
      if (!asked.insert(capability).second) Die(l.number, l.words[i] + " asked twice");
      order.push_back(found->second);
    }
  }
  if (order.size() != fields.size()) Die(0, "not every field is asked");
  return order;
}

std::string KindName(const std::string& kind) {
  if (kind == "value") return "kValue";
  if (kind == "list") return "kList";
  if (kind == "pair16") return "kPair16";
  return "kPair32";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tavo_gen_api_record DATA_DIR OUTPUT.cc\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<unsigned long> holes;
  const std::vector<Field> fields = ReadFields(dir, &holes);
  const std::vector<size_t> order = ReadOrder(dir, fields);
  std::string text =
      "// Generated by tavo_gen_api_record from exclude/data; do not edit.\n"
      "#include \"exclude/caps/api_record_table.h\"\n\n"
      "static_assert(kApiRecordFieldCount == " +
      std::to_string(fields.size()) +
      ");\nstatic_assert(kApiRecordHoleCount == " + std::to_string(holes.size()) +
      ");\n\nconst ApiRecordField kApiRecordFields[kApiRecordFieldCount] = {\n";
  for (const Field& f : fields)
    text += "    {" + std::to_string(f.offset) + ", " + std::to_string(f.second) + ", " +
            std::to_string(f.capability) + ", ApiRecordFieldKind::" + KindName(f.kind) + ", " +
            std::to_string(f.entry) + ", " + std::to_string(f.status) + ", " +
            std::to_string(f.level) + ", " + std::to_string(f.after) + "},\n";
  text += "};\n\nconst uint16_t kApiRecordHoles[kApiRecordHoleCount] = {\n   ";
  for (unsigned long h : holes) text += " " + std::to_string(h) + ",";
  text += "\n};\n\nconst uint16_t kApiRecordOrder[kApiRecordFieldCount] = {\n   ";
  for (size_t i : order) text += " " + std::to_string(i) + ",";
  text += "\n};\n";
  return gen::WriteIfChanged(argv[2], text);
}
