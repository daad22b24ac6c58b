/*
 * Checks the reading and writing of PJL SET lines: parsing one line, looking up a name across
 * several lines, and building such lines in a growing buffer. The parser fills two caller-owned
 * arrays and returns how far it read, while the lookup takes the first line with the name and
 * gives up at a line that breaks the grammar. The buffer goes through init, appends and free
 * inside each test that uses it, with its fields compared directly.
 */
#include "exclude/pjl/pjl_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct LineCase {
  const char* name;
  std::string text;
  // A positive count takes in leading blanks and the closing CR LF but nothing after them: "@PJL
  // SET A = 1\r\n" gives 16 even when another line follows.
  int consumed;  // -1 refused, 0 end of text
  // Borrowed pointers: two rows point into name271 and value271, so those strings must outlive the
  // table.
  const char* line_name;
  const char* line_value;
};

TEST(PjlTextTest, LineGrammar) {
  // The limit lies between these lengths, for names and values alike: 271 bytes are accepted, 272
  // refused.
  const std::string name271(271, 'N');
  const std::string name272(272, 'N');
  const std::string value271(271, 'v');
  const std::string value272(272, 'v');
  const std::string long_name = "@PJL SET " + name271 + " = 1\r\n";
  const std::string long_value = "@PJL SET A = " + value271 + "\r\n";
  const LineCase cases[] = {
      {"written form", "@PJL SET TRAY = TRAY1 \r\n", 24, "TRAY", "TRAY1"},
      {"no blanks where optional", "@PJLSET TRAY =TRAY1\r\n", 21, "TRAY", "TRAY1"},
      {"tabs and leading blanks", " \t@PJL\tSET\tTRAY\t=\tTRAY1\t\r\nrest", 26, "TRAY", "TRAY1"},
      {"empty value", "@PJL SET TRAY = \r\n", 18, "TRAY", ""},
      {"only the first line", "@PJL SET A = 1\r\n@PJL SET B = 2\r\n", 16, "A", "1"},
      {"no blank before equals", "@PJL SET TRAY=TRAY1\r\n", -1, "", ""},
      {"lone LF", "@PJL SET TRAY = TRAY1\n", -1, "", ""},
      {"lone CR", "@PJL SET TRAY = TRAY1\r", -1, "", ""},
      {"lower-case pjl", "@pjl SET TRAY = TRAY1\r\n", -1, "", ""},
      {"lower-case set", "@PJL set TRAY = TRAY1\r\n", -1, "", ""},
      {"blank in value", "@PJL SET TRAY = TRAY 1\r\n", -1, "", ""},
      {"no line end", "@PJL SET TRAY = TRAY1", -1, "", ""},
      {"not a set line", "@PJL ENTER LANGUAGE = PCL\r\n", -1, "", ""},
      {"blanks only", " \t  ", 0, "", ""},
      {"empty text", "", 0, "", ""},
      {"name of 271 bytes", long_name, static_cast<int>(long_name.size()), name271.c_str(), "1"},
      {"name of 272 bytes", "@PJL SET " + name272 + " = 1\r\n", -1, "", ""},
      {"value of 271 bytes", long_value, static_cast<int>(long_value.size()), "A",
       value271.c_str()},
      {"value of 272 bytes", "@PJL SET A = " + value272 + "\r\n", -1, "", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    char name[kApiPjlTokenBytes + 8];
    char value[kApiPjlTokenBytes + 8];
    // Guard bytes past the parser's buffers stay untouched.
    std::memset(name, 0x5A, sizeof name);
    std::memset(value, 0x5A, sizeof value);
    const int consumed = ApiParseSetLine(c.text.c_str(), name, value);
    EXPECT_EQ(consumed, c.consumed);
    if (consumed > 0) {
      EXPECT_STREQ(name, c.line_name);
      EXPECT_STREQ(value, c.line_value);
    }
    // Checked for refused rows too, since an over-long token is the likeliest to run past its
    // buffer.
    for (int i = kApiPjlTokenBytes; i < kApiPjlTokenBytes + 8; ++i) {
      EXPECT_EQ(name[i], 0x5A);
      EXPECT_EQ(value[i], 0x5A);
    }
  }
}

TEST(PjlTextTest, FindLineValueStopsAtTheFirstBadLine) {
  // The fourth line has no blank before its equals sign, so the valid D line after it stays out of
  // reach.
  const char* text =
      "@PJL SET A = 1\r\n@PJL SET B = 2\r\n@PJL SET A = 3\r\n@PJL SET C=4\r\n@PJL SET D = 5\r\n";
  char value[kApiPjlTokenBytes];
  EXPECT_TRUE(ApiFindLineValue(text, "A", value));
  EXPECT_STREQ(value, "1");  // the first line of the name
  EXPECT_TRUE(ApiFindLineValue(text, "B", value));
  EXPECT_STREQ(value, "2");
  EXPECT_FALSE(ApiFindLineValue(text, "D", value));  // behind the bad line
  // A failed lookup empties the result, so the "2" of the previous call does not linger.
  EXPECT_STREQ(value, "");
  EXPECT_FALSE(ApiFindLineValue(text, "a", value));  // case-sensitive
  EXPECT_FALSE(ApiFindLineValue(nullptr, "A", value));
}

TEST(PjlTextTest, BufferGrowsInStepsAndKeepsItsContent) {
  ApiTextBuffer buffer;
  ASSERT_EQ(ApiTextInit(&buffer), 0);
  EXPECT_EQ(buffer.capacity, kApiTextStep);
  EXPECT_EQ(buffer.length, 0);
  std::string expected;
  for (int i = 0; i < 400; ++i) {
    const std::string value = std::to_string(i * 7919);
    ASSERT_EQ(ApiAppendSetLine(&buffer, "NAME", value.c_str()), 0);
    expected += "@PJL SET NAME = " + value + " \r\n";
  }
  // The 400 lines come to 10255 bytes; without passing two steps, the capacity check below could
  // hold with little or no growth.
  ASSERT_GT(buffer.length, 2 * kApiTextStep);
  EXPECT_EQ(buffer.capacity % kApiTextStep, 0);
  EXPECT_EQ(std::string(buffer.bytes, buffer.length), expected);
  // The terminator sits just past the counted length.
  EXPECT_EQ(buffer.bytes[buffer.length], '\0');
  // A text longer than one step in one append.
  const std::string big(5000, 'x');
  ASSERT_EQ(ApiTextAppend(&buffer, big.c_str()), 0);
  // One more byte shows that the large append left the length at the right place.
  ASSERT_EQ(ApiTextAppendByte(&buffer, 'y'), 0);
  EXPECT_EQ(std::string(buffer.bytes, buffer.length), expected + big + "y");
  ApiTextFree(&buffer);
  EXPECT_EQ(buffer.bytes, nullptr);
}

TEST(PjlTextTest, AFailedGrowthKeepsTheBufferAsItWas) {
  ApiTextBuffer buffer;
  ASSERT_EQ(ApiTextInit(&buffer), 0);
  ASSERT_EQ(ApiTextAppend(&buffer, "kept"), 0);
  const char* bytes = buffer.bytes;
  const int32_t capacity = buffer.capacity;
  // Past 32 bits: refused before any allocation, as a failed one would be.
  EXPECT_EQ(ApiTextReserve(&buffer, INT32_MAX), -1);
  EXPECT_EQ(ApiTextReserve(&buffer, -1), -1);
  // Comparing the address also catches a move to a new block with equal content.
  EXPECT_EQ(buffer.bytes, bytes);
  EXPECT_EQ(buffer.capacity, capacity);
  EXPECT_EQ(std::string(buffer.bytes, buffer.length), "kept");
  ApiTextFree(&buffer);
}

}  // namespace
