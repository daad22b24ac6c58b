// libFuzzer target: a devmode from outside merged into a settings context
// of the demo printer by the user-interface module's merge, under the flags
// word of one of its callers, its common block's request served on the way.
// Every input must be taken, partly taken or refused without reading
// outside it, and the live devmode must stay this driver's.
//
// The first byte chooses the caller; the rest is the devmode, in a buffer
// of exactly its size.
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
#include "tests/support/demo_machine.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/core/ui_merge.h"

namespace {

// One machine root and one context for the whole run.
StgContext* DemoContext() {
  static StgContext* ctx = []() -> StgContext* {
    std::string root;
    HANDLE printer = tavo_support::InstallDemoMachine("tavo-fuzz", u"Office", &root);
    if (printer == nullptr || !StgLibraryAttach(nullptr, &UiModuleOps())) return nullptr;
    return UiCreateSettingsContext(printer, printer, 0, kStgModeUi, nullptr, nullptr);
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = DemoContext();
  if (ctx == nullptr) std::abort();
  if (size == 0) return 0;
  size_t count = 0;
  const UiMergeCaller* callers = UiGetMergeCallers(&count);
  const UiMergeCaller& caller = callers[data[0] % count];
  const uint32_t flags = caller.word | (caller.adds_fmode ? DM_IN_BUFFER | DM_OUT_BUFFER : 0);
  ++data;
  --size;
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<BYTE[]> copy(new BYTE[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  UiMergeDevmode(ctx, reinterpret_cast<const DEVMODEW*>(copy.get()), size, flags);
  const StgDevmodeVerdict verdict = StgCheckDevmode(ctx->block->bytes, kStgDevmodeSize);
  if (verdict.level != kStgDevmodeCurrent) {
    std::fprintf(stderr, "live devmode no longer current: %s\n", verdict.reason);
    std::abort();
  }
  return 0;
}
