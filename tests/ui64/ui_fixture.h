// The demo printer "Office" on a temporary machine root with the
// user-interface module's code attached as the module attaches (its own
// operations table); teardown undoes every switch the tests touch.
#ifndef TESTS_UI64_UI_FIXTURE_H_
#define TESTS_UI64_UI_FIXTURE_H_

#include <gtest/gtest.h>

#include "common/dsc/image_cache.h"
#include "common/env/sys_services.h"
#include "common/stg/context_cache.h"
#include "common/stg/group_handlers.h"
#include "platform/base/memory.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"
#include "ui64/entry/ui_dll_entry.h"

namespace ui_testing {

inline HINSTANCE FakeUiModule() { return reinterpret_cast<HINSTANCE>(0x7a00); }

class UiPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StgResetContextCache();
    DscPurgeImageCache();
    env_test::ResetSystemCaches();
    printer_ = stg_testing::InstallPrinter(
        {.name = u"Office", .data_text = stg_testing::DemoDescriptionText()});
    ASSERT_NE(printer_, nullptr);
    ASSERT_TRUE(UiDllEntry(FakeUiModule(), DLL_PROCESS_ATTACH, nullptr));
  }
  void TearDown() override {
    stg_test::SetGroupHandlerTable(nullptr, 0);
    platform::test::ResetMemoryFaults();
    UiDllEntry(FakeUiModule(), DLL_PROCESS_DETACH, nullptr);
    StgInstallModuleOps(nullptr);
    StgSetEventSwitch(FALSE);
    platform::test::ClearTick();
    env_test::ResetSystemCaches();
    if (printer_ != nullptr) ClosePrinter(printer_);
    printer_ = nullptr;
  }
  // A fact of the machine for this test (the cached answers forgotten).
  static void SetFact(std::string_view name, std::u16string_view value) {
    platform::test::OverrideFact(name, value);
    env_test::ResetSystemCaches();
  }

  // Contexts made from now on walk `hook` first for control events: the
  // module's rows with `hook` in row 0's control-event slot.
  void UseControlHook(StgGroupControlFn hook) {
    const StgGroupHandler* rows = StgGetGroupHandlerTable(nullptr);
    for (size_t i = 0; i < kStgGroupHandlerCount; ++i) hook_rows_[i] = rows[i];
    hook_rows_[0].control_event = hook;
    stg_test::SetGroupHandlerTable(hook_rows_, kStgGroupHandlerCount);
  }

  tavo_test::TestRoot root_;
  StgGroupHandler hook_rows_[kStgGroupHandlerCount] = {};
  HANDLE printer_ = nullptr;
};

}  // namespace ui_testing

#endif  // TESTS_UI64_UI_FIXTURE_H_
