#include "ui64/shell/ui_page_engine.h"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "common/dsc/queries.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/lock_propagation.h"
#include "common/env/preset_list.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/quality_sets.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/env/store_undo.h"
#include "common/env/sys_services.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/debug_output.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/scroll_bar.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_control_queries.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/ui_state_flags.h"
#include "ui64/shell/dlg_preset_list.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_commit.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_control_types.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_hover_tip.h"
#include "ui64/shell/ui_item_attributes.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_picture_window.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"
#include "ui64/shell/ui_tree_tab_controls.h"

namespace {

// Pages and controls the engine treats by id.
constexpr uint16_t kPageDocumentBasic = 1001;
constexpr uint16_t kPagePresetEdit = 1007;
constexpr uint16_t kPageDialogOption = 1011;
constexpr uint16_t kPageFreeSize = 1017;
constexpr uint16_t kPageBitmapFile = 1023;
constexpr uint16_t kPageSavePreset = 1032;
constexpr uint16_t kPageSettingsFile = 1037;
constexpr uint16_t kPageDependent = 1041;
constexpr uint16_t kPageSizeLimits = 4024;
constexpr uint16_t kPageNupLocks = 4031;
constexpr uint16_t kControlPresetList = 2001;
constexpr uint16_t kControlPresetChoice = 2139;
constexpr uint16_t kControlPresetName = 2145;
constexpr uint16_t kControlPresetComment = 2146;
constexpr uint16_t kControlOptionList = 2164;
constexpr uint16_t kControlBitmapFile = 2341;
constexpr uint16_t kControlAlwaysRefreshed = 2406;
constexpr uint16_t kControlSettingsFile = 2586;

constexpr uint16_t kTypeSpin = 0x17;
constexpr uint16_t kTypeListFirst = 0x2A;
constexpr uint16_t kTypeListLast = 0x31;
constexpr uint16_t kTypeOwnerDrawList = 0x2F;
constexpr uint16_t kTypeIconList = 0x32;

constexpr uint32_t kPageKindDocument = 0x1;
constexpr uint32_t kPageKindDevice = 0x2;
constexpr uint32_t kPageKindSettings = 0x10;

constexpr uint64_t kPresetBase = 119;  // option code of preset entry 0
constexpr uint64_t kPresetNone = 118;
constexpr int kPresetEntries = 16;
constexpr uint16_t kCommandNotifySettingChanged = 326;
constexpr int kFeatureBitControlEvent = 10;
constexpr uint32_t kAttributeAlwaysRefresh = 0x80000000u;
constexpr int32_t kFlagEditsLock = 0x1;
constexpr int32_t kFlagInitAgain = 0x2;

constexpr DWORD kInfoIconStyle = 0x5081000E;
constexpr int kInfoIconSize = 20;
constexpr size_t kChapterEntryBytes = 38;

StgContext* ContextOf(HWND window) {
  return reinterpret_cast<StgContext*>(GetWindowLongPtrW(window, DWLP_USER));
}

const StgItemRow* Row(const StgContext* ctx, uint32_t id) { return StgFindEntry(&ctx->tables, id); }

bool Marked(const StgItemRow* row) { return row != nullptr && (row->state & kStgChangeStateMask); }
bool Marked(const StgContext* ctx, uint32_t id) { return Marked(Row(ctx, id)); }

StgItemRow* Items(StgContext* ctx, size_t* count) {
  *count = ctx->tables.items.rows != nullptr ? ctx->tables.items.count : 0;
  return const_cast<StgItemRow*>(ctx->tables.items.rows);
}

void SetAllMarks(StgContext* ctx, uint64_t mark) {
  size_t count = 0;
  StgItemRow* rows = Items(ctx, &count);
  for (size_t i = 0; i < count; ++i) {
    StgNoteRowState(&rows[i]);
    rows[i].state = (rows[i].state & ~kStgChangeStateMask) | mark;
  }
}

uint64_t OptionCode(const StgContext* ctx, uint32_t id) {
  const StgItemRow* row = Row(ctx, id);
  return row != nullptr ? StgReadOptionCode(ctx, row) : 0;
}

void WriteOptionCode(StgContext* ctx, uint32_t id, uint64_t code) {
  if (const StgItemRow* row = Row(ctx, id)) StgWriteOptionCode(ctx, row, code);
}

// The current preset entry (option code of tdmPresetNo - 119), taken as
// the signed difference; callers check the range they need.
int64_t CurrentPreset(const StgContext* ctx) {
  return static_cast<int64_t>(OptionCode(ctx, kStgIdPresetNo)) - static_cast<int64_t>(kPresetBase);
}

StgControlDef* Control(StgDialogDef* page, size_t i) {
  return const_cast<StgControlDef*>(StgGetDialogControl(page, i));
}

StgControlDef* FindOnPage(StgContext* ctx, StgDialogDef* page, uint32_t id) {
  if (page == nullptr) return nullptr;
  return const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, id));
}

void RemoveTip(StgContext* ctx, HWND window) { UiShowControlTip(ctx, nullptr, window, 0, 0); }

void SetResult(HWND window, LONG_PTR result) { SetWindowLongPtrW(window, DWLP_MSGRESULT, result); }

bool IsSystemAtLeast(DWORD major) {
  OSVERSIONINFOW info{};
  return EnvGetOsVersion(&info) && info.dwMajorVersion >= major;
}

// --- Information icons ----------------------------------------------------------

// An icon of a control: a child carrying the record whose id is not the
// control's.
bool IsIconOf(HWND child, const StgControlDef* control) {
  return GetWindowLongPtrW(child, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(control) &&
         GetDlgCtrlID(child) != control->control_id;
}

bool HasIcon(HWND page_window, const StgControlDef* control) {
  for (HWND child = GetWindow(page_window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    if (IsIconOf(child, control)) return true;
  return false;
}

void DestroyIcons(HWND page_window, const StgControlDef* control) {
  HWND child = GetWindow(page_window, GW_CHILD);
  while (child != nullptr) {
    HWND next = GetWindow(child, GW_HWNDNEXT);
    if (IsIconOf(child, control)) DestroyWindow(child);
    child = next;
  }
}

void CreateIcon(HWND page_window, StgControlDef* control) {
  RECT r{};
  GetWindowRect(control->window, &r);
  MapWindowPoints(nullptr, page_window, reinterpret_cast<POINT*>(&r), 2);
  const int x = std::max(0, static_cast<int>(r.left) - kInfoIconSize);
  const int y = r.bottom - r.top > kInfoIconSize
                    ? static_cast<int>(r.top)
                    : std::max(0, static_cast<int>(r.bottom) - kInfoIconSize);
  HWND icon = CreateWindowExW(0, u"STATIC", u"", kInfoIconStyle, x, y, kInfoIconSize, kInfoIconSize,
                              page_window, nullptr, nullptr, nullptr);
  if (icon == nullptr) return;
  SetWindowPos(icon, control->window, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowLongPtrW(icon, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  UiSubclassInfoIcon(icon);
}

// --- Refresh --------------------------------------------------------------------

// Settings the controls of some pages follow besides their own.
constexpr uint32_t kFreeSizeDependencies[] = {
    kStgIdFreeSizeTray,         kStgIdFreeSizeOrient,       kStgIdPaperFreeSizeTray,
    kStgIdPaperFreeSizeOrient,  kStgIdPrintFreeSizeTray,    kStgIdPrintFreeSizeOrient,
    kStgIdFreeSizeOrient2,      kStgIdFreeSizeOrient3,      kStgIdPaperFreeSizeOrient2,
    kStgIdPaperFreeSizeOrient3, kStgIdPrintFreeSizeOrient2, kStgIdPrintFreeSizeOrient3};
constexpr uint32_t kSizeLimitDependencies[] = {
    kStgIdTonerSaveDensityText, kStgIdTonerSaveDensityLine, kStgIdTonerSaveDensityImage};

bool AnyMarked(const StgContext* ctx, const uint16_t* ids, size_t first, size_t end) {
  for (size_t i = first; i < end; ++i)
    if (ids[i] != 0 && Marked(ctx, ids[i])) return true;
  return false;
}

bool DependencyChanged(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control) {
  if (const uint16_t* extra = UiGetControlExtra(control, 1))
    if (AnyMarked(ctx, extra, 3, kUiColorBalanceWords)) return true;
  if (const uint16_t* extra = UiGetControlExtra(control, 8)) {
    if (Marked(ctx, kStgIdFuncSelectWaterMark)) return true;
    if (StgGetValue(ctx, kStgIdFuncSelectWaterMark) != 0 &&
        AnyMarked(ctx, extra, 1, kUiWatermarkWords))
      return true;
  }
  if (StgGetValue(ctx, kStgIdFuncSelectCopyProtect) != 0) {
    // The copy-guard settings, all but its seventh function switch.
    for (uint32_t id = kStgIdCopyProtectColor; id <= kStgIdCopyProtectLinePitch; ++id)
      if (id != kStgIdCopyProtectFuncSelect7 && Marked(ctx, id)) return true;
  }
  if (page->id == kPageFreeSize || page->id == kPageDependent) {
    for (uint32_t id : kFreeSizeDependencies)
      if (Marked(ctx, id)) return true;
  }
  if (page->id == kPageSizeLimits) {
    for (uint32_t id : kSizeLimitDependencies)
      if (Marked(ctx, id)) return true;
  }
  if (page->id == kPageNupLocks && Marked(ctx, kStgIdLock000InfoBitNupKindAll)) return true;
  if (control->control_id == kControlAlwaysRefreshed) return true;
  RECT update{};
  return GetUpdateRect(control->window, &update, FALSE) != FALSE;
}

// Drops the current preset when a setting other than the preset's own
// bookkeeping changed since the last refresh.
void DetachPreset(StgContext* ctx, StgDialogDef* page) {
  if (page->id == kPagePresetEdit) return;
  const int64_t n = CurrentPreset(ctx);
  if (n < 0 || n >= kPresetEntries || DlgGetPresentUIMode(ctx) != 0) return;
  if (page->id == kPageDialogOption && UiFindPageByHwnd(ctx, GetParent(page->window)) == nullptr)
    return;
  if (Marked(ctx, kStgIdPresetNo) || page->id == kPageSavePreset) return;
  const StgControlDef* comment = StgFindControlById(&ctx->tables, nullptr, kControlPresetComment);
  const StgItemRow* comment_row = comment != nullptr ? comment->bound_item : nullptr;
  size_t count = 0;
  const StgItemRow* rows = Items(ctx, &count);
  bool changed = false;
  for (size_t i = 0; i < count && !changed; ++i) {
    const StgItemRow& row = rows[i];
    if (!Marked(&row) || &row == comment_row) continue;
    switch (row.id) {
      case kStgIdPresetName:
      case kStgIdUIModeChange:
      case kStgIdLogCode:
      case kStgIdChapterNum:
        continue;
      default:
        changed = true;
    }
  }
  if (!changed) return;
  WriteOptionCode(ctx, kStgIdPresetNo, kPresetNone);
  DlgRefreshPresetCombos(ctx);
  InstApplyPresetByIndex(ctx, -1);
}

bool RedrawAll(StgContext* ctx, UiStateBlock* block) {
  const bool written = block->value_written != 0;
  block->value_written = 0;
  if (!written) return false;
  size_t count = 0;
  const StgItemRow* rows = Items(ctx, &count);
  // dmCopies, the twelfth item, changes too often to redraw everything.
  for (size_t i = 0; i < count; ++i)
    if (i != 11 && (rows[i].state & kStgChangeStateMask) == 1) return true;
  return false;
}

void SetState(StgControlDef* control, uint16_t mask, uint16_t bits) {
  control->state = static_cast<uint16_t>((control->state & ~mask) | bits);
}

bool HiddenState(const StgControlDef* control) {
  return (control->state & kStgControlShownMask) == kStgControlHidden;
}

bool PermissionLacking(const StgContext* ctx) {
  const BYTE os = StgGetStateByte(ctx, kStgIdOSKind);
  return (os == 1 || os == 2) && StgGetStateByte(ctx, kStgIdNoPermission) == 1 &&
         StgGetStateByte(ctx, kStgIdCallSrc) == 1;
}

void RefreshOneControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, int full,
                       bool redraw_all) {
  if (control->window == nullptr) control->window = GetDlgItem(page->window, control->control_id);
  if (control->window == nullptr) return;
  if ((full || redraw_all) && control->type == kTypeIconList && IsWindowVisible(control->window))
    InvalidateRect(control->window, nullptr, FALSE);
  const uint32_t rebuild = control->attributes & kUiPendingRebuildMask & StgGetPendingFlags(ctx);
  if (rebuild != 0) {
    UiInitControl(ctx, page, control);
    StgClearPendingFlags(ctx, rebuild);
  } else if (UiGreyStateNeedsRefresh(ctx, page, control) ||
             UiHiddenStateNeedsRefresh(ctx, control)) {
    if (control->type >= kTypeListFirst && control->type <= kTypeListLast &&
        (control->attributes & kUiControlNoReinitOnState) == 0 &&
        (control->flag_word & kFlagInitAgain) == 0)
      UiInitControl(ctx, page, control);
  } else if (!full && !Marked(control->bound_item) && !DependencyChanged(ctx, page, control)) {
    return;
  }
  control->flag_word &= ~kFlagInitAgain;

  if (control->bound_node != nullptr) {
    const bool hide = UiQueryControlHidden(ctx, control->bound_node, control->control_id) != 0 ||
                      UiIsOnUnselectedTab(page, control->control_id) != 0;
    SetState(control, kStgControlShownMask, hide ? kStgControlHidden : 0);
  }
  if (StgTestFeatureBit(kFeatureBitControlEvent)) {
    UiPageControlEvent event{.page = page, .control = control};
    StgBroadcastGroupEvent(ctx, kUiEventControlRefreshed, &event);
  }
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (page->id == kPageDialogOption && block->first_run_refresh == 1 &&
      control->control_id == IDCANCEL)
    SetState(control, kStgControlShownMask, kStgControlHidden);
  // A page's own OK and Cancel end it as a sub-dialog: on a sheet they would
  // end the page inside the sheet, whose own buttons serve. So does the
  // sheet's Help: it asks the page for the same topic (PSN_HELP). The pages
  // of the nested sheet are always on a sheet.
  if ((page->flags & (kPageKindDocument | kPageKindDevice | kUiPageNested)) != 0 &&
      (page->run_flags & kStgPageModal) == 0 &&
      (control->control_id == IDOK || control->control_id == IDCANCEL ||
       control->control_id == IDHELP))
    SetState(control, kStgControlShownMask, kStgControlHidden);
  const bool hidden = HiddenState(control);
  const bool disabled = hidden || UiQueryControlGrey(ctx, page, control) != 0;
  SetState(control, kStgControlAvailabilityMask, disabled ? kStgControlGreyed : 0);

  const bool enabled_now = IsWindowEnabled(control->window) != FALSE;
  const bool has_text = control->info_id != 0 || (control->flag_word & kFlagEditsLock) != 0;
  if (enabled_now == disabled) {
    if (!disabled || control->control_id != kControlOptionList)
      EnableWindow(control->window, !disabled);
    if (control->type == kTypeSpin)
      EnableScrollBar(control->window, SB_CTL, disabled ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
    if (control->type == kTypeIconList || control->type == kTypeOwnerDrawList)
      InvalidateRect(control->window, nullptr, TRUE);
    if (!hidden && (control->info_id != 0 || control->lock_message_id != 0)) {
      if (PermissionLacking(ctx)) {
        control->info_id = 0;
        control->lock_message_id = 0;
        control->lock_setting_id = 0;
      } else if ((disabled && has_text) || UiIsControlLocked(ctx, control)) {
        if (!HasIcon(page->window, control)) CreateIcon(page->window, control);
      } else {
        DestroyIcons(page->window, control);
      }
    }
  } else if (UiIsControlLocked(ctx, control)) {
    if (!HasIcon(page->window, control)) CreateIcon(page->window, control);
  } else if (!disabled || !has_text) {
    DestroyIcons(page->window, control);
  }

  if ((IsWindowVisible(control->window) != FALSE) == hidden)
    ShowWindow(control->window, hidden ? SW_HIDE : SW_SHOW);
  if (!hidden || (control->attributes & kAttributeAlwaysRefresh) != 0) {
    if (control->type != kTypeSpin || !disabled) UiRefreshControl(ctx, page, control);
  }
}

void MoveFocusOnFromDisabled(HWND focus) {
  if (focus == nullptr || IsWindowEnabled(focus)) return;
  HWND parent = GetParent(focus);
  auto usable = [](HWND w) { return IsWindowEnabled(w) != FALSE; };
  for (HWND w = GetWindow(focus, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (usable(w)) {
      SetFocus(w);
      return;
    }
  }
  if (parent == nullptr) return;
  for (HWND w = GetWindow(parent, GW_CHILD); w != nullptr && w != focus;
       w = GetWindow(w, GW_HWNDNEXT)) {
    if (usable(w)) {
      SetFocus(w);
      return;
    }
  }
}

// --- Page rule, preset save, closings -------------------------------------------

// The page's own rule: false when it refuses (answers 1 or leaves the
// accepted flag 0). The accepted flag is as before afterwards.
bool PageRulePasses(StgContext* ctx, StgDialogDef* page, UiStateBlock* block) {
  StgControlDef blank{};
  blank.bound_node = DscFindNodeByKey(page->key, ctx);
  const DWORD saved = block->accepted;
  block->accepted = 1;
  const int refused = UiOnControlValueChanged(ctx, page, &blank, 0, 0);
  const bool passes = refused != 1 && block->accepted != 0;
  block->accepted = saved;
  return passes;
}

void OfferSaveCancelled(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  UiRunControlHooks(ctx, page, control, kUiMsgSaveCancelled, 0, 0);
}

// A new entry for the current settings under the name and comment of the
// preset buffers. False when the entry cannot be made.
bool AppendPresetEntry(StgContext* ctx) {
  WCHAR path[kInstUserFileChars] = {};
  if (!InstMakeUserSettingsFileName(ctx, path)) return false;
  auto* name = static_cast<WCHAR*>(StgAllocZero(kStgScratchChars * sizeof(WCHAR)));
  auto* comment = static_cast<WCHAR*>(StgAllocZero(kStgScratchChars * sizeof(WCHAR)));
  size_t name_size = 0, comment_size = 0;
  const BYTE* name_bytes = InstGetPresetNameBuffer(ctx, &name_size);
  const BYTE* comment_bytes = InstGetPresetCommentBuffer(ctx, &comment_size);
  bool made = false;
  if (name != nullptr && comment != nullptr && name_bytes != nullptr && comment_bytes != nullptr) {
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
  UiStateBlock* block = UiGetStateBlock(ctx);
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

  HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT)));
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
  const int64_t n = CurrentPreset(ctx);
  if (n > 0 && n < kPresetEntries) InstSavePresetSlot(ctx, static_cast<int>(n));
  DlgRefreshPresetCombos(ctx);
  WriteOptionCode(ctx, kStgIdPresetNo,
                  static_cast<uint64_t>(n + static_cast<int64_t>(kPresetBase)));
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
        StgClearPendingFlags(ctx, kUiPendingFreeSizes);
        EnvLoadAllFreeSizes(ctx);
      }
      return true;
    case kPageDialogOption:
      if (id == IDOK || DlgGetBiDirectFlag(ctx) == 1) {
        block->accepted = 1;
        DlgRefreshSourceTrayCombos(ctx);
        DlgRefreshOutputTrayCombos(ctx);
      }
      return true;
    case kPagePresetEdit: {
      if (id == IDCLOSE) {
        HWND close = GetDlgItem(window, IDCLOSE);
        SetFocus(close);
        if (GetFocus() != close) return false;
      }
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
        HANDLE file = nullptr;
        usable = EnvOpenBitmapFile(path, &file) != FALSE;
        if (file != nullptr && file != INVALID_HANDLE_VALUE) CloseHandle(file);
      } else {
        UiGetControlText(ctx, kControlSettingsFile, path, kStgScratchChars);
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
      UiPageControlEvent event{.page = page, .control = control, .command = id};
      StgBroadcastGroupEvent(ctx, kUiEventDialogClosing, &event);
      return true;
    }
  }
}

INT_PTR CloseSubDialog(StgContext* ctx, StgDialogDef* page, HWND window, WORD id) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  StgControlDef* control = FindOnPage(ctx, page, id);
  if (page->id == kPageDialogOption && DlgGetBiDirectFlag(ctx) == 1)
    control = FindOnPage(ctx, page, IDOK);
  if (id == IDOK) {
    SetFocus(GetDlgItem(window, IDOK));
    MSG queued{};
    // A rule message waits: it is shown before the dialog may close.
    if (PeekMessageW(&queued, window, kUiMsgRuleMessage, kUiMsgRuleMessage, PM_NOREMOVE)) return 1;
  }
  if (control != nullptr && UiOnControlValueChanged(ctx, page, control, 0, 0) != 0) {
    UiRefreshPage(ctx, page, 0);
    return 1;
  }
  block->accepted = (id == IDCANCEL || id == IDNO) ? 0 : 1;
  if (!ClosePage(ctx, page, window, id, control, block)) return 1;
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
  const auto n = static_cast<uint16_t>(OptionCode(ctx, kStgIdPresetNo) - kPresetBase);
  if (n >= kPresetEntries) return;
  constexpr uint32_t kKept[] = {kStgIdDefaultSource, kStgIdTdmMediaType, kStgIdOutputTrayID,
                                kStgIdColor};
  uint64_t kept[std::size(kKept)] = {};
  for (size_t i = 0; i < std::size(kKept); ++i) kept[i] = OptionCode(ctx, kKept[i]);
  InstApplyPresetByIndex(ctx, n);
  for (size_t i = 0; i < std::size(kKept); ++i) WriteOptionCode(ctx, kKept[i], kept[i]);
  WriteOptionCode(ctx, kStgIdPresetNo, n + kPresetBase);
  UiOpenDependentDialog(ctx, page, list->bound_node, list->post_change);
}

INT_PTR OnCommand(StgContext* ctx, StgDialogDef* page, HWND window, WPARAM wparam, LPARAM lparam) {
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
  for (size_t i = 0; i < page->control_count; ++i) {
    StgControlDef* c = Control(page, i);
    if (c->window == nullptr || !UiOnPageCommand(ctx, page, c, wparam, lparam)) continue;
    if (page->id == kPageDocumentBasic) ReapplyPreset(ctx, page, c);
    if (UiAnySettingChanged(ctx))
      SendMessageW(GetParent(window), PSM_CHANGED, reinterpret_cast<WPARAM>(window), 0);
    UiRefreshPage(ctx, page, 0);
    return 1;
  }
  return 0;
}

// --- PSN_APPLY ---------------------------------------------------------------------

// Keeps the sheet open on its page; the notification is answered.
bool KeepSheetOpen(HWND window) {
  SetResult(window, PSNRET_INVALID_NOCHANGEPAGE);
  return true;
}

// A refused OK: the reason in a box (a write fault when none was set), with
// `after` behind it when given, and the sheet kept open to say it again.
bool RefuseApply(StgContext* ctx, HWND window, DWORD error, const std::u16string& after = u"") {
  UiShowSystemErrorMessage(ctx, error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT, window,
                           after.empty() ? nullptr : after.c_str());
  return KeepSheetOpen(window);
}

// Why an OK's lock step failed, and whether it left stored what is not as
// it was: the places no put-back reached.
struct LockStepFailure {
  DWORD error = ERROR_WRITE_FAULT;
  std::vector<std::u16string> not_put_back;
  bool stored_changed = false;
};

void NoteNotPutBack(LockStepFailure* failure, const std::vector<std::u16string>& places) {
  if (places.empty()) return;
  failure->stored_changed = true;
  for (const std::u16string& place : places)
    if (std::find(failure->not_put_back.begin(), failure->not_put_back.end(), place) ==
        failure->not_put_back.end())
      failure->not_put_back.push_back(place);
}

// The locks carried into the quality and preset files; on failure those
// are put back and `failure` says why and what stayed.
bool CarryLocksIntoFiles(StgContext* ctx, EnvLockEventRecord* record, LockStepFailure* failure) {
  StgBroadcastGroupEvent(ctx, kUiEventLockValuesChanged, record);
  StgBroadcastGroupEvent(ctx, kUiEventLockValuesApplied, record);
  if (!record->failed) return true;
  failure->error = record->failure.error;
  NoteNotPutBack(failure, record->failure.not_put_back);
  return false;
}

// The locked defaults stored in the printer's image and its default
// section. Both stores are tried; the first refusal's reason is the one
// shown, and no handler hears of defaults that were not written. A refusal
// puts back the store that was written and the pass's lock keys, so with
// the caller's take-back nothing of this OK stays stored.
bool StoreLockedDefaults(StgContext* ctx, UiStateBlock* block, EnvLockEventRecord* record,
                         LockStepFailure* failure) {
  const StgSettingsBlock* live = StgGetSettingsBlock(ctx);
  if (block->lock_shadow == nullptr)
    block->lock_shadow = static_cast<StgSettingsBlock*>(StgAllocZero(sizeof(StgSettingsBlock)));
  if (live != nullptr && block->lock_shadow != nullptr)
    std::memcpy(block->lock_shadow, live, sizeof(StgSettingsBlock));
  EnvStoreUndo defaults_undo;
  SetLastError(ERROR_SUCCESS);
  const bool image_ok = EnvWriteLockDefaults(ctx->printer, ctx) != FALSE;
  DWORD error = image_ok ? ERROR_SUCCESS : GetLastError();
  SetLastError(ERROR_SUCCESS);
  const bool section_ok = EnvSavePrinterDefaultSection(ctx) != FALSE;
  if (image_ok && !section_ok) error = GetLastError();
  if (image_ok && section_ok) {
    StgBroadcastGroupEvent(ctx, kUiEventLockDefaultsWritten, nullptr);
    return true;
  }
  failure->error = error;
  // A record refused at the start (another one open) noted nothing.
  const bool noted = defaults_undo.active();
  if (!defaults_undo.Undo() || !noted) {
    failure->stored_changed = true;
    NoteNotPutBack(failure, defaults_undo.not_put_back());
  }
  std::vector<std::u16string> lock_files;
  if (!EnvUndoLockChanges(ctx, &record->changes, &lock_files)) {
    failure->stored_changed = true;
    NoteNotPutBack(failure, lock_files);
  }
  return false;
}

// False, with the reason in `failure`, when the locks could not be carried
// into the user's files or the locked defaults could not be stored;
// `failure` names what could not be put back.
bool ApplyLocks(StgContext* ctx, UiStateBlock* block, LockStepFailure* failure) {
  EnvLockEventRecord record;
  if (!CarryLocksIntoFiles(ctx, &record, failure)) return false;
  if (!StgIsDefaultLocked(ctx)) {
    StgBroadcastGroupEvent(ctx, kUiEventLockDefaultsKept, nullptr);
    return true;
  }
  return StoreLockedDefaults(ctx, block, &record, failure);
}

// The sheet's settings committed (from Windows 2000 on; before, only the
// start mark is cleared). False when the commit was refused, its box shown.
bool CommitSheetSettings(StgContext* ctx, HWND window, std::optional<UiCommitTakeBack>* take_back) {
  if (!IsSystemAtLeast(5)) {
    WriteOptionCode(ctx, kStgIdUIStart, 0);
    return true;
  }
  SendMessageW(GetParent(window), PSM_UNCHANGED, reinterpret_cast<WPARAM>(window), 0);
  WriteOptionCode(ctx, kStgIdUIStart, 0);
  SetLastError(ERROR_SUCCESS);
  const LONG committed = UiApplySheetSettings(ctx);
  if (*take_back) (*take_back)->Committed();
  WriteOptionCode(ctx, kStgIdUIStart, 1);
  if (committed == 1) return true;
  RefuseApply(ctx, window, GetLastError());
  return false;
}

// The device sheet's lock step after its commit. A lock the user's files
// did not take keeps the sheet open and the lock step pending, so the next
// OK carries it again; the commit is taken back, and the box says which
// places keep what this OK wrote when the stores are not as they were (the
// sheet must not look as if nothing had changed). Not accepted then: the
// sheet's end must not store again what was taken back.
bool StoreDeviceLocks(StgContext* ctx, UiStateBlock* block, UiCommitTakeBack* take_back,
                      HWND window) {
  LockStepFailure failure;
  if (ApplyLocks(ctx, block, &failure)) return true;
  if (!take_back->TakeBack()) {
    failure.stored_changed = true;
    NoteNotPutBack(&failure, take_back->not_put_back());
  }
  RefuseApply(ctx, window, failure.error,
              failure.stored_changed ? UiNotAsBeforeNotice(ctx, failure.not_put_back) : u"");
  block->accepted = 0;
  return false;
}

// The lock values in the printer data (not over a server connection);
// refused as a commit is: the box, and the sheet stays open.
bool StoreLockDataValues(StgContext* ctx, HWND window) {
  if (EnvIsServerConnection(ctx) || InstWriteLockDataValues(ctx->printer, ctx)) return true;
  RefuseApply(ctx, window, GetLastError());
  return false;
}

// Whether the OK commits: only on the sheet's first page, and a settings
// page only outside the present UI mode 1.
bool ApplyCommits(StgContext* ctx, const StgDialogDef* page, const UiStateBlock* block) {
  const uint32_t kind = page->flags;
  return page->id == block->first_page_id &&
         ((kind & (kPageKindDocument | kPageKindDevice)) != 0 ||
          ((kind & kPageKindSettings) != 0 && DlgGetPresentUIMode(ctx) != 1));
}

// Answers whether the notification is finished (its result set).
bool OnApply(StgContext* ctx, StgDialogDef* page, HWND window, UiStateBlock* block) {
  HWND sheet = GetParent(window);
  if (StgGetPendingFlags(ctx) & kUiPendingSaveButtons) {
    // The save runs first; it presses OK again when done.
    const WORD save =
        GetDlgItem(sheet, kUiCmdSavePreset) != nullptr ? kUiCmdSavePreset : kUiCmdSavePresetAs;
    KeepSheetOpen(window);
    PostMessageW(window, WM_COMMAND, save, 0);
    return true;
  }
  if (!PageRulePasses(ctx, page, block)) {
    HWND current = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    UiRefreshPage(ctx, UiFindPageByHwnd(ctx, current), 1);
    return KeepSheetOpen(window);
  }
  SetResult(window, PSNRET_NOERROR);
  block->accepted = 1;
  if (!ApplyCommits(ctx, page, block)) return false;
  const uint32_t kind = page->flags;
  const bool device = (kind & kPageKindDocument) == 0 && (kind & kPageKindDevice) != 0;
  const bool lock_step = device && UiGetLockInfo(ctx) == 0 && block->lock_values_pending != 0;
  if (kind & kPageKindDocument) StgNotifySettingChanged(ctx, kCommandNotifySettingChanged);
  if (lock_step && !StgIsTrayLocked(ctx)) StgSetValue(ctx, kStgIdLockInfoLockSmallPaperTray, 0);
  // The commit stores the lock bits; lock keys the files do not take
  // take them back, so no bit is stored without its keys.
  std::optional<UiCommitTakeBack> take_back;
  if (lock_step) take_back.emplace(ctx);
  if (!CommitSheetSettings(ctx, window, &take_back)) return true;
  UiClearChangeMarks(ctx);
  UiRefreshPage(ctx, page, 1);
  if (kind & kPageKindDocument) StgBroadcastGroupEvent(ctx, kUiEventDocumentApplied, nullptr);
  if (!device) return false;
  if (lock_step && !StoreDeviceLocks(ctx, block, &*take_back, window)) return true;
  block->lock_values_pending = 0;
  return !StoreLockDataValues(ctx, window);
}

// --- Hover tip ---------------------------------------------------------------------

bool OnMouse(StgContext* ctx, StgDialogDef* page, HWND window, UINT message, LPARAM lparam) {
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ClientToScreen(window, &point);
  StgControlDef* control = nullptr;
  if (HWND capture = GetCapture(); capture != nullptr)
    control = const_cast<StgControlDef*>(StgFindControlByWindow(&ctx->tables, page, capture));
  if (control == nullptr) control = UiFindControlAtPoint(page, point.x, point.y);
  if (control != nullptr && UiOnPageControlMessage(ctx, page, control, message, 0, lparam))
    return true;
  if (message == WM_MOUSEMOVE) RemoveTip(ctx, window);
  return false;
}

}  // namespace

// --- Public ----------------------------------------------------------------------

StgDialogDef* UiFindPageByHwnd(StgContext* ctx, HWND window) {
  if (ctx == nullptr) return nullptr;
  return const_cast<StgDialogDef*>(StgFindDialogByWindow(&ctx->tables, window));
}

int UiAnySettingChanged(const StgContext* ctx) {
  if (ctx == nullptr || ctx->tables.items.rows == nullptr) return 0;
  for (size_t i = 0; i < ctx->tables.items.count; ++i)
    if (Marked(&ctx->tables.items.rows[i])) return 1;
  return 0;
}

size_t UiClearChangeMarks(StgContext* ctx) {
  if (ctx == nullptr) return 0;
  SetAllMarks(ctx, 0);
  return ctx->tables.items.rows != nullptr ? ctx->tables.items.count : 0;
}

void UiRefreshPage(StgContext* ctx, StgDialogDef* page, int full) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (page == nullptr || block == nullptr || block->layout_pending || block->refresh_guard) return;
  HWND focus = GetFocus();
  block->refresh_guard = 1;
  DetachPreset(ctx, page);
  const bool redraw_all = RedrawAll(ctx, block);
  if (Marked(ctx, kStgIdOrientation)) DlgRefreshNupDuplexLists(ctx);
  if (full) SetAllMarks(ctx, 1);
  if (page->window != nullptr) {
    for (size_t i = 0; i < page->control_count; ++i)
      RefreshOneControl(ctx, page, Control(page, i), full, redraw_all);
  }
  UiClearChangeMarks(ctx);
  if (page->window != nullptr) {
    for (HWND child = GetWindow(page->window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      for (size_t i = 0; i < page->control_count; ++i)
        if (IsIconOf(child, Control(page, i))) InvalidateRect(child, nullptr, TRUE);
    }
  }
  MoveFocusOnFromDisabled(focus);
  block->refresh_guard = 0;
}

int UiBindPageTable(StgContext* ctx, StgDialogDef* page) {
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  if (block == nullptr) return -1;
  if (const StgItemRow* start = Row(ctx, kStgIdUIStart);
      start != nullptr && StgReadOptionCode(ctx, start) == 0) {
    StgWriteOptionCode(ctx, start, 1);
    StgNoteRowState(start);
    const_cast<StgItemRow*>(start)->state &= ~kStgChangeStateMask;
  }
  // The chapter list sizes itself from wdmChapterMax within its own cap; a
  // buffer that cannot be had fails the binding before anything is bound.
  uint32_t capacity = 0;
  if (StgGetChapterArray(ctx, &capacity) == nullptr) {
    WCHAR line[96];
    WFormat(line, std::size(line), u"TAVOUI: no chapter buffer of %u entries of %u bytes\n",
            capacity, static_cast<unsigned>(kChapterEntryBytes));
    OutputDebugStringW(line);
    return -1;
  }
  StgLoadGroupDataOnce(ctx);

  StgTableHeader<StgDialogDef>& pages = ctx->tables.dialogs;
  if (pages.count == 0 || pages.rows == nullptr) return 0;
  const StgDialogDef* tested = page != nullptr ? page : &pages.rows[0];
  for (size_t i = 0; i < tested->control_count; ++i)
    if (tested->controls[i].bound_node != nullptr) return 0;

  UiInitItemAttributes(ctx);
  for (size_t p = 0; p < pages.count; ++p) {
    auto* each = const_cast<StgDialogDef*>(&pages.rows[p]);
    for (size_t i = 0; i < each->control_count; ++i) {
      StgControlDef* c = Control(each, i);
      c->bound_item = StgFindEntryByNodeKey(&ctx->tables, c->key);
      c->bound_node = nullptr;
      if (ctx->image != nullptr) {
        c->bound_node = c->key != 0 ? DscFindNodeByKey(c->key, ctx) : nullptr;
        const StgControlDef* linked = c->type == kTypeSpin && c->linked_id != 0
                                          ? StgFindControlById(&ctx->tables, each, c->linked_id)
                                          : nullptr;
        if (linked != nullptr)
          c->bound_node = linked->key != 0 ? DscFindNodeByKey(linked->key, ctx) : nullptr;
      }
      if (c->alias_id == 0) c->alias_id = c->control_id;
    }
  }
  UiAfterPageBound(ctx);

  StgAddPendingFlags(ctx, 0);
  EnvLoadAllFreeSizes(ctx);
  if (ctx->resource_library != nullptr) {
    block->hand_cursor = LoadCursorW(ctx->resource_library, MAKEINTRESOURCEW(kUiCursorHand));
    block->pressed_hand_cursor =
        LoadCursorW(ctx->resource_library, MAKEINTRESOURCEW(kUiCursorHandPressed));
  }
  block->saved_cursor = nullptr;
  block->face_colour = GetSysColor(COLOR_BTNFACE);
  if (block->face_brush == nullptr) block->face_brush = CreateSolidBrush(block->face_colour);
  block->white_brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));

  const int64_t n = CurrentPreset(ctx);
  if (n >= 0 && n < kPresetEntries) InstLoadPresetTexts(ctx, n);

  const uint64_t stamp = OptionCode(ctx, kStgIdWmID);
  if (StgGetValue(ctx, kStgIdFuncSelectWaterMark) != 0 && stamp < EnvGetStampCount(ctx)) {
    const uint64_t kind = OptionCode(ctx, kStgIdWmKind);
    if (kind >= 1 && kind <= 3) {
      EnvLoadStamp(ctx, static_cast<uint32_t>(stamp));
      WriteOptionCode(ctx, kStgIdWmID, stamp);
    }
  } else {
    StgSetValue(ctx, kStgIdFuncSelectWaterMark, 0);
    StgSetValue(ctx, kStgIdWmID, 0);
  }
  if (StgGetValue(ctx, kStgIdUseUserMacro) == 1)
    EnvApplyQualitySlot(ctx, static_cast<int>(StgGetValue(ctx, kStgIdUserPrintMacro)) - 32);

  block->value_written = 0;
  UiClearChangeMarks(ctx);
  return StgBeginChange(ctx);
}

void UiLayoutPage(StgContext* ctx, HWND window) {
  StgDialogDef* page = UiFindPageByHwnd(ctx, window);
  RECT client{};
  GetClientRect(window, &client);
  const LONG avail_w = client.right - 3;
  const LONG avail_h = client.bottom - 3;
  LONG right = avail_w;
  LONG bottom = avail_h;
  auto child_rect = [&](HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    const RECT r = child_rect(c);
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
  }
  // A client with no room left scales nothing: the factors would be 0 or
  // negative.
  if ((right > avail_w || bottom > avail_h) && avail_w > 0 && avail_h > 0) {
    for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      const RECT r = child_rect(c);
      const int left = MulDiv(r.left, avail_w, right);
      const int top = MulDiv(r.top, avail_h, bottom);
      MoveWindow(c, left, top, MulDiv(r.right, avail_w, right) - left,
                 MulDiv(r.bottom, avail_h, bottom) - top, TRUE);
    }
  }
  for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    const bool is_control =
        page != nullptr && StgFindControlByWindow(&ctx->tables, page, c) != nullptr;
    if (!is_control) ShowWindow(c, SW_SHOW);
  }
  EnableWindow(window, TRUE);
  if (UiStateBlock* block = UiGetStateBlock(ctx)) block->layout_pending = 0;
  UiClearChangeMarks(ctx);
  UiRefreshPage(ctx, page, 1);
}

INT_PTR CALLBACK UiPropSheetPageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_INITDIALOG) return UiPageDialogProc(window, message, wparam, lparam);
  const auto* sheet_page = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
  auto* ctx = sheet_page != nullptr ? reinterpret_cast<StgContext*>(sheet_page->lParam) : nullptr;
  if (ctx == nullptr) return UiPageDialogProc(window, message, wparam, 0);
  ctx->dialog_id = reinterpret_cast<uintptr_t>(sheet_page->pszTemplate) & 0xffff;
  HWND sheet = GetParent(window);
  HWND ok = GetDlgItem(sheet, IDOK);
  const uint32_t pending = StgGetPendingFlags(ctx);
  if ((pending & (kUiPendingSaveAsButton | kUiPendingSaveButton)) != 0 && ok != nullptr) {
    RECT r{};
    GetWindowRect(ok, &r);
    const LONG width = r.right - r.left;
    const LONG height = r.bottom - r.top;
    const LONG wide_left = r.right - (width * 4) / 3;
    POINT at{wide_left, r.top};
    ScreenToClient(sheet, &at);
    MoveWindow(ok, at.x, at.y, r.right - wide_left, height, TRUE);
    RECT cancel{};
    GetWindowRect(GetDlgItem(sheet, IDCANCEL), &cancel);
    POINT step{2 * wide_left - cancel.left, cancel.top};
    ScreenToClient(sheet, &step);
    auto load = [&](uint32_t id) {
      WCHAR* text = UiEnsureStateBlock(ctx) != nullptr ? UiGetStateBlock(ctx)->page_text : nullptr;
      if (text == nullptr) return static_cast<LPCWSTR>(u"");
      text[0] = 0;
      EnvLoadString(ctx, id, text, kStgScratchChars, FALSE);
      return static_cast<LPCWSTR>(text);
    };
    if ((pending & kUiPendingSaveAsButton) && (pending & kUiPendingSaveButton)) {
      const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(ok, GWL_STYLE)) & ~BS_DEFPUSHBUTTON;
      HWND extra = CreateWindowExW(
          static_cast<DWORD>(GetWindowLongPtrW(ok, GWL_EXSTYLE)), u"BUTTON", load(kUiStringSaveAs),
          style, step.x, step.y, r.right - wide_left, height, sheet,
          reinterpret_cast<HMENU>(static_cast<uintptr_t>(kUiCmdSavePresetAs)), nullptr, nullptr);
      if (extra != nullptr) {
        SetWindowLongPtrW(extra, GWLP_WNDPROC, GetWindowLongPtrW(ok, GWLP_WNDPROC));
        SetWindowLongPtrW(extra, GWLP_USERDATA, GetWindowLongPtrW(ok, GWLP_USERDATA));
        SendMessageW(extra, WM_SETFONT, SendMessageW(ok, WM_GETFONT, 0, 0), TRUE);
      }
      StgClearPendingFlags(ctx, kUiPendingSaveAsButton);
    }
    if (StgGetPendingFlags(ctx) & kUiPendingSaveAsButton) {
      SetWindowTextW(ok, load(kUiStringSaveAs));
      SetWindowLongPtrW(ok, GWLP_ID, kUiCmdSavePresetAs);
      StgClearPendingFlags(ctx, kUiPendingSaveAsButton);
    } else if (StgGetPendingFlags(ctx) & kUiPendingSaveButton) {
      SetWindowTextW(ok, load(kUiStringSave));
      SetWindowLongPtrW(ok, GWLP_ID, kUiCmdSavePreset);
      StgClearPendingFlags(ctx, kUiPendingSaveButton);
    }
    StgAddPendingFlags(ctx, kUiPendingSaveButtons);
    InstRestoreHostWindowProcs(ctx, sheet);
  }
  for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    ShowWindow(c, SW_HIDE);
  return UiPageDialogProc(window, message, wparam, reinterpret_cast<LPARAM>(ctx));
}

INT_PTR CALLBACK UiPageDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_MEASUREITEM) {
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
    const StgOwnerDrawSize* row = item != nullptr ? StgFindOwnerDrawSize(item->CtlID) : nullptr;
    if (row != nullptr) {
      if (row->width > 0) item->itemWidth = static_cast<UINT>(row->width);
      if (row->height > 0) item->itemHeight = static_cast<UINT>(row->height);
      return 1;
    }
  }
  StgContext* ctx = nullptr;
  StgDialogDef* page = nullptr;
  if (message == WM_INITDIALOG) {
    ctx = reinterpret_cast<StgContext*>(lparam);
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    if (ctx == nullptr) return 1;
    page = const_cast<StgDialogDef*>(
        StgFindDialog(&ctx->tables, static_cast<uint32_t>(ctx->dialog_id)));
    if (page != nullptr) page->window = window;
    UiStateBlock* block = UiEnsureStateBlock(ctx);
    if (block != nullptr && block->first_page_id == 0 && page != nullptr)
      block->first_page_id = page->id;
    UiBindPageTable(ctx, nullptr);
  } else {
    ctx = ContextOf(window);
    if (ctx == nullptr) return 0;
    page = UiFindPageByHwnd(ctx, window);
  }
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return 0;
  if (message == WM_COMMAND) block->last_command_id = LOWORD(wparam);
  UiClearConflictDialogGuard(ctx, message, wparam, lparam, 0);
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
    case WM_INITDIALOG: {
      if (page == nullptr) return 1;
      block->layout_pending = 1;
      EnableWindow(window, FALSE);
      if (IsSystemAtLeast(6))
        SetWindowLongPtrW(window, GWL_EXSTYLE,
                          GetWindowLongPtrW(window, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
      if (GetWindowTextLengthW(window) == 0) SetWindowTextW(window, EnvGetPrinterName(ctx));
      UiBindPageTable(ctx, nullptr);
      InstRestoreHostWindowProcs(ctx, window);
      for (size_t i = 0; i < page->control_count; ++i) {
        StgControlDef* c = Control(page, i);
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
      PostMessageW(window, kUiMsgLayout, 0, 0);
      return 1;
    }
    case WM_COMMAND:
      return OnCommand(ctx, page, window, wparam, lparam);
    case WM_CONTEXTMENU: {
      RemoveTip(ctx, window);
      HWND target = reinterpret_cast<HWND>(wparam);
      if (target == window) {
        StgControlDef* at = UiFindControlAtPoint(page, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        if (at != nullptr && (at->attributes & kUiControlHiddenFunction) == 0)
          UiShowControlHelp(window, at->window, message);
      } else {
        UiShowControlHelp(window, target, message);
      }
      return 1;
    }
    case WM_HELP: {
      RemoveTip(ctx, window);
      const auto* info = reinterpret_cast<const HELPINFO*>(lparam);
      if (info != nullptr) UiShowControlHelp(window, static_cast<HWND>(info->hItemHandle), message);
      return 1;
    }
    case WM_PAINT:
      if (page == nullptr || page->window == nullptr) return 0;
      if (UiAnySettingChanged(ctx)) {
        UiRefreshPage(ctx, page, 0);
      } else {
        PAINTSTRUCT paint{};
        BeginPaint(window, &paint);
        const RECT& r = paint.rcPaint;
        if (r.right > r.left && r.bottom > r.top) UiRefreshPage(ctx, page, 0);
        EndPaint(window, &paint);
      }
      return 0;
    case WM_ERASEBKGND:
      RemoveTip(ctx, window);
      if (page != nullptr && page->window != nullptr) UiRefreshPage(ctx, page, 0);
      return 0;
    case WM_NOTIFY: {
      RemoveTip(ctx, window);
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      const UINT code = header != nullptr ? header->code : 0;
      if (page != nullptr && code == PSN_HELP) {
        WinHelpW(window, InstGetHelpFilePath(ctx), HELP_CONTEXT, page->help_id);
      } else if (code == PSN_RESET) {
        block->accepted = 0;
      } else if (page != nullptr && code == PSN_APPLY) {
        block->in_apply = 1;
        const bool done = OnApply(ctx, page, window, block);
        block->in_apply = 0;
        if (done) return 1;
      } else if (page != nullptr && code == PSN_SETACTIVE) {
        ctx->dialog_id = page->id;
        UiRefreshPage(ctx, page, 1);
      }
      break;
    }
    case WM_RBUTTONDBLCLK: {
      if ((wparam & (MK_CONTROL | MK_SHIFT)) != (MK_CONTROL | MK_SHIFT)) break;
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ClientToScreen(window, &point);
      StgControlDef* at = UiFindControlAtPoint(page, point.x, point.y);
      if (at != nullptr && (at->attributes & kUiControlHiddenFunction) != 0) {
        UiPageControlEvent event{.page = page, .control = at};
        StgBroadcastGroupEvent(ctx, kUiEventHiddenFunction, &event);
      }
      return 0;
    }
    case kUiMsgRuleMessage: {
      // lParam is the message key: the entry is looked up now, so a message
      // posted before its context or image went away shows nothing stale.
      if (page == nullptr || lparam == 0) return 0;
      UiShowDeferredRuleMessage(ctx, page, static_cast<uint32_t>(wparam),
                                static_cast<uint32_t>(lparam));
      SetFocus(GetDlgItem(window, static_cast<int>(wparam)));
      return 0;
    }
    case kUiMsgLayout:
      UiLayoutPage(ctx, window);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (page != nullptr) OnMouse(ctx, page, window, message, lparam);
      return 0;
    case WM_LBUTTONDBLCLK:
      return 0;
    default:
      break;
  }

  if (page == nullptr) return 0;
  for (size_t i = 0; i < page->control_count; ++i) {
    StgControlDef* c = Control(page, i);
    if (c->window == nullptr && message != WM_MEASUREITEM) continue;
    if ((message == WM_DRAWITEM || message == WM_MEASUREITEM) && c->control_id != LOWORD(wparam))
      continue;
    if (!UiOnPageControlMessage(ctx, page, c, message, wparam, lparam)) continue;
    if (message == WM_CTLCOLORSCROLLBAR || message == WM_CTLCOLORLISTBOX)
      return GetWindowLongPtrW(window, DWLP_MSGRESULT);
    return 1;
  }
  return 0;
}
