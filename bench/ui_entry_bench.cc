// What an application waits for from the user-interface module on the demo
// printer: a devmode merged and written out without a sheet (the context
// taken again from the cache), and the paper list of the capabilities,
// with the capability context warm in its cache and purged before each
// call (counter `ratio`: purged time over warm time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_machine.h"
#include "ui64/entry/ui_capabilities.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/entry/ui_docprops.h"
#include "ui64/entry/ui_document_properties.h"

namespace {

constexpr WORD kDcPapers = 2;
char16_t kName[] = u"Bench";

// The demo printer with the module attached, for the whole run; the tick
// pinned so that cached contexts stay within their 500 ms.
class UiBenchPrinter {
 public:
  UiBenchPrinter() {
    printer_ = tavo_support::InstallDemoMachine("tavo-ui-bench", kName, &root_);
    if (printer_ == nullptr) return;
    platform::test::SetTick(1000);
    ok_ = UiDllEntry(reinterpret_cast<HINSTANCE>(0x7a00), DLL_PROCESS_ATTACH, nullptr) != FALSE;
  }
  ~UiBenchPrinter() {
    if (ok_) UiDllEntry(reinterpret_cast<HINSTANCE>(0x7a00), DLL_PROCESS_DETACH, nullptr);
    if (printer_ != nullptr) ClosePrinter(printer_);
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  bool ok() const { return ok_; }
  HANDLE printer() const { return printer_; }

 private:
  std::string root_;
  HANDLE printer_ = nullptr;
  bool ok_ = false;
};

UiBenchPrinter& Printer() {
  static UiBenchPrinter printer;
  return printer;
}

void BM_DocumentPropertiesInOut(benchmark::State& state) {
  if (!Printer().ok()) return state.SkipWithError("no demo printer");
  HANDLE printer = Printer().printer();
  std::vector<uint8_t> in(kStgDevmodeSize), out(kStgDevmodeSize);
  auto* in_dm = reinterpret_cast<DEVMODEW*>(in.data());
  auto* out_dm = reinterpret_cast<DEVMODEW*>(out.data());
  if (UiDocumentProperties(nullptr, printer, kName, in_dm, nullptr, DM_OUT_BUFFER) != kUiIdOk)
    return state.SkipWithError("no devmode");
  for (auto _ : state) {
    const LONG r =
        UiDocumentProperties(nullptr, printer, kName, out_dm, in_dm, DM_IN_BUFFER | DM_OUT_BUFFER);
    if (r != kUiIdOk) return state.SkipWithError("the merge failed");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DocumentPropertiesInOut)->Unit(benchmark::kMicrosecond);

// Mean microseconds of `calls` paper lists, purging the cache before each
// when `purge` (the purge itself is timed with it).
double PapersMicroseconds(HANDLE printer, std::vector<WORD>* codes, int calls, bool purge) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) {
    if (purge) StgPurgeContextCache(TRUE);
    benchmark::DoNotOptimize(
        UiDeviceCapabilities(printer, kName, kDcPapers, codes->data(), nullptr));
  }
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / calls;
}

// Arg 0: the capability context warm; 1: purged before each call.
void BM_DeviceCapabilitiesPapers(benchmark::State& state) {
  if (!Printer().ok()) return state.SkipWithError("no demo printer");
  HANDLE printer = Printer().printer();
  const bool purge = state.range(0) != 0;
  const LONG count = UiDeviceCapabilities(printer, kName, kDcPapers, nullptr, nullptr);
  if (count <= 0) return state.SkipWithError("no paper list");
  std::vector<WORD> codes(static_cast<size_t>(count));
  for (auto _ : state) {
    if (purge) StgPurgeContextCache(TRUE);
    benchmark::DoNotOptimize(
        UiDeviceCapabilities(printer, kName, kDcPapers, codes.data(), nullptr));
  }
  if (purge) {
    constexpr int kCalls = 50;
    const double cold = PapersMicroseconds(printer, &codes, kCalls, true);
    const double warm = PapersMicroseconds(printer, &codes, kCalls, false);
    state.counters["ratio"] = warm > 0 ? cold / warm : 0;
  }
}
BENCHMARK(BM_DeviceCapabilitiesPapers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
