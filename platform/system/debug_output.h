// Debug output: OutputDebugStringW appends to the journal "debug.log" of
// the machine root (platform/files/journal.h), one line per call:
//   TIME PID TEXT
// TIME is the machine's local time "YYYY-MM-DD hh:mm:ss.mmm" (a pinned
// clock's too), PID the host process; line breaks in the text become
// spaces and trailing ones are dropped. Lines from several threads and
// processes never mix. Without a machine root the text goes nowhere.
//
// Thread safety: any thread.
#ifndef PLATFORM_SYSTEM_DEBUG_OUTPUT_H_
#define PLATFORM_SYSTEM_DEBUG_OUTPUT_H_

#include <string>

#include "platform/base/win_types.h"

void OutputDebugStringW(LPCWSTR text);

namespace platform {
// The machine's local time as journals write it: "YYYY-MM-DD hh:mm:ss",
// with ".mmm" when with_ms.
std::string JournalTime(bool with_ms);
}  // namespace platform

#endif  // PLATFORM_SYSTEM_DEBUG_OUTPUT_H_
