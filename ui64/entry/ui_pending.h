// Calls of the module into units of the user-interface group that are not
// built yet. Each answers what its unit answers when it has nothing to do,
// and notes the call in the call record (call_record.h); a unit that is
// built replaces its function here by the real one.
#ifndef UI64_ENTRY_UI_PENDING_H_
#define UI64_ENTRY_UI_PENDING_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgDialogDef;
struct StgControlDef;

// The tip string of a combo item with item data `option_id` (0 none): none
// yet.
uint16_t UiGetComboItemTipId(const StgControlDef* control, uint32_t option_id);

// --- Handlers of the list, combo, favourites, edit, tree and tab types ------
// The control-type table's slots for those types until they are built: each
// answers 0 (nothing filled, selected, drawn or written) without a note in
// the call record, as the page offers them every message.

int UiFillListBox(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiSelectListBoxItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiOnListBoxCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                       LPARAM lparam);
int UiFillComboBox(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiOnComboCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                     LPARAM lparam);
int UiFillOwnerDrawList(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiDrawListItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                   WPARAM wparam, LPARAM lparam);
int UiSelectOwnerDrawCombo(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiDrawComboItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                    WPARAM wparam, LPARAM lparam);
int UiDrawIconListItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                       WPARAM wparam, LPARAM lparam);
int UiFillFavouritesList(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiOnFavouritesCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                          WPARAM wparam, LPARAM lparam);
int UiDrawFavouritesItem(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                         WPARAM wparam, LPARAM lparam);
int UiInitEdit(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiRefreshEdit(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiOnEditCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                    LPARAM lparam);
int UiInitNumericEdit(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiRefreshNumericEdit(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiOnNumericEditCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           WPARAM wparam, LPARAM lparam);
int UiOnNumericEditMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam);
int UiInitTabControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiOnTabMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                   WPARAM wparam, LPARAM lparam);
int UiFillSettingsTree(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
int UiOnSettingsTreeMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                            UINT message, WPARAM wparam, LPARAM lparam);

// --- End of the list, combo, favourites, edit, tree and tab handlers -------

#endif  // UI64_ENTRY_UI_PENDING_H_
