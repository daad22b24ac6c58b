/*
 * Appends single lines to files directly under the machine root, opening and closing the file on
 * each call so that no descriptor or lock is shared.
 */
#include "platform/files/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/machine.h"

namespace platform {

std::optional<std::string> JournalPath(std::string_view name) {
  const std::string root = MachineRoot();
  if (root.empty()) return std::nullopt;
  return root + "/" + std::string(name);
}

bool AppendJournal(std::string_view name, std::string_view line) {
  const std::optional<std::string> path = JournalPath(name);
  if (!path) return false;
  std::string text(line);
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  text.push_back('\n');
  const int fd = open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // One write: appends of this size are not interleaved with others.
  ssize_t n;
  // EINTR means nothing was written, so a retry cannot double the line; a short write is not
  // continued and makes the result false.
  do {
    n = write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  close(fd);
  return n == static_cast<ssize_t>(text.size());
}

}  // namespace platform
