/*
 * Handles the preset controls of the printer properties: the icon list page, the pages that carry
 * a preset combo, the maintenance dialog and the save dialog. DlgPresetModuleControl picks the
 * road by page, and the road then picks by control and message. The parts share the preset number
 * setting, the maintenance selection, and the name and comment settings that the edit fields are
 * loaded from and stored to. A change of entry generally applies the entry first, then tells the
 * icon list, then refreshes combos and page, so later steps find the new values. Printer-wide
 * values saved by a list refresh wait in the state block until the maintenance dialog has closed.
 */
#include "ui64/dialogs/dlg_preset_module.h"

#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "common/devmode/group_answers.h"
#include "common/dsc/queries.h"
#include "common/env/api_bridges.h"
#include "common/env/bidi.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/presets.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/group_rows.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/dialogs/dlg_summary.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/inst_preset_refresh.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_hover_tip.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {

// The preset's name in the resource string of an option: at most 32.
constexpr size_t kOptionKeyChars = 33;
// Room for 1024 characters and the terminator; GetWindowTextW cuts longer field text to this size.
constexpr size_t kValueChars = 1025;
// Pending words of the change button (the sheet's save buttons).
constexpr uint32_t kPendingOverwrite = 0x40000000u;
constexpr uint32_t kPendingSaveAs = 0x80000000u;
// Tested by DlgSavePresetControl, which then drops the current entry and clears the bit, so the
// save is treated as one without a current entry.
constexpr uint32_t kPendingSaveAsRun = 0x10000000u;
// The nested sheet of the change button.
constexpr uint16_t kNestedSheetMode = 16;

// The helpers below use the context without testing it, so an entry point has to pass this test
// before it calls one of them.
bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

int Count(StgContext* ctx) { return static_cast<int>(EnvGetPresetCount(ctx)); }

// Both sides are made signed before the subtraction, so a code below the base gives a negative
// index, which callers read as no entry, instead of a huge positive one. The code kDlgPresetBase +
// 3 gives 3.
int64_t Current(const StgContext* ctx) {
  return static_cast<int64_t>(StgGetOptionCode(ctx, kStgIdPresetNo)) -
         static_cast<int64_t>(kDlgPresetBase);
}

// The reverse of Current: 0 is stored as kDlgPresetBase, 4 as kDlgPresetBase + 4, and a negative
// index as kDlgPresetNone. Passing -1 is how the save dialog clears the choice.
void SetCurrent(StgContext* ctx, int64_t n) {
  StgSetOptionCode(ctx, kStgIdPresetNo,
                   n < 0 ? kDlgPresetNone : static_cast<uint64_t>(n) + kDlgPresetBase);
}

int Selection(const StgContext* ctx) { return DlgGetMaintenanceSelection(ctx); }

void SetSelection(StgContext* ctx, int n) { DlgSetMaintenanceSelection(ctx, n); }

StgDialogDef* Page(StgContext* ctx, uint16_t id) {
  return const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, id));
}

// A null page gives a null control, so the result of Page can be passed on untested; the caller
// has to test what comes back.
StgControlDef* ControlOn(StgContext* ctx, StgDialogDef* page, uint16_t id) {
  if (page == nullptr) return nullptr;
  return const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, id));
}

HWND WindowOf(const StgDialogDef* page) { return page != nullptr ? page->window : nullptr; }

HWND Item(const StgDialogDef* page, uint16_t id) {
  return page != nullptr && page->window != nullptr ? GetDlgItem(page->window, id) : nullptr;
}

// A missing control counts as greyed, so a double click or menu item that stands for it stays
// without effect.
bool Greyed(const StgControlDef* control) {
  return control == nullptr || (control->state & kStgControlAvailabilityMask) == kStgControlGreyed;
}

// The value-changed road of the preset icon list (page 1001).
void IconListChanged(StgContext* ctx) {
  // The icon list is looked up on its own page, whichever page or dialog caused the change, so the
  // maintenance dialog and the combo pages can reach it too.
  StgDialogDef* page = Page(ctx, kDlgPresetPage);
  if (StgControlDef* icons = ControlOn(ctx, page, kDlgPresetIconList))
    UiOnControlValueChanged(ctx, page, icons, 0, 0);
}

// Entry n applied and made the maintenance list's choice.
void ApplyAndSelect(StgContext* ctx, int n) {
  // Applying comes before the icon list is told, so its value-changed handling runs with the
  // entry's settings in place. The preset number is not set in this function; a caller that needs
  // it calls SetCurrent.
  InstApplyPresetByIndex(ctx, n);
  SetSelection(ctx, n);
  IconListChanged(ctx);
}

// The buffer starts zeroed, so a setting without a table entry reads as an empty string.
std::u16string SettingText(StgContext* ctx, uint32_t id) {
  WCHAR text[kValueChars] = {};
  if (const StgItemRow* row = StgFindEntry(&ctx->tables, id))
    StgGetStringValue(ctx, row, text, kValueChars);
  return text;
}

void SetSettingText(StgContext* ctx, uint32_t id, LPCWSTR text) {
  if (const StgItemRow* row = StgFindEntry(&ctx->tables, id)) StgSetStringValue(ctx, row, text);
}

// The name and comment have no description key of their own, so their
// fields are kept in step with settings 925 and 926 here.
int ShowSettingText(StgContext* ctx, StgControlDef* field, uint32_t setting) {
  if (field->window != nullptr) SetWindowTextW(field->window, SettingText(ctx, setting).c_str());
  return 1;
}

void StoreFieldText(StgContext* ctx, StgControlDef* field, uint32_t setting) {
  // Without a window there is no text to read, and the setting keeps its value rather than being
  // emptied.
  if (field->window == nullptr) return;
  WCHAR text[kValueChars] = {};
  GetWindowTextW(field->window, text, static_cast<int>(kValueChars));
  SetSettingText(ctx, setting, text);
}

// Entry n's name and comment into settings 925 and 926 and the two fields.
void ShowEntryText(StgContext* ctx, StgDialogDef* page, int n) {
  // The settings are loaded even when the page has no window; the fields are then filled from the
  // settings, so both show the same text.
  InstLoadPresetTexts(ctx, n);
  if (page == nullptr || page->window == nullptr) return;
  SetDlgItemTextW(page->window, kDlgMaintenanceName, SettingText(ctx, kStgIdPresetName).c_str());
  SetDlgItemTextW(page->window, kDlgMaintenanceComment,
                  SettingText(ctx, kStgIdPresetComment).c_str());
}

// LB_SETCURSEL sends no LBN_SELCHANGE, so OnListChoice does not run from here. The caller has to
// apply the entry, set the selection and show the texts itself.
void SelectListItem(StgDialogDef* page, int n) {
  if (HWND list = Item(page, kDlgMaintenanceList))
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(n), 0);
}

void FocusField(StgDialogDef* page, uint16_t id, bool select_all) {
  HWND field = Item(page, id);
  if (field == nullptr) return;
  SetFocus(field);
  // The range 0 to -1 selects the whole text, so typing replaces it.
  if (select_all) SendMessageW(field, EM_SETSEL, 0, -1);
}

const DlgPresetChoicePage* FindChoicePage(uint16_t page) {
  size_t count = 0;
  const DlgPresetChoicePage* pages = DlgGetPresetChoicePages(&count);
  for (size_t i = 0; i < count; ++i)
    if (pages[i].page == page) return &pages[i];
  return nullptr;
}

// The notification code in the high word is not looked at. For an edit field both EN_CHANGE and
// EN_KILLFOCUS pass, so a handler that cares has to test HIWORD(wparam).
bool IsCommandOf(UINT message, WPARAM wparam, const StgControlDef* control) {
  return message == WM_COMMAND && control != nullptr && LOWORD(wparam) == control->control_id;
}

// --- The preset choice on the other pages ----------------------------------------------

// The combo filled with the entries' names, each with its option ID.
int FillChoice(StgContext* ctx, StgControlDef* control) {
  HWND combo = control->window;
  if (combo == nullptr) return 1;
  // Emptied first, so that filling the combo again does not list the entries twice.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const int count = Count(ctx);
  const DscNode* node = control->bound_node;
  auto add = [&](uint32_t option_id) {
    WCHAR key[kOptionKeyChars] = {};
    // The option's resource string is the entry's key in the private ini file, and the key with
    // "Name" added holds the name shown. A missing value gives an empty name, which is still added
    // so that later entries keep their positions.
    EnvLoadString(ctx, option_id, key, kOptionKeyChars, TRUE);
    std::u16string name_key = key;
    name_key += u"Name";
    WCHAR name[kValueChars] = {};
    const std::u16string ini = EnvGetPrivateIniPath(ctx);
    EnvIniReadString(EnvGetListSectionName(ctx), name_key.c_str(), u"", name,
                     static_cast<DWORD>(kValueChars), ini.c_str());
    // The option ID goes into the item data, where OnChoiceCommand reads it back as the preset
    // number. A negative answer is an error code and not a position, so no data is set for it.
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at >= 0)
      SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(option_id));
  };
  const std::optional<DscNode> record = UiLoadRecord<DscNode>(ctx, node);
  if (record) {
    UiWalkList<DscOption>(ctx, DscRefAddress(record->options), "preset options",
                          [&](const DscOption&, const void* at) {
                            // Returning true ends the walk. With 5 stored entries it stops once
                            // the combo holds 5 items, even when the node lists more options.
                            if (SendMessageW(combo, CB_GETCOUNT, 0, 0) >= count) return true;
                            // Only the options that name an entry: not "none".
                            const uint32_t id = UiGetNodeOptionId(ctx, node, at, nullptr);
                            if (id >= kDlgPresetBase) add(id);
                            return false;
                          });
  } else {
    // Without a readable description record the IDs are counted up from the base: 3 entries give
    // kDlgPresetBase, + 1 and + 2.
    for (int i = 0; i < count; ++i) add(static_cast<uint32_t>(kDlgPresetBase) + i);
  }
  const int64_t current = Current(ctx);
  // The entry index is used as the combo position, so the items have to stand in entry order.
  // OnChoiceCommand relies on the same order when it applies position n.
  if (current >= 0) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(current), 0);
  return 1;
}

int OnChoiceCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  HWND combo = control->window;
  if (combo == nullptr) return 1;
  const LRESULT n = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL answers -1 when nothing is selected; positions past the entry limit are refused
  // too.
  if (n < 0 || n >= kDlgPresetEntries) return 1;
  const auto code =
      static_cast<uint64_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(n), 0));
  // Commands arrive here whatever their notification code, for instance when the combo drops down.
  // Choosing the entry that is already current ends here and does not apply it again over changed
  // settings.
  if (code == StgGetOptionCode(ctx, kStgIdPresetNo)) return 1;
  EnvPresetSlotCache(ctx, nullptr, kEnvSlotFree);
  InstApplyPresetByIndex(ctx, static_cast<int>(n));
  // Written after the entry is applied, so the preset number names the chosen entry whatever
  // applying left in the setting.
  StgSetOptionCode(ctx, kStgIdPresetNo, code);
  IconListChanged(ctx);
  DlgRefreshPresetCombos(ctx);
  if (const DlgPresetChoicePage* choice = FindChoicePage(page->id))
    if (StgControlDef* name = ControlOn(ctx, page, choice->name))
      ShowSettingText(ctx, name, kStgIdPresetName);
  UiRefreshPage(ctx, page, 0);
  // PSM_CHANGED goes to the page's parent, the property sheet, and marks the page as changed so
  // that Apply becomes available.
  if (page->window != nullptr)
    SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
  return 1;
}

// The maintenance dialog opened from a page's button, and what it leaves.
int OnMaintenanceButton(StgContext* ctx, StgDialogDef* page) {
  const int64_t current = Current(ctx);
  // Without a current entry the dialog starts with entry 0 selected.
  SetSelection(ctx, static_cast<int>(current < 0 ? 0 : current));
  InstApplyPresetByIndex(ctx, static_cast<int>(current));
  IconListChanged(ctx);
  UiOpenSubUi(ctx, kUiOpenModal, kDlgMaintenancePage, WindowOf(page));
  UiStateBlock* block = UiGetStateBlock(ctx);
  // Set when the list was refreshed inside the dialog (SaveWideValues). The codes are written back
  // up to the row with setting 0, and the pointer is cleared after the free so the array is not
  // used again. This comes before the chosen entry is applied, so values the entry brings are
  // written later.
  if (block != nullptr && block->saved_wide_values != nullptr) {
    for (const UiSavedOptionCode* v = block->saved_wide_values; v->setting != 0; ++v)
      StgSetOptionCode(ctx, v->setting, v->code);
    StgFreeMem(block->saved_wide_values);
    block->saved_wide_values = nullptr;
    DlgRefreshSourceTrayCombos(ctx);
    DlgRefreshOutputTrayCombos(ctx);
    DlgRefreshPaperSizeCombos(ctx);
  }
  int n = Selection(ctx);
  // Entries may have been deleted or reloaded in the dialog, so the selection is checked against
  // the present count and falls back to entry 0.
  if (n < 0 || n >= Count(ctx)) {
    n = 0;
    SetCurrent(ctx, 0);
  }
  InstApplyPresetByIndex(ctx, n);
  SetCurrent(ctx, n);
  IconListChanged(ctx);
  DlgRefreshPresetCombos(ctx);
  UiRefreshPage(ctx, page, 0);
  return 1;
}

// --- Page 1001 ---------------------------------------------------------------------------

int OnChangeButton(StgContext* ctx, StgDialogDef* page, StgControlDef* button) {
  // Kept to notice a new entry after the sheet has closed. If the count goes from 4 to 5, the new
  // entry is index 4, which is the old count.
  const int before = Count(ctx);
  const int64_t current = Current(ctx);
  // A writable current entry offers overwriting, plus saving as new while the list has room. No
  // current entry, or a read-only one, offers saving as new alone.
  if (current >= 0 && InstIsPresetWritable(ctx, static_cast<int>(current)))
    StgAddPendingFlags(
        ctx, before >= kDlgPresetEntries ? kPendingOverwrite : kPendingOverwrite | kPendingSaveAs);
  else
    StgAddPendingFlags(ctx, kPendingSaveAs);
  if (StgGetOptionCode(ctx, kStgIdPresetNo) == kDlgPresetNone) {
    if (StgControlDef* icons = ControlOn(ctx, page, kDlgPresetIconList))
      UiOpenDependentDialog(ctx, page, icons->bound_node, icons->post_change);
  }
  UiOpenSubUi(ctx, kNestedSheetMode, kDlgPresetSheetPage, WindowOf(page));
  const UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr || block->accepted == 0) EnvFixPresetStampSelection(ctx);
  // Exactly one more entry means the sheet saved a new one at the end of the list; it is applied
  // and made current. With any other count the current choice is left as it is.
  if (Count(ctx) == before + 1) {
    InstApplyPresetByIndex(ctx, before);
    SetCurrent(ctx, before);
    IconListChanged(ctx);
  }
  if (button != nullptr && button->window != nullptr) InvalidateRect(button->window, nullptr, TRUE);
  return 1;
}

// The icon list's context menu: items as the two buttons are available.
void ShowIconMenu(StgContext* ctx, StgDialogDef* page, StgControlDef* icons, LPARAM lparam) {
  if (icons->window == nullptr || ctx->resource_library == nullptr) return;
  POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  // LB_ITEMFROMPOINT takes client coordinates and returns the nearest item in the low word. The
  // high word is 0 when the point lies in the client area, and then the item under the mouse is
  // highlighted before the menu opens.
  const LRESULT hit = SendMessageW(icons->window, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
  if (HIWORD(hit) == 0) SendMessageW(icons->window, LB_SETCURSEL, LOWORD(hit), 0);
  HMENU menu =
      LoadMenuW(static_cast<HINSTANCE>(ctx->resource_library), MAKEINTRESOURCEW(kDlgPresetMenu));
  if (menu == nullptr) return;
  HMENU items = GetSubMenu(menu, 0);
  if (items != nullptr) {
    const bool maintenance = !Greyed(ControlOn(ctx, page, kDlgPresetMaintenanceButton));
    const bool change = !Greyed(ControlOn(ctx, page, kDlgPresetChangeButton));
    // By position, item 0 stands for maintenance and item 1 for change; the menu resource has to
    // keep this order.
    EnableMenuItem(items, 0, MF_BYPOSITION | (maintenance ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(items, 1, MF_BYPOSITION | (change ? MF_ENABLED : MF_GRAYED));
    // Converted after the hit test, because LB_ITEMFROMPOINT needs client coordinates while
    // TrackPopupMenu needs screen coordinates.
    ClientToScreen(icons->window, &at);
    // Without TPM_RETURNCMD the choice reaches the page window as a WM_COMMAND, which
    // PresetPageControl turns into a press of the matching button.
    TrackPopupMenu(items, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, WindowOf(page), nullptr);
  }
  // The popup from GetSubMenu belongs to the loaded menu and goes with it.
  DestroyMenu(menu);
}

// Builds the same WM_COMMAND a real click gives: the ID in the low word, BN_CLICKED in the high
// word and the button's window in lparam. It is posted, so the present message finishes before the
// button's dialog opens.
void PostButton(StgDialogDef* page, uint16_t id) {
  if (page->window == nullptr) return;
  PostMessageW(page->window, WM_COMMAND,
               static_cast<WPARAM>(static_cast<uint32_t>(id) | (uint32_t{BN_CLICKED} << 16)),
               reinterpret_cast<LPARAM>(GetDlgItem(page->window, id)));
}

int PresetPageControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                      WPARAM wparam, LPARAM lparam) {
  if (control == nullptr) {
    const uint32_t pending = StgGetPendingFlags(ctx);
    // The low 16 bits of the pending word name the control whose dependent dialog is due. The flag
    // is cleared before the dialog opens, so messages arriving meanwhile do not open it a second
    // time; the ID comes from the copy read earlier.
    if ((pending & kDlgPendingDependent) != 0) {
      StgClearPendingFlags(ctx, kDlgPendingDependent);
      if (StgControlDef* target = ControlOn(ctx, page, static_cast<uint16_t>(pending & 0xFFFF)))
        UiOpenDependentDialog(ctx, page, target->bound_node, target->post_change);
    }
    if (message == WM_COMMAND && LOWORD(wparam) == kDlgPresetMenuChange) {
      PostButton(page, kDlgPresetChangeButton);
      return 1;
    }
    if (message == WM_COMMAND && LOWORD(wparam) == kDlgPresetMenuMaintenance) {
      PostButton(page, kDlgPresetMaintenanceButton);
      return 1;
    }
    return 0;
  }
  switch (control->control_id) {
    case kDlgPresetIconList:
      if (message == WM_LBUTTONDBLCLK && !Greyed(ControlOn(ctx, page, kDlgPresetChangeButton)))
        PostButton(page, kDlgPresetChangeButton);
      if (message == WM_RBUTTONDOWN && !Greyed(control)) ShowIconMenu(ctx, page, control, lparam);
      return 0;
    case kDlgPresetChangeButton:
      return IsCommandOf(message, wparam, control) ? OnChangeButton(ctx, page, control) : 0;
    case kDlgPresetMaintenanceButton:
      return IsCommandOf(message, wparam, control) ? OnMaintenanceButton(ctx, page) : 0;
    case kDlgPresetDefaultButton:
      if (!IsCommandOf(message, wparam, control)) return 0;
      // Entry 0 serves as the default. OnMove, OnDelete and OnEntryText all refuse index 0, which
      // keeps it in its place.
      InstApplyPresetByIndex(ctx, 0);
      SetCurrent(ctx, 0);
      IconListChanged(ctx);
      DlgRefreshPresetCombos(ctx);
      UiRefreshPage(ctx, page, 0);
      return 0;
    case kDlgPresetUtilityButton:
      if (!IsCommandOf(message, wparam, control)) return 0;
      ApiQueryPrintNotification(ctx, 1);
      UiDispatchControlCommand(ctx, page, control, wparam, lparam);
      return 1;
    default:
      return 0;
  }
}

// --- The choice pages ------------------------------------------------------------------

int ChoicePageControl(StgContext* ctx, StgDialogDef* page, const DlgPresetChoicePage& choice,
                      StgControlDef* control, UINT message, WPARAM wparam) {
  if (control == nullptr) return 0;
  // The control IDs come from the page's row, so one function serves the pages of the table though
  // their IDs differ.
  const uint16_t id = control->control_id;
  if (id == choice.choice) {
    if (message == WM_INITDIALOG)
      return control->bound_item != nullptr ? FillChoice(ctx, control) : 0;
    return IsCommandOf(message, wparam, control) ? OnChoiceCommand(ctx, page, control) : 0;
  }
  if (id == choice.name) {
    if (message == WM_INITDIALOG) return ShowSettingText(ctx, control, kStgIdPresetName);
    // The name is stored when the field is left, not at each keystroke. This changes the setting
    // and the combos; no entry is written here.
    if (!IsCommandOf(message, wparam, control) || HIWORD(wparam) != EN_KILLFOCUS) return 0;
    StoreFieldText(ctx, control, kStgIdPresetName);
    DlgRefreshPresetCombos(ctx);
    return 1;
  }
  if (id == choice.maintenance && IsCommandOf(message, wparam, control))
    return OnMaintenanceButton(ctx, page);
  return 0;
}

// 0 means the page has no name field, and DlgPresetModuleControl then leaves the refocus message
// unanswered.
uint16_t RefocusField(uint16_t page) {
  if (page == kDlgSavePresetPage) return kDlgSavePresetName;
  const DlgPresetChoicePage* choice = FindChoicePage(page);
  return choice != nullptr ? choice->name : 0;
}

// --- The maintenance dialog --------------------------------------------------------------

void DropSavedValues(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return;
  StgFreeMem(block->saved_wide_values);
  block->saved_wide_values = nullptr;
}

// The option code of every printer-wide and custom-media setting, kept
// until the dialog returns.
void SaveWideValues(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return;
  // A second refresh in the same dialog replaces the earlier array, so the values put back are
  // those from just before the last refresh.
  DropSavedValues(ctx);
  const size_t rows = ctx->tables.items.rows != nullptr ? ctx->tables.items.count : 0;
  size_t count = 0;
  for (size_t i = 0; i < rows; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if (EnvIsPrinterWideSetting(row) || EnvIsCustomMediaSetting(ctx, row)) ++count;
  }
  // One zeroed row more than needed ends the array: 3 matching settings take 4 rows, and the
  // fourth has setting 0. If memory runs out nothing is kept, and nothing is written back after
  // the dialog.
  auto* values =
      static_cast<UiSavedOptionCode*>(StgAllocZero((count + 1) * sizeof(UiSavedOptionCode)));
  if (values == nullptr) return;
  size_t at = 0;
  // The bound on at keeps the last row zero, since the reader in OnMaintenanceButton stops at that
  // row and knows no count.
  for (size_t i = 0; i < rows && at < count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if (!EnvIsPrinterWideSetting(row) && !EnvIsCustomMediaSetting(ctx, row)) continue;
    values[at++] = {static_cast<uint32_t>(row->id), StgReadOptionCode(ctx, row)};
  }
  block->saved_wide_values = values;
}

// The entry shown in the dialog after a change of the list.
void ShowChosen(StgContext* ctx, StgDialogDef* page, int n, bool refresh_combos) {
  // The selection and the texts are set before the page is refreshed, because button availability
  // is worked out from the selection.
  if (refresh_combos) DlgRefreshPresetCombos(ctx);
  SelectListItem(page, n);
  ApplyAndSelect(ctx, n);
  ShowEntryText(ctx, page, n);
  UiRefreshPage(ctx, page, 0);
}

void FillMaintenanceList(StgContext* ctx, StgDialogDef* page, StgControlDef* list) {
  HWND window = list->window;
  if (window == nullptr) return;
  SendMessageW(window, LB_RESETCONTENT, 0, 0);
  const int count = Count(ctx);
  for (int i = 0; i < count; ++i) {
    // The list shows the entry's key, unlike the combos, which show names. The item data follows
    // the combos' scheme, kDlgPresetBase + i.
    const std::u16string key = DlgPresetKey(i);
    const LRESULT at = SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key.c_str()));
    if (at >= 0)
      SendMessageW(window, LB_SETITEMDATA, static_cast<WPARAM>(at),
                   static_cast<LPARAM>(kDlgPresetBase + i));
  }
  SelectListItem(page, Selection(ctx));
}

int OnMove(StgContext* ctx, StgDialogDef* page, bool back) {
  const int s = Selection(ctx);
  const int c = Count(ctx);
  // At either end of the list t stays equal to s and nothing moves. With 5 entries, 4 cannot go
  // further down, and 1 cannot go back because that would displace entry 0.
  int t = s;
  if (back && s > 0) t = s - 1;
  if (!back && s < c - 1) t = s + 1;
  if (t == s || s < 1 || t < 1) return 1;
  // The contents of the two slots are exchanged, so the selection follows the entry to t. No apply
  // is needed, as the chosen entry is still the same one.
  DlgSwapPresetEntries(ctx, Item(page, kDlgMaintenanceList), s, t);
  DlgRefreshPresetCombos(ctx);
  SelectListItem(page, t);
  SetSelection(ctx, t);
  ShowEntryText(ctx, page, t);
  UiRefreshPage(ctx, page, 0);
  return 1;
}

int OnDelete(StgContext* ctx, StgDialogDef* page, StgControlDef* button) {
  const int s = Selection(ctx);
  const int c = Count(ctx);
  if (s < 1 || s >= c) return 1;
  // The button's node asks; a button without one has nothing to ask.
  if (button->bound_node != nullptr && UiHandleSettingConflict(ctx, page, button->bound_node) != 1)
    return 1;
  HWND list = Item(page, kDlgMaintenanceList);
  // Neighbour swaps carry the entry to the end while the others keep their order. With 5 entries
  // and s = 2, the swaps are 2-3 and 3-4, and then slot 4 is removed.
  for (int i = s; i < c - 1; ++i) DlgSwapPresetEntries(ctx, list, i, i + 1);
  DlgRemoveLastPresetEntry(ctx, list, c - 1);
  // The entry that moved up into the gap is shown next. When the last one was deleted, the new
  // last one is: with c = 5 and s = 4 that is 3.
  ShowChosen(ctx, page, s < c - 1 ? s : c - 2, true);
  return 1;
}

int OnImport(StgContext* ctx, StgDialogDef* page) {
  if (Count(ctx) >= kDlgPresetEntries) {
    UiShowWarningMessage(ctx, WindowOf(page), kDlgStringPresetListFull);
    return 1;
  }
  // The file dialog itself, not a sub-UI: its trial loads need a change
  // of their own inside the sheet's and this dialog's.
  if (UiOpenFileDialogPage(ctx, Page(ctx, kDlgImportFilePage), WindowOf(page)) != 1) return 1;
  DlgImportPresetFiles(ctx, page);
  return 1;
}

int OnRefresh(StgContext* ctx, StgDialogDef* page, StgControlDef* button) {
  EnvBidiQueryDeviceForState(ctx, nullptr);
  if (button->window != nullptr) UiShowControlTip(ctx, button, WindowOf(page), 0, 0);
  // Taken after the device was queried and before the list is read again; these are the values
  // OnMaintenanceButton restores.
  SaveWideValues(ctx);
  InstRefreshPresetList(ctx, TRUE);
  // A clash is answered with the index of an entry, which is then shown so its name can be
  // corrected; a negative answer leads to entry 0.
  const int clash = DlgPostPresetNameClash(ctx, WindowOf(page), -1);
  const int n = clash >= 0 ? clash : 0;
  DlgRefreshPresetCombos(ctx);
  SelectListItem(page, n);
  FocusField(page, kDlgMaintenanceName, true);
  ApplyAndSelect(ctx, n);
  ShowEntryText(ctx, page, n);
  UiRefreshPage(ctx, page, 0);
  return 1;
}

// Name or comment edited: the control type stores the text; when the
// field is left, a changed name or comment of entry s > 0 is written.
int OnEntryText(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam) {
  const WORD code = HIWORD(wparam);
  if (code != EN_CHANGE && code != EN_KILLFOCUS) return 0;
  // Runs for EN_CHANGE as well, so the settings follow the typing; writing the entry waits until
  // the field is left.
  StoreFieldText(
      ctx, control,
      control->control_id == kDlgMaintenanceName ? kStgIdPresetName : kStgIdPresetComment);
  const int s = Selection(ctx);
  // Entry 0 and an index outside the list are not written, though their text has already gone into
  // the settings.
  if (code != EN_KILLFOCUS || s < 1 || s >= Count(ctx)) return 1;
  if (!DlgCheckPresetNameNotEmpty(ctx, page, kDlgMaintenanceName, s)) return 1;
  // What the two fields show is what is written.
  for (uint16_t id : {kDlgMaintenanceName, kDlgMaintenanceComment})
    if (StgControlDef* field = ControlOn(ctx, page, id))
      StoreFieldText(ctx, field,
                     id == kDlgMaintenanceName ? kStgIdPresetName : kStgIdPresetComment);
  // Part 1 of the stored entry is its name and part 2 its comment. An entry whose texts both match
  // the settings is not written, so merely passing through the fields causes no save or read-only
  // warning.
  WCHAR stored_name[kStgScratchChars] = {};
  WCHAR stored_comment[kStgScratchChars] = {};
  HWND list = Item(page, kDlgMaintenanceList);
  DlgReadPresetEntryText(ctx, list, s, 1, stored_name);
  DlgReadPresetEntryText(ctx, list, s, 2, stored_comment);
  if (SettingText(ctx, kStgIdPresetName) == stored_name &&
      SettingText(ctx, kStgIdPresetComment) == stored_comment)
    return 1;
  if (DlgPresetWritesRefused(ctx) || !InstIsPresetWritable(ctx, s)) {
    UiShowWarningMessage(ctx, WindowOf(page), kDlgStringPresetReadOnly);
    // The refused text is replaced by the stored name and comment, in the settings as well as in
    // the fields.
    ShowEntryText(ctx, page, s);
    return 1;
  }
  InstSavePresetSlot(ctx, s);
  DlgRefreshPresetCombos(ctx);
  return 1;
}

int OnNameClash(StgContext* ctx, StgDialogDef* page, int k) {
  // The index comes from a message's wparam, so it is checked against the present count before
  // use.
  if (k < 0 || k >= Count(ctx)) return 1;
  UiShowWarningMessage(ctx, WindowOf(page), kDlgStringPresetNameUsed);
  FocusField(page, kDlgMaintenanceName, false);
  SelectListItem(page, k);
  ApplyAndSelect(ctx, k);
  UiRefreshPage(ctx, page, 0);
  return 1;
}

int OnListChoice(StgContext* ctx, StgDialogDef* page, StgControlDef* list, WPARAM wparam) {
  // Other list notifications, such as a double click, are answered without applying the entry
  // again.
  if (HIWORD(wparam) != LBN_SELCHANGE || list->window == nullptr) return 1;
  const LRESULT n = SendMessageW(list->window, LB_GETCURSEL, 0, 0);
  if (n < 0 || n >= Count(ctx)) return 1;
  ApplyAndSelect(ctx, static_cast<int>(n));
  ShowEntryText(ctx, page, static_cast<int>(n));
  UiRefreshPage(ctx, page, 0);
  return 1;
}

// --- Availability ------------------------------------------------------------------------

int AnswerMaintenanceAvailability(StgContext* ctx, StgControlAvailabilityEvent* event) {
  if (event == nullptr || event->control == nullptr) return 0;
  if (event->page != nullptr && *event->page != kDlgMaintenancePage) return 0;
  // The second argument below is the condition for greying. With 5 entries, moving back works for
  // 1 < s < 5, moving on for s = 1 to 3 and deleting for s = 1 to 4, which matches the tests in
  // OnMove and OnDelete.
  const int s = Selection(ctx);
  const int c = Count(ctx);
  switch (event->control->control_id) {
    case kDlgMaintenanceMoveBack:
      return DlgAnswerAvailability(event, !(1 < s && s < c));
    case kDlgMaintenanceMoveNext:
      return DlgAnswerAvailability(event, !(0 < s && s < c - 1));
    case kDlgMaintenanceDelete:
      return DlgAnswerAvailability(event, !(0 < s && s < c));
    case kDlgMaintenanceImport: {
      // Counts the items on show while the list window exists, otherwise the stored entries. More
      // than kDlgPresetEntries - 1 is the same limit OnImport tests.
      HWND list = Item(Page(ctx, kDlgMaintenancePage), kDlgMaintenanceList);
      const LRESULT items = list != nullptr ? SendMessageW(list, LB_GETCOUNT, 0, 0) : c;
      return DlgAnswerAvailability(event, items > kDlgPresetEntries - 1);
    }
    case kDlgMaintenanceExport:
      return DlgAnswerAvailability(event, s < 0);
    default:
      return 0;
  }
}

// --- The save dialog ---------------------------------------------------------------------

int RefuseSave(StgContext* ctx, StgDialogDef* page, uint16_t message) {
  // Returns 1, so OnSaveOk can hand a refusal straight back; its one accepting path returns 0.
  UiShowWarningMessage(ctx, WindowOf(page), message);
  FocusField(page, kDlgSavePresetName, false);
  return 1;
}

int OnSaveOk(StgContext* ctx, StgDialogDef* page) {
  // The typed name is the name the save writes.
  if (HWND field = Item(page, kDlgSavePresetName)) {
    WCHAR typed[kValueChars] = {};
    GetWindowTextW(field, typed, static_cast<int>(kValueChars));
    SetSettingText(ctx, kStgIdPresetName, typed);
  }
  const std::u16string name = SettingText(ctx, kStgIdPresetName);
  if (name.empty()) return RefuseSave(ctx, page, kDlgStringPresetNameEmpty);
  const int64_t current = Current(ctx);
  const bool preset_current = current >= 0;
  // With a current entry, an unused name or the entry's own name leads back to that entry, and a
  // name held by another is refused. Without one, k is the entry to overwrite, or negative for a
  // new entry.
  int k = DlgFindPresetByName(ctx, name.c_str(), static_cast<int>(current));
  if (preset_current) {
    if (k < 0)
      k = static_cast<int>(current);
    else if (k != current)
      return RefuseSave(ctx, page, kDlgStringPresetNameUsed);
  }
  // Room matters for a new entry alone, as overwriting leaves the count unchanged.
  if (k < 0 && Count(ctx) >= kDlgPresetEntries)
    return RefuseSave(ctx, page, kDlgStringPresetListFull);
  if (k >= 0 && !InstIsPresetWritable(ctx, k))
    return RefuseSave(ctx, page, kDlgStringPresetReadOnly);
  // Overwriting is confirmed when the typed name matched an entry other than 0 while no entry was
  // current. Saving into the current entry asks nothing.
  if (k > 0 && !preset_current &&
      UiShowWarningMessageBase(ctx, WindowOf(page), kDlgStringPresetOverwrite, MB_YESNO) != IDYES) {
    FocusField(page, kDlgSavePresetName, false);
    return 1;
  }
  if (DlgPresetWritesRefused(ctx)) return RefuseSave(ctx, page, kDlgStringPresetReadOnly);
  // Reached after every check has passed, so a refused save leaves the preset number alone. A
  // match with entry 3 stores kDlgPresetBase + 3; no match stores kDlgPresetNone.
  SetCurrent(ctx, k);
  return 0;
}

}  // namespace

// --- Entries ---------------------------------------------------------------------------

int DlgPresetModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam, void* /*data*/) {
  if (!Usable(ctx) || page == nullptr) return 0;
  // Answered ahead of the page roads, so the save dialog and the choice pages share one way of
  // getting the focus back to the name field.
  if (message == kDlgMessageRefocus) {
    const uint16_t field = RefocusField(page->id);
    if (field == 0) return 0;
    FocusField(page, field, false);
    return 1;
  }
  if (page->id == kDlgMaintenancePage)
    return DlgPresetMaintenanceControl(ctx, page, control, message, wparam, lparam);
  if (page->id == kDlgSavePresetPage) {
    if (control == nullptr) return DlgSavePresetControl(ctx, page, message, wparam, lparam);
    if (control->control_id == kDlgSavePresetName && message == WM_INITDIALOG)
      return ShowSettingText(ctx, control, kStgIdPresetName);
    return 0;
  }
  if (page->id == kDlgPresetPage)
    return PresetPageControl(ctx, page, control, message, wparam, lparam);
  if (const DlgPresetChoicePage* choice = FindChoicePage(page->id))
    return ChoicePageControl(ctx, page, *choice, control, message, wparam);
  return 0;
}

int DlgPresetModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data) {
  // Maintenance buttons are answered here first. Other events, and availability questions left
  // unanswered, go on to the preset group's library handler, which is called even when the context
  // fails the test.
  if (event == kStgEventControlAvailability && Usable(ctx) &&
      AnswerMaintenanceAvailability(ctx, static_cast<StgControlAvailabilityEvent*>(arg)) != 0)
    return 1;
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupPresets];
  return library.notify != nullptr ? library.notify(ctx, event, arg, data) : 0;
}

int DlgPresetMaintenanceControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                                UINT message, WPARAM wparam, LPARAM /*lparam*/) {
  if (!Usable(ctx) || page == nullptr) return 0;
  if (control == nullptr) {
    if (message == WM_INITDIALOG) {
      // Values left from an earlier opening are dropped, so what is restored afterwards comes from
      // a refresh made in this one.
      DropSavedValues(ctx);
      // The fields start with the chosen entry's name and comment.
      InstLoadPresetTexts(ctx, Selection(ctx));
    }
    if (message == kDlgMessageNameClash) return OnNameClash(ctx, page, static_cast<int>(wparam));
    return 0;
  }
  const uint16_t id = control->control_id;
  if (message == WM_INITDIALOG) {
    if (id == kDlgMaintenanceList) {
      FillMaintenanceList(ctx, page, control);
      return 1;
    }
    if (id == kDlgMaintenanceName) return ShowSettingText(ctx, control, kStgIdPresetName);
    if (id == kDlgMaintenanceComment) return ShowSettingText(ctx, control, kStgIdPresetComment);
    return 0;
  }
  if (id == kDlgMaintenanceStatus && message == WM_PAINT) {
    // Built again at each paint, so it follows the entry applied last; 0 is returned and the
    // painting goes on.
    DlgBuildSettingsSummary(ctx, page, control);
    return 0;
  }
  if (!IsCommandOf(message, wparam, control)) return 0;
  switch (id) {
    case kDlgMaintenanceList:
      return OnListChoice(ctx, page, control, wparam);
    case kDlgMaintenanceMoveBack:
      return OnMove(ctx, page, true);
    case kDlgMaintenanceMoveNext:
      return OnMove(ctx, page, false);
    case kDlgMaintenanceDelete:
      return OnDelete(ctx, page, control);
    case kDlgMaintenanceImport:
      return OnImport(ctx, page);
    case kDlgMaintenanceRefresh:
      return OnRefresh(ctx, page, control);
    case kDlgMaintenanceName:
    case kDlgMaintenanceComment:
      return OnEntryText(ctx, page, control, wparam);
    default:
      return 0;
  }
}

int DlgSavePresetControl(StgContext* ctx, StgDialogDef* page, UINT message, WPARAM wparam,
                         LPARAM /*lparam*/) {
  if (!Usable(ctx) || page == nullptr) return 0;
  // Checked for each message of the dialog, before the name is proposed or OK is handled, because
  // both depend on whether an entry is current. Clearing the bit makes this happen once per
  // request.
  if ((StgGetPendingFlags(ctx) & kPendingSaveAsRun) != 0) {
    SetCurrent(ctx, -1);
    StgClearPendingFlags(ctx, kPendingSaveAsRun);
  }
  if (message == WM_INITDIALOG) {
    DlgInitSavePresetName(ctx, page);
    return 0;
  }
  if (message == WM_COMMAND && LOWORD(wparam) == IDOK) return OnSaveOk(ctx, page);
  return 0;
}

void DlgInitSavePresetName(StgContext* ctx, StgDialogDef* page) {
  if (!Usable(ctx)) return;
  const std::u16string name = SettingText(ctx, kStgIdPresetName);
  // A name that is not taken stays as it is. Otherwise the prefix is put in front, in the setting
  // and the field alike. The result is not looked up again here; OnSaveOk does that when OK is
  // pressed.
  if (DlgFindPresetByName(ctx, name.c_str(), static_cast<int>(Current(ctx))) < 0) return;
  WCHAR prefix[kValueChars] = {};
  EnvLoadString(ctx, kDlgStringSavedNamePrefix, prefix, kValueChars, TRUE);
  const std::u16string proposed = std::u16string(prefix) + name;
  SetSettingText(ctx, kStgIdPresetName, proposed.c_str());
  if (HWND field = Item(page, kDlgSavePresetName)) SetWindowTextW(field, proposed.c_str());
}

// Reads the field when its window exists and the name setting otherwise. Just a text of length 0
// is refused; blanks count as a name. On refusal a reselect of 0 or more puts list and selection
// back on that entry, and a negative one leaves them.
BOOL DlgCheckPresetNameNotEmpty(StgContext* ctx, StgDialogDef* page, uint16_t field, int reselect) {
  if (!Usable(ctx)) return FALSE;
  WCHAR text[kValueChars] = {};
  if (HWND edit = Item(page, field))
    GetWindowTextW(edit, text, static_cast<int>(kValueChars));
  else
    WStrCopy(text, kValueChars, SettingText(ctx, kStgIdPresetName));
  if (text[0] != 0) return TRUE;
  UiShowWarningMessage(ctx, WindowOf(page), kDlgStringPresetNameEmpty);
  FocusField(page, field, false);
  if (reselect >= 0) {
    SelectListItem(page, reselect);
    SetSelection(ctx, reselect);
  }
  return FALSE;
}
