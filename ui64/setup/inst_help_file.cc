/*
 * Reads the help file name from the context's driver record or from printer data, and picks the
 * language code that the work record then keeps. The three calls share no state but the context.
 */
#include <iterator>

#include "common/env/printer_data.h"
#include "common/env/printer_facts.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "platform/base/wstr.h"
#include "ui64/setup/ui_language.h"
#include "ui64/setup/inst_services.h"

int InstGetHelpFileBaseName(LPCWSTR /*driver_name*/, LPWSTR buffer, size_t chars, StgContext* ctx) {
  if (buffer == nullptr || chars == 0) return 0;
  buffer[0] = 0;
  if (ctx == nullptr || ctx->ws == nullptr) return 0;
  const DRIVER_INFO_3W* info3 = ctx->ws->supplied_driver;
  void* fetched = nullptr;
  // A record supplied in the context wins; only one fetched here is freed below.
  if (info3 == nullptr) {
    fetched = EnvGetPrinterDriverInfo(ctx->printer, 3);
    info3 = static_cast<const DRIVER_INFO_3W*>(fetched);
  }
  int found = 0;
  if (info3 != nullptr && info3->pHelpFile != nullptr) {
    LPCWSTR last = nullptr;
    for (LPCWSTR p = info3->pHelpFile; *p != 0; ++p)
      if (*p == u'\\') last = p;
    if (last != nullptr && WStrCopy(buffer, chars, last + 1)) found = 1;
  }
  if (!found) buffer[0] = 0;
  StgFreeMem(fetched);
  return found;
}

int InstReadHelpFileNameData(LPWSTR buffer, DWORD size_bytes, HANDLE printer) {
  return EnvGetHelpFileNameByPrinter(buffer, size_bytes, printer);
}

// Kind 1 takes the display language, other kinds the UI language. The result points into the work
// record, so a later call overwrites it.
LPCWSTR InstGetHelpLanguageCode(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return u"us";
  LPCWSTR code = ctx->ws->kind == 1 ? UiGetDisplayLanguageCode(ctx) : StgGetUiLanguageCode(ctx);
  WStrCopy(ctx->ws->language, std::size(ctx->ws->language), code);
  return ctx->ws->language;
}
