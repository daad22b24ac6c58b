// libFuzzer target: the administrator's "TAVO.ini", the bundle it names and
// the model INI as setup reads them - directives, the bundle's settings,
// custom sizes, stamps and lists, the carry-over and the list repair. Values
// of any length and counts of any size must end in bounded work, and a user
// code longer than 8 characters must never be taken.
//
// The first byte chooses which file the rest becomes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "fuzz/ui_demo.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_bundle.h"
#include "ui64/setup/inst_directives.h"
#include "ui64/setup/inst_printer_ini.h"

namespace {

const fuzz_ui::Demo& TheDemo() { return fuzz_ui::TheSettledDemo("tavo-fuzz-bundle-ini"); }

// A new file in place of the old, so its stamp differs even at the same
// size and clock tick.
void WriteHost(const std::u16string& path, const uint8_t* data, size_t size) {
  auto host = platform::MapPath(path);
  if (!host) fuzz_ui::Abort("no host path");
  std::ofstream(*host + ".new", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (std::rename((*host + ".new").c_str(), host->c_str()) != 0) fuzz_ui::Abort("no rename");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = TheDemo().ctx;
  if (ctx == nullptr) fuzz_ui::Abort("no demo context");
  if (size < 1) return 0;
  LPCWSTR ini = InstGetSystemBundleIniPath(ctx);
  if (ini == nullptr) fuzz_ui::Abort("no System directory");
  const std::u16string dir = EnvGetDriverDirectory(ctx);
  const std::u16string files[] = {ini, dir + u"FUZZ.KST", dir + u"KV3FE172.ini"};
  WriteHost(files[data[0] % std::size(files)], data + 1, size - 1);

  InstApplyModelFolderDirectives(ctx);
  InstApplySystemFolderDirectives(ctx);
  if (InstApplyBundleDirectives(ctx)) InstApplyBundleDefaultKst(0, ctx, FALSE);
  InstApplyModelDefaultBundle(0, 0, ctx);
  InstCarryOverPrinterIni(ctx->printer, 0, FALSE, ctx, nullptr, nullptr);
  InstRepairListEntries(ctx);

  WCHAR code[64] = {};
  StgGetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdUserCode), code, 64);
  size_t length = 0;
  while (code[length] != 0) ++length;
  if (length > 8) fuzz_ui::Abort("a user code longer than 8 characters was taken");
  return 0;
}
