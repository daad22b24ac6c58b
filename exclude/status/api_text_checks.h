// Tests of the 8-bit texts a companion tool hands in (user IDs, names, file
// names, option file paths) and the probe of an overlay path.
//
// Texts are terminated, in the machine's ANSI code page; where a code page
// has double-byte characters, the trail byte of a lead byte is never taken
// for a character of its own (a trail byte may equal '"' or '\').
//
// Thread safety: pure functions of their arguments and the code page; the
// probe touches only the file (and folder) it creates itself.
#ifndef EXCLUDE_STATUS_API_TEXT_CHECKS_H_
#define EXCLUDE_STATUS_API_TEXT_CHECKS_H_

#include <cstddef>

// Only 0-9, A-Z and a-z (an empty text passes). Null is refused.
bool ApiIsAlnumText(const char* text);
// 1 when the single-byte character `c` occurs in the text outside
// double-byte characters; 0 otherwise (also for null).
int ApiAnsiHasChar(const char* text, char c);
// None of \ / : ; , * ? " < > | outside double-byte characters. Null is
// refused; an empty text passes.
bool ApiHasNoForbiddenChars(const char* text, bool allow_backslash);
bool ApiIsValidFileName(const char* text);
// An optional drive prefix (letter and colon), then a path of which only
// the backslash of the forbidden characters appears, whose last part is a
// file name with the extension "kpo" (any case).
bool ApiIsOptionFilePath(const char* text);
// The part after the last backslash, and the part after the last dot of a
// file name (empty when it has none); both point into `text`.
const char* ApiGetFileNamePart(const char* text);
const char* ApiGetExtensionPart(const char* name);

// Whether a file can be made at `path` (ANSI): 1 when the file exists
// already or one can be created there; 0 otherwise. The probe creates the
// file with create-new semantics, so a file that is there at that moment
// (also one that appears after any earlier look) is never truncated or
// deleted: only a file the probe created is deleted again. When the file's
// folder is missing and the path has a folder part, that one folder is
// created for the probe and removed again (a folder that appears meanwhile
// is someone else's and stays). On success the full path goes into
// `full_path` (`capacity` bytes, ANSI, terminated) when given; a full path
// that does not fit fails.
int ApiProbeWritablePath(const char* path, char* full_path, size_t capacity);

#endif  // EXCLUDE_STATUS_API_TEXT_CHECKS_H_
