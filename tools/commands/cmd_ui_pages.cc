// tavo ui pages, tavo ui page: the page table and a page's control records
// as the module's template holds them.
#include <cstdio>
#include <string>

#include "common/stg/item_table.h"
#include "platform/base/wstr.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"

namespace tavo_cli {
namespace {

std::string Number(uint64_t v) { return v == 0 ? "-" : std::to_string(v); }

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

// Control-type codes as two hex digits, as the data file writes them.
std::string TypeCode(uint16_t type) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", type);
  return text;
}

void PrintPage(const StgDialogDef& page) {
  std::printf("page %u %s %s %u %s %u\n", page.id, page.name, Hex(page.flags).c_str(), page.key,
              Number(page.help_id).c_str(), page.control_count);
}

std::string ItemName(const StgControlDef& c) {
  if (c.bound_item == nullptr) return "-";
  const WCHAR* member =
      StgGetMemberName(StgGetStaticContext(), static_cast<uint32_t>(c.bound_item->id));
  return member != nullptr && member[0] != 0 ? Utf16ToUtf8(member)
                                             : std::to_string(c.bound_item->id);
}

}  // namespace

int CmdUiPages(const Args&) {
  const StgTableSet* tables = StgGetStaticContext();
  for (size_t i = 0; i < tables->dialogs.count; ++i) PrintPage(tables->dialogs.rows[i]);
  return kExitOk;
}

int CmdUiPage(const Args& args) {
  const std::string& text = args.positional[0];
  const StgTableSet* tables = StgGetStaticContext();
  const StgDialogDef* page = StgFindDialogByName(tables, text.c_str());
  if (page == nullptr && !text.empty() && text.size() <= 5 &&
      text.find_first_not_of("0123456789") == std::string::npos)
    page = StgFindDialog(tables, static_cast<uint32_t>(std::stoul(text)));
  if (page == nullptr) return Fail("no page " + text);
  PrintPage(*page);
  for (size_t i = 0; i < page->control_count; ++i) {
    const StgControlDef& c = page->controls[i];
    const StgIdentName* ident = StgFindIdentByKey(c.key);
    const std::string extra = c.extra != nullptr ? "tag=" + std::to_string(c.extra[0]) : "-";
    const std::string attributes = c.attributes != 0 ? Hex(c.attributes) : "-";
    std::printf("control %u %s %s %s %s %s %s %s %s %s %s\n", c.control_id,
                ident != nullptr ? ident->name : "-", TypeCode(c.type).c_str(),
                Number(c.help_id).c_str(), Number(c.tip_id).c_str(), Number(c.info_id).c_str(),
                Number(c.linked_id).c_str(), Number(c.post_change).c_str(), ItemName(c).c_str(),
                extra.c_str(), attributes.c_str());
  }
  return kExitOk;
}

}  // namespace tavo_cli
