#include "tools/core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"

namespace tavo_cli {
namespace {

using platform::ErrorText;

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

// Judged before an input is opened: opening a pipe for reading waits for
// a writer.
bool IsInputFile(const std::string& path, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = "cannot read '" + path + "': no such file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "cannot read '" + path + "': it is " + KindOf(st.st_mode) + ", not a file";
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadInputHead(const std::string& path, size_t bytes, size_t max_bytes,
                                         std::string* error) {
  if (!IsInputFile(path, error)) return std::nullopt;
  std::string head(bytes, '\0');
  size_t got = 0;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  bool ok = fd >= 0;
  while (ok && got < bytes) {
    const ssize_t n = read(fd, head.data() + got, bytes - got);
    if (n < 0 && errno == EINTR) continue;
    ok = n >= 0;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (fd >= 0) close(fd);
  if (!ok) return ReadInputFile(path, max_bytes, error);
  head.resize(got);
  return head;
}

std::optional<std::string> ReadInputFile(const std::string& path, size_t max_bytes,
                                         std::string* error) {
  if (!IsInputFile(path, error)) return std::nullopt;
  std::optional<std::string> read = platform::ReadWholeFile(path, max_bytes);
  if (!read) {
    const DWORD why = GetLastError();
    *error = why == ERROR_NOT_ENOUGH_MEMORY ? "'" + path + "' is too large"
                                            : "cannot read '" + path + "': " + ErrorText(why);
    return std::nullopt;
  }
  return read;
}

std::string WriteOutputFile(const std::string& path, std::string_view bytes) {
  return WriteOutputFileWith(
      path, [bytes](const std::string& host) { return platform::WriteFileAtomic(host, bytes); });
}

std::string WriteOutputFileWith(const std::string& path,
                                const std::function<bool(const std::string&)>& replace) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return "cannot write '" + path + "': it is " + std::string(KindOf(st.st_mode)) + ", not a file";
  if (!replace(path)) return "cannot write '" + path + "': " + ErrorText(GetLastError());
  return "";
}

}  // namespace tavo_cli
