// Journals of the machine root: text files that only grow, one line per
// event ("processes.log", "debug.log"). A line is appended with one write
// to a file opened for appending, so lines from several threads and
// processes never mix.
//
// Thread safety: any thread.
#ifndef PLATFORM_FILES_JOURNAL_H_
#define PLATFORM_FILES_JOURNAL_H_

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Appends line and a line break to the journal `name` in the machine root
// (created when missing). Line breaks inside line become spaces. False
// when there is no root or the host refuses.
bool AppendJournal(std::string_view name, std::string_view line);

// The host path of a journal, or nullopt without a root.
std::optional<std::string> JournalPath(std::string_view name);

}  // namespace platform

#endif  // PLATFORM_FILES_JOURNAL_H_
