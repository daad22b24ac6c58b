/*
 * Reads a whole file into memory or replaces one on disk, turning failures into messages that name
 * the path. Both directions check the file type first and share KindOf for the wording. Reading
 * reports through an optional and *error, while writing returns the message itself, empty on
 * success.
 */
#include "tools/file_io.h"

#include <sys/stat.h>

#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "tools/printer_session.h"

namespace tavo_cli {
namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  // Only the lstat in WriteOutputFileWith can lead here, since stat reports a link's target.
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

}  // namespace

std::optional<std::string> ReadInputFile(const std::string& path, size_t max_bytes,
                                         std::string* error) {
  // Judged before it is opened: opening a pipe for reading waits for a
  // writer.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = "cannot read '" + path + "': no such file";
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "cannot read '" + path + "': it is " + KindOf(st.st_mode) + ", not a file";
    return std::nullopt;
  }
  std::optional<std::string> read = platform::ReadWholeFile(path, max_bytes);
  if (!read) {
    // Saved before the message is built, as later calls may overwrite the last error.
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

// When `replace` returns false it must leave the reason in the last error.
std::string WriteOutputFileWith(const std::string& path,
                                const std::function<bool(const std::string&)>& replace) {
  struct stat st;
  // A failed lstat, as for a new file, falls through to `replace`. A link is refused even when it
  // points to a regular file.
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return "cannot write '" + path + "': it is " + std::string(KindOf(st.st_mode)) + ", not a file";
  if (!replace(path)) return "cannot write '" + path + "': " + ErrorText(GetLastError());
  return "";
}

}  // namespace tavo_cli
