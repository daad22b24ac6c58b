/*
 * Runs host programs behind the Windows process calls and reports how they ended. CreateProcessW
 * splits the command line, maps and checks the folder and then the program, and has Spawn fork and
 * execute it. The process and thread handles it returns share one ProcessState, which reaps the
 * child and keeps its exit code. That state's mutex also guards the flag that limits each started
 * program to one journal line, whether a wait, a time-out or the destructor writes it.
 */
#include "platform/sync/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/journal.h"
#include "platform/files/machine.h"
#include "platform/system/debug_output.h"

namespace platform {
namespace {

constexpr char kJournal[] = "processes.log";
// The show-window field ends at this offset of STARTUPINFOW.
constexpr DWORD kStartupInfoShowEnd = offsetof(STARTUPINFOW, wShowWindow) + sizeof(WORD);

// The text fields of a journal line, kept with the running program because its result may be known
// only much later.
struct Launch {
  std::string application;  // as the caller named it
  std::string folder;
  std::string show;
};

void Journal(const Launch& l, const std::string& result) {
  AppendJournal(kJournal, JournalTime(false) + "\t" + l.application + "\t" + l.folder + "\t" +
                              l.show + "\t" + result);
}

// One started program; shared by its process and thread handles.
class ProcessState {
 public:
  ProcessState(pid_t pid, Launch launch) : pid_(pid), launch_(std::move(launch)) {
#ifdef SYS_pidfd_open
    // The descriptor becomes readable when the child ends, so Wait can sleep in poll. If the call
    // fails, pidfd_ is -1 and Wait falls back to short sleeps.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  }
  // Runs when the last object sharing the state is gone. The final reap finds a program that ended
  // without anyone waiting, so the journal gets its exit code rather than "running".
  ~ProcessState() {
    std::lock_guard<std::mutex> lock(mu_);
    ReapLocked();
    JournalOnceLocked(ended_ ? "exit " + std::to_string(exit_code_) : "running");
    if (pidfd_ >= 0) close(pidfd_);
    // A program still running is reaped when it ends, so it leaves no
    // zombie behind.
    if (!ended_) std::thread([pid = pid_] { waitpid(pid, nullptr, 0); }).detach();
  }

  pid_t pid() const { return pid_; }

  // WAIT_OBJECT_0 once the program has ended, else WAIT_TIMEOUT.
  DWORD Wait(DWORD timeout_ms) {
    // Time is measured from this fixed start, so early wake-ups and repeated rounds do not
    // lengthen the time-out.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        // The child is checked before the deadline, so a time-out of 0 still reports a program
        // that has ended. The lock is dropped before sleeping to let other threads wait or ask for
        // the exit code.
        if (ReapLocked()) {
          JournalOnceLocked("exit " + std::to_string(exit_code_));
          return WAIT_OBJECT_0;
        }
      }
      int remaining = -1;
      if (timeout_ms != INFINITE) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        if (spent >= timeout_ms) {
          // A zero time-out is only a query and leaves the journal line open. After a longer wait
          // "timeout" is final: a later exit is not journalled.
          if (timeout_ms > 0) {
            std::lock_guard<std::mutex> lock(mu_);
            JournalOnceLocked("timeout");
          }
          return WAIT_TIMEOUT;
        }
        // poll takes an int. A time-out of 3000000000 ms first sleeps for at most 2147483647 ms,
        // and the next round works out the rest.
        remaining = static_cast<int>(std::min<int64_t>(timeout_ms - spent, INT_MAX));
      }
      if (pidfd_ >= 0) {
        pollfd p = {pidfd_, POLLIN, 0};
        // The result is not needed: whether the child ended, time ran out or a signal interrupted,
        // the loop checks again.
        poll(&p, 1, remaining);
      } else {
        // Hosts without process descriptors are polled.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(remaining < 0 ? 5 : std::min(remaining, 5)));
      }
    }
  }

  DWORD ExitCode() {
    std::lock_guard<std::mutex> lock(mu_);
    // An exit status has 8 bits, so a real exit code cannot be mistaken for STILL_ACTIVE (259).
    return ReapLocked() ? exit_code_ : STILL_ACTIVE;
  }

 private:
  // The caller holds mu_. A child's status can be collected only once, so ended_ and exit_code_
  // keep it for later calls. With WNOHANG a running child gives 0, which counts as not ended.
  bool ReapLocked() {
    if (ended_) return true;
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    ended_ = true;
    if (WIFEXITED(status)) {
      exit_code_ = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      // A program killed by SIGKILL (9) gives 137.
      exit_code_ = 128 + static_cast<DWORD>(WTERMSIG(status));
    }
    return true;
  }

  // The caller holds mu_. The first result wins and later ones are dropped.
  void JournalOnceLocked(const std::string& result) {
    if (journalled_) return;
    journalled_ = true;
    Journal(launch_, result);
  }

  std::mutex mu_;
  pid_t pid_;
  int pidfd_ = -1;
  Launch launch_;
  bool ended_ = false;
  DWORD exit_code_ = 0;
  bool journalled_ = false;
};

// The process handle and the thread handle: both wait for the program.
class ProcessObject : public WaitableObject {
 public:
  explicit ProcessObject(std::shared_ptr<ProcessState> state) : state_(std::move(state)) {}
  DWORD Wait(DWORD timeout_ms) override { return state_->Wait(timeout_ms); }
  ProcessState& state() { return *state_; }

 private:
  std::shared_ptr<ProcessState> state_;
};

// Waits exactly like the process object but does not expose the state, so the exit code is read
// through the process object alone.
class ThreadObject : public WaitableObject {
 public:
  explicit ThreadObject(std::shared_ptr<ProcessState> state) : state_(std::move(state)) {}
  DWORD Wait(DWORD timeout_ms) override { return state_->Wait(timeout_ms); }

 private:
  std::shared_ptr<ProcessState> state_;
};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The host path p resolves to, or nullopt.
std::optional<std::string> RealPath(const std::string& p) {
  // Given a null buffer, realpath allocates the result with malloc, hence the free below.
  char* real = realpath(p.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string out = real;
  std::free(real);
  return out;
}

// Why MapPath refused a path: its own reason, else a name it cannot map.
DWORD MapFailure() {
  // Meaningful only if the caller set the last error to ERROR_SUCCESS just before MapPath;
  // otherwise an older error would be reported.
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : ERROR_INVALID_NAME;
}

// Whether the file is a program this host runs: ELF or "#!", executable.
bool IsHostProgram(const std::string& host) {
  if (access(host.c_str(), X_OK) != 0) return false;
  // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOCTTY keeps a terminal from becoming
  // the controlling one. fstat then checks the file actually opened.
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  char head[4] = {};
  const ssize_t n = read(fd, head, sizeof(head));
  close(fd);
  // Only bytes really read count: a two-byte file can match "#!" but not the ELF mark.
  return (n >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
         (n >= 2 && head[0] == '#' && head[1] == '!');
}

std::string ShowText(const STARTUPINFOW& si) {
  if ((si.dwFlags & STARTF_USESHOWWINDOW) == 0) return "default";
  if (si.wShowWindow == SW_HIDE) return "hide";
  return "show " + std::to_string(si.wShowWindow);
}

// Any path with a colon as its second character counts as not relative, so "C:tool" is not joined
// to the folder, while "bin\tool" is.
bool IsRelative(std::u16string_view p) {
  return !(p.size() >= 2 && p[1] == u':') && !(p.size() >= 1 && (p[0] == u'\\' || p[0] == u'/'));
}

// Runs the program; the child does only what is safe after fork.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& folder, const std::string& root) {
  // All strings and pointer arrays are built before fork: in the child, another thread's copied
  // heap lock could block an allocation forever. The arrays point into program, args and env_text,
  // which must stay unchanged until execve.
  std::vector<std::string> env_text = {"TAVO_ROOT=" + root};
  const char* host_path = std::getenv("PATH");
  env_text.push_back(std::string("PATH=") + (host_path ? host_path : "/usr/bin:/bin"));
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  // The parent leaves here with the child's pid, or with -1 when fork failed.
  if (pid != 0) return pid;
  const int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    // If descriptor 0 was closed in the parent, open returns 0 itself, and closing it would leave
    // the child without standard input.
    if (null_fd != 0) close(null_fd);
  }
#ifdef SYS_close_range
  // Closes every descriptor from 3 up, so the program inherits only its standard streams.
  syscall(SYS_close_range, 3u, ~0u, 0u);
#endif
  // The parent has no channel for this failure: CreateProcessW still succeeds and the program
  // appears to exit with 127, as it does when execve fails.
  if (chdir(folder.c_str()) != 0) _exit(127);
  execve(program.c_str(), argv.data(), envp.data());
  // _exit skips exit handlers and does not flush stdio buffers copied from the parent.
  _exit(127);
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= line.size()) break;
    std::u16string word;
    bool quoted = false;
    // Blanks end a word only outside quotes; an unclosed quote runs to the end of the line.
    while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      if (line[i] == u'\\') {
        size_t slashes = 0;
        while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
        if (i < line.size() && line[i] == u'"') {
          // 2n backslashes and a quote: n backslashes, the quote toggles;
          // 2n+1: n backslashes and a literal quote.
          word.append(slashes / 2, u'\\');
          // Three backslashes and a quote give one backslash and a literal quote. After an even
          // number the quote is left for the next round, which handles it as an ordinary quote.
          if (slashes % 2 == 1) {
            word.push_back(u'"');
            ++i;
          }
        } else {
          word.append(slashes, u'\\');
        }
      } else if (line[i] == u'"') {
        // A doubled quote inside quotes is a literal one.
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          word.push_back(u'"');
          // Quoting stays on, so "a""b" is the single word a"b.
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        word.push_back(line[i++]);
      }
    }
    // Pushed even when empty, so a bare "" becomes an empty argument.
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace platform

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR lpCurrentDirectory,
                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) {
  using platform::Fail;
  // cb must reach the end of wShowWindow, 64 + 2 = 66 bytes in this layout; later fields are not
  // read.
  if (lpStartupInfo == nullptr || lpProcessInformation == nullptr ||
      lpStartupInfo->cb < platform::kStartupInfoShowEnd)
    return Fail(ERROR_INVALID_PARAMETER);
  *lpProcessInformation = {};
  std::vector<std::u16string> words =
      platform::SplitCommandLine(lpCommandLine != nullptr ? lpCommandLine : u"");
  std::u16string application;
  if (lpApplicationName != nullptr && lpApplicationName[0] != 0) {
    application = lpApplicationName;
  } else if (!words.empty()) {
    application = words[0];
  } else {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::vector<std::string> args;
  for (size_t i = 1; i < words.size(); ++i) args.push_back(Utf16ToUtf8(words[i]));

  const std::u16string folder = lpCurrentDirectory != nullptr && lpCurrentDirectory[0] != 0
                                    ? std::u16string(lpCurrentDirectory)
                                    : platform::MachineFact("SystemDirectory");
  // Built before the path checks so that each refusal below can be journalled with it.
  platform::Launch launch{Utf16ToUtf8(application), Utf16ToUtf8(folder),
                          platform::ShowText(*lpStartupInfo)};
  // Fail comes last so that journalling cannot disturb the error the caller reads. It uses launch
  // by reference, so it must not be called once launch has been moved into the state.
  auto refuse = [&](DWORD error) {
    platform::Journal(launch, "error " + std::to_string(error));
    return Fail(error);
  };
  const std::string root = platform::MachineRoot();
  if (root.empty()) return refuse(ERROR_PATH_NOT_FOUND);

  // The folder first: a relative program is found in it.
  // A path the machine refuses (a link out of the root) keeps its reason.
  SetLastError(ERROR_SUCCESS);
  std::optional<std::string> host_folder = platform::MapPath(folder);
  if (!host_folder) return refuse(platform::MapFailure());
  struct stat st;
  if (stat(host_folder->c_str(), &st) != 0) return refuse(ERROR_PATH_NOT_FOUND);
  if (!S_ISDIR(st.st_mode)) return refuse(ERROR_DIRECTORY);
  // MapPath keeps a path, its links followed, inside the machine root.
  std::optional<std::string> real_folder = platform::RealPath(*host_folder);
  if (!real_folder) return refuse(ERROR_ACCESS_DENIED);

  // Folder "C:\a" and application "b\c" give "C:\a\b\c".
  const std::u16string program_path =
      platform::IsRelative(application) ? folder + u"\\" + application : application;
  // Cleared again so that MapFailure sees only what this second MapPath call leaves.
  SetLastError(ERROR_SUCCESS);
  std::optional<std::string> host_program = platform::MapPath(program_path);
  if (!host_program) return refuse(platform::MapFailure());
  if (stat(host_program->c_str(), &st) != 0) {
    // The parent folder decides which error a missing program gets.
    const std::string parent = host_program->substr(0, host_program->rfind('/'));
    struct stat pst;
    return refuse(stat(parent.c_str(), &pst) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  }
  std::optional<std::string> real_program = platform::RealPath(*host_program);
  if (!real_program) return refuse(ERROR_ACCESS_DENIED);
  // Tested before the format, so a directory gives ERROR_ACCESS_DENIED rather than
  // ERROR_BAD_EXE_FORMAT.
  if (!S_ISREG(st.st_mode)) return refuse(ERROR_ACCESS_DENIED);
  if (!platform::IsHostProgram(*real_program)) return refuse(ERROR_BAD_EXE_FORMAT);

  // The resolved paths are used, so the program sees its real host path as argv[0].
  const pid_t pid = platform::Spawn(*real_program, args, *real_folder, root);
  if (pid < 0) return refuse(ERROR_NOT_ENOUGH_MEMORY);
  // Both objects hold a reference and the local one ends on return, so the state lives as long as
  // either object.
  auto state = std::make_shared<platform::ProcessState>(pid, std::move(launch));
  lpProcessInformation->hProcess = platform::RegisterHandle(new platform::ProcessObject(state));
  lpProcessInformation->hThread = platform::RegisterHandle(new platform::ThreadObject(state));
  lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
  // On Linux the first thread of a process has the process's own ID.
  lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  auto* p = platform::LookupHandleAs<platform::ProcessObject>(hProcess);
  if (p == nullptr) return platform::Fail(ERROR_INVALID_HANDLE);
  if (lpExitCode == nullptr) return platform::Fail(ERROR_INVALID_PARAMETER);
  *lpExitCode = p->state().ExitCode();
  return TRUE;
}
