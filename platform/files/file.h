// File services: Win32-shaped file, directory, search and mapping functions
// over the machine root (platform/machine.h), plus host-file helpers for the
// rest of platform/.
//
// Windows paths are mapped with platform::MapPath: existing names are found
// case-insensitively, new names keep the caller's case, and no path leaves
// the root. A drive root ("C:\") always exists. Relative paths are taken from
// "C:\".
//
// Every handle is a platform::KernelObject: files close with CloseHandle,
// searches with FindClose, mappings with CloseHandle, views with
// UnmapViewOfFile. A bad, stale or wrong-kind handle fails with
// ERROR_INVALID_HANDLE. Failures set the last error to the Windows code.
//
// Behaviour:
// - Share modes are enforced between the handles of this process
//   (ERROR_SHARING_VIOLATION); handles opened with no data access take no
//   part. DeleteFileW and MoveFileExW need every open handle of the file to
//   allow FILE_SHARE_DELETE. Other processes are not seen.
// - A file with FILE_ATTRIBUTE_READONLY (no owner write bit on the host)
//   refuses write access, truncation, replacement and deletion
//   (ERROR_ACCESS_DENIED), also when the process runs as the host's
//   superuser. Hidden, system and archive are kept in the machine's side
//   store (platform/files/file_records.h), which copy, move, delete and
//   folder removal keep in step; other bits are accepted and not stored.
//   New files get no archive bit of their own.
// - A host symbolic link reads as FILE_ATTRIBUTE_REPARSE_POINT (with the
//   attributes of what it points at, or alone when it points nowhere).
//   DeleteFileW (a link to a file, or a dangling one) and RemoveDirectoryW
//   (a link to a folder) remove the link, never what it points at.
// - Security attributes of CreateFileW and CreateDirectoryW (owner and
//   DACL) are recorded in the side store for a path they create; they are
//   evaluated, never enforced.
// - A file with a live mapping object or view cannot be truncated through
//   these functions (ERROR_USER_MAPPED_FILE), so a view never loses its
//   pages. Replacing the file by rename (WriteFileAtomic) is allowed: views
//   keep the old contents.
// - Folders cannot be opened with CreateFileW (ERROR_ACCESS_DENIED).
// - Times come from the host at full precision (100-ns units); the host
//   stamps writes with its own file clock. CopyFileW keeps the source's
//   last-write time and read-only bit.
// - Unlike Windows, searches do not list "." and ".."; results come sorted
//   by name without case, and host names that are not valid UTF-8 are
//   skipped.
// Not supported: overlapped I/O, named or pagefile-backed mappings, writable
// mappings, FILE_FLAG_* behaviour (flags are accepted and ignored), handles on
// folders.
//
// Thread safety: all functions may be called from any thread. Two threads
// using one handle share its file position, as on Windows; closing a handle
// while another thread still uses it is not supported.
#ifndef PLATFORM_FILES_FILE_H_
#define PLATFORM_FILES_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

// Share modes.
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xffffffffu;

inline constexpr DWORD INVALID_FILE_SIZE = 0xffffffffu;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xffffffffu;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;

// Mappings.
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
namespace platform {
// Views start at multiples of this (the allocation granularity).
inline constexpr DWORD kAllocationGranularity = 65536;
}  // namespace platform

struct OVERLAPPED;  // overlapped I/O is not supported; the pointer must be null
using LPOVERLAPPED = OVERLAPPED*;

using LPFILETIME = FILETIME*;

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
using LPBY_HANDLE_FILE_INFORMATION = BY_HANDLE_FILE_INFORMATION*;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// Opens or creates a file. Access: GENERIC_READ, GENERIC_WRITE (GENERIC_ALL is
// both; 0 opens for attribute queries only). The template is ignored;
// FILE_ATTRIBUTE_READONLY makes a newly created file read-only, hidden,
// system and archive are recorded for it, and so are the security
// attributes. On success the last error is ERROR_ALREADY_EXISTS when
// CREATE_ALWAYS or OPEN_ALWAYS found the file, else ERROR_SUCCESS. On failure
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_FILE_EXISTS, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
// ERROR_USER_MAPPED_FILE, ERROR_INVALID_NAME or ERROR_INVALID_PARAMETER.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// Reads up to nNumberOfBytesToRead bytes; fewer only at the end of the file
// (0 at the end, which is success).
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
// Writes all bytes or fails; *lpNumberOfBytesWritten tells how many went out.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// Moves the file position. Without lpDistanceToMoveHigh the distance is a
// signed 32-bit value and the new position must stay below 4 GiB. Returns the
// low 32 bits of the new position (the high ones into *lpDistanceToMoveHigh),
// or INVALID_SET_FILE_POINTER with ERROR_NEGATIVE_SEEK or
// ERROR_INVALID_PARAMETER. A success returning that value sets NO_ERROR.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                     DWORD dwMoveMethod);
// Cuts or extends the file at the current position (write access needed).
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);
// Low 32 bits of the size (high ones into *lpFileSizeHigh), or
// INVALID_FILE_SIZE with the error; a success returning that value sets
// NO_ERROR.
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
// Times in 100-ns units since 1601-01-01 UTC, at the host's full precision.
// Creation time is the host's birth time where it keeps one, else the last
// write time. Any pointer may be null.
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime);
// Sets the last access and last write times (creation time cannot be set and
// is ignored); null, zero or all-ones leaves a time alone. Needs write access.
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime);
// -1, 0 or 1. A null pointer compares below any time.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);

// FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY, the stored hidden,
// system and archive bits and FILE_ATTRIBUTE_REPARSE_POINT, or
// FILE_ATTRIBUTE_NORMAL when none applies; INVALID_FILE_ATTRIBUTES with the
// error.
DWORD GetFileAttributesW(LPCWSTR lpFileName);
// FILE_ATTRIBUTE_READONLY clears or restores the host write bits of a file
// (folders keep theirs); hidden, system and archive are stored (on files
// and folders); other bits are accepted. FILE_ATTRIBUTE_NORMAL clears them
// all. ERROR_INVALID_DATA when the side store cannot be read.
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);

BOOL DeleteFileW(LPCWSTR lpFileName);
// Copies through a temporary in the target's folder, so a failed copy leaves
// no partial target. ERROR_FILE_EXISTS when bFailIfExists and the target
// exists.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
// Renames a file or folder; the new name keeps the caller's case (a case-only
// rename works). ERROR_ALREADY_EXISTS when the target exists and
// MOVEFILE_REPLACE_EXISTING is not given; a folder is never replaced.
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// ERROR_DIR_NOT_EMPTY, ERROR_DIRECTORY for a file, ERROR_ACCESS_DENIED for a
// drive root.
BOOL RemoveDirectoryW(LPCWSTR lpPathName);

// Searches the folder of lpFileName for names matching its last component,
// where '*' matches any run of characters and '?' one character, without
// case ("*.*" matches every name). ERROR_FILE_NOT_FOUND when nothing matches,
// ERROR_PATH_NOT_FOUND when the folder is missing. The matches are taken when
// the search starts.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// ERROR_NO_MORE_FILES after the last match.
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// Normalises a path to "X:\a\b" or "\\server\share\a" form (a trailing
// separator is kept). Returns the length without terminator when it fits in
// nBufferLength characters, else the needed size with terminator (buffer
// untouched); 0 with ERROR_INVALID_NAME for a path that cannot be normalised.
// *lpFilePart (if given) points at the last component in the buffer, or is
// null when the path ends in a separator.
DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                       LPWSTR* lpFilePart);
// Builds "<path>\<up to 3 prefix characters><4 hex digits>.TMP" into
// lpTempFileName (MAX_PATH characters). With uUnique 0 a free number is
// chosen and the file is created empty; otherwise nothing is created. Returns
// the number used, 0 on failure.
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                      LPWSTR lpTempFileName);

// Read-only mapping of a whole file opened with read access: hFile must be a
// file handle, flProtect PAGE_READONLY, lpName null. A maximum size of 0 (or
// one not above the file's size) maps that many bytes; an empty file fails
// with ERROR_FILE_INVALID. The mapping stays valid after hFile is closed.
HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes,
                          DWORD flProtect, DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow,
                          LPCWSTR lpName);
// Maps FILE_MAP_READ views; the offset must be a multiple of
// platform::kAllocationGranularity (ERROR_MAPPED_ALIGNMENT) and the view inside the
// mapping; 0 bytes maps to its end. The view stays valid after the mapping
// handle is closed, until UnmapViewOfFile.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
// Takes the base address MapViewOfFile returned; anything else fails with
// ERROR_INVALID_ADDRESS.
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);

// The 16-bit-era byte functions. Paths are 8-bit text in the ANSI code page,
// taken here as Latin-1. Errors give HFILE_ERROR with the last error set.
using HFILE = int;
inline constexpr HFILE HFILE_ERROR = -1;
inline constexpr int OF_READ = 0x0000;
inline constexpr int OF_WRITE = 0x0001;
inline constexpr int OF_READWRITE = 0x0002;
inline constexpr int OF_SHARE_COMPAT = 0x0000;
inline constexpr int OF_SHARE_EXCLUSIVE = 0x0010;
inline constexpr int OF_SHARE_DENY_WRITE = 0x0020;
inline constexpr int OF_SHARE_DENY_READ = 0x0030;
inline constexpr int OF_SHARE_DENY_NONE = 0x0040;

// Opens an existing file (the low two bits of iReadWrite choose the access,
// the OF_SHARE_* bits the sharing; compatibility mode shares everything).
HFILE _lopen(LPCSTR lpPathName, int iReadWrite);
// Bytes read (short at the end of the file), or (UINT)HFILE_ERROR.
UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);
// New position, or HFILE_ERROR. iOrigin is FILE_BEGIN/CURRENT/END.
LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin);
// 0, or HFILE_ERROR for an unknown HFILE.
HFILE _lclose(HFILE hFile);

namespace platform {

// Host-file helpers for the platform layer. Paths are host paths (usually
// from MapPath). They set the last error on failure.

// Replaces the file at host_path with bytes: writes a temporary in the same
// folder, syncs it and renames it over the target. On failure the target is
// as it was and no temporary is left. The folder must exist. The target's
// permission bits are kept when it exists. A target that exists and is not
// a regular file (a folder, device, pipe or symbolic link) is refused with
// ERROR_ACCESS_DENIED.
[[nodiscard]] bool WriteFileAtomic(const std::string& host_path, std::string_view bytes);
// Replaces the file at host_path as WriteFileAtomic does with the bytes of
// the open file `source` from its start to its end (its file position is
// neither used nor moved; it must be open for reading). The bytes move
// inside the host's kernel where it can copy between the two files, else
// through a buffer. *copied, when given, gets their count on success.
[[nodiscard]] bool CopyFileAtomic(int source, const std::string& host_path,
                                  uint64_t* copied = nullptr);
// The whole file, or nullopt when it cannot be read or is larger than
// max_bytes (ERROR_NOT_ENOUGH_MEMORY). Only a regular file is read: a folder,
// device or pipe gives ERROR_ACCESS_DENIED without waiting for a writer.
inline constexpr size_t kMaxWholeFileBytes = size_t{256} << 20;
std::optional<std::string> ReadWholeFile(const std::string& host_path,
                                         size_t max_bytes = kMaxWholeFileBytes);
// Creates the folders above host_path that are missing. True when the
// parent folder exists afterwards.
[[nodiscard]] bool EnsureParentDirs(const std::string& host_path);

namespace test {
// Fault injection for tests; process-wide, cleared by ClearFileFaults.
// The next `count` CreateFileW calls (_lopen and GetTempFileNameW go through
// it) fail with error before touching anything.
void FailNextCreateFiles(int count, DWORD error);
// The next `count` data writes (WriteFile, CopyFileW, WriteFileAtomic,
// CopyFileAtomic) fail with error (e.g. ERROR_DISK_FULL, ERROR_WRITE_FAULT)
// writing nothing; a negative count fails every write until cleared.
void FailNextWrites(int count, DWORD error);
// Every in-kernel copy of CopyFileAtomic moves at most `bytes` (0: no
// limit), as a host may answer with less than it was asked.
void LimitKernelCopies(size_t bytes);
// The in-kernel copies of every CopyFileAtomic after its first `after` fail
// with the host's `error` (an errno; 0: off), as hosts and file systems
// that cannot copy between two files do (EXDEV, ENOSYS, EINVAL, EOPNOTSUPP)
// or a failing or full disk does.
void FailKernelCopies(int error, int after = 0);
// Runs hook after each whole-file replace (WriteFileAtomic and what writes
// through it, CopyFileW) has renamed its temporary into place, with the
// host path replaced; null: none. A test orders a race with it: another
// writer or a clean-up runs at a chosen point of a save. What the hook
// itself writes runs it no further.
void AfterEachReplace(std::function<void(const std::string& host_path)> hook);
void ClearFileFaults();
}  // namespace test

}  // namespace platform

#endif  // PLATFORM_FILES_FILE_H_
