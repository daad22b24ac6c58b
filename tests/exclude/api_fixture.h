// The demo printer "Office" with the settings library attached as the
// settings module and the companion interface at its module start, plus
// the model INI in the driver folder. Handles enabled through Enable() are
// disabled at teardown.
#ifndef TESTS_EXCLUDE_API_FIXTURE_H_
#define TESTS_EXCLUDE_API_FIXTURE_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "tests/support/test_root.h"

namespace api_testing {

class ApiPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the model INI's [TAVOAPI] section; an absent value leaves its
  // key out (both absent: no file).
  void WriteModelIni(std::optional<std::string> level, std::optional<std::string> func1 = {});
  // Host path of a file in the driver folder.
  std::string DriverFile(const std::string& name) const;
  // TAVODrvEnable of "Office", remembered for teardown.
  uint32_t Enable(const char* name = "Office");

  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  std::vector<uint32_t> handles_;
};

}  // namespace api_testing

#endif  // TESTS_EXCLUDE_API_FIXTURE_H_
