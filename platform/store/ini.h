// Profile (INI) files with the Windows profile functions' semantics.
//
// Files: a name without a folder ("win.ini") lies in the Windows directory
// (machine fact WindowsDirectory); other paths are Windows paths mapped under
// the machine root. A null file name means "win.ini".
//
// Encoding: a file is 8-bit text in the machine's ANSI code page (fact
// "AnsiCodePage", converted as platform/codepage.h does; 1252 when that page
// is not one the conversions know) unless it starts with the UTF-16LE
// byte-order mark FF FE, in which case it is UTF-16LE throughout. A UTF-8
// byte-order mark EF BB BF is skipped and the rest read as 8-bit text. New
// files are written as 8-bit text; a rewrite keeps the file's encoding and
// byte-order mark. Characters that the code page cannot hold are written as
// '?'. In the single-byte pages every byte reads as a character and is
// written back unchanged (1252: 0x81, 0x8D, 0x8F, 0x90 and 0x9D read as
// U+0081...), so untouched lines keep their bytes; in 932 this holds for
// well-formed text (a broken double-byte sequence reads as U+30FB).
//
// Lines end with "\n"; a "\r" before it belongs to the line end. Each line
// keeps its own line end on rewrite; new lines end with "\r\n". A line's
// meaning ends at the first "\r" or NUL inside it. After leading blanks
// (space, tab) a line is:
//   ";..."           a comment;
//   "[name]..."      a section header (name trimmed; no "]" names nothing but
//                    still ends the previous section);
//   "key=value"      a key line (key and value trimmed of blanks);
//   anything else    kept on rewrite, ignored for reads.
// Names are matched without case (simple case folding); the first matching
// section and, inside it, the first matching key win. Duplicate sections are
// not merged. Lines before the first header belong to no section.
//
// Values read back have one pair of surrounding double quotes removed.
//
// Every write rewrites the file at once through a temporary file in the same
// folder (written, flushed to disk, renamed over the file), so readers in any
// process see the old or the new file, never a mix. A missing folder is not
// created (ERROR_PATH_NOT_FOUND), except the Windows directory itself. A
// file that a replace may not take (read-only, a folder, open without
// delete sharing: platform::MayReplaceHostFile) is refused before anything
// is made, and left as it is.
//
// Files are outside input: any bytes are accepted; files larger than
// kMaxIniFileBytes are not read (readers return the default, writers fail
// with ERROR_INVALID_DATA and leave the file as it is), and a write whose
// file would grow past it is refused before anything is written
// (ERROR_FILE_TOO_LARGE), so every file written can be read again.
//
// Thread safety: all functions are serialised by one lock per process.
// Writers in different processes are not serialised here (the driver holds
// its global mutex around them).
#ifndef PLATFORM_STORE_INI_H_
#define PLATFORM_STORE_INI_H_

#include <cstddef>
#include <optional>
#include <string>

#include "platform/base/win_types.h"

namespace platform {

inline constexpr size_t kMaxIniFileBytes = 64u << 20;

// The host file the profile functions read and write for `file` (a bare
// name lies in the Windows directory); nullopt (last error set) when they
// could not map the name.
std::optional<std::string> ProfileHostPath(LPCWSTR file);

// WritePrivateProfileStringW and WritePrivateProfileSectionW for a caller
// that keeps its profiles within `max_bytes` (a bound past
// kMaxIniFileBytes counts as it): a file already larger is refused
// (ERROR_INVALID_DATA), and so is a write whose file would grow past the
// bound (ERROR_FILE_TOO_LARGE); either way nothing is written.
BOOL WriteProfileStringWithin(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file,
                              size_t max_bytes);
BOOL WriteProfileSectionWithin(LPCWSTR section, LPCWSTR data, LPCWSTR file, size_t max_bytes);

}  // namespace platform

// The integer value of section/key: after optional blanks an optional sign
// and decimal digits (no hex form; the driver writes decimal only), taken as
// a 32-bit value that saturates at INT_MAX / INT_MIN and is returned as UINT
// (cast to INT for negative values). Text without digits gives 0; a missing
// or empty value gives def.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file);

// Copies the value of section/key into buf (cch characters, terminator
// included) and returns the characters copied without the terminator.
//  - Missing file, section or key: def (null means ""; its trailing blanks
//    trimmed) is copied; last error ERROR_FILE_NOT_FOUND.
//  - A value or default longer than cch-1 is cut to cch-1 characters and
//    cch-1 is returned (last error ERROR_MORE_DATA).
//  - section == null: the section names, key == null: the key names of the
//    first matching section, each ending in NUL with one more NUL after the
//    last. When the list does not fit, its last name is cut, two NULs end
//    the buffer and cch-2 is returned (0 for cch < 3).
//  - buf == null or cch == 0: returns 0 and touches nothing.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD cch,
                               LPCWSTR file);

// Sets section/key to value, creating the file and the section when missing.
// An existing key (the first match in the first matching section) has its
// line replaced in place; a new key goes after the section's last non-blank
// line. value == null deletes the key (every match in the first matching
// section); key == null deletes every section of that name with its lines.
// Deleting what is not there succeeds without touching the file. All three
// null flushes (nothing is cached, so it just returns TRUE).
// Refused with ERROR_INVALID_PARAMETER (the file untouched): a line break in
// any argument, "]" in a section name, an empty key, "=" in a key or a key
// starting with "[" or ";" - they would change the file's structure.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);

// The lines of the first matching section but blank ones, each ending in
// NUL, one more NUL at the end: key lines as "key=value" (key and value
// trimmed, quotes kept), comments and other lines as they stand (trimmed),
// so that a section read and written back with WritePrivateProfileSectionW
// keeps them. Cut as the lists of GetPrivateProfileStringW (cch-2). A
// missing section gives an empty list and 0.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buf, DWORD cch, LPCWSTR file);

// Replaces the body of the first matching section (creating it at the end of
// the file when missing) with the lines of data: "key=value" strings, each
// ending in NUL, one more NUL at the end. data == null deletes the section.
// A string with a line break or starting with "[" is refused
// (ERROR_INVALID_PARAMETER, file untouched).
BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR data, LPCWSTR file);

// 8-bit forms: arguments and results in the ANSI code page, otherwise as the
// UTF-16 forms with sizes and counts in bytes; a result that is cut never
// ends inside a double-byte character.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR file);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD cch,
                               LPCSTR file);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buf, DWORD cch, LPCSTR file);

#endif  // PLATFORM_STORE_INI_H_
