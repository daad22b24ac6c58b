// The temporary of a writer that replaces a file whole: made beside the
// file, filled through the file functions, then renamed over the file.
//
// Its name is the one every temporary of ours carries (".NAME.tavo-tmp-
// XXXXXX" beside NAME, file_host.h), so the clean-up before the next write
// of NAME and `machine leftovers` find one a killed writer left, and never
// take another program's file for one. While the object holds it, an
// interrupt (SIGINT, SIGTERM) removes it.
//
// The clean-ups remove only a temporary whose lock nobody holds. A held
// temporary keeps that lock for its whole life: every whole-file write of
// it (WriteFileAtomic and the profile writes through it, CopyFileW) puts a
// new file in its place, and the lock passes to the new file before the
// old one is let go (CommitTemporary). The lock ends only once its path is
// gone, so no clean-up takes a temporary its writer still fills, whatever
// its age or its last-write time.
//
// Thread safety: an object belongs to one thread; any number may live at
// once.
#ifndef PLATFORM_FILES_TEMPORARY_FILE_H_
#define PLATFORM_FILES_TEMPORARY_FILE_H_

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/base/win_types.h"

namespace platform {

struct HostInfo;

// Whether the host file `host` may be replaced whole, as a Windows replace
// allows: a missing file may; a folder, anything but a plain file and a
// read-only file are refused (ERROR_ACCESS_DENIED), a file open without
// delete sharing too (ERROR_SHARING_VIOLATION). Every writer that replaces
// a file the user may have marked read-only asks this before it makes
// anything; false with the last error. *facts (optional) receives the
// file's facts, nullopt when there is none.
bool MayReplaceHostFile(const std::string& host, std::optional<HostInfo>* facts = nullptr);

// A held temporary by its host path, for writers of host files.
class HeldTemporary {
 public:
  HeldTemporary() = default;
  // Removes the temporary unless it took another file's place.
  ~HeldTemporary() { Remove(); }
  HeldTemporary(const HeldTemporary&) = delete;
  HeldTemporary& operator=(const HeldTemporary&) = delete;

  // Makes one beside host_path with the permission bits `mode` (one held
  // before goes first); false with the last error.
  bool Make(const std::string& host_path, mode_t mode);
  // The host path; empty when there is none.
  const std::string& path() const { return path_; }
  // Flushes the temporary and renames it over target, then lets it go;
  // false with the last error (it stays the object's).
  bool RenameOver(const std::string& target);
  // Removes it now whatever its permission bits; the last error is kept.
  void Remove();

 private:
  void Release();

  std::string path_;
};

// A held temporary for a Windows path.
class TemporaryFile {
 public:
  // Makes the temporary beside `file` (a Windows path with a folder); on
  // failure path() is null and the last error tells why. A file that its
  // rename could not replace (read-only, a folder) is refused at once
  // (ERROR_ACCESS_DENIED), before anything is made. The create faults and
  // refused folders of platform::test reach it as they reach a create.
  explicit TemporaryFile(LPCWSTR file);
  // Removes the temporary unless it took the file's place; the last error
  // is kept.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The temporary's Windows path; null when there is none.
  LPCWSTR path() const { return temporary_.empty() ? nullptr : temporary_.c_str(); }
  // Renames the temporary over the file, durably (data and folder flushed).
  // The file keeps its own attribute, owner and access records; a file made
  // new gets its creator's. FALSE, with the last error, when there is none
  // or the file cannot be replaced (ERROR_ACCESS_DENIED: read-only or a
  // folder; ERROR_SHARING_VIOLATION: open without delete sharing); the
  // temporary then stays the object's.
  BOOL Replace();
  // Removes the temporary now, whatever its attributes; the last error is
  // kept.
  void Remove();

 private:
  std::u16string file_;
  std::u16string temporary_;
  HeldTemporary held_;
};

// Replaces `file` by `size` bytes as WriteFileAtomic does (whole or not at
// all, data and folder flushed, permission bits kept); the file keeps its
// attribute, owner and access records, and a file made new gets its
// creator's. FALSE with the last error, the file as it was and no
// temporary left, when it cannot be done (ERROR_ACCESS_DENIED: read-only
// or a folder).
BOOL ReplaceFileBytes(LPCWSTR file, const void* bytes, DWORD size);

}  // namespace platform

#endif  // PLATFORM_FILES_TEMPORARY_FILE_H_
