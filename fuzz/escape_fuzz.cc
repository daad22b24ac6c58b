// libFuzzer target: DrvEscape with whatever an application may hand it. The
// input picks an escape (one of the module's or any number), the input and
// output sizes the caller claims and the input bytes; the input sits in a
// buffer of exactly its size and the output has guard bytes behind it.
// Whatever the input, nothing is read outside the input, nothing is written
// past the claimed output size (nor at all for a refused escape), and the
// guard bytes stay.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_devinfo.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/base/gr_settings.h"
#include "gr64/device/gr_entry.h"
#include "gr64/device/gr_escape.h"
#include "tests/support/demo_machine.h"

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 32;
constexpr ULONG kEscapes[] = {8,   17,  19,  20,  42,  111, 112, 113, 114, 115, 116, 117, 118,
                              119, 120, 121, 122, 123, 124, 125, 126, 140, 141, 9,   0};

BOOL Drop(HANDLE, LPVOID, DWORD count, LPDWORD written) {
  *written = count;
  return TRUE;
}

// One machine root and one device state for the whole run.
GrPdev* Device() {
  static GrPdev* pdev = []() -> GrPdev* {
    std::string root;
    HANDLE printer = tavo_support::InstallDemoMachine("tavo-fuzz", u"Office", &root);
    if (printer == nullptr) return nullptr;
    if (!GrAttach(reinterpret_cast<HMODULE>(0x1000))) return nullptr;
    GrPdev* p = GrNewPdev(printer, GrModuleHandle());
    if (p == nullptr) return nullptr;
    p->ctx = GrCreateContext(printer, nullptr);
    if (p->ctx == nullptr) return nullptr;
    GrInitPdevFromSettings(p);
    p->out.library = reinterpret_cast<HMODULE>(0x1000);
    p->out.write = Drop;
    return p;
  }();
  return pdev;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GrPdev* pdev = Device();
  if (pdev == nullptr) std::abort();
  fuzz_input::Start(data, size);
  const uint32_t pick = fuzz_input::Take32();
  const ULONG escape = (pick & 0x80) != 0 ? fuzz_input::Take32()
                                          : kEscapes[pick % (sizeof(kEscapes) / sizeof(ULONG))];
  pdev->pass_through = static_cast<int16_t>(pick >> 8 & 1);
  const bool has_in = (pick >> 9 & 1) != 0;
  const bool has_out = (pick >> 10 & 1) != 0;
  const uint32_t out_size = fuzz_input::Take32() % 64;
  // The rest is the input, in a buffer of exactly its size.
  const size_t in_size = fuzz_input::g_left;
  std::unique_ptr<uint8_t[]> in(new uint8_t[in_size == 0 ? 1 : in_size]);
  if (in_size != 0) std::memcpy(in.get(), fuzz_input::g_data, in_size);
  std::vector<uint8_t> out(out_size + kGuardBytes, kGuard);
  SURFOBJ so{};
  so.dhpdev = reinterpret_cast<DHPDEV>(pdev);
  const ULONG answer =
      DrvEscape(&so, escape, has_in ? static_cast<ULONG>(in_size) : 0, has_in ? in.get() : nullptr,
                has_out ? out_size : 0, has_out ? out.data() : nullptr);
  for (size_t i = has_out ? out_size : 0; i < out.size(); ++i)
    if (out[i] != kGuard) std::abort();
  if (answer == 0)
    for (uint8_t b : out)
      if (b != kGuard) std::abort();
  pdev->flags &= ~kGrFlagOutputFailed;
  return 0;
}
