// libFuzzer target: printer data from outside read into a settings context
// of the demo printer, as the printer-wide store reads it at every context
// creation. The value may be of any type and size; every member read must
// stay inside its field and every text member must stay terminated.
//
// The first byte chooses the value name, the second its type; the rest is
// the value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/typed_access.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_machine.h"

namespace {

HANDLE g_printer = nullptr;

StgContext* DemoContext() {
  static StgContext* ctx = []() -> StgContext* {
    std::string root;
    g_printer = tavo_support::InstallDemoMachine("tavo-fuzz", u"Office", &root);
    if (g_printer == nullptr || !StgLibraryAttach(nullptr, &kStgSettingsModuleOps)) return nullptr;
    return StgCreateContext(g_printer, g_printer, nullptr, 0);
  }();
  return ctx;
}

// The names the store reads: the keyed rows and the three lock blocks.
const std::vector<std::u16string>& Names(const StgContext* ctx) {
  static const std::vector<std::u16string> names = [ctx] {
    std::vector<std::u16string> n = {u"tdmLockInfo", u"tdmLock000InfoBit", u"tdmLock001InfoBit"};
    for (size_t i = 0; i < kStgItemCount; ++i) {
      const StgItemRow& r = ctx->tables.items.rows[i];
      if (StgTypeArea(r.type) == 2 && r.store == 1 && r.ini_key != nullptr)
        n.emplace_back(r.ini_key);
    }
    return n;
  }();
  return names;
}

void CheckTexts(const StgContext* ctx) {
  for (size_t i = 0; i < kStgItemCount; ++i) {
    const StgItemRow& r = ctx->tables.items.rows[i];
    const uint32_t code = StgTypeCode(r.type);
    if (StgTypeArea(r.type) != 2 || r.ini_key == nullptr || (code != 10 && code != 11)) continue;
    const BYTE* member = StgMemberAddress(ctx, &r);
    const uint32_t size = StgTypeSize(r.type);
    bool terminated = false;
    for (uint32_t k = 0; k < size && !terminated; ++k) terminated = member[k] == 0;
    if (!terminated) {
      std::fprintf(stderr, "text member %u left unterminated\n", static_cast<unsigned>(r.id));
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = DemoContext();
  if (ctx == nullptr) std::abort();
  if (size < 2 || size > 4096) return 0;
  const auto& names = Names(ctx);
  const std::u16string& name = names[data[0] % names.size()];
  static constexpr DWORD kTypes[] = {REG_BINARY, REG_DWORD, REG_SZ, REG_NONE};
  const DWORD type = kTypes[data[1] % 4];
  SetPrinterDataW(g_printer, name.c_str(), type, data + 2, static_cast<DWORD>(size - 2));
  EnvReadSettingsClass(g_printer, ctx, 2, 0);
  CheckTexts(ctx);
  DeletePrinterDataW(g_printer, name.c_str());
  return 0;
}
