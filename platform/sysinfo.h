// System facts of the machine: version, tick count and clock, identity,
// the security calls of the administrator test, and locale.
//
// Everything answers from the machine facts (platform/machine.h), so a test
// sets up any machine with platform::test::OverrideFact. Facts are outside
// input: a value that does not fit its field is replaced by the default
// named below.
//
// Security is collapsed to one identity: the calling user, who is a member
// of the built-in Administrators group exactly when the fact "IsAdmin" is
// not 0 (read when a token is opened). Security descriptors, ACLs and SIDs
// have the Windows binary layout so the caller's size arithmetic holds; they
// are checked against their own size fields before use.
//
// Thread safety: every function may be called from any thread; the
// impersonation state is per thread.
#ifndef PLATFORM_SYSINFO_H_
#define PLATFORM_SYSINFO_H_

#include "platform/win_types.h"

inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;
inline constexpr DWORD ERROR_UNKNOWN_REVISION = 1305;
inline constexpr DWORD ERROR_NO_IMPERSONATION_TOKEN = 1309;
inline constexpr DWORD ERROR_INVALID_ACL = 1336;
inline constexpr DWORD ERROR_INVALID_SID = 1337;
inline constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;
inline constexpr DWORD ERROR_ALLOTTED_SPACE_EXCEEDED = 1344;
inline constexpr DWORD ERROR_GENERIC_NOT_MAPPED = 1360;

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
// Tick count and clock.

// Milliseconds of a monotonic clock (arbitrary start) plus the fact
// "TickOffset", modulo 2^32; the fixed tick when a test fixed it.
DWORD GetTickCount();
// The same without wrap (the fixed tick as it is; never below 0).
ULONGLONG GetTickCount64();

void GetSystemTime(SYSTEMTIME* st);  // UTC
void GetLocalTime(SYSTEMTIME* st);   // the host's local time zone
void GetSystemTimeAsFileTime(FILETIME* ft);
// FILETIME counts 100 ns since 1601-01-01 UTC. Values with the top bit set,
// and SYSTEMTIME fields out of range (year 1601-30827, real dates only), fail
// with ERROR_INVALID_PARAMETER. wDayOfWeek is ignored on input.
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
// Adds the host's present offset from UTC.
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
// Security.

using PSID = void*;
using ACCESS_MASK = DWORD;
using PSECURITY_DESCRIPTOR = void*;
using SECURITY_DESCRIPTOR_CONTROL = WORD;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;
inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};
inline constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
inline constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;

// The header of an ACL; ACEs follow it inside AclSize bytes.
struct ACL {
  BYTE AclRevision;
  BYTE Sbz1;
  WORD AclSize;
  WORD AceCount;
  WORD Sbz2;
};
static_assert(sizeof(ACL) == 8);
using PACL = ACL*;
inline constexpr DWORD ACL_REVISION = 2;
inline constexpr DWORD ACL_REVISION_DS = 4;

struct ACE_HEADER {
  BYTE AceType;
  BYTE AceFlags;
  WORD AceSize;
};
inline constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0;

// The SID starts at SidStart and runs to the end of the ACE.
struct ACCESS_ALLOWED_ACE {
  ACE_HEADER Header;
  ACCESS_MASK Mask;
  DWORD SidStart;
};
static_assert(sizeof(ACCESS_ALLOWED_ACE) == 12);

// Absolute form only (no SE_SELF_RELATIVE).
struct SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Sbz1;
  SECURITY_DESCRIPTOR_CONTROL Control;
  PSID Owner;
  PSID Group;
  PACL Sacl;
  PACL Dacl;
};
static_assert(sizeof(SECURITY_DESCRIPTOR) == 40);
inline constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
inline constexpr DWORD SECURITY_DESCRIPTOR_MIN_LENGTH = sizeof(SECURITY_DESCRIPTOR);
inline constexpr SECURITY_DESCRIPTOR_CONTROL SE_OWNER_DEFAULTED = 0x0001;
inline constexpr SECURITY_DESCRIPTOR_CONTROL SE_GROUP_DEFAULTED = 0x0002;
inline constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_PRESENT = 0x0004;
inline constexpr SECURITY_DESCRIPTOR_CONTROL SE_DACL_DEFAULTED = 0x0008;
inline constexpr SECURITY_DESCRIPTOR_CONTROL SE_SELF_RELATIVE = 0x8000;

struct GENERIC_MAPPING {
  ACCESS_MASK GenericRead;
  ACCESS_MASK GenericWrite;
  ACCESS_MASK GenericExecute;
  ACCESS_MASK GenericAll;
};

struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};
struct PRIVILEGE_SET {
  DWORD PrivilegeCount;
  DWORD Control;
  LUID_AND_ATTRIBUTES Privilege[1];
};
static_assert(sizeof(PRIVILEGE_SET) == 20);
using PPRIVILEGE_SET = PRIVILEGE_SET*;

enum SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous = 0,
  SecurityIdentification = 1,
  SecurityImpersonation = 2,
  SecurityDelegation = 3,
};

inline constexpr DWORD TOKEN_DUPLICATE = 0x0002;
inline constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD TOKEN_ALL_ACCESS = 0x000F01FF;

// Pseudo handles of the calling process and thread; they need no closing
// and are accepted only by the token functions below.
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();

// Gives the calling thread an impersonation token of its own user (level
// SecurityAnonymous..SecurityDelegation) until RevertToSelf.
BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level);
BOOL RevertToSelf();
// The calling thread's impersonation token (thread = GetCurrentThread());
// ERROR_NO_TOKEN when the thread is not impersonating. Close with
// CloseHandle. *token is null on failure.
BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL open_as_self, HANDLE* token);
// The process's primary token (process = GetCurrentProcess()).
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);

// Allocates a SID of count (1-8) sub-authorities; free with FreeSid, which
// refuses (returns sid) a pointer that AllocateAndInitializeSid did not
// give, and returns null otherwise.
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0,
                              DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5,
                              DWORD sub6, DWORD sub7, PSID* sid);
PSID FreeSid(PSID sid);
BOOL IsValidSid(PSID sid);
// 8 + 4 per sub-authority; 0 (ERROR_INVALID_SID) for an invalid SID.
DWORD GetLengthSid(PSID sid);
// Whether the token's user (token null: the calling thread's impersonation
// token, else the process) belongs to sid. Only the Administrators SID has
// members (when IsAdmin); a given token must be an impersonation token
// (ERROR_NO_IMPERSONATION_TOKEN).
BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* is_member);

// sd points to at least SECURITY_DESCRIPTOR_MIN_LENGTH bytes.
BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR sd, DWORD revision);
// present FALSE removes the DACL; present TRUE with a null DACL grants all.
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL present, PACL dacl, BOOL defaulted);
BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR sd, PSID owner, BOOL defaulted);
BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR sd, PSID group, BOOL defaulted);
// Revision, and every SID and ACL it points to, valid.
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR sd);

// acl points to at least length bytes (8 to 65535; kept rounded down to a
// multiple of 4).
BOOL InitializeAcl(PACL acl, DWORD length, DWORD revision);
// Appends an ACE; ERROR_ALLOTTED_SPACE_EXCEEDED when AclSize has no room.
BOOL AddAccessAllowedAce(PACL acl, DWORD revision, DWORD mask, PSID sid);

// Checks desired access (no generic bits: ERROR_GENERIC_NOT_MAPPED) of the
// impersonation token against sd, which needs an owner and a group. A DACL
// that is absent or null grants everything; otherwise the access-allowed
// ACEs whose SID the token belongs to grant their masks. MAXIMUM_ALLOWED asks
// for all that is granted. Returns TRUE when the check ran: *status tells
// whether access is granted (else ERROR_ACCESS_DENIED is the last error),
// *granted the access. privileges (at least 20 bytes, *privileges_length in
// and out) receives an empty privilege set.
BOOL AccessCheck(PSECURITY_DESCRIPTOR sd, HANDLE token, DWORD desired,
                 const GENERIC_MAPPING* mapping, PPRIVILEGE_SET privileges,
                 LPDWORD privileges_length, LPDWORD granted, BOOL* status);

// ---------------------------------------------------------------------------
// Locale.

using LANGID = WORD;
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

#endif  // PLATFORM_SYSINFO_H_
