/*
 * Maps a whole file read-only and returns its base address and 32-bit byte count. A view from
 * DscMapFile is the caller's to unmap, while DscMappedFile holds one view and unmaps it on
 * remapping, Reset or destruction.
 */
#include "common/dsc/map_file.h"

#include "platform/files/file.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"

BOOL DscMapFile(LPCWSTR path, const void** view, DWORD* size) {
  if (view == nullptr || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *view = nullptr;
  *size = 0;
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  if ((low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) {
    // The reader counts bytes in 32 bits; a larger file is refused whole.
    if (high != 0) SetLastError(ERROR_FILE_INVALID);
    CloseHandle(file);
    return FALSE;
  }
  // No error here means a real length of 0xFFFFFFFF bytes, which is refused too.
  if (low == INVALID_FILE_SIZE) {
    CloseHandle(file);
    SetLastError(ERROR_FILE_INVALID);
    return FALSE;
  }
  // An empty file fails here, as Windows cannot map zero bytes.
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) {
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return FALSE;
  }
  const void* base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  // Read before the closes can change it; a mapped view outlives both handles.
  DWORD error = GetLastError();
  CloseHandle(mapping);
  CloseHandle(file);
  if (base == nullptr) {
    SetLastError(error);
    return FALSE;
  }
  *view = base;
  *size = low;
  SetLastError(NO_ERROR);
  return TRUE;
}

DscMappedFile::~DscMappedFile() { Reset(); }

bool DscMappedFile::Map(LPCWSTR path) {
  // Must come first: DscMapFile nulls view_, which would leak the old view.
  Reset();
  return DscMapFile(path, &view_, &size_) != FALSE;
}

void DscMappedFile::Reset() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  view_ = nullptr;
  size_ = 0;
}
