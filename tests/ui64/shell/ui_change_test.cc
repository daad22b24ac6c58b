// The change road: the acceptance rule over buttons, icons and answers,
// the rollback with event 42 and the hook note, the deferred message of a
// numeric edit, the post-change kinds, dependent dialogs under the
// conflict guard and the preset step.
#include "ui64/shell/ui_change.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dsc/image.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "tests/ui64/shell/ui_shell_fixture.h"
#include "tests/ui64/ui_box_answers.h"
#include "ui64/core/ui_post_change.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {

using ui_testing::kHdd;
using ui_testing::kLct1;
using ui_testing::kMachineColor;
using ui_testing::kMultiTray;

constexpr uint16_t kDeviceNotExistKey = 281;  // TVX_DeviceNotExistMessage, OK and Cancel
constexpr char kNotInstalled[] =
    "msgbox \"Rules\" warning,okcancel \"The finisher is not installed.\" -> ";
constexpr uint16_t kStatusPage = 1020;

class UiChange : public ui_testing::UiShellTest {
 protected:
  void SetUp() override {
    UiShellTest::SetUp();
    if (HasFatalFailure()) return;
    page_ = {.id = 1001, .controls = &control_, .control_count = 1, .window = page_window_};
    control_ = {.key = DscLoad<DscNode>(Node(kLct1)).key,
                .control_id = 2501,
                .type = 0x15,
                .bound_node = Node(kLct1),
                .bound_item = StgFindEntry(&ctx_->tables, kLct1)};
  }
  // HDD off makes the LCT rule's OK/Cancel warning fire.
  void Conflict() {
    Set(kHdd, "TDMOUTPUTOPTIONTYPEHDD_OFF");
    Set(kLct1, "TDMSOURCEOPTIONTYPELCT1_OFF");
    Set(kMultiTray, "TDMSOURCEOPTIONTYPEMULTI_ON");
    record_ = {};
  }

  // Gives the page a window for its control, so a refresh of the page
  // paints it (and the fixture notes the page).
  void ShowControl() {
    ASSERT_NE(CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, page_window_,
                              reinterpret_cast<HMENU>(uintptr_t{2501}), nullptr, nullptr),
              nullptr);
  }
  // How often the calling page was refreshed since `record_` was cleared.
  long Refreshes() const {
    return std::count(record_.painted_pages.begin(), record_.painted_pages.end(), page_.id);
  }

  StgDialogDef page_;
  StgControlDef control_;
};

TEST_F(UiChange, AcceptanceRuleOverButtonsAndAnswers) {
  const uint64_t lct_on = Code("TDMSOURCEOPTIONTYPELCT1_ON");
  const uint64_t lct_off = Code("TDMSOURCEOPTIONTYPELCT1_OFF");
  struct Case {
    const char* what = "";
    uint16_t type = 0x15;
    int answer = 0;
    int refused = 0;
    uint64_t multi = 0;  // what the answer's cases left
    std::vector<std::string> boxes{};
  };
  const Case cases[] = {
      // OK and Cancel answered OK: the change stands, the OK answer's cases
      // run (the multi tray goes off).
      {.what = "OK of OK and Cancel",
       .answer = IDOK,
       .multi = Code("TDMSOURCEOPTIONTYPEMULTI_OFF"),
       .boxes = {std::string(kNotInstalled) + "ok"}},
      // Cancel refuses: the old value back, then the Cancel answer's cases.
      {.what = "Cancel",
       .answer = IDCANCEL,
       .refused = 1,
       .multi = Code("TDMSOURCEOPTIONTYPEMULTI_ON"),
       .boxes = {std::string(kNotInstalled) + "cancel"}},
      // A numeric edit's message comes later; its answer counts as OK.
      {.what = "numeric edit",
       .type = kUiTypeNumericEdit,
       .multi = Code("TDMSOURCEOPTIONTYPEMULTI_OFF"),
       .boxes = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Conflict();
    control_.type = c.type;
    platform::user::ResetThreadQueue();
    ui_testing::ScopedBoxAnswers boxes;
    if (c.answer != 0) boxes.answers = {c.answer};
    EXPECT_EQ(UiCommitControlValue(ctx_, &page_, &control_, lct_on), c.refused);
    EXPECT_EQ(boxes.lines(), c.boxes);
    EXPECT_EQ(StgGetOptionCode(ctx_, kMultiTray), c.multi);
    const bool event42 = std::find(record_.events.begin(), record_.events.end(),
                                   kUiEventChangeRefused) != record_.events.end();
    EXPECT_EQ(event42, c.refused == 1);
    const std::vector<std::pair<UINT, WPARAM>> note = {
        {kUiMsgRuleMessageShown, kDeviceNotExistKey}};
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const auto& e : record_.control_events)
      if (e.first == kUiMsgRuleMessageShown) seen.push_back(e);
    EXPECT_EQ(seen, (c.refused == 1 ? note : std::vector<std::pair<UINT, WPARAM>>()));
    if (c.type == kUiTypeNumericEdit) {
      // Posted with the key, not the entry: looked up and shown when handled.
      MSG msg{};
      ASSERT_TRUE(
          PeekMessageW(&msg, page_window_, kUiMsgRuleMessage, kUiMsgRuleMessage, PM_REMOVE));
      EXPECT_EQ(msg.wParam, 2501u);
      EXPECT_EQ(msg.lParam, kDeviceNotExistKey);
      boxes.answers = {IDOK};
      EXPECT_EQ(UiShowDeferredRuleMessage(ctx_, &page_, static_cast<uint32_t>(msg.wParam),
                                          static_cast<uint32_t>(msg.lParam)),
                IDOK);
      EXPECT_EQ(boxes.lines(), std::vector<std::string>{std::string(kNotInstalled) + "ok"});
      EXPECT_EQ(UiShowDeferredRuleMessage(ctx_, &page_, 2501, 9999), 0);
    }
  }
  // Without a conflict nothing is shown and nothing refused; written only
  // with write 1.
  Set(kHdd, "TDMOUTPUTOPTIONTYPEHDD_ON");
  Set(kMachineColor, "TDMMACHINETYPECOLOR_OFF");
  Set(kLct1, "TDMSOURCEOPTIONTYPELCT1_OFF");
  ui_testing::ScopedBoxAnswers boxes;
  control_.type = 0x15;
  EXPECT_EQ(UiOnControlValueChanged(ctx_, &page_, &control_, lct_on, 0), 0);
  EXPECT_EQ(StgGetOptionCode(ctx_, kLct1), lct_off);
  EXPECT_EQ(UiOnControlValueChanged(ctx_, &page_, &control_, lct_on, 1), 0);
  EXPECT_EQ(StgGetOptionCode(ctx_, kLct1), lct_on);
  EXPECT_TRUE(boxes.lines().empty());
  EXPECT_EQ(UiOnControlValueChanged(ctx_, nullptr, &control_, lct_on, 1), 0);
}

TEST_F(UiChange, AMessageWithoutItsTableRowRefusesTheChange) {
  Conflict();
  // The context's message table without the rows: the rule's message key
  // names nothing.
  const StgTableHeader<StgMessageDef> messages = ctx_->tables.messages;
  ctx_->tables.messages.count = 0;
  ui_testing::ScopedBoxAnswers boxes;
  boxes.answers = {IDOK};
  const uint64_t lct_off = Code("TDMSOURCEOPTIONTYPELCT1_OFF");
  const int refused =
      UiCommitControlValue(ctx_, &page_, &control_, Code("TDMSOURCEOPTIONTYPELCT1_ON"));
  ctx_->tables.messages = messages;
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(boxes.lines().empty());
  // The old value back; the Cancel-less answer 0 runs no answer entry.
  EXPECT_EQ(StgGetOptionCode(ctx_, kLct1), lct_off);
  const std::string debug = root_.ReadHostFile("debug.log");
  EXPECT_NE(debug.find("rule message 281 has no row"), std::string::npos) << debug;
}

TEST_F(UiChange, InformationOnlyMessagesNeverRollBack) {
  // HDD on with a colour machine: the second message, OK with the
  // information icon.
  Set(kHdd, "TDMOUTPUTOPTIONTYPEHDD_ON");
  Set(kMachineColor, "TDMMACHINETYPECOLOR_ON");
  Set(kLct1, "TDMSOURCEOPTIONTYPELCT1_OFF");
  ui_testing::ScopedBoxAnswers boxes;
  boxes.answers = {IDOK};
  const uint64_t lct_on = Code("TDMSOURCEOPTIONTYPELCT1_ON");
  EXPECT_EQ(UiCommitControlValue(ctx_, &page_, &control_, lct_on), 0);
  EXPECT_EQ(StgGetOptionCode(ctx_, kLct1), lct_on);
  ASSERT_EQ(boxes.lines().size(), 1u);
  EXPECT_NE(boxes.lines()[0].find("information,ok"), std::string::npos) << boxes.lines()[0];
}

TEST_F(UiChange, ApplyTimeCheckLeavesTheChangeMarks) {
  Set(kHdd, "TDMOUTPUTOPTIONTYPEHDD_ON");
  ClearMarks();
  Mark(kHdd, 1);
  std::vector<uint64_t> before;
  for (size_t i = 0; i < ctx_->tables.items.count; ++i)
    before.push_back(ctx_->tables.items.rows[i].state);
  UiEnsureStateBlock(ctx_)->in_apply = 1;
  EXPECT_EQ(UiOnControlValueChanged(ctx_, &page_, &control_, 0, 0), 0);
  std::vector<uint64_t> after;
  for (size_t i = 0; i < ctx_->tables.items.count; ++i)
    after.push_back(ctx_->tables.items.rows[i].state);
  EXPECT_EQ(after, before);
}

TEST_F(UiChange, PostChangeKinds) {
  struct Case {
    int32_t kind = 0;
    uint32_t pending = 0;
    std::vector<uint16_t> commands{};
  };
  const Case cases[] = {
      {.kind = 2, .pending = kUiDerivedUpdateFlag},
      {.kind = 0x10002, .pending = kUiDerivedUpdateFlag},  // the low 16 bits count
      {.kind = 0, .commands = {0}},
      {.kind = 105, .commands = {105}},
      {.kind = 1},
      {.kind = 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    StgAddPendingFlags(ctx_, 0);
    record_ = {};
    UiRunPostChangeAction(ctx_, c.kind);
    EXPECT_EQ(StgGetPendingFlags(ctx_) & kUiDerivedUpdateFlag, c.pending);
    EXPECT_EQ(record_.commands, c.commands);
  }
  UiRunPostChangeAction(nullptr, 2);
}

TEST_F(UiChange, DependentDialogsOpenOnceUnderTheGuard) {
  ShowControl();
  Conflict();
  ui_testing::ScopedBoxAnswers boxes;
  // OK runs the answer's cases, which name the status page: it opens
  // modally (and, with no input, ends cancelled: the page is refreshed).
  boxes.answers = {IDOK};
  const DscNode* node = Node(kLct1);
  EXPECT_EQ(UiHandleSettingConflict(ctx_, &page_, node), IDOK);
  EXPECT_EQ(boxes.lines()[0], std::string(kNotInstalled) + "ok");
  EXPECT_EQ(Refreshes(), 1);
  UiStateBlock* block = UiGetStateBlock(ctx_);
  EXPECT_EQ(block->conflict_guard, 1u);
  EXPECT_EQ(block->conflict_node, node);

  // While the guard holds the node its dialog does not open again.
  record_ = {};
  EXPECT_EQ(UiOpenDependentDialog(ctx_, &page_, node, 0), 0);
  EXPECT_TRUE(record_.events.empty());

  // The dialog's end clears the guard; the node's actions name the status
  // page again, after event 47 and the post-change command.
  UiClearConflictDialogGuard(ctx_, WM_COMMAND, IDCLOSE, 0, 0);
  EXPECT_EQ(block->conflict_guard, 0u);
  EXPECT_EQ(UiOpenDependentDialog(ctx_, &page_, node, 0), 1);
  ASSERT_FALSE(record_.events.empty());
  EXPECT_EQ(record_.events[0], kUiEventDependentDialog);
  EXPECT_NE(std::find(record_.commands.begin(), record_.commands.end(), 0), record_.commands.end());
  EXPECT_EQ(UiOpenDependentDialog(nullptr, &page_, node, 0), 0);
  EXPECT_EQ(UiOpenDependentDialog(ctx_, &page_, nullptr, 0), 0);

  // No conflict: no box, 0.
  Set(kHdd, "TDMOUTPUTOPTIONTYPEHDD_ON");
  Set(kMachineColor, "TDMMACHINETYPECOLOR_OFF");
  boxes.Clear();
  EXPECT_EQ(UiHandleSettingConflict(ctx_, &page_, node), 0);
  EXPECT_EQ(UiHandleSettingConflict(ctx_, &page_, nullptr), 0);
  EXPECT_TRUE(boxes.lines().empty());
}

TEST_F(UiChange, GuardClearedByTheDialogsEndingMessages) {
  UiStateBlock* block = UiEnsureStateBlock(ctx_);
  NMHDR apply{.hwndFrom = nullptr, .idFrom = 0, .code = PSN_APPLY};
  NMHDR reset{.hwndFrom = nullptr, .idFrom = 0, .code = PSN_RESET};
  NMHDR active{.hwndFrom = nullptr, .idFrom = 0, .code = PSN_SETACTIVE};
  struct Case {
    const char* what = "";
    UINT message = 0;
    WPARAM wparam = 0;
    const NMHDR* notify = nullptr;
    int force = 0;
    bool clears = false;
  };
  const Case cases[] = {
      {.what = "OK", .message = WM_COMMAND, .wparam = IDOK, .clears = true},
      {.what = "Cancel", .message = WM_COMMAND, .wparam = IDCANCEL, .clears = true},
      {.what = "Yes", .message = WM_COMMAND, .wparam = IDYES, .clears = true},
      {.what = "No", .message = WM_COMMAND, .wparam = IDNO, .clears = true},
      {.what = "Close", .message = WM_COMMAND, .wparam = IDCLOSE, .clears = true},
      {.what = "Abort", .message = WM_COMMAND, .wparam = IDABORT},
      {.what = "applied", .message = WM_NOTIFY, .notify = &apply, .clears = true},
      {.what = "reset", .message = WM_NOTIFY, .notify = &reset, .clears = true},
      {.what = "activated", .message = WM_NOTIFY, .notify = &active},
      {.what = "forced", .message = WM_PAINT, .force = 1, .clears = true},
      {.what = "paint", .message = WM_PAINT},
  };
  int node = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    block->conflict_guard = 1;
    block->conflict_node = &node;
    UiClearConflictDialogGuard(ctx_, c.message, c.wparam, reinterpret_cast<LPARAM>(c.notify),
                               c.force);
    EXPECT_EQ(block->conflict_guard == 0, c.clears);
    EXPECT_EQ(block->conflict_node == nullptr, c.clears);
  }
  UiClearConflictDialogGuard(nullptr, WM_COMMAND, IDOK, 0, 1);
}

TEST_F(UiChange, PresetStepAppliesOnlyAnExistingPresetAndClearsForNone) {
  ShowControl();
  // A page with the preset list; a change without conflict whose dependent
  // step (event 47, as a page module answers it) switches the preset.
  HWND list =
      CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, page_window_,
                      reinterpret_cast<HMENU>(kUiPresetListId), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"PresetList0"));
  Set(kHdd, "TDMOUTPUTOPTIONTYPEHDD_ON");
  Set(kMachineColor, "TDMMACHINETYPECOLOR_OFF");
  const StgItemRow* name = StgFindEntry(&ctx_->tables, kStgIdPresetName);
  // Checked against a node whose rule has neither message nor actions.
  StgControlDef quiet = control_;
  quiet.bound_node = Node(kMachineColor);
  const uint64_t lct_on = Code("TDMSOURCEOPTIONTYPELCT1_ON");
  struct Case {
    const char* what = "";
    uint64_t switched_to = 0;
  };
  // The printer has no presets: index 3 is applied nowhere (applying it
  // would empty the preset's name); none clears the selection.
  const Case cases[] = {
      {.what = "a preset the printer lacks", .switched_to = kUiPresetCodeBase + 3},
      {.what = "none", .switched_to = kUiPresetCodeNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgSetOptionCode(ctx_, kStgIdPresetNo, kUiPresetCodeBase);
    StgSetStringValue(ctx_, name, u"Mine");
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    Set(kLct1, "TDMSOURCEOPTIONTYPELCT1_OFF");
    record_.painted_pages.clear();
    record_.on_event = [&](StgContext* ctx, uint32_t event) {
      if (event == kUiEventDependentDialog) StgSetOptionCode(ctx, kStgIdPresetNo, c.switched_to);
    };
    EXPECT_EQ(UiCommitControlValue(ctx_, &page_, &quiet, lct_on), 0);
    record_.on_event = nullptr;
    WCHAR text[64] = {};
    StgGetStringValue(ctx_, name, text, 64);
    EXPECT_EQ(Utf16ToUtf8(text), "Mine");
    EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdPresetNo), c.switched_to);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(Refreshes(), 1);
  }
}

TEST_F(UiChange, EveryRuleMessageHasItsTextInBothLibraries) {
  for (const char* library : {TAVO_RES_US, TAVO_RES_JP}) {
    SCOPED_TRACE(library);
    const std::string name = std::filesystem::path(library).filename().string();
    std::filesystem::copy_file(library, root_.Host("c/drivers/" + name),
                               std::filesystem::copy_options::overwrite_existing);
    HMODULE module = LoadLibraryW(Utf8ToUtf16("C:\\drivers\\" + name).c_str());
    ASSERT_NE(module, nullptr);
    for (size_t i = 0; i < StgGetMessageCount(&ctx_->tables); ++i) {
      const StgMessageDef* row = StgGetMessageRow(&ctx_->tables, i);
      SCOPED_TRACE(row->name);
      WCHAR text[kStgScratchChars] = {};
      EXPECT_GT(LoadStringW(module, row->string_id, text, static_cast<int>(kStgScratchChars)), 0);
    }
    FreeLibrary(module);
  }
}

}  // namespace
