#include <benchmark/benchmark.h>

#include "platform/base/wstr.h"

// Case-insensitive compares run for every INI key and registry name lookup.
static void BM_WStrICmp(benchmark::State& state) {
  const WCHAR* a = u"PrinterDriverData\\SomeLongerValueName";
  const WCHAR* b = u"printerdriverdata\\somelongervaluename";
  for (auto _ : state) benchmark::DoNotOptimize(WStrICmp(a, b));
}
BENCHMARK(BM_WStrICmp);
