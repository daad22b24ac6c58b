// Private to the platform layer: the host files in which the profile
// functions, the registry and the spooler keep their state. Reads and
// atomic writes go through platform/file.h (so its fault injection reaches
// them too); lock files are flock()ed.
//
// Unlike the functions of platform/file.h these leave the last error alone
// and hand the Windows error back, since the registry and printer-data
// calls return their errors instead of setting it.
#ifndef PLATFORM_FILES_STATE_FILE_H_
#define PLATFORM_FILES_STATE_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace platform {

enum class StateRead { kOk, kMissing, kTooLarge, kFailed };

// Reads the host file path whole into *bytes (cleared first). kMissing when
// it or a folder above it does not exist, kTooLarge when it holds more than
// max_bytes (also when it grew past them while being read). *error
// (optional) receives the Windows error of anything but kOk.
StateRead ReadStateFile(const std::string& path, size_t max_bytes, std::string* bytes,
                        DWORD* error = nullptr);

// Replaces the host file path with bytes as WriteFileAtomic does: whole or
// not at all, flushed, the old permission bits kept. The folder must exist.
// *error (optional) receives the Windows error on failure.
bool WriteStateFile(const std::string& path, std::string_view bytes, DWORD* error = nullptr);

// Creates the folder dir and any missing folder above it; true when it
// exists afterwards.
bool MakeStateDirs(const std::string& dir);

// Flushes a folder's entries (a rename into it) to disk; best effort.
void SyncStateDir(const std::string& dir);

// fsync(fd), skipped (0) while the tests' switch is on
// (platform::test::SkipSyncs, sync_switch.h).
bool SyncSkipped();
int SyncFileData(int fd);

// Holds an flock() on the lock file path (created, with its folder, when
// missing) for the object's life. Locks taken by other processes, and by
// other objects of this one, are respected. Not re-entrant. When the lock
// is held elsewhere, before_wait (if given) is called before waiting for
// it; without one the lock is simply waited for.
class StateFileLock {
 public:
  enum class Mode { kShared, kExclusive };
  StateFileLock(const std::string& path, Mode mode, void (*before_wait)() = nullptr);
  ~StateFileLock();
  StateFileLock(const StateFileLock&) = delete;
  StateFileLock& operator=(const StateFileLock&) = delete;
  // Whether the lock is held (the file could be opened and locked).
  bool ok() const { return fd_ >= 0; }
  // Whether the lock file could not be opened for writing (a read-only file
  // system, or no write access): a shared lock is held all the same, when
  // the file exists; an exclusive one is not.
  bool read_only() const { return read_only_; }

 private:
  int fd_ = -1;
  bool read_only_ = false;
};

}  // namespace platform

#endif  // PLATFORM_FILES_STATE_FILE_H_
