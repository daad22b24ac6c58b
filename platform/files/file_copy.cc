// CopyFileAtomic: a file copied whole into a replaced target, inside the
// kernel where the host can, so a job of hundreds of megabytes is not moved
// through this process.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>

#include "platform/files/file_host.h"

namespace platform {
namespace {

// What one in-kernel copy is asked to move; the host may move less.
constexpr size_t kKernelPiece = size_t{1} << 30;
// The buffer of a copy the kernel cannot make.
constexpr size_t kBufferBytes = size_t{1} << 20;

struct CopySwitches {
  size_t limit;
  int error;
  int before_error;
};

CopySwitches Switches() {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  return {t.kernel_copy_limit, t.kernel_copy_error, t.kernel_copies_before_error};
}

// The answers of hosts and file systems that cannot copy between these two
// files in the kernel (another file system, an old kernel, a file kind it
// does not copy): the copy goes on through a buffer.
bool KernelCannotCopy(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

// Appends source's bytes from *at to its end to out, through a buffer.
bool CopyThroughBuffer(int source, off_t* at, int out) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferBytes]);
  if (buffer == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY, false);
  for (;;) {
    ssize_t n = pread(source, buffer.get(), kBufferBytes, *at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrorFromErrno(errno, ERROR_READ_FAULT), false);
    if (n == 0) return true;
    size_t done = 0;
    if (!WriteAll(out, buffer.get(), static_cast<size_t>(n), &done)) return false;
    *at += n;
  }
}

// Appends all of source's bytes to out; *copied gets their count.
bool CopyBytes(int source, int out, uint64_t* copied) {
  DWORD fault = 0;
  if (TakeWriteFault(&fault)) return Fail(fault, false);
  const CopySwitches s = Switches();
  off_t at = 0;
  for (int call = 0;; ++call) {
    ssize_t n = -1;
    if (s.error != 0 && call >= s.before_error) {
      errno = s.error;
    } else {
      const size_t piece = s.limit != 0 ? std::min(kKernelPiece, s.limit) : kKernelPiece;
      n = copy_file_range(source, &at, out, nullptr, piece, 0);
    }
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && !KernelCannotCopy(errno))
      return Fail(ErrorFromErrno(errno, ERROR_WRITE_FAULT), false);
    // Some kernels answer 0 before the end of files they cannot copy; the
    // buffer reads on to the real end.
    struct stat st;
    if (n == 0 && fstat(source, &st) == 0 && st.st_size <= at) break;
    // What the kernel has copied stays; the rest goes through a buffer.
    if (!CopyThroughBuffer(source, &at, out)) return false;
    break;
  }
  *copied = static_cast<uint64_t>(at);
  return true;
}

}  // namespace

bool CopyFileAtomic(int source, const std::string& host_path, uint64_t* copied) {
  uint64_t count = 0;
  if (!ReplaceFileWith(host_path, [&](int fd) { return CopyBytes(source, fd, &count); }))
    return false;
  if (copied != nullptr) *copied = count;
  return true;
}

namespace test {

void LimitKernelCopies(size_t bytes) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.kernel_copy_limit = bytes;
}

void FailKernelCopies(int error, int after) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.kernel_copy_error = error;
  t.kernel_copies_before_error = after;
}

}  // namespace test
}  // namespace platform
