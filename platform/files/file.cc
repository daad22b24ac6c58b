/*
 * Serves Win32 file calls from POSIX descriptors and host paths. Calls on a handle turn it into a
 * FileObject through platform::Get and work on its descriptor; calls on a name go through Resolve
 * and StatPath to a host path first. CreateFileW joins the two by opening a path and registering
 * the FileObject that later calls look up. The FileTable behind platform::Table is shared by all
 * handles, and its mutex is held across a sharing or mapping check and the truncate, unlink or
 * rename that depends on it. Delete, copy and move touch the side records only after the host file
 * has changed.
 */
#include "platform/files/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file_host.h"
#include "platform/files/file_records.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"

using platform::FileObject;
using platform::FileTable;
using platform::kRead;
using platform::kWrite;

namespace {

// Works in stages: validate, open the host path, check what was really opened, then settle sharing
// and truncation under the table lock, and last apply attributes and records. The open itself
// never passes O_TRUNC, because a sharing conflict found later must leave the old contents intact.
HANDLE OpenFile(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD attributes,
                const SECURITY_ATTRIBUTES* security) {
  using platform::Fail;
  unsigned rights = platform::RightsOf(access);
  // The range test works because the dispositions are the consecutive values 1 to 5, so 0 and 6
  // are both refused.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  // TRUNCATE_EXISTING needs write access from the caller, while CREATE_ALWAYS may truncate through
  // a handle that only reads.
  if (disposition == TRUNCATE_EXISTING && !(rights & kWrite))
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  auto host = platform::Resolve(name);
  if (!host) return INVALID_HANDLE_VALUE;

  const bool may_create =
      disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  // For CREATE_ALWAYS this is also true when the file turns out to be new; the later test of
  // existed keeps ftruncate away from a fresh file.
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // An OPEN_EXISTING without write access skips the folder check, since it can neither change the
  // file nor add a name.
  if (DWORD fault = 0;
      ((rights & kWrite) || may_create || truncates) && platform::RefusedFolderFault(*host, &fault))
    return Fail(fault, INVALID_HANDLE_VALUE);
  // The descriptor can write whenever the open truncates, even for a handle
  // that only reads; the handle's own rights still guard WriteFile.
  int mode = (rights & kWrite) || truncates ? ((rights & kRead) || truncates ? O_RDWR : O_WRONLY)
                                            : O_RDONLY;
  int fd = -1;
  // Holds the answer of the round that produced fd. False at the end therefore means this call
  // created the file, which the clean-up, attribute and record steps below rely on.
  bool existed = false;
  // Two rounds cover a file appearing or vanishing between the checks.
  for (int round = 0; round < 2 && fd < 0; ++round) {
    // Example with OPEN_ALWAYS: round 0 finds nothing, but the exclusive create fails with EEXIST
    // because another process made the file; round 1 then sees it and opens it as existing. In the
    // opposite race the open fails with ENOENT and round 1 creates the file.
    auto info = platform::StatPath(*host);
    existed = info.has_value();
    if (existed) {
      // Only plain files open: the open of a named pipe waits for its other
      // end for ever, and a device is no file of ours.
      if (info->dir || !info->regular) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
      if (disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
      if (info->readonly && ((rights & kWrite) || truncates))
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
      // Without blocking: the path may have become a pipe since the check.
      fd = open(host->c_str(), mode | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      // ENOENT alone falls through to the next round, as the file vanished after the stat; other
      // errors are final.
      if (fd < 0 && errno != ENOENT)
        return Fail(platform::ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
    } else {
      if (!may_create) return Fail(platform::NotFoundError(*host), INVALID_HANDLE_VALUE);
      // O_EXCL makes success proof that this call created the file. Without it, a file made by
      // someone else in the meantime could be taken for a new one and unlinked on a later failure.
      fd = open(host->c_str(), mode | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
      // With O_CREAT a missing file is no error, so ENOENT here points at the folder above it.
      if (fd < 0 && errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
      // EEXIST is worth another round unless the caller asked for CREATE_NEW, for which an
      // existing file is already the final answer.
      if (fd < 0 && (errno != EEXIST || disposition == CREATE_NEW))
        return Fail(platform::ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
    }
  }
  // Both rounds lost a race: the name kept appearing and vanishing between the stat and the open.
  if (fd < 0) return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);

  // Asks the descriptor, not the path, so key, size and mode below belong to the file that was
  // opened even if the name now leads elsewhere. No FileObject owns fd yet, so a failure has to
  // close it by hand.
  auto info = platform::StatFd(fd);
  if (!info || !info->regular) {
    close(fd);
    return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  }
  // O_NONBLOCK was wanted only for the open; clearing it gives later reads and writes ordinary
  // blocking behaviour.
  if (const int flags = fcntl(fd, F_GETFL); flags >= 0 && (flags & O_NONBLOCK) != 0)
    (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (existed && !(rights & kWrite)) platform::NoteRead(*host, fd);
  // From here the FileObject owns fd. It is declared outside the locked block, so on a failed
  // return the lock is released before the object is destroyed.
  auto file = std::make_unique<FileObject>(fd, rights, share, info->key);
  {
    // The conflict check, the truncation and the joining form one step under the lock. If it were
    // released between them, another thread could join with a conflicting share mode after the
    // check had passed.
    FileTable& t = platform::Table();
    std::lock_guard<std::mutex> lock(t.mu);
    DWORD error = ERROR_SUCCESS;
    if (platform::SharingConflictLocked(t, info->key, rights, share)) {
      error = ERROR_SHARING_VIOLATION;
    } else if (existed && truncates && info->size > 0) {
      // Cutting a mapped file would take pages away from its views. An already empty file skips
      // this whole branch, as there is nothing to cut.
      if (t.mapped.count(info->key) != 0) {
        error = ERROR_USER_MAPPED_FILE;
      } else if (ftruncate(fd, 0) != 0) {
        error = platform::ErrorFromErrno(errno);
      }
    }
    if (error != ERROR_SUCCESS) {
      // Undoes only a creation made by this call; a file that was there before stays.
      if (!existed) unlink(host->c_str());
      return Fail(error, INVALID_HANDLE_VALUE);  // file closes fd
    }
    // Joining comes after every check that can refuse the open, so a failed open leaves no sharing
    // entry that would block others.
    file->JoinSharingLocked(t);
  }
  // Done after the open, because permission bits are checked only at open time: the creator can
  // still write through this descriptor while later opens see a read-only file. For example, mode
  // 0644 becomes 0444.
  if (!existed && (attributes & FILE_ATTRIBUTE_READONLY)) fchmod(fd, info->mode & ~0222);
  if (!existed) {
    // A new file takes over no record left behind by a file of the name
    // that the host removed.
    platform::ForgetRecords(name);
    // A failure to store the bits is ignored on purpose: the file exists and is open by now, so
    // the open still succeeds.
    if (DWORD bits = attributes & platform::kStoredAttributes; bits != 0) {
      DWORD error = 0;
      (void)platform::UpdateRecord(
          name, [&](platform::FileRecord& r) { r.attributes = bits; }, &error);
    }
    platform::RecordCreatedSecurity(name, security);
  }
  // release() hands ownership to the handle registry; file must not be used afterwards.
  HANDLE h = platform::RegisterHandle(file.release());
  // Set as the last step so that no earlier call can overwrite it. Callers of CREATE_ALWAYS and
  // OPEN_ALWAYS read it after success to tell a found file from a new one.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return h;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE) {
  // A fault injected by a test is taken before the name is even resolved, so the failing call
  // changes nothing on the host.
  DWORD fault = 0;
  if (platform::TakeCreateFault(&fault)) return platform::Fail(fault, INVALID_HANDLE_VALUE);
  return OpenFile(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                  dwFlagsAndAttributes, lpSecurityAttributes);
}

// Loops until the request is met or the file ends, since one host read may return less than asked.
// With 10 bytes left and 100 requested, the first read gives 10, the next gives 0, and the call
// succeeds with a count of 10.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  using platform::Fail;
  // Cleared before the handle is looked at, so a caller who ignores the result never sees a stale
  // count.
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return FALSE;
  if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead > 0))
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!(f->rights() & kRead)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  auto* out = static_cast<char*>(lpBuffer);
  DWORD got = 0;
  while (got < nNumberOfBytesToRead) {
    ssize_t n = read(f->fd(), out + got, nNumberOfBytesToRead - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes read before the error are already in the buffer and the position has moved past
      // them, so the count is reported even on failure.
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
  // The handle's rights decide, not the descriptor's: a read-only handle opened with CREATE_ALWAYS
  // has a descriptor that could write.
  if (!(f->rights() & kWrite)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  size_t done = 0;
  bool ok =
      platform::WriteAll(f->fd(), static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite, &done);
  // WriteAll fills done on failure too, so the caller learns how much of the buffer went out.
  if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = static_cast<DWORD>(done);
  return ok ? TRUE : FALSE;
}

// Works out an absolute 64-bit target from base and distance, checks it, and only then seeks, so a
// refused move leaves the position where it was.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                     DWORD dwMoveMethod) {
  using platform::Fail;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return INVALID_SET_FILE_POINTER;
  // Without a high part the low part is sign-extended, so -10 moves back ten bytes.
  int64_t distance = lDistanceToMove;
  // With a high part the low part is unsigned and the sign sits in the high one. High -1 with low
  // -10 gives 0xFFFFFFFFFFFFFFF6, again -10, but high 0 with low -10 gives 4294967286. The casts
  // through uint32_t keep the low part's sign from spreading over the high bits.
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
  // A position such as 0x1FFFFFFFF has the error value as its low half. Clearing the last error is
  // how the caller tells this success from a failure.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
  return low;
}

// Uses the descriptor's current position as the new size: at position 40 a 100-byte file is cut to
// 40, at position 150 it grows to 150.
BOOL SetEndOfFile(HANDLE hFile) {
  using platform::Fail;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return FALSE;
  if (!(f->rights() & kWrite)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  off_t pos = lseek(f->fd(), 0, SEEK_CUR);
  auto info = platform::StatFd(f->fd());
  if (pos < 0 || !info) return Fail(ERROR_ACCESS_DENIED, FALSE);
  FileTable& t = platform::Table();
  std::lock_guard<std::mutex> lock(t.mu);
  // Only shrinking is refused for a mapped file, since growing takes no pages from a view. The
  // lock stays held through ftruncate so the answer still holds when the file is cut.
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
  // A size whose low half is all ones, such as 0x1FFFFFFFF, looks like the failure value, so the
  // last error is cleared to mark success.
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
  // Zero and all-ones become UTIME_OMIT, which makes futimens keep the stored time.
  if (ft == nullptr || platform::FileTimeValue(*ft) == 0 ||
      platform::FileTimeValue(*ft) == UINT64_MAX) {
    *out = {0, UTIME_OMIT};
    return true;
  }
  uint64_t v = platform::FileTimeValue(*ft);
  if (v > static_cast<uint64_t>(INT64_MAX)) return false;
  // FILETIME counts 100-ns ticks from 1601 and timespec counts from 1970, so earlier dates turn
  // negative here. The range check above keeps the cast to a signed value exact.
  int64_t rel = static_cast<int64_t>(v) - platform::kUnixEpochInFileTime;
  int64_t sec = rel / platform::kTicksPerSecond;
  int64_t rem = rel % platform::kTicksPerSecond;
  // C++ division rounds toward zero, but tv_nsec may not be negative. One tick before 1970 gives
  // sec 0 and rem -1, which becomes sec -1 and rem 9999999, hence 999999900 ns.
  if (rem < 0) {
    rem += platform::kTicksPerSecond;
    --sec;
  }
  *out = {static_cast<time_t>(sec), static_cast<long>(rem * 100)};
  return true;
}

}  // namespace

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime) {
  using platform::Fail;
  auto* f = platform::Get<FileObject>(hFile);
  if (f == nullptr) return FALSE;
  if (!(f->rights() & kWrite)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  timespec times[2];
  // Both times are converted before the host is touched, so one bad value changes neither.
  if (!ToTimespec(lpLastAccessTime, &times[0]) || !ToTimespec(lpLastWriteTime, &times[1]))
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (futimens(f->fd(), times) != 0) return Fail(platform::ErrorFromErrno(errno), FALSE);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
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
  out.dwVolumeSerialNumber = static_cast<DWORD>(info->key.dev);
  // 64-bit values are split into halves: a size of 5 GiB, 0x140000000, gives high 1 and low
  // 0x40000000. The file index below is split the same way.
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
  // A link that points nowhere has no stat result but still exists, so it goes on with a null info
  // instead of failing as not found.
  if (!info && !platform::IsHostLink(*host))
    return platform::Fail(platform::NotFoundError(*host), INVALID_FILE_ATTRIBUTES);
  return platform::WindowsAttributes(lpFileName, *host, info ? &*info : nullptr);
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  using platform::Fail;
  auto host = platform::Resolve(lpFileName);
  if (!host) return FALSE;
  auto info = platform::StatPath(*host);
  if (!info) return Fail(platform::NotFoundError(*host), FALSE);
  const DWORD stored = dwFileAttributes & platform::kStoredAttributes;
  // The side store is updated only when the bits differ, so setting the same attributes again
  // costs no write.
  if (stored != platform::StoredAttributes(lpFileName)) {
    DWORD error = 0;
    if (!platform::UpdateRecord(
            lpFileName, [&](platform::FileRecord& r) { r.attributes = stored; }, &error))
      return Fail(error, FALSE);
  }
  // A read-only folder still takes new entries on Windows; only files change.
  if (info->dir) return TRUE;
  // Clearing removes write permission for everyone, while restoring gives it back to the owner
  // alone: 0644 becomes 0444, and then 0644 again.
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
  const bool link = platform::IsHostLink(*host);
  if (!info && !link) return Fail(platform::NotFoundError(*host), FALSE);
  if (link) {
    // The link goes, never what it points at; a link to a folder is a
    // folder's and goes with RemoveDirectoryW.
    if (info && info->dir) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // No sharing check is made, since handles are keyed by the file behind the link and that file
    // stays.
    if (unlink(host->c_str()) != 0) return Fail(platform::ErrorFromErrno(errno), FALSE);
    platform::ForgetRecords(lpFileName);
    return TRUE;
  }
  // info cannot be empty here: a missing name that is no link has already returned.
  if (info->dir || info->readonly) return Fail(ERROR_ACCESS_DENIED, FALSE);
  {
    FileTable& t = platform::Table();
    std::lock_guard<std::mutex> lock(t.mu);
    // Checked and unlinked under one lock, so no handle that forbids deletion can join in between.
    if (platform::DeleteConflictLocked(t, info->key)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    if (unlink(host->c_str()) != 0) return Fail(platform::ErrorFromErrno(errno), FALSE);
  }
  platform::ForgetRecords(lpFileName);
  return TRUE;
}

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  using platform::Fail;
  auto src = platform::Resolve(lpExistingFileName);
  if (!src) return FALSE;
  auto dst = platform::Resolve(lpNewFileName);
  if (!dst) return FALSE;
  auto src_info = platform::StatPath(*src);
  if (!src_info) return Fail(platform::NotFoundError(*src), FALSE);
  if (!src_info->regular) return Fail(ERROR_ACCESS_DENIED, FALSE);
  auto dst_info = platform::StatPath(*dst);
  if (dst_info) {
    if (bFailIfExists) return Fail(ERROR_FILE_EXISTS, FALSE);
    if (dst_info->dir || dst_info->readonly) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // The keys compare the files themselves, so a second spelling or hard link of the source is
    // caught as well as the same name.
    if (dst_info->key == src_info->key) return Fail(ERROR_SHARING_VIOLATION, FALSE);
  }
  {
    FileTable& t = platform::Table();
    std::lock_guard<std::mutex> lock(t.mu);
    // The source is tested as a reader that tolerates other readers, the target as a writer that
    // shares with nobody.
    if (platform::SharingConflictLocked(t, src_info->key, kRead, FILE_SHARE_READ) ||
        (dst_info && platform::SharingConflictLocked(t, dst_info->key, kWrite, 0)))
      return Fail(ERROR_SHARING_VIOLATION, FALSE);
  }
  // Without blocking, and checked again: the source may have become a pipe.
  int in = open(src->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return Fail(platform::ErrorFromErrno(errno), FALSE);
  if (auto opened = platform::StatFd(in); !opened || !opened->regular) {
    close(in);
    return Fail(ERROR_ACCESS_DENIED, FALSE);
  }
  std::string tmp;
  platform::RemoveLeftTemporaries(*dst);
  int out = platform::MakeTemporary(*dst, &tmp);
  if (out < 0) {
    close(in);
    return FALSE;
  }
  bool ok = true;
  // Copies in blocks of 64 KiB (1 << 16 bytes). Errors only clear ok and leave the loop, so the
  // input is closed and the temporary discarded in one place below.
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
  // Fail returns its second argument, so each line records the error and turns ok false in one
  // expression. The times are set after the last write, which would otherwise stamp the copy with
  // the present.
  ok = ok && (fchmod(out, src_info->mode) == 0 || Fail(platform::ErrorFromErrno(errno), false));
  ok = ok && (futimens(out, times) == 0 || Fail(platform::ErrorFromErrno(errno), false));
  if (!ok) {
    platform::DiscardTemporary(out, tmp);
    return FALSE;
  }
  // The flag is passed on because the target may have appeared while the bytes were being copied,
  // long after the first check.
  if (!platform::CommitTemporary(out, tmp, *dst, bFailIfExists)) return FALSE;
  platform::CopyRecordAttributes(lpExistingFileName, lpNewFileName);
  // A new copy is the copier's, not the source owner's.
  if (!dst_info) platform::RecordCreatedSecurity(lpNewFileName, nullptr);
  return TRUE;
}

namespace {

// Renames on the host only and leaves the side records to MoveFileExW. The table lock is held from
// the first conflict check to the rename, so no open in this process can slip in between.
BOOL MoveHostFile(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  using platform::Fail;
  auto src = platform::Resolve(lpExistingFileName);
  if (!src) return FALSE;
  auto dst = platform::Resolve(lpNewFileName);
  if (!dst) return FALSE;
  auto src_info = platform::StatPath(*src);
  if (!src_info) return Fail(platform::NotFoundError(*src), FALSE);
  // Drive and share roots neither move nor get replaced.
  auto src_norm = platform::NormalizeWinPath(lpExistingFileName);
  auto norm = platform::NormalizeWinPath(lpNewFileName);
  if (src_norm->back() == u'\\' || norm->back() == u'\\') return Fail(ERROR_ACCESS_DENIED, FALSE);
  // The new name keeps the caller's spelling; MapPath gave the existing one.
  std::u16string last = norm->substr(norm->find_last_of(u'\\') + 1);
  std::string target = platform::HostDirName(*dst) + "/" + Utf16ToUtf8(last);

  auto dst_info = platform::StatPath(*dst);
  FileTable& t = platform::Table();
  std::lock_guard<std::mutex> lock(t.mu);
  if (platform::DeleteConflictLocked(t, src_info->key)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
  // Handled before the replace rules, since a change of case alone must work without
  // MOVEFILE_REPLACE_EXISTING. Renaming a.txt to A.TXT finds the file itself as the target and
  // uses the caller's spelling.
  if (dst_info && dst_info->key == src_info->key) {
    // The same file under another case (or the very same name).
    if (rename(src->c_str(), target.c_str()) != 0)
      return Fail(platform::ErrorFromErrno(errno), FALSE);
    return TRUE;
  }
  if (dst_info) {
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    if (dst_info->dir || src_info->dir || dst_info->readonly)
      return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (platform::DeleteConflictLocked(t, dst_info->key))
      return Fail(ERROR_SHARING_VIOLATION, FALSE);
    // Replacing keeps the existing spelling so no second name appears.
    if (rename(src->c_str(), dst->c_str()) != 0)
      return Fail(platform::ErrorFromErrno(errno), FALSE);
    return TRUE;
  }
  // The target was missing at the stat but may exist by now, so the rename itself must refuse to
  // replace. That late arrival shows up as EEXIST and gets the same error as one found earlier.
  if (platform::RenameNoReplace(*src, target) != 0) {
    int e = errno;
    if (e == ENOENT) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    return Fail(e == EEXIST ? ERROR_ALREADY_EXISTS : platform::ErrorFromErrno(e), FALSE);
  }
  return TRUE;
}

}  // namespace

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  if (lpNewFileName == nullptr) return platform::Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!MoveHostFile(lpExistingFileName, lpNewFileName, dwFlags)) return FALSE;
  // Runs only after the rename succeeded, so a failed move leaves the records with the old name.
  // The table lock is already released by then.
  platform::MoveRecords(lpExistingFileName, lpNewFileName);
  return TRUE;
}
