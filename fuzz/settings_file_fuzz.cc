// libFuzzer target: a settings file from outside restored into a settings
// context of the demo printer through the engine: the file checks, the
// header check, the key lookup with its cursor and the value conversions.
// A file the checks refuse must leave the settings exactly as they were;
// every text member must stay terminated inside its field.
//
// The first byte chooses the flag word of the restore; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_text.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/support/demo_machine.h"

namespace {

constexpr char16_t kFile[] = u"C:\\_tavo\\fuzz.ksd";

HANDLE g_printer = nullptr;

StgContext* DemoContext() {
  static StgContext* ctx = []() -> StgContext* {
    std::string root;
    g_printer = tavo_support::InstallDemoMachine("tavo-fuzz-ksd", u"Office", &root);
    if (g_printer == nullptr || !StgLibraryAttach(nullptr, &kStgSettingsModuleOps)) return nullptr;
    if (!platform::EnsureParentDirs(*platform::MapPath(u"C:\\_tavo\\x"))) return nullptr;
    return StgCreateContext(g_printer, g_printer, nullptr, 0);
  }();
  return ctx;
}

void CheckTexts(const StgContext* ctx) {
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow& r = ctx->tables.items.rows[i];
    if (!StgIsTextCode(StgTypeCode(r.type))) continue;
    const BYTE* member = StgMemberAddress(ctx, &r);
    const uint32_t size = StgTypeSize(r.type);
    if (member == nullptr || size == 0) continue;
    bool terminated = false;
    for (uint32_t k = 0; k < size && !terminated; ++k) terminated = member[k] == 0;
    if (!terminated) {
      std::fprintf(stderr, "text member %u left unterminated\n", static_cast<unsigned>(r.id));
      std::abort();
    }
  }
}

// The restores a file meets: plain, whole file, preset, quality, stamp,
// custom size, settings text, copy.
constexpr uint32_t kFlags[] = {0, 0x8000, 0x20004, 0x10, 0x20, 0x80, 0x8, 0x2000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = DemoContext();
  if (ctx == nullptr) std::abort();
  if (size < 1 || size > 65536) return 0;
  const uint32_t flags = kFlags[data[0] % std::size(kFlags)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!platform::WriteFileAtomic(*platform::MapPath(kFile), text)) std::abort();
  const bool accepted = EnvCheckSettingsText(text, nullptr);
  static StgSettingsBlock* const start = StgAllocZeroT<StgSettingsBlock>();
  if (start == nullptr) std::abort();
  StgCopyBlockKeepPointers(start, ctx->block);
  std::vector<BYTE> before(ctx->block->bytes, ctx->block->bytes + kStgSettingsBlockSize);
  EnvRestoreSettingsFromFile(g_printer, kFile, flags, ctx);
  if (!accepted && std::memcmp(before.data(), ctx->block->bytes, kStgSettingsBlockSize) != 0) {
    std::fprintf(stderr, "a refused file changed the settings\n");
    std::abort();
  }
  CheckTexts(ctx);
  // The next input starts from the same settings; the font tables stay the
  // context's own.
  StgCopyBlockKeepPointers(ctx->block, start);
  return 0;
}
