// A context of the demo printer with its English resource library, for the
// tests of the feature dialogs' rows: its pages and controls by id, and
// the page windows forgotten before the context goes.
#ifndef TESTS_UI64_DIALOGS_DLG_FIXTURE_H_
#define TESTS_UI64_DIALOGS_DLG_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/system/module.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_page_engine.h"

namespace dlg_testing {

class DlgRowTest : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    std::filesystem::create_directories(root_.Host("c/drivers"));
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"),
                               std::filesystem::copy_options::overwrite_existing);
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
    ASSERT_NE(UiEnsureStateBlock(ctx_), nullptr);
  }
  void TearDown() override {
    ForgetPageWindows();
    platform::user::DestroyThreadWindows();
    platform::user::ResetThreadQueue();
    if (sheet_class_ != nullptr) UnregisterClassW(sheet_class_, nullptr);
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  void ForgetPageWindows() {
    for (size_t i = 0; ctx_ != nullptr && i < ctx_->tables.dialogs.count; ++i)
      const_cast<StgDialogDef&>(ctx_->tables.dialogs.rows[i]).window = nullptr;
  }
  // A stand-in sheet of class `name` that holds the pages (child windows).
  void MakeSheet(const WCHAR* name, WNDPROC proc, int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
    sheet_class_ = name;
    sheet_ = CreateWindowExW(0, name, u"Sheet", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(sheet_, nullptr);
  }
  // Opens a page from its template through the page engine, as the sheet
  // does; its window.
  HWND OpenPage(uint16_t id) {
    ctx_->dialog_id = id;
    HWND page = CreateDialogParamW(ctx_->resource_library, MAKEINTRESOURCEW(id), sheet_,
                                   UiPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
    Pump();
    return page;
  }
  static void Pump() {
    MSG msg{};
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
      DispatchMessageW(&msg);
  }
  StgDialogDef* Page(uint16_t id) {
    return const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, id));
  }
  StgControlDef* Control(uint16_t page, uint16_t id) {
    return const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, Page(page), id));
  }
  // Every control of `ids` is in page `page`'s table and in its template.
  void ExpectControlsOnPage(uint16_t page, const std::vector<uint16_t>& ids) {
    HWND window = CreateDialogParamW(
        ctx_->resource_library, MAKEINTRESOURCEW(page), sheet_,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(window, nullptr);
    for (uint16_t id : ids) {
      SCOPED_TRACE(id);
      EXPECT_NE(Control(page, id), nullptr);
      EXPECT_NE(GetDlgItem(window, id), nullptr);
    }
    DestroyWindow(window);
  }
  // A control's WM_COMMAND word.
  static WPARAM Command(uint16_t id, uint16_t code) {
    return static_cast<WPARAM>(static_cast<uint32_t>(id) | (static_cast<uint32_t>(code) << 16));
  }

  StgContext* ctx_ = nullptr;
  HWND sheet_ = nullptr;
  const WCHAR* sheet_class_ = nullptr;
};

}  // namespace dlg_testing

#endif  // TESTS_UI64_DIALOGS_DLG_FIXTURE_H_
