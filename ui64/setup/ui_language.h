// The display language of the user-interface module: the language key and
// code told by the driver's help file name (the two letters before its
// extension), the user's locale mapped onto the same keys, and a key's
// Windows primary language. Every lookup goes through the library's one
// language table (common/stg/units.h); key 1 ("us") is the fallback.
//
// Thread safety: each call belongs to the context's thread.
#ifndef UI64_SETUP_UI_LANGUAGE_H_
#define UI64_SETUP_UI_LANGUAGE_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

inline constexpr uint16_t kUiNoLanguage = 0xffff;

// Key and code of the driver's help file name; 1 and "us" when there is
// no name or its letters are not in the table. The code is spelled as the
// table has it.
uint16_t UiGetDisplayLanguage(StgContext* ctx);
LPCWSTR UiGetDisplayLanguageCode(StgContext* ctx);
// The code of a printer's "HelpFileName" printer data; "us" when missing,
// damaged or not in the table.
LPCWSTR UiGetPrinterLanguageCode(HANDLE printer);
// The key of the user's default locale (GetUserDefaultLCID); 0xffff when
// no row matches.
uint16_t UiGetUserDefaultLanguage();
// The key of a locale: primary language the low 10 bits of its language id
// (the low 16 bits of the locale id), sub-language the rest.
uint16_t UiGetLanguageForLcid(LCID lcid);
// The key of the first row, in table order, with the primary language and,
// unless `sub` is 0, the row's own non-zero sub-language equal to `sub`;
// 0xffff when none matches. A row without a sub-language matches only a
// request without one, so nearly every real locale finds none.
uint16_t UiFindLanguageByLangId(uint16_t primary, uint16_t sub);
// The low byte of the primary language of the key's row (the key's low
// byte); 0 for a key not in the table.
uint8_t UiFindLanguageEntry(uint32_t key);
// The code of the user's locale, "us" when unknown. The printer is not
// consulted.
LPCWSTR UiGetLanguageCodeForLocale(HANDLE printer);

#endif  // UI64_SETUP_UI_LANGUAGE_H_
