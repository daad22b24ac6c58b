// The rules printer (ui_rules_fixture.h) with the demo resource library,
// a page window of its own, and recorders of what the change road tells
// the rest of the module: the setting groups' events and commands (row 0
// of the group table wrapped) and the page modules' control events.
#ifndef TESTS_UI64_SHELL_UI_SHELL_FIXTURE_H_
#define TESTS_UI64_SHELL_UI_SHELL_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "common/stg/group_handlers.h"
#include "platform/system/module.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/ui64/shell/ui_rules_fixture.h"
#include "ui64/shell/ui_setting_access.h"

namespace ui_testing {

struct ShellRecord {
  std::vector<uint32_t> events;
  std::vector<uint16_t> commands;
  std::vector<std::pair<UINT, WPARAM>> control_events;
  // The page of each control a refresh painted, in order.
  std::vector<uint32_t> painted_pages;
  // Runs on each event, as a page module acting on it would.
  std::function<void(StgContext*, uint32_t)> on_event;
};
inline ShellRecord* g_shell_record = nullptr;
inline StgGroupHandler g_shell_rows[kStgGroupHandlerCount];
inline StgGroupNotifyFn g_first_notify = nullptr;
inline StgGroupCommandFn g_first_command = nullptr;

inline int RecordGroupEvent(StgContext* ctx, uint32_t event, void* arg, void* data) {
  if (g_shell_record != nullptr) {
    g_shell_record->events.push_back(event);
    if (g_shell_record->on_event) g_shell_record->on_event(ctx, event);
  }
  return g_first_notify != nullptr ? g_first_notify(ctx, event, arg, data) : 0;
}
inline int RecordGroupCommand(StgContext* ctx, uint16_t code, void* data, size_t row) {
  if (g_shell_record != nullptr) g_shell_record->commands.push_back(code);
  return g_first_command != nullptr ? g_first_command(ctx, code, data, row) : 0;
}
inline int RecordControlEvent(StgContext*, StgDialogDef* page, StgControlDef*, UINT message,
                              WPARAM wparam, LPARAM, void*) {
  if (g_shell_record == nullptr) return 0;
  g_shell_record->control_events.emplace_back(message, wparam);
  if (message == WM_PAINT && page != nullptr) g_shell_record->painted_pages.push_back(page->id);
  return 0;
}

class UiShellTest : public UiRulesTest {
 protected:
  void SetUp() override {
    size_t count = 0;
    const StgGroupHandler* rows = StgGetGroupHandlerTable(&count);
    ASSERT_EQ(count, kStgGroupHandlerCount);
    for (size_t i = 0; i < count; ++i) g_shell_rows[i] = rows[i];
    g_first_notify = rows[0].notify;
    g_first_command = rows[0].command;
    g_shell_rows[0].notify = RecordGroupEvent;
    g_shell_rows[0].command = RecordGroupCommand;
    g_shell_rows[0].control_event = RecordControlEvent;
    stg_test::SetGroupHandlerTable(g_shell_rows, count);
    g_shell_record = &record_;
    UiRulesTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(root_.Host("c/drivers"));
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = u"TavoShellPage";
    RegisterClassW(&wc);
    page_window_ = CreateWindowExW(0, u"TavoShellPage", u"", WS_POPUP | WS_VISIBLE, 40, 30, 300,
                                   200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(page_window_, nullptr);
    record_ = {};
  }
  void TearDown() override {
    platform::user::DestroyThreadWindows();
    platform::user::ResetThreadQueue();
    UnregisterClassW(u"TavoShellPage", nullptr);
    UiRulesTest::TearDown();
    g_shell_record = nullptr;
    stg_test::SetGroupHandlerTable(nullptr, 0);
  }

  ShellRecord record_;
  HWND page_window_ = nullptr;
};

}  // namespace ui_testing

#endif  // TESTS_UI64_SHELL_UI_SHELL_FIXTURE_H_
