#include "platform/files/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/files/sync_switch.h"

namespace platform {
namespace {

// Restores the caller's last error when it goes out of scope.
class KeepLastError {
 public:
  KeepLastError() : saved_(GetLastError()) {}
  ~KeepLastError() { SetLastError(saved_); }
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;

 private:
  DWORD saved_;
};

}  // namespace

StateRead ReadStateFile(const std::string& path, size_t max_bytes, std::string* bytes,
                        DWORD* error) {
  KeepLastError keep;
  bytes->clear();
  std::optional<std::string> read = ReadWholeFile(path, max_bytes);
  if (read) {
    *bytes = std::move(*read);
    return StateRead::kOk;
  }
  DWORD e = GetLastError();
  if (error != nullptr) *error = e;
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return StateRead::kMissing;
    case ERROR_NOT_ENOUGH_MEMORY:
      return StateRead::kTooLarge;
    default:
      return StateRead::kFailed;
  }
}

bool WriteStateFile(const std::string& path, std::string_view bytes, DWORD* error) {
  KeepLastError keep;
  if (WriteFileAtomic(path, bytes)) return true;
  if (error != nullptr) *error = GetLastError();
  return false;
}

bool MakeStateDirs(const std::string& dir) {
  KeepLastError keep;
  // The parent folders of an entry inside dir are dir and those above it.
  return EnsureParentDirs(dir + "/");
}

void SyncStateDir(const std::string& dir) {
  if (SyncSkipped()) return;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

namespace {
std::atomic<bool> g_skip_syncs{false};
}  // namespace

bool SyncSkipped() { return g_skip_syncs.load(std::memory_order_relaxed); }

int SyncFileData(int fd) { return SyncSkipped() ? 0 : fsync(fd); }

StateFileLock::StateFileLock(const std::string& path, Mode mode, void (*before_wait)()) {
  // The folders are made only when the lock file cannot be opened: a lock
  // taken again and again (every spooler call) costs one open.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0 && errno == ENOENT) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && !MakeStateDirs(path.substr(0, slash))) return;
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  }
  // A folder that cannot be written leaves its readers their lock (flock()
  // needs no write access); a writer could change nothing there.
  if (fd_ < 0 && (errno == EROFS || errno == EACCES)) {
    read_only_ = true;
    if (mode == Mode::kShared) fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd_ < 0) return;
  const int op = mode == Mode::kExclusive ? LOCK_EX : LOCK_SH;
  // Tried without waiting only for a caller that is to hear of the wait.
  if (before_wait != nullptr) {
    if (flock(fd_, op | LOCK_NB) == 0) return;
    before_wait();
  }
  while (flock(fd_, op) != 0) {
    if (errno != EINTR) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

StateFileLock::~StateFileLock() {
  if (fd_ >= 0) close(fd_);  // releases the lock
}

}  // namespace platform

namespace platform::test {
void SkipSyncs(bool skip) { g_skip_syncs.store(skip, std::memory_order_relaxed); }
}  // namespace platform::test
