/*
 * Maps help file names and Windows locales onto the keys and codes of the library's language
 * table. The help name comes either from the context's driver or from a printer's data, and a
 * failed read gives the default key's language. Locale lookups instead answer kUiNoLanguage, which
 * a caller has to handle before asking for a code.
 */
#include "ui64/setup/ui_language.h"

#include "common/stg/context.h"
#include "common/stg/units.h"
#include "platform/system/sysinfo.h"
#include "ui64/setup/inst_services.h"

namespace {

constexpr uint32_t kPrimaryLanguageMask = 0x3ff;
constexpr uint32_t kSubLanguageShift = 10;
// The printer-data value is read into 2,050 bytes.
constexpr DWORD kHelpDataBytes = 2050;

// The help file name of the context's driver, or false.
bool DriverHelpName(StgContext* ctx, WCHAR (&name)[kStgScratchChars]) {
  LPCWSTR driver = ctx != nullptr && ctx->ws != nullptr ? ctx->ws->driver_name : nullptr;
  return InstGetHelpFileBaseName(driver, name, kStgScratchChars, ctx) != 0;
}

}  // namespace

uint16_t UiGetDisplayLanguage(StgContext* ctx) {
  WCHAR name[kStgScratchChars] = {};
  if (!DriverHelpName(ctx, name)) return kStgDefaultLanguageKey;
  return static_cast<uint16_t>(StgLanguageIdFromFileName(name));
}

LPCWSTR UiGetDisplayLanguageCode(StgContext* ctx) {
  WCHAR name[kStgScratchChars] = {};
  if (!DriverHelpName(ctx, name)) return StgLanguageCodeFromId(kStgDefaultLanguageKey);
  return StgLanguageCodeFromFileName(name);
}

LPCWSTR UiGetPrinterLanguageCode(HANDLE printer) {
  // Sized in characters while the read below takes bytes: 2050 bytes are 1025 units.
  WCHAR name[kHelpDataBytes / sizeof(WCHAR)] = {};
  if (!InstReadHelpFileNameData(name, kHelpDataBytes, printer))
    return StgLanguageCodeFromId(kStgDefaultLanguageKey);
  return StgLanguageCodeFromFileName(name);
}

uint16_t UiGetUserDefaultLanguage() { return UiGetLanguageForLcid(GetUserDefaultLCID()); }

uint16_t UiGetLanguageForLcid(LCID lcid) {
  // Drops the sort bits above the language id. 0x0409 then splits into primary 0x09 and
  // sub-language 1.
  const uint32_t language = lcid & 0xffff;
  return UiFindLanguageByLangId(static_cast<uint16_t>(language & kPrimaryLanguageMask),
                                static_cast<uint16_t>(language >> kSubLanguageShift));
}

uint16_t UiFindLanguageByLangId(uint16_t primary, uint16_t sub) {
  for (const StgLanguageRow* row = StgGetLanguageTable(); row->key != kStgLanguageEnd; ++row) {
    if (row->primary_language != primary) continue;
    // With `sub` 0 the first row of the primary language wins, so table order matters.
    if (sub == 0 || (row->sublanguage != 0 && row->sublanguage == sub)) return row->key;
  }
  return kUiNoLanguage;
}

uint8_t UiFindLanguageEntry(uint32_t key) {
  return static_cast<uint8_t>(StgFindLanguageRow(key, nullptr) & 0xff);
}

LPCWSTR UiGetLanguageCodeForLocale(HANDLE /*printer*/) {
  // The no-match mark is not a language key, so it is replaced before the code is looked up.
  const uint16_t key = UiGetUserDefaultLanguage();
  return StgLanguageCodeFromId(key == kUiNoLanguage ? kStgDefaultLanguageKey : key);
}
