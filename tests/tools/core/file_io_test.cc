// The command's output writer: an output to standard output goes through a
// temporary of the host's temporary folder, which an interrupt removes as
// it removes every other temporary.
#include "tools/core/file_io.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/interrupt_cleanup.h"
#include "tests/support/test_root.h"

namespace {

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

// The child is stopped while it copies its temporary to standard output:
// the pipe is read once (so the copy has begun) and then left full.
TEST(FileIo, AnOutputToStandardOutputInterruptedInItsCopyLeavesNoTemporary) {
  tavo_test::TestRoot root;
  const std::string tmp = root.Host("tmp");
  std::filesystem::create_directories(tmp);
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipe_fds[0]);
      setenv("TMPDIR", tmp.c_str(), 1);
      platform::InstallInterruptCleanup();
      tavo_cli::SetStandardOutput(pipe_fds[1]);
      // Far more than a pipe holds.
      const std::string job(8 << 20, 'J');
      (void)tavo_cli::WriteOutputFileWith(
          "-", [&](const std::string& host) { return platform::WriteFileAtomic(host, job); });
      _exit(90);
    }
    close(pipe_fds[1]);
    char first = 0;
    ASSERT_EQ(read(pipe_fds[0], &first, 1), 1);
    EXPECT_EQ(first, 'J');
    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(pipe_fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Names(tmp), std::vector<std::string>{});
  }
}

}  // namespace
