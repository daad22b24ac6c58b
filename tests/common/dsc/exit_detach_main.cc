// A program that links the settings library and keeps the demo printer in a
// function-local static, as the benchmarks do: the printer is made before
// the first description image, so the library is detached at exit after the
// image cache's own first use. The detach must still find the cache; the
// program exits 0 only when it did.
#include <cstdio>

#include "common/stg/context.h"
#include "tests/support/demo_machine.h"

namespace {

tavo_support::AttachedDemoPrinter& Printer() {
  static tavo_support::AttachedDemoPrinter printer("tavo-exit-detach");
  return printer;
}

}  // namespace

int main() {
  if (!Printer().ok()) {
    std::fprintf(stderr, "no demo printer\n");
    return 1;
  }
  HANDLE h = Printer().printer();
  StgContext* ctx = StgCreateContext(h, h, nullptr, 0);
  if (ctx == nullptr) {
    std::fprintf(stderr, "no context\n");
    return 1;
  }
  StgReleaseContext(ctx);
  return 0;
}
