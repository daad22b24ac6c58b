// Private to the file services (file*.cc): host file facts, the Windows
// error of a host failure, path resolution and the process-wide table of
// open files, mappings and views that share modes and mapping rules rely on.
#ifndef PLATFORM_FILES_FILE_HOST_H_
#define PLATFORM_FILES_FILE_HOST_H_

#include <sys/stat.h>

#include <compare>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/win_types.h"
#include "platform/files/file.h"

namespace platform {

// 100-ns intervals from 1601-01-01 to 1970-01-01.
inline constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;
inline constexpr int64_t kTicksPerSecond = 10000000;

// Data rights of a handle; handles without either take no part in sharing.
inline constexpr unsigned kRead = 1;
inline constexpr unsigned kWrite = 2;

struct InodeKey {
  uint64_t dev = 0;
  uint64_t ino = 0;
  auto operator<=>(const InodeKey&) const = default;
};

// What the file functions need of a host file.
struct HostInfo {
  bool dir = false;
  bool regular = false;  // a plain file (no folder, pipe, device or socket)
  bool readonly = false;
  uint64_t size = 0;
  uint32_t nlink = 0;
  InodeKey key;
  timespec atime{}, mtime{}, btime{};
  mode_t mode = 0;
};

// Follows links; nullopt (errno set) when the host cannot stat the path.
std::optional<HostInfo> StatPath(const std::string& host);
std::optional<HostInfo> StatFd(int fd);

FILETIME ToFileTime(const timespec& ts);
inline uint64_t FileTimeValue(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The Windows error for a host errno; io_error stands for EIO.
DWORD ErrorFromErrno(int e, DWORD io_error = ERROR_ACCESS_DENIED);

// Sets the last error and returns result, so failures read as one line.
template <typename R>
R Fail(DWORD error, R result) {
  SetLastError(error);
  return result;
}

std::string HostDirName(const std::string& host);
std::string HostBaseName(const std::string& host);

// A missing name is ERROR_FILE_NOT_FOUND when its folder exists, else
// ERROR_PATH_NOT_FOUND, as Windows tells them apart.
DWORD NotFoundError(const std::string& host);

// Maps a Windows path for the file functions, making sure a drive root
// exists; sets the last error on failure.
std::optional<std::string> Resolve(LPCWSTR path);

class FileObject;

// Process-wide bookkeeping: open files per inode for share modes, mapped
// inodes, live views, _lopen numbers and injected faults. Guarded by mu.
struct FileTable {
  std::mutex mu;
  std::map<InodeKey, std::vector<const FileObject*>> opens;
  std::map<InodeKey, int> mapped;
  struct View {
    size_t length;
    InodeKey key;
  };
  std::map<const void*, View> views;
  std::map<HFILE, HANDLE> hfiles;
  HFILE next_hfile = 1;
  int create_faults = 0;
  DWORD create_fault_error = 0;
  int write_faults = 0;
  int writes_before_fault = 0;  // writes let through before the faults start
  DWORD write_fault_error = 0;
  size_t kernel_copy_limit = 0;  // 0: none
  int kernel_copy_error = 0;     // a host errno; 0: none
  int kernel_copies_before_error = 0;
  std::string refused_folder;  // host path; empty: none
  DWORD refused_folder_error = 0;
};

// Never destroyed: handle destructors use it at exit.
FileTable& Table();

// An open file: owns fd, and takes part in sharing once joined.
class FileObject : public KernelObject {
 public:
  FileObject(int fd, unsigned rights, DWORD share, InodeKey key)
      : fd_(fd), rights_(rights), share_(share), key_(key) {}
  ~FileObject() override;
  int fd() const { return fd_; }
  unsigned rights() const { return rights_; }
  DWORD share() const { return share_; }
  const InodeKey& key() const { return key_; }
  // Called with the table locked.
  void JoinSharingLocked(FileTable& t);

 private:
  int fd_;
  unsigned rights_;
  DWORD share_;
  InodeKey key_;
  bool shares_ = false;
};

// A mapping object: owns a duplicate of the file's descriptor and counts as
// a mapping of its inode while it lives.
class MappingObject : public KernelObject {
 public:
  MappingObject(int fd, uint64_t size, InodeKey key) : fd_(fd), size_(size), key_(key) {}
  ~MappingObject() override;
  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  const InodeKey& key() const { return key_; }

 private:
  int fd_;
  uint64_t size_;
  InodeKey key_;
};

// The object behind h, or null with ERROR_INVALID_HANDLE.
template <typename T>
T* Get(HANDLE h) {
  T* obj = LookupHandleAs<T>(h);
  if (obj == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return obj;
}

// Whether opening with `rights` and `share` clashes with the handles already
// open on the file. Called with the table locked.
bool SharingConflictLocked(FileTable& t, const InodeKey& key, unsigned rights, DWORD share);
// Deleting or renaming needs every open handle to share delete access.
bool DeleteConflictLocked(FileTable& t, const InodeKey& key);

// Injected faults (platform::test): true and the error when one is due.
bool TakeCreateFault(DWORD* error);
bool TakeWriteFault(DWORD* error);
// True and the error when host_path lies in the folder a test made refuse
// writes (platform::test::RefuseWritesUnder).
bool RefusedFolderFault(const std::string& host_path, DWORD* error);

unsigned RightsOf(DWORD access);

// Writes all of data to fd (an injected fault writes nothing). Sets the last
// error and returns false on failure; *done counts what was written.
bool WriteAll(int fd, const char* data, size_t size, size_t* done);

DWORD AttributesOf(const HostInfo& hi);
// Whether the host path itself is a symbolic link (not followed).
bool IsHostLink(const std::string& host);
// The attribute word of a Windows path: the host's bits (info null: a link
// that points nowhere), the side store's hidden, system and archive, and
// the reparse point of a host link; FILE_ATTRIBUTE_NORMAL when none applies.
DWORD WindowsAttributes(std::u16string_view win_path, const std::string& host,
                        const HostInfo* info);

// Every temporary a tavo process writes is named ".NAME.tavo-tmp-XXXXXX"
// beside the file NAME it will replace (XXXXXX: mkstemp's six characters),
// so the clean-ups below remove only what one of them made.
inline constexpr std::string_view kTemporaryMarker = ".tavo-tmp-";
// The mkstemp template of a temporary for host_path.
std::string TemporaryTemplate(const std::string& host_path);
// Whether a file name (no folder) is such a temporary's.
bool IsTemporaryName(std::string_view name);

// A temporary next to host_path, locked (LOCK_EX) before anything can
// find it (made unnamed and named once locked, where the host can); returns
// its fd, which holds the lock, and fills *tmp.
// On failure -1 with the last error set. An interrupt removes it until the
// caller takes it off the list (UnregisterInterruptCleanup) once renamed
// or removed.
int MakeTemporary(const std::string& host_path, std::string* tmp);

// Puts a filled temporary of MakeTemporary (fd, tmp) in target's place and
// ends fd; with no_replace an existing target is kept (ERROR_FILE_EXISTS).
// The lock is held until the rename is done, and passes on to the new file
// when target is a held temporary (PassHeldLock). On failure tmp is
// removed and the last error set.
bool CommitTemporary(int fd, const std::string& tmp, const std::string& target, bool no_replace);
// Removes an unfilled temporary of MakeTemporary and closes fd; the last
// error is kept.
void DiscardTemporary(int fd, const std::string& tmp);

// When path is a HeldTemporary's (temporary_file.h), its holder takes fd,
// the locked descriptor of the file just renamed to path, and lets the old
// one go: true. False (fd untouched) for any other path.
bool PassHeldLock(const std::string& path, int fd);

// Runs the hook of platform::test::AfterEachReplace, if any, for the host
// path a commit has just replaced.
void RunReplaceHook(const std::string& host_path);

// Replaces the file at host_path with what fill writes to the temporary's
// fd, as WriteFileAtomic does (fill sets the last error when it fails).
bool ReplaceFileWith(const std::string& host_path, const std::function<bool(int fd)>& fill);

// renameat2 with RENAME_NOREPLACE where the host has it; otherwise a check
// first (racy only against other processes).
int RenameNoReplace(const std::string& from, const std::string& to);

// A writer holds LOCK_EX on its temporary while it fills it. Before
// the next write of host_path, its temporaries that a killed writer left
// (nobody holds them and they are kLeftTemporarySeconds old) are removed.
// The lock is what keeps a live temporary: a copy into one sets its
// last-write time back.
inline constexpr long kLeftTemporarySeconds = 60;
void RemoveLeftTemporaries(const std::string& host_path);

// The temporaries under a host folder (its subfolders too) that nobody
// holds, whatever their age; with `remove`, each is removed as it is
// listed.
struct LeftTemporary {
  std::string path;
  uint64_t bytes;
  int remove_error = 0;  // with `remove`: errno when it could not be removed
};
std::vector<LeftTemporary> LeftTemporariesUnder(const std::string& host_dir, bool remove);

}  // namespace platform

#endif  // PLATFORM_FILES_FILE_HOST_H_
