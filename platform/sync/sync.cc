#include "platform/sync/sync.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"

namespace platform {

struct CriticalSectionImpl {
  std::recursive_mutex mu;
  std::atomic<std::thread::id> owner{};
  int depth = 0;  // only touched by the owner
};

namespace {

std::atomic<int> g_failing_cs_inits{0};

bool TakeInjectedFailure() {
  int n = g_failing_cs_inits.load();
  while (n > 0) {
    if (g_failing_cs_inits.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

using Clock = std::chrono::steady_clock;

// The process and thread IDs, asked of the kernel once and again only in a
// forked child: a wait and its release check them several times.
std::atomic<pid_t> g_pid{0};
thread_local pid_t t_tid = 0;

void ForgetIds() {
  g_pid.store(0, std::memory_order_relaxed);
  t_tid = 0;
}

pid_t CurrentPid() {
  pid_t pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    static const bool registered = pthread_atfork(nullptr, nullptr, ForgetIds) == 0;
    pid = getpid();
    // Without the handler a child would keep its parent's ID: ask each time.
    if (registered) g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

pid_t CurrentTid() {
  if (t_tid == 0) t_tid = gettid();
  return t_tid;
}

// Shared by every handle of one mutex in this process.
struct MutexState {
  pid_t pid = CurrentPid();  // the process this state belongs to (see fork)
  std::string lock_path;     // empty for an unnamed mutex
  int ref_fd = -1;           // presence lock, held for the state's life

  std::mutex mu;
  std::condition_variable cv;
  bool busy = false;  // a thread owns the mutex or is taking the file lock
  bool owned = false;
  std::thread::id owner;
  uint32_t depth = 0;
  int lock_fd = -1;  // the open lock file while owned (named only)
  // The lock file, kept open from the first wait on: each wait then locks
  // it without opening it again (named only; lock_fd is this one while
  // owned).
  int kept_fd = -1;
  bool abandoned = false;  // unnamed only: the owner thread ended owning it

  ~MutexState() {
    // Closing a descriptor inherited through fork() does not release the
    // parent's locks; only an explicit flock(LOCK_UN) would.
    if (ref_fd >= 0) close(ref_fd);
    if (kept_fd >= 0) close(kept_fd);
  }
};

bool IsCurrent(const MutexState& s) { return s.pid == CurrentPid(); }

struct Registry {
  std::mutex mu;
  pid_t pid = CurrentPid();
  std::map<std::string, std::weak_ptr<MutexState>> named;  // by lock path
};

Registry& Reg() {
  static Registry* r = new Registry();  // used from thread-exit paths
  return *r;
}

// Mutexes the current thread owns; what is left at thread exit is abandoned.
struct OwnedList {
  std::vector<std::shared_ptr<MutexState>> states;
  ~OwnedList();
};
thread_local OwnedList t_owned;

OwnedList::~OwnedList() {
  const auto me = std::this_thread::get_id();
  for (auto& s : states) {
    if (!IsCurrent(*s)) continue;  // inherited from a parent process
    std::lock_guard<std::mutex> lock(s->mu);
    if (!s->owned || s->owner != me) continue;
    if (s->lock_fd >= 0) {
      // The owner record stays in the file: the next owner sees it.
      flock(s->lock_fd, LOCK_UN);
      s->lock_fd = -1;
    } else {
      s->abandoned = true;
    }
    s->owned = false;
    s->busy = false;
    s->depth = 0;
    s->cv.notify_one();
  }
}

void Forget(const std::shared_ptr<MutexState>& s) {
  auto& v = t_owned.states;
  auto it = std::find(v.begin(), v.end(), s);
  if (it != v.end()) v.erase(it);
}

DWORD ErrnoToError(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ELOOP:
      return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// Opens (creating when asked) one of the mutex files: never through a
// symbolic link, only a regular file, created as 0660 whatever the umask.
int OpenMutexFile(const std::string& path, bool create) {
  // The file nearly always exists: it is opened first, created only when
  // missing, and opened again when another process created it in between.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT && create) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd >= 0) {
      fchmod(fd, 0660);
      return fd;
    }
    if (errno != EEXIST) {
      SetLastError(ErrnoToError(errno));
      return -1;
    }
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToError(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  return fd;
}

// The owner record at the start of a lock file: "PID TID\n", zero-padded.
constexpr size_t kOwnerRecordBytes = 48;

int FlockRetry(int fd, int op) {
  int r;
  do {
    r = flock(fd, op);
  } while (r != 0 && errno == EINTR);
  return r;
}

// Locks the open lock file fd; WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD FlockUntil(int fd, std::optional<Clock::time_point> deadline) {
  if (!deadline) {
    if (FlockRetry(fd, LOCK_EX) == 0) return WAIT_OBJECT_0;
    SetLastError(ErrnoToError(errno));
    return WAIT_FAILED;
  }
  // flock has no time-out: poll, backing off to 10 ms.
  auto pause = std::chrono::milliseconds(1);
  while (FlockRetry(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      SetLastError(ErrnoToError(errno));
      return WAIT_FAILED;
    }
    auto now = Clock::now();
    if (now >= *deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, *deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
  return WAIT_OBJECT_0;
}

// Takes the machine-wide file lock through the lock file kept open in
// *kept_fd (opened when -1); on success the lock file is locked with this
// process's owner record in it and stays open in *kept_fd.
DWORD LockFile(const std::string& path, std::optional<Clock::time_point> deadline, int* kept_fd,
               bool* abandoned) {
  for (;;) {
    if (*kept_fd < 0) *kept_fd = OpenMutexFile(path, true);
    const int fd = *kept_fd;
    if (fd < 0) return WAIT_FAILED;
    const DWORD locked = FlockUntil(fd, deadline);
    if (locked == WAIT_TIMEOUT) return locked;
    if (locked != WAIT_OBJECT_0) {
      close(fd);
      *kept_fd = -1;
      return locked;
    }
    // A lock file removed since it was opened locks nobody else out: the
    // next process opens the path afresh. Open it again, too.
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_nlink > 0) break;
    flock(fd, LOCK_UN);
    close(fd);
    *kept_fd = -1;
  }
  const int fd = *kept_fd;
  // A proper release clears the record (an empty file or a zero first
  // byte); a record left means the previous owner ended while it held the
  // mutex. The record is rewritten in place, never truncated: a truncation
  // costs the file system far more than a write within one page.
  char record[kOwnerRecordBytes] = {};
  const ssize_t got = pread(fd, record, sizeof(record), 0);
  *abandoned = got > 0 && record[0] != '\0';
  std::memset(record, 0, sizeof(record));
  std::snprintf(record, sizeof(record), "%ld %ld\n", static_cast<long>(CurrentPid()),
                static_cast<long>(CurrentTid()));
  if (pwrite(fd, record, sizeof(record), 0) != static_cast<ssize_t>(sizeof(record))) {
    // Ownership still holds; only abandonment detection for this round is
    // lost.
  }
  return WAIT_OBJECT_0;
}

DWORD Acquire(const std::shared_ptr<MutexState>& s, DWORD timeout_ms) {
  const auto me = std::this_thread::get_id();
  std::optional<Clock::time_point> deadline;
  if (timeout_ms != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);

  std::unique_lock<std::mutex> lock(s->mu);
  if (s->owned && s->owner == me) {
    if (s->depth >= 0x7fffffffu) {  // the recursion limit of a mutex
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return WAIT_FAILED;
    }
    ++s->depth;
    return WAIT_OBJECT_0;
  }
  auto free = [&] { return !s->busy; };
  if (deadline) {
    if (!s->cv.wait_until(lock, *deadline, free)) return WAIT_TIMEOUT;
  } else {
    s->cv.wait(lock, free);
  }
  s->busy = true;
  bool abandoned = false;
  if (!s->lock_path.empty()) {
    // Other threads of this process wait on busy; the file lock may take
    // long, so it is taken without holding mu. Only the busy thread
    // touches the kept file.
    lock.unlock();
    DWORD r = LockFile(s->lock_path, deadline, &s->kept_fd, &abandoned);
    lock.lock();
    if (r != WAIT_OBJECT_0) {
      s->busy = false;
      s->cv.notify_one();
      return r;
    }
    s->lock_fd = s->kept_fd;
  } else {
    abandoned = s->abandoned;
    s->abandoned = false;
  }
  s->owned = true;
  s->owner = me;
  s->depth = 1;
  lock.unlock();
  t_owned.states.push_back(s);
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

BOOL Release(const std::shared_ptr<MutexState>& s) {
  std::unique_lock<std::mutex> lock(s->mu);
  if (!s->owned || s->owner != std::this_thread::get_id()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--s->depth > 0) return TRUE;
  if (s->lock_fd >= 0) {
    const char cleared[kOwnerRecordBytes] = {};
    if (pwrite(s->lock_fd, cleared, sizeof(cleared), 0) != static_cast<ssize_t>(sizeof(cleared))) {
      // The next owner will see a stale record and report abandonment.
    }
    flock(s->lock_fd, LOCK_UN);
    s->lock_fd = -1;  // kept open for the next wait
  }
  s->owned = false;
  s->busy = false;
  s->owner = std::thread::id();
  lock.unlock();
  s->cv.notify_one();
  Forget(s);
  return TRUE;
}

// Lock-file paths of a mutex name.
struct NamePaths {
  std::string lock;
  std::string ref;
};

std::optional<NamePaths> PathsForName(LPCWSTR name) {
  constexpr size_t kMaxFileName = 255;
  size_t len = WStrNLen(name, MAX_PATH + 1);
  if (len > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::nullopt;
  }
  std::u16string_view rest(name, len);
  std::string ns = "local";
  if (rest.substr(0, 7) == u"Global\\") {
    ns = "global";
    rest.remove_prefix(7);
  } else if (rest.substr(0, 6) == u"Local\\") {
    rest.remove_prefix(6);
  }
  if (rest.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  // Letters, digits and '-' stay; other ASCII becomes %XX and everything else
  // %uXXXX, so distinct names give distinct file names and no '/', '.' or NUL
  // of the name reaches a path.
  std::string enc = ns + ".";
  for (char16_t c : rest) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
        c == u'-') {
      enc.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      if (c < 0x80) {
        std::snprintf(buf, sizeof(buf), "%%%02X", static_cast<unsigned>(c));
      } else {
        std::snprintf(buf, sizeof(buf), "%%u%04X", static_cast<unsigned>(c));
      }
      enc += buf;
    }
  }
  if (enc.size() + 5 > kMaxFileName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::nullopt;
  }
  std::string root = MachineRoot();
  if (root.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  std::string dir = root + "/locks";
  if (mkdir(dir.c_str(), 0770) != 0 && errno != EEXIST) {
    SetLastError(ErrnoToError(errno));
    return std::nullopt;
  }
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  return NamePaths{dir + "/" + enc + ".lock", dir + "/" + enc + ".ref"};
}

// The state of a named mutex of this process, or a new one holding a
// presence lock. *existed tells whether any handle to it was open anywhere.
std::shared_ptr<MutexState> OpenNamed(const NamePaths& paths, bool create, bool* existed) {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> lock(reg.mu);
  if (reg.pid != CurrentPid()) {
    // A forked child: the parent's states are not ours.
    reg.named.clear();
    reg.pid = CurrentPid();
  }
  auto& slot = reg.named[paths.lock];
  if (auto live = slot.lock(); live && IsCurrent(*live)) {
    *existed = true;
    return live;
  }
  int ref = OpenMutexFile(paths.ref, create);
  if (ref < 0) {
    if (!create) SetLastError(ERROR_FILE_NOT_FOUND);
    reg.named.erase(paths.lock);
    return nullptr;
  }
  // An exclusive lock is granted only when no other open file description,
  // in this process or another, holds the presence lock.
  if (FlockRetry(ref, LOCK_EX | LOCK_NB) == 0) {
    *existed = false;
  } else if (errno == EWOULDBLOCK) {
    *existed = true;
  } else {
    SetLastError(ErrnoToError(errno));
    close(ref);
    reg.named.erase(paths.lock);
    return nullptr;
  }
  if (!create && !*existed) {
    close(ref);
    reg.named.erase(paths.lock);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (FlockRetry(ref, LOCK_SH) != 0) {
    SetLastError(ErrnoToError(errno));
    close(ref);
    reg.named.erase(paths.lock);
    return nullptr;
  }
  auto s = std::shared_ptr<MutexState>(new (std::nothrow) MutexState());
  if (!s) {
    close(ref);
    reg.named.erase(paths.lock);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  s->lock_path = paths.lock;
  s->ref_fd = ref;
  slot = s;
  return s;
}

class MutexObject : public WaitableObject {
 public:
  MutexObject(std::shared_ptr<MutexState> s, std::optional<NamePaths> paths)
      : state_(std::move(s)), paths_(std::move(paths)) {}

  DWORD Wait(DWORD timeout_ms) override {
    auto s = Current();
    if (!s) return WAIT_FAILED;
    return Acquire(s, timeout_ms);
  }

  BOOL Release() {
    auto s = Current();
    if (!s) return FALSE;
    return platform::Release(s);
  }

  std::shared_ptr<MutexState> Current() {
    std::lock_guard<std::mutex> lock(mu_);
    if (IsCurrent(*state_)) return state_;
    // A handle inherited through fork(): this process gets its own state.
    std::shared_ptr<MutexState> fresh;
    if (paths_) {
      bool existed = false;
      fresh = OpenNamed(*paths_, true, &existed);
    } else {
      fresh = std::shared_ptr<MutexState>(new (std::nothrow) MutexState());
      if (!fresh) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (fresh) state_ = fresh;
    return fresh;
  }

 private:
  std::mutex mu_;
  std::shared_ptr<MutexState> state_;
  std::optional<NamePaths> paths_;
};

HANDLE MakeMutexHandle(std::shared_ptr<MutexState> s, std::optional<NamePaths> paths) {
  auto* obj = new (std::nothrow) MutexObject(std::move(s), std::move(paths));
  if (obj == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return RegisterHandle(obj);
}

}  // namespace

namespace test {
void FailCriticalSectionInits(int count) { g_failing_cs_inits.store(count < 0 ? 0 : count); }
}  // namespace test

}  // namespace platform

using platform::CriticalSectionImpl;

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs == nullptr) return;
  cs->impl = new (std::nothrow) CriticalSectionImpl();
  cs->SpinCount = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin_count) {
  if (cs == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  cs->impl = platform::TakeInjectedFailure() ? nullptr : new (std::nothrow) CriticalSectionImpl();
  cs->SpinCount = spin_count;  // kept for callers; the lock does not spin
  if (cs->impl == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

namespace {

void MarkEntered(CriticalSectionImpl* impl) {
  const auto me = std::this_thread::get_id();
  if (impl->owner.load() == me) {
    ++impl->depth;
  } else {
    impl->owner.store(me);
    impl->depth = 1;
  }
}

}  // namespace

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs == nullptr || cs->impl == nullptr) return;
  cs->impl->mu.lock();
  MarkEntered(cs->impl);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs == nullptr || cs->impl == nullptr) return FALSE;
  if (!cs->impl->mu.try_lock()) return FALSE;
  MarkEntered(cs->impl);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs == nullptr || cs->impl == nullptr) return;
  CriticalSectionImpl* impl = cs->impl;
  if (impl->owner.load() != std::this_thread::get_id()) return;
  if (--impl->depth == 0) impl->owner.store(std::thread::id());
  impl->mu.unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs == nullptr || cs->impl == nullptr) return;
  CriticalSectionImpl* impl = cs->impl;
  cs->impl = nullptr;
  while (impl->owner.load() == std::this_thread::get_id()) {
    if (--impl->depth == 0) impl->owner.store(std::thread::id());
    impl->mu.unlock();
  }
  // Destroying a lock another thread holds is undefined; leave it.
  if (!impl->mu.try_lock()) return;
  impl->mu.unlock();
  delete impl;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name) {
  // The security descriptor is not consulted: the lock files always get the
  // owner-and-group mode (see sync.h).
  (void)attributes;
  std::shared_ptr<platform::MutexState> s;
  std::optional<platform::NamePaths> paths;
  bool existed = false;
  if (name == nullptr || name[0] == 0) {
    s = std::shared_ptr<platform::MutexState>(new (std::nothrow) platform::MutexState());
    if (!s) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  } else {
    paths = platform::PathsForName(name);
    if (!paths) return nullptr;
    s = platform::OpenNamed(*paths, true, &existed);
    if (!s) return nullptr;
  }
  // Nobody else has a handle to a new mutex, so taking it cannot wait.
  if (initial_owner && !existed) platform::Acquire(s, 0);
  HANDLE h = platform::MakeMutexHandle(std::move(s), std::move(paths));
  if (h == nullptr) return nullptr;
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutexW(DWORD desired_access, BOOL inherit_handle, LPCWSTR name) {
  (void)desired_access;
  (void)inherit_handle;
  if (name == nullptr || name[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto paths = platform::PathsForName(name);
  if (!paths) return nullptr;
  bool existed = false;
  auto s = platform::OpenNamed(*paths, false, &existed);
  if (!s) return nullptr;
  return platform::MakeMutexHandle(std::move(s), std::move(paths));
}

DWORD WaitForSingleObject(HANDLE h, DWORD timeout_ms) {
  auto* w = platform::LookupHandleAs<platform::WaitableObject>(h);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return w->Wait(timeout_ms);
}

BOOL ReleaseMutex(HANDLE h) {
  auto* m = platform::LookupHandleAs<platform::MutexObject>(h);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return m->Release();
}

void Sleep(DWORD ms) {
  if (ms == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
