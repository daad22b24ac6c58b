#include "tools/core/debug_journal.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/files/journal.h"

namespace tavo_cli {

uintmax_t DebugJournalSize() {
  const std::optional<std::string> path = platform::JournalPath("debug.log");
  if (!path) return 0;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(*path, ec);
  return ec ? 0 : size;
}

std::vector<std::string> OwnDebugLinesSince(uintmax_t from) {
  std::vector<std::string> texts;
  const std::optional<std::string> path = platform::JournalPath("debug.log");
  if (!path || DebugJournalSize() <= from) return texts;
  // Read from where the command began: the journal only grows, and may be
  // long.
  std::ifstream in(*path, std::ios::binary);
  if (!in.seekg(static_cast<std::streamoff>(from))) return texts;
  const std::string pid = " " + std::to_string(getpid()) + " ";
  for (std::string line; std::getline(in, line);) {
    // DATE TIME PID TEXT: the process is the third field.
    const size_t clock = line.find(' ');
    const size_t after_clock = clock == std::string::npos ? clock : line.find(' ', clock + 1);
    if (after_clock == std::string::npos || line.compare(after_clock, pid.size(), pid) != 0)
      continue;
    texts.push_back(line.substr(after_clock + pid.size()));
  }
  return texts;
}

}  // namespace tavo_cli
