// The PJL-command interface on one exclusive handle of the demo printer: a
// base text that gives every command, one update line, and the build of the
// current text alone. The base's rate is also given in lines per second.
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include "bench/demo_api_handle.h"
#include "exclude/pjl/pjl_engine.h"
#include "exclude/pjl/pjl_exclusive.h"
#include "exclude/pjl/pjl_text.h"
#include "tests/support/demo_machine.h"

namespace {

tavo_support::AttachedDemoPrinter& Printer() {
  static tavo_support::AttachedDemoPrinter printer("tavo-pjl-bench");
  static const bool folder = printer.ok() && tavo_bench::MakeDemoDataFolder();
  (void)folder;
  return printer;
}

// Every command of the table, each with a value the demo printer takes.
constexpr const char* kEveryCommand[][2] = {
    {"APLPAGESIZE", "A4"},     {"APLPAGELAYOUT", "PORTRAIT"},
    {"PAPER", "SAME"},         {"TRAY", "TRAY1"},
    {"OUTBIN", "INNER"},       {"DUPLEX", "OFF"},
    {"COPIES", "1"},           {"SCALETYPE", "PAPERSCALE"},
    {"PAPERSCALEH", "100"},    {"PAPERSCALEW", "100"},
    {"BINDING", "LEFT"},       {"MARGINODD", "0"},
    {"MARGINEVEN", "0"},       {"NUP", "OFF"},
    {"NUPENCLOSURE", "OFF"},   {"MEDIATYPE", "PLAIN"},
    {"DSTRESOLUTIONH", "600"}, {"DSTRESOLUTIONW", "600"},
    {"SRCRESOLUTIONH", "600"}, {"SRCRESOLUTIONW", "600"},
    {"COLORSELECT", "MONO"},   {"SIMPLEXBINDING", "LEFT"},
    {"BOOKLET", "OFF"},
};
constexpr size_t kLines = std::size(kEveryCommand);

std::string EveryCommandBase() {
  std::string text;
  for (const auto& line : kEveryCommand)
    text += std::string("@PJL SET ") + line[0] + " = " + line[1] + " \r\n";
  return text;
}

// A handle on the demo printer with the base applied; null (and the state
// told) when that fails.
ApiExclusiveHandle* BasedHandle(benchmark::State& state, const std::string& base) {
  if (!Printer().ok()) {
    state.SkipWithError("no demo printer");
    return nullptr;
  }
  ApiExclusiveHandle* handle = ApiGetExclusive("Bench");
  int size = 0;
  if (handle == nullptr || ApiSetCommandBase(handle, base.c_str(), &size) < 0) {
    ApiFreeExclusive(handle);
    state.SkipWithError("the base is refused");
    return nullptr;
  }
  return handle;
}

void BM_SetCommandBaseEveryCommand(benchmark::State& state) {
  const std::string base = EveryCommandBase();
  ApiExclusiveHandle* handle = BasedHandle(state, base);
  if (handle == nullptr) return;
  for (auto _ : state) {
    int size = 0;
    if (ApiSetCommandBase(handle, base.c_str(), &size) != 0) {
      ApiFreeExclusive(handle);
      return state.SkipWithError("the base changed or was refused");
    }
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kLines),
                                                 benchmark::Counter::kIsRate);
  ApiFreeExclusive(handle);
}
BENCHMARK(BM_SetCommandBaseEveryCommand)->Unit(benchmark::kMicrosecond);

// One update that changes its command each time (two copies, then three).
void BM_UpdateCommand(benchmark::State& state) {
  ApiExclusiveHandle* handle = BasedHandle(state, EveryCommandBase());
  if (handle == nullptr) return;
  const char* lines[] = {"@PJL SET COPIES = 2 \r\n", "@PJL SET COPIES = 3 \r\n"};
  size_t i = 0;
  for (auto _ : state) {
    int size = 0;
    if (ApiUpdateCommand(handle, lines[i++ & 1], &size) < 0) {
      ApiFreeExclusive(handle);
      return state.SkipWithError("the update was refused");
    }
  }
  ApiFreeExclusive(handle);
}
BENCHMARK(BM_UpdateCommand)->Unit(benchmark::kMicrosecond);

void BM_BuildCurrentText(benchmark::State& state) {
  ApiExclusiveHandle* handle = BasedHandle(state, EveryCommandBase());
  if (handle == nullptr) return;
  for (auto _ : state) {
    ApiTextBuffer text;
    if (ApiTextInit(&text) != 0) return state.SkipWithError("no memory");
    benchmark::DoNotOptimize(ApiBuildCurrentText(&text, handle));
    ApiTextFree(&text);
  }
  ApiFreeExclusive(handle);
}
BENCHMARK(BM_BuildCurrentText)->Unit(benchmark::kMicrosecond);

}  // namespace
