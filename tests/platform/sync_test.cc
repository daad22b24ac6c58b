/*
 * Exercises critical sections and mutexes through their Win32-style calls, checking exclusion,
 * recursion, abandonment and the error codes left behind. Ownership belongs to a thread, so probes
 * run through OnOtherThread; the test thread itself would simply enter again. Checks between
 * processes fork a Child and step it along with one-byte messages, so each side knows what the
 * other holds before it looks. The mutex tests share a fixture with its own root directory, whose
 * locks folder holds the files behind named mutexes. The fixture also compares live handle counts,
 * so a test must close the handles it opens.
 */
#include "platform/sync/sync.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "tests/support/test_root.h"

namespace {

// Runs fn on another thread and returns its result.
template <typename Fn>
auto OnOtherThread(Fn fn) {
  // Value-initialised and then assigned, so fn must return a default-constructible type. A lambda
  // returning void would not compile, which is why callers with nothing to report return 0.
  decltype(fn()) result{};
  std::thread t([&] { result = fn(); });
  // The join makes the write to result visible here. It also means the thread has ended, so
  // whatever fn still owned is left without a live owner.
  t.join();
  return result;
}

TEST(CriticalSection, RecursiveForOwnerExclusiveForOthers) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EXPECT_EQ(cs.SpinCount, 4000u);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner enters again
  // Gives back what it takes, so a successful probe leaves the section free for the next step.
  auto other_try = [&] {
    BOOL got = TryEnterCriticalSection(&cs);
    if (got) LeaveCriticalSection(&cs);
    return got;
  };
  EXPECT_FALSE(OnOtherThread(other_try));
  // A leave by a thread that does not own the section changes nothing.
  OnOtherThread([&] {
    LeaveCriticalSection(&cs);
    return 0;
  });
  // The section was entered twice, by Enter and by TryEnter. This leave brings the count from 2 to
  // 1, and only the next one frees it.
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(OnOtherThread(other_try)) << "held once more by the owner";
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(OnOtherThread(other_try));
  DeleteCriticalSection(&cs);
  EXPECT_EQ(cs.impl, nullptr);
}

TEST(CriticalSection, KeepsThreadsApart) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  long counter = 0;  // deliberately not atomic
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&cs);
        // The nested enter checks that the first leave below does not let another thread in while
        // this one is still inside.
        EnterCriticalSection(&cs);
        counter = counter + 1;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  // A lost update would leave the counter below 80000.
  EXPECT_EQ(counter, 4 * 20000);
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, FailedInitLeavesAnInertSection) {
  // Must come before the initialisation it is meant to fail.
  platform::test::FailCriticalSectionInits(1);
  CRITICAL_SECTION cs;
  SetLastError(0);
  EXPECT_FALSE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(cs.impl, nullptr);
  // Callers go on unguarded: none of these may block or crash.
  EnterCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  // Unlike Enter, which returns without a result, Try reports FALSE here, so a caller that tests
  // it sees that it holds nothing.
  EXPECT_FALSE(TryEnterCriticalSection(&cs));
  DeleteCriticalSection(&cs);
  // Only one failure was asked for.
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, DeleteByHoldingThreadReleasesIt) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // Deleted while entered twice, with no leave before it.
  DeleteCriticalSection(&cs);
  EXPECT_EQ(cs.impl, nullptr);
  // Reinitialised, the section is free for everyone.
  InitializeCriticalSection(&cs);
  // The probe needs another thread: ownership wrongly left with this one would go unnoticed,
  // because an owner may always enter again.
  EXPECT_TRUE(OnOtherThread([&] {
    BOOL got = TryEnterCriticalSection(&cs);
    if (got) LeaveCriticalSection(&cs);
    return got;
  }));
  DeleteCriticalSection(&cs);
}

class MutexTest : public ::testing::Test {
 protected:
  // root_ is built with the fixture before SetUp runs, and destroyed after TearDown, so both
  // counts are taken while it exists.
  void SetUp() override { handles_before_ = platform::LiveHandleCount(); }
  void TearDown() override { EXPECT_EQ(platform::LiveHandleCount(), handles_before_); }

  std::vector<std::string> LockDirEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_.Host("locks")))
      names.push_back(e.path().filename().string());
    // Directory iteration order is unspecified, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
  }

  tavo_test::TestRoot root_;
  size_t handles_before_ = 0;
};

TEST_F(MutexTest, CreateOpenAndExistence) {
  // A non-zero value set first shows that a fresh create resets the error to ERROR_SUCCESS.
  // Callers tell a new mutex from an existing one by that code alone, since both return a handle.
  SetLastError(12345);
  HANDLE a = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestExist");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestExist");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE c = OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\TavoTestExist");
  ASSERT_NE(c, nullptr);
  // All three handles are one mutex.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  // Taken through a and released through c: ownership lies with the thread and the mutex, not with
  // the handle used.
  EXPECT_TRUE(ReleaseMutex(c));
  // Names are case-sensitive and namespaces distinct.
  for (const char16_t* other : {u"Global\\tavotestexist", u"TavoTestExist", u"Local\\Nope"}) {
    SetLastError(0);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, other), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  }
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(c);
  // With every handle closed the mutex is gone, though its files remain.
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Global\\TavoTestExist"), nullptr);
  HANDLE d = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestExist");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(d);
}

TEST_F(MutexTest, NamesBecomeSafeFileNames) {
  struct Case {
    const char16_t* name;
    const char* file;  // without ".lock" / ".ref"
  };
  // The prefix picks "global." or "local.", and a name without one is local. In the rest, letters,
  // digits and '-' stay, while other ASCII characters here become %XX: "a.b c" gives "a%2Eb%20c".
  // Non-ASCII text is written as %uXXXX for each UTF-16 unit, so U+1F600 gives its two surrogates,
  // %uD83D%uDE00. No separator survives, so a name cannot lead out of the folder.
  const Case cases[] = {
      {u"Global\\TavoMutexTse", "global.TavoMutexTse"},
      {u"Local\\x-1", "local.x-1"},
      {u"plain", "local.plain"},
      {u"..\\..\\etc/passwd", "local.%2E%2E%5C%2E%2E%5Cetc%2Fpasswd"},
      {u"Global\\a.b c", "global.a%2Eb%20c"},
      {u"\u00fc\U0001F600", "local.%u00FC%uD83D%uDE00"},
  };
  std::set<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    HANDLE h = CreateMutexW(nullptr, FALSE, c.name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // creates the lock file
    EXPECT_TRUE(ReleaseMutex(h));
    CloseHandle(h);
    expected.insert(std::string(c.file) + ".lock");
    expected.insert(std::string(c.file) + ".ref");
  }
  auto names = LockDirEntries();
  // Comparing the whole set also catches stray files, and two names that fell together into one.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    struct stat st;
    // lstat does not follow links, so a symbolic link in place of the file would fail the
    // regular-file check.
    ASSERT_EQ(lstat(root_.Host("locks/" + name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0660u) << "owner and group only, never world-writable";
  }
}

TEST_F(MutexTest, RefusesBadNames) {
  struct Case {
    std::u16string name;
    DWORD error;
  };
  // A bare prefix has no name left after it. Each dot is encoded as three characters, so 100 dots
  // become 300 before the prefix and suffix are added.
  const Case cases[] = {
      {u"Global\\", ERROR_INVALID_NAME},
      {u"Local\\", ERROR_INVALID_NAME},
      {std::u16string(MAX_PATH + 1, u'a'), ERROR_FILENAME_EXCED_RANGE},
      // Fits MAX_PATH but not a file name once encoded.
      {std::u16string(100, u'.'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    SetLastError(0);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, c.name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(MutexTest, NullDaclDescriptorIsAcceptedButNotHonoured) {
  SECURITY_DESCRIPTOR sd;
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  // A DACL that is present but null grants everyone full access in Win32 terms; the files checked
  // below must not reflect that.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), &sd, FALSE};
  HANDLE h = CreateMutexW(&sa, FALSE, u"Global\\TavoMutexTse");
  ASSERT_NE(h, nullptr);
  // The lock file appears with the first wait, so this must precede the stat calls.
  ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  for (const char* file : {"locks/global.TavoMutexTse.lock", "locks/global.TavoMutexTse.ref"}) {
    struct stat st;
    ASSERT_EQ(stat(root_.Host(file).c_str(), &st), 0) << file;
    // Masks the bits for others: 0660 leaves 0, while 0666 would leave 6.
    EXPECT_EQ(st.st_mode & 0007, 0u) << file;
  }
  EXPECT_TRUE(ReleaseMutex(h));
  CloseHandle(h);
}

TEST_F(MutexTest, RecursiveForOwnerAndReleasedOnlyByIt) {
  HANDLE h = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestRecursion");
  ASSERT_NE(h, nullptr);
  auto other_wait = [&] {
    DWORD r = WaitForSingleObject(h, 0);
    // Without this release the probing thread would end as owner, and the next wait would return
    // WAIT_ABANDONED.
    if (r == WAIT_OBJECT_0) ReleaseMutex(h);
    return r;
  };
  ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(OnOtherThread(other_wait), WAIT_TIMEOUT);
  auto other_release = [&] {
    SetLastError(0);
    BOOL ok = ReleaseMutex(h);
    // The error is read on the thread that made the call. Zero stands for a release that
    // succeeded.
    return ok ? DWORD{0} : GetLastError();
  };
  EXPECT_EQ(OnOtherThread(other_release), ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(h));
  EXPECT_EQ(OnOtherThread(other_wait), WAIT_TIMEOUT) << "still held once";
  EXPECT_TRUE(ReleaseMutex(h));
  EXPECT_EQ(OnOtherThread(other_wait), WAIT_OBJECT_0);
  SetLastError(0);
  // Having owned the mutex earlier does not help: a third release after two waits is refused.
  EXPECT_FALSE(ReleaseMutex(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  CloseHandle(h);
}

TEST_F(MutexTest, InitialOwnerOnlyForTheCreator) {
  // TRUE makes the creating thread the owner at once, with no wait, so a single release frees it.
  HANDLE h = CreateMutexW(nullptr, TRUE, u"Global\\TavoTestInitial");
  ASSERT_NE(h, nullptr);
  auto other_wait = [&] {
    DWORD r = WaitForSingleObject(h, 0);
    if (r == WAIT_OBJECT_0) ReleaseMutex(h);
    return r;
  };
  EXPECT_EQ(OnOtherThread(other_wait), WAIT_TIMEOUT);
  // A second creator asking for ownership of the existing mutex gets none.
  HANDLE second =
      OnOtherThread([] { return CreateMutexW(nullptr, TRUE, u"Global\\TavoTestInitial"); });
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(ReleaseMutex(h));
  // A plain WAIT_OBJECT_0 shows that the second creator, whose thread has ended, left no claim
  // behind; otherwise the mutex would be busy or abandoned.
  EXPECT_EQ(OnOtherThread(other_wait), WAIT_OBJECT_0);
  CloseHandle(second);
  CloseHandle(h);
}

TEST_F(MutexTest, OwnerThreadEndingAbandonsIt) {
  // The null name repeats the steps for an unnamed mutex. The cast gives both list elements one
  // type, which the loop needs to deduce the list.
  for (const char16_t* name : {u"Global\\TavoTestAbandon", static_cast<const char16_t*>(nullptr)}) {
    SCOPED_TRACE(name ? "named" : "unnamed");
    HANDLE h = CreateMutexW(nullptr, FALSE, name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(h, INFINITE); }), WAIT_OBJECT_0);
    // The thread ended owning it: the next taker is told, and owns it.
    EXPECT_EQ(WaitForSingleObject(h, 1000), WAIT_ABANDONED);
    // WAIT_ABANDONED still hands over ownership, so other threads must time out until the release.
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(h, 0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(h));
    // A proper release clears the state.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(h));
    CloseHandle(h);
  }
}

TEST_F(MutexTest, WaitAndReleaseRefuseOtherHandles) {
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE h = CreateMutexW(nullptr, FALSE, nullptr);
  ASSERT_NE(h, nullptr);
  CloseHandle(h);
  SetLastError(0);
  // No handle is opened since the close, so the old value cannot have been given out again.
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED) << "closed handle";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A child process that talks to the test over two pipes. The child only
// runs platform calls and raw read/write, then _exit()s with 0 on success or
// the number of the step that failed.
class Child {
 public:
  template <typename Fn>
  explicit Child(Fn body) {
    // In each pair, index 0 is the read end and 1 the write end. If a pipe or the fork fails, pid_
    // stays -1 and started() returns false.
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0) return;
    if (pipe(to_parent) != 0) {
      close(to_child[0]);
      close(to_child[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      // The child drops the ends it does not use. Keeping its own copy of this write end would
      // stop Receive from seeing end of file once the parent is gone.
      close(to_child[1]);
      close(to_parent[0]);
      in_ = to_child[0];
      out_ = to_parent[1];
      // _exit runs no destructors or exit handlers, so the child's copies of the fixture and the
      // test runner do no clean-up of their own.
      _exit(body(*this));
    }
    // With the parent's copy of the child's write end closed, Receive returns 0 as soon as the
    // child exits, instead of waiting out its timeout.
    close(to_child[0]);
    close(to_parent[1]);
    in_ = to_parent[0];
    out_ = to_child[1];
  }
  ~Child() {
    // A failed ASSERT leaves the test early, perhaps with the child blocked in a wait, so it is
    // killed and reaped here. After Join the pid may belong to another process and must not be
    // signalled.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }

  bool started() const { return pid_ > 0; }
  void Send(char c) { (void)!write(out_, &c, 1); }
  // The next byte from the other side, or 0 after 10 s or at end of file.
  char Receive() {
    // At end of file poll reports the pipe ready and read returns 0, so the result is 0 as for a
    // timeout. Messages must therefore be non-zero bytes.
    pollfd p{in_, POLLIN, 0};
    char c = 0;
    if (poll(&p, 1, 10000) == 1 && read(in_, &c, 1) == 1) return c;
    return 0;
  }
  // The child's exit status, or -1 when it did not exit normally.
  int Join() {
    int status = 0;
    // This wait has no time limit, so send the child its last message before calling Join.
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

TEST_F(MutexTest, ExcludesOtherProcessesAndRecursesForTheOwner) {
  // The parent's handle exists before the fork; the child opens its own.
  HANDLE h = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestProcesses");
  ASSERT_NE(h, nullptr);
  Child child([](Child& self) {
    HANDLE mine = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestProcesses");
    // The parent's open handle makes the mutex exist already, seen from another process.
    if (mine == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
    if (WaitForSingleObject(mine, INFINITE) != WAIT_OBJECT_0) return 2;
    if (WaitForSingleObject(mine, INFINITE) != WAIT_OBJECT_0) return 3;
    // The messages mark the child's state: H for held twice, O for held once, F for free. The
    // parent answers 'r' to ask for one release and 'x' to let the child exit.
    self.Send('H');
    if (self.Receive() != 'r' || !ReleaseMutex(mine)) return 4;
    self.Send('O');
    if (self.Receive() != 'r' || !ReleaseMutex(mine)) return 5;
    self.Send('F');
    // Staying alive until 'x' proves that the parent got the mutex through the release and not
    // through the child's death.
    if (self.Receive() != 'x') return 6;
    return 0;
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.Receive(), 'H');
  EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT);
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  child.Send('r');
  ASSERT_EQ(child.Receive(), 'O');
  EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT) << "the child still holds it once";
  child.Send('r');
  ASSERT_EQ(child.Receive(), 'F');
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  child.Send('x');
  EXPECT_EQ(child.Join(), 0);
  EXPECT_TRUE(ReleaseMutex(h));
  CloseHandle(h);
}

// Read-modify-write of a counter file under the mutex: any overlap loses
// increments.
bool Increment(HANDLE h, const std::string& path) {
  // WAIT_ABANDONED counts as a failure too, so an owner that ended while holding the mutex does
  // not pass unnoticed.
  if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) return false;
  // On the first round there is no file; the failed read leaves n at 0 and 1 is written.
  long n = 0;
  {
    std::ifstream in(path);
    in >> n;
  }
  {
    // The inner scope closes and flushes the file before the release. Otherwise the next owner
    // could read a truncated file and start again from 0.
    std::ofstream out(path, std::ios::trunc);
    out << n + 1;
  }
  return ReleaseMutex(h) != FALSE;
}

long ReadCounter(const std::string& path) {
  // Stays -1 when the file cannot be opened, which no real count can equal.
  long n = -1;
  std::ifstream in(path);
  in >> n;
  return n;
}

TEST_F(MutexTest, SerialisesThreadsAndProcesses) {
  const std::string counter = root_.Host("counter");
  constexpr int kRounds = 150;
  // Forked before the threads start: fork copies only the calling thread, so a lock held by
  // another at that moment would stay held in the child.
  Child child([&](Child&) {
    HANDLE mine = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestCounter");
    if (mine == nullptr) return 1;
    for (int i = 0; i < kRounds; ++i)
      if (!Increment(mine, counter)) return 2;
    return 0;
  });
  ASSERT_TRUE(child.started());
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      // Each thread opens its own handle, so exclusion is checked across handles as well as across
      // threads and processes.
      HANDLE h = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestCounter");
      for (int i = 0; i < kRounds; ++i)
        if (!Increment(h, counter)) ++failures;
      CloseHandle(h);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(failures.load(), 0);
  // Three threads and one child make 150 rounds each, 600 in all.
  EXPECT_EQ(ReadCounter(counter), 4 * kRounds);
}

// What the lock file holds when the mutex is taken decides abandonment:
// nothing or a record a release cleared is free, any owner's record left
// (an older, unpadded one too) was abandoned. A release clears what the
// next owner reads, whatever length the left record had.
TEST_F(MutexTest, TheOwnerRecordLeftInTheLockFileDecidesAbandonment) {
  struct Case {
    const char* name = "";
    std::string left;
    bool abandoned = false;
  };
  // The last record is 22 + 40 = 62 bytes, longer than the 48 zero bytes of the cleared case, so
  // it checks that a release also copes with a longer record.
  const Case cases[] = {
      {.name = "empty", .left = "", .abandoned = false},
      {.name = "cleared by a release", .left = std::string(48, '\0'), .abandoned = false},
      {.name = "an owner's record", .left = "4242 4243\n", .abandoned = true},
      {.name = "a long record without padding",
       .left = "2147483647 2147483647\n" + std::string(40, 'x'),
       .abandoned = true},
  };
  const std::string lock = root_.Host("locks/global.TavoTestRecord.lock");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE h = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestRecord");
    ASSERT_NE(h, nullptr);
    {
      // Written after the handle is created but before its first wait, which is when the record is
      // read. The inner scope closes the stream so that the bytes are in the file by then.
      std::ofstream f(lock, std::ios::binary | std::ios::trunc);
      f << c.left;
    }
    EXPECT_EQ(WaitForSingleObject(h, 0), c.abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(h));
    // The release must have cleared the planted record, or this wait would report abandonment
    // again.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(h));
    CloseHandle(h);
  }
}

// A handle keeps its lock file open between waits. A lock file removed
// meanwhile (a cleaned machine root) must not leave this process locking a
// file nobody else can find: the next wait takes the file at the path, so
// another process is still kept out.
TEST_F(MutexTest, ALockFileRemovedBetweenWaitsIsTakenAgainAtItsPath) {
  const std::string lock = root_.Host("locks/global.TavoTestRemoved.lock");
  HANDLE h = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestRemoved");
  ASSERT_NE(h, nullptr);
  // This first wait creates the lock file and leaves it open in the handle, which sets up the
  // removal below.
  ASSERT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ReleaseMutex(h));
  ASSERT_TRUE(std::filesystem::remove(lock));
  ASSERT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(std::filesystem::exists(lock));
  Child child([](Child& self) {
    HANDLE mine = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestRemoved");
    if (mine == nullptr) return 1;
    const DWORD held = WaitForSingleObject(mine, 50);
    // 'T' means both processes lock the same file. Had the parent gone on locking the removed one,
    // the child would get the mutex at once and send 'G'.
    self.Send(held == WAIT_TIMEOUT ? 'T' : 'G');
    if (self.Receive() != 'x') return 2;
    return WaitForSingleObject(mine, 10000) == WAIT_OBJECT_0 && ReleaseMutex(mine) ? 0 : 3;
  });
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.Receive(), 'T');
  // Released before 'x' is sent, so the child's second wait finds the mutex free.
  EXPECT_TRUE(ReleaseMutex(h));
  child.Send('x');
  EXPECT_EQ(child.Join(), 0);
  CloseHandle(h);
}

TEST_F(MutexTest, ProcessDyingWithItAbandonsIt) {
  Child child([](Child& self) {
    HANDLE mine = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestDeath");
    if (mine == nullptr) return 1;
    if (WaitForSingleObject(mine, INFINITE) != WAIT_OBJECT_0) return 2;
    self.Send('H');
    // The child stays alive here so that the parent can first see the mutex as held, and only then
    // as abandoned.
    if (self.Receive() != 'x') return 3;
    return 0;  // exits owning the mutex
  });
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.Receive(), 'H');
  HANDLE h = CreateMutexW(nullptr, FALSE, u"Global\\TavoTestDeath");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  child.Send('x');
  // Joining first makes sure the owner is gone before the wait that expects abandonment.
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(h));
  // Abandonment is reported once: after a proper release the next wait is an ordinary one.
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(h));
  CloseHandle(h);
}

}  // namespace
