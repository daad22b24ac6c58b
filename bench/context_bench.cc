#include <benchmark/benchmark.h>

#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "tests/support/core_floor.h"

namespace {

PRINTER_INFO_2W BenchPrinter() {
  PRINTER_INFO_2W p{};
  p.pPrinterName = const_cast<LPWSTR>(u"Bench printer");
  p.pDriverName = const_cast<LPWSTR>(u"TAVO Office 3506 KX");
  return p;
}

// A burst of calls for one printer: every create after the first is a hit.
void BM_ContextCreateReleaseCached(benchmark::State& state) {
  const PRINTER_INFO_2W info = BenchPrinter();
  const tavo_test::CoreFloorScope floor;
  const uint32_t mode = static_cast<uint32_t>(state.range(0));
  HANDLE h = reinterpret_cast<HANDLE>(1);
  for (auto _ : state) {
    StgContext* ctx = StgCreateContextFull(h, h, nullptr, 0, mode, 0, &info, nullptr);
    benchmark::DoNotOptimize(ctx);
    StgDestroyContext(ctx,
                      mode == kStgModeCapabilities ? kStgReleaseToCache1 : kStgReleaseToCache2);
  }
  StgPurgeContextCache(TRUE);
}
BENCHMARK(BM_ContextCreateReleaseCached)->Arg(0)->Arg(kStgModeCapabilities);

// Every call builds and frees a context: flags without 0x800 never hit.
void BM_ContextCreateReleaseUncached(benchmark::State& state) {
  const PRINTER_INFO_2W info = BenchPrinter();
  const tavo_test::CoreFloorScope floor;
  const uint32_t kind = static_cast<uint32_t>(state.range(0));
  HANDLE h = reinterpret_cast<HANDLE>(1);
  for (auto _ : state) {
    StgContext* ctx = StgCreateContextFull(h, h, nullptr, 0x300 | kind, 0, 0, &info, nullptr);
    benchmark::DoNotOptimize(ctx);
    StgDestroyContext(ctx, kStgReleaseFreeNow);
  }
}
// Kind 0: a full context; kind 4: a skeleton.
BENCHMARK(BM_ContextCreateReleaseUncached)->Arg(0)->Arg(4);

}  // namespace
