/*
 * Puts printers in place for tests through the spooler's own calls: a driver is registered, a
 * printer added on it, and the description text written where the spooler says the driver's data
 * file lies. A failed step is recorded as a gtest failure and comes back as false or null, so the
 * test goes on running and the caller still checks the result. A returned handle is the caller's
 * to close.
 */
#include "tests/settings/demo_printer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/spooler.h"
#include "platform/wstr.h"

namespace stg_testing {
namespace {

// The spooler records declare their strings writable even for input; nothing may be written
// through the result.
LPWSTR Mut(const char16_t* s) { return const_cast<LPWSTR>(s); }
std::string U8(const char16_t* s) { return s != nullptr ? Utf16ToUtf8(s) : "<null>"; }

// The full path of the printer's data file, as the spooler reports it.
std::optional<std::u16string> DataFilePath(HANDLE printer) {
  DWORD needed = 0;
  // With no buffer this call serves only to learn the size, so its result is not looked at.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  // The size also sets the block below, rounded up to whole 64-bit words: 130 bytes give 137 / 8 =
  // 17 words, or 136 bytes.
  if (needed < sizeof(DRIVER_INFO_3W)) return std::nullopt;
  // Aligned for the record at the front of the block.
  std::vector<uint64_t> block((needed + 7) / 8);
  auto* buffer = reinterpret_cast<LPBYTE>(block.data());
  if (!GetPrinterDriverW(printer, nullptr, 3, buffer, needed, &needed)) return std::nullopt;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer);
  if (info->pDataFile == nullptr) return std::nullopt;
  // The text is copied out because pDataFile points into the block, which is gone on return.
  return std::u16string(info->pDataFile);
}

}  // namespace

std::string DemoDescriptionText() {
  std::optional<std::string> text =
      platform::ReadWholeFile(std::string(TAVO_SAMPLES_DIR) + "/TAVODEMO.DSC");
  EXPECT_TRUE(text.has_value()) << "cannot read the reference description";
  return text.value_or("");
}

bool InstallDemoDriver(const DemoPrinterSpec& spec) {
  DRIVER_INFO_3W d{};
  d.cVersion = 3;
  d.pName = Mut(spec.driver);
  d.pDriverPath = Mut(u"TAVOGR.DLL");
  d.pDataFile = Mut(spec.data_file);
  d.pConfigFile = Mut(u"TAVOUI.DLL");
  if (AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) return true;
  ADD_FAILURE() << "AddPrinterDriverW(" << U8(spec.driver) << ") failed: " << GetLastError();
  return false;
}

HANDLE InstallPrinter(const DemoPrinterSpec& spec) {
  if (!InstallDemoDriver(spec)) return nullptr;
  PRINTER_INFO_2W p{};
  p.pPrinterName = Mut(spec.name);
  p.pDriverName = Mut(spec.driver);
  p.pPortName = Mut(spec.port);
  p.pShareName = Mut(spec.share);
  p.Attributes = spec.attributes;
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  if (printer == nullptr) {
    ADD_FAILURE() << "AddPrinterW(" << U8(spec.name) << ") failed: " << GetLastError();
    return nullptr;
  }
  // An absent text skips the file step, while a present but empty one still writes an empty file.
  if (!spec.data_text) return printer;
  std::optional<std::u16string> data = DataFilePath(printer);
  std::optional<std::string> host = data ? platform::MapPath(*data) : std::nullopt;
  if (host && platform::EnsureParentDirs(*host) &&
      platform::WriteFileAtomic(*host, *spec.data_text))
    return printer;
  ADD_FAILURE() << "cannot write the data file of " << U8(spec.name);
  ClosePrinter(printer);
  return nullptr;
}

HANDLE ConnectPrinter(const char16_t* name) {
  HANDLE printer = nullptr;
  if (AddPrinterConnectionW(name) && OpenPrinterW(name, &printer, nullptr)) return printer;
  ADD_FAILURE() << "cannot connect " << U8(name) << ": " << GetLastError();
  return nullptr;
}

}  // namespace stg_testing
