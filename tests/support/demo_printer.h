// The demo printer on a test machine: the "TAVO Demo" driver and a printer
// of it installed through the spooler stand-in (in the current TestRoot),
// optionally with its data file in the driver folder, and the reference
// description's text. Failures are reported as test failures.
#ifndef TESTS_SUPPORT_DEMO_PRINTER_H_
#define TESTS_SUPPORT_DEMO_PRINTER_H_

#include <optional>
#include <string>

#include "platform/base/win_types.h"

namespace stg_testing {

// The text of the reference description (samples/TAVODEMO.DSC); empty, with
// a test failure, when it cannot be read.
std::string DemoDescriptionText();

// What to install. The driver's own files are "TAVOGR.DLL" (driver) and
// "TAVOUI.DLL" (configuration); the spooler records them by name only.
struct DemoPrinterSpec {
  const char16_t* name = u"Office";
  const char16_t* driver = u"TAVO Demo";
  const char16_t* data_file = u"TAVODEMO.DSC";
  const char16_t* port = u"LPT1:";
  const char16_t* share = nullptr;
  DWORD attributes = 0;  // the spooler adds PRINTER_ATTRIBUTE_LOCAL
  // When set, written as the driver's data file in the driver folder.
  std::optional<std::string> data_text = std::nullopt;
};

// Registers (or replaces) the driver it describes; false with a test failure.
bool InstallDemoDriver(const DemoPrinterSpec& spec = {});
// Registers the driver, adds the printer and writes its data file when the
// spec has one. Returns the printer opened with full access (the caller
// closes it), or null with a test failure.
HANDLE InstallPrinter(const DemoPrinterSpec& spec = {});
// The demo printer "Office" on the reference description, with the data
// folders its contexts write into; null with a test failure.
HANDLE InstallOfficePrinter();
// The printer's driver file (its DRIVER_INFO_2 driver path); empty with a
// test failure.
std::u16string PrinterDriverPath(HANDLE printer);
// Stores the printer's default devmode (SetPrinterW level 2), built through
// the settings library (which must be attached) as a new context of the
// printer holds it, named after the printer, so DocumentPropertiesW answers
// from it; the printer-wide settings are written to printer data first, as
// `tavo machine init` does. False with a test failure.
bool StoreDefaultDevmode(HANDLE printer);
// Stores `devmode` as the printer's (PRINTER_INFO_2 pDevMode, through
// SetPrinterW level 2); `named`: its dmDeviceName set to the printer's name
// first. False with a test failure.
bool StorePrinterDevmode(HANDLE printer, DEVMODEW* devmode, bool named = false);
// Adds the connection "\\server\printer" and opens it (the caller closes
// it); null with a test failure.
HANDLE ConnectPrinter(const char16_t* name);

}  // namespace stg_testing

#endif  // TESTS_SUPPORT_DEMO_PRINTER_H_
