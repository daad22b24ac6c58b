// libFuzzer target: the preferences INI "KV00C170.ini" a user or an
// administrator may edit, read as the printer's display entry, and the
// "BidiExFlag" and "BidiFunc" printer-data values of any size. A user code
// read must fit its field and a loaded entry is marked loaded.
//
// The first byte picks what the rest is: even, the INI file; odd, a
// "BidiExFlag" value (bit 1 clear) or a "BidiFunc" value (bit 1 set).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "fuzz/ui_demo.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/setup/inst_bidi.h"
#include "ui64/setup/inst_user_ini.h"

namespace {

const fuzz_ui::Demo& TheDemo() { return fuzz_ui::TheDemo("tavo-fuzz-user-ini"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = TheDemo().ctx;
  if (ctx == nullptr) fuzz_ui::Abort("no demo context");
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) != 0) {
    LPCWSTR name = (data[0] & 2) != 0 ? u"BidiFunc" : kInstBidiExFlagValue;
    SetPrinterDataW(TheDemo().printer, name, REG_BINARY, reinterpret_cast<const BYTE*>(rest.data()),
                    static_cast<DWORD>(rest.size()));
    DWORD ex = 7;
    BYTE func = 7;
    if (!InstReadBidiExFlagData(TheDemo().printer, &ex) && ex != 0)
      fuzz_ui::Abort("a refused value read");
    if (!InstReadBidiFuncData(TheDemo().printer, &func) && func != 0)
      fuzz_ui::Abort("a refused value read");
    InstIsBidiExEnabled(ctx);
    DeletePrinterDataW(TheDemo().printer, name);
    return 0;
  }
  WCHAR path[kStgPathChars] = {};
  if (EnvGetDataFilePath(path, kStgPathChars, EnvPreferencesIni, ctx) == nullptr || path[0] == 0)
    fuzz_ui::Abort("no preferences INI");
  const auto host = platform::MapPath(path);
  if (!host || !platform::EnsureParentDirs(*host) || !platform::WriteFileAtomic(*host, rest))
    fuzz_ui::Abort("the INI could not be written");
  const std::u16string section = EnvGetPrinterName(ctx);
  const BOOL loaded = InstReadUserIni(section.c_str(), ctx);
  if (loaded && GetPrivateProfileIntW(section.c_str(), kInstInstDoneKey, 7, path) != 1)
    fuzz_ui::Abort("a loaded entry is not marked loaded");
  InstApplyUserIniDefaults(section.c_str(), ctx);
  WCHAR code[64] = {};
  StgGetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdLogCode), code, 64);
  if (std::char_traits<char16_t>::length(code) > 8)
    fuzz_ui::Abort("a user code longer than its field");
  return 0;
}
