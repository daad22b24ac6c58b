// Constraint evaluation of the whole reference description: for every node,
// the whole-setting disabled test and, for every option of a list node, the
// disabled and grayed tests, as a page of controls asks them.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "common/dsc/desc_parser.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/files/file.h"

namespace {

// A context with the item rows, a zeroed live block and work record, and the
// reference description's image.
class BenchContext {
 public:
  // Every failed step returns early with image_ still null, which is how ok() tells the caller
  // that setup did not finish.
  BenchContext() : rows_(kStgItemCount) {
    StgCloneItemRows(rows_.data(), rows_.size());
    ctx_.tables = *StgGetStaticContext();
    // The tables were copied by value, so this redirects only this context to its own cloned rows;
    // rows_ must not be resized afterwards, or the pointer dangles.
    ctx_.tables.items.rows = rows_.data();
    ctx_.block = &block_;
    ctx_.ws = &ws_;
    // Allocated before the first early return, because the destructor frees the stack however far
    // setup got.
    DscAllocEvalStack(&ctx_);
    std::optional<std::string> text =
        platform::ReadWholeFile(std::string(TAVO_SAMPLES_DIR) + "/TAVODEMO.DSC");
    if (!text) return;
    DscParseTree* tree = DscParseText(reinterpret_cast<const BYTE*>(text->data()), text->size());
    if (tree == nullptr) return;
    size_t size = 0;
    BYTE* bytes = DscBuildImage(*tree, &size);
    DscFreeParseTree(tree);
    if (bytes == nullptr) return;
    image_ = DscFixupImage(bytes, size);
    // After a failed fixup the destructor sees only a null image_, so the raw buffer has to be
    // released here.
    if (image_ == nullptr) DscFreeImage(reinterpret_cast<DscImage*>(bytes));
    ctx_.image = image_;
  }
  ~BenchContext() {
    DscFreeEvalStack(&ctx_);
    DscFreeImage(image_);
  }
  StgContext* ctx() { return &ctx_; }
  bool ok() const { return image_ != nullptr; }

 private:
  std::vector<StgItemRow> rows_;
  StgSettingsBlock block_ = {};
  StgWorkspace ws_ = {};
  StgContext ctx_ = {};
  DscImage* image_ = nullptr;
};

void BM_EvaluateAllNodes(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count; the description is compiled once, outside the timed loop.
  static BenchContext bench;
  if (!bench.ok()) {
    state.SkipWithError("cannot compile the reference description");
    return;
  }
  StgContext* ctx = bench.ctx();
  const DscImageHeader& header = ctx->image->header;
  int64_t tests = 0;
  for (auto _ : state) {
    int32_t decided = 0;
    for (const void* at = DscRefAddress(header.node_list); at != nullptr;) {
      const auto node = DscLoad<DscNode>(at);
      const auto* node_at = static_cast<const DscNode*>(at);
      decided += DscIsOptionDisabled(node_at, 0, ctx);
      ++tests;
      // Only the low byte selects the kind, so higher bits are masked off before comparing.
      if ((node.kind & 0xff) == kDscKindPickOne || (node.kind & 0xff) == kDscKindPickMany) {
        for (const void* o = DscRefAddress(node.options); o != nullptr;) {
          const auto option = DscLoad<DscOption>(o);
          decided += DscIsOptionDisabled(node_at, static_cast<uint32_t>(option.value), ctx);
          decided += DscIsOptionGrayed(node_at, static_cast<uint32_t>(option.value), ctx);
          // A list node with three options adds 1 + 3 * 2 = 7 tests.
          tests += 2;
          o = DscRefAddress(option.next);
        }
      }
      at = DscRefAddress(node.next);
    }
    benchmark::DoNotOptimize(decided);
  }
  // tests runs over all iterations, and kIsRate divides it by the measured time: 1000 tests in 0.5
  // s show as 2000 per second.
  state.counters["tests"] =
      benchmark::Counter(static_cast<double>(tests), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluateAllNodes);

}  // namespace
