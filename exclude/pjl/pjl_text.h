// The PJL text of the exclusive handle: the grammar of one "@PJL SET" line,
// the builder of lines, and a growable text buffer.
//
// A line is "@PJL" blanks "SET" blanks name blank(s) "=" blanks value
// blanks CR LF; blanks are space and TAB. Keywords compare byte for byte
// (case-sensitive); the name runs to the next blank, so a blank must stand
// before "="; a value holds no blank and may be empty; a lone LF does not
// end a line. A name or value longer than kApiPjlTokenMax bytes refuses its
// line rather than being cut.
// Thread safety: none needed (no shared state).
#ifndef EXCLUDE_PJL_PJL_TEXT_H_
#define EXCLUDE_PJL_PJL_TEXT_H_

#include <cstdint>

// Name and value buffers of the parser hold this many bytes with the NUL.
inline constexpr int kApiPjlTokenBytes = 272;
inline constexpr int kApiPjlTokenMax = kApiPjlTokenBytes - 1;

// Parses the line at `text` into `name` and `value` (kApiPjlTokenBytes each,
// NUL-terminated). The bytes consumed up to and with its LF; 0 when only
// blanks (or nothing) remain; -1 for a malformed line or a token over
// kApiPjlTokenMax bytes.
int ApiParseSetLine(const char* text, char* name, char* value);
// The value of the first line named `name` into `value` (kApiPjlTokenBytes);
// the search ends at the end of the text or at the first line that does not
// parse. False, with an empty value, when no such line comes before that.
bool ApiFindLineValue(const char* text, const char* name, char* value);

// A text that grows in 4096-byte steps. `bytes` is zero-filled; `length`
// counts the bytes in use (a NUL only where a step says so).
struct ApiTextBuffer {
  int32_t capacity;
  int32_t length;
  char* bytes;
};
inline constexpr int32_t kApiTextStep = 4096;

// An empty buffer of one step; -1 (buffer empty, no block) when the block
// cannot be had.
int ApiTextInit(ApiTextBuffer* buffer);
// Room for `n` more bytes. On failure (no memory, or a size past 32 bits)
// -1 and the buffer is as it was, content and all.
int ApiTextReserve(ApiTextBuffer* buffer, int64_t n);
// Appends the string with its NUL after the used bytes; the length grows by
// the string's length only. -1, nothing changed, when it does not fit.
int ApiTextAppend(ApiTextBuffer* buffer, const char* text);
int ApiTextAppendByte(ApiTextBuffer* buffer, char byte);
void ApiTextFree(ApiTextBuffer* buffer);
// Appends "@PJL SET " name " = " value " \r\n".
int ApiAppendSetLine(ApiTextBuffer* buffer, const char* name, const char* value);

#endif  // EXCLUDE_PJL_PJL_TEXT_H_
