// The page pre-hook on pages made from templates, with the demo printer's
// English strings.
#include "ui64/core/ui_page_hook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/env/resource_strings.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "platform/user/dialog.h"
#include "platform/user/resource_source.h"
#include "platform/user/window.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

// The templates carry their own texts ("choice", "first", "second"), so a test can tell a control
// the hook wrote to from one it left alone.
constexpr char kPages[] = R"(DIALOG 1003 200 100 "Edit"
CONTROL 2088 STATIC "choice" 4 4 80 10
CONTROL 2407 BUTTON "overlay" 4 20 80 14
END
DIALOG 1011 200 100 "Options"
CONTROL 2173 STATIC "first" 4 4 80 10
CONTROL 2175 STATIC "second" 4 20 80 10
END
)";

// The Windows resource type number of dialog templates, RT_DIALOG.
constexpr uint32_t kDialogType = 5;

// Travels to PageProc as the dialog's init parameter. The first three fields go in as arguments
// for the hook, and the answer and the texts come back. The answer starts at -1, so a page whose
// hook was not reached cannot pass for one that answered 0.
struct PageRun {
  StgContext* ctx;
  UINT message;
  const StgControlDef* control;
  int answer;
  std::map<int, std::u16string> texts;
};

// Runs the whole check inside WM_INITDIALOG: call the hook, read the texts, end the dialog. The
// modal call therefore returns without any input.
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM lparam) {
  if (message != WM_INITDIALOG) return FALSE;
  PageRun* run = reinterpret_cast<PageRun*>(lparam);
  // The hook gets the message stored in the run, not the one that arrived, so a test can present
  // another message while the page is really being initialised.
  run->answer = UiPageInitPreHook(run->ctx, page, run->control, run->message, 0, 0);
  for (int id : {2088, 2173, 2175}) {
    WCHAR text[64] = {};
    // A text length of 0 can mean an empty control or none at all. The second test keeps an
    // existing empty control in the map. A missing one gets no entry, and reading it with at()
    // would throw.
    if (GetDlgItemTextW(page, id, text, 64) > 0 || GetDlgItem(page, id) != nullptr)
      run->texts[id] = text;
  }
  EndDialog(page, IDOK);
  return TRUE;
}

class UiPageHook : public ui_testing::UiPrinterTest {
 protected:
  // Two sources are prepared: the templates compiled from kPages go into file_, and the strings
  // come from the resource library attached to the context.
  void SetUp() override {
    UiPrinterTest::SetUp();
    platform::res::ResourceWriter writer;
    std::string error;
    ASSERT_TRUE(platform::user::CompileResourceSource(kPages, "pages.txt", &writer, &error))
        << error;
    auto bytes = writer.Build();
    ASSERT_TRUE(bytes);
    std::string why;
    file_ = platform::res::ResourceFile::Parse(std::move(*bytes), &why);
    ASSERT_TRUE(file_) << why;
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    std::filesystem::create_directories(root_.Host("c/drivers"));
    // The folder has to exist before the copy, and the copy before LoadLibraryW, which sees the
    // same file under its C: path.
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
  }
  // The context goes first, then windows left on this thread by a failed test, and the base
  // fixture last, since the printer belongs to it.
  void TearDown() override {
    UiDestroyContext(ctx_, kStgReleaseFreeNow);
    platform::user::DestroyThreadWindows();
    UiPrinterTest::TearDown();
  }

  // Opens page `id` with the hook called at its WM_INITDIALOG as `message`.
  PageRun Open(int id, UINT message = WM_INITDIALOG, const StgControlDef* control = nullptr,
               bool with_context = true) {
    PageRun run{with_context ? ctx_ : nullptr, message, control, -1, {}};
    const platform::res::ResourceEntry* entry =
        file_->FindBest(kDialogType, static_cast<uint32_t>(id), 0);
    EXPECT_NE(entry, nullptr);
    // EXPECT_NE only records the failure. A function that returns a value cannot use ASSERT, so it
    // has to leave by hand before the entry is dereferenced.
    if (entry == nullptr) return run;
    // IDOK is the value PageProc passes to EndDialog, so this also proves that the procedure ran
    // to its end.
    EXPECT_EQ(platform::user::DialogBoxFromPayload(file_->Payload(*entry), id, nullptr, PageProc,
                                                   reinterpret_cast<LPARAM>(&run)),
              IDOK);
    return run;
  }

  std::u16string String(uint32_t id) {
    // The zeroed buffer leaves an empty text if nothing is written to it.
    WCHAR text[1025] = {};
    EnvLoadString(ctx_, id, text, 1025, FALSE);
    return text;
  }

  // Gives the context's page 1011 the two feed labels its table lacks.
  void AddFeedLabels() {
    auto* page = const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, kUiPageDialogOption));
    ASSERT_NE(page, nullptr);
    const size_t n = page->control_count;
    // The control array cannot grow in place, so a larger one replaces it. It comes from
    // StgAllocZero because StgFreeMem releases these arrays. The old array is freed only after its
    // entries are copied, and pointers to its controls are stale from then on.
    auto* controls = static_cast<StgControlDef*>(StgAllocZero(sizeof(StgControlDef) * (n + 2)));
    ASSERT_NE(controls, nullptr);
    std::copy(page->controls, page->controls + n, controls);
    controls[n] = {555, kUiOptionFeedFirst, 0};
    controls[n + 1] = {557, kUiOptionFeedSecond, 0};
    StgFreeMem(const_cast<StgControlDef*>(page->controls));
    page->controls = controls;
    page->control_count = static_cast<uint16_t>(n + 2);
  }

  // The page's table without the two radios.
  void RemoveFeedLabels() {
    auto* page = const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, kUiPageDialogOption));
    ASSERT_NE(page, nullptr);
    const size_t n = page->control_count;
    // Sized for the old count, which is enough whatever is dropped. The kept entries move together
    // at the front, and control_count must then be set to their number, or the zeroed tail would
    // count as controls.
    auto* controls = static_cast<StgControlDef*>(StgAllocZero(sizeof(StgControlDef) * n));
    ASSERT_NE(controls, nullptr);
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
      if (page->controls[i].control_id != kUiOptionFeedFirst &&
          page->controls[i].control_id != kUiOptionFeedSecond)
        controls[kept++] = page->controls[i];
    StgFreeMem(const_cast<StgControlDef*>(page->controls));
    page->controls = controls;
    page->control_count = static_cast<uint16_t>(kept);
  }

  std::optional<platform::res::ResourceFile> file_;
  StgContext* ctx_ = nullptr;
};

TEST_F(UiPageHook, EditPageGetsTheStampChoiceText) {
  // An empty string here would make the comparison below pass for a control that had merely been
  // blanked.
  ASSERT_FALSE(String(kUiEditTextString).empty());
  const PageRun run = Open(kUiPageEdit);
  EXPECT_EQ(run.answer, 0);
  EXPECT_EQ(run.texts.at(kUiEditTextControl), String(kUiEditTextString));
}

// Swapped while the machine's feed type is 0.
TEST_F(UiPageHook, OptionPageLabelsFollowTheFeedType) {
  AddFeedLabels();
  const std::u16string first = String(kUiFeedFirstString);
  const std::u16string second = String(kUiFeedSecondString);
  // With two equal strings a swap could not be seen.
  ASSERT_NE(first, second);
  struct Case {
    uint64_t feed;
    std::u16string at_2173, at_2175;
  };
  // Feed type 0 puts the second string at 2173 and the first at 2175, and type 1 gives the plain
  // order. Both passes use one context, so the setting must be read anew each time the page opens.
  for (const Case& c : {Case{0, second, first}, Case{1, first, second}}) {
    SCOPED_TRACE(c.feed);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdMachineTypeFeed, c.feed));
    const PageRun run = Open(kUiPageDialogOption);
    EXPECT_EQ(run.answer, 0);
    EXPECT_EQ(run.texts.at(kUiOptionFeedFirst), c.at_2173);
    EXPECT_EQ(run.texts.at(kUiOptionFeedSecond), c.at_2175);
  }
}

// A page table that gives page 1011 neither label: the page keeps its
// template's texts.
TEST_F(UiPageHook, OptionPageWithoutTheLabelsInItsTableIsLeftAlone) {
  RemoveFeedLabels();
  const PageRun run = Open(kUiPageDialogOption);
  EXPECT_EQ(run.answer, 0);
  EXPECT_EQ(run.texts.at(kUiOptionFeedFirst), u"first");
  EXPECT_EQ(run.texts.at(kUiOptionFeedSecond), u"second");
}

TEST_F(UiPageHook, OtherCallsChangeNothingAndAnswerZero) {
  const StgDialogDef* edit = StgFindDialog(&ctx_->tables, kUiPageEdit);
  ASSERT_NE(edit, nullptr);
  const StgControlDef* control = StgFindControlById(&ctx_->tables, edit, kUiEditGateControl);
  ASSERT_NE(control, nullptr);
  struct Case {
    const char* name;
    UINT message;
    const StgControlDef* control;
    bool no_context;
  };
  // Each case changes one argument of the call that fills the text in the edit page test. The
  // template's "choice" must then survive, which shows that each condition alone keeps the hook
  // out.
  const Case cases[] = {
      {"another message", WM_COMMAND, nullptr, false},
      {"a control given", WM_INITDIALOG, control, false},
      {"no context (a document event)", WM_INITDIALOG, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageRun run = Open(kUiPageEdit, c.message, c.control, !c.no_context);
    EXPECT_EQ(run.answer, 0);
    EXPECT_EQ(run.texts.at(kUiEditTextControl), u"choice");
  }
  // A null page window is accepted too and answers 0.
  EXPECT_EQ(UiPageInitPreHook(ctx_, nullptr, nullptr, WM_INITDIALOG, 0, 0), 0);
}

}  // namespace
