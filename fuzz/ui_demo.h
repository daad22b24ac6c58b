// The demo printer a fuzz target of the user-interface module works on: one
// machine root with "Office" on the demo driver, the module attached as its
// loader does, and a context of the module, made once per run.
#ifndef FUZZ_UI_DEMO_H_
#define FUZZ_UI_DEMO_H_

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/stg/context.h"
#include "platform/base/win_types.h"
#include "tests/support/demo_machine.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"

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

// A broken invariant: libFuzzer keeps the input that led here.
[[noreturn]] inline void Abort(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace fuzz_ui

#endif  // FUZZ_UI_DEMO_H_
