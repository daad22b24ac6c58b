/*
 * Takes snapshots of a printer's settings as texts and prints how they differ after a step that
 * may have changed them. Each snapshot opens a new PrinterSession, so its values come from a
 * context built at that moment. Snapshots are matched by position, which means both sides of a
 * comparison must come from the same id list. DocumentSheetOpening and RefreshReport take the
 * first snapshot when constructed and the second in Opened and in the destructor.
 */
#include "tools/core/printer_wide.h"

#include <algorithm>
#include <exception>

#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "tools/core/devmode_file.h"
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

// Built once, with both ends of each range included and the custom media ids first. The order is
// fixed for the run, so index i means the same setting in each snapshot.
const std::vector<uint32_t>& PrinterWideIds() {
  static const std::vector<uint32_t> ids = [] {
    std::vector<uint32_t> out;
    for (uint32_t id = kCustomMediaFirst; id <= kCustomMediaLast; ++id) out.push_back(id);
    for (uint32_t id = kPrinterWideFirst; id <= kPrinterWideLast; ++id) out.push_back(id);
    return out;
  }();
  return ids;
}

// An id without a table row or a stored value keeps an empty entry and is not left out, since
// dropping it would shift the later ones.
SettingValues SettingTexts(StgContext* ctx, const std::vector<uint32_t>& ids) {
  SettingValues values(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, ids[i]);
    if (row == nullptr || !HoldsStoredValue(ctx, row)) continue;
    values[i].raw = ValueText(ctx, row, TextStyle::kQuoted);
    values[i].named = ValueNameText(ctx, row, TextStyle::kQuoted);
  }
  return values;
}

void PrintChanges(std::FILE* out, const char* prefix, StgContext* ctx,
                  const std::vector<uint32_t>& ids, const SettingValues& before,
                  const SettingValues& after, bool raw) {
  // The shortest list sets the count, so an empty snapshot prints nothing and none is read past
  // its end.
  const size_t n = std::min({ids.size(), before.size(), after.size()});
  for (size_t i = 0; i < n; ++i) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, ids[i]);
    if (row != nullptr) PrintChangeLine(out, prefix, ctx, row, before[i], after[i], raw);
  }
}

// A printer that cannot be opened gives an empty result, which PrintStoreChanges takes as having
// nothing to compare with.
SettingValues StoredPrinterWide(const std::string& printer) {
  PrinterSession session;
  if (!session.Open(printer).empty()) return {};
  return SettingTexts(session.ctx(), PrinterWideIds());
}

// `*now` is filled only once the printer has been opened; with an empty `before`, or on an error,
// it stays as the caller left it.
std::string PrintStoreChanges(const std::string& printer, const char* prefix,
                              const SettingValues& before, bool raw, SettingValues* now) {
  if (before.empty()) return "";
  PrinterSession session;
  if (std::string e = session.Open(printer); !e.empty()) return e;
  const std::vector<uint32_t>& ids = PrinterWideIds();
  *now = SettingTexts(session.ctx(), ids);
  PrintChanges(stdout, prefix, session.ctx(), ids, before, *now, raw);
  return "";
}

DocumentSheetOpening::DocumentSheetOpening(const std::string& printer,
                                           const std::vector<uint8_t>& request, const char* what,
                                           bool raw)
    : printer_(printer), request_(request), what_(what), raw_(raw) {
  stored_ = StoredPrinterWide(printer_);
  before_ = RequestSettings();
}

SettingValues DocumentSheetOpening::RequestSettings() const {
  PrinterSession session;
  SettingValues values;
  // A failure may leave some values filled in; clearing them makes empty the one sign of failure.
  if (!SettingsWithDevmode(printer_, request_, what_, &values, &session).empty()) values.clear();
  return values;
}

// Reads the request's settings again after the store changes are printed, so before_ reflects the
// store as it is now. If the first reading failed, before_ stays empty. stored_ is not moved on,
// so a further call would compare with the same first snapshot.
void DocumentSheetOpening::Opened() {
  SettingValues now;
  if (!PrintStoreChanges(printer_, "bidi ", stored_, raw_, &now).empty() || before_.empty()) return;
  before_ = RequestSettings();
}

RefreshReport::RefreshReport(const std::string& printer, bool raw) : printer_(printer), raw_(raw) {
  PrinterSession session;
  if (!session.Open(printer_).empty()) return;
  before_ = SettingTexts(session.ctx(), PrinterWideIds());
  // Set only after the snapshot is complete; without it the destructor reports nothing.
  read_ = true;
}

// Reports what changed during the object's lifetime, so its scope must enclose the refresh. An
// exception leaving a destructor would end the program, hence the catch below.
RefreshReport::~RefreshReport() {
  if (!read_) return;
  // A report that cannot be made (no memory) must not end the command.
  try {
    PrinterSession session;
    if (!session.Open(printer_).empty()) return;
    const SettingValues after = SettingTexts(session.ctx(), PrinterWideIds());
    // Empties the buffered output first, so that the report follows it when both streams go to the
    // same place.
    std::fflush(stdout);
    PrintChanges(stderr, "bidi ", session.ctx(), PrinterWideIds(), before_, after, raw_);
  } catch (const std::exception&) {
  }
}

}  // namespace tavo_cli
