/*
 * Exercises the process-wide services the driver leans on: the global mutex, the cache locks, the
 * version, terminal-server and administrator queries, and the ANSI/wide text conversions. The
 * SysServices fixture gives each test a fresh test root, cleared answer caches and initialised
 * cache locks, and the tests then steer results by overriding machine facts or injecting failures.
 * Mutex tests look at the lock from a second thread or a forked process, because its owner can
 * take it again without waiting. TerminalServer extends the fixture with a printer and a probe
 * library that can be put in place or removed. The conversion tests put guard values behind each
 * buffer to catch writes past the capacity.
 */
#include "common/env/sys_services.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/sys_locks.h"
#include "common/stg/text_convert.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/sync/sync.h"
#include "platform/system/codepage.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"

namespace {

// The Win32 record fields take a non-const LPWSTR, so the literals are cast; the strings must not
// be written through the result.
LPWSTR Mut(const char16_t* s) { return const_cast<LPWSTR>(s); }

// A context with only what the system services read: the work record flags.
struct FakeContext {
  StgContext ctx{};
  // Owns the workspace that ctx.ws points to, so the context is usable only while this object
  // lives.
  std::unique_ptr<StgWorkspace> ws = std::make_unique<StgWorkspace>();
  FakeContext(BOOL use_mutex, BOOL check_admin) {
    ws->use_mutex = use_mutex;
    ws->check_admin = check_admin;
    ctx.ws = ws.get();
  }
};

// Keeps TAVO_ROOT as it was.
class SavedRootVariable {
 public:
  SavedRootVariable() {
    // An unset variable leaves saved_ empty, which the destructor tells apart from a variable set
    // to an empty string.
    if (const char* v = std::getenv("TAVO_ROOT")) saved_ = v;
  }
  ~SavedRootVariable() {
    if (saved_) {
      setenv("TAVO_ROOT", saved_->c_str(), 1);
    } else {
      // The variable was absent at the start, so it is removed; setting it to "" would leave it
      // present for later tests.
      unsetenv("TAVO_ROOT");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// Base fixture. root_ is a member, so it is built before SetUp and destroyed after TearDown, and
// the machine root is still there while the locks are freed.
class SysServices : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answers such as the NT 5 test are kept for the life of the module, so one from an earlier
    // test in this process would otherwise leak into this one.
    env_test::ResetSystemCaches();
    EnvInitCacheLocks();
  }
  void TearDown() override {
    // Also drops the global mutex handle, so the next test starts with EnvGlobalMutex() null.
    EnvFreeCacheLocks();
    env_test::ResetSystemCaches();
  }

  tavo_test::TestRoot root_;
};

// Whether another thread can take the global mutex right now.
bool OtherThreadCanTake() {
  bool took = false;
  // The attempt must run on a new thread: a mutex is recursive for its owner, so the calling
  // thread would succeed even while holding it.
  std::thread t([&] {
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, kEnvGlobalMutexName);
    // Nobody may have made the mutex yet, or its last handle may be closed; a newly created one is
    // free and counts as takeable.
    if (h == nullptr) h = CreateMutexW(nullptr, FALSE, kEnvGlobalMutexName);
    if (h == nullptr) return;
    // A zero timeout makes this a probe: it answers at once instead of queueing behind the holder.
    const DWORD wait = WaitForSingleObject(h, 0);
    // An abandoned mutex is also owned by the waiter after the wait, so both results must be
    // followed by a release.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
      took = true;
      ReleaseMutex(h);
    }
    CloseHandle(h);
  });
  // Joining before the return makes the thread's write to took visible here and keeps the captured
  // reference valid.
  t.join();
  return took;
}

// Two locks need two unlocks: the count goes 1, 2, 1, 0, and another thread gets in only at 0.
TEST_F(SysServices, LockTakesTheMutexForNoContextAndForContextsThatAsk) {
  FakeContext asks(TRUE, TRUE);
  const struct {
    const char* name;
    const StgContext* ctx;
  } cases[] = {{"no context", nullptr}, {"context with the flag", &asks.ctx}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvLockGlobalMutex(c.ctx);
    ASSERT_NE(EnvGlobalMutex(), nullptr);
    EnvLockGlobalMutex(c.ctx);  // nested on one thread: no wait
    EXPECT_FALSE(OtherThreadCanTake());
    EnvUnlockGlobalMutex(c.ctx);
    EXPECT_FALSE(OtherThreadCanTake()) << "still held once";
    EnvUnlockGlobalMutex(c.ctx);
    EXPECT_TRUE(OtherThreadCanTake());
  }
}

TEST_F(SysServices, ContextWithoutTheFlagNeitherCreatesNorWaits) {
  // Another thread holds the mutex for the whole test: a wait would hang.
  std::atomic<bool> ready{false}, held{false}, done{false};
  std::thread holder([&] {
    HANDLE h = CreateMutexW(nullptr, FALSE, kEnvGlobalMutexName);
    if (h != nullptr) {
      const DWORD wait = WaitForSingleObject(h, INFINITE);
      held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    // Set even when the mutex could not be made, so the main thread leaves its spin loop and the
    // held check reports the failure.
    ready = true;
    while (!done) std::this_thread::yield();
    if (h != nullptr) {
      ReleaseMutex(h);
      CloseHandle(h);
    }
  });
  while (!ready) std::this_thread::yield();
  EXPECT_TRUE(held);
  FakeContext no_mutex(FALSE, TRUE);
  // On a thread of its own, so that a wrong wait fails the test instead of
  // hanging it.
  std::promise<void> returned;
  std::thread locker([&] {
    EnvLockGlobalMutex(&no_mutex.ctx);
    EnvUnlockGlobalMutex(&no_mutex.ctx);
    returned.set_value();
  });
  // Ten seconds bounds the wait on the locker thread; a call that skips the mutex finishes far
  // sooner.
  const bool in_time =
      returned.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Must come before both joins. It lets the holder release the mutex, which also frees a locker
  // that wrongly waited, so the test ends even when it fails.
  done = true;
  holder.join();
  locker.join();
  EXPECT_TRUE(in_time) << "waited on the mutex";
  // The holder's handle was its own. The driver's handle stays null because this context asked for
  // no mutex.
  EXPECT_EQ(EnvGlobalMutex(), nullptr);
}

// Read-modify-write of a counter file: increments are lost when two
// processes overlap.
bool IncrementUnderLock(const std::string& path) {
  // The lock spans both the read and the write. If two processes both read 5, both would write 6
  // and one increment would be gone.
  EnvLockGlobalMutex(nullptr);
  long n = 0;
  {
    std::ifstream in(path);
    in >> n;
  }
  {
    // Truncating empties the file before the new number is written. The inner scope closes and
    // flushes the stream before the unlock, so the next holder reads a complete number.
    std::ofstream out(path, std::ios::trunc);
    out << n + 1;
  }
  EnvUnlockGlobalMutex(nullptr);
  return true;
}

TEST_F(SysServices, TwoProcessesWriteOneAfterTheOther) {
  constexpr int kRounds = 200;
  const std::string counter = root_.Host("counter.txt");
  root_.WriteHostFile("counter.txt", "0");
  // Forked before any lock is taken, so parent and child each make their own handle to the named
  // mutex.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (int i = 0; i < kRounds; ++i) IncrementUnderLock(counter);
    // _exit skips the destructors, so the child does not tear down the test root the parent still
    // uses. The code also proves that a mutex existed, since a lock that failed to create one
    // would return silently.
    _exit(EnvGlobalMutex() != nullptr ? 0 : 1);
  }
  for (int i = 0; i < kRounds; ++i) IncrementUnderLock(counter);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // 200 rounds in each of two processes must give exactly 400; a lower number means increments
  // overlapped.
  EXPECT_EQ(root_.ReadHostFile("counter.txt"), std::to_string(2 * kRounds));
}

// A process killed while it holds the machine-wide mutex (once or nested)
// leaves it abandoned, as the system reports it: the next process acquires
// it at once, and the driver's lock after that waits for nobody.
TEST_F(SysServices, AKilledHolderAbandonsTheMutexToTheNextProcess) {
  // Depth 3 shows that a nested count dies with its process and does not have to be released three
  // times.
  for (const int depth : {1, 3}) {
    SCOPED_TRACE(depth);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      for (int i = 0; i < depth; ++i) EnvLockGlobalMutex(nullptr);
      // The byte is sent only after every lock is taken, so once the parent has read it the mutex
      // is known to be held.
      const char c = 'H';
      (void)!write(ready[1], &c, 1);
      // Keeps the process alive without unlocking, so that the kill is what ends its ownership.
      for (;;) pause();
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_FALSE(OtherThreadCanTake()) << "held by the other process";
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    int status = 0;
    // Reaping the child first makes sure it is really gone before the next process tries the
    // mutex.
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The next process: its wait answers abandoned and it owns the mutex.
    const pid_t next = fork();
    ASSERT_GE(next, 0);
    if (next == 0) {
      HANDLE h = CreateMutexW(nullptr, FALSE, kEnvGlobalMutexName);
      if (h == nullptr) _exit(1);
      // The timeout turns a mutex that is still held into exit code 2 instead of a hang.
      const DWORD wait = WaitForSingleObject(h, 10000);
      if (wait != WAIT_ABANDONED) _exit(wait == WAIT_TIMEOUT ? 2 : 3);
      // One release is enough at either depth, because the new owner's count starts at 1.
      if (!ReleaseMutex(h)) _exit(4);
      EnvLockGlobalMutex(nullptr);  // the driver's own lock, no wait left
      EnvUnlockGlobalMutex(nullptr);
      _exit(0);
    }
    ASSERT_EQ(waitpid(next, &status, 0), next);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 no mutex, 2 still held, 3 not abandoned, 4 not owned";
    EXPECT_TRUE(OtherThreadCanTake());
  }
}

TEST_F(SysServices, RacingFirstLocksMakeOneHandle) {
  // Taken before the first lock, so the difference afterwards counts just the handles the racing
  // threads left open.
  const size_t before = platform::LiveHandleCount();
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 20; ++i) {
        EnvLockGlobalMutex(nullptr);
        EnvUnlockGlobalMutex(nullptr);
      }
    });
  }
  // Opens the gate for all eight threads together, to make their first calls overlap while no
  // mutex exists yet.
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_NE(EnvGlobalMutex(), nullptr);
  // A thread that loses the race must close its spare handle; keeping it would make this more than
  // before + 1.
  EXPECT_EQ(platform::LiveHandleCount(), before + 1);
  EnvFreeCacheLocks();
  EXPECT_EQ(EnvGlobalMutex(), nullptr);
  EXPECT_EQ(platform::LiveHandleCount(), before);
}

TEST_F(SysServices, FailedCreationLeavesNoLockAndIsRetried) {
  // Declared before the variable is removed, so the old value comes back on every way out of the
  // test, including a failed assertion.
  SavedRootVariable saved;
  unsetenv("TAVO_ROOT");
  platform::SetMachineRoot("");  // no machine: a named mutex cannot be made
  EnvLockGlobalMutex(nullptr);
  EXPECT_EQ(EnvGlobalMutex(), nullptr);
  // Unlocking after a failed lock must be harmless, since callers pair the two calls without
  // knowing whether a mutex was made.
  EnvUnlockGlobalMutex(nullptr);
  platform::SetMachineRoot(root_.path());
  // The earlier failure is not remembered: with a machine root in place, the next lock makes the
  // mutex and holds it.
  EnvLockGlobalMutex(nullptr);
  EXPECT_NE(EnvGlobalMutex(), nullptr);
  EXPECT_FALSE(OtherThreadCanTake());
  EnvUnlockGlobalMutex(nullptr);
}

// The SIDs of the ACEs and their masks, read back from the descriptor.
struct AceSeen {
  std::vector<DWORD> rids;  // sub-authorities of an NT-authority SID
  ACCESS_MASK mask;
};
struct DaclSeen {
  bool present = false;
  // Starts as true so that a callback that never ran fails the test instead of looking like a real
  // list.
  bool null_dacl = true;
  std::vector<AceSeen> aces;
};

// Copies the access list into the DaclSeen behind arg. It follows Dacl as a pointer, so the
// descriptor must be in absolute form; a self-relative one holds offsets there.
void ReadDacl(PSECURITY_DESCRIPTOR sd, void* arg) {
  auto* seen = static_cast<DaclSeen*>(arg);
  const auto* d = static_cast<const SECURITY_DESCRIPTOR*>(sd);
  seen->present = (d->Control & SE_DACL_PRESENT) != 0;
  seen->null_dacl = d->Dacl == nullptr;
  if (d->Dacl == nullptr) return;
  // The entries follow the ACL header directly, one after another with no index, so they have to
  // be walked in order.
  const BYTE* p = reinterpret_cast<const BYTE*>(d->Dacl) + sizeof(ACL);
  for (WORD i = 0; i < d->Dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE ace;
    // Copied out rather than read through a cast pointer, which keeps the byte walk free of
    // alignment assumptions.
    std::memcpy(&ace, p, sizeof(ace));
    const BYTE* sid = p + offsetof(ACCESS_ALLOWED_ACE, SidStart);
    AceSeen a{{}, ace.Mask};
    // Byte 1 of a SID is its sub-authority count, and the 4-byte values start at offset 8. For
    // S-1-5-32-544 the count is 2, giving 32 from offset 8 and 544 from offset 12.
    for (BYTE k = 0; k < sid[1]; ++k) {
      DWORD rid;
      std::memcpy(&rid, sid + 8 + 4 * k, 4);
      a.rids.push_back(rid);
    }
    seen->aces.push_back(a);
    // Entry size depends on the SID: 20 bytes with one sub-authority, 24 with two. A fixed step
    // would land inside an entry.
    p += ace.Header.AceSize;
  }
}

TEST_F(SysServices, MutexDaclIsRealAndGivesUsersOnlyWaitAndRelease) {
  DaclSeen seen;
  ASSERT_TRUE(stg_test::WithGlobalMutexSecurity(ReadDacl, &seen));
  EXPECT_TRUE(seen.present);
  ASSERT_FALSE(seen.null_dacl);
  // Sub-authorities of the well-known SIDs S-1-5-11 (authenticated users), S-1-5-18 (local system)
  // and S-1-5-32-544 (administrators).
  const std::vector<DWORD> users = {11}, system = {18}, admins = {32, 544};
  ASSERT_EQ(seen.aces.size(), 3u);
  for (const AceSeen& a : seen.aces) {
    if (a.rids == users) {
      EXPECT_EQ(a.mask, SYNCHRONIZE | MUTEX_MODIFY_STATE);
    } else {
      EXPECT_TRUE(a.rids == system || a.rids == admins) << "unexpected trustee";
      EXPECT_EQ(a.mask, MUTEX_ALL_ACCESS);
    }
  }
}

// --- Cache locks -----------------------------------------------------------

TEST_F(SysServices, CacheSectionsExcludeOtherThreadsIndependently) {
  // State 1 means the section is set up, 0 that it is not, and -1 that the number names no
  // section.
  EXPECT_EQ(stg_test::CacheLockState(1), 1);
  EXPECT_EQ(stg_test::CacheLockState(2), 1);
  EnvEnterCacheLock(1);
  std::atomic<bool> entered_1{false};
  std::thread waiter([&] {
    EnvEnterCacheLock(1);
    entered_1 = true;
    EnvLeaveCacheLock(1);
  });
  // Section 2 is free meanwhile.
  std::thread other([] {
    EnvEnterCacheLock(2);
    EnvLeaveCacheLock(2);
  });
  // Returns only if section 2 is free while section 1 is held here; a shared lock would hang at
  // this join.
  other.join();
  // Gives the waiter time to reach the section. If it is slow the check below still passes, so
  // timing cannot cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered_1);
  EnvLeaveCacheLock(1);
  waiter.join();
  EXPECT_TRUE(entered_1);
  // Numbers other than 1 and 2 do nothing.
  for (int n : {0, 3, -1}) {
    EnvEnterCacheLock(n);
    EnvLeaveCacheLock(n);
    EXPECT_EQ(stg_test::CacheLockState(n), -1);
  }
}

TEST_F(SysServices, FailedSectionIsRetriedAtEnterAndFreedAtDetach) {
  // Undoes the fixture's set-up so that the failures below hit a first initialisation.
  EnvFreeCacheLocks();
  EXPECT_EQ(stg_test::CacheLockState(1), 0);
  platform::test::FailCriticalSectionInits(2);
  EXPECT_FALSE(EnvInitCacheLocks());
  EXPECT_EQ(stg_test::CacheLockState(1), 0);
  EXPECT_EQ(stg_test::CacheLockState(2), 0);
  // Still failing at the enter: the caller goes on unguarded.
  platform::test::FailCriticalSectionInits(1);
  EnvEnterCacheLock(2);
  EXPECT_EQ(stg_test::CacheLockState(2), 0);
  // The enter took nothing, so the matching leave must cope with a section that does not exist.
  EnvLeaveCacheLock(2);
  // Now the set-up succeeds and the section is really held.
  EnvEnterCacheLock(2);
  EXPECT_EQ(stg_test::CacheLockState(2), 1);
  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    EnvEnterCacheLock(2);
    entered = true;
    EnvLeaveCacheLock(2);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered);
  EnvLeaveCacheLock(2);
  waiter.join();
  EXPECT_TRUE(entered);
  // Entering section 2 repairs that section alone; section 1 waits for its own first enter.
  EXPECT_EQ(stg_test::CacheLockState(1), 0) << "section 1 untouched";
  EnvFreeCacheLocks();
  EXPECT_EQ(stg_test::CacheLockState(2), 0);
}

// --- Operating-system tests ----------------------------------------------

struct OsCase {
  const char* name;
  const char16_t* major;
  const char16_t* minor;
  const char16_t* product;
  const char16_t* platform_id;
  // Expected answers. Vista-or-2003 accepts 5.2 only with a product type other than 1, so XP x64
  // is refused, and 5.1 is refused even as a server. Platform 1 means Win9x, where minor 10
  // separates 98 from 95.
  BOOL nt5, vista, vista_or_2003, win9x, win98;
};

TEST_F(SysServices, OperatingSystemTests) {
  const OsCase cases[] = {
      {"Windows 10", u"10", u"0", u"1", u"2", 1, 1, 1, 0, 0},
      {"Vista", u"6", u"0", u"1", u"2", 1, 1, 1, 0, 0},
      {"Server 2003", u"5", u"2", u"3", u"2", 1, 0, 1, 0, 0},
      {"XP x64", u"5", u"2", u"1", u"2", 1, 0, 0, 0, 0},
      {"XP as server", u"5", u"1", u"3", u"2", 1, 0, 0, 0, 0},
      {"2000 server", u"5", u"0", u"3", u"2", 1, 0, 0, 0, 0},
      {"NT 4", u"4", u"0", u"3", u"2", 0, 0, 0, 0, 0},
      {"98", u"4", u"10", u"1", u"1", 0, 0, 0, 1, 1},
      {"95", u"4", u"0", u"1", u"1", 0, 0, 0, 1, 0},
  };
  for (const OsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in each round: the NT 5 answer is kept, so the yes from the first row would otherwise
    // still be given for NT 4.
    env_test::ResetSystemCaches();
    platform::test::OverrideFact("OsMajor", c.major);
    platform::test::OverrideFact("OsMinor", c.minor);
    platform::test::OverrideFact("OsProductType", c.product);
    platform::test::OverrideFact("OsPlatformId", c.platform_id);
    EXPECT_EQ(EnvIsNt5OrLater(), c.nt5);
    EXPECT_EQ(EnvIsVistaOrLater(), c.vista);
    EXPECT_EQ(EnvIsVistaOrServer2003(), c.vista_or_2003);
    EXPECT_EQ(EnvIsWin9x(), c.win9x);
    EXPECT_EQ(EnvIsWin98OrMe(), c.win98);
  }
}

TEST_F(SysServices, Nt5AnswerIsKeptForTheModuleLife) {
  platform::test::OverrideFact("OsMajor", u"10");
  EXPECT_TRUE(EnvIsNt5OrLater());
  platform::test::OverrideFact("OsMajor", u"4");
  EXPECT_TRUE(EnvIsNt5OrLater());
  EXPECT_FALSE(EnvIsVistaOrLater()) << "not cached";
  OSVERSIONINFOW v;
  // Filled with junk so that the size checked below must have been written by the call. 276 is
  // five 4-byte fields plus 128 two-byte characters.
  std::memset(&v, 0xAB, sizeof(v));
  ASSERT_TRUE(EnvGetOsVersion(&v));
  EXPECT_EQ(v.dwOSVersionInfoSize, 276u);
  EXPECT_EQ(v.dwMajorVersion, 4u);
  EXPECT_FALSE(EnvGetOsVersion(nullptr));
}

// --- Terminal-server tests -----------------------------------------------

class TerminalServer : public SysServices {
 protected:
  void SetUp() override {
    SysServices::SetUp();
    // The probe reads the facts of this process's machine root, which
    // TAVO_ROOT does not name.
    unsetenv("TAVO_ROOT");
    printer_ = stg_testing::InstallPrinter();
    ASSERT_NE(printer_, nullptr);
    driver_folder_ = platform::MachineFact("DriverDirectory") + u"\\3\\";
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at its assertion, so the printer may be null here.
    if (printer_ != nullptr) ClosePrinter(printer_);
    SysServices::TearDown();
  }

  // Places a file as "KV00C150.dll" in a Windows folder ending in "\".
  void InstallProbe(const std::u16string& folder, const std::string& source = TAVO_HOST_KV00C150) {
    auto host = platform::MapPath(folder + u"KV00C150.dll");
    ASSERT_TRUE(host);
    std::filesystem::create_directories(std::filesystem::path(*host).parent_path());
    // A new file, never rewritten in place: a loaded copy may still be mapped.
    std::filesystem::remove(*host);
    // copy_file throws when the target exists, so the removal above is also what allows a probe to
    // be installed twice.
    std::filesystem::copy_file(source, *host);
  }
  void RemoveProbe(const std::u16string& folder) {
    auto host = platform::MapPath(folder + u"KV00C150.dll");
    ASSERT_TRUE(host);
    // Removing a file that is not there is no error, so rows without a probe need not know whether
    // an earlier row left one.
    std::filesystem::remove(*host);
  }
  void SetVersion(const char16_t* major, const char16_t* minor, const char16_t* product) {
    platform::test::OverrideFact("OsMajor", major);
    platform::test::OverrideFact("OsMinor", minor);
    platform::test::OverrideFact("OsProductType", product);
  }

  // Built before SetUp removes the variable and destroyed after TearDown, so the original value is
  // back for the next test.
  SavedRootVariable saved_root_;
  HANDLE printer_ = nullptr;
  std::u16string driver_folder_;
};

// The probe decides when a printer is given and the version is Vista or later or Server 2003;
// otherwise the suite mask does. On the probe path a missing probe means no, without falling back
// to the mask, and just the answer 1 counts as yes.
TEST_F(TerminalServer, ProbeDecidesOnNewerPlatformsSuiteMaskOtherwise) {
  const struct {
    const char* name;
    const char16_t* major;
    const char16_t* minor;
    const char16_t* product;
    const char16_t* fact;  // TerminalServer: the probe's answer and the suite bit
    bool probe;
    bool printer;
    BOOL expected;
  } cases[] = {
      {"probe says yes", u"10", u"0", u"1", u"1", true, true, TRUE},
      {"probe says no", u"10", u"0", u"1", u"0", true, true, FALSE},
      {"probe answers 2", u"10", u"0", u"1", u"2", true, true, FALSE},
      {"no probe on a terminal server", u"10", u"0", u"1", u"1", false, true, FALSE},
      {"no printer: suite mask", u"10", u"0", u"1", u"1", true, false, TRUE},
      {"no printer, no terminal", u"10", u"0", u"1", u"0", true, false, FALSE},
      {"Server 2003 without probe", u"5", u"2", u"3", u"1", false, true, FALSE},
      {"XP x64: suite mask", u"5", u"2", u"1", u"1", false, true, TRUE},
      {"XP: suite mask", u"5", u"1", u"1", u"1", false, true, TRUE},
      {"XP: no terminal", u"5", u"1", u"1", u"0", true, true, FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetVersion(c.major, c.minor, c.product);
    ASSERT_TRUE(platform::SetMachineFact("TerminalServer", c.fact));
    // The file outlives a round, so each row puts the folder into its own state, whatever the row
    // before left.
    if (c.probe) {
      InstallProbe(driver_folder_);
    } else {
      RemoveProbe(driver_folder_);
    }
    HANDLE printer = c.printer ? printer_ : nullptr;
    EXPECT_EQ(EnvIsTerminalServer(printer), c.expected);
    // With a null driver record the folder comes from the printer, so both functions must agree.
    EXPECT_EQ(EnvIsTerminalServerForDriver(printer, nullptr), c.expected);
  }
}

TEST_F(TerminalServer, ProbeThatIsNoLibraryAnswersNo) {
  ASSERT_TRUE(platform::SetMachineFact("TerminalServer", u"1"));
  const std::string junk = root_.Host("junk.bin");
  root_.WriteHostFile("junk.bin", "not a library");
  InstallProbe(driver_folder_, junk);
  // The fact says 1, so a fall back to the suite mask would answer yes; a probe that cannot be
  // loaded has to give no.
  EXPECT_FALSE(EnvIsTerminalServer(printer_));
}

TEST_F(TerminalServer, DriverRecordNamesTheProbeFolder) {
  ASSERT_TRUE(platform::SetMachineFact("TerminalServer", u"1"));
  InstallProbe(u"C:\\Drivers\\Other\\");
  DRIVER_INFO_3W other{};
  // Only the folder part of this path matters: the probe is looked for beside the named driver
  // file.
  other.pDriverPath = Mut(u"C:\\Drivers\\Other\\TAVOGR.DLL");
  EXPECT_TRUE(EnvIsTerminalServerForDriver(printer_, &other));
  EXPECT_FALSE(EnvIsTerminalServer(printer_)) << "the printer's own folder has no probe";

  WCHAR dir[MAX_PATH];
  ASSERT_TRUE(EnvGetProbeDirectory(printer_, nullptr, dir, MAX_PATH));
  EXPECT_EQ(std::u16string(dir), driver_folder_);

  // The folder part is 304 characters, more than MAX_PATH (260) can hold.
  const std::u16string long_folder = u"C:\\" + std::u16string(300, u'd') + u"\\x.dll";
  const struct {
    const char* name;
    const char16_t* path;
    const char16_t* expected;  // null: refused
    // Capacity in characters, terminator included: "C:\ab\" has 6 characters, so 7 fits and 6 is
    // refused.
    size_t cch;
  } cases[] = {
      {"drive folder", u"C:\\Drivers\\Other\\TAVOGR.DLL", u"C:\\Drivers\\Other\\", MAX_PATH},
      {"UNC folder", u"\\\\srv\\drv\\TAVOGR.DLL", u"\\\\srv\\drv\\", MAX_PATH},
      {"no folder", u"TAVOGR.DLL", nullptr, MAX_PATH},
      {"relative folder", u"Other\\TAVOGR.DLL", nullptr, MAX_PATH},
      {"folder too long", long_folder.c_str(), nullptr, MAX_PATH},
      {"exact fit", u"C:\\ab\\x.dll", u"C:\\ab\\", 7},
      {"one short", u"C:\\ab\\x.dll", nullptr, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DRIVER_INFO_3W rec{};
    rec.pDriverPath = Mut(c.path);
    std::vector<WCHAR> out(c.cch + 1, u'#');
    EXPECT_EQ(EnvGetProbeDirectory(printer_, &rec, out.data(), c.cch), c.expected != nullptr);
    // A refusal must also leave an empty string, so a caller that ignores the result does not use
    // a partial folder.
    EXPECT_EQ(std::u16string(out.data()), c.expected != nullptr ? c.expected : u"");
    EXPECT_EQ(out[c.cch], u'#') << "wrote past the capacity";
  }
  DRIVER_INFO_3W no_path{};
  // A record without a path is refused; it does not fall back to the printer's folder as a null
  // record does.
  EXPECT_FALSE(EnvGetProbeDirectory(printer_, &no_path, dir, MAX_PATH));
}

TEST_F(TerminalServer, CachedAnswerHoldsForEveryLaterPrinter) {
  ASSERT_TRUE(platform::SetMachineFact("TerminalServer", u"1"));
  InstallProbe(driver_folder_);
  EXPECT_TRUE(EnvIsTerminalServerCached(printer_));
  // Nothing left to load and the machine says no: the first answer stays.
  RemoveProbe(driver_folder_);
  ASSERT_TRUE(platform::SetMachineFact("TerminalServer", u"0"));
  DRIVER_INFO_3W elsewhere{};
  elsewhere.pDriverPath = Mut(u"C:\\Nowhere\\TAVOGR.DLL");
  // Both cached functions share one answer, so neither a different driver record nor a null
  // printer causes a new test.
  EXPECT_TRUE(EnvIsTerminalServerForDriverCached(printer_, &elsewhere));
  EXPECT_TRUE(EnvIsTerminalServerCached(nullptr));
  EXPECT_FALSE(EnvIsTerminalServer(printer_)) << "the uncached test asks again";
}

// --- Administrator tests -------------------------------------------------

TEST_F(SysServices, AdministratorTestFollowsTheTokenAndReleasesEverything) {
  // Both contexts use the mutex and differ in check_admin alone, which decides whether the token
  // is looked at.
  FakeContext checks(TRUE, TRUE), trusts(TRUE, FALSE);
  const struct {
    const char16_t* is_admin;
    BOOL expected;
  } cases[] = {{u"1", TRUE}, {u"0", FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("IsAdmin=") + (c.expected ? "1" : "0"));
    platform::test::OverrideFact("IsAdmin", c.is_admin);
    // Counted before the calls, so a token handle left open by any of them shows up as a higher
    // count.
    const size_t handles = platform::LiveHandleCount();
    EXPECT_EQ(EnvIsUserAdmin(), c.expected);
    EXPECT_EQ(EnvIsAdminChecked(nullptr), c.expected);
    EXPECT_EQ(EnvIsAdminChecked(&checks.ctx), c.expected);
    EXPECT_TRUE(EnvIsAdminChecked(&trusts.ctx)) << "no check asked: taken as administrator";
    EXPECT_EQ(platform::LiveHandleCount(), handles) << "token left open";
    HANDLE token = nullptr;
    // Opening the thread token fails with ERROR_NO_TOKEN when the thread is not impersonating,
    // which shows that the check went back to the process's own identity.
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
    EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN) << "still impersonating";
  }
}

// --- Text conversion -----------------------------------------------------

constexpr WCHAR kWideGuard = 0xBEEF;
constexpr char kByteGuard = '#';

TEST_F(SysServices, AnsiToWideCutsAtCapacityAndTerminates) {
  const struct {
    const char* name;
    const char* code_page;
    const char* src;
    // Capacity in wide characters, terminator included: 4 leaves room for "abc", and 1 for the
    // terminator alone. In page 932 two bytes make one character, so four bytes fit in a capacity
    // of 3.
    int cch;
    const char16_t* expected;
  } cases[] = {
      {"cut to three", "1252", "abcdefghij", 4, u"abc"},
      {"fits", "1252", "abc", 10, u"abc"},
      {"exact fit", "1252", "abc", 4, u"abc"},
      {"capacity one", "1252", "abc", 1, u""},
      {"empty", "1252", "", 3, u""},
      {"upper half", "1252", "gr\xfc\xdf", 5, u"gr\u00fc\u00df"},
      {"double-byte", "932", "\x82\xa0\x82\xa2", 3, u"\u3042\u3044"},
      {"double-byte cut", "932", "\x82\xa0\x82\xa2", 2, u"\u3042"},
      {"mixed cut", "932", "a\x82\xa0", 2, u"a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::test::OverrideFact("AnsiCodePage", Utf8ToUtf16(c.code_page));
    // Slots behind the capacity hold the guard value, so the one at index cch shows a write that
    // goes one too far.
    std::vector<WCHAR> out(static_cast<size_t>(c.cch) + 2, kWideGuard);
    EXPECT_EQ(EnvAnsiToWide(out.data(), c.src, c.cch), out.data());
    EXPECT_EQ(std::u16string(out.data()), c.expected);
    EXPECT_EQ(out[static_cast<size_t>(c.cch)], kWideGuard) << "wrote past the capacity";
  }
  WCHAR guard[2] = {kWideGuard, kWideGuard};
  for (int cch : {0, -1}) {
    SCOPED_TRACE(cch);
    // Cleared first so that the error read below must come from this call.
    SetLastError(0);
    EXPECT_EQ(EnvAnsiToWide(guard, "abc", cch), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(guard[0], kWideGuard);
  }
  EXPECT_EQ(EnvAnsiToWide(nullptr, "abc", 4), nullptr);
  // A null source counts as empty text and still gives a terminated string, while a null
  // destination is refused.
  EXPECT_EQ(std::u16string(EnvAnsiToWide(guard, nullptr, 2)), u"");
}

TEST_F(SysServices, WideToAnsiZeroFillsCutsWholeCharactersAndTerminates) {
  const struct {
    const char* name;
    const char* code_page;
    const char16_t* src;
    int cb;
    // Built with an explicit length, because a plain literal would stop at its first zero byte and
    // hide the fill.
    std::string expected;  // all cb bytes
  } cases[] = {
      {"cut", "1252", u"abcdef", 4, std::string("abc\0", 4)},
      {"text filling the buffer", "1252", u"abc", 3, std::string("ab\0", 3)},
      {"zero-filled rest", "1252", u"ab", 5, std::string("ab\0\0\0", 5)},
      {"upper half", "1252", u"\u00fc", 2, std::string("\xfc\0", 2)},
      {"not in the page", "1252", u"\u3042", 2, std::string("?\0", 2)},
      {"double-byte fits", "932", u"\u3042\u3044", 5, std::string("\x82\xa0\x82\xa2\0", 5)},
      {"double-byte not split", "932", u"\u3042\u3044", 4, std::string("\x82\xa0\0\0", 4)},
      {"capacity one", "1252", u"abc", 1, std::string("\0", 1)},
  };
  // Capacity is in bytes here. In page 932 a capacity of 4 leaves 3 for text: the first character
  // takes 2, the second does not fit in the remaining one, so both last bytes are zero.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::test::OverrideFact("AnsiCodePage", Utf8ToUtf16(c.code_page));
    std::vector<char> out(static_cast<size_t>(c.cb) + 1, kByteGuard);
    EXPECT_EQ(EnvWideToAnsi(out.data(), c.src, c.cb), out.data());
    // Compares all cb bytes, not just the text up to the terminator, so old contents left in the
    // tail would fail.
    EXPECT_EQ(std::string(out.data(), static_cast<size_t>(c.cb)), c.expected);
    EXPECT_EQ(out[static_cast<size_t>(c.cb)], kByteGuard) << "wrote past the capacity";
  }
  char guard[2] = {kByteGuard, kByteGuard};
  for (int cb : {0, -5}) {
    SCOPED_TRACE(cb);
    SetLastError(0);
    EXPECT_EQ(EnvWideToAnsi(guard, u"abc", cb), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(guard[0], kByteGuard);
  }
  EXPECT_EQ(EnvWideToAnsi(nullptr, u"abc", 4), nullptr);
  EXPECT_EQ(std::string(EnvWideToAnsi(guard, nullptr, 2)), "");
}

}  // namespace
