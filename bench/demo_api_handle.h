// The demo printer of the companion-interface benchmarks, one for the
// whole run (each makes a machine root of its own, so two would trade the
// root under each other), and an enabled handle on it at level 16. The
// printer's data folder is made as setup makes it: without it every store
// of the private INI fails, and a figure would time that failure.
#ifndef BENCH_DEMO_API_HANDLE_H_
#define BENCH_DEMO_API_HANDLE_H_

#include <cstdint>

#include "exclude/driver/api_driver.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/support/demo_machine.h"

namespace tavo_bench {

// Makes the driver's data folder (C:\_tavo) of the demo machine.
inline bool MakeDemoDataFolder() {
  const auto host = platform::MapPath(u"C:\\_tavo\\x");
  return host && platform::EnsureParentDirs(*host);
}

inline tavo_support::AttachedDemoPrinter& DemoApiPrinter() {
  static tavo_support::AttachedDemoPrinter printer("tavo-api-bench");
  static const bool folder = printer.ok() && MakeDemoDataFolder();
  (void)folder;
  return printer;
}

// The handle, or 0 when the printer or the interface cannot be had.
inline uint32_t DemoApiHandle() {
  static const uint32_t handle = []() -> uint32_t {
    if (!DemoApiPrinter().ok()) return 0;
    constexpr char16_t kModelIni[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KV3FE172.ini";
    const auto path = platform::MapPath(kModelIni);
    if (!path || !platform::EnsureParentDirs(*path) ||
        !platform::WriteFileAtomic(*path, "[TAVOAPI]\r\nTAVOAPIVer=16\r\nTAVOAPIFunc1=519\r\n"))
      return 0;
    ApiStartDriverInterface();
    const uint32_t h = ApiEnable("Bench");
    const ApiInitInfo info{0, 16};
    return h != 0 && ApiInit(1, &info) == 1 ? h : 0;
  }();
  return handle;
}

}  // namespace tavo_bench

#endif  // BENCH_DEMO_API_HANDLE_H_
