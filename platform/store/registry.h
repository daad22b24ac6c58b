// The registry: predefined root keys, keys with named, typed values.
//
// Functions return a LONG error code (ERROR_SUCCESS or a Windows error) and
// leave the last error alone, as the registry functions do.
//
// Storage: one text file per hive under <root>/registry/, UTF-8 with "\n"
// line ends: HKLM.reg (HKEY_LOCAL_MACHINE), HKCU.reg (HKEY_CURRENT_USER),
// HKCR.reg (HKEY_CLASSES_ROOT, a hive of its own here) and HKU.reg
// (HKEY_USERS). A missing file is an empty hive. The format:
//
//   ; comment lines and blank lines are ignored
//   [SOFTWARE\HALVO\TavoDrv]            a key: its path from the hive root
//   "_TAVODirectory"=sz:"C:\_tavo"      a value of the key above
//   ""=sz:"text"                        the key's default (unnamed) value
//
// Key headers come before the values of the key; "[]" is the hive root. A
// header's parent keys exist even without headers of their own. In names
// and quoted texts "%%" stands for "%" and "%XXXX" (4 hex digits) for any
// UTF-16 unit; the writer uses it for units outside printable ASCII, for '"'
// and for ']' (so a backslash in a quoted text is just a backslash). Data
// forms, by value type:
//   sz:"text"           REG_SZ: the text and one terminating NUL
//   expand_sz:"text"    REG_EXPAND_SZ, likewise
//   multi_sz:"a","b"    REG_MULTI_SZ: non-empty texts, each NUL-ended, and a
//                       final NUL
//   dword:0000002a      REG_DWORD of exactly 4 bytes (hex, as a number)
//   hex:01,ff           REG_BINARY bytes
//   hex(N):01,ff        any type N (decimal) with its raw bytes; the writer
//                       uses it for data that does not fit the forms above
// The writer puts keys in sorted order, each key's values in the order they
// were first set.
//
// Names: key names (at most 255 characters, no "\") and value names (at most
// 16383 characters) are matched without case and keep the case they were
// created with. Subkeys enumerate in case-insensitive order, values in the
// order they were first set. Value data is at most kMaxRegValueBytes.
//
// Persistence: every change is written to the hive file at once, through a
// temporary file renamed over it, under an exclusive lock on
// <root>/registry/<hive>.lock that also covers the read before it, so
// writers in several processes don't lose each other's changes. Each call
// re-reads the hive file when it changed on disk (another process may have
// written it). A handle names a key by its path; a key deleted meanwhile
// gives ERROR_KEY_DELETED.
//
// Hive files are outside input: a line that cannot be parsed is refused (and
// listed by RegistryDiagnostics), the rest is kept. When such a hive is next
// written, the file as it was is first saved beside it as
// "<hive>.reg.corrupt", so refused lines are never silently lost. A hive
// file larger than kMaxHiveBytes is not read: it counts as empty and every
// write to it fails with ERROR_REGISTRY_CORRUPT.
//
// Access: a handle carries the rights it was opened with. Reading values,
// RegQueryInfoKeyW and RegEnumValueW need KEY_QUERY_VALUE; RegEnumKeyExW
// KEY_ENUMERATE_SUB_KEYS; setting and deleting values KEY_SET_VALUE;
// creating and deleting subkeys KEY_CREATE_SUB_KEY. Lacking the right gives
// ERROR_ACCESS_DENIED. The predefined keys have every right. For a thread
// that is not an administrator (platform/files/identity.h), and while
// test::SetRegistryWriteDenied(true) is on, HKEY_LOCAL_MACHINE and
// HKEY_CLASSES_ROOT refuse opening for writing and every change with
// ERROR_ACCESS_DENIED; RegOpenKeyW and RegCreateKeyW then open existing keys
// for reading only.
//
// Thread safety: all functions may be called from any thread; they are
// serialised by one lock per process.
#ifndef PLATFORM_STORE_REGISTRY_H_
#define PLATFORM_STORE_REGISTRY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t{0x80000003u});

using REGSAM = DWORD;
using PHKEY = HKEY*;

// Access rights of registry keys.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// RegCreateKeyExW options and dispositions. Options are accepted and
// ignored: every key is kept on disk.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

namespace platform {
inline constexpr size_t kMaxRegValueBytes = 1u << 20;
inline constexpr size_t kMaxHiveBytes = 64u << 20;

// Problems found in the hive files when they were last read, one line each:
// "<host file>:<line>: <reason>" (or "<host file>: <reason>" for a file that
// was not read). Empty when every line was accepted.
std::vector<std::string> RegistryDiagnostics();

namespace test {
// Simulates a user who is not an administrator: writes to HKEY_LOCAL_MACHINE
// (and HKEY_CLASSES_ROOT) are refused. Process-wide; tests reset it.
void SetRegistryWriteDenied(bool denied);
}  // namespace test
}  // namespace platform

// Opens subkey (null or "" opens a new handle to hkey itself) with the
// rights in sam (GENERIC_READ/WRITE/ALL and MAXIMUM_ALLOWED are mapped).
// options is ignored. ERROR_FILE_NOT_FOUND when the key does not exist;
// *result is null on failure.
LONG RegOpenKeyExW(HKEY hkey, LPCWSTR subkey, DWORD options, REGSAM sam, PHKEY result);
// RegOpenKeyExW with the most rights the caller may have (always a new
// handle, also for a null or empty subkey).
LONG RegOpenKeyW(HKEY hkey, LPCWSTR subkey, PHKEY result);
// Opens or creates subkey and every missing key above it. *disposition
// (optional) tells REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. Creating
// needs KEY_CREATE_SUB_KEY on hkey. cls, options and security are ignored.
LONG RegCreateKeyExW(HKEY hkey, LPCWSTR subkey, DWORD reserved, LPWSTR cls, DWORD options,
                     REGSAM sam, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LONG RegCreateKeyW(HKEY hkey, LPCWSTR subkey, PHKEY result);
// Closes a handle; predefined keys close as a no-op. ERROR_INVALID_HANDLE
// for anything else that is not an open handle.
LONG RegCloseKey(HKEY hkey);

// Reads a value (null or "" names the default value). type (optional)
// receives the type. With data null, *cb_data receives the size. A buffer
// smaller than the data gives ERROR_MORE_DATA, the size in *cb_data and an
// untouched buffer. A missing value gives ERROR_FILE_NOT_FOUND. Data is
// returned as stored (a text set without its NUL comes back without it).
// reserved must be null.
LONG RegQueryValueExW(HKEY hkey, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD cb_data);
// Sets a value to cb_data bytes of data of any type, replacing a value of
// the same name (whose stored name case is kept).
LONG RegSetValueExW(HKEY hkey, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD cb_data);
LONG RegDeleteValueW(HKEY hkey, LPCWSTR name);
// Deletes subkey, which must have no subkeys (ERROR_ACCESS_DENIED
// otherwise, as Windows). "" deletes hkey's own key; predefined keys can't
// be deleted.
LONG RegDeleteKeyW(HKEY hkey, LPCWSTR subkey);

// The index-th subkey's name. *cch_name holds the buffer's size in
// characters; on success it receives the name's length without the NUL.
// ERROR_MORE_DATA (buffer and *cch_name untouched) when the name and its NUL
// don't fit; ERROR_NO_MORE_ITEMS past the last subkey. cls receives "" when
// given; the write time is not kept and reads as zero.
LONG RegEnumKeyExW(HKEY hkey, DWORD index, LPWSTR name, LPDWORD cch_name, LPDWORD reserved,
                   LPWSTR cls, LPDWORD cch_class, FILETIME* last_write_time);
// The index-th value: name as RegEnumKeyExW, type, data and size as
// RegQueryValueExW (data may be null to ask for the size only).
LONG RegEnumValueW(HKEY hkey, DWORD index, LPWSTR name, LPDWORD cch_name, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD cb_data);
// Counts and largest sizes of a key: subkeys and the longest subkey name,
// values, the longest value name (characters, without NUL) and the largest
// data (bytes). Every out parameter is optional; class and security sizes
// are 0 and the write time zero.
LONG RegQueryInfoKeyW(HKEY hkey, LPWSTR cls, LPDWORD cch_class, LPDWORD reserved, LPDWORD sub_keys,
                      LPDWORD max_sub_key_len, LPDWORD max_class_len, LPDWORD values,
                      LPDWORD max_value_name_len, LPDWORD max_value_len,
                      LPDWORD cb_security_descriptor, FILETIME* last_write_time);

#endif  // PLATFORM_STORE_REGISTRY_H_
