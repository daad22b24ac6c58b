// INI text in memory: a settings file read once and scanned with a cursor,
// and sections assembled as lines in a buffer.
//
// The text is the file's 8-bit bytes (system ANSI code page) followed by one
// zero byte; a zero byte inside the file ends the text there. Lines end
// with "\n" ("\r" before it belongs to the line end).
//  - A section header is a line whose first character is "["; the name
//    follows directly and ends at "]" (compared without case).
//  - A key line begins directly with the key and "="; the value runs to
//    "\r", "\n" or the end of the text. Nothing is trimmed or unquoted, so
//    "Key = 5" is not the key "Key".
// Files written by the platform's INI functions ("key=value" lines under
// "[section]" headers) read the same here, first match first.
//
// Names and values are UTF-16 at the interface, converted with
// EnvWideToAnsi / EnvAnsiToWide; names of at most 260 characters.
//
// Thread safety: a text and its cursor belong to the caller.
#ifndef COMMON_ENV_INI_TEXT_H_
#define COMMON_ENV_INI_TEXT_H_

#include <cstddef>

#include "common/env/ini_edit.h"
#include "common/stg/text_convert.h"
#include "platform/base/win_types.h"

// Loads a file named by a drive path (second character ":"); a missing file
// is created empty. Returns the text (free with EnvFreeIniText) or null when
// the path is not a drive path, the file cannot be opened or read, or it is
// larger than kEnvMaxIniFileBytes (ini_edit.h: refused as damaged).
char* EnvLoadIniText(LPCWSTR path);
// Frees a text of EnvLoadIniText (null is ignored); returns 1.
BOOL EnvFreeIniText(char* text);

// The start of the body of the first section named `name` (already mapped,
// ini_paths.h): the line after its header. Null when there is none or no
// text.
const char* EnvFindIniTextSection(LPCWSTR name, const char* text);

// Reads `key` of the section whose body starts at `body`, beginning at the
// byte offset *cursor from the body and wrapping once to the body's start;
// the section ends at the next header or the end of the text.
//  - Found: the value (at most capacity - 1 bytes) converted into buffer
//    (capacity characters); *cursor moves behind the matched line (one
//    line further after a bare "\n" line end); returns the value's byte
//    count, so an empty value gives 0.
//  - Missing: buffer gets def (at most capacity - 1 characters); returns
//    its length. *cursor becomes 0 when the wrapped pass reached the end of
//    the section, and stays when it came back to where it started.
// No body: *cursor (when given) becomes 0 and def is used; no cursor: def is
// used. A cursor past the end of the text is taken as 0. The result fits
// in 16 bits for every capacity up to 65536.
DWORD EnvReadIniTextValue(LPCWSTR key, LPCWSTR def, LPWSTR buffer, size_t capacity,
                          const char* body, DWORD* cursor);
// The value read into an 11-character buffer and converted as _wtoi; def
// when the value is missing or empty.
int EnvReadIniTextInt(LPCWSTR key, int def, const char* body, DWORD* cursor);

// Writes "key=value\r\n" and a terminating zero at text + *offset and moves
// *offset behind the line (onto the zero). text holds capacity bytes.
// Returns 0 for a null argument, a line that would not fit (nothing
// written), or a key or value that would break the structure (a line
// break, a key with "=" or starting with "[" or ";"); 1 otherwise. An empty
// key writes nothing and returns 1.
BOOL EnvAppendIniTextLine(DWORD* offset, LPCWSTR key, LPCWSTR value, char* text, size_t capacity);

// The start of the line after the one at pos, or the end of the text.
const char* EnvNextIniTextLine(const char* pos);
// Copies the line at pos without its line end into target (capacity bytes,
// always terminated when capacity > 0); returns the bytes copied.
size_t EnvCopyIniTextLine(char* target, const char* pos, size_t capacity);

#endif  // COMMON_ENV_INI_TEXT_H_
