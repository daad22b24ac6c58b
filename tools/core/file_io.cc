#include "tools/core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"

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

InputStream::~InputStream() {
  if (fd_ >= 0) close(fd_);
}

bool InputStream::Open(const std::string& path, uint64_t max_bytes, std::string* error) {
  if (!IsInputFile(path, error)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int why = fd < 0 ? errno : EACCES;
    if (fd >= 0) close(fd);
    *error = "cannot read '" + path + "': " + ErrorText(platform::ErrorFromErrno(why));
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    close(fd);
    *error = "'" + path + "' is too large";
    return false;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  path_ = path;
  max_bytes_ = max_bytes;
  read_ = 0;
  return true;
}

ptrdiff_t InputStream::Read(void* out, size_t size, std::string* error) {
  if (fd_ < 0) {
    *error = "cannot read '" + path_ + "': it is not open";
    return -1;
  }
  for (;;) {
    const ssize_t n = read(fd_, out, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read '" + path_ +
               "': " + ErrorText(platform::ErrorFromErrno(errno, ERROR_READ_FAULT));
      return -1;
    }
    read_ += static_cast<uint64_t>(n);
    if (read_ > max_bytes_) {
      *error = "'" + path_ + "' is too large";
      return -1;
    }
    return n;
  }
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
