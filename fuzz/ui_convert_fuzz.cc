// libFuzzer target: a caller's devmode from outside handed to the
// user-interface module's write-out and conversion: the size negotiation
// of a document write-out (UiCopyDevmodeToCaller) and the conversions
// CDM_CONVERT and CDM_CONVERT351 (UiConvertDevmodeByMode). Neither may
// write past the devmode size the module announced (guard bytes behind
// the output), nor read outside the input.
//
// The input is the devmode, in a buffer of exactly its size; as the
// spooler and applications hand them over, its dmSize + dmDriverExtra is
// its length (other inputs are skipped).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/stg/context.h"
#include "platform/spool/driver_calls.h"
#include "tests/support/demo_machine.h"
#include "ui64/shell/ui_commit.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/entry/ui_docprops.h"

namespace {

constexpr size_t kGuardBytes = 32;
constexpr uint8_t kGuard = 0xA5;

StgContext* DemoContext() {
  static StgContext* ctx = []() -> StgContext* {
    std::string root;
    HANDLE printer = tavo_support::InstallDemoMachine("tavo-fuzz", u"Office", &root);
    if (printer == nullptr || !StgLibraryAttach(nullptr, &UiModuleOps())) return nullptr;
    return UiCreateSettingsContext(printer, printer, 0, kStgModeUi, nullptr, nullptr);
  }();
  return ctx;
}

// An output of `size` bytes starting as `start`, guards behind it.
std::vector<uint8_t> Output(size_t size, const uint8_t* start) {
  std::vector<uint8_t> out(size + kGuardBytes, kGuard);
  std::memcpy(out.data(), start, size);
  return out;
}

void CheckGuards(const std::vector<uint8_t>& out, size_t size, const char* what) {
  for (size_t i = size; i < out.size(); ++i) {
    if (out[i] != kGuard) {
      std::fprintf(stderr, "%s wrote past its %zu bytes\n", what, size);
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = DemoContext();
  if (ctx == nullptr) std::abort();
  if (size < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return 0;
  WORD public_size = 0, extra = 0;
  std::memcpy(&public_size, data + offsetof(DEVMODEW, dmSize), sizeof(public_size));
  std::memcpy(&extra, data + offsetof(DEVMODEW, dmDriverExtra), sizeof(extra));
  if (size_t{public_size} + extra != size) return 0;
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
  std::memcpy(copy.get(), data, size);
  const auto* in = reinterpret_cast<const DEVMODEW*>(copy.get());
  const uint8_t* live = ctx->block->bytes;

  std::vector<uint8_t> out = Output(kStgDevmodeSize, live);
  UiCopyDevmodeToCaller(reinterpret_cast<const DEVMODEW*>(live), in,
                        reinterpret_cast<DEVMODEW*>(out.data()), ctx);
  CheckGuards(out, kStgDevmodeSize, "the write-out");

  std::vector<uint8_t> converted = Output(kStgDevmodeSize, live);
  LONG room = static_cast<LONG>(kStgDevmodeSize);
  UiConvertDevmodeByMode(u"Office", in, reinterpret_cast<DEVMODEW*>(converted.data()), &room,
                         CDM_CONVERT);
  CheckGuards(converted, kStgDevmodeSize, "CDM_CONVERT");

  const size_t old_size = kUiPublicDevmode351Size + kStgPrivateDevmodeSize;
  std::vector<uint8_t> old = Output(old_size, live);
  room = static_cast<LONG>(old_size);
  UiConvertDevmodeByMode(u"Office", in, reinterpret_cast<DEVMODEW*>(old.data()), &room,
                         CDM_CONVERT351);
  CheckGuards(old, old_size, "CDM_CONVERT351");
  return 0;
}
