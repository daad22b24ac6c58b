// The sub-UI opener: modal sub-dialogs and nested sheets closed with OK or
// Cancel under one change of the settings, the outcome events, Apply in
// the calling sheet, the current page id put back, and the opens that
// fail: an unknown page, no resource library, a refused fourth change.
#include "ui64/shell/ui_sub_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/step_engine.h"
#include "platform/user/window.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/shell/ui_shell_fixture.h"
#include "tests/ui64/ui_box_answers.h"
#include "ui64/shell/ui_page_engine.h"

namespace {

using ui_testing::kHdd;

constexpr uint16_t kCallingPage = 1001;
constexpr uint16_t kSubDialog = 4004;
constexpr uint16_t kStatusPage = 1020;

int g_changed = 0;
LRESULT CALLBACK SheetFrame(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == PSM_CHANGED) ++g_changed;
  return DefWindowProcW(window, message, wparam, lparam);
}

class UiSubUi : public ui_testing::UiShellTest {
 protected:
  void SetUp() override {
    UiShellTest::SetUp();
    if (HasFatalFailure()) return;
    g_changed = 0;
    // The calling page, a child of a sheet frame that counts PSM_CHANGED.
    WNDCLASSW wc{};
    wc.lpfnWndProc = SheetFrame;
    wc.lpszClassName = u"TavoFrame";
    RegisterClassW(&wc);
    frame_ = CreateWindowExW(0, u"TavoFrame", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    calling_ = const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, kCallingPage));
    ASSERT_NE(calling_, nullptr);
    calling_->window = CreateWindowExW(0, u"TavoShellPage", u"", WS_CHILD | WS_VISIBLE, 0, 0, 300,
                                       200, frame_, nullptr, nullptr, nullptr);
    ASSERT_GT(calling_->control_count, 0u);
    // One control of the calling page has its window: a refresh of the
    // page paints it.
    ASSERT_NE(
        CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, calling_->window,
                        reinterpret_cast<HMENU>(uintptr_t{calling_->controls[0].control_id}),
                        nullptr, nullptr),
        nullptr);
    ctx_->dialog_id = kCallingPage;
  }
  void TearDown() override {
    if (calling_ != nullptr) calling_->window = nullptr;
    UnregisterClassW(u"TavoFrame", nullptr);
    UiShellTest::TearDown();
  }
  // Runs `open` under a script; `inside` sees the sub-UI once it is up.
  int Run(const std::string& script, const std::function<int()>& open,
          const std::function<void()>& inside = {}) {
    std::string error;
    auto s = platform::user::ReadScript(script, "s.txt", &error);
    EXPECT_TRUE(s.has_value()) << error;
    platform::user::StepEngine::Options o;
    o.out = [this](const std::string& line) { lines_.push_back(line); };
    o.resolve = [](int, const std::string&) -> std::optional<int> { return std::nullopt; };
    o.name_of = [](int) { return std::string("-"); };
    o.start = inside;
    platform::user::StepEngine engine(std::move(*s), o);
    const int result = open();
    EXPECT_TRUE(engine.Finish()) << engine.error();
    return result;
  }
  bool Sent(uint32_t event) const {
    return std::find(record_.events.begin(), record_.events.end(), event) != record_.events.end();
  }

  HWND frame_ = nullptr;
  StgDialogDef* calling_ = nullptr;
  std::vector<std::string> lines_;
};

TEST_F(UiSubUi, ModalDialogKeepsOrRollsBackItsChanges) {
  const uint64_t hdd_on = Code("TDMOUTPUTOPTIONTYPEHDD_ON");
  const uint64_t hdd_off = Code("TDMOUTPUTOPTIONTYPEHDD_OFF");
  struct Case {
    const char* what = "";
    uint16_t page = 0;
    const char* script = "";
    int result = 0;
    uint64_t hdd = 0;
    uint32_t event = 0;
    int apply = 0;       // PSM_CHANGED to the calling sheet
    long refreshed = 0;  // the calling page
  };
  const Case cases[] = {
      {.what = "OK",
       .page = kSubDialog,
       .script = "press ok\n",
       .result = IDOK,
       .hdd = hdd_off,
       .event = kUiEventSubUiAccepted,
       .apply = 1,
       .refreshed = 1},
      {.what = "Cancel",
       .page = kSubDialog,
       .script = "press cancel\n",
       .result = IDCANCEL,
       .hdd = hdd_on,
       .event = kUiEventSubUiCancelled},
      // A status page turns no Apply on, but the page is refreshed.
      {.what = "status page OK",
       .page = kStatusPage,
       .script = "press ok\n",
       .result = IDOK,
       .hdd = hdd_off,
       .event = kUiEventSubUiAccepted,
       .refreshed = 1},
  };
  // The sheet's first page has bound the table before a page opens a
  // sub-UI; the binding's own change is the sheet's.
  ASSERT_GE(UiBindPageTable(ctx_, calling_), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(kHdd, "TDMOUTPUTOPTIONTYPEHDD_ON");
    record_ = {};
    g_changed = 0;
    // An earlier OK does not count for this sub-UI.
    UiEnsureStateBlock(ctx_)->accepted = 1;
    uint64_t page_inside = 0;
    const uint32_t depth = StgGetChangeDepth(ctx_);
    const int result = Run(
        c.script, [&] { return UiOpenSubUi(ctx_, kUiOpenModal, c.page, calling_->window); },
        [&] {
          page_inside = ctx_->dialog_id;
          StgSetOptionCode(ctx_, kHdd, hdd_off);
        });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(page_inside, c.page);
    EXPECT_EQ(ctx_->dialog_id, kCallingPage);
    EXPECT_EQ(StgGetChangeDepth(ctx_), depth);
    EXPECT_EQ(StgGetOptionCode(ctx_, kHdd), c.hdd);
    EXPECT_TRUE(Sent(c.event));
    EXPECT_EQ(g_changed, c.apply);
    EXPECT_EQ(std::count(record_.painted_pages.begin(), record_.painted_pages.end(), kCallingPage),
              c.refreshed);
    const StgDialogDef* opened = StgFindDialog(&ctx_->tables, c.page);
    EXPECT_EQ(opened->run_flags & kStgPageModal, 0u);
  }
}

TEST_F(UiSubUi, NestedSheetsTakeTheirGroupsPages) {
  struct Case {
    const char* what = "";
    uint16_t mode = 0;
    uint16_t page = 0;
    std::vector<int> pages{};
    int start = 0;
    std::string caption{};
  };
  const Case cases[] = {
      // A page of kind 0x20 opens the sheet of the 0x20 pages even with
      // mode 4, at the requested page, captioned with string 5001.
      {.what = "nested group",
       .mode = kUiOpenModal,
       .page = 1038,
       .pages = {1021, 1038, 1029},
       .start = 1,
       .caption = "User quality settings"},
      {.what = "device group",
       .mode = kUiOpenDeviceSheet,
       .page = 1003,
       .pages = {1002, 1003, 4030, 1005},
       .start = 1,
       .caption = "Rules"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> seen;
    int current = -1;
    std::string caption;
    Run(
        "press cancel\n", [&] { return UiOpenSubUi(ctx_, c.mode, c.page, calling_->window); },
        [&] {
          HWND sheet = GetActiveWindow();
          const auto pages = platform::user::SheetPages(sheet);
          for (size_t i = 0; i < pages.size(); ++i)
            seen.push_back(platform::user::SheetPageTemplateId(sheet, static_cast<int>(i)));
          HWND shown = platform::user::SheetCurrentPage(sheet);
          for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i] == shown) current = static_cast<int>(i);
          WCHAR text[128] = {};
          GetWindowTextW(sheet, text, 128);
          caption = Utf16ToUtf8(text);
        });
    EXPECT_EQ(seen, c.pages);
    EXPECT_EQ(current, c.start);
    EXPECT_NE(caption.find(c.caption), std::string::npos) << caption;
    EXPECT_EQ(ctx_->dialog_id, kCallingPage);
  }
}

TEST_F(UiSubUi, OpensThatFailCountAsCancelled) {
  ui_testing::ScopedCallRecorder calls;
  // An unknown page: 0, nothing left open.
  const uint32_t depth = StgGetChangeDepth(ctx_);
  EXPECT_EQ(UiOpenSubUi(ctx_, kUiOpenModal, 777, calling_->window), 0);
  EXPECT_EQ(StgGetChangeDepth(ctx_), depth);
  EXPECT_EQ(ctx_->dialog_id, kCallingPage);

  // Three changes open already: no fourth, nothing opened, cancelled.
  for (int i = 0; i < 3; ++i) ASSERT_GE(StgBeginChange(ctx_), 0);
  record_ = {};
  UiEnsureStateBlock(ctx_)->accepted = 1;
  EXPECT_EQ(UiOpenSubUi(ctx_, kUiOpenModal, kSubDialog, calling_->window), IDCANCEL);
  EXPECT_TRUE(platform::user::ModalDialogs().empty());
  EXPECT_EQ(StgGetChangeDepth(ctx_), 3u);
  EXPECT_TRUE(Sent(kUiEventSubUiCancelled));
  EXPECT_FALSE(Sent(kUiEventSubUiAccepted));
  EXPECT_EQ(ctx_->dialog_id, kCallingPage);
  for (int i = 0; i < 3; ++i) StgEndChange(ctx_, 1);

  // A file dialog left without an answer ends with its cancel value:
  // rolled back as cancelled.
  record_ = {};
  {
    ui_testing::ScopedBoxAnswers no_input;
    EXPECT_EQ(UiOpenSubUi(ctx_, kUiOpenModal, 4001, calling_->window), 0);
  }
  EXPECT_TRUE(Sent(kUiEventSubUiCancelled));
  EXPECT_FALSE(Sent(kUiEventSubUiAccepted));
  EXPECT_EQ(ctx_->dialog_id, kCallingPage);

  // No resource library: -1, no change begun.
  FreeLibrary(ctx_->resource_library);
  ctx_->resource_library = nullptr;
  record_ = {};
  EXPECT_EQ(UiOpenSubUi(ctx_, kUiOpenModal, kSubDialog, calling_->window), -1);
  EXPECT_TRUE(record_.events.empty());
  EXPECT_EQ(UiOpenSubUi(nullptr, kUiOpenModal, kSubDialog, nullptr), -1);
}

}  // namespace
