// The page engine: one refresh of the basic page (1002) after a change of
// the copy count, the page made from the demo driver's template and laid
// out once.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/module.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/support/demo_machine.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/shell/ui_page_engine.h"

namespace {

constexpr uint16_t kBasicPage = 1002;

StgContext* PageContext(HWND* page) {
  // The window lives outside the lambda because the setup yields two results, the context and the
  // page. The setup runs once, and later calls hand out the same pair.
  static HWND made_page = nullptr;
  static StgContext* ctx = []() -> StgContext* {
    std::string root;
    HANDLE printer = tavo_support::InstallDemoMachine("tavo-bench-page", u"Office", &root);
    if (printer == nullptr ||
        !UiDllEntry(reinterpret_cast<HINSTANCE>(0x7a00), DLL_PROCESS_ATTACH, nullptr))
      return nullptr;
    // The paint provider has to be in place before the windows are made and their messages
    // dispatched below.
    platform::gdi::InstallPaintProvider();
    StgContext* made = UiCreateSettingsContext(printer, printer, 0, kStgModeUi, nullptr, nullptr);
    std::ifstream in(TAVO_RES_US, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (made == nullptr || bytes.empty()) return nullptr;
    // The context's own library is freed before its handle is overwritten, since nothing else here
    // would release it. The page template is then found in the bytes read from TAVO_RES_US.
    if (made->resource_library != nullptr) FreeLibrary(made->resource_library);
    made->resource_library = platform::LoadResourceLibraryFromBytes(std::move(bytes));
    if (made->resource_library == nullptr) return nullptr;
    // The page number is set before the dialog is created, because creation already passes this
    // context to UiPageDialogProc.
    made->dialog_id = kBasicPage;
    // Pages are children: a plain frame stands for the sheet.
    HWND frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                 nullptr, nullptr, nullptr);
    made_page = CreateDialogParamW(made->resource_library, MAKEINTRESOURCEW(kBasicPage), frame,
                                   UiPageDialogProc, reinterpret_cast<LPARAM>(made));
    // Messages left over from creating the windows are handled here, so their cost does not fall
    // into the first timed pass.
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // A context is returned only together with a page window, so one null check covers both for
    // the caller.
    return made_page != nullptr ? made : nullptr;
  }();
  *page = made_page;
  return ctx;
}

void BM_RefreshBasicPageAfterAChange(benchmark::State& state) {
  HWND window = nullptr;
  StgContext* ctx = PageContext(&window);
  if (ctx == nullptr) return state.SkipWithError("no page");
  StgDialogDef* page = UiFindPageByHwnd(ctx, window);
  uint64_t copies = 1;
  for (auto _ : state) {
    // The count runs 2, 3, up to 9, then 1 and 2 again: with copies at 8 the value is 9, with
    // copies at 9 it is 1. Two passes in a row thus differ, and each refresh has a real change to
    // show.
    StgSetValue(ctx, kStgIdCopies, 1 + (copies++ % 9));
    UiRefreshPage(ctx, page, 0);
  }
}
BENCHMARK(BM_RefreshBasicPageAfterAChange)->Unit(benchmark::kMicrosecond);

}  // namespace
