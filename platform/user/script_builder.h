// Scripts written in C++ for tests: each call adds one step as the script
// text would, numbered by its place (line 1, 2, ...), in the file
// "<builder>". Build() reads the text through the script reader, so a
// built script is exactly one a file could hold.
//
//   Script s = ScriptBuilder().Click("1001").Answer("yes").Wait(500).Build();
#ifndef PLATFORM_USER_SCRIPT_BUILDER_H_
#define PLATFORM_USER_SCRIPT_BUILDER_H_

#include <cstdlib>
#include <string>

#include "platform/user/ui_script.h"

namespace platform::user {

class ScriptBuilder {
 public:
  ScriptBuilder& Line(const std::string& line) {
    text_ += line + "\n";
    return *this;
  }
  ScriptBuilder& Click(const std::string& c) { return Line("click " + c); }
  ScriptBuilder& DblClick(const std::string& c) { return Line("dblclick " + c); }
  ScriptBuilder& RClick(const std::string& c) { return Line("rclick " + c); }
  ScriptBuilder& Key(const std::string& name) { return Line("key " + name); }
  ScriptBuilder& Check(const std::string& c, bool on) {
    return Line("check " + c + (on ? " on" : " off"));
  }
  ScriptBuilder& Wait(int ms) { return Line("wait " + std::to_string(ms)); }
  ScriptBuilder& Answer(const std::string& word) { return Line("answer " + word); }
  ScriptBuilder& AnswerIf(const std::string& word, const std::string& text) {
    return Line("answer " + word + " if " + Quote(text));
  }
  ScriptBuilder& Press(const std::string& what) { return Line("press " + what); }
  ScriptBuilder& Show() { return Line("show"); }

  // The script; a step the reader refuses is a fault of the test itself.
  Script Build() const {
    std::string error;
    auto s = ReadScript(text_, "<builder>", &error);
    if (!s) std::abort();
    return *s;
  }
  const std::string& text() const { return text_; }

 private:
  static std::string Quote(const std::string& t) {
    std::string out = "\"";
    for (char c : t) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out + "\"";
  }

  std::string text_;
};

}  // namespace platform::user

#endif  // PLATFORM_USER_SCRIPT_BUILDER_H_
