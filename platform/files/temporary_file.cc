#include "platform/files/temporary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/files/file_records.h"
#include "platform/files/interrupt_cleanup.h"
#include "platform/files/state_file.h"

namespace platform {
namespace {

// The held temporaries of the process by host path, each with the
// descriptor that holds the lock of the file its path names.
struct HeldTable {
  std::mutex mu;
  std::map<std::string, int> fds;
};

// Never destroyed: a temporary may be let go at exit.
HeldTable& Held() {
  static auto* table = new HeldTable;
  return *table;
}

int HeldFd(const std::string& path) {
  HeldTable& t = Held();
  std::lock_guard<std::mutex> lock(t.mu);
  const auto it = t.fds.find(path);
  return it != t.fds.end() ? it->second : -1;
}

// What a replace leaves in the records of a Windows path: the file keeps
// its own; one made new takes over no record of a removed namesake and
// belongs to its creator.
void RecordReplaced(LPCWSTR file, bool existed) {
  if (existed) return;
  ForgetRecords(file);
  RecordCreatedSecurity(file, nullptr);
}

}  // namespace

bool MayReplaceHostFile(const std::string& host, std::optional<HostInfo>* facts) {
  std::optional<HostInfo> old = StatPath(host);
  if (facts != nullptr) *facts = old;
  if (!old) return true;
  if (old->dir || !old->regular || old->readonly) return Fail(ERROR_ACCESS_DENIED, false);
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  if (DeleteConflictLocked(t, old->key)) return Fail(ERROR_SHARING_VIOLATION, false);
  return true;
}

bool PassHeldLock(const std::string& path, int fd) {
  HeldTable& t = Held();
  std::lock_guard<std::mutex> lock(t.mu);
  const auto it = t.fds.find(path);
  if (it == t.fds.end()) return false;
  // The path names the new file, locked by fd, before the old one's lock
  // goes.
  close(it->second);
  it->second = fd;
  return true;
}

bool HeldTemporary::Make(const std::string& host_path, mode_t mode) {
  Remove();
  std::string made;
  const int fd = MakeTemporary(host_path, &made);
  if (fd < 0) return false;
  if (fchmod(fd, mode) != 0) {
    SetLastError(ErrorFromErrno(errno));
    DiscardTemporary(fd, made);
    return false;
  }
  HeldTable& t = Held();
  std::lock_guard<std::mutex> lock(t.mu);
  t.fds[made] = fd;
  path_ = std::move(made);
  return true;
}

bool HeldTemporary::RenameOver(const std::string& target) {
  if (path_.empty()) return Fail(ERROR_INVALID_HANDLE, false);
  // A copy into the temporary flushes nothing of its own.
  if (SyncFileData(HeldFd(path_)) != 0)
    return Fail(ErrorFromErrno(errno, ERROR_WRITE_FAULT), false);
  if (rename(path_.c_str(), target.c_str()) != 0) return Fail(ErrorFromErrno(errno), false);
  SyncStateDir(HostDirName(target));
  Release();
  return true;
}

void HeldTemporary::Remove() {
  if (path_.empty()) return;
  const DWORD error = GetLastError();
  // Its own file: removed whatever a copy made of its permission bits.
  unlink(path_.c_str());
  Release();
  SetLastError(error);
}

void HeldTemporary::Release() {
  {
    HeldTable& t = Held();
    std::lock_guard<std::mutex> lock(t.mu);
    if (const auto it = t.fds.find(path_); it != t.fds.end()) {
      close(it->second);
      t.fds.erase(it);
    }
  }
  UnregisterInterruptCleanup(path_);
  path_.clear();
}

TemporaryFile::TemporaryFile(LPCWSTR file) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  file_ = file;
  const size_t slash = file_.find_last_of(u"\\/");
  if (slash == std::u16string::npos || slash + 1 == file_.size()) {
    SetLastError(ERROR_INVALID_NAME);
    return;
  }
  const std::optional<std::string> host = Resolve(file);
  if (!host) return;
  if (DWORD fault = 0; TakeCreateFault(&fault) || RefusedFolderFault(*host, &fault)) {
    SetLastError(fault);
    return;
  }
  std::optional<HostInfo> old;
  if (!MayReplaceHostFile(*host, &old)) return;
  // What a killed writer of the file left goes first.
  RemoveLeftTemporaries(*host);
  if (!held_.Make(*host, old ? old->mode : 0644)) return;
  // The host's own name of the file, so the clean-ups match it.
  temporary_ = file_.substr(0, slash + 1) + Utf8ToUtf16(HostBaseName(held_.path()));
  SetLastError(ERROR_SUCCESS);
}

TemporaryFile::~TemporaryFile() { Remove(); }

BOOL TemporaryFile::Replace() {
  if (temporary_.empty()) return Fail(ERROR_INVALID_HANDLE, FALSE);
  const std::optional<std::string> host = Resolve(file_.c_str());
  if (!host) return FALSE;
  std::optional<HostInfo> old;
  if (!MayReplaceHostFile(*host, &old) || !held_.RenameOver(*host)) return FALSE;
  // A copy gave the temporary the file's attribute record; the file keeps
  // its own.
  ForgetRecords(temporary_);
  temporary_.clear();
  RecordReplaced(file_.c_str(), old.has_value());
  return TRUE;
}

void TemporaryFile::Remove() {
  if (temporary_.empty()) return;
  const DWORD error = GetLastError();
  held_.Remove();
  ForgetRecords(temporary_);
  temporary_.clear();
  SetLastError(error);
}

BOOL ReplaceFileBytes(LPCWSTR file, const void* bytes, DWORD size) {
  if (file == nullptr || (bytes == nullptr && size != 0))
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  const std::u16string_view name(file);
  const size_t slash = name.find_last_of(u"\\/");
  if (slash == std::u16string_view::npos || slash + 1 == name.size())
    return Fail(ERROR_INVALID_NAME, FALSE);
  const std::optional<std::string> host = Resolve(file);
  if (!host) return FALSE;
  if (DWORD fault = 0; TakeCreateFault(&fault)) return Fail(fault, FALSE);
  std::optional<HostInfo> old;
  if (!MayReplaceHostFile(*host, &old) ||
      !WriteFileAtomic(*host, std::string_view(static_cast<const char*>(bytes), size)))
    return FALSE;
  RecordReplaced(file, old.has_value());
  return TRUE;
}

}  // namespace platform
