#include "platform/files/file_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/wstr.h"
#include "platform/files/file_records.h"
#include "platform/files/interrupt_cleanup.h"
#include "platform/files/machine.h"
#include "platform/files/refused_folder.h"
#include "platform/files/state_file.h"

namespace platform {
namespace {

// Names tried before a temporary is given up: six of 62 characters clash
// only in a folder full of our temporaries.
constexpr int kNameTries = 64;

HostInfo FromStatx(const struct statx& sx) {
  HostInfo hi;
  hi.dir = S_ISDIR(sx.stx_mode);
  hi.regular = S_ISREG(sx.stx_mode);
  hi.readonly = !hi.dir && (sx.stx_mode & S_IWUSR) == 0;
  hi.size = sx.stx_size;
  hi.nlink = sx.stx_nlink;
  hi.key = {makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
  hi.atime = {static_cast<time_t>(sx.stx_atime.tv_sec), static_cast<long>(sx.stx_atime.tv_nsec)};
  hi.mtime = {static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
  // Hosts without birth times report the last write as the creation.
  hi.btime = (sx.stx_mask & STATX_BTIME) != 0 ? timespec{static_cast<time_t>(sx.stx_btime.tv_sec),
                                                         static_cast<long>(sx.stx_btime.tv_nsec)}
                                              : hi.mtime;
  hi.mode = sx.stx_mode & 07777;
  return hi;
}

bool TakeFault(int& count, DWORD error, DWORD* out) {
  if (count == 0) return false;
  if (count > 0) --count;
  *out = error;
  return true;
}

}  // namespace

std::optional<HostInfo> StatPath(const std::string& host) {
  struct statx sx;
  if (statx(AT_FDCWD, host.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return std::nullopt;
  return FromStatx(sx);
}

std::optional<HostInfo> StatFd(int fd) {
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return std::nullopt;
  return FromStatx(sx);
}

FILETIME ToFileTime(const timespec& ts) {
  int64_t ticks = 0;
  constexpr int64_t kMaxSeconds = (INT64_MAX - kUnixEpochInFileTime) / kTicksPerSecond - 1;
  if (ts.tv_sec > kMaxSeconds) {
    ticks = INT64_MAX;
  } else {
    ticks =
        static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100 + kUnixEpochInFileTime;
    if (ticks < 0) ticks = 0;  // before 1601
  }
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
}

DWORD ErrorFromErrno(int e, DWORD io_error) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EIO:
      return io_error;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

std::string HostDirName(const std::string& host) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

std::string HostBaseName(const std::string& host) {
  size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

// A missing name is ERROR_FILE_NOT_FOUND when its folder exists, else
// ERROR_PATH_NOT_FOUND, as Windows tells them apart.
DWORD NotFoundError(const std::string& host) {
  auto parent = StatPath(HostDirName(host));
  return parent && parent->dir ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Maps a Windows path for the file functions, making sure a drive root
// exists; sets the last error on failure.
std::optional<std::string> Resolve(LPCWSTR path) {
  if (path == nullptr || path[0] == 0) return Fail(ERROR_PATH_NOT_FOUND, std::nullopt);
  auto norm = NormalizeWinPath(path);
  if (!norm) return Fail(ERROR_INVALID_NAME, std::nullopt);
  std::string root = MachineRoot();
  if (root.empty()) return Fail(ERROR_PATH_NOT_FOUND, std::nullopt);
  if (norm->size() >= 2 && (*norm)[1] == u':') {
    std::string drive = root + "/" + static_cast<char>(WCharLower((*norm)[0]));
    mkdir(drive.c_str(), 0755);
  }
  auto host = MapPath(*norm);
  if (!host) return Fail(ERROR_INVALID_NAME, std::nullopt);
  return host;
}

FileTable& Table() {
  static FileTable* t = new FileTable();  // used from handle destructors at exit
  return *t;
}

FileObject::~FileObject() {
  if (shares_) {
    FileTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.opens.find(key_);
    if (it != t.opens.end()) {
      std::erase(it->second, this);
      if (it->second.empty()) t.opens.erase(it);
    }
  }
  close(fd_);
}

void FileObject::JoinSharingLocked(FileTable& t) {
  if (rights_ == 0) return;
  t.opens[key_].push_back(this);
  shares_ = true;
}

MappingObject::~MappingObject() {
  FileTable& t = Table();
  {
    std::lock_guard<std::mutex> lock(t.mu);
    if (--t.mapped[key_] <= 0) t.mapped.erase(key_);
  }
  close(fd_);
}

// Whether opening with `rights` and `share` clashes with the handles already
// open on the file. Called with the table locked.
bool SharingConflictLocked(FileTable& t, const InodeKey& key, unsigned rights, DWORD share) {
  if (rights == 0) return false;
  auto it = t.opens.find(key);
  if (it == t.opens.end()) return false;
  for (const FileObject* o : it->second) {
    if ((rights & kRead) && !(o->share() & FILE_SHARE_READ)) return true;
    if ((rights & kWrite) && !(o->share() & FILE_SHARE_WRITE)) return true;
    if ((o->rights() & kRead) && !(share & FILE_SHARE_READ)) return true;
    if ((o->rights() & kWrite) && !(share & FILE_SHARE_WRITE)) return true;
  }
  return false;
}

// Deleting or renaming needs every open handle to share delete access.
bool DeleteConflictLocked(FileTable& t, const InodeKey& key) {
  auto it = t.opens.find(key);
  if (it == t.opens.end()) return false;
  for (const FileObject* o : it->second)
    if (!(o->share() & FILE_SHARE_DELETE)) return true;
  return false;
}

bool TakeCreateFault(DWORD* error) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  return TakeFault(t.create_faults, t.create_fault_error, error);
}

bool TakeWriteFault(DWORD* error) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  if (t.write_faults != 0 && t.writes_before_fault > 0) {
    --t.writes_before_fault;
    return false;
  }
  return TakeFault(t.write_faults, t.write_fault_error, error);
}

bool RefusedFolderFault(const std::string& host_path, DWORD* error) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  const std::string& folder = t.refused_folder;
  if (folder.empty() || host_path.size() < folder.size() ||
      host_path.compare(0, folder.size(), folder) != 0 ||
      (host_path.size() > folder.size() && host_path[folder.size()] != '/'))
    return false;
  *error = t.refused_folder_error;
  return true;
}

unsigned RightsOf(DWORD access) {
  unsigned r = 0;
  if (access & (GENERIC_READ | GENERIC_ALL)) r |= kRead;
  if (access & (GENERIC_WRITE | GENERIC_ALL)) r |= kWrite;
  return r;
}

// Writes all of data to fd (an injected fault writes nothing). Sets the last
// error and returns false on failure; *done counts what was written.
bool WriteAll(int fd, const char* data, size_t size, size_t* done) {
  *done = 0;
  DWORD fault = 0;
  if (TakeWriteFault(&fault)) return Fail(fault, false);
  while (*done < size) {
    ssize_t n = write(fd, data + *done, size - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrorFromErrno(errno, ERROR_WRITE_FAULT), false);
    }
    *done += static_cast<size_t>(n);
  }
  return true;
}

DWORD AttributesOf(const HostInfo& hi) {
  if (hi.dir) return FILE_ATTRIBUTE_DIRECTORY;
  return hi.readonly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

bool IsHostLink(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

DWORD WindowsAttributes(std::u16string_view win_path, const std::string& host,
                        const HostInfo* info) {
  DWORD bits = info != nullptr ? AttributesOf(*info) & ~FILE_ATTRIBUTE_NORMAL : 0;
  bits |= StoredAttributes(win_path);
  if (IsHostLink(host)) bits |= FILE_ATTRIBUTE_REPARSE_POINT;
  return bits != 0 ? bits : FILE_ATTRIBUTE_NORMAL;
}

std::string TemporaryTemplate(const std::string& host_path) {
  return HostDirName(host_path) + "/." + HostBaseName(host_path) + std::string(kTemporaryMarker) +
         "XXXXXX";
}

bool IsTemporaryName(std::string_view name) {
  const size_t at = name.rfind(kTemporaryMarker);
  return name.size() > 1 && name[0] == '.' && at != std::string_view::npos && at > 1 &&
         name.size() == at + kTemporaryMarker.size() + 6;
}

namespace {

// The six X's of a temporary's name, filled as mkostemp fills them.
void FillName(std::string* name) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  for (size_t i = name->size() - 6; i < name->size(); ++i)
    (*name)[i] = kChars[engine() % (sizeof(kChars) - 1)];
}

// Whether an unnamed file could not be made or named for want of host
// support (an old kernel, a file system without it, no /proc).
bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// An unnamed file in dir, locked, then given the name path: no clean-up
// ever finds it unlocked. -1 with errno.
int LockThenName(const std::string& dir, const std::string& path) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
  const int error = errno;
  close(fd);
  errno = error;
  return -1;
}

// The same where the host has no unnamed files: a clean-up may take the
// new file in the instant before it is locked; then its name is gone and
// EEXIST asks for another. A host that cannot lock it keeps the clean-ups,
// which go by the same lock, away as well.
int NameThenLock(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat held, named;
  if (fstat(fd, &held) == 0 && held.st_nlink > 0 && lstat(path.c_str(), &named) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    return fd;
  close(fd);
  errno = EEXIST;
  return -1;
}

}  // namespace

int MakeTemporary(const std::string& host_path, std::string* tmp) {
  const std::string dir = HostDirName(host_path);
  bool unnamed = true;
  for (int round = 0; round < kNameTries; ++round) {
    *tmp = TemporaryTemplate(host_path);
    FillName(tmp);
    int fd = unnamed ? LockThenName(dir, *tmp) : NameThenLock(*tmp);
    if (fd < 0 && unnamed && NoUnnamedFiles(errno)) {
      unnamed = false;
      fd = NameThenLock(*tmp);
    }
    if (fd >= 0) {
      RegisterInterruptCleanup(*tmp);
      return fd;
    }
    if (errno != EEXIST) return Fail(ErrorFromErrno(errno == ENOENT ? ENOTDIR : errno), -1);
  }
  return Fail(ERROR_FILE_EXISTS, -1);
}

bool CommitTemporary(int fd, const std::string& tmp, const std::string& target, bool no_replace) {
  // The lock stays on a duplicate until the temporary has its new name, so
  // no clean-up takes it in between; the descriptor's own close still
  // reports what a host reports only then.
  const int lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  bool ok = close(fd) == 0 || Fail(ErrorFromErrno(errno, ERROR_WRITE_FAULT), false);
  if (ok) {
    const int renamed =
        no_replace ? RenameNoReplace(tmp, target) : rename(tmp.c_str(), target.c_str());
    if (renamed != 0) ok = Fail(ErrorFromErrno(errno), false);
  }
  if (!ok) {
    const DWORD error = GetLastError();
    unlink(tmp.c_str());
    UnregisterInterruptCleanup(tmp);
    if (lock >= 0) close(lock);
    return Fail(error, false);
  }
  UnregisterInterruptCleanup(tmp);
  if (lock >= 0 && !PassHeldLock(target, lock)) close(lock);
  RunReplaceHook(target);
  return true;
}

void DiscardTemporary(int fd, const std::string& tmp) {
  const DWORD error = GetLastError();
  unlink(tmp.c_str());
  close(fd);
  UnregisterInterruptCleanup(tmp);
  SetLastError(error);
}

// renameat2 with RENAME_NOREPLACE where the host has it; otherwise a check
// first (racy only against other processes).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (access(to.c_str(), F_OK) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

namespace {

// The descriptor of the temporary at path, locked, when nobody holds it
// and path still names the file locked (a holder lets a file go only once
// its path names another, so one found otherwise was just replaced); else
// -1. *st receives its facts.
int TakeLeftTemporary(const std::string& path, struct stat* st) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat named;
  if (fstat(fd, st) == 0 && S_ISREG(st->st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      lstat(path.c_str(), &named) == 0 && named.st_dev == st->st_dev && named.st_ino == st->st_ino)
    return fd;
  close(fd);
  return -1;
}

}  // namespace

void RemoveLeftTemporaries(const std::string& host_path) {
  const std::string dir = HostDirName(host_path);
  const std::string prefix = "." + HostBaseName(host_path) + std::string(kTemporaryMarker);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  const int saved = errno;
  const time_t now = time(nullptr);
  while (const dirent* e = readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
    const std::string path = dir + "/" + std::string(name);
    struct stat st;
    const int fd = TakeLeftTemporary(path, &st);
    if (fd < 0) continue;
    if (now - st.st_mtime >= kLeftTemporarySeconds) unlink(path.c_str());
    close(fd);
  }
  closedir(d);
  errno = saved;
}

namespace {

void CollectLeftTemporaries(const std::string& dir, bool remove, int depth,
                            std::vector<LeftTemporary>* out) {
  // Deep enough for any machine folder; a loop of links is not followed.
  if (depth > 32) return;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string_view name(e->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      CollectLeftTemporaries(path, remove, depth + 1, out);
      continue;
    }
    if (!S_ISREG(st.st_mode) || !IsTemporaryName(name)) continue;
    const int fd = TakeLeftTemporary(path, &st);
    if (fd < 0) continue;
    out->push_back({path, static_cast<uint64_t>(st.st_size)});
    if (remove && unlink(path.c_str()) != 0) out->back().remove_error = errno;
    close(fd);
  }
}

}  // namespace

std::vector<LeftTemporary> LeftTemporariesUnder(const std::string& host_dir, bool remove) {
  std::vector<LeftTemporary> out;
  const int saved = errno;
  CollectLeftTemporaries(host_dir, remove, 0, &out);
  errno = saved;
  return out;
}

namespace {

struct ReplaceHook {
  std::mutex mu;
  std::function<void(const std::string&)> run;
};

// Never destroyed: a replace may run at exit.
ReplaceHook& Hook() {
  static auto* hook = new ReplaceHook;
  return *hook;
}

thread_local bool t_in_replace_hook = false;

}  // namespace

void RunReplaceHook(const std::string& host_path) {
  std::function<void(const std::string&)> run;
  {
    ReplaceHook& hook = Hook();
    std::lock_guard<std::mutex> lock(hook.mu);
    run = hook.run;
  }
  // What the hook writes runs no hook of its own.
  if (!run || t_in_replace_hook) return;
  const DWORD error = GetLastError();
  const int saved = errno;
  t_in_replace_hook = true;
  run(host_path);
  t_in_replace_hook = false;
  errno = saved;
  SetLastError(error);
}

bool ReplaceFileWith(const std::string& host_path, const std::function<bool(int fd)>& fill) {
  if (DWORD fault = 0; RefusedFolderFault(host_path, &fault)) return Fail(fault, false);
  // The rename would put a plain file in place of a device, a pipe, a
  // folder or a link (and leave the link's target as it was): refused.
  if (struct stat st; lstat(host_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return Fail(ERROR_ACCESS_DENIED, false);
  RemoveLeftTemporaries(host_path);
  std::string tmp;
  const int fd = MakeTemporary(host_path, &tmp);
  if (fd < 0) return false;
  mode_t mode = 0644;
  if (auto old = StatPath(host_path); old && !old->dir) mode = old->mode;
  bool ok = fchmod(fd, mode) == 0 || Fail(ErrorFromErrno(errno), false);
  ok = ok && fill(fd);
  ok = ok && (SyncFileData(fd) == 0 || Fail(ErrorFromErrno(errno, ERROR_WRITE_FAULT), false));
  if (!ok) {
    DiscardTemporary(fd, tmp);
    return false;
  }
  if (!CommitTemporary(fd, tmp, host_path, false)) return false;
  // Make the rename itself durable.
  SyncStateDir(HostDirName(host_path));
  return true;
}

bool WriteFileAtomic(const std::string& host_path, std::string_view bytes) {
  return ReplaceFileWith(host_path, [bytes](int fd) {
    size_t done = 0;
    return WriteAll(fd, bytes.data(), bytes.size(), &done);
  });
}

std::optional<std::string> ReadWholeFile(const std::string& host_path, size_t max_bytes) {
  // Opened without blocking, so a named pipe with no writer cannot hang the
  // reader; only a regular file is read.
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(ErrorFromErrno(errno), std::nullopt);
  struct stat st;
  auto info = StatFd(fd);
  if (!info || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Fail(ERROR_ACCESS_DENIED, std::nullopt);
  }
  if (info->size > max_bytes) {
    close(fd);
    return Fail(ERROR_NOT_ENOUGH_MEMORY, std::nullopt);
  }
  std::string out;
  out.resize(static_cast<size_t>(info->size));
  size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      // The file may have grown since it was measured (or be one that
      // reports no size): what more there is comes through a small buffer,
      // so the bytes already read are not moved for a file that has ended.
      // Past max_bytes it is refused rather than cut short.
      char extra[4096];
      const size_t room = max_bytes - got;
      ssize_t more = read(fd, extra, std::clamp<size_t>(room, 1, sizeof(extra)));
      if (more < 0 && errno == EINTR) continue;
      if (more < 0) {
        int e = errno;
        close(fd);
        return Fail(ErrorFromErrno(e, ERROR_READ_FAULT), std::nullopt);
      }
      if (more == 0) break;
      if (static_cast<size_t>(more) > room) {
        close(fd);
        return Fail(ERROR_NOT_ENOUGH_MEMORY, std::nullopt);
      }
      out.append(extra, static_cast<size_t>(more));
      got += static_cast<size_t>(more);
      continue;
    }
    ssize_t n = read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return Fail(ErrorFromErrno(e, ERROR_READ_FAULT), std::nullopt);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  out.resize(got);
  return out;
}

bool EnsureParentDirs(const std::string& host_path) {
  std::string dir = HostDirName(host_path);
  std::string cur;
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
        return Fail(ErrorFromErrno(errno), false);
    }
    if (i < dir.size()) cur.push_back(dir[i]);
  }
  auto info = StatPath(dir);
  return (info && info->dir) || Fail(ERROR_PATH_NOT_FOUND, false);
}

namespace test {

void FailNextCreateFiles(int count, DWORD error) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.create_faults = count;
  t.create_fault_error = error;
}

void FailNextWrites(int count, DWORD error) { FailWritesAfter(0, count, error); }

void FailWritesAfter(int after, int count, DWORD error) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.writes_before_fault = after;
  t.write_faults = count;
  t.write_fault_error = error;
}

void RefuseWritesUnder(const std::string& host_folder, DWORD error) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.refused_folder = host_folder;
  while (!t.refused_folder.empty() && t.refused_folder.back() == '/') t.refused_folder.pop_back();
  t.refused_folder_error = error;
}

void AfterEachReplace(std::function<void(const std::string& host_path)> hook) {
  ReplaceHook& h = Hook();
  std::lock_guard<std::mutex> lock(h.mu);
  h.run = std::move(hook);
}

void ClearFileFaults() {
  AfterEachReplace(nullptr);
  RefuseWritesUnder("", 0);
  FailNextCreateFiles(0, 0);
  FailNextWrites(0, 0);
  LimitKernelCopies(0);
  FailKernelCopies(0);
}

}  // namespace test
}  // namespace platform
