/*
 * Builds one journal line from each debug string: the local time with milliseconds, the host
 * process id and the text.
 */
#include "platform/system/debug_output.h"

#include <unistd.h>

#include <cstdio>

#include "platform/base/wstr.h"
#include "platform/files/journal.h"
#include "platform/system/sysinfo.h"

namespace platform {

std::string JournalTime(bool with_ms) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  char text[64];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay,
                st.wHour, st.wMinute, st.wSecond);
  std::string out = text;
  // The milliseconds reuse the same buffer, whose first content has already been copied into out.
  if (with_ms) {
    std::snprintf(text, sizeof(text), ".%03u", st.wMilliseconds);
    out += text;
  }
  return out;
}

}  // namespace platform

void OutputDebugStringW(LPCWSTR text) {
  // A null text still writes a line, with nothing after the process id.
  std::string line = text != nullptr ? Utf16ToUtf8(text) : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  platform::AppendJournal(
      "debug.log", platform::JournalTime(true) + " " + std::to_string(getpid()) + " " + line);
}
