// Read-only file mappings and their views.
#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <mutex>

#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"

using platform::FileObject;
using platform::FileTable;
using platform::kRead;
using platform::MappingObject;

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
  // The two halves form one 64-bit size: high 1 and low 0 is 4 GiB. Zero stands for the file's
  // current size, so a size still zero after that means an empty file, which cannot be mapped.
  uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  if (size == 0) size = info->size;
  if (size > info->size) return Fail(ERROR_INVALID_PARAMETER, none);  // cannot grow read-only
  if (size == 0) return Fail(ERROR_FILE_INVALID, none);
  // The mapping gets its own descriptor, so it stays usable after the caller closes hFile, and
  // close-on-exec keeps it out of programs started later.
  int fd = fcntl(f->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return Fail(platform::ErrorFromErrno(errno), none);
  {
    FileTable& t = platform::Table();
    std::lock_guard<std::mutex> lock(t.mu);
    // One count for the mapping object itself; MapViewOfFile adds one per view, so the inode still
    // counts as mapped when the mapping handle is closed before its views.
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
  uint64_t length = dwNumberOfBytesToMap == 0 ? m->size() - offset : dwNumberOfBytesToMap;
  // offset is below the size by now, so the subtraction cannot wrap. For a 100000-byte mapping and
  // offset 65536, a count of 0 yields 34464 bytes and a larger count than that is refused.
  if (length > m->size() - offset) return Fail(ERROR_ACCESS_DENIED, none);
  void* addr = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, m->fd(),
                    static_cast<off_t>(offset));
  if (addr == MAP_FAILED) return Fail(platform::ErrorFromErrno(errno), none);
  FileTable& t = platform::Table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.views[addr] = {static_cast<size_t>(length), m->key()};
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
    // The entry goes before munmap: once unmapped, the address can be handed to a new view in
    // another thread, whose fresh entry a later erase would remove.
    t.views.erase(it);
    if (--t.mapped[view.key] <= 0) t.mapped.erase(view.key);
  }
  munmap(const_cast<void*>(lpBaseAddress), view.length);
  return TRUE;
}
