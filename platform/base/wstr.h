// UTF-16 string helpers with the C-library shapes the driver uses.
//
// All functions accept null pointers where noted and never write past the
// capacity they are given (capacities count characters, terminator included).
#ifndef PLATFORM_BASE_WSTR_H_
#define PLATFORM_BASE_WSTR_H_

#include <string>
#include <string_view>

#include "platform/base/win_types.h"

// Length of a terminated UTF-16 text; 0 for null.
size_t WStrLen(LPCWSTR s);
// Length bounded by max (wcsnlen).
size_t WStrNLen(LPCWSTR s, size_t max);
int WStrCmp(LPCWSTR a, LPCWSTR b);
int WStrNCmp(LPCWSTR a, LPCWSTR b, size_t n);
// Case-insensitive comparison (simple case folding of the BMP letters the
// ANSI code pages carry), as _wcsicmp.
int WStrICmp(LPCWSTR a, LPCWSTR b);
int WStrNICmp(LPCWSTR a, LPCWSTR b, size_t n);
bool WStrIEqual(std::u16string_view a, std::u16string_view b);
WCHAR WCharUpper(WCHAR c);
WCHAR WCharLower(WCHAR c);

// Bounded copy: copies at most cap-1 characters and always terminates when
// cap > 0. Returns false when the source was cut.
bool WStrCopy(LPWSTR dst, size_t cap, LPCWSTR src);
bool WStrCopy(LPWSTR dst, size_t cap, std::u16string_view src);
// Bounded append; returns false (and leaves dst unchanged) when it would not fit.
bool WStrCat(LPWSTR dst, size_t cap, LPCWSTR src);

// _wtoi: optional white space, optional sign, decimal digits; 0 when none.
// Overflow wraps like the 32-bit conversion of the C library does not: it
// saturates at INT_MAX / INT_MIN.
int _wtoi(LPCWSTR s);
long _wtol(LPCWSTR s);

// UTF-8 <-> UTF-16 (for host paths and tool output). Invalid sequences
// become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

// Bounded formatting of UTF-16 text, as _snwprintf_s with truncation:
// supports %d %i %u %x %X %ld %lu %lx %lld %llu %c %s (UTF-16) %hs (8-bit)
// %S (8-bit) %% with flags '-', '0', width and precision. Always terminates
// when cap > 0. Returns the number of characters written, or -1 when the
// result was cut.
int WFormat(LPWSTR dst, size_t cap, LPCWSTR fmt, ...);

#endif  // PLATFORM_BASE_WSTR_H_
