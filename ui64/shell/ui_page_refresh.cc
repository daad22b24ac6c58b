// The page refresh: every control of a page brought in line with the
// settings and the constraint engine, its information icons, and the
// change marks the refresh reads and clears.

#include <algorithm>

#include "common/env/ini_paths.h"
#include "common/env/settings_file.h"
#include "common/stg/chapter_list.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/module_ops.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/scroll_bar.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_control_queries.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/ui_state_flags.h"
#include "ui64/shell/dlg_preset_list.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_item_attributes.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_page_parts.h"
#include "ui64/shell/ui_picture_window.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"
#include "ui64/shell/ui_tree_tab_controls.h"

using ui_page::Control;
using ui_page::CurrentPreset;
using ui_page::kPageDependent;
using ui_page::kPageDialogOption;
using ui_page::kPageFreeSize;
using ui_page::kPageKindDevice;
using ui_page::kPageKindDocument;
using ui_page::kPagePresetEdit;
using ui_page::kPageSavePreset;
using ui_page::kPresetEntries;
using ui_page::kTypeSpin;
using ui_page::Row;
using ui_page::WriteOptionCode;

namespace {

// Pages and controls the refresh treats by id.
constexpr uint16_t kPageSizeLimits = 4024;
constexpr uint16_t kPageNupLocks = 4031;
constexpr uint16_t kControlPresetComment = 2146;
constexpr uint16_t kControlOptionList = 2164;
constexpr uint16_t kControlAlwaysRefreshed = 2406;

// This inclusive range, 0x2A to 0x31, takes in the owner-drawn list (0x2F) but not the icon list
// (0x32), so a change of grey or hidden state does not rebuild an icon list.
constexpr uint16_t kTypeListFirst = 0x2A;
constexpr uint16_t kTypeListLast = 0x31;
constexpr uint16_t kTypeOwnerDrawList = 0x2F;
constexpr uint16_t kTypeIconList = 0x32;

// One below kPresetBase (119), so CurrentPreset reads it as -1 and the range tests treat it as no
// preset.
constexpr uint64_t kPresetNone = 118;
constexpr int kFeatureBitControlEvent = 10;
// A control with this attribute has its content refreshed even while it is hidden.
constexpr uint32_t kAttributeAlwaysRefresh = 0x80000000u;
// Counts as information text in its own right, even when the control's info_id is 0.
constexpr int32_t kFlagEditsLock = 0x1;
// While set, a change of grey or hidden state does not rebuild a list control. It lasts for one
// refresh: RefreshOneControl clears it once it gets past its early return.
constexpr int32_t kFlagInitAgain = 0x2;

constexpr DWORD kInfoIconStyle = 0x5081000E;
constexpr int kInfoIconSize = 20;

// A row the tables do not have counts as unchanged, so callers may pass the result of a lookup
// untested.
bool Marked(const StgItemRow* row) { return row != nullptr && (row->state & kStgChangeStateMask); }
bool Marked(const StgContext* ctx, uint32_t id) { return Marked(Row(ctx, id)); }

// The count is 0 when the table has no rows, so a loop bounded by it never touches a null pointer.
StgItemRow* Items(StgContext* ctx, size_t* count) {
  *count = ctx->tables.items.rows != nullptr ? ctx->tables.items.count : 0;
  return const_cast<StgItemRow*>(ctx->tables.items.rows);
}

// Replaces only the change bits of each row and keeps the rest of its state; a mark of 0 clears
// them. StgNoteRowState is given each row before it is altered.
void SetAllMarks(StgContext* ctx, uint64_t mark) {
  size_t count = 0;
  StgItemRow* rows = Items(ctx, &count);
  for (size_t i = 0; i < count; ++i) {
    StgNoteRowState(&rows[i]);
    rows[i].state = (rows[i].state & ~kStgChangeStateMask) | mark;
  }
}

// --- Information icons ----------------------------------------------------------

// An icon of a control: a child carrying the record whose id is not the
// control's.
bool IsIconOf(HWND child, const StgControlDef* control) {
  // The user data alone is not enough, because a control's own window may carry the same record.
  // CreateIcon passes no menu handle, which gives the icon the id 0, so the id tells the two
  // apart.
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
    // The next sibling is fetched first, since a destroyed window can no longer be asked for it.
    HWND next = GetWindow(child, GW_HWNDNEXT);
    if (IsIconOf(child, control)) DestroyWindow(child);
    child = next;
  }
}

// Puts a 20-pixel icon to the left of the control, never left of or above the page's edge. A
// control taller than the icon shares its top line with it, a lower one its bottom line. With left
// 12, top 50 and bottom 64, the height is 14, so x is max(0, -8) = 0 and y is 64 - 20 = 44.
void CreateIcon(HWND page_window, StgControlDef* control) {
  RECT r{};
  GetWindowRect(control->window, &r);
  // Turns the screen rectangle into page client coordinates, mapping its two corners as two
  // points.
  MapWindowPoints(nullptr, page_window, reinterpret_cast<POINT*>(&r), 2);
  const int x = std::max(0, static_cast<int>(r.left) - kInfoIconSize);
  const int y = r.bottom - r.top > kInfoIconSize
                    ? static_cast<int>(r.top)
                    : std::max(0, static_cast<int>(r.bottom) - kInfoIconSize);
  HWND icon = CreateWindowExW(0, u"STATIC", u"", kInfoIconStyle, x, y, kInfoIconSize, kInfoIconSize,
                              page_window, nullptr, nullptr, nullptr);
  if (icon == nullptr) return;
  // Places the icon directly after its control in the sibling order without moving or activating
  // it.
  SetWindowPos(icon, control->window, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // This record is what IsIconOf looks for. Without it HasIcon would miss the icon and later
  // refreshes would add another, and DestroyIcons could not remove it.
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

// Tests the ids in the half-open range from first to end. A zero word is an empty slot and is
// skipped.
bool AnyMarked(const StgContext* ctx, const uint16_t* ids, size_t first, size_t end) {
  for (size_t i = first; i < end; ++i)
    if (ids[i] != 0 && Marked(ctx, ids[i])) return true;
  return false;
}

// Asked only when the refresh is not full and the control's own setting is unmarked. Answers
// whether something else the control shows has changed: the settings named in its extra words, the
// copy-guard settings, or the fixed dependencies of a few pages.
bool DependencyChanged(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control) {
  if (const uint16_t* extra = UiGetControlExtra(control, 1))
    if (AnyMarked(ctx, extra, 3, kUiColorBalanceWords)) return true;
  if (const uint16_t* extra = UiGetControlExtra(control, 8)) {
    // A change of the watermark switch itself counts even when it turns the watermark off. The
    // other watermark settings count only while it is on.
    if (Marked(ctx, kStgIdFuncSelectWaterMark)) return true;
    if (StgGetValue(ctx, kStgIdFuncSelectWaterMark) != 0 &&
        AnyMarked(ctx, extra, 1, kUiWatermarkWords))
      return true;
  }
  // These settings matter to the controls of every page, but only while copy protection is on. The
  // loop relies on their ids being consecutive.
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
  // A control whose window still has an area waiting to be painted is refreshed as well. The query
  // leaves that area pending and erases nothing.
  RECT update{};
  return GetUpdateRect(control->window, &update, FALSE) != FALSE;
}

// Drops the current preset when a setting other than the preset's own
// bookkeeping changed since the last refresh.
void DetachPreset(StgContext* ctx, StgDialogDef* page) {
  // The tests from here on leave the preset alone where a marked setting does not mean that the
  // user departed from it. This must run while the marks still show the real changes, before
  // UiRefreshPage sets or clears them all.
  if (page->id == kPagePresetEdit) return;
  const int64_t n = CurrentPreset(ctx);
  // Entries 0 to 15 are the option codes 119 to 134. Once detached, the code is 118 and n is -1,
  // so later refreshes stop here.
  if (n < 0 || n >= kPresetEntries || DlgGetPresentUIMode(ctx) != 0) return;
  // The option dialog counts only when its parent window is a page of the context's table.
  if (page->id == kPageDialogOption && UiFindPageByHwnd(ctx, GetParent(page->window)) == nullptr)
    return;
  // When the preset number itself has just changed, the other marks do not detach the newly chosen
  // preset.
  if (Marked(ctx, kStgIdPresetNo) || page->id == kPageSavePreset) return;
  // The setting behind the preset comment is found through its control and exempted below. If
  // there is no such control, comment_row is null and matches no row.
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
        // This continues the for loop, not the switch, so the four settings above never count as a
        // change.
        continue;
      default:
        changed = true;
    }
  }
  if (!changed) return;
  // The detached code is written before the combos are refreshed and index -1 is applied, so both
  // already find no preset selected.
  WriteOptionCode(ctx, kStgIdPresetNo, kPresetNone);
  DlgRefreshPresetCombos(ctx);
  InstApplyPresetByIndex(ctx, -1);
}

// Reading the written flag also resets it, so one write can cause at most one full redraw, even
// when the answer is false. Only a mark of exactly 1 counts here, unlike in Marked.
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

// Changes only the field selected by mask. The bits are not masked, so they must lie within it.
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

// Works in three stages: decide whether the control needs anything, settle its shown and grey
// state in the record, then bring the window, its icon and its content in line with that record.
void RefreshOneControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, int full,
                       bool redraw_all) {
  // The handle is looked up once and kept in the record. A control that the dialog does not
  // contain is skipped.
  if (control->window == nullptr) control->window = GetDlgItem(page->window, control->control_id);
  if (control->window == nullptr) return;
  // Comes before the decision below, so a visible icon list is repainted even if nothing of its
  // own changed and the function returns early.
  if ((full || redraw_all) && control->type == kTypeIconList && IsWindowVisible(control->window))
    InvalidateRect(control->window, nullptr, FALSE);
  // Only bits that are pending, in the rebuild mask and in the control's attributes count. With
  // 0x30000 pending and 0x10000 in the attributes, rebuild is 0x10000; that bit is cleared
  // afterwards and 0x20000 stays pending for another control.
  const uint32_t rebuild = control->attributes & kUiPendingRebuildMask & StgGetPendingFlags(ctx);
  if (rebuild != 0) {
    UiInitControl(ctx, page, control);
    StgClearPendingFlags(ctx, rebuild);
  } else if (UiGreyStateNeedsRefresh(ctx, page, control) ||
             UiHiddenStateNeedsRefresh(ctx, control)) {
    // A list type is filled again when its grey or hidden state changes, unless an attribute or
    // the one-time flag forbids it. Other types go on to the refresh below without a rebuild.
    if (control->type >= kTypeListFirst && control->type <= kTypeListLast &&
        (control->attributes & kUiControlNoReinitOnState) == 0 &&
        (control->flag_word & kFlagInitAgain) == 0)
      UiInitControl(ctx, page, control);
  } else if (!full && !Marked(control->bound_item) && !DependencyChanged(ctx, page, control)) {
    return;
  }
  control->flag_word &= ~kFlagInitAgain;

  // A control without a node keeps the shown state it already has. The forced hiding further down
  // must follow this step, which would otherwise overwrite it.
  if (control->bound_node != nullptr) {
    const bool hide = UiQueryControlHidden(ctx, control->bound_node, control->control_id) != 0 ||
                      UiIsOnUnselectedTab(page, control->control_id) != 0;
    SetState(control, kStgControlShownMask, hide ? kStgControlHidden : 0);
  }
  if (StgTestFeatureBit(kFeatureBitControlEvent)) {
    // Raised before the grey state is worked out and the window is touched, so a change a handler
    // makes to the control's record still takes effect below.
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
  // A hidden control is always treated as disabled as well, without asking the constraint engine.
  const bool disabled = hidden || UiQueryControlGrey(ctx, page, control) != 0;
  SetState(control, kStgControlAvailabilityMask, disabled ? kStgControlGreyed : 0);

  const bool enabled_now = IsWindowEnabled(control->window) != FALSE;
  const bool has_text = control->info_id != 0 || (control->flag_word & kFlagEditsLock) != 0;
  // Equal values mean the window is out of step: enabled while it should be disabled, or the
  // reverse. Only then are the enabling calls made.
  if (enabled_now == disabled) {
    // The option list is never disabled here, only enabled; when greyed, it keeps its window
    // enabled.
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

  // Equality again means a mismatch: visible though hidden is wanted, or not visible though it
  // should be shown.
  if ((IsWindowVisible(control->window) != FALSE) == hidden)
    ShowWindow(control->window, hidden ? SW_HIDE : SW_SHOW);
  // The content comes last, when the state and the window are settled. Hidden controls are skipped
  // unless their attribute asks for it, and so are disabled spin controls.
  if (!hidden || (control->attributes & kAttributeAlwaysRefresh) != 0) {
    if (control->type != kTypeSpin || !disabled) UiRefreshControl(ctx, page, control);
  }
}

// Hands the keyboard focus to the next enabled sibling, wrapping round at the end. With siblings
// A, B, C, D and the focus on a disabled C, it tries D, then A, then B. If none is enabled, the
// focus stays where it is.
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

}  // namespace

int UiAnySettingChanged(const StgContext* ctx) {
  if (ctx == nullptr || ctx->tables.items.rows == nullptr) return 0;
  for (size_t i = 0; i < ctx->tables.items.count; ++i)
    if (Marked(&ctx->tables.items.rows[i])) return 1;
  return 0;
}

size_t UiClearChangeMarks(StgContext* ctx) {
  if (ctx == nullptr) return 0;
  SetAllMarks(ctx, 0);
  // This is the size of the table, not the number of marks that were set.
  return ctx->tables.items.rows != nullptr ? ctx->tables.items.count : 0;
}

void UiRefreshPage(StgContext* ctx, StgDialogDef* page, int full) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (page == nullptr || block == nullptr || block->layout_pending || block->refresh_guard) return;
  // Taken before any control is disabled, so that the focus can be moved on at the end.
  HWND focus = GetFocus();
  // Enabling, showing and filling controls can send messages that lead back here; the guard makes
  // such a nested call return at once. There must be no return between this line and the reset at
  // the end, or later refreshes would do nothing.
  block->refresh_guard = 1;
  DetachPreset(ctx, page);
  // Like the preset and orientation checks around it, this reads the real marks and so has to come
  // before a full refresh marks every item.
  const bool redraw_all = RedrawAll(ctx, block);
  if (Marked(ctx, kStgIdOrientation)) DlgRefreshNupDuplexLists(ctx);
  if (full) SetAllMarks(ctx, 1);
  if (page->window != nullptr) {
    for (size_t i = 0; i < page->control_count; ++i)
      RefreshOneControl(ctx, page, Control(page, i), full, redraw_all);
  }
  // Only now have all controls read the marks. They belong to the context, not to the page, and
  // are cleared even when the page has no window.
  UiClearChangeMarks(ctx);
  if (page->window != nullptr) {
    // Icons are not in the page's control table, so each child window is matched against every
    // control's record to find those to repaint.
    for (HWND child = GetWindow(page->window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      for (size_t i = 0; i < page->control_count; ++i)
        if (IsIconOf(child, Control(page, i))) InvalidateRect(child, nullptr, TRUE);
    }
  }
  MoveFocusOnFromDisabled(focus);
  block->refresh_guard = 0;
}
