/*
 * Turns a whole word into a signed 64-bit number by taking off the sign and prefix, parsing an
 * unsigned magnitude and putting the sign back last. The command-level reader adds the range check
 * and error line, and writes its result only on success.
 */
#include "tools/core/number_words.h"

#include <charconv>

#include "tools/core/cli.h"

namespace tavo_cli {

std::optional<int64_t> SpelledNumber(const std::string& word, NumberForm form) {
  const char* p = word.data();
  const char* end = p + word.size();
  bool negative = false;
  int base = form == NumberForm::kHex ? 16 : 10;
  if (form != NumberForm::kHex && p != end && *p == '-') {
    negative = true;
    ++p;
  }
  // Needs a character after the prefix, so a bare "0x" stays decimal and fails at the 'x'. The
  // sign is already gone: "-0x10" gives -16.
  if (form == NumberForm::kDecimalOrHex && end - p > 2 && p[0] == '0' && (p[1] | 0x20) == 'x') {
    base = 16;
    p += 2;
  }
  // from_chars takes no sign of its own here: "--1" and "-+1" are no numbers.
  if (p == end || *p == '-' || *p == '+') return std::nullopt;
  uint64_t magnitude = 0;
  const auto [stop, ec] = std::from_chars(p, end, magnitude, base);
  // Parsing stops at the first non-digit, so "12a" is refused here.
  if (ec != std::errc() || stop != end) return std::nullopt;
  // 2^63 fits only with a minus, as INT64_MIN.
  if (magnitude > (negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX})) return std::nullopt;
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

int ReadNumberWord(const char* path, const std::string& what, const std::string& word, int64_t low,
                   int64_t high, int64_t* out, NumberForm form) {
  const std::optional<int64_t> n = SpelledNumber(word, form);
  const std::string range = std::to_string(low) + "-" + std::to_string(high);
  if (!n) return UsageError(path, "bad " + what + " '" + word + "': not a number (" + range + ")");
  if (*n < low || *n > high) return Fail(what + " " + word + " is out of range (" + range + ")");
  *out = *n;
  return kExitOk;
}

}  // namespace tavo_cli
