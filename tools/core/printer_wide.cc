#include "tools/core/printer_wide.h"

#include <exception>

#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// The printer-wide area, and the custom media names kept with the printer.
constexpr uint32_t kPrinterWideFirst = kStgIdServerLogCode;
constexpr uint32_t kPrinterWideLast = kStgIdLockDstResolutionBoth;
constexpr uint32_t kCustomMediaFirst = kStgIdCustomMediaMaxNum;
constexpr uint32_t kCustomMediaLast = kStgIdMedia16NameCharSet;

}  // namespace

const std::vector<uint32_t>& PrinterWideIds() {
  static const std::vector<uint32_t> ids = [] {
    std::vector<uint32_t> out;
    for (uint32_t id = kCustomMediaFirst; id <= kCustomMediaLast; ++id) out.push_back(id);
    for (uint32_t id = kPrinterWideFirst; id <= kPrinterWideLast; ++id) out.push_back(id);
    return out;
  }();
  return ids;
}

std::vector<std::string> SettingTexts(StgContext* ctx, const std::vector<uint32_t>& ids) {
  std::vector<std::string> values;
  values.reserve(ids.size());
  for (uint32_t id : ids) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, id);
    values.push_back(row != nullptr && HoldsStoredValue(ctx, row)
                         ? ValueText(ctx, row, TextStyle::kQuoted)
                         : std::string());
  }
  return values;
}

void PrintChanges(std::FILE* out, const char* prefix, StgContext* ctx,
                  const std::vector<uint32_t>& ids, const std::vector<std::string>& before,
                  const std::vector<std::string>& after) {
  for (size_t i = 0; i < ids.size() && i < before.size() && i < after.size(); ++i) {
    if (before[i] == after[i]) continue;
    const StgItemRow* row = StgFindEntry(&ctx->tables, ids[i]);
    std::fprintf(out, "%s%s %s %s\n", prefix, MemberName(ctx, row).c_str(), before[i].c_str(),
                 after[i].c_str());
  }
}

RefreshReport::RefreshReport(const std::string& printer) : printer_(printer) {
  PrinterSession session;
  if (!session.Open(printer_).empty()) return;
  before_ = SettingTexts(session.ctx(), PrinterWideIds());
  read_ = true;
}

RefreshReport::~RefreshReport() {
  if (!read_) return;
  // A report that cannot be made (no memory) must not end the command.
  try {
    PrinterSession session;
    if (!session.Open(printer_).empty()) return;
    const std::vector<std::string> after = SettingTexts(session.ctx(), PrinterWideIds());
    std::fflush(stdout);
    PrintChanges(stderr, "bidi ", session.ctx(), PrinterWideIds(), before_, after);
  } catch (const std::exception&) {
  }
}

}  // namespace tavo_cli
