/*
 * Derives two facts about a printer: the driver number from its model INI, and the display
 * language from the name of its help file. The language calls share one reader and fall back to
 * the default language key when it finds no name.
 */
#include "common/env/printer_facts.h"

#include <iterator>

#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

// The printer's help file name into buffer (always terminated); false when
// there is none. One reader of the printer data for every caller.
bool ReadHelpFileName(StgContext* ctx, WCHAR* buffer, size_t capacity) {
  // Cleared first, because the early return below must also leave a terminated text.
  buffer[0] = 0;
  if (ctx == nullptr || ctx->printer == nullptr) return false;
  return EnvGetHelpFileName(buffer, static_cast<DWORD>(capacity * sizeof(WCHAR)), ctx) != 0 &&
         buffer[0] != 0;
}

}  // namespace

int32_t StgLoadDriverId(StgContext* ctx) {
  if (ctx == nullptr) return 0;
  int32_t id = 0;
  LPCWSTR path = EnvGetModelIniPath(ctx);
  if (path != nullptr && path[0] != 0 && path[1] == u':') {
    LPCWSTR section = EnvGetDriverName(ctx);
    if (section != nullptr && section[0] != 0) id = EnvIniReadInt(section, u"DriverID", 0, path);
  }
  // The cast keeps a negative number from being sign-extended to 64 bits: -1 is passed on as
  // 0xffffffff.
  StgSetValue(ctx, kStgIdDriverID, static_cast<uint32_t>(id));
  return static_cast<int32_t>(StgGetValue(ctx, kStgIdDriverID));
}

uint32_t StgGetUiLanguageId(StgContext* ctx) {
  WCHAR name[kStgPathChars];
  if (!ReadHelpFileName(ctx, name, std::size(name))) return kStgDefaultLanguageKey;
  return StgLanguageIdFromFileName(name);
}

LPCWSTR StgGetUiLanguageCode(StgContext* ctx) {
  WCHAR name[kStgPathChars];
  if (!ReadHelpFileName(ctx, name, std::size(name)))
    return StgLanguageCodeFromId(kStgDefaultLanguageKey);
  return StgLanguageCodeFromFileName(name);
}
