// Typed reads and writes by setting ID: numeric, one-bit and text settings.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "tests/support/hand_context.h"

namespace {

// 89 u16, 37 signed byte, 166 a bit of the quality word, 10289 u32 in area 2.
constexpr uint32_t kNumeric[] = {89, 37, 348, 10289, 8, 1020};
constexpr uint32_t kBits[] = {166, 153, 447, 478, 562, 10418};

// One read per iteration, taking the IDs in turn, so the reported time is an average over the
// different kinds of setting.
void BM_GetValueNumeric(benchmark::State& state) {
  auto h = std::make_unique<stg_testing::HandContext>();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(StgGetValue(h->ctx(), kNumeric[i]));
    i = (i + 1) % std::size(kNumeric);
  }
}
BENCHMARK(BM_GetValueNumeric);

void BM_SetValueNumeric(benchmark::State& state) {
  auto h = std::make_unique<stg_testing::HandContext>();
  size_t i = 0;
  uint64_t v = 0;
  for (auto _ : state) {
    // The counter never repeats a value between visits: ID 89 is handed 1, then 7, then 13.
    StgSetValue(h->ctx(), kNumeric[i], ++v);
    i = (i + 1) % std::size(kNumeric);
  }
}
BENCHMARK(BM_SetValueNumeric);

void BM_BitReadWrite(benchmark::State& state) {
  auto h = std::make_unique<stg_testing::HandContext>();
  size_t i = 0;
  for (auto _ : state) {
    const uint32_t id = kBits[i];
    // Flipping the bit just read makes each write a real change; an iteration therefore times one
    // read and one write.
    StgSetValue(h->ctx(), id, StgGetValue(h->ctx(), id) ^ 1);
    i = (i + 1) % std::size(kBits);
  }
}
BENCHMARK(BM_BitReadWrite);

// The two rows are looked up once before the timing, so the loop times only the stores, two per
// iteration, both from the same UTF-16 text.
void BM_SetStringValue(benchmark::State& state) {
  auto h = std::make_unique<stg_testing::HandContext>();
  const StgItemRow* ansi = nullptr;
  const StgItemRow* wide = nullptr;
  StgGetValue(h->ctx(), kStgIdFreeSizeName, &ansi);
  StgGetValue(h->ctx(), kStgIdDeviceName, &wide);
  const WCHAR text[] = u"A4 custom size of the finishing tray";
  for (auto _ : state) {
    benchmark::DoNotOptimize(StgSetStringValue(h->ctx(), ansi, text));
    benchmark::DoNotOptimize(StgSetStringValue(h->ctx(), wide, text));
  }
}
BENCHMARK(BM_SetStringValue);

void BM_GetStringValue(benchmark::State& state) {
  auto h = std::make_unique<stg_testing::HandContext>();
  const StgItemRow* ansi = nullptr;
  StgGetValue(h->ctx(), kStgIdFreeSizeName, &ansi);
  // Stored beforehand so that the timed reads have text to return; its 36 characters and
  // terminator fit the 64 of out.
  StgSetStringValue(h->ctx(), ansi, u"A4 custom size of the finishing tray");
  WCHAR out[64];
  for (auto _ : state) benchmark::DoNotOptimize(StgGetStringValue(h->ctx(), ansi, out, 64));
}
BENCHMARK(BM_GetStringValue);

void BM_OptionCodeRoundTrip(benchmark::State& state) {
  auto h = std::make_unique<stg_testing::HandContext>();
  // Set once outside the loop, so that every round trip runs under the same orientation.
  StgSetValue(h->ctx(), kStgIdOrientation, 2);
  for (auto _ : state) {
    // An iteration is one store by option code and one read back, timed together.
    StgSetOptionCode(h->ctx(), kStgIdTdmDuplexType, 6342);
    benchmark::DoNotOptimize(StgGetOptionCode(h->ctx(), kStgIdTdmDuplexType));
  }
}
BENCHMARK(BM_OptionCodeRoundTrip);

}  // namespace
