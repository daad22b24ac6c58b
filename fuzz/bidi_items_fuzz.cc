// libFuzzer target: the bidi item readers (trays, options, memory, system
// version, custom media with their condition on, device information) over a
// fake library whose every answer comes from the input: needed sizes,
// counts, results and the bytes written. Invariants: the readers never read
// or write outside the buffers they were given (the sanitizers watch) and
// no text member of area 2 loses its terminator.
//
// The first byte picks the per-tray detail answer and the batch switch; the
// rest feeds the library.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/env/bidi_items.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/typed_access.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/demo_machine.h"

using fuzz_input::Fill;
using fuzz_input::Take32;

namespace {

int32_t Item(EnvBidiResult, uint32_t, void* buffer, uint32_t size, uint32_t* needed) {
  // Mostly small sizes, now and then one past the bound.
  const uint32_t raw = Take32();
  *needed = (raw & 0x80000000u) != 0 ? raw : raw % 2048;
  Fill(buffer, size);
  return static_cast<int32_t>(Take32());
}

BOOL Select(EnvBidiDevice, EnvBidiResult*, uint16_t, uint32_t) { return Take32() % 4 != 0; }

BOOL CategoryItem(EnvBidiResult, uint16_t, uint32_t, void* buffer, uint32_t size,
                  uint32_t* needed) {
  *needed = Take32() % 512;
  Fill(buffer, size);
  return Take32() % 4 != 0;
}

StgContext* DemoContext() {
  static StgContext* ctx = []() -> StgContext* {
    std::string root;
    HANDLE printer = tavo_support::InstallDemoMachine("tavo-fuzz", u"Office", &root);
    if (printer == nullptr || !StgLibraryAttach(nullptr, &kStgSettingsModuleOps)) return nullptr;
    return StgCreateContext(printer, printer, nullptr, 0);
  }();
  return ctx;
}

void CheckTexts(const StgContext* ctx) {
  for (size_t i = 0; i < kStgItemCount; ++i) {
    const StgItemRow& r = ctx->tables.items.rows[i];
    if (StgTypeArea(r.type) != 2 || StgTypeCode(r.type) != 10) continue;
    const BYTE* member = StgMemberAddress(ctx, &r);
    if (member == nullptr) continue;
    if (std::memchr(member, 0, StgTypeSize(r.type)) == nullptr) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = DemoContext();
  if (ctx == nullptr || size < 1) return 0;
  static StgModuleOps ops = StgGetModuleOps();
  ops.answer_bidi_group_events = (data[0] & 1) != 0 ? TRUE : FALSE;
  StgInstallModuleOps(&ops);
  stg_test::OverrideFeatureBit(12, true);
  ctx->ws->model_flags |= 1;
  fuzz_input::Start(data + 1, size - 1);
  EnvBidiApi api{};
  api.item = Item;
  api.select = Select;
  api.category_item = CategoryItem;
  EnvBidiReadConfiguration(&api, nullptr, nullptr, ctx);
  EnvBidiReadCustomMedia(&api, nullptr, ctx);
  EnvBidiReadDeviceInfo(&api, nullptr, nullptr, ctx);
  EnvBidiReadEmulationVersion(&api, nullptr, nullptr, ctx);
  EnvBidiApplyDefaultTrays(ctx);
  CheckTexts(ctx);
  return 0;
}
