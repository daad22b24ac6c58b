// Driver packages as `tavo driver add` and `tavo machine init` install them,
// and the driver's call lines every subcommand prints.
//
// A package is a folder with "driver.ini", section [Driver]:
//   Name            the driver's name (required)
//   DriverFile      the graphics module (required)
//   ConfigFile      the configuration module (required)
//   DataFile        the printer description (required)
//   HelpFile        optional
//   Version         the package's version, digits and dots (required)
//   DependentFiles  the other files, separated by ","
// Files are named by plain file names of the package's folder. The package
// is outside input: driver.ini is read through the platform's INI reader
// from a copy staged inside the machine, each named file must be a regular
// file of the folder, and a value too long for its reader is refused, never
// cut.
#ifndef TOOLS_CORE_DRIVER_PACKAGE_H_
#define TOOLS_CORE_DRIVER_PACKAGE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tavo_cli {

struct InstalledPackage {
  std::u16string name;
  std::string version;
  bool upgraded = false;
  size_t printers = 0;    // printers of the driver (an upgrade's)
  std::string data_file;  // the package's data file, as a host path
};

// Installs (or upgrades) the driver of the package folder through the
// spooler. An error text, empty on success.
std::string InstallDriverPackage(const std::string& folder, InstalledPackage* out);

// A printer added through the spooler (AddPrinterW), as `tavo printer add`
// and `tavo machine init` add one.
struct PrinterToAdd {
  std::u16string name;
  std::u16string driver;
  std::u16string port = u"FILE:";
  std::u16string share;  // empty: not shared
  unsigned long attributes = 0;
  std::vector<uint8_t> devmode;  // empty: the driver is asked for its default
};
// An error text naming the printer, empty on success; *exists tells a
// printer of that name was installed already.
std::string AddPrinterThroughSpooler(const PrinterToAdd& printer, bool* exists);

// The package version recorded for a driver, "-" when none.
std::string DriverPackageVersion(const std::u16string& name);

// Prints every call of the driver (and each skipped one) from now on as
// `call EXPORT ARGUMENT result R` / `skip EXPORT REASON`, and remembers
// the printer events.
void PrintDriverCalls();
// Whether a DrvPrinterEvent of this event (INITIALIZE, ADD_CONNECTION...)
// was answered FALSE since PrintDriverCalls.
bool PrinterEventFailed(const std::string& event);
// The text of the last line the driver wrote to debug.log since
// PrintDriverCalls (its reason for a failed event), or empty.
std::string LastDebugLineSinceDriverCalls();

}  // namespace tavo_cli

#endif  // TOOLS_CORE_DRIVER_PACKAGE_H_
