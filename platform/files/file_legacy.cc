// The 16-bit-era byte functions (_lopen, _lread, _llseek, _lclose), kept
// as numbers that stand for handles of the file services.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"

using platform::FileTable;

namespace {

// The lock covers only the lookup, so callers read and seek on a copy of the handle with the table
// free again. An unknown number gives null with ERROR_INVALID_HANDLE already set.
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
  // Access 3 would index past kAccess, sharing stops at OF_SHARE_DENY_NONE, and a bit outside 0x73
  // is refused rather than ignored. So 0x12 passes as read-write and exclusive, while 0x03 fails.
  if (rw > 2 || share_bits > OF_SHARE_DENY_NONE || (iReadWrite & ~0x73) != 0)
    return Fail(ERROR_INVALID_PARAMETER, HFILE_ERROR);
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;  // compatibility and deny-none
  if (share_bits == OF_SHARE_EXCLUSIVE) share = 0;
  if (share_bits == OF_SHARE_DENY_WRITE) share = FILE_SHARE_READ;
  if (share_bits == OF_SHARE_DENY_READ) share = FILE_SHARE_WRITE;
  std::u16string path;
  // Each byte becomes the UTF-16 unit of the same value; without the unsigned cast a byte such as
  // 0xE9 would turn into 0xFFE9 where char is signed.
  for (const char* p = lpPathName; *p != 0; ++p) path.push_back(static_cast<unsigned char>(*p));
  HANDLE h = CreateFileW(path.c_str(), kAccess[rw], share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return HFILE_ERROR;
  FileTable& t = platform::Table();
  std::lock_guard<std::mutex> lock(t.mu);
  // Numbers count up (and wrap) so a closed HFILE is not soon reused.
  HFILE hf = t.next_hfile;
  while (t.hfiles.count(hf) != 0) hf = hf == INT32_MAX ? 1 : hf + 1;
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
  // 0xFFFFFFFF could also be a real position, so the last error decides whether the seek failed.
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return HFILE_ERROR;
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
    t.hfiles.erase(it);
  }
  // Closed outside the lock, because handle destructors use the same table and its mutex is not
  // recursive. The number is already gone by then, so a second _lclose racing with this one fails
  // in the lookup.
  return CloseHandle(h) ? 0 : HFILE_ERROR;
}
