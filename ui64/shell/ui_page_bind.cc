// The binding of the page table to a context, once for a sheet, and the
// deferred layout of a page.

#include <algorithm>

#include "common/dsc/queries.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/quality_sets.h"
#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/stg/chapter_list.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/module_ops.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/system/debug_output.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/dlg_preset_list.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_item_attributes.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_page_parts.h"
#include "ui64/shell/ui_setting_access.h"

using ui_page::Control;
using ui_page::CurrentPreset;
using ui_page::kPresetEntries;
using ui_page::kTypeSpin;
using ui_page::OptionCode;
using ui_page::Row;
using ui_page::WriteOptionCode;

namespace {

constexpr size_t kChapterEntryBytes = 38;

// The UI start mark set, unmarked as a change: a sheet has begun.
void MarkUiStarted(StgContext* ctx) {
  const StgItemRow* start = Row(ctx, kStgIdUIStart);
  if (start == nullptr || StgReadOptionCode(ctx, start) != 0) return;
  StgWriteOptionCode(ctx, start, 1);
  StgNoteRowState(start);
  const_cast<StgItemRow*>(start)->state &= ~kStgChangeStateMask;
}

// Every control of every page bound by its key: its item, its description
// node (a spin control takes its linked control's), its alias.
void BindControls(StgContext* ctx, StgTableHeader<StgDialogDef>* pages) {
  for (size_t p = 0; p < pages->count; ++p) {
    auto* each = const_cast<StgDialogDef*>(&pages->rows[p]);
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
}

// The hand cursors of the resource library and the pages' brushes.
void LoadCursorsAndBrushes(StgContext* ctx, UiStateBlock* block) {
  if (ctx->resource_library != nullptr) {
    block->hand_cursor = LoadCursorW(ctx->resource_library, MAKEINTRESOURCEW(kUiCursorHand));
    block->pressed_hand_cursor =
        LoadCursorW(ctx->resource_library, MAKEINTRESOURCEW(kUiCursorHandPressed));
  }
  block->saved_cursor = nullptr;
  block->face_colour = GetSysColor(COLOR_BTNFACE);
  if (block->face_brush == nullptr) block->face_brush = CreateSolidBrush(block->face_colour);
  block->white_brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

// The current preset's name and comment, the chosen stamp (or no stamp
// when the choice names none) and the user quality set in use.
void LoadPresetAndStamp(StgContext* ctx) {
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
}

}  // namespace

int UiBindPageTable(StgContext* ctx, StgDialogDef* page) {
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  if (block == nullptr) return -1;
  MarkUiStarted(ctx);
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
  BindControls(ctx, &pages);
  UiAfterPageBound(ctx);
  StgAddPendingFlags(ctx, 0);
  EnvLoadAllFreeSizes(ctx);
  LoadCursorsAndBrushes(ctx, block);
  LoadPresetAndStamp(ctx);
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
