/*
 * Puts a printer's logged user code into the context's settings: a non-zero "ServerUse" byte makes
 * the printer data the source, otherwise EnvLoadUserCode gives the answer, and the two remaining
 * entries return FALSE without touching the context.
 */
#include "ui64/setup/inst_user_code.h"

#include "common/env/printer_names.h"
#include "common/env/user_code.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"

namespace {

constexpr DWORD kCodeBytes = 9;

// A one-byte binary value; 0 when it is missing or of another type or size.
BYTE ReadByte(HANDLE printer, LPCWSTR name) {
  BYTE value = 0;
  DWORD type = 0;
  DWORD needed = 0;
  // The buffer is one byte, so a longer value makes the call fail, and the size test catches an
  // empty one.
  if (GetPrinterDataW(printer, name, &type, &value, 1, &needed) != ERROR_SUCCESS ||
      type != REG_BINARY || needed != 1)
    return 0;
  return value;
}

}  // namespace

BOOL InstReadServerUserCode(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  if (EnvIsServerConnection(ctx)) return FALSE;
  if (ReadByte(ctx->printer, kInstServerUseValue) == 0) return EnvLoadUserCode(ctx);

  StgSetValue(ctx, kStgIdLogCodeUse, ReadByte(ctx->printer, kInstUserCodeUseValue));
  // The code fills its 9 bytes without a terminator when it is 9 long: it
  // is terminated inside them.
  char code[kCodeBytes + 1] = {};
  DWORD type = 0;
  DWORD needed = 0;
  // A failed, non-binary or oversized read becomes an empty code, which is still handed to the
  // settings below, so an earlier code is not kept by mistake.
  if (GetPrinterDataW(ctx->printer, kInstUserCodeValue, &type, reinterpret_cast<BYTE*>(code),
                      kCodeBytes, &needed) != ERROR_SUCCESS ||
      type != REG_BINARY || needed > kCodeBytes)
    code[0] = 0;
  code[kCodeBytes - 1] = 0;
  WCHAR wide[kCodeBytes] = {};
  EnvAnsiToWide(wide, code, static_cast<int>(kCodeBytes));
  if (const StgItemRow* entry = StgFindEntry(&ctx->tables, kStgIdLogCode))
    StgSetStringValue(ctx, entry, wide);
  return TRUE;
}

BOOL InstApplyUserCodeSource(StgContext*) { return FALSE; }

BOOL InstSaveUserCodeIni(StgContext*) { return FALSE; }
