// A machine root with a resource library compiled from source text, and a
// clean window system for each test: every window of the thread destroyed,
// its queue and timers dropped.
#ifndef TESTS_PLATFORM_USER_USER_FIXTURE_H_
#define TESTS_PLATFORM_USER_USER_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/module.h"
#include "platform/user/step_engine.h"
#include "platform/user/user_types.h"
#include "tests/support/test_root.h"

namespace tavo_test {

class UserTest : public ::testing::Test {
 protected:
  void TearDown() override;
  // Compiles `source` (the resource language) into C:\res\N.res and loads
  // it; fails the test on a compile error.
  HMODULE LoadSource(const std::string& source);
  // A run of `script` text whose events and shown lines go to lines_.
  platform::user::StepEngine::Options Options();
  platform::user::Script Script(const std::string& text);

  TestRoot root_;
  std::vector<HMODULE> modules_;
  std::vector<std::string> lines_;
};

}  // namespace tavo_test

#endif  // TESTS_PLATFORM_USER_USER_FIXTURE_H_
