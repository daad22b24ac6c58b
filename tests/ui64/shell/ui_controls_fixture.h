// Controls of the rules printer's page 1001 as the page engine binds them:
// the page gets the fixture's window (its dialog user data the context),
// and a test puts its own control records on it, each with a child window
// of a given class, subclassed through the control-type table. A resource
// library of the test's own strings can stand in for the demo one.
#ifndef TESTS_UI64_SHELL_UI_CONTROLS_FIXTURE_H_
#define TESTS_UI64_SHELL_UI_CONTROLS_FIXTURE_H_

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>

#include "common/stg/typed_access.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/ui64/shell/ui_shell_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_control_dispatch.h"

namespace ui_testing {

class UiControlsTest : public UiShellTest {
 protected:
  static constexpr size_t kMaxControls = 8;

  void SetUp() override {
    UiShellTest::SetUp();
    if (HasFatalFailure()) return;
    page_ = const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, 1001));
    ASSERT_NE(page_, nullptr);
    saved_page_ = *page_;
    page_->controls = controls_.data();
    page_->control_count = 0;
    page_->window = page_window_;
    SetWindowLongPtrW(page_window_, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx_));
    block_ = UiEnsureStateBlock(ctx_);
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override {
    t_routed = nullptr;
    if (page_ != nullptr) *page_ = saved_page_;
    UiShellTest::TearDown();
  }

  // Puts `control` on the page with a child window of `class_name` at
  // (x, y, w, h) of the page, bound to setting `setting` (0: unbound) and
  // subclassed as its row says. The record stays where it is returned.
  StgControlDef* Add(StgControlDef control, const char16_t* class_name, DWORD style, RECT at,
                     uint32_t setting = 0) {
    EXPECT_LT(page_->control_count, kMaxControls);
    if (page_->control_count >= kMaxControls) return nullptr;
    StgControlDef& c = controls_[page_->control_count++];
    c = control;
    if (setting != 0) {
      c.bound_item = StgFindEntry(&ctx_->tables, setting);
      c.bound_node = Node(setting);
    }
    c.window = CreateWindowExW(0, class_name, u"", WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                               at.right - at.left, at.bottom - at.top, page_window_,
                               reinterpret_cast<HMENU>(uintptr_t{c.control_id}), nullptr, nullptr);
    EXPECT_NE(c.window, nullptr);
    UiInitControl(ctx_, page_, &c);
    return &c;
  }

  // The page's window hands scrolls and commands to the controls' slots as
  // the page engine does.
  void RoutePageMessages() {
    t_routed = this;
    SetWindowLongPtrW(page_window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RoutedProc));
  }
  static LRESULT CALLBACK RoutedProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    UiControlsTest* t = t_routed;
    if (t != nullptr && (message == WM_VSCROLL || message == WM_HSCROLL)) {
      for (size_t i = 0; i < t->page_->control_count; ++i)
        if (UiOnPageControlMessage(t->ctx_, t->page_, &t->controls_[i], message, wparam, lparam))
          return 0;
    }
    if (t != nullptr && message == WM_COMMAND) {
      for (size_t i = 0; i < t->page_->control_count; ++i)
        if (UiOnPageCommand(t->ctx_, t->page_, &t->controls_[i], wparam, lparam)) return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  static inline thread_local UiControlsTest* t_routed = nullptr;

  // A resource library of `strings` for the context.
  void UseStrings(const std::map<uint32_t, std::u16string>& strings) {
    platform::res::ResourceWriter writer;
    for (const auto& [id, text] : strings) ASSERT_TRUE(writer.AddString(id, 0, text));
    std::optional<std::vector<uint8_t>> bytes = writer.Build();
    ASSERT_TRUE(bytes.has_value());
    HMODULE module = platform::LoadResourceLibraryFromBytes(std::move(*bytes));
    ASSERT_NE(module, nullptr);
    ctx_->resource_library = module;
  }

  std::u16string Text(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
  }

  // Takes the waiting messages of `window` (any window: null) out of the
  // queue and answers how many were `message`; a window's paint is
  // validated once taken, so an invalid window gives one WM_PAINT.
  int Taken(HWND window, UINT message) {
    MSG msg{};
    int n = 0;
    for (int i = 0; i < 256 && PeekMessageW(&msg, window, 0, 0, PM_REMOVE); ++i) {
      n += msg.message == message ? 1 : 0;
      if (msg.message == WM_PAINT && msg.hwnd != nullptr) ValidateRect(msg.hwnd, nullptr);
    }
    return n;
  }

  uint64_t Value(uint32_t id) { return StgGetOptionCode(ctx_, id); }

  StgDialogDef* page_ = nullptr;
  StgDialogDef saved_page_{};
  std::array<StgControlDef, kMaxControls> controls_{};
  UiStateBlock* block_ = nullptr;
};

}  // namespace ui_testing

#endif  // TESTS_UI64_SHELL_UI_CONTROLS_FIXTURE_H_
