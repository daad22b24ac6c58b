// The debug journal of the machine root (debug.log) as the tool reads it
// back: the lines this process wrote during a command, found past the
// journal's size when the command began. Each line reads
// "DATE TIME PID TEXT" (platform/system/debug_output.cc); the modules the
// process loads (the driver, the configuration module, their settings
// library) tell their reasons only there.
//
// The journal is outside input: any process of the machine may append to
// it, and it may have been edited by hand.
//
// Thread safety: any thread; the journal only grows.
#ifndef TOOLS_CORE_DEBUG_JOURNAL_H_
#define TOOLS_CORE_DEBUG_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavo_cli {

// The longest line kept whole; the rest of a longer one is left out, so
// a line without end costs no more than this.
inline constexpr size_t kLongestDebugLine = size_t{1} << 20;

// The journal's size now in bytes (0 without a root or a journal): where
// the lines written from now on begin.
uintmax_t DebugJournalSize();

// The TEXT of each line of `journal` whose PID field is `pid`, in order.
// Lines end at LF, a CR before it is no part of the text, and the last
// line needs no line break. A line is of the form when its DATE and TIME
// are not empty and its PID field ends at a space or at the line's end
// (then its TEXT is empty); other lines are left out.
std::vector<std::string> DebugLinesOf(std::string_view journal, long pid);

// The TEXT of each line this process journalled past `from` bytes, oldest
// first (DebugLinesOf); lines of other processes and lines not of that form
// are left out, and a line longer than kLongestDebugLine is cut there.
std::vector<std::string> OwnDebugLinesSince(uintmax_t from);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_DEBUG_JOURNAL_H_
