// A page's commands: the preset saves, the closing commands of a
// sub-dialog with each page's own closing steps, help, and the controls'
// own commands.

#include <string>

#include "common/dsc/queries.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_control_queries.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/ui_state_flags.h"
#include "ui64/shell/dlg_preset_list.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_item_attributes.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_page_parts.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

namespace ui_page {
namespace {

// Pages and controls the commands treat by id.
constexpr uint16_t kPageDocumentBasic = 1001;
constexpr uint16_t kPageBitmapFile = 1023;
constexpr uint16_t kPageSettingsFile = 1037;
constexpr uint16_t kControlPresetList = 2001;
constexpr uint16_t kControlPresetChoice = 2139;
constexpr uint16_t kControlPresetName = 2145;
constexpr uint16_t kControlBitmapFile = 2341;
constexpr uint16_t kControlSettingsFile = 2586;

// A null page gives null, so callers test one pointer. The const is cast away because callers hand
// the control on to calls that take it writable.
StgControlDef* FindOnPage(StgContext* ctx, StgDialogDef* page, uint32_t id) {
  if (page == nullptr) return nullptr;
  return const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, id));
}

// Tells the hooks that a save was given up. The control may be null, since a command can come from
// a button that is not in the page's table.
void OfferSaveCancelled(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  UiRunControlHooks(ctx, page, control, kUiMsgSaveCancelled, 0, 0);
}

// A new entry for the current settings under the name and comment of the
// preset buffers. False when the entry cannot be made.
bool AppendPresetEntry(StgContext* ctx) {
  // The file name comes first: when it cannot be made, nothing has been allocated and nothing
  // needs freeing.
  WCHAR path[kInstUserFileChars] = {};
  if (!InstMakeUserSettingsFileName(ctx, path)) return false;
  auto* name = static_cast<WCHAR*>(StgAllocZero(kStgScratchChars * sizeof(WCHAR)));
  auto* comment = static_cast<WCHAR*>(StgAllocZero(kStgScratchChars * sizeof(WCHAR)));
  size_t name_size = 0, comment_size = 0;
  const BYTE* name_bytes = InstGetPresetNameBuffer(ctx, &name_size);
  const BYTE* comment_bytes = InstGetPresetCommentBuffer(ctx, &comment_size);
  bool made = false;
  if (name != nullptr && comment != nullptr && name_bytes != nullptr && comment_bytes != nullptr) {
    // Each array has one byte more than its constant and starts as zeros, so the copied text stays
    // terminated. This relies on the reported sizes not exceeding the two constants.
    char ansi_name[kInstPresetNameBytes + 1] = {};
    char ansi_comment[kInstPresetCommentBytes + 1] = {};
    std::memcpy(ansi_name, name_bytes, name_size);
    std::memcpy(ansi_comment, comment_bytes, comment_size);
    EnvAnsiToWide(name, ansi_name, static_cast<int>(kStgScratchChars));
    EnvAnsiToWide(comment, ansi_comment, static_cast<int>(kStgScratchChars));
    // The new entry is the last one, at the count read before it was
    // added: a count read again afterwards may fail and would leave the
    // save going on with no entry current.
    const uint32_t before = EnvGetPresetCount(ctx);
    const StgItemRow* preset = Row(ctx, kStgIdPresetNo);
    // The preset number is written only after the entry was added. With 3 entries before, the new
    // one has index 3 and the option code becomes 3 + kPresetBase.
    made = StgAddPresetListEntry(ctx, path, name, comment) != FALSE && preset != nullptr &&
           StgWriteOptionCode(ctx, preset, before + kPresetBase);
  }
  StgFreeMem(name);
  StgFreeMem(comment);
  return made;
}

// The two preset-save commands. `id` after the control's preset-save bit.
void SavePreset(StgContext* ctx, StgDialogDef* page, HWND window, WORD id, WORD raw_id,
                StgControlDef* control) {
  // Not tested for null: UiPageDialogProc dispatches no command without a state block.
  UiStateBlock* block = UiGetStateBlock(ctx);
  // Raised before the page rule runs, so the flag is already up while the rule is evaluated; a
  // refusal takes it down again.
  if (id == kUiCmdSavePresetAs) StgAddPendingFlags(ctx, kUiPendingSaveAsRun);
  if (!PageRulePasses(ctx, page, block)) {
    StgClearPendingFlags(ctx, kUiPendingSaveAsRun);
    UiRefreshPage(ctx, page, 0);
    return;
  }
  if (id == kUiCmdSavePreset) {
    WCHAR* name = block->page_text;
    name[0] = 0;
    // The name field holds the preset name setting; a table that binds the
    // field to nothing would make every save an empty name.
    if (UiGetControlText(ctx, kControlPresetName, name, kStgScratchChars) == 0) {
      // Reached when the field gave no characters. If the setting cannot be read either, the name
      // is emptied and the save stops at the warning below.
      const StgItemRow* row = Row(ctx, kStgIdPresetName);
      if (row == nullptr || StgGetStringValue(ctx, row, name, kStgScratchChars) == nullptr)
        name[0] = 0;
    }
    const int64_t current = CurrentPreset(ctx);
    bool cancel = false;
    if (name[0] == 0) {
      UiShowWarningMessage(ctx, window, kUiStringPresetNameEmpty);
      cancel = true;
    } else {
      // A negative k means no preset has this name, and the save goes on into the current one.
      // Index 0 is refused without asking whether it is writable. With preset 5 current and the
      // name found at 7, the user is asked: Yes makes 7 current, so the code below saves into slot
      // 7, and No cancels. A k equal to the current preset needs no question.
      const int k = DlgFindPresetByName(ctx, name, static_cast<int>(current));
      if (k == 0 || (k > 0 && k < kPresetEntries && !InstIsPresetWritable(ctx, k))) {
        UiShowWarningMessage(ctx, window, kUiStringPresetReadOnly);
        cancel = true;
      } else if (k > 0 && k != current) {
        if (UiShowWarningMessageBase(ctx, window, kUiStringPresetOverwrite, MB_YESNO) == IDYES)
          WriteOptionCode(ctx, kStgIdPresetNo, static_cast<uint64_t>(k) + kPresetBase);
        else
          cancel = true;
      }
    }
    if (cancel) {
      OfferSaveCancelled(ctx, page, control);
      return;
    }
  } else if (UiOpenSubUi(ctx, 4, kPageSavePreset, window) == IDCANCEL) {
    return;
  }

  // Both ways out from here put the previous cursor back.
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT)));
  // Read again, because an overwrite or the save-as dialog may have made another preset current. A
  // negative value means none is current, so an entry is appended.
  const int64_t current = CurrentPreset(ctx);
  if (current >= 0) {
    InstEnsurePresetFileName(ctx, static_cast<int>(current));
  } else if (!AppendPresetEntry(ctx)) {
    // No entry to save into: say so and leave the save undone.
    SetCursor(previous);
    UiShowSystemErrorMessage(ctx, ERROR_NOT_ENOUGH_MEMORY, window);
    StgClearPendingFlags(ctx, kUiPendingSaveAsRun);
    OfferSaveCancelled(ctx, page, control);
    return;
  }
  // Read once more, because AppendPresetEntry may just have made its new entry current. Index 0 is
  // never written to its slot, in line with the name test above.
  const int64_t n = CurrentPreset(ctx);
  if (n > 0 && n < kPresetEntries) InstSavePresetSlot(ctx, static_cast<int>(n));
  DlgRefreshPresetCombos(ctx);
  WriteOptionCode(ctx, kStgIdPresetNo,
                  static_cast<uint64_t>(n + static_cast<int64_t>(kPresetBase)));
  // The raw id is compared, not the mapped one: a page control that merely carries the preset-save
  // bit saves and leaves the sheet open, while the two command ids go on to press OK. The press is
  // posted, so the cursor and the refresh below are done before the sheet begins to close.
  if (raw_id == kUiCmdSavePresetAs || raw_id == kUiCmdSavePreset) {
    StgClearPendingFlags(ctx, kUiPendingSaveButtons);
    PostMessageW(window, WM_COMMAND, kUiCmdPressOk, 0);
  }
  SetCursor(previous);
  UiRefreshPage(ctx, page, 0);
}

// Page-specific steps of a closing command. False keeps the dialog open.
bool ClosePage(StgContext* ctx, StgDialogDef* page, HWND window, WORD id, StgControlDef* control,
               UiStateBlock* block) {
  // A closing command may have no control on the page; the dependent dialog then gets a null node
  // and kind 0.
  const DscNode* node = control != nullptr ? control->bound_node : nullptr;
  const int kind = control != nullptr ? control->post_change : 0;
  switch (page->id) {
    case kPageDependent:
      if (id == IDOK) UiOpenDependentDialog(ctx, page, node, kind);
      return true;
    case kPageFreeSize:
      if (id == IDOK) {
        UiOpenDependentDialog(ctx, page, node, kind);
        InstSaveFreeSizeList(ctx);
        UiRunPostChangeAction(ctx, 1);
        DlgRefreshPaperSizeCombos(ctx);
      } else {
        // Any command but OK drops the pending mark and loads the sizes afresh, so edits held in
        // memory do not outlive the dialog.
        StgClearPendingFlags(ctx, kUiPendingFreeSizes);
        EnvLoadAllFreeSizes(ctx);
      }
      return true;
    case kPageDialogOption:
      // With the flag at 1 even Cancel counts as accepted: CloseSubDialog has set accepted to 0,
      // and this puts it back to 1. The dialog still ends with the id that was pressed.
      if (id == IDOK || DlgGetBiDirectFlag(ctx) == 1) {
        block->accepted = 1;
        DlgRefreshSourceTrayCombos(ctx);
        DlgRefreshOutputTrayCombos(ctx);
      }
      return true;
    case kPagePresetEdit: {
      if (id == IDCLOSE) {
        // Moving the focus makes the field being left handle its loss of focus before the names
        // are compared. If the focus does not stay on the button, something took it back and the
        // dialog stays open.
        HWND close = GetDlgItem(window, IDCLOSE);
        SetFocus(close);
        if (GetFocus() != close) return false;
      }
      // A negative result means no clash, and the page may close. Otherwise the clashing preset is
      // selected, applied and run through the change handling as if chosen from the list, and the
      // name is selected for retyping.
      const int clash = DlgPostPresetNameClash(ctx, window, -1);
      if (clash < 0) return true;
      UiSelectComboItemByData(ctx, page, kControlPresetChoice,
                              static_cast<LPARAM>(clash + kPresetBase));
      HWND edit = GetDlgItem(window, kControlPresetName);
      SetFocus(edit);
      SendMessageW(edit, EM_SETSEL, 0, -1);
      InstApplyPresetByIndex(ctx, clash);
      StgControlDef* list = FindOnPage(ctx, page, kControlPresetChoice);
      if (list != nullptr) {
        StgWriteOptionCode(ctx, list->bound_item, static_cast<uint64_t>(clash) + kPresetBase);
        UiOnControlValueChanged(ctx, page, list, 0, 0);
      }
      UiRefreshPage(ctx, page, 1);
      // CloseSubDialog had already set the flag to 1 for this command; the dialog stays open, so
      // the acceptance is withdrawn.
      block->accepted = 0;
      return false;
    }
    case kPageBitmapFile:
    case kPageSettingsFile: {
      if (id != IDOK) return true;
      WCHAR* path = block->page_text;
      path[0] = 0;
      bool usable = false;
      if (page->id == kPageBitmapFile) {
        UiGetControlText(ctx, kControlBitmapFile, path, kStgScratchChars);
        // The bitmap is opened just to prove that it can be, and the handle is closed at once.
        // Null and INVALID_HANDLE_VALUE both mean there is nothing to close.
        HANDLE file = nullptr;
        usable = EnvOpenBitmapFile(path, &file) != FALSE;
        if (file != nullptr && file != INVALID_HANDLE_VALUE) CloseHandle(file);
      } else {
        UiGetControlText(ctx, kControlSettingsFile, path, kStgScratchChars);
        // The last four characters are taken as the extension: a name of 8 characters is tested
        // from offset 4. The length test comes first, so a shorter name never yields a pointer
        // before the buffer.
        const size_t length = std::char_traits<char16_t>::length(path);
        usable = UiIsFileReadable(path) &&
                 (length >= 4 && UiFileNameHasPageExtension(page, path + length - 4));
      }
      if (usable) return true;
      UiShowWarningMessage(ctx, window, kUiStringFileUnusable);
      block->accepted = 0;
      return false;
    }
    default: {
      // Pages without a case of their own leave their closing steps to the group handlers. The
      // answer is not looked at, so a handler cannot keep the dialog open this way.
      UiPageControlEvent event{.page = page, .control = control, .command = id};
      StgBroadcastGroupEvent(ctx, kUiEventDialogClosing, &event);
      return true;
    }
  }
}

// Returns 1 whether or not the dialog closes, as the command is handled either way. The order
// matters: pending rule messages, then the control's change handling, then the page's own steps
// can each keep it open, and the windows are forgotten only once they have all agreed.
INT_PTR CloseSubDialog(StgContext* ctx, StgDialogDef* page, HWND window, WORD id) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  StgControlDef* control = FindOnPage(ctx, page, id);
  // In this state the OK control's change handling runs whichever closing button was pressed.
  if (page->id == kPageDialogOption && DlgGetBiDirectFlag(ctx) == 1)
    control = FindOnPage(ctx, page, IDOK);
  if (id == IDOK) {
    // Focus goes to OK first, so a field that loses it can still post its rule message before the
    // queue is examined. The message is left queued for UiPageDialogProc to show.
    SetFocus(GetDlgItem(window, IDOK));
    MSG queued{};
    // A rule message waits: it is shown before the dialog may close.
    if (PeekMessageW(&queued, window, kUiMsgRuleMessage, kUiMsgRuleMessage, PM_NOREMOVE)) return 1;
  }
  if (control != nullptr && UiOnControlValueChanged(ctx, page, control, 0, 0) != 0) {
    UiRefreshPage(ctx, page, 0);
    return 1;
  }
  // Set before ClosePage, which may overrule it in either direction.
  block->accepted = (id == IDCANCEL || id == IDNO) ? 0 : 1;
  if (!ClosePage(ctx, page, window, id, control, block)) return 1;
  // Once the page has no window, UiFindPageByHwnd no longer finds it by that handle, so messages
  // sent while the dialog goes down do not reach its controls.
  page->window = nullptr;
  for (size_t i = 0; i < page->control_count; ++i) Control(page, i)->window = nullptr;
  if (UiIsNotFileDialogPage(page)) EndDialog(window, id);
  return 1;
}

// The preset's four paper values survive applying it again. Only a
// command of the favourites list applies it: after any other control's
// command it would undo the value the user just chose. Writing the
// preset number again marks it, so the refresh keeps the preset current
// rather than taking the settings it just wrote for a user's change.
void ReapplyPreset(StgContext* ctx, StgDialogDef* page, const StgControlDef* from) {
  StgControlDef* list = FindOnPage(ctx, page, kControlPresetList);
  if (list == nullptr || from != list) return;
  // A code below kPresetBase wraps around: one below it becomes 65535 in 16 bits, which the range
  // test then rejects.
  const auto n = static_cast<uint16_t>(OptionCode(ctx, kStgIdPresetNo) - kPresetBase);
  if (n >= kPresetEntries) return;
  constexpr uint32_t kKept[] = {kStgIdDefaultSource, kStgIdTdmMediaType, kStgIdOutputTrayID,
                                kStgIdColor};
  uint64_t kept[std::size(kKept)] = {};
  // The values must be read before the preset is applied, since applying it overwrites them.
  for (size_t i = 0; i < std::size(kKept); ++i) kept[i] = OptionCode(ctx, kKept[i]);
  InstApplyPresetByIndex(ctx, n);
  for (size_t i = 0; i < std::size(kKept); ++i) WriteOptionCode(ctx, kKept[i], kept[i]);
  WriteOptionCode(ctx, kStgIdPresetNo, n + kPresetBase);
  UiOpenDependentDialog(ctx, page, list->bound_node, list->post_change);
}

}  // namespace

// The page's own rule: false when it refuses (answers 1 or leaves the
// accepted flag 0). The accepted flag is as before afterwards.
bool PageRulePasses(StgContext* ctx, StgDialogDef* page, UiStateBlock* block) {
  // The blank control carries nothing but the description node of the page's key, so the ordinary
  // change handling evaluates the page's rule instead of a control's.
  StgControlDef blank{};
  blank.bound_node = DscFindNodeByKey(page->key, ctx);
  const DWORD saved = block->accepted;
  // Starting from 1 makes a 0 found afterwards the rule's own doing.
  block->accepted = 1;
  const int refused = UiOnControlValueChanged(ctx, page, &blank, 0, 0);
  const bool passes = refused != 1 && block->accepted != 0;
  block->accepted = saved;
  return passes;
}

// Returns 1 when the command was taken and 0 when nobody wanted it. The save, OK, closing and help
// ids are settled first; other ids are offered to the page's controls.
INT_PTR OnPageCommand(StgContext* ctx, StgDialogDef* page, HWND window, WPARAM wparam,
                      LPARAM lparam) {
  RemoveTip(ctx, window);
  if (page == nullptr) return 0;
  const WORD raw_id = LOWORD(wparam);
  WORD id = raw_id;
  StgControlDef* control = FindOnPage(ctx, page, raw_id);
  if (control != nullptr && (control->attributes & kUiControlPresetSave) != 0)
    id = kUiCmdSavePresetAs;
  switch (id) {
    case kUiCmdSavePresetAs:
    case kUiCmdSavePreset:
      SavePreset(ctx, page, window, id, raw_id, control);
      return 1;
    case kUiCmdPressOk:
      // The page's parent is the property sheet, which is asked to act as if its OK button had
      // been pressed.
      PostMessageW(GetParent(window), PSM_PRESSBUTTON, PSBTN_OK, 0);
      return 1;
    case IDOK:
    case IDCANCEL:
    case IDYES:
    case IDNO:
    case IDCLOSE:
      return CloseSubDialog(ctx, page, window, id);
    case IDHELP:
      WinHelpW(window, InstGetHelpFilePath(ctx), HELP_CONTEXT, page->help_id);
      return 1;
    default:
      break;
  }
  // Controls are asked in table order and the first to take the command ends the search. Those
  // without a window are passed over.
  for (size_t i = 0; i < page->control_count; ++i) {
    StgControlDef* c = Control(page, i);
    if (c->window == nullptr || !UiOnPageCommand(ctx, page, c, wparam, lparam)) continue;
    if (page->id == kPageDocumentBasic) ReapplyPreset(ctx, page, c);
    // Tested after the preset was reapplied, so settings changed by that count too. PSM_CHANGED
    // marks the page as changed and enables the sheet's Apply button.
    if (UiAnySettingChanged(ctx))
      SendMessageW(GetParent(window), PSM_CHANGED, reinterpret_cast<WPARAM>(window), 0);
    UiRefreshPage(ctx, page, 0);
    return 1;
  }
  return 0;
}

}  // namespace ui_page
