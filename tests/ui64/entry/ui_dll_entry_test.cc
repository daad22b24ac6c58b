// Attach and detach of the user-interface module over its static library.
#include "ui64/entry/ui_dll_entry.h"

#include <gtest/gtest.h>

#include "common/stg/context_cache.h"
#include "common/stg/module_ops.h"
#include "common/stg/sys_locks.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"

namespace {

using ui_testing::FakeUiModule;
using UiDllDetach = ui_testing::UiPrinterTest;

// Sends the entry point process attach, the two thread notifications and process detach, and
// checks what each leaves in shared state: the operations table, the remembered module handles and
// the two cache locks. The second test, on the printer fixture, parks contexts in both caches,
// detaches without attaching first, and attaches again before it ends.
TEST(UiDllEntry, AttachInstallsTheModulesTableAndDetachForgetsTheModule) {
  tavo_test::TestRoot root;
  ASSERT_TRUE(UiDllEntry(FakeUiModule(), DLL_PROCESS_ATTACH, nullptr));
  // Addresses are compared, so the installed table has to be the module's own object, not an equal
  // copy.
  EXPECT_EQ(&StgGetModuleOps(), &UiModuleOps());
  EXPECT_EQ(StgGetModuleOps().kind, StgModuleKind::kUserInterface);
  EXPECT_EQ(StgGetModuleOps().on_context_created, &UiOnContextCreated);
  EXPECT_EQ(StgGetModuleOps().on_context_destroyed, &UiOnContextDestroyed);
  EXPECT_EQ(UiGetModuleInstance(), FakeUiModule());
  EXPECT_EQ(StgGetModuleHandle(), FakeUiModule());
  EXPECT_EQ(stg_test::CacheLockState(1), 1);
  EXPECT_EQ(stg_test::CacheLockState(2), 1);
  // Thread attach and detach change nothing and answer TRUE.
  EXPECT_TRUE(UiDllEntry(FakeUiModule(), DLL_THREAD_ATTACH, nullptr));
  EXPECT_TRUE(UiDllEntry(FakeUiModule(), DLL_THREAD_DETACH, nullptr));
  EXPECT_EQ(UiGetModuleInstance(), FakeUiModule());
  EXPECT_TRUE(UiDllEntry(FakeUiModule(), DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(UiGetModuleInstance(), nullptr);
  EXPECT_EQ(StgGetModuleHandle(), nullptr);
  EXPECT_EQ(stg_test::CacheLockState(1), 0);
  EXPECT_EQ(stg_test::CacheLockState(2), 0);
  // The table is process-wide, so it is taken out here; otherwise later tests in the same process
  // would start with it.
  StgInstallModuleOps(nullptr);
}

// Contexts parked in both caches after several sheets and capability
// queries are all freed at detach, with everything they held.
TEST_F(UiDllDetach, FreesEveryParkedContext) {
  // Taken before the first context exists. The last comparison allows fewer, because detach may
  // also free blocks that were already live here.
  const size_t before = platform::test::LiveAllocationCount();
  for (uint32_t mode : {kStgModeUi, kStgModeCapabilities}) {
    // Both contexts are created before either is released, so the second cannot be the first one
    // coming back out of the cache.
    StgContext* first = UiCreateSettingsContext(printer_, printer_, 0, mode, nullptr, nullptr);
    StgContext* second = UiCreateSettingsContext(printer_, printer_, 0, mode, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const uint32_t release =
        mode == kStgModeCapabilities ? kStgReleaseToCache1 : kStgReleaseToCache2;
    UiDestroyContext(first, release);
    UiDestroyContext(second, release);
  }
  // Shows that the releases parked something; without this the comparison after detach could pass
  // with nothing to free.
  EXPECT_GT(platform::test::LiveAllocationCount(), before);
  UiDllEntry(FakeUiModule(), DLL_PROCESS_DETACH, nullptr);
  EXPECT_EQ(stg_test::CacheLockState(1), 0);
  EXPECT_EQ(stg_test::CacheLockState(2), 0);
  EXPECT_EQ(EnvGlobalMutex(), nullptr);
  EXPECT_EQ(StgPurgeContextCache(TRUE), 0u);
  // The description image went with the parked contexts.
  EXPECT_LE(platform::test::LiveAllocationCount(), before);
  ASSERT_TRUE(UiDllEntry(FakeUiModule(), DLL_PROCESS_ATTACH, nullptr));
}

}  // namespace
