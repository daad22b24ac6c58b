// libFuzzer target: a devmode from outside merged into a settings context of
// the demo printer, as a printing application's devmode is. Every input must
// be taken, partly taken or refused without reading outside it, and the live
// devmode must stay this driver's.
//
// The first byte chooses the import flags; the rest is the devmode, in a
// buffer of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/library_attach.h"
#include "common/stg/module_ops.h"
#include "common/stg/private_devmode.h"
#include "platform/file.h"
#include "platform/machine.h"
#include "platform/spooler.h"

namespace {

LPWSTR Mut(const char16_t* s) { return const_cast<LPWSTR>(s); }

// One machine root and one context for the whole run.
StgContext* DemoContext() {
  static StgContext* ctx = []() -> StgContext* {
    char dir[] = "/tmp/tavo-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) return nullptr;
    platform::SetMachineRoot(dir);
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = Mut(u"TAVO Demo");
    d.pDriverPath = Mut(u"TAVOGR.DLL");
    d.pDataFile = Mut(u"TAVODEMO.DSC");
    d.pConfigFile = Mut(u"TAVOUI.DLL");
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) return nullptr;
    PRINTER_INFO_2W p{};
    p.pPrinterName = Mut(u"Office");
    p.pDriverName = Mut(u"TAVO Demo");
    p.pPortName = Mut(u"LPT1:");
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    if (printer == nullptr) return nullptr;
    const std::optional<std::string> text =
        platform::ReadWholeFile(std::string(TAVO_SAMPLES_DIR) + "/TAVODEMO.DSC");
    // The data file where the spooler says the driver keeps it.
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    std::vector<uint64_t> block((needed + 7) / 8 + 1);
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(block.data());
    if (!GetPrinterDriverW(printer, nullptr, 3, reinterpret_cast<LPBYTE>(info), needed, &needed) ||
        info->pDataFile == nullptr)
      return nullptr;
    const std::optional<std::string> host = platform::MapPath(info->pDataFile);
    if (!text || !host || !platform::EnsureParentDirs(*host) ||
        !platform::WriteFileAtomic(*host, *text))
      return nullptr;
    if (!StgLibraryAttach(nullptr, &kStgSettingsModuleOps)) return nullptr;
    return StgCreateContext(printer, printer, nullptr, 0);
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = DemoContext();
  if (ctx == nullptr) std::abort();
  if (size == 0) return 0;
  static constexpr uint32_t kFlags[] = {kStgImportMerge, kStgImportMerge | kStgImportPrompt,
                                        kStgImportMerge | 0x200000, kStgImportNoUi | 0x4};
  const uint32_t flags = kFlags[data[0] % 4];
  ++data;
  --size;
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<BYTE[]> copy(new BYTE[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  StgImportDevmode(ctx, reinterpret_cast<const DEVMODEW*>(copy.get()), size, flags);
  const StgDevmodeVerdict verdict = StgCheckDevmode(ctx->block->bytes, kStgDevmodeSize);
  if (verdict.level != kStgDevmodeCurrent) {
    std::fprintf(stderr, "live devmode no longer current: %s\n", verdict.reason);
    std::abort();
  }
  return 0;
}
