/*
 * Checks the printer command text that a description's command groups expand to. A test takes the
 * fixture's context as it stands, or first puts in a description with its own JobStart group, then
 * changes settings where needed and compares the expanded text. Expansion takes two calls: one
 * without a buffer reports the length and answers 1 for text, 0 for no text and -1 for failure;
 * one with a buffer of that length fills it and answers 0. The last test needs no context and
 * checks how values are cleaned before they go into a PJL line.
 */
#include "gr64/stream/gr_job_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dsc/evaluator.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "gr64/stream/gr_output_blocks.h"
#include "tests/gr64/stream/gr_job_text_fixture.h"

namespace {

using gr_test::Expand;
using gr_test::Expansion;
using gr_test::Group;
using gr_test::WithGroups;

using JobCommands = gr_test::JobTextTest;

// Runs over five group pointers of the image header, so a demo group that expands to nothing shows
// up here rather than as a missing line in a job.
TEST_F(JobCommands, TheDemoGroupsMeasureWhatTheyFill) {
  for (auto field :
       {&DscImageHeader::job_start, &DscImageHeader::job_end, &DscImageHeader::doc_reset,
        &DscImageHeader::page_start, &DscImageHeader::page_end}) {
    const Expansion e = Expand(ctx_, Group(ctx_, field));
    // The measuring answer must agree with the text that was filled in. The emptiness check below
    // then leaves 1 as the only answer that passes for the demo.
    EXPECT_EQ(e.measure_result, e.text.empty() ? 0 : 1);
    EXPECT_EQ(e.fill_result, 0);
    EXPECT_FALSE(e.text.empty());
  }
}

// Goes through the callbacks themselves instead of Expand, so the choice of group and the length
// reporting are checked together with the text.
TEST_F(JobCommands, TheCallbacksCarryTheDemoPrintersText) {
  struct Case {
    const char* name;
    GrTemplateCallback callback;
    const char* expected;
  };
  // The demo's defaults: one copy, uncollated (no sorter: dmCollate 0, its
  // option code its stored 0, reads OFF), 600 dpi, one-sided,
  // colour, no fold, the description's four device fonts, A4 portrait from
  // the automatic tray on plain paper.
  const Case kCases[] = {
      {.name = "job start",
       .callback = GrJobStartCommands,
       .expected = "\x1b%-12345X@PJL\r\n@PJL JOB NAME=\"TAVO Demo\"\r\n@PJL SET COPIES = 1 \r\n"
                   "@PJL SET COLLATE=OFF\r\n@PJL SET RESOLUTION=600\r\n@PJL SET DUPLEX=OFF\r\n"
                   "@PJL SET DEVFONTID = \"1+Courier/2+Letter Gothic/3+Prestige Elite/"
                   "4+Line Printer\" \r\n@PJL ENTER LANGUAGE=TAVO\r\n"},
      {.name = "page start",
       .callback = GrPageStartCommands,
       .expected = "@PJL SET PAPER=A4\r\n@PJL SET ORIENTATION=PORTRAIT\r\n"
                   "@PJL SET MEDIASOURCE=AUTO\r\n@PJL SET MEDIATYPE=PLAIN\r\n"},
      {.name = "page end",
       .callback = GrPageEndCommands,
       .expected = "@PJL SET PAGEPROTECT=AUTO\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint32_t length = 0;
    // Must be a fatal check: the length reported here sizes the buffer for the second call.
    ASSERT_EQ(c.callback(ctx_, 0, nullptr, &length), 1);
    // Exactly as long as measured, with no spare byte for a terminator. The fill call has to
    // accept that size and write the text alone.
    std::string text(length, '\0');
    uint32_t written = 0;
    ASSERT_EQ(
        c.callback(ctx_, static_cast<int>(length), reinterpret_cast<BYTE*>(text.data()), &written),
        0);
    EXPECT_EQ(written, length);
    EXPECT_EQ(text, c.expected);
  }
}

// The replacement description declares JobStart only, so the page-end pointer is null. The
// callback treats that as an empty result, not as an error.
TEST_F(JobCommands, AMissingGroupIsNoText) {
  ASSERT_NE(Use(WithGroups("*CommandGroup: JobStart {\n  Type: StringType 3\n}\n")), nullptr);
  EXPECT_EQ(Group(ctx_, &DscImageHeader::page_end), nullptr);
  // Starts at 99 so that the zero expected afterwards must have been written by the callback.
  uint32_t length = 99;
  EXPECT_EQ(GrPageEndCommands(ctx_, 0, nullptr, &length), 0);
  EXPECT_EQ(length, 0u);
}

// The text setting the demo's USERCODE command carries.
constexpr uint32_t kUserCodeId = kStgIdUserCode;

// Expands one JobStart group per case. Where the node under test should write nothing, StringType
// 3 follows it as a marker: seeing only its PAGEPROTECT line proves that the node was skipped
// without a trace and that expansion went on to the next node.
TEST_F(JobCommands, NodeKindsAndConditions) {
  struct Case {
    const char* name;
    const char* group_body;
    // Pairs of a text in the description and its replacement, for cases that need a changed option
    // or one more entry.
    std::vector<std::pair<std::string, std::string>> edits = {};
    // Setting id and value. A text setting takes the address of its string as the number; the
    // string literals used here have static storage, so the address stays valid for the whole
    // test.
    std::vector<std::pair<uint32_t, uint64_t>> settings = {};
    const char* expected;
  };
  const Case kCases[] = {
      {.name = "literal", .group_body = "Type: StringType 5", .expected = "@PJL SET DUPLEX=ON\r\n"},
      {.name = "empty literal (stored length 1)",
       .group_body = "Type: StringType 11\n  Type: StringType 3",
       .edits = {{"*CommandString 10:", "*CommandString 11: \"\"\n*CommandString 10:"}},
       .expected = "@PJL SET PAGEPROTECT=AUTO\r\n"},
      {.name = "boolean, true",
       .group_body = "Type: GroupType TVX_IDC_BASIC_CONTROL4",
       .settings = {{kStgIdCollate, 1}},
       .expected = "@PJL SET COLLATE=ON\r\n"},
      // 100 x 254 / 10 = 2540.
      {.name = "number with a ratio",
       .group_body = "Type: GroupType TVX_IDC_PRESET_SPIN_COPIES",
       .edits = {{"\"0 1 1 999 1 1 1\"", "\"0 1 1 999 1 254 10\""}},
       .settings = {{kStgIdCopies, 100}},
       .expected = "@PJL SET COPIES = 2540 \r\n"},
      {.name = "number with divisor 0",
       .group_body = "Type: GroupType TVX_IDC_PRESET_SPIN_COPIES\n  Type: StringType 3",
       .edits = {{"\"0 1 1 999 1 1 1\"", "\"0 1 1 999 1 254 0\""}},
       .settings = {{kStgIdCopies, 100}},
       .expected = "@PJL SET PAGEPROTECT=AUTO\r\n"},
      // A text setting's value cannot start a PJL line of its own.
      {.name = "text setting with line breaks",
       .group_body = "Type: GroupType TVX_IDC_INIT_BUTTON_USERCODE",
       .settings = {{kUserCodeId, reinterpret_cast<uintptr_t>("12\r\n@PJL")}},
       .expected = "@PJL SET USERCODE = 12@PJL \r\n"},
      // A wide text loses its line breaks; its quote cannot end the value.
      {.name = "UTF-16 text setting",
       .group_body = "Type: GroupType TVX_IDC_BASIC_CONTROL8",
       .edits = {{"*StringValue: 31 MultiByte\n",
                  "*StringValue: 31 MultiByte\n"
                  "*OptionCommand: {\"@PJL SET FORMNAME = %\"\" \"%\" <0D0A>\"}\n"}},
       .settings = {{kStgIdFormName, reinterpret_cast<uintptr_t>(u"A4 \"Sheet\"\r\n@PJL X")}},
       .expected = "@PJL SET FORMNAME = \"A4 'Sheet'@PJL X\" \r\n"},
      {.name = "list value matching no option",
       .group_body = "Type: GroupType TVX_IDC_PRESET_CHOICE_ORIENTATION\n  Type: StringType 3",
       .settings = {{kStgIdOrientation, 3}},
       .expected = "@PJL SET PAGEPROTECT=AUTO\r\n"},
      {.name = "empty text setting",
       .group_body = "Type: GroupType TVX_IDC_INIT_BUTTON_USERCODE\n  Type: StringType 3",
       .settings = {{kUserCodeId, reinterpret_cast<uintptr_t>("")}},
       .expected = "@PJL SET PAGEPROTECT=AUTO\r\n"},
      {.name = "condition false, else-list",
       .group_body = "Command: DuplexOn { Type: StringType 5 } Else { Type: StringType 6 }",
       .expected = "@PJL SET DUPLEX=OFF\r\n"},
      {.name = "condition false, no else-list",
       .group_body = "Command: DuplexOn { Type: StringType 5 }\n  Type: StringType 3",
       .expected = "@PJL SET PAGEPROTECT=AUTO\r\n"},
  };
  // The checks on Use and StgSetValue are fatal and return from the test, so a case that cannot be
  // set up also stops the cases after it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Use(WithGroups(std::string("*CommandGroup: JobStart {\n  ") + c.group_body + "\n}\n",
                             c.edits)),
              nullptr);
    for (auto [id, value] : c.settings) ASSERT_TRUE(StgSetValue(ctx_, id, value));
    const Expansion e = JobStart();
    // Holds for the skipped nodes too, because their marker literal still gives text to measure.
    EXPECT_EQ(e.measure_result, 1);
    EXPECT_EQ(e.fill_result, 0);
    EXPECT_EQ(e.text, c.expected);
  }
}

// dmCollate's list maps both of its values to non-zero option codes, so the
// false text is asked of the formatter directly.
TEST_F(JobCommands, ABooleanWithValueZeroWritesItsSecondTextOnly) {
  constexpr uint16_t kCollateKey = 435;
  // The second round replaces the "False" line of the description with nothing, which leaves the
  // option without a text for the value 0.
  for (const bool second_text : {true, false}) {
    SCOPED_TRACE(second_text);
    ASSERT_NE(
        Use(WithGroups(
            "",
            second_text
                ? std::vector<std::pair<std::string, std::string>>{}
                : std::vector<std::pair<std::string,
                                        std::string>>{{"*TVX_IDC_BASIC_CONTROL4 False: \"OFF\"\n",
                                                       ""}})),
        nullptr);
    const DscNode* node = GrFindNodeByKey(kCollateKey, 0, ctx_);
    ASSERT_NE(node, nullptr);
    // Has no buffer, so its position only counts the bytes that would be written.
    GrTextWriter measure;
    EXPECT_EQ(GrFormatBoolValue(ctx_, 0, node, nullptr, measure), 0);
    // "@PJL SET COLLATE=" + "OFF" + CR LF.
    EXPECT_EQ(measure.position(), second_text ? 22u : 0u);
  }
}

// A sub-key no node has, or a key no setting has (the demo's font-table
// node), fails the whole group although a literal came first.
TEST_F(JobCommands, AnUnknownKeyOrSubKeyFailsTheWholeGroup) {
  // The first entry is a known node with a sub-key that does not exist; the second is a node whose
  // key belongs to no setting.
  for (const char* node : {"TVX_IDC_PRESET_SPIN_COPIES 7", "TVX_IDC_TTF_CHOICE_TTF"}) {
    SCOPED_TRACE(node);
    ASSERT_NE(Use(WithGroups(std::string("*CommandGroup: JobStart {\n  Type: StringType 3\n"
                                         "  Type: GroupType ") +
                             node + "\n}\n")),
              nullptr);
    uint32_t length = 0;
    // The failure already shows while measuring, so a caller learns of it before providing a
    // buffer. The text of the leading literal does not turn it into a partial success.
    EXPECT_EQ(GrJobStartCommands(ctx_, 0, nullptr, &length), -1);
  }
}

// Control bytes are dropped, among them ESC, which could otherwise begin a sequence like the one
// that opens a job. A double quote becomes an apostrophe only in a quoted value, where it would
// end the value early; unquoted it stays.
TEST(JobCommandValues, ControlBytesAndQuotesCannotStartALine) {
  struct Case {
    const char* name;
    const char* text;
    bool quoted;
    const char* expected;
  };
  const Case kCases[] = {
      {.name = "plain", .text = "Alice", .quoted = false, .expected = "Alice"},
      {.name = "line breaks",
       .text = "A\r\n@PJL SET X=1",
       .quoted = false,
       .expected = "A@PJL SET X=1"},
      {.name = "quote in a quoted value",
       .text = "a\" \r\n@PJL",
       .quoted = true,
       .expected = "a' @PJL"},
      {.name = "quote unquoted", .text = "a\"b\x7f\x1b", .quoted = false, .expected = "a\"b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GrSafeValueText(c.text, c.quoted), c.expected);
  }
  // The UTF-16 variants follow the same rules. The quoting one adds the outer quotes itself, so
  // B"o, a line feed and b come out as "B'ob" with its quotes, while an empty text stays empty
  // instead of becoming a pair of quotes.
  EXPECT_EQ(GrToAnsiText(u"Bob\r\nX", 16), "BobX");
  EXPECT_EQ(GrToQuotedAnsiText(u"B\"o\nb", 16), "\"B'ob\"");
  EXPECT_EQ(GrToQuotedAnsiText(u"", 16), "");
}

}  // namespace
