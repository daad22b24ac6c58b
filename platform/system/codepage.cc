#include "platform/system/codepage.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/last_error.h"

namespace platform {
namespace {

constexpr uint16_t kNoBytes = 0xFFFF;  // a UTF-16 unit without a byte form
constexpr char16_t kReplacement = 0xFFFD;

// One code page: the decoding of single bytes and byte pairs and the
// encoding of every UTF-16 unit. Immutable once built.
struct CodePage {
  UINT id = 0;
  bool utf8 = false;
  bool dbcs = false;
  std::array<bool, 256> lead{};
  std::array<bool, 256> trail{};
  std::array<char16_t, 256> single{};
  std::vector<char16_t> pairs;   // [lead << 8 | trail], 0 = undefined; dbcs only
  std::vector<uint16_t> encode;  // [unit] -> byte, or lead << 8 | trail
  char16_t wide_default = u'?';  // what an undecodable byte sequence becomes
};

// 1252 bytes 0x80-0x9F; the five bytes the page leaves undefined keep their
// own value as a C1 control, as the system's table does.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Code pages whose tables come from the C library's converters.
struct IconvSource {
  UINT id;
  const char* name;
};
constexpr IconvSource kIconvPages[] = {
    {932, "CP932"},   {437, "CP437"},   {850, "CP850"},   {1250, "CP1250"},
    {1251, "CP1251"}, {1253, "CP1253"}, {1254, "CP1254"}, {1257, "CP1257"},
};

bool IsKnownPage(UINT id) {
  if (id == 1252 || id == CP_UTF8) return true;
  for (const auto& src : kIconvPages)
    if (src.id == id) return true;
  return false;
}

// Decodes one character of bytes through cd; 0 unless the bytes are exactly
// one UTF-16 unit.
char16_t IconvOne(iconv_t cd, const unsigned char* bytes, size_t n) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2];
  std::memcpy(in, bytes, n);
  unsigned char out[8];
  char* in_p = in;
  size_t in_left = n;
  char* out_p = reinterpret_cast<char*>(out);
  size_t out_left = sizeof(out);
  if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1) || in_left != 0)
    return 0;
  if (sizeof(out) - out_left != 2) return 0;
  return static_cast<char16_t>(out[0] | (out[1] << 8));
}

void AddEncodeRow(CodePage& cp, unsigned lead) {
  for (unsigned t = 0; t < 256; ++t) {
    if (!cp.trail[t]) continue;
    uint16_t code = static_cast<uint16_t>(lead << 8 | t);
    char16_t u = cp.pairs[code];
    if (u != 0 && cp.encode[u] == kNoBytes) cp.encode[u] = code;
  }
}

void BuildEncoder(CodePage& cp) {
  cp.encode.assign(0x10000, kNoBytes);
  for (unsigned b = 0; b < 256; ++b)
    if (!cp.lead[b] && cp.encode[cp.single[b]] == kNoBytes) cp.encode[cp.single[b]] = b;
  if (!cp.dbcs) return;
  // Characters with several forms take the lowest, except that the 0xED and
  // 0xEE rows (a duplicate of the 0xFA-0xFC rows) come last.
  for (unsigned lead = 0; lead < 256; ++lead)
    if (cp.lead[lead] && lead != 0xED && lead != 0xEE) AddEncodeRow(cp, lead);
  AddEncodeRow(cp, 0xED);
  AddEncodeRow(cp, 0xEE);
}

std::unique_ptr<CodePage> Build1252() {
  auto cp = std::make_unique<CodePage>();
  cp->id = 1252;
  for (unsigned b = 0; b < 256; ++b)
    cp->single[b] = (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : static_cast<char16_t>(b);
  BuildEncoder(*cp);
  return cp;
}

std::unique_ptr<CodePage> BuildFromIconv(const IconvSource& src) {
  iconv_t cd = iconv_open("UTF-16LE", src.name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto cp = std::make_unique<CodePage>();
  cp->id = src.id;
  if (src.id == 932) {
    cp->dbcs = true;
    cp->wide_default = 0x30FB;
    for (unsigned b = 0x81; b <= 0x9F; ++b) cp->lead[b] = true;
    for (unsigned b = 0xE0; b <= 0xFC; ++b) cp->lead[b] = true;
    for (unsigned b = 0x40; b <= 0xFC; ++b) cp->trail[b] = b != 0x7F;
  }
  for (unsigned b = 0; b < 256; ++b) {
    unsigned char byte = static_cast<unsigned char>(b);
    char16_t u = b < 0x80 ? static_cast<char16_t>(b) : IconvOne(cd, &byte, 1);
    // Bytes the page leaves undefined keep their own value.
    cp->single[b] = u != 0 ? u : static_cast<char16_t>(b);
  }
  if (src.id == 932) {
    // Single bytes outside JIS that the system maps into the private area.
    cp->single[0xA0] = 0xF8F0;
    cp->single[0xFD] = 0xF8F1;
    cp->single[0xFE] = 0xF8F2;
    cp->single[0xFF] = 0xF8F3;
  }
  if (cp->dbcs) {
    cp->pairs.assign(0x10000, 0);
    for (unsigned lead = 0; lead < 256; ++lead) {
      if (!cp->lead[lead]) continue;
      for (unsigned t = 0; t < 256; ++t) {
        if (!cp->trail[t]) continue;
        unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(t)};
        cp->pairs[lead << 8 | t] = IconvOne(cd, pair, 2);
      }
    }
  }
  iconv_close(cd);
  BuildEncoder(*cp);
  return cp;
}

// The table of a code page (after CP_ACP etc. were resolved), or null.
const CodePage* FindPage(UINT id) {
  struct Cache {
    std::mutex mu;
    std::map<UINT, std::unique_ptr<CodePage>> pages;  // null: cannot be built
  };
  static Cache* cache = new Cache();  // tables stay valid until exit
  // Nearly every call asks for the machine's ANSI page: the last table found
  // answers without the lock. Tables never change or go once built.
  static std::atomic<const CodePage*> last{nullptr};
  if (const CodePage* hit = last.load(std::memory_order_acquire); hit != nullptr && hit->id == id)
    return hit;
  std::lock_guard<std::mutex> lock(cache->mu);
  auto it = cache->pages.find(id);
  if (it != cache->pages.end()) {
    if (it->second != nullptr) last.store(it->second.get(), std::memory_order_release);
    return it->second.get();
  }
  std::unique_ptr<CodePage> page;
  if (id == 1252) {
    page = Build1252();
  } else if (id == CP_UTF8) {
    page = std::make_unique<CodePage>();
    page->id = CP_UTF8;
    page->utf8 = true;
    page->wide_default = kReplacement;
  } else {
    for (const auto& src : kIconvPages)
      if (src.id == id) page = BuildFromIconv(src);
  }
  const CodePage* built = (cache->pages[id] = std::move(page)).get();
  if (built != nullptr) last.store(built, std::memory_order_release);
  return built;
}

UINT ResolveCodePage(UINT code_page) {
  if (code_page == CP_ACP || code_page == CP_THREAD_ACP) return GetACP();
  if (code_page == CP_OEMCP) return GetOEMCP();
  return code_page;
}

// Length of a UTF-8 sequence starting with b0 and the allowed range of its
// second byte; 0 for a byte that cannot start one.
int Utf8Lead(unsigned char b0, unsigned char& lo, unsigned char& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) return 2;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
    return 4;
  }
  return 0;
}

// Decodes n bytes of s onto out, stopping before a character that would
// take out past limit units. Sets invalid when a sequence was undecodable.
void Decode(const CodePage& cp, const unsigned char* s, size_t n, size_t limit, std::u16string& out,
            bool& invalid) {
  size_t i = 0;
  while (i < n) {
    char16_t units[2];
    size_t count = 1;
    size_t used = 1;
    unsigned char b = s[i];
    if (cp.utf8) {
      unsigned char lo, hi;
      int len = b < 0x80 ? 1 : Utf8Lead(b, lo, hi);
      if (len == 1) {
        units[0] = b;
      } else if (len == 0) {
        units[0] = kReplacement;
        invalid = true;
      } else {
        char32_t c = b & (0x7F >> len);
        bool ok = true;
        while (used < static_cast<size_t>(len)) {
          if (i + used >= n) {
            ok = false;
            break;
          }
          unsigned char next = s[i + used];
          unsigned char min = used == 1 ? lo : 0x80;
          unsigned char max = used == 1 ? hi : 0xBF;
          if (next < min || next > max) {
            ok = false;
            break;
          }
          c = (c << 6) | (next & 0x3F);
          ++used;
        }
        if (!ok) {
          units[0] = kReplacement;  // one for the whole bad prefix
          invalid = true;
        } else if (c >= 0x10000) {
          c -= 0x10000;
          units[0] = static_cast<char16_t>(0xD800 + (c >> 10));
          units[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
          count = 2;
        } else {
          units[0] = static_cast<char16_t>(c);
        }
      }
    } else if (cp.dbcs && cp.lead[b]) {
      // A byte that cannot be a trail byte is read again on its own.
      char16_t u = 0;
      if (i + 1 < n && cp.trail[s[i + 1]]) {
        used = 2;
        u = cp.pairs[b << 8 | s[i + 1]];
      }
      if (u == 0) {
        u = cp.wide_default;
        invalid = true;
      }
      units[0] = u;
    } else {
      units[0] = cp.single[b];
    }
    if (out.size() + count > limit) return;
    out.append(units, count);
    i += used;
  }
}

// Encodes n units of src onto out, stopping before a character that would
// take out past limit bytes. Sets used_default when def stood in for a
// character, invalid when UTF-16 was malformed (UTF-8 only).
void Encode(const CodePage& cp, const char16_t* s, size_t n, std::string_view def, size_t limit,
            std::string& out, bool& used_default, bool& invalid) {
  for (size_t i = 0; i < n;) {
    char bytes[4];
    size_t count = 0;
    size_t used = 1;
    char16_t u = s[i];
    if (cp.utf8) {
      char32_t c = u;
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        used = 2;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        c = kReplacement;
        invalid = true;
      }
      if (c < 0x80) {
        bytes[count++] = static_cast<char>(c);
      } else if (c < 0x800) {
        bytes[count++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        bytes[count++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        bytes[count++] = static_cast<char>(0xF0 | (c >> 18));
        bytes[count++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (c & 0x3F));
      }
    } else {
      uint16_t code = cp.encode[u];
      if (code == kNoBytes) {
        std::memcpy(bytes, def.data(), def.size());
        count = def.size();
        used_default = true;
      } else if (code > 0xFF) {
        bytes[count++] = static_cast<char>(code >> 8);
        bytes[count++] = static_cast<char>(code & 0xFF);
      } else {
        bytes[count++] = static_cast<char>(code);
      }
    }
    if (out.size() + count > limit) return;
    out.append(bytes, count);
    i += used;
  }
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace
}  // namespace platform

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int cb, LPWSTR dst, int cch) {
  using platform::Fail;
  if (src == nullptr || cb == 0 || cb < -1 || cch < 0 || (dst == nullptr && cch != 0) ||
      (cch != 0 && static_cast<const void*>(dst) == static_cast<const void*>(src)))
    return Fail(ERROR_INVALID_PARAMETER);
  const platform::CodePage* cp = platform::FindPage(platform::ResolveCodePage(code_page));
  if (cp == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  DWORD allowed = cp->utf8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_ERR_INVALID_CHARS);
  if ((flags & ~allowed) != 0) return Fail(ERROR_INVALID_FLAGS);

  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  size_t n = cb == -1 ? std::strlen(src) + 1 : static_cast<size_t>(cb);
  std::u16string out;
  bool invalid = false;
  platform::Decode(*cp, bytes, n, SIZE_MAX, out, invalid);
  if (invalid && (flags & MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (out.size() > INT_MAX) return Fail(ERROR_INVALID_PARAMETER);
  if (cch == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cch)) {
    // Windows leaves the part that fits in the buffer; callers that cut
    // texts on purpose rely on it.
    std::u16string part;
    platform::Decode(*cp, bytes, n, static_cast<size_t>(cch), part, invalid);
    std::memcpy(dst, part.data(), part.size() * sizeof(WCHAR));
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(dst, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int cch, LPSTR dst, int cb,
                        LPCSTR default_char, BOOL* used_default) {
  using platform::Fail;
  if (src == nullptr || cch == 0 || cch < -1 || cb < 0 || (dst == nullptr && cb != 0) ||
      (cb != 0 && static_cast<const void*>(dst) == static_cast<const void*>(src)))
    return Fail(ERROR_INVALID_PARAMETER);
  const platform::CodePage* cp = platform::FindPage(platform::ResolveCodePage(code_page));
  if (cp == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (cp->utf8 && (default_char != nullptr || used_default != nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  DWORD allowed = cp->utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  if ((flags & ~allowed) != 0) return Fail(ERROR_INVALID_FLAGS);

  char def_bytes[2] = {'?', 0};
  std::string_view def(def_bytes, 1);
  if (default_char != nullptr) {
    def_bytes[0] = default_char[0];
    auto first = static_cast<unsigned char>(default_char[0]);
    // A lead byte takes its trail byte along; a lone lead byte is no
    // character and is not used.
    if (cp->dbcs && cp->lead[first]) {
      if (default_char[1] != 0 && cp->trail[static_cast<unsigned char>(default_char[1])]) {
        def_bytes[1] = default_char[1];
        def = std::string_view(def_bytes, 2);
      } else {
        def_bytes[0] = '?';
      }
    }
  }

  size_t n = cch == -1 ? std::u16string_view(src).size() + 1 : static_cast<size_t>(cch);
  std::string out;
  bool defaulted = false;
  bool invalid = false;
  platform::Encode(*cp, src, n, def, SIZE_MAX, out, defaulted, invalid);
  if (used_default != nullptr) *used_default = defaulted ? TRUE : FALSE;
  if (invalid && (flags & WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (out.size() > INT_MAX) return Fail(ERROR_INVALID_PARAMETER);
  if (cb == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cb)) {
    std::string part;
    platform::Encode(*cp, src, n, def, static_cast<size_t>(cb), part, defaulted, invalid);
    std::memcpy(dst, part.data(), part.size());
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}

BOOL IsDBCSLeadByteEx(UINT code_page, BYTE b) {
  UINT id = platform::ResolveCodePage(code_page);
  switch (id) {
    case 932:
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
      return b >= 0x81 && b <= 0xFE;
    default:
      if (!platform::IsKnownPage(id)) SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL IsDBCSLeadByte(BYTE b) { return IsDBCSLeadByteEx(CP_ACP, b); }

LPSTR CharNextExA(WORD code_page, LPCSTR p, DWORD /*flags*/) {
  if (p == nullptr) return nullptr;
  if (*p == 0) return const_cast<LPSTR>(p);
  if (IsDBCSLeadByteEx(code_page, static_cast<BYTE>(*p)) && p[1] != 0)
    return const_cast<LPSTR>(p + 2);
  return const_cast<LPSTR>(p + 1);
}

LPSTR CharNextA(LPCSTR p) { return CharNextExA(CP_ACP, p, 0); }

NTSTATUS RtlMultiByteToUnicodeN(WCHAR* dst, ULONG max_bytes, ULONG* out_bytes, const CHAR* src,
                                ULONG src_bytes) {
  if (out_bytes != nullptr) *out_bytes = 0;
  if ((src == nullptr && src_bytes != 0) || (dst == nullptr && max_bytes >= sizeof(WCHAR)))
    return STATUS_INVALID_PARAMETER;
  const platform::CodePage* cp = platform::FindPage(GetACP());
  if (cp == nullptr) return STATUS_INVALID_PARAMETER;
  std::u16string out;
  bool invalid = false;
  platform::Decode(*cp, reinterpret_cast<const unsigned char*>(src), src_bytes,
                   max_bytes / sizeof(WCHAR), out, invalid);
  if (!out.empty()) std::memcpy(dst, out.data(), out.size() * sizeof(WCHAR));
  if (out_bytes != nullptr) *out_bytes = static_cast<ULONG>(out.size() * sizeof(WCHAR));
  return STATUS_SUCCESS;
}

NTSTATUS RtlUnicodeToMultiByteN(CHAR* dst, ULONG max_bytes, ULONG* out_bytes, const WCHAR* src,
                                ULONG src_bytes) {
  if (out_bytes != nullptr) *out_bytes = 0;
  if ((src == nullptr && src_bytes >= sizeof(WCHAR)) || (dst == nullptr && max_bytes != 0))
    return STATUS_INVALID_PARAMETER;
  const platform::CodePage* cp = platform::FindPage(GetACP());
  if (cp == nullptr) return STATUS_INVALID_PARAMETER;
  std::string out;
  bool defaulted = false;
  bool invalid = false;
  platform::Encode(*cp, src, src_bytes / sizeof(WCHAR), std::string_view("?", 1), max_bytes, out,
                   defaulted, invalid);
  if (!out.empty()) std::memcpy(dst, out.data(), out.size());
  if (out_bytes != nullptr) *out_bytes = static_cast<ULONG>(out.size());
  return STATUS_SUCCESS;
}
