/*
 * Checks ReadScript, which parses script text into steps, and ScriptBuilder, which makes the same
 * structure from calls. Lines that must be accepted mostly go through One, which hands back a
 * single Step whose fields are then compared. Text that must be refused goes to ReadScript
 * directly, so that the full message with file name and line can be matched. What word, control,
 * text and number hold depends on the kind of step, and the tests share no state.
 */
#include "platform/user/ui_script.h"

#include <gtest/gtest.h>

#include "platform/user/script_builder.h"
#include "platform/user/user_types.h"

namespace {

using platform::user::ReadScript;
using platform::user::Step;
using platform::user::StepKind;

// Parses one line as a script named "f". A refused line and a script with no step or several all
// come back as nullopt, so a caller that wants the reason has to pass `error`; otherwise the
// message lands in `local` and is dropped.
std::optional<Step> One(const std::string& line, std::string* error = nullptr) {
  std::string local;
  auto s = ReadScript(line + "\n", "f", error != nullptr ? error : &local);
  if (!s || s->steps.size() != 1) return std::nullopt;
  return s->steps[0];
}

TEST(UiScript, ReadsEveryStep) {
  auto s = One("click TVX_IDC_A 3 -4");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind, StepKind::kClick);
  EXPECT_EQ(s->control, "TVX_IDC_A");
  EXPECT_TRUE(s->has_point);
  EXPECT_EQ(s->y, -4);

  // The numbers after move are the point, so control stays empty. A lone number after down is the
  // control instead and leaves has_point false.
  s = One("mouse move 10 20 ctrl shift");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->word, "move");
  EXPECT_TRUE(s->has_point && s->ctrl && s->shift);
  EXPECT_TRUE(s->control.empty());
  s = One("mouse down 1001");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->control, "1001");
  EXPECT_FALSE(s->has_point);

  s = One("key tab shift");
  ASSERT_TRUE(s && s->word == "tab" && s->shift && !s->ctrl);

  // Once C++ has read the literal, the line is type 7 "a \"b\"\n\t\\\b", so the reader itself has
  // to decode all five escapes.
  s = One("type 7 \"a \\\"b\\\"\\n\\t\\\\\\b\"");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->text, "a \"b\"\n\t\\\b");

  // The prefix decides how the entry is looked up: = gives word "data", # gives "index" and a
  // quoted text gives "text". The sign after = belongs to the number.
  s = One("select 7 =-3");
  ASSERT_TRUE(s && s->word == "data" && s->number == -3);
  s = One("select 7 #2");
  ASSERT_TRUE(s && s->word == "index" && s->number == 2);
  s = One("select 7 \"Letter\"");
  ASSERT_TRUE(s && s->word == "text" && s->text == "Letter");

  s = One("scroll 9 pagedown");
  ASSERT_TRUE(s && s->word == "pagedown");
  s = One("scroll 9 -40");
  ASSERT_TRUE(s && s->word == "to" && s->number == -40);

  s = One("answer retry if \"disk\"");
  ASSERT_TRUE(s && s->word == "retry" && s->has_text && s->text == "disk");
  s = One("menu 20002");
  ASSERT_TRUE(s && s->word == "id" && s->number == 20002);
  s = One("menu \"Change...\"");
  ASSERT_TRUE(s && s->word == "text" && s->text == "Change...");
  s = One("menu cancel");
  ASSERT_TRUE(s && s->word == "cancel");
  s = One("file \"a b.ini\" type 2");
  ASSERT_TRUE(s && s->text == "a b.ini" && s->number == 2);
  s = One("show 1 TVX_IDC_B");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->controls, (std::vector<std::string>{"1", "TVX_IDC_B"}));
  // This is the longest wait accepted; 86400001 is refused in the next test.
  s = One("wait 86400000");
  ASSERT_TRUE(s && s->number == 86400000);
  s = One("press apply");
  ASSERT_TRUE(s && s->control == "apply");
  // These lines only have to parse into exactly one step; their fields are not compared.
  for (const char* line : {"page 1021", "rdblclick 5", "tab 3 2", "clipboard \"x\"", "png out.png",
                           "check 4 off", "dblclick 1", "rclick 1"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(One(line));
  }
}

TEST(UiScript, RefusesBadLinesWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each text is a whole script with its own line ends. Messages are compared in full, so a change
  // of wording in the reader has to be repeated here.
  const Case cases[] = {
      {"show\njump 1\n", "f:2: unknown step 'jump'"},
      {"click\n", "f:1: click needs a control (an id from 0 to 65535 or a name)"},
      {"click 65536\n", "f:1: click needs a control (an id from 0 to 65535 or a name)"},
      {"click 1 2\n", "f:1: click: a point is two whole numbers X Y"},
      {"click 1 2 99999\n", "f:1: click: point out of range"},
      {"click 1 2 3 4\n", "f:1: click: unexpected '4'"},
      {"key F13\n", "f:1: key needs a key name (enter, escape, tab, space, arrows, a-z, 0-9, ...)"},
      {"key a alt\n", "f:1: key: unexpected 'alt'"},
      {"type 1 abc\n", "f:1: type needs a quoted text"},
      {"type 1 \"abc\n", "f:1: unterminated text"},
      {"type 1 \"a\\qb\"\n", "f:1: unknown escape in a text"},
      {"type 1 \"a\"b\n", "f:1: text after a closing quote"},
      {"type 1 a\"b\"\n", "f:1: a quote inside a word"},
      {"check 1 maybe\n", "f:1: check needs on|off"},
      {"wait -1\n", "f:1: wait needs a whole number"},
      {"wait 86400001\n", "f:1: wait: 86400001 is out of range 0-86400000"},
      {"wait 99999999999\n", "f:1: wait needs a whole number"},
      {"answer maybe\n", "f:1: answer needs ok|cancel|yes|no|abort|retry|ignore"},
      {"answer ok when \"x\"\n", "f:1: answer: expected 'if \"TEXT\"'"},
      {"menu\n", "f:1: menu needs cancel, a command id or \"TEXT\""},
      {"menu 0\n", "f:1: menu needs cancel, a command id or \"TEXT\""},
      {"menu cancel now\n", "f:1: menu: unexpected 'now'"},
      {"select 1 #x\n", "f:1: select: =DATA and #INDEX take whole numbers"},
      {"scroll 1 sideways\n", "f:1: scroll needs lineup|linedown|pageup|pagedown|top|bottom|N"},
      {"show 1 \"x\"\n", "f:1: show: 'x' is no control"},
      {"mouse sideways 1\n", "f:1: mouse needs down|up|move"},
      {"click 1\n\xC3\x28\n", "f:2: not UTF-8"},
      {"click 1\x01\n", "f:1: click needs a control (an id from 0 to 65535 or a name)"},
      {"type 1 \"\x01\"\n", "f:1: control character in a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ReadScript(c.text, "f", &error));
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  // The line is 5 + 5000 = 5005 bytes, above the limit of 4096.
  EXPECT_FALSE(ReadScript("show " + std::string(5000, 'x') + "\n", "f", &error));
  EXPECT_EQ(error, "f:1: line longer than 4096 bytes");
}

TEST(UiScript, CommentsBlankLinesAndLineEnds) {
  std::string error;
  auto s = ReadScript("\xEF\xBB\xBF# c\r\n\r\n  click 1\r\n\tshow\n# end", "f", &error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->steps.size(), 2u);
  EXPECT_EQ(s->steps[0].line, 3);
  EXPECT_EQ(s->steps[1].line, 4);
  EXPECT_EQ(s->last_line, 5);
}

TEST(UiScript, TheBuilderWritesWhatTheReaderReads) {
  using platform::user::ScriptBuilder;
  const auto s = ScriptBuilder()
                     .Click("1")
                     .Check("30", true)
                     .AnswerIf("no", "say \"x\"")
                     .Wait(250)
                     .Key("enter")
                     .Press("cancel")
                     .Build();
  ASSERT_EQ(s.steps.size(), 6u);
  EXPECT_EQ(s.file, "<builder>");
  EXPECT_EQ(s.steps[2].text, "say \"x\"");
  EXPECT_EQ(s.steps[3].number, 250);
  EXPECT_EQ(s.steps[5].line, 6);
  EXPECT_EQ(platform::user::KeyCode("enter"), VK_RETURN);
  // The virtual key code of a letter is its uppercase ASCII value.
  EXPECT_EQ(platform::user::KeyCode("q"), 'Q');
}

}  // namespace
