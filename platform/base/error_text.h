// Words for the Windows error numbers this platform hands out, so that a
// message names what went wrong instead of a bare number. One table serves
// the platform's own diagnostics and every program above it.
//
// Thread safety: pure.
#ifndef PLATFORM_BASE_ERROR_TEXT_H_
#define PLATFORM_BASE_ERROR_TEXT_H_

#include <cstddef>
#include <string>

#include "platform/base/win_types.h"

namespace platform {

// The words for an error number ("access denied"); a number without a row
// reads "system error N".
std::string ErrorText(DWORD error);

// The table's rows, for its consistency test.
struct ErrorTextRow {
  DWORD code;
  const char* text;
};
const ErrorTextRow* ErrorTextRows(size_t* count);

}  // namespace platform

// FormatMessageW over the table above: only system texts
// (FORMAT_MESSAGE_FROM_SYSTEM), in English whatever the language asked for.
// The text is the row's words as a sentence followed by "\r\n"; a code
// without a row has no text (0, ERROR_MR_MID_NOT_FOUND). With
// FORMAT_MESSAGE_ALLOCATE_BUFFER `buffer` is taken as an LPWSTR* and
// receives a LocalAlloc block (at least `size` characters) the caller frees
// with LocalFree; otherwise the text goes into `buffer` of `size`
// characters (ERROR_INSUFFICIENT_BUFFER when it does not fit). Inserts are
// never expanded. The answer is the characters stored, the terminator not
// counted; 0 on failure with the last error set.
inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD LANG_USER_DEFAULT = 0x0400;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language, LPWSTR buffer,
                     DWORD size, void* arguments);

#endif  // PLATFORM_BASE_ERROR_TEXT_H_
