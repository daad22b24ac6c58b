/*
 * Validates settings-file bytes and single setting values, and hands out a file's text only when
 * its bytes pass. Loading goes in stages (open, size, read, close, check), and one result variable
 * carries a size or read failure past the close, so the handle is released then too. The text
 * check walks the bytes line by line and stops at the first bad line, whose number and reason go
 * back to the caller. Value checks stand apart: they turn a member's type code into a range, or
 * test characters for a code without one.
 */
#include "common/env/settings_file_text.h"

#include <cstdint>
#include <limits>

#include "common/env/ini_refusals.h"
#include "common/stg/item_table.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The meaning of one line (without its "\n") ends at its first "\r".
const char* CheckLine(std::string_view line) {
  const size_t cr = line.find('\r');
  if (cr != std::string_view::npos) line = line.substr(0, cr);
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  line = line.substr(i);
  if (line.empty() || line[0] == ';') return nullptr;
  if (line[0] == '[') {
    // Text after the first "]" is not examined, so "[a] x" passes; "[ ]" fails, as its name is
    // empty once the blanks are gone.
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return "section header without \"]\"";
    std::string_view name = line.substr(1, close - 1);
    while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
    if (name.empty()) return "section header without a name";
    return nullptr;
  }
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return "line is neither a section header nor key=value";
  std::string_view key = line.substr(0, eq);
  while (!key.empty() && IsBlank(key.back())) key.remove_suffix(1);
  // "=5" ends here, while "a=" passes: the value part is not tested.
  if (key.empty()) return "key line without a key";
  return nullptr;
}

struct Range {
  int64_t low;
  int64_t high;
};

// What a member of each type code takes, as the INI writer prints it:
// signed codes in "%d", unsigned in "%u"; a 32-bit code 3 member also as
// "%u", which files of older drivers hold.
bool RangeOf(uint32_t code, Range* out) {
  if (StgIsBitCode(code)) {
    *out = {0, 1};
    return true;
  }
  switch (code) {
    case 1:
      *out = {INT8_MIN, INT8_MAX};
      return true;
    case 2:
      *out = {INT16_MIN, INT16_MAX};
      return true;
    case 3:
      *out = {INT32_MIN, UINT32_MAX};
      return true;
    case 4:
      *out = {0, UINT8_MAX};
      return true;
    case 5:
      *out = {0, UINT16_MAX};
      return true;
    case 6:
      *out = {0, UINT32_MAX};
      return true;
    // A code without a range makes EnvCheckSettingValue treat the value as text.
    default:
      return false;
  }
}

}  // namespace

bool EnvCheckSettingsText(std::string_view bytes, EnvSettingsFileFault* fault) {
  EnvSettingsFileFault local;
  EnvSettingsFileFault& f = fault != nullptr ? *fault : local;
  if (bytes.size() > kEnvMaxIniFileBytes) {
    f = {0, "larger than " + std::to_string(kEnvMaxIniFileBytes) + " bytes"};
    return false;
  }
  uint32_t number = 1;
  size_t start = 0;
  // The bound includes the size itself: "a=1\n" has 4 bytes, so a second pass starts at 4, sees an
  // empty line and leaves by the break. An empty file passes the same way.
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    // Tested on the whole line, because CheckLine drops what follows the first "\r".
    if (line.find('\0') != std::string_view::npos) {
      f = {number, "NUL byte"};
      return false;
    }
    if (const char* reason = CheckLine(line)) {
      f = {number, reason};
      return false;
    }
    if (end == bytes.size()) break;
    start = end + 1;
    ++number;
  }
  return true;
}

EnvSettingsFileLoad EnvLoadSettingsFile(LPCWSTR path, std::string* text,
                                        EnvSettingsFileFault* fault) {
  if (path == nullptr || path[0] == 0 || path[1] != u':') return EnvSettingsFileLoad::kMissing;
  // Sharing is for reading only, so the open fails while another handle has the file open for
  // writing; that gives kUnreadable, not kMissing.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? EnvSettingsFileLoad::kMissing
               : EnvSettingsFileLoad::kUnreadable;
  }
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  EnvSettingsFileLoad result = EnvSettingsFileLoad::kLoaded;
  EnvSettingsFileFault why;
  std::string bytes;
  // INVALID_FILE_SIZE can also be the low half of a real size, so the last error decides. Put no
  // other call between the two.
  if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    result = EnvSettingsFileLoad::kUnreadable;
  } else if (high != 0 || size > kEnvMaxIniFileBytes) {
    why = {0, "larger than " + std::to_string(kEnvMaxIniFileBytes) + " bytes"};
    result = EnvSettingsFileLoad::kDamaged;
  } else {
    bytes.resize(size);
    DWORD read = 0;
    // A short read is a failure too, which keeps a partly filled buffer from the check below.
    if (size > 0 && (!ReadFile(file, bytes.data(), size, &read, nullptr) || read != size))
      result = EnvSettingsFileLoad::kUnreadable;
  }
  CloseHandle(file);
  if (result == EnvSettingsFileLoad::kLoaded && !EnvCheckSettingsText(bytes, &why))
    result = EnvSettingsFileLoad::kDamaged;
  if (result == EnvSettingsFileLoad::kDamaged) {
    EnvNoteIniRefusal({path, why.line, why.reason, "refused as damaged", ERROR_INVALID_DATA});
    if (fault != nullptr) *fault = why;
  }
  if (result != EnvSettingsFileLoad::kLoaded) return result;
  // Reached on success alone; with any other result the caller's string keeps its old content.
  if (text != nullptr) *text = std::move(bytes);
  return EnvSettingsFileLoad::kLoaded;
}

const char* EnvCheckSettingValue(const StgItemRow* row, LPCWSTR value) {
  if (row == nullptr || value == nullptr || value[0] == 0) return nullptr;
  const uint32_t code = StgTypeCode(row->type);
  Range range{};
  if (!RangeOf(code, &range)) {
    for (LPCWSTR p = value; *p != 0; ++p)
      if (*p < 0x20 || *p == 0x7f) return "control character";
    return nullptr;
  }
  LPCWSTR p = value;
  const bool negative = *p == u'-';
  if (negative) ++p;
  if (*p == 0) return "not a decimal number";
  int64_t n = 0;
  for (; *p != 0; ++p) {
    if (*p < u'0' || *p > u'9') return "not a decimal number";
    // Before each step n is at most 4294967296, so the product stays well inside 64 bits however
    // long the text is.
    n = n * 10 + (*p - u'0');
    // Past any 32-bit value: no need to read on.
    if (n > int64_t{UINT32_MAX} + 1) return "out of range";
  }
  // For code 1, "-129" becomes -129, below the low bound of -128, and is refused; "-128" passes.
  if (negative) n = -n;
  if (n < range.low || n > range.high) return "out of range";
  return nullptr;
}
