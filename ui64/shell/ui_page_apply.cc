// The OK of a sheet (PSN_APPLY): the page rule, the commit of the sheet's
// settings, and the device sheet's lock steps with their take-back.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/env/ini_paths.h"
#include "common/env/lock_propagation.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/env/store_undo.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_control_queries.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/ui_state_flags.h"
#include "ui64/shell/dlg_preset_list.h"
#include "ui64/shell/ui_commit.h"
#include "ui64/shell/ui_file_dialog.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_page_parts.h"

namespace ui_page {
namespace {

constexpr uint32_t kPageKindSettings = 0x10;
constexpr uint16_t kCommandNotifySettingChanged = 326;

void SetResult(HWND window, LONG_PTR result) { SetWindowLongPtrW(window, DWLP_MSGRESULT, result); }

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

}  // namespace

bool OnPageApply(StgContext* ctx, StgDialogDef* page, HWND window, UiStateBlock* block) {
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

}  // namespace ui_page
