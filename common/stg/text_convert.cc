/*
 * Converts terminated text between the ANSI code page and UTF-16 within caller-sized buffers, and
 * filters text for job values. Both converters keep room for a terminator and report only bad
 * arguments; a cut text is not signalled.
 */
#include "common/stg/text_convert.h"

#include <cstring>
#include <limits>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/system/codepage.h"

LPWSTR EnvAnsiToWide(LPWSTR dst, LPCSTR src, int cch) {
  if (dst == nullptr || cch < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ULONG written = 0;
  if (src != nullptr && cch > 1) {
    const size_t n = std::strlen(src);
    const ULONG src_bytes = n > std::numeric_limits<ULONG>::max()
                                ? std::numeric_limits<ULONG>::max()
                                : static_cast<ULONG>(n);
    // Room for cch - 1 characters; the terminator goes behind them.
    const ULONG max_bytes = static_cast<ULONG>(cch - 1) * 2;
    // Sizes here are in bytes: with cch 4, "abcde" fills 6 bytes and the terminator lands at index
    // 3.
    if (RtlMultiByteToUnicodeN(dst, max_bytes, &written, src, src_bytes) != STATUS_SUCCESS) {
      written = 0;
    }
  }
  dst[written / 2] = 0;
  return dst;
}

LPSTR EnvWideToAnsi(LPSTR dst, LPCWSTR src, int cb) {
  if (dst == nullptr || cb < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // src must not overlap dst, because this clears dst before src is measured.
  std::memset(dst, 0, static_cast<size_t>(cb));
  if (src != nullptr && cb > 1) {
    const size_t n = WStrLen(src);
    const size_t bytes = n * 2;
    // The cap is even, so a clamped length still covers whole UTF-16 units.
    const ULONG src_bytes = bytes > std::numeric_limits<ULONG>::max() - 1
                                ? std::numeric_limits<ULONG>::max() - 1
                                : static_cast<ULONG>(bytes);
    // The last byte stays 0: the text is always terminated.
    (void)RtlUnicodeToMultiByteN(dst, static_cast<ULONG>(cb - 1), nullptr, src, src_bytes);
  }
  return dst;
}

std::string StgJobTextValue(std::string_view text, bool quoted) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, or bytes from 0x80 up could compare below 0x20 and be dropped.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) continue;
    out += quoted && c == '"' ? '\'' : c;
  }
  return out;
}
