// A file as a cache of what was read from it knows it: identity, size and
// change times. Writers here replace a file by rename, so a changed file is
// a new inode or a new time. Take the stamp before the read: a change that
// comes during the read is then seen by the next look. File times are as
// coarse as the kernel's clock tick, so a file changed in place, to the same
// size, within a tick of an earlier change could keep its stamp: what was
// read from a file changed moments before (Settled) is not to be kept.
#ifndef PLATFORM_FILES_FILE_STAMP_H_
#define PLATFORM_FILES_FILE_STAMP_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};

  // Changed long enough before `now` (StampNow) that a later change shows.
  bool Settled(int64_t now) const;
  bool operator==(const FileStamp& o) const;
};

// The stamp of a host path, following links (none when it cannot be had).
FileStamp StampOf(const std::string& path);
FileStamp StampOf(const struct stat& st);
// The clock file times are taken from, in nanoseconds.
int64_t StampNow();

// While a StampScope lives on a thread, a cache may take a file it checked
// against its stamp earlier in the scope as checked (CheckedInScope after
// MarkCheckedInScope): a piece of work that asks for the same files many
// times (a settings context being built) sees them as they were when it
// first looked, as a spooler that holds its printers does. A write through
// this process's stores (NoteStoreWrite), on any thread, ends that trust.
// Scopes nest; the outermost decides.
class StampScope {
 public:
  StampScope();
  ~StampScope();
  StampScope(const StampScope&) = delete;
  StampScope& operator=(const StampScope&) = delete;
};
bool CheckedInScope(const std::string& key);
// `writes` is StoreWrites() as it was before the stamp was taken.
void MarkCheckedInScope(const std::string& key, uint64_t writes);
uint64_t StoreWrites();
void NoteStoreWrite();
// A number naming this thread's outermost scope as it stands: 0 outside a
// scope, another number once a write ended the scope's trust. What was
// worked out from the files inside a scope may be kept while it stays.
uint64_t ScopeGeneration();

// The files a piece of work looked at, with their stamps as first taken
// (so before their reads), to tell later whether what the work made from
// them still holds. While a StampRecorder lives on a thread, every StampOf
// of a path there is recorded; the scope forgets what it had checked, so a
// file checked before the recorder began is stamped again and recorded.
// Recorders do not nest.
class StampRecorder {
 public:
  StampRecorder();
  ~StampRecorder();
  StampRecorder(const StampRecorder&) = delete;
  StampRecorder& operator=(const StampRecorder&) = delete;
  // The files seen so far, one entry a path, in the order first seen.
  std::vector<std::pair<std::string, FileStamp>> Take();
};
// A reader that keeps nothing by stamp tells a recorder of a file it reads
// (nothing is done without one): by path before the read, or by the stat of
// the descriptor it reads from.
void NoteRead(const std::string& path);
void NoteRead(const std::string& path, int fd);
// True while a StampRecorder lives on this thread.
bool StampRecording();
// True when every recorded file still has its stamp and each had settled
// (FileStamp::Settled) by `recorded_at`, the StampNow the recording ended at.
// Inside a StampScope a file is stamped once: a later check in the scope
// takes the stamp the first one took (until a write ends the scope's trust).
bool StampsHold(const std::vector<std::pair<std::string, FileStamp>>& files, int64_t recorded_at);
// The stamp of a path as this thread's scope first took it through here
// (taken now the first time); outside a scope, or while a recorder lives,
// a fresh StampOf. Kept works checked one after another in a scope (a
// printer's record, a status set's kept read) so look at each file once.
FileStamp StampInScope(const std::string& path);

namespace test {
// While on, every stamp counts as settled, so that a test sees what was read
// kept at once; a change in place must then change the file's size.
void TrustFreshFiles(bool on);
}  // namespace test

}  // namespace platform

#endif  // PLATFORM_FILES_FILE_STAMP_H_
