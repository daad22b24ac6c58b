/*
 * Implements the Win32 file, search, mapping and HFILE calls on top of POSIX files. A Windows path
 * goes through Resolve to a host path; opened state lives in a FileObject, MappingObject or
 * FindObject that RegisterHandle turns into a handle, and later calls get the object back through
 * Get. The FileTable, guarded by its mutex, holds what one handle cannot know: which handles have
 * an inode open and what they share, which inodes are mapped, the live views and the HFILE
 * numbers. Share modes and mapped-file checks therefore bind this process alone. Failures mostly
 * leave through Fail, which sets the last error beside the returned value.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/handle.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/wstr.h"

namespace platform {
namespace {

// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000;

// Data rights of a handle; handles without either take no part in sharing.
constexpr unsigned kRead = 1;
constexpr unsigned kWrite = 2;

// Identifies a file by device and inode rather than by path, so two spellings or hard links of one
// file share the same bookkeeping. The defaulted ordering lets it serve as a std::map key.
struct InodeKey {
  uint64_t dev = 0;
  uint64_t ino = 0;
  auto operator<=>(const InodeKey&) const = default;
};

// What the file functions need of a host file.
struct HostInfo {
  bool dir = false;
  bool readonly = false;
  uint64_t size = 0;
  uint32_t nlink = 0;
  InodeKey key;
  timespec atime{}, mtime{}, btime{};
  mode_t mode = 0;
};

HostInfo FromStatx(const struct statx& sx) {
  HostInfo hi;
  hi.dir = S_ISDIR(sx.stx_mode);
  // Only the owner's write bit decides, so mode 0464 counts as read-only although the group may
  // write. Folders are never reported read-only.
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
  // Drops the file type bits and keeps the permission bits, so the value can be handed straight to
  // chmod or fchmod.
  hi.mode = sx.stx_mode & 07777;
  return hi;
}

std::optional<HostInfo> StatPath(const std::string& host) {
  struct statx sx;
  if (statx(AT_FDCWD, host.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return std::nullopt;
  return FromStatx(sx);
}

std::optional<HostInfo> StatFd(int fd) {
  struct statx sx;
  // The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, which stays
  // correct when the name has since been renamed or removed.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return std::nullopt;
  return FromStatx(sx);
}

// Converts Unix time to 100-ns ticks since 1601. One second and 500 ns after the Unix epoch gives
// 10000000 + 5 + 116444736000000000 = 116444736010000005. Times too late to fit become INT64_MAX
// and times before 1601 become 0.
FILETIME ToFileTime(const timespec& ts) {
  int64_t ticks = 0;
  // The largest second count that cannot overflow the sum below; the extra -1 leaves room for the
  // nanosecond part.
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

uint64_t FileTimeValue(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Translates errno to a Win32 error. EIO alone depends on the caller, who passes ERROR_READ_FAULT
// or ERROR_WRITE_FAULT to say which way the data was going; unlisted values become
// ERROR_ACCESS_DENIED.
DWORD ErrorFromErrno(int e, DWORD io_error = ERROR_ACCESS_DENIED) {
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

// Sets the last error and hands back `result`, so a failing path can be one return statement for
// BOOL, HANDLE, DWORD and optional results alike.
template <typename R>
R Fail(DWORD error, R result) {
  SetLastError(error);
  return result;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", so the result can always be opened
// or joined with a name.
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
  // The parent must be a folder, not merely exist: for "/a/file/x", where "file" is a plain file,
  // the answer is ERROR_PATH_NOT_FOUND.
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
    // Drives are folders named by the lower-case letter under the machine root, so "C:\x" needs
    // "<root>/c". The mkdir result is ignored because the folder usually exists already; a real
    // failure shows up when the path is used.
    std::string drive = root + "/" + static_cast<char>(WCharLower((*norm)[0]));
    mkdir(drive.c_str(), 0755);
  }
  auto host = MapPath(*norm);
  if (!host) return Fail(ERROR_INVALID_NAME, std::nullopt);
  return host;
}

class FileObject;

// Process-wide bookkeeping: open files per inode for share modes, mapped
// inodes, live views, _lopen numbers and injected faults.
struct FileTable {
  // Guards every other field of the table. It is not recursive, so code holding it must not
  // destroy a FileObject that has joined sharing, or a MappingObject, as their destructors lock it
  // too.
  std::mutex mu;
  // The pointers do not own the objects. A FileObject enters through JoinSharingLocked and removes
  // itself in its destructor, so no entry outlives its object.
  std::map<InodeKey, std::vector<const FileObject*>> opens;
  // Counts mapping objects and views together. A view still counts after its mapping handle is
  // closed, so the file stays protected from truncation until the last of them is gone.
  std::map<InodeKey, int> mapped;
  struct View {
    size_t length;
    InodeKey key;
  };
  // Keyed by the address MapViewOfFile returned, since that is all UnmapViewOfFile is given; the
  // length is needed for munmap.
  std::map<const void*, View> views;
  std::map<HFILE, HANDLE> hfiles;
  HFILE next_hfile = 1;
  int create_faults = 0;
  DWORD create_fault_error = 0;
  int write_faults = 0;
  DWORD write_fault_error = 0;
};

FileTable& Table() {
  static FileTable* t = new FileTable();  // used from handle destructors at exit
  return *t;
}

// Owns its descriptor and records the rights and share mode the handle was opened with. The rights
// may be narrower than what the descriptor can do, so the calls check rights() before reading or
// writing.
class FileObject : public KernelObject {
 public:
  FileObject(int fd, unsigned rights, DWORD share, InodeKey key)
      : fd_(fd), rights_(rights), share_(share), key_(key) {}
  ~FileObject() override {
    // An object that never joined the table, such as one refused by OpenFile, skips the lock and
    // just closes its descriptor.
    if (shares_) {
      FileTable& t = Table();
      std::lock_guard<std::mutex> lock(t.mu);
      auto it = t.opens.find(key_);
      if (it != t.opens.end()) {
        std::erase(it->second, this);
        // Empty lists are dropped so the map does not grow with every file ever opened.
        if (it->second.empty()) t.opens.erase(it);
      }
    }
    close(fd_);
  }
  int fd() const { return fd_; }
  unsigned rights() const { return rights_; }
  DWORD share() const { return share_; }
  const InodeKey& key() const { return key_; }
  // Called with the table locked.
  void JoinSharingLocked(FileTable& t) {
    // Handles without data rights stay out of the list, so they neither block later opens nor are
    // blocked by them, and they do not hold up a delete or rename.
    if (rights_ == 0) return;
    t.opens[key_].push_back(this);
    shares_ = true;
  }

 private:
  int fd_;
  unsigned rights_;
  DWORD share_;
  InodeKey key_;
  bool shares_ = false;
};

// Owns a duplicated descriptor and one count in FileTable::mapped. The creator must add that count
// before building the object, because the destructor takes it away unconditionally.
class MappingObject : public KernelObject {
 public:
  MappingObject(int fd, uint64_t size, InodeKey key) : fd_(fd), size_(size), key_(key) {}
  ~MappingObject() override {
    FileTable& t = Table();
    {
      std::lock_guard<std::mutex> lock(t.mu);
      // The entry is removed at zero because the truncation checks test for the key's presence,
      // not for its value.
      if (--t.mapped[key_] <= 0) t.mapped.erase(key_);
    }
    close(fd_);
  }
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  const InodeKey& key() const { return key_; }

 private:
  int fd_;
  uint64_t size_;
  InodeKey key_;
};

// Holds the complete result of a search as it stood at FindFirstFileW and a cursor into it. Files
// added or deleted later do not change what Next returns.
class FindObject : public KernelObject {
 public:
  explicit FindObject(std::vector<WIN32_FIND_DATAW> found) : found_(std::move(found)) {}
  bool Next(WIN32_FIND_DATAW* out) {
    if (next_ >= found_.size()) return false;
    *out = found_[next_++];
    return true;
  }

 private:
  std::vector<WIN32_FIND_DATAW> found_;
  size_t next_ = 0;
};

// Looks up a handle of the wanted kind; a handle of another kind, such as a search handle given to
// ReadFile, is refused like an unknown one.
template <typename T>
T* Get(HANDLE h) {
  T* obj = LookupHandleAs<T>(h);
  if (obj == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return obj;
}

// Whether opening with `rights` and `share` clashes with the handles already
// open on the file. Called with the table locked.
bool SharingConflictLocked(FileTable& t, const InodeKey& key, unsigned rights, DWORD share) {
  if (rights == 0) return false;
  auto it = t.opens.find(key);
  if (it == t.opens.end()) return false;
  // The check runs both ways: the new rights against what each open handle shares, then each open
  // handle's rights against what the new one shares. If a reader sharing only FILE_SHARE_READ is
  // open, a writer is refused by the second test even when it shares everything itself.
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
  // The list holds data handles only, so a handle opened without read or write access never blocks
  // here.
  for (const FileObject* o : it->second)
    if (!(o->share() & FILE_SHARE_DELETE)) return true;
  return false;
}

bool TakeFault(int& count, DWORD error, DWORD* out) {
  // Zero means no fault is set, a positive count is used up one call at a time, and a negative
  // count is left alone and so fails every call until it is reset.
  if (count == 0) return false;
  if (count > 0) --count;
  *out = error;
  return true;
}

bool TakeCreateFault(DWORD* error) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  return TakeFault(t.create_faults, t.create_fault_error, error);
}

bool TakeWriteFault(DWORD* error) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  return TakeFault(t.write_faults, t.write_fault_error, error);
}

// Only the generic bits are understood. An access value without them gives 0, a handle that can be
// queried but neither read nor written.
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
  // The fault is taken before the size is looked at, so even an empty write uses one up.
  if (TakeWriteFault(&fault)) return Fail(fault, false);
  // write may accept fewer bytes than asked, so the loop goes on from *done; a signal that
  // interrupts it before any byte is written just repeats the call.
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

// Host names that do not survive the trip through UTF-16 cannot be named by
// the driver, so searches leave them out.
std::optional<std::u16string> WindowsName(const std::string& host_name) {
  // Invalid UTF-8 becomes U+FFFD, which converts back to different bytes than the original, so
  // comparing the round trip finds such names.
  std::u16string w = Utf8ToUtf16(host_name);
  if (Utf16ToUtf8(w) != host_name) return std::nullopt;
  return w;
}

// '*' matches any run, '?' one character; letters compare without case.
bool WildMatch(std::u16string_view pat, std::u16string_view name) {
  // `star` remembers the last '*' seen and `resume` the name position up to which it has swallowed
  // characters. On a mismatch the match returns there and lets the star take one more. With "*ab"
  // and "aab", the first 'a' matches, the second fails against 'b', so the star swallows one
  // character and the rest matches.
  size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == u'*') {
      star = p++;
      resume = n;
    } else if (p < pat.size() && (pat[p] == u'?' || WCharLower(pat[p]) == WCharLower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      // Going back to the latest star is enough: whatever an earlier star could take in addition,
      // the later one can take as well. This keeps the match free of recursion.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  // The name is used up here, and trailing stars may match nothing, so anything left in the
  // pattern is a mismatch: "a?" does not match "a".
  return p == pat.size();
}

// A temporary next to host_path; returns its fd and fills *tmp.
int MakeTemporary(const std::string& host_path, std::string* tmp) {
  *tmp = HostDirName(host_path) + "/." + HostBaseName(host_path) + ".tmp-XXXXXX";
  // mkostemp replaces the X characters in *tmp itself, so the caller learns the real name. The
  // file stands in the target's own folder because rename works only within one file system.
  int fd = mkostemp(tmp->data(), O_CLOEXEC);
  // ENOENT here can only concern the folder, so it is turned into ENOTDIR, which ErrorFromErrno
  // reports as ERROR_PATH_NOT_FOUND.
  if (fd < 0) SetLastError(ErrorFromErrno(errno == ENOENT ? ENOTDIR : errno));
  return fd;
}

// renameat2 with RENAME_NOREPLACE where the host has it; otherwise a check
// first (racy only against other processes).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL means the file system lacks the flag and ENOSYS that the kernel lacks the call; any
  // other error is a real answer, left in errno for the caller.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (access(to.c_str(), F_OK) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

}  // namespace

// Writes a temporary, syncs it and renames it over the target, so a reader sees either the old
// contents or the new ones, never a part. On failure the target is untouched, the temporary is
// removed and the last error is set. Share modes are not consulted.
bool WriteFileAtomic(const std::string& host_path, std::string_view bytes) {
  std::string tmp;
  int fd = MakeTemporary(host_path, &tmp);
  if (fd < 0) return false;
  // mkostemp creates the file for its owner alone, so the mode must be set explicitly: that of the
  // file being replaced, or 0644 for a new one.
  mode_t mode = 0644;
  if (auto old = StatPath(host_path); old && !old->dir) mode = old->mode;
  size_t done = 0;
  bool ok = fchmod(fd, mode) == 0 || Fail(ErrorFromErrno(errno), false);
  ok = ok && WriteAll(fd, bytes.data(), bytes.size(), &done);
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an empty or partial file.
  ok = ok && (fsync(fd) == 0 || Fail(ErrorFromErrno(errno, ERROR_WRITE_FAULT), false));
  // The descriptor is closed whether or not the earlier steps worked, but a close error is
  // reported only when it is the first one.
  if (close(fd) != 0 && ok) ok = Fail(ErrorFromErrno(errno, ERROR_WRITE_FAULT), false);
  ok = ok && (rename(tmp.c_str(), host_path.c_str()) == 0 || Fail(ErrorFromErrno(errno), false));
  if (!ok) {
    DWORD error = GetLastError();
    unlink(tmp.c_str());
    SetLastError(error);
    return false;
  }
  // Make the rename itself durable.
  int dir = open(HostDirName(host_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so failing to open or sync the folder does not turn the
  // result into a failure.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// Reads the file to its end, returning at most max_bytes. A file already larger when measured is
// refused with ERROR_NOT_ENOUGH_MEMORY, and a folder with ERROR_ACCESS_DENIED.
std::optional<std::string> ReadWholeFile(const std::string& host_path, size_t max_bytes) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrorFromErrno(errno), std::nullopt);
  auto info = StatFd(fd);
  if (!info || info->dir) {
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
      // The file may have grown since it was measured.
      if (out.size() >= max_bytes) break;
      // A full buffer is extended so that one more read can show the end. A 10-byte file fills 10
      // bytes, the buffer grows to 4106, the next read returns 0 and the text is trimmed to 10. At
      // max_bytes the loop stops without that extra read.
      out.resize(std::min(max_bytes, out.size() + 4096));
    }
    ssize_t n = read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close may overwrite it.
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

// Creates each missing folder above host_path, but not host_path itself. For "/a/b/c" it tries
// "/a" and then "/a/b"; the empty prefix before the leading slash is skipped.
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
  // mkdir also reports EEXIST when a plain file has the name, so only this last look proves that
  // the parent is a folder.
  auto info = StatPath(dir);
  return (info && info->dir) || Fail(ERROR_PATH_NOT_FOUND, false);
}

namespace test {

// Sets the fault that CreateFileW takes. _lopen and the numbered search of GetTempFileNameW open
// through CreateFileW, so they use it up as well. A new setting replaces the old one.
void FailNextCreateFiles(int count, DWORD error) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.create_faults = count;
  t.create_fault_error = error;
}

// Counts calls of WriteAll, which WriteFile, WriteFileAtomic and CopyFileW share. CopyFileW calls
// it once per buffer read, so a 100 KiB copy may take two faults.
void FailNextWrites(int count, DWORD error) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.write_faults = count;
  t.write_fault_error = error;
}

void ClearFileFaults() {
  FailNextCreateFiles(0, 0);
  FailNextWrites(0, 0);
}

}  // namespace test
}  // namespace platform

using platform::FileObject;
using platform::FileTable;
using platform::FindObject;
using platform::kRead;
using platform::kWrite;
using platform::MappingObject;

namespace {

// Opens or creates a file in three stages: get a descriptor that fits the disposition, check
// sharing and truncate under the table lock, then register the handle. Nothing existing is
// truncated before the sharing check has passed, so a refused open leaves the contents as they
// were.
HANDLE OpenFile(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
  using platform::Fail;
  unsigned rights = platform::RightsOf(access);
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  if (disposition == TRUNCATE_EXISTING && !(rights & kWrite))
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  auto host = platform::Resolve(name);
  if (!host) return INVALID_HANDLE_VALUE;

  const bool may_create =
      disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // The descriptor can write whenever the open truncates, even for a handle
  // that only reads; the handle's own rights still guard WriteFile.
  int mode = (rights & kWrite) || truncates ? ((rights & kRead) || truncates ? O_RDWR : O_WRONLY)
                                            : O_RDONLY;
  int fd = -1;
  bool existed = false;
  // Two rounds cover a file appearing or vanishing between the checks.
  for (int round = 0; round < 2 && fd < 0; ++round) {
    auto info = platform::StatPath(*host);
    existed = info.has_value();
    if (existed) {
      if (info->dir) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
      if (disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
      if (info->readonly && ((rights & kWrite) || truncates))
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
      // O_TRUNC is not used here, since the clash with other handles is not yet known. ENOENT
      // means the file vanished after StatPath, and the next round treats it as missing.
      fd = open(host->c_str(), mode | O_CLOEXEC);
      if (fd < 0 && errno != ENOENT)
        return Fail(platform::ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
    } else {
      if (!may_create) return Fail(platform::NotFoundError(*host), INVALID_HANDLE_VALUE);
      // O_EXCL makes sure this call created the file, so `existed` can be relied on when a refused
      // open removes it again. If another process was quicker, EEXIST leads to a second round that
      // opens the existing file, except for CREATE_NEW.
      fd = open(host->c_str(), mode | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
      if (fd < 0 && (errno != EEXIST || disposition == CREATE_NEW))
        return Fail(platform::ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
    }
  }
  // Reached when the file appeared or vanished in both rounds, which is reported as someone else
  // using it.
  if (fd < 0) return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);

  // Taken from the descriptor, not the path, so the key and size belong to the file that was
  // really opened even if the name now points elsewhere.
  auto info = platform::StatFd(fd);
  if (!info || info->dir) {
    close(fd);
    return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  }
  // From here the object owns fd, so the error returns below need no close of their own.
  auto file = std::make_unique<FileObject>(fd, rights, share, info->key);
  {
    FileTable& t = platform::Table();
    std::lock_guard<std::mutex> lock(t.mu);
    DWORD error = ERROR_SUCCESS;
    // The check and JoinSharingLocked happen under one lock; otherwise two threads could both pass
    // the check and hold handles that exclude each other.
    if (platform::SharingConflictLocked(t, info->key, rights, share)) {
      error = ERROR_SHARING_VIOLATION;
    } else if (existed && truncates && info->size > 0) {
      // Cutting a mapped file would make its views fault when touched, so the open is refused
      // instead. An empty file skips this branch, having nothing to cut.
      if (t.mapped.count(info->key) != 0) {
        error = ERROR_USER_MAPPED_FILE;
      } else if (ftruncate(fd, 0) != 0) {
        error = platform::ErrorFromErrno(errno);
      }
    }
    if (error != ERROR_SUCCESS) {
      // A file made by this very call is removed again, so a failed create leaves nothing behind.
      if (!existed) unlink(host->c_str());
      return Fail(error, INVALID_HANDLE_VALUE);  // file closes fd
    }
    file->JoinSharingLocked(t);
  }
  // Permissions are checked when a file is opened, so the creating handle can still write although
  // later opens see a read-only file. Clearing 0222 turns 0644 into 0444.
  if (!existed && (attributes & FILE_ATTRIBUTE_READONLY)) fchmod(fd, info->mode & ~0222);
  HANDLE h = platform::RegisterHandle(file.release());
  // The last error is set on success too: this is how a caller of CREATE_ALWAYS or OPEN_ALWAYS
  // learns whether the file was already there.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return h;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                   HANDLE) {
  DWORD fault = 0;
  // The injected fault comes before any argument check, so it hits calls with bad names as well.
  if (platform::TakeCreateFault(&fault)) return platform::Fail(fault, INVALID_HANDLE_VALUE);
  return OpenFile(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                  dwFlagsAndAttributes);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  using platform::Fail;
  // Cleared before anything can fail, so the caller never reads a stale count.
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return FALSE;
  if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0))
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!(f->rights() & kRead)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  auto* out = static_cast<char*>(lpBuffer);
  DWORD got = 0;
  // Repeats until the request is filled or the end is reached. Reading 100 bytes from a file with
  // 30 left gives TRUE and a count of 30, and the next call gives TRUE and 0.
  while (got < nNumberOfBytesToRead) {
    ssize_t n = read(f->fd(), out + got, nNumberOfBytesToRead - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes read before the error have moved the file position, so their number is reported even
      // though the call fails.
      if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = got;
      return Fail(platform::ErrorFromErrno(errno, ERROR_READ_FAULT), FALSE);
    }
    if (n == 0) break;
    got += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = got;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  using platform::Fail;
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return FALSE;
  if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite > 0))
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!(f->rights() & kWrite)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  size_t done = 0;
  bool ok =
      platform::WriteAll(f->fd(), static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite, &done);
  // Set on failure as well, so the caller can see how much of a broken-off write reached the file.
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = static_cast<DWORD>(done);
  return ok ? TRUE : FALSE;
}

// Works out the target from a base and a signed distance, checks it and only then seeks, so a
// refused move leaves the position where it was.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                     DWORD dwMoveMethod) {
  using platform::Fail;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return INVALID_SET_FILE_POINTER;
  int64_t distance = lDistanceToMove;
  // With a high part the low word is plain bits, not a signed number. Low -10 with high -1 means
  // 10 back, but low -10 with high 0 means 4294967286 forward. Without a high part, -10 is simply
  // 10 back.
  if (lpDistanceToMoveHigh != nullptr)
    distance = static_cast<int64_t>(
        (static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
        static_cast<uint32_t>(lDistanceToMove));
  int64_t base = 0;
  if (dwMoveMethod == FILE_CURRENT) {
    off_t cur = lseek(f->fd(), 0, SEEK_CUR);
    if (cur < 0) return Fail(platform::ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
    base = cur;
  } else if (dwMoveMethod == FILE_END) {
    auto info = platform::StatFd(f->fd());
    if (!info) return Fail(platform::ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
    base = static_cast<int64_t>(info->size);
  } else if (dwMoveMethod != FILE_BEGIN) {
    return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  }
  int64_t pos = 0;
  // Base and distance are both full 64-bit values, so the sum is checked before its sign is
  // tested.
  if (__builtin_add_overflow(base, distance, &pos))
    return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  if (pos < 0) return Fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  // Without a high part the caller cannot see a position past 32 bits.
  if (lpDistanceToMoveHigh == nullptr && pos >= static_cast<int64_t>(INVALID_SET_FILE_POINTER))
    return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  if (lseek(f->fd(), static_cast<off_t>(pos), SEEK_SET) < 0)
    return Fail(platform::ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
  if (lpDistanceToMoveHigh != nullptr)
    *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  DWORD low = static_cast<DWORD>(pos);
  // With a high part, 0xFFFFFFFF can be a valid low word and equals the failure value. Clearing
  // the last error lets the caller tell the two apart, as _llseek does.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
  return low;
}

// Cuts or extends the file to the handle's current position. Growing adds zero bytes and is
// allowed while the file is mapped; shrinking is not.
BOOL SetEndOfFile(HANDLE hFile) {
  using platform::Fail;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return FALSE;
  if (!(f->rights() & kWrite)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  off_t pos = lseek(f->fd(), 0, SEEK_CUR);
  auto info = platform::StatFd(f->fd());
  if (pos < 0 || !info) return Fail(ERROR_ACCESS_DENIED, FALSE);
  FileTable& t = platform::Table();
  // Held over both the check and ftruncate, so no mapping can be counted between them.
  std::lock_guard<std::mutex> lock(t.mu);
  if (static_cast<uint64_t>(pos) < info->size && t.mapped.count(f->key()) != 0)
    return Fail(ERROR_USER_MAPPED_FILE, FALSE);
  if (ftruncate(f->fd(), pos) != 0)
    return Fail(platform::ErrorFromErrno(errno, ERROR_WRITE_FAULT), FALSE);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  using platform::Fail;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return FALSE;
  if (!(f->rights() & kWrite)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  if (fsync(f->fd()) != 0) return Fail(platform::ErrorFromErrno(errno, ERROR_WRITE_FAULT), FALSE);
  return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size.HighPart);
  // A file whose low size word is 0xFFFFFFFF looks like a failure, so the last error is cleared to
  // mark it as a real size.
  if (size.LowPart == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return size.LowPart;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  using platform::Fail;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return FALSE;
  if (lpFileSize == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  auto info = platform::StatFd(f->fd());
  if (!info) return Fail(platform::ErrorFromErrno(errno), FALSE);
  lpFileSize->QuadPart = static_cast<LONGLONG>(info->size);
  return TRUE;
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime) {
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return FALSE;
  // One statx supplies the three times, so they belong to the same moment; null outputs are
  // skipped.
  auto info = platform::StatFd(f->fd());
  if (!info) return platform::Fail(platform::ErrorFromErrno(errno), FALSE);
  if (lpCreationTime != nullptr) *lpCreationTime = platform::ToFileTime(info->btime);
  if (lpLastAccessTime != nullptr) *lpLastAccessTime = platform::ToFileTime(info->atime);
  if (lpLastWriteTime != nullptr) *lpLastWriteTime = platform::ToFileTime(info->mtime);
  return TRUE;
}

namespace {

// A FILETIME to set; UTIME_OMIT for the "leave alone" values. False for a
// time that does not fit.
bool ToTimespec(const FILETIME* ft, timespec* out) {
  // A null pointer, 0 and all bits set each leave the stored time as it is, which futimens does
  // for UTIME_OMIT.
  if (ft == nullptr || platform::FileTimeValue(*ft) == 0 ||
      platform::FileTimeValue(*ft) == UINT64_MAX) {
    *out = {0, UTIME_OMIT};
    return true;
  }
  uint64_t v = platform::FileTimeValue(*ft);
  if (v > static_cast<uint64_t>(INT64_MAX)) return false;
  int64_t rel = static_cast<int64_t>(v) - platform::kUnixEpochInFileTime;
  int64_t sec = rel / platform::kTicksPerSecond;
  int64_t rem = rel % platform::kTicksPerSecond;
  // Division rounds toward zero, but tv_nsec may not be negative. One tick before 1970 gives sec 0
  // and rem -1, which becomes sec -1 and rem 9999999, that is 999999900 ns.
  if (rem < 0) {
    rem += platform::kTicksPerSecond;
    --sec;
  }
  *out = {static_cast<time_t>(sec), static_cast<long>(rem * 100)};
  return true;
}

}  // namespace

// The creation time is accepted and ignored, as futimens sets only the access and write times.
BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime) {
  using platform::Fail;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return FALSE;
  if (!(f->rights() & kWrite)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  timespec times[2];
  // Both times are converted before either is set, so an unusable one changes nothing.
  if (!ToTimespec(lpLastAccessTime, &times[0]) || !ToTimespec(lpLastWriteTime, &times[1]))
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (futimens(f->fd(), times) != 0) return Fail(platform::ErrorFromErrno(errno), FALSE);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  // A null time sorts before a real one, and two nulls are equal.
  if (lpFileTime1 == nullptr || lpFileTime2 == nullptr)
    return lpFileTime1 == lpFileTime2 ? 0 : (lpFileTime1 == nullptr ? -1 : 1);
  uint64_t a = platform::FileTimeValue(*lpFileTime1);
  uint64_t b = platform::FileTimeValue(*lpFileTime2);
  return a < b ? -1 : (a > b ? 1 : 0);
}

BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
  using platform::Fail;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return FALSE;
  if (lpFileInformation == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  auto info = platform::StatFd(f->fd());
  if (!info) return Fail(platform::ErrorFromErrno(errno), FALSE);
  BY_HANDLE_FILE_INFORMATION& out = *lpFileInformation;
  out.dwFileAttributes = platform::AttributesOf(*info);
  out.ftCreationTime = platform::ToFileTime(info->btime);
  out.ftLastAccessTime = platform::ToFileTime(info->atime);
  out.ftLastWriteTime = platform::ToFileTime(info->mtime);
  // Volume number and file index come from the same device and inode as InodeKey, so two handles
  // to one file report equal values. The device number is cut to its low 32 bits here.
  out.dwVolumeSerialNumber = static_cast<DWORD>(info->key.dev);
  out.nFileSizeHigh = static_cast<DWORD>(info->size >> 32);
  out.nFileSizeLow = static_cast<DWORD>(info->size);
  out.nNumberOfLinks = info->nlink;
  out.nFileIndexHigh = static_cast<DWORD>(info->key.ino >> 32);
  out.nFileIndexLow = static_cast<DWORD>(info->key.ino);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  auto host = platform::Resolve(lpFileName);
  if (!host) return INVALID_FILE_ATTRIBUTES;
  auto info = platform::StatPath(*host);
  if (!info) return platform::Fail(platform::NotFoundError(*host), INVALID_FILE_ATTRIBUTES);
  return platform::AttributesOf(*info);
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  using platform::Fail;
  auto host = platform::Resolve(lpFileName);
  if (!host) return FALSE;
  auto info = platform::StatPath(*host);
  if (!info) return Fail(platform::NotFoundError(*host), FALSE);
  // A read-only folder still takes new entries on Windows; only files change.
  if (info->dir) return TRUE;
  // Setting read-only clears every write bit, while lifting it gives back the owner's alone: 0666
  // becomes 0444 and then 0644. Attributes other than read-only have no effect.
  mode_t mode =
      (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (info->mode & ~0222) : (info->mode | S_IWUSR);
  if (mode != info->mode && chmod(host->c_str(), mode) != 0)
    return Fail(platform::ErrorFromErrno(errno), FALSE);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  using platform::Fail;
  auto host = platform::Resolve(lpFileName);
  if (!host) return FALSE;
  auto info = platform::StatPath(*host);
  if (!info) return Fail(platform::NotFoundError(*host), FALSE);
  // unlink looks at the folder's permissions, not the file's, so the read-only refusal has to be
  // made here.
  if (info->dir || info->readonly) return Fail(ERROR_ACCESS_DENIED, FALSE);
  FileTable& t = platform::Table();
  std::lock_guard<std::mutex> lock(t.mu);
  // The lock stays held through unlink, so no other handle of this process can join sharing
  // between the check and the removal.
  if (platform::DeleteConflictLocked(t, info->key)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
  if (unlink(host->c_str()) != 0) return Fail(platform::ErrorFromErrno(errno), FALSE);
  return TRUE;
}

// Copies into a temporary beside the target and renames it into place at the end, so a copy that
// fails halfway leaves an existing target whole. The data is read through a descriptor of its own,
// not through a registered handle.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  using platform::Fail;
  auto src = platform::Resolve(lpExistingFileName);
  if (!src) return FALSE;
  auto dst = platform::Resolve(lpNewFileName);
  if (!dst) return FALSE;
  auto src_info = platform::StatPath(*src);
  if (!src_info) return Fail(platform::NotFoundError(*src), FALSE);
  if (src_info->dir) return Fail(ERROR_ACCESS_DENIED, FALSE);
  auto dst_info = platform::StatPath(*dst);
  if (dst_info) {
    if (bFailIfExists) return Fail(ERROR_FILE_EXISTS, FALSE);
    if (dst_info->dir || dst_info->readonly) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // Source and target are one file, under the same name or another link; this is refused as a
    // clash.
    if (dst_info->key == src_info->key) return Fail(ERROR_SHARING_VIOLATION, FALSE);
  }
  {
    FileTable& t = platform::Table();
    std::lock_guard<std::mutex> lock(t.mu);
    // The copy is judged as a reader that tolerates other readers and a writer that tolerates
    // nobody. A source open for writing is refused, and so is a target with any data handle open.
    if (platform::SharingConflictLocked(t, src_info->key, kRead, FILE_SHARE_READ) ||
        (dst_info && platform::SharingConflictLocked(t, dst_info->key, kWrite, 0)))
      return Fail(ERROR_SHARING_VIOLATION, FALSE);
  }
  int in = open(src->c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(platform::ErrorFromErrno(errno), FALSE);
  std::string tmp;
  int out = platform::MakeTemporary(*dst, &tmp);
  if (out < 0) {
    close(in);
    return FALSE;
  }
  bool ok = true;
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = Fail(platform::ErrorFromErrno(errno, ERROR_READ_FAULT), false);
      break;
    }
    if (n == 0) break;
    size_t done = 0;
    if (!platform::WriteAll(out, buf.data(), static_cast<size_t>(n), &done)) {
      ok = false;
      break;
    }
  }
  close(in);
  // The copy keeps the source's last-write time and read-only bit, so time
  // comparisons after a copy see the two as the same version.
  timespec times[2] = {src_info->atime, src_info->mtime};
  // Mode and times are set after the data: the open descriptor can still write whatever the mode
  // becomes, and later writes would change the last-write time again.
  ok = ok && (fchmod(out, src_info->mode) == 0 || Fail(platform::ErrorFromErrno(errno), false));
  ok = ok && (futimens(out, times) == 0 || Fail(platform::ErrorFromErrno(errno), false));
  if (close(out) != 0 && ok) ok = Fail(platform::ErrorFromErrno(errno, ERROR_WRITE_FAULT), false);
  if (ok) {
    // With bFailIfExists, a target that appeared since the first check is not overwritten;
    // otherwise rename replaces it in one step.
    int r =
        bFailIfExists ? platform::RenameNoReplace(tmp, *dst) : rename(tmp.c_str(), dst->c_str());
    if (r != 0) ok = Fail(platform::ErrorFromErrno(errno), false);
  }
  if (!ok) {
    // Keeps the error of the step that failed, so the cleanup cannot change what the caller sees.
    DWORD error = GetLastError();
    unlink(tmp.c_str());
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

// Renames a file or folder, with three cases after the checks: the target is the source itself,
// another existing file, or free. The table lock is held from the sharing check to the rename.
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  using platform::Fail;
  if (lpNewFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  auto src = platform::Resolve(lpExistingFileName);
  if (!src) return FALSE;
  auto dst = platform::Resolve(lpNewFileName);
  if (!dst) return FALSE;
  auto src_info = platform::StatPath(*src);
  if (!src_info) return Fail(platform::NotFoundError(*src), FALSE);
  // Drive and share roots neither move nor get replaced.
  auto src_norm = platform::NormalizeWinPath(lpExistingFileName);
  auto norm = platform::NormalizeWinPath(lpNewFileName);
  // Resolve has already normalized both strings successfully, so the results are used without
  // another test. A trailing backslash is what marks a root.
  if (src_norm->back() == u'\\' || norm->back() == u'\\') return Fail(ERROR_ACCESS_DENIED, FALSE);
  // The new name keeps the caller's spelling; MapPath gave the existing one.
  std::u16string last = norm->substr(norm->find_last_of(u'\\') + 1);
  // Takes the folder from the mapped host path but the last part from the caller, so moving
  // "a.txt" to "A.TXT" really changes the stored case.
  std::string target = platform::HostDirName(*dst) + "/" + Utf16ToUtf8(last);

  auto dst_info = platform::StatPath(*dst);
  FileTable& t = platform::Table();
  std::lock_guard<std::mutex> lock(t.mu);
  if (platform::DeleteConflictLocked(t, src_info->key)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
  if (dst_info && dst_info->key == src_info->key) {
    // The same file under another case (or the very same name).
    if (rename(src->c_str(), target.c_str()) != 0)
      return Fail(platform::ErrorFromErrno(errno), FALSE);
    return TRUE;
  }
  if (dst_info) {
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    // Only a plain file may replace a plain, writable file; folders are not replaced even with the
    // flag set.
    if (dst_info->dir || src_info->dir || dst_info->readonly)
      return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (platform::DeleteConflictLocked(t, dst_info->key))
      return Fail(ERROR_SHARING_VIOLATION, FALSE);
    // Replacing keeps the existing spelling so no second name appears.
    if (rename(src->c_str(), dst->c_str()) != 0)
      return Fail(platform::ErrorFromErrno(errno), FALSE);
    return TRUE;
  }
  // The target was free when looked up; one created since then by another process is reported as
  // ERROR_ALREADY_EXISTS rather than lost.
  if (platform::RenameNoReplace(*src, target) != 0) {
    int e = errno;
    if (e == ENOENT) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    return Fail(e == EEXIST ? ERROR_ALREADY_EXISTS : platform::ErrorFromErrno(e), FALSE);
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  using platform::Fail;
  auto host = platform::Resolve(lpPathName);
  if (!host) return FALSE;
  if (mkdir(host->c_str(), 0755) != 0) {
    // ErrorFromErrno would give ERROR_FILE_EXISTS, but creating a folder answers
    // ERROR_ALREADY_EXISTS, so this case is taken out first.
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    return Fail(platform::ErrorFromErrno(errno), FALSE);
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  using platform::Fail;
  auto host = platform::Resolve(lpPathName);
  if (!host) return FALSE;
  auto norm = platform::NormalizeWinPath(lpPathName);
  if (norm->back() == u'\\') return Fail(ERROR_ACCESS_DENIED, FALSE);  // a drive root
  auto info = platform::StatPath(*host);
  if (!info) return Fail(platform::NotFoundError(*host), FALSE);
  if (!info->dir) return Fail(ERROR_DIRECTORY, FALSE);
  if (rmdir(host->c_str()) != 0) {
    // POSIX lets rmdir report a folder with contents as EEXIST or ENOTEMPTY; ErrorFromErrno covers
    // the second.
    if (errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY, FALSE);
    return Fail(platform::ErrorFromErrno(errno), FALSE);
  }
  return TRUE;
}

// Splits the path into folder and pattern, reads the folder once, sorts the matches and returns
// the first. The rest wait in a FindObject for FindNextFileW. Wildcards are understood in the last
// part of the path only.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  using platform::Fail;
  if (lpFileName == nullptr || lpFindFileData == nullptr)
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  std::u16string_view full(lpFileName);
  std::u16string dir = u".";
  std::u16string pattern(full);
  // "C:\logs\*.txt" splits into "C:\logs\" and "*.txt", and "C:*.txt" into "C:" and "*.txt". A
  // bare pattern searches ".".
  if (size_t sep = full.find_last_of(u"\\/"); sep != std::u16string_view::npos) {
    dir = full.substr(0, sep + 1);
    pattern = full.substr(sep + 1);
  } else if (full.size() >= 2 && full[1] == u':') {
    dir = full.substr(0, 2);
    pattern = full.substr(2);
  }
  // A path ending in a separator names no entry to look for.
  if (pattern.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  for (char16_t c : pattern) {
    if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u':')
      return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
  }
  // On Windows "*.*" also finds names without a dot, which WildMatch would otherwise reject.
  if (pattern == u"*.*") pattern = u"*";
  auto host = platform::Resolve(dir.c_str());
  if (!host) return INVALID_HANDLE_VALUE;
  DIR* d = opendir(host->c_str());
  if (d == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR)
      return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    return Fail(platform::ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
  }
  std::vector<std::pair<std::u16string, WIN32_FIND_DATAW>> found;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    auto wname = platform::WindowsName(name);
    // A name of MAX_PATH characters or more has no room for its terminator in cFileName, so it is
    // left out rather than cut to a name that does not exist.
    if (!wname || wname->size() >= MAX_PATH || !platform::WildMatch(pattern, *wname)) continue;
    auto info = platform::StatPath(*host + "/" + name);
    if (!info) continue;  // vanished or a dangling link
    WIN32_FIND_DATAW fd{};
    fd.dwFileAttributes = platform::AttributesOf(*info);
    fd.ftCreationTime = platform::ToFileTime(info->btime);
    fd.ftLastAccessTime = platform::ToFileTime(info->atime);
    fd.ftLastWriteTime = platform::ToFileTime(info->mtime);
    fd.nFileSizeHigh = info->dir ? 0 : static_cast<DWORD>(info->size >> 32);
    fd.nFileSizeLow = info->dir ? 0 : static_cast<DWORD>(info->size);
    WStrCopy(fd.cFileName, MAX_PATH, *wname);
    found.emplace_back(*wname, fd);
  }
  closedir(d);
  if (found.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  // readdir gives no fixed order, so the matches are sorted without regard to case. Names
  // differing only in case, which a host folder can hold, are ordered by their exact characters to
  // keep the result repeatable.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    int c = WStrICmp(a.first.c_str(), b.first.c_str());
    return c != 0 ? c < 0 : a.first < b.first;
  });
  std::vector<WIN32_FIND_DATAW> results;
  results.reserve(found.size());
  for (auto& [name, data] : found) results.push_back(data);
  auto* obj = new FindObject(std::move(results));
  // At least one match exists here, so Next fills the caller's record, and FindNextFileW goes on
  // with the second.
  obj->Next(lpFindFileData);
  return platform::RegisterHandle(obj);
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto* f = platform::Get<FindObject>(hFindFile);
  if (f == nullptr) return FALSE;
  if (lpFindFileData == nullptr) return platform::Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!f->Next(lpFindFileData)) return platform::Fail(ERROR_NO_MORE_FILES, FALSE);
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  // Checks the kind first, so a file or mapping handle passed by mistake is refused and stays
  // open.
  if (platform::Get<FindObject>(hFindFile) == nullptr) return FALSE;
  return CloseHandle(hFindFile);
}

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                       LPWSTR* lpFilePart) {
  using platform::Fail;
  if (lpFilePart != nullptr) *lpFilePart = nullptr;
  if (lpFileName == nullptr || (lpBuffer == nullptr && nBufferLength > 0))
    return Fail(ERROR_INVALID_PARAMETER, DWORD{0});
  auto norm = platform::NormalizeWinPath(lpFileName);
  if (!norm) return Fail(ERROR_INVALID_NAME, DWORD{0});
  size_t in_len = WStrLen(lpFileName);
  WCHAR last_in = in_len > 0 ? lpFileName[in_len - 1] : 0;
  // Normalizing may drop a trailing separator, so it is put back when the caller wrote one.
  if ((last_in == u'\\' || last_in == u'/') && norm->back() != u'\\') norm->push_back(u'\\');
  // A buffer that is too small is left unwritten and the needed size counts the terminator; on
  // success the length does not. For "C:\a.txt", a buffer of 8 returns 9 and a buffer of 9 returns
  // 8.
  if (norm->size() + 1 > nBufferLength) return static_cast<DWORD>(norm->size() + 1);
  WStrCopy(lpBuffer, nBufferLength, *norm);
  // A result ending in a backslash has no file part, so the pointer stays null.
  if (lpFilePart != nullptr && norm->back() != u'\\')
    *lpFilePart = lpBuffer + norm->find_last_of(u'\\') + 1;
  return static_cast<DWORD>(norm->size());
}

// Builds "<folder>\<prefix><hex>.TMP", using at most three characters of the prefix. Folder
// "C:\tmp", prefix "abc" and number 0x1A give "C:\tmp\abc001A.TMP".
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                      LPWSTR lpTempFileName) {
  using platform::Fail;
  if (lpPathName == nullptr || lpTempFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER, 0u);
  std::u16string base(lpPathName);
  if (base.empty() || (base.back() != u'\\' && base.back() != u'/')) base.push_back(u'\\');
  base.append(lpPrefixString ? lpPrefixString : u"", WStrNLen(lpPrefixString, 3));
  auto name_for = [&](UINT n) {
    WCHAR hex[12];
    WFormat(hex, 12, u"%04X.TMP", n);
    std::u16string name = base;
    for (WCHAR* p = hex; *p != 0; ++p) name.push_back(*p);
    return name;
  };
  auto deliver = [&](const std::u16string& name, UINT n) -> UINT {
    if (!WStrCopy(lpTempFileName, MAX_PATH, name)) return Fail(ERROR_FILENAME_EXCED_RANGE, 0u);
    return n;
  };
  // A number given by the caller only forms the name; no file is created or looked for. The name
  // uses the low 16 bits, so 0x12345 ends in "2345.TMP", while the full number is returned.
  if (uUnique != 0) return deliver(name_for(uUnique & 0xffff), uUnique);
  // Every number prints as four digits, so one test covers all names. It comes before the loop so
  // that no file is created whose name could not be delivered.
  if (name_for(0xffff).size() >= MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE, 0u);
  // Numbers start from the clock so two processes rarely collide.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  UINT start = static_cast<UINT>(now.tv_nsec ^ getpid());
  for (UINT i = 0; i < 0xffff; ++i) {
    // Keeps n between 1 and 0xffff, because a return of 0 means failure.
    UINT n = (start + i) % 0xffff + 1;
    std::u16string name = name_for(n);
    // CREATE_NEW claims the name in one step. The empty file stays after the handle is closed,
    // which keeps the name taken for the caller.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return deliver(name, n);
    }
    // Only a taken name is worth another try; for other errors the last error from CreateFileW
    // stands.
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  return Fail(ERROR_FILE_EXISTS, 0u);
}

// Creates a read-only, unnamed mapping of an open file. A maximum size of 0 means the file's
// present size, and an empty file is refused because there would be nothing to map.
HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  using platform::Fail;
  HANDLE none = nullptr;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return none;
  if (lpName != nullptr) return Fail(ERROR_NOT_SUPPORTED, none);
  if (flProtect != PAGE_READONLY) return Fail(ERROR_INVALID_PARAMETER, none);
  if (!(f->rights() & kRead)) return Fail(ERROR_ACCESS_DENIED, none);
  auto info = platform::StatFd(f->fd());
  if (!info) return Fail(platform::ErrorFromErrno(errno), none);
  uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  if (size == 0) size = info->size;
  if (size > info->size) return Fail(ERROR_INVALID_PARAMETER, none);  // cannot grow read-only
  if (size == 0) return Fail(ERROR_FILE_INVALID, none);
  // The duplicate lets the mapping go on working after the caller closes the file handle.
  int fd = fcntl(f->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return Fail(platform::ErrorFromErrno(errno), none);
  {
    FileTable& t = platform::Table();
    std::lock_guard<std::mutex> lock(t.mu);
    // Must come before the MappingObject exists, as its destructor takes this count back.
    ++t.mapped[info->key];
  }
  return platform::RegisterHandle(new MappingObject(fd, size, info->key));
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  using platform::Fail;
  LPVOID none = nullptr;
  auto* m = platform::Get<MappingObject>(hFileMappingObject);
  if (m == nullptr) return none;
  if (!(dwDesiredAccess & FILE_MAP_READ) || (dwDesiredAccess & ~FILE_MAP_READ))
    return Fail(ERROR_ACCESS_DENIED, none);
  uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (offset % platform::kAllocationGranularity != 0) return Fail(ERROR_MAPPED_ALIGNMENT, none);
  if (offset >= m->size()) return Fail(ERROR_ACCESS_DENIED, none);
  // A length of 0 maps everything from the offset to the end of the mapping.
  uint64_t length = dwNumberOfBytesToMap == 0 ? m->size() - offset : dwNumberOfBytesToMap;
  // Compares with the remainder instead of adding offset and length, as that sum could overflow.
  // The subtraction cannot, because offset is below the size.
  if (length > m->size() - offset) return Fail(ERROR_ACCESS_DENIED, none);
  void* addr = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, m->fd(),
                    static_cast<off_t>(offset));
  if (addr == MAP_FAILED) return Fail(platform::ErrorFromErrno(errno), none);
  FileTable& t = platform::Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.views[addr] = {static_cast<size_t>(length), m->key()};
  // The view holds a count of its own, so closing the mapping handle first leaves the file marked
  // as mapped.
  ++t.mapped[m->key()];
  return addr;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
  FileTable& t = platform::Table();
  FileTable::View view;
  {
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.views.find(lpBaseAddress);
    if (it == t.views.end()) return platform::Fail(ERROR_INVALID_ADDRESS, FALSE);
    view = it->second;
    // The entry goes before munmap. Once the range is free, another thread's MapViewOfFile may get
    // the same address, and its new entry must not be the one removed.
    t.views.erase(it);
    if (--t.mapped[view.key] <= 0) t.mapped.erase(view.key);
  }
  munmap(const_cast<void*>(lpBaseAddress), view.length);
  return TRUE;
}

namespace {

// Returns with the lock released, since the handle is then used by calls such as ReadFile that
// should not hold up the table.
HANDLE HandleOfHfile(HFILE hf) {
  FileTable& t = platform::Table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto it = t.hfiles.find(hf);
  if (it == t.hfiles.end()) return platform::Fail(ERROR_INVALID_HANDLE, nullptr);
  return it->second;
}

}  // namespace

HFILE _lopen(LPCSTR lpPathName, int iReadWrite) {
  using platform::Fail;
  if (lpPathName == nullptr) return Fail(ERROR_INVALID_PARAMETER, HFILE_ERROR);
  static constexpr DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  int rw = iReadWrite & 0x3;
  int share_bits = iReadWrite & 0x70;
  // The mask 0x73 covers the access bits 0x3 and the share bits 0x70; access value 3 and any other
  // set bit are refused.
  if (rw > 2 || share_bits > OF_SHARE_DENY_NONE || (iReadWrite & ~0x73) != 0)
    return Fail(ERROR_INVALID_PARAMETER, HFILE_ERROR);
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;  // compatibility and deny-none
  if (share_bits == OF_SHARE_EXCLUSIVE) share = 0;
  if (share_bits == OF_SHARE_DENY_WRITE) share = FILE_SHARE_READ;
  if (share_bits == OF_SHARE_DENY_READ) share = FILE_SHARE_WRITE;
  std::u16string path;
  // Each byte becomes the character of the same number, so 0xE9 turns into U+00E9. Without the
  // unsigned cast a signed char would be sign-extended to 0xFFE9.
  for (const char* p = lpPathName; *p != 0; ++p) path.push_back(static_cast<unsigned char>(*p));
  HANDLE h = CreateFileW(path.c_str(), kAccess[rw], share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return HFILE_ERROR;
  FileTable& t = platform::Table();
  std::lock_guard<std::mutex> lock(t.mu);
  // Numbers count up (and wrap) so a closed HFILE is not soon reused.
  HFILE hf = t.next_hfile;
  while (t.hfiles.count(hf) != 0) hf = hf == INT32_MAX ? 1 : hf + 1;
  // The numbers run from 1 to INT32_MAX and start again at 1, so neither 0 nor a negative number
  // is handed out.
  t.next_hfile = hf == INT32_MAX ? 1 : hf + 1;
  t.hfiles[hf] = h;
  return hf;
}

UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes) {
  HANDLE h = HandleOfHfile(hFile);
  DWORD got = 0;
  if (h == nullptr || !ReadFile(h, lpBuffer, uBytes, &got, nullptr))
    return static_cast<UINT>(HFILE_ERROR);
  return got;
}

LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin) {
  HANDLE h = HandleOfHfile(hFile);
  if (h == nullptr) return HFILE_ERROR;
  if (iOrigin < 0) return platform::Fail(ERROR_INVALID_PARAMETER, HFILE_ERROR);
  DWORD pos = SetFilePointer(h, lOffset, nullptr, static_cast<DWORD>(iOrigin));
  // 0xFFFFFFFF alone does not prove a failure, so the last error decides as well.
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return HFILE_ERROR;
  // Positions from 2 GiB up would turn negative in the LONG result and could be taken for
  // HFILE_ERROR.
  if (pos > static_cast<DWORD>(INT32_MAX))
    return platform::Fail(ERROR_INVALID_PARAMETER, HFILE_ERROR);
  return static_cast<LONG>(pos);
}

HFILE _lclose(HFILE hFile) {
  HANDLE h = nullptr;
  {
    FileTable& t = platform::Table();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.hfiles.find(hFile);
    if (it == t.hfiles.end()) return platform::Fail(ERROR_INVALID_HANDLE, HFILE_ERROR);
    h = it->second;
    // Removing the number under the lock lets just one of two racing closes succeed; the other
    // gets ERROR_INVALID_HANDLE.
    t.hfiles.erase(it);
  }
  // Called after the lock is released, because destroying the FileObject locks the same mutex and
  // would otherwise deadlock.
  return CloseHandle(h) ? 0 : HFILE_ERROR;
}
