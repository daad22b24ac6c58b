#include "tests/tools/commands/tavo_run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "platform/files/identity.h"
#include "platform/files/sync_switch.h"
#include "platform/spool/driver_calls.h"
#include "tests/support/whole_file.h"
#include "tools/core/cli.h"

namespace tavo_cli_test {

ToolRun Tavo(const std::string& args, const std::string& env) {
  std::string dir = std::filesystem::temp_directory_path() / "tavo-cli-XXXXXX";
  char* made = mkdtemp(dir.data());
  EXPECT_NE(made, nullptr);
  std::string err_file = dir + "/err";
  std::string cmd = "env -u TAVO_ROOT " + env + " '" + std::string(TAVO_TEST_TOOL) + "' " + args +
                    " 2>'" + err_file + "'";
  ToolRun r{};
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = tavo_test::ReadWholeFile(err_file);
  std::filesystem::remove_all(dir);
  return r;
}

namespace {

// The words of a command line as the shell splits them. Only quoting is
// understood: a test handing it a redirection or a variable fails.
std::vector<std::string> ShellWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      const size_t end = text.find('\'', i + 1);
      EXPECT_NE(end, std::string::npos) << "unclosed quote: " << text;
      if (end == std::string::npos) break;
      word += text.substr(i + 1, end - i - 1);
      in_word = true;
      i = end;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() &&
            std::string("\"\\$`").find(text[i + 1]) != std::string::npos) {
          word += text[++i];
          continue;
        }
        EXPECT_TRUE(text[i] != '$' && text[i] != '`') << "not a plain word: " << text;
        word += text[i];
      }
      EXPECT_LT(i, text.size()) << "unclosed quote: " << text;
      in_word = true;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      const bool special = std::string("|&;<>()$`*?").find(c) != std::string::npos ||
                           (!in_word && (c == '#' || c == '~'));
      EXPECT_FALSE(special) << "not a plain word at '" << c << "': " << text;
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// A file descriptor pointed at a file for the length of a run.
class Redirect {
 public:
  Redirect(int fd, const std::string& file) : fd_(fd) {
    const int to = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(to, 0) << file;
    saved_ = dup(fd_);
    dup2(to, fd_);
    close(to);
  }
  ~Redirect() {
    dup2(saved_, fd_);
    close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

// An environment variable set (or unset, for nullopt) for the object's
// life, then put back as it was.
class SavedVariable {
 public:
  SavedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~SavedVariable() { Set(old_); }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  void Set(const std::optional<std::string>& value) const {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

ToolRun TavoInProcess(const std::string& args, const std::string& env) {
  std::optional<std::string> root;
  if (!env.empty()) {
    const std::vector<std::string> set = ShellWords(env);
    EXPECT_TRUE(set.size() == 1 && set[0].rfind("TAVO_ROOT=", 0) == 0) << env;
    if (set.size() == 1) root = set[0].substr(set[0].find('=') + 1);
  }
  std::vector<std::string> words = ShellWords(args);
  for (size_t i = 0; i + 1 < words.size(); ++i)
    EXPECT_FALSE((words[i] == "-o" || words[i] == "--output") && words[i + 1] == "-")
        << "-o - keeps the descriptor it writes to: run it as a process";
  words.insert(words.begin(), TAVO_TOOL);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::string dir = std::filesystem::temp_directory_path() / "tavo-cli-XXXXXX";
  EXPECT_NE(mkdtemp(dir.data()), nullptr);
  const std::string out_file = dir + "/out";
  const std::string err_file = dir + "/err";
  const SavedVariable saved_root("TAVO_ROOT", root);
  // As the test build of the tool runs: the roots are thrown away.
  platform::test::SkipSyncs(true);
  ToolRun r{};
  std::fflush(stdout);
  std::fflush(stderr);
  {
    Redirect out(STDOUT_FILENO, out_file);
    Redirect err(STDERR_FILENO, err_file);
    r.code = tavo_cli::Main(static_cast<int>(words.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
  }
  // What the process's end would drop: the caller named by --user or --admin,
  // and the printer commands' echo of the driver's calls.
  platform::SetCallerOverride(std::nullopt, std::nullopt);
  platform::SetDriverCallObserver(nullptr);
  platform::test::SkipSyncs(false);
  r.out = tavo_test::ReadWholeFile(out_file);
  r.err = tavo_test::ReadWholeFile(err_file);
  std::filesystem::remove_all(dir);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // data files end lines in CR LF
    lines.push_back(line);
  }
  return lines;
}

std::map<std::string, long> Counts(const std::string& text) {
  std::map<std::string, long> counts;
  for (const std::string& line : Lines(text)) {
    size_t space = line.rfind(' ');
    if (space == std::string::npos || space + 1 == line.size()) continue;
    char* end = nullptr;
    long n = std::strtol(line.c_str() + space + 1, &end, 10);
    if (*end == '\0') counts[line.substr(0, space)] = n;
  }
  return counts;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

std::vector<std::vector<std::string>> Words(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : Lines(text)) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    out.push_back(words);
  }
  return out;
}

std::string ValueOf(const std::string& lines, const std::string& member) {
  for (const std::string& line : Lines(lines))
    if (line.rfind(member + "=", 0) == 0) return line.substr(member.size() + 1);
  return "(none)";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    if (path.find("/locks/") != std::string::npos) continue;
    const auto time = std::filesystem::last_write_time(it->path(), ec).time_since_epoch().count();
    files[path] =
        it->is_directory() ? "dir" : std::to_string(it->file_size(ec)) + " " + std::to_string(time);
  }
  return files;
}

void ExpectRefused(const ToolRun& r, const std::string& expect, int code) {
  if (code < 0) {
    EXPECT_NE(r.code, 0);
  } else {
    EXPECT_EQ(r.code, code) << r.err;
  }
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find(expect), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

void TavoCli::SetUp() {
  root_ = std::filesystem::temp_directory_path() / "tavo-root-XXXXXX";
  ASSERT_NE(mkdtemp(root_.data()), nullptr);
  root_ += "/machine";  // init creates it
}

void TavoCli::TearDown() {
  std::filesystem::remove_all(std::filesystem::path(root_).parent_path());
}

std::string TavoCli::Scratch(const std::string& name) const {
  return (std::filesystem::path(root_).parent_path() / name).string();
}

ToolRun TavoCli::OnRoot(const std::string& args) const {
  return Tavo("--root '" + root_ + "' " + args);
}

ToolRun TavoCli::OnRootInProcess(const std::string& args) const {
  return TavoInProcess("--root '" + root_ + "' " + args);
}

namespace {

// Installing the demo printer starts the tool and copies every driver
// file; a process installs it once and each test gets a copy of that root,
// file for file what `machine init` writes (it stores no path of its own).
struct DemoTemplate {
  std::string root;
  ToolRun init{};

  DemoTemplate() {
    std::string dir = std::filesystem::temp_directory_path() / "tavo-demo-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
      init = {-1, "", "cannot make a temporary folder"};
      return;
    }
    root = dir + "/machine";
    init = Tavo("machine init '" + root + "'");
  }
  ~DemoTemplate() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(root).parent_path(), ec);
  }
};

const DemoTemplate& Demo() {
  static const DemoTemplate demo;
  return demo;
}

}  // namespace

void TavoDemoMachine::SetUp() {
  TavoCli::SetUp();
  CopyDemoMachine();
}

void TavoCli::CopyDemoMachine() const {
  const DemoTemplate& demo = Demo();
  ASSERT_EQ(demo.init.code, 0) << demo.init.err;
  std::error_code ec;
  std::filesystem::copy(
      demo.root, root_,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
  ASSERT_FALSE(ec) << "copying the demo machine: " << ec.message();
}

void TavoDemoMachine::AddColourProfiles(std::initializer_list<const char*> names) const {
  std::filesystem::create_directories(root_ + "/c/_tavo");
  WriteFile(root_ + "/c/_tavo/p.kcm", "profile");
  for (const char* name : names) {
    const ToolRun r = OnRoot(std::string("cmm add --printer 'TAVO Demo' --name ") + name +
                             " --file 'C:\\_tavo\\p.kcm'");
    ASSERT_EQ(r.code, 0) << r.err;
  }
}

}  // namespace tavo_cli_test
