// Files the `tavo` command reads and writes. Inputs are outside input: only
// regular files are read, so a pipe or a device never hangs or feeds the
// command. Every output goes through one writer: a temporary beside the
// target, flushed and renamed over it, so a kill or a full disk leaves the
// old file whole, and an input named as the output is kept until the new
// file is complete.
#ifndef TOOLS_CORE_FILE_IO_H_
#define TOOLS_CORE_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo_cli {

// The whole file, at most max_bytes. On failure nullopt and a one-line
// reason naming the file (missing, not a regular file, too large,
// unreadable).
std::optional<std::string> ReadInputFile(const std::string& path, size_t max_bytes,
                                         std::string* error);

// The first `bytes` bytes of an input file, fewer when it is shorter, with
// ReadInputFile's refusals; a head that cannot be read is read whole (at
// most max_bytes), so that a failure gives ReadInputFile's reason.
std::optional<std::string> ReadInputHead(const std::string& path, size_t bytes, size_t max_bytes,
                                         std::string* error);

// An input file read as a stream, a piece at a time, with ReadInputFile's
// refusals: open gives false and the reason; Read gives the count of bytes
// read into `out` (0 at the end), or -1 with a reason naming the file (a
// failed read, or the file past max_bytes).
class InputStream {
 public:
  InputStream() = default;
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  bool Open(const std::string& path, uint64_t max_bytes, std::string* error);
  ptrdiff_t Read(void* out, size_t size, std::string* error);

 private:
  std::string path_;
  int fd_ = -1;
  uint64_t max_bytes_ = 0;
  uint64_t read_ = 0;
};

// Copies the host file `from` over `to` as WriteFileAtomic writes (the old
// `to` stays whole on failure). An error text naming `from` and the reason
// (a full disk says so), empty on success.
std::string CopyHostFile(const std::string& from, const std::string& to);

// Whether a path names a file of the machine by its drive ("C:\..." or
// "C:/..."), as the commands that hand a path to the driver take it, rather
// than a host path. An option that takes a host path refuses one.
bool IsDrivePath(const std::string& path);

// The picture format an output's name asks for: PNG for a name ending in
// ".png", binary PPM for ".ppm" (without case), PNG for standard output
// ("-"). Any other name is refused with a one-line reason (exit status 1),
// so that a file never holds another format than its name says.
enum class PictureFormat { kPng, kPpm };
std::optional<PictureFormat> PictureFormatOf(const std::string& path, std::string* error);

// "cannot VERB 'SHOWN': it is a folder, not a file" when `host` (the host
// path of what the command calls SHOWN) is a folder: every command words it
// so, whatever the call that would fail on it says. Empty otherwise.
std::string FolderRefusal(const std::string& verb, const std::string& shown,
                          const std::string& host);

// An output of another kind than the inputs it would replace (a job stream
// or a picture over a page description, a PNG or a devmode) is refused
// when it is one of them, however spelled: the command would destroy what
// it reads. An error text, empty when `out` is none of `inputs` ("-" never
// is).
std::string RefuseOutputOverInput(const std::string& out, const std::vector<std::string>& inputs);

// Standard output as an output ("-o -"): the descriptor its bytes go to,
// set by the dispatcher, which sends the command's report lines to
// standard error then. Without one, "-" is refused.
void SetStandardOutput(int fd);

// Why nothing could be made or removed in a folder, by the errno of the
// refused call: a read-only file system and a folder the user may not
// write are named as such, anything else as the platform words it.
std::string FolderWriteRefusal(int error);

// Replaces path with bytes; "-" writes them to standard output (see
// SetStandardOutput). An existing path that is not a regular file (a
// folder, device, pipe or symbolic link) is refused. An error text, empty on
// success.
std::string WriteOutputFile(const std::string& path, std::string_view bytes);
// The same for an output that `replace` writes: a platform call that
// replaces the host file it is given as WriteFileAtomic does, setting the
// last error when it fails. For "-" it writes a temporary file, which is
// then copied to standard output and removed.
std::string WriteOutputFileWith(const std::string& path,
                                const std::function<bool(const std::string&)>& replace);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_FILE_IO_H_
