// Binding and dispatch of controls: the hook chain's first word, the
// subclassing that happens once per window, the slots the rows name, the
// combo selection by item data and the cyclic step through a setting's
// options.
#include "ui64/shell/ui_control_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/user/control_types.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

// The code has to exist in the module's own table as well as in kRows, because
// FindsTheFirstRowOfACode looks it up again after the test rows are withdrawn.
constexpr uint16_t kType = 0x2B;
constexpr uint16_t kBareType = 0x01;  // a row without slots or procedure

// What the slots and the hook saw, and what they answer.
struct Log {
  // One line per call, in call order. WM_PAINT is 15, so a refresh that passes the hook leaves
  // "hook 15 0" followed by "refresh".
  std::vector<std::string> calls{};
  // Answer 1 takes the message away from the slots; the init cases show that 2 does not.
  int hook_answer = 0;
  UINT hook_message = 0;  // the message the hook answers; 0 any
  // Shared by the init, command and message slots. The refresh slot ignores it and returns 1.
  int slot_answer = 0;
};
// The slots are plain functions without a pointer to the fixture, so they find the log here. It is
// set late in SetUp and cleared first in TearDown: calls made while the context or the windows are
// built and destroyed leave no lines.
thread_local Log* g_log = nullptr;

void Note(const std::string& line) {
  if (g_log != nullptr) g_log->calls.push_back(line);
}

// A call without a control answers 0 and is not noted, so the expected call counts cover calls for
// a control only. The line is noted before the message filter, so a message the hook declines
// still shows up in the log.
int Hook(StgContext*, StgDialogDef*, StgControlDef* control, UINT message, WPARAM wparam, LPARAM,
         void*) {
  if (control == nullptr || g_log == nullptr) return 0;
  Note("hook " + std::to_string(message) + " " + std::to_string(wparam));
  if (g_log->hook_message != 0 && g_log->hook_message != message) return 0;
  return g_log->hook_answer;
}

int InitSlot(StgContext*, StgDialogDef*, StgControlDef*) {
  Note("init");
  return g_log != nullptr ? g_log->slot_answer : 0;
}
int RefreshSlot(StgContext*, StgDialogDef*, StgControlDef*) {
  Note("refresh");
  return 1;
}
// The noted wparam lets a test check what reaches the slot: the combo test expects 65536, which is
// CBN_SELCHANGE (1) in the high word and 0 in the low word.
int CommandSlot(StgContext*, StgDialogDef*, StgControlDef*, WPARAM wparam, LPARAM) {
  Note("command " + std::to_string(wparam));
  return g_log != nullptr ? g_log->slot_answer : 0;
}
int MessageSlot(StgContext*, StgDialogDef*, StgControlDef*, UINT message, WPARAM, LPARAM) {
  Note("message " + std::to_string(message));
  return g_log != nullptr ? g_log->slot_answer : 0;
}
// It passes everything to the default procedure and not to the saved one, so a combo box
// subclassed with it stops answering CB_ messages. ComboSelectionByItemData never calls
// UiInitControl and so keeps a working combo box.
LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// The order matters: the lookup test expects the address of row 1, so a row inserted before it
// breaks that test. Slots left out are null; the slider row, for example, has neither an init nor
// a command slot.
const UiControlType kRows[] = {
    {.type = kBareType},
    {.type = kType,
     .init = InitSlot,
     .refresh = RefreshSlot,
     .command = CommandSlot,
     .message = MessageSlot,
     .window_proc = SubclassProc},
    {.type = kUiTypeSlider, .message = MessageSlot},
    {.type = kType, .init = RefreshSlot},  // a later row of the same code is never used
};

// Gives each test a settings context, page 1001 with a real window and a combo box with id 2017.
// page_ is a record inside the context's tables, while control_ belongs to the fixture and is not
// the record the tables hold for 2017.
class UiControlDispatch : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    ui_testing::UiPrinterTest::SetUp();
    UseControlHook(Hook);
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    ui_test::SetControlTypeRows(kRows, std::size(kRows));
    g_log = &log_;
    // The tables are handed out as const; the cast is needed because the test writes its window
    // handle into the page record.
    page_ = const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, 1001));
    ASSERT_NE(page_, nullptr);
    page_->window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                    nullptr, nullptr);
    control_.control_id = 2017;
    control_.type = kType;
    // For a child window the menu argument carries the control id, so it has to agree with
    // control_id above.
    control_.window = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST,
                                      10, 10, 100, 80, page_->window,
                                      reinterpret_cast<HMENU>(uintptr_t{2017}), nullptr, nullptr);
    ASSERT_NE(control_.window, nullptr);
  }
  // The order counts. The log goes first so that messages sent during destruction are not noted,
  // and the page's handle is cleared while the context that owns the record still exists. The null
  // checks cover a SetUp that stopped at a failed assertion.
  void TearDown() override {
    g_log = nullptr;
    ui_test::SetControlTypeRows(nullptr, 0);
    if (page_ != nullptr) page_->window = nullptr;
    platform::user::DestroyThreadWindows();
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    ui_testing::UiPrinterTest::TearDown();
  }

  // Whether a WM_PAINT for the page waits in the queue (taken out).
  bool PaintPosted() {
    // The loop empties the queue of the page's paint messages, so a call before an action also
    // serves to discard older ones. One message with wParam 0 is enough for true.
    MSG msg{};
    bool found = false;
    while (PeekMessageW(&msg, page_->window, WM_PAINT, WM_PAINT, PM_REMOVE))
      found |= msg.message == WM_PAINT && msg.wParam == 0;
    return found;
  }

  Log log_;
  StgContext* ctx_ = nullptr;
  StgDialogDef* page_ = nullptr;
  StgControlDef control_{};
};

// Rows 1 and 3 carry the same code, so only comparing addresses shows which of them was found.
TEST_F(UiControlDispatch, FindsTheFirstRowOfACode) {
  EXPECT_EQ(UiFindControlType(kType), &kRows[1]);
  EXPECT_EQ(UiFindControlType(0x99), nullptr);
  ui_test::SetControlTypeRows(nullptr, 0);
  // The module's own table answers again.
  ASSERT_NE(UiFindControlType(kType), nullptr);
  // The address of the row in the module's table is not known here, so the code is compared
  // instead.
  EXPECT_EQ(UiFindControlType(kType)->type, kType);
  EXPECT_EQ(UiFindControlType(0x99), nullptr);
}

TEST_F(UiControlDispatch, InitSubclassesOnceAndLetsTheHookTakeOver) {
  // Read before the first init, as the baseline each case returns to and the value saved_proc must
  // hold after subclassing.
  const auto original = GetWindowLongPtrW(control_.window, GWLP_WNDPROC);
  // The defaults describe a control that nothing takes: result 0, window untouched. A case states
  // only where it differs.
  struct Case {
    const char* name = "";
    uint16_t type = kType;
    int hook_answer = 0;
    int slot_answer = 0;
    int result = 0;
    bool subclassed = false;
    std::vector<std::string> calls{};
  };
  // With hook answer 1 the init slot is not called and the window keeps its procedure. With hook
  // answer 2 the row is used: the window is subclassed and the slot's 7 comes back as the result.
  // An unknown code and an empty row both give 0, though the hook was asked first.
  const Case cases[] = {
      {.name = "hook takes it",
       .hook_answer = 1,
       .result = 1,
       .calls = {"hook " + std::to_string(WM_INITDIALOG) + " 0"}},
      {.name = "hook answers 2: not taken",
       .hook_answer = 2,
       .slot_answer = 7,
       .result = 7,
       .subclassed = true,
       .calls = {"hook " + std::to_string(WM_INITDIALOG) + " 0", "init"}},
      {.name = "unknown type",
       .type = 0x99,
       .calls = {"hook " + std::to_string(WM_INITDIALOG) + " 0"}},
      {.name = "row without slots",
       .type = kBareType,
       .calls = {"hook " + std::to_string(WM_INITDIALOG) + " 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three traces of subclassing are undone, or a case would inherit them: "unknown type"
    // would otherwise still find the SubclassProc left by the case before it.
    SetWindowLongPtrW(control_.window, GWLP_WNDPROC, original);
    SetWindowLongPtrW(control_.window, GWLP_USERDATA, 0);
    control_.saved_proc = nullptr;
    control_.type = c.type;
    log_ = Log{.hook_answer = c.hook_answer, .slot_answer = c.slot_answer};
    EXPECT_EQ(UiInitControl(ctx_, page_, &control_), c.result);
    EXPECT_EQ(log_.calls, c.calls);
    if (c.subclassed) {
      // Subclassing shows in three places: the window runs the row's procedure, the record keeps
      // the former one, and the window's user data points back to the record.
      EXPECT_EQ(GetWindowLongPtrW(control_.window, GWLP_WNDPROC),
                reinterpret_cast<LONG_PTR>(SubclassProc));
      EXPECT_EQ(reinterpret_cast<LONG_PTR>(control_.saved_proc), original);
      EXPECT_EQ(GetWindowLongPtrW(control_.window, GWLP_USERDATA),
                reinterpret_cast<LONG_PTR>(&control_));
    } else {
      EXPECT_EQ(GetWindowLongPtrW(control_.window, GWLP_WNDPROC), original);
      EXPECT_EQ(control_.saved_proc, nullptr);
    }
  }
  // A second init of the subclassed window reruns the slot only: the saved
  // procedure stays the window's first one.
  log_ = Log{.slot_answer = 3};
  // The last case left the type at kBareType, whose row has no init slot to return 3.
  control_.type = kType;
  EXPECT_EQ(UiInitControl(ctx_, page_, &control_), 3);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(control_.saved_proc), original);
  EXPECT_EQ(GetWindowLongPtrW(control_.window, GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(SubclassProc));
  // A window running the row's procedure whose saved one was forgotten is
  // not subclassed again: that would save the procedure as its own.
  control_.saved_proc = nullptr;
  EXPECT_EQ(UiInitControl(ctx_, page_, &control_), 3);
  EXPECT_EQ(control_.saved_proc, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(control_.window, GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(SubclassProc));
}

// The refresh slot runs only when the hook does not answer 1. The second half clears the log and
// lets the hook answer 0, which adds the "refresh" line after the same hook line.
TEST_F(UiControlDispatch, RefreshAsksTheHookWithPaintFirst) {
  log_ = Log{.hook_answer = 1};
  UiRefreshControl(ctx_, page_, &control_);
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"hook " + std::to_string(WM_PAINT) + " 0"}));
  log_ = Log{};
  UiRefreshControl(ctx_, page_, &control_);
  EXPECT_EQ(log_.calls,
            (std::vector<std::string>{"hook " + std::to_string(WM_PAINT) + " 0", "refresh"}));
}

TEST_F(UiControlDispatch, PageCommandsAndMessagesPostAPaintWhenHandled) {
  // The low word is the control id and the high word the notification: 2017 + 1 * 65536 = 67553.
  // The other one differs only in the id, 67554.
  const WPARAM own = static_cast<WPARAM>(MAKELPARAM(2017, CBN_SELCHANGE));
  const WPARAM other = static_cast<WPARAM>(MAKELPARAM(2018, CBN_SELCHANGE));
  // The call count tells how far the message got: 0 means not even the hook was asked, 1 the hook
  // alone, 2 the hook and then the slot.
  struct Case {
    const char* name = "";
    UINT message = WM_COMMAND;  // WM_COMMAND: UiOnPageCommand
    WPARAM wparam = 0;
    uint16_t control_id = 2017;
    uint16_t type = kType;
    uint16_t state = 0;
    int hook_answer = 0;
    int slot_answer = 0;
    int result = 0;
    bool paint = false;
    size_t calls = 0;  // hook and slot calls
  };
  // A handled message posts a paint, except for WM_DRAWITEM and WM_CTLCOLORLISTBOX, which return 1
  // without one. A command with id 2018 reaches the hook but not the slot of 2017. A hidden
  // control and a right click on the preset icons stop before the hook. State 2 shows that a
  // nonzero state alone does not mean hidden.
  const Case cases[] = {
      {.name = "command slot handles",
       .wparam = own,
       .slot_answer = 1,
       .result = 1,
       .paint = true,
       .calls = 2},
      {.name = "hook handles",
       .wparam = own,
       .hook_answer = 1,
       .result = 1,
       .paint = true,
       .calls = 1},
      {.name = "another control's command", .wparam = other, .slot_answer = 1, .calls = 1},
      {.name = "nobody handles", .wparam = own, .calls = 2},
      {.name = "message slot",
       .message = WM_CTLCOLOREDIT,
       .slot_answer = 1,
       .result = 1,
       .paint = true,
       .calls = 2},
      {.name = "owner drawing never repaints",
       .message = WM_DRAWITEM,
       .slot_answer = 1,
       .result = 1,
       .calls = 2},
      {.name = "list colour never repaints",
       .message = WM_CTLCOLORLISTBOX,
       .slot_answer = 1,
       .result = 1,
       .calls = 2},
      {.name = "hidden control",
       .message = WM_CTLCOLOREDIT,
       .state = kStgControlHidden,
       .slot_answer = 1},
      {.name = "shown state 2 is not hidden",
       .message = WM_CTLCOLOREDIT,
       .state = 2,
       .slot_answer = 1,
       .result = 1,
       .paint = true,
       .calls = 2},
      {.name = "right click on the preset icons",
       .message = WM_RBUTTONDOWN,
       .control_id = kUiPresetIconList,
       .slot_answer = 1},
      {.name = "slider click goes its own way",
       .message = WM_LBUTTONDOWN,
       .type = kUiTypeSlider,
       .slot_answer = 1,
       .calls = 1},
      {.name = "slider other message",
       .message = WM_LBUTTONUP,
       .type = kUiTypeSlider,
       .slot_answer = 1,
       .result = 1,
       .paint = true,
       .calls = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control_.control_id = c.control_id;
    control_.type = c.type;
    control_.state = c.state;
    log_ = Log{.hook_answer = c.hook_answer, .slot_answer = c.slot_answer};
    // Discards paints left by the previous case or by creating the windows, so the check below
    // sees only what this call posted.
    PaintPosted();
    const int result = c.message == WM_COMMAND
                           ? UiOnPageCommand(ctx_, page_, &control_, c.wparam, 0)
                           : UiOnPageControlMessage(ctx_, page_, &control_, c.message, c.wparam, 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(PaintPosted(), c.paint);
    EXPECT_EQ(log_.calls.size(), c.calls);
  }
}

TEST_F(UiControlDispatch, ComboSelectionByItemData) {
  control_.bound_item = nullptr;
  // The function under test gets only the page and the id and finds the record itself, so the
  // record in the tables needs the type and the window; setting them in control_ would have no
  // effect.
  auto* record = const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, page_, 2017));
  ASSERT_NE(record, nullptr);
  record->type = kType;
  record->window = control_.window;
  // The list is not sorted, so the position equals i and the items hold 100, 110 and 120.
  for (int i = 0; i < 3; ++i) {
    SendMessageW(control_.window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"item"));
    SendMessageW(control_.window, CB_SETITEMDATA, i, 100 + i * 10);
  }
  // Starting at item 0 makes the first case, which expects item 2, a real change.
  SendMessageW(control_.window, CB_SETCURSEL, 0, 0);
  struct Case {
    LPARAM data = 0;
    LRESULT result = 0;
    LRESULT selected = 0;
    std::vector<std::string> calls{};
  };
  // A hit returns the slot's answer: 120 is found at position 2, the slot gets 65536 and its 5
  // comes back. The cases depend on their order, since the miss expects the selection 1 left by
  // the case before it.
  const Case cases[] = {
      {.data = 120, .result = 5, .selected = 2, .calls = {"command 65536"}},
      {.data = 110, .result = 5, .selected = 1, .calls = {"command 65536"}},
      // No item holds it: the count, the selection kept, nothing dispatched.
      {.data = 999, .result = 3, .selected = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    log_ = Log{.slot_answer = 5};
    EXPECT_EQ(UiSelectComboItemByData(ctx_, page_, 2017, c.data), c.result);
    EXPECT_EQ(SendMessageW(control_.window, CB_GETCURSEL, 0, 0), c.selected);
    EXPECT_EQ(log_.calls, c.calls);
  }
  // An id without a control gives 0, distinct from the item count 3 that a miss in an existing
  // list returns.
  EXPECT_EQ(UiSelectComboItemByData(ctx_, page_, 4242, 100), 0);
  // The record lives in the context's tables and the window is about to be destroyed, so the
  // handle must not stay behind.
  record->window = nullptr;
}

// The step walks a real list setting of the demo description.
class UiStepToNext : public UiControlDispatch {
 protected:
  void SetUp() override {
    UiControlDispatch::SetUp();
    row_ = StgFindEntry(&ctx_->tables, kStgIdOrientation);
    ASSERT_NE(row_, nullptr);
    control_.bound_item = row_;
    // The node is looked up by the row's own key, so the item that holds the value and the node
    // that lists the options describe the same setting.
    control_.bound_node = DscFindNodeByKey(static_cast<uint32_t>(row_->key), ctx_);
    ASSERT_NE(control_.bound_node, nullptr);
    const DscNode node = DscLoad<DscNode>(control_.bound_node);
    // Collects the option ids in list order, the order the step is expected to follow. The
    // callback returns false to let the walk go on.
    UiWalkList<DscOption>(
        ctx_, DscRefAddress(node.options), "test", [&](const DscOption&, const void* at) {
          ids_.push_back(UiGetNodeOptionId(ctx_, control_.bound_node, at, nullptr));
          return false;
        });
    // With a single option a step would land on itself and the cyclic test would prove nothing.
    ASSERT_GE(ids_.size(), 2u);
  }
  const StgItemRow* row_ = nullptr;
  std::vector<uint32_t> ids_;
};

// Each round writes its own starting option, so it does not depend on the step before it. The
// modulo gives the wrap: with three options, a step from index 2 must arrive at index 0.
TEST_F(UiStepToNext, StepsCyclicallyAndWrapsToTheStart) {
  for (size_t i = 0; i < ids_.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(StgWriteOptionCode(ctx_, row_, ids_[i]));
    EXPECT_EQ(UiStepToNextValue(ctx_, nullptr, &control_, 0, 0, 0), 1);
    EXPECT_EQ(StgReadOptionCode(ctx_, row_), ids_[(i + 1) % ids_.size()]);
  }
}

// Without the duplex unit both two-sided options of dmDuplex are disabled:
// a step from one-sided finds nothing after it and, from the start, the
// current option again, which it writes anew.
TEST_F(UiStepToNext, AStepWithEveryOtherOptionDisabledRewritesTheCurrentOne) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdSourceOptionTypeDuplex, 0));
  // The cast is needed because the change bits of the row are cleared further down.
  auto* duplex = const_cast<StgItemRow*>(StgFindEntry(&ctx_->tables, kStgIdDuplex));
  ASSERT_NE(duplex, nullptr);
  // A copy, so the fixture's control stays bound to the orientation setting.
  StgControlDef control = control_;
  control.bound_item = duplex;
  control.bound_node = DscFindNodeByKey(static_cast<uint32_t>(duplex->key), ctx_);
  ASSERT_NE(control.bound_node, nullptr);
  std::vector<uint32_t> ids;
  std::vector<uint32_t> usable;
  const DscNode node = DscLoad<DscNode>(control.bound_node);
  UiWalkList<DscOption>(ctx_, DscRefAddress(node.options), "test",
                        [&](const DscOption&, const void* at) {
                          const uint32_t id = UiGetNodeOptionId(ctx_, control.bound_node, at, nullptr);
                          ids.push_back(id);
                          // Zero means the option can be used; the check needs the node, the id
                          // and the context, because the duplex unit switched off above decides
                          // the answer.
                          if (DscIsOptionDisabled(control.bound_node, id, ctx_) == 0)
                            usable.push_back(id);
                          return false;
                        });
  // These two checks establish the premise: three options, of which only the first can be chosen.
  // Without it the step below could move to another option.
  ASSERT_EQ(ids.size(), 3u);
  ASSERT_EQ(usable, std::vector<uint32_t>{ids[0]}) << "only one-sided stays usable";
  ASSERT_TRUE(StgWriteOptionCode(ctx_, duplex, ids[0]));
  // The write above may have marked the row as changed. With the bits cleared, only the step can
  // set them again, and that is the sole sign of a rewrite, because the value is ids[0] before and
  // after.
  duplex->state &= ~kStgChangeStateMask;
  EXPECT_EQ(UiStepToNextValue(ctx_, nullptr, &control, 0, 0, 0), 1);
  EXPECT_EQ(StgReadOptionCode(ctx_, duplex), ids[0]);
  EXPECT_NE(duplex->state & kStgChangeStateMask, 0u) << "written anew";
}

TEST_F(UiStepToNext, NothingWithoutNodeOrKnownCurrentValue) {
  StgControlDef unbound = control_;
  unbound.bound_node = nullptr;
  EXPECT_EQ(UiStepToNextValue(ctx_, nullptr, &unbound, 0, 0, 0), 0);
  // A stored code that is no option of the list: nothing is written.
  const uint64_t before = StgReadOptionCode(ctx_, row_);
  // The control keeps the orientation node but takes its current value from the copies setting.
  // 4321 is no option of the orientation list, so the step has no place to start from and returns
  // 0.
  StgControlDef stranger = control_;
  stranger.bound_item = StgFindEntry(&ctx_->tables, kStgIdCopies);
  StgWriteOptionCode(ctx_, stranger.bound_item, 4321);
  EXPECT_EQ(UiStepToNextValue(ctx_, nullptr, &stranger, 0, 0, 0), 0);
  EXPECT_EQ(StgReadOptionCode(ctx_, row_), before);
}

}  // namespace
