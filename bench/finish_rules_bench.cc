// The finishing virtual settings: one pass over 723-914 on a context with
// trays filled and a finisher installed, and a constraint program reading
// each computed ID beside the same program reading a stored setting as
// often (what a read cost when the rules answered 0 without looking).
#include <benchmark/benchmark.h>

#include <vector>

#include "common/dsc/evaluator.h"
#include "common/dsc/finish_rules.h"
#include "common/dsc/rule_compiler.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "tests/support/hand_context.h"
#include "tests/support/hand_image.h"

namespace {

class FinishBench {
 public:
  FinishBench() : model_(StgGetBuiltinModelInfo()) {
    StgContext* c = ctx();
    c->model = &model_;
    model_.machine_id = 144;
    DscAllocEvalStack(c);
    for (auto [id, value] :
         std::vector<std::pair<uint32_t, uint64_t>>{{kStgIdMachineID, 144},
                                                    {kStgIdDefaultSource, 7},
                                                    {kStgIdOutPaperSize, 9},
                                                    {kStgIdOrientation, 1},
                                                    {kStgIdTray1Paper, 8},
                                                    {kStgIdTray2Paper, 9},
                                                    {kStgIdTrayOrient1, 1},
                                                    {kStgIdTray5Paper, 9},
                                                    {kStgIdOutputOption2TypeFIN4NA2, 1},
                                                    {kStgIdOutputOptionTypeFinBF, 1}})
      StgSetValue(c, id, value);
  }
  ~FinishBench() { DscFreeEvalStack(ctx()); }
  StgContext* ctx() { return hand_.ctx(); }

  // A program or-ing the reads of `ids` in turn.
  const DscProgramOp* Program(const std::vector<uint16_t>& ids) {
    std::vector<DscProgramOp> ops;
    ops.push_back({kDscOpPushConstant, 0});
    for (uint16_t id : ids) {
      ops.push_back({kDscOpPushSetting, id});
      ops.push_back({kDscOpOperator, kDscOperatorOr});
    }
    ops.push_back({kDscOpOperator, kDscOperatorReturn});
    return stg_testing::HandImage::As<DscProgramOp>(image_.Program(ops));
  }

 private:
  stg_testing::HandContext hand_;
  StgModelInfo model_;
  stg_testing::HandImage image_;
};

std::vector<uint16_t> ComputedIds() {
  size_t count = 0;
  const DscFinishRule* rules = DscFinishRules(&count);
  std::vector<uint16_t> ids;
  for (size_t i = 0; i < count; ++i) ids.push_back(rules[i].id);
  return ids;
}

void BM_FinishRulesPass(benchmark::State& state) {
  FinishBench bench;
  int64_t sum = 0;
  for (auto _ : state) {
    for (uint16_t id = kDscFirstFinishId; id <= kDscLastFinishId; ++id)
      sum += DscEvalVirtualSetting(bench.ctx(), id);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (kDscLastFinishId - kDscFirstFinishId + 1));
}
BENCHMARK(BM_FinishRulesPass);

// Every computed ID read once by a program, 835 (which re-derives settings)
// left out so the figure is the rules' own.
void BM_ProgramReadingTheRules(benchmark::State& state) {
  FinishBench bench;
  std::vector<uint16_t> ids = ComputedIds();
  std::erase(ids, uint16_t{835});
  const DscProgramOp* program = bench.Program(ids);
  for (auto _ : state) benchmark::DoNotOptimize(DscEvalProgram(program, bench.ctx()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
BENCHMARK(BM_ProgramReadingTheRules);

// The same program length reading stored settings instead.
void BM_ProgramReadingStoredSettings(benchmark::State& state) {
  FinishBench bench;
  std::vector<uint16_t> ids = ComputedIds();
  std::erase(ids, uint16_t{835});
  for (size_t i = 0; i < ids.size(); ++i)
    ids[i] = static_cast<uint16_t>(i % 2 == 0 ? kStgIdCopies : kStgIdOrientation);
  const DscProgramOp* program = bench.Program(ids);
  for (auto _ : state) benchmark::DoNotOptimize(DscEvalProgram(program, bench.ctx()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
}
BENCHMARK(BM_ProgramReadingStoredSettings);

// 835 alone: the resolution limit behind it (not installed here: the figure
// is the no-trace scope's cost).
void BM_ResolutionLimitEntry(benchmark::State& state) {
  FinishBench bench;
  for (auto _ : state) benchmark::DoNotOptimize(DscEvalVirtualSetting(bench.ctx(), 835));
}
BENCHMARK(BM_ResolutionLimitEntry);

}  // namespace
