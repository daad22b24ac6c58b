// The debug journal of the machine root (debug.log) as the tool reads it
// back: the lines this process wrote during a command, found past the
// journal's size when the command began. Each line reads
// "DATE TIME PID TEXT" (platform/system/debug_output.cc); the modules the
// process loads (the driver, the configuration module, their settings
// library) tell their reasons only there.
//
// Thread safety: any thread; the journal only grows.
#ifndef TOOLS_CORE_DEBUG_JOURNAL_H_
#define TOOLS_CORE_DEBUG_JOURNAL_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tavo_cli {

// The journal's size now in bytes (0 without a root or a journal): where
// the lines written from now on begin.
uintmax_t DebugJournalSize();

// The TEXT of each line this process journalled past `from` bytes, oldest
// first; lines of other processes and lines not of that form are left out.
std::vector<std::string> OwnDebugLinesSince(uintmax_t from);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_DEBUG_JOURNAL_H_
