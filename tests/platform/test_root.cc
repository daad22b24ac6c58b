/*
 * Gives a test its own machine root, a fresh temporary directory on the host that is deleted with
 * the object. Construction and destruction both clear the platform's overrides and tick, so
 * neither carries over between tests. The file helpers resolve their relative paths through Host
 * and go straight to the host's file system.
 */
#include "tests/platform/test_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine.h"

namespace tavo_test {

TestRoot::TestRoot() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tavo-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs the string's own mutable buffer.
  char* made = mkdtemp(tmpl.data());
  path_ = made ? made : tmpl;
  platform::test::ClearOverrides();
  platform::test::ClearTick();
  platform::SetMachineRoot(path_);
}

TestRoot::~TestRoot() {
  platform::test::ClearOverrides();
  platform::test::ClearTick();
  // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TestRoot::WriteHostFile(const std::string& rel, const std::string& bytes) const {
  std::filesystem::path p = Host(rel);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TestRoot::ReadHostFile(const std::string& rel) const {
  std::ifstream in(Host(rel), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TestRoot::HostExists(const std::string& rel) const {
  return std::filesystem::exists(Host(rel));
}

}  // namespace tavo_test
