/*
 * Helpers for tests that install printers, store devmodes in them and open connections, turning
 * failed calls into gtest failures. Registering the driver and writing the data file are left to
 * the tavo_support functions, which stay silent on failure; the message is added here. A stored
 * default devmode is built in a short-lived settings context and then goes into the printer's
 * record through the spooler. Handles that are returned are the caller's to close.
 */
#include "tests/support/demo_printer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_machine.h"
#include "tests/support/whole_file.h"

namespace stg_testing {
namespace {

LPWSTR Mut(const char16_t* s) { return const_cast<LPWSTR>(s); }
std::string U8(const char16_t* s) { return s != nullptr ? Utf16ToUtf8(s) : "<null>"; }

}  // namespace

std::string DemoDescriptionText() {
  std::optional<std::string> text =
      tavo_test::TryReadWholeFile(std::string(TAVO_SAMPLES_DIR) + "/TAVODEMO.DSC");
  // An ASSERT would need a function returning void, so the failure is only recorded and the caller
  // goes on with an empty text.
  EXPECT_TRUE(text.has_value()) << "cannot read the reference description";
  return text.value_or("");
}

bool InstallDemoDriver(const DemoPrinterSpec& spec) {
  if (tavo_support::AddDemoDriver(spec.driver, spec.data_file)) return true;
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
  // Without a data text the first half is already true and no file is written.
  if (!spec.data_text || tavo_support::WriteDemoDataFile(printer, *spec.data_text)) return printer;
  ADD_FAILURE() << "cannot write the data file of " << U8(spec.name);
  // The caller gets null and could not close the handle itself.
  ClosePrinter(printer);
  return nullptr;
}

// Takes the block of a new context as the default devmode. The printer needs its driver and data
// file in place before this call.
bool StoreDefaultDevmode(HANDLE printer) {
  StgContext* ctx = StgCreateContext(printer, printer, nullptr, 0);
  if (ctx == nullptr || ctx->block == nullptr) {
    ADD_FAILURE() << "no settings context for the default devmode: " << GetLastError();
    return false;
  }
  // A context built from a stored devmode takes the printer-wide settings
  // from printer data alone: they are written first, as setup writes them.
  if (!EnvWriteSettingsClass(printer, ctx, 2, kEnvWriteForce)) {
    ADD_FAILURE() << "cannot write the printer-wide settings: " << GetLastError();
    StgDestroyContext(ctx, kStgReleaseFreeNow);
    return false;
  }
  // The bytes are copied out because the block must not be used once the context is destroyed.
  std::vector<BYTE> devmode(ctx->block->bytes, ctx->block->bytes + kStgDevmodeSize);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
  return StorePrinterDevmode(printer, reinterpret_cast<DEVMODEW*>(devmode.data()), true);
}

bool StorePrinterDevmode(HANDLE printer, DEVMODEW* devmode, bool named) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  // Adding one word instead of rounding up keeps the block from ever being empty, so info has
  // storage behind it even for a size of 0. A size of 100 gives 13 words, and 104 gives 14.
  std::vector<uint64_t> block(needed / sizeof(uint64_t) + 1);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(block.data()),
                   static_cast<DWORD>(block.size() * sizeof(uint64_t)), &needed)) {
    ADD_FAILURE() << "GetPrinterW failed: " << GetLastError();
    return false;
  }
  // The caller's devmode is changed in place. The whole name is cleared first so that no tail of a
  // longer old name is left behind the new one.
  if (named) {
    std::memset(devmode->dmDeviceName, 0, sizeof devmode->dmDeviceName);
    WStrCopy(devmode->dmDeviceName, CCHDEVICENAME, info->pPrinterName);
  }
  // The record just read goes back with only its devmode replaced, so the printer's other settings
  // are kept. The devmode has to stay alive until SetPrinterW returns.
  info->pDevMode = devmode;
  if (SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0)) return true;
  ADD_FAILURE() << "SetPrinterW failed: " << GetLastError();
  return false;
}

HANDLE ConnectPrinter(const char16_t* name) {
  HANDLE printer = nullptr;
  // The open is tried only once the connection stands; the one message below covers both calls.
  if (AddPrinterConnectionW(name) && OpenPrinterW(name, &printer, nullptr)) return printer;
  ADD_FAILURE() << "cannot connect " << U8(name) << ": " << GetLastError();
  return nullptr;
}

HANDLE InstallOfficePrinter() {
  // EnsureParentDirs makes the folders above a path, so the x is a mere placeholder for a file:
  // C:\Info\x brings about C:\Info.
  for (const char16_t* folder : {u"C:\\_tavo\\x", u"C:\\Info\\x"}) {
    auto host = platform::MapPath(folder);
    if (!host.has_value() || !platform::EnsureParentDirs(*host)) {
      ADD_FAILURE() << "cannot make the printer's data folders";
      return nullptr;
    }
  }
  return InstallPrinter({.name = u"Office", .data_text = DemoDescriptionText()});
}

std::u16string PrinterDriverPath(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  // The zero test comes first, so a failed size query never leads to a second call with an empty
  // buffer.
  if (needed == 0 || !GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed)) {
    ADD_FAILURE() << "the printer has no driver information";
    return {};
  }
  // The conversion to the returned string copies the path before info, which holds its characters,
  // is freed.
  return reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pDriverPath;
}

}  // namespace stg_testing
