// The `tavo` command as its users run it: a process with arguments, lines on
// standard output, one error line on standard error and an exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Runs tavo with the given argument text (shell-quoted by the caller) and
// TAVO_ROOT unset unless the arguments set it.
ToolRun Tavo(const std::string& args, const std::string& env = "") {
  std::string dir = std::filesystem::temp_directory_path() / "tavo-cli-XXXXXX";
  char* made = mkdtemp(dir.data());
  EXPECT_NE(made, nullptr);
  std::string err_file = dir + "/err";
  std::string cmd = "env -u TAVO_ROOT " + env + " '" + std::string(TAVO_TOOL) + "' " + args +
                    " 2>'" + err_file + "'";
  ToolRun r{};
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (FILE* e = fopen(err_file.c_str(), "r")) {
    while ((n = fread(buf, 1, sizeof buf, e)) > 0) r.err.append(buf, n);
    fclose(e);
  }
  std::filesystem::remove_all(dir);
  return r;
}

class TavoCli : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / "tavo-root-XXXXXX";
    ASSERT_NE(mkdtemp(root_.data()), nullptr);
    root_ += "/machine";  // init creates it
  }
  void TearDown() override {
    std::filesystem::remove_all(std::filesystem::path(root_).parent_path());
  }
  std::string root_;
};

TEST_F(TavoCli, HelpAndVersion) {
  ToolRun help = Tavo("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("machine init"), std::string::npos);
  EXPECT_NE(help.out.find("printer list"), std::string::npos);
  ToolRun version = Tavo("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("tavo ", 0), 0u);
}

TEST_F(TavoCli, ErrorsAreOneLineOnStandardErrorWithNonZeroExit) {
  struct Case {
    const char* args;
    const char* expect;
  } cases[] = {
      {"frobnicate", "unknown command"},
      {"printer list", "no machine root"},
      {"machine init", "usage"},
      {"--root", "needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun r = Tavo(c.args);
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

TEST_F(TavoCli, MachineInitInstallsTheDemoPrinter) {
  ToolRun init = Tavo("machine init '" + root_ + "'");
  ASSERT_EQ(init.code, 0) << init.err;
  EXPECT_NE(init.out.find("printer=TAVO Demo\n"), std::string::npos);
  // The driver's files sit in the printer-driver directory under their DLL names.
  const std::string driver_dir = root_ + "/c/Windows/System32/spool/drivers/x64/3/";
  for (const char* f : {"TAVOUI.DLL", "TAVOGR.DLL", "TAVOEXC.DLL", "TAVODEMO.DSC"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(driver_dir + f)) << f;
  }
  ToolRun list = Tavo("--root '" + root_ + "' printer list");
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out, "TAVO Demo\n");
  // TAVO_ROOT works as the default root, and a second init keeps one printer.
  ToolRun again = Tavo("machine init '" + root_ + "'");
  EXPECT_EQ(again.code, 0) << again.err;
  ToolRun by_env = Tavo("printer list", "TAVO_ROOT='" + root_ + "'");
  EXPECT_EQ(by_env.out, "TAVO Demo\n");
}

TEST_F(TavoCli, MachineInitRefusesAMissingPackage) {
  ToolRun r = Tavo("machine init '" + root_ + "' --package /nonexistent/package");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("driver package not found"), std::string::npos) << r.err;
}

}  // namespace
