/*
 * Decides whether results derived from files still hold, by comparing stat stamps instead of
 * reading the files again. While a recorder lives, each stamp taken on its thread is logged by
 * path; StampsHold later compares such a list with the disk. Within a StampScope, stamps and
 * checked keys are remembered per thread, and a process-wide write counter makes every thread drop
 * its memory at its next lookup after a store write.
 */
#include "platform/files/file_stamp.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

namespace platform {
namespace {

// Longer than any file-time tick.
constexpr int64_t kSettleNs = 50'000'000;

std::atomic<bool> g_trust_fresh{false};

int64_t Ns(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

bool Same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Writes through this process's stores so far.
std::atomic<uint64_t> g_store_writes{0};
// Scope generations handed out so far, over all threads.
std::atomic<uint64_t> g_generations{0};

struct ScopeState {
  int depth = 0;
  uint64_t writes = 0;  // g_store_writes when `checked` was last valid
  uint64_t generation = 0;
  std::unordered_set<std::string> checked;
  // The stamps StampsHold took in the scope, by path.
  std::unordered_map<std::string, FileStamp> stamped;
};
thread_local ScopeState t_scope;

struct Recording {
  std::vector<std::pair<std::string, FileStamp>> files;
  std::unordered_set<std::string> seen;
};
thread_local Recording* t_recording = nullptr;

}  // namespace

// Only the outermost scope clears the memory and takes a new generation; nested ones share it.
StampScope::StampScope() {
  if (t_scope.depth++ == 0) {
    t_scope.checked.clear();
    t_scope.stamped.clear();
    t_scope.writes = g_store_writes.load();
    t_scope.generation = ++g_generations;
  }
}

StampScope::~StampScope() {
  if (--t_scope.depth == 0) {
    t_scope.checked.clear();
    t_scope.stamped.clear();
  }
}

namespace {
// Forgets what was checked once a write came since.
void Sync() {
  const uint64_t writes = g_store_writes.load();
  if (writes == t_scope.writes) return;
  t_scope.checked.clear();
  t_scope.stamped.clear();
  t_scope.writes = writes;
  t_scope.generation = ++g_generations;
}
}  // namespace

bool CheckedInScope(const std::string& key) {
  if (t_scope.depth == 0) return false;
  Sync();
  return t_scope.checked.count(key) != 0;
}

// A result obtained before a store write is not remembered: if writes is 7 and the counter has
// reached 8, Sync moves the scope to 8 and the key is left out.
void MarkCheckedInScope(const std::string& key, uint64_t writes) {
  if (t_scope.depth == 0) return;
  Sync();
  if (writes == t_scope.writes) t_scope.checked.insert(key);
}

// 0 means no scope, since generations handed out start at 1.
uint64_t ScopeGeneration() {
  if (t_scope.depth == 0) return 0;
  Sync();
  return t_scope.generation;
}

uint64_t StoreWrites() { return g_store_writes.load(); }

void NoteStoreWrite() { g_store_writes.fetch_add(1); }

// A change 30 ms before now is unsettled (30,000,000 is not above kSettleNs), because another
// write in the same clock tick could leave the stamp equal. ctime counts too, as mtime can be set
// back by hand.
bool FileStamp::Settled(int64_t now) const {
  return !exists || g_trust_fresh.load() || now - std::max(Ns(mtime), Ns(ctime)) > kSettleNs;
}

bool FileStamp::operator==(const FileStamp& o) const {
  return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
         Same(mtime, o.mtime) && Same(ctime, o.ctime);
}

FileStamp StampOf(const struct stat& st) {
  FileStamp f;
  f.exists = true;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.size = st.st_size;
  f.mtime = st.st_mtim;
  f.ctime = st.st_ctim;
  return f;
}

FileStamp StampOf(const std::string& path) {
  struct stat st;
  const FileStamp stamp = stat(path.c_str(), &st) != 0 ? FileStamp{} : StampOf(st);
  // The first stamp of a path wins, so a change during the recording shows up as a mismatch later.
  if (t_recording != nullptr && t_recording->seen.insert(path).second)
    t_recording->files.emplace_back(path, stamp);
  return stamp;
}

bool StampRecording() { return t_recording != nullptr; }

void NoteRead(const std::string& path) {
  if (t_recording != nullptr) StampOf(path);
}

void NoteRead(const std::string& path, int fd) {
  struct stat st;
  if (t_recording == nullptr || !t_recording->seen.insert(path).second) return;
  // fstat describes the file actually opened, even if the path has since been replaced.
  t_recording->files.emplace_back(path, fstat(fd, &st) == 0 ? StampOf(st) : FileStamp{});
}

StampRecorder::StampRecorder() {
  delete t_recording;
  t_recording = new Recording();
  if (t_scope.depth != 0) {
    // Keys checked earlier must be checked again, or the files behind them would be missing from
    // the recording.
    t_scope.checked.clear();
    t_scope.stamped.clear();
    t_scope.generation = ++g_generations;
  }
}

StampRecorder::~StampRecorder() {
  delete t_recording;
  t_recording = nullptr;
}

std::vector<std::pair<std::string, FileStamp>> StampRecorder::Take() {
  if (t_recording == nullptr) return {};
  return t_recording->files;
}

FileStamp StampInScope(const std::string& path) {
  // A remembered stamp would bypass the recording, so recording goes to StampOf.
  if (t_scope.depth == 0 || t_recording != nullptr) return StampOf(path);
  Sync();
  if (auto it = t_scope.stamped.find(path); it != t_scope.stamped.end()) return it->second;
  const FileStamp stamp = StampOf(path);
  t_scope.stamped.emplace(path, stamp);
  return stamp;
}

// Settling is judged at recording time, so a stamp taken too early never becomes valid by ageing.
// An empty list holds.
bool StampsHold(const std::vector<std::pair<std::string, FileStamp>>& files, int64_t recorded_at) {
  for (const auto& [path, stamp] : files)
    if (!stamp.Settled(recorded_at) || !(StampInScope(path) == stamp)) return false;
  return true;
}

int64_t StampNow() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Ns(t);
}

namespace test {
void TrustFreshFiles(bool on) { g_trust_fresh = on; }
}  // namespace test

}  // namespace platform
