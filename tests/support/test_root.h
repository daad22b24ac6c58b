// A temporary machine root for one test, removed afterwards.
#ifndef TESTS_SUPPORT_TEST_ROOT_H_
#define TESTS_SUPPORT_TEST_ROOT_H_

#include <string>

namespace tavo_test {

// Creates a fresh empty directory under the system temp folder, selects it
// as the machine root and clears test overrides; the destructor removes it.
class TestRoot {
 public:
  TestRoot();
  ~TestRoot();
  TestRoot(const TestRoot&) = delete;
  TestRoot& operator=(const TestRoot&) = delete;

  const std::string& path() const { return path_; }
  // Host path of a file under the root, e.g. Host("c/Windows/win.ini").
  std::string Host(const std::string& rel) const { return path_ + "/" + rel; }
  // Writes bytes to a host file under the root, creating its folders.
  void WriteHostFile(const std::string& rel, const std::string& bytes) const;
  // The bytes of a host file under the root; "" when it cannot be read.
  std::string ReadHostFile(const std::string& rel) const;
  bool HostExists(const std::string& rel) const;

 private:
  std::string path_;
};

}  // namespace tavo_test

#endif  // TESTS_SUPPORT_TEST_ROOT_H_
