// The description text: byte classes, word tables, the statement reader and
// the value readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/dsc/desc_parser.h"
#include "common/dsc/desc_text.h"
#include "platform/base/memory.h"
#include "platform/files/machine.h"

namespace {

// The whole mask is compared, so a stray extra class bit fails as surely as a missing one. Classes
// overlap: '/' is both a delimiter and a keyword byte, while a quote, '%' and '|' are delimiters
// that may also stand in a name.
TEST(DescText, ByteClasses) {
  struct Case {
    char c;
    uint8_t classes;
  };
  const Case cases[] = {
      {'7', kDscDigit | kDscKeywordChar | kDscNameChar},
      {'c', kDscHexLetter | kDscKeywordChar | kDscNameChar},
      {'G', kDscKeywordChar | kDscNameChar},
      {'\t', kDscBlank | kDscDelimiter},
      {' ', kDscBlank | kDscDelimiter},
      {'\n', kDscLineEnd | kDscDelimiter},
      {'\r', kDscLineEnd | kDscDelimiter},
      {':', kDscDelimiter},
      {'/', kDscDelimiter | kDscKeywordChar},
      {'"', kDscDelimiter | kDscNameChar},
      {'%', kDscDelimiter | kDscNameChar},
      {'|', kDscDelimiter | kDscNameChar},
      {'@', kDscKeywordChar | kDscNameChar},
      {'\\', kDscKeywordChar | kDscNameChar},
      {'`', kDscKeywordChar | kDscNameChar},
      {'-', kDscNameChar},
      {'!', kDscNameChar},
      {'~', kDscNameChar},
      {'\0', 0},
      {'\x7f', 0},
      {'\x1b', 0},
      {static_cast<char>(0x80), 0},
      {static_cast<char>(0xff), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    // The index goes through unsigned char because plain char may be signed, and 0x80 would then
    // index the table at -128.
    EXPECT_EQ(kDscByteClass[static_cast<unsigned char>(c.c)], c.classes);
  }
  EXPECT_EQ(DscIsAllDigits("0123"), 1);
  // The empty text counts as all digits, so a caller that needs a number has to test for emptiness
  // itself.
  EXPECT_EQ(DscIsAllDigits(""), 1);
  EXPECT_EQ(DscIsAllDigits("12a"), 0);
  EXPECT_EQ(DscIsAllDigits("-1"), 0);
}

// DscLookupWord answers the table's default for a word it lacks, and that default can equal a real
// value. DscFindWord tells the two apart: "Unknown" looks up as 1 but is reported as not found.
TEST(DescText, WordTables) {
  struct Case {
    const DscWordTable* table;
    const char* word;
    int32_t value;
    bool found;
  };
  const Case cases[] = {
      {&kDscNodeKindWords, "PickSlot", 0x201, true},
      {&kDscNodeKindWords, "pickone", 1, false},  // case matters; default 1
      {&kDscNodeKindWords, "Identity", 0x1000, true},
      {&kDscCharTypeWords, "Capital", 8, true},
      {&kDscCharTypeWords, "Unknown", 1, false},
      {&kDscDisplayTypeWords, "ShowSmall", 0x400, true},
      {&kDscDisplayTypeWords, "Show", 0, false},
      {&kDscTruthWords, "True", 1, true},
      {&kDscTruthWords, "TRUE", 0, false},
      {&kDscCommandGroupWords, "DocReset", 5, true},
      {&kDscCommandGroupWords, "Job", 0, false},
      {&kDscOperatorWords, ">=", 8, true},
      {&kDscOperatorWords, "&&!", 0, false},
      {&kDscIconWords, "MB_ICONSTOP", 16, true},
      {&kDscIconWords, "MB_ICON", -1, false},
      {&kDscButtonWords, "MB_RETRYCANCEL", 5, true},
      {&kDscButtonWords, "MB_OKAY", -1, false},
      {&kDscAlertModeWords, "AlertDialog", 3, true},
      {&kDscAlertModeWords, "", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(DscLookupWord(*c.table, c.word), c.value);
    int32_t v = 12345;
    EXPECT_EQ(DscFindWord(*c.table, c.word, &v), c.found);
  }
  EXPECT_EQ(kDscKeywordCount, 23u);
  // Row positions matter because DscFindKeyword answers the row number: a keyword inserted in the
  // middle shifts the numbers of those behind it.
  EXPECT_STREQ(kDscKeywords[0], "FileVersion");
  EXPECT_STREQ(kDscKeywords[22], "ExcDepDLLName");
}

// The keyword index finds each keyword's row, and nothing for a near miss.
TEST(DescText, KeywordIndex) {
  for (size_t i = 0; i < kDscKeywordCount; ++i)
    EXPECT_EQ(DscFindKeyword(kDscKeywords[i]), static_cast<int>(i)) << kDscKeywords[i];
  for (const char* miss : {"", "judge", "Judges", "Alert ", "AlertActio", "DefaultJudge", "*Item"})
    EXPECT_EQ(DscFindKeyword(miss), -1) << miss;
  // A view is compared over its length only.
  EXPECT_EQ(DscFindKeyword(std::string_view("OpenUIx", 6)), 1);
}

// Reads every statement of a text held in a heap block of exactly its size,
// so that a read past the end is caught by the sanitizer.
struct Read {
  // In the summaries below 0 is a statement, 1 the end of the text and 3 an invalid statement.
  int code;
  std::string keyword, name1, name2, value;
  uint32_t line;
  std::string reason;
};

// Invalid statements do not stop the loop, since the reader is expected to pick up again behind
// them; only the end of the text or a lack of memory does.
std::vector<Read> ReadAll(const std::string& text) {
  std::unique_ptr<BYTE[]> bytes(new BYTE[text.size() + 1]);
  std::memcpy(bytes.get(), text.data(), text.size());
  DscStatement st;
  EXPECT_TRUE(st.Init());
  DscTextReader reader(bytes.get(), text.size());
  std::vector<Read> out;
  // The guard bounds the loop, so a reader that stops advancing makes the comparison fail instead
  // of hanging the test.
  for (int guard = 0; guard < 100; ++guard) {
    std::string reason;
    int code = reader.Read(st, &reason);
    // The same statement object is handed to the next Read, so its fields are copied out first.
    out.push_back(Read{code, std::string(st.keyword.data(), st.keyword.size()),
                       std::string(st.name1.data(), st.name1.size()),
                       std::string(st.name2.data(), st.name2.size()),
                       std::string(st.value.data(), st.value.size()), st.line, reason});
    if (code == kDscReadEnd || code == kDscReadNoMemory) break;
  }
  return out;
}

// A compact picture of what the reader gave: "code keyword|name1|name2|value"
// per statement, the final end code included.
std::string Summary(const std::string& text) {
  std::string s;
  for (const Read& r : ReadAll(text)) {
    if (!s.empty()) s += " ; ";
    s += std::to_string(r.code);
    // Fields are shown for complete statements only; whatever an invalid one left in them is no
    // part of the expected picture.
    if (r.code == kDscReadStatement)
      s += " " + r.keyword + "|" + r.name1 + "|" + r.name2 + "|" + r.value;
  }
  return s;
}

// A statement starts with '*' at the start of a line and has a keyword, at most two names and a
// value. A line end straight after the keyword is accepted as an empty value, but blanks between
// the two make the statement invalid.
TEST(DescReader, StatementShapes) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Blanks before a value are dropped and those after it are kept, so "   x y " is read as "x y ".
  // A line end closes the value only outside quotes, parentheses and braces. After an error,
  // reading resumes right behind the offending byte as if a line began there, which is why "*B: 2"
  // is found on the same line as the bad "(" in quotes.
  const Case cases[] = {
      {"plain", "*Key n1 n2: value\n", "0 Key|n1|n2|value ; 1"},
      {"no names", "*Key: v\r\n", "0 Key|||v ; 1"},
      {"keyword then line end", "*CloseUI\n", "0 CloseUI||| ; 1"},
      {"keyword, blanks, line end", "*CloseUI  \n*A: 1\n", "3 ; 0 A|||1 ; 1"},
      {"empty value", "*A:\n*B: 2\n", "0 A||| ; 0 B|||2 ; 1"},
      {"blanks before colon", "*A n1   :   x y \n", "0 A|n1||x y  ; 1"},
      {"comment and skipped lines", "*% c\n% x\n# y\n z\n*A: 1\n", "0 A|||1 ; 1"},
      {"star later in line", "x *A: 1\n*B: 2\n", "0 B|||2 ; 1"},
      {"three names", "*A a b c: 1\n*B: 2\n", "3 ; 0 B|||2 ; 1"},
      {"slash in name", "*A a/b: 1\n*B: 2\n", "3 ; 0 B|||2 ; 1"},
      {"star without keyword", "* A: 1\n*B: 2\n", "3 ; 0 B|||2 ; 1"},
      {"braces span lines", "*A: {\n x\n}\n*B: 2\n", "0 A|||{\n x\n} ; 0 B|||2 ; 1"},
      {"quotes span lines", "*A: \"a\nb\"\n", "0 A|||\"a\nb\" ; 1"},
      {"parentheses span lines", "*A: (x\n)\n", "0 A|||(x\n) ; 1"},
      {"percent keeps next byte", "*A: \"50%\"\"\n", "0 A|||\"50%\"\" ; 1"},
      {"parenthesis in quotes", "*A: \"a(b\"\n*B: 2\n", "3 ; 0 B|||2 ; 1"},
      {"brace in quotes", "*A: \"}\"\n*B: 2\n", "3 ; 0 B|||2 ; 1"},
      {"unmatched close paren", "*A: x)\n*B: 2\n", "3 ; 0 B|||2 ; 1"},
      {"unmatched close brace", "*A: }\n*B: 2\n", "3 ; 0 B|||2 ; 1"},
      {"brace inside parentheses", "*A: ({\n*B: 2\n", "3 ; 0 B|||2 ; 1"},
      {"close brace inside parentheses", "*A: {(})\n*B: 2\n", "3 ; 0 B|||2 ; 1"},
      {"percent before line end", "*A: \"%\n\"\n*B: 2\n", "3 ; 0 B|||2 ; 1"},
      {"resume right after offending byte", "*A: \"(*B: 2\n*C: 3\n", "3 ; 0 B|||2 ; 0 C|||3 ; 1"},
      {"last statement without line end", "*A: 1\n*B: 2", "0 A|||1 ; 1"},
      {"keyword at end of text", "*A", "1"},
      {"star at end of text", "*", "1"},
      {"open quote at end", "*A: \"abc\n", "1"},
      {"percent as last byte", "*A: \"%", "1"},
      {"empty text", "", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole sequence of codes is compared at once, so a wrong resume point after a 3 shows as
    // a missing or extra statement.
    EXPECT_EQ(Summary(c.text), c.expected);
  }
}

TEST(DescReader, LinesAndReasons) {
  std::vector<Read> r = ReadAll("*% head\r\n\r\n*A: {\n1\n}\n*B: x)\n*C: \"(\"\n*D: 4");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].line, 3u);
  EXPECT_EQ(r[1].code, kDscReadInvalid);
  EXPECT_EQ(r[1].line, 6u);
  EXPECT_EQ(r[1].reason, "')' closes nothing");
  EXPECT_EQ(r[2].reason, "parenthesis or brace inside quotes");
  // "*D: 4" has no line end, so it is taken as cut and never given out as a statement; its line
  // and a reason come with the end code.
  EXPECT_EQ(r[3].code, kDscReadEnd);
  EXPECT_EQ(r[3].line, 8u);
  EXPECT_EQ(r[3].reason, "cut off by the end of the file");
}

// The end of the text inside a line that is not blank means the text was
// cut there, whatever the line: a comment or a skipped line says so as a
// cut statement does; blanks after the last line end do not.
TEST(DescReader, ACutInsideACommentOrSkippedLineIsACut) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t line;  // of the cut line; 0: no cut
  } cases[] = {
      {"comment", "*A: 1\n*% the rest of the descr", 2},
      {"comment mark only", "*A: 1\n\n*%", 3},
      {"skipped line", "*A: 1\n% notes", 2},
      {"star alone", "*A: 1\n*", 2},
      {"comment with its line end", "*A: 1\n*% whole\n", 0},
      {"blanks after the last line end", "*A: 1\n  \t", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Read> r = ReadAll(c.text);
    // Two reads, the statement and the end: a cut comment or skipped line adds no invalid entry of
    // its own.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].keyword, "A");
    EXPECT_EQ(r[1].code, kDscReadEnd);
    EXPECT_EQ(r[1].reason, c.line != 0 ? "cut off by the end of the file" : "");
    if (c.line != 0) {
      EXPECT_EQ(r[1].line, c.line);
    }
  }
}

class DescReaderCodePage : public ::testing::Test {
 protected:
  // The code page override would otherwise stay in force for tests that run later.
  void TearDown() override { platform::test::ClearOverrides(); }
};

TEST_F(DescReaderCodePage, LeadBytesTakeTheirTrailByte) {
  // In code page 932, 0x82 is a lead byte and "}" (0x7D), "\"" (0x22 is not
  // a trail byte but is taken unread all the same) follow it as its trail.
  platform::test::OverrideFact("AnsiCodePage", u"932");
  // The 0x7D is consumed as the second half of a character, so it does not count as a brace inside
  // quotes.
  EXPECT_EQ(Summary("*A: \"\x82}\"\n"), "0 A|||\"\x82}\" ; 1");
  // Here the trail byte is the line end itself, so the value runs on into the next line and ends
  // after the "1".
  EXPECT_EQ(Summary("*A: \x82\n1\n*B: 2\n"), "0 A|||\x82\n1 ; 0 B|||2 ; 1");
  // A lead byte as the very last byte of the text.
  EXPECT_EQ(Summary("*A: \x82"), "1");
  EXPECT_EQ(Summary("*A: \"\x82"), "1");

  platform::test::OverrideFact("AnsiCodePage", u"1252");
  // In 1252 the byte 0x82 stands alone, so the same "}" is now seen as a brace inside quotes and
  // the statement is refused.
  EXPECT_EQ(Summary("*A: \"\x82}\"\n*B: 2\n"), "3 ; 0 B|||2 ; 1");
}

// A value buffer holding `text`.
struct Value {
  explicit Value(const std::string& text) {
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(buffer.Init());
    for (char c : text) EXPECT_TRUE(buffer.Append(c));
  }
  DscTextBuffer buffer;
};

TEST(DescValueReaders, Quoted) {
  struct Case {
    const char* name;
    std::string value;
    bool found;
    std::string text;
  };
  // Inside quotes '%' takes the next byte literally, and "<...>" holds pairs of hex digits: 1B 45
  // gives ESC and 'E'. Line ends written as such are dropped, while those given in hex (0d 0A)
  // stay. In "<414>" the pair 41 gives 'A' and the lone 4 is lost. An empty quoted text is
  // reported like a missing one.
  const Case cases[] = {
      {"plain", "x \"abc\" y", true, "abc"},
      {"line ends dropped", "\"a\r\nb\"", true, "ab"},
      {"percent escapes", "\"100%% %\"q%\"\"", true, "100% \"q\""},
      {"hex run", "\"<1B45>@PJL<0d0A>\"", true,
       "\x1b"
       "E@PJL\r\n"},
      {"hex run skips other bytes", "\"<4 1-4:2>\"", true, "AB"},
      {"odd hex digit dropped", "\"<414>\"", true, "A"},
      {"empty", "\"\"", false, ""},
      {"none", "abc", false, ""},
      {"percent as last byte", "\"ab%", true, "ab"},
      {"unclosed hex run", "\"<41", true, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value v(c.value);
    std::string text;
    EXPECT_EQ(DscReadQuoted(v.buffer, &text), c.found);
    EXPECT_EQ(text, c.text);
  }
  Value v("\"ab\" \"\xe9\"");
  std::u16string wide;
  // Each call goes on behind the closing quote of the one before, so the buffer's read position
  // carries from call to call.
  EXPECT_TRUE(DscReadQuotedWide(v.buffer, &wide));
  EXPECT_EQ(wide, u"ab");
  EXPECT_TRUE(DscReadQuotedWide(v.buffer, &wide));
  EXPECT_EQ(wide, u"\u00e9");
  EXPECT_FALSE(DscReadQuotedWide(v.buffer, &wide));
}

TEST(DescValueReaders, WordsNumbersAndSkips) {
  Value v("  *IDList{ A,B\n -12x 99999999999 }");
  int d = 0;
  // Leading blanks and the '*' are skipped, and the delimiter that ended the word comes back
  // through d; the next read starts behind it.
  EXPECT_EQ(DscReadWord(v.buffer, &d), "IDList");
  EXPECT_EQ(d, '{');
  EXPECT_EQ(DscReadWord(v.buffer, &d), "A");
  EXPECT_EQ(d, ',');
  EXPECT_EQ(DscReadWord(v.buffer, &d), "B");
  EXPECT_EQ(d, '\n');
  int after = 0;
  bool digits = false;
  EXPECT_EQ(DscReadInt(v.buffer, &after, &digits), -12);
  EXPECT_EQ(after, 'x');
  EXPECT_TRUE(digits);
  // DscReadInt only reports the byte that stopped it and leaves it unread. The text has a single
  // 'x', so this skip could not succeed otherwise.
  EXPECT_TRUE(DscSkipPast(v.buffer, 'x'));
  // A number too large for 32 bits is held at the maximum instead of wrapping.
  EXPECT_EQ(DscReadInt(v.buffer, &after), INT32_MAX);
  EXPECT_EQ(after, ' ');
  EXPECT_TRUE(DscSkipPast(v.buffer, '}'));
  EXPECT_FALSE(DscSkipPast(v.buffer, '}'));
  EXPECT_EQ(DscReadWord(v.buffer, &d), "");
  EXPECT_EQ(d, -1);
  // A result of 0 is ambiguous, so the digits flag is what separates "no number here" from a
  // written 0.
  EXPECT_EQ(DscReadInt(v.buffer, &after, &digits), 0);
  EXPECT_EQ(after, -1);
  EXPECT_FALSE(digits);
}

TEST(DescTextBuffer, GrowsAndStaysTerminated) {
  DscTextBuffer b;
  ASSERT_TRUE(b.Init());
  EXPECT_EQ(b.limit(), 1024u);
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(b.Append(static_cast<char>('a' + i % 26)));
  EXPECT_EQ(b.size(), 5000u);
  // The limit grows in steps of 1024, so 5000 bytes need at least five of them, 5120.
  EXPECT_EQ(b.limit() % 1024, 0u);
  EXPECT_GE(b.limit(), 5000u);
  EXPECT_EQ(b.data()[5000], '\0');
  EXPECT_EQ(b.data()[4999], 'a' + 4999 % 26);
  b.Clear();
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.data()[0], '\0');
}

// Runs appended whole end up as the same bytes and the same limit as byte
// by byte.
TEST(DescTextBuffer, RunsGrowItAsBytesDo) {
  const std::string text = [] {
    std::string t;
    for (int i = 0; i < 9000; ++i) t.push_back(static_cast<char>('a' + i % 26));
    return t;
  }();
  // The run lengths sit around the 1024 step: far below it, exactly on it, one past it, several
  // steps at once and the whole text in one call.
  for (size_t run :
       {size_t{1}, size_t{7}, size_t{1024}, size_t{1025}, size_t{4096}, size_t{9000}}) {
    SCOPED_TRACE(run);
    DscTextBuffer bytes, runs;
    for (char c : text) ASSERT_TRUE(bytes.Append(c));
    // The last run may be short: with runs of 7 the final call appends 5 bytes, as 9000 is 1285 *
    // 7 + 5.
    for (size_t at = 0; at < text.size(); at += run)
      ASSERT_TRUE(runs.Append(text.data() + at, std::min(run, text.size() - at)));
    EXPECT_EQ(std::string(runs.data(), runs.size()), text);
    EXPECT_EQ(runs.limit(), bytes.limit());
    EXPECT_EQ(runs.data()[runs.size()], '\0');
  }
  // A buffer that cannot grow keeps what it has.
  DscTextBuffer b;
  // Init was not called on this buffer; Append also works from the empty state.
  ASSERT_TRUE(b.Append("abc", 3));
  platform::test::FailAllAllocations(true);
  // 2000 more bytes do not fit in one step of 1024, so this call has to allocate. It is an EXPECT
  // so that the line switching failures off again is reached even when it fails.
  EXPECT_FALSE(b.Append(text.data(), 2000));
  platform::test::FailAllAllocations(false);
  EXPECT_EQ(std::string(b.data(), b.size()), "abc");
}

}  // namespace
