#include "ui64/entry/ui_pending.h"

#include "common/stg/item_table.h"
#include "ui64/entry/ui_call_record.h"

namespace {

template <typename T>
T Answer(T UiCallRecord::*answer, T fixed) {
  const UiCallRecord* record = UiGetCallRecord();
  return record != nullptr ? record->*answer : fixed;
}

unsigned ControlId(const StgControlDef* control) {
  return control != nullptr ? control->control_id : 0u;
}

}  // namespace

BOOL UiIsFileReadable(LPCWSTR) {
  const BOOL answer = Answer(&UiCallRecord::file_readable, FALSE);
  UiNoteCall("UiIsFileReadable -> %d", answer);
  return answer;
}

BOOL UiIsNotFileDialogPage(const StgDialogDef*) { return TRUE; }

BOOL UiFileNameHasPageExtension(const StgDialogDef*, LPCWSTR) {
  const BOOL answer = Answer(&UiCallRecord::file_extension, FALSE);
  UiNoteCall("UiFileNameHasPageExtension -> %d", answer);
  return answer;
}

uint16_t UiGetComboItemTipId(const StgControlDef* control, uint32_t option_id) {
  UiNoteCall("UiGetComboItemTipId control=%u option=%u -> 0",
             control != nullptr ? control->control_id : 0u, option_id);
  return 0;
}

int UiOpenFileDialogPage(StgContext*, StgDialogDef* page, HWND) {
  UiNoteCall("UiOpenFileDialogPage page=%u -> -1", page != nullptr ? page->id : 0u);
  return -1;
}

// --- Handlers of the list, combo, favourites, edit, tree and tab types ------

int UiFillListBox(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiFillListBox control=%u -> 0", ControlId(control));
  return 0;
}

int UiSelectListBoxItem(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiSelectListBoxItem control=%u -> 0", ControlId(control));
  return 0;
}

int UiOnListBoxCommand(StgContext*, StgDialogDef*, StgControlDef* control, WPARAM wparam, LPARAM) {
  UiNoteCall("UiOnListBoxCommand control=%u code=%u -> 0", ControlId(control), HIWORD(wparam));
  return 0;
}

int UiFillComboBox(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiFillComboBox control=%u -> 0", ControlId(control));
  return 0;
}

int UiOnComboCommand(StgContext*, StgDialogDef*, StgControlDef* control, WPARAM wparam, LPARAM) {
  UiNoteCall("UiOnComboCommand control=%u code=%u -> 0", ControlId(control), HIWORD(wparam));
  return 0;
}

int UiFillOwnerDrawList(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiFillOwnerDrawList control=%u -> 0", ControlId(control));
  return 0;
}

int UiDrawListItem(StgContext*, StgDialogDef*, StgControlDef* control, UINT message, WPARAM,
                   LPARAM) {
  UiNoteCall("UiDrawListItem control=%u message=0x%x -> 0", ControlId(control), message);
  return 0;
}

int UiSelectOwnerDrawCombo(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiSelectOwnerDrawCombo control=%u -> 0", ControlId(control));
  return 0;
}

int UiDrawComboItem(StgContext*, StgDialogDef*, StgControlDef* control, UINT message, WPARAM,
                    LPARAM) {
  UiNoteCall("UiDrawComboItem control=%u message=0x%x -> 0", ControlId(control), message);
  return 0;
}

int UiDrawIconListItem(StgContext*, StgDialogDef*, StgControlDef* control, UINT message, WPARAM,
                       LPARAM) {
  UiNoteCall("UiDrawIconListItem control=%u message=0x%x -> 0", ControlId(control), message);
  return 0;
}

int UiFillFavouritesList(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiFillFavouritesList control=%u -> 0", ControlId(control));
  return 0;
}

int UiOnFavouritesCommand(StgContext*, StgDialogDef*, StgControlDef* control, WPARAM wparam,
                          LPARAM) {
  UiNoteCall("UiOnFavouritesCommand control=%u code=%u -> 0", ControlId(control), HIWORD(wparam));
  return 0;
}

int UiDrawFavouritesItem(StgContext*, StgDialogDef*, StgControlDef* control, UINT message, WPARAM,
                         LPARAM) {
  UiNoteCall("UiDrawFavouritesItem control=%u message=0x%x -> 0", ControlId(control), message);
  return 0;
}

int UiInitEdit(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiInitEdit control=%u -> 0", ControlId(control));
  return 0;
}

int UiRefreshEdit(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiRefreshEdit control=%u -> 0", ControlId(control));
  return 0;
}

int UiOnEditCommand(StgContext*, StgDialogDef*, StgControlDef* control, WPARAM wparam, LPARAM) {
  UiNoteCall("UiOnEditCommand control=%u code=%u -> 0", ControlId(control), HIWORD(wparam));
  return 0;
}

int UiInitNumericEdit(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiInitNumericEdit control=%u -> 0", ControlId(control));
  return 0;
}

int UiRefreshNumericEdit(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiRefreshNumericEdit control=%u -> 0", ControlId(control));
  return 0;
}

int UiOnNumericEditCommand(StgContext*, StgDialogDef*, StgControlDef* control, WPARAM wparam,
                           LPARAM) {
  UiNoteCall("UiOnNumericEditCommand control=%u code=%u -> 0", ControlId(control), HIWORD(wparam));
  return 0;
}

int UiOnNumericEditMessage(StgContext*, StgDialogDef*, StgControlDef* control, UINT message, WPARAM,
                           LPARAM) {
  UiNoteCall("UiOnNumericEditMessage control=%u message=0x%x -> 0", ControlId(control), message);
  return 0;
}

int UiInitTabControl(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiInitTabControl control=%u -> 0", ControlId(control));
  return 0;
}

int UiOnTabMessage(StgContext*, StgDialogDef*, StgControlDef* control, UINT message, WPARAM,
                   LPARAM) {
  UiNoteCall("UiOnTabMessage control=%u message=0x%x -> 0", ControlId(control), message);
  return 0;
}

int UiFillSettingsTree(StgContext*, StgDialogDef*, StgControlDef* control) {
  UiNoteCall("UiFillSettingsTree control=%u -> 0", ControlId(control));
  return 0;
}

int UiOnSettingsTreeMessage(StgContext*, StgDialogDef*, StgControlDef* control, UINT message,
                            WPARAM, LPARAM) {
  UiNoteCall("UiOnSettingsTreeMessage control=%u message=0x%x -> 0", ControlId(control), message);
  return 0;
}

// --- End of the list, combo, favourites, edit, tree and tab handlers -------
