// Message boxes of a test answered in order from a queue (as a script's
// `answer` steps would), and the run's event lines collected: a test sees
// every box the code showed, with its caption, icon, buttons and text.
#ifndef TESTS_UI64_UI_BOX_ANSWERS_H_
#define TESTS_UI64_UI_BOX_ANSWERS_H_

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/base/wstr.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "platform/user/message_queue.h"
#include "platform/user/resource_source.h"
#include "tests/support/test_root.h"
#include "tests/support/ui_event_lines.h"

namespace ui_testing {

class ScopedBoxAnswers : public platform::user::InputSource {
 public:
  ScopedBoxAnswers() { old_ = platform::user::SetInputSource(this); }
  ~ScopedBoxAnswers() override { platform::user::SetInputSource(old_); }
  ScopedBoxAnswers(const ScopedBoxAnswers&) = delete;
  ScopedBoxAnswers& operator=(const ScopedBoxAnswers&) = delete;

  // No input of its own: a modal loop ends with its cancel value.
  bool OnIdle() override { return false; }
  bool Failed() const override { return false; }
  void BusyLoop() override {}
  int AnswerBox(std::u16string_view, std::u16string_view, const std::vector<int>&) override {
    if (answers.empty()) return -1;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // Boxes (and other events) as `tavo ui` prints them.
  const std::vector<std::string>& lines() const { return events_.lines; }
  void Clear() { events_.lines.clear(); }

  std::deque<int> answers;

 private:
  platform::user::InputSource* old_ = nullptr;
  ScopedEventLines events_;
};

// The event line of one box: its caption, kind (icon and buttons), text and
// the answer given.
inline std::string BoxLine(const std::string& kind, const std::string& text,
                           const std::string& answer, const std::string& caption = "Office") {
  return "msgbox \"" + caption + "\" " + kind + " \"" + text + "\" -> " + answer;
}

// Compiles `source` (the resource language) into C:\res\NAME.DLL of the
// test's root and loads it; null (and a failed test) on an error.
inline HMODULE LoadResourceSource(tavo_test::TestRoot& root, const std::string& name,
                                  const std::string& source) {
  platform::res::ResourceWriter writer;
  std::string error;
  EXPECT_TRUE(platform::user::CompileResourceSource(source, name + ".txt", &writer, &error))
      << error;
  auto bytes = writer.Build();
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return nullptr;
  root.WriteHostFile("c/res/" + name + ".DLL", std::string(bytes->begin(), bytes->end()));
  return LoadLibraryW(Utf8ToUtf16("C:\\res\\" + name + ".DLL").c_str());
}

}  // namespace ui_testing

#endif  // TESTS_UI64_UI_BOX_ANSWERS_H_
