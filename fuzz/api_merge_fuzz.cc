// libFuzzer target: a companion tool's devmode merged into a settings
// context of the demo printer through the driver interface's merge. The
// tool's buffer holds exactly dmSize + dmDriverExtra bytes (what the
// interface asks of a tool): the input fills it, zero-padded or cut. Every
// input must be taken, partly taken or refused without reading outside that
// buffer, and the devmode handed out must stay this driver's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/devmode/private_devmode.h"
#include "common/stg/context.h"
#include "common/stg/module_ops.h"
#include "exclude/driver/api_devmode.h"
#include "tests/support/demo_machine.h"

namespace {

// One machine root and one context for the whole run.
StgContext* DemoContext() {
  static StgContext* ctx = []() -> StgContext* {
    std::string root;
    HANDLE printer = tavo_support::InstallDemoMachine("tavo-fuzz", u"Office", &root);
    if (printer == nullptr || !StgLibraryAttach(nullptr, &kStgSettingsModuleOps)) return nullptr;
    return StgCreateContext(printer, printer, nullptr, kStgModeDriverInterface);
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = DemoContext();
  if (ctx == nullptr) std::abort();
  constexpr size_t kSizes = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
  if (size < kSizes) return 0;
  DEVMODEW head;
  std::memcpy(&head, data, kSizes);
  const size_t declared = static_cast<size_t>(head.dmSize) + head.dmDriverExtra;
  if (declared < kSizes) return 0;
  // An exact-size buffer, so that a read past the end is caught.
  std::vector<uint8_t> buffer(declared, 0);
  std::memcpy(buffer.data(), data, size < declared ? size : declared);
  std::vector<uint8_t> out(kApiDevmodeBytes + 1, 0xA5);
  const int32_t result =
      ApiMergeDevmode(ctx, reinterpret_cast<const DEVMODEW*>(buffer.data()), out.data());
  if (result != static_cast<int32_t>(kApiDevmodeBytes) || out[kApiDevmodeBytes] != 0xA5) {
    std::fprintf(stderr, "merge answered %d\n", result);
    std::abort();
  }
  const StgDevmodeVerdict verdict = StgCheckDevmode(out.data(), kApiDevmodeBytes);
  if (verdict.level != kStgDevmodeCurrent) {
    std::fprintf(stderr, "devmode handed out no longer current: %s\n", verdict.reason);
    std::abort();
  }
  return 0;
}
