// The one opener of every dialog a page opens on top of itself: the
// page table's sub-dialogs (modal), the nested property sheets and the
// settings-file dialogs. The whole sub-UI is one change of the settings:
// Cancel restores every setting it touched, OK keeps them; the setting
// groups hear the outcome (events 34 and 35) and the calling page is
// refreshed.
//
// Thread safety: the sheet's thread; the sub-UI is modal to its owner.
#ifndef UI64_SHELL_UI_SUB_UI_H_
#define UI64_SHELL_UI_SUB_UI_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"

struct StgContext;

inline constexpr uint16_t kUiOpenModal = 4;
inline constexpr uint16_t kUiOpenSheetMask = 0xF0;
inline constexpr uint16_t kUiOpenDeviceSheet = 0x10;
inline constexpr uint32_t kUiPageNested = 0x20;
// The nested sheet's caption for the 0x20 group.
inline constexpr uint16_t kUiNestedSheetTitle = 5001;
inline constexpr DWORD kUiNestedSheetFlags = 0x288;  // PROPSHEETPAGE, NOAPPLYNOW, HASHELP
// Group events of the outcome, with a StgCmmChangeRecord of the opened
// page's flag word (34) or a holder of it (35).
inline constexpr uint32_t kUiEventSubUiCancelled = 34;
inline constexpr uint32_t kUiEventSubUiAccepted = 35;

// Opens page `page_id` over `owner`: mode 4 as a modal sub-dialog, a mode
// with a bit of 0xF0 as a nested sheet of every page whose kind shares a
// bit with it; a page of kind 0x20 always opens the nested sheet of the
// 0x20 pages, a file-dialog page its file dialog. Answers the dialog's
// end value (the sheet's result), -1 without the resource library, 0 for
// a page id not in the table. The accepted flag is cleared first; a sub-UI
// that ends without it set, or cannot be opened (no dialog, no page
// array, a fourth nested change), counts as cancelled: its changes are
// rolled back and event 34 is sent.
int UiOpenSubUi(StgContext* ctx, uint16_t mode, uint16_t page_id, HWND owner);

// Clears the conflict-dialog guard when `force` is not 0, on WM_NOTIFY
// PSN_APPLY or PSN_RESET, or on WM_COMMAND IDOK, IDCANCEL, IDYES, IDNO or
// IDCLOSE. Nothing without a context.
void UiClearConflictDialogGuard(StgContext* ctx, UINT message, WPARAM wparam, LPARAM lparam,
                                int force);

#endif  // UI64_SHELL_UI_SUB_UI_H_
