// ANSI <-> UTF-16 text conversions in the system ANSI code page.
//
// Thread safety: pure functions of their arguments and the code page.
#ifndef COMMON_STG_TEXT_CONVERT_H_
#define COMMON_STG_TEXT_CONVERT_H_

#include <string>
#include <string_view>

#include "platform/base/win_types.h"

// Converts the terminated 8-bit text src (system ANSI code page; null is
// empty) into dst, which holds cch characters: a longer text is cut at a
// character boundary and the result is always terminated. Returns dst, or
// null with ERROR_INVALID_PARAMETER (nothing written) when dst is null or
// cch < 1.
LPWSTR EnvAnsiToWide(LPWSTR dst, LPCSTR src, int cch);
// Converts the terminated UTF-16 text src (null is empty) into dst, which
// holds cb bytes: dst is zero-filled, a longer text is cut without splitting
// a double-byte character, and the result is always terminated. Returns dst,
// or null with ERROR_INVALID_PARAMETER (nothing written) when dst is null or
// cb < 1.
LPSTR EnvWideToAnsi(LPSTR dst, LPCWSTR src, int cb);

// A setting's text as a value of the printer's job text: control bytes
// (line breaks among them) and DEL are dropped, and in a quoted value `"`
// becomes `'`, so no value can end its line or start a PJL line of its own.
std::string StgJobTextValue(std::string_view text, bool quoted);

#endif  // COMMON_STG_TEXT_CONVERT_H_
