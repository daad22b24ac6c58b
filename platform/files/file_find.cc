// Folders, searches and path names of the file services.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/files/file_records.h"
#include "platform/files/machine.h"

namespace platform {
namespace {

// The result of one search, taken whole when FindFirstFileW runs and handed out one entry at a
// time. Later changes in the folder do not show in an open search; a new one must be started to
// see them.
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
  // Index of the entry handed out next. It stops at found_.size(), so calls past the end keep
  // returning false.
  size_t next_ = 0;
};

// Host names that do not survive the trip through UTF-16 cannot be named by
// the driver, so searches leave them out.
std::optional<std::u16string> WindowsName(const std::string& host_name) {
  std::u16string w = Utf8ToUtf16(host_name);
  if (Utf16ToUtf8(w) != host_name) return std::nullopt;
  return w;
}

// '*' matches any run, '?' one character; letters compare without case.
bool WildMatch(std::u16string_view pat, std::u16string_view name) {
  // star is the place of the last '*' seen, npos while there is none, and resume is where in name
  // the text after that '*' is currently tried.
  size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == u'*') {
      star = p++;
      resume = n;
    } else if (p < pat.size() && (pat[p] == u'?' || WCharLower(pat[p]) == WCharLower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      // On a mismatch the last '*' swallows one more character and matching restarts behind it.
      // With "a*b" against "abxb", the first b matches too early; resume then moves to 2 and 3,
      // where the final b ends both strings. Earlier stars need no retry.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == u'*') ++p;
  return p == pat.size();
}

}  // namespace
}  // namespace platform

using platform::FindObject;

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  using platform::Fail;
  auto host = platform::Resolve(lpPathName);
  if (!host) return FALSE;
  if (DWORD fault = 0; platform::RefusedFolderFault(*host, &fault)) return Fail(fault, FALSE);
  if (mkdir(host->c_str(), 0755) != 0) {
    // ErrorFromErrno would turn these two into ERROR_FILE_EXISTS and ERROR_FILE_NOT_FOUND. For
    // mkdir, ENOENT means that a parent folder is missing.
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    return Fail(platform::ErrorFromErrno(errno), FALSE);
  }
  // Records a host removal left behind do not pass to the new folder.
  platform::ForgetRecords(lpPathName);
  // Comes after ForgetRecords, so the new folder's own record is not dropped with the stale ones.
  platform::RecordCreatedSecurity(lpPathName, lpSecurityAttributes);
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  using platform::Fail;
  auto host = platform::Resolve(lpPathName);
  if (!host) return FALSE;
  auto norm = platform::NormalizeWinPath(lpPathName);
  if (norm->back() == u'\\') return Fail(ERROR_ACCESS_DENIED, FALSE);  // a drive root
  // StatPath follows links, so a link to a folder passes the folder test below, while one that
  // points nowhere is reported as not found.
  auto info = platform::StatPath(*host);
  if (!info) return Fail(platform::NotFoundError(*host), FALSE);
  if (!info->dir) return Fail(ERROR_DIRECTORY, FALSE);
  // A link to a folder goes as a link: what it points at stays whole.
  const bool link = platform::IsHostLink(*host);
  // rmdir refuses a symbolic link, even one to a folder, so a link needs unlink.
  if ((link ? unlink(host->c_str()) : rmdir(host->c_str())) != 0) {
    // A host may report a folder that is not empty as EEXIST instead of ENOTEMPTY; ErrorFromErrno
    // handles only the latter this way.
    if (errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY, FALSE);
    return Fail(platform::ErrorFromErrno(errno), FALSE);
  }
  // Reached only once the folder is gone; a failed removal keeps its records.
  platform::ForgetRecords(lpPathName);
  return TRUE;
}

// Splits the path into folder and pattern, reads the whole folder at once, sorts the matches and
// keeps them in a FindObject. Wildcards count only in the last component.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  using platform::Fail;
  if (lpFileName == nullptr || lpFindFileData == nullptr)
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  std::u16string_view full(lpFileName);
  std::u16string dir = u".";
  std::u16string pattern(full);
  if (size_t sep = full.find_last_of(u"\\/"); sep != std::u16string_view::npos) {
    // The separator stays with the folder, so "C:\*.txt" searches the root "C:\" and not the
    // drive-relative "C:".
    dir = full.substr(0, sep + 1);
    pattern = full.substr(sep + 1);
  } else if (full.size() >= 2 && full[1] == u':') {
    dir = full.substr(0, 2);
    pattern = full.substr(2);
  }
  if (pattern.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  for (char16_t c : pattern) {
    if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u':')
      return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
  }
  // WildMatch would demand a real dot for "*.*"; as "*" it also finds names without one, such as
  // "README".
  if (pattern == u"*.*") pattern = u"*";
  auto host = platform::Resolve(dir.c_str());
  if (!host) return INVALID_HANDLE_VALUE;
  // The Windows path of an entry is the folder's spelling and its name.
  const std::u16string win_dir =
      dir.back() == u'\\' || dir.back() == u'/' || dir.back() == u':' ? dir : dir + u"\\";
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
    // A name needs room for its terminator in cFileName, so one of MAX_PATH or more units is left
    // out rather than cut short.
    if (!wname || wname->size() >= MAX_PATH || !platform::WildMatch(pattern, *wname)) continue;
    const std::string entry = *host + "/" + name;
    const std::optional<platform::HostInfo> seen = platform::StatPath(entry);
    // A link that points nowhere is still listed, as the reparse point it is.
    if (!seen && !platform::IsHostLink(entry)) continue;  // vanished
    const platform::HostInfo info_value = seen.value_or(platform::HostInfo{});
    const platform::HostInfo* info = &info_value;
    WIN32_FIND_DATAW fd{};
    fd.dwFileAttributes =
        platform::WindowsAttributes(win_dir + *wname, entry, seen ? info : nullptr);
    fd.ftCreationTime = platform::ToFileTime(info->btime);
    fd.ftLastAccessTime = platform::ToFileTime(info->atime);
    fd.ftLastWriteTime = platform::ToFileTime(info->mtime);
    // The 64-bit size is split in two halves: 5 GiB, 0x140000000, gives high 1 and low 0x40000000.
    // Folders report 0.
    fd.nFileSizeHigh = info->dir ? 0 : static_cast<DWORD>(info->size >> 32);
    fd.nFileSizeLow = info->dir ? 0 : static_cast<DWORD>(info->size);
    WStrCopy(fd.cFileName, MAX_PATH, *wname);
    found.emplace_back(*wname, fd);
  }
  closedir(d);
  if (found.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  // readdir gives no useful order. Names equal but for case can coexist on the host, so code units
  // break the tie: "A.txt" comes before "a.txt".
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    int c = WStrICmp(a.first.c_str(), b.first.c_str());
    return c != 0 ? c < 0 : a.first < b.first;
  });
  std::vector<WIN32_FIND_DATAW> results;
  results.reserve(found.size());
  for (auto& [name, data] : found) results.push_back(data);
  auto* obj = new FindObject(std::move(results));
  // Cannot fail, as an empty search has already returned. It uses up the first entry, so
  // FindNextFileW goes on with the second.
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
  // Checked first so that CloseHandle is not reached with a handle that is not a search.
  if (platform::Get<FindObject>(hFindFile) == nullptr) return FALSE;
  return CloseHandle(hFindFile);
}

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                       LPWSTR* lpFilePart) {
  using platform::Fail;
  // Cleared up front, so each early return, and a path ending in a separator, leaves it null.
  if (lpFilePart != nullptr) *lpFilePart = nullptr;
  if (lpFileName == nullptr || (lpBuffer == nullptr && nBufferLength > 0))
    return Fail(ERROR_INVALID_PARAMETER, DWORD{0});
  auto norm = platform::NormalizeWinPath(lpFileName);
  if (!norm) return Fail(ERROR_INVALID_NAME, DWORD{0});
  size_t in_len = WStrLen(lpFileName);
  WCHAR last_in = in_len > 0 ? lpFileName[in_len - 1] : 0;
  if ((last_in == u'\\' || last_in == u'/') && norm->back() != u'\\') norm->push_back(u'\\');
  // Too small a buffer yields the size needed with the terminator, a success the length without
  // it: "C:\a" returns 5 for a buffer of 4 and 4 for a buffer of 5. A null buffer of length 0 also
  // ends here.
  if (norm->size() + 1 > nBufferLength) return static_cast<DWORD>(norm->size() + 1);
  WStrCopy(lpBuffer, nBufferLength, *norm);
  if (lpFilePart != nullptr && norm->back() != u'\\')
    *lpFilePart = lpBuffer + norm->find_last_of(u'\\') + 1;
  return static_cast<DWORD>(norm->size());
}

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
  // A number given by the caller only builds a name: no file is created or looked for. The name
  // uses the low 16 bits, so 0x12345 gives "2345.TMP", while the return value is the full number.
  if (uUnique != 0) return deliver(name_for(uUnique & 0xffff), uUnique);
  // Checked before any file is made, or deliver could fail and leave one behind. Numbers here
  // always print as four digits, so one name stands for the length of all.
  if (name_for(0xffff).size() >= MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE, 0u);
  // Numbers start from the clock so two processes rarely collide.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  UINT start = static_cast<UINT>(now.tv_nsec ^ getpid());
  for (UINT i = 0; i < 0xffff; ++i) {
    // Keeps n within 1 to 0xffff, because a return of 0 means failure. A sum of 0xffff wraps to 1.
    UINT n = (start + i) % 0xffff + 1;
    std::u16string name = name_for(n);
    // CREATE_NEW tests and claims the name in one step; the empty file stays behind to hold it for
    // the caller.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return deliver(name, n);
    }
    // Only a taken name is worth another number. Other failures, such as a missing folder, would
    // repeat, so CreateFileW's error is left for the caller.
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  return Fail(ERROR_FILE_EXISTS, 0u);
}
