// The "TAVO Demo" printer on a machine root of its own, for programs that
// are not tests (benchmarks, fuzz targets): a fresh temporary root, the
// driver with the reference description as its data file, one printer.
#ifndef TESTS_SUPPORT_DEMO_MACHINE_H_
#define TESTS_SUPPORT_DEMO_MACHINE_H_

#include <string>

#include "platform/base/win_types.h"

namespace tavo_support {

// Registers the demo driver `driver` (its driver, configuration and data
// file names as the driver package has them, the data file named
// `data_file`) with the spooler of the current machine root.
bool AddDemoDriver(const char16_t* driver, const char16_t* data_file);
// Writes `text` as the printer's data file, where the spooler says the
// driver keeps it.
bool WriteDemoDataFile(HANDLE printer, const std::string& text);

// Makes a temporary folder (named after `prefix`) the machine root and
// installs the driver and the printer `name` there. The printer's handle,
// or null on any failure; *root receives the folder (to remove at the end).
HANDLE InstallDemoMachine(const char* prefix, const char16_t* name, std::string* root);

// The demo printer on a machine root of its own with the settings library
// attached (settings module), for a benchmark's whole run; the library is
// detached and the root removed at destruction.
class AttachedDemoPrinter {
 public:
  explicit AttachedDemoPrinter(const char* prefix);
  ~AttachedDemoPrinter();
  AttachedDemoPrinter(const AttachedDemoPrinter&) = delete;
  AttachedDemoPrinter& operator=(const AttachedDemoPrinter&) = delete;
  bool ok() const { return ok_; }
  HANDLE printer() const { return printer_; }

 private:
  std::string path_;
  HANDLE printer_ = nullptr;
  bool ok_ = false;
};

}  // namespace tavo_support

#endif  // TESTS_SUPPORT_DEMO_MACHINE_H_
