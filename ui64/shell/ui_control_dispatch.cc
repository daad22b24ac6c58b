/*
 * Routes the events of a page's controls to handlers chosen by control type. A type's handlers sit
 * in a table row, and a missing row or handler answers 0, meaning not handled. Init, refresh and
 * the two page entry points run the control's hooks first, and the hooks' answer can keep the
 * row's handler from running. The page entry points also post a repaint to the page once something
 * handled the event. Two helpers at the end change a value directly, one by selecting a combo item
 * and one by stepping a setting through its options.
 */
#include "ui64/shell/ui_control_dispatch.h"

#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/typed_access.h"
#include "platform/user/control_types.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/shell/ui_control_types.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

// While set, these rows replace the built-in table for this thread alone.
thread_local const UiControlType* t_test_rows = nullptr;
thread_local size_t t_test_count = 0;

}  // namespace

namespace ui_test {
// Only the pointer is kept, so the rows must outlive their use; null brings back the built-in
// table.
void SetControlTypeRows(const UiControlType* rows, size_t count) {
  t_test_rows = rows;
  t_test_count = rows != nullptr ? count : 0;
}
}  // namespace ui_test

// The first row of the type wins. Test rows are not merged with the built-in ones, so a type they
// lack is not found.
const UiControlType* UiFindControlType(uint16_t type) {
  size_t count = 0;
  const UiControlType* rows = t_test_rows != nullptr ? t_test_rows : UiGetControlTypeRows(&count);
  if (t_test_rows != nullptr) count = t_test_count;
  for (size_t i = 0; rows != nullptr && i < count; ++i)
    if (rows[i].type == type) return &rows[i];
  return nullptr;
}

// Only a hook answer of exactly 1 skips the type's own setup, subclassing included; any other
// answer is dropped.
int UiInitControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (control == nullptr) return 0;
  if (UiRunControlHooks(ctx, page, control, WM_INITDIALOG, 0, 0) == 1) return 1;
  const UiControlType* row = UiFindControlType(control->type);
  if (row == nullptr) return 0;
  // The saved procedure marks a subclassed window: a second init of the
  // same window keeps the procedure the window had at first. A window that
  // runs the row's procedure already is never subclassed again: saved, that
  // procedure would pass every message on to itself, without end.
  if (row->window_proc != nullptr && control->saved_proc == nullptr && control->window != nullptr &&
      GetWindowLongPtrW(control->window, GWLP_WNDPROC) !=
          reinterpret_cast<LONG_PTR>(row->window_proc)) {
    const LONG_PTR previous = SetWindowLongPtrW(control->window, GWLP_WNDPROC,
                                                reinterpret_cast<LONG_PTR>(row->window_proc));
    // If the swap failed this stays null, so a later init tries again.
    control->saved_proc = reinterpret_cast<void*>(previous);
    SetWindowLongPtrW(control->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  }
  return row->init != nullptr ? row->init(ctx, page, control) : 0;
}

int UiRefreshControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (control == nullptr) return 0;
  if (UiRunControlHooks(ctx, page, control, WM_PAINT, 0, 0) == 1) return 1;
  const UiControlType* row = UiFindControlType(control->type);
  if (row == nullptr || row->refresh == nullptr) return 0;
  return row->refresh(ctx, page, control);
}

// Runs no hooks: UiOnPageCommand has already run them, and UiSelectComboItemByData goes without.
int UiDispatchControlCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                             WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) return 0;
  const UiControlType* row = UiFindControlType(control->type);
  if (row == nullptr || row->command == nullptr) return 0;
  return row->command(ctx, page, control, wparam, lparam);
}

int UiDispatchControlMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                             UINT message, WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) return 0;
  // The slider sees its clicks through its own window procedure.
  if (message == WM_LBUTTONDOWN && control->type == kUiTypeSlider) return 0;
  const UiControlType* row = UiFindControlType(control->type);
  if (row == nullptr || row->message == nullptr) return 0;
  return row->message(ctx, page, control, message, wparam, lparam);
}

int UiOnPageCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                    LPARAM lparam) {
  if (control == nullptr) return 0;
  int answer = UiRunControlHooks(ctx, page, control, WM_COMMAND, wparam, lparam);
  // Hooks see every command passed in, but the type's handler only one whose ID is this control's
  // own.
  if (answer == 0 && LOWORD(wparam) == control->control_id)
    answer = UiDispatchControlCommand(ctx, page, control, wparam, lparam);
  if (answer == 0) return 0;
  // Posted, so the repaint waits for the message loop. The window check matters because a post to
  // a null window goes to the thread's queue instead.
  if (page != nullptr && page->window != nullptr) PostMessageW(page->window, WM_PAINT, 0, 0);
  return 1;
}

int UiOnPageControlMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) return 0;
  if (message == WM_RBUTTONDOWN && control->control_id == kUiPresetIconList) return 0;
  // A hidden control gets neither hooks nor handler.
  if ((control->state & kStgControlShownMask) == kStgControlHidden) return 0;
  int answer = UiRunControlHooks(ctx, page, control, message, wparam, lparam);
  if (answer == 0) answer = UiDispatchControlMessage(ctx, page, control, message, wparam, lparam);
  if (answer == 0) return 0;
  // These messages arise during drawing; a repaint posted for each could keep the page painting
  // without end.
  const bool quiet =
      message == WM_DRAWITEM || message == WM_CTLCOLORLISTBOX || message == WM_CTLCOLORSCROLLBAR;
  if (!quiet && page != nullptr && page->window != nullptr)
    PostMessageW(page->window, WM_PAINT, 0, 0);
  return 1;
}

// Answers the command handler's result on a match, else the item count, so a nonzero answer alone
// does not prove a selection.
LRESULT UiSelectComboItemByData(StgContext* ctx, StgDialogDef* page, uint32_t control_id,
                                LPARAM data) {
  if (ctx == nullptr || page == nullptr) return 0;
  auto* control = const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, control_id));
  if (control == nullptr) return 0;
  const LRESULT count = SendMessageW(control->window, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) != data) continue;
    SendMessageW(control->window, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the handler is called by hand. The ID word is 0,
    // which this direct call does not check.
    return UiDispatchControlCommand(ctx, page, control,
                                    static_cast<WPARAM>(MAKELPARAM(0, CBN_SELCHANGE)), 0);
  }
  return count;
}

// Moves the bound setting to the next usable option, wrapping at the end. With options 1, 2, 3 and
// 2 disabled, 1 goes to 3 and 3 goes back to 1. A current value missing from the list changes
// nothing.
int UiStepToNextValue(StgContext* ctx, StgDialogDef*, StgControlDef* control, UINT, WPARAM,
                      LPARAM) {
  if (ctx == nullptr || control == nullptr || control->bound_node == nullptr) return 0;
  const DscNode* node = control->bound_node;
  const std::optional<DscNode> record = UiLoadRecord<DscNode>(ctx, node);
  if (!record) return 0;
  const uint64_t current = StgReadOptionCode(ctx, control->bound_item);
  const void* head = DscRefAddress(record->options);
  auto id_of = [&](const void* at) { return UiGetNodeOptionId(ctx, node, at, nullptr); };
  const void* at_current =
      UiWalkList<DscOption>(ctx, head, "option list",
                            [&](const DscOption&, const void* at) { return id_of(at) == current; });
  if (at_current == nullptr) return 0;
  auto usable = [&](const DscOption&, const void* at) {
    const uint32_t id = id_of(at);
    return id != 0 && DscIsOptionDisabled(node, id, ctx) == 0;
  };
  const DscOption after = DscLoad<DscOption>(at_current);
  const void* next = UiWalkList<DscOption>(ctx, DscRefAddress(after.next), "option list", usable);
  // The second walk starts at the head and includes the current option, so a sole usable option is
  // written again.
  if (next == nullptr) next = UiWalkList<DscOption>(ctx, head, "option list", usable);
  if (next == nullptr) return 0;
  return StgWriteOptionCode(ctx, control->bound_item, id_of(next)) ? 1 : 0;
}
