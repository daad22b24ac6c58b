#include "tests/tools/commands/tavo_run.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tavo_cli_test {

ToolRun Tavo(const std::string& args, const std::string& env) {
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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
  const DemoTemplate& demo = Demo();
  ASSERT_EQ(demo.init.code, 0) << demo.init.err;
  std::error_code ec;
  std::filesystem::copy(demo.root, root_,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::copy_symlinks,
                        ec);
  ASSERT_FALSE(ec) << "copying the demo machine: " << ec.message();
}

}  // namespace tavo_cli_test
