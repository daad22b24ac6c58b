/*
 * Runs the window procedures of the driver's pages, both in a property sheet and as dialogs of
 * their own. WM_INITDIALOG brings the context, which is kept in the window's user data; later
 * messages get context and page back from there. A message passes the control hooks first, then
 * its own case, and what is left goes to the page's controls. Start-up has two halves: the
 * controls are bound while the page is disabled, and a posted kUiMsgLayout later lays it out and
 * enables it. The state block carries the accepted, apply and layout flags between messages.
 */
#include "ui64/shell/ui_page_engine.h"

#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/module_ops.h"
#include "common/stg/snapshots.h"
#include "platform/base/wstr.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/debug_output.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/dlg_preset_list.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_control_types.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_hover_tip.h"
#include "ui64/shell/ui_item_attributes.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_page_parts.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

using ui_page::Control;
using ui_page::IsSystemAtLeast;
using ui_page::OnPageApply;
using ui_page::OnPageCommand;
using ui_page::RemoveTip;

namespace {

// Null until PageContext has stored the pointer, which covers messages sent before WM_INITDIALOG.
StgContext* ContextOf(HWND window) {
  return reinterpret_cast<StgContext*>(GetWindowLongPtrW(window, DWLP_USER));
}

// --- Hover tip ---------------------------------------------------------------------

bool OnMouse(StgContext* ctx, StgDialogDef* page, HWND window, UINT message, LPARAM lparam) {
  // The coordinates are signed, as the pointer may be left of or above the client area during
  // capture. They are turned into screen coordinates for UiFindControlAtPoint.
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ClientToScreen(window, &point);
  StgControlDef* control = nullptr;
  // A control that holds the capture gets the message even with the pointer outside it; the point
  // decides only when the capture window is not one of the page's controls.
  if (HWND capture = GetCapture(); capture != nullptr)
    control = const_cast<StgControlDef*>(StgFindControlByWindow(&ctx->tables, page, capture));
  if (control == nullptr) control = UiFindControlAtPoint(page, point.x, point.y);
  if (control != nullptr && UiOnPageControlMessage(ctx, page, control, message, 0, lparam))
    return true;
  if (message == WM_MOUSEMOVE) RemoveTip(ctx, window);
  return false;
}

// Owner-drawn items take the size the table gives their control; false
// when the table has no row for it.
bool MeasureItem(LPARAM lparam) {
  auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
  const StgOwnerDrawSize* row = item != nullptr ? StgFindOwnerDrawSize(item->CtlID) : nullptr;
  if (row == nullptr) return false;
  // A width or height of 0 or less in the table leaves the value already in the structure.
  if (row->width > 0) item->itemWidth = static_cast<UINT>(row->width);
  if (row->height > 0) item->itemHeight = static_cast<UINT>(row->height);
  return true;
}

// The context and page of a message. WM_INITDIALOG brings the context in
// lParam: it is kept as the dialog's user data, the page notes its window
// (the first one is the sheet's first page) and the table is bound. Null
// without a context.
StgContext* PageContext(HWND window, UINT message, LPARAM lparam, StgDialogDef** page) {
  *page = nullptr;
  if (message != WM_INITDIALOG) {
    StgContext* ctx = ContextOf(window);
    if (ctx != nullptr) *page = UiFindPageByHwnd(ctx, window);
    return ctx;
  }
  auto* ctx = reinterpret_cast<StgContext*>(lparam);
  // Stored even when null, so later messages of this window also find no context and go
  // unanswered.
  SetWindowLongPtrW(window, DWLP_USER, lparam);
  if (ctx == nullptr) return nullptr;
  *page =
      const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, static_cast<uint32_t>(ctx->dialog_id)));
  // Must be noted before the next message arrives, because pages are looked up by this handle.
  if (*page != nullptr) (*page)->window = window;
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  if (block != nullptr && block->first_page_id == 0 && *page != nullptr)
    block->first_page_id = (*page)->id;
  // Calling this again is harmless to the bindings: UiBindPageTable returns early once a control
  // of the first page has its description node.
  UiBindPageTable(ctx, nullptr);
  return ctx;
}

// WM_INITDIALOG: the page's controls bound to their windows, the page
// disabled until its deferred layout.
INT_PTR OnInitDialog(StgContext* ctx, StgDialogDef* page, HWND window, UiStateBlock* block) {
  if (page == nullptr) return 1;
  // Stays up until UiLayoutPage has placed the children; that call also enables the window again.
  block->layout_pending = 1;
  EnableWindow(window, FALSE);
  // Takes the question mark button off the title bar from system version 6 on.
  if (IsSystemAtLeast(6))
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      GetWindowLongPtrW(window, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
  if (GetWindowTextLengthW(window) == 0) SetWindowTextW(window, EnvGetPrinterName(ctx));
  UiBindPageTable(ctx, nullptr);
  InstRestoreHostWindowProcs(ctx, window);
  for (size_t i = 0; i < page->control_count; ++i) {
    StgControlDef* c = Control(page, i);
    // A control missing from the template is logged and keeps a null window. It still goes through
    // UiInitControl, and message forwarding passes it over.
    c->window = GetDlgItem(window, c->control_id);
    if (c->window == nullptr) {
      WCHAR line[96];
      WFormat(line, std::size(line), u"TAVOUI: page %u has no control %u\n", page->id,
              c->control_id);
      OutputDebugStringW(line);
    }
    // A window the page's own start already set up (a dependent dialog
    // opened there refreshes the page on closing) keeps the procedure it
    // saved; any other saved procedure was an earlier window's.
    if (c->window == nullptr ||
        GetWindowLongPtrW(c->window, GWLP_USERDATA) != reinterpret_cast<LONG_PTR>(c))
      c->saved_proc = nullptr;
    UiInitControl(ctx, page, c);
  }
  // Posted rather than called, so the layout runs after WM_INITDIALOG has returned.
  PostMessageW(window, kUiMsgLayout, 0, 0);
  return 1;
}

// WM_CONTEXTMENU: help for the control clicked (on the page itself, the
// control under the point unless it hides a function).
void OnContextMenu(StgContext* ctx, StgDialogDef* page, HWND window, WPARAM wparam, LPARAM lparam) {
  RemoveTip(ctx, window);
  HWND target = reinterpret_cast<HWND>(wparam);
  if (target != window) {
    UiShowControlHelp(window, target, WM_CONTEXTMENU);
    return;
  }
  // WM_CONTEXTMENU already carries screen coordinates, so there is no conversion here, unlike in
  // the mouse handling.
  StgControlDef* at = UiFindControlAtPoint(page, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
  if (at != nullptr && (at->attributes & kUiControlHiddenFunction) == 0)
    UiShowControlHelp(window, at->window, WM_CONTEXTMENU);
}

// WM_PAINT: a refresh when a setting changed or something is to be painted.
void OnPaint(StgContext* ctx, StgDialogDef* page, HWND window) {
  // CloseSubDialog clears the page's window, so a page that is closing is not refreshed.
  if (page == nullptr || page->window == nullptr) return;
  // This way out does not call BeginPaint. The procedure answers 0 for WM_PAINT, and the default
  // dialog handling then validates the region.
  if (UiAnySettingChanged(ctx)) {
    UiRefreshPage(ctx, page, 0);
    return;
  }
  PAINTSTRUCT paint{};
  BeginPaint(window, &paint);
  const RECT& r = paint.rcPaint;
  if (r.right > r.left && r.bottom > r.top) UiRefreshPage(ctx, page, 0);
  EndPaint(window, &paint);
}

// WM_NOTIFY of the sheet: help, Cancel, OK and the page becoming current.
// True when the notification is answered (its result set).
bool OnNotify(StgContext* ctx, StgDialogDef* page, HWND window, UiStateBlock* block,
              LPARAM lparam) {
  RemoveTip(ctx, window);
  const auto* header = reinterpret_cast<const NMHDR*>(lparam);
  const UINT code = header != nullptr ? header->code : 0;
  if (page != nullptr && code == PSN_HELP) {
    WinHelpW(window, InstGetHelpFilePath(ctx), HELP_CONTEXT, page->help_id);
  } else if (code == PSN_RESET) {
    block->accepted = 0;
  } else if (page != nullptr && code == PSN_APPLY) {
    // Up exactly while OnPageApply runs, so code called from there can tell an apply from an
    // ordinary change.
    block->in_apply = 1;
    const bool done = OnPageApply(ctx, page, window, block);
    block->in_apply = 0;
    return done;
  } else if (page != nullptr && code == PSN_SETACTIVE) {
    // Help, Cancel and activation return false, so after these steps the notification is still
    // offered to the page's controls.
    ctx->dialog_id = page->id;
    UiRefreshPage(ctx, page, 1);
  }
  return false;
}

// Control+Shift and a right double click on a control that hides a
// function tells the page modules. False for a double click without both
// keys: the controls have it.
bool OnHiddenFunctionClick(StgContext* ctx, StgDialogDef* page, HWND window, WPARAM wparam,
                           LPARAM lparam) {
  // Both bits must be present, and other buttons do not matter: with the right button (2), Shift
  // (4) and Control (8) the value 14 masks to 12 and passes, while Control alone gives 10, masks
  // to 8 and fails.
  if ((wparam & (MK_CONTROL | MK_SHIFT)) != (MK_CONTROL | MK_SHIFT)) return false;
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ClientToScreen(window, &point);
  StgControlDef* at = UiFindControlAtPoint(page, point.x, point.y);
  if (at != nullptr && (at->attributes & kUiControlHiddenFunction) != 0) {
    UiPageControlEvent event{.page = page, .control = at};
    StgBroadcastGroupEvent(ctx, kUiEventHiddenFunction, &event);
  }
  // With both keys held the click is used up even when no control with a hidden function lies
  // under the point.
  return true;
}

// Any other message goes to the page's controls in order, the first that
// takes it answers (drawing and measuring only to the control named).
INT_PTR ForwardToControls(StgContext* ctx, StgDialogDef* page, HWND window, UINT message,
                          WPARAM wparam, LPARAM lparam) {
  if (page == nullptr) return 0;
  for (size_t i = 0; i < page->control_count; ++i) {
    StgControlDef* c = Control(page, i);
    // Measuring needs no window, only the control id, so it is let through for a control whose
    // window is not known yet.
    if (c->window == nullptr && message != WM_MEASUREITEM) continue;
    if ((message == WM_DRAWITEM || message == WM_MEASUREITEM) && c->control_id != LOWORD(wparam))
      continue;
    if (!UiOnPageControlMessage(ctx, page, c, message, wparam, lparam)) continue;
    // For these messages the dialog procedure must return the brush itself, not 1; it is read from
    // the message result.
    if (message == WM_CTLCOLORSCROLLBAR || message == WM_CTLCOLORLISTBOX)
      return GetWindowLongPtrW(window, DWLP_MSGRESULT);
    return 1;
  }
  return 0;
}

}  // namespace

StgDialogDef* UiFindPageByHwnd(StgContext* ctx, HWND window) {
  if (ctx == nullptr) return nullptr;
  return const_cast<StgDialogDef*>(StgFindDialogByWindow(&ctx->tables, window));
}

// A property sheet passes its PROPSHEETPAGEW in lParam at WM_INITDIALOG, where UiPageDialogProc
// expects the context. This procedure unpacks it, fits the sheet's buttons and hands on; other
// messages pass straight through.
INT_PTR CALLBACK UiPropSheetPageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_INITDIALOG) return UiPageDialogProc(window, message, wparam, lparam);
  const auto* sheet_page = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
  auto* ctx = sheet_page != nullptr ? reinterpret_cast<StgContext*>(sheet_page->lParam) : nullptr;
  if (ctx == nullptr) return UiPageDialogProc(window, message, wparam, 0);
  // The template must be an integer resource id, not a name: its low word is the page id that
  // PageContext looks up.
  ctx->dialog_id = reinterpret_cast<uintptr_t>(sheet_page->pszTemplate) & 0xffff;
  HWND sheet = GetParent(window);
  HWND ok = GetDlgItem(sheet, IDOK);
  const uint32_t pending = StgGetPendingFlags(ctx);
  // The flags are cleared as the buttons are fitted, so a later page of the same sheet does not
  // fit them again.
  if ((pending & (kUiPendingSaveAsButton | kUiPendingSaveButton)) != 0 && ok != nullptr) {
    RECT r{};
    GetWindowRect(ok, &r);
    const LONG width = r.right - r.left;
    const LONG height = r.bottom - r.top;
    // OK grows by a third to the left and keeps its right edge: from 300 to 375 the width is 75,
    // the new width 100 and the new left 275.
    const LONG wide_left = r.right - (width * 4) / 3;
    POINT at{wide_left, r.top};
    ScreenToClient(sheet, &at);
    MoveWindow(ok, at.x, at.y, r.right - wide_left, height, TRUE);
    RECT cancel{};
    GetWindowRect(GetDlgItem(sheet, IDCANCEL), &cancel);
    // Repeats the distance between OK and Cancel on the other side. With the widened OK at 275 and
    // Cancel at 381 the step is 106, so the extra button starts at 169, ends at 269 and leaves the
    // same gap of 6.
    POINT step{2 * wide_left - cancel.left, cancel.top};
    ScreenToClient(sheet, &step);
    // The text lies in the shared page buffer and lasts until the next load, so each result is
    // used at once. The block is created here if need be, as PageContext has not run yet for this
    // page.
    auto load = [&](uint32_t id) {
      WCHAR* text = UiEnsureStateBlock(ctx) != nullptr ? UiGetStateBlock(ctx)->page_text : nullptr;
      if (text == nullptr) return static_cast<LPCWSTR>(u"");
      text[0] = 0;
      EnvLoadString(ctx, id, text, kStgScratchChars, FALSE);
      return static_cast<LPCWSTR>(text);
    };
    if ((pending & kUiPendingSaveAsButton) && (pending & kUiPendingSaveButton)) {
      // The extra button copies OK's style without the default-button bit, so OK remains the one
      // that Enter presses.
      const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(ok, GWL_STYLE)) & ~BS_DEFPUSHBUTTON;
      HWND extra = CreateWindowExW(
          static_cast<DWORD>(GetWindowLongPtrW(ok, GWL_EXSTYLE)), u"BUTTON", load(kUiStringSaveAs),
          style, step.x, step.y, r.right - wide_left, height, sheet,
          reinterpret_cast<HMENU>(static_cast<uintptr_t>(kUiCmdSavePresetAs)), nullptr, nullptr);
      if (extra != nullptr) {
        // Procedure, user data and font are taken from OK, so the new button behaves and looks
        // like its neighbour.
        SetWindowLongPtrW(extra, GWLP_WNDPROC, GetWindowLongPtrW(ok, GWLP_WNDPROC));
        SetWindowLongPtrW(extra, GWLP_USERDATA, GetWindowLongPtrW(ok, GWLP_USERDATA));
        SendMessageW(extra, WM_SETFONT, SendMessageW(ok, WM_GETFONT, 0, 0), TRUE);
      }
      StgClearPendingFlags(ctx, kUiPendingSaveAsButton);
    }
    // The flags are read afresh because the block above may have cleared one. With both requested,
    // the extra button is Save As and OK becomes Save; with one requested, OK itself takes that
    // role.
    if (StgGetPendingFlags(ctx) & kUiPendingSaveAsButton) {
      SetWindowTextW(ok, load(kUiStringSaveAs));
      SetWindowLongPtrW(ok, GWLP_ID, kUiCmdSavePresetAs);
      StgClearPendingFlags(ctx, kUiPendingSaveAsButton);
    } else if (StgGetPendingFlags(ctx) & kUiPendingSaveButton) {
      SetWindowTextW(ok, load(kUiStringSave));
      SetWindowLongPtrW(ok, GWLP_ID, kUiCmdSavePreset);
      StgClearPendingFlags(ctx, kUiPendingSaveButton);
    }
    // Records that the sheet has save buttons; SavePreset clears it just before it posts the OK
    // press.
    StgAddPendingFlags(ctx, kUiPendingSaveButtons);
    InstRestoreHostWindowProcs(ctx, sheet);
  }
  // The children stay hidden until the deferred layout, so they are not seen moving. UiLayoutPage
  // shows those that are not in the table and then refreshes the page.
  for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    ShowWindow(c, SW_HIDE);
  return UiPageDialogProc(window, message, wparam, reinterpret_cast<LPARAM>(ctx));
}

INT_PTR CALLBACK UiPageDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Comes before the context lookup because the system may ask for sizes before WM_INITDIALOG,
  // when no context is stored; the size table needs none.
  if (message == WM_MEASUREITEM && MeasureItem(lparam)) return 1;
  StgDialogDef* page = nullptr;
  StgContext* ctx = PageContext(window, message, lparam, &page);
  if (ctx == nullptr) return message == WM_INITDIALOG ? 1 : 0;
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return 0;
  // Noted before the hooks run, so they already see which command is under way.
  if (message == WM_COMMAND) block->last_command_id = LOWORD(wparam);
  UiClearConflictDialogGuard(ctx, message, wparam, lparam, 0);
  // Hooks run without a control and may take over the whole message. WM_PAINT still answers 0, so
  // that the default handling validates the region and the message does not keep coming back.
  if (UiRunControlHooks(ctx, page, nullptr, message, wparam, lparam) == 1) {
    UiRefreshPage(ctx, page, 0);
    return message == WM_PAINT ? 0 : 1;
  }

  switch (message) {
    case WM_TIMER:
      // The hover timer is the tips' own: the pending tip shows itself.
      UiShowPendingTip(ctx, window);
      return 0;
    case WM_NCPAINT:
      return 0;
    case WM_INITDIALOG:
      return OnInitDialog(ctx, page, window, block);
    case WM_COMMAND:
      return OnPageCommand(ctx, page, window, wparam, lparam);
    case WM_CONTEXTMENU:
      OnContextMenu(ctx, page, window, wparam, lparam);
      return 1;
    case WM_HELP: {
      RemoveTip(ctx, window);
      const auto* info = reinterpret_cast<const HELPINFO*>(lparam);
      if (info != nullptr) UiShowControlHelp(window, static_cast<HWND>(info->hItemHandle), message);
      return 1;
    }
    case WM_PAINT:
      OnPaint(ctx, page, window);
      return 0;
    // The answer 0 leaves the erasing itself to the default handling.
    case WM_ERASEBKGND:
      RemoveTip(ctx, window);
      if (page != nullptr && page->window != nullptr) UiRefreshPage(ctx, page, 0);
      return 0;
    case WM_NOTIFY:
      if (OnNotify(ctx, page, window, block, lparam)) return 1;
      break;
    case WM_RBUTTONDBLCLK:
      if (OnHiddenFunctionClick(ctx, page, window, wparam, lparam)) return 0;
      break;
    case kUiMsgRuleMessage:
      // lParam is the message key: the entry is looked up now, so a message
      // posted before its context or image went away shows nothing stale.
      if (page == nullptr || lparam == 0) return 0;
      // wParam is the id of the control concerned. It gets the focus after the message has been
      // shown, so the user can correct the value there.
      UiShowDeferredRuleMessage(ctx, page, static_cast<uint32_t>(wparam),
                                static_cast<uint32_t>(lparam));
      SetFocus(GetDlgItem(window, static_cast<int>(wparam)));
      return 0;
    case kUiMsgLayout:
      UiLayoutPage(ctx, window);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      // The answer is 0 whether or not a control took the message, so the default handling follows
      // in either case.
      if (page != nullptr) OnMouse(ctx, page, window, message, lparam);
      return 0;
    case WM_LBUTTONDBLCLK:
      return 0;
    default:
      break;
  }
  // Reached by messages without a case and by notifications and right double clicks that were not
  // taken above.
  return ForwardToControls(ctx, page, window, message, wparam, lparam);
}
