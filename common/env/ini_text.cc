#include "common/env/ini_text.h"

#include <cstring>

#include "common/env/ini_edit.h"
#include "common/stg/text_convert.h"
#include "common/stg/memory.h"
#include "platform/files/file.h"
#include "platform/base/handle.h"
#include "platform/base/wstr.h"

namespace {

// 260 characters of a name, three bytes each at most (UTF-8 as the ANSI
// code page), and the terminator.
constexpr size_t kBytesPerUnit = 3;
constexpr size_t kNameBytes = 260 * kBytesPerUnit + 1;
constexpr size_t kMaxNameChars = 260;
// EnvReadIniTextInt's buffer: a sign, ten digits and the terminator.
constexpr size_t kIntChars = 11;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The 8-bit form of a name; false when it is null or too long to convert
// whole.
bool NameToAnsi(LPCWSTR name, char (&out)[kNameBytes]) {
  if (name == nullptr || WStrNLen(name, kMaxNameChars + 1) > kMaxNameChars) return false;
  return EnvWideToAnsi(out, name, static_cast<int>(kNameBytes)) != nullptr;
}

// The first n bytes at p equal name (n bytes) without case. Bytes outside
// ASCII are compared through UTF-16, as the platform's INI functions fold
// case.
bool PrefixEqualsI(const char* p, const char* name, size_t n) {
  bool wide = false;
  for (size_t i = 0; i < n; ++i) {
    char a = p[i];
    char b = name[i];
    if (a == 0) return false;
    // Any byte outside ASCII, equal or not, makes the rest a matter of
    // characters: a trail byte must not be folded as an ASCII letter.
    if ((static_cast<unsigned char>(a) | static_cast<unsigned char>(b)) >= 0x80) {
      wide = true;
      continue;
    }
    if (a == b) continue;
    if (AsciiLower(a) != AsciiLower(b)) return false;
  }
  if (!wide) return true;
  char left[kNameBytes] = {};
  std::memcpy(left, p, n < kNameBytes ? n : kNameBytes - 1);
  WCHAR wide_left[kNameBytes];
  WCHAR wide_right[kNameBytes];
  EnvAnsiToWide(wide_left, left, static_cast<int>(kNameBytes));
  EnvAnsiToWide(wide_right, name, static_cast<int>(kNameBytes));
  return WStrICmp(wide_left, wide_right) == 0;
}

// The line at p is `key=`.
bool IsKeyLine(const char* p, const char* key, size_t n) {
  return PrefixEqualsI(p, key, n) && p[n] == '=';
}

size_t LineLength(const char* p) {
  size_t n = 0;
  while (p[n] != 0 && p[n] != '\r' && p[n] != '\n') ++n;
  return n;
}

bool HasLineBreak(LPCWSTR s) {
  for (; *s != 0; ++s)
    if (*s == u'\r' || *s == u'\n') return true;
  return false;
}

void UseDefault(LPCWSTR def, LPWSTR buffer, size_t capacity) {
  for (size_t i = 0; i < capacity; ++i) buffer[i] = 0;
  WStrCopy(buffer, capacity, def != nullptr ? def : u"");
}

}  // namespace

char* EnvLoadIniText(LPCWSTR path) {
  if (path == nullptr || path[0] == 0 || path[1] != u':' || EnvIniRefusedAsDamaged(path))
    return nullptr;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD size = SetFilePointer(file, 0, nullptr, FILE_END);
  char* text = nullptr;
  if (size != INVALID_SET_FILE_POINTER && size <= kEnvMaxIniFileBytes &&
      SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0) {
    text = static_cast<char*>(StgAllocZero(size_t{size} + 1));
  }
  if (text != nullptr) {
    DWORD read = 0;
    if (!ReadFile(file, text, size, &read, nullptr)) {
      StgFreeMem(text);
      text = nullptr;
    }
  }
  CloseHandle(file);
  return text;
}

BOOL EnvFreeIniText(char* text) {
  StgFreeMem(text);
  return TRUE;
}

const char* EnvNextIniTextLine(const char* pos) {
  if (pos == nullptr) return nullptr;
  while (*pos != 0 && *pos != '\n') ++pos;
  return *pos == '\n' ? pos + 1 : pos;
}

size_t EnvCopyIniTextLine(char* target, const char* pos, size_t capacity) {
  if (target == nullptr || capacity == 0) return 0;
  size_t n = pos != nullptr ? LineLength(pos) : 0;
  if (n > capacity - 1) n = capacity - 1;
  if (n > 0) std::memcpy(target, pos, n);
  target[n] = 0;
  return n;
}

const char* EnvFindIniTextSection(LPCWSTR name, const char* text) {
  char name8[kNameBytes];
  if (text == nullptr || !NameToAnsi(name, name8)) return nullptr;
  size_t n = std::strlen(name8);
  for (const char* line = text; *line != 0; line = EnvNextIniTextLine(line)) {
    if (line[0] == '[' && PrefixEqualsI(line + 1, name8, n) && line[1 + n] == ']')
      return EnvNextIniTextLine(line);
  }
  return nullptr;
}

DWORD EnvReadIniTextValue(LPCWSTR key, LPCWSTR def, LPWSTR buffer, size_t capacity,
                          const char* body, DWORD* cursor) {
  if (buffer == nullptr || capacity == 0) return 0;
  if (body == nullptr && cursor != nullptr) *cursor = 0;
  char key8[kNameBytes];
  if (body == nullptr || cursor == nullptr || !NameToAnsi(key, key8)) {
    UseDefault(def, buffer, capacity);
    return static_cast<DWORD>(WStrLen(buffer));
  }
  size_t n = std::strlen(key8);
  // A cursor that points past the text is not trusted.
  const char* start = body;
  if (*cursor != 0 && strnlen(body, *cursor) == *cursor) start = body + *cursor;

  const char* match = nullptr;
  bool reset_cursor = false;
  for (const char* p = start; *p != 0 && *p != '['; p = EnvNextIniTextLine(p)) {
    if (IsKeyLine(p, key8, n)) {
      match = p;
      break;
    }
  }
  if (match == nullptr) {
    // One wrap: from the body's first line back to where the search began.
    for (const char* p = body;; p = EnvNextIniTextLine(p)) {
      if (p == start) break;
      if (*p == 0 || *p == '[') {
        reset_cursor = true;
        break;
      }
      if (IsKeyLine(p, key8, n)) {
        match = p;
        break;
      }
    }
  }
  if (match == nullptr) {
    if (reset_cursor) *cursor = 0;
    UseDefault(def, buffer, capacity);
    return static_cast<DWORD>(WStrLen(buffer));
  }

  const char* value = match + n + 1;
  size_t length = LineLength(value);
  if (length > capacity - 1) length = capacity - 1;
  auto* bytes = static_cast<char*>(StgAllocZero(length + 1));
  if (bytes == nullptr) {
    UseDefault(u"", buffer, capacity);
    return 0;
  }
  std::memcpy(bytes, value, length);
  EnvAnsiToWide(buffer, bytes, static_cast<int>(capacity > 0x7fffffff ? 0x7fffffff : capacity));
  StgFreeMem(bytes);

  // The cursor moves past the matched line; after a bare "\n" one line
  // further, as the writer's "\r\n" lines are what it expects.
  const char* end = value + LineLength(value);
  const char* next = EnvNextIniTextLine(end);
  // Never over a section header: the next search would start in the next
  // section.
  if (*end == '\n' && *next != '[') next = EnvNextIniTextLine(next);
  *cursor = static_cast<DWORD>(next - body);
  return static_cast<DWORD>(length);
}

int EnvReadIniTextInt(LPCWSTR key, int def, const char* body, DWORD* cursor) {
  WCHAR value[kIntChars];
  if (EnvReadIniTextValue(key, u"", value, kIntChars, body, cursor) == 0) return def;
  return _wtoi(value);
}

BOOL EnvAppendIniTextLine(DWORD* offset, LPCWSTR key, LPCWSTR value, char* text, size_t capacity) {
  if (offset == nullptr || key == nullptr || value == nullptr || text == nullptr) return FALSE;
  if (key[0] == 0) return TRUE;
  // A key the reader would take as a header or comment (after the blanks it
  // skips), or one of blanks alone, would change the file's structure.
  LPCWSTR first = key;
  while (*first == u' ' || *first == u'\t') ++first;
  if (HasLineBreak(key) || HasLineBreak(value) || *first == 0 || *first == u'[' || *first == u';')
    return FALSE;
  for (LPCWSTR p = key; *p != 0; ++p)
    if (*p == u'=') return FALSE;
  char key8[kNameBytes];
  if (!NameToAnsi(key, key8) || *offset >= capacity) return FALSE;
  // Three bytes per UTF-16 unit covers every ANSI code page, UTF-8 too.
  size_t value_chars = WStrLen(value);
  size_t value_cb = value_chars * kBytesPerUnit + 1;
  auto* value8 = static_cast<char*>(StgAllocZero(value_cb));
  if (value8 == nullptr) return FALSE;
  EnvWideToAnsi(value8, value, static_cast<int>(value_cb > 0x7fffffff ? 0x7fffffff : value_cb));
  size_t k = std::strlen(key8);
  size_t v = std::strlen(value8);
  size_t line = k + 1 + v + 2;
  if (line + 1 > capacity - *offset) {
    StgFreeMem(value8);
    return FALSE;
  }
  char* p = text + *offset;
  std::memcpy(p, key8, k);
  p[k] = '=';
  std::memcpy(p + k + 1, value8, v);
  std::memcpy(p + k + 1 + v, "\r\n", 2);
  p[line] = 0;
  StgFreeMem(value8);
  *offset += static_cast<DWORD>(line);
  return TRUE;
}
