// libFuzzer target: printer data from outside read into a settings context
// of the demo printer, as the printer-wide store reads it at every context
// creation, and the font tables read after it. The value may be of any type
// and size; every member read must stay inside its field, every text member
// and font name must stay terminated, and a font count must not promise
// more entries than its table holds.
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
#include "common/env/font_tables.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/memory.h"
#include "platform/files/file_stamp.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_machine.h"

namespace {

HANDLE g_printer = nullptr;

StgContext* DemoContext() {
  static StgContext* ctx = []() -> StgContext* {
    std::string root;
    g_printer = tavo_support::InstallDemoMachine("tavo-fuzz", u"Office", &root);
    if (g_printer == nullptr || !StgLibraryAttach(nullptr, &kStgSettingsModuleOps)) return nullptr;
    // The printer's data is written by every input just before the reads:
    // taken as settled, it is parsed once per write and then served from
    // the spooler's cache, not parsed again for each of the hundreds of
    // values a read of the settings asks for. The spooler replaces the file
    // at every write, so no stale parse can be served.
    platform::test::TrustFreshFiles(true);
    return StgCreateContext(g_printer, g_printer, nullptr, 0);
  }();
  return ctx;
}

// The names the store reads: the keyed rows, the three lock blocks and the
// font tables (the demo's substitution table has three pairs).
const std::vector<std::u16string>& Names(const StgContext* ctx) {
  static const std::vector<std::u16string> names = [ctx] {
    std::vector<std::u16string> n = {u"tdmLockInfo",   u"tdmLock000InfoBit", u"tdmLock001InfoBit",
                                     u"DeviceFontNum", u"DeviceFont",        u"OptionFontNum",
                                     u"OptionFont",    u"FontTableNum",      u"TTFontTable1",
                                     u"DevFontTable2", u"TTFontTable4"};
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

void Abort(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool Terminated(const WCHAR* name) {
  for (size_t k = 0; k < kEnvFontNameChars; ++k)
    if (name[k] == 0) return true;
  return false;
}

void CheckFonts(const StgContext* ctx) {
  for (uint32_t id : {kStgIdDeviceFont, kStgIdOptionFont}) {
    const auto* records = reinterpret_cast<const EnvDeviceFontRecord*>(StgGetValue(ctx, id));
    const auto count = static_cast<int32_t>(static_cast<uint32_t>(StgGetValue(ctx, id - 1)));
    if (records == nullptr) continue;
    if (count <= 0 || GlobalSize(const_cast<EnvDeviceFontRecord*>(records)) <
                          static_cast<size_t>(count) * sizeof(EnvDeviceFontRecord))
      Abort("font count beyond its table");
    for (int32_t i = 0; i < count; ++i)
      if (!Terminated(records[i].name)) Abort("font name left unterminated");
  }
  const auto* pairs = reinterpret_cast<const EnvFontSubstPair*>(StgGetValue(ctx, kStgIdFontTable));
  const auto count =
      static_cast<int32_t>(static_cast<uint32_t>(StgGetValue(ctx, kStgIdFontTableNum)));
  if (pairs == nullptr) return;
  if (count < 0 || GlobalSize(const_cast<EnvFontSubstPair*>(pairs)) <
                       static_cast<size_t>(count) * sizeof(EnvFontSubstPair))
    Abort("substitution count beyond its table");
  for (int32_t i = 0; i < count; ++i)
    if (!Terminated(pairs[i].truetype) || !Terminated(pairs[i].device))
      Abort("substitution name left unterminated");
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
  EnvReadFontTables(g_printer, ctx);
  CheckFonts(ctx);
  DeletePrinterDataW(g_printer, name.c_str());
  // Without their counts the next read seeds the font tables again.
  if (name.find(u"Font") != std::u16string::npos)
    for (const char16_t* count : {u"DeviceFontNum", u"OptionFontNum", u"FontTableNum"})
      DeletePrinterDataW(g_printer, count);
  // The spooler keeps the data as it is now, the same after every input, so
  // libFuzzer's leak check runs only for what really leaked.
  DWORD kept_type = 0, needed = 0;
  GetPrinterDataW(g_printer, name.c_str(), &kept_type, nullptr, 0, &needed);
  return 0;
}
