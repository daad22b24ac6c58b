// Presets: applying a preset from its cached slot against restoring its
// file with the preset selection, which is what the slot saves the user
// interface when it switches between presets.
#include <benchmark/benchmark.h>

#include <string>

#include "common/env/directories.h"
#include "common/env/preset_list.h"
#include "common/env/presets.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/support/demo_machine.h"

namespace {

constexpr char16_t kKey[] = u"PresetList0";

tavo_support::AttachedDemoPrinter& Printer() {
  static tavo_support::AttachedDemoPrinter printer("tavo-preset-slot-bench");
  return printer;
}

// The demo context with one preset in its list, applied once so its slot
// holds the settings; the file's path.
StgContext* Context(std::u16string* file) {
  static std::u16string path;
  static StgContext* ctx = []() -> StgContext* {
    if (!Printer().ok()) return nullptr;
    HANDLE h = Printer().printer();
    StgContext* c = StgCreateContext(h, h, nullptr, 0);
    WCHAR data[kEnvPathChars];
    if (c == nullptr || EnvGetDataDirectory(data, kEnvPathChars, c) == 0) return nullptr;
    path = std::u16string(data) + u"\\bench.ksd";
    if (!platform::EnsureParentDirs(*platform::MapPath(path))) return nullptr;
    if (!EnvSaveSettingsFile(h, path.c_str(), kEnvFileDriverSection | kEnvFilePreset, c) ||
        !StgAddPresetListEntry(c, path.c_str(), u"Bench", u"") || !EnvApplyPreset(c, kKey))
      return nullptr;
    return c;
  }();
  *file = path;
  return ctx;
}

void BM_PresetFromSlot(benchmark::State& state) {
  std::u16string file;
  StgContext* ctx = Context(&file);
  if (ctx == nullptr || EnvPresetSlotCache(ctx, kKey, kEnvSlotApply) != 1) {
    state.SkipWithError("no demo printer or no slot");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(EnvPresetSlotCache(ctx, kKey, kEnvSlotApply));
}
BENCHMARK(BM_PresetFromSlot)->Unit(benchmark::kMicrosecond);

void BM_PresetFromFile(benchmark::State& state) {
  std::u16string file;
  StgContext* ctx = Context(&file);
  if (ctx == nullptr) {
    state.SkipWithError("no demo printer");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(
        EnvRestoreSettingsFromFile(ctx->printer, file.c_str(), kEnvPresetRestoreFlags, ctx));
}
BENCHMARK(BM_PresetFromFile)->Unit(benchmark::kMicrosecond);

}  // namespace
