// The per-user display entry of a printer in the preferences INI
// "KV00C170.ini" of the data directory (section = the printer name):
// "TavoInstDone" (0 prepared, 1 loaded, missing: none prepared),
// "DispLang", "DefPaper", "DefUnit" and the user-code keys "UserCode",
// "UserCodeFIX", "UserCodeString". "MRUUserCode" lives in the calling
// user's own copy of the file, never in the shared one, so a code one user
// typed is not offered to the next.
//
// Without a prepared entry the defaults come from the user's locale: only
// the first character of the country code counts ("1", "2", "5": Letter and
// inch, locale code that digit; anything else: A4, metric, locale 0).
//
// The INI is outside input: values are read into bounded buffers, the code
// into its 8 characters.
//
// Thread safety: a context belongs to one thread; writers of the shared
// file take the machine-wide mutex.
#ifndef UI64_SETUP_INST_USER_INI_H_
#define UI64_SETUP_INST_USER_INI_H_

#include "platform/base/win_types.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

inline constexpr WCHAR kInstInstDoneKey[] = u"TavoInstDone";
inline constexpr WCHAR kInstDispLangKey[] = u"DispLang";
inline constexpr WCHAR kInstDefPaperKey[] = u"DefPaper";
inline constexpr WCHAR kInstDefUnitKey[] = u"DefUnit";

// Loads a waiting entry ("TavoInstDone" 0 with a "DispLang") into the
// context's display defaults and marks it loaded; 1 when it did.
BOOL InstReadUserIni(LPCWSTR printer_name, StgContext* ctx);
// The display defaults from the user's language and locale; 1.
BOOL InstComputeLocaleDefaults(LPCWSTR printer_name, StgContext* ctx);
// Writes the entry from the settings as a prepared one and loads it back;
// 1, 0 without a context.
BOOL InstSaveUserIniDefaults(LPCWSTR printer_name, StgContext* ctx);
// Mode 0: the user-code keys cleared, then written as mode 1 does without
// "MRUUserCode"; mode 1: with a code in use, "UserCode" and "UserCodeFIX"
// "1" and the code (and the caller's "MRUUserCode"); mode 2: "UserCode" and
// "UserCodeFIX" "0". 1 when a code was written (mode 2: always).
BOOL InstWriteUserCodeIni(LPCWSTR printer_name, int mode, StgContext* ctx);

#endif  // UI64_SETUP_INST_USER_INI_H_
