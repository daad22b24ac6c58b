// libFuzzer target: the printer-data values of the job's user fields (the
// mirror under the settings' member names) and of a print server's user
// code, of any type and size. A code read must fit its field, and a value
// planted under a password's name must never reach its setting.
//
// The first byte chooses the value name, the second its type; the rest is
// the value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "fuzz/ui_demo.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/setup/inst_job_control.h"
#include "ui64/setup/inst_user_code.h"

namespace {

const fuzz_ui::Demo& TheDemo() { return fuzz_ui::TheDemo("tavo-fuzz-user-fields"); }

std::u16string Text(StgContext* ctx, uint32_t id) {
  WCHAR buffer[512] = {};
  StgGetStringValue(ctx, StgFindEntry(&ctx->tables, id), buffer, 512);
  return buffer;
}

constexpr uint32_t kMirrored[] = {
    kStgIdUserCode, kStgIdOwnerName,      kStgIdJOBPassword,           kStgIdTelNo,
    kStgIdTelLine,  kStgIdStoredPassword, kStgIdAuthenticationPassword};
constexpr uint32_t kSecrets[] = {kStgIdJOBPassword, kStgIdStoredPassword,
                                 kStgIdAuthenticationPassword};
constexpr DWORD kTypes[] = {REG_SZ, REG_BINARY, REG_DWORD, REG_EXPAND_SZ, REG_MULTI_SZ};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = TheDemo().ctx;
  if (ctx == nullptr) fuzz_ui::Abort("no demo context");
  if (size < 2) return 0;
  const size_t pick = data[0] % (std::size(kMirrored) + 3);
  std::u16string name;
  if (pick < std::size(kMirrored)) {
    name = StgGetMemberName(&ctx->tables, kMirrored[pick]);
  } else {
    const char16_t* server[] = {kInstServerUseValue, kInstUserCodeUseValue, kInstUserCodeValue};
    name = server[pick - std::size(kMirrored)];
  }
  const DWORD type = kTypes[data[1] % std::size(kTypes)];
  SetPrinterDataW(TheDemo().printer, name.c_str(), type, data + 2, static_cast<DWORD>(size - 2));
  const BYTE one = 1;
  SetPrinterDataW(TheDemo().printer, kInstServerUseValue, REG_BINARY, &one, 1);

  for (uint32_t id : kSecrets) StgSetStringValue(ctx, StgFindEntry(&ctx->tables, id), u"");
  InstJobControlLoadMirror(TheDemo().printer, ctx, 0x3fff);
  for (uint32_t id : kSecrets)
    if (!Text(ctx, id).empty()) fuzz_ui::Abort("a secret was read from printer data");
  if (InstReadServerUserCode(ctx) && Text(ctx, kStgIdLogCode).size() > 8)
    fuzz_ui::Abort("a user code longer than its field");
  DeletePrinterDataW(TheDemo().printer, name.c_str());
  DeletePrinterDataW(TheDemo().printer, kInstServerUseValue);
  return 0;
}
