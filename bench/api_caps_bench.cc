// Capability queries of the companion interface on one enabled handle of
// the demo printer (level 16, its context cached): every ID asked alone as
// TAVODrvGetCaps asks it (the machine-wide mutex around each query), a
// tool's full pass of single queries (lists asked twice: count, then fill),
// and the all-capabilities record built and freed in one hold.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/demo_api_handle.h"
#include "common/stg/sys_locks.h"
#include "exclude/caps/api_cap_record.h"
#include "exclude/caps/api_caps.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_tables.h"
#include "platform/base/low_memory.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/support/demo_machine.h"

namespace {

constexpr size_t kLargestEntry = 260;

// As the export does it.
int32_t GetCaps(uint32_t handle, uint32_t id, void* buffer) {
  EnvLockGlobalMutex(nullptr);
  const int32_t answer = ApiQueryCapability(handle, id, buffer);
  EnvUnlockGlobalMutex(nullptr);
  return answer;
}

uint32_t Handle() { return tavo_bench::DemoApiHandle(); }

std::vector<uint32_t> AllIds() {
  std::vector<uint32_t> ids;
  for (const ApiCapabilityEntry& r : kApiCapabilityLow) ids.push_back(r.id);
  for (const ApiCapabilityEntry& r : kApiCapabilityHigh) ids.push_back(r.id);
  for (const ApiCapabilityEntry& r : kApiCapabilitySpecial) ids.push_back(r.id);
  return ids;
}

// Each ID once without a buffer; the time per item is the mean per query.
void BM_CapsEachIdAlone(benchmark::State& state) {
  const uint32_t h = Handle();
  if (h == 0) return state.SkipWithError("no demo printer handle");
  const std::vector<uint32_t> ids = AllIds();
  for (auto _ : state)
    for (uint32_t id : ids) benchmark::DoNotOptimize(GetCaps(h, id, nullptr));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
BENCHMARK(BM_CapsEachIdAlone)->Unit(benchmark::kMillisecond);

// A tool's full pass: the bitmap, then every ID; a list asked again with a
// buffer of its count.
void BM_CapsFullPass(benchmark::State& state) {
  const uint32_t h = Handle();
  if (h == 0) return state.SkipWithError("no demo printer handle");
  const std::vector<uint32_t> ids = AllIds();
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    std::vector<uint8_t> bitmap(64);
    GetCaps(h, 0, bitmap.data());
    for (uint32_t id : ids) {
      const int32_t n = GetCaps(h, id, nullptr);
      const ApiCapabilityEntry* row = ApiCapabilityRowOf(id);
      if (n == 0 || n == -1 || row == nullptr || row->form == ApiCapabilityForm::kValue) continue;
      // A pair's answer is its packed value, not a count: one entry.
      const bool pair =
          row->form == ApiCapabilityForm::kU16Pair || row->form == ApiCapabilityForm::kI32Pair;
      buffer.assign((pair ? 1 : static_cast<size_t>(n)) * kLargestEntry, 0);
      benchmark::DoNotOptimize(GetCaps(h, id, buffer.data()));
    }
  }
}
BENCHMARK(BM_CapsFullPass)->Unit(benchmark::kMillisecond);

// The record built and freed, each in its own hold of the mutex.
void BM_RecordBuildAndFree(benchmark::State& state) {
  const uint32_t h = Handle();
  if (h == 0) return state.SkipWithError("no demo printer handle");
  if (!Low32Supported()) return state.SkipWithError("no memory below 4 GiB on this system");
  for (auto _ : state) {
    const auto record = static_cast<uint32_t>(GetCaps(h, kApiCapabilityAllRecord, nullptr));
    if (record == 0) return state.SkipWithError("no record");
    GetCaps(h, kApiCapabilityFreeRecord, reinterpret_cast<void*>(uintptr_t{record}));
  }
}
BENCHMARK(BM_RecordBuildAndFree)->Unit(benchmark::kMillisecond);

}  // namespace
