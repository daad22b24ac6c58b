#include "ui64/entry/ui_pending.h"

#include "common/stg/item_table.h"
#include "ui64/entry/ui_call_record.h"

uint16_t UiGetComboItemTipId(const StgControlDef* control, uint32_t option_id) {
  UiNoteCall("UiGetComboItemTipId control=%u option=%u -> 0",
             control != nullptr ? control->control_id : 0u, option_id);
  return 0;
}

// --- Handlers of the list, combo, favourites, edit, tree and tab types ------
// Quiet: the page offers the message slots every message it gets.

int UiFillListBox(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiSelectListBoxItem(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiOnListBoxCommand(StgContext*, StgDialogDef*, StgControlDef*, WPARAM, LPARAM) { return 0; }

int UiFillComboBox(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiOnComboCommand(StgContext*, StgDialogDef*, StgControlDef*, WPARAM, LPARAM) { return 0; }

int UiFillOwnerDrawList(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiDrawListItem(StgContext*, StgDialogDef*, StgControlDef*, UINT, WPARAM, LPARAM) { return 0; }

int UiSelectOwnerDrawCombo(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiDrawComboItem(StgContext*, StgDialogDef*, StgControlDef*, UINT, WPARAM, LPARAM) { return 0; }

int UiDrawIconListItem(StgContext*, StgDialogDef*, StgControlDef*, UINT, WPARAM, LPARAM) {
  return 0;
}

int UiFillFavouritesList(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiOnFavouritesCommand(StgContext*, StgDialogDef*, StgControlDef*, WPARAM, LPARAM) { return 0; }

int UiDrawFavouritesItem(StgContext*, StgDialogDef*, StgControlDef*, UINT, WPARAM, LPARAM) {
  return 0;
}

int UiInitEdit(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiRefreshEdit(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiOnEditCommand(StgContext*, StgDialogDef*, StgControlDef*, WPARAM, LPARAM) { return 0; }

int UiInitNumericEdit(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiRefreshNumericEdit(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiOnNumericEditCommand(StgContext*, StgDialogDef*, StgControlDef*, WPARAM, LPARAM) { return 0; }

int UiOnNumericEditMessage(StgContext*, StgDialogDef*, StgControlDef*, UINT, WPARAM, LPARAM) {
  return 0;
}

int UiInitTabControl(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiOnTabMessage(StgContext*, StgDialogDef*, StgControlDef*, UINT, WPARAM, LPARAM) { return 0; }

int UiFillSettingsTree(StgContext*, StgDialogDef*, StgControlDef*) { return 0; }

int UiOnSettingsTreeMessage(StgContext*, StgDialogDef*, StgControlDef*, UINT, WPARAM, LPARAM) {
  return 0;
}

// --- End of the list, combo, favourites, edit, tree and tab handlers -------
