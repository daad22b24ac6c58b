// Carrying the administrator's locks into the preset and quality-set files
// (the locks row's events 59 and 60).
//
// For each locked group the lock bit (area 2) names the settings whose
// values a preset file must not change while the lock is set. In each file
// the list names, in the printer's section, a setting keeps its value under
// its member name K; the lock keeps the file's own value under K + "Lock":
//   - lock set: a file with K gets K + "Lock" = its own value (once), and K
//     the current value;
//   - lock clear: a file with K + "Lock" gets its own value back into K when
//     it differs from the current one, and loses K + "Lock".
// Quality files carry tdmDstResolutionBoth, or where a file has no such key
// tdmDstResolutionW and tdmDstResolutionH one by one; writing the first
// also writes the other two with the choice's resolution.
//
// Outside input: the list counts are bounded (preset_list.h) and only files
// the list check accepts (EnvReadListFilePath: inside the driver, data or
// per-user directory) are read or written; a refused path is passed over
// like a file without the keys. Each file is read and changed in one write
// under the machine-wide mutex.
//
// A lock that cannot be written is a failure, never passed over: the first
// file that cannot be written (a full or read-only folder) stops the pass,
// every change listed in the caller's `changes` (this call's and those of
// earlier calls that shared the list) is put back and the list emptied, and
// the file and the reason go to `failure`. So a pass of several calls
// sharing one list stands or falls whole; a file whose keys could not be
// put back is named in `failure` too, since it keeps what the pass wrote.
//
// Thread safety: a context belongs to one thread.
#ifndef COMMON_ENV_LOCK_PROPAGATION_H_
#define COMMON_ENV_LOCK_PROPAGATION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct StgContext;

// One key written or deleted: its file (the checked drive path), the key,
// and the value before and after (absent: empty optional flags below).
struct EnvLockChange {
  std::u16string file;
  std::u16string key;
  bool had_old = false;
  std::u16string old_value;
  bool has_new = false;
  std::u16string new_value;
};

// The file that could not be written and the last error of its write; the
// files whose changes could not be put back after it (they keep the keys
// the pass wrote), each once.
struct EnvLockFailure {
  std::u16string file;
  uint32_t error = 0;
  std::vector<std::u16string> not_put_back;
};

// The argument events 59 and 60 may carry (null: none is kept): the
// changes of the pass so far and its failure. A record that failed makes
// the later events of the pass do nothing.
struct EnvLockEventRecord {
  std::vector<EnvLockChange> changes;
  bool failed = false;
  EnvLockFailure failure;
};

// A lock group of the preset files: the lock bit and the settings whose
// keys it governs (0 ends the list early).
struct EnvLockGroup {
  uint32_t lock_id;
  uint32_t settings[3];
};
// The preset files' groups (tray, media, N-up kind, duplex, print type,
// colour); writes their count.
const EnvLockGroup* EnvGetPresetLockGroups(size_t* count);

// Propagates setting `setting_id` under lock bit `lock_id` into the first
// `count` preset files. Returns the number of files changed (0 after a
// failure). `changes` (may be null) receives each key written or deleted;
// `failure` (may be null) the file that could not be written.
uint32_t StgPropagateLock(StgContext* ctx, uint32_t setting_id, uint32_t lock_id, uint32_t count,
                          std::vector<EnvLockChange>* changes, EnvLockFailure* failure = nullptr);

// Event 59: every locked group into every preset file of the list, one
// write a file. False after a failure (see above).
bool StgPropagatePresetLocks(StgContext* ctx, std::vector<EnvLockChange>* changes,
                             EnvLockFailure* failure = nullptr);
// Event 60: the resolution lock into every quality file of the list.
bool StgPropagateQualityLocks(StgContext* ctx, std::vector<EnvLockChange>* changes,
                              EnvLockFailure* failure = nullptr);

// Puts every change of `changes` back, newest first, one write a file, and
// empties the list: a pass that stood is undone when a later store of the
// same commit fails. False when a file could not be put back (named on the
// debug output and added to `not_put_back`, when given, unless it is there
// already); the last error is kept.
bool EnvUndoLockChanges(StgContext* ctx, std::vector<EnvLockChange>* changes,
                        std::vector<std::u16string>* not_put_back = nullptr);

#endif  // COMMON_ENV_LOCK_PROPAGATION_H_
