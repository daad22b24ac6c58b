// The printer-wide store: what its load adds to each new context, and what
// the change test saves a write pass over unchanged settings.
#include <benchmark/benchmark.h>

#include <string>

#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/upper_floor.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_machine.h"

namespace {

tavo_support::AttachedDemoPrinter& Printer() {
  static tavo_support::AttachedDemoPrinter printer("tavo-store-bench");
  return printer;
}

// Arg 1: with the printer-wide load; arg 0: the same creation without it.
void BM_KindZeroContextCreate(benchmark::State& state) {
  if (!Printer().ok()) {
    state.SkipWithError("no demo printer");
    return;
  }
  const StgUpperFloor installed = *StgGetUpperFloor();
  StgUpperFloor floor = installed;
  if (state.range(0) == 0) floor.load_printer_settings = [](StgContext*) -> BOOL { return TRUE; };
  StgInstallUpperFloor(&floor);
  HANDLE h = Printer().printer();
  for (auto _ : state) {
    StgContext* ctx = StgCreateContext(h, h, nullptr, 0);
    benchmark::DoNotOptimize(ctx);
    StgDestroyContext(ctx, kStgReleaseFreeNow);
  }
  StgInstallUpperFloor(&installed);
}
BENCHMARK(BM_KindZeroContextCreate)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Arg 0: unchanged settings meet the change test; arg 1: forced writes.
void BM_WritePrinterWideSettings(benchmark::State& state) {
  if (!Printer().ok()) {
    state.SkipWithError("no demo printer");
    return;
  }
  HANDLE h = Printer().printer();
  StgContext* ctx = StgCreateContext(h, h, nullptr, 0);
  const uint32_t flags = state.range(0) != 0 ? kEnvWriteForce : 0;
  for (auto _ : state) benchmark::DoNotOptimize(EnvWriteSettingsClass(h, ctx, 2, flags));
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}
BENCHMARK(BM_WritePrinterWideSettings)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
