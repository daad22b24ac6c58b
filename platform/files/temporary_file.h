// The temporary of a writer that replaces a file whole: made beside the
// file, filled through the file functions, then renamed over the file.
//
// Its name is the one every temporary of ours carries (".NAME.tavo-tmp-
// XXXXXX" beside NAME, file_host.h), so the clean-up before the next write
// of NAME and `machine leftovers` find one a killed writer left, and never
// take another program's file for one. While the object holds it, an
// interrupt (SIGINT, SIGTERM) removes it.
//
// It is made empty through CreateFileW (CREATE_NEW), so the create faults
// and refused folders of platform::test reach it as they reach any create.
//
// Thread safety: an object belongs to one thread; any number may live at
// once.
#ifndef PLATFORM_FILES_TEMPORARY_FILE_H_
#define PLATFORM_FILES_TEMPORARY_FILE_H_

#include <string>

#include "platform/base/win_types.h"

namespace platform {

class TemporaryFile {
 public:
  // Makes the temporary beside `file` (a Windows path with a folder); on
  // failure path() is null and the last error tells why.
  explicit TemporaryFile(LPCWSTR file);
  // Removes the temporary unless it took the file's place; the last error
  // is kept.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The temporary's Windows path; null when there is none.
  LPCWSTR path() const { return temporary_.empty() ? nullptr : temporary_.c_str(); }
  // Renames the temporary over the file (MoveFileExW, replacing it). FALSE,
  // with the last error, when there is none or the rename fails; the
  // temporary then stays the object's.
  BOOL Replace();
  // Removes the temporary now; the last error is kept.
  void Remove();

 private:
  void Forget();

  std::u16string file_;
  std::u16string temporary_;
  std::string host_;  // the temporary's host path, on the interrupt list
};

// Replaces `file` by `size` bytes through a TemporaryFile; the file keeps
// its attributes (a hidden file stays hidden). FALSE with the last error,
// the file as it was and no temporary left, when it cannot be done.
BOOL ReplaceFileBytes(LPCWSTR file, const void* bytes, DWORD size);

}  // namespace platform

#endif  // PLATFORM_FILES_TEMPORARY_FILE_H_
