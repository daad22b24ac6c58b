// Settings files: a full plain restore of a file the engine wrote (keys in
// table order, each found next by the forward cursor) against the same keys
// in reverse order, and a full plain save.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/support/demo_machine.h"

namespace {

constexpr char16_t kForward[] = u"C:\\_tavo\\forward.ksd";
constexpr char16_t kReverse[] = u"C:\\_tavo\\reverse.ksd";

tavo_support::AttachedDemoPrinter& Printer() {
  static tavo_support::AttachedDemoPrinter printer("tavo-settings-file-bench");
  return printer;
}

// The demo context with the data directory made and both files written:
// the engine's own file, and its key lines turned round under the header.
StgContext* Context() {
  static StgContext* ctx = []() -> StgContext* {
    if (!Printer().ok()) return nullptr;
    HANDLE h = Printer().printer();
    StgContext* c = StgCreateContext(h, h, nullptr, 0);
    WCHAR data[260];
    if (c == nullptr || EnvGetDataDirectory(data, 260, c) == 0) return nullptr;
    if (!platform::EnsureParentDirs(*platform::MapPath(std::u16string(data) + u"\\x")))
      return nullptr;
    // A whole-file write of the printer's section, as the engine orders it.
    if (!EnvTransferSettingsFile(h, kForward, 0x8002, c)) return nullptr;
    const std::string bytes = *platform::ReadWholeFile(*platform::MapPath(kForward));
    std::vector<std::string> lines;
    for (size_t start = 0; start < bytes.size();) {
      const size_t end = bytes.find('\n', start);
      lines.push_back(bytes.substr(start, end - start + 1));
      start = end + 1;
    }
    // The section header and the four header keys stay first.
    std::string reversed;
    for (size_t i = 0; i < 5 && i < lines.size(); ++i) reversed += lines[i];
    for (size_t i = lines.size(); i > 5; --i) reversed += lines[i - 1];
    if (!platform::WriteFileAtomic(*platform::MapPath(kReverse), reversed)) return nullptr;
    return c;
  }();
  return ctx;
}

// Arg 0: keys in table order; arg 1: in reverse order.
void BM_FullPlainRestore(benchmark::State& state) {
  StgContext* ctx = Context();
  if (ctx == nullptr) {
    state.SkipWithError("no demo printer");
    return;
  }
  const char16_t* file = state.range(0) == 0 ? kForward : kReverse;
  for (auto _ : state)
    benchmark::DoNotOptimize(EnvTransferSettingsFile(ctx->printer, file, 0x8001, ctx));
}
BENCHMARK(BM_FullPlainRestore)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FullPlainSave(benchmark::State& state) {
  StgContext* ctx = Context();
  if (ctx == nullptr) {
    state.SkipWithError("no demo printer");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(EnvSaveSettingsFile(ctx->printer, u"C:\\_tavo\\saved.ksd", 0, ctx));
}
BENCHMARK(BM_FullPlainSave)->Unit(benchmark::kMillisecond);

}  // namespace
