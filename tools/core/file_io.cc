/*
 * Reads the inputs of commands and writes their outputs, turning a refusal into a one-line text.
 * An input is judged by its kind before it is opened, then read whole, by its head or as a stream.
 * An output to a path is handed to a replace call; for "-" the bytes go to the descriptor in
 * g_standard_output, which SetStandardOutput must have set before.
 */
#include "tools/core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/files/temporary_file.h"

namespace tavo_cli {
namespace {

using platform::ErrorText;

// The symbolic link case can only be met with a mode from lstat; stat follows the link and gives
// its target's mode.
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
  // stat follows symbolic links, so a link to a regular file is accepted as an input, while
  // WriteOutputFileWith refuses one as an output.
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

// Where "-" as an output goes; -1 until the dispatcher sets it.
int g_standard_output = -1;

// Why standard output took no more: a reader that went away is named as
// such (SIGPIPE is ignored while "-" is an output, so the write fails with
// EPIPE and the command ends with its own clean-up and message).
std::string StandardOutputFailure(int error) {
  if (error == EPIPE) return "cannot write to standard output: its reader closed the pipe";
  return "cannot write to standard output: " + std::string(std::strerror(error));
}

// Loops because write may take only part of the data, as a pipe does. On false the reason is in
// errno, which the caller must read before another call changes it.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of no bytes sets no errno, so one is given here for the caller's message.
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// An output that only a replace call can write, sent to standard output:
// written to a temporary file of the host's temporary folder first, then
// copied across in pieces (a job runs to gigabytes) and removed. It is
// named and listed as every temporary is, so an interrupt removes it.
std::string WriteThroughTemporary(const std::function<bool(const std::string&)>& replace) {
  if (g_standard_output < 0) return "cannot write '-': standard output is not set up for it";
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir != nullptr && *tmpdir != 0 ? tmpdir : "/tmp";
  platform::HeldTemporary temporary;
  if (!temporary.Make(dir + "/tavo-out", 0600)) {
    // Taken before access() below, which is asked only to find out whether the folder itself is
    // what refuses the write.
    const DWORD why = GetLastError();
    // "access denied" would not say which folder, nor what to do about it.
    std::string reason = ErrorText(why);
    if (access(dir.c_str(), W_OK) != 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
      reason = FolderWriteRefusal(errno) + " (TMPDIR names the folder for the temporary)";
    return "cannot make a temporary file in '" + dir + "' for standard output: " + reason;
  }
  const std::string& name = temporary.path();
  std::string error;
  if (!replace(name)) {
    error = "cannot write a temporary file in '" + dir +
            "' for standard output: " + ErrorText(GetLastError());
  } else if (const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
    error = "cannot read back the temporary file: " + std::string(std::strerror(errno));
  } else {
    // One piece of 1 MiB is reused for the whole copy, so memory use does not grow with the
    // output.
    std::vector<char> piece(1 << 20);
    for (;;) {
      const ssize_t n = read(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        error = "cannot read back the temporary file: " + std::string(std::strerror(errno));
      // Ends the copy both at the end of the file and after a failed read, whose error was set
      // just above.
      if (n <= 0) break;
      if (!WriteAll(g_standard_output, piece.data(), static_cast<size_t>(n))) {
        error = StandardOutputFailure(errno);
        break;
      }
    }
    close(fd);
  }
  return error;
}

}  // namespace

std::optional<std::string> ReadInputHead(const std::string& path, size_t bytes, size_t max_bytes,
                                         std::string* error) {
  if (!IsInputFile(path, error)) return std::nullopt;
  std::string head(bytes, '\0');
  size_t got = 0;
  // O_NONBLOCK keeps the open from waiting for a writer if the path became a pipe after
  // IsInputFile looked at it; it changes nothing for a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  bool ok = fd >= 0;
  while (ok && got < bytes) {
    const ssize_t n = read(fd, head.data() + got, bytes - got);
    if (n < 0 && errno == EINTR) continue;
    ok = n >= 0;
    // End of file before `bytes` were read is no failure: ok stays true and the head is cut to
    // what was got.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (fd >= 0) close(fd);
  // The partial head is dropped and the read starts over. If the whole read succeeds, the caller
  // gets up to max_bytes, which may be more than the `bytes` asked for.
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

std::string CopyHostFile(const std::string& from, const std::string& to) {
  const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot copy " + from + ": " + ErrorText(platform::ErrorFromErrno(errno));
  const bool copied = platform::CopyFileAtomic(fd, to);
  // Saved before close(), which could replace the reason the copy failed.
  const DWORD why = GetLastError();
  close(fd);
  return copied ? "" : "cannot copy " + from + ": " + ErrorText(why);
}

InputStream::~InputStream() {
  if (fd_ >= 0) close(fd_);
}

// The members change only after every check has passed, so a failed Open leaves a stream that was
// already open as it was.
bool InputStream::Open(const std::string& path, uint64_t max_bytes, std::string* error) {
  if (!IsInputFile(path, error)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  // The opened descriptor is checked again, since the path may name another file than the one
  // IsInputFile judged.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A descriptor that opened but is no regular file has no errno of its own, so it is reported
    // as access denied.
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
  // A second Open on the same object closes the earlier file, and the count of bytes read starts
  // again at 0.
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  path_ = path;
  max_bytes_ = max_bytes;
  read_ = 0;
  return true;
}

// May return fewer bytes than `size` before the end of the file; only 0 means the end, so callers
// have to loop.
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
    // Open checked the size once, but the file may have grown since. With a limit of 100, reads of
    // 60 and 50 bytes fail at the second, as 110 is past it; the bytes already placed in `out` are
    // then not to be used.
    if (read_ > max_bytes_) {
      *error = "'" + path_ + "' is too large";
      return -1;
    }
    return n;
  }
}

// The slash after the colon is required: "C:\a" and "c:/a" are drive paths, "C:" and "C:a" are
// not.
bool IsDrivePath(const std::string& path) {
  return path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

std::optional<PictureFormat> PictureFormatOf(const std::string& path, std::string* error) {
  if (path == "-") return PictureFormat::kPng;
  // A name under four characters gets an empty tail and is refused. "Page.PNG" gives ".PNG", which
  // the loop below lowers to ".png".
  std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tail == ".png") return PictureFormat::kPng;
  if (tail == ".ppm") return PictureFormat::kPpm;
  *error = "cannot write '" + path + "': a picture is PNG (.png) or PPM (.ppm), nothing else";
  return std::nullopt;
}

std::string FolderRefusal(const std::string& verb, const std::string& shown,
                          const std::string& host) {
  struct stat st;
  // A path that does not exist or cannot be examined gives no refusal here; the command's own call
  // then reports it.
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return "cannot " + verb + " '" + shown + "': it is " + KindOf(st.st_mode) + ", not a file";
}

std::string RefuseOutputOverInput(const std::string& out, const std::vector<std::string>& inputs) {
  if (out == "-") return "";
  for (const std::string& in : inputs) {
    std::error_code ec;
    // Compares the files themselves, not their spellings, so another relative path or a link to an
    // input is caught. An output that does not exist yet gives an error or false, and so is no
    // input.
    if (std::filesystem::equivalent(out, in, ec))
      return "cannot write '" + out + "': it is an input of the command ('" + in +
             "'); name another output";
  }
  return "";
}

void SetStandardOutput(int fd) { g_standard_output = fd; }

std::string FolderWriteRefusal(int error) {
  if (error == EROFS) return "the folder is on a read-only file system";
  if (error == EACCES || error == EPERM) return "the folder cannot be written by this user";
  return ErrorText(platform::ErrorFromErrno(error));
}

std::string WriteOutputFile(const std::string& path, std::string_view bytes) {
  if (path == "-") {
    if (g_standard_output < 0) return "cannot write '-': standard output is not set up for it";
    return WriteAll(g_standard_output, bytes.data(), bytes.size()) ? ""
                                                                   : StandardOutputFailure(errno);
  }
  // The lambda captures only a view of the bytes, which is enough because `replace` is called
  // before this returns.
  return WriteOutputFileWith(
      path, [bytes](const std::string& host) { return platform::WriteFileAtomic(host, bytes); });
}

std::string WriteOutputFileWith(const std::string& path,
                                const std::function<bool(const std::string&)>& replace) {
  if (path == "-") return WriteThroughTemporary(replace);
  struct stat st;
  // lstat looks at the link itself, so a symbolic link is refused rather than replaced or
  // followed. A path that does not exist passes, as the output is then new.
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return "cannot write '" + path + "': it is " + std::string(KindOf(st.st_mode)) + ", not a file";
  if (!replace(path)) return "cannot write '" + path + "': " + ErrorText(GetLastError());
  return "";
}

}  // namespace tavo_cli
