/*
 * Gives a test its own machine root: the constructor makes a uniquely named temporary directory,
 * clears the platform's injected faults and points the platform layer at the directory. The
 * destructor clears the faults again and deletes the tree. The file helpers resolve their relative
 * paths under that directory.
 */
#include "tests/support/test_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/memory.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
#include "platform/sync/sync.h"
#include "platform/system/environment.h"
#include "tests/support/whole_file.h"

namespace tavo_test {
namespace {

// Every fault switch of the platform layer back to "no fault", so one
// test's injected failure never leaks into the next.
void ResetFaults() {
  platform::test::ClearOverrides();
  platform::test::ClearTick();
  platform::test::ClearFileFaults();
  platform::test::ResetMemoryFaults();
  platform::test::ResetSpoolerFaults();
  platform::test::SetRegistryWriteDenied(false);
  platform::test::FailCriticalSectionInits(0);
  platform::test::ResetEnvironment();
}

}  // namespace

TestRoot::TestRoot() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tavo-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so it needs the string's own writable buffer.
  char* made = mkdtemp(tmpl.data());
  path_ = made ? made : tmpl;
  ResetFaults();
  platform::SetMachineRoot(path_);
}

TestRoot::~TestRoot() {
  ResetFaults();
  std::error_code ec;
  // The error_code form does not throw on a failed removal; an exception leaving a destructor
  // would end the process.
  std::filesystem::remove_all(path_, ec);
}

void TestRoot::WriteHostFile(const std::string& rel, const std::string& bytes) const {
  std::filesystem::path p = Host(rel);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TestRoot::ReadHostFile(const std::string& rel) const {
  return ReadWholeFile(Host(rel));
}

bool TestRoot::HostExists(const std::string& rel) const {
  return std::filesystem::exists(Host(rel));
}

}  // namespace tavo_test
