// A test fixture with the demo printer "Office" installed in a temporary
// machine root, the settings library attached as the settings module and
// one context created on the printer. Teardown undoes every hook, cache and
// fault switch the tests may have touched.
#ifndef TESTS_SUPPORT_DEMO_CONTEXT_H_
#define TESTS_SUPPORT_DEMO_CONTEXT_H_

#include <gtest/gtest.h>

#include "common/stg/context.h"
#include "platform/base/win_types.h"
#include "tests/support/test_root.h"

namespace stg_testing {

class DemoContextTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The live devmode and settings block of the context.
  const BYTE* Live() const { return ctx_->block->bytes; }
  const DEVMODEW& LiveDm() const { return *reinterpret_cast<const DEVMODEW*>(Live()); }

  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  StgContext* ctx_ = nullptr;
};

}  // namespace stg_testing

#endif  // TESTS_SUPPORT_DEMO_CONTEXT_H_
