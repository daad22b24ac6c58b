/*
 * Passes event lines and id lookups to a sink held per thread, with "-" as the name when there is
 * none, and quotes text for those lines.
 */
#include "platform/user/ui_events.h"

#include <cstdio>

#include "platform/base/wstr.h"

namespace platform::user {
namespace {

EventSink*& Sink() {
  thread_local EventSink* sink = nullptr;
  return sink;
}

}  // namespace

EventSink* SetEventSink(EventSink* sink) {
  EventSink* old = Sink();
  Sink() = sink;
  return old;
}

EventSink* CurrentEventSink() { return Sink(); }

void RecordEvent(const std::string& line) {
  if (Sink() != nullptr) Sink()->Event(line);
}

std::string NameOfId(int id) { return Sink() != nullptr ? Sink()->NameOf(id) : "-"; }

std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char c : Utf16ToUtf8(text)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast matters: UTF-8 bytes from 0x80 up can be negative as char and would be escaped
        // as control characters. Byte 0x1B becomes \x1B.
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
          out += hex;
        } else {
          out.push_back(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace platform::user
