// System facts of the machine: version, tick count and clock, identity and
// locale. The security calls of the administrator test are declared in
// platform/security.h, which this header includes.
//
// Everything answers from the machine facts (platform/machine.h), so a test
// sets up any machine with platform::test::OverrideFact. Facts are outside
// input: a value that does not fit its field is replaced by the default
// named below.
//
// Thread safety: every function may be called from any thread.
#ifndef PLATFORM_SYSTEM_SYSINFO_H_
#define PLATFORM_SYSTEM_SYSINFO_H_

#include "platform/base/win_types.h"
#include "platform/system/security.h"

// ---------------------------------------------------------------------------
// Operating-system version.

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
static_assert(offsetof(OSVERSIONINFOEXW, wServicePackMajor) == 276);
static_assert(offsetof(OSVERSIONINFOEXW, wProductType) == 282);
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;

inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
inline constexpr BYTE VER_NT_SERVER = 3;
inline constexpr WORD VER_SUITE_TERMINAL = 0x0010;
inline constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;

// Type bits of VerifyVersionInfoW and VerSetConditionMask.
inline constexpr DWORD VER_MINORVERSION = 0x01;
inline constexpr DWORD VER_MAJORVERSION = 0x02;
inline constexpr DWORD VER_BUILDNUMBER = 0x04;
inline constexpr DWORD VER_PLATFORMID = 0x08;
inline constexpr DWORD VER_SERVICEPACKMINOR = 0x10;
inline constexpr DWORD VER_SERVICEPACKMAJOR = 0x20;
inline constexpr DWORD VER_SUITENAME = 0x40;
inline constexpr DWORD VER_PRODUCT_TYPE = 0x80;

// Conditions. VER_AND / VER_OR apply to VER_SUITENAME only.
inline constexpr BYTE VER_EQUAL = 1;
inline constexpr BYTE VER_GREATER = 2;
inline constexpr BYTE VER_GREATER_EQUAL = 3;
inline constexpr BYTE VER_LESS = 4;
inline constexpr BYTE VER_LESS_EQUAL = 5;
inline constexpr BYTE VER_AND = 6;
inline constexpr BYTE VER_OR = 7;

// Fills an OSVERSIONINFOW (size 276) or OSVERSIONINFOEXW (size 284) from the
// facts OsMajor, OsMinor, OsBuild, OsPlatformId, OsServicePackMajor (also as
// "Service Pack N" in szCSDVersion), OsSuiteMask and OsProductType. The suite
// mask carries VER_SUITE_TERMINAL when the fact "TerminalServer" is not 0 (or
// OsSuiteMask has it). A size below 276 fails with ERROR_INSUFFICIENT_BUFFER,
// any other wrong size or null with ERROR_INVALID_PARAMETER.
BOOL GetVersionExW(LPOSVERSIONINFOW info);

// Adds the condition for each type bit to the mask (3 bits per type);
// condition 0 leaves the mask as it is.
ULONGLONG VerSetConditionMask(ULONGLONG condition_mask, DWORD type_mask, BYTE condition);

// Compares the system (as GetVersionExW reports it) with info (size 284) for
// the types in type_mask, each with its condition from condition_mask. Major,
// minor and service-pack numbers compare as one version, most significant
// first: the first given part that differs decides by its own condition.
// Other types compare alone. Fails with ERROR_OLD_WIN_VERSION when the system
// does not match, ERROR_INVALID_PARAMETER for a bad record, an empty type
// mask, a type without a condition or a condition the type does not take.
BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD type_mask, ULONGLONG condition_mask);

// ---------------------------------------------------------------------------
// Arithmetic.

// a x b / c with a 64-bit product, rounded half away from zero; -1 when c
// is 0 or the result does not fit 32 bits.
int MulDiv(int a, int b, int c);

// ---------------------------------------------------------------------------
// Tick count and clock.

// Milliseconds of a monotonic clock (arbitrary start) plus the fact
// "TickOffset", modulo 2^32; the fixed tick when a test fixed it.
DWORD GetTickCount();
// The same without wrap (the fixed tick as it is; never below 0).
ULONGLONG GetTickCount64();

// With the fact "LocalTime" (YYYYMMDDhhmmss, a real time) the clock stands
// at that time and the machine's zone is UTC: all three answer it and
// FileTimeToLocalFileTime adds nothing. Otherwise the host's clock runs.
void GetSystemTime(SYSTEMTIME* st);  // UTC
void GetLocalTime(SYSTEMTIME* st);   // the host's local time zone
void GetSystemTimeAsFileTime(FILETIME* ft);
// FILETIME counts 100 ns since 1601-01-01 UTC. Values with the top bit set,
// and SYSTEMTIME fields out of range (year 1601-30827, real dates only), fail
// with ERROR_INVALID_PARAMETER. wDayOfWeek is ignored on input.
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
// Adds the host's present offset from UTC (none with a pinned clock).
BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local);

// ---------------------------------------------------------------------------
// Identity.

// The fact "UserName". *cch is the capacity in, the characters written
// including the terminator out. A null buffer or too small a capacity fails
// with ERROR_INSUFFICIENT_BUFFER and sets *cch to the count needed.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD cch);
// The fact "ComputerName". On success *cch is the length without the
// terminator; too small fails with ERROR_BUFFER_OVERFLOW and the count
// needed including the terminator.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD cch);
// The profile folder of the token's user (fact "UserProfile", by default
// "C:\Users\<UserName>"). The token needs TOKEN_QUERY. Fails with
// ERROR_FILE_NOT_FOUND when the fact "UserProfileFails" is not 0; size rules as
// GetUserNameW. Exported by the built-in module "UserEnv.dll".
BOOL GetUserProfileDirectoryW(HANDLE token, LPWSTR dir, LPDWORD cch);

// ---------------------------------------------------------------------------
// Locale.

using LCTYPE = DWORD;

inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000u;
inline constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
inline constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;
inline constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;

// The facts "AnsiCodePage" (default 1252) and "OemCodePage" (default 850).
UINT GetACP();
UINT GetOEMCP();
// The fact "Lcid" (default 1033) for user and system alike; the LANGID forms
// are its low 16 bits.
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LANGID GetUserDefaultUILanguage();

// Answers for the machine's own locale (its LCID, LOCALE_USER_DEFAULT or
// LOCALE_SYSTEM_DEFAULT) come from the facts: LOCALE_ICOUNTRY is "Country",
// LOCALE_IDEFAULTANSICODEPAGE is "AnsiCodePage". Other locales answer from a
// small table (en-US, en-GB, de-DE, fr-FR, it-IT, es-ES, ja-JP); the ISO 639
// name is known for English, German, French, Italian, Spanish and Japanese in
// any locale. LOCALE_SDECIMAL is ".". Returns the characters written
// including the terminator, or with cch 0 the count needed. Fails with
// ERROR_INVALID_FLAGS (other LCTYPE), ERROR_INVALID_PARAMETER (unknown
// locale, bad buffer), ERROR_INSUFFICIENT_BUFFER.
int GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR data, int cch);

struct FONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
};
struct CHARSETINFO {
  UINT ciCharset;
  UINT ciACP;
  FONTSIGNATURE fs;
};
using LPCHARSETINFO = CHARSETINFO*;
inline constexpr DWORD TCI_SRCCHARSET = 1;
inline constexpr DWORD TCI_SRCCODEPAGE = 2;
inline constexpr UINT ANSI_CHARSET = 0;
inline constexpr UINT SHIFTJIS_CHARSET = 128;
inline constexpr UINT HANGUL_CHARSET = 129;
inline constexpr UINT GB2312_CHARSET = 134;
inline constexpr UINT CHINESEBIG5_CHARSET = 136;
inline constexpr UINT GREEK_CHARSET = 161;
inline constexpr UINT TURKISH_CHARSET = 162;
inline constexpr UINT BALTIC_CHARSET = 186;
inline constexpr UINT RUSSIAN_CHARSET = 204;
inline constexpr UINT EASTEUROPE_CHARSET = 238;

// With TCI_SRCCODEPAGE src carries a code page (as an integer in the
// pointer), with TCI_SRCCHARSET a character set; fills the set, the code
// page and the code-page bit of fs.fsCsb[0]. FALSE for anything not in the
// table (1252, 1250, 1251, 1253, 1254, 1257, 932, 936, 949, 950).
BOOL TranslateCharsetInfo(DWORD* src, LPCHARSETINFO cs, DWORD flags);

namespace platform {
// Registers the built-in module "UserEnv.dll" with its export
// GetUserProfileDirectoryW. Called once from the built-in module table.
void RegisterSysinfoModules();
}  // namespace platform

#endif  // PLATFORM_SYSTEM_SYSINFO_H_
