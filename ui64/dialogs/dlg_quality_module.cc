/*
 * Answers the commands and control events of the quality pages: it points shared controls at the
 * settings of the chosen object family, and loads, stores and draws the user quality sets.
 * Commands enter through DlgQualityModuleCommand, control events through DlgQualityModuleControl,
 * and what neither handles goes on to the colour profile code or the library's colour-matching
 * row. The two sides meet through UiRunPostChangeAction, which the page code calls with the row's
 * own command codes. The state they share is the context: its setting rows, its control records,
 * whose bound_item is switched at run time, and the accepted and paint_dc fields of the UI state
 * block.
 */
#include "ui64/dialogs/dlg_quality_module.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "common/devmode/color_matching_list.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/group_answers.h"
#include "common/env/preset_list.h"
#include "common/env/quality_sets.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/user/combo_cue.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_post_change.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_list_controls.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

// Commands of the row.
constexpr uint16_t kCmdClearMode = 100;
constexpr uint16_t kCmdBindText = 101;
constexpr uint16_t kCmdBindLine = 102;
constexpr uint16_t kCmdBindImage = 103;
constexpr uint16_t kCmdTextAndIntent = 104;
constexpr uint16_t kCmdLineAndIntent = 105;
constexpr uint16_t kCmdImageAndIntent = 106;
constexpr uint16_t kCmdBindGeneral = 107;
constexpr uint16_t kCmdGeneralAndIntent = 108;
constexpr uint16_t kCmdBindByObject = 109;
constexpr uint16_t kCmdBindIntent = 110;
constexpr uint16_t kCmdClearDensityType = 308;
constexpr uint16_t kCmdSelectUserSet = 310;
constexpr uint16_t kCmdLoadUserSetName = 311;
constexpr uint16_t kCmdStoreUserSet = 325;

// The post-change code of a paper change.
constexpr int32_t kPostPaperChange = 1;
// A user set's option: 135 + its number; its string is the set's key.
constexpr uint64_t kUserSetOption = 135;

// The sample picture's words per family: the tag and two words of the
// page table's record, then brightness, contrast, saturation and the three
// colour balances of the family.
constexpr uint16_t kSampleWords[kDlgFamilyCount][kDlgSampleWords] = {
    {1, 0, 0, 138, 139, 140, 141, 142, 143},
    {1, 0, 0, 970, 973, 976, 979, 982, 985},
    {1, 0, 0, 971, 974, 977, 980, 983, 986},
    {1, 0, 0, 972, 975, 978, 981, 984, 987},
};

// The intent settings by object (text, line, image).
constexpr uint32_t kObjectIntents[] = {kStgIdICMIntentText, kStgIdICMIntentLine,
                                       kStgIdICMIntentImage};

// The exported functions that reach the settings or control tables test this first; the helpers in
// this namespace rely on it and do not test again.
bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

// The lookup hands out const records, while the page engine's calls take a mutable page, hence the
// cast. The result is null for an unknown page.
StgDialogDef* FindPage(StgContext* ctx, uint32_t id) {
  return const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, id));
}

// Null when either the page or the control is absent, so callers can chain the result into Bind or
// Selection, which both accept null.
StgControlDef* FindControl(StgContext* ctx, uint32_t page_id, uint32_t control_id) {
  const StgDialogDef* page = StgFindDialog(&ctx->tables, page_id);
  return page != nullptr
             ? const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, control_id))
             : nullptr;
}

void MarkChanged(const StgItemRow* row) {
  if (row == nullptr) return;
  auto* own = const_cast<StgItemRow*>(row);
  // Called before the state word is rewritten, so it still sees the row's old state.
  StgNoteRowState(own);
  // Only the change bits are replaced by 1; the other bits of the state word are kept.
  own->state = (own->state & ~kStgChangeStateMask) | 1;
}

// Points a control record at the context's row of `setting`, marked
// changed.
void Bind(StgContext* ctx, StgControlDef* control, uint32_t setting) {
  // Both lookups must succeed before anything is written: a control keeps its former binding when
  // the setting has no row, and a row is not marked when there is no control to show it.
  const StgItemRow* row = StgFindEntry(&ctx->tables, setting);
  if (control == nullptr || row == nullptr) return;
  control->bound_item = row;
  MarkChanged(row);
}

// A choice's setting gets option code -1 and its combo no selection; the
// empty field says in grey that none is chosen, so it does not read as a
// choice that failed to load.
void ClearChoice(StgContext* ctx, uint32_t setting, uint32_t page_id, uint32_t control_id) {
  // The setting is cleared even when the control or its window cannot be found, so the stored
  // value does not depend on the page being open.
  if (const StgItemRow* row = StgFindEntry(&ctx->tables, setting))
    StgWriteOptionCode(ctx, row, static_cast<uint64_t>(-1));
  const StgControlDef* control = FindControl(ctx, page_id, control_id);
  if (control == nullptr) return;
  // Run as the page opens, before the engine has handed the controls their
  // windows: the combo is the page's child.
  HWND combo = control->window;
  if (combo == nullptr) {
    const StgDialogDef* page = StgFindDialog(&ctx->tables, page_id);
    if (page != nullptr && page->window != nullptr)
      combo = GetDlgItem(page->window, static_cast<int>(control_id));
  }
  if (combo == nullptr) return;
  // An index of -1 removes the selection of a combo box and empties its field, which is the state
  // in which the cue text shows.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  WCHAR cue[64] = {};
  EnvLoadString(ctx, kDlgStringNoneChosen, cue, std::size(cue), FALSE);
  // An unloaded string leaves the buffer empty, and the combo then keeps the cue it has.
  if (cue[0] != 0) SendMessageW(combo, CB_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(cue));
}

// The intent choice follows the ICM type while the adjustment is per
// object.
void BindIntent(StgContext* ctx) {
  // Runs ahead of the early returns, so the mode choice is cleared even when no intent gets bound.
  UiRunPostChangeAction(ctx, kCmdClearMode);
  if (StgGetValue(ctx, kStgIdAdjustMode) == 0) return;
  // Zero stands for no setting found: an ICM type above 2, or an object past the image entry with
  // type 1 or 2, leaves the intent choice bound as it was.
  uint32_t setting = 0;
  const uint64_t type = StgGetValue(ctx, kStgIdICMType);
  const uint64_t object = StgGetValue(ctx, kStgIdAdjustObject);
  if (type == 0) {
    setting = kStgIdTdmICMIntent;
  } else if ((type == 1 || type == 2) && object < std::size(kObjectIntents)) {
    // The object indexes the table directly: type 1 with object 2 binds the image intent, while
    // type 0 uses the one common intent whatever the object is.
    setting = kObjectIntents[object];
  }
  if (setting == 0) return;
  size_t count = 0;
  // The intent choice is found through the binding table rather than by a fixed page, so each row
  // that lists this control is rebound.
  const DlgQualityBinding* rows = DlgGetQualityBindings(&count);
  for (size_t i = 0; i < count; ++i)
    if (rows[i].control == kDlgIntentChoice)
      Bind(ctx, FindControl(ctx, rows[i].page, rows[i].control), setting);
}

// The user set a stored tdmUserPrintMacro names (32-39: 0-7), or -1.
int UserSetOfValue(const StgContext* ctx) {
  // Both bounds are checked before the subtraction, because the value is unsigned: a stored 37
  // gives set 5, while 31 and 40 both give -1.
  const uint64_t v = StgGetValue(ctx, kStgIdUserPrintMacro);
  return v >= kDlgUserSetValueBase && v < kDlgUserSetValueBase + kDlgUserSetCount
             ? static_cast<int>(v - kDlgUserSetValueBase)
             : -1;
}

// Brings list and settings in line with the stored set number. The set's values are applied only
// while user sets are switched on; the list selection and the page refresh happen either way.
void SelectUserSet(StgContext* ctx) {
  const int set = UserSetOfValue(ctx);
  if (set < 0) return;
  if (const StgControlDef* list = FindControl(ctx, kDlgPrintQualityPage, kDlgUserList);
      list != nullptr && list->window != nullptr)
    SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(set), 0);
  if (StgGetValue(ctx, kStgIdUseUserMacro) == 1) EnvApplyQualitySlot(ctx, set);
  UiRefreshPage(ctx, FindPage(ctx, kDlgPrintQualityPage), 0);
}

void StoreUserSet(StgContext* ctx) {
  const int set = UserSetOfValue(ctx);
  // With user sets switched off the current settings belong to a built-in quality, and saving them
  // here would overwrite the named set.
  if (set < 0 || StgGetValue(ctx, kStgIdUseUserMacro) != 1) return;
  EnvSaveQualitySlot(ctx, set);
}

// The window's selection, or -1.
int Selection(const StgControlDef* control) {
  if (control == nullptr || control->window == nullptr) return -1;
  // LB_GETCURSEL answers LB_ERR, which is -1, when nothing is selected, so callers need only one
  // test for no window and no selection.
  return static_cast<int>(SendMessageW(control->window, LB_GETCURSEL, 0, 0));
}

// A missing window counts as unchecked.
bool Checked(HWND window) {
  return window != nullptr && SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Unchecking the user box opens the built-in quality's own dialog.
void OpenSelectedQualityDialog(StgContext* ctx, StgDialogDef* page) {
  // The first checked radio ends the search, even when it has no node and so no dialog to open.
  for (uint16_t id : kDlgQualityRadios) {
    StgControlDef* radio = const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, id));
    if (radio == nullptr || !Checked(radio->window)) continue;
    if (radio->bound_node != nullptr)
      UiOpenDependentDialog(ctx, page, radio->bound_node, radio->post_change);
    return;
  }
}

int OnUserCheck(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                LPARAM lparam) {
  const bool checked = Checked(control->window);
  // The box already shows the new state while the setting still holds the old one, so a difference
  // means a real change. When they agree, 0 lets the event pass on unhandled. This is why the
  // comparison has to come before the command is dispatched.
  if (checked == (StgGetValue(ctx, kStgIdUseUserMacro) == 1)) return 0;
  if (checked) {
    // Checking the box with no list entry selected still goes through; just the loading of a set
    // is skipped.
    const int set = Selection(FindControl(ctx, kDlgPrintQualityPage, kDlgUserList));
    if (set >= 0) EnvApplyQualitySlot(ctx, set);
  } else {
    OpenSelectedQualityDialog(ctx, page);
  }
  UiDispatchControlCommand(ctx, page, control, wparam, lparam);
  // Sent last, so the group handlers see the set and the check state after the change.
  StgBroadcastGroupEvent(ctx, kStgEventCmmRevalidate, nullptr);
  return 1;
}

int OnUserList(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  const int set = Selection(control);
  // A selection message without a selected entry is reported as handled, and no setting is
  // touched.
  if (set < 0) return 1;
  EnvApplyQualitySlot(ctx, set);
  // The entry's data, not its index, is the control's value. In a list filled by FillUserList the
  // third entry has index 2 and data 137: the index picks the slot to apply, the data goes into
  // the setting.
  const auto data = static_cast<uint64_t>(
      SendMessageW(control->window, LB_GETITEMDATA, static_cast<WPARAM>(set), 0));
  UiSetControlValue(ctx, control, data);
  UiOnControlValueChanged(ctx, page, control, 0, 0);
  if (control->bound_node != nullptr)
    UiOpenDependentDialog(ctx, page, control->bound_node, control->post_change);
  StgBroadcastGroupEvent(ctx, kStgEventCmmRevalidate, nullptr);
  return 1;
}

int OnUserButton(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                 LPARAM lparam) {
  StgControlDef* list = FindControl(ctx, kDlgPrintQualityPage, kDlgUserList);
  const int set = Selection(list);
  // The button edits the selected set, so without a selection it does nothing and no dialog opens.
  if (set < 0) return 1;
  // Loads the set before the dialog opens, so that editing starts from the set's own values.
  EnvApplyQualitySlot(ctx, set);
  // The save dialog offers the chosen set's slot first: edits go back to
  // the set they were made on unless the user picks another slot there.
  StgControlDef* slot = FindControl(ctx, kDlgSaveUserPage, kDlgSaveTypeChoice);
  if (slot != nullptr && slot->bound_item != nullptr)
    UiSetControlValue(ctx, slot, static_cast<uint64_t>(kDlgSaveSlotBase + set));
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  // The flag lives in the context's shared block and may still be set from an earlier dialog. It
  // is cleared before the dispatch so that a nonzero value afterwards can only come from this one.
  if (block != nullptr) block->accepted = 0;
  UiDispatchControlCommand(ctx, page, control, wparam, lparam);
  // A cancelled dialog ends here, before the slot is written.
  if (block == nullptr || block->accepted == 0) return 1;
  UiRunPostChangeAction(ctx, kPostPaperChange);
  // The slot is read back from the save dialog's choice: preset to the base plus 2 for set 2, it
  // names another set if the user picked one.
  DlgStoreChosenUserSet(ctx, static_cast<int64_t>(UiGetControlValue(ctx, slot)));
  return 1;
}

// True when the node lists options of its own (a numeric node lists none).
bool ListsOptions(StgContext* ctx, const DscNode* node) {
  bool any = false;
  UiForEachNodeOption(ctx, node, [&](uint32_t) {
    any = true;
    return true;
  });
  return any;
}

// The list of a description that names no user sets (no node, or one
// without options): one entry a set of the quality list.
int FillUserList(StgContext* ctx, StgControlDef* control) {
  // Answer 0 means the list was not filled here, answer 1 that it was. A node with options of its
  // own is left alone, since resetting the list would drop its entries.
  if (control->window == nullptr) return 0;
  if (control->bound_node != nullptr && ListsOptions(ctx, control->bound_node)) return 0;
  SendMessageW(control->window, LB_RESETCONTENT, 0, 0);
  // The count is capped at the quality limit, so a larger reported count adds no entries beyond
  // it.
  const uint32_t count = std::min(EnvGetQualityCount(ctx), kEnvQualityLimit);
  for (uint32_t n = 0; n < count; ++n) {
    // The entries get empty strings because their text is painted by DlgDrawUserSetItem, which
    // finds the name through the item data.
    const LRESULT at =
        SendMessageW(control->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
    SendMessageW(control->window, LB_SETITEMDATA, static_cast<WPARAM>(at),
                 static_cast<LPARAM>(kUserSetOption + n));
  }
  const int set = UserSetOfValue(ctx);
  // A set of -1 clears the selection, so a stored value outside the user sets highlights no entry.
  SendMessageW(control->window, LB_SETCURSEL, static_cast<WPARAM>(set), 0);
  return 1;
}

// The set's name: its file loaded with its name under a change that is
// rolled back.
std::u16string UserSetName(StgContext* ctx, uint32_t key_string) {
  WCHAR key[kStgPathChars] = {};
  EnvLoadString(ctx, key_string, key, std::size(key), FALSE);
  // The order of the two tests matters: without a key no change is begun, so none has to be ended.
  // If the change cannot begin, nothing is applied, as it could not be rolled back.
  if (key[0] == 0 || StgBeginChange(ctx) < 0) return {};
  EnvApplyQualityByKey(ctx, key);
  WCHAR name[kStgPathChars] = {};
  // The name is copied to the local buffer before the change ends, because the rollback restores
  // the setting it is read from.
  StgGetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdUserSetName), name, std::size(name));
  StgEndChange(ctx, 1);
  return name;
}

}  // namespace

// --- The binding table ---------------------------------------------------------

BOOL DlgStoreChosenUserSet(StgContext* ctx, int64_t slot) {
  // Turns a value of the save dialog's choice into a set number, stores the current settings there
  // and moves the list to that set. A slot outside the sets is refused with FALSE before anything
  // changes.
  if (!Usable(ctx)) return FALSE;
  const int64_t set = slot - kDlgSaveSlotBase;
  if (set < 0 || set >= kDlgUserSetCount) return FALSE;
  StgControlDef* list = FindControl(ctx, kDlgPrintQualityPage, kDlgUserList);
  // The list's value is counted from another base than the slot number, so it is derived from the
  // slot and not from the set.
  if (list != nullptr) UiSetControlValue(ctx, list, static_cast<uint64_t>(slot - kDlgSaveListBase));
  const BOOL stored = EnvSaveQualitySlot(ctx, static_cast<int>(set));
  if (list != nullptr && list->window != nullptr) {
    SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(set), 0);
    // The names are read while the entries are painted, so the list must be repainted to show a
    // name that was just saved.
    InvalidateRect(list->window, nullptr, TRUE);
  }
  // Reports the save alone: the list's value and selection move to the set even if storing failed.
  return stored;
}

// The result points into a static table, so a control record may keep it. A family out of range
// gives null, which also serves as the range check in DlgRebindQualityControls.
const uint16_t* DlgGetSampleWords(DlgFamily family) {
  return family >= 0 && family < kDlgFamilyCount ? kSampleWords[family] : nullptr;
}

void DlgRebindQualityControls(StgContext* ctx, DlgFamily family) {
  if (!Usable(ctx) || DlgGetSampleWords(family) == nullptr) return;
  size_t count = 0;
  const DlgQualityBinding* rows = DlgGetQualityBindings(&count);
  for (size_t i = 0; i < count; ++i) {
    StgControlDef* control = FindControl(ctx, rows[i].page, rows[i].control);
    if (control == nullptr) continue;
    // A row with no general setting marks a sample picture: it has nothing to bind and receives
    // the family's word list instead. The other rows are bound to their setting for the family.
    if (rows[i].settings[kDlgFamilyGeneral] == 0) {
      control->extra = DlgGetSampleWords(family);
      continue;
    }
    Bind(ctx, control, rows[i].settings[family]);
  }
}

// --- Entries -------------------------------------------------------------------

int DlgQualityModuleCommand(StgContext* ctx, uint16_t code, void* data, size_t row) {
  // The colour profile code is asked first, and a code it takes never reaches the cases below.
  if (DlgColorProfileCommand(ctx, code) != 0) return 1;
  const bool ours = (code >= kCmdClearMode && code <= kCmdBindIntent) ||
                    code == kCmdClearDensityType || code == kCmdSelectUserSet ||
                    code == kCmdLoadUserSetName || code == kCmdStoreUserSet;
  if (ours) {
    // The row's own codes are answered with 1 even on an unusable context, so they are not passed
    // on to the library.
    if (!Usable(ctx)) return 1;
    switch (code) {
      case kCmdClearMode:
        ClearChoice(ctx, kDlgModeChoiceSetting, kDlgUserQualityPage, kDlgModeChoice);
        break;
      case kCmdBindText:
      case kCmdBindLine:
      case kCmdBindImage:
        // The codes follow the order of the families, with the general family at 0: command 102
        // gives 102 - 101 + 1 = 2, the line family.
        DlgRebindQualityControls(ctx, static_cast<DlgFamily>(code - kCmdBindText + 1));
        break;
      case kCmdBindGeneral:
        DlgRebindQualityControls(ctx, kDlgFamilyGeneral);
        break;
      case kCmdTextAndIntent:
      case kCmdLineAndIntent:
      case kCmdImageAndIntent:
      case kCmdGeneralAndIntent:
        DlgRebindQualityControls(ctx, code == kCmdGeneralAndIntent
                                          ? kDlgFamilyGeneral
                                          : static_cast<DlgFamily>(code - kCmdTextAndIntent + 1));
        // The controls are rebound first; the mode choice and the intent binding follow as
        // commands of their own.
        UiRunPostChangeAction(ctx, kCmdClearMode);
        UiRunPostChangeAction(ctx, kCmdBindIntent);
        break;
      case kCmdBindByObject: {
        const uint64_t object = StgGetValue(ctx, kStgIdAdjustObject);
        // Objects 0 to 2 map to commands 104 to 106. Any other object skips the rebinding, but the
        // intent is still bound below.
        if (object <= 2) UiRunPostChangeAction(ctx, kCmdTextAndIntent + static_cast<int>(object));
        UiRunPostChangeAction(ctx, kCmdBindIntent);
        break;
      }
      case kCmdBindIntent:
        BindIntent(ctx);
        break;
      case kCmdClearDensityType:
        ClearChoice(ctx, kStgIdWdmTonerSaveDensityType, kDlgDensityPage, kDlgDensityTypeChoice);
        break;
      case kCmdSelectUserSet:
        SelectUserSet(ctx);
        break;
      case kCmdLoadUserSetName:
        // An index of -1 means that no user set is in force, and then there is no name to load.
        if (const int32_t set = StgGetUserMacroIndex(ctx); set != -1) InstLoadQualityName(ctx, set);
        break;
      // The test for own codes above lets only command 325 get this far.
      default:
        StoreUserSet(ctx);
        break;
    }
    return 1;
  }
  // Codes this module does not know keep the library's behaviour; a row without a command function
  // answers 0.
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupColorMatching];
  return library.command != nullptr ? library.command(ctx, code, data, row) : 0;
}

int DlgQualityModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                            UINT message, WPARAM wparam, LPARAM lparam, void* /*data*/) {
  if (!Usable(ctx)) return 0;
  // The list's measuring comes before its page is known.
  if (page == nullptr && message == WM_MEASUREITEM && control != nullptr &&
      control->control_id == kDlgUserList && lparam != 0) {
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
    // WM_MEASUREITEM names its control in the structure, so a message meant for another
    // owner-drawn control is left unanswered.
    if (item->CtlID != control->control_id) return 0;
    // Doubles the proposed height to make room for the set's picture beside its name: 16 becomes
    // 32. The system asks while the list is being created, before WM_INITDIALOG.
    item->itemHeight *= 2;
    return 1;
  }
  if (page == nullptr) return 0;
  switch (page->id) {
    case kDlgPrintQualityPage:
      return DlgPrintQualityControl(ctx, page, control, message, wparam, lparam);
    case kDlgUserQualityPage:
    case kDlgSaveUserPage:
      // The page engine names the control whose change was refused; the
      // focus goes to the name field all the same.
      if (message == kDlgMessageRefocusPage) {
        const int focus = page->id == kDlgUserQualityPage ? kDlgUserNameEdit : kDlgSaveUserNameEdit;
        if (page->window != nullptr) SetFocus(GetDlgItem(page->window, focus));
        return 1;
      }
      // From here on only messages of the page itself matter; those of single controls go back to
      // the engine.
      if (control != nullptr) return 0;
      if (message == WM_INITDIALOG && page->id == kDlgUserQualityPage) {
        const uint64_t mode = StgGetValue(ctx, kStgIdAdjustMode);
        const uint64_t object = StgGetValue(ctx, kStgIdAdjustObject);
        // The controls must match the stored adjustment mode when the page opens: mode 0 runs 108
        // for the general family, mode 1 with object 1 runs 105 for lines. Other combinations
        // leave the bindings as they are.
        if (mode == 0) {
          UiRunPostChangeAction(ctx, kCmdGeneralAndIntent);
        } else if (mode == 1 && object <= 2) {
          UiRunPostChangeAction(ctx, kCmdTextAndIntent + static_cast<int>(object));
        }
      }
      return 0;
    case kDlgDensityPage:
      // The density type starts without a choice each time the page opens.
      if (control == nullptr && message == WM_INITDIALOG)
        UiRunPostChangeAction(ctx, kCmdClearDensityType);
      return 0;
    default:
      return DlgColorProfileControl(ctx, page, control, message, wparam, lparam);
  }
}

int DlgPrintQualityControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam) {
  if (!Usable(ctx) || page == nullptr || control == nullptr) return 0;
  switch (control->control_id) {
    case kDlgUserCheck:
      // The command must come from the box itself; the identifier in the low word is compared
      // before the event is acted on.
      if (message != WM_COMMAND || LOWORD(wparam) != control->control_id) return 0;
      return OnUserCheck(ctx, page, control, wparam, lparam);
    case kDlgUserList:
      // Filling happens on the control's own initialisation; a 0 from FillUserList leaves the list
      // to the caller.
      if (message == WM_INITDIALOG) return FillUserList(ctx, control);
      if (message == WM_COMMAND && LOWORD(wparam) == control->control_id &&
          HIWORD(wparam) == LBN_SELCHANGE)
        return OnUserList(ctx, page, control);
      if (message == WM_DRAWITEM && lparam != 0) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (item->CtlID != control->control_id) return 0;
        return DlgDrawUserSetItem(ctx, control, item);
      }
      return 0;
    case kDlgUserButton:
      if (message != WM_COMMAND || LOWORD(wparam) != control->control_id) return 0;
      return OnUserButton(ctx, page, control, wparam, lparam);
    default:
      return 0;
  }
}

int DlgDrawUserSetItem(StgContext* ctx, const StgControlDef* control, const DRAWITEMSTRUCT* item) {
  if (ctx == nullptr || control == nullptr || item == nullptr) return 0;
  // DrawFocusRect inverts pixels, so drawing the same rectangle twice removes it. A pure focus
  // action must therefore draw it both when focus arrives and when it leaves, whatever the item
  // state says.
  const bool focus = (item->itemAction & ODA_FOCUS) != 0 || (item->itemState & ODS_FOCUS) != 0;
  // An entry without data names no set, so no fill, picture or text is drawn for it.
  if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0 && item->itemData != 0) {
    const bool greyed = (control->state & kStgControlAvailabilityMask) != 0;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const RECT& r = item->rcItem;
    const int fill = greyed ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    FillRect(item->hDC, &r, GetSysColorBrush(fill));
    // The picture field is 10 pixels wider than the entry is high: an entry 32 high gets a field
    // 42 wide, and the text begins 2 pixels after it.
    const LONG side = (r.bottom - r.top) + 10;
    RECT square{r.left, r.top, r.left + side, r.bottom};
    // The bitmaps are numbered in list order from two bases, one for normal and one for greyed
    // entries.
    const auto bitmap =
        static_cast<uint16_t>((greyed ? kDlgUserSetGreyBitmap : kDlgUserSetBitmap) + item->itemID);
    if (UiStateBlock* block = UiGetStateBlock(ctx)) {
      // Over the item's fill: its key colour lets the fill show.
      block->paint_dc = item->hDC;
      UiPlacePictureLayer(ctx, nullptr, control, nullptr, &square, bitmap, kUiLayerOver, TRUE);
      // The device context is only lent for this message, so the shared block must not keep it
      // after the layer is drawn.
      block->paint_dc = nullptr;
    }
    // Each full paint of an entry loads its set and rolls the change back, so a name saved in the
    // meantime shows at the next repaint.
    const std::u16string name = UserSetName(ctx, static_cast<uint32_t>(item->itemData));
    SetTextColor(item->hDC, GetSysColor(greyed     ? COLOR_GRAYTEXT
                                        : selected ? COLOR_HIGHLIGHTTEXT
                                                   : COLOR_MENUTEXT));
    // Without this the text would be drawn on a box of the background colour and cover the
    // highlight.
    SetBkMode(item->hDC, TRANSPARENT);
    SIZE extent{};
    GetTextExtentPoint32W(item->hDC, name.c_str(), static_cast<int>(name.size()), &extent);
    RECT text{square.right + 2, r.top, r.right, r.bottom};
    // The text is centred by its measured height: 16 in an entry 32 high starts 8 below the top.
    // Clipping keeps a long name inside the entry.
    ExtTextOutW(item->hDC, text.left, r.top + (r.bottom - r.top - extent.cy) / 2, ETO_CLIPPED,
                &text, name.c_str(), static_cast<UINT>(name.size()), nullptr);
  }
  // Comes after the fill, which would otherwise paint over the rectangle.
  if (focus) DrawFocusRect(item->hDC, &item->rcItem);
  return 1;
}
