// An installed printer's settings as the companion interface and an
// application meet them, on the demo printer of a machine root: a context
// made and freed (every one after the first in the process), a status
// value got, a status value set to what it holds already (which writes
// nothing), and one set to another value each time (which does the whole
// work).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/demo_api_handle.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "exclude/status/api_status.h"

namespace {

// The number of copies: a status value every printer has.
constexpr int32_t kCopies = 9;

tavo_support::AttachedDemoPrinter& Printer() { return tavo_bench::DemoApiPrinter(); }
uint32_t Handle() { return tavo_bench::DemoApiHandle(); }

// A context of the installed printer made and freed; the first, made
// before the timing, read the printer's files.
void BM_InstalledPrinterContext(benchmark::State& state) {
  if (!Printer().ok()) return state.SkipWithError("no demo printer");
  HANDLE printer = Printer().printer();
  StgDestroyContext(StgCreateContext(printer, printer, nullptr, 0), kStgReleaseFreeNow);
  for (auto _ : state) {
    StgContext* ctx = StgCreateContext(printer, printer, nullptr, 0);
    benchmark::DoNotOptimize(ctx);
    if (ctx == nullptr) return state.SkipWithError("no context");
    StgDestroyContext(ctx, kStgReleaseFreeNow);
  }
}
BENCHMARK(BM_InstalledPrinterContext)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> CopiesRecord() {
  std::vector<uint8_t> record(ApiDocumentedRecordSize(kCopies, 1) + 64, 0);
  const uint32_t version = 1;
  std::memcpy(record.data(), &version, 4);
  return record;
}

void BM_StatusGet(benchmark::State& state) {
  const uint32_t h = Handle();
  if (h == 0) return state.SkipWithError("no demo printer handle");
  std::vector<uint8_t> record = CopiesRecord();
  for (auto _ : state) benchmark::DoNotOptimize(ApiGetStatus(h, kCopies, record.data(), 1));
}
BENCHMARK(BM_StatusGet)->Unit(benchmark::kMicrosecond);

// The value the printer holds, set again.
void BM_StatusSetUnchanged(benchmark::State& state) {
  const uint32_t h = Handle();
  if (h == 0) return state.SkipWithError("no demo printer handle");
  std::vector<uint8_t> record = CopiesRecord();
  if (ApiGetStatus(h, kCopies, record.data(), 1) < 0) return state.SkipWithError("no value");
  std::vector<uint8_t> changes(ApiChangeBitmapBytes() + 64, 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(ApiSetStatus(h, kCopies, record.data(), changes.data(), 1));
}
BENCHMARK(BM_StatusSetUnchanged)->Unit(benchmark::kMicrosecond);

// The copies set to the held value and one more, by turns: every set
// changes the value, so none may take a shortcut.
void BM_StatusSetChanging(benchmark::State& state) {
  const uint32_t h = Handle();
  if (h == 0) return state.SkipWithError("no demo printer handle");
  std::vector<uint8_t> record = CopiesRecord();
  if (ApiGetStatus(h, kCopies, record.data(), 1) < 0) return state.SkipWithError("no value");
  uint32_t held = 0;
  std::memcpy(&held, record.data() + 4, 4);
  const uint32_t values[] = {held, held + 1};
  std::vector<uint8_t> changes(ApiChangeBitmapBytes() + 64, 0);
  size_t turn = 0;
  for (auto _ : state) {
    turn ^= 1;
    std::memcpy(record.data() + 4, &values[turn], 4);
    if (ApiSetStatus(h, kCopies, record.data(), changes.data(), 1) != 0)
      return state.SkipWithError("set refused");
  }
  std::memcpy(record.data() + 4, &held, 4);
  ApiSetStatus(h, kCopies, record.data(), changes.data(), 1);
}
BENCHMARK(BM_StatusSetChanging)->Unit(benchmark::kMicrosecond);

}  // namespace
