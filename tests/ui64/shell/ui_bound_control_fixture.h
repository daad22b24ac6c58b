// The shell fixture (ui_shell_fixture.h) over a printer whose description
// adds a test's own nodes and rules to the rules printer's, with page 1001
// active and holding one control bound to a setting of the test's choice.
#ifndef TESTS_UI64_SHELL_UI_BOUND_CONTROL_FIXTURE_H_
#define TESTS_UI64_SHELL_UI_BOUND_CONTROL_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/dsc/image.h"
#include "common/stg/typed_access.h"
#include "platform/user/window.h"
#include "tests/ui64/shell/ui_shell_fixture.h"

namespace ui_testing {

class UiBoundControlTest : public UiShellTest {
 protected:
  // The description text the test adds.
  virtual std::string Additions() const = 0;
  // The whole description: the rules printer's with the additions.
  virtual std::string Description() const {
    return stg_testing::DemoDescriptionText() + kRuleAdditions + Additions();
  }

  void SetUp() override {
    UiShellTest::SetUp();
    if (HasFatalFailure()) return;
    own_printer_ = stg_testing::InstallPrinter(
        {.name = u"Controls", .data_file = u"CONTROLS.DSC", .data_text = Description()});
    ASSERT_NE(own_printer_, nullptr);
    UiDestroyContext(ctx_, kStgReleaseFreeNow);
    ctx_ = UiCreateSettingsContext(own_printer_, own_printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
    ClearMarks();
    ctx_->dialog_id = 1001;
    page_ = {.id = 1001, .controls = &control_, .control_count = 1, .window = page_window_};
    record_ = {};
  }
  void TearDown() override {
    UiShellTest::TearDown();
    if (own_printer_ != nullptr) ClosePrinter(own_printer_);
  }

  // Binds the page's one control to `setting` (no node when it has none)
  // with a fresh window of `window_class`.
  void Bind(uint32_t setting, uint16_t type, LPCWSTR window_class, DWORD style,
            uint16_t control_id = 2501) {
    if (control_.window != nullptr) DestroyWindow(control_.window);
    const DscNode* node = Node(setting);
    control_ = {.key = node != nullptr ? DscLoad<DscNode>(node).key : uint16_t{0},
                .control_id = control_id,
                .type = type,
                .bound_node = node,
                .bound_item = StgFindEntry(&ctx_->tables, setting)};
    control_.window = CreateWindowExW(
        0, window_class, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 120, page_window_,
        reinterpret_cast<HMENU>(uintptr_t{control_id}), nullptr, nullptr);
    ASSERT_NE(control_.window, nullptr);
  }
  long Events(uint32_t event) const {
    return std::count(record_.events.begin(), record_.events.end(), event);
  }

  HANDLE own_printer_ = nullptr;
  StgDialogDef page_{};
  StgControlDef control_{};
};

}  // namespace ui_testing

#endif  // TESTS_UI64_SHELL_UI_BOUND_CONTROL_FIXTURE_H_
