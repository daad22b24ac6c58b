// The user-interface module's attach and detach over its static library.
#include "ui64/entry/ui_entry.h"

#include <gtest/gtest.h>

#include "common/stg/module_ops.h"
#include "tests/support/test_root.h"

namespace {

TEST(UiEntry, AttachInstallsTheInterfaceTableAndDetachForgetsTheModule) {
  tavo_test::TestRoot root;
  const HMODULE module = reinterpret_cast<HMODULE>(0x2000);
  ASSERT_TRUE(UiAttach(module));
  EXPECT_EQ(&StgGetModuleOps(), &kStgUiModuleOps);
  EXPECT_EQ(StgGetModuleHandle(), module);
  UiDetach();
  EXPECT_EQ(StgGetModuleHandle(), nullptr);
  StgInstallModuleOps(nullptr);
}

}  // namespace
