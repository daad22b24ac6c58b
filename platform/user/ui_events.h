// What the window system reports to the run that drives it: dialogs opened
// and closed, message boxes and their answers, help calls and beeps, as the
// lines `tavo ui` prints. Without a sink the events are dropped.
//
// Thread safety: one sink a thread.
#ifndef PLATFORM_USER_UI_EVENTS_H_
#define PLATFORM_USER_UI_EVENTS_H_

#include <string>

namespace platform::user {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Event(const std::string& line) = 0;
  // The identifier-table name of a control or dialog id, "-" when none.
  virtual std::string NameOf(int id) const = 0;
};

// The thread's sink (null for none); returns the previous one.
EventSink* SetEventSink(EventSink* sink);
EventSink* CurrentEventSink();
void RecordEvent(const std::string& line);
std::string NameOfId(int id);
// A text quoted as the run prints it: "..." with \\ \" \n \t escaped.
std::string Quoted(std::u16string_view text);

}  // namespace platform::user

#endif  // PLATFORM_USER_UI_EVENTS_H_
