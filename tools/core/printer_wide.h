// The printer-wide settings a bidirectional update may change (the device's
// configuration and its custom media), as text, and what changed between
// two readings. `bidi query` shows what its own update changed; the
// companion tools (`pjl`, `api devmode`) show what a refresh that the module
// ran inside the call changed, read from the printer's store before and
// after it.
#ifndef TOOLS_CORE_PRINTER_WIDE_H_
#define TOOLS_CORE_PRINTER_WIDE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {

// Custom media 1494-1543, then the printer-wide settings 10001-10434.
const std::vector<uint32_t>& PrinterWideIds();
// The value of each ID as text (quoted), by number and by its option name
// where it has one (ValueNameText); both empty for an ID without a stored
// value.
SettingValues SettingTexts(StgContext* ctx, const std::vector<uint32_t>& ids);
// A change line (PrintChangeLine) per ID whose value differs, to `out`:
// values by name, or by number with `raw`.
void PrintChanges(std::FILE* out, const char* prefix, StgContext* ctx,
                  const std::vector<uint32_t>& ids, const SettingValues& before,
                  const SettingValues& after, bool raw);

// The printer-wide settings as a new context loads them from the printer's
// stores; empty when the printer cannot be opened.
SettingValues StoredPrinterWide(const std::string& printer);
// `PREFIX MEMBER OLD NEW` on standard output per printer-wide setting the
// stores changed since `before` (by name, by number with `raw`), and in
// `now` what they hold; nothing without a `before`. An error text, empty on
// success.
std::string PrintStoreChanges(const std::string& printer, const char* prefix,
                              const SettingValues& before, bool raw, SettingValues* now);

// A document sheet's opening asks the printer for its configuration and
// stores the report at once, whether the sheet then ends with OK or Cancel
// (as the device sheet's opening does). Made before the sheet opens, with
// the request devmode (empty: the printer's settings); Opened(), once the
// opening is over (the sheet player's `shown`), prints `bidi MEMBER OLD NEW`
// per printer-wide setting the opening stored and takes the request again
// over the stores as the report left them: what the written devmode changed
// against before() is then the user's doing. A request or printer that
// cannot be read leaves before() empty (nothing is compared).
class DocumentSheetOpening {
 public:
  DocumentSheetOpening(const std::string& printer, const std::vector<uint8_t>& request,
                       const char* what, bool raw);
  void Opened();
  const SettingValues& before() const { return before_; }

 private:
  SettingValues RequestSettings() const;

  std::string printer_;
  std::vector<uint8_t> request_;
  const char* what_;
  bool raw_;
  SettingValues stored_;
  SettingValues before_;
};

// The printer-wide settings of a printer as a new context loads them from
// its store, read when constructed; when it goes out of scope (after the
// companion call) it prints `bidi MEMBER OLD NEW` on standard error for each
// that a refresh inside the call changed (by name, by number with `raw`). A
// printer that cannot be opened is read as nothing and reports nothing (the
// command says why it fails).
class RefreshReport {
 public:
  RefreshReport(const std::string& printer, bool raw);
  ~RefreshReport();
  RefreshReport(const RefreshReport&) = delete;
  RefreshReport& operator=(const RefreshReport&) = delete;

 private:
  std::string printer_;
  bool raw_;
  bool read_ = false;
  SettingValues before_;
};

}  // namespace tavo_cli

#endif  // TOOLS_CORE_PRINTER_WIDE_H_
