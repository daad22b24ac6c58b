/*
 * Pins down the UTF-16 string helpers: lengths, comparison, case mapping, number parsing, bounded
 * copy and append, conversion to and from UTF-8, and WFormat. Most tests run a table of cases
 * through one function, with SCOPED_TRACE naming the row that fails. The tests for bounded writes
 * fill the buffer with '#' first, so a write past the capacity shows up. Null pointers, zero
 * capacities and damaged input are tried on purpose, since the helpers have defined results for
 * them.
 */
#include "platform/base/wstr.h"

#include <climits>
#include <functional>
#include <string>

#include "gtest/gtest.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, so the tables fix its sign but not its size.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(WStr, Lengths) {
  EXPECT_EQ(WStrLen(nullptr), 0u);
  EXPECT_EQ(WStrLen(u""), 0u);
  EXPECT_EQ(WStrLen(u"abc"), 3u);
  EXPECT_EQ(WStrLen(u"\U0001F600"), 2u);  // a surrogate pair counts two
  EXPECT_EQ(WStrNLen(nullptr, 5), 0u);
  EXPECT_EQ(WStrNLen(u"abcdef", 4), 4u);
  EXPECT_EQ(WStrNLen(u"ab", 4), 2u);
  // There is no terminator to find, so the count has to stop at the bound without reading a fourth
  // element.
  const WCHAR unterminated[3] = {u'x', u'y', u'z'};
  EXPECT_EQ(WStrNLen(unterminated, 3), 3u);
}

TEST(WStr, Comparisons) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    size_t n;   // for the bounded forms
    int cmp;    // sign of WStrCmp
    int icmp;   // sign of WStrICmp
    int nicmp;  // sign of WStrNICmp(n)
  };
  // Code order puts B (0x42) before a (0x61), while without case b comes after a, hence -1 and 1.
  // For abc and abd n is 2, so the bounded form does not see the differing third character. A null
  // string compares as an empty one.
  const Case cases[] = {
      {u"abc", u"abc", 3, 0, 0, 0},
      {u"abc", u"ABC", 3, 1, 0, 0},
      {u"abc", u"abd", 2, -1, -1, 0},
      {u"ab", u"abc", 5, -1, -1, -1},
      {u"", u"", 1, 0, 0, 0},
      {u"B", u"a", 1, -1, 1, 1},  // case-blind order differs from the code order
      {u"\u00c9T\u00c9", u"\u00e9t\u00e9", 3, -1, 0, 0},                        // Latin-1
      {u"\u0160\u017d\u0152\u0178", u"\u0161\u017e\u0153\u00ff", 4, -1, 0, 0},  // 1252 extras
      {u"\u0141\u00d3D\u0179", u"\u0142\u00f3d\u017a", 4, -1, 0, 0},            // Polish
      {u"\u0386\u0388\u03a3", u"\u03ac\u03ad\u03c3", 3, -1, 0, 0},              // Greek
      {u"\u0416\u0401\u0490", u"\u0436\u0451\u0491", 3, -1, 0, 0},              // Cyrillic
      {u"\uff21", u"\uff41", 1, -1, 0, 0},                                      // full width
      {u"\u0130", u"i", 1, 1, 1, 1},  // dotted capital I has no simple pair
      {nullptr, u"", 1, 0, 0, 0},
      {nullptr, u"a", 1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << Utf16ToUtf8(c.a ? c.a : u"(null)") << " vs " << Utf16ToUtf8(c.b));
    EXPECT_EQ(Sign(WStrCmp(c.a, c.b)), c.cmp);
    // Swapping the arguments has to flip the sign, or sorting with this function would be
    // inconsistent.
    EXPECT_EQ(Sign(WStrCmp(c.b, c.a)), -c.cmp);
    EXPECT_EQ(Sign(WStrICmp(c.a, c.b)), c.icmp);
    EXPECT_EQ(Sign(WStrNICmp(c.a, c.b, c.n)), c.nicmp);
    // The null rows pass an empty text here, so they say nothing about WStrIEqual with null.
    EXPECT_EQ(WStrIEqual(c.a ? c.a : u"", c.b), c.icmp == 0);
  }
  EXPECT_EQ(WStrNCmp(u"abcX", u"abcY", 3), 0);
  EXPECT_LT(WStrNCmp(u"abcX", u"abcY", 4), 0);
}

TEST(WStr, CaseMappingPairsUp) {
  // Every letter that maps must map back, or case-blind lookups would find a
  // name in one direction only.
  for (uint32_t c = 0; c <= 0xffff; ++c) {
    // The counter is wider than a WCHAR because a 16-bit one would wrap from 0xffff to 0 and the
    // loop would never end.
    WCHAR ch = static_cast<WCHAR>(c);
    WCHAR up = WCharUpper(ch);
    WCHAR low = WCharLower(ch);
    // A mapped letter must come back through the opposite mapping, and the result must not map
    // further: z gives Z, Z gives z again, and Z stays Z.
    if (up != ch) {
      EXPECT_EQ(WCharLower(up), ch) << std::hex << c;
      EXPECT_EQ(WCharUpper(up), up) << std::hex << c;
    }
    if (low != ch) {
      EXPECT_EQ(WCharUpper(low), ch) << std::hex << c;
      EXPECT_EQ(WCharLower(low), low) << std::hex << c;
    }
  }
  EXPECT_EQ(WCharUpper(u'z'), u'Z');
  EXPECT_EQ(WCharUpper(u'\u00ff'), u'\u0178');
  EXPECT_EQ(WCharUpper(u'\u00f7'), u'\u00f7');  // division sign
  // Mapping it to U+03A3 would break the pairing rule above, since that capital goes back to
  // U+03C3 and not to U+03C2.
  EXPECT_EQ(WCharUpper(u'\u03c2'), u'\u03c2');  // final sigma stays
}

TEST(WStr, Wtoi) {
  struct Case {
    const char16_t* in;
    int value;
  };
  // Leading white space is skipped, one sign is taken, and reading stops at the first character
  // that is no digit. So "\t\r\n 5x" gives 5, while "- 5" and "+-5" have no digit right after the
  // sign and give 0. Values out of range stop at the nearest limit: 2147483648 gives INT_MAX.
  const Case cases[] = {
      {u"42", 42},
      {u"  -17", -17},
      {u"+8", 8},
      {u"\t\r\n 5x", 5},
      {u"0042", 42},
      {u"", 0},
      {nullptr, 0},
      {u"abc", 0},
      {u"-", 0},
      {u"- 5", 0},
      {u"+-5", 0},
      {u"2147483647", INT_MAX},
      {u"2147483648", INT_MAX},
      {u"-2147483648", INT_MIN},
      {u"-2147483649", INT_MIN},
      {u"99999999999999999999999999", INT_MAX},
      {u"-99999999999999999999999999", INT_MIN},
      {u"\uff15", 0},  // only ASCII digits count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.in ? c.in : u"(null)"));
    EXPECT_EQ(_wtoi(c.in), c.value);
    EXPECT_EQ(_wtol(c.in), c.value);  // LONG is 32-bit
  }
}

TEST(WStr, BoundedCopy) {
  struct Case {
    const char* name;
    size_t cap;
    const char16_t* src;
    bool whole;
    std::u16string result;
  };
  // The capacity includes the terminator, so abc needs 4. With 3 the copy keeps ab and returns
  // false. With 1 only the terminator fits, which is a whole copy of an empty text but a cut one
  // of abc.
  const Case cases[] = {
      {"fits", 8, u"abc", true, u"abc"},        {"exact", 4, u"abc", true, u"abc"},
      {"cut", 3, u"abc", false, u"ab"},         {"capacity 1", 1, u"abc", false, u""},
      {"capacity 1, empty", 1, u"", true, u""}, {"null source", 4, nullptr, true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buf[10];
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(WStrCopy(buf, c.cap, c.src), c.whole);
    EXPECT_EQ(std::u16string(buf), c.result);
    for (size_t i = c.cap; i < 10; ++i) EXPECT_EQ(buf[i], u'#') << "wrote past capacity at " << i;
  }
  WCHAR buf[2] = {u'#', u'#'};
  // A capacity of 0 leaves no room even for a terminator, so the buffer must stay untouched.
  EXPECT_FALSE(WStrCopy(buf, 0, u"abc"));
  EXPECT_EQ(buf[0], u'#');
  EXPECT_FALSE(WStrCopy(nullptr, 4, u"abc"));
  WCHAR empty[2] = {u'#', u'#'};
  EXPECT_TRUE(WStrCopy(empty, 2, std::u16string_view()));  // a view without data
  EXPECT_EQ(empty[0], 0);
}

TEST(WStr, BoundedAppend) {
  struct Case {
    const char* name;
    size_t cap;
    const char16_t* start;
    const char16_t* add;
    bool ok;
    std::u16string result;  // unchanged when refused
  };
  // Unlike the copy, an append is never cut: ab plus cd needs 5 with the terminator, so a capacity
  // of 4 returns false and leaves ab as it was.
  const Case cases[] = {
      {"fits", 8, u"ab", u"cd", true, u"abcd"},
      {"exact", 5, u"ab", u"cd", true, u"abcd"},
      {"one short", 4, u"ab", u"cd", false, u"ab"},
      {"nothing to add", 3, u"ab", u"", true, u"ab"},
      {"null addition", 3, u"ab", nullptr, true, u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buf[10];
    std::fill(std::begin(buf), std::end(buf), u'#');
    // The append looks for the end of the existing text, so the buffer needs a terminated start.
    ASSERT_TRUE(WStrCopy(buf, c.cap, c.start));
    EXPECT_EQ(WStrCat(buf, c.cap, c.add), c.ok);
    EXPECT_EQ(std::u16string(buf), c.result);
    for (size_t i = c.cap; i < 10; ++i) EXPECT_EQ(buf[i], u'#');
  }
  WCHAR full[3] = {u'a', u'b', u'c'};  // no terminator within the capacity
  // Without a terminator there is no known end to append at, so the call has to refuse and not
  // search past the capacity.
  EXPECT_FALSE(WStrCat(full, 3, u"d"));
  EXPECT_FALSE(WStrCat(nullptr, 3, u"d"));
}

TEST(WStr, Utf8RoundTrips) {
  // The last text sits on the borders between encoded lengths: U+007F takes one byte, U+0080 and
  // U+07FF two, U+0800 and U+FFFF three. The text before it covers both ends of the four-byte
  // range.
  const std::u16string texts[] = {
      u"",
      u"plain ASCII",
      u"caf\u00e9 \u20ac \u65e5\u672c",
      u"\U0001F600 and \U00010000 and \U0010FFFF",
      u"\u007f\u0080\u07ff\u0800\uffff",
  };
  for (const std::u16string& t : texts) {
    SCOPED_TRACE(Utf16ToUtf8(t));
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(t)), t);
  }
  // A round trip would also pass if both directions shared the same mistake, so the exact bytes
  // are fixed here.
  EXPECT_EQ(Utf16ToUtf8(u"\u00e9\U0001F600"), "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(Utf8ToUtf16("\xf0\x9f\x98\x80"), u"\xd83d\xde00");
}

TEST(WStr, InvalidInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  // The number of replacement characters matters: each bad byte gives one, so the cut sequence e2
  // 82 gives two and the encoded surrogate three. The bracket after a lone c3 is valid by itself
  // and must survive.
  const Case cases[] = {
      {"stray continuation", "a\x80z", u"a\ufffdz"},
      {"invalid byte", "\xff", u"\ufffd"},
      {"cut sequence", "a\xe2\x82", u"a\ufffd\ufffd"},
      {"overlong slash", "\xc0\xaf", u"\ufffd\ufffd"},
      {"encoded surrogate", "\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
      {"lead then ASCII", "\xc3(", u"\ufffd("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
  // Lone surrogates in UTF-16 become U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(u"a\xd800z"), "a\xef\xbf\xbdz");
  EXPECT_EQ(Utf16ToUtf8(u"\xdc00"), "\xef\xbf\xbd");
  // A high surrogate at the very end has no next unit to pair with, so the converter must check
  // the length before it looks for one.
  EXPECT_EQ(Utf16ToUtf8(u"\xd800"), "\xef\xbf\xbd");
}

TEST(WFormat, Conversions) {
  using Call = std::function<int(LPWSTR, size_t)>;
  // The arguments differ in number and type from row to row, so each row wraps its own WFormat
  // call and receives only the buffer and its capacity.
  struct Case {
    const char* name;
    Call call;
    std::u16string out;
  };
  const LONG negative_long = -5;
  // This value is above 2147483647, so it prints correctly only if %lu reads it as unsigned.
  const ULONG big_ulong = 4000000000u;
  // A width counts the sign, so %05d turns -42 into -0042. In %-4.2s the precision first cuts xyz
  // to xy, then the width pads it to four. Bytes given to %hs map one to one, so e9 becomes U+00E9
  // and is not read as UTF-8. An unknown conversion is copied as it stands, while a percent at the
  // end is dropped.
  const Case cases[] = {
      {"width", [](LPWSTR b, size_t n) { return WFormat(b, n, u"[%5d]", 42); }, u"[   42]"},
      {"left", [](LPWSTR b, size_t n) { return WFormat(b, n, u"[%-5d]", 42); }, u"[42   ]"},
      {"zero pad after sign", [](LPWSTR b, size_t n) { return WFormat(b, n, u"%05d", -42); },
       u"-0042"},
      {"negative", [](LPWSTR b, size_t n) { return WFormat(b, n, u"%d", INT_MIN); },
       u"-2147483648"},
      {"unsigned", [](LPWSTR b, size_t n) { return WFormat(b, n, u"%u", 4294967295u); },
       u"4294967295"},
      {"hex", [](LPWSTR b, size_t n) { return WFormat(b, n, u"%x %X %08X", 255, 255, 0xbeef); },
       u"ff FF 0000BEEF"},
      {"long is 32 bits",
       [&](LPWSTR b, size_t n) { return WFormat(b, n, u"%ld %lu", negative_long, big_ulong); },
       u"-5 4000000000"},
      {"long long",
       [](LPWSTR b, size_t n) { return WFormat(b, n, u"%lld %llu", -9000000000LL, 1ULL << 63); },
       u"-9000000000 9223372036854775808"},
      {"fixed point", [](LPWSTR b, size_t n) { return WFormat(b, n, u"%ld.%02u", LONG{12}, 5u); },
       u"12.05"},
      {"precision on numbers", [](LPWSTR b, size_t n) { return WFormat(b, n, u"%.3d", 7); },
       u"007"},
      {"wide text", [](LPWSTR b, size_t n) { return WFormat(b, n, u"<%s>", u"wide"); }, u"<wide>"},
      {"8-bit text", [](LPWSTR b, size_t n) { return WFormat(b, n, u"%hs|%S", "ab", "cd"); },
       u"ab|cd"},
      {"8-bit Latin-1", [](LPWSTR b, size_t n) { return WFormat(b, n, u"%hs", "caf\xe9"); },
       u"caf\u00e9"},
      {"text width and precision",
       [](LPWSTR b, size_t n) { return WFormat(b, n, u"[%6s][%-4.2s]", u"abc", u"xyz"); },
       u"[   abc][xy  ]"},
      {"null text",
       [](LPWSTR b, size_t n) { return WFormat(b, n, u"%s", static_cast<LPCWSTR>(nullptr)); },
       u"(null)"},
      {"character", [](LPWSTR b, size_t n) { return WFormat(b, n, u"%c%c", u'Z', u'\u00e9'); },
       u"Z\u00e9"},
      {"percent and unknown", [](LPWSTR b, size_t n) { return WFormat(b, n, u"100%% %q"); },
       u"100% %q"},
      {"stray percent at the end", [](LPWSTR b, size_t n) { return WFormat(b, n, u"a%"); }, u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buf[64];
    // The return value counts the characters written without the terminator.
    EXPECT_EQ(c.call(buf, 64), static_cast<int>(c.out.size()));
    EXPECT_EQ(std::u16string(buf), c.out);
  }
}

TEST(WFormat, TruncationReturnsMinusOneAndTerminates) {
  struct Case {
    const char* name;
    size_t cap;
    int result;
    std::u16string out;
  };
  // "hello world" has 11 characters and needs 12 with the terminator. At 11 the first ten are kept
  // and the result is -1, so a caller can detect the cut and still use the text.
  const Case cases[] = {
      {"fits exactly", 12, 11, u"hello world"},
      {"one short", 11, -1, u"hello worl"},
      {"capacity 5", 5, -1, u"hell"},
      {"capacity 1", 1, -1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR buf[16];
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(WFormat(buf, c.cap, u"%s %s", u"hello", u"world"), c.result);
    EXPECT_EQ(std::u16string(buf), c.out);
    for (size_t i = c.cap; i < 16; ++i) EXPECT_EQ(buf[i], u'#') << "wrote past capacity";
  }
  WCHAR buf[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(WFormat(buf, 0, u"x"), -1);
  EXPECT_EQ(buf[0], u'#');
  EXPECT_EQ(WFormat(nullptr, 4, u"x"), -1);
  // Absurd widths from a damaged format text saturate instead of overflowing.
  EXPECT_EQ(WFormat(buf, 4, u"%99999999999999d|%.99999999999s", 1, u"x"), -1);
  // Padding for the huge width already fills the three places before the terminator, so neither
  // the number nor the text after it appears.
  EXPECT_EQ(std::u16string(buf), u"   ");
}

}  // namespace
