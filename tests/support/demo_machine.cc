/*
 * Sets up a demo printer and reports failure only by return value, so programs without gtest can
 * use it. The machine root is switched to a fresh folder before the driver, the printer and the
 * data file are made, so that they land there. The class at the end adds the library's attachment
 * and undoes the whole in its destructor.
 */
#include "tests/support/demo_machine.h"

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/stg/module_ops.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/whole_file.h"

namespace tavo_support {
namespace {

LPWSTR Mut(const char16_t* s) { return const_cast<LPWSTR>(s); }

}  // namespace

bool WriteDemoDataFile(HANDLE printer, const std::string& text) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  // A size too small for the fixed record means the query brought nothing to read.
  if (needed < sizeof(DRIVER_INFO_3W)) return false;
  std::vector<uint64_t> block((needed + 7) / 8);
  auto* buffer = reinterpret_cast<LPBYTE>(block.data());
  if (!GetPrinterDriverW(printer, nullptr, 3, buffer, needed, &needed)) return false;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer);
  if (info->pDataFile == nullptr) return false;
  std::optional<std::string> host = platform::MapPath(info->pDataFile);
  // The chain stops at the first failure, so nothing is written unless the path maps and its
  // folders exist.
  return host && platform::EnsureParentDirs(*host) && platform::WriteFileAtomic(*host, text);
}

bool AddDemoDriver(const char16_t* driver, const char16_t* data_file) {
  DRIVER_INFO_3W d{};
  d.cVersion = 3;
  d.pName = Mut(driver);
  d.pDriverPath = Mut(u"TAVOGR.DLL");
  d.pDataFile = Mut(data_file);
  d.pConfigFile = Mut(u"TAVOUI.DLL");
  return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)) != FALSE;
}

HANDLE InstallDemoMachine(const char* prefix, const char16_t* name, std::string* root) {
  // TMPDIR decides where, so that long runs can keep their roots in memory.
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so from here on the pattern holds the real folder's
  // path.
  if (mkdtemp(pattern.data()) == nullptr) return nullptr;
  // Handed out before the later steps can fail, so the caller can remove the folder even when null
  // is returned.
  if (root != nullptr) *root = pattern;
  platform::SetMachineRoot(pattern);
  std::optional<std::string> text =
      tavo_test::TryReadWholeFile(std::string(TAVO_SAMPLES_DIR) + "/TAVODEMO.DSC");
  // The text is tested first, so an unreadable sample leaves no driver registered.
  if (!text || !AddDemoDriver(u"TAVO Demo", u"TAVODEMO.DSC")) return nullptr;
  PRINTER_INFO_2W p{};
  p.pPrinterName = Mut(name);
  p.pDriverName = Mut(u"TAVO Demo");
  p.pPortName = Mut(u"LPT1:");
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  if (printer == nullptr) return nullptr;
  if (!WriteDemoDataFile(printer, *text)) {
    ClosePrinter(printer);
    return nullptr;
  }
  return printer;
}

AttachedDemoPrinter::AttachedDemoPrinter(const char* prefix) {
  printer_ = InstallDemoMachine(prefix, u"Bench", &path_);
  // The library is attached only when there is a printer, and ok_ records whether the destructor
  // has to detach it.
  ok_ = printer_ != nullptr && StgLibraryAttach(nullptr, &kStgSettingsModuleOps) != FALSE;
}

AttachedDemoPrinter::~AttachedDemoPrinter() {
  if (ok_) StgLibraryDetach();
  if (printer_ != nullptr) ClosePrinter(printer_);
  std::error_code ignored;
  // The path is set even if the installation failed after the folder was made; it is empty only if
  // there is no folder to remove. The error code overload reports a failed removal without
  // throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace tavo_support
