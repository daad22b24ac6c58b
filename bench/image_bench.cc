// Compiling the reference description against loading its cache file (read,
// checked and fixed up). The cache file exists to make the load the cheap
// path: it should take at most a tenth of the compile (tavo_desc_bench
// measures both at the size of a real printer's description).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/dsc/image.h"
#include "common/dsc/image_cache.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/base/memory.h"

namespace {

constexpr char16_t kData[] = u"C:\\drv\\TAVODEMO.DSC";

// A machine root of its own holding the reference description and its cache
// file; removed at exit.
class BenchRoot {
 public:
  BenchRoot() {
    char dir[] = "/tmp/tavo-image-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return;
    path_ = dir;
    platform::SetMachineRoot(path_);
    std::optional<std::string> text =
        platform::ReadWholeFile(std::string(TAVO_SAMPLES_DIR) + "/TAVODEMO.DSC");
    std::filesystem::create_directories(path_ + "/c/drv");
    ok_ = text.has_value() && platform::WriteFileAtomic(path_ + "/c/drv/TAVODEMO.DSC", *text);
    if (ok_) {
      DscImage* image = DscCompileImage(nullptr, kData, TRUE);
      ok_ = image != nullptr;
      DscFreeImage(image);
    }
  }
  ~BenchRoot() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
};

BenchRoot& Root() {
  static BenchRoot root;
  return root;
}

void BM_ImageCompile(benchmark::State& state) {
  if (!Root().ok()) return state.SkipWithError("no reference description");
  for (auto _ : state) {
    DscImage* image = DscCompileImage(nullptr, kData, FALSE);
    benchmark::DoNotOptimize(image);
    DscFreeImage(image);
  }
}
BENCHMARK(BM_ImageCompile);

void BM_ImageCacheLoad(benchmark::State& state) {
  if (!Root().ok()) return state.SkipWithError("no reference description");
  for (auto _ : state) {
    size_t size = 0;
    BYTE* block = DscLoadBinaryCache(kData, &size);
    DscImage* image = block != nullptr ? DscFixupImage(block, size) : nullptr;
    if (image == nullptr) return state.SkipWithError("the cache file was not loaded");
    benchmark::DoNotOptimize(image);
    DscFreeImage(image);
  }
}
BENCHMARK(BM_ImageCacheLoad);

}  // namespace
