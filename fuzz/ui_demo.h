// The demo printer a fuzz target of the user-interface module works on: one
// machine root with "Office" on the demo driver, the module attached as its
// loader does, and a context of the module, made once per run.
#ifndef FUZZ_UI_DEMO_H_
#define FUZZ_UI_DEMO_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/env/directories.h"
#include "common/stg/context.h"
#include "platform/base/win_types.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "tests/support/demo_machine.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/setup/inst_cleanup.h"

namespace fuzz_ui {

struct Demo {
  HANDLE printer = nullptr;
  std::string root;
  StgContext* ctx = nullptr;  // null when the machine could not be made
};

// The run's demo, its machine folder named by `tag` on the first call.
inline const Demo& TheDemo(const char* tag) {
  static const Demo demo = [tag] {
    Demo d;
    d.printer = tavo_support::InstallDemoMachine(tag, u"Office", &d.root);
    if (d.printer != nullptr &&
        UiDllEntry(reinterpret_cast<HINSTANCE>(0x7a00), DLL_PROCESS_ATTACH, nullptr))
      d.ctx = UiCreateContext(d.printer, d.printer, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    return d;
  }();
  return demo;
}

// The run's demo for a target that writes its files just before setup reads
// them: taken as settled, each is parsed once and then served from the
// readers' caches, not parsed again at every read. Every write replaces its
// file, so no stale parse can be served.
inline const Demo& TheSettledDemo(const char* tag) {
  platform::test::TrustFreshFiles(true);
  return TheDemo(tag);
}

// The run's demo on a terminal server of Windows `os_major`.1, with a clock
// that stands, its files taken as settled.
inline const Demo& TheTerminalServerDemo(const char* tag, std::u16string_view os_major) {
  static const Demo& demo = [&]() -> const Demo& {
    platform::test::OverrideFact("OsMajor", os_major);
    platform::test::OverrideFact("OsMinor", u"1");
    platform::test::OverrideFact("TerminalServer", u"1");
    platform::test::OverrideFact("LocalTime", u"20270101120000");
    return TheSettledDemo(tag);
  }();
  return demo;
}

// The printer's private INI as the machine's common copy and as the user's.
struct PrivateIniCopies {
  std::u16string common, user;
};

[[noreturn]] inline void Abort(const char* what);

inline PrivateIniCopies ThePrivateIniCopies(HANDLE printer) {
  PrivateIniCopies c;
  WCHAR path[kEnvPathChars] = {};
  if (!InstGetPrinterPrivateIniPath(printer, nullptr, kInstIniCommon, path, nullptr))
    Abort("no common copy");
  c.common = path;
  if (!InstGetPrinterPrivateIniPath(printer, nullptr, kInstIniPerUser, path, nullptr))
    Abort("no per-user copy");
  c.user = path;
  return c;
}

// A broken invariant: libFuzzer keeps the input that led here.
[[noreturn]] inline void Abort(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace fuzz_ui

#endif  // FUZZ_UI_DEMO_H_
