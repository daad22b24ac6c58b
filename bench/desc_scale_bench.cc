// The description compiler against a PPD library, side by side in one run, on
// the generated description of bench/desc_gen.h at scale 1, 2, 4, 8 and 16:
//   cups     libcups opening the equivalent PPD, marking its defaults and
//            counting conflicts (ppdOpenFile, ppdMarkDefaults, ppdConflicts)
//   compile  our compile of the data file (parse, image, fix-up)
//   load     our cache-file load (read, FileVersion of the text, fix-up)
//   pass     our constraint pass: every Exclusive row's disable program and
//            its Item rows' programs, on a context at its zero settings
// Each is repeated (random interleaving, best and median kept); at the end
// the ratios are printed: compile against cups, compile growth per doubling,
// load against compile and load time per image byte.
//
// libcups is a benchmark-only dependency: without it the cups rows are
// skipped with a message and the other ratios are still printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/desc_gen.h"
#include "common/dsc/desc_parser.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/image_cache.h"
#include "platform/base/memory.h"
#include "tests/support/hand_context.h"
#include "tests/support/test_root.h"

#if TAVO_HAVE_CUPS
// The PPD interface is what is measured, deprecated or not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>
#endif

namespace {

constexpr int kScales[] = {1, 2, 4, 8, 16};

// Every scale's files in one machine root: the data file and its cache file
// under C:\gen, the PPD beside them.
class Files {
 public:
  struct Scale {
    bool ok = false;
    std::u16string data;  // the data file's path on the machine
    std::string ppd;      // the PPD's host path
    size_t image_bytes = 0;
  };

  const Scale& Get(int scale) {
    auto it = scales_.find(scale);
    if (it == scales_.end()) it = scales_.emplace(scale, Make(scale)).first;
    return it->second;
  }

 private:
  Scale Make(int scale) {
    Scale s;
    const tavo_bench::GenDescription d = tavo_bench::MakeDescription(scale);
    const std::string name = "GEN" + std::to_string(scale);
    root_.WriteHostFile("c/gen/" + name + ".DSC", tavo_bench::DescriptionText(d));
    root_.WriteHostFile("ppd/" + name + ".ppd", tavo_bench::PpdText(d));
    const std::string number = std::to_string(scale);
    s.data = u"C:\\gen\\GEN" + std::u16string(number.begin(), number.end()) + u".DSC";
    s.ppd = root_.Host("ppd/" + name + ".ppd");
    // The compile writes the cache file the load reads.
    DscImage* image = DscCompileImage(nullptr, s.data.c_str(), TRUE);
    if (image != nullptr) s.image_bytes = image->header.total_size;
    DscFreeImage(image);
    size_t size = 0;
    BYTE* block = DscLoadBinaryCache(s.data.c_str(), &size);
    s.ok = block != nullptr && size == s.image_bytes;
    GlobalFree(block);
    return s;
  }

  tavo_test::TestRoot root_;
  std::map<int, Scale> scales_;
};

Files& AllFiles() {
  static Files* files = new Files();  // lives to the end of the process
  return *files;
}

void BM_Cups(benchmark::State& state) {
#if TAVO_HAVE_CUPS
  const Files::Scale& f = AllFiles().Get(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ppd_file_t* ppd = ppdOpenFile(f.ppd.c_str());
    if (ppd == nullptr) return state.SkipWithError("libcups refused the generated PPD");
    ppdMarkDefaults(ppd);
    benchmark::DoNotOptimize(ppdConflicts(ppd));
    ppdClose(ppd);
  }
#else
  state.SkipWithError("libcups is not installed (libcups2-dev): no side-by-side figures");
#endif
}

void BM_Compile(benchmark::State& state) {
  const Files::Scale& f = AllFiles().Get(static_cast<int>(state.range(0)));
  if (!f.ok) return state.SkipWithError("the generated description did not compile");
  for (auto _ : state) {
    DscImage* image = DscCompileImage(nullptr, f.data.c_str(), FALSE);
    benchmark::DoNotOptimize(image);
    DscFreeImage(image);
  }
}

void BM_Load(benchmark::State& state) {
  const Files::Scale& f = AllFiles().Get(static_cast<int>(state.range(0)));
  if (!f.ok) return state.SkipWithError("the generated description did not compile");
  for (auto _ : state) {
    size_t size = 0;
    BYTE* block = DscLoadBinaryCache(f.data.c_str(), &size);
    WCHAR version[kDscFileVersionChars + 2] = {};
    DscReadFileVersion(f.data.c_str(), version);
    DscImage* image = block != nullptr ? DscFixupImage(block, size) : nullptr;
    if (image == nullptr) return state.SkipWithError("the cache file was not loaded");
    benchmark::DoNotOptimize(version[0]);
    DscFreeImage(image);
  }
  state.counters["image_bytes"] = static_cast<double>(f.image_bytes);
}

void BM_Pass(benchmark::State& state) {
  const Files::Scale& f = AllFiles().Get(static_cast<int>(state.range(0)));
  DscImage* image = f.ok ? DscCompileImage(nullptr, f.data.c_str(), FALSE) : nullptr;
  if (image == nullptr) return state.SkipWithError("the generated description did not compile");
  stg_testing::HandContext hand;
  StgContext* ctx = hand.ctx();
  ctx->image = image;
  DscAllocEvalStack(ctx);
  int64_t programs = 0;
  for (auto _ : state) {
    int32_t disabled = 0;
    for (const void* at = DscRefAddress(image->header.rules); at != nullptr;) {
      const auto* rule = static_cast<const DscRule*>(at);
      const auto record = DscLoad<DscRule>(at);
      disabled += DscRuleIsDisabled(rule, 0, ctx);
      ++programs;
      for (const void* item = DscRefAddress(record.item_ref); item != nullptr;) {
        const auto row = DscLoad<DscItemEntry>(item);
        disabled += DscRuleIsDisabled(rule, row.option_value, ctx);
        ++programs;
        item = DscRefAddress(row.next);
      }
      at = DscRefAddress(record.next);
    }
    benchmark::DoNotOptimize(disabled);
  }
  DscFreeEvalStack(ctx);
  DscFreeImage(image);
  state.counters["programs"] =
      benchmark::Counter(static_cast<double>(programs), benchmark::Counter::kIsRate);
}

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void Register() {
  using Function = void (*)(benchmark::State&);
  const std::pair<const char*, Function> kRows[] = {
      {"cups", BM_Cups}, {"compile", BM_Compile}, {"load", BM_Load}, {"pass", BM_Pass}};
  for (const auto& [name, fn] : kRows) {
    for (int scale : kScales) {
      benchmark::RegisterBenchmark(name, fn)
          ->Arg(scale)
          ->ArgName("scale")
          ->Unit(benchmark::kMicrosecond)
          ->Repetitions(11)
          ->MinTime(0.3)
          ->ComputeStatistics("best", Best)
          ->ReportAggregatesOnly(true);
    }
  }
}

// Keeps the best and median of every benchmark while the console shows them.
class Collector : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double best = 0;
    double median = 0;
    double image_bytes = 0;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.error_occurred) continue;
      Figures& f = figures_[run.run_name.function_name][run.run_name.args];
      // CPU time in microseconds, as registered: every row is one thread, and
      // on a shared machine the wall clock also counts other processes' work.
      if (run.aggregate_name == "best") f.best = run.GetAdjustedCPUTime();
      if (run.aggregate_name == "median") f.median = run.GetAdjustedCPUTime();
      if (auto it = run.counters.find("image_bytes"); it != run.counters.end())
        f.image_bytes = it->second.value;
    }
  }

  const Figures* Find(const std::string& name, int scale) const {
    auto it = figures_.find(name);
    if (it == figures_.end()) return nullptr;
    auto at = it->second.find("scale:" + std::to_string(scale));
    return at != it->second.end() && at->second.best > 0 ? &at->second : nullptr;
  }

 private:
  std::map<std::string, std::map<std::string, Figures>> figures_;
};

// "a / b" of best and median, or "-" when either is missing.
std::string Ratio(const Collector::Figures* a, const Collector::Figures* b, double scale = 1) {
  if (a == nullptr || b == nullptr) return "-";
  char text[64];
  std::snprintf(text, sizeof(text), "%.3f / %.3f", scale * a->best / b->best,
                scale * a->median / b->median);
  return text;
}

void PrintRatios(const Collector& c) {
  std::printf("\nRatios, best / median:\n");
  std::printf("%-6s %-17s %-17s %-17s %-19s\n", "scale", "compile/cups", "growth/doubling",
              "load/compile", "load ns/image byte");
  int previous = 0;
  for (int scale : kScales) {
    const Collector::Figures* compile = c.Find("compile", scale);
    const Collector::Figures* load = c.Find("load", scale);
    std::string per_byte = "-";
    if (load != nullptr && load->image_bytes > 0) {
      char text[64];
      std::snprintf(text, sizeof(text), "%.3f / %.3f", 1000 * load->best / load->image_bytes,
                    1000 * load->median / load->image_bytes);
      per_byte = text;
    }
    const std::string growth =
        previous != 0 && scale == 2 * previous ? Ratio(compile, c.Find("compile", previous)) : "-";
    std::printf("%-6d %-17s %-17s %-17s %-19s\n", scale,
                Ratio(compile, c.Find("cups", scale)).c_str(), growth.c_str(),
                Ratio(load, compile).c_str(), per_byte.c_str());
    previous = scale;
  }
#if !TAVO_HAVE_CUPS
  std::printf("libcups is not installed (libcups2-dev): compile/cups is not measured.\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // Interleaved repetitions spread a busy machine's noise over all rows.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  Register();
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatios(collector);
  benchmark::Shutdown();
  return 0;
}

#if TAVO_HAVE_CUPS
#pragma GCC diagnostic pop
#endif
