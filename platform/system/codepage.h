// Conversions between 8-bit code pages and UTF-16, with the Windows calling
// conventions the driver relies on.
//
// Code pages: CP_ACP and CP_THREAD_ACP (the machine's ANSI code page, fact
// "AnsiCodePage"), CP_OEMCP (fact "OemCodePage"), CP_UTF8, 1252, 932
// (Shift-JIS with the vendor extensions) and the single-byte pages 437, 850,
// 1250, 1251, 1253, 1254 and 1257. Any other code page is refused with
// ERROR_INVALID_PARAMETER.
//
// Mapping rules:
//   - Bytes a single-byte page leaves undefined (0x81 0x8D 0x8F 0x90 0x9D in
//     1252) map to U+0080 + (byte - 0x80), i.e. the C1 control of the same
//     value, and back; so every byte string survives a round trip.
//   - In 932, bytes 0x80, 0xA0 and 0xFD-0xFF map to U+0080, U+F8F0 and
//     U+F8F1-U+F8F3. A lead byte whose pair is undefined, a lead byte before a
//     byte that cannot follow it and a lead byte at the end of the input each
//     become U+30FB (the page's default character); in the second case the
//     following byte is read again on its own. Nothing past the input is read.
//   - Invalid UTF-8 becomes U+FFFD, one per maximal bad sequence.
//   - UTF-16 that a code page cannot represent becomes the default character
//     ('?' unless the caller gives one); there is no "best fit" to a look-alike
//     character. A lone surrogate becomes U+FFFD in UTF-8.
//   - Where a character has several byte forms in 932, the encoder picks the
//     lowest, except that the 0xED/0xEE rows yield to the 0xFA-0xFC rows.
//
// Thread safety: all functions may be called from any thread. Conversion
// tables are built on first use of a code page under an internal lock and are
// immutable afterwards.
#ifndef PLATFORM_SYSTEM_CODEPAGE_H_
#define PLATFORM_SYSTEM_CODEPAGE_H_

#include "platform/system/sysinfo.h"
#include "platform/base/win_types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;

// MultiByteToWideChar flags. MB_PRECOMPOSED is accepted and has no effect
// (the code pages map to precomposed characters already); CP_UTF8 takes
// MB_ERR_INVALID_CHARS only. Other flags give ERROR_INVALID_FLAGS.
inline constexpr DWORD MB_PRECOMPOSED = 0x1;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

// WideCharToMultiByte flags. WC_NO_BEST_FIT_CHARS is accepted and has no
// effect (no best fit is ever done) and is the only flag of the 8-bit code
// pages; WC_ERR_INVALID_CHARS is the only one of CP_UTF8. Other flags give
// ERROR_INVALID_FLAGS.
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

// Converts cb bytes of src (cb == -1: through its terminator, which is then
// counted) to UTF-16. cch == 0: returns the number of UTF-16 units needed
// (dst may be null). Otherwise writes at most cch units and returns the count
// written; when they do not fit, writes the whole characters that do and
// fails with ERROR_INSUFFICIENT_BUFFER. Returns 0 on failure:
// ERROR_INVALID_PARAMETER (null src, cb 0 or below -1, cch < 0, null dst with
// cch > 0, dst == src, unknown code page), ERROR_INVALID_FLAGS,
// ERROR_NO_UNICODE_TRANSLATION (invalid input with MB_ERR_INVALID_CHARS).
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int cb, LPWSTR dst, int cch);

// Converts cch UTF-16 units of src (cch == -1: through its terminator) to
// the code page, with the size and error rules of MultiByteToWideChar (sizes
// in bytes; a double-byte character is never split). default_char (not for
// CP_UTF8) gives the byte, or lead and trail byte, used for what the page
// cannot represent; used_default (not for CP_UTF8) receives whether it was
// used, also on a size query.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int cch, LPSTR dst, int cb,
                        LPCSTR default_char, BOOL* used_default);

// Whether b is the lead byte of a double-byte character in the code page
// (932: 0x81-0x9F and 0xE0-0xFC; 936, 949, 950: 0x81-0xFE; never in the
// single-byte pages or UTF-8). An unknown code page gives FALSE and
// ERROR_INVALID_PARAMETER.
BOOL IsDBCSLeadByteEx(UINT code_page, BYTE b);
// IsDBCSLeadByteEx with the ANSI code page.
BOOL IsDBCSLeadByte(BYTE b);

// The next character of a terminated 8-bit text: p + 2 after a lead byte
// followed by a byte other than NUL, p + 1 otherwise, p itself at the
// terminator. Null gives null.
LPSTR CharNextA(LPCSTR p);
LPSTR CharNextExA(WORD code_page, LPCSTR p, DWORD flags);

// Kernel-mode forms, always with the ANSI code page and byte counts on both
// sides. The output is cut at max_bytes (never inside a character); an odd
// byte of a UTF-16 count is ignored. out_bytes (optional) receives the bytes
// written. STATUS_SUCCESS also when the output was cut; STATUS_INVALID_PARAMETER
// for a null buffer with a non-zero size or an unsupported ANSI code page.

NTSTATUS RtlMultiByteToUnicodeN(WCHAR* dst, ULONG max_bytes, ULONG* out_bytes, const CHAR* src,
                                ULONG src_bytes);
NTSTATUS RtlUnicodeToMultiByteN(CHAR* dst, ULONG max_bytes, ULONG* out_bytes, const WCHAR* src,
                                ULONG src_bytes);

#endif  // PLATFORM_SYSTEM_CODEPAGE_H_
