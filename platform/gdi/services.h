// Engine services for drivers: text conversion with the machine's ANSI code
// page, the current code pages and the local time.
//
// The conversions are those of platform/system/codepage.h (kernel-mode
// forms): byte counts on both sides, output cut at the limit and never
// inside a character, an odd byte of a UTF-16 count ignored; a null output
// count is allowed. The code pages are the machine's facts "AnsiCodePage"
// and "OemCodePage".
//
// Thread safety: any thread. The test clock is meant for single-threaded
// test set-up.
#ifndef PLATFORM_GDI_SERVICES_H_
#define PLATFORM_GDI_SERVICES_H_

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"

extern "C" {
TAVO_GDI_API void EngUnicodeToMultiByteN(CHAR* MultiByteString, ULONG MaxBytesInMultiByteString,
                                         ULONG* BytesInMultiByteString, WCHAR* UnicodeString,
                                         ULONG BytesInUnicodeString);
TAVO_GDI_API void EngMultiByteToUnicodeN(WCHAR* UnicodeString, ULONG MaxBytesInUnicodeString,
                                         ULONG* BytesInUnicodeString, CHAR* MultiByteString,
                                         ULONG BytesInMultiByteString);
TAVO_GDI_API void EngGetCurrentCodePage(USHORT* OemCodePage, USHORT* AnsiCodePage);
// The host's local time, or the time a test fixed.
TAVO_GDI_API void EngQueryLocalTime(ENG_TIME_FIELDS* ptf);
}

namespace platform::gdi::test {
// Fixes the time EngQueryLocalTime reports until ClearLocalTime.
TAVO_GDI_API void FixLocalTime(const SYSTEMTIME& time);
TAVO_GDI_API void ClearLocalTime();
}  // namespace platform::gdi::test

#endif  // PLATFORM_GDI_SERVICES_H_
