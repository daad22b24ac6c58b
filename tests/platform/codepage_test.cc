/*
 * Converts text between bytes and UTF-16 through the platform's code-page functions and compares
 * the results, error codes and buffer contents with fixed tables. The fixture's two helpers ask
 * for the size first and then fill a buffer of exactly that size, so tests that use them also show
 * that both passes agree. Tests of lengths, small buffers, flags and malformed input call the
 * functions directly, and clear the last error first so that a stale code cannot satisfy a check.
 * Tests that override the AnsiCodePage fact change what CP_ACP means for the calls after it, so
 * their order matters.
 */
#include "platform/system/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/files/machine.h"
#include "tests/support/test_root.h"

namespace {

class CodePage : public ::testing::Test {
 protected:
  // Converts through the size query and a buffer of exactly that size.
  static std::u16string ToWide(UINT cp, std::string_view bytes, DWORD flags = 0) {
    // The explicit length lets NUL bytes inside the input be converted and keeps a terminator out
    // of the count. Empty input cannot go through here: a zero length is an error, not an empty
    // result.
    int n =
        MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // EXPECT and a marker string, because ASSERT cannot be used in a function that returns a
    // value. The marker also keeps a failed count away from the string constructor, where a
    // negative number would become a huge size.
    EXPECT_GT(n, 0) << "error " << GetLastError();
    if (n <= 0) return u"<failed>";
    std::u16string out(n, u'\0');
    EXPECT_EQ(
        MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n),
        n);
    return out;
  }

  // Both optional arguments go to both passes, so the flag the caller sees is the one left by the
  // second. For CP_UTF8 they must stay null, or the call is refused.
  static std::string ToBytes(UINT cp, std::u16string_view text, LPCSTR default_char = nullptr,
                             BOOL* used = nullptr) {
    int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                default_char, used);
    EXPECT_GT(n, 0) << "error " << GetLastError();
    if (n <= 0) return "<failed>";
    std::string out(n, '\0');
    EXPECT_EQ(WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                                  default_char, used),
              n);
    return out;
  }

  tavo_test::TestRoot root_;
};

// Decodes all 256 byte values at once, spot-checks some of them, then encodes the result back. The
// way back shows that no two bytes decode to the same character.
TEST_F(CodePage, Cp1252RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = ToWide(1252, all);
  // The checks below index this string by byte value, so a shorter result must stop the test here.
  ASSERT_EQ(wide.size(), 256u);

  struct Row {
    unsigned char byte;
    char16_t unit;
  };
  // 0x80, 0x8A, 0x99 and 0x9F move to characters far from their byte value. 0x81, 0x8D, 0x8F, 0x90
  // and 0x9D have no character assigned and decode to the control of the same value, which is what
  // lets them survive the round trip.
  const Row rows[] = {
      {0x00, 0x0000}, {0x41, u'A'},   {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
      {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x99, 0x2122},
      {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{r.byte});
    EXPECT_EQ(wide[r.byte], r.unit);
  }

  // Starts as TRUE so that a call that leaves the flag alone fails the check below.
  BOOL used = TRUE;
  EXPECT_EQ(ToBytes(1252, wide, nullptr, &used), all);
  EXPECT_FALSE(used);
}

TEST_F(CodePage, UnrepresentableCharactersBecomeTheDefaultChar) {
  struct Row {
    const char* name;
    UINT cp;
    std::u16string text;
    const char* default_char;
    std::string expected;
    BOOL used;
  };
  // U+0080 has no byte in 1252 because 0x80 is the euro sign there. Substitution goes by UTF-16
  // unit, so the surrogate pair gives two default characters. In 932 the default may be a whole
  // double-byte character, but a lead byte without its trail is replaced by "?".
  const Row rows[] = {
      {"all mappable", 1252, u"abc\u20ac", nullptr, "abc\x80", FALSE},
      {"hiragana in 1252", 1252, u"a\u3042b", nullptr, "a?b", TRUE},
      {"caller's default", 1252, u"a\u3042b", "*", "a*b", TRUE},
      {"C1 control without a glyph", 1252, u"\u0080", nullptr, "?", TRUE},
      {"surrogate pair, one per unit", 1252, u"\U0001F600", nullptr, "??", TRUE},
      {"broken bar not in 932", 932, u"x\u00a6", nullptr, "x?", TRUE},
      {"double-byte default", 932, u"\u00a6", "\x81\x48", "\x81\x48", TRUE},
      {"lone lead byte as default", 932, u"\u00a6", "\x81", "?", TRUE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Neither TRUE nor FALSE, so an untouched flag fails in the rows of both kinds.
    BOOL used = -1;
    EXPECT_EQ(ToBytes(r.cp, r.text, r.default_char, &used), r.expected);
    EXPECT_EQ(used, r.used);
  }
}

TEST_F(CodePage, Cp932KnownTexts) {
  struct Row {
    const char* name;
    std::string bytes;
    std::u16string text;
  };
  // The user-defined row takes both ends of its range: lead bytes 0xF0 to 0xF9 with 188 trail
  // bytes apiece make 1880 characters, so the last one is U+E000 + 1879 = U+E757.
  const Row rows[] = {
      {"kanji, kana, punctuation and half-width katakana",
       "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41\xb6\xc0\xb6\xc5"
       "\x8a\xbf\x8e\x9a",
       u"日本語のテキスト、ｶﾀｶﾅ漢字"},
      {"Mincho face name", "\x96\xbe\x92\xa9", u"明朝"},
      {"half-width Gothic face name", "\xba\xde\xbc\xaf\xb8", u"ｺﾞｼｯｸ"},
      {"ASCII including backslash and tilde", "C:\\a~b", u"C:\\a~b"},
      {"full-width D F G", "\x82\x63\x82\x65\x82\x66", u"ＤＦＧ"},
      {"katakana middle dot is a real character", "\x81\x45", u"\u30fb"},
      {"single bytes outside JIS", "\x80\xa0\xfd\xfe\xff", u"\u0080\uf8f0\uf8f1\uf8f2\uf8f3"},
      {"user-defined area", "\xf0\x40\xf9\xfc", u"\ue000\ue757"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Strict decoding matters here: U+30FB is also what malformed input turns into, so without the
    // flag the middle dot row could pass by substitution.
    EXPECT_EQ(ToWide(932, r.bytes, MB_ERR_INVALID_CHARS), r.text);
    BOOL used = TRUE;
    EXPECT_EQ(ToBytes(932, r.text, nullptr, &used), r.bytes);
    EXPECT_FALSE(used);
  }
}

TEST_F(CodePage, Cp932MalformedInputNeverReadsPastTheEnd) {
  struct Row {
    const char* name;
    std::string buffer;  // what lies in memory
    int cb;              // what the caller lets us read
    std::u16string expected;
  };
  // In the first row the byte after the limit, 0x7B, would complete a valid character, so reading
  // it would show in the result. A lead byte followed by something that cannot be a trail byte is
  // replaced alone and the next byte is decoded by itself, which keeps the NUL and the space. 0x85
  // 0x40 has a valid trail byte but no character, so the pair becomes one replacement.
  const Row rows[] = {
      {"lead byte cut off by the length", "\x93\xfa\x96\x7b", 3, u"日\u30fb"},
      {"lead byte before the terminator", std::string("\x93\xfa\x96\0", 4), 4,
       std::u16string(u"日\u30fb\0", 3)},
      {"lead byte before a non-trail byte", "\x81\x20x", 3, u"\u30fb x"},
      {"undefined pair", "\x85\x40", 2, u"\u30fb"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::u16string out(16, u'#');
    int n = MultiByteToWideChar(932, 0, r.buffer.data(), r.cb, out.data(), 16);
    ASSERT_EQ(n, static_cast<int>(r.expected.size()));
    EXPECT_EQ(out.substr(0, n), r.expected);
    // The same input again in strict mode: what was replaced above now fails the whole call.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, r.buffer.data(), r.cb, out.data(), 16),
              0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  }
}

// Several byte pairs can decode to one character, so decoding cannot settle which pair the encoder
// has to write. These rows fix the choice, one unit at a time.
TEST_F(CodePage, Cp932EncoderPicksTheStandardForm) {
  struct Row {
    char16_t unit;
    std::string bytes;
  };
  // Characters with two or three byte forms.
  const Row rows[] = {
      {0x2160, "\x87\x54"},  // Roman numeral one: the NEC row, not 0xFA4A
      {0x2170, "\xfa\x40"},  // small roman one: 0xFA40, not the 0xEE row
      {0xFFE2, "\x81\xca"},  // not sign: JIS row, not 0xEEF9 or 0xFA54
      {0x7E8A, "\xfa\x5c"},  // IBM extension kanji, not 0xED40
      {0x005C, "\x5c"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << int{r.unit});
    EXPECT_EQ(ToBytes(932, std::u16string(1, r.unit)), r.bytes);
  }
}

TEST_F(CodePage, OtherCodePages) {
  struct Row {
    const char* name;
    UINT cp;
    std::string bytes;
    std::u16string text;
  };
  // The UTF-8 row has sequences of two, three and four bytes; the last becomes a surrogate pair,
  // so 9 bytes give 4 units.
  const Row rows[] = {
      {"Central European S caron", 1250, "\x8a", u"\u0160"},
      {"Central European undefined byte keeps its value", 1250, "\x81", u"\u0081"},
      {"Cyrillic A", 1251, "\xc0\xff", u"\u0410\u044f"},
      {"Greek alpha", 1253, "\xe1", u"\u03b1"},
      {"OEM 850 e acute", 850, "\x82", u"\u00e9"},
      {"OEM 437 box drawing", 437, "\xc9", u"\u2554"},
      {"UTF-8", CP_UTF8, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", u"é€\U0001F600"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ToWide(r.cp, r.bytes), r.text);
    // UTF-8 refuses a used-default pointer, so only the other code pages can report that nothing
    // was substituted.
    if (r.cp == CP_UTF8) {
      EXPECT_EQ(ToBytes(r.cp, r.text), r.bytes);
    } else {
      BOOL used = TRUE;
      EXPECT_EQ(ToBytes(r.cp, r.text, nullptr, &used), r.bytes);
      EXPECT_FALSE(used);
    }
  }
}

TEST_F(CodePage, Utf8MalformedSequences) {
  struct Row {
    const char* name;
    std::string bytes;
    std::u16string expected;
  };
  // The number of U+FFFD depends on how far a sequence was valid. 0xE2 0x82 is a good beginning
  // and counts as one error. 0xA0 may not follow 0xED, nor 0x90 follow 0xF4, and 0xC0 cannot start
  // a sequence, so in those rows every byte is an error of its own.
  const Row rows[] = {
      {"truncated two-byte sequence", "a\xc3", u"a\ufffd"},
      {"truncated three-byte sequence is one error", "\xe2\x82z", u"\ufffdz"},
      {"encoded surrogate", "\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},
      {"overlong slash", "\xc0\xaf", u"\ufffd\ufffd"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
      {"stray continuation byte", "\x80x", u"\ufffdx"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ToWide(CP_UTF8, r.bytes), r.expected);
    SetLastError(0);
    // Only the size is asked for: strict mode must find the error without an output buffer.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, r.bytes.data(),
                                  static_cast<int>(r.bytes.size()), nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  }

  // Spelt out as units because a universal character name cannot denote a surrogate. The array has
  // no terminator, so its length has to be passed.
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  // The literal is split because "b" is a hexadecimal digit and would be taken into the \xbd
  // escape.
  EXPECT_EQ(ToBytes(CP_UTF8, std::u16string_view(lone, 3)),
            "a\xef\xbf\xbd"
            "b");
  SetLastError(0);
  EXPECT_EQ(
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST_F(CodePage, LengthsCountTheTerminatorOnlyWhenAskedTo) {
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 0), 3);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
  // Two double-byte characters and the terminator: 2 + 2 + 1 = 5 bytes.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", -1, nullptr, 0, nullptr, nullptr), 5);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"é", 1, nullptr, 0, nullptr, nullptr), 2);

  char bytes[8];
  std::memset(bytes, '#', sizeof(bytes));
  ASSERT_EQ(WideCharToMultiByte(1252, 0, u"abc", -1, bytes, 8, nullptr, nullptr), 4);
  // The fifth byte must still be the filler: the call had room for 8 and may write only the 4 it
  // reports.
  EXPECT_EQ(std::string(bytes, 5), std::string("abc\0#", 5));
}

TEST_F(CodePage, TooSmallBufferKeepsWholeCharacters) {
  char bytes[4] = {'#', '#', '#', '#'};
  SetLastError(0);
  // Three bytes hold the first character and half of the second. The call fails, yet the first
  // character stays in the buffer and the third byte is untouched.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", 2, bytes, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(bytes, 4), "\x93\xfa##");

  char16_t wide[3] = {u'#', u'#', u'#'};
  SetLastError(0);
  // One unit for "a" and two for the pair make 3, and the room is 2.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xf0\x9f\x98\x80", 5, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(wide, 3), u"a##");  // no half surrogate pair
}

TEST_F(CodePage, BadArgumentsAreRefused) {
  // The lambdas below capture both buffers by reference. The row that converts a buffer onto
  // itself stays within bounds: 4 units of 2 bytes are the 8 bytes of this array.
  char16_t wide[8];
  char bytes[8] = "abc";
  struct Row {
    const char* name;
    std::function<int()> call;
    DWORD error;
  };
  const Row rows[] = {
      {"null source", [&] { return MultiByteToWideChar(1252, 0, nullptr, 3, wide, 8); },
       ERROR_INVALID_PARAMETER},
      {"zero length", [&] { return MultiByteToWideChar(1252, 0, "abc", 0, wide, 8); },
       ERROR_INVALID_PARAMETER},
      {"length below -1", [&] { return MultiByteToWideChar(1252, 0, "abc", -2, wide, 8); },
       ERROR_INVALID_PARAMETER},
      {"negative capacity", [&] { return MultiByteToWideChar(1252, 0, "abc", 3, wide, -1); },
       ERROR_INVALID_PARAMETER},
      {"capacity without buffer",
       [&] { return MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 8); }, ERROR_INVALID_PARAMETER},
      {"buffer is the source",
       [&] { return MultiByteToWideChar(1252, 0, bytes, 3, reinterpret_cast<LPWSTR>(bytes), 4); },
       ERROR_INVALID_PARAMETER},
      {"unknown code page", [&] { return MultiByteToWideChar(12345, 0, "abc", 3, wide, 8); },
       ERROR_INVALID_PARAMETER},
      {"unsupported flag", [&] { return MultiByteToWideChar(1252, 0x2, "abc", 3, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"UTF-8 with MB_PRECOMPOSED",
       [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"UTF-8 with a default char",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, bytes, 8, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"UTF-8 with used-default flag",
       [&] {
         // The presence of the pointer is enough for the refusal; the value is not looked at.
         BOOL used;
         return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, bytes, 8, nullptr, &used);
       },
       ERROR_INVALID_PARAMETER},
      {"WC_ERR_INVALID_CHARS outside UTF-8",
       [&] {
         return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"abc", 3, bytes, 8, nullptr,
                                    nullptr);
       },
       ERROR_INVALID_FLAGS},
      {"wide length below -1",
       [&] { return WideCharToMultiByte(1252, 0, u"abc", -5, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetLastError(0);
    EXPECT_EQ(r.call(), 0);
    EXPECT_EQ(GetLastError(), r.error);
  }
}

TEST_F(CodePage, AnsiAndOemCodePagesFollowTheFacts) {
  EXPECT_EQ(ToWide(CP_ACP, "\x80"), u"\u20ac");
  EXPECT_EQ(ToWide(CP_OEMCP, "\x82"), u"\u00e9");
  EXPECT_FALSE(IsDBCSLeadByte(0x93));

  // An override must act on the very next call, so a code page resolved by an earlier conversion
  // may not be kept. CP_THREAD_ACP follows the same fact.
  platform::test::OverrideFact("AnsiCodePage", u"932");
  EXPECT_EQ(ToWide(CP_ACP, "\x93\xfa"), u"日");
  EXPECT_EQ(ToBytes(CP_THREAD_ACP, u"日"), "\x93\xfa");
  EXPECT_TRUE(IsDBCSLeadByte(0x93));

  platform::test::OverrideFact("AnsiCodePage", u"1251");
  EXPECT_EQ(ToWide(CP_ACP, "\xc0"), u"\u0410");
}

TEST_F(CodePage, LeadByteTables) {
  struct Row {
    UINT cp;
    BYTE byte;
    BOOL lead;
  };
  // The 932 rows stand on both sides of the edges of its two lead-byte ranges, 0x81 to 0x9F and
  // 0xE0 to 0xFC. 0xC3 starts a two-byte sequence in UTF-8, but that does not make it a DBCS lead
  // byte.
  const Row rows[] = {
      {932, 0x40, FALSE},     {932, 0x80, FALSE}, {932, 0x81, TRUE}, {932, 0x9F, TRUE},
      {932, 0xA0, FALSE},     {932, 0xDF, FALSE}, {932, 0xE0, TRUE}, {932, 0xFC, TRUE},
      {932, 0xFD, FALSE},     {936, 0x81, TRUE},  {950, 0xFE, TRUE}, {949, 0xFF, FALSE},
      {CP_UTF8, 0xC3, FALSE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.cp << " byte 0x" << std::hex << int{r.byte});
    EXPECT_EQ(IsDBCSLeadByteEx(r.cp, r.byte), r.lead);
  }
  for (int b = 0; b < 256; ++b) EXPECT_FALSE(IsDBCSLeadByteEx(1252, static_cast<BYTE>(b))) << b;

  // FALSE is also the answer for an ordinary byte; the error code is what tells an unknown code
  // page apart.
  SetLastError(0);
  EXPECT_FALSE(IsDBCSLeadByteEx(12345, 0x81));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(CodePage, CharNextStepsOverDoubleByteCharacters) {
  platform::test::OverrideFact("AnsiCodePage", u"932");
  const char text[] =
      "a\x93\xfa"
      "b\x81";  // ends in a lead byte before the terminator
  const char* p = text;
  std::vector<ptrdiff_t> steps;
  // The final 0x81 must count as one byte. A step of two would jump over the terminator, and this
  // loop would run on past the array.
  while (*p != 0) {
    const char* next = CharNextA(p);
    steps.push_back(next - p);
    p = next;
  }
  EXPECT_EQ(steps, (std::vector<ptrdiff_t>{1, 2, 1, 1}));
  EXPECT_EQ(CharNextA(p), p);
  const char cp1252[] = "\x93\xfa";
  // The code page given here wins over the 932 override, under which these two bytes are one
  // character.
  EXPECT_EQ(CharNextExA(1252, cp1252, 0), cp1252 + 1);
  EXPECT_EQ(CharNextA(nullptr), nullptr);
}

TEST_F(CodePage, RtlConversionsCutAtTheOutputSize) {
  WCHAR wide[8];
  ULONG written = 99;
  const char src[] = "ABCDEFGHIJ";
  // Room for 4 units (the odd byte is not used); the rest is cut, not failed.
  EXPECT_EQ(RtlMultiByteToUnicodeN(wide, 9, &written, src, sizeof(src)), STATUS_SUCCESS);
  // The count is in bytes, not units: 4 units of 2 bytes.
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(std::u16string(wide, 4), u"ABCD");

  platform::test::OverrideFact("AnsiCodePage", u"932");
  char bytes[4] = {'#', '#', '#', '#'};
  const WCHAR text[] = u"日本";
  // 5 bytes of input are 2 units; 3 bytes of output hold one character.
  EXPECT_EQ(RtlUnicodeToMultiByteN(bytes, 3, &written, text, 5), STATUS_SUCCESS);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(std::string(bytes, 4), "\x93\xfa##");
  EXPECT_EQ(RtlMultiByteToUnicodeN(wide, sizeof(wide), &written, "\x93\xfa\x96", 3),
            STATUS_SUCCESS);
  // The count is halved to get units; the lead byte cut off at the end has become one replacement
  // character.
  EXPECT_EQ(std::u16string(wide, written / 2), u"日\u30fb");

  EXPECT_EQ(RtlMultiByteToUnicodeN(nullptr, 8, &written, src, 3), STATUS_INVALID_PARAMETER);
  // A refused call sets the count to 0 and does not leave the 4 of the call before.
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(RtlUnicodeToMultiByteN(bytes, 4, nullptr, nullptr, 2), STATUS_INVALID_PARAMETER);
}

}  // namespace
