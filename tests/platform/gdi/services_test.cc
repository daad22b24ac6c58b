/*
 * Checks the engine's code page, text conversion and local time services against facts and a clock
 * that the tests set themselves. An override takes effect on the next call, so one test can move
 * through several code pages. The conversions take and report sizes in bytes on both sides, and
 * the cases centre on what happens when a size cuts a character in two.
 */
#include "platform/gdi/services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files/machine.h"
#include "platform/system/sysinfo.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::test::OverrideFact;
using tavo_test::EngineTest;

class Services : public EngineTest {};

TEST_F(Services, CodePagesAreTheMachines) {
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(oem, 850);
  EXPECT_EQ(ansi, 1252);
  // The second query must see the new values, so an answer kept from the first call would fail
  // here.
  OverrideFact("AnsiCodePage", u"932");
  OverrideFact("OemCodePage", u"437");
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(oem, 437);
  EXPECT_EQ(ansi, 932);
}

TEST_F(Services, UnicodeToTheAnsiCodePage) {
  struct Row {
    const char* name;
    const char* code_page;
    std::u16string text;
    ULONG text_bytes;  // given byte count
    ULONG max_bytes;
    std::string expected;
  };
  // Seven bytes hold three whole UTF-16 units, so the last letter is dropped. In 932 each kanji
  // takes two bytes: a limit of 3 fits one and leaves a byte unused, and a limit of 2 after the
  // one-byte A has no room for the kanji.
  const Row rows[] = {
      {"1252 whole", "1252", u"Caf\u00e9", 8, 16, "Caf\xe9"},
      {"1252 cut at the limit", "1252", u"Caf\u00e9", 8, 2, "Ca"},
      {"1252 odd byte count ignored", "1252", u"Caf\u00e9", 7, 16, "Caf"},
      {"1252 without a form", "1252", u"\u65e5", 2, 16, "?"},
      {"932 double bytes", "932", u"\u65e5\u672c", 4, 16, "\x93\xfa\x96\x7b"},
      {"932 never splits a character", "932", u"\u65e5\u672c", 4, 3, "\x93\xfa"},
      {"932 limit of 2 takes one character", "932", u"A\u65e5", 4, 2, "A"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OverrideFact("AnsiCodePage",
                 std::u16string(row.code_page, row.code_page + std::strlen(row.code_page)));
    char out[16];
    // The filler makes a write past the reported count visible.
    std::memset(out, 0x7E, sizeof(out));
    ULONG written = 99;
    std::u16string text = row.text;
    EngUnicodeToMultiByteN(out, row.max_bytes, &written, text.data(), row.text_bytes);
    EXPECT_EQ(std::string(out, written), row.expected);
    if (written < sizeof(out)) {
      EXPECT_EQ(out[written], 0x7E) << "nothing past what was written";
    }
  }
  // The byte count may be left out.
  OverrideFact("AnsiCodePage", u"1252");
  char out[4];
  char16_t text[] = u"ab";
  EngUnicodeToMultiByteN(out, sizeof(out), nullptr, text, 4);
  EXPECT_EQ(std::string(out, 2), "ab");
}

TEST_F(Services, AnsiCodePageToUnicode) {
  OverrideFact("AnsiCodePage", u"932");
  // The literal is split because A is a hex digit and would otherwise be read as part of the
  // escape before it.
  char text[] =
      "\x93\xfa"
      "A";
  char16_t out[8] = {};
  ULONG written = 0;
  // Three bytes in become two characters, reported as 4 bytes rather than 2 units.
  EngMultiByteToUnicodeN(out, sizeof(out), &written, text, 3);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(std::u16string(out, 2), u"\u65e5A");
  // Room for one unit: one character.
  std::memset(out, 0, sizeof(out));
  // Three bytes of room hold one whole unit, so 2 bytes are written and the cleared second unit
  // stays zero.
  EngMultiByteToUnicodeN(out, 3, &written, text, 3);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(out[0], u'\u65e5');
  EXPECT_EQ(out[1], 0);
}

TEST_F(Services, LocalTimeCanBeFixed) {
  // A leap day, a Thursday, with a different value in nearly every field so that swapped fields
  // show up.
  SYSTEMTIME fixed{};
  fixed.wYear = 2024;
  fixed.wMonth = 2;
  fixed.wDayOfWeek = 4;
  fixed.wDay = 29;
  fixed.wHour = 13;
  fixed.wMinute = 5;
  fixed.wSecond = 9;
  fixed.wMilliseconds = 250;
  platform::gdi::test::FixLocalTime(fixed);
  ENG_TIME_FIELDS tf{};
  EngQueryLocalTime(&tf);
  EXPECT_EQ(tf.usYear, 2024);
  EXPECT_EQ(tf.usMonth, 2);
  EXPECT_EQ(tf.usDay, 29);
  EXPECT_EQ(tf.usHour, 13);
  EXPECT_EQ(tf.usMinute, 5);
  EXPECT_EQ(tf.usSecond, 9);
  EXPECT_EQ(tf.usMilliseconds, 250);
  EXPECT_EQ(tf.usWeekday, 4);

  // From here the real clock answers again. It is read before the engine's call, so the year may
  // turn in between, which the upper bound allows.
  platform::gdi::test::ClearLocalTime();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EngQueryLocalTime(&tf);
  EXPECT_GE(tf.usYear, now.wYear);
  EXPECT_LE(tf.usYear, now.wYear + 1);
  EXPECT_GE(tf.usMonth, 1);
  EXPECT_LE(tf.usMonth, 12);
  EXPECT_LE(tf.usWeekday, 6);
  EngQueryLocalTime(nullptr);  // no record: nothing happens
}

}  // namespace
