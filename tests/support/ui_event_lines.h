// The window system's events (message boxes, help calls, beeps) as the
// lines a run prints, collected on the test's thread while the object
// lives.
#ifndef TESTS_SUPPORT_UI_EVENT_LINES_H_
#define TESTS_SUPPORT_UI_EVENT_LINES_H_

#include <string>
#include <vector>

#include "platform/user/ui_events.h"

namespace ui_testing {

class ScopedEventLines : public platform::user::EventSink {
 public:
  ScopedEventLines() { old_ = platform::user::SetEventSink(this); }
  ~ScopedEventLines() override { platform::user::SetEventSink(old_); }
  ScopedEventLines(const ScopedEventLines&) = delete;
  ScopedEventLines& operator=(const ScopedEventLines&) = delete;
  void Event(const std::string& line) override { lines.push_back(line); }
  std::string NameOf(int) const override { return "-"; }
  std::vector<std::string> lines;

 private:
  platform::user::EventSink* old_ = nullptr;
};

}  // namespace ui_testing

#endif  // TESTS_SUPPORT_UI_EVENT_LINES_H_
