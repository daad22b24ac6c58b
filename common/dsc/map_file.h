// Read-only mapping of a whole file, for the description reader and the
// description cache loader.
#ifndef COMMON_DSC_MAP_FILE_H_
#define COMMON_DSC_MAP_FILE_H_

#include "platform/base/win_types.h"

// Maps the file at `path` read-only. On success returns TRUE with the view's
// address in *view and the file size in *size; the view stays valid until
// UnmapViewOfFile(*view). The file and mapping handles are closed before the
// call returns. Fails (FALSE, nothing left open, *view null, *size 0, the
// last error set) for a missing or unreadable file, an empty file and a file
// of 4 GiB or more.
BOOL DscMapFile(LPCWSTR path, const void** view, DWORD* size);

// Owns one view from DscMapFile and unmaps it when destroyed.
class DscMappedFile {
 public:
  DscMappedFile() = default;
  ~DscMappedFile();
  DscMappedFile(const DscMappedFile&) = delete;
  DscMappedFile& operator=(const DscMappedFile&) = delete;

  // Maps `path`, dropping an earlier view. False as DscMapFile.
  [[nodiscard]] bool Map(LPCWSTR path);
  void Reset();

  const BYTE* data() const { return static_cast<const BYTE*>(view_); }
  DWORD size() const { return size_; }

 private:
  const void* view_ = nullptr;
  DWORD size_ = 0;
};

#endif  // COMMON_DSC_MAP_FILE_H_
