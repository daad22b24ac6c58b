// A table generator run as the build runs it, on a copy of its data in a
// fresh temporary folder, so a test can damage the data without touching
// the tree.
#ifndef TAVO_TESTS_TOOLS_GEN_GENERATOR_RUN_H_
#define TAVO_TESTS_TOOLS_GEN_GENERATOR_RUN_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>

#include "tests/support/whole_file.h"

namespace tavo_test {

class GeneratorRun : public ::testing::Test {
 protected:
  using Path = std::filesystem::path;

  // Copies the folder `data_dir` into a new temporary folder as data/.
  void CopyData(const char* data_dir) {
    std::string dir = std::filesystem::temp_directory_path() / "tavo-gen-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    std::filesystem::copy(data_dir, dir_ / "data", std::filesystem::copy_options::recursive);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Runs `generator` with the data folder and then `outputs`; returns its
  // exit code and keeps its standard error in err_.
  int RunGenerator(const char* generator, std::initializer_list<Path> outputs) {
    std::string cmd = "'" + std::string(generator) + "' '" + (dir_ / "data").string() + "'";
    for (const Path& out : outputs) cmd += " '" + out.string() + "'";
    cmd += " 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(cmd.c_str());
    err_ = ReadWholeFile(dir_ / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs `generator` on one data file, writing `output`; as RunGenerator.
  int RunOnFile(const char* generator, const Path& data, const Path& output) {
    const std::string cmd = "'" + std::string(generator) + "' '" + data.string() + "' '" +
                            output.string() + "' 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(cmd.c_str());
    err_ = ReadWholeFile(dir_ / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Replaces each line of data/`file` that `match` takes (only the first
  // when `first_only`) by `to`; returns the number of the last line
  // replaced, 0 when none was.
  int ReplaceDataLines(const char* file, const std::function<bool(const std::string&)>& match,
                       const std::string& to, bool first_only) {
    const Path path = dir_ / "data" / file;
    std::istringstream in(ReadWholeFile(path));
    std::string out;
    int found = 0, n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      if ((found == 0 || !first_only) && match(line)) {
        line = to;
        found = n;
      }
      out += line + "\n";
    }
    std::ofstream(path, std::ios::binary) << out;
    return found;
  }

  Path dir_;
  std::string err_;
};

}  // namespace tavo_test

#endif  // TAVO_TESTS_TOOLS_GEN_GENERATOR_RUN_H_
