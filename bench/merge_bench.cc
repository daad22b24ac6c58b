// Merging an application's full devmode into a cached context of the demo
// printer: the per-call cost of every entry point that receives a devmode.
// Each iteration takes the context from the cache, merges and releases it
// back, as a burst of calls for one printer does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/dsc/image_cache.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/devmode/private_devmode.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_machine.h"

namespace {

tavo_support::AttachedDemoPrinter& Printer() {
  static tavo_support::AttachedDemoPrinter printer("tavo-merge-bench");
  return printer;
}

// The printer's default devmode asking for A3 landscape, two copies.
std::vector<BYTE> FullDevmode(HANDLE printer) {
  std::vector<BYTE> bytes;
  StgContext* ctx = StgCreateContext(printer, printer, nullptr, 0);
  if (ctx == nullptr) return bytes;
  bytes.assign(ctx->block->bytes, ctx->block->bytes + kStgDevmodeSize);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
  DEVMODEW dm;
  std::memcpy(&dm, bytes.data(), sizeof(dm));
  dm.dmOrientation = 2;
  dm.dmPaperSize = 8;
  dm.dmCopies = 2;
  std::memcpy(bytes.data(), &dm, sizeof(dm));
  return bytes;
}

void BM_MergeFullDevmodeIntoCachedContext(benchmark::State& state) {
  tavo_support::AttachedDemoPrinter& p = Printer();
  if (!p.ok()) return state.SkipWithError("no demo printer");
  const std::vector<BYTE> incoming = FullDevmode(p.printer());
  if (incoming.size() != kStgDevmodeSize) return state.SkipWithError("no default devmode");
  const auto* dm = reinterpret_cast<const DEVMODEW*>(incoming.data());
  for (auto _ : state) {
    StgContext* ctx = StgCreateContext(p.printer(), p.printer(), nullptr, 0);
    if (ctx == nullptr) return state.SkipWithError("no context");
    benchmark::DoNotOptimize(StgImportDevmode(ctx, dm, incoming.size(), kStgImportMerge));
    StgDestroyContext(ctx, kStgReleaseToCache2);
  }
  StgPurgeContextCache(TRUE);
}
BENCHMARK(BM_MergeFullDevmodeIntoCachedContext);

}  // namespace
