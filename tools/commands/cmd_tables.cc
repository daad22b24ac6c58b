// `tavo items` and `tavo tables`: the settings tables as text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/stg/item_table.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/number_words.h"

namespace tavo_cli {
namespace {

// Gives UTF-8 text, with a null pointer as an empty column, since a std::u16string cannot be built
// from null.
std::string Text(const WCHAR* s) {
  if (s == nullptr) return "";
  std::u16string w(s);
  return Utf16ToUtf8(w);
}

// stored:option pairs joined by ',', sections separated by '|'.
std::string Values(const StgValuePair* list, uint64_t id) {
  if (list == nullptr) return "";
  // Only these two rows carry a second section.
  int sections = (id == 92 || id == 94) ? 2 : 1;
  std::string out;
  const StgValuePair* p = list;
  // One cursor runs through both sections, which lie back to back in the list. With codes 10, 11,
  // 0, 12, 0 and values 1, 2, 0, 5, 0, a two-section row gives "1:10,2:11|5:12".
  for (int s = 0; s < sections; ++s) {
    if (s) out += '|';
    bool first = true;
    // A zero option code ends a section, so a stored value of 0 is still printed as long as its
    // code is not zero.
    for (; p->option_code != 0; ++p) {
      if (!first) out += ',';
      first = false;
      out += std::to_string(p->value) + ":" + std::to_string(p->option_code);
    }
    // Steps over the terminator to the next section's first pair; after the last section the
    // cursor is not read again.
    ++p;
  }
  return out;
}

// The order of the arguments must match the header line in CmdItems. The state, headed "flags", is
// in hex without a 0x prefix.
void PrintRow(const StgItemRow& r) {
  std::printf("%llu\t%llu\t%u\t%u\t%u\t%llu\t%llu\t%s\t%s\t%llu\t%llx\t%s\t%s\n",
              static_cast<unsigned long long>(r.id), static_cast<unsigned long long>(r.key),
              StgTypeCode(r.type), StgTypeSize(r.type), StgTypeArea(r.type),
              static_cast<unsigned long long>(r.offset), static_cast<unsigned long long>(r.store),
              Text(r.ini_section).c_str(), Text(r.ini_key).c_str(),
              static_cast<unsigned long long>(r.value_kind),
              static_cast<unsigned long long>(r.state), Text(r.side->member).c_str(),
              Values(r.side->values, r.id).c_str());
}

}  // namespace

int CmdItems(const Args& args) {
  const StgTableSet* tables = StgGetStaticContext();
  // Stays null without --id, which selects the full listing below.
  const StgItemRow* only = nullptr;
  if (auto id = args.Get("id")) {
    int64_t v = 0;
    // The upper limit keeps the later cast to uint32_t lossless.
    if (int rc = ReadNumberWord("items", "--id", *id, 0, 65535, &v); rc != kExitOk) return rc;
    only = StgFindEntry(tables, static_cast<uint32_t>(v));
    // Checked before the header is printed, so an unknown ID leaves no table output.
    if (only == nullptr) return Fail("no setting with ID " + *id);
  }
  std::printf(
      "id\tkey\tcode\tsize\tarea\toffset\tstore\tsection\tinikey\tkind\tflags\tmember\tvalues\n");
  if (only != nullptr) {
    PrintRow(*only);
    return kExitOk;
  }
  for (size_t i = 0; i < tables->items.count; ++i) PrintRow(tables->items.rows[i]);
  return kExitOk;
}

int CmdTables(const Args&) {
  const StgTableSet* t = StgGetStaticContext();
  // Controls have no table of their own here: they are the identifiers whose names start with the
  // eight characters TVX_IDC_.
  size_t controls = 0;
  for (size_t i = 0; i < t->idents.count; ++i)
    if (std::strncmp(t->idents.rows[i].name, "TVX_IDC_", 8) == 0) ++controls;
  size_t keyed = 0;
  // The comparison adds 1 for a row with a nonzero key and 0 otherwise.
  for (size_t i = 0; i < t->items.count; ++i) keyed += t->items.rows[i].key != 0;
  std::printf("items %u\n", t->items.count);
  std::printf("keyed-items %zu\n", keyed);
  std::printf("identifiers %u\n", t->idents.count);
  std::printf("value-names %u\n", t->value_names.count);
  std::printf("resource-names %u\n", t->resource_names.count);
  std::printf("dialogs %u\n", t->dialogs.count);
  std::printf("controls %zu\n", controls);
  std::printf("messages %u\n", t->messages.count);
  return kExitOk;
}

}  // namespace tavo_cli
