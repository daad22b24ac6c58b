// The accounting user code: loaded from the preferences INI of the data
// directory into the job settings, with the INI entries created on first
// use.
//
// Preferences INI (EnvPreferencesIni), all values text:
//   [printer name]     "UserCode"        0 or a number: the code is used
//                      "UserCodeString"  the code
//                      "UserCodeFIX"     integer: the code is fixed
//   ["HALVO UserCode"] "MRUUserCode"     the code the calling user used
//                                        last, for any printer: read from
//                                        the per-user folder's copy of the
//                                        file only (one left in the common
//                                        file is ignored)
// The INI is outside input: every value is read into a bounded buffer and
// the code is cut to its 8-character settings.
//
// Thread safety: a context is used by one thread at a time; writers in
// several processes are not serialised here.
#ifndef COMMON_ENV_USER_CODE_H_
#define COMMON_ENV_USER_CODE_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

inline constexpr WCHAR kEnvUserCodeSection[] = u"HALVO UserCode";
inline constexpr WCHAR kEnvUserCodeKey[] = u"UserCode";
inline constexpr WCHAR kEnvUserCodeStringKey[] = u"UserCodeString";
inline constexpr WCHAR kEnvUserCodeFixKey[] = u"UserCodeFIX";
inline constexpr WCHAR kEnvMruUserCodeKey[] = u"MRUUserCode";

// Settings written: tdmLogCodeUse, tdmLogCode, tdmDllLogCode and the
// tdmUserCodeFIX state byte.

// Reads the printer's user code into the settings:
//  - the printer has a "UserCode" entry: use = its integer, code =
//    "UserCodeString";
//  - the file exists without one: use 0, code = the user's "MRUUserCode",
//    and both printer entries are written;
//  - no file: the printer's entries are written (creating the file); use
//    0, empty code.
// Then fix = "UserCodeFIX" (0 when missing); the state byte gets 1 for any
// non-zero fix. Write failures are not reported. Returns 1; 0 only when its
// work buffers cannot be allocated (nothing read or written). Without a
// data directory nothing is read or written and the settings get use 0, an
// empty code and fix 0.
BOOL EnvLoadUserCode(StgContext* ctx);
// The calling user's copy of the preferences INI (the per-user folder of
// the context's printer) into `out`; empty and 0 without a user folder.
BOOL EnvGetUserPreferencesIniPath(StgContext* ctx, LPWSTR out, size_t chars);
// Called during a devmode import; loads nothing. Returns 1.
BOOL EnvApplyUserCode(StgContext* ctx);

#endif  // COMMON_ENV_USER_CODE_H_
