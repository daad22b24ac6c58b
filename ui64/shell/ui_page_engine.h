// The page engine: the dialog procedure behind every property page and
// modal sub-dialog of the module, the sheet pages' procedure that adds the
// preset-save buttons, the page refresh that brings every control in line
// with the settings and the constraint engine, the one-time binding of the
// page table to a context, and the deferred layout of a page.
//
// The context reaches a page through the dialog's user data (DWLP_USER),
// set on WM_INITDIALOG. The engine's flags live in the context's state
// block (ui64/core/ui_context.h).
//
// Thread safety: the thread that owns the sheet. Re-entry, not threads, is
// guarded: a nested refresh returns at once, and no refresh runs before a
// page's deferred layout.
#ifndef UI64_SHELL_UI_PAGE_ENGINE_H_
#define UI64_SHELL_UI_PAGE_ENGINE_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/item_table.h"
#include "platform/user/user_types.h"

struct StgContext;

// Private page messages and command ids.
inline constexpr UINT kUiMsgRuleMessage = 0x8001;    // wParam control id, lParam message key
inline constexpr WORD kUiCmdPressOk = 0x8003;        // a command: press the sheet's OK
inline constexpr UINT kUiMsgLayout = 0x8006;         // the deferred layout
inline constexpr UINT kUiMsgSaveCancelled = 0x8007;  // offered to the page modules
// The same message after a rule message was shown (wParam its key).
inline constexpr UINT kUiMsgRuleMessageShown = kUiMsgSaveCancelled;
inline constexpr WORD kUiCmdSavePresetAs = 11111;
inline constexpr WORD kUiCmdSavePreset = 22222;

// Pending-word bits of the preset-save road.
inline constexpr uint32_t kUiPendingSaveAsButton = 0x80000000u;
inline constexpr uint32_t kUiPendingSaveButton = 0x40000000u;
inline constexpr uint32_t kUiPendingSaveAsRun = 0x10000000u;
inline constexpr uint32_t kUiPendingFreeSizes = 0x4000000u;
inline constexpr uint32_t kUiPendingSaveButtons = 0x800000u;
// Pending bits that rebuild a control carrying them in its attributes.
inline constexpr uint32_t kUiPendingRebuildMask = 0x11F0000u;

// Resource strings and cursors of the engine.
inline constexpr uint32_t kUiStringSaveAs = 372;
inline constexpr uint32_t kUiStringSave = 373;
inline constexpr uint32_t kUiStringPresetReadOnly = 10024;
inline constexpr uint32_t kUiStringPresetNameEmpty = 10031;
inline constexpr uint32_t kUiStringPresetOverwrite = 10032;
inline constexpr uint32_t kUiStringFileUnusable = 10043;
inline constexpr uint16_t kUiCursorHand = 8000;
inline constexpr uint16_t kUiCursorHandPressed = 8001;

// Group events the engine raises, with {page, control[, command]}.
inline constexpr uint32_t kUiEventHiddenFunction = 14;
inline constexpr uint32_t kUiEventDialogClosing = 25;
inline constexpr uint32_t kUiEventDocumentApplied = 28;
inline constexpr uint32_t kUiEventLockValuesApplied = 59;
inline constexpr uint32_t kUiEventLockValuesChanged = 60;
inline constexpr uint32_t kUiEventLockDefaultsWritten = 61;
inline constexpr uint32_t kUiEventLockDefaultsKept = 62;
inline constexpr uint32_t kUiEventControlRefreshed = 66;
struct UiPageControlEvent {
  StgDialogDef* page = nullptr;
  StgControlDef* control = nullptr;
  uint32_t command = 0;
};

// The sheet pages' dialog procedure: on WM_INITDIALOG (lParam the
// PROPSHEETPAGE, whose lParam is the context) it sets the current page,
// puts the pending preset-save buttons on the sheet and hides the page's
// children; every message then goes to UiPageDialogProc.
INT_PTR CALLBACK UiPropSheetPageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The dialog procedure of every page and sub-dialog (WM_INITDIALOG's
// lParam is the context).
INT_PTR CALLBACK UiPageDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Brings every control of the page up to date; `full` treats every setting
// as changed. Nothing for a null page, before the page's layout or inside
// another refresh.
void UiRefreshPage(StgContext* ctx, StgDialogDef* page, int full);
// Binds every page of the table to the context once (the page selects which
// page is tested for an earlier binding; null the first). StgBeginChange's
// result; 0 when already bound; -1 when the chapter buffer cannot be had.
int UiBindPageTable(StgContext* ctx, StgDialogDef* page);
// Fits the page's children into its client area, shows them, enables the
// page and refreshes it in full.
void UiLayoutPage(StgContext* ctx, HWND window);
// 1 when any setting item carries a change mark.
int UiAnySettingChanged(const StgContext* ctx);
// Clears every item's change mark; the item count.
size_t UiClearChangeMarks(StgContext* ctx);
// The page of the context's table whose window is `window`, or null.
StgDialogDef* UiFindPageByHwnd(StgContext* ctx, HWND window);

#endif  // UI64_SHELL_UI_PAGE_ENGINE_H_
