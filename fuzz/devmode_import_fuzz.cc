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
#include <string>

#include "common/devmode/library_attach.h"
#include "common/devmode/private_devmode.h"
#include "common/stg/context.h"
#include "common/stg/module_ops.h"
#include "tests/support/demo_machine.h"

namespace {

// One machine root and one context for the whole run.
StgContext* DemoContext() {
  static StgContext* ctx = []() -> StgContext* {
    std::string root;
    HANDLE printer = tavo_support::InstallDemoMachine("tavo-fuzz", u"Office", &root);
    if (printer == nullptr || !StgLibraryAttach(nullptr, &kStgSettingsModuleOps)) return nullptr;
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
