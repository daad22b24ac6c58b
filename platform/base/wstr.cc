/*
 * Null-terminated UTF-16 text handling: lengths, case mapping, comparison, bounded copying, number
 * parsing, UTF-8 conversion and formatting. Case follows fixed ranges, never the locale, and the
 * case-blind comparisons go through WCharLower. Capacities count WCHARs with the terminator. Given
 * room for at least that, WStrCopy and WFormat leave a cut but terminated prefix, while WStrCat
 * refuses text that does not fit. WFormat builds the text of a conversion, then sends it through
 * PutPadded into a Sink, which enforces the capacity.
 */
#include "platform/base/wstr.h"

#include <climits>
#include <cstdarg>
#include <cstring>

size_t WStrLen(LPCWSTR s) {
  if (s == nullptr) return 0;
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Returns max when no terminator lies in the first max units, and never reads s[max]. WStrCat uses
// this to notice an unterminated buffer.
size_t WStrNLen(LPCWSTR s, size_t max) {
  if (s == nullptr) return 0;
  size_t n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

WCHAR WCharUpper(WCHAR c) {
  if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 32);
  // Latin-1 supplement, except the division sign and y-diaeresis.
  if (c >= 0xe0 && c <= 0xfe && c != 0xf7) return static_cast<WCHAR>(c - 32);
  if (c == 0xff) return 0x178;
  // Full-width Latin letters.
  if (c >= 0xff41 && c <= 0xff5a) return static_cast<WCHAR>(c - 32);
  // Latin Extended-A: the letters of the Central European, Baltic and
  // Turkish code pages, and 1252's S/Z with caron and the OE ligature.
  // Each pair is upper then lower: upper on even codes in three runs, on odd
  // codes in two.
  if ((c >= 0x100 && c <= 0x12f) || (c >= 0x132 && c <= 0x137) || (c >= 0x14a && c <= 0x177))
    return (c & 1) ? static_cast<WCHAR>(c - 1) : c;
  // Here the upper letter is the odd one: 0x17e gives 0x17d. The codes 0x130, 0x131, 0x138, 0x149
  // and 0x17f have no neighbour as partner, lie outside all five runs and come back unchanged.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
    return (c & 1) ? c : static_cast<WCHAR>(c - 1);
  if (c == 0x1a1 || c == 0x1b0) return static_cast<WCHAR>(c - 1);  // Vietnamese O/U horn
  // Greek and Cyrillic basic blocks, with the accented Greek letters.
  if (c >= 0x3b1 && c <= 0x3cb && c != 0x3c2) return static_cast<WCHAR>(c - 32);
  // Accented Greek letters break the distance of 32: 0x3ad - 37 is 0x388, and 0x3cd - 63 is 0x38e.
  // Final sigma, 0x3c2, is skipped above because 0x3a2 is not a letter.
  if (c == 0x3ac) return 0x386;
  if (c >= 0x3ad && c <= 0x3af) return static_cast<WCHAR>(c - 37);
  if (c == 0x3cc) return 0x38c;
  if (c == 0x3cd || c == 0x3ce) return static_cast<WCHAR>(c - 63);
  if (c >= 0x430 && c <= 0x44f) return static_cast<WCHAR>(c - 32);
  if (c >= 0x450 && c <= 0x45f) return static_cast<WCHAR>(c - 80);
  if (c == 0x491) return 0x490;
  return c;
}

// Mirrors WCharUpper range by range. A pair added to one must be added to the other, or
// comparisons and upper-casing disagree about it.
WCHAR WCharLower(WCHAR c) {
  if (c >= u'A' && c <= u'Z') return static_cast<WCHAR>(c + 32);
  if (c >= 0xc0 && c <= 0xde && c != 0xd7) return static_cast<WCHAR>(c + 32);
  if (c == 0x178) return 0xff;
  if (c >= 0xff21 && c <= 0xff3a) return static_cast<WCHAR>(c + 32);
  if ((c >= 0x100 && c <= 0x12f) || (c >= 0x132 && c <= 0x137) || (c >= 0x14a && c <= 0x177))
    return (c & 1) ? c : static_cast<WCHAR>(c + 1);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
    return (c & 1) ? static_cast<WCHAR>(c + 1) : c;
  if (c == 0x1a0 || c == 0x1af) return static_cast<WCHAR>(c + 1);
  if (c >= 0x391 && c <= 0x3ab && c != 0x3a2) return static_cast<WCHAR>(c + 32);
  if (c == 0x386) return 0x3ac;
  if (c >= 0x388 && c <= 0x38a) return static_cast<WCHAR>(c + 37);
  if (c == 0x38c) return 0x3cc;
  if (c == 0x38e || c == 0x38f) return static_cast<WCHAR>(c + 63);
  if (c >= 0x410 && c <= 0x42f) return static_cast<WCHAR>(c + 32);
  if (c >= 0x400 && c <= 0x40f) return static_cast<WCHAR>(c + 80);
  if (c == 0x490) return 0x491;
  return c;
}

int WStrCmp(LPCWSTR a, LPCWSTR b) {
  if (a == nullptr) a = u"";
  if (b == nullptr) b = u"";
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  // The difference of the first unequal units, or zero when both strings ended together. The order
  // is by code unit, so surrogate pairs sort before 0xe000 and above.
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int WStrNCmp(LPCWSTR a, LPCWSTR b, size_t n) {
  if (a == nullptr) a = u"";
  if (b == nullptr) b = u"";
  for (size_t i = 0; i < n; ++i) {
    // Testing only a[i] for the end is enough: if just one string ends here, the units differ
    // already.
    if (a[i] != b[i] || a[i] == 0) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  }
  return 0;
}

int WStrNICmp(LPCWSTR a, LPCWSTR b, size_t n) {
  if (a == nullptr) a = u"";
  if (b == nullptr) b = u"";
  for (size_t i = 0; i < n; ++i) {
    int ca = WCharLower(a[i]);
    int cb = WCharLower(b[i]);
    // The result compares lower-case forms, so letters sort after '_' (0x5f) whichever case they
    // were given in.
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

// The limit is never the reason to stop; the terminator is.
int WStrICmp(LPCWSTR a, LPCWSTR b) { return WStrNICmp(a, b, SIZE_MAX); }

// Works on views, so embedded zeros compare like other units. Case mapping is one unit to one
// unit, which is why unequal lengths settle the answer.
bool WStrIEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && WCharLower(a[i]) != WCharLower(b[i])) return false;
  }
  return true;
}

bool WStrCopy(LPWSTR dst, size_t cap, std::u16string_view src) {
  // Without room for a terminator nothing is written, and only an empty src with a non-null dst
  // counts as copied.
  if (dst == nullptr || cap == 0) return src.empty() && dst != nullptr;
  // One unit is kept for the terminator: "hello" into a cap of 4 gives "hel" and false. memmove
  // lets src overlap dst.
  size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  if (n > 0) std::memmove(dst, src.data(), n * sizeof(WCHAR));
  dst[n] = 0;
  return n == src.size();
}

bool WStrCopy(LPWSTR dst, size_t cap, LPCWSTR src) {
  return WStrCopy(dst, cap, std::u16string_view(src ? src : u""));
}

bool WStrCat(LPWSTR dst, size_t cap, LPCWSTR src) {
  if (dst == nullptr) return false;
  size_t have = WStrNLen(dst, cap);
  if (have == cap) return false;  // unterminated within cap
  size_t add = WStrLen(src);
  // Checked before any write, so a refusal leaves dst as it was: "ab" plus "cd" needs a cap of 5.
  if (have + add + 1 > cap) return false;
  if (add > 0) std::memcpy(dst + have, src, add * sizeof(WCHAR));  // src may be null
  dst[have + add] = 0;
  return true;
}

namespace {

bool IsWSpace(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Skips blanks, takes one optional sign, then reads digits up to the first other character. Null
// or text without digits gives 0; values out of range are clamped to lo or hi.
long long ParseDecimal(LPCWSTR s, long long lo, long long hi) {
  if (s == nullptr) return 0;
  while (IsWSpace(*s)) ++s;
  bool neg = false;
  if (*s == u'-' || *s == u'+') {
    neg = *s == u'-';
    ++s;
  }
  long long v = 0;
  while (*s >= u'0' && *s <= u'9') {
    v = v * 10 + (*s - u'0');
    // Stops at hi + 1, not hi, so that INT_MIN stays reachable: "-99999999999" sticks at
    // 2147483648 and negates to -2147483648.
    if (v > hi + 1) v = hi + 1;  // keep within range while scanning
    ++s;
  }
  if (neg) v = -v;
  if (v > hi) v = hi;
  if (v < lo) v = lo;
  return v;
}

}  // namespace

int _wtoi(LPCWSTR s) { return static_cast<int>(ParseDecimal(s, INT_MIN, INT_MAX)); }

// Clamps to 32 bits although long is wider on 64-bit Linux, matching LONG.
long _wtol(LPCWSTR s) { return static_cast<long>(ParseDecimal(s, INT_MIN, INT_MAX)); }

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input: a sequence never yields more units than it has bytes, four bytes giving
  // two units at most.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xfffd;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xe0) == 0xc0) {
      len = 2;
    } else if ((c & 0xf0) == 0xe0) {
      len = 3;
    } else if ((c & 0xf8) == 0xf0) {
      len = 4;
    } else {
      len = 0;
    }
    if (len > 1) {
      if (i + len > s.size()) {
        len = 0;
      } else {
        // Strips the length marker from the lead byte: the mask is 0x1f, 0x0f or 0x07 for 2, 3 or
        // 4 bytes.
        char32_t v = c & (0x7f >> len);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
          unsigned char cc = static_cast<unsigned char>(s[i + k]);
          if ((cc & 0xc0) != 0x80) {
            ok = false;
            break;
          }
          v = (v << 6) | (cc & 0x3f);
        }
        // Smallest code point for each length. It rejects overlong forms: C0 80 decodes to 0,
        // below 0x80. Surrogates and values above 0x10ffff are refused as well.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || v < kMin[len] || v > 0x10ffff || (v >= 0xd800 && v < 0xe000)) {
          len = 0;
        } else {
          cp = v;
        }
      }
    }
    // Bad input advances by one byte only, so a valid character right after a broken lead byte is
    // still decoded. A sequence cut off after E2 82 gives two U+FFFD.
    if (len == 0) {
      cp = 0xfffd;
      len = 1;
    }
    if (cp >= 0x10000) {
      // For U+1F600 the remainder is 0xf600: the top ten bits give 0xd83d, the low ten 0xde00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A high surrogate counts only with a low one right after it; the pair is consumed together.
    // Any other surrogate becomes U+FFFD, so the output is valid UTF-8.
    if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < s.size() && s[i + 1] >= 0xdc00 &&
        s[i + 1] < 0xe000) {
      cp = 0x10000 + ((cp - 0xd800) << 10) + (s[i + 1] - 0xdc00);
      ++i;
    } else if (cp >= 0xd800 && cp < 0xe000) {
      cp = 0xfffd;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
      out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
  }
  return out;
}

namespace {

// Output sink that counts what it could not write.
struct Sink {
  LPWSTR dst;
  size_t cap;
  size_t n = 0;
  bool cut = false;
  void Put(WCHAR c) {
    // Holds back one place for the terminator that WFormat writes at n. Once full, n stays put, so
    // the output is an unbroken prefix.
    if (n + 1 < cap) {
      dst[n++] = c;
    } else {
      cut = true;
    }
  }
};

void PutPadded(Sink& sink, std::u16string_view body, int width, bool left, WCHAR pad) {
  // The sign counts towards the width: "-7" with width 5 and zero padding becomes "-0007".
  int fill = width > static_cast<int>(body.size()) ? width - static_cast<int>(body.size()) : 0;
  if (!left) {
    // Zero padding goes after a sign.
    size_t start = 0;
    if (pad == u'0' && !body.empty() && (body[0] == u'-' || body[0] == u'+')) {
      sink.Put(body[0]);
      start = 1;
    }
    for (int i = 0; i < fill; ++i) sink.Put(pad);
    for (size_t i = start; i < body.size(); ++i) sink.Put(body[i]);
  } else {
    for (WCHAR c : body) sink.Put(c);
    for (int i = 0; i < fill; ++i) sink.Put(u' ');
  }
}

std::u16string FormatUnsigned(unsigned long long v, unsigned base, bool upper, int precision) {
  std::u16string digits;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Runs at least once, so zero prints as "0" even with precision 0. Digits come lowest first and
  // are therefore inserted at the front.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(set[v % base]));
    v /= base;
  } while (v != 0);
  while (precision > 0 && static_cast<int>(digits.size()) < precision)
    digits.insert(digits.begin(), u'0');
  return digits;
}

}  // namespace

// Returns the length without the terminator, or -1 when the text was cut or there is no buffer.
// Argument types must match the conversions, since nothing checks them.
int WFormat(LPWSTR dst, size_t cap, LPCWSTR fmt, ...) {
  if (dst == nullptr || cap == 0) return -1;
  Sink sink{dst, cap};
  va_list ap;
  va_start(ap, fmt);
  for (LPCWSTR p = fmt ? fmt : u""; *p != 0; ++p) {
    if (*p != u'%') {
      sink.Put(*p);
      continue;
    }
    ++p;
    bool left = false;
    WCHAR pad = u' ';
    while (*p == u'-' || *p == u'0') {
      if (*p == u'-') left = true;
      if (*p == u'0') pad = u'0';
      ++p;
    }
    // Left alignment overrides zero padding in either flag order, since trailing zeros would
    // change the number.
    if (left) pad = u' ';
    // Formats may come from resource texts: widths saturate instead of
    // overflowing.
    constexpr int kMaxWidth = 100000;
    int width = 0;
    // The limit is tested before each digit, so the value stays at or below 999999; further digits
    // are still consumed.
    for (; *p >= u'0' && *p <= u'9'; ++p)
      if (width < kMaxWidth) width = width * 10 + (*p - u'0');
    int precision = -1;
    if (*p == u'.') {
      ++p;
      precision = 0;
      for (; *p >= u'0' && *p <= u'9'; ++p)
        if (precision < kMaxWidth) precision = precision * 10 + (*p - u'0');
    }
    int longs = 0;
    bool narrow = false;
    while (*p == u'l' || *p == u'h') {
      if (*p == u'l') ++longs;
      if (*p == u'h') narrow = true;
      ++p;
    }
    // "l" is 32-bit as LONG and ULONG are; only "ll" takes 64 bits.
    switch (*p) {
      case u'd':
      case u'i': {
        // Negating in unsigned arithmetic keeps the most negative long long defined, where -v
        // would overflow.
        long long v = longs >= 2 ? va_arg(ap, long long) : va_arg(ap, int);
        std::u16string body = FormatUnsigned(
            v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v),
            10, false, precision);
        if (v < 0) body.insert(body.begin(), u'-');
        // An explicit precision switches zero padding off: "%05.3d" of 7 gives two spaces and
        // "007".
        PutPadded(sink, body, width, left, precision >= 0 ? u' ' : pad);
        break;
      }
      case u'u':
      case u'x':
      case u'X': {
        unsigned long long v =
            longs >= 2 ? va_arg(ap, unsigned long long) : va_arg(ap, unsigned int);
        std::u16string body = FormatUnsigned(v, *p == u'u' ? 10 : 16, *p == u'X', precision);
        PutPadded(sink, body, width, left, precision >= 0 ? u' ' : pad);
        break;
      }
      case u'c': {
        // A char16_t argument is promoted to int when passed through the ellipsis, so it is
        // fetched as int.
        WCHAR c = static_cast<WCHAR>(va_arg(ap, int));
        PutPadded(sink, std::u16string_view(&c, 1), width, left, u' ');
        break;
      }
      case u's':
      case u'S': {
        std::u16string body;
        if (narrow || *p == u'S') {
          const char* s = va_arg(ap, const char*);
          if (s == nullptr) s = "(null)";
          // Each byte becomes one unit with no UTF-8 decoding; the unsigned cast keeps bytes from
          // 0x80 up from being sign-extended.
          for (; *s != 0; ++s) body.push_back(static_cast<unsigned char>(*s));
        } else {
          LPCWSTR s = va_arg(ap, LPCWSTR);
          body = s ? s : u"(null)";
        }
        // The cut comes after the whole string was read, so a precision does not make an
        // unterminated argument acceptable.
        if (precision >= 0 && static_cast<int>(body.size()) > precision) body.resize(precision);
        PutPadded(sink, body, width, left, u' ');
        break;
      }
      case u'%':
        sink.Put(u'%');
        break;
      case 0:
        // Stepping back lets the loop's own increment land on the terminator instead of beyond it.
        --p;  // stray '%' at the end
        break;
      default:
        // An unknown conversion is echoed without its flags and width and takes no argument, so
        // later conversions keep theirs.
        sink.Put(u'%');
        sink.Put(*p);
        break;
    }
  }
  va_end(ap);
  dst[sink.n] = 0;
  return sink.cut ? -1 : static_cast<int>(sink.n);
}
