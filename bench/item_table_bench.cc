/*
 * Times StgFindEntry on the static table set, once over two long runs of IDs and once over eight
 * IDs outside them; an iteration walks its whole list, so the item rate is single lookups.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "common/stg/item_table.h"

namespace {

void BM_FindEntryValid(benchmark::State& state) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; id <= 1555; ++id) ids.push_back(id);
  for (uint32_t id = 10001; id <= 10434; ++id) ids.push_back(id);
  const StgTableSet* t = StgGetStaticContext();
  for (auto _ : state)
    for (uint32_t id : ids) benchmark::DoNotOptimize(StgFindEntry(t, id));
  // 1555 + 434 IDs make 1989 lookups per iteration.
  state.SetItemsProcessed(state.iterations() * ids.size());
}
BENCHMARK(BM_FindEntryValid);

void BM_FindEntryInvalid(benchmark::State& state) {
  // 1556 and 10435 lie just past each run, 10000 just before the second.
  std::vector<uint32_t> ids = {0, 1556, 1989, 5000, 9999, 10000, 10435, 65535};
  const StgTableSet* t = StgGetStaticContext();
  for (auto _ : state)
    for (uint32_t id : ids) benchmark::DoNotOptimize(StgFindEntry(t, id));
  state.SetItemsProcessed(state.iterations() * ids.size());
}
BENCHMARK(BM_FindEntryInvalid);

}  // namespace
