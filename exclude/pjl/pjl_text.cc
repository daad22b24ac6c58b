/*
 * Reads and writes PJL set lines as plain bytes, on top of a text buffer that grows on demand. The
 * parser moves one pointer through the line, and the byte count it returns lets a search step from
 * line to line. The builder appends the parts of a line in turn and takes them back if one fails.
 * A buffer must pass through ApiTextInit before other calls, and it owns its block until
 * ApiTextFree.
 */
#include "exclude/pjl/pjl_text.h"

#include <cstring>
#include <new>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool EndsToken(char c) { return c == '\0' || IsBlank(c) || c == '\r' || c == '\n'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Copies the token at `p` into `out`; null when it is longer than the
// buffer allows.
const char* ReadToken(const char* p, char* out) {
  int n = 0;
  while (!EndsToken(p[n])) {
    // Tested before the store, so at most 271 bytes are written and the NUL still fits the
    // 272-byte buffer.
    if (n == kApiPjlTokenMax) return nullptr;
    out[n] = p[n];
    ++n;
  }
  out[n] = '\0';
  return p + n;
}

// Moves the pointer only on a match; the comparison stops at a NUL, so a text shorter than the
// word is not read past its end.
bool Expect(const char** p, const char* word) {
  const size_t n = std::strlen(word);
  if (std::strncmp(*p, word, n) != 0) return false;
  *p += n;
  return true;
}

}  // namespace

int ApiParseSetLine(const char* text, char* name, char* value) {
  name[0] = '\0';
  value[0] = '\0';
  const char* p = SkipBlanks(text);
  if (*p == '\0') return 0;
  if (!Expect(&p, "@PJL")) return -1;
  p = SkipBlanks(p);
  if (!Expect(&p, "SET")) return -1;
  p = SkipBlanks(p);
  // The token runs up to a blank, so in "A=B" the name would take all three bytes and the line
  // then fails for want of its "=".
  if ((p = ReadToken(p, name)) == nullptr) return -1;
  p = SkipBlanks(p);
  if (!Expect(&p, "=")) return -1;
  p = SkipBlanks(p);
  if ((p = ReadToken(p, value)) == nullptr) return -1;
  p = SkipBlanks(p);
  if (!Expect(&p, "\r\n")) return -1;
  return static_cast<int>(p - text);
}

bool ApiFindLineValue(const char* text, const char* name, char* value) {
  char line_name[kApiPjlTokenBytes];
  char line_value[kApiPjlTokenBytes];
  value[0] = '\0';
  if (text == nullptr) return false;
  for (int used; (used = ApiParseSetLine(text, line_name, line_value)) > 0; text += used) {
    if (std::strcmp(line_name, name) == 0) {
      std::memcpy(value, line_value, std::strlen(line_value) + 1);
      return true;
    }
  }
  return false;
}

int ApiTextInit(ApiTextBuffer* buffer) {
  buffer->capacity = 0;
  buffer->length = 0;
  buffer->bytes = nullptr;
  return ApiTextReserve(buffer, 1);
}

int ApiTextReserve(ApiTextBuffer* buffer, int64_t n) {
  if (n < 0) return -1;
  const int64_t needed = static_cast<int64_t>(buffer->length) + n;
  if (buffer->bytes != nullptr && needed <= buffer->capacity) return 0;
  // Grows by whole steps: with 4000 bytes used and 200 more wanted, 4200 exceeds 4096 and the new
  // block has 8192. A buffer without a block gets one step even when nothing is wanted.
  int64_t capacity = buffer->bytes != nullptr ? buffer->capacity : 0;
  while (capacity < needed || capacity == 0) capacity += kApiTextStep;
  if (capacity > INT32_MAX) return -1;
  char* grown = new (std::nothrow) char[static_cast<size_t>(capacity)]();
  if (grown == nullptr) return -1;
  if (buffer->bytes != nullptr) std::memcpy(grown, buffer->bytes, buffer->length);
  delete[] buffer->bytes;
  buffer->bytes = grown;
  buffer->capacity = static_cast<int32_t>(capacity);
  return 0;
}

int ApiTextAppend(ApiTextBuffer* buffer, const char* text) {
  const size_t n = std::strlen(text);
  if (ApiTextReserve(buffer, static_cast<int64_t>(n) + 1) != 0) return -1;
  // The NUL is copied but not counted, so the next append starts on top of it and the pieces join
  // into one string.
  std::memcpy(buffer->bytes + buffer->length, text, n + 1);
  buffer->length += static_cast<int32_t>(n);
  return 0;
}

int ApiTextAppendByte(ApiTextBuffer* buffer, char byte) {
  if (ApiTextReserve(buffer, 1) != 0) return -1;
  buffer->bytes[buffer->length++] = byte;
  return 0;
}

void ApiTextFree(ApiTextBuffer* buffer) {
  delete[] buffer->bytes;
  buffer->bytes = nullptr;
  buffer->capacity = 0;
  buffer->length = 0;
}

int ApiAppendSetLine(ApiTextBuffer* buffer, const char* name, const char* value) {
  const int32_t start = buffer->length;
  if (ApiTextAppend(buffer, "@PJL SET ") == 0 && ApiTextAppend(buffer, name) == 0 &&
      ApiTextAppend(buffer, " = ") == 0 && ApiTextAppend(buffer, value) == 0 &&
      ApiTextAppend(buffer, " \r\n") == 0)
    return 0;
  // A line is whole or absent.
  buffer->length = start;
  if (buffer->bytes != nullptr) buffer->bytes[start] = '\0';
  return -1;
}
